// Tests of block assembly: the proof-of-work and proof-of-stake templates,
// the priority and fee ordering with its size areas, transactions waiting on
// pool parents, the size and signature-operation limits, the extra nonce,
// and the helpers of the selection heap.
#include "chain/miner.h"

#include "chain/blockcheck.h"
#include "chain/blockfiles.h"
#include "chain/blockreward.h"
#include "chain/kernel.h"
#include "chain/main.h"
#include "chain/masternodeinterface.h"
#include "chain/txcheck.h"
#include "chain/txmempool.h"
#include "consensus/chainparams.h"
#include "consensus/coins.h"
#include "consensus/pow.h"
#include "script/sign.h"
#include "test/util/block_fixtures.h"
#include "test/util/chain_setup.h"
#include "test/util/chainstate_setup.h"
#include "test/util/coins_memory_view.h"
#include "test/util/script_keys.h"
#include "test/util/test_wallet.h"
#include "util/adjustedtime.h"
#include "util/bignum.h"
#include "util/util.h"
#include "util/utilmoneystr.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"
#include "util/version.h"

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// An output the tests spend, with its value.
struct Coin {
    COutPoint out;
    CAmount nValue;
};

class MinerTest : public ChainStateTest
{
protected:
    static const int TIP_HEIGHT = 100;

    CKey key = FixedKey(7);
    CScript scriptFunding = PayToKeyHashScript(key.GetPubKey());
    CScript scriptMiner = CScript() << PubKeyBytes(FixedKey(8).GetPubKey()) << OP_CHECKSIG;
    CCoinsViewMemory base;
    uint64_t nNextFunding = 1;

    MinerTest()
    {
        const uint32_t nTimeStart = static_cast<uint32_t>(GetTime()) - 60 * (TIP_HEIGHT + 1);
        CBlockIndex* pprev = nullptr;
        for (int h = 0; h <= TIP_HEIGHT; h++) {
            CBlockIndex* pindex = InsertBlockIndex(uint256(0xc4a1000 + h));
            pindex->pprev = pprev;
            pindex->nHeight = h;
            pindex->nTime = nTimeStart + 60 * h;
            pindex->nBits = Params().ProofOfWorkLimit().GetCompact();
            pindex->BuildSkip();
            pindex->nChainWork = (pprev ? pprev->nChainWork : uint256()) + GetBlockWork(*pindex);
            pprev = pindex;
        }
        chainActive.SetTip(pprev);
        pcoinsTip = new CCoinsViewCache(&base);
        pcoinsTip->SetBestBlockHash(pprev->GetBlockHash());
    }
    ~MinerTest() override
    {
        mempool.RemoveAll();
        mempool.mapPrioritisation.clear();
        delete pcoinsTip;
        pcoinsTip = nullptr;
    }

    // A confirmed output of nValue at nHeight paying to key.
    Coin Fund(CAmount nValue, int nHeight)
    {
        const uint256 txid(0xf0000 + nNextFunding++);
        CCoinsModifier coins = pcoinsTip->ModifyCoins(txid);
        coins->nHeight = nHeight;
        coins->nVersion = 1;
        coins->vout.assign(1, CTxOut(nValue, scriptFunding));
        return Coin{COutPoint(txid, 0), nValue};
    }

    // Spends the coins to nOutputs outputs paying to key, leaving nFee.
    CTransaction Spend(const std::vector<Coin>& vCoins, CAmount nFee, int nOutputs = 1)
    {
        CMutableTransaction mtx;
        CAmount nIn = 0;
        for (const Coin& coin : vCoins) {
            mtx.vin.emplace_back(coin.out);
            nIn += coin.nValue;
        }
        for (int i = 0; i < nOutputs; i++)
            mtx.vout.emplace_back((nIn - nFee) / nOutputs, scriptFunding);
        mtx.vout[0].nValue += (nIn - nFee) % nOutputs;
        for (unsigned int i = 0; i < mtx.vin.size(); i++) {
            const std::vector<unsigned char> vchSig =
                SignInput(key, scriptFunding, CTransaction(mtx), i, HASHTYPE_ALL);
            mtx.vin[i].scriptSig = CScript() << vchSig << PubKeyBytes(key.GetPubKey());
        }
        return CTransaction(mtx);
    }

    static Coin Out(const CTransaction& tx, uint32_t n) { return Coin{COutPoint(tx.GetHash(), n), tx.vout[n].nValue}; }

    static void ToPool(const CTransaction& tx)
    {
        mempool.AddEntry(tx.GetHash(), CTxPoolEntry(tx, 0, GetTime(), 0, TIP_HEIGHT));
    }

    static unsigned int Size(const CTransaction& tx)
    {
        return static_cast<unsigned int>(GetSerializeSize(tx, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION));
    }

    std::unique_ptr<CBlockTemplate> Assemble() { return CreateNewBlock(scriptMiner, nullptr, false); }

    // The pool transactions of a template, in block order.
    static std::vector<uint256> Selected(const CBlockTemplate& tmpl)
    {
        std::vector<uint256> v;
        for (size_t i = 1; i < tmpl.block.vtx.size(); i++)
            v.push_back(tmpl.block.vtx[i].GetHash());
        return v;
    }
};

} // namespace

