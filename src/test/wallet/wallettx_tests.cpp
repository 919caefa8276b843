// Tests of a wallet transaction's link to the chain (depth, instant-lock
// bonus, maturity), its nine cached amounts, trust, request counts, the
// sent and received lists, and the minimum fee.
#include "wallet/wallet.h"

#include "chain/main.h"
#include "chain/txmempool.h"
#include "masternode/instantx.h"
#include "consensus/sporkvalues.h"
#include "test/util/wallet_chain_setup.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

// A lock with nVotes votes at its own height.
void SetLockVotes(const uint256& txid, int nVotes)
{
    LOCK(cs_instantx);
    CTransactionLock lock;
    lock.nBlockHeight = 50;
    lock.txHash = txid;
    // Ends 300 s from now, so the lock does not run out during a test.
    lock.nTimeout = static_cast<int>(GetTime() + 300);
    lock.vecVotes.resize(nVotes);
    // The votes are given the lock's own height, since a vote for another height would not count
    // towards it.
    for (CConsensusVote& vote : lock.vecVotes) vote.nBlockHeight = 50;
    // Replaces an earlier lock of the same transaction, so the vote count is exactly nVotes and
    // not a sum.
    mapTransactionLocks[txid] = lock;
}

// The lock map is global, so it is emptied after each case and again at the end of a test.
void ClearLocks()
{
    LOCK(cs_instantx);
    mapTransactionLocks.clear();
}

// The wallet never gets this key. The trust test gives it to the node's key store only, to sign a
// spend that is not the wallet's.
const CKey keyStranger = FixedKey(9);

} // namespace

// Puts back the global switches that the tests change: locks, sporks, the fork warning, instant
// transactions and the spending of unconfirmed change. A test that stops early at a failed ASSERT
// thus leaves nothing behind for the next.
class WalletTxTest : public WalletChainTest
{
protected:
    void TearDown() override
    {
        ClearLocks();
        {
            LOCK(cs_sporks);
            mapActiveSporks.clear();
        }
        fLargeForkWarning = false;
        fEnableVelorTX = true;
        bSpendZeroConfChange = true;
        WalletChainTest::TearDown();
    }

    // The coinbase at nHeight as it sits in the wallet.
    const CWalletTx& CoinbaseWtx(int nHeight) { return Wtx(CoinbaseAt(nHeight).GetHash()); }
};

TEST_F(WalletTxTest, DepthLockBonusAndMaturity)
{
    node.Extend(20);
    // Regtest coinbases mature after 15 confirmations.
    const uint256 hashDepth3 = CoinbaseAt(18).GetHash();
    // At height 20 a block at height h has 20 - h + 1 confirmations: 3 for block 18 and 6 for
    // block 15.
    const uint256 hashDepth6 = CoinbaseAt(15).GetHash();

    // nWithBonus is the depth with the instant-lock bonus, nWithout the depth asked for without
    // it, and nVotes the lock's vote count or a negative code.
    struct Case {
        const char* name;
        std::function<void()> setup;
        uint256 hash;
        int nWithBonus;
        int nWithout;
        int nVotes;
    };
    // Six votes lift depth 3 by 5 to 8; five votes give nothing. At depth 6 the bonus is no longer
    // added, though the votes are still counted. When locks are not to be relied on, the vote
    // count is replaced by a code: -1 with no lock or with instant transactions off, -2 during a
    // fork warning, -3 with the spork off. The depth then stays 3 in spite of six votes.
    const Case cases[] = {
        {"no lock", [] {}, hashDepth3, 3, 3, -1},
        {"six votes at depth 3", [&] { SetLockVotes(hashDepth3, 6); }, hashDepth3, 8, 3, 6},
        {"five votes", [&] { SetLockVotes(hashDepth3, 5); }, hashDepth3, 3, 3, 5},
        {"six votes at depth 6", [&] { SetLockVotes(hashDepth6, 6); }, hashDepth6, 6, 6, 6},
        {"spork off",
         [&] {
             SetLockVotes(hashDepth3, 6);
             LOCK(cs_sporks);
             mapActiveSporks[SPORK_2_VELORTX].nValue = 4070908800;
         },
         hashDepth3, 3, 3, -3},
        {"fork warning",
         [&] {
             SetLockVotes(hashDepth3, 6);
             fLargeForkWarning = true;
         },
         hashDepth3, 3, 3, -2},
        {"instant transactions off",
         [&] {
             SetLockVotes(hashDepth3, 6);
             fEnableVelorTX = false;
         },
         hashDepth3, 3, 3, -1},
    };
    for (const Case& c : cases) {
        c.setup();
        EXPECT_EQ(Depth(c.hash), c.nWithBonus) << c.name;
        EXPECT_EQ(Depth(c.hash, false), c.nWithout) << c.name;
        {
            LOCK2(cs_main, wallet->cs_wallet);
            EXPECT_EQ(Wtx(c.hash).GetLockVoteCount(), c.nVotes) << c.name;
        }
        // Undoes whatever the setup changed, as a switch left over would decide the result of the
        // next case.
        ClearLocks();
        LOCK(cs_sporks);
        mapActiveSporks.clear();
        fLargeForkWarning = false;
        fEnableVelorTX = true;
    }

    LOCK2(cs_main, wallet->cs_wallet);
    // The count is 15 + 1 less the depth: block 20 at depth 1 needs 15 more, block 6 at depth 15
    // one more, and block 5 at depth 16 none.
    EXPECT_EQ(CoinbaseWtx(20).GetBlocksUntilMature(), 15);
    EXPECT_EQ(CoinbaseWtx(6).GetBlocksUntilMature(), 1);
    EXPECT_EQ(CoinbaseWtx(5).GetBlocksUntilMature(), 0);
    const CBlockIndex* pindex;
    // Besides the depth, the call hands back the index entry of the block that holds the
    // transaction.
    EXPECT_EQ(CoinbaseWtx(5).ComputeDepth(pindex), 16);
    EXPECT_EQ(pindex, chainActive[5]);
}

