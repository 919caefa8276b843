// The history table model: the record list, the cells, and the bridge that
// brings the wallet's change signals into the GUI thread.
#include "qt/transactiontablemodel.h"

#include "chain/main.h"
#include "qt/gorvaneunits.h"
#include "qt/guiutil.h"
#include "qt/optionsmodel.h"
#include "qt/transactiondesc.h"
#include "qt/walletmodel.h"
#include "script/base58.h"
#include "util/sync.h"
#include "wallet/wallet.h"

#include <QColor>
#include <QDateTime>
#include <QDebug>
#include <QIcon>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <exception>
#include <mutex>
#include <vector>

namespace
{
// Indexed by column number, as the columns list is; adding or moving a column means changing both
// together with the column constants.
const int columnAlignments[] = {
    Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignVCenter,
    Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignVCenter,
};

const QColor COLOR_TEXT(51, 51, 51);
const QColor COLOR_BAREADDRESS(140, 140, 140);
const QColor COLOR_UNCONFIRMED(255, 170, 15);
const QColor COLOR_NEGATIVE(255, 0, 0);
const QColor COLOR_OFFLINE(192, 192, 192);

// How often changes that found the wallet busy are tried again: as often as
// the wallet model polls.
const int RETRY_INTERVAL_MS = 250;

// Whether a changed transaction is to be shown, as its notifier could tell.
enum class Visibility { Hidden, Shown, Unchecked };

// The two comparators differ in argument order because std::lower_bound calls its comparator as
// (element, value) and std::upper_bound as (value, element).
bool LowerHash(const TxHistoryRecord& rec, const uint256& hash) { return rec.hash < hash; }
bool HashLower(const uint256& hash, const TxHistoryRecord& rec) { return hash < rec.hash; }
} // namespace

// What the wallet callbacks post through. They run in node threads; the
// model clears the pointer under the mutex after disconnecting them, so a
// callback either posts to the live model or, from then on, to nothing (Qt
// drops the queued calls of a deleted object).
struct TransactionTableBridge {
    // Held while model is tested and the call is posted, so the model cannot be destroyed between
    // the two steps.
    std::mutex mutex;
    TransactionTableModel* model = nullptr;
};

namespace
{
struct TransactionNotification {
    uint256 hash;
    int status;
    Visibility visibility;

    void invoke(TransactionTableBridge& bridge) const
    {
        // The hash travels as hex text because a queued call copies its arguments through Qt's
        // meta-type system, which knows QString without registration. queueChange parses it back.
        const QString strHash = QString::fromStdString(hash.GetHex());
        qDebug().noquote() << "NotifyTransactionChanged : " + strHash + " status= " + QString::number(status);
        std::lock_guard<std::mutex> lock(bridge.mutex);
        if (bridge.model == nullptr) return;
        // The slots are looked up by name at run time, so renaming one or changing its parameter
        // types still compiles but the call is no longer delivered. The unchecked slot carries no
        // visibility argument; the model works it out later.
        if (visibility == Visibility::Unchecked)
            QMetaObject::invokeMethod(bridge.model, "updateTransactionUnchecked", Qt::QueuedConnection,
                                      Q_ARG(QString, strHash), Q_ARG(int, status));
        else
            QMetaObject::invokeMethod(bridge.model, "updateTransaction", Qt::QueuedConnection,
                                      Q_ARG(QString, strHash), Q_ARG(int, status),
                                      Q_ARG(bool, visibility == Visibility::Shown));
    }
};

// Process-wide, like the rescan that fills them: changes are held from a
// wallet progress of 0 until 100.
std::mutex csPending;
// Guarded by csPending, like the list below. The test of this flag and the push into the list
// happen under one lock, so a change cannot slip into the list after the replay has emptied it.
bool fHoldNotifications = false;
std::vector<TransactionNotification> vPendingNotifications;

void PostProcessingQueued(TransactionTableBridge& bridge, bool fValue)
{
    // Posted to the same object as the changes themselves. Qt delivers queued calls of equal
    // priority from one thread in posting order, so the flag switches exactly between the intended
    // changes.
    std::lock_guard<std::mutex> lock(bridge.mutex);
    if (bridge.model == nullptr) return;
    QMetaObject::invokeMethod(bridge.model, "setProcessingQueuedTransactions", Qt::QueuedConnection,
                              Q_ARG(bool, fValue));
}

// Fired with the wallet's lock held.
void NotifyTransactionChanged(const std::shared_ptr<TransactionTableBridge>& bridge, CWallet* wallet,
                              const uint256& hash, ChangeType status)
{
    // A transaction that is no longer in the wallet stays Hidden, so a CT_UPDATED for it removes
    // any rows still listed.
    Visibility visibility = Visibility::Hidden;
    const auto mi = wallet->mapWallet.find(hash);
    if (mi != wallet->mapWallet.end()) {
        // Only a coinbase can be hidden, by its block's place in the chain,
        // which needs cs_main; without it the GUI thread checks it when it
        // can take the locks.
        visibility = Visibility::Shown;
        if (mi->second.IsCoinBase()) {
            // Only tried, because the wallet's lock is already held and the usual order is cs_main
            // first. Waiting here could deadlock with a thread that holds cs_main and wants the
            // wallet.
            TRY_LOCK(cs_main, lockMain);
            if (!lockMain)
                visibility = Visibility::Unchecked;
            else if (!TxHistoryRecord::isVisible(mi->second))
                visibility = Visibility::Hidden;
        }
    }
    // Visibility is fixed now, even if the change is then held back. apply() therefore checks
    // isVisible again before it inserts rows.
    const TransactionNotification notification{hash, static_cast<int>(status), visibility};
    {
        std::lock_guard<std::mutex> lock(csPending);
        if (fHoldNotifications) {
            vPendingNotifications.push_back(notification);
            return;
        }
    }
    notification.invoke(*bridge);
}

void NotifyHistoryProgress(const std::shared_ptr<TransactionTableBridge>& bridge, const std::string& /*title*/,
                           int nProgress)
{
    if (nProgress == 0) {
        std::lock_guard<std::mutex> lock(csPending);
        fHoldNotifications = true;
        return;
    }
    // Progress values between 0 and 100 change nothing; holding ends only with 100.
    if (nProgress != 100) return;
    std::vector<TransactionNotification> vReplay;
    {
        std::lock_guard<std::mutex> lock(csPending);
        fHoldNotifications = false;
        // Swapped out under the lock and replayed after it is released, so callbacks in other
        // threads do not wait for csPending while the whole list is posted.
        vReplay.swap(vPendingNotifications);
    }
    // Only the last ten replayed changes may raise new-transaction notices.
    const size_t n = vReplay.size();
    // With 12 held changes the flag goes up first, the changes at i = 0 and 1 are posted under it,
    // and at i = 2, where n - i is 10, it goes down again. With ten or fewer it is never raised;
    // the repeated false posts leave it as it is.
    if (n > 10) PostProcessingQueued(*bridge, true);
    for (size_t i = 0; i < n; i++) {
        if (n - i <= 10) PostProcessingQueued(*bridge, false);
        vReplay[i].invoke(*bridge);
    }
}
} // namespace

