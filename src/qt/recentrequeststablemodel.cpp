/*
 * Keeps the requests in a list that mirrors the wallet's stored records and serves it to a table
 * view. Records come in as serialized strings through the wallet model, are turned into entries
 * and put at the front; new requests take the opposite way and enter the list only after the
 * wallet model has accepted them. Removal follows the same order, wallet first and list second, so
 * the table does not run ahead of the storage. The highest id seen while loading decides the id of
 * the next request.
 */
#include "qt/recentrequeststablemodel.h"

#include "qt/gorvaneunits.h"
#include "qt/guiutil.h"
#include "qt/optionsmodel.h"
#include "qt/walletmodel.h"
#include "util/clientversion.h"
#include "util/streams.h"

#include <QtDebug>

#include <algorithm>
#include <exception>
#include <vector>

namespace
{
// The stream of a stored request; neither value changes its layout.
const int REQUEST_SER_TYPE = SERTYPE_DISK;
const int REQUEST_SER_VERSION = CLIENT_VERSION_NUMBER;
} // namespace

// Each record read is put at row 0, so the last one handed over by the wallet model ends on top.
// Without a wallet model the table starts empty and nothing can be stored.
RecentRequestsTableModel::RecentRequestsTableModel(CWallet* /* wallet */, WalletModel* parent, QObject* owner)
    : QAbstractTableModel(owner), walletModel(parent), nLastRequestId(0)
{
    std::vector<std::string> vReceiveRequests;
    if (walletModel) walletModel->readReceiveRequests(vReceiveRequests);
    for (const std::string& request : vReceiveRequests)
        loadStoredRequest(request);

    // The titles must stand in the order of the Column enum, since refreshAmountTitle() replaces
    // one by its enum value.
    columns << tr("Date") << tr("Label") << tr("Message") << amountTitle();

    if (walletModel && walletModel->optionsModel())
        connect(walletModel->optionsModel(), &OptionsModel::displayUnitChanged, this,
                &RecentRequestsTableModel::updateDisplayUnit);
}

RecentRequestsTableModel::~RecentRequestsTableModel() = default;

int RecentRequestsTableModel::rowCount(const QModelIndex& /* parent */) const
{
    return list.length();
}

int RecentRequestsTableModel::columnCount(const QModelIndex& /* parent */) const
{
    return columns.length();
}

int RecentRequestsTableModel::displayUnit() const
{
    if (walletModel && walletModel->optionsModel()) return walletModel->optionsModel()->displayUnit();
    return GorvaneUnits::KLQ;
}

QVariant RecentRequestsTableModel::data(const QModelIndex& index, int role) const
{
    // index() makes an index for whatever row it is asked for, so the row is checked here against
    // the list; a column past the last one matches no case and gives an empty value.
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || index.row() >= list.length()) return QVariant();
    const ReceiveRequestEntry& rec = list[index.row()];

    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (index.column()) {
        case Date:
            return GUIUtil::dateTimeString(rec.date);
        case Label:
            // The placeholder is for display only: under the edit role an empty label comes back
            // empty, so a reader of that role never takes "(no label)" for real text.
            if (rec.recipient.label.isEmpty() && role == Qt::DisplayRole) return tr("(no label)");
            return rec.recipient.label;
        case Message:
            if (rec.recipient.message.isEmpty() && role == Qt::DisplayRole) return tr("(no message)");
            return rec.recipient.message;
        case Amount:
            // The edit role gives the bare number without separators, even for zero; the display
            // role shows zero as "(no amount)".
            if (role == Qt::EditRole)
                return GorvaneUnits::formatAmount(displayUnit(), rec.recipient.amount, false,
                                                  GorvaneUnits::NoSeparators);
            if (rec.recipient.amount == 0) return tr("(no amount)");
            return GorvaneUnits::formatAmount(displayUnit(), rec.recipient.amount, false,
                                              GorvaneUnits::SeparatorsIfLong);
        }
    } else if (role == Qt::TextAlignmentRole) {
        if (index.column() == Amount) return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    return QVariant();
}

bool RecentRequestsTableModel::setData(const QModelIndex& /* index */, const QVariant& /* value */, int /* role */)
{
    return true;
}

QVariant RecentRequestsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns.size())
        return columns[section];
    return QVariant();
}

QString RecentRequestsTableModel::amountTitle() const
{
    QString amountTitle = tr("Amount");
    if (walletModel && walletModel->optionsModel())
        amountTitle += " (" + GorvaneUnits::unitName(walletModel->optionsModel()->displayUnit()) + ")";
    return amountTitle;
}

void RecentRequestsTableModel::refreshAmountTitle()
{
    columns[Amount] = amountTitle();
    Q_EMIT headerDataChanged(Qt::Horizontal, Amount, Amount);
}

void RecentRequestsTableModel::updateDisplayUnit()
{
    refreshAmountTitle();
}

