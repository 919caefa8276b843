// The modal editor of one address-book entry: a new sending address typed
// in, a new receiving address taken from the key pool, or the label (and,
// for a sending entry, the address) of an existing row. A refused save
// shows why and keeps the dialog open with the user's input.
#ifndef KLQ_QT_EDITADDRESSDIALOG_H
#define KLQ_QT_EDITADDRESSDIALOG_H

#include <QDialog>

class AddressTableModel;
class QDataWidgetMapper;

namespace Ui
{
class EditAddressDialog;
}

class EditAddressDialog : public QDialog
{
    Q_OBJECT

public:
    enum Mode {
        NewReceiving = 0,
        NewSending = 1,
        EditReceiving = 2,
        EditSending = 3,
    };

    explicit EditAddressDialog(Mode mode, QWidget* parent = nullptr);
    ~EditAddressDialog() override;

    // Not owned.
    void setModel(AddressTableModel* model);
    // A row of the address table model itself, not of a proxy over it.
    void loadRow(int row);

    // The address created or saved by the last successful accept.
    QString address() const;
    void setAddress(const QString& address);

public Q_SLOTS:
    void accept() override;

private:
    bool saveCurrentRow();

    Ui::EditAddressDialog* ui;
    QDataWidgetMapper* mapper;
    Mode mode;
    AddressTableModel* model;
    QString m_address;
};

#endif // KLQ_QT_EDITADDRESSDIALOG_H
