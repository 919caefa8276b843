/*
 * Shows the wallet's transaction history as a filtered, sorted table and lets the user export
 * rows, copy from them, edit labels, see details and open them on web sites. The constructor
 * builds and connects the widgets, but the filter slots return at once until setWalletModel() has
 * put a filter proxy between the history model and the table. From then on each filter widget
 * writes its criterion into the proxy, and the table follows. The row actions read the selected
 * rows through the model's roles. The chosen date and type are kept in QSettings and applied again
 * once the wallet model is there. A changed selection runs computeSum(), which emits the total.
 */
#include "qt/transactionview.h"

#include "qt/addresstablemodel.h"
#include "qt/csvmodelwriter.h"
#include "qt/editaddressdialog.h"
#include "qt/gorvaneunits.h"
#include "qt/optionsmodel.h"
#include "qt/transactiondescdialog.h"
#include "qt/transactionfilterproxy.h"
#include "qt/transactionrecord.h"
#include "qt/transactiontablemodel.h"
#include "qt/walletmodel.h"
#include "util/uiinterface.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QDate>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDoubleValidator>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QSignalMapper>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace
{
// The first moment of the day in local time. That is not 00:00 everywhere: where a clock change
// skips midnight, QDate::startOfDay() gives the first time that exists on that day.
QDateTime StartOfDay(const QDate& date)
{
    return date.startOfDay();
}
} // namespace

