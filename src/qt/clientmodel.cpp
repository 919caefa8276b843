/*
 * Brings node state to the GUI by two routes. Two timers poll the node's globals under try-locks,
 * compare the result with what was last reported and emit a signal. Node signals take the other
 * route: they fire in node threads, go through the Notify functions into
 * ClientModelBridgeTarget::Post, and reach the model as queued calls in its own thread. The
 * getters read the node directly, and some of them keep the last value for the times when cs_main
 * is busy. The constructor connects the bridges as its last step, and the destructor does nothing
 * but cut them off.
 */
#include "qt/clientmodel.h"

#include "chain/alert.h"
#include "chain/chaintip.h"
#include "chain/main.h"
#include "chain/validation.h"
#include "consensus/chainparams.h"
#include "consensus/checkpoints.h"
#include "masternode/masternode-sync.h"
#include "masternode/masternodeman.h"
#include "net/activeprotocol.h"
#include "net/net.h"
#include "qt/optionsmodel.h"
#include "qt/peertablemodel.h"
#include "util/clientversion.h"
#include "util/sync.h"
#include "util/uiinterface.h"
#include "util/uint256.h"
#include "util/utiltime.h"

#include <QDebug>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <mutex>

const int64_t programStartTime = GetTime();

namespace
{
// The masternode sync attempt and stage at the last numBlocksChanged, shared
// by every instance.
int lastSyncAttempt = -1;
int lastSyncAssets = -1;
} // namespace

// What the node-signal bridges post through. The bridges run in node
// threads; the model clears the pointer under the mutex before it goes, so a
// bridge either posts to the live model or, after that, to nothing. A queued
// call still pending when the model is deleted is dropped by Qt.
struct ClientModelBridgeTarget {
    std::mutex mutex;
    QPointer<ClientModel> model;

    // The member is looked up by name at run time, so the Q_ARG types have to match the parameter
    // types of a signal, slot or invokable method; a mismatch still compiles. Queued delivery
    // copies the arguments, so the temporaries built by the callers may go as soon as this
    // returns.
    template <typename... Args>
    void Post(const char* member, Args... args)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (model) QMetaObject::invokeMethod(model.data(), member, Qt::QueuedConnection, args...);
    }
};

namespace
{
// showProgress is itself a signal, so the queued call emits it directly in the model's thread,
// with no slot in between.
void NotifyShowProgress(const std::shared_ptr<ClientModelBridgeTarget>& target, const std::string& title,
                        int nProgress)
{
    target->Post("showProgress", Q_ARG(QString, QString::fromStdString(title)), Q_ARG(int, nProgress));
}

void NotifyConnectionCountChanged(const std::shared_ptr<ClientModelBridgeTarget>& target, int nConnections)
{
    target->Post("updateNumConnections", Q_ARG(int, nConnections));
}

void NotifyAlertChanged(const std::shared_ptr<ClientModelBridgeTarget>& target, const uint256& hash,
                        ChangeType status)
{
    // The hash travels as hex text and the status as a plain int, types a queued call can copy
    // without registering uint256 or ChangeType with Qt. updateAlert turns the text back into a
    // hash.
    const QString strHash = QString::fromStdString(hash.GetHex());
    qDebug() << "NotifyAlertChanged : " + strHash + " status=" + QString::number(status);
    target->Post("updateAlert", Q_ARG(QString, strHash), Q_ARG(int, static_cast<int>(status)));
}
} // namespace

ClientModel::ClientModel(OptionsModel* optionsModel, QObject* parent)
    : QObject(parent), options(optionsModel), peerTable(nullptr), blockTimer(nullptr), masternodeTimer(nullptr),
      bridgeTarget(std::make_shared<ClientModelBridgeTarget>())
{
    // The table model and both timers are children of this object, so Qt deletes them with it.
    peerTable = new PeerTableModel(this);

    blockTimer = new QTimer(this);
    connect(blockTimer, &QTimer::timeout, this, &ClientModel::updateTimer);
    blockTimer->start(250);

    masternodeTimer = new QTimer(this);
    connect(masternodeTimer, &QTimer::timeout, this, &ClientModel::updateMnTimer);
    masternodeTimer->start(1000);

    // Last, because a node thread may post as soon as a bridge is connected.
    connectNodeSignals();
}

// Runs while the object is still whole: once the body has ended no bridge can reach the model, and
// only then are the members and the QObject base destroyed.
ClientModel::~ClientModel() { disconnectNodeSignals(); }

