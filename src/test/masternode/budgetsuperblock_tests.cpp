// Tests of the superblock payments against the number of enabled
// masternodes: the thresholds of a payment block and of a paying
// transaction, the budgets within reach of the best one, ties in key order,
// the payment added to a coinbase or coinstake, and the required-payments
// text.
#include "chain/blockreward.h"
#include "consensus/sporkvalues.h"
#include "masternode/masternode-payments.h"
#include "test/util/budget_setup.h"

#include <gtest/gtest.h>

namespace {

class SuperblockTest : public BudgetChainTest
{
protected:
    int nNextVoter = 1;
    int nNextBudget = 1;

    // A finalized budget covering the block after the tip (and the next
    // nLines - 1), paying nAmount to script at every height, with nVotes
    // votes (their voters need not be listed: every stored vote counts).
    uint256 StoreCovering(int nVotes, CAmount nAmount, const CScript& script, int nLines = 3,
                          const std::string& strName = "main")
    {
        std::vector<CBudgetPayoutLine> vLines;
        const int nBudget = nNextBudget++;
        for (int i = 0; i < nLines; i++)
            vLines.emplace_back(TestPoolChain::Tag(0x500 + i + 1000 * nBudget), script, nAmount);
        CFinalizedBudget budget(CFinalizedBudgetBroadcast(strName, chainActive.Height() + 1, vLines, uint256(1)));
        for (int i = 0; i < nVotes; i++) {
            CFinalizedBudgetVote vote(CTxIn(COutPoint(TestPoolChain::Tag(0x9000 + nNextVoter++), 0)), budget.GetHash());
            budget.mapVoterVotes[vote.vin.prevout.GetHash()] = vote;
        }
        const uint256 hash = budget.GetHash();
        LOCK(budgetManager.cs);
        budgetManager.mapFinalizedBudgets[hash] = budget;
        return hash;
    }
    static int NextHeight() { return chainActive.Height() + 1; }
    static CTransaction Paying(const CScript& script, CAmount nAmount)
    {
        CMutableTransaction mtx;
        mtx.vout.emplace_back(7 * COIN, PayToKeyHashScript(FixedKey(9).GetPubKey()));
        mtx.vout.emplace_back(nAmount, script);
        return CTransaction(mtx);
    }
    void TearDown() override
    {
        {
            LOCK(cs_sporks);
            mapActiveSporks.erase(SPORK_13_ENABLE_SUPERBLOCKS);
            mapActiveSporks.erase(SPORK_9_MASTERNODE_BUDGET_ENFORCEMENT);
        }
        BudgetChainTest::TearDown();
    }
    static void SetSporkOn(int nSporkID)
    {
        LOCK(cs_sporks);
        mapActiveSporks[nSporkID].nSporkID = nSporkID;
        mapActiveSporks[nSporkID].nValue = 0;
    }
    static std::pair<uint256, uint256> Ordered(const uint256& a, const uint256& b)
    {
        return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
    }
};

} // namespace

TEST_F(SuperblockTest, NoCoveringBudget)
{
    AddMasternodes(3);
    const int h = NextHeight();
    EXPECT_FALSE(budgetManager.IsBudgetPaymentBlock(h));
    EXPECT_FALSE(budgetManager.IsTransactionValid(Paying(payee, COIN), h));
    EXPECT_EQ(budgetManager.GetRequiredPaymentsString(h), "unknown-budget");
    CMutableTransaction coinbase;
    coinbase.vout.emplace_back(1, payee);
    {
        LOCK(cs_main);
        budgetManager.FillBlockPayee(coinbase, 0, false);
    }
    ASSERT_EQ(coinbase.vout.size(), 1u);
    EXPECT_EQ(coinbase.vout[0].nValue, GetBlockReward(chainActive.Height()));
    // A budget that ends before, or starts after, the height covers nothing.
    StoreCovering(5, COIN, payee, 0);
    EXPECT_FALSE(budgetManager.IsBudgetPaymentBlock(h));
}

