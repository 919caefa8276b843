// What block production, the stake minter, new-block processing and the
// node's commands ask of the loaded wallet. The wallet layer's CWallet
// derives from CWalletInterface, and start-up registers the loaded wallet;
// while none is registered NodeWallet() is null, as with "-disablewallet".
#ifndef KLQ_WALLETINTERFACE_H
#define KLQ_WALLETINTERFACE_H

#include "consensus/amount.h"
#include "script/pubkey.h"
#include "script/standard.h"
#include "util/sync.h"

#include <cstdint>
#include <string>

class CKeyStore;
class uint256;
struct CMutableTransaction;

// The kinds of ownership DestinationOwnership answers with, as bits.
static const int OWNERSHIP_WATCH_ONLY = 1;
static const int OWNERSHIP_SPENDABLE = 4;

// What paying the fee of a budget object came to.
enum class BudgetFeeResult {
    PAID,          // committed and relayed
    NOT_CREATED,   // the wallet could not build the transaction
    NOT_COMMITTED, // built, but refused by the wallet or the memory pool
};

class CWalletInterface
{
public:
    virtual ~CWalletInterface() {}

    // The wallet's lock (cs_wallet), taken after cs_main.
    virtual CLockableSection& WalletLock() const = 0;
    // The wallet's keys, for signing stakes and for the commands that look
    // keys up or sign with them.
    virtual const CKeyStore& KeyStore() const = 0;

    // Encrypted and without its master key in memory.
    virtual bool IsLocked() const = 0;
    // For the commands that need the private keys: error -13 while the
    // wallet is encrypted and locked.
    virtual void RequireUnlocked() const = 0;
    // The help line of the commands on the wallet passphrase while the
    // wallet is encrypted, else "".
    virtual std::string PassphraseHelpText() const = 0;
    // The spendable balance of trusted transactions.
    virtual CAmount GetBalance() const = 0;
    // Whether a coin is old enough to stake while the balance exceeds the
    // reserve.
    virtual bool MintableCoins() = 0;
    // Least number of seconds between two stake searches on one tip height;
    // 0 counts as 1.
    virtual unsigned int StakeHashInterval() const = 0;
    // Searches the stakable coins for a kernel meeting nBits; on true txNew
    // is the complete signed coinstake and nTxNewTime its time.
    virtual bool CreateCoinStake(const CKeyStore& keystore, unsigned int nBits, int64_t nSearchInterval,
                                 CMutableTransaction& txNew, unsigned int& nTxNewTime) = 0;

    // The key pool: reserving takes the lowest index out of the pool (-1
    // when the pool is empty), returning puts it back, removing keeps it for
    // good.
    virtual void ReservePoolKey(int64_t& nIndex, CPubKey& pubkey) = 0;
    virtual void ReturnPoolKey(int64_t nIndex) = 0;
    virtual void RemovePoolKey(int64_t nIndex) = 0;

    // A block this node produced was submitted: peers have asked for it 0
    // times so far.
    virtual void BlockSubmitted(const uint256& hashBlock) = 0;
    // The wallet's turn after each new block has been processed (MultiSend,
    // combining small outputs).
    virtual void OnNewBlock() = 0;

    // What "getinfo" shows of the wallet: its file version, the creation
    // time of its oldest pool key (now when the pool is empty), the number
    // of pool keys, and whether its keys are encrypted.
    virtual int WalletVersion() = 0;
    virtual int64_t OldestPoolKeyTime() = 0;
    virtual unsigned int KeyPoolSize() const = 0;
    virtual bool IsWalletEncrypted() const = 0;
    // The end of the latest timed unlock in seconds since 1970, 0 when none
    // lasts.
    virtual int64_t UnlockedUntil() const { return 0; }
    // What "validateaddress" shows: the OWNERSHIP_* bits of the destination
    // (0 when it is not the wallet's) and its address-book label.
    virtual int DestinationOwnership(const CTxDestination& dest) const = 0;
    virtual bool GetDestinationLabel(const CTxDestination& dest, std::string& strLabel) const = 0;

    // Pays the fee of a budget object: a transaction with an output of 50
    // coins whose script is OP_RETURN and the 32 bytes of hashObject, built
    // without an instant lock, committed and relayed with strCommand ("tx",
    // or "NO-ix"). txidOut is set once the transaction is built.
    virtual BudgetFeeResult PayBudgetFee(const uint256& hashObject, const std::string& strCommand,
                                         uint256& txidOut) = 0;

    // An accepted instant-lock vote for txid: its request count goes up by
    // one when the wallet keeps one for it.
    virtual void CountLockVote(const uint256& /*txid*/) {}
    // The instant lock of txid completed: true when the wallet holds the
    // transaction and has announced it as updated.
    virtual bool NoteCompletedLock(const uint256& /*txid*/) { return false; }
};

// One key reserved from a wallet's pool for one use: committed when the use
// happened, otherwise returned to the pool, at the latest when destroyed.
class CReserveKey
{
protected:
    CWalletInterface* pwallet;
    int64_t nIndex;
    CPubKey vchPubKey;

public:
    explicit CReserveKey(CWalletInterface* pwalletIn) : pwallet(pwalletIn), nIndex(-1) {}
    ~CReserveKey() { ReleaseKey(); }

    CReserveKey(const CReserveKey&) = delete;
    CReserveKey& operator=(const CReserveKey&) = delete;

    // The reserved key, reserving one first when none is held; false when
    // the pool gives none.
    bool GetReservedKey(CPubKey& pubkey);
    void CommitKey();
    void ReleaseKey();
};

// The loaded wallet, registered by start-up once it has loaded and
// unregistered (null) before it is freed.
void RegisterNodeWallet(CWalletInterface* pwallet);
CWalletInterface* NodeWallet();

#endif // KLQ_WALLETINTERFACE_H
