// OverviewPage and TxViewDelegate (see overviewpage.h).
#include "qt/overviewpage.h"

#include "masternode/instantx.h"
#include "qt/clientmodel.h"
#include "qt/gorvaneunits.h"
#include "qt/guiutil.h"
#include "qt/optionsmodel.h"
#include "qt/transactionfilterproxy.h"
#include "qt/transactionrecord.h"
#include "qt/transactiontablemodel.h"
#include "qt/walletmodel.h"
#include "util/sync.h"

#include <ui_overviewpage.h>

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QIcon>
#include <QPainter>

#include <algorithm>

namespace
{
const int NUM_ITEMS = 9;
const int DECORATION_SIZE = 48;
const int ICON_LEFT = 16;
// Room kept free at the row's right end, so that no text meets the border.
const int RIGHT_MARGIN = 8;
// The watch-only mark after the address: its gap and width.
const int WATCH_ONLY_GAP = 5;
const int WATCH_ONLY_WIDTH = 16;

const QColor COLOR_TEXT(51, 51, 51);
const QColor COLOR_NEGATIVE(255, 0, 0);
const QColor COLOR_UNCONFIRMED(255, 170, 15);

// The completed instant-lock count the list was last drawn for, shared by
// every page of the process; only the GUI thread touches it.
int nLastSeenCompletedLocks = 0;

// The node's completed instant-lock count, or the last seen one while the
// lock table is busy (the GUI never waits for it).
int CompletedLockCount()
{
    TRY_LOCK(cs_instantx, lockInstantX);
    return lockInstantX ? nCompletedTxLocks : nLastSeenCompletedLocks;
}
} // namespace

void TxViewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();

    const int top = option.rect.top();
    const int width = option.rect.width();
    const int height = option.rect.height();
    const QRect decorationRect(ICON_LEFT, top, DECORATION_SIZE, DECORATION_SIZE);
    const int xspace = ICON_LEFT + DECORATION_SIZE + 8;
    const int ypad = 6;
    const int halfheight = (height - 2 * ypad) / 2;
    // Both lines end a margin before the row's right edge.
    const int textWidth = std::max(0, option.rect.left() + width - RIGHT_MARGIN - xspace);
    const QRect amountRect(xspace, top + ypad, textWidth, halfheight);
    const QRect addressRect(xspace, top + ypad + halfheight, textWidth, halfheight);

    const QVariant decoration = index.data(Qt::DecorationRole);
    const QIcon icon = decoration.userType() == QMetaType::QIcon ? decoration.value<QIcon>() : QIcon();
    const QDateTime date = index.data(TransactionTableModel::DateRole).toDateTime();
    const QString address = index.data(Qt::DisplayRole).toString();
    const qint64 amount = index.data(TransactionTableModel::AmountRole).toLongLong();
    const bool confirmed = index.data(TransactionTableModel::ConfirmedRole).toBool();
    const int status = index.data(TransactionTableModel::StatusRole).toInt();
    const QVariant foregroundValue = index.data(Qt::ForegroundRole);
    const bool watchOnly = index.data(TransactionTableModel::WatchOnlyRole).toBool();

    icon.paint(painter, decorationRect);

    QColor foreground = COLOR_TEXT;
    if (foregroundValue.userType() == QMetaType::QColor)
        foreground = foregroundValue.value<QColor>();
    else if (foregroundValue.canConvert<QBrush>())
        foreground = foregroundValue.value<QBrush>().color();
    painter->setPen(foreground);
    // A label or address longer than the line ends in an ellipsis, leaving
    // room for the watch-only mark when there is one.
    const int addressWidth = std::max(0, addressRect.width() - (watchOnly ? WATCH_ONLY_GAP + WATCH_ONLY_WIDTH : 0));
    const QString shownAddress = painter->fontMetrics().elidedText(address, Qt::ElideRight, addressWidth);
    QRect boundingRect;
    painter->drawText(addressRect, Qt::AlignLeft | Qt::AlignVCenter, shownAddress, &boundingRect);

    if (watchOnly) {
        const QIcon watchOnlyIcon = index.data(TransactionTableModel::WatchOnlyIconRole).value<QIcon>();
        watchOnlyIcon.paint(painter, QRect(boundingRect.right() + WATCH_ONLY_GAP, top + ypad + halfheight,
                                           WATCH_ONLY_WIDTH, halfheight));
    }

    if (status == TxHistoryStatus::StatusConflicted || status == TxHistoryStatus::StatusNotAccepted)
        foreground = COLOR_NEGATIVE;
    else if (confirmed && status != TxHistoryStatus::StatusImmature)
        foreground = amount < 0 ? COLOR_NEGATIVE : COLOR_TEXT;
    else
        foreground = COLOR_UNCONFIRMED;
    painter->setPen(foreground);
    QString amountText = GorvaneUnits::formatAmountWithUnit(unit, amount, true, GorvaneUnits::NoSeparators);
    if (!confirmed) amountText = "[" + amountText + "]";
    painter->drawText(amountRect, Qt::AlignRight | Qt::AlignVCenter, amountText);

    painter->setPen(COLOR_TEXT);
    painter->drawText(amountRect, Qt::AlignLeft | Qt::AlignVCenter, GUIUtil::dateTimeString(date));

    painter->restore();
}

