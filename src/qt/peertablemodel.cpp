/*
 * Copies the statistics of the connected peers into private rows and serves them to Qt views.
 * Timer ticks, sort requests and the constructor all go through refresh(), which has the cache
 * copy the peer list under cs_vNodes, add sync statistics under cs_main, sort, and rebuild the
 * node-to-row map. Lookups then read that copy and take no lock. The layout signals must stay
 * paired: the cache triggers the first once the peer list is locked, and refresh() emits the
 * second after a successful rebuild.
 */
#include "qt/peertablemodel.h"

#include "chain/main.h"
#include "qt/clientmodel.h"
#include "qt/guiutil.h"
#include "util/sync.h"

#include <QTimer>

#include <algorithm>
#include <map>
#include <vector>

bool PeerRowLess::operator()(const CPeerRowStats& left, const CPeerRowStats& right) const
{
    const CPeerStats* pLeft = &left.stats;
    const CPeerStats* pRight = &right.stats;
    // Swapping the operands, not negating the result, keeps equal rows unordered both ways, as
    // std::stable_sort requires. With pings 0.05 and 0.2, ascending tests 0.05 < 0.2 and gives
    // true; descending tests 0.2 < 0.05 and gives false.
    if (order == Qt::DescendingOrder) std::swap(pLeft, pRight);
    switch (column) {
    case PeerTableModel::ColumnAddress:
        // std::string compares its bytes as unsigned char, shorter first on a
        // common prefix.
        return pLeft->addrName.compare(pRight->addrName) < 0;
    case PeerTableModel::ColumnVersion:
        return pLeft->cleanSubVer.compare(pRight->cleanSubVer) < 0;
    case PeerTableModel::ColumnPing:
        return pLeft->dPingTime < pRight->dPingTime;
    default:
        return false;
    }
}

// The model's private copy of the peers, with the sort it keeps.
class PeerTableCache
{
public:
    std::vector<CPeerRowStats> rows;
    // -1 means unsorted: rows stay in the order of vNodes.
    int activeSortColumn = -1;
    Qt::SortOrder activeSortOrder = Qt::AscendingOrder;
    std::map<NodeId, int> rowIndexByNode;

    // Never waits for cs_vNodes or cs_main. False, with rows, sort and node
    // map as they were, when the peer list is busy; a busy cs_main leaves the
    // sync statistics out of this rebuild. The model's layout signals go
    // around the change of the rows only.
    bool refreshRows(PeerTableModel& model)
    {
        {
            TRY_LOCK(cs_vNodes, lockNodes);
            if (!lockNodes) return false;
            // Signalled only once the lock is held, since a false return emits no layoutChanged()
            // to match it. The old rows are still in place here.
            model.beginLayoutChange();
            rows.clear();
            rows.reserve(vNodes.size());
            for (const CNode* pnode : vNodes) {
                CPeerRowStats row;
                pnode->FillStats(row.stats);
                rows.push_back(std::move(row));
            }
        }
        {
            // cs_vNodes was released with the block above, so this function never holds both
            // locks. If cs_main is busy, every new row keeps fSyncStatsValid false; nothing
            // carries over from the previous rebuild.
            TRY_LOCK(cs_main, lockMain);
            if (lockMain) {
                for (CPeerRowStats& row : rows)
                    row.fSyncStatsValid = GetPeerSyncStats(row.stats.nodeid, row.syncStats);
            }
        }
        // Must come before the map is filled, which records final positions. If nodes 7 and 3 have
        // pings 0.2 and 0.05, an ascending ping sort gives the map 3 to 0 and 7 to 1. Ties keep
        // their vNodes order.
        if (activeSortColumn >= 0)
            std::stable_sort(rows.begin(), rows.end(), PeerRowLess(activeSortColumn, activeSortOrder));
        rowIndexByNode.clear();
        for (int i = 0; i < static_cast<int>(rows.size()); ++i)
            rowIndexByNode.emplace(rows[i].stats.nodeid, i);
        return true;
    }

