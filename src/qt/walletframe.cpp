/*
 * Keeps the wallet views in two places at once: a map that finds them by name and a stack that
 * decides which one is visible. setClientModel has to come before addView, which refuses to build
 * a view without a client model, and selectWallet then brings the view to the front. Page changes
 * and the sync warning go to every view in the map, while payment requests, tools and wallet
 * actions go to the visible view alone and do nothing while the no-wallet page is showing.
 */
#include "qt/walletframe.h"

#include "qt/gorvanegui.h"
#include "qt/sendcoinsrecipient.h"
#include "qt/walletview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>

WalletFrame::WalletFrame(GorvaneGUI* gui) : QFrame(gui), mainWindow(gui)
{
    QHBoxLayout* layout = new QHBoxLayout(this);
    setContentsMargins(0, 0, 0, 0);
    layout->setContentsMargins(0, 0, 0, 0);
    viewStack = new QStackedWidget(this);
    layout->addWidget(viewStack);

    QLabel* noWallet = new QLabel(tr("No wallet has been loaded."));
    noWallet->setAlignment(Qt::AlignCenter);
    // Added first and not entered in the map, so this page stays in the stack when every wallet
    // view has been removed.
    viewStack->addWidget(noWallet);
}

WalletFrame::~WalletFrame() = default;

void WalletFrame::setClientModel(ClientModel* clientModelIn) { clientModel = clientModelIn; }

bool WalletFrame::addView(const QString& name, WalletModel* walletModel)
{
    // The name is checked before anything is built: inserting a name twice would overwrite the map
    // entry and leave the first view in the stack with no way to reach it by name.
    if (!mainWindow || !clientModel || !walletModel || viewsByName.contains(name)) return false;

    WalletView* view = new WalletView(this);
    view->setGorvaneGUI(mainWindow);
    view->setClientModel(clientModel);
    view->setWalletModel(walletModel);
    // A view added after the last setOutOfSync call has missed it, so it starts from the
    // remembered flag.
    view->showOutOfSyncWarning(outOfSync);
    view->gotoOverviewPage();

    viewStack->addWidget(view);
    viewsByName.insert(name, view);
    connect(view, &WalletView::showNormalIfMinimized, mainWindow, [this] { mainWindow->showNormalIfMinimized(); });
    return true;
}

bool WalletFrame::selectWallet(const QString& name)
{
    WalletView* view = viewsByName.value(name, nullptr);
    if (!view) return false;
    viewStack->setCurrentWidget(view);
    view->updateEncryptionStatus();
    return true;
}

bool WalletFrame::removeWallet(const QString& name)
{
    // take looks the view up and drops its map entry in one step, so later broadcasts no longer
    // reach it.
    WalletView* view = viewsByName.take(name);
    if (!view) return false;
    viewStack->removeWidget(view);
    return true;
}

void WalletFrame::removeAllViews()
{
    for (WalletView* view : viewsByName)
        viewStack->removeWidget(view);
    viewsByName.clear();
}

bool WalletFrame::handlePaymentRequest(const SendCoinsRecipient& recipient)
{
    WalletView* view = currentView();
    return view && view->handlePaymentRequest(recipient);
}

void WalletFrame::setOutOfSync(bool fOutOfSync)
{
    outOfSync = fOutOfSync;
    for (WalletView* view : viewsByName)
        view->showOutOfSyncWarning(fOutOfSync);
}

// The cast yields null for the no-wallet label, which is how the forwarding methods below notice
// that there is no wallet to act on.
WalletView* WalletFrame::currentView() const { return qobject_cast<WalletView*>(viewStack->currentWidget()); }

void WalletFrame::gotoOverviewPage()
{
    // Views in the background turn to the page too, so selecting another wallet shows the same
    // page.
    for (WalletView* view : viewsByName)
        view->gotoOverviewPage();
}

void WalletFrame::gotoHistoryPage()
{
    for (WalletView* view : viewsByName)
        view->gotoHistoryPage();
}

void WalletFrame::gotoMasternodePage()
{
    for (WalletView* view : viewsByName)
        view->gotoMasternodePage();
}

void WalletFrame::gotoReceiveCoinsPage()
{
    for (WalletView* view : viewsByName)
        view->gotoReceiveCoinsPage();
}

void WalletFrame::gotoSendCoinsPage(QString addr)
{
    for (WalletView* view : viewsByName)
        view->gotoSendCoinsPage(addr);
}

void WalletFrame::gotoBlockExplorerPage()
{
    for (WalletView* view : viewsByName)
        view->gotoBlockExplorerPage();
}

void WalletFrame::gotoSignMessageTab(QString addr)
{
    if (WalletView* view = currentView()) view->gotoSignMessageTab(addr);
}

void WalletFrame::gotoVerifyMessageTab(QString addr)
{
    if (WalletView* view = currentView()) view->gotoVerifyMessageTab(addr);
}

void WalletFrame::gotoMultiSendDialog()
{
    if (WalletView* view = currentView()) view->gotoMultiSendDialog();
}

void WalletFrame::gotoMultisigDialog(int index)
{
    if (WalletView* view = currentView()) view->gotoMultisigDialog(index);
}

void WalletFrame::gotoBip38Tool()
{
    if (WalletView* view = currentView()) view->gotoBip38Tool();
}

void WalletFrame::encryptWallet(bool status)
{
    if (WalletView* view = currentView()) view->encryptWallet(status);
}

void WalletFrame::backupWallet()
{
    if (WalletView* view = currentView()) view->backupWallet();
}

void WalletFrame::changePassphrase()
{
    if (WalletView* view = currentView()) view->changePassphrase();
}

void WalletFrame::unlockWallet()
{
    if (WalletView* view = currentView()) view->unlockWallet();
}

void WalletFrame::lockWallet()
{
    if (WalletView* view = currentView()) view->lockWallet();
}

void WalletFrame::toggleLockWallet()
{
    if (WalletView* view = currentView()) view->toggleLockWallet();
}

void WalletFrame::usedSendingAddresses()
{
    if (WalletView* view = currentView()) view->usedSendingAddresses();
}

void WalletFrame::usedReceivingAddresses()
{
    if (WalletView* view = currentView()) view->usedReceivingAddresses();
}
