// The details document of a history row: a coinbase with its maturity
// paragraph, a payment to oneself, a send from watched coins, the status
// texts of instant locks and broadcasts, escaped notes, and the debug
// section with the inputs read from the coins tip.
#include "qt/transactiondesc.h"

#include "qt/gorvaneunits.h"
#include "qt/guiutil.h"
#include "qt/transactionrecord.h"
#include "test/qt/util/wallet_fixture.h"
#include "test/util/coins_memory_view.h"
#include "util/logging.h"

#include <QtTest>

#include <functional>

namespace
{
using F = RegtestWalletFixture;

// Only the first row of the decomposition is described, so a transaction with several rows is
// shown through row 0. When decompose yields no row, a bare record with time 0 stands in. Both
// locks are released at the end of the inner block, before buildHtml is called without them.
QString Html(F& f, const CWalletTx& wtx)
{
    QList<TxHistoryRecord> rows;
    {
        LOCK2(cs_main, f.wallet->cs_wallet);
        rows = TxHistoryRecord::decompose(f.wallet.get(), wtx);
    }
    TxHistoryRecord rec = rows.isEmpty() ? TxHistoryRecord(wtx.GetHash(), 0) : rows[0];
    return TransactionDesc::buildHtml(f.wallet.get(), wtx, &rec, GorvaneUnits::KLQ);
}

// Expected amounts come from the same formatter as the page, with the same unit and separator
// style. The tests therefore check which number stands where and with which sign, not how digits
// are grouped.
QString Amount(CAmount n, bool plus = false)
{
    return GorvaneUnits::formatAmountHtmlWithUnit(GorvaneUnits::KLQ, n, plus, GorvaneUnits::SeparatorsIfLong);
}

// The value goes in as ready HTML and is not escaped here, so callers pass text already escaped,
// such as "a&nbsp;&lt;b&gt;".
QString Line(const QString& label, const QString& value) { return "<b>" + label + ":</b> " + value + "<br>"; }

// The text between "Status:</b> " and the line's end.
QString StatusOf(const QString& html)
{
    // 15 is the length of the searched label with its trailing space: 3 for the opening tag, 7 for
    // "Status:", 4 for the closing tag and 1 for the space.
    const int start = html.indexOf("<b>Status:</b> ") + 15;
    return html.mid(start, html.indexOf("<br>", start) - start);
}

// The html argument appears twice in the expansion, so an expression passed here must be free of
// side effects. QVERIFY2 returns from the calling function on failure, which limits the macro to
// functions returning void.
#define QVERIFY_HAS(html, part) QVERIFY2((html).contains(part), qPrintable(QString("missing ") + (part) + " in " + (html)))
} // namespace