TEST_F(MinerTest, ProofOfWorkTemplate)
{
    const CTransaction a = Spend({Fund(10 * COIN, 50)}, 30000);
    const CTransaction b = Spend({Fund(10 * COIN, 60)}, 40000);
    ToPool(a);
    ToPool(b);

    const std::unique_ptr<CBlockTemplate> tmpl = Assemble();
    ASSERT_TRUE(tmpl);
    const CBlock& block = tmpl->block;
    const CBlockIndex* pindexTip = chainActive.Tip();
    EXPECT_EQ(block.nVersion, 4);
    EXPECT_EQ(block.hashPrevBlock, pindexTip->GetBlockHash());
    EXPECT_EQ(block.nBits, GetNextTargetBits(pindexTip, &block));
    EXPECT_EQ(block.nNonce, 0u);
    EXPECT_GE(static_cast<int64_t>(block.nTime), pindexTip->GetMedianTimePast() + 1);
    EXPECT_GE(static_cast<int64_t>(block.nTime), GetNetworkAdjustedTime() - 5);
    EXPECT_TRUE(block.vchBlockSig.empty());
    EXPECT_TRUE(block.payee.empty());

    // One output paying the reward of the tip's height; no masternode is
    // known, so no payee output. The input script waits for the extra nonce.
    ASSERT_EQ(block.vtx.size(), 3u);
    const CTransaction& coinbase = block.vtx[0];
    EXPECT_TRUE(coinbase.IsCoinBase());
    EXPECT_TRUE(coinbase.vin[0].scriptSig.empty());
    ASSERT_EQ(coinbase.vout.size(), 1u);
    EXPECT_EQ(coinbase.vout[0].nValue, GetBlockReward(TIP_HEIGHT));
    EXPECT_EQ(coinbase.vout[0].scriptPubKey, scriptMiner);

    // Both are above the free threshold; the older coin ranks first.
    EXPECT_EQ(tmpl->vFees, (std::vector<CAmount>{-70000, 30000, 40000}));
    EXPECT_EQ(tmpl->vSigOps, (std::vector<int64_t>{1, 1, 1}));
    EXPECT_EQ(nLastTemplateTxCount.load(), 2u);
    EXPECT_EQ(nLastTemplateSize.load(), 1000u + Size(a) + Size(b));
    EXPECT_TRUE(LogHas("CreateNewBlock(): total size " + std::to_string(1000u + Size(a) + Size(b)) + "\n"));
}

TEST_F(MinerTest, OrderByPriorityThenFee)
{
    // Priorities from the value and age of the coins spent: e and a to c
    // are above the free threshold, d is not; fee rates rise from e (none)
    // to d.
    const CTransaction e = Spend({Fund(2000 * COIN, 1)}, 0);
    const CTransaction a = Spend({Fund(1000 * COIN, 1)}, 10000);
    const CTransaction b = Spend({Fund(500 * COIN, 1)}, 20000);
    const CTransaction c = Spend({Fund(1 * COIN, 99)}, 30000);
    const CTransaction d = Spend({Fund(COIN / 10, 100)}, 60000);
    for (const CTransaction* ptx : {&e, &a, &b, &c, &d})
        ToPool(*ptx);
    ASSERT_FALSE(IsFreeByPriority(c.ComputePriorityFromInputs(1.0 * COIN * 2, Size(c))));

    const std::string strUpToB = std::to_string(1000 + Size(e) + Size(a) + Size(b) / 2);
    const struct {
        const char* pszName;
        std::map<std::string, std::string> options;
        std::vector<uint256> expected;
    } cases[] = {
        // The first transaction below the threshold switches to fee order
        // and is itself taken before the higher fee rate of d.
        {"priority area", {}, {e.GetHash(), a.GetHash(), b.GetHash(), c.GetHash(), d.GetHash()}},
        // The area ends with b: b still enters, then fee order.
        {"area ends inside b", {{"-blockprioritysize", strUpToB}},
         {e.GetHash(), a.GetHash(), b.GetHash(), d.GetHash(), c.GetHash()}},
        // Fee order from the start leaves out e, which pays less than the
        // relay minimum, even though the block is nearly empty.
        {"no priority area", {{"-blockprioritysize", "0"}}, {d.GetHash(), c.GetHash(), b.GetHash(), a.GetHash()}},
        // Below the minimum size free transactions fill the block.
        {"minimum size", {{"-blockprioritysize", "0"}, {"-blockminsize", "20000"}},
         {d.GetHash(), c.GetHash(), b.GetHash(), a.GetHash(), e.GetHash()}},
    };
    for (const auto& c : cases) {
        mapOptions.erase("-blockprioritysize");
        mapOptions.erase("-blockminsize");
        for (const auto& option : c.options)
            mapOptions[option.first] = option.second;
        const std::unique_ptr<CBlockTemplate> tmpl = Assemble();
        ASSERT_TRUE(tmpl);
        EXPECT_EQ(Selected(*tmpl), c.expected) << c.pszName;
    }
}

TEST_F(MinerTest, PrioritisationDeltasLetFreeTransactionsIn)
{
    mapOptions["-blockprioritysize"] = "0";
    const CTransaction free1 = Spend({Fund(COIN, 100)}, 0);
    const CTransaction paying = Spend({Fund(COIN, 100)}, 50000);
    ToPool(free1);
    ToPool(paying);
    ASSERT_EQ(Selected(*Assemble()), std::vector<uint256>{paying.GetHash()});

    // A fee bonus ranks it by the bonus, but the recorded fee is the real one.
    mempool.PrioritiseTransaction(free1.GetHash(), free1.GetHash().ToString(), 0, 100000);
    const std::unique_ptr<CBlockTemplate> tmpl = Assemble();
    EXPECT_EQ(Selected(*tmpl), (std::vector<uint256>{free1.GetHash(), paying.GetHash()}));
    EXPECT_EQ(tmpl->vFees[1], 0);
}

