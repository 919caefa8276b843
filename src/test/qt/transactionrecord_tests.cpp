// History rows: how wallet transactions split into rows, which are listed,
// and the status of a row with its sort key and when it is computed again.
#include "qt/transactionrecord.h"

#include "test/qt/util/wallet_fixture.h"

#include <QtTest>

#include <functional>
#include <string>
#include <vector>

namespace
{
struct ExpectedRow {
    TxHistoryRecord::Kind kind;
    std::string address;
    // Debits are zero or negative and credits zero or positive, so the two add up to the row's net
    // effect.
    CAmount debit;
    CAmount credit;
    // This numbers the rows of one transaction, not its outputs. In the coinbase case the owned
    // outputs at positions 0 and 2 become rows 0 and 1, as the foreign output between them takes
    // no number.
    int outputIndex;
    bool watchOnly;
};

// The decomposition needs both locks held, taken with cs_main first. The rows are returned by
// value and can be read after the locks are gone.
QList<TxHistoryRecord> Decompose(RegtestWalletFixture& f, const CWalletTx& wtx)
{
    LOCK2(cs_main, f.wallet->cs_wallet);
    return TxHistoryRecord::decompose(f.wallet.get(), wtx);
}

// Computes the status from a bare record in which only the hash, time and kind are set. The kind
// matters because generated coins follow the maturity rules; the output index keeps its default,
// which shows as 000 at the end of the sort key.
TxHistoryStatus Refreshed(RegtestWalletFixture& f, const CWalletTx& wtx, TxHistoryRecord::Kind kind)
{
    TxHistoryRecord rec(wtx.GetHash(), wtx.GetStoredTime());
    rec.kind = kind;
    LOCK2(cs_main, f.wallet->cs_wallet);
    rec.refreshStatus(wtx);
    return rec.status;
}

// A coin of the wallet: 100 coins to a new key, in the block at height 10.
COutPoint OwnCoin(RegtestWalletFixture& f, CAmount nValue = 100 * COIN)
{
    // Height 10 lies far below the tip at 200, so the coin is well confirmed when a case spends
    // it.
    const CWalletTx& wtx = f.Add(f.Receive(f.NewScript(), nValue), 10);
    return COutPoint(wtx.GetHash(), 0);
}

// One tenth of a coin. The spending cases subtract it from one output, so the fee arises as inputs
// minus outputs.
const CAmount FEE = COIN / 10;
} // namespace

class TransactionRecordTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decomposition()
    {
        struct Case {
            const char* name;
            // Puts the case's transaction into the wallet; fills the rows expected.
            std::function<const CWalletTx&(RegtestWalletFixture&, std::vector<ExpectedRow>&)> build;
        };
        // Every lambda states its reference return type. Without it the type would be deduced as a
        // plain CWalletTx, and the case would get a copy instead of the wallet's entry.
        const std::vector<Case> cases = {
            {"own coinstake: net credit, output 1's address",
             [](RegtestWalletFixture& f, std::vector<ExpectedRow>& rows) -> const CWalletTx& {
                 // Two outputs of 60 and 52 against 100 spent give the credit of 12. The split
                 // output gets no row; its value is contained in the net.
                 const COutPoint coin = OwnCoin(f);
                 const CScript stake = f.NewScript(), split = f.NewScript();
                 rows = {{TxHistoryRecord::KindMinted, f.AddressOf(stake), 0, 12 * COIN, 0, false}};
                 return f.Add(f.CoinStake(coin, {{stake, 60 * COIN}, {split, 52 * COIN}}), 150);
             }},
            {"foreign output 1, owned outputs 2 and 3: the last one as masternode reward",
             [](RegtestWalletFixture& f, std::vector<ExpectedRow>& rows) -> const CWalletTx& {
                 // The staked input is not the wallet's and output 1 is foreign, so this is no
                 // stake of its own. Only the last owned output counts: the row shows 7, not 5 + 7
                 // = 12.
                 const CScript first = f.NewScript(), last = f.NewScript();
                 rows = {{TxHistoryRecord::KindMasternodeReward, f.AddressOf(last), 0, 7 * COIN, 0, false}};
                 return f.Add(f.CoinStake(COutPoint(uint256(999), 1), {{f.ForeignScript(1), 100 * COIN},
                                                                      {first, 5 * COIN},
                                                                      {last, 7 * COIN}}),
                              150);
             }},
            {"coinstake with nothing owned",
             [](RegtestWalletFixture& f, std::vector<ExpectedRow>& rows) -> const CWalletTx& {
                 // Even with nothing owned the coinstake yields one row, of the kind "other" and
                 // with zero amounts, rather than an empty list.
                 rows = {{TxHistoryRecord::KindOther, "", 0, 0, 0, false}};
                 return f.Add(f.CoinStake(COutPoint(uint256(999), 1), {{f.ForeignScript(1), 100 * COIN},
                                                                      {f.ForeignScript(2), 5 * COIN}}),
                              150);
             }},
            {"coinstake whose output 1 has no address",
             [](RegtestWalletFixture& f, std::vector<ExpectedRow>& rows) -> const CWalletTx& {
                 // The script OP_1 has no address to extract. That alone suppresses every row,
                 // although the following output pays 5 coins to the wallet.
                 rows = {};
                 return f.Add(f.CoinStake(COutPoint(uint256(999), 1), {{CScript() << OP_1, 100 * COIN},
                                                                      {f.NewScript(), 5 * COIN}}),
                              150);
             }},
            {"immature coinbase: one row per owned output, full values",
             [](RegtestWalletFixture& f, std::vector<ExpectedRow>& rows) -> const CWalletTx& {
                 // Height 198 is depth 3, still immature, yet the rows carry the full 10 and 20.
                 // Maturity affects the status of a row and not the amounts found here.
                 const CScript a = f.NewScript(), b = f.NewScript();
                 rows = {{TxHistoryRecord::KindMined, f.AddressOf(a), 0, 10 * COIN, 0, false},
                         {TxHistoryRecord::KindMined, f.AddressOf(b), 0, 20 * COIN, 1, false}};
                 return f.Add(f.Coinbase({{a, 10 * COIN}, {f.ForeignScript(1), 5 * COIN}, {b, 20 * COIN}}, 1),
                              f.Height() - 2);
             }},
            {"payment to two addresses with change: the first carries the fee",
             [](RegtestWalletFixture& f, std::vector<ExpectedRow>& rows) -> const CWalletTx& {
                 // Outputs of 30, 50.9 and 19 leave 0.1 of the 100 as fee. The first payment shows
                 // -30.1 and the second -19, together -49.1, which is exactly what the wallet
                 // loses. The change in between gets neither a row nor a number.
                 const COutPoint coin = OwnCoin(f);
                 const CScript x = f.ForeignScript(1), y = f.ForeignScript(2);
                 rows = {{TxHistoryRecord::KindSentToAddress, f.AddressOf(x), -(30 * COIN + FEE), 0, 0, false},
                         {TxHistoryRecord::KindSentToAddress, f.AddressOf(y), -19 * COIN, 0, 1, false}};
                 return f.Add(f.Spend({coin}, {{x, 30 * COIN}, {f.NewScript(), 51 * COIN - FEE}, {y, 19 * COIN}}),
                              150);
             }},
            {"payment to a script without address: the \"to\" note",
             [](RegtestWalletFixture& f, std::vector<ExpectedRow>& rows) -> const CWalletTx& {
                 // The debit is the 99.9 paid plus the fee of 0.1. As the script has no address,
                 // the row's address field takes the "to" note, which is set after Add but before
                 // the rows are made.
                 const COutPoint coin = OwnCoin(f);
                 rows = {{TxHistoryRecord::KindSentToOther, "the note", -100 * COIN, 0, 0, false}};
                 const CWalletTx& wtx = f.Add(f.Spend({coin}, {{CScript() << OP_1, 100 * COIN - FEE}}), 150);
                 const_cast<CWalletTx&>(wtx).mapValue["to"] = "the note";
                 return wtx;
             }},
            {"payment to self: one row, net minus the fee",
             [](RegtestWalletFixture& f, std::vector<ExpectedRow>& rows) -> const CWalletTx& {
                 // Everything but the fee returns: 60 + 39.9 - 100 = -0.1. The single row has no
                 // address, as no one else was paid.
                 const COutPoint coin = OwnCoin(f);
                 rows = {{TxHistoryRecord::KindSentToSelf, "", -FEE, 0, 0, false}};
                 return f.Add(f.Spend({coin}, {{f.NewScript(), 60 * COIN}, {f.NewScript(), 40 * COIN - FEE}}), 150);
             }},
            {"mixed inputs: one row of the net debit",
             [](RegtestWalletFixture& f, std::vector<ExpectedRow>& rows) -> const CWalletTx& {
                 // One of the two inputs is unknown to the wallet, so the 150 paid cannot be
                 // assigned to it. The row gives only the net of 0 received minus 100 spent.
                 const COutPoint coin = OwnCoin(f);
                 rows = {{TxHistoryRecord::KindOther, "", -100 * COIN, 0, 0, false}};
                 return f.Add(f.Spend({coin, COutPoint(uint256(4242), 0)}, {{f.ForeignScript(1), 150 * COIN}}), 150);
             }},
            {"received with an address and from a watched script without one",
             [](RegtestWalletFixture& f, std::vector<ExpectedRow>& rows) -> const CWalletTx& {
                 const CScript mine = f.NewScript();
                 const CScript watched = CScript() << OP_1;
                 {
                     // AddWatchOnly runs under the wallet lock, and before the transaction is
                     // added, so that the script already counts as watched by then. The inner
                     // block releases the lock before the fixture is used again.
                     LOCK(f.wallet->cs_wallet);
                     f.wallet->AddWatchOnly(watched);
                 }
                 // The foreign output of 9 is skipped. The watched one has no address and takes
                 // the "from" note instead, and it is the one row flagged as watch-only.
                 rows = {{TxHistoryRecord::KindReceivedWithAddress, f.AddressOf(mine), 0, 3 * COIN, 0, false},
                         {TxHistoryRecord::KindReceivedFromOther, "alice", 0, 4 * COIN, 1, true}};
                 const CWalletTx& wtx =
                     f.Add(f.Receive({{mine, 3 * COIN}, {f.ForeignScript(1), 9 * COIN}, {watched, 4 * COIN}}), 150);
                 const_cast<CWalletTx&>(wtx).mapValue["from"] = "alice";
                 return wtx;
             }},
        };

        for (const Case& c : cases) {
            // A new fixture for each case keeps the coins and keys of one case out of the wallet
            // of the next.
            RegtestWalletFixture f;
            std::vector<ExpectedRow> expected;
            const CWalletTx& wtx = c.build(f, expected);
            const QList<TxHistoryRecord> rows = Decompose(f, wtx);
            // The size is checked first because a failure returns here, which keeps the indexing
            // below within the list.
            QVERIFY2(rows.size() == static_cast<int>(expected.size()), c.name);
            for (size_t i = 0; i < expected.size(); i++) {
                const TxHistoryRecord& rec = rows[static_cast<int>(i)];
                const ExpectedRow& want = expected[i];
                const QByteArray what = QByteArray(c.name) + ", row " + QByteArray::number(int(i));
                QVERIFY2(rec.hash == wtx.GetHash(), what);
                QVERIFY2(rec.kind == want.kind, what);
                QVERIFY2(rec.address == want.address, what + ": " + QByteArray::fromStdString(rec.address));
                QVERIFY2(rec.debit == want.debit, what + ": debit " + QByteArray::number(qint64(rec.debit)));
                QVERIFY2(rec.credit == want.credit, what + ": credit " + QByteArray::number(qint64(rec.credit)));
                QVERIFY2(rec.outputIndex == want.outputIndex, what);
                QVERIFY2(rec.involvesWatchOnly == want.watchOnly, what);
                // Decomposition leaves the status uncomputed: a chain height of -1 marks it, and
                // such a row asks for a refresh.
                QVERIFY2(rec.status.chainHeight == -1 && rec.statusNeedsRefresh(), what);
            }
        }
    }

    void status()
    {
        // The lambda for the mature coinbase captures this value, and the depth expected there is
        // built from it as well.
        const int nMaturity = Params().CoinbaseMaturity();
        struct Case {
            const char* name;
            std::function<const CWalletTx&(RegtestWalletFixture&)> build;
            TxHistoryRecord::Kind kind;
            TxHistoryStatus::Status status;
            int64_t depth;
            // Pending, conflicted, unaccepted and immature rows are expected as false. Being
            // offline does not matter: the offline case at depth 51 still counts.
            bool countsForBalance;
        };
        using F = RegtestWalletFixture;
        // Depth is again 200 - height + 1: 198 gives 3 and 195 gives 6. Depth 6 is the first
        // listed as confirmed, with 3 still confirming.
        const std::vector<Case> cases = {
            {"depth 0", [](F& f) -> const CWalletTx& { return f.Add(f.Receive(f.NewScript(), COIN), F::IN_POOL); },
             TxHistoryRecord::KindReceivedWithAddress, TxHistoryStatus::StatusUnconfirmed, 0, false},
            {"depth 3", [](F& f) -> const CWalletTx& { return f.Add(f.Receive(f.NewScript(), COIN), 198); },
             TxHistoryRecord::KindReceivedWithAddress, TxHistoryStatus::StatusConfirming, 3, true},
            {"depth 6", [](F& f) -> const CWalletTx& { return f.Add(f.Receive(f.NewScript(), COIN), 195); },
             TxHistoryRecord::KindReceivedWithAddress, TxHistoryStatus::StatusConfirmed, 6, true},
            {"offline: 121 s old, no request, although confirmed",
             [](F& f) -> const CWalletTx& {
                 // At 121 seconds with no request the offline status wins over 51 confirmations.
                 // The next case is one second younger and stays unconfirmed, so the limit is more
                 // than 120 seconds, not 120 itself.
                 const CWalletTx& wtx = f.Add(f.Receive(f.NewScript(), COIN), 150, F::NOW - 121);
                 // In a block, a count of 0 stands for the block's count.
                 f.SetRequestCount(wtx.GetHash(), 0);
                 f.SetRequestCount(wtx.hashBlock, 0);
                 return wtx;
             },
             TxHistoryRecord::KindReceivedWithAddress, TxHistoryStatus::StatusOffline, 51, true},
            {"120 s old with no request is not offline yet",
             [](F& f) -> const CWalletTx& {
                 const CWalletTx& wtx = f.Add(f.Receive(f.NewScript(), COIN), F::IN_POOL, F::NOW - 120);
                 f.SetRequestCount(wtx.GetHash(), 0);
                 return wtx;
             },
             TxHistoryRecord::KindReceivedWithAddress, TxHistoryStatus::StatusUnconfirmed, 0, false},
            {"old but untracked (-1) is never offline",
             [](F& f) -> const CWalletTx& { return f.Add(f.Receive(f.NewScript(), COIN), F::IN_POOL, F::NOW - 9999); },
             TxHistoryRecord::KindReceivedWithAddress, TxHistoryStatus::StatusUnconfirmed, 0, false},
            {"conflicted", [](F& f) -> const CWalletTx& { return f.Add(f.Receive(f.NewScript(), COIN), F::NOWHERE); },
             TxHistoryRecord::KindReceivedWithAddress, TxHistoryStatus::StatusConflicted, -1, false},
            {"instant lock of 6 votes adds its depth",
             [](F& f) -> const CWalletTx& {
                 // The lock lifts a pool transaction from depth 0 to 5, which is enough to count
                 // for the balance but one short of confirmed.
                 const CWalletTx& wtx = f.Add(f.Receive(f.NewScript(), COIN), F::IN_POOL);
                 F::SetLockVotes(wtx.GetHash(), 6);
                 return wtx;
             },
             TxHistoryRecord::KindReceivedWithAddress, TxHistoryStatus::StatusConfirming, 5, true},
            {"immature coinbase",
             [](F& f) -> const CWalletTx& { return f.Add(f.Coinbase({{f.NewScript(), COIN}}, 1), 198); },
             TxHistoryRecord::KindMined, TxHistoryStatus::StatusImmature, 3, false},
            {"immature coinbase nobody asked for",
             [](F& f) -> const CWalletTx& {
                 // The transaction itself has no count here; the block's count of 0 decides. At
                 // the same depth of 3, the coinbase above without a count is merely immature.
                 const CWalletTx& wtx = f.Add(f.Coinbase({{f.NewScript(), COIN}}, 1), 198, F::NOW - 121);
                 f.SetRequestCount(wtx.hashBlock, 0);
                 return wtx;
             },
             TxHistoryRecord::KindMined, TxHistoryStatus::StatusNotReceivedByPeers, 3, false},
            {"mature coinbase",
             [nMaturity](F& f) -> const CWalletTx& {
                 // Depth is nMaturity + 1 at this height, the smallest at which no blocks remain
                 // to wait. One block higher would still be immature.
                 return f.Add(f.Coinbase({{f.NewScript(), COIN}}, 1), f.Height() - nMaturity);
             },
             TxHistoryRecord::KindMined, TxHistoryStatus::StatusConfirmed, nMaturity + 1, true},
            {"stake in a block off the active chain",
             [](F& f) -> const CWalletTx& {
                 // The block exists but is not on the active chain, so the depth is -1 although
                 // its height is just below the tip.
                 return f.AddInBlock(f.CoinStake(COutPoint(uint256(5), 1), {{f.NewScript(), COIN}}), f.SideBlock(199),
                                     0);
             },
             TxHistoryRecord::KindMinted, TxHistoryStatus::StatusNotAccepted, -1, false},
        };
        for (const Case& c : cases) {
            RegtestWalletFixture f;
            const CWalletTx& wtx = c.build(f);
            const TxHistoryStatus st = Refreshed(f, wtx, c.kind);
            QVERIFY2(st.status == c.status, QByteArray(c.name) + ": status " + QByteArray::number(st.status));
            QVERIFY2(st.depth == c.depth, QByteArray(c.name) + ": depth " + QByteArray::number(qint64(st.depth)));
            QVERIFY2(st.countsForBalance == c.countsForBalance, c.name);
            // The waiting time is compared only for the case expected as immature, whose block at
            // 198 has depth 3.
            if (c.status == TxHistoryStatus::StatusImmature)
                QCOMPARE(st.maturesIn, nMaturity + 1 - 3);
        }
    }

    void openTransactions()
    {
        RegtestWalletFixture f;
        CMutableTransaction mtx(f.Receive(f.NewScript(), COIN));
        // With the maximum sequence on all inputs the lock time would be ignored and the
        // transaction would count as final.
        mtx.vin[0].nSequence = 0;
        mtx.nLockTime = 210;
        const CWalletTx& byBlock = f.Add(CTransaction(mtx), RegtestWalletFixture::IN_POOL);
        TxHistoryStatus st = Refreshed(f, byBlock, TxHistoryRecord::KindReceivedWithAddress);
        QCOMPARE(st.status, TxHistoryStatus::StatusOpenUntilBlock);
        // openFor changes its meaning with the status: here it is the number of blocks left, 210 -
        // 200, while the date case below stores the absolute Unix time.
        QCOMPARE(st.openFor, int64_t(10));

        mtx.nLockTime = RegtestWalletFixture::NOW + 10000;
        const CWalletTx& byDate = f.Add(CTransaction(mtx), RegtestWalletFixture::IN_POOL);
        st = Refreshed(f, byDate, TxHistoryRecord::KindReceivedWithAddress);
        QCOMPARE(st.status, TxHistoryStatus::StatusOpenUntilDate);
        QCOMPARE(st.openFor, RegtestWalletFixture::NOW + 10000);
    }

    void sortKeys()
    {
        RegtestWalletFixture f;
        const CWalletTx& inBlock = f.Add(f.Receive(f.NewScript(), COIN), 123, 1500000000);
        const CWalletTx& pending = f.Add(f.Receive(f.NewScript(), COIN), RegtestWalletFixture::IN_POOL, 1500000001);
        const CWalletTx& coinbase = f.Add(f.Coinbase({{f.NewScript(), COIN}}, 7), 123, 42);
        // The record is made by hand because this check needs an output index other than 0. Its
        // own time is 0, so the 1500000000 in the key must come from the wallet transaction.
        TxHistoryRecord rec(inBlock.GetHash(), 0);
        rec.outputIndex = 2;
        {
            LOCK2(cs_main, f.wallet->cs_wallet);
            rec.refreshStatus(inBlock);
        }
        // The key joins height, coinbase flag, received time and output index. Each part is padded
        // with zeros to a fixed width, so comparing the strings gives the numeric order; unpadded,
        // "99" would sort after "123".
        QCOMPARE(rec.status.sortKey, std::string("0000000123-0-1500000000-002"));
        // Without a block the height part is the largest 32-bit signed integer, which sorts
        // pending rows behind those in blocks.
        QCOMPARE(Refreshed(f, pending, TxHistoryRecord::KindReceivedWithAddress).sortKey,
                 std::string("2147483647-0-1500000001-000"));
        // At the same height the flag 1 puts a coinbase behind ordinary transactions whatever
        // their times; here 42 would otherwise sort before 1500000000.
        QCOMPARE(Refreshed(f, coinbase, TxHistoryRecord::KindMined).sortKey, std::string("0000000123-1-0000000042-000"));
    }

    void visibility()
    {
        RegtestWalletFixture f;
        const CWalletTx& chained = f.Add(f.Coinbase({{f.NewScript(), COIN}}, 1), 150);
        // Of the four only the coinbase off the active chain is hidden. A coinstake in the same
        // position stays listed, though the status test finds it not accepted.
        const CWalletTx& orphan = f.AddInBlock(f.Coinbase({{f.NewScript(), COIN}}, 2), f.SideBlock(150), 0);
        const CWalletTx& stakeOff =
            f.AddInBlock(f.CoinStake(COutPoint(uint256(5), 1), {{f.NewScript(), COIN}}), f.SideBlock(151), 0);
        const CWalletTx& conflicted = f.Add(f.Receive(f.NewScript(), COIN), RegtestWalletFixture::NOWHERE);
        // Taken only after the fixture has added everything, and then held for all four visibility
        // checks.
        LOCK(cs_main);
        QVERIFY(TxHistoryRecord::isVisible(chained));
        QVERIFY(!TxHistoryRecord::isVisible(orphan));
        QVERIFY(TxHistoryRecord::isVisible(stakeOff));
        QVERIFY(TxHistoryRecord::isVisible(conflicted));
    }

    void refreshOnNewHeightAndCompletedLock()
    {
        RegtestWalletFixture f;
        const CWalletTx& wtx = f.Add(f.Receive(f.NewScript(), COIN), 198);
        QList<TxHistoryRecord> rows = Decompose(f, wtx);
        // A reference into the list, so each refresh changes the stored row, and the list has to
        // live as long as the reference is used.
        TxHistoryRecord& rec = rows[0];
        LOCK2(cs_main, f.wallet->cs_wallet);
        QVERIFY(rec.statusNeedsRefresh());
        rec.refreshStatus(wtx);
        QCOMPARE(rec.status.chainHeight, 200);
        QVERIFY(!rec.statusNeedsRefresh());

        // The new tip at 201 turns depth 3 into 4. The stored chain height of 200 no longer
        // matches, which is what marks the status as out of date.
        f.ExtendChain(201);
        QVERIFY(rec.statusNeedsRefresh());
        rec.refreshStatus(wtx);
        QCOMPARE(rec.status.depth, int64_t(4));
        QVERIFY(!rec.statusNeedsRefresh());

        // The chain stays at 201 here, so the height alone would not call for a refresh.
        // CompleteLock is given no transaction: a completed lock makes the row stale without being
        // tied to it, and one refresh settles it again.
        RegtestWalletFixture::CompleteLock();
        QVERIFY(rec.statusNeedsRefresh());
        rec.refreshStatus(wtx);
        QVERIFY(!rec.statusNeedsRefresh());
    }
};

QTEST_GUILESS_MAIN(TransactionRecordTests)
#include <transactionrecord_tests.moc> // generated by moc
