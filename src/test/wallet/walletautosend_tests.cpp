// MultiSend and combining after a block, on a chain with rewards: the
// rewards are made here, linked to blocks of the active chain and put into
// the coins view, so that the passes' transactions are really accepted by
// the memory pool. The amount rules, the 101-confirmation rule, stake
// against masternode rewards, once per transaction, disabled addresses;
// combining thresholds and the coinstake depth rule.
#include "wallet/walletautosend.h"

#include "chain/main.h"
#include "chain/txmempool.h"
#include "script/base58.h"
#include "script/standard.h"
#include "test/util/script_keys.h"
#include "test/util/chainstate_setup.h"
#include "test/util/pool_setup.h"
#include "test/util/walletdb_setup.h"
#include "util/utiltime.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

TEST(MultiSendAmountTest, SharesAndTheFeeOfTheLastRecipient)
{
    const std::vector<std::pair<std::string, int>> vEntries = {{"a", 50}, {"b", 30}};
    EXPECT_EQ(MultiSendShares(100000003, vEntries), (std::vector<CAmount>{50000001, 30000000}));
    EXPECT_EQ(MultiSendShares(199, {{"a", 1}}), (std::vector<CAmount>{1}));

    struct Case {
        CAmount nLast, nFee;
        bool fTaken;
        CAmount nLastAfter;
    };
    const Case cases[] = {
        {30000000, 10000, true, 29989500},
        {10500, 10000, true, 0},       // exactly fee + 500
        {10499, 10000, false, 10499},  // fee + 499 stops the pass
        {0, 0, false, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<CScript, CAmount>> vecSend = {{CScript(), 7}, {CScript(), c.nLast}};
        EXPECT_EQ(TakeFeeFromLastRecipient(vecSend, c.nFee), c.fTaken) << c.nLast;
        EXPECT_EQ(vecSend[1].second, c.nLastAfter) << c.nLast;
        EXPECT_EQ(vecSend[0].second, 7);
    }
}

namespace {

const CKey keyOther = FixedKey(8);

// A chain of index entries only (no blocks to mine) with the coins view at
// its tip, and a file-backed wallet holding the chain's key and another.
class WalletAutoSendTest : public ChainStateTest
{
protected:
    void SetUp() override
    {
        ResetWalletDbEnv();
        walletDbEnv.MakeMock();
        { CWalletDB create("wallet.dat", "cr+"); }
        wallet = std::make_unique<CWallet>("wallet.dat");
        LOCK2(cs_main, wallet->cs_wallet);
        wallet->CCryptoKeyStore::AddKeyWithPubKey(chain.key, chain.key.GetPubKey());
        wallet->CCryptoKeyStore::AddKeyWithPubKey(keyOther, keyOther.GetPubKey());
        // Not in initial sync: the best header is the tip, and recent.
        pindexMostWorkHeader = chainActive.Tip();
        SetMockedTime(chainActive.Tip()->nTime + 60);
    }
    void TearDown() override
    {
        wallet.reset();
        SetMockedTime(0);
        ResetWalletDbEnv();
    }

    // A reward in the wallet, linked to the active chain's block at the
    // given depth, and in the coins view.
    COutPoint AddReward(const CTransaction& tx, int nDepth, unsigned int n = 1)
    {
        const int nHeight = nTip - nDepth + 1;
        CWalletTx wtx(wallet.get(), tx);
        LOCK2(cs_main, wallet->cs_wallet);
        wtx.hashBlock = chainActive[nHeight]->GetBlockHash();
        wtx.nIndex = 1;
        wtx.fMerkleVerified = true;
        wallet->AddToWallet(wtx, true);
        *pcoinsTip->ModifyCoins(tx.GetHash()) = CCoins(tx, nHeight);
        return COutPoint(tx.GetHash(), n);
    }
    // A plain payment to the script from a stranger.
    static CTransaction Payment(CAmount nValue, const CScript& script, int nMarker)
    {
        CMutableTransaction mtx;
        mtx.vin.emplace_back(COutPoint(uint256(78), static_cast<uint32_t>(nMarker)));
        mtx.vout.emplace_back(nValue, script);
        return CTransaction(mtx);
    }
    // A coinstake paying each value to its script, after the empty output.
    static CTransaction Coinstake(const std::vector<CTxOut>& vOut, int nMarker)
    {
        CMutableTransaction mtx;
        mtx.vin.emplace_back(COutPoint(uint256(77), 0));
        mtx.vout.emplace_back(0, CScript());
        for (const CTxOut& out : vOut) mtx.vout.push_back(out);
        mtx.nLockTime = static_cast<uint32_t>(nMarker);
        return CTransaction(mtx);
    }
    // The pool's transactions that were not there at the last MarkPool.
    std::vector<CTransaction> NewInPool() const
    {
        std::vector<CTransaction> vtx;
        LOCK(mempool.cs);
        for (const auto& item : mempool.mapTx)
            if (!setPoolMarked.count(item.first)) vtx.push_back(item.second.GetTx());
        return vtx;
    }
    void MarkPool()
    {
        LOCK(mempool.cs);
        setPoolMarked.clear();
        for (const auto& item : mempool.mapTx) setPoolMarked.insert(item.first);
        nLogStart = dataDir.ReadDebugLog().size();
    }
    // Ready for another pass at the same tip.
    void NextPass()
    {
        wallet->nMultiSendLastHeight = 0;
        MarkPool();
    }
    static std::set<COutPoint> Spent(const CTransaction& tx)
    {
        std::set<COutPoint> set;
        for (const CTxIn& in : tx.vin) set.insert(in.prevout);
        return set;
    }
    std::string Logged() const { return dataDir.ReadDebugLog().substr(nLogStart); }
    static std::string AddressOf(const CKey& k) { return CGorvaneAddress(k.GetPubKey().GetID()).ToString(); }

    const int nTip = 110;
    TestPoolChain chain{nTip};
    std::unique_ptr<CWallet> wallet;
    std::set<uint256> setPoolMarked;
    size_t nLogStart = 0;
    const CScript scriptOther = ScriptForDestination(keyOther.GetPubKey().GetID());
    const CKey keyA = FixedKey(21), keyB = FixedKey(22);
};

} // namespace

// One chain for every step: each step's rewards are new, and what earlier
// steps forwarded stays spent.
TEST_F(WalletAutoSendTest, PassesAfterABlock)
{
    {
        SCOPED_TRACE("combining: thresholds and the coinstake depth rule");
        const COutPoint small1 = AddReward(Payment(10 * COIN, chain.scriptKey, 1), 50, 0);
        const COutPoint small2 = AddReward(Payment(10 * COIN, chain.scriptKey, 2), 50, 0);
        AddReward(Payment(10 * COIN + 1, chain.scriptKey, 3), 50, 0);
        AddReward(Coinstake({CTxOut(5 * COIN, chain.scriptKey)}, 4), 100);
        const COutPoint stakeDeep = AddReward(Coinstake({CTxOut(5 * COIN, chain.scriptKey)}, 5), 101);
        // Another address with a single small output is left alone.
        AddReward(Payment(1 * COIN, scriptOther, 6), 50, 0);
        wallet->nAutoCombineThreshold = 10;
        {
            LOCK(wallet->cs_wallet);
            ASSERT_TRUE(wallet->TopUpKeyPool(2));
        }
        MarkPool();
        wallet->AutoCombineDust();
        const std::vector<CTransaction> vNew = NewInPool();
        ASSERT_EQ(vNew.size(), 1u) << Logged();
        EXPECT_EQ(Spent(vNew[0]), (std::set<COutPoint>{small1, small2, stakeDeep}));
        ASSERT_EQ(vNew[0].vout.size(), 1u);
        EXPECT_EQ(vNew[0].vout[0].scriptPubKey, chain.scriptKey);
        EXPECT_LT(vNew[0].vout[0].nValue, 25 * COIN - 500);
        EXPECT_GT(vNew[0].vout[0].nValue, 24 * COIN);
        EXPECT_NE(Logged().find("AutoCombineDust sent transaction\n"), std::string::npos);
    }
    {
        SCOPED_TRACE("MultiSend at exactly 101 confirmations, its amounts and its height");
        wallet->vMultiSendEntries = {{AddressOf(keyA), 50}, {AddressOf(keyB), 30}};
        wallet->fMultiSendOnStake = true;
        MarkPool();
        AddReward(Coinstake({CTxOut(100000003, chain.scriptKey)}, 10), 100);
        EXPECT_TRUE(wallet->MultiSend());
        EXPECT_TRUE(NewInPool().empty()) << "at depth 100 nothing is sent";

        const COutPoint reward = AddReward(Coinstake({CTxOut(100000003, chain.scriptKey)}, 11), 101);
        AddReward(Coinstake({CTxOut(100000003, chain.scriptKey)}, 12), 102);
        EXPECT_TRUE(wallet->MultiSend());
        const std::vector<CTransaction> vNew = NewInPool();
        ASSERT_EQ(vNew.size(), 1u) << Logged();
        EXPECT_EQ(Spent(vNew[0]), std::set<COutPoint>{reward});
        CAmount nA = 0, nB = 0, nChange = 0, nOut = 0;
        for (const CTxOut& out : vNew[0].vout) {
            nOut += out.nValue;
            if (out.scriptPubKey == ScriptForDestination(keyA.GetPubKey().GetID())) nA += out.nValue;
            if (out.scriptPubKey == ScriptForDestination(keyB.GetPubKey().GetID())) nB += out.nValue;
            if (out.scriptPubKey == chain.scriptKey) nChange += out.nValue;
        }
        const CAmount nFee = 100000003 - nOut;
        EXPECT_EQ(nA, 50000001);
        // The fee and 500 come off the last recipient: the fee is the
        // estimate's, and the final signature may be a byte shorter.
        EXPECT_NEAR(static_cast<double>(nB + nFee), 30000000 - 500, 20);
        EXPECT_EQ(nChange, 100000003 - nA - nB - nFee) << "the rest returns to the reward's own address";
        EXPECT_GT(nChange, 100000003 - 80000001);
        EXPECT_NE(Logged().find("MultiSend successfully sent\n"), std::string::npos);
        EXPECT_TRUE(wallet->fMultiSendNotifyPending);
        EXPECT_EQ(wallet->nMultiSendLastHeight, nTip);

        MarkPool();
        EXPECT_FALSE(wallet->MultiSend());
        EXPECT_NE(Logged().find("Multisend: lastmultisendheight is higher than current best height\n"),
                  std::string::npos);
        EXPECT_TRUE(NewInPool().empty());
    }
    {
        SCOPED_TRACE("a masternode payment in the wallet's own coinstake, by the switches");
        // Output 2 pays another script of the wallet: the masternode payment.
        const CTransaction tx = Coinstake({CTxOut(80 * COIN, chain.scriptKey), CTxOut(20 * COIN, scriptOther)}, 30);
        AddReward(tx, 101);
        wallet->vMultiSendEntries = {{AddressOf(keyA), 10}};
        struct Case {
            bool fStake, fMasternode;
            unsigned int nSpent;
        };
        // Stake only: the first output counts as the stake reward (and the
        // pass ends after it); masternode only: the payment output.
        const Case cases[] = {{true, false, 1}, {false, true, 2}};
        for (const Case& c : cases) {
            wallet->fMultiSendOnStake = c.fStake;
            wallet->fMultiSendOnMasternodeReward = c.fMasternode;
            NextPass();
            EXPECT_TRUE(wallet->MultiSend());
            const std::vector<CTransaction> vNew = NewInPool();
            ASSERT_EQ(vNew.size(), 1u) << Logged();
            EXPECT_EQ(Spent(vNew[0]), std::set<COutPoint>{COutPoint(tx.GetHash(), c.nSpent)}) << c.fStake;
        }
    }
    {
        SCOPED_TRACE("a split coinstake is one reward: forwarded once with both switches on");
        wallet->fMultiSendOnStake = wallet->fMultiSendOnMasternodeReward = true;
        NextPass();
        const CTransaction split =
            Coinstake({CTxOut(60 * COIN, chain.scriptKey), CTxOut(60 * COIN, chain.scriptKey)}, 20);
        AddReward(split, 101);
        EXPECT_TRUE(wallet->MultiSend());
        const std::vector<CTransaction> vNew = NewInPool();
        ASSERT_EQ(vNew.size(), 1u) << Logged();
        EXPECT_EQ(Spent(vNew[0]), std::set<COutPoint>{COutPoint(split.GetHash(), 1)});
    }
    {
        SCOPED_TRACE("a disabled address, no recipients, a locked wallet: nothing sent");
        AddReward(Coinstake({CTxOut(100 * COIN, chain.scriptKey)}, 40), 101);
        wallet->fMultiSendOnStake = true;
        wallet->fMultiSendOnMasternodeReward = false;
        wallet->vMultiSendEntries.clear();
        NextPass();
        EXPECT_FALSE(wallet->MultiSend()) << "a switch on with an empty list";
        wallet->vMultiSendEntries = {{AddressOf(keyA), 10}};
        wallet->vMultiSendDisabledAddresses = {AddressOf(chain.key)};
        EXPECT_FALSE(wallet->MultiSend());
        EXPECT_NE(Logged().find("Multisend: disabled address preventing multisend\n"), std::string::npos);
        wallet->vMultiSendDisabledAddresses.clear();
        {
            LOCK(wallet->cs_wallet);
            ASSERT_TRUE(wallet->EncryptWallet(SecureString("pass")));
        }
        EXPECT_FALSE(wallet->MultiSend()) << "locked";
        wallet->nAutoCombineThreshold = 1000;
        wallet->AutoCombineDust();
        EXPECT_TRUE(NewInPool().empty());
    }
}