TEST_F(WalletTxTest, NewRecordOutsideTheChain)
{
    node.Extend(17);
    const CTransaction coinbase = CoinbaseAt(1);
    const CTransaction tx = Pay(TestChainNode::CoinsOf(coinbase), {CTxOut(coinbase.vout[0].nValue, node.scriptPayee)});
    CWalletTx wtx(wallet.get(), tx);
    EXPECT_EQ(wtx.nIndex, -1);
    EXPECT_EQ(wtx.nOrderPos, -1);
    EXPECT_TRUE(wtx.hashBlock == 0);
    {
        LOCK(cs_main);
        // In neither the chain nor the pool the depth is -1, as distinct from 0 for one waiting in
        // the pool.
        EXPECT_EQ(wtx.GetConfirmationDepth(), -1);
        // Only coinbases and coinstakes have to mature, so an ordinary payment answers 0 even
        // outside the chain.
        EXPECT_EQ(wtx.GetBlocksUntilMature(), 0);
    }
    // A coinstake outside the chain needs two blocks more than one at depth 1.
    CMutableTransaction mtxStake;
    // A real input together with an empty first output and a second one behind it is what makes
    // this a coinstake.
    mtxStake.vin.emplace_back(COutPoint(coinbase.GetHash(), 0));
    mtxStake.vout = {CTxOut(0, CScript()), CTxOut(1, node.scriptPayee)};
    CWalletTx wtxStake(wallet.get(), CTransaction(mtxStake));
    {
        LOCK(cs_main);
        // The same sum as for a coinbase, with depth -1: 16 + 1 = 17.
        EXPECT_EQ(wtxStake.GetBlocksUntilMature(), 17);
    }

    ASSERT_TRUE(AcceptToPool(tx));
    LOCK(cs_main);
    // The record itself has not changed; the depth is looked up in the pool at each call.
    EXPECT_EQ(wtx.GetConfirmationDepth(), 0);
    EXPECT_TRUE(wtx.InMempool());
    // The merkle branch must lead to the block's root.
    node.Extend(1, {tx});
    CBlock block;
    ASSERT_TRUE(ReadBlockFromDisk(block, chainActive.Tip()));
    // Finds the transaction in the block, stores the hash, position and branch in the record, and
    // returns the depth, 1 at the tip.
    EXPECT_EQ(wtx.SetMerkleBranch(block), 1);
    const CBlockIndex* pindex;
    EXPECT_EQ(wtx.GetConfirmationDepth(), 1);
    CWalletTx wtxBadBranch = wtx;
    // The record remembers that its branch was once checked. Without clearing this the altered
    // branch below would not be looked at again.
    wtxBadBranch.fMerkleVerified = false;
    // The block holds two transactions, so the branch has one entry, the coinbase's hash. With
    // another value there the computed root differs from the block's, and the depth falls to 0.
    wtxBadBranch.vMerkleBranch[0] = uint256(1);
    EXPECT_EQ(wtxBadBranch.ComputeDepth(pindex), 0);
}

