// The GUI's single view of the node in this process: polls the fast-changing
// values from GUI-thread timers (never waiting for a node lock there) and
// bridges the node's user-interface signals into the GUI thread.
#ifndef KLQ_QT_CLIENTMODEL_H
#define KLQ_QT_CLIENTMODEL_H

#include <QDateTime>
#include <QObject>
#include <QString>

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <memory>
#include <vector>

class OptionsModel;
class PeerTableModel;
struct ClientModelBridgeTarget;

QT_BEGIN_NAMESPACE
class QTimer;
QT_END_NAMESPACE

enum BlockSourceKind {
    SourceNone,
    SourceReindexing,
    SourceImporting,
    SourceNetwork,
};

enum ConnectionDirection {
    ConnInbound = 1,
    ConnOutbound = 2,
    ConnAll = (ConnInbound | ConnOutbound),
};

// Fixed at program start, before the GUI exists.
extern const int64_t programStartTime;

class ClientModel : public QObject
{
    Q_OBJECT

public:
    explicit ClientModel(OptionsModel* optionsModel, QObject* parent = nullptr);
    ~ClientModel() override;

    OptionsModel* optionsModel();
    PeerTableModel* peerTableModel();

    // numConnections, numBlocks and verificationProgress wait for their
    // lock: the GUI calls them with it held (it is recursive), taken by
    // try-lock, as the polls do.
    int numConnections(unsigned int flags = ConnAll) const;
    int numBlocks() const;
    int numBlocksAtStartup();
    quint64 totalBytesReceived() const;
    quint64 totalBytesSent() const;
    double verificationProgress() const;
    // These two only try cs_main: while another thread holds it they give
    // the value last read (an invalid date, and true, before the first).
    QDateTime lastBlockDate() const;
    bool isInitialBlockDownload() const;
    BlockSourceKind blockSource() const;
    QString statusBarWarnings() const;
    // "Total: n (IPv4: a / IPv6: b / Tor: c / Unknown: d)".
    QString masternodeCountString() const;

    QString formatFullVersion() const;
    QString formatBuildDate() const;
    bool isReleaseVersion() const;
    QString clientName() const;
    QString formatStartupTime() const;

Q_SIGNALS:
    void numConnectionsChanged(int count);
    void numBlocksChanged(int count);
    void strMasternodesChanged(const QString& strMasternodes);
    void alertsChanged(const QString& warnings);
    void bytesChanged(quint64 totalBytesIn, quint64 totalBytesOut);
    // A message for the user (title, text, style bits of the node's message box).
    void message(const QString& title, const QString& message, unsigned int style);
    void showProgress(const QString& title, int nProgress);

public Q_SLOTS:
    // The 250 ms poll: block count, reindex and import flags, masternode
    // sync stage, traffic totals. Skipped when cs_main is busy.
    void updateTimer();
    // The 1000 ms poll of the masternode count text. Skipped when cs_main or
    // the masternode list is busy.
    void updateMnTimer();
    void updateNumConnections(int numConnections);
    void updateAlert(const QString& hash, int status);

private:
    OptionsModel* options;
    PeerTableModel* peerTable;
    int lastBlockCount = 0;
    QString lastMasternodeText;
    bool lastReindexing = false;
    bool lastImporting = false;
    int blockCountAtStartup = -1;
    mutable QDateTime cachedLastBlockDate;
    // Refreshed by every poll that gets cs_main.
    mutable bool cachedInitialSync = true;
    QTimer* blockTimer;
    QTimer* masternodeTimer;
    // The node-signal bridges' connections and the guarded pointer they post
    // through.
    std::vector<boost::signals2::connection> nodeConnections;
    std::shared_ptr<ClientModelBridgeTarget> bridgeTarget;

    void connectNodeSignals();
    void disconnectNodeSignals();
};

#endif // KLQ_QT_CLIENTMODEL_H
