/*
 * Edits the MultiSend settings held by pwalletMain and keeps the wallet file in step with them.
 * The handlers that change settings take cs_wallet, alter the memory state and write it through
 * WithWalletDB before letting the lock go, so that two changes reach the file in the order they
 * were made. The outcome is then shown in the message label, with setStatus choosing its style.
 * The settings live in the wallet and not in the dialog, so the handlers read them afresh and do
 * nothing when there is no wallet. The model set by setModel serves only the address book.
 */
#include "qt/multisenddialog.h"

#include "qt/addressbookpage.h"
#include "qt/guiutil.h"
#include "qt/walletmodel.h"
#include "script/base58.h"
#include "util/logging.h"
#include "util/sync.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <ui_multisenddialog.h>

#include <QStyle>

#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Entries = std::vector<std::pair<std::string, int>>;

// Each entry as "address - percent% \n", in list order.
QString Listing(const Entries& vEntries)
{
    // An entry of 25 percent becomes "<address> - 25% " and a line break; an empty list gives an
    // empty text.
    QString text;
    for (const auto& entry : vEntries)
        text += QString::fromStdString(entry.first) + " - " + QString::number(entry.second) + "% \n";
    return text;
}

// Runs one storage action on the wallet file opened for reading and writing
// (never created). A file that cannot be opened counts as a failed write.
template <typename F>
bool WithWalletDB(F action)
{
    // The try covers both the opening and the action, so an exception from either is logged and
    // comes back as false. The wallet pointer is used unchecked: callers test pwalletMain first
    // and hold cs_wallet.
    try {
        CWalletDB walletdb(pwalletMain->strWalletFileName, "r+");
        return action(walletdb);
    } catch (const std::exception& e) {
        LogFormatted("MultiSendDialog: %s\n", e.what());
        return false;
    }
}
} // namespace

MultiSendDialog::MultiSendDialog(QWidget* parent) : QDialog(parent), ui(new Ui::MultiSendDialog)
{
    // setupUi connects the on_..._clicked slots to the buttons by object name, so a renamed slot
    // or widget loses its connection.
    ui->setupUi(this);
    setStyleSheet(GUIUtil::readStyleSheet());
    // This must follow setupUi, which creates the check boxes it sets.
    syncCheckBoxes();
}

MultiSendDialog::~MultiSendDialog() { delete ui; }

void MultiSendDialog::setModel(WalletModel* modelIn) { model = modelIn; }

void MultiSendDialog::setStatus(const QString& status)
{
    ui->message->setProperty("status", status);
    ui->message->style()->polish(ui->message);
}

void MultiSendDialog::syncCheckBoxes()
{
    if (!pwalletMain) return;
    bool fStake, fMasternode;
    {
        // The flags are copied under the lock and the widgets set after it, so the wallet is not
        // held while signals of the boxes run. Without a wallet the boxes keep their state.
        LOCK(pwalletMain->cs_wallet);
        fStake = pwalletMain->fMultiSendOnStake;
        fMasternode = pwalletMain->fMultiSendOnMasternodeReward;
    }
    ui->multiSendStakeCheckBox->setChecked(fStake);
    ui->multiSendMasternodeCheckBox->setChecked(fMasternode);
}

void MultiSendDialog::on_viewButton_clicked()
{
    if (!pwalletMain) return;
    QString text;
    {
        LOCK(pwalletMain->cs_wallet);
        if (pwalletMain->fMultiSendOnStake)
            text = "MultiSend Active for Stakes\n";
        else if (!pwalletMain->fMultiSendOnMasternodeReward)
            text = "MultiSend Not Active\n";
        // The listing is built while the lock is held, because it walks the wallet's own vector.
        text += Listing(pwalletMain->vMultiSendEntries);
    }
    setStatus("ok");
    ui->message->setText(text);
}

void MultiSendDialog::on_addButton_clicked()
{
    if (!pwalletMain) return;
    const QString strAddress = ui->multiSendAddressEdit->text();
    if (!CGorvaneAddress(strAddress.toStdString()).IsValid()) {
        setStatus("error");
        ui->message->setText(tr("The entered address:\n") + strAddress +
                             tr(" is invalid.\nPlease check the address and try again."));
        ui->multiSendAddressEdit->setFocus();
        return;
    }
    bool fNumber = false;
    int nPercent = ui->multiSendPercentEdit->text().toInt(&fNumber, 10);
    // Text that is no number counts as 0 in the sum; the range check below then refuses it by
    // fNumber.
    if (!fNumber) nPercent = 0;

    Entries vEntries;
    bool fWritten;
    {
        LOCK(pwalletMain->cs_wallet);
        // The sum is wider than int because the typed number has not been range-checked yet, and a
        // value near the int limit plus the stored percentages would overflow.
        long long nSum = nPercent;
        for (const auto& entry : pwalletMain->vMultiSendEntries)
            nSum += entry.second;
        // The shares may use up the reward but not exceed it: with 40 and 50 stored, 10 more makes
        // 100 and is accepted, while 20 makes 110 and is refused. The check runs before the range
        // check, so a lone 150 is reported as over the total, whereas -5 passes here and fails
        // below.
        if (nSum > 100) {
            setStatus("error");
            ui->message->setText(tr("The total amount of your MultiSend vector is over 100% of your stake reward\n"));
            ui->multiSendAddressEdit->setFocus();
            return;
        }
        if (!fNumber || nPercent < 1 || nPercent > 100) {
            setStatus("error");
            ui->message->setText(tr("Please Enter 1 - 100 for percent."));
            ui->multiSendPercentEdit->setFocus();
            return;
        }
        pwalletMain->vMultiSendEntries.emplace_back(strAddress.toStdString(), nPercent);
        // The copy lets the list be displayed after the lock is released, and it is exactly what
        // was written to the file.
        vEntries = pwalletMain->vMultiSendEntries;
        fWritten = WithWalletDB([&](CWalletDB& db) { return db.WriteMultiSend(vEntries); });
    }
    // The entry stays in memory either way; a failed write is reported, since
    // the entry would be lost at the next start.
    if (fWritten) {
        setStatus("ok");
        ui->message->setText(tr("MultiSend Vector\n") + Listing(vEntries));
    } else {
        setStatus("error");
        ui->message->setText(tr("MultiSend Vector changed but writing settings to DB failed\n") + Listing(vEntries));
    }
}