TEST_F(WalletTxTest, NineCachesAndMarkDirty)
{
    node.Extend(17);
    const CTransaction coinbase = CoinbaseAt(1);
    const CAmount nValue = coinbase.vout[0].nValue;
    // Leaves a fee of 10000 beside the one coin paid to the stranger.
    const CAmount nChange = nValue - COIN - 10000;
    const CTransaction tx = Pay(TestChainNode::CoinsOf(coinbase), {CTxOut(COIN, PayToKeyHashScript(keyStranger.GetPubKey())),
                                                                  CTxOut(nChange, node.scriptPayee)});
    ASSERT_TRUE(AcceptToPool(tx));
    const CWalletTx& wtx = Wtx(tx.GetHash());
    const CAmount nImmature = 5 * COIN;
    // Linked to block 17, the tip, the reward has depth 1 and is therefore immature.
    const CWalletTx& wtxImmature = Wtx(LinkToBlock(RewardTx(false, nImmature, node.scriptPayee, 1), 17));

    // Row by row: the amount while the payee key is spendable, and once its
    // script is watched instead.
    struct Row {
        const char* name;
        std::function<CAmount()> read;
        CAmount nSpendable;
        CAmount nWatched;
    };
    // The change row is the same in both columns: change is any own output without a label,
    // whether it is spendable or watched. The other rows move from one kind of ownership to the
    // other. The debit is the whole coinbase, since that is the input's value.
    const Row rows[] = {
        {"debit", [&] { return wtx.GetDebit(MINE_SPENDABLE); }, nValue, 0},
        {"credit", [&] { return wtx.GetCredit(MINE_SPENDABLE); }, nChange, 0},
        {"immature credit", [&] { return wtxImmature.GetImmatureCredit(); }, nImmature, 0},
        {"available credit", [&] { return wtx.GetAvailableCredit(); }, nChange, 0},
        {"watch-only debit", [&] { return wtx.GetDebit(MINE_WATCH_ONLY); }, 0, nValue},
        {"watch-only credit", [&] { return wtx.GetCredit(MINE_WATCH_ONLY); }, 0, nChange},
        {"immature watch-only credit", [&] { return wtxImmature.GetImmatureWatchOnlyCredit(); }, 0, nImmature},
        {"available watch-only credit", [&] { return wtx.GetAvailableWatchOnlyCredit(); }, 0, nChange},
        {"change", [&] { return wtx.GetChange(); }, nChange, nChange},
    };
    LOCK2(cs_main, wallet->cs_wallet);
    // This pass checks the amounts and also fills the caches that the next pass relies on.
    for (const Row& row : rows) EXPECT_EQ(row.read(), row.nSpendable) << row.name;
    // Watch-only answers before the keys; the caches do not see it yet.
    wallet->CBasicKeyStore::AddWatchOnly(node.scriptPayee);
    // The script was added through the base class by name, which bypasses the wallet's own code,
    // so nothing has cleared the caches. The old amounts show that the values are remembered and
    // not reckoned again.
    for (const Row& row : rows) EXPECT_EQ(row.read(), row.nSpendable) << row.name << " (cached)";
    wallet->MarkDirty();
    for (const Row& row : rows) EXPECT_EQ(row.read(), row.nWatched) << row.name << " (after MarkDirty)";
}

