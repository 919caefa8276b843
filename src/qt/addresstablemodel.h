// The table model of the wallet's address book: a label and an address
// column, and a type tag per row that splits the book into sending and
// receiving addresses. Its writes go to the wallet at once; its rows change
// only when the wallet's notification, queued by the wallet model, arrives
// at updateEntry.
#ifndef KLQ_QT_ADDRESSTABLEMODEL_H
#define KLQ_QT_ADDRESSTABLEMODEL_H

#include <QAbstractTableModel>
#include <QStringList>

class AddressTablePriv;
class CWallet;
class WalletModel;

enum AddressEntryType {
    SendingEntry = 0,
    ReceivingEntry = 1,
    HiddenEntry = 2,
};

// The row type of an address-book purpose: "unknown" and no purpose count
// as receiving for the wallet's own destinations and as sending otherwise;
// purposes other than "send" and "receive" are hidden.
AddressEntryType entryTypeForPurpose(const QString& purpose, bool isMine);

class AddressTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    AddressTableModel(CWallet* wallet, WalletModel* parent);
    ~AddressTableModel() override;

    enum Column {
        Label = 0,
        Address = 1,
    };

    enum RoleIndex {
        // "S" or "R"; nothing for a hidden row.
        EntryTypeRole = Qt::UserRole,
    };

    enum AddressEditStatus {
        EditOk = 0,
        EditNoChange = 1,
        EditInvalidAddress = 2,
        EditDuplicateAddress = 3,
        EditUnlockFailed = 4,
        EditKeyGenerationFailed = 5,
    };

    static const QString SendingTag;
    static const QString ReceivingTag;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // One sending or hidden row at a time; receiving rows stay.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // A new sending address (type "S", the address given) or receiving
    // address (type "R", a key from the pool, unlocking the wallet when the
    // pool is empty); the address stored, or empty with editStatus saying
    // why.
    QString insertAddress(const QString& type, const QString& label, const QString& address);
    QString labelOf(const QString& address) const;
    int rowOfAddress(const QString& address) const;
    AddressEditStatus editStatus() const { return m_editStatus; }

public Q_SLOTS:
    // status: 0 new, 1 updated, 2 deleted.
    void updateEntry(const QString& address, const QString& label, bool isMine, const QString& purpose, int status);

private:
    WalletModel* walletModel;
    CWallet* wallet;
    AddressTablePriv* priv;
    QStringList columns;
    AddressEditStatus m_editStatus;

    void notifyRowChanged(int row);

    friend class AddressTablePriv;
};

#endif // KLQ_QT_ADDRESSTABLEMODEL_H
