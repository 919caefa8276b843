#include "qt/peertablemodel.h"

#include "qt/clientmodel.h"

#include <QTimer>

#include <map>
#include <vector>

class PeerTableCache
{
public:
    std::vector<CPeerRowStats> rows;
    int activeSortColumn = -1;
    Qt::SortOrder activeSortOrder = Qt::AscendingOrder;
    std::map<NodeId, int> rowIndexByNode;
};

bool PeerRowLess::operator()(const CPeerRowStats&, const CPeerRowStats&) const { return false; }

PeerTableModel::PeerTableModel(ClientModel* parent)
    : QAbstractTableModel(parent), clientModel(parent), cache(new PeerTableCache), refreshTimer(new QTimer)
{
    columnTitles << tr("Address/Hostname") << tr("Version") << tr("Ping Time");
    refreshTimer->setInterval(250);
    connect(refreshTimer, &QTimer::timeout, this, &PeerTableModel::refresh);
}

PeerTableModel::~PeerTableModel() { delete refreshTimer; }

const CPeerRowStats* PeerTableModel::statsForRow(int) const { return nullptr; }
int PeerTableModel::rowForNodeId(NodeId) const { return -1; }
void PeerTableModel::startRefreshTimer() { refreshTimer->start(); }
void PeerTableModel::stopRefreshTimer() { refreshTimer->stop(); }
QModelIndex PeerTableModel::index(int, int, const QModelIndex&) const { return QModelIndex(); }
int PeerTableModel::rowCount(const QModelIndex&) const { return 0; }
int PeerTableModel::columnCount(const QModelIndex&) const { return columnTitles.size(); }
QVariant PeerTableModel::data(const QModelIndex&, int) const { return QVariant(); }
QVariant PeerTableModel::headerData(int, Qt::Orientation, int) const { return QVariant(); }
Qt::ItemFlags PeerTableModel::flags(const QModelIndex&) const { return Qt::NoItemFlags; }
void PeerTableModel::sort(int, Qt::SortOrder) {}
void PeerTableModel::refresh()
{
    Q_EMIT layoutAboutToBeChanged();
    Q_EMIT layoutChanged();
}