TEST_F(WalletTxTest, Trust)
{
    // Lets Pay sign for the stranger's output. The wallet has a key store of its own and still
    // does not own that output.
    node.keystore.AddKey(keyStranger);
    node.Extend(17);
    const CTransaction coinbase = CoinbaseAt(1);
    // A stranger's output and one of the wallet's, confirmed; the first is
    // spent back to the wallet in the pool.
    const CTransaction split =
        Pay(TestChainNode::CoinsOf(coinbase), {CTxOut(10 * COIN, PayToKeyHashScript(keyStranger.GetPubKey())),
                                               CTxOut(coinbase.vout[0].nValue - 10 * COIN, node.scriptPayee)});
    node.Extend(1, {split});
    const CTransaction fromStranger =
        Pay({TestChainNode::CoinsOf(split)[0]}, {CTxOut(10 * COIN - 100000, node.scriptPayee)});
    ASSERT_TRUE(AcceptToPool(fromStranger));
    // Spends the wallet's own output of the split, which is what makes this transaction count as
    // from the wallet.
    const CTransaction fromMe = Pay({TestChainNode::CoinsOf(split)[1]}, {CTxOut(split.vout[1].nValue, node.scriptPayee)});
    ASSERT_TRUE(AcceptToPool(fromMe));
    // Known to the wallet, but in neither the chain nor the pool.
    const CTransaction outside = Pay(TestChainNode::CoinsOf(fromMe), {CTxOut(fromMe.vout[0].nValue, node.scriptPayee)});
    {
        LOCK2(cs_main, wallet->cs_wallet);
        // Added to the wallet only and never offered to the pool, so its depth stays -1.
        ASSERT_TRUE(wallet->AddToWallet(CWalletTx(wallet.get(), outside)));
    }

    // fSpendZeroConf is the setting for spending unconfirmed change; fWatchParents makes the spent
    // outputs watch-only for the case.
    struct Case {
        const char* name;
        uint256 hash;
        bool fSpendZeroConf;
        bool fWatchParents;
        bool fTrusted;
    };
    // One confirmation is enough, whatever the setting. In the pool three things must hold
    // together: the transaction is from the wallet, unconfirmed change may be spent, and the
    // outputs it spends are spendable by the wallet, not merely watched. The last three cases use
    // one transaction and change one condition at a time.
    const Case cases[] = {
        {"confirmed", split.GetHash(), false, false, true},
        {"in neither chain nor pool", outside.GetHash(), true, false, false},
        {"pool, from a stranger", fromStranger.GetHash(), true, false, false},
        {"pool, from me", fromMe.GetHash(), true, false, true},
        {"pool, from me, zero-conf change off", fromMe.GetHash(), false, false, false},
        {"pool, from me, parent watched", fromMe.GetHash(), true, true, false},
    };
    for (const Case& c : cases) {
        bSpendZeroConfChange = c.fSpendZeroConf;
        LOCK2(cs_main, wallet->cs_wallet);
        if (c.fWatchParents) wallet->CBasicKeyStore::AddWatchOnly(node.scriptPayee);
        // Whether a transaction is from the wallet follows from its cached debit, so the cache of
        // the case before must go first.
        wallet->MarkDirty();
        EXPECT_EQ(Wtx(c.hash).IsTrusted(), c.fTrusted) << c.name;
        // Done after each case, so that a watched script does not reach into the next one.
        wallet->CBasicKeyStore::RemoveWatchOnly(node.scriptPayee);
    }
}

TEST_F(WalletTxTest, RequestCounts)
{
    node.Extend(17);
    const CTransaction coinbase = CoinbaseAt(1);
    const CTransaction tx = Pay(TestChainNode::CoinsOf(coinbase), {CTxOut(coinbase.vout[0].nValue, node.scriptPayee)});
    ASSERT_TRUE(AcceptToPool(tx));
    const uint256 txid = tx.GetHash();

    // With no entry for the transaction and no block, there is nothing to count.
    EXPECT_EQ(Wtx(txid).GetRequestCount(), -1) << "never committed";
    EXPECT_EQ(CoinbaseWtx(1).GetRequestCount(), -1) << "a coinbase of a block not produced here";
    {
        LOCK(wallet->cs_wallet);
        // An entry of zero is what a commit leaves behind; the test writes it directly.
        wallet->mapRequestCounts[txid] = 0;
    }
    EXPECT_EQ(Wtx(txid).GetRequestCount(), 0) << "just committed";
    // Raises the count of an entry that is already there, from 0 to 1.
    wallet->OnInventory(txid);
    EXPECT_EQ(Wtx(txid).GetRequestCount(), 1) << "asked for once";
    {
        LOCK(wallet->cs_wallet);
        // Back to zero, as the block is consulted only while the transaction's own count is 0. The
        // answers below would otherwise be its own.
        wallet->mapRequestCounts[txid] = 0;
    }
    const CBlock block = node.Extend(1, {tx});
    // The block has no entry of its own, so its place in the chain counts as one request: someone
    // must have passed it on.
    EXPECT_EQ(Wtx(txid).GetRequestCount(), 1) << "in a block nobody asked for";
    {
        LOCK(wallet->cs_wallet);
        // Once the block has an entry, its count is taken instead of that assumed 1.
        wallet->mapRequestCounts[block.GetHash()] = 4;
    }
    EXPECT_EQ(Wtx(txid).GetRequestCount(), 4) << "in a block asked for four times";
    // A coinbase is not relayed by itself, so only its block's count matters. This is also why
    // block 1's coinbase gave -1 above.
    EXPECT_EQ(Wtx(block.vtx[0].GetHash()).GetRequestCount(), 4) << "the coinbase of that block";
}

