// The main window of klqcoin-qt: every user command as an action, the menu
// bar, the page tool bar, the status bar with the node's state, the tray
// icon with its menu and the desktop notifier. Its centre is the wallet
// frame, or the tools window when the node runs without a wallet.
#ifndef KLQ_QT_GORVANEGUI_H
#define KLQ_QT_GORVANEGUI_H

#include "consensus/amount.h"

#include <QDateTime>
#include <QList>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>

#include <boost/signals2/connection.hpp>

#include <memory>

class ClientModel;
class NetworkAppearance;
class Notificator;
class RPCConsole;
class BlockExplorer;
class SendCoinsRecipient;
class UnitDisplayStatusBarControl;
class WalletFrame;
class WalletModel;
struct NodeMessageTarget;

QT_BEGIN_NAMESPACE
class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;
class QProgressDialog;
class QPushButton;
class QToolBar;
QT_END_NAMESPACE

class GorvaneGUI : public QMainWindow
{
    Q_OBJECT

public:
    // The name under which the application registers its one wallet.
    static const QString DEFAULT_WALLET;

    // What the block status shows besides the height. The node's locks are
    // only tried when it is read, so a field whose lock was busy keeps the
    // value of the previous reading.
    struct BlockStatus {
        int blockSource = 0;              // 0 none, 1 reindexing, 2 importing, 3 network
        qint64 nSecsBehind = 0;           // age of the chain tip in seconds
        double verificationProgress = 0;  // 0 to 1
        bool fBlockchainSynced = false;
        bool fMasternodesSynced = false;
        int nSyncStage = 0;               // the masternode sync stage
        int nSyncAttempt = 0;             // its attempt counter
        QString strSyncStageText;
    };

    explicit GorvaneGUI(const NetworkAppearance* networkAppearance, QWidget* parent = nullptr);
    ~GorvaneGUI() override;

    // Given none at shutdown: the show/hide action is disabled and the tray
    // menu emptied.
    void attachClientModel(ClientModel* clientModel);

    bool registerWallet(const QString& name, WalletModel* walletModel);
    bool selectWallet(const QString& name);
    void dropAllWallets();

    // Runs the event loop until the user has closed every box of
    // detachedMessage, those still on their way from the node's threads
    // too, or closeMessages has closed them: for the end of the program.
    void waitForDetachedMessages();
    // Closes every message box that message and detachedMessage have up,
    // as if the user had closed it without confirming, and shows no further
    // one (a modal message is answered false at once): for a program told
    // to end.
    void closeMessages();

    // The time-behind text of a chain tip that old, such as "3 day(s)".
    static QString timeBehindText(qint64 nSecs);
    // Shows the chain and masternode sync as the status says: the display
    // part of setNumBlocks.
    void showBlockStatus(int count, const BlockStatus& status);

protected:
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* object, QEvent* event) override;

Q_SIGNALS:
    // A payment URI or file URL that the user dropped or entered.
    void receivedURI(const QString& uri);
    // Restart the program with these arguments.
    void requestedRestart(QStringList args);

public Q_SLOTS:
    void setNumConnections(int count);
    void setNumBlocks(int count);
    void handleRestart(QStringList args);
    // A modal style runs a message box and stores in ret whether the answer
    // was OK; any other style becomes a desktop notification. One error
    // raises one box: while a box with the same title and text is up, no
    // second one shows, and the answer is that box's.
    void message(const QString& title, const QString& message, unsigned int style, bool* ret = nullptr);
    // A modal node message that nobody waits for (a fatal error): a box of
    // its own, not tied to this window, up until the user closes it; none
    // while one with the same title and text is up.
    void detachedMessage(const QString& title, const QString& message, unsigned int style);
    void setStakingStatus();
    void setEncryptionStatus(int status);
    bool handlePaymentRequest(const SendCoinsRecipient& recipient);
    void incomingTransaction(const QString& date, int unit, const CAmount& amount, const QString& type,
                             const QString& address);

    void gotoOverviewPage();
    void gotoHistoryPage();
    void gotoBlockExplorerPage();
    void gotoMasternodePage();
    void gotoReceiveCoinsPage();
    void gotoSendCoinsPage(QString addr = QString());
    void gotoSignMessageTab(QString addr = QString());
    void gotoVerifyMessageTab(QString addr = QString());
    void gotoMultiSendDialog();
    void gotoMultisigCreate();
    void gotoMultisigSpend();
    void gotoMultisigSign();
    void gotoBip38Tool();

    void openClicked();
    void optionsClicked();
    void aboutClicked();
    void showHelpMessageClicked();

    void trayIconActivated(QSystemTrayIcon::ActivationReason reason);
    void showNormalIfMinimized(bool fToggleHidden = false);
    void toggleHidden();

    // Quits the event loop once a shutdown has been requested.
    void detectShutdown();
    void showProgress(const QString& title, int nProgress);