    int size() const { return static_cast<int>(rows.size()); }

    const CPeerRowStats* at(int idx) const { return idx >= 0 && idx < size() ? &rows[idx] : nullptr; }
};

// The first refresh() fills the table without waiting for a tick; setInterval() alone does not
// start the timer.
PeerTableModel::PeerTableModel(ClientModel* parent)
    : QAbstractTableModel(parent), clientModel(parent), cache(new PeerTableCache), refreshTimer(new QTimer)
{
    columnTitles << tr("Address/Hostname") << tr("Version") << tr("Ping Time");
    connect(refreshTimer, &QTimer::timeout, this, &PeerTableModel::refresh);
    refreshTimer->setInterval(250);
    refresh();
}

// The timer has no Qt parent, so it is deleted here. The destructor also has to stay where
// PeerTableCache is a complete type, because the unique_ptr member deletes it.
PeerTableModel::~PeerTableModel() { delete refreshTimer; }

const CPeerRowStats* PeerTableModel::statsForRow(int idx) const { return cache->at(idx); }

int PeerTableModel::rowForNodeId(NodeId nodeid) const
{
    const auto it = cache->rowIndexByNode.find(nodeid);
    return it == cache->rowIndexByNode.end() ? -1 : it->second;
}

void PeerTableModel::startRefreshTimer() { refreshTimer->start(250); }

void PeerTableModel::stopRefreshTimer() { refreshTimer->stop(); }

QModelIndex PeerTableModel::index(int row, int column, const QModelIndex&) const
{
    const CPeerRowStats* pRow = cache->at(row);
    if (!pRow) return QModelIndex();
    // The index carries a pointer to its record, which data() reads back without a lookup. It
    // points into the cache's rows, so it holds only until the next rebuild.
    return createIndex(row, column, const_cast<CPeerRowStats*>(pRow));
}

int PeerTableModel::rowCount(const QModelIndex&) const { return cache->size(); }

int PeerTableModel::columnCount(const QModelIndex&) const { return columnTitles.size(); }

QVariant PeerTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return QVariant();
    const CPeerRowStats* pRow = static_cast<const CPeerRowStats*>(index.internalPointer());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case ColumnAddress:
            return QString::fromStdString(pRow->stats.addrName);
        case ColumnVersion:
            return QString::fromStdString(pRow->stats.cleanSubVer);
        case ColumnPing:
            return GUIUtil::pingTimeText(pRow->stats.dPingTime);
        default:
            return QVariant();
        }
    }
    if (role == Qt::ToolTipRole) {
        // Address and version come from the peer: escaped, so that a tool
        // tip never renders them as markup.
        switch (index.column()) {
        case ColumnAddress:
            return "<qt>" + GUIUtil::escapeHtml(pRow->stats.addrName) + "</qt>";
        case ColumnVersion:
            return "<qt>" + GUIUtil::escapeHtml(pRow->stats.cleanSubVer) + "</qt>";
        default:
            return QVariant();
        }
    }
    if (role == Qt::TextAlignmentRole && index.column() == ColumnPing)
        return static_cast<int>(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant();
}

QVariant PeerTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers get an empty value instead of Qt's default row numbers.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnTitles.size())
        return columnTitles.at(section);
    return QVariant();
}

Qt::ItemFlags PeerTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

// The order is stored before the rebuild, so if the peer list is busy now, the next successful
// refresh still applies it. A column of -1 returns to the order of the peer list.
void PeerTableModel::sort(int column, Qt::SortOrder order)
{
    cache->activeSortColumn = column;
    cache->activeSortOrder = order;
    refresh();
}

void PeerTableModel::beginLayoutChange() { Q_EMIT layoutAboutToBeChanged(); }

void PeerTableModel::refresh()
{
    // A tick that found the peer list busy changed nothing and says nothing.
    if (cache->refreshRows(*this)) Q_EMIT layoutChanged();
}
