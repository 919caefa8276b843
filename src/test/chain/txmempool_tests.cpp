// Memory pool: adding and removing with the spent-outpoint index, block
// removal with conflicts, immature spends, prioritisation, the pool-backed
// coins view; the fee estimator's buckets and estimates and its file.
#include "chain/txmempool.h"

#include "consensus/chainparams.h"
#include "test/util/chainstate_setup.h"
#include "test/util/coins_memory_view.h"
#include "test/util/datadir_setup.h"
#include "util/clientversion.h"
#include "util/streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <list>
#include <vector>

namespace {

// A transaction spending the given outpoints with nOutputs pay-to-key-hash
// outputs of nValue each.
CTransaction MakeTx(const std::vector<COutPoint>& vPrevouts, int nOutputs = 1, CAmount nValue = COIN)
{
    // The inputs carry no signature scripts. Since the outputs are the same for equal arguments,
    // it is the outpoints that make two such transactions differ in txid.
    CMutableTransaction mtx;
    for (const COutPoint& prevout : vPrevouts)
        mtx.vin.emplace_back(prevout);
    for (int i = 0; i < nOutputs; i++)
        mtx.vout.emplace_back(nValue, CScript() << OP_DUP << OP_HASH160 << std::vector<unsigned char>(20, 0x11)
                                                << OP_EQUALVERIFY << OP_CHECKSIG);
    return CTransaction(mtx);
}

// An outpoint of a transaction that is not in any pool.
COutPoint OutsideOutpoint(uint64_t nTag, uint32_t n = 0) { return COutPoint(uint256(nTag) << 128, n); }

// Keeps the order of the list, because the tests compare the order of removal as well as the set.
std::vector<uint256> Hashes(const std::list<CTransaction>& txs)
{
    std::vector<uint256> v;
    for (const CTransaction& tx : txs)
        v.push_back(tx.GetHash());
    return v;
}

class PoolTest : public ::testing::Test
{
protected:
    // Declared before the pool so that it is destroyed after it; the log tests read their lines
    // from this directory.
    TestDataDirectory dataDir{CBaseChainParams::UNITTEST};
    CTxMemPool pool{CFeeRate(10000)};

    // Runs after the members have been built, so the data directory and the pool exist before the
    // network is selected.
    PoolTest() { SelectNetwork(CBaseChainParams::UNITTEST); }

    // Bypasses the acceptance checks and puts the entry straight into the pool, so tests can build
    // states that acceptance might refuse, such as a child without its parent.
    void Add(const CTransaction& tx, CAmount nFee = 10000, unsigned int nHeight = 100)
    {
        pool.AddEntry(tx.GetHash(), CTxPoolEntry(tx, nFee, 1600000000, 0.0, nHeight));
    }

