#include "qt/gorvanegui.h"

#include "qt/blockexplorer.h"
#include "qt/networkappearance.h"
#include "qt/rpcconsole.h"
#include "qt/sendcoinsrecipient.h"
#include "qt/walletframe.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>

struct NodeMessageTarget {
};

const QString GorvaneGUI::DEFAULT_WALLET = "~Default";

GorvaneGUI::GorvaneGUI(const NetworkAppearance* networkAppearance, QWidget* parent)
    : QMainWindow(parent), enableWallet(true)
{
    setWindowTitle(QString("KLQ Coin - Wallet ") + networkAppearance->titleSuffix());
    rpcConsole = new RPCConsole(this);
    walletFrame = new WalletFrame(this);
    setCentralWidget(walletFrame);
}

GorvaneGUI::~GorvaneGUI() = default;

void GorvaneGUI::attachClientModel(ClientModel* clientModelIn) { clientModel = clientModelIn; }
bool GorvaneGUI::registerWallet(const QString& name, WalletModel* walletModel)
{
    return walletFrame && walletFrame->addView(name, walletModel);
}
bool GorvaneGUI::selectWallet(const QString& name) { return walletFrame && walletFrame->selectWallet(name); }
void GorvaneGUI::dropAllWallets() {}
QString GorvaneGUI::timeBehindText(qint64 nSecs) { return QString::number(nSecs); }
void GorvaneGUI::showBlockStatus(int count, const BlockStatus& status) { Q_UNUSED(count); Q_UNUSED(status); }
void GorvaneGUI::changeEvent(QEvent* e) { QMainWindow::changeEvent(e); }
void GorvaneGUI::closeEvent(QCloseEvent* event) { QMainWindow::closeEvent(event); }
void GorvaneGUI::dragEnterEvent(QDragEnterEvent* event) { Q_UNUSED(event); }
void GorvaneGUI::dropEvent(QDropEvent* event) { Q_UNUSED(event); }
bool GorvaneGUI::eventFilter(QObject* object, QEvent* event) { return QMainWindow::eventFilter(object, event); }
void GorvaneGUI::setNumConnections(int count) { Q_UNUSED(count); }
void GorvaneGUI::setNumBlocks(int count) { Q_UNUSED(count); }
void GorvaneGUI::handleRestart(QStringList args) { Q_UNUSED(args); }
void GorvaneGUI::message(const QString& title, const QString& message, unsigned int style, bool* ret)
{
    Q_UNUSED(title); Q_UNUSED(message); Q_UNUSED(style); Q_UNUSED(ret);
}
void GorvaneGUI::setStakingStatus() {}
void GorvaneGUI::setEncryptionStatus(int status) { Q_UNUSED(status); }
bool GorvaneGUI::handlePaymentRequest(const SendCoinsRecipient& recipient) { Q_UNUSED(recipient); return false; }
void GorvaneGUI::incomingTransaction(const QString&, int, const CAmount&, const QString&, const QString&) {}
void GorvaneGUI::gotoOverviewPage() {}
void GorvaneGUI::gotoHistoryPage() {}
void GorvaneGUI::gotoBlockExplorerPage() {}
void GorvaneGUI::gotoMasternodePage() {}
void GorvaneGUI::gotoReceiveCoinsPage() {}
void GorvaneGUI::gotoSendCoinsPage(QString) {}
void GorvaneGUI::gotoSignMessageTab(QString) {}
void GorvaneGUI::gotoVerifyMessageTab(QString) {}
void GorvaneGUI::gotoMultiSendDialog() {}
void GorvaneGUI::gotoMultisigCreate() {}
void GorvaneGUI::gotoMultisigSpend() {}
void GorvaneGUI::gotoMultisigSign() {}
void GorvaneGUI::gotoBip38Tool() {}
void GorvaneGUI::openClicked() {}
void GorvaneGUI::optionsClicked() {}
void GorvaneGUI::aboutClicked() {}
void GorvaneGUI::showHelpMessageClicked() {}
void GorvaneGUI::trayIconActivated(QSystemTrayIcon::ActivationReason) {}
void GorvaneGUI::showNormalIfMinimized(bool) {}
void GorvaneGUI::toggleHidden() {}
void GorvaneGUI::detectShutdown() {}
void GorvaneGUI::showProgress(const QString&, int) {}
void GorvaneGUI::createActions(const NetworkAppearance*) {}
void GorvaneGUI::createMenuBar() {}
void GorvaneGUI::createToolBars() {}
void GorvaneGUI::createTrayIcon(const NetworkAppearance*) {}
void GorvaneGUI::createStatusBar() {}
void GorvaneGUI::buildTrayMenu() {}
void GorvaneGUI::enableWalletActions(bool) {}
void GorvaneGUI::connectNodeSignals() {}
void GorvaneGUI::disconnectNodeSignals() {}
const GorvaneGUI::BlockStatus& GorvaneGUI::readBlockStatus() { return lastBlockStatus; }
void GorvaneGUI::showSpinnerFrame() {}