void MultiSendDialog::on_deleteButton_clicked()
{
    if (!pwalletMain) return;
    const std::string strAddress = ui->multiSendAddressEdit->text().toStdString();
    bool fRemoved = false, fStored;
    {
        LOCK(pwalletMain->cs_wallet);
        // The old list is kept because the erase below needs the entries as they were stored.
        const Entries vOld = pwalletMain->vMultiSendEntries;
        Entries vNew;
        for (const auto& entry : vOld) {
            // The comparison is by exact text and the loop does not stop at a match, so an address
            // entered several times loses all its entries.
            if (entry.first == strAddress)
                fRemoved = true;
            else
                vNew.push_back(entry);
        }
        pwalletMain->vMultiSendEntries = vNew;
        fStored = WithWalletDB([&](CWalletDB& db) {
            // The erase comes first so that it cannot remove what the write stores. Its result is
            // combined last, to the right of &&, so the new list is written even when the erase
            // failed; fStored needs both to succeed.
            const bool fErased = db.EraseMultiSend(vOld);
            return db.WriteMultiSend(vNew) && fErased;
        });
    }
    if (fRemoved && fStored)
        ui->message->setText(tr("Removed ") + QString::fromStdString(strAddress));
    else
        ui->message->setText(tr("Could not locate address\n"));
    // The boxes go back to the wallet's flags, dropping ticks that were set but not activated.
    syncCheckBoxes();
}

void MultiSendDialog::on_activateButton_clicked()
{
    if (!pwalletMain) return;
    const bool fStake = ui->multiSendStakeCheckBox->isChecked();
    const bool fMasternode = ui->multiSendMasternodeCheckBox->isChecked();
    QString text;
    {
        LOCK(pwalletMain->cs_wallet);
        const Entries& vEntries = pwalletMain->vMultiSendEntries;
        // The empty list must be ruled out first, since front() below needs at least one entry.
        if (vEntries.empty()) {
            text = tr("Unable to activate MultiSend, check MultiSend vector\n");
        } else if (!fStake && !fMasternode) {
            text = tr("Need to select to send on stake and/or masternode rewards\n");
        } else if (!CGorvaneAddress(vEntries.front().first).IsValid()) {
            text = tr("First Address Not Valid");
        } else {
            pwalletMain->fMultiSendOnStake = fStake;
            pwalletMain->fMultiSendOnMasternodeReward = fMasternode;
            // The height is passed on unchanged because WriteMSettings takes it together with the
            // two flags.
            const int nHeight = pwalletMain->nMultiSendLastHeight;
            if (WithWalletDB([&](CWalletDB& db) { return db.WriteMSettings(fStake, fMasternode, nHeight); }))
                text = tr("MultiSend activated");
            else
                text = tr("MultiSend activated but writing settings to DB failed");
        }
    }
    setStatus("ok");
    ui->message->setText(text);
}

void MultiSendDialog::on_disableButton_clicked()
{
    if (!pwalletMain) return;
    bool fWritten;
    {
        LOCK(pwalletMain->cs_wallet);
        // Only the flags are cleared; the entries stay, so MultiSend can be activated again
        // without typing them in.
        pwalletMain->fMultiSendOnStake = false;
        pwalletMain->fMultiSendOnMasternodeReward = false;
        const int nHeight = pwalletMain->nMultiSendLastHeight;
        fWritten = WithWalletDB([&](CWalletDB& db) { return db.WriteMSettings(false, false, nHeight); });
    }
    setStatus("");
    ui->message->setText(fWritten ? tr("MultiSend deactivated")
                                  : tr("MultiSend deactivated but writing settings to DB failed"));
}

void MultiSendDialog::on_addressBookButton_clicked()
{
    if (!model || !model->addressTableModel()) return;
    AddressBookPage dlg(AddressBookPage::Select, AddressBookPage::SendingTab, this);
    dlg.setModel(model->addressTableModel());
    // Closing the address book without a choice leaves the typed address as it was.
    if (dlg.exec()) {
        ui->multiSendAddressEdit->setText(dlg.returnValue());
        ui->multiSendAddressEdit->setFocus();
    }
}
