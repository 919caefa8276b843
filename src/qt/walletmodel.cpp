// The wallet model and the sends it prepares and commits: see walletmodel.h.
#include "qt/walletmodel.h"

#include "chain/blockreward.h"
#include "chain/main.h"
#include "consensus/sporkvalues.h"
#include "masternode/instantx.h"
#include "qt/addresstablemodel.h"
#include "qt/recentrequeststablemodel.h"
#include "qt/transactiontablemodel.h"
#include "script/base58.h"
#include "script/standard.h"
#include "util/serialize.h"
#include "util/streams.h"
#include "util/sync.h"
#include "util/uiinterface.h"
#include "util/version.h"
#include "wallet/coincontrol.h"
#include "wallet/ismine.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <QDebug>
#include <QSet>
#include <QTimer>

#include <mutex>
#include <stdexcept>

// The meeting point between the wallet's signal handlers, which may run on other threads, and the
// model. Handlers hold it through a shared_ptr, so it can outlive the model. The pointer is null
// once the model has stopped listening, and handlers read it under the mutex.
struct WalletModelBridge {
    std::mutex mutex;
    WalletModel* model = nullptr;
};

namespace
{
const int POLL_INTERVAL_MS = 250;

// Queues a call by name on the model while it still listens.
template <typename... Args>
void PostToModel(WalletModelBridge& bridge, const char* method, Args... args)
{
    // The lock spans both the null check and the post. The model's destructor must take the same
    // mutex to clear the pointer, so the model can't vanish between the two. The queued call runs
    // later in the model's own thread, on copies of the arguments.
    std::lock_guard<std::mutex> lock(bridge.mutex);
    if (bridge.model == nullptr) return;
    QMetaObject::invokeMethod(bridge.model, method, Qt::QueuedConnection, args...);
}

void NotifyKeyStoreStatusChanged(WalletModelBridge& bridge)
{
    qDebug() << "NotifyKeyStoreStatusChanged";
    PostToModel(bridge, "updateStatus");
}

void NotifyAddressBookChanged(WalletModelBridge& bridge, const CTxDestination& address, const std::string& label,
                              bool isMine, const std::string& purpose, ChangeType status)
{
    // Everything becomes QString, bool or int before posting, because a queued call needs argument
    // types that Qt's meta-object system knows how to copy.
    const QString strAddress = QString::fromStdString(CGorvaneAddress(address).ToString());
    const QString strLabel = QString::fromStdString(label);
    const QString strPurpose = QString::fromStdString(purpose);
    qDebug() << "NotifyAddressBookChanged : " + strAddress + " " + strLabel + " isMine=" + QString::number(isMine) +
                    " purpose=" + strPurpose + " status=" + QString::number(status);
    PostToModel(bridge, "updateAddressBook", Q_ARG(QString, strAddress), Q_ARG(QString, strLabel),
                Q_ARG(bool, isMine), Q_ARG(QString, strPurpose), Q_ARG(int, static_cast<int>(status)));
}

void NotifyTransactionChanged(WalletModelBridge& bridge, const uint256& hash, ChangeType status)
{
    qDebug() << "NotifyTransactionChanged : " + QString::fromStdString(hash.GetHex()) +
                    " status= " + QString::number(status);
    // The hash goes no further than the log line: the model learns that some transaction changed,
    // not which one.
    PostToModel(bridge, "updateTransaction");
}

void NotifyWalletProgress(WalletModelBridge& bridge, const std::string& title, int nProgress)
{
    PostToModel(bridge, "showProgress", Q_ARG(QString, QString::fromStdString(title)), Q_ARG(int, nProgress));
}

void NotifyWatchonlyChanged(WalletModelBridge& bridge, bool fHaveWatchonly)
{
    PostToModel(bridge, "updateWatchOnlyFlag", Q_ARG(bool, fHaveWatchonly));
}

void NotifyMultiSigChanged(WalletModelBridge& bridge, bool fHaveMultiSig)
{
    PostToModel(bridge, "updateMultiSigFlag", Q_ARG(bool, fHaveMultiSig));
}

// The completed instant locks of wallet transactions, or fallback when the
// lock table is busy.
int TryReadCompletedLockCount(int fallback)
{
    // Handing back the caller's last count makes a busy table look like an unchanged one. With 5
    // cached and the table held elsewhere, the poll compares 5 with 5, sees no change in the locks
    // and reads the table again on a later tick.
    TRY_LOCK(cs_instantx, lockInstantX);
    return lockInstantX ? nCompletedTxLocks : fallback;
}

const std::string RECEIVE_REQUEST_PREFIX = "rr";
} // namespace