class TransactionTablePriv
{
public:
    TransactionTablePriv(CWallet* walletIn, TransactionTableModel* parentIn) : wallet(walletIn), parent(parentIn) {}

    CWallet* wallet;
    // Gives access to the model's begin and end notifications and to processingQueuedTransactions.
    // Row changes to records must stay between the matching pair of notifications, or attached
    // views and proxies lose track of the rows.
    TransactionTableModel* parent;
    // Sorted by hash; a transaction's rows stand together in decomposition
    // order.
    QList<TxHistoryRecord> records;
    // A wallet change as it arrived, with the replay flag of that moment.
    struct PendingChange {
        uint256 hash;
        int status;
        Visibility visibility;
        bool fReplayed;
    };
    // The changes not applied yet, oldest first: the first found cs_main or
    // the wallet's lock busy, the others arrived behind it.
    std::deque<PendingChange> pending;

    // The rows of wtx, or none when the wallet finds a value out of range
    // (logged): one bad transaction must not take the history with it.
    QList<TxHistoryRecord> decompose(const CWalletTx& wtx, const char* pszCaller) const
    {
        // The wallet's amount functions throw when a value is outside the money range. The empty
        // list returned after the log entry means no rows to both callers.
        try {
            return TxHistoryRecord::decompose(wallet, wtx);
        } catch (const std::exception& e) {
            qWarning().noquote() << QString("%1 : skipping transaction %2: %3")
                              .arg(pszCaller, QString::fromStdString(wtx.GetHash().GetHex()), e.what());
        }
        return QList<TxHistoryRecord>();
    }

    // Whether the wallet's transactions have been read in.
    bool fLoaded = false;

    // Reads the wallet's transactions in, once, unless cs_main or the
    // wallet's lock is busy (its holder may wait for the GUI thread): false
    // then, and the rows come with a later try.
    bool refreshWallet()
    {
        // Once loaded, later calls return at once, which lets applyPending call this every time.
        // Both locks are taken in the order cs_main, then the wallet's.
        if (fLoaded) return true;
        TRY_LOCK(cs_main, lockMain);
        if (!lockMain) return false;
        TRY_LOCK(wallet->cs_wallet, lockWallet);
        if (!lockWallet) return false;
        qDebug().noquote() << "TransactionTablePriv::refreshWallet";
        // The list is built before the reset begins, so views see the old rows until the new ones
        // are complete. Nothing sorts it afterwards: the order in which mapWallet is walked must
        // agree with the operator< of uint256, or the binary searches in applyChange fail.
        QList<TxHistoryRecord> loaded;
        for (const auto& entry : wallet->mapWallet)
            if (TxHistoryRecord::isVisible(entry.second))
                loaded.append(decompose(entry.second, "TransactionTablePriv::refreshWallet"));
        parent->beginResetModel();
        records = loaded;
        fLoaded = true;
        parent->endResetModel();
        return true;
    }

