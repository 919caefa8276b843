/*
 * Runs one edit of an address entry against an AddressTableModel, in a mode fixed at construction.
 * For a new entry the text of both fields goes straight to insertAddress, while an existing row is
 * loaded into the fields and written back through the widget mapper. An edit therefore needs
 * setModel, then loadRow, then accept. The dialog closes as accepted only when saveCurrentRow
 * leaves a non-empty m_address; otherwise accept picks a message from the model's edit status.
 */
#include "qt/editaddressdialog.h"

#include "qt/addresstablemodel.h"
#include "qt/guiutil.h"

#include <ui_editaddressdialog.h>

#include <QDataWidgetMapper>
#include <QMessageBox>

EditAddressDialog::EditAddressDialog(Mode modeIn, QWidget* parent)
    : QDialog(parent), ui(new Ui::EditAddressDialog), mapper(nullptr), mode(modeIn), model(nullptr)
{
    ui->setupUi(this);
    GUIUtil::applyStyleSheet(this);
    GUIUtil::prepareAddressEdit(ui->addressEdit, this);

    switch (mode) {
    case NewReceiving:
        setWindowTitle(tr("New receiving address"));
        // In both receiving modes the address is not the user's to type, so only the label can be
        // edited.
        ui->addressEdit->setEnabled(false);
        break;
    case NewSending:
        setWindowTitle(tr("New sending address"));
        break;
    case EditReceiving:
        setWindowTitle(tr("Edit receiving address"));
        ui->addressEdit->setEnabled(false);
        break;
    case EditSending:
        setWindowTitle(tr("Edit sending address"));
        break;
    }

    mapper = new QDataWidgetMapper(this);
    // With manual submit nothing reaches the model until saveCurrentRow calls submit, so
    // cancelling leaves the row as it was.
    mapper->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
}

EditAddressDialog::~EditAddressDialog()
{
    delete ui;
}

void EditAddressDialog::setModel(AddressTableModel* modelIn)
{
    model = modelIn;
    if (!model)
        return;
    // Setting the mapper's model drops its mappings and current row, so the mappings are added
    // after it and loadRow comes later still.
    mapper->setModel(model);
    mapper->addMapping(ui->labelEdit, AddressTableModel::Label);
    // Mapped last so that the edit status left by a submit is that of the address, which
    // saveCurrentRow relies on.
    mapper->addMapping(ui->addressEdit, AddressTableModel::Address);
}

void EditAddressDialog::loadRow(int row)
{
    mapper->setCurrentIndex(row);
}

bool EditAddressDialog::saveCurrentRow()
{
    if (!model)
        return false;
    // Cleared first because the return value is just whether m_address got filled: a refused save
    // must not pass with the address of an earlier one.
    m_address.clear();
    switch (mode) {
    case NewReceiving:
    case NewSending:
        m_address = model->insertAddress(mode == NewSending ? AddressTableModel::SendingTag : AddressTableModel::ReceivingTag,
                                       ui->labelEdit->text(), ui->addressEdit->text());
        break;
    case EditReceiving:
    case EditSending:
        // The mapper reports success whatever its setData calls returned:
        // the model's status of the address write (the last mapping) tells
        // whether a typed address was refused.
        if (mapper->submit() && (model->editStatus() == AddressTableModel::EditOk ||
                                 model->editStatus() == AddressTableModel::EditNoChange))
            m_address = ui->addressEdit->text();
        break;
    }
    return !m_address.isEmpty();
}

void EditAddressDialog::accept()
{
    // Without a model there is nowhere to save, so the dialog stays open.
    if (!model)
        return;
    if (saveCurrentRow()) {
        QDialog::accept();
        return;
    }

    // The typed address is shown as plain text: the box never renders what
    // the user (or a preset from the history) put into the field.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    switch (model->editStatus()) {
    case AddressTableModel::EditOk:
    case AddressTableModel::EditNoChange:
        // Nothing was saved but the model names no error, so the dialog stays open without a
        // message.
        return;
    case AddressTableModel::EditInvalidAddress:
        icon = QMessageBox::Warning;
        text = tr("The entered address \"%1\" is not a valid KLQ address.").arg(ui->addressEdit->text());
        break;
    case AddressTableModel::EditDuplicateAddress:
        icon = QMessageBox::Warning;
        text = tr("The entered address \"%1\" is already in the address book.").arg(ui->addressEdit->text());
        break;
    case AddressTableModel::EditUnlockFailed:
        icon = QMessageBox::Critical;
        text = tr("Could not unlock wallet.");
        break;
    case AddressTableModel::EditKeyGenerationFailed:
        icon = QMessageBox::Critical;
        text = tr("New key generation failed.");
        break;
    }
    QMessageBox box(icon, windowTitle(), text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString EditAddressDialog::address() const
{
    return m_address;
}

void EditAddressDialog::setAddress(const QString& addressIn)
{
    // address() returns this preset until a save attempt clears or replaces it.
    m_address = addressIn;
    ui->addressEdit->setText(addressIn);
}
