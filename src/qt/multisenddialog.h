// The dialog of the wallet's MultiSend settings: it shows, adds and deletes
// the (address, percentage) entries of the node's wallet, switches MultiSend
// on for stake and/or masternode rewards and off, and stores each change in
// the wallet file at once.
#ifndef KLQ_QT_MULTISENDDIALOG_H
#define KLQ_QT_MULTISENDDIALOG_H

#include <QDialog>
#include <QString>

class WalletModel;

namespace Ui
{
class MultiSendDialog;
}

class MultiSendDialog : public QDialog
{
    Q_OBJECT

public:
    explicit MultiSendDialog(QWidget* parent = nullptr);
    ~MultiSendDialog() override;

    // Not owned; used only for the address book.
    void setModel(WalletModel* model);
    // Ticks the two check boxes from the wallet's flags.
    void syncCheckBoxes();

private Q_SLOTS:
    void on_viewButton_clicked();
    void on_addButton_clicked();
    void on_deleteButton_clicked();
    void on_activateButton_clicked();
    void on_disableButton_clicked();
    void on_addressBookButton_clicked();

private:
    Ui::MultiSendDialog* ui;
    WalletModel* model = nullptr;

    // Sets the message label's "status" property and re-polishes it, so the
    // style sheet colours it.
    void setStatus(const QString& status);
};

#endif // KLQ_QT_MULTISENDDIALOG_H