TEST_F(WalletTxTest, SentAndReceivedLists)
{
    node.Extend(17);
    const CTransaction coinbase = CoinbaseAt(1);
    const CAmount nValue = coinbase.vout[0].nValue;
    const CScript scriptStranger = PayToKeyHashScript(keyStranger.GetPubKey());
    const CTransaction tx = Pay(TestChainNode::CoinsOf(coinbase),
                                {CTxOut(COIN, scriptStranger), CTxOut(nValue - COIN - 5000, node.scriptPayee)});
    ASSERT_TRUE(AcceptToPool(tx));

    std::list<CTxOutputEntry> listReceived;
    std::list<CTxOutputEntry> listSent;
    CAmount nFee;
    std::string strSentAccount;
    LOCK2(cs_main, wallet->cs_wallet);
    const CWalletTx& wtx = Wtx(tx.GetHash());
    // The unlabelled wallet output is change: in neither list.
    wtx.GetAmounts(listReceived, listSent, nFee, strSentAccount, MINE_SPENDABLE);
    // The fee is the debit less the value of all outputs: nValue - (COIN + nValue - COIN - 5000) =
    // 5000.
    EXPECT_EQ(nFee, 5000);
    ASSERT_EQ(listSent.size(), 1u);
    EXPECT_EQ(listSent.front().amount, COIN);
    EXPECT_EQ(listSent.front().vout, 0);
    EXPECT_TRUE(listSent.front().destination == CTxDestination(keyStranger.GetPubKey().GetID()));
    EXPECT_TRUE(listReceived.empty());

    // A labelled one is a payment to itself: sent and received.
    wallet->mapAddressBook[key.GetPubKey().GetID()].name = "savings";
    // The label turns the output from change into a payment, so amounts cached before it must be
    // dropped.
    wallet->MarkDirty();
    wtx.GetAmounts(listReceived, listSent, nFee, strSentAccount, MINE_SPENDABLE);
    // Two and not three: the lists are emptied at the start of the call, so the entry of the first
    // call does not remain.
    EXPECT_EQ(listSent.size(), 2u);
    ASSERT_EQ(listReceived.size(), 1u);
    EXPECT_EQ(listReceived.front().vout, 1);

    CAmount nReceived, nSent;
    wtx.SplitAmountsByAccount("savings", nReceived, nSent, nFee, MINE_SPENDABLE);
    // The received amount goes to the label of the receiving address. What was sent and the fee go
    // to the account that paid, here the unnamed one, so they are 0 under this label.
    EXPECT_EQ(nReceived, nValue - COIN - 5000);
    EXPECT_EQ(nSent, 0);
    EXPECT_EQ(nFee, 0);
    wtx.SplitAmountsByAccount("", nReceived, nSent, nFee, MINE_SPENDABLE);
    EXPECT_EQ(nReceived, 0);
    // Both outputs count as sent, COIN + (nValue - COIN - 5000), which is everything but the fee.
    EXPECT_EQ(nSent, nValue - 5000);
    EXPECT_EQ(nFee, 5000);
    // A reward the wallet received: received only, under the label.
    const uint256 hashReward = LinkToBlock(RewardTx(false, 3 * COIN, node.scriptPayee, 1), 17);
    Wtx(hashReward).SplitAmountsByAccount("savings", nReceived, nSent, nFee, MINE_SPENDABLE);
    EXPECT_EQ(nReceived, 3 * COIN);
    EXPECT_EQ(nSent, 0);
}

