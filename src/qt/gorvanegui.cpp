/*
 * Builds the main window and keeps its menus, pages, status bar, tray icon and message boxes in
 * step with the node and the wallet. The constructor first makes the console and, with a wallet,
 * the wallet frame and explorer, then the actions that connect to them, then the menus and bars
 * that hold the actions. Without a wallet the frame pointer is null, and the page handlers test
 * it. Attaching a client model feeds connection and block counts into the status bar. Messages
 * raised in node threads pass through NotifyMessageBox() into the GUI thread and end in message()
 * or detachedMessage().
 */
#include "qt/gorvanegui.h"

#include "chain/main.h"
#include "chain/miner.h"
#include "masternode/masternode-sync.h"
#include "net/net.h"
#include "qt/blockexplorer.h"
#include "qt/clientmodel.h"
#include "qt/gorvaneunits.h"
#include "qt/guiutil.h"
#include "qt/helpmessagedialog.h"
#include "qt/networkappearance.h"
#include "qt/notificator.h"
#include "qt/openuridialog.h"
#include "qt/optionsdialog.h"
#include "qt/optionsmodel.h"
#include "qt/rpcconsole.h"
#include "qt/sendcoinsrecipient.h"
#include "qt/unitdisplaystatusbarcontrol.h"
#include "qt/walletframe.h"
#include "util/shutdown.h"
#include "util/sync.h"
#include "util/uiinterface.h"
#include "util/util.h"
#include "wallet/wallet.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSemaphore>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

const QString GorvaneGUI::DEFAULT_WALLET = "~Default";

// What the node's message-box handler reaches the window through. The
// handler runs in whichever thread raised the message; the window clears the
// pointer under the mutex before it goes, so a handler either posts to the
// live window or to nothing. No thread waits for an answer while it holds the
// mutex.
struct NodeMessageTarget {
    // Held across both the null test and the post in NotifyMessageBox(), so the window cannot
    // clear the pointer between the two. Posting only queues an event, so the mutex is held
    // briefly.
    std::mutex mutex;
    // Set before the handler is connected and cleared at the start of the window's destructor. A
    // QPointer also empties itself, but only in the base class destructor, when the GorvaneGUI
    // part of the object is already gone.
    QPointer<GorvaneGUI> window;
};

namespace
{
const int STATUSBAR_ICONSIZE = 16;
// The images are numbered from 0, so the resource names run from spinner-000 to spinner-034. A
// larger value needs further images under the next numbers.
const int SPINNER_FRAMES = 35;

// The units of timeBehindText(), which divides by them as integers and so rounds down.
const qint64 HOUR_IN_SECONDS = 60 * 60;
const qint64 DAY_IN_SECONDS = 24 * 60 * 60;
const qint64 WEEK_IN_SECONDS = 7 * 24 * 60 * 60;
// 365.2425 * 86400 = 31556952. A year is thus a little longer than 52 weeks, and the rest left
// after whole years can still show as 52 weeks.
const qint64 YEAR_IN_SECONDS = 31556952; // 365.2425 days

// The maximum of the progress bar during the block download. It makes small steps of a long chain
// visible and still fits an int, which is what QProgressBar takes.
const int CHAIN_PROGRESS_STEPS = 1000000000;

QPixmap StatusPixmap(const QString& resource) { return QIcon(resource).pixmap(STATUSBAR_ICONSIZE, STATUSBAR_ICONSIZE); }

// The page icon: the plain (white) image, and the dark "_active" one for a
// hovered, selected or checked tab (the checked page's tab is white). Added
// as files, so that the vector form is drawn at whatever size the tool bar
// asks for.
QIcon PageIcon(const QString& name)
{
    // The constructor's file becomes the Normal, Off form, the one for a tab that is neither
    // checked nor hovered.
    QIcon icon(":/icons/" + name);
    const QString active = ":/icons/" + name + "_active";
    // An icon has one image per pair of mode and state. Two modes times two states give four dark
    // entries, and the Normal, On pair added after the loop makes the fifth.
    for (QIcon::Mode mode : {QIcon::Active, QIcon::Selected})
        for (QIcon::State state : {QIcon::On, QIcon::Off})
            icon.addFile(active, QSize(), mode, state);
    icon.addFile(active, QSize(), QIcon::Normal, QIcon::On);
    return icon;
}

// Read from the settings at each call; an unset key gives false. createActions() asks once, at
// start, so turning the setting on later brings no tab until the window is built again.
bool ShowMasternodesTab() { return QSettings().value("fShowMasternodesTab").toBool(); }

// The answer a modal node message waits for. The call that carries it into
// the GUI thread holds the release: whether that call runs or is dropped
// with the window, destroying it lets the raising thread go on.
struct ModalAnswer {
    // Starts with no permits, so acquire() blocks until the first release().
    QSemaphore done;
    // Written in the GUI thread before the release and read by the raising thread after its
    // acquire, so the semaphore orders the two and no lock is needed. It stays false when the call
    // is dropped unrun.
    bool fAnswer = false;
};

// Not copyable, because each destruction releases the semaphore. The queued call must be copyable,
// so it holds this through a shared_ptr, and the one release comes when the last copy of the call
// is gone.
struct ModalAnswerRelease {
    // Shared with the raising thread, so that the semaphore outlives whichever side finishes last.
    std::shared_ptr<ModalAnswer> answer;
    explicit ModalAnswerRelease(std::shared_ptr<ModalAnswer> answerIn) : answer(std::move(answerIn)) {}
    ~ModalAnswerRelease() { answer->done.release(); }
    ModalAnswerRelease(const ModalAnswerRelease&) = delete;
    ModalAnswerRelease& operator=(const ModalAnswerRelease&) = delete;
};

// The window's handler of the node's message boxes, run in the thread that
// raised the message. A modal message waits for the user's answer (the
// raising thread may hold cs_main meanwhile, which is why nothing the GUI
// thread runs waits for that lock), unless it is one not to wait for (a
// fatal error, raised with cs_main held); any other returns false at once.
bool NotifyMessageBox(const std::shared_ptr<NodeMessageTarget>& target, const std::string& message,
                      const std::string& caption, unsigned int style)
{
    const bool fModal = style & CUIInterface::MB_MODAL;
    const bool fNoWait = style & CUIInterface::MB_NOWAIT;
    // messageLook() compares the whole style value with MB_ERROR, MB_WARNING and MB_INFORMATION. A
    // flag left in would keep it from matching, and the title would lose its "Error" or "Warning".
    style &= ~static_cast<unsigned int>(CUIInterface::MB_SECURE | CUIInterface::MB_NOWAIT);
    const QString strCaption = QString::fromStdString(caption);
    const QString strMessage = QString::fromStdString(message);

    if (!fModal || fNoWait) {
        std::lock_guard<std::mutex> lock(target->mutex);
        if (!target->window) return false;
        // A modal style in this branch also carried the no-wait flag, so it gets a box that nobody
        // waits for. A non-modal one goes to message() with a null answer pointer, since this call
        // has returned by the time it runs.
        if (fModal)
            QMetaObject::invokeMethod(target->window.data(), "detachedMessage", Qt::QueuedConnection,
                                      Q_ARG(QString, strCaption), Q_ARG(QString, strMessage),
                                      Q_ARG(unsigned int, style));
        else
            QMetaObject::invokeMethod(target->window.data(), "message", Qt::QueuedConnection,
                                      Q_ARG(QString, strCaption), Q_ARG(QString, strMessage),
                                      Q_ARG(unsigned int, style), Q_ARG(bool*, nullptr));
        return false;
    }

    // The GUI thread cannot post to itself and wait: its event loop would not run to deliver the
    // call, and the semaphore would never be released. It calls the window directly instead.
    if (GUIUtil::guiThreadConnectionType() == Qt::DirectConnection) {
        // Raised in the GUI thread itself, where the window cannot go away
        // under the call.
        GorvaneGUI* window = nullptr;
        {
            // Held only to read the pointer. message() may run a nested event loop for as long as
            // a box is open; with the mutex held, other threads could not post meanwhile, and a
            // second message raised in this thread would lock a non-recursive mutex twice.
            std::lock_guard<std::mutex> lock(target->mutex);
            window = target->window.data();
        }
        bool fAnswer = false;
        if (window)
            QMetaObject::invokeMethod(window, "message", Qt::DirectConnection, Q_ARG(QString, strCaption),
                                      Q_ARG(QString, strMessage), Q_ARG(unsigned int, style),
                                      Q_ARG(bool*, &fAnswer));
        return fAnswer;
    }

    // On the heap and shared, because the queued call and this thread each hold it and either may
    // let go last.
    std::shared_ptr<ModalAnswer> answer = std::make_shared<ModalAnswer>();
    {
        std::lock_guard<std::mutex> lock(target->mutex);
        GorvaneGUI* window = target->window.data();
        if (!window) return false;
        // Must go out of scope before the acquire() below. While this thread kept a reference, the
        // count could not reach zero, the release would not run and the wait would not end.
        std::shared_ptr<ModalAnswerRelease> release = std::make_shared<ModalAnswerRelease>(answer);
        // Runs only while the window lives (it is the call's context).
        QMetaObject::invokeMethod(
            window,
            [window, release, strCaption, strMessage, style] {
                bool fAnswer = false;
                QMetaObject::invokeMethod(window, "message", Qt::DirectConnection, Q_ARG(QString, strCaption),
                                          Q_ARG(QString, strMessage), Q_ARG(unsigned int, style),
                                          Q_ARG(bool*, &fAnswer));
                release->answer->fAnswer = fAnswer;
            },
            Qt::QueuedConnection);
    }
    // Waits with the mutex already released. The window's destructor takes that mutex in the GUI
    // thread, and if it were held here the window could not go away and drop the call this thread
    // waits for.
    answer->done.acquire();
    return answer->fAnswer;
}
} // namespace

