// The history filter.
#include "qt/transactionfilterproxy.h"

#include "qt/transactionrecord.h"
#include "qt/transactiontablemodel.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

// These bounds are the whole range of an unsigned 32-bit time, the same range to which
// filterAcceptsRow reduces a row's date, so with both in place no row fails the date test.
const QDateTime TransactionFilterProxy::FIRST_DATE = QDateTime::fromTime_t(0);
const QDateTime TransactionFilterProxy::LAST_DATE = QDateTime::fromTime_t(0xFFFFFFFF);

// Starts with date, amount, search and watch-only tests that let rows through and with no row cap;
// only the kind mask may hold rows back. Members are initialised in declaration order, so
// rangeStart and rangeEnd must be declared before the seconds derived from them.
TransactionFilterProxy::TransactionFilterProxy(QObject* parent)
    : QSortFilterProxyModel(parent), rangeStart(FIRST_DATE), rangeEnd(LAST_DATE), kindMask(KIND_MASK_COMMON),
      watchOnlyMode(WatchOnlyAny), amountFloor(0), rowCap(-1), showConflicted(true),
      rangeStartSecs(rangeStart.toSecsSinceEpoch()), rangeEndSecs(rangeEnd.toSecsSinceEpoch())
{
}

// The tests in their order, each role read only when its test comes. The
// date is compared as the seconds of DateRole (the same instant): building a
// local-time QDateTime per row costs a time-zone lookup.
bool TransactionFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    if (!showConflicted && index.data(TransactionTableModel::StatusRole).toInt() == TxHistoryStatus::StatusConflicted)
        return false;
    // Each kind has its bit in the mask, so a mask of 0 hides every row.
    if (!(KindBit(index.data(TransactionTableModel::KindRole).toInt()) & kindMask)) return false;
    const bool involvesWatchOnly = index.data(TransactionTableModel::WatchOnlyRole).toBool();
    // The two tests cover opposite cases; WatchOnlyAny matches neither and lets both sorts of row
    // pass.
    if (involvesWatchOnly && watchOnlyMode == WatchOnlyExcluded) return false;
    if (!involvesWatchOnly && watchOnlyMode == WatchOnlyRequired) return false;
    const qint64 nTime = static_cast<uint>(
        sourceModel()->index(sourceRow, TransactionTableModel::DateColumn, sourceParent).data(Qt::EditRole).toLongLong());
    // Both ends are included: bounds of 1000 and 2000 seconds accept rows at exactly 1000 and
    // 2000. A start after the end accepts nothing.
    if (nTime < rangeStartSecs || rangeEndSecs < nTime) return false;
    // A match in either the address or the label is enough.
    if (!searchText.isEmpty() &&
        index.data(TransactionTableModel::AddressRole).toString().indexOf(searchText, 0, Qt::CaseInsensitive) < 0 &&
        index.data(TransactionTableModel::LabelRole).toString().indexOf(searchText, 0, Qt::CaseInsensitive) < 0)
        return false;
    const qint64 amount = index.data(TransactionTableModel::AmountRole).toLongLong();
    // The smallest amount has no positive counterpart: it is the largest.
    const qint64 absolute = amount == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max()
                                                                          : std::llabs(amount);
    // The sign is ignored and the floor itself passes: with a floor of 300, rows of -500 and 300
    // stay and one of -299 goes.
    if (absolute < amountFloor) return false;
    return true;
}

void TransactionFilterProxy::setDateBounds(const QDateTime& from, const QDateTime& to)
{
    rangeStart = from;
    rangeEnd = to;
    // Rows are compared with these seconds, not with the QDateTime members, so both must be
    // renewed before the filter runs again.
    rangeStartSecs = rangeStart.toSecsSinceEpoch();
    rangeEndSecs = rangeEnd.toSecsSinceEpoch();
    invalidateFilter();
}

void TransactionFilterProxy::setSearchText(const QString& text)
{
    searchText = text;
    invalidateFilter();
}

void TransactionFilterProxy::setKindMask(quint32 mask)
{
    kindMask = mask;
    invalidateFilter();
}

void TransactionFilterProxy::setAmountFloor(const CAmount& amount)
{
    amountFloor = amount;
    invalidateFilter();
}

void TransactionFilterProxy::setWatchOnlyMode(int mode)
{
    watchOnlyMode = mode;
    invalidateFilter();
}

void TransactionFilterProxy::setShowConflicted(bool show)
{
    showConflicted = show;
    invalidateFilter();
}

// Needs no new filter run, since the cap does not affect which rows pass; rowCount applies it on
// each call.
void TransactionFilterProxy::setRowCap(int cap)
{
    rowCap = cap;
}

int TransactionFilterProxy::rowCount(const QModelIndex& parent) const
{
    const int count = QSortFilterProxyModel::rowCount(parent);
    // Exactly -1 means no cap, while 0 shows no rows. The cap applies after filtering and sorting,
    // so the first rows in the current order remain: of 12 matches a cap of 5 shows 5, of 3
    // matches all 3.
    if (rowCap == -1) return count;
    return std::min(count, rowCap);
}