TEST_F(MinerTest, ChildrenWaitForTheirPoolParents)
{
    mapOptions["-blockprioritysize"] = "0";
    const CTransaction x = Spend({Fund(10 * COIN, 90)}, 50000);
    const CTransaction p1 = Spend({Fund(10 * COIN, 90)}, 20000, 2);
    const CTransaction p2 = Spend({Fund(10 * COIN, 90)}, 0, 2); // below the relay fee: left out
    const CTransaction c1 = Spend({Out(p1, 0)}, 80000);
    const CTransaction c2 = Spend({Out(p2, 0)}, 90000);
    const CTransaction c3 = Spend({Out(p1, 1), Out(p2, 1)}, 90000);
    const CTransaction g = Spend({Out(c1, 0)}, 30000);
    const CTransaction orphan = Spend({Coin{COutPoint(uint256(0xdead), 0), 10 * COIN}}, 100000);
    for (const CTransaction* ptx : {&x, &p1, &p2, &c1, &c2, &c3, &g, &orphan})
        ToPool(*ptx);

    // c1 pays the most but enters after its parent; its child g after it.
    const std::unique_ptr<CBlockTemplate> tmpl = Assemble();
    ASSERT_TRUE(tmpl);
    EXPECT_EQ(Selected(*tmpl), (std::vector<uint256>{x.GetHash(), p1.GetHash(), c1.GetHash(), g.GetHash()}));
    EXPECT_EQ(tmpl->vFees, (std::vector<CAmount>{-180000, 50000, 20000, 80000, 30000}));
    EXPECT_TRUE(LogHas("ERROR: mempool transaction missing input\n"));
}

TEST_F(MinerTest, SizeAndSignatureOperationLimits)
{
    mapOptions["-blockprioritysize"] = "0";
    // The big transaction pays the highest rate; the small one comes after.
    const CTransaction big = Spend({Fund(10 * COIN, 90)}, 400000, 40);
    const CTransaction small = Spend({Fund(10 * COIN, 90)}, 20000);
    ToPool(big);
    ToPool(small);
    const std::string strJustBig = std::to_string(1000 + Size(big));
    const std::string strAboveBig = std::to_string(1000 + Size(big) + 1);
    const std::string strBoth = std::to_string(1000 + Size(big) + Size(small) + 1);

    const struct {
        std::string strMaxSize;
        std::vector<uint256> expected;
    } cases[] = {
        // Reaching the maximum exactly is too much; what fits behind enters.
        {strJustBig, {small.GetHash()}},
        {strAboveBig, {big.GetHash()}},
        {strBoth, {big.GetHash(), small.GetHash()}},
        // Below the floor of 1000 nothing fits; a negative value reads as a
        // huge unsigned one and is cut to the largest block.
        {"500", {}},
        {"-1", {big.GetHash(), small.GetHash()}},
    };
    for (const auto& c : cases) {
        mapOptions["-blockmaxsize"] = c.strMaxSize;
        EXPECT_EQ(Selected(*Assemble()), c.expected) << c.strMaxSize;
    }
    mapOptions.erase("-blockmaxsize");
    mempool.RemoveAll();

    // 20000 legacy signature operations each: with the coinbase's 100 only
    // one fits below the block limit.
    CMutableTransaction mtx(Spend({Fund(10 * COIN, 90)}, 30000));
    CMutableTransaction mtx2(Spend({Fund(10 * COIN, 90)}, 20000));
    for (CMutableTransaction* pmtx : {&mtx, &mtx2}) {
        CScript& script = pmtx->vout[0].scriptPubKey;
        script.clear();
        for (int i = 0; i < 1000; i++)
            script << OP_CHECKMULTISIG;
        script << OP_1;
    }
    // Signed again after the edit.
    std::vector<CTransaction> vHeavy;
    for (CMutableTransaction* pmtx : {&mtx, &mtx2}) {
        const std::vector<unsigned char> vchSig = SignInput(key, scriptFunding, CTransaction(*pmtx), 0, HASHTYPE_ALL);
        pmtx->vin[0].scriptSig = CScript() << vchSig << PubKeyBytes(key.GetPubKey());
        vHeavy.emplace_back(*pmtx);
        ASSERT_EQ(CountLegacySigOps(vHeavy.back()), 20000u);
        ToPool(vHeavy.back());
    }
    const std::unique_ptr<CBlockTemplate> tmpl = Assemble();
    EXPECT_EQ(Selected(*tmpl), std::vector<uint256>{vHeavy[0].GetHash()});
}