// Needs no wallet: the proxy, the column widths and the column fixer come later, in
// setWalletModel(). The pointers start as null because the slots and resizeEvent() test some of
// them before that.
TransactionView::TransactionView(QWidget* parent)
    : QWidget(parent), walletModel(nullptr), filterProxy(nullptr), table(nullptr), dateChoice(nullptr),
      typeChoice(nullptr), watchOnlyChoice(nullptr), searchEdit(nullptr), amountFloorEdit(nullptr), rowMenu(nullptr),
      txUrlMapper(nullptr), rangeBar(nullptr), rangeStartEdit(nullptr), rangeEndEdit(nullptr), columnFixer(nullptr)
{
    setContentsMargins(0, 0, 0, 0);
    QSettings settings;

    QHBoxLayout* filterBar = new QHBoxLayout();
    filterBar->setContentsMargins(0, 0, 0, 0);
    filterBar->setSpacing(0);
    // As wide as the status column (23 pixels, set in setWalletModel()), which has no filter
    // widget of its own, so that the next widget starts over the watch-only column.
    filterBar->addSpacing(23);

    watchOnlyChoice = new QComboBox(this);
    watchOnlyChoice->setFixedWidth(24);
    watchOnlyChoice->addItem("", TransactionFilterProxy::WatchOnlyAny);
    watchOnlyChoice->addItem(QIcon(":/icons/eye_plus"), "", TransactionFilterProxy::WatchOnlyRequired);
    watchOnlyChoice->addItem(QIcon(":/icons/eye_minus"), "", TransactionFilterProxy::WatchOnlyExcluded);
    filterBar->addWidget(watchOnlyChoice);

    dateChoice = new QComboBox(this);
    dateChoice->setFixedWidth(120);
    // The position of an entry, not its data, is what chooseDate() stores in the settings.
    // Inserting or reordering entries therefore changes what an already stored number selects; new
    // ones are best added with that in mind. The same holds for the type list below.
    dateChoice->addItem(tr("All"), DateAll);
    dateChoice->addItem(tr("Today"), DateToday);
    dateChoice->addItem(tr("This week"), DateThisWeek);
    dateChoice->addItem(tr("This month"), DateThisMonth);
    dateChoice->addItem(tr("Last month"), DateLastMonth);
    dateChoice->addItem(tr("This year"), DateThisYear);
    dateChoice->addItem(tr("Range..."), DateRange);
    // Only moves the box to the stored entry; a missing setting reads as 0, "All". No filter is
    // set here, as there is no proxy yet: setWalletModel() does that from the same setting.
    dateChoice->setCurrentIndex(settings.value("transactionDate").toInt());
    filterBar->addWidget(dateChoice);

    typeChoice = new QComboBox(this);
    typeChoice->setFixedWidth(240);
    typeChoice->addItem(tr("All"), TransactionFilterProxy::KIND_MASK_ALL);
    typeChoice->addItem(tr("Most Common"), TransactionFilterProxy::KIND_MASK_COMMON);
    // The item data is a bit mask of record kinds, so one entry can cover several kinds.
    // chooseType() hands the mask to the proxy unchanged.
    typeChoice->addItem(tr("Received with"), TransactionFilterProxy::KindBit(TxHistoryRecord::KindReceivedWithAddress) |
                                                 TransactionFilterProxy::KindBit(TxHistoryRecord::KindReceivedFromOther));
    typeChoice->addItem(tr("Sent to"), TransactionFilterProxy::KindBit(TxHistoryRecord::KindSentToAddress) |
                                           TransactionFilterProxy::KindBit(TxHistoryRecord::KindSentToOther));
    typeChoice->addItem(tr("To yourself"), TransactionFilterProxy::KindBit(TxHistoryRecord::KindSentToSelf));
    typeChoice->addItem(tr("Mined"), TransactionFilterProxy::KindBit(TxHistoryRecord::KindMined));
    typeChoice->addItem(tr("Minted"), TransactionFilterProxy::KindBit(TxHistoryRecord::KindMinted));
    typeChoice->addItem(tr("Masternode Reward"), TransactionFilterProxy::KindBit(TxHistoryRecord::KindMasternodeReward));
    typeChoice->addItem(tr("Other"), TransactionFilterProxy::KindBit(TxHistoryRecord::KindOther));
    typeChoice->setCurrentIndex(settings.value("transactionType").toInt());
    filterBar->addWidget(typeChoice);

    searchEdit = new QLineEdit(this);
    searchEdit->setPlaceholderText(tr("Enter address or label to search"));
    filterBar->addWidget(searchEdit);

    amountFloorEdit = new QLineEdit(this);
    amountFloorEdit->setPlaceholderText(tr("Min amount"));
    amountFloorEdit->setFixedWidth(100);
    // Limits typing to a number with at most 8 decimals. Half-typed text still reaches
    // changedAmount(), which has to cope with whatever does not parse.
    amountFloorEdit->setValidator(new QDoubleValidator(0, 1e20, 8, this));
    filterBar->addWidget(amountFloorEdit);

    QVBoxLayout* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    table = new QTableView(this);
    layout->addLayout(filterBar);
    // The bar sits between the filters and the table and is hidden at first, taking no room until
    // "Range..." is chosen.
    layout->addWidget(buildDateRangeBar());
    layout->addWidget(table);
    // Lines the filter widgets up with the columns.
    filterBar->addSpacing(table->verticalScrollBar()->sizeHint().width());

    // Always shown, because the spacing added to the filter bar above counts on its width. A bar
    // that came and went would shift the columns against their filter widgets.
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table->setTabKeyNavigation(false);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets eventFilter() see the key presses before the table handles them.
    table->installEventFilter(this);

    QAction* copyAddressAction = new QAction(tr("Copy address"), this);
    QAction* copyLabelAction = new QAction(tr("Copy label"), this);
    QAction* copyAmountAction = new QAction(tr("Copy amount"), this);
    QAction* copyTxIDAction = new QAction(tr("Copy transaction ID"), this);
    QAction* editLabelAction = new QAction(tr("Edit label"), this);
    QAction* showDetailsAction = new QAction(tr("Show transaction details"), this);

    rowMenu = new QMenu(this);
    rowMenu->addAction(copyAddressAction);
    rowMenu->addAction(copyLabelAction);
    rowMenu->addAction(copyAmountAction);
    rowMenu->addAction(copyTxIDAction);
    rowMenu->addAction(editLabelAction);
    rowMenu->addAction(showDetailsAction);

    // Turns the click on any of the web site actions into one call of openThirdPartyTxUrl() with
    // the address template mapped to that action.
    txUrlMapper = new QSignalMapper(this);

    connect(txUrlMapper, &QSignalMapper::mappedString, this,
            &TransactionView::openThirdPartyTxUrl);
    // activated() is sent only when the user picks an entry, also when it is the current one
    // again. Setting the index from code does not send it, so restoring the settings cannot write
    // them back through these slots.
    connect(dateChoice, static_cast<void (QComboBox::*)(int)>(&QComboBox::activated), this, &TransactionView::chooseDate);
    connect(typeChoice, static_cast<void (QComboBox::*)(int)>(&QComboBox::activated), this, &TransactionView::chooseType);
    connect(watchOnlyChoice, static_cast<void (QComboBox::*)(int)>(&QComboBox::activated), this,
            &TransactionView::chooseWatchonly);
    connect(searchEdit, &QLineEdit::textChanged, this, &TransactionView::changedPrefix);
    connect(amountFloorEdit, &QLineEdit::textChanged, this, &TransactionView::changedAmount);
    connect(table, &QTableView::doubleClicked, this, &TransactionView::doubleClicked);
    connect(table, &QTableView::clicked, this, &TransactionView::computeSum);
    connect(table, &QWidget::customContextMenuRequested, this, &TransactionView::contextualMenu);
    connect(copyAddressAction, &QAction::triggered, this, &TransactionView::copyAddress);
    connect(copyLabelAction, &QAction::triggered, this, &TransactionView::copyLabel);
    connect(copyAmountAction, &QAction::triggered, this, &TransactionView::copyAmount);
    connect(copyTxIDAction, &QAction::triggered, this, &TransactionView::copyTxID);
    connect(editLabelAction, &QAction::triggered, this, &TransactionView::editLabel);
    connect(showDetailsAction, &QAction::triggered, this, &TransactionView::showDetails);
}

