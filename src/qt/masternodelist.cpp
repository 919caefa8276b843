/*
 * Shows the configured masternodes in a table and announces them to the network on request. A
 * one-second timer drives updateMyNodeList, which matches the entries of masternodeConfFile with
 * the list held by masternodeManager, copies what it needs under that manager's lock and only then
 * writes the table. The start buttons go through a confirmation and, where the wallet's state asks
 * for it, an unlock, before StartEntry creates and relays an announcement for an entry. Each start
 * ends in showResult, which reports the outcome and forces a refresh, so the table follows the
 * action without waiting for the timer.
 */
#include "qt/masternodelist.h"

#include "consensus/transaction.h"
#include "masternode/masternode-sync.h"
#include "masternode/masternode.h"
#include "masternode/masternodeconfig.h"
#include "masternode/masternodeman.h"
#include "qt/clientmodel.h"
#include "qt/guiutil.h"
#include "qt/walletmodel.h"
#include "script/base58.h"
#include "util/utiltime.h"

#include <ui_masternodelist.h>

#include <QAction>
#include <QCursor>
#include <QHeaderView>
#include <QMessageBox>
#include <QTableWidgetItem>

#include <algorithm>
#include <limits>
#include <optional>

int64_t MasternodeList::nTimeMyListRefreshed = 0;

namespace
{
// The collateral input of a "masternode.conf" line; none when its output
// index does not convert.
std::optional<CTxIn> CollateralOf(const CMasternodeConfEntry& entry)
{
    int nIndex = 0;
    // A line whose output index does not convert has no usable collateral, so callers skip it: it
    // gets no row from updateMyNodeList and no attempt in startConfiguredNodes.
    if (!entry.castOutputIndex(nIndex)) return std::nullopt;
    uint256 hash;
    hash.SetHex(entry.strTxHash);
    // The maximum sequence number marks the input as final; the script stays empty because the
    // input serves here only as a key for looking up the masternode.
    return CTxIn(hash, uint32_t(nIndex), CScript(), std::numeric_limits<uint32_t>::max());
}

// The fields a row shows of the list's entry for vin, copied while the
// manager's lock is held (the caller holds it).
std::optional<MasternodeRowInfo> CopyEntry(const CTxIn& vin)
{
    // The pointer leads into the manager's own list and must not outlive the lock, which is why
    // the values are copied and the pointer is not returned.
    const CMasternode* pmn = masternodeManager.Find(vin);
    if (!pmn) return std::nullopt;
    MasternodeRowInfo info;
    info.strAddress = pmn->addr.ToString();
    info.nProtocol = pmn->protocolVersion;
    info.strStatus = pmn->GetStatus();
    // The active time runs from the announcement to the last ping, not to the present: announced
    // at 1000 and last pinged at 4600 gives 3600 seconds, however long ago that ping was.
    info.nActiveSeconds = pmn->lastPing.sigTime - pmn->sigTime;
    info.nLastSeen = pmn->lastPing.sigTime;
    info.strPubkeyAddress = CGorvaneAddress(pmn->pubKeyCollateralAddress.GetID()).ToString();
    return info;
}

bool IsListed(const CTxIn& vin)
{
    // Unlike CopyEntry, this takes the manager's lock itself, because startConfiguredNodes calls
    // it without holding it.
    LOCK(masternodeManager.cs);
    return masternodeManager.Find(vin) != nullptr;
}

// Announces the masternode of one "masternode.conf" line; the error text of
// the announcement's creation when it fails.
bool StartEntry(const CMasternodeConfEntry& entry, std::string& strError)
{
    CMasternodeBroadcast mnb;
    if (!CMasternodeBroadcast::Create(entry.strIp, entry.strPrivKey, entry.strTxHash, entry.strOutputIndex, strError,
                                      mnb))
        return false;
    // The announcement enters this node's own list before it is relayed, so the refresh that
    // follows a start can already find the masternode.
    masternodeManager.UpdateMasternodeList(mnb);
    mnb.Relay();
    return true;
}

bool Confirmed(QWidget* parent, const QString& title, const QString& text)
{
    // Cancel is the default button, so pressing Enter without reading the question starts nothing.
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel) ==
           QMessageBox::Yes;
}
} // namespace

MasternodeList::MasternodeList(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::MasternodeList>())
{
    // setupUi also connects the slots named on_<object>_<signal> to the widgets of those names.
    // The buttons therefore have no connect call here, and renaming a widget or its slot breaks
    // the link without a compile error.
    ui->setupUi(this);
    ui->startButton->setEnabled(false);
    ui->tableWidgetMyMasternodes->setAlternatingRowColors(true);
    // Each column at least as wide as its header text needs, so that no
    // header ("Protocol" in a larger font) is cut.
    const int widths[] = {100, 200, 60, 80, 130, 130};
    // Only columns 0 to 5 get a width here; column 6, the collateral address, keeps the width it
    // has from the form.
    QHeaderView* header = ui->tableWidgetMyMasternodes->horizontalHeader();
    for (int i = 0; i < 6; i++)
        ui->tableWidgetMyMasternodes->setColumnWidth(i, std::max(widths[i], header->sectionSizeHint(i)));
    ui->tableWidgetMyMasternodes->setContextMenuPolicy(Qt::CustomContextMenu);

    QAction* startAliasAction = new QAction(tr("Start alias"), this);
    contextMenu = new QMenu(this);
    contextMenu->addAction(startAliasAction);
    connect(ui->tableWidgetMyMasternodes, &QWidget::customContextMenuRequested, this,
            &MasternodeList::showContextMenu);
    // The menu action shares the button's slot, which works on the selected row and not on the
    // position of the click.
    connect(startAliasAction, &QAction::triggered, this, &MasternodeList::on_startButton_clicked);

    timer = new QTimer(this);
    // The tick comes every second to move the countdown; updateMyNodeList itself decides whether
    // the minute is over.
    connect(timer, &QTimer::timeout, this, [this] { updateMyNodeList(false); });
    timer->start(1000);
}