TEST_F(MinerTest, IncrementExtraNonceCountsPerPreviousBlock)
{
    std::unique_ptr<CBlockTemplate> tmpl = Assemble();
    ASSERT_TRUE(tmpl);
    CBlock& block = tmpl->block;
    CBlockIndex indexPrev;
    indexPrev.nHeight = 100;
    block.hashPrevBlock = uint256(0x5eed1);

    unsigned int nExtraNonce = 0;
    IncrementExtraNonce(&block, &indexPrev, nExtraNonce);
    EXPECT_EQ(nExtraNonce, 1u);
    // The push of height 101, then the extra nonce 1 as a data push.
    EXPECT_EQ(BytesToHex(block.vtx[0].vin[0].scriptSig), "01650101");
    EXPECT_EQ(block.hashMerkleRoot, block.ComputeMerkleTree());
    const uint256 hashMerkleFirst = block.hashMerkleRoot;

    IncrementExtraNonce(&block, &indexPrev, nExtraNonce);
    EXPECT_EQ(nExtraNonce, 2u);
    EXPECT_EQ(BytesToHex(block.vtx[0].vin[0].scriptSig), "01650102");
    EXPECT_NE(block.hashMerkleRoot, hashMerkleFirst);
    EXPECT_EQ(block.hashMerkleRoot, block.ComputeMerkleTree());

    // A new previous block starts the count again.
    block.hashPrevBlock = uint256(0x5eed2);
    indexPrev.nHeight = 16;
    IncrementExtraNonce(&block, &indexPrev, nExtraNonce);
    EXPECT_EQ(nExtraNonce, 1u);
    EXPECT_EQ(BytesToHex(block.vtx[0].vin[0].scriptSig), "0111" "0101"); // 17 is a data push
}

TEST_F(MinerTest, ProofOfStakeTemplateCarriesTheCoinstake)
{
    const CTransaction pooled = Spend({Fund(10 * COIN, 90)}, 30000);
    ToPool(pooled);
    CTestWallet wallet;
    const CTransaction coinstake = MakeCoinstake(uint256(0x57a4e), 1, scriptMiner);
    const unsigned int nStakeTime = static_cast<unsigned int>(GetNetworkAdjustedTime()) - 3;
    unsigned int nBitsAsked = 0;
    bool fFind = true;
    wallet.stakeSearch = [&](unsigned int nBits, CMutableTransaction& txNew, unsigned int& nTxNewTime) {
        nBitsAsked = nBits;
        if (!fFind) return false;
        txNew = CMutableTransaction(coinstake);
        nTxNewTime = nStakeTime;
        return true;
    };

    nLastStakeSearchTime = GetNetworkAdjustedTime() - 40;
    const std::unique_ptr<CBlockTemplate> tmpl = CreateNewBlock(scriptMiner, &wallet, true);
    ASSERT_TRUE(tmpl);
    const CBlock& block = tmpl->block;
    EXPECT_EQ(nBitsAsked, GetNextTargetBits(chainActive.Tip(), &block));
    EXPECT_EQ(block.nTime, nStakeTime);
    EXPECT_EQ(block.nBits, GetNextTargetBits(chainActive.Tip(), &block));
    ASSERT_EQ(block.vtx.size(), 3u);
    EXPECT_TRUE(block.IsProofOfStake());
    // The coinbase: the height and OP_0, one empty output.
    EXPECT_EQ(BytesToHex(block.vtx[0].vin[0].scriptSig), "016500");
    ASSERT_EQ(block.vtx[0].vout.size(), 1u);
    EXPECT_TRUE(block.vtx[0].vout[0].IsEmpty());
    EXPECT_EQ(block.vtx[1], coinstake);
    EXPECT_EQ(block.vtx[2], pooled);
    // No entry for the coinstake.
    EXPECT_EQ(tmpl->vFees, (std::vector<CAmount>{-1, 30000}));
    EXPECT_EQ(tmpl->vSigOps, (std::vector<int64_t>{0, 1}));
    ASSERT_EQ(wallet.vSearchIntervals.size(), 1u);
    EXPECT_GE(wallet.vSearchIntervals[0], 40);
    EXPECT_EQ(nLastStakeSearchInterval.load(), wallet.vSearchIntervals[0]);

    // Nothing found: no template, but the window still moves on.
    fFind = false;
    const int64_t nWindowEnd = nLastStakeSearchTime;
    EXPECT_FALSE(CreateNewBlock(scriptMiner, &wallet, true));
    ASSERT_EQ(wallet.vSearchIntervals.size(), 2u);
    EXPECT_GE(nLastStakeSearchTime.load(), nWindowEnd);
    EXPECT_EQ(nLastStakeSearchInterval.load(), wallet.vSearchIntervals[1]);

    // A clock behind the last window: no search at all.
    fFind = true;
    nLastStakeSearchTime = GetNetworkAdjustedTime() + 3600;
    EXPECT_FALSE(CreateNewBlock(scriptMiner, &wallet, true));
    EXPECT_EQ(wallet.vSearchIntervals.size(), 2u);
    nLastStakeSearchTime = 0;
}

