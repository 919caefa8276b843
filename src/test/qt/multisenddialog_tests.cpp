// The MultiSend dialog on a file-backed regression-test wallet: the texts
// and "status" of add, delete, view, activate and deactivate, the entries
// and switches found again after the wallet is reopened from its file, and
// failed writes reported instead of shown as success.
#include "qt/multisenddialog.h"

#include "script/base58.h"
#include "test/qt/util/walletmodel_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Equal n must give equal text, because the tests call this again for the expected address instead
// of keeping the first result.
QString Address(int n) { return QString::fromStdString(CGorvaneAddress(FixedKey(n).GetPubKey().GetID()).ToString()); }

// The dialog is built without a wallet argument, so the wallet reaches it through the global
// pwalletMain. A test therefore declares its Fixture before any MultiSendDialog: the global is set
// when the dialog is constructed, and the dialog is destroyed first.
class Fixture : public WalletModelFixture
{
public:
    Fixture() { pwalletMain = wallet.get(); }
    // This body runs before the base class releases the wallet, so the global does not outlive
    // what it points to.
    ~Fixture() { pwalletMain = nullptr; }

    // The wallet loaded anew from its file.
    void Reopen()
    {
        // Listeners and the global let go of the old wallet before it is destroyed. The explicit
        // reset matters too: assigning the new wallet directly would construct it on the same file
        // while the old one still existed.
        DetachAllValidationListeners();
        pwalletMain = nullptr;
        wallet.reset();
        wallet = std::make_unique<CWallet>("wallet.dat");
        bool fFirstRun = false;
        // An exception also leaves the calling test, whereas a failed QVERIFY would return from
        // this helper alone. The global is set only after a successful load.
        if (wallet->LoadWallet(fFirstRun) != WALLET_LOAD_OK) throw std::runtime_error("wallet reload failed");
        pwalletMain = wallet.get();
    }
    // Returns a copy made under the lock, so callers can compare it without holding cs_wallet.
    std::vector<std::pair<std::string, int>> Entries()
    {
        LOCK(wallet->cs_wallet);
        return wallet->vMultiSendEntries;
    }
};

// Drives the dialog through its widgets' object names, looked up anew on each call. It keeps only
// a reference, so the dialog must outlive it.
struct Form {
    explicit Form(MultiSendDialog& d) : d(d) {}
    MultiSendDialog& d;
    QLineEdit* edit(const char* name) { return d.findChild<QLineEdit*>(name); }
    QCheckBox* box(const char* name) { return d.findChild<QCheckBox*>(name); }
    QLabel* message() { return d.findChild<QLabel*>("message"); }
    // A property that was never set also reads as an empty string here.
    QString status() { return message()->property("status").toString(); }
    void click(const char* name) { d.findChild<QPushButton*>(name)->click(); }
    // The percentage is passed as text so that tests can enter values that are not numbers. The
    // click runs the slot directly, so the message and the wallet can be checked on return.
    void add(const QString& address, const QString& percent)
    {
        edit("multiSendAddressEdit")->setText(address);
        edit("multiSendPercentEdit")->setText(percent);
        click("addButton");
    }
};
} // namespace

class MultiSendDialogTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addChecksInOrder()
    {
        Fixture f;
        MultiSendDialog d;
        Form ui(d);
        ui.add(Address(1), "60");
        ui.add(Address(2), "30");
        QCOMPARE(ui.status(), QString("ok"));
        QCOMPARE(ui.message()->text(), "MultiSend Vector\n" + Address(1) + " - 60% \n" + Address(2) + " - 30% \n");

        const QString over = "The total amount of your MultiSend vector is over 100% of your stake reward\n";
        const QString range = "Please Enter 1 - 100 for percent.";
        const QString invalid = "The entered address:\nnot-an-address is invalid.\nPlease check the address and try again.";
        // Each row is judged against the stored 60 + 30 = 90. "20" makes 110 and "101" makes 191,
        // so both give the total's text, although 101 is out of range as well. "0" and "-5" stay
        // under 100 and reach the range check. The last row is wrong in both fields and shows that
        // the address is checked first.
        const struct {
            QString address, percent, text;
        } refused[] = {
            {Address(3), "20", over}, {Address(3), "101", over},  {Address(3), "0", range},
            {Address(3), "-5", range}, {Address(3), "ten", range}, {"not-an-address", "ten", invalid},
        };
        for (const auto& c : refused) {
            ui.add(c.address, c.percent);
            QCOMPARE(ui.status(), QString("error"));
            QCOMPARE(ui.message()->text(), c.text);
            // A refused entry must not be stored, or the next row would start from another total.
            QCOMPARE(f.Entries().size(), size_t(2));
        }
        // A total of exactly 100 is accepted.
        ui.add(Address(3), "10");
        QCOMPARE(ui.status(), QString("ok"));
        QCOMPARE(f.Entries().back(), std::make_pair(Address(3).toStdString(), 10));
    }

    void deleteActivateDeactivate()
    {
        Fixture f;
        MultiSendDialog d;
        Form ui(d);
        ui.click("activateButton");
        QCOMPARE(ui.message()->text(), QString("Unable to activate MultiSend, check MultiSend vector\n"));
        QCOMPARE(ui.status(), QString("ok"));

        // The same address may be entered twice; the two entries for Address(1) set up the
        // deletion below.
        ui.add(Address(1), "10");
        ui.add(Address(2), "20");
        ui.add(Address(1), "30");
        // The vector is no longer empty, so what stops activation now is that neither check box is
        // ticked.
        ui.click("activateButton");
        QCOMPARE(ui.message()->text(), QString("Need to select to send on stake and/or masternode rewards\n"));

        ui.edit("multiSendAddressEdit")->setText(Address(1));
        ui.click("deleteButton");
        QCOMPARE(ui.message()->text(), "Removed " + Address(1));
        // One deletion removes both the 10 and the 30 entry of Address(1) and leaves the other
        // recipient alone.
        QCOMPARE(f.Entries(), (std::vector<std::pair<std::string, int>>{{Address(2).toStdString(), 20}}));
        ui.edit("multiSendAddressEdit")->setText(Address(5));
        ui.click("deleteButton");
        QCOMPARE(ui.message()->text(), QString("Could not locate address\n"));
        QCOMPARE(f.Entries().size(), size_t(1));

        ui.box("multiSendStakeCheckBox")->setChecked(true);
        ui.click("activateButton");
        QCOMPARE(ui.message()->text(), QString("MultiSend activated"));
        QVERIFY(f.wallet->fMultiSendOnStake && !f.wallet->fMultiSendOnMasternodeReward);
        ui.click("viewButton");
        QCOMPARE(ui.message()->text(), "MultiSend Active for Stakes\n" + Address(2) + " - 20% \n");

        ui.click("disableButton");
        QCOMPARE(ui.message()->text(), QString("MultiSend deactivated"));
        QCOMPARE(ui.status(), QString(""));
        QVERIFY(!f.wallet->fMultiSendOnStake && !f.wallet->fMultiSendOnMasternodeReward);
        // Deactivating clears the wallet's switches but not the tick, so in an open dialog the box
        // shows the user's choice and not the active state.
        QVERIFY(ui.box("multiSendStakeCheckBox")->isChecked());
        ui.click("viewButton");
        QCOMPARE(ui.message()->text(), "MultiSend Not Active\n" + Address(2) + " - 20% \n");
        QCOMPARE(ui.status(), QString("ok"));

        // An invalid first entry is refused and changes nothing.
        {
            // The entry is put straight into the wallet because the add button refuses such an
            // address. It goes to the front, where activation looks for it, and the lock is
            // released before the click.
            LOCK(f.wallet->cs_wallet);
            f.wallet->vMultiSendEntries.insert(f.wallet->vMultiSendEntries.begin(), {"bogus", 5});
        }
        ui.click("activateButton");
        QCOMPARE(ui.message()->text(), QString("First Address Not Valid"));
        // The stake box is still ticked and the switch was off, so a true value here would mean
        // that activation went on past the bad address.
        QVERIFY(!f.wallet->fMultiSendOnStake);
    }

    void settingsSurviveReopen()
    {
        Fixture f;
        {
            // The inner scope destroys the dialog before Reopen replaces the wallet it was working
            // on.
            MultiSendDialog d;
            Form ui(d);
            ui.add(Address(1), "25");
            ui.add(Address(2), "35");
            ui.add(Address(3), "5");
            ui.edit("multiSendAddressEdit")->setText(Address(2));
            ui.click("deleteButton");
            ui.box("multiSendMasternodeCheckBox")->setChecked(true);
            ui.click("activateButton");
            QCOMPARE(ui.message()->text(), QString("MultiSend activated"));
        }
        f.Reopen();
        // The 35 entry was deleted before the reopen, so this covers stored deletions as well as
        // additions, and the order of the remaining entries.
        const std::vector<std::pair<std::string, int>> expected{{Address(1).toStdString(), 25},
                                                                {Address(3).toStdString(), 5}};
        QCOMPARE(f.Entries(), expected);
        {
            MultiSendDialog d;
            Form ui(d);
            // A new dialog takes its ticks from the wallet's stored switches; only the masternode
            // one was activated.
            QVERIFY(!ui.box("multiSendStakeCheckBox")->isChecked());
            QVERIFY(ui.box("multiSendMasternodeCheckBox")->isChecked());
            ui.click("disableButton");
        }
        // The second reopen shows that deactivation was written too, and that it left the entries
        // in place.
        f.Reopen();
        QCOMPARE(f.Entries(), expected);
        MultiSendDialog d;
        Form ui(d);
        QVERIFY(!ui.box("multiSendStakeCheckBox")->isChecked());
        QVERIFY(!ui.box("multiSendMasternodeCheckBox")->isChecked());
    }

    // The wallet file cannot be opened, so every write fails.
    void failedWritesAreReported()
    {
        Fixture f;
        MultiSendDialog d;
        Form ui(d);
        // The name is changed only after the wallet was set up normally, so just the writes made
        // through the dialog are affected.
        f.wallet->strWalletFileName = "missing.dat";
        ui.add(Address(1), "10");
        QCOMPARE(ui.status(), QString("error"));
        // The change stays in memory although the write failed: the text lists the new entry, and
        // the activation below finds a vector to work with.
        QCOMPARE(ui.message()->text(),
                 "MultiSend Vector changed but writing settings to DB failed\n" + Address(1) + " - 10% \n");
        ui.box("multiSendStakeCheckBox")->setChecked(true);
        ui.click("activateButton");
        QCOMPARE(ui.message()->text(), QString("MultiSend activated but writing settings to DB failed"));
        ui.click("disableButton");
        QCOMPARE(ui.message()->text(), QString("MultiSend deactivated but writing settings to DB failed"));
        ui.edit("multiSendAddressEdit")->setText(Address(1));
        ui.click("deleteButton");
        QCOMPARE(ui.message()->text(), QString("Could not locate address\n"));
    }
};

// Supplies a main with the QApplication that widgets need and runs the private slots as tests;
// each builds its own Fixture, so none relies on another's entries.
QTEST_MAIN(MultiSendDialogTests)
#include <multisenddialog_tests.moc> // generated by moc
