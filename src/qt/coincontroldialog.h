// The coin control dialog and the summary of a hand-picked coin selection
// that it shares with the send page.
#ifndef KLQ_QT_COINCONTROLDIALOG_H
#define KLQ_QT_COINCONTROLDIALOG_H

#include "consensus/amount.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QTreeWidget>

class CCoinControl;
class COutPoint;
class QAbstractButton;
class QAction;
class QKeyEvent;
class QMenu;
class QPoint;
class QTreeWidgetItem;
class WalletModel;

namespace Ui
{
class CoinControlDialog;
}

// The dialog's output list: Space flips the current row's check box and
// Escape closes the dialog as accepted.
class CoinControlTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit CoinControlTreeWidget(QWidget* parent = nullptr) : QTreeWidget(parent) {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class CoinControlDialog : public QDialog
{
    Q_OBJECT

public:
    enum Column {
        ColumnCheckBox = 0,
        ColumnAmount,
        ColumnLabel,
        ColumnAddress,
        ColumnType,
        ColumnDate,
        ColumnConfirmations,
        ColumnPriority,
        ColumnTxHash,
        ColumnOutputIndex,
        ColumnAmountKey,
        ColumnPriorityKey,
        ColumnDateKey,
    };

    // A dialog with a parent belongs to the multisignature dialog and lists
    // only known multisignature outputs when multisigOnly is set.
    explicit CoinControlDialog(QWidget* parent = nullptr, bool multisigOnly = false);
    ~CoinControlDialog() override;

    void setModel(WalletModel* model);

    // Estimates the transaction of the shared selection, the recipient
    // amounts and the fee settings, and writes it into the labels of the
    // given dialog found by object name. Spent outputs are dropped from the
    // selection. Without a wallet model nothing happens.
    static void refreshLabels(WalletModel* model, QDialog* dialog);
    // The word for a priority against the pool's estimate of the medium
    // priority (576,000,000 when the pool has none).
    static QString priorityText(double dPriority, double dMediumEstimate);
    // Fills text on the left with fill until it is at least nLength long.
    static QString padLeft(const QString& text, int nLength, const QString& fill);
    // Copies the text of a summary label of the dialog: only what stands
    // before the first space with fFirstWord, without "~" with fNoTilde.
    static void copyLabelPart(QWidget* dialog, const char* name, bool fFirstWord, bool fNoTilde);

    // The one coin selection of the process; never freed.
    static CCoinControl* sharedSelection;
    // The amounts of the send page's recipient rows.
    static QList<CAmount> recipientAmounts;
    // The number of outputs each recipient is split into (0 when not given).
    static int splitOutputCount;
    // An instant transaction pays at least the instant minimum fee.
    static bool useVelorTX;

    static constexpr CAmount INSTANT_MIN_FEE = 1000000;

private:
    Ui::CoinControlDialog* ui;
    WalletModel* model = nullptr;
    int sortColumn = ColumnAmountKey;
    Qt::SortOrder sortOrder = Qt::DescendingOrder;
    bool fMultisigOnly;
    QMenu* contextMenu;
    QTreeWidgetItem* contextMenuItem = nullptr;
    QAction* copyTransactionHashAction;
    QAction* lockAction;
    QAction* unlockAction;
    // Set while a row's lock state changes: disabling a row reports a change
    // of its first column that is no check by the user.
    bool fChangingLock = false;

    void rebuildView();
    void updateLabelLocked();
    void reportSelection();
    void applySort(int column, Qt::SortOrder order);
    static int mapColumn(int column, bool fVisibleToKey);
    static bool isOutputRow(const QTreeWidgetItem* item);
    static COutPoint outpointOf(const QTreeWidgetItem* item);
    void setRowLocked(QTreeWidgetItem* item, bool fLocked);
    void copyColumnOfContextRow(int column);
    // Sizes the columns to the rows shown; the label gives up width when
    // the rest would not fit, the last column takes what is left.
    void fitColumns();

protected:
    void showEvent(QShowEvent* event) override;

private Q_SLOTS:
    void showMenu(const QPoint& point);
    void copyAmount();
    void copyLabel();
    void copyAddress();
    void copyTransactionHash();
    void lockCoin();
    void unlockCoin();
    void clipboardQuantity();
    void clipboardAmount();
    void clipboardFee();
    void clipboardAfterFee();
    void clipboardBytes();
    void clipboardPriority();
    void clipboardLowOutput();
    void clipboardChange();
    void radioTreeMode(bool checked);
    void radioListMode(bool checked);
    void viewItemChanged(QTreeWidgetItem* item, int column);
    void headerSectionClicked(int section);
    void buttonBoxClicked(QAbstractButton* button);
    void buttonSelectAllClicked();
    void buttonToggleLockClicked();
};

#endif // KLQ_QT_COINCONTROLDIALOG_H