    // Queues a change behind those still waiting and applies what it can;
    // false when some wait for a lock another thread holds.
    bool updateWallet(const uint256& hash, int status, Visibility visibility)
    {
        // Even when nothing is waiting the change goes through the queue, so a newer change cannot
        // overtake an older one for the same transaction. The replay flag is recorded now because
        // it may have switched by the time the change is applied.
        pending.push_back(PendingChange{hash, status, visibility, parent->processingQueuedTransactions});
        return applyPending();
    }

    // Applies the waiting changes in their order, after the wallet has been
    // read in, up to the first that needs a busy lock; true when none is
    // left. A change that arrived before the reading applies to it again:
    // the rows of a new transaction are not added twice.
    bool applyPending()
    {
        if (!refreshWallet()) return false;
        while (!pending.empty()) {
            // The change is removed only after it was applied, so a busy lock leaves it at the
            // front for the next try. The reference handed over stays valid if more changes are
            // queued meanwhile, since push_back on a deque does not move its elements.
            if (!applyChange(pending.front())) return false;
            pending.pop_front();
        }
        return true;
    }

    // False, changing nothing, when the change needs the wallet and one of
    // its locks is busy: the rows of a transaction to insert, or a
    // visibility its notifier could not check.
    bool applyChange(const PendingChange& change)
    {
        // The rows of the transaction are the half-open range from lower to upper. If both are
        // equal it is not listed, and lower is where its rows belong to keep the list sorted.
        const int lower = std::lower_bound(records.begin(), records.end(), change.hash, LowerHash) - records.begin();
        const int upper = std::upper_bound(records.begin(), records.end(), change.hash, HashLower) - records.begin();
        const bool inModel = lower != upper;
        // A deletion, or a CT_NEW for rows already listed, never reads the wallet. Nor does an
        // update that is known to hide the rows, or one that shows rows already there, so these go
        // through while the locks are busy.
        const bool fMayInsertOrRemove = change.status == CT_UPDATED || (change.status == CT_NEW && !inModel);
        const bool fNeedWallet = fMayInsertOrRemove && (change.visibility == Visibility::Unchecked ||
                                                        (change.visibility == Visibility::Shown && !inModel));
        // Rows inserted now count as replayed or not as the change did when
        // it arrived.
        const auto applyAsArrived = [&](bool fShow) {
            const bool fReplayedNow = parent->processingQueuedTransactions;
            // endInsertRows signals directly connected listeners before it returns, and they can
            // read this flag. It is therefore set to the change's own value for the call and put
            // back afterwards.
            parent->processingQueuedTransactions = change.fReplayed;
            apply(change.hash, change.status, fShow, lower, upper);
            parent->processingQueuedTransactions = fReplayedNow;
        };
        if (!fNeedWallet) {
            applyAsArrived(change.visibility == Visibility::Shown);
            return true;
        }
        TRY_LOCK(cs_main, lockMain);
        if (!lockMain) return false;
        TRY_LOCK(wallet->cs_wallet, lockWallet);
        if (!lockWallet) return false;
        bool fShow = change.visibility == Visibility::Shown;
        if (change.visibility == Visibility::Unchecked) {
            // The check the notifier had to skip is made here with both locks held. A transaction
            // that has left the wallet in the meantime counts as hidden.
            const auto mi = wallet->mapWallet.find(change.hash);
            fShow = mi != wallet->mapWallet.end() && TxHistoryRecord::isVisible(mi->second);
        }
        applyAsArrived(fShow);
        return true;
    }