private:
    bool enableWallet;
    bool fMultiSend = false;

    ClientModel* clientModel = nullptr;
    WalletFrame* walletFrame = nullptr;

    UnitDisplayStatusBarControl* unitDisplayControl = nullptr;
    QLabel* labelStakingIcon = nullptr;
    QPushButton* labelEncryptionIcon = nullptr;
    QPushButton* labelConnectionsIcon = nullptr;
    QLabel* labelBlocksIcon = nullptr;
    QLabel* progressBarLabel = nullptr;
    QProgressBar* progressBar = nullptr;
    QProgressDialog* progressDialog = nullptr;

    QMenuBar* appMenuBar = nullptr;
    QToolBar* toolbar = nullptr;
    QAction* overviewAction = nullptr;
    QAction* historyAction = nullptr;
    QAction* masternodeAction = nullptr;
    QAction* quitAction = nullptr;
    QAction* sendCoinsAction = nullptr;
    QAction* usedSendingAddressesAction = nullptr;
    QAction* usedReceivingAddressesAction = nullptr;
    QAction* signMessageAction = nullptr;
    QAction* verifyMessageAction = nullptr;
    QAction* bip38ToolAction = nullptr;
    QAction* multisigCreateAction = nullptr;
    QAction* multisigSpendAction = nullptr;
    QAction* multisigSignAction = nullptr;
    QAction* aboutAction = nullptr;
    QAction* receiveCoinsAction = nullptr;
    QAction* optionsAction = nullptr;
    QAction* toggleHideAction = nullptr;
    QAction* encryptWalletAction = nullptr;
    QAction* backupWalletAction = nullptr;
    QAction* changePassphraseAction = nullptr;
    QAction* unlockWalletAction = nullptr;
    QAction* lockWalletAction = nullptr;
    QAction* aboutQtAction = nullptr;
    QAction* openInfoAction = nullptr;
    QAction* openRPCConsoleAction = nullptr;
    QAction* openNetworkAction = nullptr;
    QAction* openPeersAction = nullptr;
    QAction* openRepairAction = nullptr;
    QAction* openConfEditorAction = nullptr;
    QAction* openMNConfEditorAction = nullptr;
    QAction* showBackupsAction = nullptr;
    QAction* openAction = nullptr;
    QAction* openBlockExplorerAction = nullptr;
    QAction* showHelpMessageAction = nullptr;
    QAction* multiSendAction = nullptr;

    QSystemTrayIcon* trayIcon = nullptr;
    QMenu* trayIconMenu = nullptr;
    Notificator* notificator = nullptr;
    RPCConsole* rpcConsole = nullptr;
    BlockExplorer* explorerWindow = nullptr;

    int prevBlocks = 0;
    int spinnerFrame = 0;

    // The last reading of the node's state, kept for the fields whose lock
    // was busy at the next one.
    BlockStatus lastBlockStatus;
    QDateTime lastBlockDate;

    // The node's message boxes reach the window through this; the window
    // clears it before it goes.
    std::shared_ptr<NodeMessageTarget> messageTarget;
    boost::signals2::connection messageBoxConnection;
    // The boxes of message and detachedMessage; closed ones are null or
    // hidden.
    QList<QPointer<QMessageBox>> messageBoxes;
    // Set by closeMessages.
    bool fMessagesClosed = false;

    // The title, icons and buttons of a node message of the style.
    struct MessageLook;
    static MessageLook messageLook(const QString& title, unsigned int style);
    // The boxes of messageBoxes that are up, and the one of them with this
    // title and text (null without one).
    QList<QMessageBox*> openMessageBoxes() const;
    QMessageBox* openMessageBox(const QString& title, const QString& text) const;
    // Runs the event loop until the box is closed; returns its result (the
    // button's code, 0 when closeMessages closed it).
    static int waitForBox(QMessageBox* box);

    void createActions(const NetworkAppearance* networkAppearance);
    void createMenuBar();
    void createToolBars();
    void createTrayIcon(const NetworkAppearance* networkAppearance);
    void createStatusBar();
    void buildTrayMenu();
    void enableWalletActions(bool enabled);
    void connectNodeSignals();
    void disconnectNodeSignals();
    // Reads the node's state by try-lock into lastBlockStatus.
    const BlockStatus& readBlockStatus();
    void showSpinnerFrame();
};

#endif // KLQ_QT_GORVANEGUI_H
