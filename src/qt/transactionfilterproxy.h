// Which history rows are shown: by date, kind, search text, minimum amount,
// watch-only involvement and conflict status, with an optional row cap.
#ifndef KLQ_QT_TRANSACTIONFILTERPROXY_H
#define KLQ_QT_TRANSACTIONFILTERPROXY_H

#include "consensus/amount.h"

#include <QDateTime>
#include <QSortFilterProxyModel>

class TransactionFilterProxy : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit TransactionFilterProxy(QObject* parent = nullptr);

    // The earliest and latest dates there are.
    static const QDateTime FIRST_DATE;
    static const QDateTime LAST_DATE;
    // Every kind, and the kinds 0 to 13.
    static const quint32 KIND_MASK_ALL = 0xFFFFFFFF;
    static const quint32 KIND_MASK_COMMON = 0x3FFF;

    // The bit of a record kind in a kind mask.
    static quint32 KindBit(int kind) { return 1u << (static_cast<unsigned int>(kind) % 32); }

    enum WatchOnlyMode {
        WatchOnlyAny = 0,
        WatchOnlyRequired = 1,
        WatchOnlyExcluded = 2,
    };

    // Both bounds inclusive.
    void setDateBounds(const QDateTime& from, const QDateTime& to);
    void setSearchText(const QString& text);
    void setKindMask(quint32 mask);
    // The smallest absolute net amount shown.
    void setAmountFloor(const CAmount& amount);
    void setWatchOnlyMode(int mode);
    void setShowConflicted(bool show);
    // Set before the source model: it does not re-run the filter. -1 is no cap.
    void setRowCap(int cap);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QDateTime rangeStart;
    QDateTime rangeEnd;
    QString searchText;
    quint32 kindMask;
    int watchOnlyMode;
    CAmount amountFloor;
    int rowCap;
    bool showConflicted;
    // The date bounds as seconds since 1970.
    qint64 rangeStartSecs;
    qint64 rangeEndSecs;
};

#endif // KLQ_QT_TRANSACTIONFILTERPROXY_H
