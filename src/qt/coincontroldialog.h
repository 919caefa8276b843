// The coin control dialog and the summary of a hand-picked coin selection
// that it shares with the send page.
#ifndef KLQ_QT_COINCONTROLDIALOG_H
#define KLQ_QT_COINCONTROLDIALOG_H

#include "consensus/amount.h"

#include <QDialog>
#include <QList>
#include <QString>

class CCoinControl;
class WalletModel;

class CoinControlDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CoinControlDialog(QWidget* parent = nullptr);
    ~CoinControlDialog() override;

    // Estimates the transaction of the shared selection, the recipient
    // amounts and the fee settings, and writes it into the labels of the
    // given dialog found by object name. Spent outputs are dropped from the
    // selection. Without a wallet model nothing happens.
    static void refreshLabels(WalletModel* model, QDialog* dialog);
    // The word for a priority against the pool's estimate of the medium
    // priority (576,000,000 when the pool has none).
    static QString priorityText(double dPriority, double dMediumEstimate);

    // The one coin selection of the process; never freed.
    static CCoinControl* sharedSelection;
    // The amounts of the send page's recipient rows.
    static QList<CAmount> recipientAmounts;
    // The number of outputs each recipient is split into (0 when not given).
    static int splitOutputCount;
    // An instant transaction pays at least the instant minimum fee.
    static bool useVelorTX;

    static constexpr CAmount INSTANT_MIN_FEE = 1000000;
};

#endif // KLQ_QT_COINCONTROLDIALOG_H