    // Inserts or removes the transaction's rows (lower to upper); a new
    // transaction to show is read from the wallet, whose locks the caller
    // then holds.
    void apply(const uint256& hash, int status, bool showTransaction, int lower, int upper)
    {
        qDebug().noquote() << "TransactionTablePriv::updateWallet : " + QString::fromStdString(hash.ToString()) + " " +
                        QString::number(status);
        const bool inModel = lower != upper;
        // CT_UPDATED is turned into an insertion or a removal when the wanted visibility and the
        // list disagree. When they agree it stays CT_UPDATED and falls through to the default
        // case.
        if (status == CT_UPDATED) {
            if (showTransaction && !inModel) status = CT_NEW;
            if (!showTransaction && inModel) status = CT_DELETED;
        }
        qDebug().noquote() << QString("    inModel=%1 Index=%2-%3 showTransaction=%4 derivedStatus=%5")
                        .arg(inModel)
                        .arg(lower)
                        .arg(upper)
                        .arg(showTransaction)
                        .arg(status);

        switch (status) {
        case CT_NEW: {
            if (inModel) {
                qWarning().noquote() << "TransactionTablePriv::updateWallet : Warning: Got CT_NEW, but transaction is "
                              "already in model";
                break;
            }
            // Must stay ahead of the lock assertions: applyChange passes a hidden new transaction
            // without taking the locks.
            if (!showTransaction) break;
            AssertLockHeld(cs_main);
            AssertLockHeld(wallet->cs_wallet);
            const auto mi = wallet->mapWallet.find(hash);
            if (mi == wallet->mapWallet.end()) {
                qWarning().noquote() << "TransactionTablePriv::updateWallet : Warning: Got CT_NEW, but transaction is not "
                              "in wallet";
                break;
            }
            // A coinbase's block may have left the chain since it was told.
            if (!TxHistoryRecord::isVisible(mi->second)) break;
            const QList<TxHistoryRecord> toInsert = decompose(mi->second, "TransactionTablePriv::updateWallet");
            // Possible for a coinstake whose output 1 has no destination, or after a logged
            // failure. beginInsertRows must not be called with an empty range.
            if (toInsert.isEmpty()) break;
            // Qt wants the last row inclusive: three rows at lower = 4 are announced as 4 to 6.
            // The announcement has to come before the list changes.
            parent->beginInsertRows(QModelIndex(), lower, lower + toInsert.size() - 1);
            int insertAt = lower;
            for (const TxHistoryRecord& rec : toInsert)
                records.insert(insertAt++, rec);
            parent->endInsertRows();
            break;
        }
        case CT_DELETED:
            if (!inModel) {
                qWarning().noquote() << "TransactionTablePriv::updateWallet : Warning: Got CT_DELETED, but transaction is "
                              "not in model";
                break;
            }
            // The removal is announced with an inclusive end, upper - 1, while erase takes the
            // half-open range; both name the same rows.
            parent->beginRemoveRows(QModelIndex(), lower, upper - 1);
            records.erase(records.begin() + lower, records.begin() + upper);
            parent->endRemoveRows();
            break;
        default:
            // CT_UPDATED of a listed transaction: its status is refreshed
            // when the rows are read again.
            break;
        }
    }

    int size() const { return records.size(); }

    // The row's record with its status refreshed when the chain or the lock
    // count moved and both locks are free; else as last computed.
    TxHistoryRecord* recordAt(int idx)
    {
        if (idx < 0 || idx >= records.size()) return nullptr;
        // The address goes into the model indexes that index() makes, and data() reads the record
        // through it, so the record must stay in place while such an index is in use.
        TxHistoryRecord* rec = &records[idx];
        TRY_LOCK(cs_main, lockMain);
        if (!lockMain) return rec;
        TRY_LOCK(wallet->cs_wallet, lockWallet);
        // A row whose stored height and lock count still match costs only the two lock attempts
        // and this comparison.
        if (!lockWallet || !rec->statusNeedsRefresh()) return rec;
        const auto mi = wallet->mapWallet.find(rec->hash);
        if (mi == wallet->mapWallet.end()) return rec;
        // Work is done on a copy because refreshStatus fills in the status field by field. If it
        // throws halfway, the listed row keeps its last complete status and not a mixture.
        TxHistoryRecord refreshed = *rec;
        try {
            refreshed.refreshStatus(mi->second);
            rec->status = refreshed.status;
        } catch (const std::exception& e) {
            qWarning().noquote() << QString("TransactionTablePriv::recordAt : status of %1 kept: %2")
                              .arg(rec->txIdText(), e.what());
        }
        return rec;
    }

    QString detailsHtml(const TxHistoryRecord* rec, int unit) const
    {
        LOCK2(cs_main, wallet->cs_wallet);
        // The wallet is searched again by hash, as the transaction may have gone while its row is
        // still listed. That case and a failure in buildHtml both give an empty string.
        const auto mi = wallet->mapWallet.find(rec->hash);
        if (mi == wallet->mapWallet.end()) return QString();
        try {
            return TransactionDesc::buildHtml(wallet, mi->second, rec, unit);
        } catch (const std::exception& e) {
            qWarning().noquote() << QString("TransactionTablePriv::detailsHtml : no details for %1: %2")
                              .arg(rec->txIdText(), e.what());
        }
        return QString();
    }
};

TransactionTableModel::TransactionTableModel(CWallet* walletIn, WalletModel* parent)
    : TransactionTableModel(walletIn, parent ? parent->getOptionsModel() : nullptr, parent)
{
    // Assigned after the delegated constructor, which leaves it null; whatever runs during that
    // constructor sees no wallet model.
    walletModel = parent;
}

