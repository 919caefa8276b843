// The address book as a table model: see addresstablemodel.h.
#include "qt/addresstablemodel.h"

#include "qt/guiutil.h"
#include "qt/walletmodel.h"
#include "script/base58.h"
#include "wallet/ismine.h"
#include "wallet/wallet.h"

#include <QDebug>
#include <QFont>
#include <QMessageLogger>

#include <algorithm>
#include <memory>
#include <variant>
#include <vector>

// These tags go out through EntryTypeRole and come back in as the type given to insertAddress, so
// both directions have to use the same strings.
const QString AddressTableModel::SendingTag = QStringLiteral("S");
const QString AddressTableModel::ReceivingTag = QStringLiteral("R");

AddressEntryType entryTypeForPurpose(const QString& purpose, bool isMine)
{
    if (purpose == "send") return SendingEntry;
    if (purpose == "receive") return ReceivingEntry;
    if (purpose == "unknown" || purpose.isEmpty()) return isMine ? ReceivingEntry : SendingEntry;
    // A hidden entry still gets a row and counts in rowCount; it is told apart only by its type.
    return HiddenEntry;
}

// One book entry as the views see it. The address is the sort key and stays fixed for the life of
// the row; updateEntry rewrites only the type and the label.
struct AddressTableRow {
    AddressEntryType type;
    QString label;
    QString address;
};

namespace
{
// setData and labelOf take this alternative to mean that the text did not decode to an address.
bool IsNoDestination(const CTxDestination& dest) { return std::holds_alternative<CNoDestination>(dest); }

CTxDestination DecodeDestination(const QString& address) { return CGorvaneAddress(address.toStdString()).Get(); }

QMessageLogger UpdateEntryLogger()
{
    return QMessageLogger("qt/addresstablemodel", 0,
                          "void AddressTablePriv::updateEntry(const QString&, const QString&, bool, const QString&, int)");
}
} // namespace

// Holds the model's rows and keeps them sorted. It brackets insertions and removals with the
// model's protected begin and end calls, which it can reach because the model declares it a
// friend.
class AddressTablePriv
{
public:
    CWallet* wallet;
    // Ascending by address; each row a heap object whose pointer the
    // model's indexes carry.
    std::vector<std::unique_ptr<AddressTableRow>> rows;
    AddressTableModel* parent;

    AddressTablePriv(CWallet* walletIn, AddressTableModel* parentIn) : wallet(walletIn), parent(parentIn) {}

    // Fills the rows from the wallet without sending any model signal, which suits the
    // constructor, where no view is attached yet. Later changes come one at a time through
    // updateEntry.
    void refresh()
    {
        rows.clear();
        {
            // The lock covers only the copying; the sort below works on the model's own strings.
            LOCK(wallet->cs_wallet);
            for (const auto& entry : wallet->mapAddressBook) {
                const bool isMine = IsMine(*wallet, entry.first) != MINE_NONE;
                rows.push_back(std::make_unique<AddressTableRow>(AddressTableRow{
                    entryTypeForPurpose(QString::fromStdString(entry.second.purpose), isMine),
                    QString::fromStdString(entry.second.name),
                    QString::fromStdString(CGorvaneAddress(entry.first).ToString())}));
            }
        }
        // Rows arrive in the map's order, which need not be the order of the address text that the
        // binary searches in updateEntry and find depend on.
        std::sort(rows.begin(), rows.end(), [](const std::unique_ptr<AddressTableRow>& a,
                                               const std::unique_ptr<AddressTableRow>& b) {
            return a->address < b->address;
        });
    }