// PendingSend

PendingSend::PendingSend(const QList<SendCoinsRecipient>& recipients)
    : m_recipients(recipients), m_walletTransaction(new CWalletTx()), m_changeKey(nullptr), m_fee(0)
{
}

PendingSend::~PendingSend()
{
    delete m_changeKey;
    delete m_walletTransaction;
}

unsigned int PendingSend::serializedSize() const
{
    // A transaction with neither inputs nor outputs has not been built yet and counts as 0 bytes.
    if (m_walletTransaction == nullptr || (m_walletTransaction->vin.empty() && m_walletTransaction->vout.empty()))
        return 0;
    // The cast to CTransaction leaves out the wallet's own fields, so this is the size of the
    // network form, from which prepareSend works out its fee ceiling.
    return static_cast<unsigned int>(::GetSerializeSize(*static_cast<const CTransaction*>(m_walletTransaction),
                                                        SERTYPE_NETWORK, NODE_PROTOCOL_VERSION));
}

CAmount PendingSend::totalAmount() const
{
    // Sums what the recipients are to get; the fee is not part of it.
    CAmount total = 0;
    for (const SendCoinsRecipient& rcp : m_recipients)
        total += rcp.amount;
    return total;
}

void PendingSend::reserveChangeKey(CWallet* wallet)
{
    // Preparing the same send again drops the key of the earlier attempt; the first time the
    // pointer is null and delete does nothing. A key that is not null is what commitSend takes as
    // the sign of a prepared send.
    delete m_changeKey;
    m_changeKey = new CReserveKey(wallet);
}

// WalletUnlockScope

WalletUnlockScope::WalletUnlockScope(WalletModel* modelIn, bool validIn, bool relockIn, WalletCryptState foundIn)
    : model(modelIn), valid(validIn), relock(relockIn), foundState(foundIn)
{
}

WalletUnlockScope::WalletUnlockScope(WalletUnlockScope&& other) noexcept
    : model(other.model), valid(other.valid), relock(other.relock), foundState(other.foundState)
{
    // Without this both objects would restore the lock state, and the moved-from one would do so
    // as soon as it is destroyed, while the new scope still needs the keys.
    other.model = nullptr;
}

WalletUnlockScope::~WalletUnlockScope()
{
    // With relock false the wallet stays as the unlock left it.
    if (relock && model) model->restoreUnlockState(foundState);
}

// WalletModel

WalletModel::WalletModel(CWallet* walletIn, OptionsModel* optionsModelIn, QObject* parent)
    : QObject(parent), wallet(walletIn), fHaveWatchonly(false), fHaveMultiSig(false), fForceBalanceCheck(false),
      m_optionsModel(optionsModelIn), m_addressTableModel(nullptr), m_transactionTableModel(nullptr),
      m_recentRequestsTableModel(nullptr),
      cachedBalance(0), cachedUnconfirmedBalance(0), cachedImmatureBalance(0), cachedWatchOnlyBalance(0),
      cachedWatchUnconfBalance(0), cachedWatchImmatureBalance(0), cachedCryptState(Unencrypted),
      cachedChainHeight(0), cachedLockCount(0), pollTimer(nullptr), bridge(std::make_shared<WalletModelBridge>())
{
    fHaveWatchonly = wallet->HasAnyWatchOnly();
    fHaveMultiSig = wallet->HasAnyMultiSig();

    m_addressTableModel = new AddressTableModel(wallet, this);
    m_transactionTableModel = new TransactionTableModel(wallet, this);
    m_recentRequestsTableModel = new RecentRequestsTableModel(wallet, this, this);

    pollTimer = new QTimer(this);
    connect(pollTimer, &QTimer::timeout, this, &WalletModel::pollBalanceChanged);
    pollTimer->start(POLL_INTERVAL_MS);

    subscribeToWalletSignals();
}

WalletModel::~WalletModel()
{
    // Runs before the QObject base deletes the child table models, so a handler can't post to a
    // model that is partly torn down.
    unsubscribeFromWalletSignals();
}

