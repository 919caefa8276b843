// One half of the wallet's address book, sending or receiving addresses.
// In Select mode another dialog runs it modally to pick an address, read
// back with returnValue; in Manage mode it is a free-standing window where
// addresses are created, edited, copied, deleted and exported.
#ifndef KLQ_QT_ADDRESSBOOKPAGE_H
#define KLQ_QT_ADDRESSBOOKPAGE_H

#include <QDialog>

class AddressTableModel;
class QAction;
class QItemSelection;
class QMenu;
class QModelIndex;
class QSortFilterProxyModel;

namespace Ui
{
class AddressBookPage;
}

class AddressBookPage : public QDialog
{
    Q_OBJECT

public:
    enum Mode {
        Select = 0,
        Manage = 1,
    };
    enum Tab {
        SendingTab = 0,
        ReceivingTab = 1,
    };

    AddressBookPage(Mode mode, Tab tab, QWidget* parent = nullptr);
    ~AddressBookPage() override;

    // Not owned.
    void setModel(AddressTableModel* model);
    // The address taken when the dialog closed; empty when none.
    const QString& returnValue() const { return m_returnValue; }

public Q_SLOTS:
    void done(int retval) override;

private Q_SLOTS:
    void on_deleteAddress_clicked();
    void on_newAddress_clicked();
    void on_copyAddress_clicked();
    void onCopyLabelAction();
    void onEditAction();
    void on_exportButton_clicked();
    void selectionChanged();
    void contextualMenu(const QPoint& point);
    // Selects a row inserted into the model once it is the new address.
    void selectNewAddress(const QModelIndex& parent, int begin, int end);
    // Keeps the address column wide enough for whole addresses.
    void fitAddressColumn();

private:
    Ui::AddressBookPage* ui;
    AddressTableModel* model;
    Mode mode;
    Tab tab;
    QString m_returnValue;
    QSortFilterProxyModel* proxyModel;
    QMenu* contextMenu;
    QAction* deleteAction;
    QString newAddressToSelect;
};

#endif // KLQ_QT_ADDRESSBOOKPAGE_H
