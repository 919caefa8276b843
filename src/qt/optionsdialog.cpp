#include "qt/optionsdialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

OptionsDialog::OptionsDialog(QWidget* parent, bool enableWallet) : QDialog(parent), fEnableWallet(enableWallet)
{
    setWindowTitle(tr("Options"));
    QVBoxLayout* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("The settings cannot be changed in this version."), this));
    QDialogButtonBox* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

OptionsDialog::~OptionsDialog() = default;

void OptionsDialog::setModel(OptionsModel* model) { optionsModel = model; }