void WalletModel::subscribeToWalletSignals()
{
    // Set without the mutex, which is fine at this point because no handler is connected yet. Each
    // lambda below copies the shared_ptr, so a handler still running after the model is gone finds
    // a live bridge with a null pointer in it.
    bridge->model = this;
    const std::shared_ptr<WalletModelBridge> target = bridge;
    connections.push_back(
        wallet->KeyStoreStatusChanged.connect([target](CCryptoKeyStore*) { NotifyKeyStoreStatusChanged(*target); }));
    connections.push_back(wallet->AddressBookChanged.connect(
        [target](CWallet*, const CTxDestination& address, const std::string& label, bool isMine,
                 const std::string& purpose, ChangeType status) {
            NotifyAddressBookChanged(*target, address, label, isMine, purpose, status);
        }));
    connections.push_back(wallet->TransactionChanged.connect(
        [target](CWallet*, const uint256& hash, ChangeType status) { NotifyTransactionChanged(*target, hash, status); }));
    connections.push_back(wallet->WalletProgress.connect(
        [target](const std::string& title, int nProgress) { NotifyWalletProgress(*target, title, nProgress); }));
    connections.push_back(
        wallet->WatchOnlyChanged.connect([target](bool fHave) { NotifyWatchonlyChanged(*target, fHave); }));
    connections.push_back(
        wallet->MultiSigChanged.connect([target](bool fHave) { NotifyMultiSigChanged(*target, fHave); }));
}

void WalletModel::unsubscribeFromWalletSignals()
{
    for (boost::signals2::connection& connection : connections)
        connection.disconnect();
    connections.clear();
    // A callback that was already running posts nothing once this returns;
    // one that posted before is dropped with the model's pending events.
    std::lock_guard<std::mutex> lock(bridge->mutex);
    bridge->model = nullptr;
}

CAmount WalletModel::balance(const CCoinControl* coinControl) const
{
    // Without a coin selection this is the wallet's own figure. With one, it is the sum of the
    // outputs listed for that selection, counting those marked spendable, and prepareSend uses
    // that sum as the limit of the send.
    if (coinControl == nullptr || !coinControl->HasSelected()) return wallet->GetBalance();
    CAmount nBalance = 0;
    std::vector<COutput> vCoins;
    wallet->ListSpendableOutputs(vCoins, true, coinControl, false, COINS_ANY, false);
    for (const COutput& out : vCoins)
        if (out.fSpendable) nBalance += out.pWalletTx->vout[out.nOutputIndex].nValue;
    return nBalance;
}

CAmount WalletModel::unconfirmedBalance() const { return wallet->GetUnconfirmedBalance(); }
CAmount WalletModel::immatureBalance() const { return wallet->GetImmatureBalance(); }
CAmount WalletModel::watchOnlyBalance() const { return wallet->GetWatchOnlyBalance(); }
CAmount WalletModel::watchUnconfBalance() const { return wallet->GetUnconfirmedWatchOnlyBalance(); }
CAmount WalletModel::watchImmatureBalance() const { return wallet->GetImmatureWatchOnlyBalance(); }

WalletCryptState WalletModel::encryptionState() const
{
    if (!wallet->IsEncrypted()) return Unencrypted;
    // Tested before IsLocked, because staking keeps the master key and the wallet would otherwise
    // pass for fully unlocked. The flag therefore has to be cleared whenever the wallet is really
    // locked, or this reports staking only for a locked wallet.
    if (wallet->fUnlockAnonymizeOnly) return UnlockedForStakingOnly;
    return wallet->IsLocked() ? Locked : Unlocked;
}

bool WalletModel::isStakingOnlyUnlocked() const { return wallet->fUnlockAnonymizeOnly; }
bool WalletModel::isMasterKeyMissing() const { return wallet->fMasterKeyMissing; }

bool WalletModel::isValidAddress(const QString& address) const
{
    CGorvaneAddress addressParsed;
    addressParsed.SetString(address.toStdString());
    return addressParsed.IsValid();
}

bool WalletModel::isOwnDestination(const CGorvaneAddress& address) const
{
    // Anything other than MINE_NONE counts as own, which is wider than the MINE_SPENDABLE asked
    // for in coinsByAddress.
    return IsMine(*wallet, address.Get()) != MINE_NONE;
}