    void updateEntry(const QString& address, const QString& label, bool isMine, const QString& purpose, int status)
    {
        // The two bounds answer both whether the address is present and where it belongs. With
        // rows A, C, E, looking up C gives 1 and 2, so it is in the model; looking up B gives 1
        // and 1, so it is not, and 1 is where it would be inserted.
        const auto lower = std::lower_bound(rows.begin(), rows.end(), address,
                                            [](const std::unique_ptr<AddressTableRow>& row, const QString& value) {
                                                return row->address < value;
                                            });
        const auto upper = std::upper_bound(rows.begin(), rows.end(), address,
                                            [](const QString& value, const std::unique_ptr<AddressTableRow>& row) {
                                                return value < row->address;
                                            });
        const int lowerIndex = static_cast<int>(lower - rows.begin());
        const int upperIndex = static_cast<int>(upper - rows.begin());
        const bool inModel = lower != upper;
        const AddressEntryType newType = entryTypeForPurpose(purpose, isMine);

        switch (status) {
        case 0:
            // An address that already has a row is left as it is, so no second row for it can
            // appear.
            if (inModel) {
                UpdateEntryLogger().warning() << "AddressTablePriv::updateEntry : Warning: Got CT_NEW, but entry is already in model";
                break;
            }
            // Views must hear of the insertion before the vector changes. Inserting at the lower
            // bound keeps the order, and the index was computed beforehand because the insertion
            // invalidates the iterators.
            parent->beginInsertRows(QModelIndex(), lowerIndex, lowerIndex);
            rows.insert(lower, std::make_unique<AddressTableRow>(AddressTableRow{newType, label, address}));
            parent->endInsertRows();
            break;
        case 1:
            if (!inModel) {
                UpdateEntryLogger().warning() << "AddressTablePriv::updateEntry : Warning: Got CT_UPDATED, but entry is not in model";
                break;
            }
            (*lower)->type = newType;
            (*lower)->label = label;
            // The row object and its sort key stay the same, so indexes remain valid, nothing
            // moves, and a data change is all that views need.
            parent->notifyRowChanged(lowerIndex);
            break;
        case 2:
            if (!inModel) {
                UpdateEntryLogger().warning() << "AddressTablePriv::updateEntry : Warning: Got CT_DELETED, but entry is not in model";
                break;
            }
            // Qt expects the last row inclusive, hence the minus one: bounds 1 and 2 remove rows 1
            // to 1. Erasing frees the row object, so a plain index taken earlier must not be used
            // afterwards.
            parent->beginRemoveRows(QModelIndex(), lowerIndex, upperIndex - 1);
            rows.erase(lower, upper);
            parent->endRemoveRows();
            break;
        default:
            break;
        }
    }

    int size() const { return static_cast<int>(rows.size()); }

    // Binary search by exact address text. The lower bound may land on the next larger address or
    // on the end, so equality is checked before the row is returned; a miss gives null.
    AddressTableRow* find(const QString& address) const
    {
        const auto it = std::lower_bound(rows.begin(), rows.end(), address,
                                         [](const std::unique_ptr<AddressTableRow>& row, const QString& value) {
                                             return row->address < value;
                                         });
        return it != rows.end() && (*it)->address == address ? it->get() : nullptr;
    }

    // Turns a row number into its row, or null when out of range; index and removeRows rely on
    // that null.
    AddressTableRow* index(int idx) const
    {
        if (idx < 0 || idx >= size()) return nullptr;
        return rows[static_cast<size_t>(idx)].get();
    }
};

AddressTableModel::AddressTableModel(CWallet* walletIn, WalletModel* parent)
    : QAbstractTableModel(parent), walletModel(parent), wallet(walletIn), priv(nullptr), m_editStatus(EditOk)
{
    columns << tr("Label") << tr("Address");
    priv = new AddressTablePriv(wallet, this);
    priv->refresh();
}

AddressTableModel::~AddressTableModel()
{
    // The helper is not a QObject, so Qt's parent ownership does not free it.
    delete priv;
}

int AddressTableModel::rowCount(const QModelIndex& /*parent*/) const
{
    return priv->size();
}

int AddressTableModel::columnCount(const QModelIndex& /*parent*/) const
{
    return columns.length();
}

