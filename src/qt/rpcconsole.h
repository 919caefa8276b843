// The debug window: node information, console, network monitor, peers and
// wallet repair, one tab each. This version has no tabs yet: the show slots
// bring up the window alone, and no repair is ever asked for.
#ifndef KLQ_QT_RPCCONSOLE_H
#define KLQ_QT_RPCCONSOLE_H

#include <QDialog>
#include <QStringList>

class ClientModel;

class RPCConsole : public QDialog
{
    Q_OBJECT

public:
    explicit RPCConsole(QWidget* parent = nullptr);
    ~RPCConsole() override;

    void attachClientModel(ClientModel* clientModel);

    // The tab the last show slot asked for (0 information to 4 repair), -1
    // before any.
    int requestedTab() const { return nRequestedTab; }

public Q_SLOTS:
    void showInfo();
    void showConsole();
    void showNetwork();
    void showPeers();
    void showRepair();
    // The node's configuration file, the masternode configuration file and
    // the backups folder, each opened with the desktop's default application.
    void showConfEditor();
    void showMNConfEditor();
    void showBackups();

Q_SIGNALS:
    // The arguments of a wallet-repair restart.
    void handleRestart(QStringList args);

private:
    ClientModel* clientModel = nullptr;
    int nRequestedTab = -1;

    void showTab(int nTab);
};

#endif // KLQ_QT_RPCCONSOLE_H