GorvaneGUI::GorvaneGUI(const NetworkAppearance* networkAppearance, QWidget* parent)
    : QMainWindow(parent), enableWallet(false), messageTarget(std::make_shared<NodeMessageTarget>())
{
    setStyleSheet(GUIUtil::readStyleSheet());
    GUIUtil::loadWindowGeometry("nWindow", QSize(850, 550), this);

    enableWallet = !GetOptionBool("-disablewallet", false);

    QString windowTitle = tr("KLQ Coin") + " - ";
    windowTitle += enableWallet ? tr("Wallet") : tr("Node");
    const QString userWindowTitle = QString::fromStdString(GetOptionString("-windowtitle", ""));
    if (!userWindowTitle.isEmpty()) windowTitle += " - " + userWindowTitle;
    // With a wallet, -windowtitle=abc and a network suffix S the title reads "KLQ Coin - Wallet -
    // abc S" before translation. Without -windowtitle the "- abc" part falls away.
    windowTitle += " " + networkAppearance->titleSuffix();

    QApplication::setWindowIcon(networkAppearance->applicationIcon());
    setWindowIcon(networkAppearance->applicationIcon());
    setWindowTitle(windowTitle);

    // These come before createActions(), which connects actions to them. With a wallet the console
    // is a child reached through the Tools menu; without one it fills the window, created with no
    // parent because setCentralWidget() takes ownership.
    if (enableWallet) {
        rpcConsole = new RPCConsole(this);
        walletFrame = new WalletFrame(this);
        explorerWindow = new BlockExplorer(this);
    } else {
        rpcConsole = new RPCConsole();
        setCentralWidget(rpcConsole);
    }

    setAcceptDrops(true);

    createActions(networkAppearance);
    createMenuBar();
    createToolBars();
    createTrayIcon(networkAppearance);
    createStatusBar();

    connect(labelConnectionsIcon, &QPushButton::clicked, rpcConsole, &RPCConsole::showPeers);
    if (walletFrame) connect(labelEncryptionIcon, &QPushButton::clicked, walletFrame, &WalletFrame::toggleLockWallet);
    connect(rpcConsole, &RPCConsole::handleRestart, this, &GorvaneGUI::handleRestart);

    // The window filters its own events, so a status tip sent to it reaches eventFilter() before
    // QMainWindow can show it in the status bar.
    installEventFilter(this);

    // The wallet actions stay disabled until registerWallet() brings a wallet.
    enableWalletActions(false);

    // Comes after the widgets are built: from here on a node thread can raise a message, and
    // message() uses the notificator made by createTrayIcon().
    connectNodeSignals();

    // The staking state is polled every 10 seconds, and the direct call below fills the icon
    // without waiting for the first tick. The timer is a child of the label and goes with it.
    QTimer* timerStakingIcon = new QTimer(labelStakingIcon);
    connect(timerStakingIcon, &QTimer::timeout, this, &GorvaneGUI::setStakingStatus);
    timerStakingIcon->start(10000);
    setStakingStatus();
}

GorvaneGUI::~GorvaneGUI()
{
    // Done first, while the object is still whole: no handler can post to the window after this.
    // Modal calls that were posted earlier and have not run are dropped with the object, which
    // releases the threads waiting for them.
    disconnectNodeSignals();
    GUIUtil::storeWindowGeometry("nWindow", this);
    if (trayIcon) trayIcon->hide();
    // The progress dialog has no parent to take it along.
    delete progressDialog;
}