// A block that arrives while the wallet searches (it waits for the clock
// when the tip is ahead of it) may change the target: a stake found against
// the old tip's target is dropped unless the new tip asks the same, where it
// was built on the new tip and refused by the node itself.
TEST_F(MinerTest, StakeFoundForAnotherTipIsDroppedWhenTheTargetMoved)
{
    CTestWallet wallet;
    const CTransaction coinstake = MakeCoinstake(uint256(0x57a4f), 1, scriptMiner);
    CBlockIndex* pindexOld = chainActive.Tip();
    const struct {
        const char* pszName;
        bool fTipMoves;
        uint32_t nSpacing; // of the new tip after the old
        bool fKept;
    } cases[] = {
        {"tip unchanged", false, 0, true},
        {"new tip, same target", true, 60, true},
        {"new tip, other target", true, 1, false},
    };
    uint64_t nHash = 0xc4a2000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        chainActive.SetTip(pindexOld);
        CBlockIndex* pindexNew = InsertBlockIndex(uint256(nHash++));
        pindexNew->pprev = pindexOld;
        pindexNew->nHeight = pindexOld->nHeight + 1;
        pindexNew->nTime = pindexOld->nTime + c.nSpacing;
        pindexNew->nBits = pindexOld->nBits;
        pindexNew->BuildSkip();
        pindexNew->nChainWork = pindexOld->nChainWork + GetBlockWork(*pindexNew);
        if (c.fTipMoves)
            ASSERT_EQ(GetNextTargetBits(pindexNew, nullptr) == GetNextTargetBits(pindexOld, nullptr), c.fKept);
        wallet.stakeSearch = [&](unsigned int, CMutableTransaction& txNew, unsigned int& nTxNewTime) {
            if (c.fTipMoves) {
                LOCK(cs_main);
                chainActive.SetTip(pindexNew);
            }
            txNew = CMutableTransaction(coinstake);
            nTxNewTime = static_cast<unsigned int>(GetNetworkAdjustedTime());
            return true;
        };
        nLastStakeSearchTime = GetNetworkAdjustedTime() - 40;
        const std::unique_ptr<CBlockTemplate> tmpl = CreateNewBlock(scriptMiner, &wallet, true);
        ASSERT_EQ(static_cast<bool>(tmpl), c.fKept);
        if (tmpl) {
            EXPECT_EQ(tmpl->block.hashPrevBlock, chainActive.Tip()->GetBlockHash());
            EXPECT_EQ(tmpl->block.nBits, GetNextTargetBits(chainActive.Tip(), &tmpl->block));
        }
    }
    EXPECT_TRUE(LogHas("CreateNewBlock(): the tip moved during the stake search, stake dropped\n"));
    chainActive.SetTip(pindexOld);
    nLastStakeSearchTime = 0;
}

TEST_F(MinerTest, CreateNewBlockForWalletPaysAReservedKey)
{
    CTestWallet wallet;
    {
        CReserveKey reservekey(&wallet);
        EXPECT_FALSE(CreateNewBlockForWallet(reservekey, &wallet, false)); // empty pool
    }
    const CKey keyPool = FixedKey(9);
    wallet.AddPoolKey(keyPool);
    {
        CReserveKey reservekey(&wallet);
        const std::unique_ptr<CBlockTemplate> tmpl = CreateNewBlockForWallet(reservekey, &wallet, false);
        ASSERT_TRUE(tmpl);
        EXPECT_EQ(tmpl->block.vtx[0].vout[0].scriptPubKey,
                  CScript() << PubKeyBytes(keyPool.GetPubKey()) << OP_CHECKSIG);
        // The same key again while it is reserved.
        EXPECT_EQ(CreateNewBlockForWallet(reservekey, &wallet, false)->block.vtx[0].vout[0].scriptPubKey,
                  tmpl->block.vtx[0].vout[0].scriptPubKey);
    }
    // Not committed: back in the pool.
    EXPECT_EQ(wallet.vReturned, std::vector<int64_t>{1});
    EXPECT_TRUE(wallet.vRemoved.empty());
}

// The payee is asked with cs_main held but not the pool's lock: the
// masternode layer takes its manager's lock before the pool's.
TEST_F(MinerTest, PayeeIsAskedOutsideThePoolLock)
{
    struct CPayeeRecorder : CMasternodeInterface {
        CScript scriptPayee;
        int nCalls = 0;
        bool fMainHeld = false, fPoolHeld = true;
        void FillBlockPayee(CMutableTransaction& txNew, CAmount, bool) override
        {
            nCalls++;
            fMainHeld = cs_main.HeldByCurrentThread();
            fPoolHeld = mempool.cs.HeldByCurrentThread();
            txNew.vout.emplace_back(COIN, scriptPayee);
            txNew.vout[0].nValue -= COIN;
        }
    } payee;
    payee.scriptPayee = scriptFunding;
    const CTransaction tx = Spend({Fund(10 * COIN, 50)}, 30000);
    ToPool(tx);

    RegisterMasternodeInterface(&payee);
    const std::unique_ptr<CBlockTemplate> tmpl = Assemble();
    RegisterMasternodeInterface(nullptr);
    ASSERT_TRUE(tmpl);
    EXPECT_EQ(payee.nCalls, 1);
    EXPECT_TRUE(payee.fMainHeld);
    EXPECT_FALSE(payee.fPoolHeld);
    EXPECT_EQ(tmpl->block.payee, scriptFunding);
    EXPECT_EQ(Selected(*tmpl), std::vector<uint256>{tx.GetHash()});
}

TEST(BlockPriorityOrderTest, OrdersByTheSelectedKeyFirst)
{
    const CTransaction tx;
    const CTxPriorityEntry highPrio(2e9, CFeeRate(1000), &tx);
    const CTxPriorityEntry highFee(1e9, CFeeRate(5000), &tx);
    const CTxPriorityEntry samePrioLowFee(2e9, CFeeRate(500), &tx);
    const BlockPriorityOrder byPriority(false), byFee(true);
    EXPECT_TRUE(byPriority(highFee, highPrio));
    EXPECT_TRUE(byFee(highPrio, highFee));
    EXPECT_TRUE(byPriority(samePrioLowFee, highPrio)); // tie broken by fee
    EXPECT_TRUE(byFee(samePrioLowFee, highPrio));
    // Equal in both keys: neither ranks below the other, in either order.
    const CTxPriorityEntry twin(2e9, CFeeRate(1000), &tx);
    for (const BlockPriorityOrder& order : {byPriority, byFee}) {
        EXPECT_FALSE(order(twin, highPrio));
        EXPECT_FALSE(order(highPrio, twin));
    }
}