MasternodeList::~MasternodeList() = default;

void MasternodeList::setClientModel(ClientModel* model) { clientModel = model; }

void MasternodeList::setWalletModel(WalletModel* model) { walletModel = model; }

void MasternodeList::showContextMenu(const QPoint& point)
{
    if (ui->tableWidgetMyMasternodes->itemAt(point)) contextMenu->exec(QCursor::pos());
}

void MasternodeList::updateMyMasternodeInfo(const QString& strAlias, const QString& strAddr,
                                            const MasternodeRowInfo* info)
{
    LOCK(cs_myNodesTable);
    QTableWidget* table = ui->tableWidgetMyMasternodes;
    // The alias in column 0 is the key of a row: a known alias is overwritten in place and an
    // unknown one is appended. Entries with equal aliases thus share one row, which shows the last
    // of them.
    int row = -1;
    for (int i = 0; i < table->rowCount(); i++) {
        if (table->item(i, 0) && table->item(i, 0)->text() == strAlias) {
            row = i;
            break;
        }
    }
    if (row < 0) {
        row = table->rowCount();
        table->insertRow(row);
    }
    table->setItem(row, 0, new QTableWidgetItem(strAlias));
    // A null info means the manager does not list the masternode. The row then falls back to the
    // address from the configuration, protocol -1, the status MISSING and zero times.
    table->setItem(row, 1, new QTableWidgetItem(info ? QString::fromStdString(info->strAddress) : strAddr));
    table->setItem(row, 2, new QTableWidgetItem(QString::number(info ? info->nProtocol : -1)));
    table->setItem(row, 3, new QTableWidgetItem(info ? QString::fromStdString(info->strStatus) : QString("MISSING")));
    table->setItem(row, 4, new GUIUtil::DHMSTableWidgetItem(info ? info->nActiveSeconds : 0));
    table->setItem(row, 5, new QTableWidgetItem(QString::fromStdString(
                               FormatDateTime("%Y-%m-%d %H:%M", info ? info->nLastSeen : 0))));
    table->setItem(row, 6, new QTableWidgetItem(info ? QString::fromStdString(info->strPubkeyAddress) : QString()));
}

void MasternodeList::updateMyNodeList(bool fForce)
{
    // With the last refresh at 1000 and the clock at 1025 this gives 1000 + 60 - 1025 = 35 seconds
    // left. The initial 0 gives a negative number, so the first tick refreshes at once.
    const int64_t nRemaining = nTimeMyListRefreshed + 60 - GetTime();
    ui->secondsLabel->setText(QString::number(nRemaining));
    if (nRemaining > 0 && !fForce) return;

    // The rows are copied out under a brief hold of the manager's lock; the
    // timer never waits for it: when it is busy the refresh is tried again
    // on the next tick.
    std::vector<std::pair<const CMasternodeConfEntry*, std::optional<MasternodeRowInfo>>> vRows;
    {
        TRY_LOCK(masternodeManager.cs, lockManager);
        if (!lockManager) return;
        for (const CMasternodeConfEntry& entry : masternodeConfFile.vecEntries) {
            const std::optional<CTxIn> vin = CollateralOf(entry);
            if (!vin) continue;
            // The pointer refers to an element of vecEntries, so that vector must not change until
            // the loop below has used the rows.
            vRows.emplace_back(&entry, CopyEntry(*vin));
        }
    }

    // The time is set only once the lock was obtained; setting it earlier would make a tick that
    // found the lock busy wait another minute.
    nTimeMyListRefreshed = GetTime();
    // With sorting on, setting a cell of the sort column can move its row at once, and the
    // remaining cells of that entry would land in another row. Turning sorting on again afterwards
    // sorts the finished table.
    ui->tableWidgetMyMasternodes->setSortingEnabled(false);
    for (const auto& row : vRows)
        updateMyMasternodeInfo(QString::fromStdString(row.first->strAlias), QString::fromStdString(row.first->strIp),
                               row.second ? &*row.second : nullptr);
    ui->tableWidgetMyMasternodes->setSortingEnabled(true);
    ui->secondsLabel->setText("0");
}