bool WalletModel::lookupPubKey(const CKeyID& keyId, CPubKey& pubKeyOut) const
{
    return wallet->GetPubKey(keyId, pubKeyOut);
}

bool WalletModel::setEncrypted(bool encrypt, const SecureString& passphrase)
{
    // Encryption goes one way here: a request to decrypt is refused and leaves the wallet
    // untouched.
    if (!encrypt) return false;
    return wallet->EncryptWallet(passphrase);
}

bool WalletModel::setLocked(bool lock, const SecureString& passphrase, bool stakingOnly)
{
    // The passphrase and the staking choice matter for unlocking alone.
    if (lock) return wallet->Lock();
    return wallet->Unlock(passphrase, stakingOnly);
}

bool WalletModel::replacePassphrase(const SecureString& oldPass, const SecureString& newPass)
{
    LOCK(wallet->cs_wallet);
    wallet->Lock();
    return wallet->ChangeWalletPassphrase(oldPass, newPass);
}

bool WalletModel::backupTo(const QString& filename)
{
    // The name is converted to the platform's local 8-bit encoding for the file call, not to
    // UTF-8.
    return CopyWalletFile(*wallet, filename.toLocal8Bit().toStdString());
}

WalletUnlockScope WalletModel::acquireUnlock(bool relock)
{
    // Remembered before anything changes, because the scope's destructor goes back to exactly this
    // state.
    const WalletCryptState foundState = encryptionState();
    bool fWasLocked = foundState == Locked;
    // A staking-only unlock does not permit sending, so it is first turned into a real lock. The
    // user is then asked for the passphrase just as for a wallet that was locked from the start.
    if (!fWasLocked && isStakingOnlyUnlocked()) {
        setLocked(true);
        {
            LOCK(wallet->cs_wallet);
            wallet->fUnlockAnonymizeOnly = false;
        }
        fWasLocked = encryptionState() == Locked;
    }
    if (fWasLocked) Q_EMIT requireUnlock();
    // The state is read straight after the signal, so an unlock has to be finished by the time the
    // connected slots return; one done later would leave the scope invalid. An unencrypted wallet
    // is not Locked, so it gets a valid scope without any question.
    return WalletUnlockScope(this, encryptionState() != Locked, relock, foundState);
}

void WalletModel::restoreUnlockState(WalletCryptState foundState)
{
    // A wallet found Unlocked matches neither branch below and stays unlocked, as it was before
    // the scope.
    if (!wallet->IsEncrypted()) return;
    if (foundState == Locked) {
        {
            LOCK(wallet->cs_wallet);
            // Cleared before Lock, since encryptionState looks at this flag first and would go on
            // reporting a staking unlock.
            wallet->fUnlockAnonymizeOnly = false;
        }
        // Fires the key store's signal, which reports the new state.
        wallet->Lock();
    } else if (foundState == UnlockedForStakingOnly && !wallet->IsLocked()) {
        // Staking keeps the master key; only the flag narrows the unlock
        // again, and no key-store signal reports that.
        {
            LOCK(wallet->cs_wallet);
            wallet->fUnlockAnonymizeOnly = true;
        }
        updateStatus();
    }
}

bool WalletModel::isOutputSpent(const COutPoint& out) const
{
    // The model takes cs_main before cs_wallet wherever it needs both. Keep that order: two
    // threads taking them in opposite orders can deadlock.
    LOCK2(cs_main, wallet->cs_wallet);
    return wallet->IsSpent(out.hash, out.n);
}

bool WalletModel::isCoinLocked(const uint256& hash, unsigned int n) const
{
    LOCK2(cs_main, wallet->cs_wallet);
    return wallet->IsLockedCoin(hash, n);
}

void WalletModel::lockOutput(const COutPoint& out)
{
    LOCK2(cs_main, wallet->cs_wallet);
    wallet->LockCoin(out);
}

void WalletModel::unlockOutput(const COutPoint& out)
{
    LOCK2(cs_main, wallet->cs_wallet);
    wallet->UnlockCoin(out);
}

void WalletModel::listLockedOutputs(std::vector<COutPoint>& out) const
{
    LOCK2(cs_main, wallet->cs_wallet);
    wallet->ListLockedCoins(out);
}