// Creates the actions in both modes, so the menu code can use them without null tests; the
// exception is masternodeAction, which exists only if its tab is switched on. Expects rpcConsole
// to exist already and, with a wallet, walletFrame and explorerWindow too.
void GorvaneGUI::createActions(const NetworkAppearance* networkAppearance)
{
    // An action group is exclusive by default: checking one page's action unchecks the others. The
    // goto methods therefore set only their own.
    QActionGroup* tabGroup = new QActionGroup(this);

    auto pageAction = [this, tabGroup](const QString& text, const QString& icon, const QString& tip, int key) {
        QAction* action = new QAction(PageIcon(icon), text, this);
        action->setStatusTip(tip);
        action->setToolTip(action->statusTip());
        action->setCheckable(true);
        action->setShortcut(QKeySequence(Qt::ALT + key));
        tabGroup->addAction(action);
        return action;
    };
    auto plainAction = [this](const QIcon& icon, const QString& text, const QString& statusTip) {
        QAction* action = new QAction(icon, text, this);
        if (!statusTip.isEmpty()) action->setStatusTip(statusTip);
        return action;
    };

    overviewAction = pageAction(tr("&Overview"), "overview", tr("Show general overview of wallet"), Qt::Key_1);
    sendCoinsAction = pageAction(tr("&Send"), "send", tr("Send coins to a KLQ address"), Qt::Key_2);
    receiveCoinsAction = pageAction(tr("&Receive"), "receiving_addresses",
                                    tr("Request payments (generates QR codes and klqcoin: URIs)"), Qt::Key_3);
    historyAction = pageAction(tr("&Transactions"), "history", tr("Browse transaction history"), Qt::Key_4);
    if (ShowMasternodesTab())
        masternodeAction = pageAction(tr("&Masternodes"), "masternodes", tr("Browse masternodes"), Qt::Key_6);

    // The page actions first bring the window up, then switch the page.
    connect(overviewAction, &QAction::triggered, this, [this] { showNormalIfMinimized(); });
    connect(overviewAction, &QAction::triggered, this, &GorvaneGUI::gotoOverviewPage);
    // A lambda, because triggered() carries the checked state. Connected directly, that bool would
    // arrive as fToggleHidden, and a click on a tab would hide a window that is already in front.
    connect(sendCoinsAction, &QAction::triggered, this, [this] { showNormalIfMinimized(); });
    // A lambda as well: a pointer to the member would not supply the default for its address
    // argument, and triggered() offers a bool instead of a string.
    connect(sendCoinsAction, &QAction::triggered, this, [this] { gotoSendCoinsPage(); });
    connect(receiveCoinsAction, &QAction::triggered, this, [this] { showNormalIfMinimized(); });
    connect(receiveCoinsAction, &QAction::triggered, this, &GorvaneGUI::gotoReceiveCoinsPage);
    connect(historyAction, &QAction::triggered, this, [this] { showNormalIfMinimized(); });
    connect(historyAction, &QAction::triggered, this, &GorvaneGUI::gotoHistoryPage);
    if (masternodeAction) {
        connect(masternodeAction, &QAction::triggered, this, [this] { showNormalIfMinimized(); });
        connect(masternodeAction, &QAction::triggered, this, &GorvaneGUI::gotoMasternodePage);
    }

    const QIcon appIcon = networkAppearance->applicationIcon();
    const QIcon infoIcon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);

    quitAction = plainAction(QIcon(":/icons/quit"), tr("E&xit"), tr("Quit application"));
    quitAction->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_Q));
    quitAction->setMenuRole(QAction::QuitRole);
    aboutAction = plainAction(appIcon, tr("&About KLQCOIN"), tr("Show information about KLQCOIN"));
    aboutAction->setMenuRole(QAction::AboutRole);
    aboutQtAction = plainAction(QIcon(":/qt-project.org/qmessagebox/images/qtlogo-64.png"), tr("About &Qt"),
                                tr("Show information about Qt"));
    aboutQtAction->setMenuRole(QAction::AboutQtRole);
    optionsAction = plainAction(QIcon(":/icons/options"), tr("&Options..."), tr("Modify configuration options for KLQCOIN"));
    optionsAction->setMenuRole(QAction::PreferencesRole);
    toggleHideAction = plainAction(appIcon, tr("S&how / Hide"), tr("Show or hide the main Window"));

    encryptWalletAction = plainAction(QIcon(":/icons/lock_closed"), tr("&Encrypt Wallet..."),
                                      tr("Encrypt the private keys that belong to your wallet"));
    // The tick shows whether the wallet is encrypted; setEncryptionStatus() sets it from the
    // wallet's state.
    encryptWalletAction->setCheckable(true);
    backupWalletAction = plainAction(QIcon(":/icons/filesave"), tr("&Backup Wallet..."), tr("Backup wallet to another location"));
    changePassphraseAction = plainAction(QIcon(":/icons/key"), tr("&Change Passphrase..."),
                                         tr("Change the passphrase used for wallet encryption"));
    // Whether this and the lock action are visible is decided by setEncryptionStatus().
    unlockWalletAction = plainAction(QIcon(), tr("&Unlock Wallet..."), QString());
    unlockWalletAction->setToolTip(tr("Unlock wallet"));
    lockWalletAction = plainAction(QIcon(), tr("&Lock Wallet"), QString());
    signMessageAction = plainAction(QIcon(":/icons/edit"), tr("Si&gn message..."),
                                    tr("Sign messages with your KLQ addresses to prove you own them"));
    verifyMessageAction = plainAction(QIcon(":/icons/transaction_0"), tr("&Verify message..."),
                                      tr("Verify messages to ensure they were signed with specified KLQ addresses"));
    bip38ToolAction = plainAction(QIcon(":/icons/key"), tr("BIP38 &tool"), QString());
    bip38ToolAction->setToolTip(tr("Encrypt and decrypt private keys using a passphrase"));
    multiSendAction = plainAction(QIcon(":/icons/edit"), tr("&MultiSend"), QString());
    multiSendAction->setToolTip(tr("MultiSend Settings"));
    multiSendAction->setCheckable(true);

    openInfoAction = plainAction(infoIcon, tr("&Information"), tr("Show diagnostic information"));
    openRPCConsoleAction = plainAction(QIcon(":/icons/debugwindow"), tr("&Debug console"), tr("Open debugging console"));
    openNetworkAction = plainAction(QIcon(":/icons/connect_4"), tr("&Network Monitor"), tr("Show network monitor"));
    openPeersAction = plainAction(QIcon(":/icons/connect_4"), tr("&Peers list"), tr("Show peers info"));
    openRepairAction = plainAction(QIcon(":/icons/options"), tr("&Wallet Repair"), tr("Show wallet repair options"));
    openConfEditorAction = plainAction(QIcon(":/icons/edit"), tr("Open Wallet &Configuration File"), tr("Open configuration file"));
    openMNConfEditorAction = plainAction(QIcon(":/icons/edit"), tr("Open &Masternode Configuration File"),
                                         tr("Open Masternode configuration file"));
    showBackupsAction = plainAction(QIcon(":/icons/browse"), tr("Show &Automatic Backups"),
                                    tr("Show automatically created wallet backups"));
    usedSendingAddressesAction = plainAction(QIcon(":/icons/address-book"), tr("&Sending addresses..."),
                                             tr("Show the list of used sending addresses and labels"));
    usedReceivingAddressesAction = plainAction(QIcon(":/icons/address-book"), tr("&Receiving addresses..."),
                                               tr("Show the list of used receiving addresses and labels"));
    multisigCreateAction = plainAction(QIcon(":/icons/address-book"), tr("&Multisignature creation..."),
                                       tr("Create a new multisignature address and add it to this wallet"));
    // The send page's icon is drawn white for the red tool bar; on the white
    // menu its dark form shows.
    multisigSpendAction = plainAction(QIcon(":/icons/send_active"), tr("Multisignature s&pending..."),
                                      tr("Spend from a multisignature address"));
    multisigSignAction = plainAction(QIcon(":/icons/editpaste"), tr("Multisignature s&igning..."),
                                     tr("Sign with a multisignature address"));
    openAction = plainAction(QApplication::style()->standardIcon(QStyle::SP_FileIcon), tr("Open &URI..."),
                             tr("Open a klqcoin: URI or payment request"));
    openBlockExplorerAction = plainAction(QIcon(":/icons/explorer"), tr("&Blockchain explorer"), tr("Block explorer window"));
    showHelpMessageAction = plainAction(infoIcon, tr("&Command-line options"),
                                        tr("Show the KLQCOIN help message to get a list with possible KLQCOIN command-line options"));
    // On macOS Qt may move a menu item to the application menu because of its text. NoRole keeps
    // this one in the Help menu.
    showHelpMessageAction->setMenuRole(QAction::NoRole);

    // Connections that need no wallet.
    connect(quitAction, &QAction::triggered, qApp, &QApplication::quit);
    connect(aboutAction, &QAction::triggered, this, &GorvaneGUI::aboutClicked);
    connect(aboutQtAction, &QAction::triggered, qApp, &QApplication::aboutQt);
    connect(optionsAction, &QAction::triggered, this, &GorvaneGUI::optionsClicked);
    connect(toggleHideAction, &QAction::triggered, this, &GorvaneGUI::toggleHidden);
    connect(showHelpMessageAction, &QAction::triggered, this, &GorvaneGUI::showHelpMessageClicked);
    connect(openInfoAction, &QAction::triggered, rpcConsole, &RPCConsole::showInfo);
    connect(openRPCConsoleAction, &QAction::triggered, rpcConsole, &RPCConsole::showConsole);
    connect(openNetworkAction, &QAction::triggered, rpcConsole, &RPCConsole::showNetwork);
    connect(openPeersAction, &QAction::triggered, rpcConsole, &RPCConsole::showPeers);
    connect(openRepairAction, &QAction::triggered, rpcConsole, &RPCConsole::showRepair);
    connect(openConfEditorAction, &QAction::triggered, rpcConsole, &RPCConsole::showConfEditor);
    connect(openMNConfEditorAction, &QAction::triggered, rpcConsole, &RPCConsole::showMNConfEditor);
    connect(showBackupsAction, &QAction::triggered, rpcConsole, &RPCConsole::showBackups);
    connect(quitAction, &QAction::triggered, rpcConsole, &QWidget::hide);

    // Without a wallet the remaining actions exist but have no handler, as their targets do not
    // exist either.
    if (!walletFrame) return;
    connect(quitAction, &QAction::triggered, explorerWindow, &QWidget::hide);
    connect(encryptWalletAction, &QAction::triggered, walletFrame, &WalletFrame::encryptWallet);
    connect(backupWalletAction, &QAction::triggered, walletFrame, &WalletFrame::backupWallet);
    connect(changePassphraseAction, &QAction::triggered, walletFrame, &WalletFrame::changePassphrase);
    connect(unlockWalletAction, &QAction::triggered, walletFrame, &WalletFrame::unlockWallet);
    connect(lockWalletAction, &QAction::triggered, walletFrame, &WalletFrame::lockWallet);
    connect(signMessageAction, &QAction::triggered, this, [this] { gotoSignMessageTab(); });
    connect(verifyMessageAction, &QAction::triggered, this, [this] { gotoVerifyMessageTab(); });
    connect(bip38ToolAction, &QAction::triggered, this, &GorvaneGUI::gotoBip38Tool);
    connect(multiSendAction, &QAction::triggered, this, &GorvaneGUI::gotoMultiSendDialog);
    connect(usedSendingAddressesAction, &QAction::triggered, walletFrame, &WalletFrame::usedSendingAddresses);
    connect(usedReceivingAddressesAction, &QAction::triggered, walletFrame, &WalletFrame::usedReceivingAddresses);
    connect(multisigCreateAction, &QAction::triggered, this, &GorvaneGUI::gotoMultisigCreate);
    connect(multisigSpendAction, &QAction::triggered, this, &GorvaneGUI::gotoMultisigSpend);
    connect(multisigSignAction, &QAction::triggered, this, &GorvaneGUI::gotoMultisigSign);
    connect(openAction, &QAction::triggered, this, &GorvaneGUI::openClicked);
    connect(openBlockExplorerAction, &QAction::triggered, explorerWindow, &QWidget::show);
}