TransactionTableModel::TransactionTableModel(CWallet* walletIn, OptionsModel* optionsModelIn, QObject* parent)
    : QAbstractTableModel(parent), wallet(walletIn), walletModel(nullptr), optionsModel(optionsModelIn),
      priv(new TransactionTablePriv(walletIn, this)), retryTimer(new QTimer(this)),
      bridge(std::make_shared<TransactionTableBridge>())
{
    retryTimer->setInterval(RETRY_INTERVAL_MS);
    connect(retryTimer, &QTimer::timeout, this, &TransactionTableModel::retryPendingChanges);
    columns << QString() << QString() << tr("Date") << tr("Type") << tr("Address")
            << GorvaneUnits::amountColumnTitle(displayUnit());
    if (optionsModel)
        connect(optionsModel, &OptionsModel::displayUnitChanged, this, &TransactionTableModel::updateDisplayUnit);
    // Before the reading: a change made meanwhile is not lost.
    subscribeToWalletSignals();
    // If a lock is busy the table starts empty, and the timer repeats the attempt until the wallet
    // has been read and the queue is drained.
    if (!priv->applyPending()) retryTimer->start();
}

TransactionTableModel::~TransactionTableModel()
{
    // The callbacks are cut off first, so no new calls are posted to the model while it is being
    // torn down.
    unsubscribeFromWalletSignals();
    delete priv;
}

void TransactionTableModel::subscribeToWalletSignals()
{
    bridge->model = this;
    // The callbacks share ownership of the bridge and capture no pointer to the model. One that is
    // still running when the model goes finds a live mutex and a null model pointer.
    const std::shared_ptr<TransactionTableBridge> target = bridge;
    connTransactionChanged = wallet->TransactionChanged.connect(
        [target](CWallet* w, const uint256& hash, ChangeType status) { NotifyTransactionChanged(target, w, hash, status); });
    connWalletProgress = wallet->WalletProgress.connect(
        [target](const std::string& title, int nProgress) { NotifyHistoryProgress(target, title, nProgress); });
}

void TransactionTableModel::unsubscribeFromWalletSignals()
{
    connTransactionChanged.disconnect();
    connWalletProgress.disconnect();
    // A callback already running may be about to post: wait for it.
    std::lock_guard<std::mutex> lock(bridge->mutex);
    bridge->model = nullptr;
}

int TransactionTableModel::displayUnit() const
{
    return optionsModel ? optionsModel->displayUnit() : GorvaneUnits::KLQ;
}

void TransactionTableModel::updateTransaction(const QString& hash, int status, bool showTransaction)
{
    queueChange(hash, status, static_cast<int>(showTransaction ? Visibility::Shown : Visibility::Hidden));
}

void TransactionTableModel::updateTransactionUnchecked(const QString& hash, int status)
{
    queueChange(hash, status, static_cast<int>(Visibility::Unchecked));
}

void TransactionTableModel::queueChange(const QString& hash, int status, int visibility)
{
    uint256 updated;
    // Reverses the GetHex conversion made when the call was posted.
    updated.SetHex(hash.toStdString());
    // The timer is started only when idle, since start() on a running timer begins its interval
    // anew; frequent changes would keep pushing the next retry back.
    if (!priv->updateWallet(updated, status, static_cast<Visibility>(visibility)) && !retryTimer->isActive())
        retryTimer->start();
}

void TransactionTableModel::retryPendingChanges()
{
    // Stops only when the whole queue is empty; otherwise the timer keeps firing and the remaining
    // changes are tried again in order.
    if (priv->applyPending()) retryTimer->stop();
}

void TransactionTableModel::updateConfirmations()
{
    // Statuses are not computed in a loop here. The signal makes views ask for these cells again,
    // and the index() calls that go with this refresh each row through recordAt.
    emit dataChanged(index(0, StatusColumn), index(priv->size() - 1, StatusColumn));
    emit dataChanged(index(0, AddressColumn), index(priv->size() - 1, AddressColumn));
}

void TransactionTableModel::updateDisplayUnit()
{
    // The unit appears in the column title as well as in the cells, so both are announced. Stored
    // amounts stay in base units and are formatted on reading.
    updateAmountColumnTitle();
    emit dataChanged(index(0, AmountColumn), index(priv->size() - 1, AmountColumn));
}

void TransactionTableModel::updateAmountColumnTitle()
{
    columns[AmountColumn] = GorvaneUnits::amountColumnTitle(displayUnit());
    emit headerDataChanged(Qt::Horizontal, AmountColumn, AmountColumn);
}

int TransactionTableModel::rowCount(const QModelIndex& /*parent*/) const
{
    return priv->size();
}

int TransactionTableModel::columnCount(const QModelIndex& /*parent*/) const
{
    return columns.length();
}

QModelIndex TransactionTableModel::index(int row, int column, const QModelIndex& /*parent*/) const
{
    // This is where a row's status gets refreshed, as a side effect of making its index. data()
    // then shows the status as it stands and does not recompute it. A row or column out of range
    // gives an invalid index.
    TxHistoryRecord* rec = priv->recordAt(row);
    if (rec == nullptr || column < 0 || column >= columns.size()) return QModelIndex();
    return createIndex(row, column, rec);
}