void WalletModel::collectOutputs(const std::vector<COutPoint>& in, std::vector<COutput>& out) const
{
    LOCK2(cs_main, wallet->cs_wallet);
    // Outpoints whose transaction the wallet doesn't hold, or whose depth is negative because it
    // conflicts with the chain, are passed over. The result can be shorter than the input, so the
    // two must not be matched by position. The entries point into mapWallet and do not own their
    // transactions.
    for (const COutPoint& outpoint : in) {
        const auto it = wallet->mapWallet.find(outpoint.hash);
        if (it == wallet->mapWallet.end()) continue;
        const int nDepth = it->second.GetConfirmationDepth(true);
        if (nDepth < 0) continue;
        out.emplace_back(&it->second, static_cast<int>(outpoint.n), nDepth, true);
    }
}

void WalletModel::coinsByAddress(std::map<QString, std::vector<COutput>>& out) const
{
    std::vector<COutput> vCoins;
    wallet->ListSpendableOutputs(vCoins, true, nullptr, false, COINS_ANY, false);

    LOCK2(cs_main, wallet->cs_wallet);
    std::vector<COutPoint> vLocked;
    wallet->ListLockedCoins(vLocked);
    // Locked coins are added to the list separately, so that they appear next to the others and
    // can be unlocked again. They come as bare outpoints, so the depth, index and ownership have
    // to be checked here.
    for (const COutPoint& outpoint : vLocked) {
        const auto it = wallet->mapWallet.find(outpoint.hash);
        if (it == wallet->mapWallet.end()) continue;
        const int nDepth = it->second.GetConfirmationDepth(true);
        if (nDepth < 0) continue;
        if (outpoint.n >= it->second.vout.size()) continue;
        if (IsMine(*wallet, it->second.vout[outpoint.n].scriptPubKey) != MINE_SPENDABLE) continue;
        vCoins.emplace_back(&it->second, static_cast<int>(outpoint.n), nDepth, true);
    }

    // Groups each coin under the address that brought the money in, not under a change address. If
    // 10 coins arrived at address X and the wallet spent them, keeping 4 as change, the 4 are
    // traced through the first input back to the output that paid X and are listed under X.
    for (const COutput& coin : vCoins) {
        const CWalletTx* pOwnerTx = coin.pWalletTx;
        unsigned int nOwnerIndex = static_cast<unsigned int>(coin.nOutputIndex);
        // Each step goes one transaction back, through a spent output, so
        // the walk ends.
        while (wallet->IsChange(pOwnerTx->vout[nOwnerIndex]) && !pOwnerTx->vin.empty() &&
               wallet->IsMine(pOwnerTx->vin[0]) != MINE_NONE) {
            const COutPoint& prevout = pOwnerTx->vin[0].prevout;
            const auto it = wallet->mapWallet.find(prevout.hash);
            if (it == wallet->mapWallet.end()) break;
            pOwnerTx = &it->second;
            nOwnerIndex = prevout.n;
        }
        if (!coin.fSpendable) continue;
        CTxDestination dest;
        // A script that yields no single destination has no address to be listed under, so its
        // coin is left out.
        if (!DestinationFromScript(pOwnerTx->vout[nOwnerIndex].scriptPubKey, dest)) continue;
        out[QString::fromStdString(CGorvaneAddress(dest).ToString())].push_back(coin);
    }
}

bool WalletModel::storeReceiveRequest(const std::string& address, int64_t id, const std::string& request)
{
    const CTxDestination dest = CGorvaneAddress(address).Get();
    // The id is appended to the prefix, so id 7 is stored under "rr7". Storing again with the same
    // id addresses the same entry, and an empty request erases it.
    const std::string key = RECEIVE_REQUEST_PREFIX + std::to_string(id);
    LOCK(wallet->cs_wallet);
    if (request.empty()) return wallet->EraseDestinationData(dest, key);
    return wallet->StoreDestinationData(dest, key, request);
}

void WalletModel::readReceiveRequests(std::vector<std::string>& out) const
{
    LOCK(wallet->cs_wallet);
    for (const auto& entry : wallet->mapAddressBook)
        for (const auto& data : entry.second.destdata)
            if (data.first.size() > RECEIVE_REQUEST_PREFIX.size() &&
                data.first.compare(0, RECEIVE_REQUEST_PREFIX.size(), RECEIVE_REQUEST_PREFIX) == 0)
                out.push_back(data.second);
}

