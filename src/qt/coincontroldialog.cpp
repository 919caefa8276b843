/*
 * Lets the user pick which wallet outputs a payment spends and shows what the pick means in size,
 * priority, fee and change. rebuildView makes one row per output, grouped by address in tree mode,
 * and keeps the outpoint and the sort keys as text in hidden columns. Ticking a row goes through
 * viewItemChanged into sharedSelection, which refreshLabels reads to fill the labels of whichever
 * dialog it is given. The selection and the payment's details are static, so they outlast a single
 * dialog. While the tree widget is disabled, ticks still change the selection but the labels wait
 * for one refresh at the end. The view stays empty until setModel supplies a wallet model.
 */
#include "qt/coincontroldialog.h"

#include "chain/main.h"
#include "chain/txmempool.h"
#include "qt/gorvaneunits.h"
#include "qt/optionsmodel.h"
#include "qt/walletmodel.h"
#include "script/pubkey.h"
#include "script/standard.h"
#include "wallet/coincontrol.h"
#include "wallet/ismine.h"
#include "wallet/wallet.h"
#include "qt/addresstablemodel.h"
#include "qt/guiutil.h"
#include "script/base58.h"
#include "util/uint256.h"

#include <ui_coincontroldialog.h>

#include <QAction>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFlags>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>

#include <algorithm>
#include <vector>

namespace {

// The priority from which a transaction may go without a fee when the pool
// gives no estimate.
const double MEDIUM_PRIORITY_DEFAULT = 576000000.0;
// Largest transaction that may be sent without a fee.
const unsigned int MAX_FREE_BYTES = 1000;
// Change below this may be given to the fee.
const CAmount CHANGE_TO_FEE_LIMIT = 1000000;

// An estimate of zero or below counts as no estimate.
double MediumPriority(double dEstimate) { return dEstimate > 0 ? dEstimate : MEDIUM_PRIORITY_DEFAULT; }

// An output is dust when it is worth less than three times the relay fee of
// spending it: a 34-byte output and a 148-byte input.
bool IsDustAmount(CAmount nAmount) { return nAmount < 3 * minRelayFeeRate.FeeForSize(182); }

void SetLabel(QDialog* dialog, const char* name, const QString& text)
{
    // The label is looked up by object name and a missing one is skipped, so refreshLabels can
    // serve dialogs that carry only some of these labels.
    if (QLabel* label = dialog->findChild<QLabel*>(name)) label->setText(text);
}

QLabel* Label(QDialog* dialog, const char* name) { return dialog->findChild<QLabel*>(name); }

// A tool tip of a label, which may come from outside (a payment URI's
// label): shown as the characters it is, never as markup.
QString LabelToolTip(const QString& text) { return "<qt>" + GUIUtil::escapeHtml(text) + "</qt>"; }

// The widest the label column is made for its contents.
const int LABEL_WIDTH = 220;

} // namespace

// One selection for all instances. It is not tied to a dialog's lifetime, so picks survive
// closing, and rebuildView ticks the matching rows again.
CCoinControl* CoinControlDialog::sharedSelection = new CCoinControl();

// This list and the two values after it describe the payment being put together. refreshLabels
// reads them to work out dust, the number of outputs, the fee and the change, so they have to be
// up to date before it is called.
QList<CAmount> CoinControlDialog::recipientAmounts;
int CoinControlDialog::splitOutputCount = 0;
bool CoinControlDialog::useVelorTX = false;

void CoinControlTreeWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        event->ignore();
        if (QTreeWidgetItem* item = currentItem()) {
            // Anything but a full tick becomes a full tick, so a partly ticked group is completed
            // first and cleared by the next press. A locked row can be ticked from code too;
            // viewItemChanged takes that tick back.
            const Qt::CheckState state = item->checkState(CoinControlDialog::ColumnCheckBox);
            item->setCheckState(CoinControlDialog::ColumnCheckBox, state == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        }
    } else if (event->key() == Qt::Key_Escape) {
        // Taken here: passed on, the dialog would turn it into a reject.
        event->accept();
        // Closing with Escape counts as accepted because there is nothing to undo: each tick has
        // already changed sharedSelection.
        if (QDialog* dialog = qobject_cast<QDialog*>(window())) dialog->done(QDialog::Accepted);
    } else {
        QTreeWidget::keyPressEvent(event);
    }
}