void GorvaneGUI::createMenuBar()
{
    appMenuBar = menuBar();

    QMenu* file = appMenuBar->addMenu(tr("&File"));
    if (walletFrame) {
        file->addAction(openAction);
        file->addAction(backupWalletAction);
        file->addAction(signMessageAction);
        file->addAction(verifyMessageAction);
        file->addSeparator();
        file->addAction(usedSendingAddressesAction);
        file->addAction(usedReceivingAddressesAction);
        file->addSeparator();
        file->addAction(multisigCreateAction);
        file->addAction(multisigSpendAction);
        file->addAction(multisigSignAction);
        file->addSeparator();
    }
    file->addAction(quitAction);

    QMenu* settings = appMenuBar->addMenu(tr("&Settings"));
    if (walletFrame) {
        settings->addAction(encryptWalletAction);
        settings->addAction(changePassphraseAction);
        settings->addAction(unlockWalletAction);
        settings->addAction(lockWalletAction);
        settings->addAction(bip38ToolAction);
        settings->addAction(multiSendAction);
        settings->addSeparator();
    }
    settings->addAction(optionsAction);

    // There is no Tools menu without a wallet: the console these entries open is then the window's
    // central widget and is in view already.
    if (walletFrame) {
        QMenu* tools = appMenuBar->addMenu(tr("&Tools"));
        tools->addAction(openInfoAction);
        tools->addAction(openRPCConsoleAction);
        tools->addAction(openNetworkAction);
        tools->addAction(openPeersAction);
        tools->addAction(openRepairAction);
        tools->addSeparator();
        tools->addAction(openConfEditorAction);
        tools->addAction(openMNConfEditorAction);
        tools->addAction(showBackupsAction);
        tools->addAction(openBlockExplorerAction);
    }

    QMenu* help = appMenuBar->addMenu(tr("&Help"));
    help->addAction(showHelpMessageAction);
    help->addSeparator();
    help->addAction(aboutAction);
    help->addAction(aboutQtAction);
}

void GorvaneGUI::createToolBars()
{
    if (!walletFrame) return;
    toolbar = new QToolBar(tr("Tabs toolbar"));
    toolbar->setObjectName("Main-Toolbar");
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar->setMovable(false);
    toolbar->addAction(overviewAction);
    toolbar->addAction(sendCoinsAction);
    toolbar->addAction(receiveCoinsAction);
    toolbar->addAction(historyAction);
    if (masternodeAction) toolbar->addAction(masternodeAction);
    // Marks the first tab only. setChecked() emits toggled() and not triggered(), so no page
    // switch is started here.
    overviewAction->setChecked(true);
    // Not raised under the pointer: a raised tab draws its icon's Active
    // form, the dark one of the checked tab, which the lit bar would hide.
    for (QAction* action : toolbar->actions())
        if (auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(action)))
            button->setAutoRaise(false);

    // Not docked: the tool bar sits above the wallet frame in the centre.
    QVBoxLayout* layout = new QVBoxLayout;
    layout->addWidget(toolbar);
    layout->addWidget(walletFrame);
    layout->setSpacing(0);
    layout->setContentsMargins(QMargins());
    // Setting the layout makes the tool bar and the wallet frame children of this container, and
    // setCentralWidget() hands the container to the window.
    QWidget* containerWidget = new QWidget();
    containerWidget->setLayout(layout);
    setCentralWidget(containerWidget);
}

void GorvaneGUI::createTrayIcon(const NetworkAppearance* networkAppearance)
{
    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setToolTip(tr("KLQCOIN client") + " " + networkAppearance->titleSuffix());
    trayIcon->setIcon(networkAppearance->applicationIcon());
    // The icon shows at once but has no menu yet; attachClientModel() adds it through
    // buildTrayMenu().
    trayIcon->show();

    // Created after the tray icon, which it is given. message() sends its non-modal messages
    // through it.
    notificator = new Notificator(QCoreApplication::applicationName(), trayIcon, this);
}

void GorvaneGUI::createStatusBar()
{
    QFrame* frameBlocks = new QFrame();
    frameBlocks->setObjectName("statusIconFrame");
    frameBlocks->setContentsMargins(0, 0, 0, 0);
    frameBlocks->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    QHBoxLayout* frameBlocksLayout = new QHBoxLayout(frameBlocks);
    frameBlocksLayout->setContentsMargins(3, 0, 3, 0);
    frameBlocksLayout->setSpacing(3);

    unitDisplayControl = new UnitDisplayStatusBarControl();
    labelStakingIcon = new QLabel();
    labelStakingIcon->setObjectName("labelStakingIcon");
    labelEncryptionIcon = new QPushButton();
    labelEncryptionIcon->setObjectName("labelEncryptionIcon");
    labelConnectionsIcon = new QPushButton();
    labelConnectionsIcon->setObjectName("labelConnectionsIcon");
    labelBlocksIcon = new QLabel();
    labelBlocksIcon->setObjectName("labelBlocksIcon");
    // Flat, see-through and no larger than their icon, these look like the labels beside them but
    // can be clicked: the constructor connects them to the peers list and to locking the wallet.
    for (QPushButton* button : {labelEncryptionIcon, labelConnectionsIcon}) {
        button->setFlat(true);
        button->setStyleSheet(".QPushButton { background-color: rgba(255, 255, 255, 0);}");
        button->setMaximumSize(STATUSBAR_ICONSIZE, STATUSBAR_ICONSIZE);
    }

    if (enableWallet) {
        frameBlocksLayout->addStretch();
        frameBlocksLayout->addWidget(unitDisplayControl);
        frameBlocksLayout->addStretch();
        frameBlocksLayout->addWidget(labelEncryptionIcon);
    } else {
        // Kept, unseen, so that the slots that update them need no checks.
        unitDisplayControl->setParent(frameBlocks);
        unitDisplayControl->hide();
        labelEncryptionIcon->setParent(frameBlocks);
        labelEncryptionIcon->hide();
    }
    frameBlocksLayout->addStretch();
    frameBlocksLayout->addWidget(labelStakingIcon);
    frameBlocksLayout->addStretch();
    frameBlocksLayout->addWidget(labelConnectionsIcon);
    frameBlocksLayout->addStretch();
    frameBlocksLayout->addWidget(labelBlocksIcon);
    frameBlocksLayout->addStretch();

    progressBarLabel = new QLabel();
    progressBarLabel->setObjectName("progressBarLabel");
    progressBarLabel->setVisible(true);
    progressBar = new QProgressBar();
    progressBar->setObjectName("progressBar");
    progressBar->setAlignment(Qt::AlignCenter);
    progressBar->setVisible(true);

    // Matches the class names of two Windows styles; under any other style the bar keeps the look
    // it has from the style sheet.
    const QString curStyle = QApplication::style()->metaObject()->className();
    if (curStyle == "QWindowsStyle" || curStyle == "QWindowsXPStyle") {
        progressBar->setStyleSheet(
            "QProgressBar { background-color: #F8F8F8; border: 1px solid grey; border-radius: 7px; padding: 1px; "
            "text-align: center; } QProgressBar::chunk { background: QLinearGradient(x1: 0, y1: 0, x2: 1, y2: 0, "
            "stop: 0 #00CCFF, stop: 1 #33CCFF); border-radius: 7px; margin: 0px; }");
    }

    statusBar()->addWidget(progressBarLabel);
    // The bar takes the status bar's free width, so its text ("... behind.
    // Scanning block N") is not cut off.
    statusBar()->addWidget(progressBar, 1);
    // Permanent widgets stay in view while a temporary message is shown, whereas the label and the
    // bar added above can be covered by it. showBlockStatus() clears such a message for that
    // reason.
    statusBar()->addPermanentWidget(frameBlocks);
}

