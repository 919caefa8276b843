// The coin-control summary on a regression-test wallet: sizes, fees, change
// and the words and colours of its labels for a table of selections and
// recipients (the dust bound of a recipient and of the change among them),
// the priority words at their strict bounds, the larger input of an
// uncompressed key, and selected outputs that were spent elsewhere.
#include "chain/main.h"
#include "qt/coincontroldialog.h"
#include "qt/gorvaneunits.h"
#include "qt/walletmodel.h"
#include "test/qt/util/walletmodel_fixture.h"
#include "wallet/coincontrol.h"
#include "wallet/wallet.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QtTest/QtTest>

#include <vector>

namespace
{
// The names by which refreshLabels() looks up its labels in the dialog it is given. The values
// come first, then their captions, then the warning about insufficient funds.
const char* const LABELS[] = {
    "labelCoinControlQuantity", "labelCoinControlAmount", "labelCoinControlFee",
    "labelCoinControlAfterFee", "labelCoinControlBytes", "labelCoinControlPriority",
    "labelCoinControlLowOutput", "labelCoinControlChange", "labelCoinControlFeeText",
    "labelCoinControlAfterFeeText", "labelCoinControlBytesText", "labelCoinControlPriorityText",
    "labelCoinControlLowOutputText", "labelCoinControlChangeText", "labelCoinControlInsuffFunds"};

// A dialog holding every summary label, as the send page does.
struct SummaryDialog : QDialog {
    // The labels are children of the dialog, which finds them by name and deletes them with
    // itself.
    SummaryDialog()
    {
        for (const char* name : LABELS) {
            QLabel* label = new QLabel(this);
            label->setObjectName(name);
        }
    }
    QLabel* label(const char* name) const { return findChild<QLabel*>(name); }
    // The name has to be one of those in LABELS; for another one findChild() gives null and the
    // call crashes.
    QString text(const char* name) const { return label(name)->text(); }
};

// Expected amounts go through the same formatter as the labels, so the tables can state plain
// numbers and a change of separators does not break them. Unit 0 fits a wallet model that has no
// options to name another.
QString Amount(CAmount n) { return GorvaneUnits::formatAmountWithUnit(0, n, false, GorvaneUnits::SeparatorsIfLong); }

// The fee settings the summary reads, put back after each test.
struct FeeSettings {
    // The initialisers copy the globals when the object is created, so it must exist before the
    // first change. The colons are needed because the member has the same name and would otherwise
    // be copied from itself.
    CFeeRate payTxFee = ::payTxFee;
    bool fPayAtLeast = fPayAtLeastCustomFee;
    bool fSendFree = fSendFreeTransactions;
    // Being a destructor, it also runs when a failed check leaves the test early. The three fee
    // globals get their saved values back; the dialog's static fields are set to fixed empty ones.
    ~FeeSettings()
    {
        ::payTxFee = payTxFee;
        fPayAtLeastCustomFee = fPayAtLeast;
        fSendFreeTransactions = fSendFree;
        CoinControlDialog::useVelorTX = false;
        CoinControlDialog::splitOutputCount = 0;
        CoinControlDialog::recipientAmounts.clear();
        CoinControlDialog::sharedSelection->setSelectedOutpoints.clear();
    }
};
} // namespace

class CoinControlSummaryTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void priorityWords()
    {
        struct Case {
            double dPriority;
            double dEstimate;
            const char* word;
        };
        // The medium priority used when there is no estimate: one coin, 144 blocks deep, in a
        // transaction of 250 bytes, that is 100000000 * 144 / 250.
        const double m = 576000000.0;
        // Each bound is tested at or just above its value. With m the medium, exactly m is still
        // "low-medium" and m + 1 is "medium". Above it the steps are multiples of m: m * 1000000
        // is still "higher", and the highest word needs more. The additions there grow with the
        // factor, so that the priority divided by it is still one above m.
        const Case cases[] = {
            {0, 0, "lowest"},
            {m / 1000, 0, "lowest"},          // p * 1000 == m is not above it
            {m / 1000 + 1, 0, "lower"},
            {m / 100 + 1, -5, "low"},         // no estimate: the default medium
            {m / 10 + 1, 0, "low-medium"},
            {m, 0, "low-medium"},
            {m + 1, 0, "medium"},
            {m * 1000 + 1000, 0, "medium-high"},
            {m * 10000 + 10000, 0, "high"},
            {m * 100000 + 100000, 0, "higher"},
            {m * 1000000, 0, "higher"},
            {m * 1000000 + 1000000, 0, "highest"},
            {1001, 1000, "medium"},           // a pool estimate replaces the default
            {1000, 1000, "low-medium"},
        };
        for (const Case& c : cases)
            QCOMPARE(CoinControlDialog::priorityText(c.dPriority, c.dEstimate), QString(c.word));
    }

    void summaryTable()
    {
        WalletModelFixture fixture(20);
        // There is no options model here, so the summary has to manage without one.
        WalletModel model(fixture.wallet.get(), nullptr);
        // Indices 0 to 5 are outputs of one coin; index 6 holds 100 coins and serves the row that
        // needs a higher priority.
        const std::vector<COutPoint> vOut = fixture.FundOutputs({COIN, COIN, COIN, COIN, COIN, COIN, 100 * COIN});
        FeeSettings restore;

        // The fields up to the fee rate are input, the rest is what the labels must show. The
        // inputs are indices into the funded outputs, and the two tilde flags say whether fee and
        // change are marked as estimates.
        struct Case {
            const char* name;
            std::vector<int> vInputs;
            QList<CAmount> recipients;
            int nSplit;
            bool fInstant;
            bool fSendFree;
            // Zero means that the user has set no rate. The fee is then estimated: 2260 for 226
            // bytes, or 10 per byte.
            CAmount nUserFeePerK;
            const char* bytes;
            CAmount nFee;
            bool fFeeTilde;
            CAmount nChange;
            bool fChangeTilde;
            const char* priority;
            const char* dust;
            bool fBytesRed;
        };
        const CAmount USER = 20000; // per kB; a transaction under 1000 bytes pays one kB
        // The sizes are 148 bytes per input, 34 per output and 10 besides. One input and two
        // outputs give 148 + 68 + 10 = 226; without a change output it is 192; the split row
        // counts five outputs, 148 + 170 + 10 = 328; six inputs and three outputs give 888 + 102 +
        // 10 = 1000. Change too small to keep raises the fee instead: 100 left over makes it USER
        // + 100.
        const Case cases[] = {
            {"one input, one recipient", {0}, {COIN / 2}, 0, false, false, USER, "~226", USER, false, COIN / 2 - USER, false, "low", "no", false},
            {"change 0 drops the change output", {0}, {COIN - USER}, 0, false, false, USER, "~192", USER, false, 0, false, "low", "no", false},
            {"no recipients assume two outputs", {0}, {}, 0, false, false, USER, "~226", USER, false, 0, false, "low", "no", false},
            {"split outputs per recipient", {0}, {COIN / 10, COIN / 10}, 3, false, false, USER, "~328", USER, false, COIN - USER - COIN / 5, false, "lower", "no", false},
            {"dust change goes to the fee", {0}, {COIN - USER - 100}, 0, false, false, USER, "~192", USER + 100, false, 0, false, "low", "no", false},
            {"instant minimum fee", {0}, {COIN / 2}, 0, true, false, USER, "~226", 1000000, false, COIN / 2 - 1000000, false, "low", "no", false},
            {"free sending at medium priority", {6}, {COIN / 2}, 0, false, true, USER, "~226", 0, false, 100 * COIN - COIN / 2, false, "medium", "no", false},
            {"no free sending at low priority", {0}, {COIN / 2}, 0, false, true, USER, "~226", USER, false, COIN / 2 - USER, false, "low", "no", false},
            {"estimated fee without a user rate", {0}, {COIN / 2}, 0, false, false, 0, "~226", 2260, true, COIN / 2 - 2260, true, "low", "no", false},
            {"1000 bytes is red and estimated", {0, 1, 2, 3, 4, 5}, {COIN / 10, COIN / 10}, 0, false, false, USER, "~1000", USER, true, 6 * COIN - USER - COIN / 5, true, "low", "no", true},
            {"dust recipient", {0}, {1000}, 0, false, false, USER, "~226", USER, false, COIN - USER - 1000, false, "low", "yes", false},
            // Dust is below three times the relay fee of 182 bytes: 5,460.
            {"recipient just below the dust bound", {0}, {5459}, 0, false, false, USER, "~226", USER, false, COIN - USER - 5459, false, "low", "yes", false},
            {"recipient at the dust bound", {0}, {5460}, 0, false, false, USER, "~226", USER, false, COIN - USER - 5460, false, "low", "no", false},
            {"change just below the dust bound", {0}, {COIN - USER - 5459}, 0, false, false, USER, "~192", USER + 5459, false, 0, false, "low", "no", false},
            {"change at the dust bound", {0}, {COIN - USER - 5460}, 0, false, false, USER, "~226", USER, false, 5460, false, "low", "no", false},
            {"selection short of the amounts", {0}, {2 * COIN}, 0, false, false, USER, "~226", USER, false, -COIN - USER, false, "low", "no", false},
        };
        // Each row sets all of the static inputs anew, since refreshLabels() reads them and a
        // value left from the row before would change the result. The dialog is new as well, so no
        // text or colour carries over.
        for (const Case& c : cases) {
            SummaryDialog dialog;
            CoinControlDialog::sharedSelection->setSelectedOutpoints.clear();
            CAmount nSelected = 0;
            for (const int i : c.vInputs) {
                CoinControlDialog::sharedSelection->setSelectedOutpoints.insert(vOut[i]);
                // Index 6 is the output of 100 coins, the others hold one each.
                nSelected += i == 6 ? 100 * COIN : COIN;
            }
            CoinControlDialog::recipientAmounts = c.recipients;
            CoinControlDialog::splitOutputCount = c.nSplit;
            CoinControlDialog::useVelorTX = c.fInstant;
            fSendFreeTransactions = c.fSendFree;
            payTxFee = CFeeRate(c.nUserFeePerK);
            fPayAtLeastCustomFee = true;

            CoinControlDialog::refreshLabels(&model, &dialog);

            const QString tilde = c.fFeeTilde ? "~" : "";
            QVERIFY2(dialog.text("labelCoinControlQuantity") == QString::number(c.vInputs.size()), c.name);
            QVERIFY2(dialog.text("labelCoinControlAmount") == Amount(nSelected), c.name);
            QVERIFY2(dialog.text("labelCoinControlBytes") == c.bytes, qPrintable(QString(c.name) + ": " + dialog.text("labelCoinControlBytes")));
            QVERIFY2(dialog.text("labelCoinControlFee") == tilde + Amount(c.nFee), qPrintable(QString(c.name) + ": " + dialog.text("labelCoinControlFee")));
            // The amount after the fee inherits the fee's tilde, as it is no more exact than the
            // fee it is computed from.
            QVERIFY2(dialog.text("labelCoinControlAfterFee") == tilde + Amount(nSelected - c.nFee), c.name);
            QVERIFY2(dialog.text("labelCoinControlChange") == (c.fChangeTilde ? "~" : "") + Amount(c.nChange), qPrintable(QString(c.name) + ": " + dialog.text("labelCoinControlChange")));
            QVERIFY2(dialog.text("labelCoinControlPriority") == c.priority, c.name);
            QVERIFY2(dialog.text("labelCoinControlLowOutput") == c.dust, c.name);
            QVERIFY2((dialog.label("labelCoinControlBytes")->styleSheet() == "color:red;") == c.fBytesRed, c.name);
            // The table contains only "lower", "low" and "medium", so testing for "medium" is
            // enough to tell the red words from the others.
            QVERIFY2((dialog.label("labelCoinControlPriority")->styleSheet() == "color:red;") == (QString(c.priority) != "medium"), c.name);
            QVERIFY2((dialog.label("labelCoinControlLowOutput")->styleSheet() == "color:red;") == (QString(c.dust) == "yes"), c.name);
            // Change has a meaning only when something is being paid, so without recipients its
            // label is greyed out.
            QVERIFY2(dialog.label("labelCoinControlChange")->isEnabled() == !c.recipients.isEmpty(), c.name);
            // The warning follows the sign of the change: shown for -COIN - USER in the last row,
            // but not for a change of exactly 0.
            QVERIFY2(dialog.label("labelCoinControlInsuffFunds")->isVisibleTo(&dialog) == (c.nChange < 0), c.name);
            QVERIFY2(dialog.label("labelCoinControlFeeText")->toolTip() == dialog.label("labelCoinControlFee")->toolTip(), c.name);
        }

        // An empty selection shows zeros and the word "none".
        SummaryDialog empty;
        // The last row's recipient and fee rate are still set, so the zeros below come from the
        // empty selection alone.
        CoinControlDialog::sharedSelection->setSelectedOutpoints.clear();
        CoinControlDialog::refreshLabels(&model, &empty);
        QCOMPARE(empty.text("labelCoinControlQuantity"), QString("0"));
        QCOMPARE(empty.text("labelCoinControlBytes"), QString("0"));
        QCOMPARE(empty.text("labelCoinControlPriority"), QString("none"));
        QCOMPARE(empty.text("labelCoinControlFee"), Amount(0));

        // The input of an uncompressed key counts 180 bytes, not 148.
        const CKey uncompressed = FixedKey(21, false);
        {
            LOCK(fixture.wallet->cs_wallet);
            // The qualified call goes to the key store's own function and past any override in the
            // wallet class. The key only has to be known, so that the summary can look up its
            // public key and see that it is uncompressed.
            fixture.wallet->CCryptoKeyStore::AddKeyWithPubKey(uncompressed, uncompressed.GetPubKey());
        }
        // Output 5 is spent to the new key, with 10000 left as the fee. Its single output, index
        // 0, becomes the selected input below.
        const CTransaction toUncompressed =
            fixture.MineSpend(vOut[5], {CTxOut(COIN - 10000, PayToKeyHashScript(uncompressed.GetPubKey()))});
        CoinControlDialog::sharedSelection->setSelectedOutpoints = {COutPoint(toUncompressed.GetHash(), 0)};
        CoinControlDialog::recipientAmounts = {COIN / 2};
        SummaryDialog large;
        CoinControlDialog::refreshLabels(&model, &large);
        QCOMPARE(large.text("labelCoinControlQuantity"), QString("1"));
        // 180 + 68 + 10 = 258, which is 32 more than the usual 226: an uncompressed public key
        // takes 65 bytes, a compressed one 33.
        QCOMPARE(large.text("labelCoinControlBytes"), QString("~258"));
        CoinControlDialog::recipientAmounts.clear();

        // An output spent elsewhere leaves the selection and is not counted.
        CoinControlDialog::sharedSelection->setSelectedOutpoints = {vOut[0], vOut[1]};
        // The spend is mined behind the dialog's back while the output is still in the selection,
        // as happens when another wallet with the same keys uses it.
        fixture.MineSpend(vOut[1], {CTxOut(COIN - 10000, fixture.node.scriptPayee)});
        SummaryDialog spent;
        CoinControlDialog::refreshLabels(&model, &spent);
        QCOMPARE(spent.text("labelCoinControlQuantity"), QString("1"));
        // The refresh removes the spent output from the shared set itself, not just from the
        // count, so a later payment built from the selection will not include it.
        QCOMPARE(CoinControlDialog::sharedSelection->setSelectedOutpoints, (std::set<COutPoint>{vOut[0]}));

        // Without a wallet model the labels stay as they are.
        SummaryDialog untouched;
        // An arbitrary mark that must still be there afterwards; a refresh that went ahead would
        // have replaced it.
        untouched.label("labelCoinControlQuantity")->setText("7");
        CoinControlDialog::refreshLabels(nullptr, &untouched);
        QCOMPARE(untouched.text("labelCoinControlQuantity"), QString("7"));
    }
};

// The tests create widgets, so the main() supplied here must set up a full QApplication, which it
// does when the widgets module is in use.
QTEST_MAIN(CoinControlSummaryTests)
#include <coincontrolsummary_tests.moc> // generated by moc