// Puts the row's pointer into the index, which lets data, setData and flags reach the row without
// a lookup. A row number out of range gives an invalid index, which those methods test first.
QModelIndex AddressTableModel::index(int row, int column, const QModelIndex& /*parent*/) const
{
    AddressTableRow* rec = priv->index(row);
    if (rec == nullptr) return QModelIndex();
    return createIndex(row, column, rec);
}

QVariant AddressTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return QVariant();
    const AddressTableRow* rec = static_cast<const AddressTableRow*>(index.internalPointer());

    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (index.column()) {
        case Label:
            // The placeholder is for display only. An editor asks with EditRole and gets the real
            // empty label, so "(no label)" is not offered as text to save.
            if (rec->label.isEmpty() && role == Qt::DisplayRole) return tr("(no label)");
            return rec->label;
        case Address:
            return rec->address;
        default:
            return QVariant();
        }
    case Qt::FontRole:
        if (index.column() == Address) return GUIUtil::monospaceFont();
        return QFont();
    case EntryTypeRole:
        switch (rec->type) {
        case SendingEntry:
            return SendingTag;
        case ReceivingEntry:
            return ReceivingTag;
        default:
            return QVariant();
        }
    default:
        return QVariant();
    }
}

// Sends an edit to the wallet and leaves the row untouched. When false is returned for an edit on
// a valid index, editStatus holds the reason.
bool AddressTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid()) return false;
    const AddressTableRow* rec = static_cast<const AddressTableRow*>(index.internalPointer());
    const std::string strPurpose = rec->type == SendingEntry ? "send" : "receive";
    m_editStatus = EditOk;
    if (role != Qt::EditRole) return false;

    // Held across the duplicate check and the writes, so the book cannot change between them.
    LOCK(wallet->cs_wallet);
    const CTxDestination curAddress = DecodeDestination(rec->address);
    if (index.column() == Label) {
        if (rec->label == value.toString()) {
            m_editStatus = EditNoChange;
            return false;
        }
        wallet->SetAddressBook(curAddress, value.toString().toStdString(), strPurpose);
        return true;
    }
    if (index.column() == Address) {
        const CTxDestination newAddress = DecodeDestination(value.toString());
        if (IsNoDestination(newAddress)) {
            m_editStatus = EditInvalidAddress;
            return false;
        }
        // Tested before the duplicate check, because the row's current address is normally in the
        // book itself and would be reported as a duplicate.
        if (newAddress == curAddress) {
            m_editStatus = EditNoChange;
            return false;
        }
        if (wallet->mapAddressBook.count(newAddress)) {
            m_editStatus = EditDuplicateAddress;
            return false;
        }
        // Only sending rows can move to another address; flags offers no editing of this column
        // for receiving rows.
        if (rec->type == SendingEntry) {
            // The row's fields are read before the removal's notification
            // can reach the rows.
            const std::string strLabel = rec->label.toStdString();
            // A changed address is a removal followed by an addition. As the address is the sort
            // key, the new row may land at a different position from the old one.
            wallet->RemoveAddressBookEntry(curAddress);
            wallet->SetAddressBook(newAddress, strLabel, strPurpose);
        }
    }
    return true;
}

QVariant AddressTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns.size())
        return columns[section];
    return QVariant();
}

// Sending rows are editable in both columns, receiving rows in the label alone, and hidden rows in
// neither.
Qt::ItemFlags AddressTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    const AddressTableRow* rec = static_cast<const AddressTableRow*>(index.internalPointer());
    Qt::ItemFlags retval = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (rec->type == SendingEntry || (rec->type == ReceivingEntry && index.column() == Label))
        retval |= Qt::ItemIsEditable;
    return retval;
}

bool AddressTableModel::removeRows(int row, int count, const QModelIndex& /*parent*/)
{
    const AddressTableRow* rec = priv->index(row);
    if (count != 1 || rec == nullptr || rec->type == ReceivingEntry) return false;
    LOCK(wallet->cs_wallet);
    // No beginRemoveRows here: updateEntry makes that call when the deletion is reported, and the
    // row stays until then.
    wallet->RemoveAddressBookEntry(DecodeDestination(rec->address));
    return true;
}

