// OverviewPage: the wallet view's first page. It shows the balances of the
// wallet's own keys and of its watch-only part, the nine newest history rows
// (conflicted ones left out) drawn by TxViewDelegate, the node's warnings
// and an "(out of sync)" marker while the node catches up.
#ifndef KLQ_QT_OVERVIEWPAGE_H
#define KLQ_QT_OVERVIEWPAGE_H

#include "consensus/amount.h"

#include <QAbstractItemDelegate>
#include <QModelIndex>
#include <QWidget>

class ClientModel;
class TransactionFilterProxy;
class WalletModel;

namespace Ui
{
class OverviewPage;
}

// Draws one recent transaction: its icon, the date and the signed amount on
// the upper line (the amount in brackets while it does not count yet), the
// address or label on the lower one.
class TxViewDelegate : public QAbstractItemDelegate
{
    Q_OBJECT

public:
    explicit TxViewDelegate(QObject* parent = nullptr) : QAbstractItemDelegate(parent) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // GorvaneUnits unit id of the amounts; the page keeps it equal to its own.
    int unit = 0;
};

class OverviewPage : public QWidget
{
    Q_OBJECT

public:
    explicit OverviewPage(QWidget* parent = nullptr);
    ~OverviewPage() override;

    void setClientModel(ClientModel* clientModel);
    void setWalletModel(WalletModel* walletModel);
    void showOutOfSyncWarning(bool show);

Q_SIGNALS:
    // An index of the history table model, never of the page's proxy.
    void transactionClicked(const QModelIndex& index);

public Q_SLOTS:
    void setBalance(const CAmount& balance, const CAmount& unconfirmedBalance, const CAmount& immatureBalance,
                    const CAmount& watchOnlyBalance, const CAmount& watchUnconfBalance,
                    const CAmount& watchImmatureBalance);

private Q_SLOTS:
    void updateDisplayUnit();
    void handleTransactionClicked(const QModelIndex& index);
    void updateAlerts(const QString& warnings);
    void updateWatchOnlyLabels(bool showWatchOnly);

private:
    Ui::OverviewPage* ui;
    ClientModel* clientModel;
    WalletModel* walletModel;
    // The amounts of the last setBalance; -1 until the first one.
    CAmount currentBalance;
    CAmount currentUnconfirmedBalance;
    CAmount currentImmatureBalance;
    CAmount currentWatchOnlyBalance;
    CAmount currentWatchUnconfBalance;
    CAmount currentWatchImmatureBalance;
    int displayUnit;
    TxViewDelegate* txdelegate;
    TransactionFilterProxy* filter;
};

#endif // KLQ_QT_OVERVIEWPAGE_H