QModelIndex RecentRequestsTableModel::index(int row, int column, const QModelIndex& /* parent */) const
{
    return createIndex(row, column);
}

bool RecentRequestsTableModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (count <= 0 || row < 0 || row + count > list.size()) return false;

    // Without a wallet model nothing can be erased.
    int nErased = 0;
    while (nErased < count && walletModel) {
        const ReceiveRequestEntry& rec = list[row + nErased];
        // An empty string stored under the same address and id erases the record. The list is
        // still untouched here, so row + nErased is the next row to erase.
        if (!walletModel->storeReceiveRequest(rec.recipient.address.toStdString(), rec.id, "")) break;
        ++nErased;
    }

    if (nErased > 0) {
        // The last row is inclusive. With row 2 and count 3, when the second erase fails, nErased
        // is 1: only row 2 leaves the table and the result is false.
        beginRemoveRows(parent, row, row + nErased - 1);
        list.erase(list.begin() + row, list.begin() + row + nErased);
        endRemoveRows();
    }
    return nErased == count;
}

Qt::ItemFlags RecentRequestsTableModel::flags(const QModelIndex& /* index */) const
{
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

void RecentRequestsTableModel::storeNewRequest(const SendCoinsRecipient& recipient)
{
    ReceiveRequestEntry newEntry;
    // Raised before use from a start of 0, so the first id is 1 and 0 stays free to mark an entry
    // without one.
    newEntry.id = ++nLastRequestId;
    newEntry.date = QDateTime::currentDateTime();
    newEntry.recipient = recipient;

    CDataStream ss(REQUEST_SER_TYPE, REQUEST_SER_VERSION);
    ss << newEntry;

    if (!walletModel ||
        !walletModel->storeReceiveRequest(recipient.address.toStdString(), newEntry.id, std::string(ss.begin(), ss.end())))
        return;

    prependEntry(newEntry);
}

bool RecentRequestsTableModel::loadStoredRequest(const std::string& storedRequest)
{
    ReceiveRequestEntry entry;
    try {
        // A failure in the middle of the record leaves the entry half filled; it is local and is
        // dropped with the return.
        CDataStream ss(storedRequest.data(), storedRequest.data() + storedRequest.size(), REQUEST_SER_TYPE,
                       REQUEST_SER_VERSION);
        ss >> entry;
    } catch (const std::exception& e) {
        // One damaged record must not keep the wallet's other requests, or
        // the wallet itself, from loading.
        qWarning().noquote() << QString("RecentRequestsTableModel : skipping a stored receive request of %1 bytes "
                                        "that does not read: %2")
                                    .arg(storedRequest.size())
                                    .arg(QString::fromStdString(e.what()));
        return false;
    }

    if (entry.id == 0) return true;
    // Records may come in any id order: after 3, 7 and 5 the highest is 7 and the next new request
    // gets 8.
    if (entry.id > nLastRequestId) nLastRequestId = entry.id;
    prependEntry(entry);
    return true;
}

void RecentRequestsTableModel::prependEntry(const ReceiveRequestEntry& entry)
{
    beginInsertRows(QModelIndex(), 0, 0);
    list.prepend(entry);
    endInsertRows();
}

// Sorts the list itself, so row numbers taken before a sort may name other requests after it. The
// order is not kept up later: a new request goes to row 0 whatever the column sorted by.
void RecentRequestsTableModel::sort(int column, Qt::SortOrder order)
{
    std::sort(list.begin(), list.end(), ReceiveRequestComparator(column, order));
    if (!list.isEmpty())
        Q_EMIT dataChanged(index(0, 0, QModelIndex()), index(list.size() - 1, NUMBER_OF_COLUMNS - 1, QModelIndex()));
}

bool ReceiveRequestComparator::operator()(const ReceiveRequestEntry& left, const ReceiveRequestEntry& right) const
{
    const ReceiveRequestEntry* pLeft = &left;
    const ReceiveRequestEntry* pRight = &right;
    // Descending order swaps the operands instead of negating the result. Equal entries then
    // compare false both ways, as std::sort requires; a negated less-than would answer true for
    // them.
    if (order == Qt::DescendingOrder) std::swap(pLeft, pRight);

    switch (column) {
    case RecentRequestsTableModel::Date:
        // Compared in whole seconds, the precision of the stored form, so two requests made within
        // the same second count as equal.
        return uint32_t(pLeft->date.toSecsSinceEpoch()) < uint32_t(pRight->date.toSecsSinceEpoch());
    case RecentRequestsTableModel::Label:
        return pLeft->recipient.label < pRight->recipient.label;
    case RecentRequestsTableModel::Message:
        return pLeft->recipient.message < pRight->recipient.message;
    case RecentRequestsTableModel::Amount:
        return pLeft->recipient.amount < pRight->recipient.amount;
    default:
        return pLeft->id < pRight->id;
    }
}