QString TransactionTableModel::labelOf(const QString& address) const
{
    if (address.isEmpty()) return QString();
    // The cache keeps the decoded form of each address, including the fact that a text is not a
    // valid address, so decoding happens once per text. The label itself is looked up again on
    // every call that gets the lock.
    auto it = labelCache.find(address);
    if (it == labelCache.end()) {
        const CGorvaneAddress addr(address.toStdString());
        LabelEntry entry;
        entry.fValid = addr.IsValid();
        if (entry.fValid) entry.dest = addr.Get();
        it = labelCache.insert(address, entry);
    }
    if (!it->fValid) return QString();
    TRY_LOCK(wallet->cs_wallet, lockWallet);
    // While the wallet is busy the last label read is returned, which is empty if none has been
    // read yet. Painting therefore never waits for the wallet here.
    if (!lockWallet) return it->label;
    const auto mi = wallet->mapAddressBook.find(it->dest);
    it->label = mi == wallet->mapAddressBook.end() ? QString() : QString::fromStdString(mi->second.name);
    return it->label;
}

QString TransactionTableModel::addressWithLabel(const std::string& address, bool tooltip) const
{
    const QString strAddress = QString::fromStdString(address);
    const QString label = labelOf(strAddress);
    QString description;
    if (!label.isEmpty()) description += label;
    // With the label "Shop" a cell shows just "Shop" and a tooltip adds the address in brackets
    // after it. Without a label both show the bracketed address, with its leading space.
    if (label.isEmpty() || tooltip) description += QString(" (") + strAddress + QString(")");
    return description;
}

QString TransactionTableModel::kindText(const TxHistoryRecord* rec) const
{
    switch (rec->kind) {
    case TxHistoryRecord::KindMined:
        return tr("Mined");
    case TxHistoryRecord::KindMinted:
        return tr("Minted");
    case TxHistoryRecord::KindSentToAddress:
    case TxHistoryRecord::KindSentToOther:
        return tr("Sent to");
    case TxHistoryRecord::KindReceivedWithAddress:
        return tr("Received with");
    case TxHistoryRecord::KindMasternodeReward:
        return tr("Masternode Reward");
    case TxHistoryRecord::KindReceivedFromOther:
        return tr("Received from");
    case TxHistoryRecord::KindSentToSelf:
        return tr("Payment to yourself");
    default:
        return QString();
    }
}

QString TransactionTableModel::addressText(const TxHistoryRecord* rec, bool tooltip) const
{
    QString watchAddress;
    if (tooltip && rec->involvesWatchOnly) watchAddress = QString(" (") + tr("watch-only") + QString(")");
    switch (rec->kind) {
    case TxHistoryRecord::KindMined:
    case TxHistoryRecord::KindMinted:
    case TxHistoryRecord::KindSentToAddress:
    case TxHistoryRecord::KindReceivedWithAddress:
    case TxHistoryRecord::KindMasternodeReward:
        return addressWithLabel(rec->address, tooltip);
    case TxHistoryRecord::KindSentToOther:
    case TxHistoryRecord::KindReceivedFromOther:
        // For these two kinds the address field holds the free text of the "to" or "from" note, so
        // it is shown as it is, without a label lookup.
        return QString::fromStdString(rec->address) + watchAddress;
    default:
        return tr("(n/a)") + watchAddress;
    }
}

QVariant TransactionTableModel::addressColour(const TxHistoryRecord* rec) const
{
    switch (rec->kind) {
    case TxHistoryRecord::KindMined:
    case TxHistoryRecord::KindSentToAddress:
    case TxHistoryRecord::KindReceivedWithAddress:
    case TxHistoryRecord::KindMasternodeReward:
        // Grey marks an address without a label. While the wallet is busy this follows the label
        // last read, as labelOf does.
        return labelOf(QString::fromStdString(rec->address)).isEmpty() ? COLOR_BAREADDRESS : COLOR_TEXT;
    case TxHistoryRecord::KindSentToSelf:
        return COLOR_BAREADDRESS;
    default:
        return COLOR_TEXT;
    }
}

QString TransactionTableModel::amountText(const TxHistoryRecord* rec, bool showUnconfirmed, int separators) const
{
    QString str = GorvaneUnits::formatAmount(displayUnit(), rec->net(), false,
                                             static_cast<GorvaneUnits::SeparatorMode>(separators));
    // Brackets mark an amount that does not count towards the balance yet. AmountTextRole passes
    // false to get the bare number.
    if (showUnconfirmed && !rec->status.countsForBalance) str = QString("[") + str + QString("]");
    return str;
}

