/*
 * Runs the form for requesting a payment and the table of earlier requests. setModel() must supply
 * a wallet model with its options and requests models before the table works; handlers check for
 * them because events can arrive earlier. A new request takes its address from the address book or
 * a fresh entry, is shown in its own dialog and is then stored in the requests model. The show,
 * remove and copy actions all start from the table's selection, guarded by hasSelectionToUse().
 */
#include "qt/receivecoinsdialog.h"

#include "qt/addressbookpage.h"
#include "qt/addresstablemodel.h"
#include "qt/gorvaneunits.h"
#include "qt/guiutil.h"
#include "qt/optionsmodel.h"
#include "qt/receiverequestdialog.h"
#include "qt/recentrequeststablemodel.h"
#include "qt/sendcoinsrecipient.h"
#include "qt/walletmodel.h"

#include <ui_receivecoinsdialog.h>

#include <QAction>
#include <QCursor>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QResizeEvent>

namespace
{
const int DATE_COLUMN_WIDTH = 130;
const int LABEL_COLUMN_WIDTH = 120;
const int AMOUNT_MINIMUM_COLUMN_WIDTH = 160;
const int MINIMUM_COLUMN_WIDTH = 130;
} // namespace

ReceiveCoinsDialog::ReceiveCoinsDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::ReceiveCoinsDialog), columnResizingFixer(nullptr), model(nullptr),
      contextMenu(new QMenu(this))
{
    // setupUi() also connects slots named after the on_object_signal pattern. The receive, show
    // and remove handlers follow it and have no connect() below, so renaming one or its widget
    // would break the link.
    ui->setupUi(this);

    QAction* copyLabelAction = new QAction(tr("Copy label"), this);
    QAction* copyMessageAction = new QAction(tr("Copy message"), this);
    QAction* copyAmountAction = new QAction(tr("Copy amount"), this);
    contextMenu->addAction(copyLabelAction);
    contextMenu->addAction(copyMessageAction);
    contextMenu->addAction(copyAmountAction);

    connect(ui->recentRequestsView, &QWidget::customContextMenuRequested, this, &ReceiveCoinsDialog::showMenu);
    connect(copyLabelAction, &QAction::triggered, this, &ReceiveCoinsDialog::copyLabel);
    connect(copyMessageAction, &QAction::triggered, this, &ReceiveCoinsDialog::copyMessage);
    connect(copyAmountAction, &QAction::triggered, this, &ReceiveCoinsDialog::copyAmount);
    connect(ui->clearButton, &QPushButton::clicked, this, &ReceiveCoinsDialog::clear);
}

ReceiveCoinsDialog::~ReceiveCoinsDialog()
{
    // Frees only the struct of widget pointers; the widgets themselves belong to this dialog
    // through Qt's parent ownership.
    delete ui;
}

RecentRequestsTableModel* ReceiveCoinsDialog::requestsModel() const
{
    return model ? model->recentRequestsModel() : nullptr;
}

void ReceiveCoinsDialog::setModel(WalletModel* walletModel)
{
    // Stored before the checks, so a model without options or requests stays set while the table
    // remains unattached. Other methods therefore test these parts again.
    model = walletModel;
    if (!model || !model->optionsModel()) return;
    RecentRequestsTableModel* requests = requestsModel();
    if (!requests) return;

    requests->sort(RecentRequestsTableModel::Date, Qt::DescendingOrder);
    connect(model->optionsModel(), &OptionsModel::displayUnitChanged, this, &ReceiveCoinsDialog::updateDisplayUnit);
    // The signal reports later changes only, so the current unit is applied once by hand.
    updateDisplayUnit();

    QTableView* view = ui->recentRequestsView;
    view->verticalHeader()->hide();
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setModel(requests);
    view->setAlternatingRowColors(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ContiguousSelection);
    view->setColumnWidth(RecentRequestsTableModel::Date, DATE_COLUMN_WIDTH);
    view->setColumnWidth(RecentRequestsTableModel::Label, LABEL_COLUMN_WIDTH);

    // Must follow view->setModel(), which gives the view a new selection model; a connection made
    // earlier would watch the wrong object or none.
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ReceiveCoinsDialog::recentRequestsView_selectionChanged);
    columnResizingFixer = std::make_unique<GUIUtil::TableViewLastColumnResizingFixer>(
        view, AMOUNT_MINIMUM_COLUMN_WIDTH, MINIMUM_COLUMN_WIDTH);
}

void ReceiveCoinsDialog::clear()
{
    ui->reqAmount->clear();
    ui->reqLabel->setText("");
    ui->reqMessage->setText("");
    ui->reuseAddress->setChecked(false);
    updateDisplayUnit();
}

// Escape and other rejections only reset the form: QDialog::reject() is not called, so the dialog
// stays open. accept() does the same.
void ReceiveCoinsDialog::reject()
{
    clear();
}

void ReceiveCoinsDialog::accept()
{
    clear();
}

void ReceiveCoinsDialog::updateDisplayUnit()
{
    if (model && model->optionsModel()) ui->reqAmount->setDisplayUnit(model->optionsModel()->displayUnit());
}

// Blocks in a modal dialog. Cancelling returns an empty string, which the caller treats as a
// reason to stop. The model must not be null, which on_receiveButton_clicked() checks first.
QString ReceiveCoinsDialog::chooseReceivingAddress()
{
    AddressBookPage dlg(AddressBookPage::Select, AddressBookPage::ReceivingTab, this);
    dlg.setModel(model->addressTableModel());
    if (dlg.exec() != QDialog::Accepted) return QString();
    return dlg.returnValue();
}