// Runs once per attached model, while the tray icon lives as long as the window. The entries are
// the same in both modes; without a wallet the wallet ones stay disabled, as registerWallet()
// returns before it enables them.
void GorvaneGUI::buildTrayMenu()
{
    if (!trayIcon) return;
    trayIconMenu = new QMenu(this);
    trayIcon->setContextMenu(trayIconMenu);
    // The menu is rebuilt for each model, so this line can run again on the same icon. Without the
    // unique connection one click would then toggle the window twice.
    connect(trayIcon, &QSystemTrayIcon::activated, this, &GorvaneGUI::trayIconActivated, Qt::UniqueConnection);

    trayIconMenu->addAction(toggleHideAction);
    trayIconMenu->addSeparator();
    trayIconMenu->addAction(sendCoinsAction);
    trayIconMenu->addAction(receiveCoinsAction);
    trayIconMenu->addSeparator();
    trayIconMenu->addAction(signMessageAction);
    trayIconMenu->addAction(verifyMessageAction);
    trayIconMenu->addAction(bip38ToolAction);
    trayIconMenu->addSeparator();
    trayIconMenu->addAction(optionsAction);
    trayIconMenu->addSeparator();
    trayIconMenu->addAction(openInfoAction);
    trayIconMenu->addAction(openRPCConsoleAction);
    trayIconMenu->addAction(openNetworkAction);
    trayIconMenu->addAction(openPeersAction);
    trayIconMenu->addAction(openRepairAction);
    trayIconMenu->addSeparator();
    trayIconMenu->addAction(openConfEditorAction);
    trayIconMenu->addAction(openMNConfEditorAction);
    trayIconMenu->addAction(showBackupsAction);
    trayIconMenu->addAction(openBlockExplorerAction);
    trayIconMenu->addSeparator();
    trayIconMenu->addAction(quitAction);
}

// Called with a model once the node is ready to be shown, and with null before the model is
// deleted. A null clientModel is what makes showNormalIfMinimized(), setNumBlocks() and the
// dialogs return early.
void GorvaneGUI::attachClientModel(ClientModel* clientModelIn)
{
    clientModel = clientModelIn;
    if (!clientModel) {
        toggleHideAction->setEnabled(false);
        // Takes the entries out of the menu. The actions themselves belong to the window and
        // survive, so a later menu can hold them again.
        if (trayIconMenu) trayIconMenu->clear();
        // The tools window samples the model's traffic on a timer: it lets
        // go of the model too, which is deleted next.
        rpcConsole->attachClientModel(nullptr);
        return;
    }

    // A menu from an earlier model goes with its entries.
    delete trayIconMenu;
    // buildTrayMenu() returns early when there is no tray icon, so the pointer is reset here and
    // cannot be left at the deleted menu.
    trayIconMenu = nullptr;
    buildTrayMenu();

    // The first values are read only when their lock is free; otherwise the
    // model's next poll or connection report brings them.
    {
        TRY_LOCK(cs_vNodes, lockNodes);
        if (lockNodes) setNumConnections(clientModel->numConnections(ConnAll));
    }
    connect(clientModel, &ClientModel::numConnectionsChanged, this, &GorvaneGUI::setNumConnections);
    {
        TRY_LOCK(cs_main, lockMain);
        if (lockMain) setNumBlocks(clientModel->numBlocks());
    }
    connect(clientModel, &ClientModel::numBlocksChanged, this, &GorvaneGUI::setNumBlocks);

    // The model's signal has three arguments. The lambda lets the answer pointer take its default,
    // as nobody reads an answer on this path.
    connect(clientModel, &ClientModel::message, this,
            [this](const QString& title, const QString& text, unsigned int style) { message(title, text, style); });
    connect(clientModel, &ClientModel::showProgress, this, &GorvaneGUI::showProgress);

    rpcConsole->attachClientModel(clientModel);
    if (walletFrame) walletFrame->setClientModel(clientModel);

    unitDisplayControl->setOptionsModel(clientModel->optionsModel());
}

bool GorvaneGUI::registerWallet(const QString& name, WalletModel* walletModel)
{
    if (!walletFrame) return false;
    enableWalletActions(true);
    return walletFrame->addView(name, walletModel);
}

bool GorvaneGUI::selectWallet(const QString& name)
{
    if (!walletFrame) return false;
    return walletFrame->selectWallet(name);
}

void GorvaneGUI::dropAllWallets()
{
    if (!walletFrame) return;
    // Disabled before the views are removed, so that no wallet action is on offer without a view
    // to act on.
    enableWalletActions(false);
    walletFrame->removeAllViews();
}

void GorvaneGUI::enableWalletActions(bool enabled)
{
    for (QAction* action :
         {overviewAction, sendCoinsAction, receiveCoinsAction, historyAction, masternodeAction, encryptWalletAction,
          backupWalletAction, changePassphraseAction, signMessageAction, verifyMessageAction, multisigCreateAction,
          multisigSpendAction, multisigSignAction, bip38ToolAction, usedSendingAddressesAction,
          usedReceivingAddressesAction, openAction}) {
        // masternodeAction is null when its tab was off at start; the others in the list exist in
        // both modes.
        if (action) action->setEnabled(enabled);
    }
}

void GorvaneGUI::gotoOverviewPage()
{
    // Needed for calls that do not come from the tab itself. It unchecks the other tabs through
    // the group and, since setChecked() does not emit triggered(), does not call this method
    // again.
    overviewAction->setChecked(true);
    if (walletFrame) walletFrame->gotoOverviewPage();
}

void GorvaneGUI::gotoHistoryPage()
{
    historyAction->setChecked(true);
    if (walletFrame) walletFrame->gotoHistoryPage();
}

void GorvaneGUI::gotoBlockExplorerPage()
{
    if (walletFrame) walletFrame->gotoBlockExplorerPage();
}

void GorvaneGUI::gotoMasternodePage()
{
    // Asked again here, because the setting may have been turned off since the tab was made. The
    // tab then stays in the bar but opens nothing.
    if (!ShowMasternodesTab()) return;
    if (masternodeAction) masternodeAction->setChecked(true);
    if (walletFrame) walletFrame->gotoMasternodePage();
}

void GorvaneGUI::gotoReceiveCoinsPage()
{
    receiveCoinsAction->setChecked(true);
    if (walletFrame) walletFrame->gotoReceiveCoinsPage();
}

void GorvaneGUI::gotoSendCoinsPage(QString addr)
{
    sendCoinsAction->setChecked(true);
    if (walletFrame) walletFrame->gotoSendCoinsPage(addr);
}

void GorvaneGUI::gotoSignMessageTab(QString addr)
{
    if (walletFrame) walletFrame->gotoSignMessageTab(addr);
}

void GorvaneGUI::gotoVerifyMessageTab(QString addr)
{
    if (walletFrame) walletFrame->gotoVerifyMessageTab(addr);
}

void GorvaneGUI::gotoMultiSendDialog()
{
    // A click flips a checkable action before triggered() is emitted. Setting the tick here undoes
    // that on every second click, so it stays on once the dialog was opened.
    multiSendAction->setChecked(true);
    if (walletFrame) walletFrame->gotoMultiSendDialog();
}

void GorvaneGUI::gotoMultisigCreate()
{
    // The three multisignature actions make the same call and differ by the index: 0 for create, 1
    // for spend, 2 for sign.
    if (walletFrame) walletFrame->gotoMultisigDialog(0);
}

void GorvaneGUI::gotoMultisigSpend()
{
    if (walletFrame) walletFrame->gotoMultisigDialog(1);
}

void GorvaneGUI::gotoMultisigSign()
{
    if (walletFrame) walletFrame->gotoMultisigDialog(2);
}

void GorvaneGUI::gotoBip38Tool()
{
    if (walletFrame) walletFrame->gotoBip38Tool();
}

void GorvaneGUI::openClicked()
{
    OpenURIDialog dlg(this);
    // exec() gives 0 when the dialog is cancelled. The text is not parsed here: it goes out by the
    // same signal as a dropped URL, so both are handled in one place.
    if (dlg.exec()) Q_EMIT receivedURI(dlg.uriText());
}