QSize TxViewDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(DECORATION_SIZE, DECORATION_SIZE);
}

OverviewPage::OverviewPage(QWidget* parent)
    : QWidget(parent), ui(new Ui::OverviewPage), clientModel(nullptr), walletModel(nullptr), currentBalance(-1),
      currentUnconfirmedBalance(-1), currentImmatureBalance(-1), currentWatchOnlyBalance(-1),
      currentWatchUnconfBalance(-1), currentWatchImmatureBalance(-1), displayUnit(0),
      txdelegate(new TxViewDelegate()), filter(nullptr)
{
    ui->setupUi(this);
    // The page never writes the header's label, so its empty frame is not
    // shown above the balances.
    ui->frame_Header->setVisible(!ui->labelOverviewHeaderRight->text().isEmpty());

    // Alert texts come from the network: shown as plain text.
    ui->labelAlerts->setTextFormat(Qt::PlainText);

    ui->listTransactions->setItemDelegate(txdelegate);
    ui->listTransactions->setIconSize(QSize(DECORATION_SIZE, DECORATION_SIZE));
    ui->listTransactions->setMinimumHeight(450);
    ui->listTransactions->setAttribute(Qt::WA_MacShowFocusRect, false);
    connect(ui->listTransactions, &QListView::clicked, this, &OverviewPage::handleTransactionClicked);

    const QString outOfSync = "(" + tr("out of sync") + ")";
    ui->labelWalletStatus->setText(outOfSync);
    ui->labelTransactionsStatus->setText(outOfSync);
    showOutOfSyncWarning(true);
}

OverviewPage::~OverviewPage()
{
    // The list lets go of the proxy and the delegate before they go.
    ui->listTransactions->setModel(nullptr);
    delete filter;
    delete txdelegate;
    delete ui;
}

void OverviewPage::setBalance(const CAmount& balance, const CAmount& unconfirmedBalance,
                              const CAmount& immatureBalance, const CAmount& watchOnlyBalance,
                              const CAmount& watchUnconfBalance, const CAmount& watchImmatureBalance)
{
    currentBalance = balance;
    currentUnconfirmedBalance = unconfirmedBalance;
    currentImmatureBalance = immatureBalance;
    currentWatchOnlyBalance = watchOnlyBalance;
    currentWatchUnconfBalance = watchUnconfBalance;
    currentWatchImmatureBalance = watchImmatureBalance;

    // Every figure is cut to the display digits, and each total is the sum
    // of the figures shown above it, so that what the page shows adds up.
    const auto fillColumn = [this](QLabel* available, QLabel* pending, QLabel* immature, QLabel* total,
                                   CAmount nAvailable, CAmount nPending, CAmount nImmature) {
        nAvailable = GorvaneUnits::truncateToDigits(displayUnit, nAvailable);
        nPending = GorvaneUnits::truncateToDigits(displayUnit, nPending);
        nImmature = GorvaneUnits::truncateToDigits(displayUnit, nImmature);
        const auto format = [this](const CAmount& amount) {
            return GorvaneUnits::formatAmountHtmlWithUnitDigits(displayUnit, amount, false, GorvaneUnits::NoSeparators);
        };
        available->setText(format(nAvailable));
        pending->setText(format(nPending));
        immature->setText(format(nImmature));
        total->setText(format(nAvailable + nPending + nImmature));
    };
    // The wallet's balance leaves immature rewards out already (they give no
    // available credit until they mature), so they are not taken off again
    // for "Available" but added for "Total", as in the watch-only column.
    fillColumn(ui->labelBalance, ui->labelUnconfirmed, ui->labelImmature, ui->labelTotal, std::max<CAmount>(0, balance),
               unconfirmedBalance, immatureBalance);
    fillColumn(ui->labelWatchAvailable, ui->labelWatchPending, ui->labelWatchImmature, ui->labelWatchTotal,
               watchOnlyBalance, watchUnconfBalance, watchImmatureBalance);

    const bool showImmature = immatureBalance != 0 || watchImmatureBalance != 0;
    ui->labelImmature->setVisible(showImmature);
    ui->labelImmatureText->setVisible(showImmature);
    ui->labelWatchImmature->setVisible(watchImmatureBalance != 0);

    const int nCompletedLocks = CompletedLockCount();
    if (nCompletedLocks != nLastSeenCompletedLocks) {
        nLastSeenCompletedLocks = nCompletedLocks;
        ui->listTransactions->viewport()->update();
    }
}

