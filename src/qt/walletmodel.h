// The wallet model: the GUI's one door to the loaded wallet. It reads
// balances, the encryption state, coin locks, outputs and stored receive
// requests, unlocks the wallet for operations that need its keys, prepares
// and commits sends, and turns the wallet's change signals, which fire in
// node threads, into queued calls in the GUI thread. It owns the address
// book and history table models and polls the balances every 250 ms.
#ifndef KLQ_QT_WALLETMODEL_H
#define KLQ_QT_WALLETMODEL_H

#include "consensus/amount.h"
#include "qt/sendcoinsrecipient.h"
#include "util/allocators.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <boost/signals2/connection.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

class AddressTableModel;
class CCoinControl;
class CGorvaneAddress;
class CKeyID;
class COutPoint;
class COutput;
class CPubKey;
class CReserveKey;
class CWallet;
class CWalletTx;
class OptionsModel;
class QTimer;
class TransactionTableModel;
class RecentRequestsTableModel;
class uint256;
class WalletModel;
struct WalletModelBridge;

// The int of encryptionStatusChanged.
enum WalletCryptState {
    Unencrypted = 0,
    Locked = 1,
    Unlocked = 2,
    UnlockedForStakingOnly = 3,
};

// Outcome of prepareSend and commitSend; the send page maps each to its
// own message, and shows none for a value it does not know (the fixed type
// makes every int a value of the type).
enum SendStatus : int {
    SendOk = 0,
    BadAmount = 1,
    BadAddress = 2,
    OverBalance = 3,
    OverBalanceWithFee = 4,
    RepeatedAddress = 5,
    CreateFailed = 6,
    CommitFailed = 7,
    StakingOnlyUnlocked = 8,
    FeeTooHigh = 9,
};

struct SendResult {
    SendResult(SendStatus statusIn = SendOk) : status(statusIn) {}
    SendStatus status;
};

// One send in preparation, owned by the send page for one attempt: the
// recipients, the wallet transaction the wallet builds, the reserved change
// key (returned to the key pool on destruction unless the commit kept it)
// and the fee the wallet asked for.
class PendingSend
{
public:
    explicit PendingSend(const QList<SendCoinsRecipient>& recipients);
    ~PendingSend();
    PendingSend(const PendingSend&) = delete;
    PendingSend& operator=(const PendingSend&) = delete;

    QList<SendCoinsRecipient> recipients() const { return m_recipients; }
    CWalletTx* transaction() const { return m_walletTransaction; }
    // Bytes of the network form; 0 while nothing was built.
    unsigned int serializedSize() const;
    CAmount fee() const { return m_fee; }
    void setFee(CAmount fee) { m_fee = fee; }
    CAmount totalAmount() const;
    void reserveChangeKey(CWallet* wallet);
    CReserveKey* changeKey() const { return m_changeKey; }

private:
    QList<SendCoinsRecipient> m_recipients;
    CWalletTx* m_walletTransaction;
    CReserveKey* m_changeKey;
    CAmount m_fee;
};

// What acquireUnlock hands out. valid: the wallet was not locked when the
// request ended. With relock set, the end of the scope puts the wallet back
// in the state the request found it in: locked again, or back to an unlock
// for staking only; a wallet found unlocked or unencrypted is left as it is.
// Without relock the unlock stays until the user locks the wallet.
class WalletUnlockScope
{
public:
    WalletUnlockScope(WalletModel* model, bool valid, bool relock, WalletCryptState foundState);
    ~WalletUnlockScope();
    WalletUnlockScope(WalletUnlockScope&& other) noexcept;
    WalletUnlockScope(const WalletUnlockScope&) = delete;
    WalletUnlockScope& operator=(const WalletUnlockScope&) = delete;
    WalletUnlockScope& operator=(WalletUnlockScope&&) = delete;

    bool isValid() const { return valid; }
    bool relocks() const { return relock; }

private:
    QPointer<WalletModel> model;
    bool valid;
    bool relock;
    WalletCryptState foundState;
};

class WalletModel : public QObject
{
    Q_OBJECT

public:
    WalletModel(CWallet* wallet, OptionsModel* optionsModel, QObject* parent = nullptr);
    ~WalletModel() override;

    CWallet* getWallet() const { return wallet; }
    OptionsModel* optionsModel() const { return m_optionsModel; }
    OptionsModel* getOptionsModel() const { return m_optionsModel; }
    AddressTableModel* addressTableModel() const { return m_addressTableModel; }
    TransactionTableModel* transactionTableModel() const { return m_transactionTableModel; }
    RecentRequestsTableModel* recentRequestsModel() const { return m_recentRequestsTableModel; }

    // Without a coin-control selection the wallet's balance; with one the
    // spendable outputs of the selection.
    CAmount balance(const CCoinControl* coinControl = nullptr) const;
    CAmount unconfirmedBalance() const;
    CAmount immatureBalance() const;
    CAmount watchOnlyBalance() const;
    CAmount watchUnconfBalance() const;
    CAmount watchImmatureBalance() const;
    bool haveWatchOnly() const { return fHaveWatchonly; }