void GorvaneGUI::optionsClicked()
{
    if (!clientModel || !clientModel->optionsModel()) return;
    OptionsDialog dlg(this, enableWallet);
    dlg.setModel(clientModel->optionsModel());
    dlg.exec();
}

void GorvaneGUI::aboutClicked()
{
    if (!clientModel) return;
    HelpMessageDialog dlg(this, true);
    dlg.exec();
}

void GorvaneGUI::showHelpMessageClicked()
{
    HelpMessageDialog* help = new HelpMessageDialog(this, false);
    // Shown without blocking, so it cannot live on the stack as the About dialog does; it deletes
    // itself when closed.
    help->setAttribute(Qt::WA_DeleteOnClose);
    help->show();
}

bool GorvaneGUI::handlePaymentRequest(const SendCoinsRecipient& recipient)
{
    // The wallet frame must accept the request first. If it refuses, neither the window nor the
    // current page changes, and the caller is told false.
    if (!walletFrame || !walletFrame->handlePaymentRequest(recipient)) return false;
    showNormalIfMinimized(false);
    gotoSendCoinsPage();
    return true;
}

void GorvaneGUI::handleRestart(QStringList args)
{
    // Once the node is stopping, a request to restart is ignored.
    if (!IsShutdownRequested()) Q_EMIT requestedRestart(args);
}

void GorvaneGUI::trayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Trigger is a plain click. The other reasons, such as the context menu request or a double
    // click, do nothing here.
    if (reason == QSystemTrayIcon::Trigger) showNormalIfMinimized(true);
}

// Acts on the first case that fits: a hidden window is shown, a minimized one restored, an
// obscured one raised. A window that is already in front is hidden if fToggleHidden is set and
// otherwise left alone. Callers that must bring the window up therefore pass false.
void GorvaneGUI::showNormalIfMinimized(bool fToggleHidden)
{
    if (!clientModel) return;
    if (isHidden()) {
        show();
        activateWindow();
    } else if (isMinimized()) {
        showNormal();
        activateWindow();
    } else if (GUIUtil::isWidgetObscured(this)) {
        raise();
        activateWindow();
    } else if (fToggleHidden) {
        hide();
    }
}

void GorvaneGUI::toggleHidden() { showNormalIfMinimized(true); }

void GorvaneGUI::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange) return;
    if (!clientModel || !clientModel->optionsModel() || !clientModel->optionsModel()->minimizeToTray()) return;
    const QWindowStateChangeEvent* wsevt = static_cast<QWindowStateChangeEvent*>(e);
    // True only for the change into the minimized state. If the window was minimized before, or is
    // being restored, nothing happens here.
    if (!(wsevt->oldState() & Qt::WindowMinimized) && isMinimized()) {
        // The zero timer puts the hiding off until the event loop runs again, when the state
        // change has been dealt with.
        QTimer::singleShot(0, this, &QWidget::hide);
        e->ignore();
    }
}

void GorvaneGUI::closeEvent(QCloseEvent* event)
{
    // With minimize-on-close set, or with no model attached, the window just closes and this
    // method asks for no quit.
    if (clientModel && clientModel->optionsModel() && !clientModel->optionsModel()->minimizeOnClose())
        QApplication::quit();
    QMainWindow::closeEvent(event);
}

void GorvaneGUI::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void GorvaneGUI::dropEvent(QDropEvent* event)
{
    if (event->mimeData()->hasUrls()) {
        // Each URL goes out in a signal of its own, so dropping three gives three calls of the
        // receiver.
        for (const QUrl& uri : event->mimeData()->urls())
            Q_EMIT receivedURI(uri.toString());
    }
    event->acceptProposedAction();
}

// Returning true swallows the event. When chain and masternodes are both synchronized,
// showBlockStatus() hides the label and the bar, and from then on status tips appear.
bool GorvaneGUI::eventFilter(QObject* object, QEvent* event)
{
    // Action status tips would overwrite the progress display.
    if (event->type() == QEvent::StatusTip && (progressBarLabel->isVisible() || progressBar->isVisible()))
        return true;
    return QMainWindow::eventFilter(object, event);
}

void GorvaneGUI::setNumConnections(int count)
{
    QString icon;
    // Steps of three: 1 to 3 connections give connect_1, 5 give connect_2, 9 give connect_3, and
    // 10 or more the full icon.
    switch (count) {
    case 0: icon = ":/icons/connect_0"; break;
    case 1: case 2: case 3: icon = ":/icons/connect_1"; break;
    case 4: case 5: case 6: icon = ":/icons/connect_2"; break;
    case 7: case 8: case 9: icon = ":/icons/connect_3"; break;
    default: icon = ":/icons/connect_4"; break;
    }
    labelConnectionsIcon->setIcon(QIcon(StatusPixmap(icon)));
    labelConnectionsIcon->setToolTip(tr("%n active connection(s) to KLQCOIN network", "", count));
}

// Returns a reference to a member that works as a cache: where a lock is busy, the fields it
// guards keep the values of the last successful read. Needs clientModel to be set, which
// setNumBlocks() checks first.
const GorvaneGUI::BlockStatus& GorvaneGUI::readBlockStatus()
{
    // Only tried: a node thread may hold these locks for long, or while it
    // waits for the user to answer one of its messages. The client model's
    // getters then take them again without waiting, as they are recursive.
    {
        TRY_LOCK(cs_main, lockMain);
        if (lockMain) {
            lastBlockDate = clientModel->lastBlockDate();
            lastBlockStatus.verificationProgress = clientModel->verificationProgress();
        }
    }
    {
        TRY_LOCK(cs_vNodes, lockNodes);
        if (lockNodes) lastBlockStatus.blockSource = clientModel->blockSource();
    }
    // Worked out from the cached date at each call, so the lag goes on growing with the clock even
    // while cs_main is busy. Until a first valid date has been read the old value stays.
    if (lastBlockDate.isValid()) lastBlockStatus.nSecsBehind = lastBlockDate.secsTo(QDateTime::currentDateTime());

    lastBlockStatus.fBlockchainSynced = masternodeSync.IsBlockchainSynced();
    lastBlockStatus.fMasternodesSynced = masternodeSync.IsSynced();
    lastBlockStatus.nSyncStage = masternodeSync.RequestedMasternodeAssets;
    {
        TRY_LOCK(masternodeSync.cs_sync, lockSync);
        if (lockSync) lastBlockStatus.nSyncAttempt = masternodeSync.RequestedMasternodeAttempt;
    }
    lastBlockStatus.strSyncStageText = QString::fromStdString(masternodeSync.GetStageText());
    return lastBlockStatus;
}

void GorvaneGUI::setNumBlocks(int count)
{
    if (!clientModel) return;
    showBlockStatus(count, readBlockStatus());
}

// The unit changes at two of the next larger one, so the number stays telling: 25 hours show as
// "25 hour(s)", 13 days as "13 day(s)", 14 days as "2 week(s)". For 400 days, 34560000 s less one
// year leaves 3003048 s, which gives "1 year(s) and 4 week(s)". Less than an hour shows as 0
// hours.
QString GorvaneGUI::timeBehindText(qint64 nSecs)
{
    if (nSecs < 2 * DAY_IN_SECONDS) return tr("%n hour(s)", "", nSecs / HOUR_IN_SECONDS);
    if (nSecs < 2 * WEEK_IN_SECONDS) return tr("%n day(s)", "", nSecs / DAY_IN_SECONDS);
    if (nSecs < YEAR_IN_SECONDS) return tr("%n week(s)", "", nSecs / WEEK_IN_SECONDS);
    const qint64 years = nSecs / YEAR_IN_SECONDS;
    const qint64 remainder = nSecs % YEAR_IN_SECONDS;
    return tr("%1 and %2").arg(tr("%n year(s)", "", years)).arg(tr("%n week(s)", "", remainder / WEEK_IN_SECONDS));
}

void GorvaneGUI::showSpinnerFrame()
{
    // The frame is padded to three digits, so frame 7 loads spinner-007. Each call shows one frame
    // and moves on by one; after 34 comes 0. No timer drives it, so the spinner turns only as
    // block updates arrive.
    labelBlocksIcon->setPixmap(StatusPixmap(QString(":/movies/spinner-%1").arg(spinnerFrame, 3, 10, QChar('0'))));
    spinnerFrame = (spinnerFrame + 1) % SPINNER_FRAMES;
}

