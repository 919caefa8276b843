/*
 * Shows either the sending or the receiving addresses of the address book in a sorted table, to
 * manage them or to pick one. The constructor sets up what depends on mode and tab. setModel has
 * to follow, since it puts a filtering proxy between the address model and the table, and the
 * table has no selection model before that. Rows reported by the table are therefore proxy rows
 * and need mapping before they are used on the source model. A picked address leaves the dialog
 * through done, which stores it in m_returnValue.
 */
#include "qt/addressbookpage.h"

#include "qt/addresstablemodel.h"
#include "qt/csvmodelwriter.h"
#include "qt/editaddressdialog.h"
#include "qt/guiutil.h"

#include <ui_addressbookpage.h>

#include <QAction>
#include <QCursor>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QSortFilterProxyModel>

#include <algorithm>

AddressBookPage::AddressBookPage(Mode modeIn, Tab tabIn, QWidget* parent)
    : QDialog(parent), ui(new Ui::AddressBookPage), model(nullptr), mode(modeIn), tab(tabIn),
      proxyModel(nullptr), contextMenu(nullptr), deleteAction(nullptr)
{
    // Has to come first, as it creates the widgets used below. It also connects slots named after
    // a widget and its signal, such as on_exportButton_clicked, so renaming one of the two loses
    // the connection without a compile error.
    ui->setupUi(this);
    setStyleSheet(GUIUtil::readStyleSheet());

    switch (mode) {
    case Select:
        setWindowTitle(tab == SendingTab ? tr("Choose the address to send coins to")
                                         : tr("Choose the address to receive coins with"));
        connect(ui->tableView, &QTableView::doubleClicked, this, &QDialog::accept);
        // A double click picks the address in this mode, so it must not open a cell editor as
        // well.
        ui->tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
        ui->tableView->setFocus();
        ui->closeButton->setText(tr("C&hoose"));
        ui->exportButton->hide();
        break;
    case Manage:
        setWindowTitle(tab == SendingTab ? tr("Sending addresses") : tr("Receiving addresses"));
        break;
    }

    switch (tab) {
    case SendingTab:
        ui->labelExplanation->setText(tr("These are your KLQ addresses for sending payments. Always check the amount and the receiving address before sending coins."));
        ui->deleteAddress->setVisible(true);
        break;
    case ReceivingTab:
        ui->labelExplanation->setText(tr("These are your KLQ addresses for receiving payments. It is recommended to use a new receiving address for each transaction."));
        ui->deleteAddress->setVisible(false);
        break;
    }

    QAction* copyAddressAction = new QAction(tr("&Copy Address"), this);
    QAction* copyLabelAction = new QAction(tr("Copy &Label"), this);
    QAction* editAction = new QAction(tr("&Edit"), this);
    // Created for both tabs although only the sending tab puts it in the menu, because
    // selectionChanged uses the pointer in either case.
    deleteAction = new QAction(ui->deleteAddress->text(), this);

    contextMenu = new QMenu(this);
    contextMenu->addAction(copyAddressAction);
    contextMenu->addAction(copyLabelAction);
    contextMenu->addAction(editAction);
    if (tab == SendingTab)
        contextMenu->addAction(deleteAction);
    contextMenu->addSeparator();

    connect(copyAddressAction, &QAction::triggered, this, &AddressBookPage::on_copyAddress_clicked);
    connect(copyLabelAction, &QAction::triggered, this, &AddressBookPage::onCopyLabelAction);
    connect(editAction, &QAction::triggered, this, &AddressBookPage::onEditAction);
    connect(deleteAction, &QAction::triggered, this, &AddressBookPage::on_deleteAddress_clicked);
    connect(ui->tableView, &QWidget::customContextMenuRequested, this, &AddressBookPage::contextualMenu);
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::accept);
}

AddressBookPage::~AddressBookPage()
{
    // The form object is no QObject and has to be deleted by hand. The actions, the menu and the
    // proxy have the dialog as parent and go with it.
    delete ui;
}

void AddressBookPage::setModel(AddressTableModel* modelIn)
{
    model = modelIn;
    if (!model)
        return;

    proxyModel = new QSortFilterProxyModel(this);
    proxyModel->setSourceModel(model);
    proxyModel->setDynamicSortFilter(true);
    proxyModel->setSortCaseSensitivity(Qt::CaseInsensitive);
    proxyModel->setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxyModel->setFilterRole(AddressTableModel::EntryTypeRole);
    // The filter looks at column 0 unless told otherwise, so the model has to answer EntryTypeRole
    // there. Rows with the other tab's tag stay hidden.
    proxyModel->setFilterFixedString(tab == SendingTab ? AddressTableModel::SendingTag : AddressTableModel::ReceivingTag);

    ui->tableView->setModel(proxyModel);
    ui->tableView->sortByColumn(0, Qt::AscendingOrder);
    ui->tableView->horizontalHeader()->setSectionResizeMode(AddressTableModel::Label, QHeaderView::Stretch);
    ui->tableView->horizontalHeader()->setSectionResizeMode(AddressTableModel::Address, QHeaderView::Interactive);
    fitAddressColumn();

    // The selection model exists only since the table was given its model above, so this
    // connection cannot be made earlier.
    connect(ui->tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this, &AddressBookPage::selectionChanged);
    connect(model, &QAbstractItemModel::rowsInserted, this, &AddressBookPage::selectNewAddress);
    connect(proxyModel, &QAbstractItemModel::rowsInserted, this, &AddressBookPage::fitAddressColumn);
    connect(proxyModel, &QAbstractItemModel::dataChanged, this, &AddressBookPage::fitAddressColumn);

    // No signal reports the initial state, so the buttons are set once by hand.
    selectionChanged();
}