void OverviewPage::updateWatchOnlyLabels(bool showWatchOnly)
{
    ui->labelSpendable->setVisible(showWatchOnly);
    ui->labelWatchonly->setVisible(showWatchOnly);
    ui->labelWatchAvailable->setVisible(showWatchOnly);
    ui->labelWatchPending->setVisible(showWatchOnly);
    ui->labelWatchTotal->setVisible(showWatchOnly);

    if (showWatchOnly) {
        for (QLabel* label : {ui->labelBalance, ui->labelUnconfirmed, ui->labelImmature, ui->labelTotal})
            label->setIndent(20);
    } else {
        ui->labelWatchImmature->hide();
    }
}

void OverviewPage::setClientModel(ClientModel* model)
{
    clientModel = model;
    if (model) {
        connect(model, &ClientModel::alertsChanged, this, &OverviewPage::updateAlerts);
        updateAlerts(model->statusBarWarnings());
    }
}

void OverviewPage::setWalletModel(WalletModel* model)
{
    walletModel = model;
    if (model && model->optionsModel()) {
        TransactionTableModel* history = model->transactionTableModel();
        if (history) {
            filter = new TransactionFilterProxy();
            // The cap is set before the source, which runs the filter.
            filter->setRowCap(NUM_ITEMS);
            filter->setSourceModel(history);
            filter->setDynamicSortFilter(true);
            filter->setSortRole(Qt::EditRole);
            filter->setShowConflicted(false);
            // The date column's edit role is the transaction time: newest first.
            filter->sort(TransactionTableModel::DateColumn, Qt::DescendingOrder);

            ui->listTransactions->setModel(filter);
            ui->listTransactions->setModelColumn(TransactionTableModel::AddressColumn);
        }

        setBalance(model->balance(), model->unconfirmedBalance(), model->immatureBalance(),
                   model->watchOnlyBalance(), model->watchUnconfBalance(), model->watchImmatureBalance());
        connect(model, &WalletModel::balanceChanged, this, &OverviewPage::setBalance);
        connect(model->optionsModel(), &OptionsModel::displayUnitChanged, this, &OverviewPage::updateDisplayUnit);

        updateWatchOnlyLabels(model->haveWatchOnly());
        connect(model, &WalletModel::notifyWatchonlyChanged, this, &OverviewPage::updateWatchOnlyLabels);
    }

    updateDisplayUnit();
}

void OverviewPage::updateDisplayUnit()
{
    if (!walletModel || !walletModel->optionsModel()) return;
    displayUnit = walletModel->optionsModel()->displayUnit();
    if (currentBalance != -1)
        setBalance(currentBalance, currentUnconfirmedBalance, currentImmatureBalance, currentWatchOnlyBalance,
                   currentWatchUnconfBalance, currentWatchImmatureBalance);
    txdelegate->unit = displayUnit;
    ui->listTransactions->viewport()->update();
}

void OverviewPage::updateAlerts(const QString& warnings)
{
    ui->labelAlerts->setVisible(!warnings.isEmpty());
    ui->labelAlerts->setText(warnings);
}

void OverviewPage::handleTransactionClicked(const QModelIndex& index)
{
    if (filter) Q_EMIT transactionClicked(filter->mapToSource(index));
}

void OverviewPage::showOutOfSyncWarning(bool show)
{
    ui->labelWalletStatus->setVisible(show);
    ui->labelTransactionsStatus->setVisible(show);
}