void GorvaneGUI::showBlockStatus(int count, const BlockStatus& status)
{
    // A temporary message would cover the label and the bar that are updated below.
    statusBar()->clearMessage();

    switch (status.blockSource) {
    case SourceNetwork: progressBarLabel->setText(tr("Synchronizing with network...")); break;
    case SourceImporting: progressBarLabel->setText(tr("Importing blocks from disk...")); break;
    case SourceReindexing: progressBarLabel->setText(tr("Reindexing blocks on disk...")); break;
    default: progressBarLabel->setText(tr("No block source available...")); break;
    }

    const int secs = static_cast<int>(status.nSecsBehind);
    QString tooltip = tr("Processed %n blocks of transaction history.", "", count);

    if (status.fBlockchainSynced) {
        // The tooltip grows from the inside out: it starts with the block count, and each state
        // puts its own line in front.
        tooltip = tr("Up to date") + QString(".<br>") + tooltip;
        if (status.fMasternodesSynced) {
            progressBarLabel->setVisible(false);
            progressBar->setVisible(false);
            labelBlocksIcon->setPixmap(StatusPixmap(":/icons/synced"));
        } else {
            showSpinnerFrame();
            if (walletFrame) walletFrame->setOutOfSync(false);
            // Counts as 1 for the first attempt and 2 for all later ones, so that each stage takes
            // two steps of the bar.
            const int nAttempt = std::min(status.nSyncAttempt + 1, 2);
            // Four stages of two steps. Stage 1 at its first attempt gives 1 + 0 = 1, stage 3
            // gives 1 + 4 = 5, and stage 4 at a later attempt gives 2 + 6 = 8, the full bar.
            progressBar->setMaximum(8);
            progressBar->setFormat(tr("Synchronizing additional data: %p%"));
            // Outside 0..8 (a failed sync, or the stage before the first)
            // the bar keeps its value.
            progressBar->setValue(nAttempt + (status.nSyncStage - 1) * 2);
        }
        progressBarLabel->setText(status.strSyncStageText);
        tooltip = status.strSyncStageText + QString("<br>") + tooltip;
    } else {
        const QString timeBehind = timeBehindText(secs);

        progressBarLabel->setVisible(true);
        progressBar->setFormat(tr("%1 behind. Scanning block %2").arg(timeBehind).arg(count));
        // Must come before setValue(), which ignores a value outside the range: the maximum may
        // still be the 8 of the masternode stage.
        progressBar->setMaximum(CHAIN_PROGRESS_STEPS);
        // Adding 0.5 rounds to the nearest step instead of cutting off. A progress of 0.25 gives
        // 250000000.
        progressBar->setValue(static_cast<int>(status.verificationProgress * CHAIN_PROGRESS_STEPS + 0.5));
        progressBar->setVisible(true);

        tooltip = tr("Catching up...") + QString("<br>") + tooltip;
        // The spinner moves only when the count has changed, so a repeated update with the same
        // block leaves it still.
        if (count != prevBlocks) showSpinnerFrame();
        prevBlocks = count;

        if (walletFrame) walletFrame->setOutOfSync(true);

        tooltip += QString("<br>");
        tooltip += tr("Last received block was generated %1 ago.").arg(timeBehind);
        tooltip += QString("<br>");
        tooltip += tr("Transactions after this will not yet be visible.");
    }

    // Keeps Qt from wrapping the lines; the breaks are the ones put in above.
    tooltip = QString("<nobr>") + tooltip + QString("</nobr>");
    labelBlocksIcon->setToolTip(tooltip);
    progressBarLabel->setToolTip(tooltip);
    progressBar->setToolTip(tooltip);
}

// What a message looks like, worked out once for both ways of showing it: the box uses boxIcon and
// buttons, the notification notifyIcon, and the title serves both. The two icons express the same
// severity in the types of the two classes.
struct GorvaneGUI::MessageLook {
    QString title;
    QMessageBox::Icon boxIcon;
    Notificator::Class notifyIcon;
    QMessageBox::StandardButtons buttons;
};

GorvaneGUI::MessageLook GorvaneGUI::messageLook(const QString& title, unsigned int style)
{
    QString strTitle = tr("KLQCOIN");
    QString msgType;
    if (!title.isEmpty()) {
        msgType = title;
    } else {
        // Compares the whole value, not single bits. A style that combines its icon with other
        // buttons matches no case, and the title is then the plain "KLQCOIN". MB_ERROR with an
        // empty title gives "KLQCOIN - Error".
        switch (style) {
        case CUIInterface::MB_ERROR: msgType = tr("Error"); break;
        case CUIInterface::MB_WARNING: msgType = tr("Warning"); break;
        case CUIInterface::MB_INFORMATION: msgType = tr("Information"); break;
        default: break;
        }
    }
    if (!msgType.isEmpty()) strTitle += " - " + msgType;

    QMessageBox::Icon nMBoxIcon = QMessageBox::Information;
    Notificator::Class nNotifyIcon = Notificator::Information;
    // Tested by bit, unlike the title, so a style with unusual buttons still gets its icon. Error
    // wins if both bits are set.
    if (style & CUIInterface::MB_ICON_ERROR) {
        nMBoxIcon = QMessageBox::Critical;
        nNotifyIcon = Notificator::Critical;
    } else if (style & CUIInterface::MB_ICON_WARNING) {
        nMBoxIcon = QMessageBox::Warning;
        nNotifyIcon = Notificator::Warning;
    }
    // The button bits are handed to Qt as they are, so the node's button flags must keep the
    // numeric values of QMessageBox::StandardButton.
    QMessageBox::StandardButtons buttons(style & CUIInterface::MB_BTN_MASK);
    if (!buttons) buttons = QMessageBox::Ok;
    return MessageLook{strTitle, nMBoxIcon, nNotifyIcon, buttons};
}

// Leaves out boxes that are already deleted, whose guarded pointers are null, and those that are
// finished but still in the list.
QList<QMessageBox*> GorvaneGUI::openMessageBoxes() const
{
    QList<QMessageBox*> open;
    for (const QPointer<QMessageBox>& box : messageBoxes)
        if (box && box->isVisible()) open.append(box);
    return open;
}

// Two messages count as the same if title and text agree; icon and buttons are not compared.
QMessageBox* GorvaneGUI::openMessageBox(const QString& title, const QString& text) const
{
    for (QMessageBox* box : openMessageBoxes())
        if (box->windowTitle() == title && box->text() == text) return box;
    return nullptr;
}

// Waits for a box that somebody else opened and returns its result, while a nested loop keeps the
// GUI running. The box must still be open, otherwise no signal would end the loop. The guard tells
// afterwards whether the box was deleted meanwhile.
int GorvaneGUI::waitForBox(QMessageBox* box)
{
    QPointer<QMessageBox> guard(box);
    int nResult = 0;
    // Connected before the loop runs: the box cannot close in between.
    QEventLoop loop;
    // The loop is the context object, so the connection ends with it and the lambda cannot use the
    // local variables after this method has returned.
    connect(box, &QDialog::finished, &loop, [&](int r) {
        nResult = r;
        loop.quit();
    });
    // Covers a box that is deleted without finishing; the result is then 0, which message() takes
    // as a no.
    connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
    // A box closed from its title bar sets its result after it finished.
    return guard ? guard->result() : nResult;
}