TEST(MinimumFeeTest, Table)
{
    // The settings are global and no fixture restores them, so they are saved here and put back at
    // the end. The loop uses only EXPECT, so a failed case does not skip that.
    const CFeeRate payTxFeeSaved = payTxFee, minRelaySaved = minRelayFeeRate;
    const CAmount maxTxFeeSaved = maxTxFee;
    struct Case {
        const char* name;
        CAmount nPayPerK;
        CAmount nRelayPerK;
        CAmount nMax;
        unsigned int nBytes;
        CAmount nExpected;
    };
    // A rate of 0 means that the user has set none. 250 bytes at a relay rate of 30000 cost 7500,
    // more than the wallet's own 2500, and a maximum of 5000 cuts that down. A user rate of 20000
    // gives 5000 for 250 bytes, which is raised to the fee of a full kilobyte, 20000; for 2000
    // bytes the rate alone gives 40000.
    const Case cases[] = {
        {"wallet minimum", 0, 1000, COIN, 250, 2500},
        {"raised to the relay minimum", 0, 30000, COIN, 250, 7500},
        {"capped", 0, 30000, 5000, 250, 5000},
        {"user rate, at least its kilobyte fee", 20000, 1000, COIN, 250, 20000},
        {"user rate above a kilobyte", 20000, 1000, COIN, 2000, 40000},
    };
    // An empty pool has no history to estimate a fee from, so the fixed minimums decide.
    CTxMemPool pool(CFeeRate(1000));
    for (const Case& c : cases) {
        payTxFee = CFeeRate(c.nPayPerK);
        minRelayFeeRate = CFeeRate(c.nRelayPerK);
        maxTxFee = c.nMax;
        EXPECT_EQ(ComputeMinimumFee(c.nBytes, 1, pool), c.nExpected) << c.name;
    }
    payTxFee = payTxFeeSaved;
    minRelayFeeRate = minRelaySaved;
    maxTxFee = maxTxFeeSaved;
}

// The send page and "settxfee" change the fee settings on their threads while
// the wallet reckons fees on others: every reading sees one whole setting (a
// race here is what the thread sanitizer build reports).
TEST(MinimumFeeTest, SettingsChangedWhileReckoning)
{
    // Checked when compiling: on a platform where the fee rate does not fit a lock-free atomic the
    // build stops here.
    static_assert(decltype(payTxFee)::is_always_lock_free, "the user fee rate is read without a lock");
    const CFeeRate payTxFeeSaved = payTxFee, minRelaySaved = minRelayFeeRate;
    const int nTargetSaved = nTxConfirmTarget;
    const bool fAtLeastSaved = fPayAtLeastCustomFee, fFreeSaved = fSendFreeTransactions;
    // 250 bytes at this relay rate cost only 250, so the relay minimum never decides the fee in
    // the loop.
    minRelayFeeRate = CFeeRate(1000);
    // Set before the writer starts, so that the first readings already find one of the two rates.
    payTxFee = CFeeRate(20000);
    CTxMemPool pool(CFeeRate(1000));
    std::atomic<bool> fStop{false};
    std::thread writer([&fStop] {
        // The rate changes every round and the kilobyte flag on every third, so the reader meets
        // both rates with the flag on and off.
        for (int i = 0; !fStop; i++) {
            payTxFee = CFeeRate(i % 2 ? 20000 : 40000);
            fPayAtLeastCustomFee = i % 3 != 0;
            fSendFreeTransactions = i % 2 == 0;
            nTxConfirmTarget = 1 + i % 25;
        }
    });
    // Wrong fees are counted and checked only after the join. A failed ASSERT inside the loop
    // would return while the writer still runs, and destroying a thread that was not joined ends
    // the program.
    int nOdd = 0;
    for (int i = 0; i < 20000; i++) {
        // 250 bytes: 5000 or 10000 by rate, 20000 or 40000 when the rate
        // pays at least its kilobyte fee.
        const CAmount nFee = ComputeMinimumFee(250, nTxConfirmTarget, pool);
        if (nFee != 5000 && nFee != 10000 && nFee != 20000 && nFee != 40000) nOdd++;
    }
    // The writer must have ended before the settings are restored, or it would overwrite them
    // again.
    fStop = true;
    writer.join();
    EXPECT_EQ(nOdd, 0);
    payTxFee = payTxFeeSaved;
    minRelayFeeRate = minRelaySaved;
    nTxConfirmTarget = nTargetSaved;
    fPayAtLeastCustomFee = fAtLeastSaved;
    fSendFreeTransactions = fFreeSaved;
}
