#include "qt/multisigdialog.h"

#include <QLabel>
#include <QVBoxLayout>

MultisigDialog::MultisigDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Multisignature Address Interactions"));
    QVBoxLayout* layout = new QVBoxLayout(this);
    QLabel* label = new QLabel(tr("Multisignature addresses are not available in this version."), this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
}

void MultisigDialog::setModel(WalletModel* modelIn) { model = modelIn; }

void MultisigDialog::showTab(int index)
{
    Q_UNUSED(index);
    show();
}