QString TransactionTableModel::statusText(const TxHistoryRecord* rec) const
{
    const TxHistoryStatus& st = rec->status;
    switch (st.status) {
    case TxHistoryStatus::StatusConfirmed:
        return tr("Confirmed (%1 confirmations)").arg(st.depth);
    case TxHistoryStatus::StatusOpenUntilDate:
        return tr("Open until %1").arg(GUIUtil::dateTimeStringFromTime(st.openFor));
    case TxHistoryStatus::StatusOpenUntilBlock:
        // The %n form picks the plural from an int argument, hence the cast.
        return tr("Open for %n more block(s)", "", static_cast<int>(st.openFor));
    case TxHistoryStatus::StatusOffline:
        return tr("Offline");
    case TxHistoryStatus::StatusUnconfirmed:
        return tr("Unconfirmed");
    case TxHistoryStatus::StatusConfirming:
        return tr("Confirming (%1 of %2 recommended confirmations)")
            .arg(st.depth)
            .arg(TxHistoryRecord::recommendedConfirmations);
    case TxHistoryStatus::StatusConflicted:
        return tr("Conflicted");
    case TxHistoryStatus::StatusImmature:
        // The second number is a total, not a remainder: a reward with 20 confirmations and 81
        // blocks to go reads "will be available after 101".
        return tr("Immature (%1 confirmations, will be available after %2)")
            .arg(st.depth)
            .arg(st.depth + st.maturesIn);
    case TxHistoryStatus::StatusNotReceivedByPeers:
        return tr("This block was not received by any other nodes and will probably not be accepted!");
    case TxHistoryStatus::StatusNotAccepted:
        return tr("Orphan Block - Generated but not accepted. This does not impact your holdings.");
    default:
        return QString();
    }
}

QVariant TransactionTableModel::statusDecoration(const TxHistoryRecord* rec) const
{
    const TxHistoryStatus& st = rec->status;
    switch (st.status) {
    case TxHistoryStatus::StatusConfirmed:
        return QIcon(":/icons/transaction_confirmed");
    case TxHistoryStatus::StatusOpenUntilDate:
    case TxHistoryStatus::StatusOpenUntilBlock:
        return COLOR_TEXT;
    case TxHistoryStatus::StatusOffline:
        return COLOR_OFFLINE;
    case TxHistoryStatus::StatusUnconfirmed:
    case TxHistoryStatus::StatusNotReceivedByPeers:
    case TxHistoryStatus::StatusNotAccepted:
        return QIcon(":/icons/transaction_0");
    case TxHistoryStatus::StatusConfirming:
        // Depths 1 to 4 have their own icons; a depth of 5, the last one still confirming, uses
        // the fixed icon below.
        if (st.depth >= 1 && st.depth <= 4) return QIcon(QString(":/icons/transaction_%1").arg(st.depth));
        return QIcon(":/icons/transaction_5");
    case TxHistoryStatus::StatusConflicted:
        return QIcon(":/icons/transaction_conflicted");
    case TxHistoryStatus::StatusImmature: {
        // The minimum of 1 prevents a division by zero. The icon number grows with progress: depth
        // 50 of 100 gives 50 * 4 / 100 + 1 = 3. As at least one block is still to go, depth stays
        // below the total and the result does not pass 4.
        const int64_t nTotal = std::max<int64_t>(1, st.depth + st.maturesIn);
        return QIcon(QString(":/icons/transaction_%1").arg(st.depth * 4 / nTotal + 1));
    }
    default:
        return COLOR_TEXT;
    }
}

QVariant TransactionTableModel::kindIcon(const TxHistoryRecord* rec) const
{
    switch (rec->kind) {
    case TxHistoryRecord::KindReceivedWithAddress:
    case TxHistoryRecord::KindReceivedFromOther:
        return QIcon(":/icons/tx_input");
    case TxHistoryRecord::KindMined:
    case TxHistoryRecord::KindMinted:
    case TxHistoryRecord::KindMasternodeReward:
        return QIcon(":/icons/tx_mined");
    case TxHistoryRecord::KindSentToAddress:
    case TxHistoryRecord::KindSentToOther:
        return QIcon(":/icons/tx_output");
    default:
        return QIcon(":/icons/tx_inout");
    }
}

QVariant TransactionTableModel::watchOnlyIcon(const TxHistoryRecord* rec) const
{
    if (rec->involvesWatchOnly) return QIcon(":/icons/eye");
    return QVariant();
}

QString TransactionTableModel::toolTipText(const TxHistoryRecord* rec) const
{
    QString tooltip = statusText(rec) + QString("\n") + kindText(rec);
    // A range test on the enum's numbers, 3 to 7, which takes in both sent and received kinds and
    // the masternode reward. A new kind placed inside that range would get the address line too.
    if (rec->kind >= TxHistoryRecord::KindSentToAddress && rec->kind <= TxHistoryRecord::KindReceivedFromOther)
        tooltip += QString(" ") + addressText(rec, true);
    return tooltip;
}

