// The receive page: a form that asks for a payment (label, amount, message,
// a fresh or a reused receiving address) above the history of the requests
// made so far, with buttons to show and remove them and a menu to copy
// their cells. A dialog used as a page: Escape clears the form.
#ifndef KLQ_QT_RECEIVECOINSDIALOG_H
#define KLQ_QT_RECEIVECOINSDIALOG_H

#include <QDialog>
#include <QItemSelection>
#include <QModelIndex>
#include <QPoint>
#include <QString>

#include <memory>

class QKeyEvent;
class QMenu;
class QResizeEvent;
class RecentRequestsTableModel;
class WalletModel;

namespace GUIUtil
{
class TableViewLastColumnResizingFixer;
}

namespace Ui
{
class ReceiveCoinsDialog;
}

class ReceiveCoinsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ReceiveCoinsDialog(QWidget* parent = nullptr);
    ~ReceiveCoinsDialog() override;

    // Null is accepted and only stored.
    void setModel(WalletModel* model);

public Q_SLOTS:
    void clear();
    // Both clear the form: the page is never closed by its dialog keys.
    void reject() override;
    void accept() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The receiving address to reuse, picked from the address book; empty
    // when the user cancels.
    virtual QString chooseReceivingAddress();

private Q_SLOTS:
    void on_receiveButton_clicked();
    void on_showRequestButton_clicked();
    void on_removeRequestButton_clicked();
    void on_recentRequestsView_doubleClicked(const QModelIndex& index);
    void recentRequestsView_selectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void updateDisplayUnit();
    void showMenu(const QPoint& point);
    void copyLabel();
    void copyMessage();
    void copyAmount();

private:
    Ui::ReceiveCoinsDialog* ui;
    // The dialog owns the fixer of its table (one per model set).
    std::unique_ptr<GUIUtil::TableViewLastColumnResizingFixer> columnResizingFixer;
    WalletModel* model;
    QMenu* contextMenu;

    // The wallet model's history of requests; null without one.
    RecentRequestsTableModel* requestsModel() const;
    // A wallet model with its history and a selection to act on.
    bool hasSelectionToUse() const;
    void copySelectedColumn(int column);
};

#endif // KLQ_QT_RECEIVECOINSDIALOG_H