// Each branch settles the address and the purpose, and the shared block at the end stores them.
// For a receiving address the address argument is ignored and replaced by one made from the key.
QString AddressTableModel::insertAddress(const QString& type, const QString& label, const QString& address)
{
    std::string strAddress = address.toStdString();
    std::string strPurpose;
    m_editStatus = EditOk;

    if (type == SendingTag) {
        if (!walletModel->isValidAddress(address)) {
            m_editStatus = EditInvalidAddress;
            return QString();
        }
        LOCK(wallet->cs_wallet);
        if (wallet->mapAddressBook.count(DecodeDestination(address))) {
            m_editStatus = EditDuplicateAddress;
            return QString();
        }
        strPurpose = "send";
    } else if (type == ReceivingTag) {
        CPubKey newKey;
        // Tried before any unlocking, so the passphrase is asked for only if this fails.
        if (!wallet->TakeKeyFromPool(newKey)) {
            // Asked without cs_wallet held: the passphrase dialog may run.
            const WalletUnlockScope unlock(walletModel->acquireUnlock(true));
            if (!unlock.isValid()) {
                m_editStatus = EditUnlockFailed;
                return QString();
            }
            // The second attempt has to stay inside the block where the unlock object lives.
            // Failure here gets its own status, distinct from a refused unlock.
            if (!wallet->TakeKeyFromPool(newKey)) {
                m_editStatus = EditKeyGenerationFailed;
                return QString();
            }
        }
        strAddress = CGorvaneAddress(newKey.GetID()).ToString();
        strPurpose = "receive";
    } else {
        // Any other type stores nothing and leaves the status at EditOk.
        return QString();
    }

    {
        LOCK(wallet->cs_wallet);
        wallet->SetAddressBook(DecodeDestination(QString::fromStdString(strAddress)), label.toStdString(), strPurpose);
    }
    // The new row may not exist yet, so the address is what a caller can use to recognise it when
    // it is inserted.
    return QString::fromStdString(strAddress);
}

QString AddressTableModel::labelOf(const QString& address) const
{
    // Typing an address looks its label up on every keystroke, so this never
    // waits for the wallet lock: with the lock busy it reads the model's own
    // rows, which the wallet's address-book notifications keep current.
    const CTxDestination dest = DecodeDestination(address);
    if (IsNoDestination(dest)) return QString();
    {
        TRY_LOCK(wallet->cs_wallet, lockWallet);
        if (lockWallet) {
            const auto it = wallet->mapAddressBook.find(dest);
            // An address that is not in the book and one with an empty label both give an empty
            // string.
            return it == wallet->mapAddressBook.end() ? QString() : QString::fromStdString(it->second.name);
        }
    }
    // The destination is encoded again so that its text has the same form as the rows' addresses,
    // which find compares exactly.
    const AddressTableRow* row = priv->find(QString::fromStdString(CGorvaneAddress(dest).ToString()));
    return row ? row->label : QString();
}

// Searches the address column from the top for one exact match and gives -1 when there is none.
// The empty table is handled first, as there would be no valid index to start from.
int AddressTableModel::rowOfAddress(const QString& address) const
{
    if (rowCount() == 0) return -1;
    const QModelIndexList list = match(index(0, Address, QModelIndex()), Qt::EditRole, address, 1, Qt::MatchExactly);
    return list.isEmpty() ? -1 : list.at(0).row();
}

void AddressTableModel::updateEntry(const QString& address, const QString& label, bool isMine,
                                    const QString& purpose, int status)
{
    priv->updateEntry(address, label, isMine, purpose, status);
}

void AddressTableModel::notifyRowChanged(int row)
{
    // Spans both columns, 0 to 1, because an update can change the type, which is a property of
    // the whole row.
    Q_EMIT dataChanged(index(row, 0, QModelIndex()), index(row, columns.length() - 1, QModelIndex()));
}
