// The table of the node's connected peers for the debug window: a private
// snapshot of every peer's statistics, rebuilt from the peer list by a
// 250 ms timer while the window is shown, optionally sorted by one column.
#ifndef KLQ_QT_PEERTABLEMODEL_H
#define KLQ_QT_PEERTABLEMODEL_H

#include "net/net.h"
#include "net/peersync.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <memory>

class ClientModel;
class PeerTableCache;

QT_BEGIN_NAMESPACE
class QTimer;
QT_END_NAMESPACE

// One row: the peer's connection statistics and, when the validation code
// knew the peer at the last rebuild, its sync statistics.
struct CPeerRowStats {
    CPeerStats stats;
    CPeerSyncStats syncStats;
    bool fSyncStatsValid = false;
};

// Orders two rows by one column: addresses and versions byte-wise, pings
// numerically; no order for any other column.
class PeerRowLess
{
public:
    PeerRowLess(int nColumn, Qt::SortOrder order) : column(nColumn), order(order) {}
    bool operator()(const CPeerRowStats& left, const CPeerRowStats& right) const;

private:
    int column;
    Qt::SortOrder order;
};

class PeerTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit PeerTableModel(ClientModel* parent = nullptr);
    ~PeerTableModel() override;

    // The record of a row, valid until the next rebuild; null outside the table.
    const CPeerRowStats* statsForRow(int idx) const;
    // The row of the peer after the last rebuild; -1 when it is not there.
    int rowForNodeId(NodeId nodeid) const;
    void startRefreshTimer();
    void stopRefreshTimer();

    enum PeerColumn {
        ColumnAddress = 0,
        ColumnVersion = 1,
        ColumnPing = 2,
    };

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

public Q_SLOTS:
    // Rebuilds the rows. A busy peer list keeps the previous rows and emits
    // nothing.
    void refresh();

private:
    friend class PeerTableCache;
    void beginLayoutChange();

    ClientModel* clientModel;
    QStringList columnTitles;
    std::unique_ptr<PeerTableCache> cache;
    QTimer* refreshTimer;
};

#endif // KLQ_QT_PEERTABLEMODEL_H
