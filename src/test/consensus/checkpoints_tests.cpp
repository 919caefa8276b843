// Tests of the checkpoint tests and the verification-progress estimate.
#include "consensus/checkpoints.h"

#include "consensus/chainparams.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

namespace {

class CheckpointsTest : public ::testing::Test
{
protected:
    void SetUp() override { SelectNetwork(CBaseChainParams::MAIN); }
    void TearDown() override
    {
        fCheckpointsEnabled = true;
        SetMockedTime(0);
    }
};

} // namespace

TEST_F(CheckpointsTest, MatchesCheckpoint)
{
    const uint256 genesis = Params().HashGenesisBlock();
    EXPECT_TRUE(MatchesCheckpoint(0, genesis));
    EXPECT_TRUE(MatchesCheckpoint(0, genesis, true));
    EXPECT_FALSE(MatchesCheckpoint(0, uint256(5)));
    EXPECT_TRUE(MatchesCheckpoint(7, uint256(5)));
    EXPECT_FALSE(MatchesCheckpoint(7, uint256(5), true));
    EXPECT_EQ(GetLastCheckpointHeight(), Params().Checkpoints().checkpoints->rbegin()->first);

    fCheckpointsEnabled = false;
    EXPECT_TRUE(MatchesCheckpoint(0, uint256(5)));
    EXPECT_TRUE(MatchesCheckpoint(7, uint256(5), true));
    EXPECT_EQ(GetLastCheckpointHeight(), 0);
}

TEST_F(CheckpointsTest, FindLastCheckpointIndex)
{
    CBlockIndex genesisIndex;
    CBlockIndex otherIndex;
    BlockMap map;
    EXPECT_EQ(FindLastCheckpointIndex(map), nullptr);
    map[uint256(1)] = &otherIndex;
    map[Params().HashGenesisBlock()] = &genesisIndex;
    EXPECT_EQ(FindLastCheckpointIndex(map), &genesisIndex);

    // The test networks' single entry matches no block.
    SelectNetwork(CBaseChainParams::TESTNET);
    map.erase(uint256(1));
    map[Params().HashGenesisBlock()] = &genesisIndex;
    EXPECT_EQ(FindLastCheckpointIndex(map), nullptr);
    EXPECT_EQ(GetLastCheckpointHeight(), 0);
    EXPECT_FALSE(MatchesCheckpoint(0, Params().HashGenesisBlock()));

    SelectNetwork(CBaseChainParams::MAIN);
    fCheckpointsEnabled = false;
    EXPECT_EQ(FindLastCheckpointIndex(map), nullptr);
}

TEST_F(CheckpointsTest, VerificationProgress)
{
    EXPECT_EQ(EstimateVerificationProgress(nullptr), 0.0);

    const CCheckpointTable& data = Params().Checkpoints();
    const int64_t nNow = data.lastCheckpointTime + 10 * 86400;
    SetMockedTime(nNow);

    // Main (no transactions at the last checkpoint): one day behind with
    // 1,000 transactions is a third, whatever the factor.
    CBlockIndex tip;
    tip.nChainTx = 1000;
    tip.nTime = static_cast<uint32_t>(nNow - 86400);
    EXPECT_DOUBLE_EQ(EstimateVerificationProgress(&tip, true), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(EstimateVerificationProgress(&tip, false), 1.0 / 3.0);

    tip.nTime = static_cast<uint32_t>(nNow);
    EXPECT_DOUBLE_EQ(EstimateVerificationProgress(&tip), 1.0);

    // At or before the last checkpoint: the expected rest counts from its time.
    tip.nChainTx = 0;
    const double fAfter = 10.0 * data.transactionsPerDay;
    EXPECT_DOUBLE_EQ(EstimateVerificationProgress(&tip, false), 0.0 / fAfter);

    // Regression test keeps 100 transactions a day.
    SelectNetwork(CBaseChainParams::REGTEST);
    const CCheckpointTable& reg = Params().Checkpoints();
    SetMockedTime(reg.lastCheckpointTime + 86400);
    tip.nChainTx = 50;
    tip.nTime = static_cast<uint32_t>(reg.lastCheckpointTime);
    EXPECT_DOUBLE_EQ(EstimateVerificationProgress(&tip, true), 250.0 / (250.0 + 500.0));
    EXPECT_DOUBLE_EQ(EstimateVerificationProgress(&tip, false), 50.0 / (50.0 + 100.0));

    // A clock behind the checkpoint cannot push the estimate out of range.
    SetMockedTime(reg.lastCheckpointTime - 10 * 86400);
    tip.nChainTx = 0;
    const double f = EstimateVerificationProgress(&tip);
    EXPECT_GE(f, 0.0);
    EXPECT_LE(f, 1.0);
}