void WalletModel::emitBalanceChanged()
{
    Q_EMIT balanceChanged(cachedBalance, cachedUnconfirmedBalance, cachedImmatureBalance, cachedWatchOnlyBalance,
                          cachedWatchUnconfBalance, cachedWatchImmatureBalance);
}

void WalletModel::updateStatus()
{
    const WalletCryptState newState = encryptionState();
    if (newState != cachedCryptState) Q_EMIT encryptionStatusChanged(newState);
}

void WalletModel::updateTransaction()
{
    // Sets a flag instead of recounting, so a burst of changed transactions costs one balance
    // check on a following tick and not one each.
    fForceBalanceCheck = true;
}

void WalletModel::updateAddressBook(const QString& address, const QString& label, bool isMine,
                                    const QString& purpose, int status)
{
    if (m_addressTableModel) m_addressTableModel->updateEntry(address, label, isMine, purpose, status);
}

void WalletModel::updateWatchOnlyFlag(bool fHaveWatchonlyIn)
{
    fHaveWatchonly = fHaveWatchonlyIn;
    Q_EMIT notifyWatchonlyChanged(fHaveWatchonlyIn);
}

void WalletModel::updateMultiSigFlag(bool fHaveMultiSigIn)
{
    fHaveMultiSig = fHaveMultiSigIn;
    Q_EMIT notifyMultiSigChanged(fHaveMultiSigIn);
}

void WalletModel::pollBalanceChanged()
{
    // Tried, not waited for, because a tick must not freeze the window while another thread holds
    // a lock. Leaving early keeps fForceBalanceCheck set, so the work is put off to a later tick
    // and not lost.
    TRY_LOCK(cs_main, lockMain);
    if (!lockMain) return;
    TRY_LOCK(wallet->cs_wallet, lockWallet);
    if (!lockWallet) return;

    const int nHeight = chainActive.Height();
    const int nLockCount = TryReadCompletedLockCount(cachedLockCount);
    // Most ticks are meant to end here. A new block, a changed count of completed locks or a
    // changed transaction gets past this line, and then the confirmations are refreshed even if no
    // balance moved.
    if (!fForceBalanceCheck && nHeight == cachedChainHeight && nLockCount == cachedLockCount) return;

    fForceBalanceCheck = false;
    cachedChainHeight = nHeight;
    // Stored whatever the balances say: a completed lock that moved no
    // balance would otherwise re-check everything on every tick.
    cachedLockCount = nLockCount;
    checkBalances();
    if (m_transactionTableModel) m_transactionTableModel->updateConfirmations();
}

void WalletModel::checkBalances()
{
    // Called from the poll, this thread already holds both locks and gets them again at once.
    // Called from commitSend it holds neither, and if one is busy the cached figures stay as they
    // are.
    TRY_LOCK(cs_main, lockMain);
    if (!lockMain) return;
    TRY_LOCK(wallet->cs_wallet, lockWallet);
    if (!lockWallet) return;

    const CAmount newBalance = balance();
    const CAmount newUnconfirmed = unconfirmedBalance();
    const CAmount newImmature = immatureBalance();
    CAmount newWatchOnly = 0;
    CAmount newWatchUnconf = 0;
    CAmount newWatchImmature = 0;
    // Without watch-only addresses the three figures stay 0, which equals their starting cache
    // values and so causes no signal.
    if (fHaveWatchonly) {
        newWatchOnly = watchOnlyBalance();
        newWatchUnconf = watchUnconfBalance();
        newWatchImmature = watchImmatureBalance();
    }
    if (newBalance == cachedBalance && newUnconfirmed == cachedUnconfirmedBalance &&
        newImmature == cachedImmatureBalance && newWatchOnly == cachedWatchOnlyBalance &&
        newWatchUnconf == cachedWatchUnconfBalance && newWatchImmature == cachedWatchImmatureBalance)
        return;

    cachedBalance = newBalance;
    cachedUnconfirmedBalance = newUnconfirmed;
    cachedImmatureBalance = newImmature;
    cachedWatchOnlyBalance = newWatchOnly;
    cachedWatchUnconfBalance = newWatchUnconf;
    cachedWatchImmatureBalance = newWatchImmature;
    cachedLockCount = TryReadCompletedLockCount(cachedLockCount);
    emitBalanceChanged();
}

