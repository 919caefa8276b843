#include "qt/sendcoinsdialog.h"

#include <QLabel>
#include <QVBoxLayout>

SendCoinsDialog::SendCoinsDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Send Coins"));
    QVBoxLayout* layout = new QVBoxLayout(this);
    QLabel* label = new QLabel(tr("Sending coins is not available in this version."), this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
}

void SendCoinsDialog::setClientModel(ClientModel* clientModelIn) { clientModel = clientModelIn; }

void SendCoinsDialog::setModel(WalletModel* modelIn) { model = modelIn; }

void SendCoinsDialog::prefillAddress(const QString& address) { Q_UNUSED(address); }

bool SendCoinsDialog::acceptPaymentRequest(const SendCoinsRecipient& recipient)
{
    Q_UNUSED(recipient);
    return false;
}