TEST(BigNumTest, VectorCopiesAreDeep)
{
    std::vector<CBigNum> v;
    for (uint64_t n = 0; n < 40; n++)
        v.emplace_back(n * 1000003);
    std::vector<CBigNum> copy = v;
    for (uint64_t n = 0; n < 40; n++) {
        EXPECT_EQ(v[n].GetUint64(), n * 1000003);
        EXPECT_EQ(copy[n], v[n]);
        EXPECT_NE(copy[n].get(), v[n].get());
    }
    BN_add_word(copy[3].get(), 1);
    EXPECT_EQ(v[3].GetUint64(), 3u * 1000003);
    EXPECT_EQ(copy[3].GetUint64(), 3u * 1000003 + 1);
}

namespace {

// Counts the occurrences of a text in the debug log.
size_t CountInLog(const std::string& strLog, const std::string& strText)
{
    size_t n = 0;
    for (size_t pos = strLog.find(strText); pos != std::string::npos; pos = strLog.find(strText, pos + 1))
        n++;
    return n;
}

// Waits up to nSeconds for pred; true when it held.
template <typename Pred> bool WaitFor(Pred pred, int nSeconds = 30)
{
    for (int i = 0; i < nSeconds * 100; i++) {
        if (pred()) return true;
        SleepMilliseconds(10);
    }
    return pred();
}

class MinerThreadsTest : public ChainStateTest
{
protected:
    ~MinerThreadsTest() override { StartMiningThreads(false, nullptr, 0); }
    size_t Count(const std::string& strText) const { return CountInLog(dataDir.ReadDebugLog(), strText); }
};

} // namespace

TEST_F(MinerThreadsTest, ThreadCountsAndStopWaitsForEveryThread)
{
    const int nHardware = static_cast<int>(boost::thread::hardware_concurrency());
    const struct {
        CBaseChainParams::Network network;
        bool fGenerate;
        int nThreads;
        int nExpected;
    } cases[] = {
        {CBaseChainParams::UNITTEST, true, -1, nHardware}, // no network default: every hardware thread
        {CBaseChainParams::REGTEST, true, -1, 1},          // the network's default
        {CBaseChainParams::UNITTEST, true, 3, 3},
        {CBaseChainParams::UNITTEST, true, 0, 0},
        {CBaseChainParams::UNITTEST, false, 2, 0},
    };
    // No tip and an empty key pool: the threads idle until stopped.
    CTestWallet wallet;
    size_t nStarted = 0;
    for (const auto& c : cases) {
        SelectNetwork(c.network);
        StartMiningThreads(true, &wallet, 2); // running threads that the call must stop first
        ASSERT_TRUE(WaitFor([&] { return Count("KLQcoinMiner started\n") == nStarted + 2; }));
        nStarted += 2;

        StartMiningThreads(c.fGenerate, &wallet, c.nThreads);
        // The two old threads ended before the call returned.
        EXPECT_EQ(Count("ThreadGorvaneMiner exiting\n"), nStarted) << c.nThreads;
        EXPECT_EQ(fGenerateBlocks.load(), c.fGenerate);
        if (c.nExpected > 0) {
            EXPECT_TRUE(WaitFor([&] { return Count("KLQcoinMiner started\n") == nStarted + c.nExpected; }));
        } else {
            SleepMilliseconds(200);
        }
        EXPECT_EQ(Count("KLQcoinMiner started\n"), nStarted + c.nExpected) << c.nThreads;
        nStarted += c.nExpected;

        StartMiningThreads(false, nullptr, 0);
        EXPECT_EQ(Count("ThreadGorvaneMiner exiting\n"), nStarted) << c.nThreads;
    }
    SelectNetwork(CBaseChainParams::UNITTEST);
}

TEST(MinerNonceSearchTest, BatchesEndOnMultiplesOf256)
{
    CBlock block = MakeBlock(1);
    block.nNonce = 250;
    unsigned int nHashesDone = 0;
    // No hash meets a zero target: the batch runs up to nonce 256.
    EXPECT_FALSE(SearchNonceBatch(&block, uint256(), nHashesDone));
    EXPECT_EQ(block.nNonce, 256u);
    EXPECT_EQ(nHashesDone, 6u);
    EXPECT_FALSE(SearchNonceBatch(&block, uint256(), nHashesDone));
    EXPECT_EQ(block.nNonce, 512u);
    EXPECT_EQ(nHashesDone, 256u);

    // Every hash meets the largest target: the nonce stays where it was.
    EXPECT_TRUE(SearchNonceBatch(&block, ~uint256(), nHashesDone));
    EXPECT_EQ(block.nNonce, 512u);
    EXPECT_EQ(nHashesDone, 0u);

    // A real target: the nonce found is the first of the batch that meets it.
    uint256 hashTarget;
    hashTarget.SetCompact(0x207fffff);
    block.nNonce = 0;
    bool fFound = false;
    for (int nBatch = 0; nBatch < 8 && !fFound; nBatch++)
        fFound = SearchNonceBatch(&block, hashTarget, nHashesDone);
    ASSERT_TRUE(fFound);
    EXPECT_LE(block.GetHash(), hashTarget);
    CBlock earlier = block;
    for (earlier.nNonce = block.nNonce & ~0xFFu; earlier.nNonce < block.nNonce; earlier.nNonce++)
        EXPECT_GT(earlier.GetHash(), hashTarget);
}