CoinControlDialog::CoinControlDialog(QWidget* parent, bool multisigOnly)
    : QDialog(parent), ui(new Ui::CoinControlDialog), fMultisigOnly(multisigOnly)
{
    ui->setupUi(this);
    GUIUtil::applyStyleSheet(this);

    QAction* copyAddressAction = new QAction(tr("Copy address"), this);
    QAction* copyLabelAction = new QAction(tr("Copy label"), this);
    QAction* copyAmountAction = new QAction(tr("Copy amount"), this);
    copyTransactionHashAction = new QAction(tr("Copy transaction ID"), this);
    lockAction = new QAction(tr("Lock unspent"), this);
    unlockAction = new QAction(tr("Unlock unspent"), this);
    contextMenu = new QMenu(this);
    contextMenu->addAction(copyAddressAction);
    contextMenu->addAction(copyLabelAction);
    contextMenu->addAction(copyAmountAction);
    contextMenu->addAction(copyTransactionHashAction);
    contextMenu->addSeparator();
    contextMenu->addAction(lockAction);
    contextMenu->addAction(unlockAction);
    connect(ui->treeWidget, &QWidget::customContextMenuRequested, this, &CoinControlDialog::showMenu);
    connect(copyAddressAction, &QAction::triggered, this, &CoinControlDialog::copyAddress);
    connect(copyLabelAction, &QAction::triggered, this, &CoinControlDialog::copyLabel);
    connect(copyAmountAction, &QAction::triggered, this, &CoinControlDialog::copyAmount);
    connect(copyTransactionHashAction, &QAction::triggered, this, &CoinControlDialog::copyTransactionHash);
    connect(lockAction, &QAction::triggered, this, &CoinControlDialog::lockCoin);
    connect(unlockAction, &QAction::triggered, this, &CoinControlDialog::unlockCoin);

    // Gives a label one copy action. The slot is passed as a member pointer, so a single helper
    // serves all eight labels.
    const auto addLabelAction = [this](QLabel* label, const QString& text, void (CoinControlDialog::*slot)()) {
        QAction* action = new QAction(text, this);
        connect(action, &QAction::triggered, this, slot);
        label->addAction(action);
    };
    addLabelAction(ui->labelCoinControlQuantity, tr("Copy quantity"), &CoinControlDialog::clipboardQuantity);
    addLabelAction(ui->labelCoinControlAmount, tr("Copy amount"), &CoinControlDialog::clipboardAmount);
    addLabelAction(ui->labelCoinControlFee, tr("Copy fee"), &CoinControlDialog::clipboardFee);
    addLabelAction(ui->labelCoinControlAfterFee, tr("Copy after fee"), &CoinControlDialog::clipboardAfterFee);
    addLabelAction(ui->labelCoinControlBytes, tr("Copy bytes"), &CoinControlDialog::clipboardBytes);
    addLabelAction(ui->labelCoinControlPriority, tr("Copy priority"), &CoinControlDialog::clipboardPriority);
    addLabelAction(ui->labelCoinControlLowOutput, tr("Copy dust"), &CoinControlDialog::clipboardLowOutput);
    addLabelAction(ui->labelCoinControlChange, tr("Copy change"), &CoinControlDialog::clipboardChange);

    connect(ui->radioTreeMode, &QRadioButton::toggled, this, &CoinControlDialog::radioTreeMode);
    connect(ui->radioListMode, &QRadioButton::toggled, this, &CoinControlDialog::radioListMode);
    connect(ui->treeWidget, &QTreeWidget::itemChanged, this, &CoinControlDialog::viewItemChanged);
    connect(ui->treeWidget->header(), &QHeaderView::sectionClicked, this, &CoinControlDialog::headerSectionClicked);
    connect(ui->buttonBox, &QDialogButtonBox::clicked, this, &CoinControlDialog::buttonBoxClicked);
    connect(ui->pushButtonSelectAll, &QPushButton::clicked, this, &CoinControlDialog::buttonSelectAllClicked);
    connect(ui->pushButtonToggleLock, &QPushButton::clicked, this, &CoinControlDialog::buttonToggleLockClicked);

    connect(ui->treeWidget, &QTreeWidget::itemExpanded, this, &CoinControlDialog::fitColumns);
    GUIUtil::keepOnScreen(this, GUIUtil::Placement::Parent);

    ui->treeWidget->header()->setSectionsClickable(true);
    ui->treeWidget->headerItem()->setText(ColumnCheckBox, QString());
    ui->treeWidget->setColumnWidth(ColumnCheckBox, 84);
    ui->treeWidget->setColumnWidth(ColumnAmount, 100);
    ui->treeWidget->setColumnWidth(ColumnLabel, 170);
    ui->treeWidget->setColumnWidth(ColumnAddress, 190);
    ui->treeWidget->setColumnWidth(ColumnDate, 80);
    ui->treeWidget->setColumnWidth(ColumnConfirmations, 100);
    ui->treeWidget->setColumnWidth(ColumnPriority, 100);
    // Relies on the enum order: ColumnTxHash to ColumnDateKey must be one unbroken run holding the
    // outpoint and the sort keys. fitColumns depends on the same split and treats everything
    // before ColumnTxHash as visible, so a new column has to go on the right side of that border.
    for (int column = ColumnTxHash; column <= ColumnDateKey; column++)
        ui->treeWidget->setColumnHidden(column, true);

    // The default, largest amount first. It stays in force unless both stored sort settings exist.
    applySort(ColumnAmountKey, Qt::DescendingOrder);

    QSettings settings;
    // The stored value is true for list mode, so only a stored false switches to the tree. The
    // click runs the radioTreeMode slot, which rebuilds only when a model is set.
    if (settings.contains("nCoinControlMode") && !settings.value("nCoinControlMode").toBool())
        ui->radioTreeMode->click();
    // The stored column is the one really sorted by, so it may be a hidden key column; applySort
    // maps it back for the arrow. The order is stored as the enum's integer, where 0 is ascending.
    if (settings.contains("nCoinControlSortColumn") && settings.contains("nCoinControlSortOrder"))
        applySort(settings.value("nCoinControlSortColumn").toInt(),
                  settings.value("nCoinControlSortOrder").toInt() == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

CoinControlDialog::~CoinControlDialog()
{
    // Mode and sorting are stored when the dialog is destroyed, not when it is closed.
    QSettings settings;
    settings.setValue("nCoinControlMode", ui->radioListMode->isChecked());
    settings.setValue("nCoinControlSortColumn", sortColumn);
    settings.setValue("nCoinControlSortOrder", (int)sortOrder);
    delete ui;
}

void CoinControlDialog::setModel(WalletModel* modelIn)
{
    model = modelIn;
    if (model && model->optionsModel() && model->addressTableModel()) {
        // The view comes first because building it drops locked outputs from the selection; the
        // labels filled afterwards then count only what may still be spent.
        rebuildView();
        updateLabelLocked();
        refreshLabels(model, this);
        reportSelection();
    }
}

// Makes numbers sort correctly as text, since the tree compares cells as strings. Unpadded, "9"
// sorts after "10"; padded with blanks to the same width it comes before. The width has to cover
// the longest number, because longer text is returned as it is. An empty fill returns at once, as
// the loop would never end with it.
QString CoinControlDialog::padLeft(const QString& text, int nLength, const QString& fill)
{
    QString result = text;
    if (fill.isEmpty()) return result;
    while (result.length() < nLength) result.prepend(fill);
    return result;
}

// Tells output rows from group rows: rebuildView writes the 64 hex digits of the transaction hash
// only into output rows. A null item gives false, so callers need no check of their own.
bool CoinControlDialog::isOutputRow(const QTreeWidgetItem* item)
{
    return item && item->text(ColumnTxHash).length() == 64;
}

// Reads back the hash and index that rebuildView wrote as text. Call it only for a row that
// isOutputRow accepts.
COutPoint CoinControlDialog::outpointOf(const QTreeWidgetItem* item)
{
    return COutPoint(uint256(item->text(ColumnTxHash).toStdString()), item->text(ColumnOutputIndex).toUInt());
}

// Translates between a visible column and the hidden one holding its sortable form. ColumnAmount
// becomes ColumnAmountKey with fVisibleToKey set, and the reverse without it. Columns such as the
// label or the confirmations sort by their own text and come back unchanged.
int CoinControlDialog::mapColumn(int column, bool fVisibleToKey)
{
    if (fVisibleToKey) {
        if (column == ColumnAmount) return ColumnAmountKey;
        if (column == ColumnPriority) return ColumnPriorityKey;
        if (column == ColumnDate) return ColumnDateKey;
    } else {
        if (column == ColumnAmountKey) return ColumnAmount;
        if (column == ColumnPriorityKey) return ColumnPriority;
        if (column == ColumnDateKey) return ColumnDate;
    }
    return column;
}

void CoinControlDialog::applySort(int column, Qt::SortOrder order)
{
    sortColumn = column;
    sortOrder = order;
    ui->treeWidget->sortItems(column, order);
    // The sort may use a hidden column, where an arrow would not be seen, so the arrow goes on its
    // visible partner.
    ui->treeWidget->header()->setSortIndicator(mapColumn(column, false), order);
}

void CoinControlDialog::headerSectionClicked(int section)
{
    if (section == ColumnCheckBox) {
        // The tick column does not sort. The arrow is put back where it belongs, because a click
        // on a header can move it.
        ui->treeWidget->header()->setSortIndicator(mapColumn(sortColumn, false), sortOrder);
        return;
    }
    const int column = mapColumn(section, true);
    Qt::SortOrder order;
    // A second click on the sorted column reverses it. A newly chosen column starts ascending for
    // label and address, and descending for the rest, so the largest amounts, latest dates or most
    // confirmations come first.
    if (column == sortColumn)
        order = sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    else
        order = (column == ColumnLabel || column == ColumnAddress) ? Qt::AscendingOrder : Qt::DescendingOrder;
    applySort(column, order);
}

void CoinControlDialog::setRowLocked(QTreeWidgetItem* item, bool fLocked)
{
    // Changing the icon of the tick column raises itemChanged for that very column. Without this
    // flag viewItemChanged would take it for a tick and could alter the selection.
    fChangingLock = true;
    item->setDisabled(fLocked);
    item->setIcon(ColumnCheckBox, fLocked ? QIcon(":/icons/lock_closed") : QIcon());
    fChangingLock = false;
}

// Throws all rows away and builds them again from the wallet. Outputs that are locked or not
// allowed in this dialog leave the selection on the way; the other picks are ticked again.
void CoinControlDialog::rebuildView()
{
    if (!model || !model->optionsModel() || !model->addressTableModel()) return;
    const bool fTreeMode = ui->radioTreeMode->isChecked();
    ui->treeWidget->clear();
    // Marks a batch: viewItemChanged sees the disabled tree and does not refresh the labels for
    // each row ticked below.
    ui->treeWidget->setEnabled(false);
    ui->treeWidget->setAlternatingRowColors(!fTreeMode);

    const int nDisplayUnit = model->optionsModel()->displayUnit();
    const double dMediumEstimate = mempool.EstimatePriority(nTxConfirmTarget);
    const Qt::ItemFlags outputFlags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;

    std::map<QString, std::vector<COutput>> mapCoins;
    model->coinsByAddress(mapCoins);
    for (const auto& group : mapCoins) {
        const QString& sGroupAddress = group.first;
        QString sGroupLabel = model->addressTableModel()->labelOf(sGroupAddress);
        if (sGroupLabel.isEmpty()) sGroupLabel = tr("(no label)");

        QTreeWidgetItem* groupItem = nullptr;
        if (fTreeMode) {
            groupItem = new QTreeWidgetItem(ui->treeWidget);
            // With the tristate flag Qt keeps the group's box in step with its children and passes
            // a tick on the group down to them. The partly ticked state used further down comes
            // from this.
            groupItem->setFlags(outputFlags | Qt::ItemIsTristate);
            groupItem->setCheckState(ColumnCheckBox, Qt::Unchecked);
            groupItem->setText(ColumnLabel, sGroupLabel);
            groupItem->setToolTip(ColumnLabel, LabelToolTip(sGroupLabel));
            groupItem->setText(ColumnAddress, sGroupAddress);
            groupItem->setToolTip(ColumnAddress, sGroupAddress);
        }

        CAmount nSum = 0;
        double dPrioritySum = 0;
        int nChildren = 0;
        int nAllowanceSum = 0;
        for (const COutput& out : group.second) {
            const CTxOut& txout = out.pWalletTx->vout[out.nOutputIndex];
            const COutPoint outpoint(out.pWalletTx->GetHash(), out.nOutputIndex);
            const bool fMultisig = pwalletMain && (IsMine(*pwalletMain, txout.scriptPubKey) & MINE_MULTISIG);
            // Skipped before anything is added up, so the group's sum, count and priority cover
            // only the outputs listed.
            if (fMultisigOnly && !fMultisig) continue;

            nSum += txout.nValue;
            nChildren++;
            QTreeWidgetItem* item = fTreeMode ? new QTreeWidgetItem(groupItem) : new QTreeWidgetItem(ui->treeWidget);
            item->setFlags(outputFlags);
            // Must come before the hash is written into the row. Setting the state raises
            // itemChanged, and viewItemChanged would erase a known output from the selection;
            // without a hash the row is not yet taken for an output, so an earlier pick survives
            // until it is looked up below.
            item->setCheckState(ColumnCheckBox, Qt::Unchecked);

            if (fMultisig) {
                item->setText(ColumnType, tr("MultiSig"));
                // In the ordinary dialog multisignature outputs are listed but cannot be picked,
                // so the row is disabled and an earlier pick is dropped.
                if (!fMultisigOnly) {
                    sharedSelection->setSelectedOutpoints.erase(outpoint);
                    setRowLocked(item, true);
                }
            } else {
                item->setText(ColumnType, tr("Personal"));
            }

            QString sAddress;
            int nAllowance = 0;
            CTxDestination dest;
            if (DestinationFromScript(txout.scriptPubKey, dest)) {
                sAddress = QString::fromStdString(CGorvaneAddress(dest).ToString());
                // In tree mode the address is left out when it equals the group's.
                // copyColumnOfContextRow relies on this and falls back to the parent row when the
                // cell is empty.
                if (!fTreeMode || sAddress != sGroupAddress) item->setText(ColumnAddress, sAddress);
                item->setToolTip(ColumnAddress, sAddress);
                if (const CKeyID* keyId = std::get_if<CKeyID>(&dest)) {
                    CPubKey pubkey;
                    // An uncompressed key raises the divisor used for the priority below from 78
                    // to 107. When the wallet cannot supply the key, it is treated as compressed.
                    if (model->lookupPubKey(*keyId, pubkey) && !pubkey.IsCompressed()) nAllowance = 29;
                }
            }

            // An output whose address differs from the one it is grouped under is shown as change,
            // with the group's label and address in the tool tip.
            if (sAddress != sGroupAddress) {
                item->setText(ColumnLabel, tr("(change)"));
                item->setToolTip(ColumnLabel, LabelToolTip(tr("change from %1 (%2)").arg(sGroupLabel, sGroupAddress)));
            } else if (!fTreeMode) {
                QString sLabel = model->addressTableModel()->labelOf(sAddress);
                if (sLabel.isEmpty()) sLabel = tr("(no label)");
                item->setText(ColumnLabel, sLabel);
            }

            const QString sAmount = GorvaneUnits::formatAmount(nDisplayUnit, txout.nValue, false, GorvaneUnits::SeparatorsIfLong);
            item->setText(ColumnAmount, sAmount);
            item->setToolTip(ColumnAmount, sAmount);
            // The visible amount depends on the display unit and its separators, so sorting uses
            // the raw value instead.
            item->setText(ColumnAmountKey, padLeft(QString::number(txout.nValue), 15, " "));
            const int64_t nTime = out.pWalletTx->GetEffectiveTime();
            const QString sDate = GUIUtil::dateTimeStringFromTime(nTime);
            item->setText(ColumnDate, sDate);
            item->setToolTip(ColumnDate, sDate);
            item->setText(ColumnDateKey, padLeft(QString::number(nTime), 20, " "));
            // This column has no hidden partner: it is sorted by the text shown, so the padding
            // goes into the visible cell.
            item->setText(ColumnConfirmations, padLeft(QString::number(out.nDepth), 8, " "));

            // The 78 equals what refreshLabels gets for everything but the inputs with two
            // outputs: 34 * 2 + 10. A value of 100000000 at depth 9 with a compressed key gives
            // 100000000 / 78 * 10, about 12820512.
            const double dPriority = ((double)txout.nValue / (nAllowance + 78)) * (out.nDepth + 1);
            item->setText(ColumnPriority, priorityText(dPriority, dMediumEstimate));
            item->setText(ColumnPriorityKey, padLeft(QString::number((qint64)dPriority), 20, " "));
            // Only the numerators and allowances are added up. The group's priority is one
            // division over the sums, as for a transaction spending all its outputs, and not the
            // average of the rows.
            dPrioritySum += (double)txout.nValue * (out.nDepth + 1);
            nAllowanceSum += nAllowance;

            item->setText(ColumnTxHash, QString::fromStdString(outpoint.hash.GetHex()));
            item->setText(ColumnOutputIndex, QString::number(outpoint.n));

            // Comes before the tick below: once erased here, a locked output is no longer selected
            // and its row stays unticked.
            if (model->isCoinLocked(outpoint.hash, outpoint.n)) {
                sharedSelection->setSelectedOutpoints.erase(outpoint);
                setRowLocked(item, true);
            }
            // Needs the hash and index already in the row. The tick raises viewItemChanged, which
            // inserts the same outpoint into the set again, to no effect.
            if (sharedSelection->IsSelected(outpoint)) item->setCheckState(ColumnCheckBox, Qt::Checked);
        }

        if (groupItem) {
            groupItem->setText(ColumnCheckBox, "(" + QString::number(nChildren) + ")");
            const QString sSum = GorvaneUnits::formatAmount(nDisplayUnit, nSum, false, GorvaneUnits::SeparatorsIfLong);
            groupItem->setText(ColumnAmount, sSum);
            groupItem->setToolTip(ColumnAmount, sSum);
            groupItem->setText(ColumnAmountKey, padLeft(QString::number(nSum), 15, " "));
            // Two outputs with uncompressed keys, for example, divide by 29 * 2 + 78 = 136.
            const double dGroupPriority = dPrioritySum / (nAllowanceSum + 78);
            groupItem->setText(ColumnPriority, priorityText(dGroupPriority, dMediumEstimate));
            groupItem->setText(ColumnPriorityKey, padLeft(QString::number((qint64)dGroupPriority), 20, " "));
        }
    }

    if (fTreeMode) {
        // Opens the groups where only some outputs are picked, so that it can be seen which. Fully
        // ticked and unticked groups stay closed.
        for (int i = 0; i < ui->treeWidget->topLevelItemCount(); i++) {
            QTreeWidgetItem* item = ui->treeWidget->topLevelItem(i);
            if (item->checkState(ColumnCheckBox) == Qt::PartiallyChecked) item->setExpanded(true);
        }
    }

    // sortItems orders the rows present at the time of the call, so the sort in force is applied
    // again after refilling.
    applySort(sortColumn, sortOrder);
    ui->treeWidget->setEnabled(true);
    fitColumns();
}

void CoinControlDialog::fitColumns()
{
    QTreeWidget* tree = ui->treeWidget;
    QHeaderView* header = tree->header();
    // Switched off while measuring, since a stretched last column would report the leftover space
    // and not its own need. It is switched on again at the end.
    header->setStretchLastSection(false);
    int used = tree->columnWidth(ColumnCheckBox);
    for (int column = ColumnAmount; column < ColumnTxHash; ++column) {
        tree->resizeColumnToContents(column);
        // A long label is cut rather than widening the dialog.
        if (column == ColumnLabel)
            tree->setColumnWidth(column, std::min(tree->columnWidth(column),
                                                  std::max(LABEL_WIDTH, header->sectionSizeHint(column))));
        // Adds up the final widths, the capped label column included; the dialog's size and the
        // spare room below are worked out from this sum.
        used += tree->columnWidth(column);
    }
    // Before its first show the dialog grows to fit the columns, within the
    // screen; once shown, what still does not fit is taken from the label.
    if (!isVisible()) {
        const QMargins margins = layout()->contentsMargins();
        const int needed = used + 2 * tree->frameWidth() + tree->verticalScrollBar()->sizeHint().width() +
                           margins.left() + margins.right();
        const QScreen* screen = QGuiApplication::primaryScreen();
        // At most 95 percent of the available screen width: 1920 pixels allow 1824. With no screen
        // known the current width is the limit, so the dialog does not grow.
        const int widest = screen ? screen->availableGeometry().width() * 19 / 20 : width();
        // The width can only grow here, and the height is left alone.
        resize(std::max(width(), std::min(widest, needed)), height());
    }
    const int spare = tree->viewport()->width() - used;
    if (isVisible() && spare < 0) {
        const int label = tree->columnWidth(ColumnLabel);
        // With a label column of 220 and 50 pixels missing it shrinks to 170. It stops at the
        // width its header needs: with 200 missing and a header hint of 60 it becomes 60, not 20.
        // A column already narrower than the hint keeps its width.
        tree->setColumnWidth(ColumnLabel, std::max(std::min(label, header->sectionSizeHint(ColumnLabel)), label + spare));
    }
    header->setStretchLastSection(true);
}

void CoinControlDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The dialog counts as visible by now, so this pass leaves its size alone and takes any
    // shortage from the label column, measured against the real viewport.
    fitColumns();
}

// Carries a changed tick into sharedSelection. It runs for changes made by code as well as by the
// user, which is why rebuildView, setRowLocked and the batch loops each guard against it in their
// own way.
void CoinControlDialog::viewItemChanged(QTreeWidgetItem* item, int column)
{
    if (column != ColumnCheckBox || fChangingLock) return;
    if (isOutputRow(item)) {
        const COutPoint outpoint = outpointOf(item);
        const Qt::CheckState state = item->checkState(ColumnCheckBox);
        // Unticking erases, ticking inserts. A tick on a disabled row, which can arrive from its
        // group or from the keyboard, is taken back at once; that raises this method again with
        // the unticked state, and the outpoint is erased.
        if (state == Qt::Unchecked)
            sharedSelection->setSelectedOutpoints.erase(outpoint);
        else if (!item->isDisabled())
            sharedSelection->setSelectedOutpoints.insert(outpoint);
        else
            item->setCheckState(ColumnCheckBox, Qt::Unchecked);
        // Batch callers disable the tree first and refresh once when done. Otherwise each row of a
        // long list would start a full recalculation.
        if (ui->treeWidget->isEnabled()) {
            refreshLabels(model, this);
            reportSelection();
        }
    } else if (item->childCount() > 0 && item->checkState(ColumnCheckBox) == Qt::PartiallyChecked &&
               item->child(0)->checkState(ColumnCheckBox) == Qt::PartiallyChecked) {
        // An output is either picked or not, so a partly ticked first child means that the group's
        // in-between state was passed down to its outputs. Ticking the group settles them all as
        // picked.
        item->setCheckState(ColumnCheckBox, Qt::Checked);
    }
}

namespace {
// The selected outputs the wallet still holds unspent; outputs spent
// elsewhere since they were picked leave the selection.
std::vector<COutput> UnspentSelectedOutputs(WalletModel* model, CCoinControl* selection)
{
    const std::vector<COutPoint> vSelected(selection->setSelectedOutpoints.begin(),
                                           selection->setSelectedOutpoints.end());
    // Besides returning the unspent outputs, this changes the selection it is given, so merely
    // refreshing the labels can shrink the set.
    std::vector<COutput> vOutputs;
    model->collectOutputs(vSelected, vOutputs);
    std::vector<COutput> vUnspent;
    for (const COutput& out : vOutputs) {
        const COutPoint outpoint(out.pWalletTx->GetHash(), out.nOutputIndex);
        if (model->isOutputSpent(outpoint))
            selection->setSelectedOutpoints.erase(outpoint);
        else
            vUnspent.push_back(out);
    }
    return vUnspent;
}

} // namespace

void CoinControlDialog::reportSelection()
{
    // Either way UnspentSelectedOutputs runs, here through refreshLabels, so spent outputs leave
    // the selection with or without a parent.
    if (!parent()) {
        refreshLabels(model, this);
        return;
    }
    // The multisignature dialog's count and sum are not shown by any
    // dialog of this program yet; spent outputs still leave the selection.
    if (model) UnspentSelectedOutputs(model, sharedSelection);
}

void CoinControlDialog::buttonSelectAllClicked()
{
    // Works as a toggle: one row ticked or partly ticked is enough to untick everything, and only
    // a fully unticked list gets ticked. Of five rows with one ticked, the first click clears all
    // and the second ticks all.
    Qt::CheckState state = Qt::Checked;
    for (int i = 0; i < ui->treeWidget->topLevelItemCount(); i++) {
        if (ui->treeWidget->topLevelItem(i)->checkState(ColumnCheckBox) != Qt::Unchecked) {
            state = Qt::Unchecked;
            break;
        }
    }
    ui->treeWidget->setEnabled(false);
    // Only top-level rows are set. In tree mode these are the groups, and the tristate flag passes
    // the state down to their outputs.
    for (int i = 0; i < ui->treeWidget->topLevelItemCount(); i++) {
        QTreeWidgetItem* item = ui->treeWidget->topLevelItem(i);
        if (item->checkState(ColumnCheckBox) != state) item->setCheckState(ColumnCheckBox, state);
    }
    ui->treeWidget->setEnabled(true);
    // Also drops picks that have no row in this view, which the loop cannot reach.
    if (state == Qt::Unchecked) sharedSelection->setSelectedOutpoints.clear();
    refreshLabels(model, this);
    reportSelection();
}

void CoinControlDialog::buttonToggleLockClicked()
{
    // The loop below expects outputs as top-level rows, which only list mode provides; in tree
    // mode the top level holds the groups.
    if (ui->radioTreeMode->isChecked()) {
        QMessageBox box(QMessageBox::Information, windowTitle(), tr("Please switch to \"List mode\" to use this function."),
                        QMessageBox::Ok, this);
        box.setObjectName("lockMessageBox");
        box.setStyleSheet(GUIUtil::readStyleSheet());
        box.exec();
        return;
    }
    if (!model) return;
    ui->treeWidget->setEnabled(false);
    for (int i = 0; i < ui->treeWidget->topLevelItemCount(); i++) {
        QTreeWidgetItem* item = ui->treeWidget->topLevelItem(i);
        if (item->text(ColumnType) == "MultiSig" || !isOutputRow(item)) continue;
        const COutPoint outpoint = outpointOf(item);
        // Each row is switched by its own state, so a mixed list is inverted and not brought to
        // one common state.
        if (model->isCoinLocked(outpoint.hash, outpoint.n)) {
            model->unlockOutput(outpoint);
            setRowLocked(item, false);
        } else {
            model->lockOutput(outpoint);
            setRowLocked(item, true);
        }
        updateLabelLocked();
    }
    ui->treeWidget->setEnabled(true);
    refreshLabels(model, this);
    reportSelection();
}

// Counts the locked outputs the wallet reports, not the rows marked here, so the number can be
// higher than what the list shows.
void CoinControlDialog::updateLabelLocked()
{
    if (!model) return;
    std::vector<COutPoint> vLocked;
    model->listLockedOutputs(vLocked);
    if (!vLocked.empty()) {
        ui->labelLocked->setText(tr("(%1 locked)").arg(vLocked.size()));
        ui->labelLocked->setVisible(true);
    } else {
        ui->labelLocked->setVisible(false);
    }
}

void CoinControlDialog::showMenu(const QPoint& point)
{
    QTreeWidgetItem* item = ui->treeWidget->itemAt(point);
    if (!item) return;
    // Remembered for the copy and lock slots, which receive no row from their actions and work on
    // this one.
    contextMenuItem = item;
    if (isOutputRow(item) && model) {
        const COutPoint outpoint = outpointOf(item);
        const bool fLocked = model->isCoinLocked(outpoint.hash, outpoint.n);
        copyTransactionHashAction->setEnabled(true);
        // For an output exactly one of lock and unlock is offered. A group row has no outpoint, so
        // it gets neither and no transaction ID to copy.
        lockAction->setEnabled(!fLocked);
        unlockAction->setEnabled(fLocked);
    } else {
        copyTransactionHashAction->setEnabled(false);
        lockAction->setEnabled(false);
        unlockAction->setEnabled(false);
    }
    contextMenu->exec(QCursor::pos());
}

// In tree mode an output paid to the group's address leaves the column
// empty, so the group row's text is copied.
void CoinControlDialog::copyColumnOfContextRow(int column)
{
    if (!contextMenuItem) return;
    QString text = contextMenuItem->text(column);
    if (ui->radioTreeMode->isChecked() && text.isEmpty() && contextMenuItem->parent())
        text = contextMenuItem->parent()->text(column);
    GUIUtil::copyToClipboard(text);
}

void CoinControlDialog::copyAddress() { copyColumnOfContextRow(ColumnAddress); }

void CoinControlDialog::copyLabel() { copyColumnOfContextRow(ColumnLabel); }

void CoinControlDialog::copyAmount()
{
    if (!contextMenuItem) return;
    QString text = contextMenuItem->text(ColumnAmount);
    // Drops the blanks and thin spaces (U+2009) between groups of digits, so that the copied
    // number can be pasted into an input field: "1 234.50" becomes "1234.50".
    text.remove(' ');
    text.remove(QChar(0x2009));
    GUIUtil::copyToClipboard(text);
}

void CoinControlDialog::copyTransactionHash()
{
    if (contextMenuItem) GUIUtil::copyToClipboard(contextMenuItem->text(ColumnTxHash));
}

void CoinControlDialog::lockCoin()
{
    // isOutputRow also covers the case that no row was remembered.
    if (!model || !isOutputRow(contextMenuItem)) return;
    // Unticked first, with the change guard not yet set, so that viewItemChanged takes the output
    // out of the selection. setRowLocked on its own leaves the tick as it is.
    if (contextMenuItem->checkState(ColumnCheckBox) == Qt::Checked)
        contextMenuItem->setCheckState(ColumnCheckBox, Qt::Unchecked);
    model->lockOutput(outpointOf(contextMenuItem));
    setRowLocked(contextMenuItem, true);
    updateLabelLocked();
}

void CoinControlDialog::unlockCoin()
{
    if (!model || !isOutputRow(contextMenuItem)) return;
    // Only makes the output available again; its tick is not changed.
    model->unlockOutput(outpointOf(contextMenuItem));
    setRowLocked(contextMenuItem, false);
    updateLabelLocked();
}

// Copies a label's text with its decoration removed. The first word leaves out the unit and the
// tilde marks an estimate: "~12.5 unit" is cut to "~12.5" and then to "12.5". Text without a blank
// is kept whole.
void CoinControlDialog::copyLabelPart(QWidget* dialog, const char* name, bool fFirstWord, bool fNoTilde)
{
    QLabel* label = dialog->findChild<QLabel*>(name);
    if (!label) return;
    QString text = label->text();
    if (fFirstWord && text.indexOf(' ') >= 0) text = text.left(text.indexOf(' '));
    if (fNoTilde) text.remove('~');
    GUIUtil::copyToClipboard(text);
}

// The flags follow what refreshLabels writes: the fee, the amount after it and the change can
// carry both unit and tilde, the selected amount only a unit, the size only a tilde, and the other
// labels neither.
void CoinControlDialog::clipboardQuantity() { copyLabelPart(this, "labelCoinControlQuantity", false, false); }
void CoinControlDialog::clipboardAmount() { copyLabelPart(this, "labelCoinControlAmount", true, false); }
void CoinControlDialog::clipboardFee() { copyLabelPart(this, "labelCoinControlFee", true, true); }
void CoinControlDialog::clipboardAfterFee() { copyLabelPart(this, "labelCoinControlAfterFee", true, true); }
void CoinControlDialog::clipboardBytes() { copyLabelPart(this, "labelCoinControlBytes", false, true); }
void CoinControlDialog::clipboardPriority() { copyLabelPart(this, "labelCoinControlPriority", false, false); }
void CoinControlDialog::clipboardLowOutput() { copyLabelPart(this, "labelCoinControlLowOutput", false, false); }
void CoinControlDialog::clipboardChange() { copyLabelPart(this, "labelCoinControlChange", true, true); }

void CoinControlDialog::radioTreeMode(bool checked)
{
    // Switching modes toggles both radio buttons. Only the one that becomes checked acts, so the
    // view is rebuilt once.
    if (checked && model) rebuildView();
}

void CoinControlDialog::radioListMode(bool checked)
{
    if (checked && model) rebuildView();
}

void CoinControlDialog::buttonBoxClicked(QAbstractButton* button)
{
    // The ticks are already in sharedSelection, so accepting just closes the dialog.
    if (ui->buttonBox->buttonRole(button) == QDialogButtonBox::AcceptRole) done(QDialog::Accepted);
}
// Names a priority by its distance from the medium threshold. The tests run from the highest band
// down and the first match wins, so their order matters. With the default of 576000000, a priority
// of 12820512 fails at times 10 (128205120) and passes at times 100 (1282051200), which gives
// "low".
QString CoinControlDialog::priorityText(double dPriority, double dMediumEstimate)
{
    const double m = MediumPriority(dMediumEstimate);
    if (dPriority / 1000000 > m) return tr("highest");
    if (dPriority / 100000 > m) return tr("higher");
    if (dPriority / 10000 > m) return tr("high");
    if (dPriority / 1000 > m) return tr("medium-high");
    if (dPriority > m) return tr("medium");
    if (dPriority * 10 > m) return tr("low-medium");
    if (dPriority * 100 > m) return tr("low");
    if (dPriority * 1000 > m) return tr("lower");
    return tr("lowest");
}

// Recalculates everything from the selection and the static payment details, then writes it into
// the given dialog, which may be another one than this. An empty selection still runs through and
// shows zeros and "none", so that old figures do not remain.
void CoinControlDialog::refreshLabels(WalletModel* model, QDialog* dialog)
{
    if (!model || !dialog) return;

    CAmount nPayAmount = 0;
    bool fDust = false;
    for (const CAmount nAmount : recipientAmounts) {
        nPayAmount += nAmount;
        // Zero amounts, such as a recipient not filled in yet, are not reported as dust. One small
        // amount among many is enough to set the flag.
        if (nAmount > 0 && IsDustAmount(nAmount)) fDust = true;
    }

    unsigned int nQuantity = 0;
    CAmount nAmount = 0;
    CAmount nPayFee = 0;
    CAmount nAfterFee = 0;
    CAmount nChange = 0;
    unsigned int nBytes = 0;
    unsigned int nBytesInputs = 0;
    unsigned int nUncompressedInputs = 0;
    double dPriority = 0;
    double dPriorityInputs = 0;
    bool fAllowFree = false;
    QString sPriorityLabel = tr("none");
    const double dMediumEstimate = mempool.EstimatePriority(nTxConfirmTarget);

    for (const COutput& out : UnspentSelectedOutputs(model, sharedSelection)) {
        const CTxOut& txout = out.pWalletTx->vout[out.nOutputIndex];
        nQuantity++;
        nAmount += txout.nValue;

        // The estimated size of an input spent with a compressed key. An uncompressed key makes it
        // 180, and an unknown key keeps the lower figure.
        unsigned int nInputBytes = 148;
        CTxDestination dest;
        if (DestinationFromScript(txout.scriptPubKey, dest)) {
            if (const CKeyID* keyId = std::get_if<CKeyID>(&dest)) {
                CPubKey pubkey;
                if (model->lookupPubKey(*keyId, pubkey) && !pubkey.IsCompressed()) {
                    nInputBytes = 180;
                    nUncompressedInputs++;
                }
            }
        }
        nBytesInputs += nInputBytes;
        dPriorityInputs += (double)txout.nValue * (out.nDepth + 1);
    }

    if (nQuantity > 0) {
        // With no recipients entered, one payment and one change output are assumed. Otherwise the
        // change adds at least one output, or as many as the split asks for: three recipients
        // without a split make 4.
        const int nOutputs = recipientAmounts.isEmpty() ? 2 : recipientAmounts.size() + std::max(1, splitOutputCount);
        // Two compressed inputs and one recipient give 296 + 68 + 10 = 374 bytes.
        nBytes = nBytesInputs + 34 * nOutputs + 10;

        // Divides by the bytes outside the inputs, plus 29 for each uncompressed key, the same
        // rule as for the rows. At least two outputs are counted, so the divisor is never below
        // 78.
        dPriority = dPriorityInputs / (nBytes - nBytesInputs + 29 * nUncompressedInputs);
        sPriorityLabel = priorityText(dPriority, dMediumEstimate);

        nPayFee = ComputeMinimumFee(nBytes, nTxConfirmTarget, mempool);
        if (useVelorTX) nPayFee = std::max(nPayFee, INSTANT_MIN_FEE);

        fAllowFree = dPriority >= MediumPriority(dMediumEstimate);
        // All three have to hold: the user allows free transactions, the size is within the limit
        // and the priority reaches medium.
        if (fSendFreeTransactions && nBytes <= MAX_FREE_BYTES && fAllowFree) nPayFee = 0;

        // Without a payment amount there is nothing to subtract, and the change stays 0.
        if (nPayAmount > 0) {
            nChange = nAmount - nPayFee - nPayAmount;
            // Change too small to be worth an output goes to the fee. With 50000 selected, 45000
            // to pay and a fee of 4900, the change is 100; if that is dust, the fee becomes 5000
            // and the change 0. Negative change is left alone, as it marks a shortage.
            if (nChange > 0 && nChange < CHANGE_TO_FEE_LIMIT && IsDustAmount(nChange)) {
                nPayFee += nChange;
                nChange = 0;
            }
            // No change means one output fewer, so the 374 bytes above become 340. The fee is not
            // worked out again for the smaller size.
            if (nChange == 0) nBytes -= 34;
        }

        // Stops at 0 when the fee is larger than the selected amount.
        nAfterFee = std::max<CAmount>(nAmount - nPayFee, 0);
    }

    int nDisplayUnit = 0;
    if (model->optionsModel()) nDisplayUnit = model->optionsModel()->displayUnit();

    for (const char* name : {"labelCoinControlLowOutputText", "labelCoinControlLowOutput",
                             "labelCoinControlChangeText", "labelCoinControlChange"}) {
        // Dust and change mean something only once an amount is to be paid, so their labels are
        // greyed out until then.
        if (QLabel* label = Label(dialog, name)) label->setEnabled(nPayAmount > 0);
    }

    const auto format = [nDisplayUnit](CAmount n) {
        return GorvaneUnits::formatAmountWithUnit(nDisplayUnit, n, false, GorvaneUnits::SeparatorsIfLong);
    };
    QString sFee = format(nPayFee);
    QString sAfterFee = format(nAfterFee);
    QString sChange = format(nChange);
    QString sBytes = QString::number(nBytes);
    if (nBytes > 0) sBytes.prepend("~");
    // The fee is shown without a tilde only if the user has set a rate, the custom fee is paid as
    // a minimum and the size is below 1000 bytes. In other cases it depends on the estimated size
    // and is marked as approximate.
    const bool fExactFee = payTxFee.load().FeeForSize(1000) > 0 && fPayAtLeastCustomFee && nBytes < MAX_FREE_BYTES;
    if (nPayFee > 0 && !fExactFee) {
        sFee.prepend("~");
        sAfterFee.prepend("~");
        if (nChange > 0) sChange.prepend("~");
    }

    SetLabel(dialog, "labelCoinControlQuantity", QString::number(nQuantity));
    SetLabel(dialog, "labelCoinControlAmount", format(nAmount));
    SetLabel(dialog, "labelCoinControlFee", sFee);
    SetLabel(dialog, "labelCoinControlAfterFee", sAfterFee);
    SetLabel(dialog, "labelCoinControlBytes", sBytes);
    SetLabel(dialog, "labelCoinControlPriority", sPriorityLabel);
    SetLabel(dialog, "labelCoinControlLowOutput", fDust ? tr("yes") : tr("no"));
    SetLabel(dialog, "labelCoinControlChange", sChange);

    const auto setRed = [dialog](const char* name, bool fRed) {
        if (QLabel* label = Label(dialog, name)) label->setStyleSheet(fRed ? "color:red;" : "");
    };
    setRed("labelCoinControlBytes", nBytes >= MAX_FREE_BYTES);
    // A priority of 0 means that nothing is selected and is not shown in red. Otherwise the colour
    // follows the same medium threshold as the free-transaction test.
    setRed("labelCoinControlPriority", dPriority > 0 && !fAllowFree);
    setRed("labelCoinControlLowOutput", fDust);

    const QString sMinFee = format(walletMinTxFee.FeeForSize(1000));
    const QString sRequired = tr("This means a fee of at least %1 per kB is required.").arg(sMinFee);
    const QString sBytesTip = tr("This label turns red, if the transaction size is greater than 1000 bytes.") +
                              "<br /><br />" + sRequired + "<br /><br />" + tr("Can vary +/- 1 byte per input.");
    const QString sPriorityTip = tr("Transactions with higher priority are more likely to get included into a block.") +
                                 "<br /><br />" +
                                 tr("This label turns red, if the priority is smaller than \"medium\".") +
                                 "<br /><br />" + sRequired;
    // 546 is 3 * 182, so the tip names the limit IsDustAmount applies, which charges three times
    // the fee for 182 bytes.
    const QString sDustTip = tr("This label turns red, if any recipient receives an amount smaller than %1.")
                                 .arg(format(minRelayFeeRate.FeeForSize(546)));
    const CAmount nUserPerK = payTxFee.load().FeeForSize(1000);
    // A rate set by the user goes before the pool's estimate.
    const CAmount nRatePerK = nUserPerK > 0 ? nUserPerK : mempool.EstimateFee(nTxConfirmTarget).FeeForSize(1000);
    // The wallet's minimum is the floor, and dividing by 1000 turns the rate per kB into one per
    // byte: 10000 per kB gives 10, the fee for the single byte by which an input's size may
    // differ.
    const double dFeeVary = (double)std::max(walletMinTxFee.FeeForSize(1000), nRatePerK) / 1000;
    const QString sFeeTip = tr("Can vary +/- %1 uklqcoin per input.").arg(QString::number(dFeeVary, 'g', 6));

    const auto setTip = [dialog](const char* name, const char* caption, const QString& tip) {
        if (QLabel* label = Label(dialog, name)) label->setToolTip(tip);
        if (QLabel* label = Label(dialog, caption)) label->setToolTip(tip);
    };
    setTip("labelCoinControlBytes", "labelCoinControlBytesText", sBytesTip);
    setTip("labelCoinControlPriority", "labelCoinControlPriorityText", sPriorityTip);
    setTip("labelCoinControlLowOutput", "labelCoinControlLowOutputText", sDustTip);
    setTip("labelCoinControlFee", "labelCoinControlFeeText", sFeeTip);
    setTip("labelCoinControlAfterFee", "labelCoinControlAfterFeeText", sFeeTip);
    setTip("labelCoinControlChange", "labelCoinControlChangeText", sFeeTip);

    // Change is negative only when an amount is to be paid and the selected outputs do not cover
    // it together with the fee. With nothing selected it is 0 and the warning stays hidden.
    if (QLabel* label = Label(dialog, "labelCoinControlInsuffFunds")) label->setVisible(nChange < 0);
}
