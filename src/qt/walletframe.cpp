#include "qt/walletframe.h"

#include "qt/gorvanegui.h"
#include "qt/sendcoinsrecipient.h"

#include <QHBoxLayout>
#include <QLabel>

WalletFrame::WalletFrame(GorvaneGUI* guiIn) : QFrame(guiIn), gui(guiIn)
{
    QHBoxLayout* layout = new QHBoxLayout(this);
    setContentsMargins(0, 0, 0, 0);
    noWallet = new QLabel(tr("No wallet has been loaded."), this);
    noWallet->setAlignment(Qt::AlignCenter);
    layout->addWidget(noWallet);
}

WalletFrame::~WalletFrame() = default;

void WalletFrame::setClientModel(ClientModel* clientModelIn) { clientModel = clientModelIn; }

bool WalletFrame::addView(const QString& name, WalletModel* walletModel)
{
    Q_UNUSED(name);
    Q_UNUSED(walletModel);
    // No wallet view exists in this version, so no view is ever added.
    return false;
}

bool WalletFrame::selectWallet(const QString& name)
{
    Q_UNUSED(name);
    return false;
}

void WalletFrame::removeAllViews() {}

bool WalletFrame::handlePaymentRequest(const SendCoinsRecipient& recipient)
{
    Q_UNUSED(recipient);
    return false;
}

void WalletFrame::setOutOfSync(bool fOutOfSync) { Q_UNUSED(fOutOfSync); }

void WalletFrame::gotoOverviewPage() {}
void WalletFrame::gotoHistoryPage() {}
void WalletFrame::gotoMasternodePage() {}
void WalletFrame::gotoBlockExplorerPage() {}
void WalletFrame::gotoReceiveCoinsPage() {}
void WalletFrame::gotoSendCoinsPage(QString addr) { Q_UNUSED(addr); }
void WalletFrame::gotoSignMessageTab(QString addr) { Q_UNUSED(addr); }
void WalletFrame::gotoVerifyMessageTab(QString addr) { Q_UNUSED(addr); }
void WalletFrame::gotoMultiSendDialog() {}
void WalletFrame::gotoMultisigDialog(int index) { Q_UNUSED(index); }
void WalletFrame::gotoBip38Tool() {}
void WalletFrame::encryptWallet(bool status) { Q_UNUSED(status); }
void WalletFrame::backupWallet() {}
void WalletFrame::changePassphrase() {}
void WalletFrame::unlockWallet() {}
void WalletFrame::lockWallet() {}
void WalletFrame::toggleLockWallet() {}
void WalletFrame::usedSendingAddresses() {}
void WalletFrame::usedReceivingAddresses() {}