namespace {

// A regression-test node whose wallet holds a pool key and the stake key.
class MinerChainTest : public ::testing::Test
{
protected:
    TestChainNode node;
    CTestWallet wallet;
    CKey keyPool = FixedKey(21);
    CKey keyStake = FixedKey(22);
    CScript scriptStake = CScript() << PubKeyBytes(keyStake.GetPubKey()) << OP_CHECKSIG;

    MinerChainTest()
    {
        node.Start();
        wallet.AddPoolKey(keyPool);
        wallet.AddKey(keyStake);
    }
    ~MinerChainTest() override
    {
        StartMiningThreads(false, nullptr, 0);
        nLastStakeSearchTime = 0;
        nLastStakeSearchInterval = 0;
    }

    CBlock TipBlock() const
    {
        CBlock block;
        LOCK(cs_main);
        EXPECT_TRUE(ReadBlockFromDisk(block, chainActive.Tip()));
        return block;
    }
};

} // namespace

TEST_F(MinerChainTest, MinedRegtestBlockIsAccepted)
{
    ASSERT_EQ(node.Height(), 0);
    StartMiningThreads(true, &wallet, 1);
    // On demand the thread mines one block and ends.
    ASSERT_TRUE(WaitFor([&] { return CountInLog(node.ReadDebugLog(), "ThreadGorvaneMiner exiting\n") == 1; }));
    EXPECT_EQ(node.Height(), 1);

    const CBlock block = TipBlock();
    EXPECT_TRUE(block.IsProofOfWork());
    EXPECT_EQ(block.vtx[0].vout[0].scriptPubKey, CScript() << PubKeyBytes(keyPool.GetPubKey()) << OP_CHECKSIG);
    EXPECT_EQ(BytesToHex(block.vtx[0].vin[0].scriptSig), "510101"); // height 1, extra nonce 1
    {
        std::lock_guard<std::mutex> lock(wallet.csRecord);
        EXPECT_EQ(wallet.vRemoved, std::vector<int64_t>{1}); // the key was kept
    }
    {
        LOCK(wallet.cs_wallet);
        EXPECT_EQ(wallet.mapRequestCounts.count(block.GetHash()), 1u);
    }
    const std::string strLog = node.ReadDebugLog();
    EXPECT_NE(strLog.find("proof-of-work found  \n  hash: " + block.GetHash().GetHex()), std::string::npos);
    EXPECT_NE(strLog.find("generated " + FormatAmountText(block.vtx[0].vout[0].nValue) + "\n"), std::string::npos);
}

TEST_F(MinerChainTest, CoinbaseTakesTheHeightOfTheBlocksOwnParent)
{
    // A template built on the tip while the caller still holds the block
    // below it (a stake search that slept while the tip moved): the
    // coinbase names the template's height, not the caller's, so it does
    // not repeat the coinbase of the tip.
    node.Extend(2);
    CReserveKey reservekey(&wallet);
    std::unique_ptr<CBlockTemplate> tmpl = CreateNewBlockForWallet(reservekey, &wallet, false);
    ASSERT_TRUE(tmpl);
    ASSERT_EQ(tmpl->block.hashPrevBlock, node.Tip()->GetBlockHash());
    unsigned int nExtraNonce = 0;
    IncrementExtraNonce(&tmpl->block, node.Tip()->pprev, nExtraNonce);
    EXPECT_EQ(BytesToHex(tmpl->block.vtx[0].vin[0].scriptSig), "530101"); // height 3, extra nonce 1
    TestChainNode::Mine(tmpl->block);
    EXPECT_TRUE(SubmitMinedBlock(&tmpl->block, wallet, reservekey));
    EXPECT_EQ(node.Height(), 3);
}

TEST_F(MinerChainTest, StaleBlockIsNotProcessed)
{
    CReserveKey reservekey(&wallet);
    std::unique_ptr<CBlockTemplate> tmpl = CreateNewBlockForWallet(reservekey, &wallet, false);
    ASSERT_TRUE(tmpl);
    unsigned int nExtraNonce = 0;
    IncrementExtraNonce(&tmpl->block, node.Tip(), nExtraNonce);
    TestChainNode::Mine(tmpl->block);
    node.Extend(1);
    const uint256 hashTip = node.Tip()->GetBlockHash();

    EXPECT_FALSE(SubmitMinedBlock(&tmpl->block, wallet, reservekey));
    EXPECT_EQ(node.Tip()->GetBlockHash(), hashTip);
    EXPECT_EQ(node.Lookup(tmpl->block.GetHash()), nullptr);
    EXPECT_NE(node.ReadDebugLog().find("ERROR: KLQcoinMiner : generated block is stale\n"), std::string::npos);
    std::lock_guard<std::mutex> lock(wallet.csRecord);
    EXPECT_TRUE(wallet.vRemoved.empty());
}

namespace {

// The same node on the unit-test network, where the proof of work goes
// unchecked: its blocks come from block assembly unmined, one every 130
// seconds of mock time, so that stake modifiers get generated.
class MinerStakeChainTest : public MinerChainTest
{
protected:
    int64_t nTimeBase = Params(CBaseChainParams::UNITTEST).GenesisBlock().nTime;
    unsigned int nExtraNonce = 0;

    void SetUp() override
    {
        node.Stop(true);
        SelectNetwork(CBaseChainParams::UNITTEST);
        ClearDataDirectoryCache();
        fReopenDebugLog = true;
        ModifiableParams()->SetSkipProofOfWorkCheck(true);
        node.Start();
    }
    void TearDown() override
    {
        SetMockedTime(0);
        ModifiableParams()->SetSkipProofOfWorkCheck(false);
    }