SendResult WalletModel::prepareSend(PendingSend& send, const CCoinControl* coinControl)
{
    const QList<SendCoinsRecipient> recipients = send.recipients();
    // Nothing to pay counts as success but builds nothing; with no change key reserved, commitSend
    // refuses such a send.
    if (recipients.empty()) return SendOk;
    if (isStakingOnlyUnlocked()) return StakingOnlyUnlocked;

    std::vector<std::pair<CScript, CAmount>> vecSend;
    CAmount total = 0;
    QSet<QString> setAddress;
    int nAddresses = 0;
    for (const SendCoinsRecipient& rcp : recipients) {
        if (rcp.paymentRequest.isInitialized()) {
            // Outside input: every amount and sum stays in the money range
            // before it is added, so nothing overflows.
            CAmount subtotal = 0;
            for (const auto& output : rcp.paymentRequest.payToOutputs()) {
                // Outputs of value 0 are neither paid nor counted. A request made up of nothing
                // else ends with a subtotal of 0 and is refused below.
                if (output.second == 0) continue;
                if (!AmountInRange(output.second) || !AmountInRange(subtotal + output.second)) return BadAmount;
                subtotal += output.second;
                vecSend.emplace_back(output.first, output.second);
            }
            if (subtotal <= 0) return BadAmount;
            if (!AmountInRange(total + subtotal)) return BadAmount;
            total += subtotal;
        } else {
            if (!isValidAddress(rcp.address)) return BadAddress;
            if (rcp.amount < 1) return BadAmount;
            // The amount is tested alone first, and the short circuit keeps the addition from
            // running on a value outside the range.
            if (!AmountInRange(rcp.amount) || !AmountInRange(total + rcp.amount)) return BadAmount;
            setAddress.insert(rcp.address);
            ++nAddresses;
            vecSend.emplace_back(ScriptForDestination(CGorvaneAddress(rcp.address.toStdString()).Get()), rcp.amount);
            total += rcp.amount;
        }
    }
    // The set keeps one copy of each address while the counter counts every entry: A, B, A gives 2
    // against 3 and is refused. Outputs of payment requests take no part in this.
    if (setAddress.size() < nAddresses) return RepeatedAddress;

    const CAmount nBalance = balance(coinControl);
    // Compares before any fee is known; the fee gets its own check further down.
    if (total > nBalance) return OverBalance;

    LOCK2(cs_main, wallet->cs_wallet);
    // Needed before CreateTransaction, which takes the key by reference. Everything from here to
    // the return runs under both locks, so the coins can't change while they are being picked.
    send.reserveChangeKey(wallet);

    const SendCoinsRecipient& first = recipients.front();
    const int64_t nInstantLimitCoins = ReadSporkValue(SPORK_5_MAX_VALUE);
    // The spork value is in whole coins and the totals are in base units, hence the factor COIN.
    // The message above the limit shows the plain coin number.
    const CAmount nInstantLimit = nInstantLimitCoins * COIN;
    const auto refuseInstant = [&]() {
        Q_EMIT message(tr("Send Coins"),
                       tr("VelorTX doesn't support sending values that high yet. Transactions are currently limited to "
                          "%1 KLQ.")
                           .arg(nInstantLimitCoins),
                       CUIInterface::MB_ERROR);
        return SendResult(CreateFailed);
    };
    // Refuses early on the amount to be paid, before a transaction is built for nothing.
    if (first.fUseVelorTX && total > nInstantLimit) return refuseInstant();

    CAmount nFeeRequired = 0;
    std::string strFailReason;
    CWalletTx* newTx = send.transaction();
    const bool fCreated = wallet->CreateTransaction(vecSend, *newTx, *send.changeKey(), nFeeRequired, strFailReason,
                                                    coinControl, static_cast<AvailableCoinsType>(first.nCoinType),
                                                    first.fUseVelorTX, 0);
    // Stored even if creation failed, and before the fee ceiling is tested, so the send carries
    // the figure behind either refusal.
    send.setFee(nFeeRequired);

    // The limit is applied again to the sum of all outputs, which includes the change. With a
    // limit of 1000, paying 600 from a single coin of 1500 passes the first check, yet nearly 900
    // comes back as change and the outputs exceed the limit. GetValueOut throws when the values
    // leave the money range, and that is refused in the same way.
    if (fCreated && first.fUseVelorTX) {
        CAmount nValueOut = 0;
        try {
            nValueOut = newTx->GetValueOut();
        } catch (const std::runtime_error&) {
            return refuseInstant();
        }
        if (nValueOut > nInstantLimit) return refuseInstant();
    }

    if (!fCreated) {
        // Tells a fee that tips the balance from other failures. With a balance of 100, a total of
        // 99 and a fee of 2, the 101 needed gives OverBalanceWithFee; if the fee still fits, the
        // wallet's own reason is shown instead.
        if (!AmountInRange(total + nFeeRequired) || total + nFeeRequired > nBalance) return OverBalanceWithFee;
        Q_EMIT message(tr("Send Coins"), QString::fromStdString(strFailReason), CUIInterface::MB_ERROR);
        return CreateFailed;
    }

    // A ceiling against absurd fees: 10000 times the minimum relay fee for this size. If that
    // minimum is 5 units, a fee of 50000 passes and 50001 is refused.
    if (nFeeRequired > minRelayFeeRate.FeeForSize(send.serializedSize()) * 10000) return FeeTooHigh;
    return SendOk;
}