QVariant TransactionTableModel::rowColour(const TxHistoryRecord* rec, int column) const
{
    const TxHistoryStatus::Status status = rec->status.status;
    // Status outranks the sign of the amount and applies to the whole row: an unconfirmed payment
    // is orange in every column, its negative amount included. Red for a negative net is limited
    // to the amount column.
    if (status == TxHistoryStatus::StatusConflicted || status == TxHistoryStatus::StatusNotAccepted)
        return COLOR_NEGATIVE;
    if (status == TxHistoryStatus::StatusUnconfirmed || status == TxHistoryStatus::StatusImmature)
        return COLOR_UNCONFIRMED;
    if (column == AmountColumn && rec->net() < 0) return COLOR_NEGATIVE;
    if (column == AddressColumn) return addressColour(rec);
    return COLOR_TEXT;
}

QVariant TransactionTableModel::data(const QModelIndex& index, int role) const
{
    // An index made by another model, such as a proxy, carries a different internal pointer, and
    // the cast below would misread it.
    if (!index.isValid() || index.model() != this) return QVariant();
    const TxHistoryRecord* rec = static_cast<const TxHistoryRecord*>(index.internalPointer());
    const int column = index.column();

    switch (role) {
    case Qt::DecorationRole:
        if (column == StatusColumn) return statusDecoration(rec);
        if (column == WatchOnlyColumn) return watchOnlyIcon(rec);
        if (column == AddressColumn) return kindIcon(rec);
        return QVariant();
    case Qt::DisplayRole:
        // A time of 0 stands for no known time and gives an empty cell instead of the 1970 date.
        if (column == DateColumn) return rec->time ? GUIUtil::dateTimeStringFromTime(rec->time) : QString();
        if (column == TypeColumn) return kindText(rec);
        if (column == AddressColumn) return addressText(rec, false);
        if (column == AmountColumn) return amountText(rec, true, GorvaneUnits::NoSeparators);
        return QVariant();
    case Qt::EditRole:
        // Gives raw values where the display role gives formatted text: dates and amounts compare
        // as numbers, and the status column yields the padded sort key, whose text order is the
        // chain order.
        switch (column) {
        case StatusColumn:
            return QString::fromStdString(rec->status.sortKey);
        case WatchOnlyColumn:
            return rec->involvesWatchOnly ? 1 : 0;
        case DateColumn:
            // qint64 is long long on every platform and has its own QVariant constructor, whereas
            // int64_t may be plain long, which is ambiguous there.
            return qint64(rec->time);
        case TypeColumn:
            return kindText(rec);
        case AddressColumn:
            return addressText(rec, true);
        case AmountColumn:
            return qint64(rec->net());
        }
        return QVariant();
    case Qt::ToolTipRole:
        return toolTipText(rec);
    case Qt::TextAlignmentRole:
        return columnAlignments[column];
    case Qt::ForegroundRole:
        return rowColour(rec, column);
    case KindRole:
        return static_cast<int>(rec->kind);
    case DateRole:
        return QDateTime::fromTime_t(static_cast<uint>(rec->time));
    case WatchOnlyRole:
        return rec->involvesWatchOnly;
    case WatchOnlyIconRole:
        return watchOnlyIcon(rec);
    case DetailsHtmlRole:
        // The one role that blocks on cs_main and the wallet's lock, and it builds the page anew
        // on each call, so it suits a single selected row and not a loop over the table.
        return priv->detailsHtml(rec, displayUnit());
    case AddressRole:
        return QString::fromStdString(rec->address);
    case LabelRole:
        return labelOf(QString::fromStdString(rec->address));
    case AmountRole:
        return qint64(rec->net());
    case TxIdRole:
    case TxHashRole:
        return rec->txIdText();
    case ConfirmedRole:
        return rec->status.countsForBalance;
    case AmountTextRole:
        return amountText(rec, false, GorvaneUnits::NoSeparators);
    case StatusRole:
        return static_cast<int>(rec->status.status);
    }
    return QVariant();
}

QVariant TransactionTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The range check also protects columnAlignments, which has as many entries as there are
    // columns.
    if (orientation != Qt::Horizontal || section < 0 || section >= columns.size()) return QVariant();
    if (role == Qt::DisplayRole) return columns[section];
    if (role == Qt::TextAlignmentRole) return columnAlignments[section];
    if (role == Qt::ToolTipRole) {
        switch (section) {
        case StatusColumn:
            return tr("Transaction status. Hover over this field to show number of confirmations.");
        case WatchOnlyColumn:
            return tr("Whether or not a watch-only address is involved in this transaction.");
        case DateColumn:
            return tr("Date and time that the transaction was received.");
        case TypeColumn:
            return tr("Type of transaction.");
        case AddressColumn:
            return tr("Destination address of transaction.");
        case AmountColumn:
            return tr("Amount removed from or added to balance.");
        }
    }
    return QVariant();
}