    // Assembles, completes and processes the next block; vtxPool enters
    // the pool first.
    CBlock AddBlock(const std::vector<CTransaction>& vtxPool = {})
    {
        SetMockedTime(nTimeBase + 130 * (node.Height() + 1));
        for (const CTransaction& tx : vtxPool)
            mempool.AddEntry(tx.GetHash(), CTxPoolEntry(tx, 0, GetTime(), 0, node.Height()));
        std::unique_ptr<CBlockTemplate> tmpl = CreateNewBlock(node.scriptPayee, nullptr, false);
        EXPECT_TRUE(tmpl);
        if (!tmpl) return CBlock();
        IncrementExtraNonce(&tmpl->block, node.Tip(), nExtraNonce);
        CValidationState state;
        EXPECT_TRUE(ProcessNewBlock(state, NO_PEER, &tmpl->block)) << state.GetRejectReason();
        return tmpl->block;
    }
};

} // namespace

TEST_F(MinerStakeChainTest, StakedBlockPastTheLastProofOfWorkHeight)
{
    // A coin of 15 coins paid to the stake key, old and deep enough by the
    // time the proof-of-work phase ends.
    const CBlock block1 = AddBlock();
    while (node.Height() < Params().CoinbaseMaturity())
        AddBlock();
    const CTransaction& coinbase1 = block1.vtx[0];
    CMutableTransaction split;
    split.vin.emplace_back(COutPoint(coinbase1.GetHash(), 0));
    split.vout.emplace_back(15 * COIN, scriptStake);
    split.vout.emplace_back(coinbase1.vout[0].nValue - 15 * COIN, node.scriptPayee);
    ASSERT_TRUE(SignSignature(node.keystore, coinbase1, split, 0));
    const CTransaction txStakeFrom(split);
    const CBlock blockFrom = AddBlock({txStakeFrom});
    ASSERT_EQ(blockFrom.vtx.size(), 2u);
    const CBlockIndex* pindexFrom = node.Tip();
    while (node.Height() < Params().LastProofOfWorkHeight())
        AddBlock();
    ASSERT_EQ(node.Height(), Params().LastProofOfWorkHeight());
    SetMockedTime(nTimeBase + 130 * (node.Height() + 1));

    // With no peer, or with no wallet at all, the staker does not try, says
    // so with a zero interval and waits until it is interrupted.
    for (CWalletInterface* pwallet : {static_cast<CWalletInterface*>(&wallet), static_cast<CWalletInterface*>(nullptr)}) {
        nLastStakeSearchInterval = 77;
        std::atomic<bool> fInterrupted{false}, fReturned{false};
        boost::thread staker([&] {
            try {
                GorvaneMiner(pwallet, true);
                fReturned = true;
            } catch (const boost::thread_interrupted&) {
                fInterrupted = true;
            }
        });
        EXPECT_TRUE(WaitFor([] { return nLastStakeSearchInterval == 0; })) << (pwallet != nullptr);
        SleepMilliseconds(50);
        EXPECT_FALSE(fReturned.load());
        staker.interrupt();
        staker.join();
        EXPECT_TRUE(fInterrupted.load()) << (pwallet != nullptr);
    }
    EXPECT_TRUE(wallet.vSearchIntervals.empty());

    // The coinstake: the kernel found by the kernel search, the reward on
    // top of the stake, signed by the stake key.
    wallet.stakeSearch = [&](unsigned int nBits, CMutableTransaction& txNew, unsigned int& nTxNewTime) {
        LOCK(cs_main);
        const COutPoint prevout(txStakeFrom.GetHash(), 0);
        unsigned int nTime = static_cast<unsigned int>(GetNetworkAdjustedTime()) - 60;
        uint256 hashProof;
        if (!CheckStakeKernelHash(nBits, blockFrom, txStakeFrom, prevout, nTime, 60, false, hashProof)) return false;
        txNew = CMutableTransaction();
        txNew.vin.emplace_back(prevout);
        txNew.vout.resize(2);
        txNew.vout[0].SetEmpty();
        txNew.vout[1] = CTxOut(15 * COIN + GetBlockReward(chainActive.Height()), scriptStake);
        if (!SignSignature(wallet, txStakeFrom, txNew, 0)) return false;
        nTxNewTime = nTime;
        return true;
    };
    nLastStakeSearchTime = 0;
    CReserveKey reservekey(&wallet);
    std::unique_ptr<CBlockTemplate> tmpl = CreateNewBlockForWallet(reservekey, &wallet, true);
    ASSERT_TRUE(tmpl);
    CBlock& block = tmpl->block;
    IncrementExtraNonce(&block, node.Tip(), nExtraNonce);
    ASSERT_TRUE(block.SignWithStakeKey(wallet));

    CValidationState state;
    EXPECT_TRUE(CheckBlock(block, state)) << state.GetRejectReason();
    ASSERT_TRUE(SubmitMinedBlock(&block, wallet, reservekey));
    EXPECT_EQ(node.Height(), Params().LastProofOfWorkHeight() + 1);
    EXPECT_EQ(node.Tip()->GetBlockHash(), block.GetHash());
    EXPECT_TRUE(TipBlock().IsProofOfStake());
    EXPECT_EQ(pindexFrom->nHeight, Params().CoinbaseMaturity() + 1);

    // Proof of work is over: its template is refused when it connects.
    const uint256 hashStaked = block.GetHash();
    AddBlock();
    EXPECT_EQ(node.Tip()->GetBlockHash(), hashStaked);
}