// QtTest runs each private slot as a test of its own. The slots build their own fixtures, so none
// relies on the wallet or chain of another.
class TransactionDescTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void coinbaseWithMaturityParagraph()
    {
        F f;
        // The chain tip stands at 200 and a block counts itself, so height 198 is depth 3. Blocks
        // still to wait are nMaturity + 1 - depth, which is the figure expected in the credit
        // line.
        const int nMaturity = Params().CoinbaseMaturity();
        const CWalletTx& immature = f.Add(f.Coinbase({{f.NewScript(), 5 * COIN}, {F::ForeignScript(1), COIN}}, 1), 198);
        const QString html = Html(f, immature);
        QVERIFY(html.startsWith("<html><font face='verdana, arial, helvetica, sans-serif'><b>Status:</b> "));
        QVERIFY_HAS(html, Line("Source", "Generated"));
        QVERIFY_HAS(html, "<b>Credit:</b> " + Amount(5 * COIN) +
                              QString(" (matures in %1 more block(s))<br>").arg(nMaturity + 1 - 3));
        // The 5 coins are named in the credit line but are left out of the net amount while they
        // are immature.
        QVERIFY_HAS(html, Line("Net amount", Amount(0, true)));
        QVERIFY_HAS(html, Line("Output index", "0"));
        const QString paragraph =
            QString("<br>Generated coins must mature %1 blocks before they can be spent.").arg(nMaturity + 1);
        QVERIFY_HAS(html, paragraph);
        QVERIFY_HAS(html, "its state will change to \"not accepted\" and it won't be spendable.");
        QVERIFY(html.endsWith("a few seconds of yours.<br></font></html>"));

        // A coinbase in a block beside the active chain gets "(not accepted)" in place of an
        // amount.
        const CWalletTx& orphan = f.AddInBlock(f.Coinbase({{f.NewScript(), 5 * COIN}}, 2), f.SideBlock(190), 0);
        QVERIFY_HAS(Html(f, orphan), "<b>Credit:</b> (not accepted)<br>");

        // Height 100 is depth 101, deep enough for the credit to appear without a waiting time.
        // The maturity paragraph stays, as it depends on the transaction being a coinbase and not
        // on its age.
        const CWalletTx& mature = f.Add(f.Coinbase({{f.NewScript(), 5 * COIN}}, 3), 100);
        const QString matureHtml = Html(f, mature);
        QVERIFY_HAS(matureHtml, Line("Credit", Amount(5 * COIN)));
        QVERIFY_HAS(matureHtml, paragraph);

        // A coinstake is no coinbase: no source line, no paragraph.
        const CWalletTx& stake = f.Add(f.CoinStake(COutPoint(uint256(5), 1), {{f.NewScript(), COIN}}), 150);
        const QString stakeHtml = Html(f, stake);
        QVERIFY(!stakeHtml.contains("Generated"));
    }

    void paymentToSelf()
    {
        F f;
        const COutPoint coin(f.Add(f.Receive(f.NewScript(), 100 * COIN), 10).GetHash(), 0);
        const CAmount nFee = COIN / 10;
        // Both outputs pay the wallet: 60 + 39.9 = 99.9 of the 100 coins spent, so the missing 0.1
        // is the fee and also the whole net amount.
        const QString html = Html(f, f.Add(f.Spend({coin}, {{f.NewScript(), 60 * COIN}, {f.NewScript(), 40 * COIN - nFee}}), 150));
        QVERIFY(!html.contains("<b>To:</b>"));
        QVERIFY(!html.contains("<b>Debit:</b>"));
        // The four lines are joined into one string, so their order and the absence of anything
        // between them are checked along with the values.
        QVERIFY_HAS(html, Line("Total debit", Amount(0)) + Line("Total credit", Amount(0)) +
                              Line("Transaction fee", Amount(-nFee)) + Line("Net amount", Amount(-nFee, true)));
    }

    void watchOnlySend()
    {
        F f;
        // The 10 coins spent belong to a watched script, and 5 + 4 go out, which leaves a fee of
        // 1. The output to the wallet's own key is not hidden as change: it is listed as a debit
        // of 4 and again as a credit of 4.
        const CScript watched = f.WatchOnlyScript(2);
        const COutPoint coin(f.Add(f.Receive(watched, 10 * COIN), 10).GetHash(), 0);
        const CScript foreign = F::ForeignScript(1), own = f.NewScript();
        const QString html = Html(f, f.Add(f.Spend({coin}, {{foreign, 5 * COIN}, {own, 4 * COIN}}), 150));
        QVERIFY_HAS(html, Line("From", "watch-only") + "<b>To:</b> " + QString::fromStdString(f.AddressOf(foreign)) +
                              "<br>" + Line("Debit", Amount(-5 * COIN)) + "<b>To:</b> " +
                              QString::fromStdString(f.AddressOf(own)) + " (own address)<br>" +
                              Line("Debit", Amount(-4 * COIN)) + Line("Credit", Amount(4 * COIN)) +
                              Line("Transaction fee", Amount(-COIN)));
        QVERIFY(!html.contains("Total debit"));
    }

    void statusTexts()
    {
        struct Case {
            const char* name;
            int nWhere;       // block height, or F::IN_POOL / F::NOWHERE
            int nVotes;       // -1: no lock
            bool fTimedOut;
            int nRequests;    // -1: untracked
            int64_t nAge;     // seconds since received
            QString expected;
        };
        // Depth is 200 - height + 1, so 194 gives 7 and 200 gives 1. A lock with 7 votes adds 5:
        // the pool shows 5 and a block at the tip shows 1 + 5 = 6, where the text changes from
        // "n/confirmed" to "n confirmations". A lock that timed out with 4 votes adds nothing and
        // is mentioned only while the transaction is shallow.
        const std::vector<Case> cases = {
            {"no lock, pool", F::IN_POOL, -1, false, -1, 0, "0/unconfirmed"},
            {"no lock, 7 deep, 3 nodes", 194, -1, false, 3, 0, "7 confirmations, broadcast through 3 node(s)"},
            {"no lock, not broadcast", F::IN_POOL, -1, false, 0, 0,
             "0/unconfirmed, has not been successfully broadcast yet"},
            {"no lock, offline although deep", 194, -1, false, 0, 121,
             "7/offline, has not been successfully broadcast yet"},
            {"verified, pool", F::IN_POOL, 7, false, -1, 0, "5/confirmed (verified via VelorTX)"},
            {"verified, in a block", 200, 7, false, -1, 0, "6 confirmations (verified via VelorTX)"},
            {"verified, offline", F::IN_POOL, 7, false, 0, 500,
             "5/offline (verified via VelorTX), has not been successfully broadcast yet"},
            {"failed, shallow", 200, 4, true, -1, 0, "1/confirmed (VelorTX verification failed)"},
            {"failed, deep", 194, 4, true, -1, 0, "7 confirmations"},
            {"in progress, shallow", 200, 3, false, -1, 0,
             "1/confirmed (VelorTX verification in progress - 3 of 10 signatures )"},
            {"in progress, deep", 194, 3, false, -1, 0,
             "7 confirmations (VelorTX verification in progress - 3 of 10 signatures)"},
            {"conflicted with a lock", F::NOWHERE, 7, false, -1, 0, "conflicted"},
        };
        for (const Case& c : cases) {
            F f;
            const CWalletTx& wtx = f.Add(f.Receive(f.NewScript(), COIN), c.nWhere, static_cast<uint32_t>(F::NOW - c.nAge));
            // The last argument is the lock's expiry: one second in the past makes 4 votes a
            // failed lock, an hour ahead leaves 3 votes in progress. Cases with -1 votes register
            // no lock at all.
            if (c.nVotes >= 0) F::SetLockVotes(wtx.GetHash(), c.nVotes, c.fTimedOut ? F::NOW - 1 : F::NOW + 3600);
            if (c.nRequests >= 0) {
                f.SetRequestCount(wtx.GetHash(), c.nRequests);
                // For a transaction in a block, a count of 0 is looked up again under the block's
                // hash, so the block needs the same count or the offline case would not come out.
                if (c.nWhere >= 0) f.SetRequestCount(wtx.hashBlock, c.nRequests);
            }
            const QString status = StatusOf(Html(f, wtx));
            QVERIFY2(status == c.expected, qPrintable(QString(c.name) + ": " + status));
        }

        F f;
        CMutableTransaction mtx(f.Receive(f.NewScript(), COIN));
        // A lock time takes effect only if some input has a sequence below the maximum, hence the
        // 0. The value 210 is small enough to mean a block height, and 210 - 200 leaves 10 blocks.
        mtx.vin[0].nSequence = 0;
        mtx.nLockTime = 210;
        QCOMPARE(StatusOf(Html(f, f.Add(CTransaction(mtx), F::IN_POOL))), QString("Open for 10 more block(s)"));
        // A value this large is read as a Unix time instead of a height. The changed lock time
        // also changes the hash, so the second Add brings in a different transaction.
        mtx.nLockTime = F::NOW + 7200;
        QCOMPARE(StatusOf(Html(f, f.Add(CTransaction(mtx), F::IN_POOL))),
                 "Open until " + GUIUtil::dateTimeStringFromTime(F::NOW + 7200));
    }

    void notesAreEscaped()
    {
        F f;
        const CScript labelled = F::ForeignScript(4);
        f.SetLabel(labelled, "Bob & <co>", "send");
        const CWalletTx& wtx = f.Add(f.Receive(f.NewScript(), COIN), 150);
        // Add hands out a const reference; the cast lets the test put notes on the entry before
        // the page is built from it.
        CWalletTx& edit = const_cast<CWalletTx&>(wtx);
        edit.mapValue["from"] = "a <b>";
        edit.mapValue["to"] = f.AddressOf(labelled);
        edit.mapValue["message"] = "two\nlines";
        edit.vOrderForm.emplace_back("Message", "x<y");
        const QString html = Html(f, wtx);
        QVERIFY_HAS(html, Line("From", "a&nbsp;&lt;b&gt;"));
        QVERIFY_HAS(html, "<b>To:</b> Bob&nbsp;&amp;&nbsp;&lt;co&gt; " + QString::fromStdString(f.AddressOf(labelled)) + "<br>");
        // Multi-line notes keep their line feed behind the break tag, whereas the spaces of the
        // one-line notes above become non-breaking ones.
        QVERIFY_HAS(html, "<br><b>Message:</b><br>two<br>\nlines<br>");
        QVERIFY_HAS(html, "<br><b>Message:</b><br>x&lt;y<br>");
        // Both notes carry the heading "Message", so the position tells them apart: the order
        // form's text comes after the output index.
        QVERIFY(html.indexOf("x&lt;y") > html.indexOf("<b>Output index:</b>"));
    }

    void debugSection()
    {
        F f;
        const CScript script = f.NewScript();
        f.SetLabel(script, "Carol");
        const CTransaction prev = f.Receive(script, 10 * COIN);
        f.Add(prev, 10);
        // The second input refers to a transaction known neither to the wallet nor to the coins
        // view. It adds nothing to the debit of 10, and the input list expected below has a single
        // entry.
        const CWalletTx& wtx =
            f.Add(f.Spend({COutPoint(prev.GetHash(), 0), COutPoint(uint256(77), 0)}, {{F::ForeignScript(1), 12 * COIN}}), 150);

        QVERIFY(!Html(f, wtx).contains("Debug information"));
        CCoinsViewMemory memory;
        memory.mapCoins[prev.GetHash()] = CCoins(prev, 10);
        CCoinsViewCache cache(&memory);
        // The global points to a local object, and fDebug is global too. Both are put back before
        // the next check, because a failing check returns at once and would leave later tests with
        // a dangling pointer.
        pcoinsTip = &cache;
        fDebug = true;
        const QString html = Html(f, wtx);
        fDebug = false;
        pcoinsTip = nullptr;

        const QString debug = html.mid(html.indexOf("<hr>"));
        QVERIFY(debug.startsWith("<hr><br>Debug information<br><br>" + Line("Debit", Amount(-10 * COIN)) +
                                 "<br><b>Transaction:</b><br>" + GUIUtil::escapeHtml(wtx.ToString(), true)));
        // Matching up to the closing tags proves that no second list item follows for the unknown
        // input.
        QVERIFY(debug.endsWith("<br><b>Inputs:</b><ul><li>Carol " + QString::fromStdString(f.AddressOf(script)) +
                               " Amount=" + Amount(10 * COIN) +
                               " IsMine=true IsWatchOnly=false</li></ul></font></html>"));
    }
};

// The guiless main creates a core application only, so no display is needed. The moc file has to
// be included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TransactionDescTests)
#include <transactiondesc_tests.moc> // generated by moc