SendResult WalletModel::commitSend(PendingSend& send)
{
    // Asked again, because the wallet may have gone back to staking only between preparing and
    // committing.
    if (isStakingOnlyUnlocked()) return StakingOnlyUnlocked;

    const QList<SendCoinsRecipient> recipients = send.recipients();
    // Only a send that prepareSend built holds a change key.
    if (recipients.empty() || send.changeKey() == nullptr) return CommitFailed;
    // Declared outside the locked block, as the bytes are handed to coinsSent after both locks are
    // released.
    QByteArray transactionBytes;
    {
        LOCK2(cs_main, wallet->cs_wallet);
        CWalletTx* newTx = send.transaction();
        // The request or message is attached to the wallet's record before the commit, so that it
        // is part of what gets committed. It is not in the bytes serialized below, which cover
        // just the CTransaction part.
        for (const SendCoinsRecipient& rcp : recipients) {
            if (rcp.paymentRequest.isInitialized()) {
                std::string strRequest;
                rcp.paymentRequest.serialize(&strRequest);
                newTx->vOrderForm.emplace_back("PaymentRequest", strRequest);
            } else if (!rcp.message.isEmpty()) {
                newTx->vOrderForm.emplace_back("Message", rcp.message.toStdString());
            }
        }
        // On failure the method ends here, so no address is saved and no coinsSent goes out for a
        // payment that was not made.
        if (!wallet->CommitTransaction(*newTx, *send.changeKey(), recipients.front().fUseVelorTX ? "ix" : "tx"))
            return CommitFailed;

        CDataStream ssTx(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
        ssTx << *static_cast<const CTransaction*>(newTx);
        transactionBytes = QByteArray(reinterpret_cast<const char*>(&*ssTx.begin()), static_cast<int>(ssTx.size()));
    }

    for (const SendCoinsRecipient& rcp : send.recipients()) {
        if (!rcp.paymentRequest.isInitialized()) {
            const CTxDestination dest = CGorvaneAddress(rcp.address.toStdString()).Get();
            const std::string strLabel = rcp.label.toStdString();
            // Locked once per recipient and released before the signal, so slots don't run under
            // cs_wallet. A destination not yet in the book is added, one with a different label is
            // relabelled, and one with the same label causes no write.
            LOCK(wallet->cs_wallet);
            const auto it = wallet->mapAddressBook.find(dest);
            if (it == wallet->mapAddressBook.end())
                wallet->SetAddressBook(dest, strLabel, "send");
            else if (it->second.name != strLabel)
                wallet->SetAddressBook(dest, strLabel, "");
        }
        // Sent once per recipient, with the same transaction bytes each time: a payment to three
        // addresses gives three signals for one transaction.
        Q_EMIT coinsSent(wallet, rcp, transactionBytes);
    }
    // Shows the new balance without waiting for the next poll, provided both locks are free.
    checkBalances();
    return SendOk;
}