// Builds the bar with the two date fields, owned by the view and hidden. chooseDate() shows it for
// "Range..." and hides it for the other entries.
QWidget* TransactionView::buildDateRangeBar()
{
    rangeBar = new QFrame(this);
    rangeBar->setFrameStyle(QFrame::Panel | QFrame::Raised);
    rangeBar->setContentsMargins(1, 1, 1, 1);
    QHBoxLayout* layout = new QHBoxLayout(rangeBar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addSpacing(23);
    layout->addWidget(new QLabel(tr("Range:"), rangeBar));

    rangeStartEdit = new QDateTimeEdit(rangeBar);
    rangeStartEdit->setDisplayFormat("dd/MM/yy");
    rangeStartEdit->setCalendarPopup(true);
    rangeStartEdit->setMinimumWidth(100);
    // The dates are set before the signals are connected, so the defaults do not run
    // dateRangeChanged(). On 15 May the fields start as 8 May to 15 May, which covers eight days
    // as both ends count.
    rangeStartEdit->setDate(QDate::currentDate().addDays(-7));
    layout->addWidget(rangeStartEdit);
    layout->addWidget(new QLabel(tr("to"), rangeBar));

    rangeEndEdit = new QDateTimeEdit(rangeBar);
    rangeEndEdit->setDisplayFormat("dd/MM/yy");
    rangeEndEdit->setCalendarPopup(true);
    rangeEndEdit->setMinimumWidth(100);
    rangeEndEdit->setDate(QDate::currentDate());
    layout->addWidget(rangeEndEdit);
    layout->addStretch();

    rangeBar->hide();

    connect(rangeStartEdit, &QDateTimeEdit::dateChanged, this, &TransactionView::dateRangeChanged);
    connect(rangeEndEdit, &QDateTimeEdit::dateChanged, this, &TransactionView::dateRangeChanged);
    return rangeBar;
}

// Completes the view: proxy, table settings, column widths, web site actions and the stored
// filters, in that order. With a null model only the pointer is stored, which is why the slots
// that use the wallet test walletModel themselves.
void TransactionView::setWalletModel(WalletModel* model)
{
    walletModel = model;
    if (!model)
        return;

    filterProxy = new TransactionFilterProxy(this);
    filterProxy->setSourceModel(model->transactionTableModel());
    filterProxy->setDynamicSortFilter(true);
    filterProxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    filterProxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Sorting compares the EditRole values of a column, not the texts shown in its cells.
    filterProxy->setSortRole(Qt::EditRole);

    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Must come before fitColumns(), which asks the table's model for a header text, and before
    // the selection model is used below.
    table->setModel(filterProxy);
    table->setAlternatingRowColors(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setSortingEnabled(true);
    table->sortByColumn(TransactionTableModel::DateColumn, Qt::DescendingOrder);
    table->verticalHeader()->hide();
    // One line a row: a cell too narrow elides its text rather than
    // doubling the row's height.
    table->setWordWrap(false);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
    table->setColumnWidth(TransactionTableModel::StatusColumn, 23);
    table->setColumnWidth(TransactionTableModel::WatchOnlyColumn, 23);
    const int amountWidth = fitColumns();

    // Connected here and not in the constructor because the table gets its selection model with
    // setModel(). It catches changes by keyboard or from code, which the clicked() signal does not
    // report.
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TransactionView::computeSum);

    // Created after fitColumns(), as it takes the amount column's width from there. Until it
    // exists, resizeEvent() leaves the columns alone.
    columnFixer = std::make_unique<GUIUtil::TableViewLastColumnResizingFixer>(table, amountWidth, 23);

    if (model->getOptionsModel()) {
        // The option holds templates separated by "|", and empty parts are dropped: "a||b" gives
        // two entries, a and b.
        const QStringList urls = model->getOptionsModel()->thirdPartyTxUrls().split("|", Qt::SkipEmptyParts);
        for (int i = 0; i < urls.size(); ++i) {
            const QString url = urls[i].trimmed();
            if (!isThirdPartyTxUrlTemplate(url))
                continue;
            // The menu shows just the host name; the whole template travels in the mapping below
            // and is filled in when the action is clicked.
            QAction* action = new QAction(QUrl(url, QUrl::StrictMode).host(), this);
            if (i == 0)
                rowMenu->addSeparator();
            rowMenu->addAction(action);
            connect(action, &QAction::triggered, txUrlMapper, static_cast<void (QSignalMapper::*)()>(&QSignalMapper::map));
            txUrlMapper->setMapping(action, url);
        }
    }

    // The present state is read once, as the signal connected next reports only later changes.
    updateWatchOnlyColumn(model->haveWatchOnly());
    connect(model, &WalletModel::notifyWatchonlyChanged, this, &TransactionView::updateWatchOnlyColumn);

    // The proxy exists now, so the stored choices can take effect. The constructor has already
    // moved the boxes to the same entries, and both slots take an entry's position.
    QSettings settings;
    chooseType(settings.value("transactionType").toInt());
    chooseDate(settings.value("transactionDate").toInt());
}

// Sets the date, type and amount columns to the widest text they are expected to hold and gives
// the filter widgets above them the same widths. Returns the amount column's width for the column
// fixer. Needs the table's model to be set.
int TransactionView::fitColumns()
{
    // Applies the style first; otherwise the fonts measured below could differ from those the
    // table is painted with.
    table->ensurePolished();
    QHeaderView* header = table->horizontalHeader();
    header->ensurePolished();
    const QFontMetrics cellFont(table->font());
    const int margin = GUIUtil::itemTextMargin(table);

    // The widest date of this year, whatever the month's name.
    int dateWidth = 0;
    // Month names differ in width, so all twelve are measured. Day 28 exists in every month, and
    // the day and time are two-digit numbers.
    const int year = QDate::currentDate().year();
    for (int month = 1; month <= 12; ++month) {
        const QString date = GUIUtil::dateTimeString(QDateTime(QDate(year, month, 28), QTime(23, 58)));
        dateWidth = std::max(dateWidth, cellFont.horizontalAdvance(date) + margin);
    }
    // The header and the filter box have to fit as well, since the box is fixed to the column's
    // width at the end.
    dateWidth = std::max(dateWidth, header->sectionSizeHint(TransactionTableModel::DateColumn));
    dateWidth = std::max(dateWidth, dateChoice->sizeHint().width());

    int typeWidth = std::max(header->sectionSizeHint(TransactionTableModel::TypeColumn), typeChoice->sizeHint().width());
    const QAbstractItemModel* model = table->model();
    for (int row = 0; row < typeChoice->count(); ++row)
        typeWidth = std::max(typeWidth, cellFont.horizontalAdvance(typeChoice->itemText(row)) + margin);
    for (const QString& kind : {TransactionTableModel::tr("Payment to yourself"),
                                TransactionTableModel::tr("Masternode Reward"), TransactionTableModel::tr("Received from")})
        typeWidth = std::max(typeWidth, cellFont.horizontalAdvance(kind) + margin);

    // The largest amount there can be, negative and unconfirmed, in the
    // widest unit, and the header of the widest unit's title.
    const QFontMetrics headerFont(header->font());
    // What the header needs besides its text, such as margins. If the hint is 90 pixels and the
    // present title takes 60, the extra is 30, and it is added to the title width of every unit
    // below.
    const QString currentTitle = model->headerData(TransactionTableModel::AmountColumn, Qt::Horizontal).toString();
    const int headerExtra = header->sectionSizeHint(TransactionTableModel::AmountColumn) -
                            headerFont.horizontalAdvance(currentTitle);
    // Starts from the 100 pixels fixed in the constructor, so the column never gets narrower than
    // that.
    int amountWidth = amountFloorEdit->minimumWidth();
    // All units are measured, not just the current one, so that a change of the display unit needs
    // no new widths.
    for (int unit : GorvaneUnits::allUnits()) {
        const QString amount = "[-" + GorvaneUnits::formatAmount(unit, GorvaneUnits::maxAmount(), false,
                                                                 GorvaneUnits::NoSeparators) + "]";
        amountWidth = std::max(amountWidth, cellFont.horizontalAdvance(amount) + margin);
        amountWidth = std::max(amountWidth, headerFont.horizontalAdvance(GorvaneUnits::amountColumnTitle(unit)) +
                                                headerExtra);
    }

    table->setColumnWidth(TransactionTableModel::DateColumn, dateWidth);
    table->setColumnWidth(TransactionTableModel::TypeColumn, typeWidth);
    table->setColumnWidth(TransactionTableModel::AmountColumn, amountWidth);
    // The filter widgets above stand over their columns.
    dateChoice->setFixedWidth(dateWidth);
    typeChoice->setFixedWidth(typeWidth);
    amountFloorEdit->setFixedWidth(amountWidth);
    return amountWidth;
}

// Turns the entry at position idx into a pair of date bounds for the proxy. Apart from "Last
// month" and the range, the entries have no real upper bound, so rows that arrive later still show
// up.
void TransactionView::chooseDate(int idx)
{
    if (!filterProxy)
        return;
    // Hidden for every choice first; only the range case shows it again.
    rangeBar->setVisible(false);
    const QDate current = QDate::currentDate();
    const int choice = dateChoice->itemData(idx).toInt();
    switch (choice) {
    case DateAll:
        filterProxy->setDateBounds(TransactionFilterProxy::FIRST_DATE, TransactionFilterProxy::LAST_DATE);
        break;
    case DateToday:
        filterProxy->setDateBounds(StartOfDay(current), TransactionFilterProxy::LAST_DATE);
        break;
    case DateThisWeek:
        // dayOfWeek() counts from 1 for Monday to 7 for Sunday. On a Wednesday (3) this goes back
        // two days, on a Monday none, so the week starts on Monday.
        filterProxy->setDateBounds(StartOfDay(current.addDays(-(current.dayOfWeek() - 1))), TransactionFilterProxy::LAST_DATE);
        break;
    case DateThisMonth:
        filterProxy->setDateBounds(StartOfDay(QDate(current.year(), current.month(), 1)), TransactionFilterProxy::LAST_DATE);
        break;
    case DateLastMonth: {
        const QDate firstOfMonth(current.year(), current.month(), 1);
        // Counted from the first of the month, so that month lengths do not matter: on 31 March
        // the bounds are 1 February and 1 March. In January addMonths(-1) gives 1 December of the
        // year before.
        filterProxy->setDateBounds(StartOfDay(firstOfMonth.addMonths(-1)), StartOfDay(firstOfMonth));
        break;
    }
    case DateThisYear:
        filterProxy->setDateBounds(StartOfDay(QDate(current.year(), 1, 1)), TransactionFilterProxy::LAST_DATE);
        break;
    case DateRange:
        rangeBar->setVisible(true);
        // Applies the dates already in the fields, which send no signal just because the bar is
        // shown.
        dateRangeChanged();
        break;
    }
    // The range is not remembered, as its two dates are not stored either. The next start returns
    // to the last other choice.
    if (choice != DateRange)
        QSettings().setValue("transactionDate", idx);
}

// Sets the kind mask stored with the entry and remembers the entry's position, which
// setWalletModel() passes in again at the next start.
void TransactionView::chooseType(int idx)
{
    if (!filterProxy)
        return;
    filterProxy->setKindMask(typeChoice->itemData(idx).toUInt());
    // The list starts over at its top, with the newest rows, rather than
    // where the old list was scrolled.
    table->scrollToTop();
    QSettings().setValue("transactionType", idx);
}

void TransactionView::chooseWatchonly(int idx)
{
    if (!filterProxy)
        return;
    filterProxy->setWatchOnlyMode(watchOnlyChoice->itemData(idx).toInt());
}

void TransactionView::changedPrefix(const QString& prefix)
{
    if (!filterProxy)
        return;
    filterProxy->setSearchText(prefix);
}

// Reads the text in the current display unit, so the same digits mean another amount in another
// unit. Text that does not parse sets the minimum to 0 instead of leaving the previous one in
// force.
void TransactionView::changedAmount(const QString& amount)
{
    if (!filterProxy || !walletModel)
        return;
    QString text = amount;
    // Accepts a decimal comma: "1,5" is parsed as "1.5".
    text.replace(",", ".");
    const int unit = walletModel->getOptionsModel() ? walletModel->getOptionsModel()->displayUnit() : GorvaneUnits::KLQ;
    CAmount amountParsed = 0;
    if (GorvaneUnits::parseAmount(unit, text, &amountParsed))
        filterProxy->setAmountFloor(amountParsed);
    else
        filterProxy->setAmountFloor(0);
}

// Writes what the table shows, that is the rows that pass the filters, in their present order, and
// reports success or failure through message(). Without a wallet model nothing is written and the
// failure is reported.
void TransactionView::exportClicked()
{
    const QString filename = GUIUtil::askSaveFileName(this, tr("Export Transaction History"), QString(),
                                                      tr("Comma separated file (*.csv)"), nullptr);
    // A null name means the dialog was cancelled, which is no error and gets no message.
    if (filename.isNull())
        return;

    CSVModelWriter writer(filename);
    bool fExport = false;
    if (walletModel) {
        const int unit = walletModel->getOptionsModel() ? walletModel->getOptionsModel()->displayUnit() : GorvaneUnits::KLQ;
        writer.setModel(filterProxy);
        // Most values are asked of column 0 with a role of their own, as the copy actions do, so
        // they do not depend on which columns are visible.
        writer.addColumn(tr("Confirmed"), 0, TransactionTableModel::ConfirmedRole);
        if (walletModel->haveWatchOnly())
            writer.addColumn(tr("Watch-only"), TransactionTableModel::WatchOnlyColumn);
        writer.addColumn(tr("Date"), 0, TransactionTableModel::DateRole);
        writer.addColumn(tr("Type"), TransactionTableModel::TypeColumn, Qt::EditRole);
        writer.addColumn(tr("Label"), 0, TransactionTableModel::LabelRole);
        writer.addColumn(tr("Address"), 0, TransactionTableModel::AddressRole);
        writer.addColumn(GorvaneUnits::amountColumnTitle(unit), 0, TransactionTableModel::AmountTextRole);
        writer.addColumn(tr("ID"), 0, TransactionTableModel::TxIdRole);
        fExport = writer.write();
    }

    if (fExport) {
        Q_EMIT message(tr("Exporting Successful"), tr("The transaction history was successfully saved to %1.").arg(filename),
                       CUIInterface::MB_INFORMATION);
    } else {
        Q_EMIT message(tr("Exporting Failed"), tr("There was an error trying to save the transaction history to %1.").arg(filename),
                       CUIInterface::MB_ERROR);
    }
}

// Opens the menu only over a row; the empty area below the last row has nothing to act on.
void TransactionView::contextualMenu(const QPoint& point)
{
    if (table->indexAt(point).isValid())
        rowMenu->exec(QCursor::pos());
}

void TransactionView::copyAddress()
{
    GUIUtil::copySelectedColumn(table, 0, TransactionTableModel::AddressRole);
}

void TransactionView::copyLabel()
{
    GUIUtil::copySelectedColumn(table, 0, TransactionTableModel::LabelRole);
}

void TransactionView::copyAmount()
{
    GUIUtil::copySelectedColumn(table, 0, TransactionTableModel::AmountTextRole);
}

void TransactionView::copyTxID()
{
    GUIUtil::copySelectedColumn(table, 0, TransactionTableModel::TxIdRole);
}

// Works on the first selected row only. Does nothing without a selection or when the row has no
// address.
void TransactionView::editLabel()
{
    if (!table->selectionModel() || !walletModel)
        return;
    const QModelIndexList selection = table->selectionModel()->selectedRows();
    if (selection.isEmpty())
        return;
    AddressTableModel* addressBook = walletModel->addressTableModel();
    if (!addressBook)
        return;
    const QString address = selection.at(0).data(TransactionTableModel::AddressRole).toString();
    if (address.isEmpty())
        return;

    // -1 means the address is not in the address book yet: the dialog then creates a sending entry
    // with the address filled in. Otherwise the existing entry is edited, as receiving or sending
    // according to its type.
    const int row = addressBook->rowOfAddress(address);
    if (row == -1) {
        EditAddressDialog dlg(EditAddressDialog::NewSending, this);
        dlg.setModel(addressBook);
        dlg.setAddress(address);
        dlg.exec();
    } else {
        const QString type = addressBook->index(row, 0).data(AddressTableModel::EntryTypeRole).toString();
        EditAddressDialog dlg(type == AddressTableModel::ReceivingTag ? EditAddressDialog::EditReceiving
                                                                      : EditAddressDialog::EditSending,
                              this);
        dlg.setModel(addressBook);
        dlg.loadRow(row);
        dlg.exec();
    }
}

void TransactionView::showDetails()
{
    if (!table->selectionModel())
        return;
    const QModelIndexList selection = table->selectionModel()->selectedRows();
    if (selection.isEmpty())
        return;
    TransactionDescDialog dlg(selection.at(0));
    dlg.exec();
}

// Decides which templates get a menu entry. isValid() is not asked, since a strict parse does not
// accept the "%s" placeholder as percent-encoding; thirdPartyTxUrl() asks it once the hash is in
// place.
bool TransactionView::isThirdPartyTxUrlTemplate(const QString& urlTemplate)
{
    const QUrl url(urlTemplate, QUrl::StrictMode);
    return (url.scheme() == "http" || url.scheme() == "https") && !url.host().isEmpty();
}

// Puts the hash in place of each "%s" and returns the address, or an empty QUrl when the hash or
// the result does not pass the checks. Callers test isEmpty().
QUrl TransactionView::thirdPartyTxUrl(const QString& urlTemplate, const QString& txHash)
{
    // Exactly 64 hex digits and nothing else. "\z" matches only at the very end, whereas "$" would
    // also allow a line break after the digits.
    static const QRegularExpression hashPattern("\\A[0-9a-fA-F]{64}\\z");
    if (!hashPattern.match(txHash).hasMatch())
        return QUrl();
    // Parsed as it stands: no guessing of a scheme or of a local file.
    const QUrl url(QString(urlTemplate).replace("%s", txHash), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https") || url.host().isEmpty())
        return QUrl();
    return url;
}

// The parameter is the template mapped to the clicked action, not a finished address. The hash
// comes from the first selected row, and an empty result opens nothing.
void TransactionView::openThirdPartyTxUrl(const QString& url)
{
    if (!table || !table->selectionModel())
        return;
    const QModelIndexList selection = table->selectionModel()->selectedRows(0);
    if (selection.isEmpty())
        return;
    const QUrl target = thirdPartyTxUrl(url, selection.at(0).data(TransactionTableModel::TxHashRole).toString());
    if (!target.isEmpty())
        QDesktopServices::openUrl(target);
}

// The filter box and its column come and go together, which keeps the other filter widgets over
// their columns.
void TransactionView::updateWatchOnlyColumn(bool fHaveWatchOnly)
{
    watchOnlyChoice->setVisible(fHaveWatchOnly);
    table->setColumnHidden(TransactionTableModel::WatchOnlyColumn, !fHaveWatchOnly);
}

void TransactionView::dateRangeChanged()
{
    if (!filterProxy)
        return;
    // The upper bound is the start of the day after the end date, so the end date is covered in
    // full: 8 May to 15 May gives 8 May 00:00 to 16 May 00:00.
    filterProxy->setDateBounds(StartOfDay(rangeStartEdit->date()), StartOfDay(rangeEndEdit->date().addDays(1)));
}

// Takes an index of the history model, not of the proxy, and maps it to the table's row. A row the
// filters hide has no counterpart there and maps to an invalid index.
void TransactionView::focusTransaction(const QModelIndex& idx)
{
    if (!filterProxy)
        return;
    const QModelIndex targetIdx = filterProxy->mapFromSource(idx);
    table->selectRow(targetIdx.row());
    computeSum();
    table->scrollTo(targetIdx, QAbstractItemView::EnsureVisible);
    table->setCurrentIndex(targetIdx);
    table->setFocus(Qt::OtherFocusReason);
}

// Adds up the signed amounts of the selected rows, so sent and received ones offset each other: 5
// and -2 give 3. Nothing selected gives 0.
void TransactionView::computeSum()
{
    const int unit = walletModel && walletModel->getOptionsModel() ? walletModel->getOptionsModel()->displayUnit()
                                                                   : GorvaneUnits::KLQ;
    qint64 amount = 0;
    if (table->selectionModel()) {
        for (const QModelIndex& index : table->selectionModel()->selectedRows())
            amount += index.data(TransactionTableModel::AmountRole).toLongLong();
    }
    QString strAmount = GorvaneUnits::formatAmountWithUnit(unit, amount, true, GorvaneUnits::NoSeparators);
    // A negative sum is sent as HTML, so the receiver of trxAmount() has to show rich text.
    if (amount < 0)
        strAmount = "<span style='color:red;'>" + strAmount + "</span>";
    Q_EMIT trxAmount(strAmount);
}

// Ctrl+C in the amount column copies the same text as the "Copy amount" action. Returning true
// keeps the event from the table, whose own copy would otherwise replace the clipboard text. Other
// keys and columns pass through.
bool TransactionView::eventFilter(QObject* obj, QEvent* event)
{
    if (obj == table && event->type() == QEvent::KeyPress) {
        QKeyEvent* ke = static_cast<QKeyEvent*>(event);
        const QModelIndex current = table->currentIndex();
        if (ke->key() == Qt::Key_C && ke->modifiers().testFlag(Qt::ControlModifier) && current.isValid() &&
            current.column() == TransactionTableModel::AmountColumn) {
            GUIUtil::copyToClipboard(current.data(TransactionTableModel::AmountTextRole).toString());
            return true;
        }
    }
    return QWidget::eventFilter(obj, event);
}

// Runs also before a wallet model is set, when there is no column fixer yet. Later the address
// column takes up the change in width.
void TransactionView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (columnFixer)
        columnFixer->widenColumn(TransactionTableModel::AddressColumn);
}