void MasternodeList::startByAlias(const std::string& strAlias)
{
    // The result is shown as rich text, so the alias and the error text are escaped; otherwise a
    // "<" in them would be read as markup.
    QString text = "<center>Alias: " + GUIUtil::escapeHtml(QString::fromStdString(strAlias));
    for (const CMasternodeConfEntry& entry : masternodeConfFile.vecEntries) {
        if (entry.strAlias != strAlias) continue;
        std::string strError;
        if (StartEntry(entry, strError))
            text += "<br>" + tr("Successfully started masternode.");
        else
            text += "<br>" + tr("Failed to start masternode.") + "<br>" + tr("Error: ") +
                    GUIUtil::escapeHtml(QString::fromStdString(strError));
        // Only the first entry with the alias is started, even if later lines repeat it.
        break;
    }
    text += "</center>";
    showResult(text, Qt::RichText);
}

void MasternodeList::startConfiguredNodes(const std::string& strCommand)
{
    int nSuccessful = 0;
    int nFailed = 0;
    std::string strFailed;
    for (const CMasternodeConfEntry& entry : masternodeConfFile.vecEntries) {
        const std::optional<CTxIn> vin = CollateralOf(entry);
        if (!vin) continue;
        // "start-missing" passes over masternodes already listed; any other command tries each
        // entry with a usable collateral. Of five entries with one bad index and one listed, three
        // are tried, and the total reported is 3.
        if (strCommand == "start-missing" && IsListed(*vin)) continue;
        std::string strError;
        if (StartEntry(entry, strError)) {
            nSuccessful++;
        } else {
            nFailed++;
            strFailed += "\nFailed to start " + entry.strAlias + ". Error: " + strError;
        }
    }
    QString text = tr("Successfully started %1 masternodes, failed to start %2, total %3")
                       .arg(nSuccessful)
                       .arg(nFailed)
                       .arg(nSuccessful + nFailed);
    // The failures are appended after the arg calls, so a "%1" inside an alias or error text is
    // not taken for a placeholder.
    if (nFailed > 0) text += QString::fromStdString(strFailed);
    showResult(text, Qt::PlainText);
}

void MasternodeList::showResult(const QString& text, Qt::TextFormat format)
{
    QMessageBox msg;
    msg.setTextFormat(format);
    msg.setText(text);
    msg.setStandardButtons(QMessageBox::Ok);
    // exec blocks until the box is closed, so the forced refresh below shows the state after the
    // user has read the result.
    msg.exec();
    updateMyNodeList(true);
}

void MasternodeList::on_startButton_clicked()
{
    const QList<QTableWidgetItem*> selected = ui->tableWidgetMyMasternodes->selectedItems();
    // The button may be enabled while nothing is selected, so the selection is checked again here.
    if (selected.isEmpty() || !walletModel) return;
    const int row = selected.first()->row();
    const QTableWidgetItem* aliasItem = ui->tableWidgetMyMasternodes->item(row, 0);
    if (!aliasItem) return;
    const QString alias = aliasItem->text();
    if (!Confirmed(this, tr("Confirm masternode start"), tr("Are you sure you want to start masternode %1?").arg(alias)))
        return;
    const WalletCryptState state = walletModel->encryptionState();
    if (state == Locked || state == UnlockedForStakingOnly) {
        // Starting one masternode leaves the wallet as the unlock left it.
        WalletUnlockScope unlock = walletModel->acquireUnlock(false);
        if (!unlock.isValid()) return;
    }
    startByAlias(alias.toStdString());
}

void MasternodeList::confirmAndStartConfigured(const QString& title, const QString& text,
                                               const std::string& strCommand)
{
    if (!walletModel || !Confirmed(this, title, text)) return;
    const WalletCryptState state = walletModel->encryptionState();
    if (state == Locked || state == UnlockedForStakingOnly) {
        // The scope's end puts the wallet back as it was found: locked, or
        // unlocked for staking only.
        WalletUnlockScope unlock = walletModel->acquireUnlock(true);
        if (!unlock.isValid()) return;
        // The call stands inside this block so that the unlock lasts for the whole run; after the
        // block the scope has ended.
        startConfiguredNodes(strCommand);
        return;
    }
    startConfiguredNodes(strCommand);
}

void MasternodeList::on_startAllButton_clicked()
{
    confirmAndStartConfigured(tr("Confirm all masternodes start"), tr("Are you sure you want to start ALL masternodes?"),
                              "start-all");
}

void MasternodeList::on_startMissingButton_clicked()
{
    // While the list is incomplete, IsListed would answer no for masternodes that are running, and
    // "start-missing" would announce those again.
    if (masternodeSync.RequestedMasternodeAssets <= 2) {
        QMessageBox::critical(this, tr("Command is not available right now"),
                              tr("You can't use this command until masternode list is synced"));
        return;
    }
    confirmAndStartConfigured(tr("Confirm missing masternodes start"),
                              tr("Are you sure you want to start MISSING masternodes?"), "start-missing");
}

void MasternodeList::on_tableWidgetMyMasternodes_itemSelectionChanged()
{
    if (!ui->tableWidgetMyMasternodes->selectedItems().isEmpty()) ui->startButton->setEnabled(true);
}

void MasternodeList::on_UpdateButton_clicked() { updateMyNodeList(true); }