OptionsModel* ClientModel::optionsModel() { return options; }

PeerTableModel* ClientModel::peerTableModel() { return peerTable; }

// The flags are a bit mask matched against each peer's direction: with ConnInbound (1) an inbound
// peer gives 1 & 1 and counts, an outbound one gives 1 & 2 = 0 and does not. ConnAll skips the
// walk and takes the list's size.
int ClientModel::numConnections(unsigned int flags) const
{
    LOCK(cs_vNodes);
    if (flags == ConnAll) return static_cast<int>(vNodes.size());
    int nCount = 0;
    for (const CNode* pnode : vNodes) {
        if (flags & (pnode->fInbound ? ConnInbound : ConnOutbound)) nCount++;
    }
    return nCount;
}

int ClientModel::numBlocks() const
{
    LOCK(cs_main);
    return chainActive.Height();
}

int ClientModel::numBlocksAtStartup()
{
    // -1 marks "not read yet". The height is fixed by the first call, so it is the startup height
    // only if that call comes early.
    if (blockCountAtStartup == -1) blockCountAtStartup = numBlocks();
    return blockCountAtStartup;
}

quint64 ClientModel::totalBytesReceived() const { return GetBytesReceivedTotal(); }

quint64 ClientModel::totalBytesSent() const { return GetBytesSentTotal(); }

double ClientModel::verificationProgress() const
{
    LOCK(cs_main);
    return EstimateVerificationProgress(chainActive.Tip(), true);
}

QDateTime ClientModel::lastBlockDate() const
{
    TRY_LOCK(cs_main, lockMain);
    if (!lockMain) return cachedLastBlockDate;
    const CBlockIndex* pindexTip = chainActive.Tip();
    // With no tip yet, the genesis block's time stands in, so a successful read gives a valid
    // date.
    cachedLastBlockDate = QDateTime::fromTime_t(pindexTip ? pindexTip->nTime : Params().GenesisBlock().nTime);
    return cachedLastBlockDate;
}

bool ClientModel::isInitialBlockDownload() const
{
    TRY_LOCK(cs_main, lockMain);
    if (lockMain) cachedInitialSync = IsInitialSync();
    return cachedInitialSync;
}

// The order is the precedence: a reindex hides an import, and both hide the network, even with
// peers connected. Only the last test takes a lock, the blocking one in numConnections.
BlockSourceKind ClientModel::blockSource() const
{
    if (fReindexing) return SourceReindexing;
    if (fImportingBlocks) return SourceImporting;
    if (numConnections(ConnAll) > 0) return SourceNetwork;
    return SourceNone;
}

QString ClientModel::statusBarWarnings() const { return QString::fromStdString(GetWarnings("statusbar")); }

QString ClientModel::masternodeCountString() const
{
    int nIPv4 = 0, nIPv6 = 0, nTor = 0;
    masternodeManager.CountByNetwork(GetActiveProtocolVersion(), nIPv4, nIPv6, nTor);
    const int nTotal = masternodeManager.size();
    // Whatever the three networks do not account for: a total of 10 with 6, 2 and 1 leaves 1. The
    // counts and the total come from separate calls, so the list may change between them unless
    // the caller holds the manager's lock, as updateMnTimer does; the floor at 0 keeps a negative
    // number out of the text.
    const int nUnknown = std::max(0, nTotal - nIPv4 - nIPv6 - nTor);
    return tr("Total: %1 (IPv4: %2 / IPv6: %3 / Tor: %4 / Unknown: %5)")
        .arg(nTotal)
        .arg(nIPv4)
        .arg(nIPv6)
        .arg(nTor)
        .arg(nUnknown);
}

QString ClientModel::formatFullVersion() const { return QString::fromStdString(GetFullVersionString()); }

QString ClientModel::formatBuildDate() const { return QString::fromStdString(strClientDate); }

bool ClientModel::isReleaseVersion() const { return true; }

QString ClientModel::clientName() const { return QString::fromStdString(strClientName); }

QString ClientModel::formatStartupTime() const { return QDateTime::fromTime_t(programStartTime).toString(); }