void GorvaneGUI::message(const QString& title, const QString& message, unsigned int style, bool* ret)
{
    const MessageLook look = messageLook(title, style);
    if (style & CUIInterface::MB_MODAL) {
        // 0 is no button's value, so the paths below that open no box answer false.
        int r = 0;
        if (fMessagesClosed) {
            // The program is told to end: nobody is left to answer.
        } else if (look.buttons != QMessageBox::Ok && IsShutdownRequested()) {
            // A question once the node is stopping: the answer can only be
            // no, and a box raised after the window's loop ended would wait
            // in the shutdown's loop for someone to close it.
        } else if (QMessageBox* same = openMessageBox(look.title, message)) {
            // The same error again (another thread met it too): its box is
            // up already, and closing it answers both.
            r = waitForBox(same);
        } else {
            // The box is a child of this window, so the window is brought up first. Passing false
            // keeps a window already in front from being hidden.
            showNormalIfMinimized(false);
            QMessageBox mBox(look.boxIcon, look.title, message, look.buttons, this);
            // The list holds a guarded pointer, so a box on the stack can be entered. Messages
            // that arrive during exec() find it there, and closeMessages() can end it. It turns
            // null when the box is destroyed at the end of this block.
            messageBoxes.append(&mBox);
            r = mBox.exec();
        }
        // Drops the entries of boxes that are gone, including the one just destroyed.
        messageBoxes.removeAll(nullptr);
        // Only the OK button counts as a yes. Any other button, or closing the box, gives false.
        if (ret) *ret = r == QMessageBox::Ok;
    } else {
        notificator->notify(look.notifyIcon, look.title, message, QIcon(), 10000);
    }
}

// Returns as soon as the box is shown; the thread that raised the message did not wait. If the
// same message is already up, no second box is opened.
void GorvaneGUI::detachedMessage(const QString& title, const QString& message, unsigned int style)
{
    const MessageLook look = messageLook(title, style);
    if (fMessagesClosed || openMessageBox(look.title, message)) return;
    // No parent and no loop of its own: neither the hiding of this window
    // at the shutdown nor the end of the event loop takes it away.
    QMessageBox* box = new QMessageBox(look.boxIcon, look.title, message, look.buttons);
    // With no parent, the box has to free itself when closed. The guarded pointer in messageBoxes
    // then turns null and is removed by a later call.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
    messageBoxes.removeAll(nullptr);
    messageBoxes.append(box);
}

void GorvaneGUI::waitForDetachedMessages()
{
    // Boxes still on their way from the node's threads.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // The list is read afresh on each pass, so a box that opens while another is being waited for
    // is waited for too. closeMessages() ends the loop by setting the flag.
    while (!fMessagesClosed) {
        const QList<QMessageBox*> open = openMessageBoxes();
        if (open.isEmpty()) break;
        waitForBox(open.first());
    }
}

void GorvaneGUI::closeMessages()
{
    // Set before the boxes are closed, so that a message arriving while they finish opens no new
    // one. Finishing with 0 answers every open question with no.
    fMessagesClosed = true;
    // Each box's loop, and each wait for one, ends as the box finishes.
    for (QMessageBox* box : openMessageBoxes())
        box->done(0);
}

// Called by the constructor and then by its timer. When there is no wallet, fMultiSend keeps the
// value it had.
void GorvaneGUI::setStakingStatus()
{
    // Plain reads of single values, as often as the poll runs.
    if (pwalletMain) fMultiSend = pwalletMain->fMultiSendOnStake || pwalletMain->fMultiSendOnMasternodeReward;
    labelStakingIcon->show();
    const QString strMultiSend = fMultiSend ? tr("Active") : tr("Not Active");
    if (nLastStakeSearchInterval != 0) {
        labelStakingIcon->setPixmap(StatusPixmap(":/icons/staking_active"));
        labelStakingIcon->setToolTip(tr("Staking is active\n MultiSend: %1").arg(strMultiSend));
    } else {
        labelStakingIcon->setPixmap(StatusPixmap(":/icons/staking_inactive"));
        labelStakingIcon->setToolTip(tr("Staking is not active\n MultiSend: %1").arg(strMultiSend));
    }
}

void GorvaneGUI::setEncryptionStatus(int status)
{
    // 0 unencrypted, 1 locked, 2 unlocked, 3 unlocked for staking only.
    switch (status) {
    // The one state that returns on its own. The encrypted states leave the switch by break and
    // share the lines after it.
    case 0:
        labelEncryptionIcon->hide();
        encryptWalletAction->setChecked(false);
        encryptWalletAction->setEnabled(true);
        changePassphraseAction->setEnabled(false);
        unlockWalletAction->setVisible(false);
        lockWalletAction->setVisible(false);
        return;
    case 1:
        labelEncryptionIcon->setIcon(QIcon(StatusPixmap(":/icons/lock_closed")));
        labelEncryptionIcon->setToolTip(tr("Wallet is <b>encrypted</b> and currently <b>locked</b>"));
        unlockWalletAction->setVisible(true);
        lockWalletAction->setVisible(false);
        break;
    case 2:
        labelEncryptionIcon->setIcon(QIcon(StatusPixmap(":/icons/lock_open")));
        labelEncryptionIcon->setToolTip(tr("Wallet is <b>encrypted</b> and currently <b>unlocked</b>"));
        unlockWalletAction->setVisible(false);
        lockWalletAction->setVisible(true);
        break;
    // Both entries are offered: the wallet can be unlocked fully from here, or locked again.
    case 3:
        labelEncryptionIcon->setIcon(QIcon(StatusPixmap(":/icons/lock_open")));
        labelEncryptionIcon->setToolTip(
            tr("Wallet is <b>encrypted</b> and currently <b>unlocked</b> for anonimization and staking only"));
        unlockWalletAction->setVisible(true);
        lockWalletAction->setVisible(true);
        break;
    default:
        // An unknown status leaves the icon and the actions as they were.
        return;
    }
    // Common to the three encrypted states: a wallet cannot be encrypted a second time, so that
    // action is ticked and disabled, while its passphrase can now be changed.
    labelEncryptionIcon->show();
    encryptWalletAction->setChecked(true);
    encryptWalletAction->setEnabled(false);
    changePassphraseAction->setEnabled(true);
}

void GorvaneGUI::incomingTransaction(const QString& date, int unit, const CAmount& amount, const QString& type,
                                     const QString& address)
{
    // Returns before the MultiSend flag is read, so a flag that is pending stays set while
    // notifications are off.
    if (fDisableSystemNotifications) return;
    const QString msg = tr("Date: %1\nAmount: %2\nType: %3\nAddress: %4\n")
                            .arg(date)
                            .arg(GorvaneUnits::formatAmountWithUnit(unit, amount, true, GorvaneUnits::SeparatorsIfLong))
                            .arg(type)
                            .arg(address);
    // Read and cleared in one step: a MultiSend that sets the flag meanwhile
    // is told with the next notice, not lost.
    const bool fMultiSendPending = pwalletMain && pwalletMain->fMultiSendNotifyPending.exchange(false);
    QString title;
    // The sign decides: an amount of zero or more counts as incoming, a negative one as sent.
    // messageLook() puts the program name in front, as in "KLQCOIN - Incoming transaction".
    if (amount >= 0)
        title = tr("Incoming transaction");
    else if (fMultiSendPending)
        title = tr("Sent MultiSend transaction");
    else
        title = tr("Sent transaction");
    message(title, msg, CUIInterface::MB_INFORMATION);
}

void GorvaneGUI::showProgress(const QString& title, int nProgress)
{
    GUIUtil::updateProgressDialog(progressDialog, title, nProgress);
}

void GorvaneGUI::detectShutdown()
{
    // Tests a flag, so it takes effect at the first call after the shutdown was requested; earlier
    // calls do nothing.
    if (IsShutdownRequested()) {
        if (rpcConsole) rpcConsole->hide();
        qApp->quit();
    }
}

void GorvaneGUI::connectNodeSignals()
{
    // The pointer argument of the message slot crosses threads with the
    // queued calls.
    qRegisterMetaType<bool*>("bool*");
    // Set before the connection is made, so the handler cannot run without a window, and no lock
    // is needed yet.
    messageTarget->window = this;
    // The handler captures this shared pointer and not the window. A call still running in a node
    // thread while the window is destroyed thus has a valid mutex to lock and finds a null pointer
    // behind it.
    const std::shared_ptr<NodeMessageTarget> target = messageTarget;
    messageBoxConnection = uiSignals.ShowMessageBox.connect(
        [target](const std::string& message, const std::string& caption, unsigned int style) {
            return NotifyMessageBox(target, message, caption, style);
        });
}

void GorvaneGUI::disconnectNodeSignals()
{
    // Disconnecting keeps new messages out, but a handler may already be running in another
    // thread. Taking the mutex waits until it has posted; one that comes later sees the cleared
    // pointer and returns false.
    messageBoxConnection.disconnect();
    std::lock_guard<std::mutex> lock(messageTarget->mutex);
    messageTarget->window.clear();
}