TEST_F(SuperblockTest, ThresholdsInTenthsAndTwentiethsOfTheEnabledMasternodes)
{
    const struct {
        int nEnabled;
        int nVotes;
        bool fPaymentBlock;
        bool fTransactionValid;
    } cases[] = {
        // E / 10 = 2: more than 2 votes make a payment block; E / 20 = 1.
        {25, 2, false, true},
        {25, 3, true, true},
        {25, 0, false, false},
        // No masternode: 0 votes are no payment block, 1 vote is one.
        {0, 0, false, false},
        {0, 1, true, false},
        // Below 10 no transaction is ever accepted (count > highest - 0).
        {9, 5, true, false},
    };
    int nListed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "E=" << c.nEnabled << " votes=" << c.nVotes);
        if (c.nEnabled < nListed) {
            masternodeManager.Clear();
            vVoters.clear();
            vVoterKeys.clear();
            nListed = 0;
        }
        AddMasternodes(c.nEnabled - nListed);
        nListed = c.nEnabled;
        ASSERT_EQ(masternodeManager.CountActive(), c.nEnabled);
        budgetManager.Clear();
        StoreCovering(c.nVotes, 10 * COIN, payee);
        const int h = NextHeight();
        EXPECT_EQ(budgetManager.IsBudgetPaymentBlock(h), c.fPaymentBlock);
        EXPECT_EQ(budgetManager.IsTransactionValid(Paying(payee, 10 * COIN), h), c.fTransactionValid);
        // One unit short is never a payment of the line.
        EXPECT_FALSE(budgetManager.IsTransactionValid(Paying(payee, 10 * COIN - 1), h));
    }
}

TEST_F(SuperblockTest, ABudgetWithinATenthOfTheBestMayBePaid)
{
    AddMasternodes(50);
    const CScript other = PayToKeyHashScript(FixedKey(4).GetPubKey());
    StoreCovering(40, 10 * COIN, payee);
    const uint256 hashSecond = StoreCovering(37, 20 * COIN, other);
    const int h = NextHeight();
    // 37 > 40 - 50 / 10.
    EXPECT_TRUE(budgetManager.IsTransactionValid(Paying(other, 20 * COIN), h));
    EXPECT_TRUE(budgetManager.IsTransactionValid(Paying(payee, 10 * COIN), h));
    {
        LOCK(budgetManager.cs);
        auto& votes = budgetManager.mapFinalizedBudgets[hashSecond].mapVoterVotes;
        while (votes.size() > 35)
            votes.erase(votes.begin());
    }
    // 35 is not more than 40 - 5.
    EXPECT_FALSE(budgetManager.IsTransactionValid(Paying(other, 20 * COIN), h));
    EXPECT_TRUE(budgetManager.IsTransactionValid(Paying(payee, 10 * COIN), h));
}

TEST_F(SuperblockTest, BlockAssemblyPaysTheBestBudgetFirstInKeyOrderOnTies)
{
    AddMasternodes(3);
    const CScript other = PayToKeyHashScript(FixedKey(4).GetPubKey());
    const uint256 hashA = StoreCovering(4, 10 * COIN, payee);
    const uint256 hashB = StoreCovering(4, 20 * COIN, other);
    const bool fAFirst = hashA < hashB;
    const CScript& payeeFirst = fAFirst ? payee : other;
    const CAmount nFirst = fAFirst ? 10 * COIN : 20 * COIN;
    const CAmount nReward = GetBlockReward(chainActive.Height());

    // Proof of work: the coinbase ends with exactly the miner's output, set
    // to the block value, and the budget's.
    CMutableTransaction coinbase;
    coinbase.vout.emplace_back(1, payee);
    coinbase.vout.emplace_back(2, payee);
    coinbase.vout.emplace_back(3, payee);
    CMutableTransaction coinstake;
    coinstake.vout.emplace_back(0, CScript());
    coinstake.vout.emplace_back(5 * COIN, payee);
    {
        LOCK(cs_main);
        budgetManager.FillBlockPayee(coinbase, 0, false);
        budgetManager.FillBlockPayee(coinstake, 0, true);
    }
    ASSERT_EQ(coinbase.vout.size(), 2u);
    EXPECT_EQ(coinbase.vout[0].nValue, nReward);
    EXPECT_EQ(coinbase.vout[0].scriptPubKey, payee);
    EXPECT_EQ(coinbase.vout[1], CTxOut(nFirst, payeeFirst));
    // Proof of stake: the payment is appended, the rest left as it was.
    ASSERT_EQ(coinstake.vout.size(), 3u);
    EXPECT_EQ(coinstake.vout[1], CTxOut(5 * COIN, payee));
    EXPECT_EQ(coinstake.vout[2], CTxOut(nFirst, payeeFirst));

    // One vote more and the other budget pays.
    {
        LOCK(budgetManager.cs);
        CFinalizedBudget& second = budgetManager.mapFinalizedBudgets[fAFirst ? hashB : hashA];
        second.mapVoterVotes[uint256(77)] = CFinalizedBudgetVote(CTxIn(COutPoint(uint256(77), 0)), second.GetHash());
    }
    coinstake.vout.resize(2);
    {
        LOCK(cs_main);
        budgetManager.FillBlockPayee(coinstake, 0, true);
    }
    EXPECT_EQ(coinstake.vout[2], CTxOut(fAFirst ? 20 * COIN : 10 * COIN, fAFirst ? other : payee));
}