void ReceiveCoinsDialog::on_receiveButton_clicked()
{
    if (!model || !model->optionsModel() || !model->addressTableModel() || !requestsModel()) return;

    QString address;
    QString label = ui->reqLabel->text();
    if (ui->reuseAddress->isChecked()) {
        address = chooseReceivingAddress();
        if (address.isEmpty()) return;
        // A typed label wins; the address book's label only fills a blank one.
        if (label.isEmpty()) label = model->addressTableModel()->labelOf(address);
    } else {
        address = model->addressTableModel()->insertAddress(AddressTableModel::ReceivingTag, label, "");
        // Without an address nothing is shown or stored, and the form keeps its input for another
        // try.
        if (address.isEmpty()) return;
    }

    // Captures the form's values before clear() empties the widgets; both the dialog and the
    // stored request use this object.
    const SendCoinsRecipient info(address, label, ui->reqAmount->value(), ui->reqMessage->text());
    ReceiveRequestDialog* dialog = new ReceiveRequestDialog(this);
    // The dialog is not modal and deletes itself when closed. Without this, each closed dialog
    // would stay in memory until its parent is destroyed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOptionsModel(model->optionsModel());
    dialog->setRecipient(info);
    dialog->show();
    clear();

    requestsModel()->storeNewRequest(info);
}

void ReceiveCoinsDialog::on_recentRequestsView_doubleClicked(const QModelIndex& index)
{
    RecentRequestsTableModel* requests = requestsModel();
    if (!model || !requests) return;
    ReceiveRequestDialog* dialog = new ReceiveRequestDialog(this);
    dialog->setOptionsModel(model->optionsModel());
    // The table is attached to the requests model without a proxy, so a view row is also the row
    // of the entry.
    dialog->setRecipient(requests->entryAt(index.row()).recipient);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void ReceiveCoinsDialog::recentRequestsView_selectionChanged(const QItemSelection& /* selected */,
                                                             const QItemSelection& /* deselected */)
{
    const bool fEnable = !ui->recentRequestsView->selectionModel()->selectedRows().isEmpty();
    ui->showRequestButton->setEnabled(fEnable);
    ui->removeRequestButton->setEnabled(fEnable);
}

bool ReceiveCoinsDialog::hasSelectionToUse() const
{
    // The view has no selection model until setModel() attaches the table, so the pointer is
    // tested before its rows are read.
    return model && requestsModel() && ui->recentRequestsView->selectionModel() &&
           !ui->recentRequestsView->selectionModel()->selectedRows().isEmpty();
}

void ReceiveCoinsDialog::on_showRequestButton_clicked()
{
    if (!hasSelectionToUse()) return;
    // Opens a separate dialog for each selected row.
    for (const QModelIndex& index : ui->recentRequestsView->selectionModel()->selectedRows())
        on_recentRequestsView_doubleClicked(index);
}

void ReceiveCoinsDialog::on_removeRequestButton_clicked()
{
    if (!hasSelectionToUse()) return;
    const QModelIndexList selection = ui->recentRequestsView->selectionModel()->selectedRows();
    // The selection is contiguous: one run from its first row.
    const QModelIndex first = selection.at(0);
    // One call removes the whole run: if the first row is 2 and three rows are selected,
    // removeRows(2, 3) takes rows 2, 3 and 4.
    requestsModel()->removeRows(first.row(), selection.length(), first.parent());
}

void ReceiveCoinsDialog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Resize events can arrive before setModel() has created the fixer.
    if (columnResizingFixer) columnResizingFixer->widenColumn(RecentRequestsTableModel::Message);
}

void ReceiveCoinsDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return) {
        // Return in one of these fields submits the request and skips QDialog::keyPressEvent(),
        // which would otherwise click the dialog's default button. Elsewhere the key keeps its
        // usual handling.
        if (ui->reqLabel->hasFocus() || ui->reqAmount->hasFocus() || ui->reqMessage->hasFocus()) {
            event->ignore();
            on_receiveButton_clicked();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void ReceiveCoinsDialog::showMenu(const QPoint& /* point */)
{
    if (!hasSelectionToUse()) return;
    // exec() needs global coordinates, so the menu opens at the cursor and the signal's
    // widget-relative point is not used.
    contextMenu->exec(QCursor::pos());
}

void ReceiveCoinsDialog::copySelectedColumn(int column)
{
    if (!hasSelectionToUse()) return;
    // Copies from the first selected row only, even when several are selected. Qt::EditRole asks
    // the model for the editing form of the value, not its display text.
    const QModelIndex first = ui->recentRequestsView->selectionModel()->selectedRows().at(0);
    RecentRequestsTableModel* requests = requestsModel();
    GUIUtil::copyToClipboard(requests->data(requests->index(first.row(), column), Qt::EditRole).toString());
}

void ReceiveCoinsDialog::copyLabel()
{
    copySelectedColumn(RecentRequestsTableModel::Label);
}

void ReceiveCoinsDialog::copyMessage()
{
    copySelectedColumn(RecentRequestsTableModel::Message);
}

void ReceiveCoinsDialog::copyAmount()
{
    copySelectedColumn(RecentRequestsTableModel::Amount);
}