    // Invariants 1, 2 and 5 of the pool, checked from outside.
    void ExpectIndexConsistent()
    {
        // The maps are walked directly, so the pool's lock is held throughout.
        LOCK(pool.cs);
        uint64_t nTotal = 0;
        size_t nInputs = 0;
        for (const auto& item : pool.mapTx) {
            // Must be a reference to the pool's own transaction: the index stores pointers, and a
            // copy would fail the address comparison below.
            const CTransaction& tx = item.second.GetTx();
            nTotal += item.second.GetSerializedSize();
            for (uint32_t i = 0; i < tx.vin.size(); i++) {
                const auto it = pool.mapNextTx.find(tx.vin[i].prevout);
                // A failed ASSERT returns from this helper alone; the calling test carries on.
                ASSERT_NE(it, pool.mapNextTx.end());
                EXPECT_EQ(it->second.ptx, &tx);
                EXPECT_EQ(it->second.n, i);
                nInputs++;
            }
        }
        // Each input was found in the index above, so equal counts mean there are no leftover
        // items for transactions that have gone.
        EXPECT_EQ(pool.mapNextTx.size(), nInputs);
        EXPECT_EQ(pool.TotalSerializedSize(), nTotal);
    }
};

TEST_F(PoolTest, EntryComputesSizesAndPriority)
{
    const CTransaction tx = MakeTx({OutsideOutpoint(1)}, 2, 5 * COIN);
    const CTxPoolEntry entry(tx, 3000, 1600000000, 1234.5, 50);
    const uint64_t nSize = ::GetSerializeSize(tx, SERTYPE_NETWORK, 0);
    EXPECT_EQ(entry.GetSerializedSize(), nSize);
    EXPECT_EQ(entry.GetPrioritySize(), tx.GetModifiedSize(static_cast<unsigned int>(nSize)));
    EXPECT_EQ(entry.GetPriorityAt(50), 1234.5);
    // One block of age adds the input value divided by the priority size. The input value is what
    // the outputs and the fee add up to: two outputs of 5 coins plus 3000.
    EXPECT_DOUBLE_EQ(entry.GetPriorityAt(51), 1234.5 + (10 * COIN + 3000) / static_cast<double>(entry.GetPrioritySize()));
    // Below the entry height the age wraps to a huge value.
    EXPECT_GT(entry.GetPriorityAt(49), 1e15);

    const CTxPoolEntry empty;
    EXPECT_EQ(empty.GetEntryHeight(), POOL_COINS_HEIGHT);
    EXPECT_EQ(empty.GetFeePaid(), 0);
    EXPECT_TRUE(empty.GetTx().vin.empty());
}

TEST(PoolPriority, FreeByPriorityIsStrict)
{
    EXPECT_FALSE(IsFreeByPriority(576000000.0));
    // The next double above the threshold, so the test would notice a comparison that includes the
    // threshold.
    EXPECT_TRUE(IsFreeByPriority(std::nextafter(576000000.0, 1e10)));
    // Comparisons with NaN are false, so such a priority does not count as free.
    EXPECT_FALSE(IsFreeByPriority(std::numeric_limits<double>::quiet_NaN()));
}

TEST_F(PoolTest, AddIndexesInputsAndCounts)
{
    std::vector<uint256> vHashes;
    pool.ListTxHashes(vHashes);
    EXPECT_TRUE(vHashes.empty());

    // The second input uses output index 3, so the index has to key on the full outpoint and not
    // just on the txid.
    const CTransaction a = MakeTx({OutsideOutpoint(1), OutsideOutpoint(2, 3)});
    const CTransaction b = MakeTx({COutPoint(a.GetHash(), 0)});
    Add(a);
    Add(b);
    // Each added entry moves the counter by one.
    EXPECT_EQ(pool.GetUpdateCounter(), 2u);
    EXPECT_EQ(pool.TxCount(), 2u);
    EXPECT_TRUE(pool.HasTx(b.GetHash()));
    EXPECT_FALSE(pool.HasTx(OutsideOutpoint(1).hash));
    CTransaction found;
    EXPECT_TRUE(pool.Lookup(a.GetHash(), found));
    EXPECT_EQ(found.GetHash(), a.GetHash());
    const CTransaction untouched = MakeTx({OutsideOutpoint(9)});
    // Filled with another transaction first, to show that a failed lookup leaves its output alone.
    found = untouched;
    EXPECT_FALSE(pool.Lookup(OutsideOutpoint(5).hash, found));
    EXPECT_EQ(found.GetHash(), untouched.GetHash());

    vHashes = {uint256(7)}; // cleared first
    pool.ListTxHashes(vHashes);
    ASSERT_EQ(vHashes.size(), 2u);
    // The hashes come out in ascending order, not in the order of adding.
    EXPECT_LT(vHashes[0], vHashes[1]);
    ExpectIndexConsistent();

    pool.AddToUpdateCounter(5);
    EXPECT_EQ(pool.GetUpdateCounter(), 7u);
    pool.RemoveAll();
    EXPECT_EQ(pool.TxCount(), 0u);
    EXPECT_TRUE(pool.mapNextTx.empty());
    EXPECT_EQ(pool.TotalSerializedSize(), 0u);
    // RemoveAll counts as one update however many entries it drops: 2 adds plus 5 plus 1 is 8.
    EXPECT_EQ(pool.GetUpdateCounter(), 8u);
}

// Entries keep their addresses while the map grows and shrinks around them.
TEST_F(PoolTest, SpentIndexSurvivesManyInsertionsAndRemovals)
{
    std::vector<CTransaction> vtx;
    for (uint64_t i = 0; i < 2000; i++) {
        // Two inputs per transaction, so each removal has to clear two index items.
        vtx.push_back(MakeTx({OutsideOutpoint(i + 1), OutsideOutpoint(i + 1, 1)}));
        Add(vtx.back());
    }
    std::list<CTransaction> removed;
    for (size_t i = 0; i < vtx.size(); i += 3)
        pool.RemoveTx(vtx[i], removed);
    // Steps of three from 0 to 1998 make 667 removals. The check that follows compares the
    // surviving index pointers with the addresses of the entries.
    EXPECT_EQ(pool.TxCount(), 2000u - 667u);
    ExpectIndexConsistent();
}

// P has two outputs, C spends both, G spends C. P is not in the pool in the
// second case.
TEST_F(PoolTest, RemoveTxRecursiveAndNot)
{
    const CTransaction p = MakeTx({OutsideOutpoint(1)}, 2);
    const CTransaction c = MakeTx({COutPoint(p.GetHash(), 0), COutPoint(p.GetHash(), 1)});
    const CTransaction g = MakeTx({COutPoint(c.GetHash(), 0)});

    Add(p);
    Add(c);
    Add(g);
    std::list<CTransaction> removed;
    pool.RemoveTx(p, removed, true);
    // The parent is listed before its descendants, and C appears once although both of P's outputs
    // lead to it.
    EXPECT_EQ(Hashes(removed), (std::vector<uint256>{p.GetHash(), c.GetHash(), g.GetHash()}));
    EXPECT_EQ(pool.TxCount(), 0u);
    EXPECT_TRUE(pool.mapNextTx.empty());
    EXPECT_EQ(pool.TotalSerializedSize(), 0u);
    // Three adds and three removals, so each removed descendant counts as an update of its own.
    EXPECT_EQ(pool.GetUpdateCounter(), 6u);

    // Not in the pool itself: its descendants go, it does not appear.
    Add(c);
    Add(g);
    removed.clear();
    pool.RemoveTx(p, removed, true);
    EXPECT_EQ(Hashes(removed), (std::vector<uint256>{c.GetHash(), g.GetHash()}));

    // Without recursion the children stay, with their own index items.
    Add(p);
    Add(c);
    Add(g);
    removed.clear();
    pool.RemoveTx(p, removed, false);
    // Only the parent is reported. C stays in the pool with inputs that no pool transaction
    // provides, a state the index check accepts.
    EXPECT_EQ(Hashes(removed), std::vector<uint256>{p.GetHash()});
    EXPECT_TRUE(pool.HasTx(c.GetHash()));
    EXPECT_TRUE(pool.mapNextTx.count(COutPoint(p.GetHash(), 1)));
    ExpectIndexConsistent();

    // An absent transaction without recursion changes nothing.
    removed.clear();
    // Neither this transaction nor a spender of it is in the pool, so the two entries left from
    // the previous step remain.
    pool.RemoveTx(MakeTx({OutsideOutpoint(77)}), removed, false);
    EXPECT_TRUE(removed.empty());
    EXPECT_EQ(pool.TxCount(), 2u);
}

TEST_F(PoolTest, BlockRemovesConfirmedAndConflicts)
{
    // a double-spends the block's b; d is confirmed by the block; e spends d.
    const COutPoint contested = OutsideOutpoint(1);
    // The second input has nothing to do with the block; sharing one outpoint with b is enough to
    // make a conflict.
    const CTransaction a = MakeTx({contested, OutsideOutpoint(2)});
    const CTransaction aChild = MakeTx({COutPoint(a.GetHash(), 0)});
    const CTransaction b = MakeTx({contested}, 3);
    const CTransaction d = MakeTx({OutsideOutpoint(3)});
    const CTransaction e = MakeTx({COutPoint(d.GetHash(), 0)});
    for (const CTransaction& tx : {a, aChild, d, e})
        Add(tx);
    CAmount nFee = 0;
    pool.PrioritiseTransaction(d.GetHash(), d.GetHash().ToString(), 1.0, 100);
    pool.PrioritiseTransaction(e.GetHash(), e.GetHash().ToString(), 1.0, 100);

    std::list<CTransaction> conflicts;
    // The block's b was never in the pool. Its input is looked up in the spent index, which leads
    // to a and from there to a's child.
    pool.RemoveBlockTxs({b, d}, 101, conflicts);
    // Only the displaced transactions are reported; the confirmed d leaves the pool without
    // appearing here.
    EXPECT_EQ(Hashes(conflicts), (std::vector<uint256>{a.GetHash(), aChild.GetHash()}));
    EXPECT_FALSE(pool.HasTx(d.GetHash()));
    // The child of a confirmed transaction remains, since its input now comes from the chain.
    EXPECT_TRUE(pool.HasTx(e.GetHash()));
    EXPECT_EQ(pool.TxCount(), 1u);
    ExpectIndexConsistent();

    // The confirmed transaction's adjustment is forgotten, the other kept.
    double dPriority = 0;
    // AccumulateDeltas adds to what it is given, so an unchanged 0 means that nothing is recorded
    // for d any more.
    pool.AccumulateDeltas(d.GetHash(), dPriority, nFee);
    EXPECT_EQ(nFee, 0);
    pool.AccumulateDeltas(e.GetHash(), dPriority, nFee);
    EXPECT_EQ(nFee, 100);
}

TEST_F(PoolTest, PrioritisationOutlivesRemovalAndAddsUp)
{
    const CTransaction tx = MakeTx({OutsideOutpoint(1)});
    // The adjustment is made before the transaction is in the pool. It is kept by txid, apart from
    // the entries.
    pool.PrioritiseTransaction(tx.GetHash(), "t", 2.5, 1000);
    pool.PrioritiseTransaction(tx.GetHash(), "t", 0.5, -300);
    // The log shows the fee in whole coins: -300 units of 0.00000001 is -0.000003.
    EXPECT_NE(dataDir.ReadDebugLog().find("PrioritiseTransaction: t priority += 0.500000, fee += -0.000003\n"),
              std::string::npos);
    Add(tx);
    std::list<CTransaction> removed;
    pool.RemoveTx(tx, removed, true);

    double dPriority = 1.0;
    CAmount nFee = 5;
    pool.AccumulateDeltas(tx.GetHash(), dPriority, nFee);
    // Both adjustments are added to the starting values: 1.0 + 2.5 + 0.5 = 4.0, and 5 + 1000 - 300
    // = 705.
    EXPECT_EQ(dPriority, 4.0);
    EXPECT_EQ(nFee, 705);
    pool.ForgetPrioritisation(tx.GetHash());
    pool.AccumulateDeltas(tx.GetHash(), dPriority, nFee);
    // After forgetting, the same call adds nothing and the 705 stays.
    EXPECT_EQ(nFee, 705);
}

TEST_F(PoolTest, PruneSpentOutputsMarksOnlyThatTxid)
{
    const CTransaction parent = MakeTx({OutsideOutpoint(1)}, 4);
    // A neighbouring txid whose outputs are spent too must not be touched.
    Add(MakeTx({COutPoint(parent.GetHash(), 0), COutPoint(parent.GetHash(), 2)}));
    // A txid one higher directly follows the parent's in hash order and spends index 1. A walk
    // that ran past the parent's items would mark output 1 spent, which the checks below would
    // catch.
    Add(MakeTx({COutPoint(parent.GetHash() + 1, 1)}));
    CCoins coins(parent, 5);
    pool.PruneSpentOutputs(parent.GetHash(), coins);
    // Spent outputs are blanked in place, so the others keep their indices.
    ASSERT_EQ(coins.vout.size(), 4u);
    EXPECT_FALSE(coins.IsAvailable(0));
    EXPECT_TRUE(coins.IsAvailable(1));
    EXPECT_FALSE(coins.IsAvailable(2));
    EXPECT_TRUE(coins.IsAvailable(3));
}

TEST_F(PoolTest, RemoveCoinbaseSpendsAtTheMaturityEdge)
{
    const int nMaturity = Params().CoinbaseMaturity();
    CCoinsViewMemory base;
    // The view is layered over base by pointer, so base is declared first and outlives it.
    CCoinsViewCache view(&base);
    const uint256 stakeTxid = OutsideOutpoint(1).hash;
    {
        // Each modifier lives in a block of its own, so it ends before the next one is taken and
        // before the view is used.
        CCoinsModifier coins = view.ModifyCoins(stakeTxid);
        coins->fFromCoinStake = true;
        coins->nHeight = 200;
        coins->vout.assign(2, CTxOut(COIN, CScript() << OP_1));
    }
    {
        CCoinsModifier coins = view.ModifyCoins(OutsideOutpoint(2).hash);
        // The same height as the stake, but without a coinbase or coinstake flag, so maturity does
        // not apply to it.
        coins->nHeight = 200;
        coins->vout.assign(1, CTxOut(COIN, CScript() << OP_1));
    }
    const CTransaction stakeSpend = MakeTx({COutPoint(stakeTxid, 1)});
    const CTransaction child = MakeTx({COutPoint(stakeSpend.GetHash(), 0)});
    const CTransaction plain = MakeTx({COutPoint(OutsideOutpoint(2).hash, 0)});
    const CTransaction missing = MakeTx({OutsideOutpoint(3)});

    // One block short of maturity: the stake spend and its child go, and the
    // spend of coins the view lacks.
    for (const CTransaction& tx : {stakeSpend, child, plain, missing})
        Add(tx);
    // The second argument is the height of the spend. Coins from height 200 are then nMaturity - 1
    // blocks deep, one too few.
    pool.removeCoinbaseSpends(&view, 200 + nMaturity - 1);
    EXPECT_FALSE(pool.HasTx(stakeSpend.GetHash()));
    // The child's input comes from the pool and is not immature itself; it goes because its parent
    // does.
    EXPECT_FALSE(pool.HasTx(child.GetHash()));
    EXPECT_FALSE(pool.HasTx(missing.GetHash()));
    EXPECT_TRUE(pool.HasTx(plain.GetHash()));

    // At maturity it stays; the child's in-pool input is never looked up.
    Add(stakeSpend);
    Add(child);
    pool.removeCoinbaseSpends(&view, 200 + nMaturity);
    EXPECT_TRUE(pool.HasTx(stakeSpend.GetHash()));
    EXPECT_TRUE(pool.HasTx(child.GetHash()));
    // The parent's coins were not pulled into the view, so inputs made by pool transactions are
    // recognised before the view is asked.
    EXPECT_EQ(view.PeekCoins(stakeSpend.GetHash()), nullptr);
    ExpectIndexConsistent();
}

TEST_F(PoolTest, RemoveCoinbaseSpendsOfMissingCoinsIsFatalUnderChecks)
{
    CCoinsViewMemory base;
    CCoinsViewCache view(&base);
    Add(MakeTx({OutsideOutpoint(3)}));
    // Turns on the strict mode. With checks off, as in the test before this one, a spend of
    // missing coins is removed; with them on it ends the process.
    pool.SetConsistencyChecks(true);
    // EXPECT_DEATH runs the statement in a child process and matches the pattern against its error
    // output.
    EXPECT_DEATH(pool.removeCoinbaseSpends(&view, 100), "coins");
}

TEST_F(PoolTest, CoinsViewShowsPoolTransactions)
{
    CCoinsViewMemory base;
    CCoins spent(MakeTx({OutsideOutpoint(8)}), 10);
    spent.vout[0].SetNull();
    // The tests write straight into the backing map, so these records exist for the view without
    // passing through the pool.
    base.mapCoins[OutsideOutpoint(1).hash] = spent;
    CCoins unspent(MakeTx({OutsideOutpoint(9)}), 11);
    base.mapCoins[OutsideOutpoint(2).hash] = unspent;

    CMutableTransaction mtx;
    mtx.nVersion = 3;
    mtx.vin.emplace_back(OutsideOutpoint(4));
    // The one output can never be spent, so the coins built from this transaction have no outputs
    // at all.
    mtx.vout.emplace_back(0, CScript() << OP_RETURN << std::vector<unsigned char>{1, 2});
    const CTransaction opReturnOnly(mtx);
    Add(opReturnOnly);

    CCoinsViewMemPool view(base, pool);
    CCoins coins;
    ASSERT_TRUE(view.ReadCoins(opReturnOnly.GetHash(), coins));
    // The answer for a pool transaction is still true with an empty output list. A backing record
    // with nothing left unspent is treated differently below.
    EXPECT_TRUE(coins.vout.empty());
    // Pool transactions have no block yet, so they carry the fixed height POOL_COINS_HEIGHT.
    EXPECT_EQ(coins.nHeight, static_cast<int>(POOL_COINS_HEIGHT));
    EXPECT_EQ(coins.nVersion, 3);
    EXPECT_FALSE(coins.fFromCoinBase);
    EXPECT_TRUE(view.HasCoins(opReturnOnly.GetHash()));

    // A backing record with every output spent answers false.
    EXPECT_FALSE(view.ReadCoins(OutsideOutpoint(1).hash, coins));
    ASSERT_TRUE(view.ReadCoins(OutsideOutpoint(2).hash, coins));
    EXPECT_EQ(coins.nHeight, 11);
    EXPECT_TRUE(view.HasCoins(OutsideOutpoint(2).hash));
    EXPECT_FALSE(view.HasCoins(OutsideOutpoint(5).hash));

    // The pool answers before the backing view.
    const CTransaction shadow = MakeTx({OutsideOutpoint(6)});
    // The same txid is given height 42 in the backing map, so the height read back tells which
    // source answered.
    base.mapCoins[shadow.GetHash()] = CCoins(shadow, 42);
    Add(shadow);
    ASSERT_TRUE(view.ReadCoins(shadow.GetHash(), coins));
    EXPECT_EQ(coins.nHeight, static_cast<int>(POOL_COINS_HEIGHT));
}

// The coins tip of a chain whose best block is indexed, holding two outside
// coins, for the consistency check that re-runs the input checks.
class PoolCheckTest : public ChainStateTest
{
protected:
    CTxMemPool pool{CFeeRate(10000)};
    CCoinsViewMemory base;
    // Built from the address of base, so base has to be declared above it.
    CCoinsViewCache tip{&base};
    const COutPoint coinA = OutsideOutpoint(1), coinB = OutsideOutpoint(2);