    WalletCryptState encryptionState() const;
    bool isStakingOnlyUnlocked() const;
    // The wallet's file lost its master key: no passphrase unlocks it.
    bool isMasterKeyMissing() const;

    bool isValidAddress(const QString& address) const;
    // Watch-only counts as own.
    bool isOwnDestination(const CGorvaneAddress& address) const;
    bool lookupPubKey(const CKeyID& keyId, CPubKey& pubKeyOut) const;

    // Only encryption is offered: encrypt false changes nothing and fails.
    bool setEncrypted(bool encrypt, const SecureString& passphrase);
    bool setLocked(bool lock, const SecureString& passphrase = SecureString(), bool stakingOnly = false);
    // Locks the wallet, then changes the passphrase.
    bool replacePassphrase(const SecureString& oldPass, const SecureString& newPass);
    bool backupTo(const QString& filename);

    // An unlocked wallet for an operation that needs the keys: a wallet
    // unlocked for staking only is locked first, and a locked one asks the
    // user through requireUnlock (answered before the emission returns).
    WalletUnlockScope acquireUnlock(bool relock);

    bool isOutputSpent(const COutPoint& out) const;
    bool isCoinLocked(const uint256& hash, unsigned int n) const;
    void lockOutput(const COutPoint& out);
    void unlockOutput(const COutPoint& out);
    void listLockedOutputs(std::vector<COutPoint>& out) const;
    // The outputs of outpoints whose transactions are in the wallet and not
    // conflicted, marked spendable.
    void collectOutputs(const std::vector<COutPoint>& in, std::vector<COutput>& out) const;
    // Available and locked spendable outputs grouped by the address that
    // finally owns them: change is followed up the chain of first inputs.
    void coinsByAddress(std::map<QString, std::vector<COutput>>& out) const;

    // Receive requests are the address's destination data under "rr<id>";
    // an empty request erases the key.
    bool storeReceiveRequest(const std::string& address, int64_t id, const std::string& request);
    void readReceiveRequests(std::vector<std::string>& out) const;

    void emitBalanceChanged();

    SendResult prepareSend(PendingSend& send, const CCoinControl* coinControl = nullptr);
    SendResult commitSend(PendingSend& send);

Q_SIGNALS:
    void balanceChanged(const CAmount& balance, const CAmount& unconfirmedBalance, const CAmount& immatureBalance,
                        const CAmount& watchOnlyBalance, const CAmount& watchUnconfBalance,
                        const CAmount& watchImmatureBalance);
    void encryptionStatusChanged(int status);
    // The wallet must be unlocked: the wallet view runs the passphrase
    // dialog before this emission returns.
    void requireUnlock();
    void message(const QString& title, const QString& message, unsigned int style);
    // One per recipient of a committed send, with the network bytes of the
    // transaction.
    void coinsSent(CWallet* wallet, SendCoinsRecipient recipient, QByteArray transaction);
    void showProgress(const QString& title, int nProgress);
    void notifyWatchonlyChanged(bool fHaveWatchonly);
    void notifyMultiSigChanged(bool fHaveMultiSig);

public Q_SLOTS:
    void updateStatus();
    void updateTransaction();
    void updateAddressBook(const QString& address, const QString& label, bool isMine, const QString& purpose,
                           int status);
    void updateWatchOnlyFlag(bool fHaveWatchonly);
    void updateMultiSigFlag(bool fHaveMultiSig);
    void pollBalanceChanged();

private:
    CWallet* wallet;
    bool fHaveWatchonly;
    bool fHaveMultiSig;
    bool fForceBalanceCheck;
    OptionsModel* m_optionsModel;
    AddressTableModel* m_addressTableModel;
    TransactionTableModel* m_transactionTableModel;
    RecentRequestsTableModel* m_recentRequestsTableModel;

    CAmount cachedBalance;
    CAmount cachedUnconfirmedBalance;
    CAmount cachedImmatureBalance;
    CAmount cachedWatchOnlyBalance;
    CAmount cachedWatchUnconfBalance;
    CAmount cachedWatchImmatureBalance;
    WalletCryptState cachedCryptState;
    int cachedChainHeight;
    int cachedLockCount;
    QTimer* pollTimer;

    // What the wallet callbacks post through; cleared once they are
    // disconnected, so none posts to a model that is going.
    std::shared_ptr<WalletModelBridge> bridge;
    std::vector<boost::signals2::connection> connections;

    void subscribeToWalletSignals();
    void unsubscribeFromWalletSignals();
    // Only tries the node's and the wallet's locks; returns without a word
    // when either is busy.
    void checkBalances();
    // The end of a relocking unlock scope.
    void restoreUnlockState(WalletCryptState foundState);

    friend class WalletUnlockScope;
};

#endif // KLQ_QT_WALLETMODEL_H