void ClientModel::updateTimer()
{
    // Never waits: a node thread may hold cs_main for a long time, or while
    // it waits for the GUI to answer a message.
    TRY_LOCK(cs_main, lockMain);
    if (!lockMain) return;

    // numBlocks takes cs_main again, which cannot block here because this thread already holds it
    // and the lock is recursive.
    const int nBlocks = numBlocks();
    cachedInitialSync = IsInitialSync();
    // Each flag is read once, so the value compared below is also the value stored.
    const bool fReindexingNow = fReindexing;
    const bool fImportingNow = fImportingBlocks;
    const int nSyncAssets = masternodeSync.RequestedMasternodeAssets;
    // The attempt counter has a lock of its own; when it is busy the last
    // value stands for this tick.
    int nSyncAttempt = lastSyncAttempt;
    {
        TRY_LOCK(masternodeSync.cs_sync, lockSync);
        if (lockSync) nSyncAttempt = masternodeSync.RequestedMasternodeAttempt;
    }

    // Any one difference is enough, so numBlocksChanged can also fire with an unchanged height,
    // for example when a reindex ends or the masternode sync moves on. Receivers should not take
    // it as proof of a new block.
    if (nBlocks != lastBlockCount || fReindexingNow != lastReindexing || fImportingNow != lastImporting ||
        nSyncAttempt != lastSyncAttempt || nSyncAssets != lastSyncAssets) {
        lastBlockCount = nBlocks;
        lastReindexing = fReindexingNow;
        lastImporting = fImportingNow;
        lastSyncAttempt = nSyncAttempt;
        lastSyncAssets = nSyncAssets;
        Q_EMIT numBlocksChanged(nBlocks);
    }

    // Sent on every tick that got cs_main, whether or not the totals moved.
    Q_EMIT bytesChanged(GetBytesReceivedTotal(), GetBytesSentTotal());
}

void ClientModel::updateMnTimer()
{
    TRY_LOCK(cs_main, lockMain);
    if (!lockMain) return;
    // The count walks the list under the manager's lock; taken here by
    // try-lock, the count's own blocking take of it is then a recursive one.
    TRY_LOCK(masternodeManager.cs, lockMasternodes);
    if (!lockMasternodes) return;

    // Both locks are held from here on, so the per-network counts and the total describe the same
    // list. The signal goes out only when the text differs from the last one sent.
    const QString strMasternodes = masternodeCountString();
    if (strMasternodes != lastMasternodeText) {
        lastMasternodeText = strMasternodes;
        Q_EMIT strMasternodesChanged(strMasternodes);
    }
}

void ClientModel::updateNumConnections(int nConnections) { Q_EMIT numConnectionsChanged(nConnections); }

void ClientModel::updateAlert(const QString& hash, int status)
{
    // Only a new alert brings up a message, and only if it can still be found: the call was
    // queued, so the alert may be gone by now.
    if (status == CT_NEW) {
        uint256 hashAlert;
        hashAlert.SetHex(hash.toStdString());
        const CAlert alert = CAlert::FindAlert(hashAlert);
        if (!alert.IsNull())
            Q_EMIT message(tr("Network Alert"), QString::fromStdString(alert.strStatusBar), CUIInterface::MB_ICON_ERROR);
    }
    // Sent for each status, so the warning text also follows alerts that change or go away.
    Q_EMIT alertsChanged(statusBarWarnings());
}

void ClientModel::connectNodeSignals()
{
    // Set before the first connection, while no bridge can be reading the pointer yet, so the
    // mutex is not needed here.
    bridgeTarget->model = this;
    // The lambdas capture this shared pointer and not the model. A bridge still running while the
    // model is destroyed therefore keeps the mutex and the guarded pointer alive until it returns.
    const std::shared_ptr<ClientModelBridgeTarget> target = bridgeTarget;
    nodeConnections.push_back(uiSignals.ReportProgress.connect(
        [target](const std::string& title, int nProgress) { NotifyShowProgress(target, title, nProgress); }));
    nodeConnections.push_back(uiSignals.ConnectionCountChanged.connect(
        [target](int nConnections) { NotifyConnectionCountChanged(target, nConnections); }));
    nodeConnections.push_back(uiSignals.AlertChanged.connect(
        [target](const uint256& hash, ChangeType status) { NotifyAlertChanged(target, hash, status); }));
}

void ClientModel::disconnectNodeSignals()
{
    // Disconnecting stops later calls but does not wait for one already in progress, hence the
    // locked step that follows.
    for (boost::signals2::connection& connection : nodeConnections)
        connection.disconnect();
    nodeConnections.clear();
    // A bridge already running may still be about to post: wait for it, and
    // make any later one post nothing.
    std::lock_guard<std::mutex> lock(bridgeTarget->mutex);
    bridgeTarget->model.clear();
}