void AddressBookPage::fitAddressColumn()
{
    // As wide as the widest address listed and at least as an address of the
    // usual length, so that an empty book is ready for its first entry; the
    // label takes the rest of the width.
    QTableView* view = ui->tableView;
    int width = view->horizontalHeader()->sectionSizeHint(AddressTableModel::Address);
    // Both fonts are measured and the wider result wins. With a header of 80, samples of 300 and
    // 340 including the margin, and a widest row of 330, the column becomes 340.
    for (const QFont& font : {view->font(), GUIUtil::monospaceFont()})
        width = std::max(width, QFontMetrics(font).horizontalAdvance(GUIUtil::exampleAddress()) +
                                    GUIUtil::itemTextMargin(view));
    // The cast is needed because QTableView makes sizeHintForColumn protected while its base class
    // has it public. The call is virtual and still runs the table's version.
    width = std::max(width, static_cast<QAbstractItemView*>(view)->sizeHintForColumn(AddressTableModel::Address));
    view->setColumnWidth(AddressTableModel::Address, width);
}

void AddressBookPage::on_copyAddress_clicked()
{
    GUIUtil::copySelectedColumn(ui->tableView, AddressTableModel::Address);
}

void AddressBookPage::onCopyLabelAction()
{
    GUIUtil::copySelectedColumn(ui->tableView, AddressTableModel::Label);
}

void AddressBookPage::onEditAction()
{
    if (!model || !ui->tableView->selectionModel())
        return;
    const QModelIndexList indexes = ui->tableView->selectionModel()->selectedRows();
    if (indexes.isEmpty())
        return;

    EditAddressDialog dlg(tab == SendingTab ? EditAddressDialog::EditSending : EditAddressDialog::EditReceiving, this);
    dlg.setModel(model);
    // loadRow works on the address model, so the proxy row has to be translated first; sorting and
    // filtering make the two numbers differ.
    dlg.loadRow(proxyModel->mapToSource(indexes.at(0)).row());
    dlg.exec();
}

void AddressBookPage::on_newAddress_clicked()
{
    if (!model)
        return;
    EditAddressDialog dlg(tab == SendingTab ? EditAddressDialog::NewSending : EditAddressDialog::NewReceiving, this);
    dlg.setModel(model);
    // selectNewAddress compares inserted rows with this value, so only an insertion reported after
    // the assignment is selected.
    if (dlg.exec())
        newAddressToSelect = dlg.address();
}

void AddressBookPage::on_deleteAddress_clicked()
{
    if (!ui->tableView->selectionModel())
        return;
    // These rows are not mapped: removeRow is called on the table's own model, the proxy, which
    // passes the removal on to the source.
    const QModelIndexList indexes = ui->tableView->selectionModel()->selectedRows();
    if (!indexes.isEmpty())
        ui->tableView->model()->removeRow(indexes.at(0).row());
}

void AddressBookPage::selectionChanged()
{
    QTableView* table = ui->tableView;
    if (!table->selectionModel())
        return;

    if (table->selectionModel()->hasSelection()) {
        const bool sending = tab == SendingTab;
        ui->deleteAddress->setEnabled(sending);
        ui->deleteAddress->setVisible(sending);
        deleteAction->setEnabled(sending);
        ui->copyAddress->setEnabled(true);
    } else {
        ui->deleteAddress->setEnabled(false);
        ui->copyAddress->setEnabled(false);
    }
}

void AddressBookPage::done(int retval)
{
    QTableView* table = ui->tableView;
    if (!table->selectionModel() || !table->model())
        return;

    // With several rows selected, the last one visited is kept.
    for (const QModelIndex& index : table->selectionModel()->selectedRows(AddressTableModel::Address))
        m_returnValue = table->model()->data(index).toString();

    // Accepting without an address counts as a rejection, so a caller that sees Accepted finds an
    // address in m_returnValue.
    QDialog::done(m_returnValue.isEmpty() ? QDialog::Rejected : retval);
}

void AddressBookPage::on_exportButton_clicked()
{
    const QString filename = GUIUtil::askSaveFileName(this, tr("Export Address List"), QString(),
                                                      tr("Comma separated file (*.csv)"), nullptr);
    if (filename.isNull())
        return;

    CSVModelWriter writer(filename);
    // Exporting the proxy writes just the rows of this tab, in the order shown.
    writer.setModel(proxyModel);
    writer.addColumn("Label", AddressTableModel::Label, Qt::EditRole);
    writer.addColumn("Address", AddressTableModel::Address, Qt::EditRole);

    if (!writer.write()) {
        QMessageBox box(QMessageBox::Critical, tr("Exporting Failed"),
                        tr("There was an error trying to save the address list to %1. Please try again.").arg(filename),
                        QMessageBox::Ok, this);
        // Keeps a file name with angle brackets from being displayed as rich text.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
}

void AddressBookPage::contextualMenu(const QPoint& point)
{
    if (ui->tableView->indexAt(point).isValid())
        contextMenu->exec(QCursor::pos());
}

void AddressBookPage::selectNewAddress(const QModelIndex& parent, int begin, int /*end*/)
{
    // The row comes from the source model. It maps to an invalid index when the filter hides it,
    // as for an address of the other tab. Only the first row of an inserted range is compared.
    const QModelIndex index = proxyModel->mapFromSource(model->index(begin, AddressTableModel::Address, parent));
    if (index.isValid() && index.data(Qt::EditRole).toString() == newAddressToSelect) {
        ui->tableView->setFocus();
        ui->tableView->selectRow(index.row());
        newAddressToSelect.clear();
    }
}
