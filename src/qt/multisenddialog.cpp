#include "qt/multisenddialog.h"

#include <QLabel>
#include <QVBoxLayout>

MultiSendDialog::MultiSendDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("MultiSend"));
    QVBoxLayout* layout = new QVBoxLayout(this);
    QLabel* label = new QLabel(tr("MultiSend settings are not available in this version."), this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
}

void MultiSendDialog::setModel(WalletModel* modelIn) { model = modelIn; }