    PoolCheckTest()
    {
        // The check needs the height of the view's best block, so the hash 42 is given both an
        // index entry and the role of best block.
        CBlockIndex* pindex = InsertBlockIndex(uint256(42));
        pindex->nHeight = 10;
        base.hashBestBlock = uint256(42);
        for (const COutPoint& coin : {coinA, coinB}) {
            CCoinsModifier coins = tip.ModifyCoins(coin.hash);
            coins->nHeight = 5;
            // Ten coins each. The tests below choose their output values against this amount.
            coins->vout.assign(1, CTxOut(10 * COIN, CScript() << OP_1));
        }
        pool.SetConsistencyChecks(true);
    }

    // The fee is recorded as 0 whatever the transaction really leaves over.
    void Add(const CTransaction& tx) { pool.AddEntry(tx.GetHash(), CTxPoolEntry(tx, 0, 0, 0.0, 10)); }
};

TEST_F(PoolCheckTest, ConsistentPoolPassesWithChainsInAnyTxidOrder)
{
    const CTransaction p = MakeTx({coinA}, 2, 4 * COIN);
    const CTransaction c = MakeTx({COutPoint(p.GetHash(), 0), coinB}, 1, 13 * COIN);
    const CTransaction g = MakeTx({COutPoint(c.GetHash(), 0), COutPoint(p.GetHash(), 1)}, 1, 17 * COIN);
    // Children are added before their parents. The values add up: p takes 10 and pays 8, c takes 4
    // + 10 and pays 13, g takes 13 + 4 and pays 17. The inputs carry no signatures, so a passing
    // check says nothing about scripts.
    for (const CTransaction& tx : {g, c, p})
        Add(tx);
    pool.check(&tip);

    // Removing the parent takes its descendants; the rest stays consistent.
    std::list<CTransaction> removed;
    pool.RemoveTx(p, removed, true);
    EXPECT_EQ(removed.size(), 3u);
    // coinB is free to be spent again because c, which used it, was removed along with p.
    Add(MakeTx({coinB}));
    pool.check(&tip);
}

TEST_F(PoolCheckTest, BrokenRulesAreFatal)
{
    const CTransaction p = MakeTx({coinA});
    const CTransaction c = MakeTx({COutPoint(p.GetHash(), 0)});
    Add(p);
    Add(c);
    pool.check(&tip);

    // Each of these statements runs in a child process, so the bad entry it adds is gone
    // afterwards and the next one starts again from p and c. The patterns are the text of the
    // failing assertion, with regular expression characters escaped.
    EXPECT_DEATH(
        {
            Add(MakeTx({OutsideOutpoint(9)}));
            pool.check(&tip);
        },
        "coins && coins->IsAvailable\\(txin.prevout.n\\)");
    // The parent is in the pool but has a single output, so index 3 lies past its end.
    EXPECT_DEATH(
        {
            Add(MakeTx({COutPoint(p.GetHash(), 3)}));
            pool.check(&tip);
        },
        "tx2.vout.size\\(\\) > txin.prevout.n");
    // Spends a coin of 10 and pays 11, so the rerun input check has to reject it.
    EXPECT_DEATH(
        {
            Add(MakeTx({coinB}, 1, 11 * COIN)); // pays out more than it spends
            pool.check(&tip);
        },
        "CheckInputs\\(tx, state, mempoolDuplicate, false, 0, false, NULL\\)");
    // Removes an index item while the spender is still in the pool.
    EXPECT_DEATH(
        {
            pool.mapNextTx.erase(COutPoint(p.GetHash(), 0));
            pool.check(&tip);
        },
        "it3 != mapNextTx.end\\(\\)");
    const CTransaction stray = MakeTx({OutsideOutpoint(8)});
    // The reverse case: an index item whose transaction is not in the pool.
    EXPECT_DEATH(
        {
            pool.mapNextTx[OutsideOutpoint(8)] = CPoolSpend(&stray, 0);
            pool.check(&tip);
        },
        "it2 != mapTx.end\\(\\)");

    // With the checks off nothing is looked at.
    pool.SetConsistencyChecks(false);
    // The same entry that was fatal in the first case above, added to the real pool this time.
    Add(MakeTx({OutsideOutpoint(9)}));
    pool.check(&tip);
}

//
// Estimator
//

CTxPoolEntry EntryAtRate(const CFeeRate& feeRate, unsigned int nHeight, uint64_t nTag, double dPriority = 0.0)
{
    // The tag picks the spent outpoint, so entries with different tags have different txids.
    const CTransaction tx = MakeTx({OutsideOutpoint(nTag)});
    const uint64_t nSize = ::GetSerializeSize(tx, SERTYPE_NETWORK, 0);
    // Rounded up, so that the rate of fee over size comes out exactly.
    const CAmount nFee = (feeRate.GetFeePerK() * static_cast<CAmount>(nSize) + 999) / 1000;
    return CTxPoolEntry(tx, nFee, 0, dPriority, nHeight);
}

// Returns a bucket's fee samples in stored order as plain numbers, which gtest can compare and
// print.
std::vector<CAmount> Fees(const CFeeSampleBlock& bucket)
{
    std::vector<CFeeRate> v;
    bucket.AppendFeesTo(v);
    std::vector<CAmount> vFees;
    for (const CFeeRate& feeRate : v)
        vFees.push_back(feeRate.GetFeePerK());
    return vFees;
}

// The same minimum as the pools in these tests use. The estimator judges fee samples relative to
// it.
const CFeeRate minRate(10000);

TEST(Estimator, RecordBlockSortsEntriesByWait)
{
    // One bucket per block of waiting: a wait of n blocks goes to bucket n - 1, and longer waits
    // share the last one, index 24.
    CMinerPolicyEstimator estimator(25);
    std::vector<CTxPoolEntry> entries = {
        EntryAtRate(CFeeRate(20000), 100, 1), // waited 0: skipped
        EntryAtRate(CFeeRate(20001), 101, 2), // entered above the block: skipped
        EntryAtRate(CFeeRate(30000), 99, 3),  // waited 1: bucket 0
        EntryAtRate(CFeeRate(40000), 75, 4),  // waited 25: last bucket
        EntryAtRate(CFeeRate(50000), 1, 5),   // waited 99: last bucket
    };
    estimator.RecordBlock(entries, 100, minRate);
    EXPECT_EQ(estimator.LastSeenHeight(), 100);
    // A rate of 30000 per thousand bytes is 30 units per byte, a whole fee for any size, so it can
    // be compared exactly.
    EXPECT_EQ(Fees(estimator.Bucket(0)), std::vector<CAmount>{30000});
    EXPECT_EQ(Fees(estimator.Bucket(24)), (std::vector<CAmount>{40000, 50000}));
    size_t nTotal = 0;
    for (size_t i = 0; i < estimator.BucketCount(); i++)
        nTotal += estimator.Bucket(i).FeeSampleCount();
    // The two skipped entries must not turn up in some other bucket either.
    EXPECT_EQ(nTotal, 3u);

    // Heights already seen are not recorded again.
    estimator.RecordBlock({EntryAtRate(CFeeRate(60000), 90, 6)}, 100, minRate);
    estimator.RecordBlock({EntryAtRate(CFeeRate(60000), 90, 6)}, 99, minRate);
    // Had the entry been recorded at height 100, its wait of 10 blocks would have put it in this
    // bucket.
    EXPECT_EQ(estimator.Bucket(9).FeeSampleCount(), 0u);
    EXPECT_EQ(estimator.LastSeenHeight(), 100);
}

TEST(Estimator, OneBlockGivesAtMostTenSamplesPerBucket)
{
    CMinerPolicyEstimator estimator(25);
    std::vector<CTxPoolEntry> many, few;
    for (int i = 0; i < 15; i++)
        many.push_back(EntryAtRate(CFeeRate(20000 + 100 * i), 199, 100 + i));
    // Exactly ten with a wait of two blocks, the largest number that is still taken whole.
    for (int i = 0; i < 10; i++)
        few.push_back(EntryAtRate(CFeeRate(40000 + 100 * i), 198, 200 + i));
    std::vector<CTxPoolEntry> all = many;
    all.insert(all.end(), few.begin(), few.end());
    estimator.RecordBlock(all, 200, minRate);

    std::vector<CAmount> vMany, vExpected;
    // The rate is worked out again from fee and size, because rounding the fee up to a whole unit
    // can move it off the nominal rate.
    for (const CTxPoolEntry& entry : many)
        vMany.push_back(CFeeRate(entry.GetFeePaid(), entry.GetSerializedSize()).GetFeePerK());
    for (const CTxPoolEntry& entry : few)
        vExpected.push_back(CFeeRate(entry.GetFeePaid(), entry.GetSerializedSize()).GetFeePerK());
    std::vector<CAmount> vBucket0 = Fees(estimator.Bucket(0));
    ASSERT_EQ(vBucket0.size(), 10u);
    // Ten distinct entries of the fifteen.
    std::sort(vBucket0.begin(), vBucket0.end());
    EXPECT_EQ(std::unique(vBucket0.begin(), vBucket0.end()), vBucket0.end());
    for (const CAmount nFee : vBucket0)
        EXPECT_NE(std::find(vMany.begin(), vMany.end(), nFee), vMany.end());
    EXPECT_EQ(Fees(estimator.Bucket(1)), vExpected); // all, in block order
}

TEST(Estimator, ClassifiesByFeeOrPriority)
{
    struct Case {
        CAmount nFeePerK;
        double dPriority;
        size_t nFees, nPriorities;
    };
    const Case cases[] = {
        {10000, 0, 0, 0},                // the relay minimum is not fee-driven
        {10001, 0, 1, 0},                // above it is
        {0, 576000000.0, 0, 0},          // the threshold itself is not free
        {0, 576000001.0, 0, 1},          // above it is
        {20000, 576000001.0, 0, 0},      // both: unassigned
        {100000000, 0, 1, 0},            // 10000 times the minimum: still sane
        {100000001, 0, 0, 0},            // beyond: not recorded
    };
    for (const Case& c : cases) {
        // A fresh estimator for each case, so the counts are those of a single sample.
        CMinerPolicyEstimator estimator(25);
        // A wait of 30 is beyond the last bucket, so the sample, if taken, lands in index 24.
        estimator.seenTxConfirm(CFeeRate(c.nFeePerK), minRate, c.dPriority, 30);
        EXPECT_EQ(estimator.Bucket(24).FeeSampleCount(), c.nFees) << c.nFeePerK << " " << c.dPriority;
        EXPECT_EQ(estimator.Bucket(24).PrioritySampleCount(), c.nPriorities) << c.nFeePerK << " " << c.dPriority;
    }
}

TEST(Estimator, EstimatesIndexTheSortedSamples)
{
    CMinerPolicyEstimator estimator(25);
    for (int i = 0; i < 10; i++)
        estimator.seenTxConfirm(CFeeRate(20000 + 100 * i), minRate, 0, 0);
    // This call also fills the cache of sorted samples, which the next steps depend on.
    EXPECT_EQ(estimator.EstimateFee(1), CFeeRate(0)); // 10 samples are too few
    estimator.seenTxConfirm(CFeeRate(20000 + 1000), minRate, 0, 0);
    // The cache is built; a new sample counts only after RecordBlock empties it.
    estimator.RecordBlock({}, 1, minRate);
    // Eleven samples are enough for an estimate.
    EXPECT_NE(estimator.EstimateFee(1), CFeeRate(0));

    // 20 in bucket 0 and 10 in bucket 1, all distinct.
    CMinerPolicyEstimator est2(25);
    for (int i = 0; i < 20; i++)
        est2.seenTxConfirm(CFeeRate(20000 + 10 * i), minRate, 0, 0);
    for (int i = 0; i < 10; i++)
        est2.seenTxConfirm(CFeeRate(50000 + 10 * i), minRate, 0, 1);
    // The expected order is highest first across all buckets, so the ten rates from 50000 up come
    // before the twenty from 20000 up.
    std::vector<CAmount> vSorted;
    for (int i = 0; i < 20; i++)
        vSorted.push_back(20000 + 10 * i);
    for (int i = 0; i < 10; i++)
        vSorted.push_back(50000 + 10 * i);
    std::sort(vSorted.rbegin(), vSorted.rend());
    // The position is the number of samples in earlier buckets plus half of this bucket's own: 0 +
    // 20 / 2 = 10, which is 20190.
    EXPECT_EQ(est2.EstimateFee(1).GetFeePerK(), vSorted[10]);
    // 20 + 10 / 2 = 25, which is 20040.
    EXPECT_EQ(est2.EstimateFee(2).GetFeePerK(), vSorted[25]);
    // Bucket 24 is empty, so the position would be 30 + 0; it is held to the last index, 29, the
    // lowest rate of 20000.
    EXPECT_EQ(est2.EstimateFee(25).GetFeePerK(), vSorted[29]);
    EXPECT_EQ(est2.EstimateFee(0), CFeeRate(0));
    // Targets run from 1 to the bucket count; 0 and 26 lie just outside and give a zero rate.
    EXPECT_EQ(est2.EstimateFee(26), CFeeRate(0));
    // All samples so far were fee-driven, so there is no priority to estimate and the answer is
    // -1.
    EXPECT_EQ(est2.EstimatePriority(1), -1);

    CMinerPolicyEstimator est3(25);
    for (int i = 0; i < 11; i++)
        est3.seenTxConfirm(CFeeRate(0), minRate, 6e8 + i, 0);
    // Eleven samples give position 11 / 2 = 5. Counted from the highest, 6e8 + 10, that is 6e8 +
    // 5.
    EXPECT_EQ(est3.EstimatePriority(1), 6e8 + 5);
    EXPECT_EQ(est3.EstimatePriority(0), -1);
}

TEST(Estimator, BuffersKeepTheNewestHundred)
{
    CMinerPolicyEstimator estimator(25);
    for (int i = 0; i < 150; i++)
        estimator.seenTxConfirm(CFeeRate(20000 + i), minRate, 0, 3);
    const std::vector<CAmount> vFees = Fees(estimator.Bucket(3));
    // The first 50 of the 150 were pushed out, and what remains is still in order of arrival.
    ASSERT_EQ(vFees.size(), 100u);
    EXPECT_EQ(vFees.front(), 20050);
    EXPECT_EQ(vFees.back(), 20149);
}

// "fee_estimates.dat" files

// A temporary file holding the bytes, positioned at its start.
FILE* FileWith(const CDataStream& ss)
{
    // tmpfile deletes the file when it is closed. The caller takes over the handle, and here it
    // goes straight into a CAutoFile.
    FILE* file = tmpfile();
    // An empty stream skips the write and leaves an empty file, which one of the refusal cases
    // uses.
    if (ss.size() > 0) fwrite(ss.data(), 1, ss.size(), file);
    rewind(file);
    return file;
}

std::string FileBytes(const CTxMemPool& pool)
{
    CAutoFile file(tmpfile(), SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    EXPECT_TRUE(pool.WriteFeeEstimates(file));
    // The position after the last write is the size of the file.
    const long nSize = ftell(file.Get());
    // C requires repositioning between writing and reading the same file.
    rewind(file.Get());
    std::string str(static_cast<size_t>(nSize), '\0');
    EXPECT_EQ(fread(&str[0], 1, str.size(), file.Get()), str.size());
    return str;
}

// A file head and nBuckets buckets, each with the given fee and priority
// values.
CDataStream EstimatesFile(int32_t nVersionNeeded, uint64_t nBuckets, const std::vector<CAmount>& vFees = {},
                          const std::vector<double>& vPriorities = {}, int32_t nHeight = 77)
{
    CDataStream ss(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    // The types fix the layout: three 4-byte integers and an 8-byte bucket count make the 20-byte
    // head that the tests skip or index into.
    ss << nVersionNeeded << int32_t{3000000} << nHeight << nBuckets;
    for (uint64_t i = 0; i < nBuckets; i++)
        ss << vFees << vPriorities;
    return ss;
}

// Reads without an upper bound on the height; the tests of that bound call ReadFeeEstimates
// themselves.
bool ReadInto(CTxMemPool& pool, const CDataStream& ss)
{
    CAutoFile file(FileWith(ss), SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    return pool.ReadFeeEstimates(file);
}

TEST_F(PoolTest, EstimatesFileRoundTrip)
{
    // Fill the estimator through connected blocks.
    for (unsigned int nBlock = 0; nBlock < 3; nBlock++) {
        std::vector<CTransaction> vtx;
        for (uint64_t i = 0; i < 12; i++) {
            // Every fourth one pays nothing and gets in by priority.
            const bool fFree = i % 4 == 0;
            // Entry heights start at 90 and blocks at 100, so the waits run from 10 down to 6
            // blocks and fill several buckets.
            const CTxPoolEntry entry = EntryAtRate(CFeeRate(fFree ? 0 : 20000 + 1000 * i), 90 + nBlock * 2 + i % 3,
                                                   nBlock * 100 + i + 1, fFree ? 7e8 + i : 0);
            pool.AddEntry(entry.GetTx().GetHash(), entry);
            vtx.push_back(entry.GetTx());
        }
        std::list<CTransaction> conflicts;
        // The block must find these entries while they are still in the pool, because the
        // estimator takes entry height, fee and priority from them.
        pool.RemoveBlockTxs(vtx, 100 + nBlock, conflicts);
    }
    const std::string strFile = FileBytes(pool);
    // The head: versions, the last height seen and 25 buckets.
    CDataStream ssHead(strFile.data(), strFile.data() + 20, SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    int32_t nNeeded, nWriter, nHeight;
    uint64_t nBuckets;
    ssHead >> nNeeded >> nWriter >> nHeight >> nBuckets;
    EXPECT_EQ(nNeeded, 120000);
    EXPECT_EQ(nWriter, 3000000);
    // The height of the last of the three blocks, 100 to 102.
    EXPECT_EQ(nHeight, 102);
    EXPECT_EQ(nBuckets, 25u);

    CTxMemPool pool2(CFeeRate(10000));
    ASSERT_TRUE(ReadInto(pool2, CDataStream(strFile.data(), strFile.data() + strFile.size(), SERTYPE_DISK,
                                            CLIENT_VERSION_NUMBER)));
    // Writing the loaded state again must give the same bytes, which covers the order of samples
    // as well as their values.
    EXPECT_EQ(FileBytes(pool2), strFile);
    EXPECT_EQ(pool2.EstimateFee(1), pool.EstimateFee(1));
    // Nine paying transactions in each of three blocks make 27 samples, enough for a real
    // estimate, so the equality above does not just compare two zeros.
    EXPECT_NE(pool2.EstimateFee(1), CFeeRate(0));
}

TEST_F(PoolTest, BlockWithoutPoolTransactionsStillMovesTheEstimatorHeight)
{
    std::list<CTransaction> conflicts;
    pool.RemoveBlockTxs({MakeTx({OutsideOutpoint(1)})}, 321, conflicts);
    const std::string strFile = FileBytes(pool);
    // The height follows the two 4-byte versions. 321 is 0x141, stored low byte first; the
    // explicit length keeps the zero bytes in the string.
    EXPECT_EQ(strFile.substr(8, 4), std::string("\x41\x01\x00\x00", 4));
}

TEST_F(PoolTest, EstimatesFileAcceptsAnyBucketCountInRange)
{
    // The two ends of the accepted range; 0 and 10001 are refused in the next test. The count in
    // the file replaces the number of buckets the pool began with.
    for (const uint64_t nBuckets : {uint64_t{1}, uint64_t{10000}}) {
        CTxMemPool pool2(CFeeRate(10000));
        ASSERT_TRUE(ReadInto(pool2, EstimatesFile(120000, nBuckets))) << nBuckets;
        const std::string strFile = FileBytes(pool2);
        uint64_t nWritten = 0;
        // Skips the two versions and the height, 12 bytes in all.
        memcpy(&nWritten, strFile.data() + 12, 8);
        EXPECT_EQ(nWritten, nBuckets);
    }
    // A reader that meets more than 100 values keeps the last 100.
    std::vector<CAmount> vFees;
    for (int i = 0; i < 150; i++)
        vFees.push_back(20000 + i);
    // A required version equal to the writer's own, 3000000, is still accepted; the next test
    // shows that one more is refused.
    ASSERT_TRUE(ReadInto(pool, EstimatesFile(3000000, 1, vFees, {1.0, 2.0})));
    const std::string strFile = FileBytes(pool);
    CDataStream ss(strFile.data() + 20, strFile.data() + strFile.size(), SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    std::vector<CAmount> vRead;
    std::vector<double> vPriorities;
    ss >> vRead >> vPriorities;
    // Of the 150 values the first 50 are dropped, as they would be if the samples had arrived one
    // by one.
    EXPECT_EQ(vRead, std::vector<CAmount>(vFees.begin() + 50, vFees.end()));
    EXPECT_EQ(vPriorities, (std::vector<double>{1.0, 2.0}));
}

TEST_F(PoolTest, EstimatesFileRefusesCorruptAndForeignFiles)
{
    // Loads a recognisable state first, two buckets at height 55, so any trace of a refused file
    // would show.
    ASSERT_TRUE(ReadInto(pool, EstimatesFile(120000, 2, {20000}, {}, 55)));
    const std::string strBefore = FileBytes(pool);

    CDataStream truncated = EstimatesFile(120000, 3, {20000, 30000});
    // Leaves the last bucket incomplete, so the failure comes after most of the file has been
    // read.
    truncated.resize(truncated.size() - 3);
    struct Case {
        const char* pszName;
        CDataStream ss;
        const char* pszLog;
    };
    // Each file is built to be wrong in one respect. The absurd fee is one unit above 10000 times
    // the pool's minimum of 10000, and NaN needs its own case because it passes a plain test for
    // being below zero.
    const Case cases[] = {
        {"up-version", EstimatesFile(3000001, 1), "ERROR: CTxMemPool::ReadFeeEstimates() : up-version (3000001) fee estimate file\n"},
        {"no buckets", EstimatesFile(120000, 0), "unable to read policy estimator data (non-fatal)"},
        {"too many buckets", EstimatesFile(120000, 10001), "unable to read policy estimator data (non-fatal)"},
        {"negative fee", EstimatesFile(120000, 1, {-1}), "unable to read policy estimator data (non-fatal)"},
        {"absurd fee", EstimatesFile(120000, 1, {100000001}), "unable to read policy estimator data (non-fatal)"},
        {"negative priority", EstimatesFile(120000, 1, {}, {-0.5}), "unable to read policy estimator data (non-fatal)"},
        {"NaN priority", EstimatesFile(120000, 1, {}, {std::nan("")}), "unable to read policy estimator data (non-fatal)"},
        {"truncated", truncated, "unable to read policy estimator data (non-fatal)"},
        {"empty", CDataStream(SERTYPE_DISK, CLIENT_VERSION_NUMBER), "unable to read policy estimator data (non-fatal)"},
        {"negative height", EstimatesFile(120000, 1, {}, {}, -1), "unable to read policy estimator data (non-fatal)\n"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(ReadInto(pool, c.ss)) << c.pszName;
        // A refused file must change nothing. This holds only if the whole file is read and
        // checked before the pool's estimator is replaced.
        EXPECT_EQ(FileBytes(pool), strBefore) << c.pszName;
        EXPECT_NE(dataDir.ReadDebugLog().find(c.pszLog), std::string::npos) << c.pszName;
    }

    // A height above the bound the caller knows (the best block of the
    // index) is damage too; at the bound the file is taken.
    {
        CAutoFile file(FileWith(EstimatesFile(120000, 1, {30000}, {}, 77)), SERTYPE_DISK, CLIENT_VERSION_NUMBER);
        // The file says height 77 and the caller allows 76, so it is refused and the earlier state
        // stays.
        EXPECT_FALSE(pool.ReadFeeEstimates(file, 76));
        EXPECT_EQ(FileBytes(pool), strBefore);
    }
    {
        // Reading moves the position in the file, so the second attempt gets a new one.
        CAutoFile file(FileWith(EstimatesFile(120000, 1, {30000}, {}, 77)), SERTYPE_DISK, CLIENT_VERSION_NUMBER);
        EXPECT_TRUE(pool.ReadFeeEstimates(file, 77));
        EXPECT_NE(FileBytes(pool), strBefore);
    }

    // Stands for a file that could not be opened. Both directions report false, and the failed
    // write also leaves a line in the log.
    CAutoFile nullFile(nullptr, SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    EXPECT_FALSE(pool.ReadFeeEstimates(nullFile));
    EXPECT_FALSE(pool.WriteFeeEstimates(nullFile));
    EXPECT_NE(dataDir.ReadDebugLog().find("CTxMemPool::WriteFeeEstimates() : unable to write policy estimator data "
                                          "(non-fatal)"),
              std::string::npos);
}

} // namespace