TEST_F(SuperblockTest, RequiredPaymentsNameEveryCoveringBudgetInKeyOrder)
{
    const uint256 hashA = StoreCovering(0, 10 * COIN, payee, 1);
    const uint256 hashB = StoreCovering(9, 10 * COIN, payee, 1);
    const auto [hashFirst, hashSecond] = Ordered(hashA, hashB);
    LOCK(budgetManager.cs);
    const auto lineOf = [](const uint256& hash) {
        return budgetManager.mapFinalizedBudgets[hash].vecBudgetPayments[0].hashProposal.ToString();
    };
    EXPECT_EQ(budgetManager.GetRequiredPaymentsString(NextHeight()), lineOf(hashFirst) + "," + lineOf(hashSecond));
    EXPECT_EQ(budgetManager.GetRequiredPaymentsString(NextHeight() + 1), "unknown-budget");
}

TEST_F(SuperblockTest, ThePaymentLayerAsksTheBudgetAtItsHeightsWhileSuperblocksAreOn)
{
    AddMasternodes(10);
    const uint256 hashBudget = StoreCovering(2, 10 * COIN, payee);
    const int h = NextHeight();
    std::string strLine;
    {
        LOCK(budgetManager.cs);
        strLine = budgetManager.mapFinalizedBudgets[hashBudget].vecBudgetPayments[0].hashProposal.ToString();
    }
    CBlock paying, missing;
    paying.hashPrevBlock = missing.hashPrevBlock = chainActive.Tip()->GetBlockHash();
    paying.vtx.push_back(Paying(payee, 10 * COIN));
    missing.vtx.push_back(Paying(payee, 10 * COIN - 1));
    masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_FINISHED;
    const CAmount nReward = GetBlockReward(chainActive.Height());

    // Superblocks off: the masternode side answers.
    EXPECT_NE(GetRequiredPaymentsString(h), strLine);
    {
        LOCK(cs_main);
        EXPECT_FALSE(IsBlockValueValid(paying, nReward, nReward + 10 * COIN));
    }

    SetSporkOn(SPORK_13_ENABLE_SUPERBLOCKS);
    EXPECT_EQ(GetRequiredPaymentsString(h), strLine);
    CMutableTransaction coinbase;
    coinbase.vout.emplace_back(1, payee);
    {
        LOCK(cs_main);
        FillBlockPayee(coinbase, 0, false);
        EXPECT_TRUE(IsBlockValueValid(paying, nReward, nReward + 10 * COIN));
    }
    ASSERT_EQ(coinbase.vout.size(), 2u);
    EXPECT_EQ(coinbase.vout[1], CTxOut(10 * COIN, payee));
    EXPECT_TRUE(IsBlockPayeeValid(paying, h));
    // A block missing the budget payment is refused only while the budget
    // is enforced.
    EXPECT_TRUE(IsBlockPayeeValid(missing, h));
    SetSporkOn(SPORK_9_MASTERNODE_BUDGET_ENFORCEMENT);
    EXPECT_FALSE(IsBlockPayeeValid(missing, h));
    EXPECT_TRUE(IsBlockPayeeValid(paying, h));
    // Below ten enabled masternodes no payment is accepted.
    {
        LOCK(masternodeManager.cs);
        masternodeManager.Remove(vVoters[0]);
    }
    EXPECT_FALSE(IsBlockPayeeValid(paying, h));
    masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_INITIAL;
}
