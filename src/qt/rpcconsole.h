// The tools window: node information, the RPC console, the traffic graph,
// the peer list with the details of one peer, and the wallet-repair restarts,
// one tab each.
#ifndef KLQ_QT_RPCCONSOLE_H
#define KLQ_QT_RPCCONSOLE_H

#include <QDialog>
#include <QItemSelection>
#include <QStringList>

class ClientModel;
struct CPeerRowStats;

namespace Ui
{
class RPCConsole;
}

QT_BEGIN_NAMESPACE
class QCompleter;
QT_END_NAMESPACE

class RPCConsole : public QDialog
{
    Q_OBJECT

public:
    explicit RPCConsole(QWidget* parent = nullptr);
    ~RPCConsole() override;

    // Null lets the model go: only the traffic graph is detached, connections
    // made before end with the model.
    void attachClientModel(ClientModel* model);

    // The lines entered, oldest first (secret command lines are never kept).
    const QStringList& history() const { return commandHistory; }

    static QString formatBytes(quint64 bytes);

protected:
    bool eventFilter(QObject* obj, QEvent* event) override;

public Q_SLOTS:
    void message(int category, const QString& message, bool html = false);
    void clear();
    void setNumConnections(int count);
    void setNumBlocks(int count);
    void setMasternodeCount(const QString& strMasternodes);
    void browseHistory(int offset);
    void scrollToEnd();
    void showInfo();
    void showConsole();
    void showNetwork();
    void showPeers();
    void showRepair();
    void showConfEditor();
    void showMNConfEditor();
    void showBackups();
    void reject() override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    void updateTrafficStats(quint64 totalBytesIn, quint64 totalBytesOut);
    void peerSelected(const QItemSelection& selected, const QItemSelection& deselected);
    void peerLayoutChanged();
    void walletSalvage();
    void walletRescan();
    void walletZaptxes1();
    void walletZaptxes2();
    void walletUpgrade();
    void walletReindex();
    void walletResync();

private Q_SLOTS:
    void on_lineEdit_returnPressed();
    void on_tabWidget_currentChanged(int index);
    void on_openDebugLogfileButton_clicked();
    void on_sldGraphRange_valueChanged(int value);

Q_SIGNALS:
    void stopExecutor();
    void cmdRequest(const QString& command);
    // The arguments of a wallet-repair restart.
    void handleRestart(QStringList args);

private:
    Ui::RPCConsole* form;
    ClientModel* attachedModel = nullptr;
    QStringList commandHistory;
    int historyCursor = 0;
    int detailNodeId = -1;
    QCompleter* commandCompleter = nullptr;

    void launchExecutor();
    void applyTrafficGraphRange(int mins);
    void showPeerDetail(const CPeerRowStats& row);
    void buildRestartArgs(const QString& strOption);
    void showTab(int nTab);
};

#endif // KLQ_QT_RPCCONSOLE_H
