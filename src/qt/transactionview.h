// The history page of a wallet: a bar of filter widgets above the
// transaction table, a date-range bar shown on demand, the table's context
// menu (copies, label editing, details, third-party explorers), the CSV
// export of the shown rows and the running sum of the selected rows.
#ifndef KLQ_QT_TRANSACTIONVIEW_H
#define KLQ_QT_TRANSACTIONVIEW_H

#include "qt/guiutil.h"

#include <QUrl>
#include <QWidget>

#include <memory>

class TransactionFilterProxy;
class WalletModel;

class QComboBox;
class QDateTimeEdit;
class QFrame;
class QLineEdit;
class QMenu;
class QModelIndex;
class QSignalMapper;
class QTableView;

class TransactionView : public QWidget
{
    Q_OBJECT

public:
    explicit TransactionView(QWidget* parent = nullptr);

    // Once per view; a null model only stores the pointer.
    void setWalletModel(WalletModel* model);

    enum DateChoice {
        DateAll = 0,
        DateToday = 1,
        DateThisWeek = 2,
        DateThisMonth = 3,
        DateLastMonth = 4,
        DateThisYear = 5,
        DateRange = 6,
    };

    // The external page of a transaction: every "%s" of the template
    // replaced by the hash, which must be 64 hex digits, nothing else
    // expanded, and the result kept only when it is an http or https URL
    // with a host. An empty QUrl when refused.
    static QUrl thirdPartyTxUrl(const QString& urlTemplate, const QString& txHash);
    // Whether a template from the settings gets a menu action: an http or
    // https URL with a host.
    static bool isThirdPartyTxUrlTemplate(const QString& urlTemplate);

protected:
    bool eventFilter(QObject* obj, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

Q_SIGNALS:
    void doubleClicked(const QModelIndex& index);
    void message(const QString& title, const QString& message, unsigned int style);
    void trxAmount(const QString& amount);

private Q_SLOTS:
    void contextualMenu(const QPoint& point);
    void dateRangeChanged();
    void showDetails();
    void copyAddress();
    void editLabel();
    void copyLabel();
    void copyAmount();
    void copyTxID();
    void openThirdPartyTxUrl(const QString& url);
    void updateWatchOnlyColumn(bool fHaveWatchOnly);

public Q_SLOTS:
    void chooseDate(int idx);
    void chooseType(int idx);
    void chooseWatchonly(int idx);
    void changedPrefix(const QString& prefix);
    void changedAmount(const QString& amount);
    void exportClicked();
    void focusTransaction(const QModelIndex& index);
    void computeSum();

private:
    QWidget* buildDateRangeBar();
    // Sizes the date, type and amount columns and the filter widgets above
    // them to their contents; returns the amount column's width.
    int fitColumns();

    WalletModel* walletModel;
    TransactionFilterProxy* filterProxy;
    QTableView* table;
    QComboBox* dateChoice;
    QComboBox* typeChoice;
    QComboBox* watchOnlyChoice;
    QLineEdit* searchEdit;
    QLineEdit* amountFloorEdit;
    QMenu* rowMenu;
    QSignalMapper* txUrlMapper;
    QFrame* rangeBar;
    QDateTimeEdit* rangeStartEdit;
    QDateTimeEdit* rangeEndEdit;
    // The view owns the fixer of its table (one per model set).
    std::unique_ptr<GUIUtil::TableViewLastColumnResizingFixer> columnFixer;
};

#endif // KLQ_QT_TRANSACTIONVIEW_H
