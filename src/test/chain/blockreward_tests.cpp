// Tests of the block value per height and network, the masternode share,
// the amount range, the version supermajority count and the difficulty.
#include "chain/blockreward.h"

#include "chain/main.h"
#include "consensus/chainparams.h"
#include "test/util/chainstate_setup.h"
#include "test/util/index_chain.h"

#include <gtest/gtest.h>

namespace {

// The block value depends on the coins already minted, which GetBlockReward takes from the active
// tip, so the fixture keeps a one-entry chain whose supply can be set at will.
class BlockRewardTest : public ChainStateTest
{
protected:
    TestIndexChain chain{1};

    void SetTipSupply(CAmount nSupply)
    {
        chain.Tip()->nSupplyTotal = nSupply;
        // The active chain now points into this fixture's own chain, which must stay alive while
        // rewards are computed.
        chainActive.SetTip(chain.Tip());
    }
};

} // namespace

TEST_F(BlockRewardTest, RewardPerHeight)
{
    struct Case {
        CBaseChainParams::Network network;
        CAmount nSupply;
        int nHeight;
        CAmount nExpected;
    };
    const CAmount nMainMax = 600000000 * COIN;
    const CAmount nTestMax = 21000000 * COIN;
    // The value is cut to what is left below the network's maximum: 50 short of it, a reward of
    // one COIN becomes 50, and at or above it 0, never negative. The test network's heights 1 to
    // 199 are exempt and pay 50000 COIN even at the maximum.
    const Case cases[] = {
        {CBaseChainParams::MAIN, 20000000 * COIN, 1000, 100000000},
        {CBaseChainParams::MAIN, 20000000 * COIN, 0, 15000000000000000},
        {CBaseChainParams::MAIN, 20000000 * COIN, 1, 1 * COIN},
        {CBaseChainParams::MAIN, nMainMax - 50, 1000, 50},
        {CBaseChainParams::MAIN, nMainMax - 50, 0, 50},
        {CBaseChainParams::MAIN, nMainMax, 1000, 0},
        {CBaseChainParams::MAIN, nMainMax + 1, 1000, 0},
        {CBaseChainParams::MAIN, 0, 0, 150000000 * COIN},
        {CBaseChainParams::TESTNET, 0, 1, 50000 * COIN},
        {CBaseChainParams::TESTNET, 0, 199, 50000 * COIN},
        {CBaseChainParams::TESTNET, nTestMax, 199, 50000 * COIN}, // no cap in the work phase
        {CBaseChainParams::TESTNET, 0, 200, 1 * COIN},
        {CBaseChainParams::TESTNET, 0, 0, nTestMax}, // height 0 capped at the test maximum
        {CBaseChainParams::TESTNET, nTestMax - 1, 0, 1},
        {CBaseChainParams::REGTEST, 0, 1, 1 * COIN},
    };
    for (const Case& c : cases) {
        SelectNetwork(c.network);
        SetTipSupply(c.nSupply);
        // The network and height are printed on failure, since many rows share this one line.
        EXPECT_EQ(GetBlockReward(c.nHeight), c.nExpected) << c.network << " height " << c.nHeight;
    }

    // Without a tip nothing has been minted.
    SelectNetwork(CBaseChainParams::MAIN);
    chainActive.SetTip(nullptr);
    EXPECT_EQ(GetBlockReward(5), 1 * COIN);
}

TEST_F(BlockRewardTest, MasternodeShareAndAmountRange)
{
    SelectNetwork(CBaseChainParams::MAIN);
    // The share starts at height 500 on the main network and at 200 on the test network; each pair
    // of calls checks the last height without it and the first with it.
    EXPECT_EQ(GetMasternodeReward(499, 100000000), 0);
    EXPECT_EQ(GetMasternodeReward(500, 100000000), 90000000);
    EXPECT_EQ(GetMasternodeReward(5000, 0), 0);
    // 0.9 of the value, truncated: 1 and 5 tell truncation from rounding.
    EXPECT_EQ(GetMasternodeReward(5000, 7), 6); // 6.3
    EXPECT_EQ(GetMasternodeReward(5000, 5), 4); // 4.5
    EXPECT_EQ(GetMasternodeReward(5000, 1), 0); // 0.9
    SelectNetwork(CBaseChainParams::TESTNET);
    EXPECT_EQ(GetMasternodeReward(199, 100000000), 0);
    EXPECT_EQ(GetMasternodeReward(200, 100000000), 90000000);

    // The maximum differs between the networks, so the range must follow the selected one. Both
    // ends, 0 and the maximum, are valid amounts.
    for (CBaseChainParams::Network network : {CBaseChainParams::MAIN, CBaseChainParams::TESTNET}) {
        SelectNetwork(network);
        const CAmount nMax = Params().MaxMoneyOut();
        EXPECT_FALSE(AmountInRange(-1));
        EXPECT_TRUE(AmountInRange(0));
        EXPECT_TRUE(AmountInRange(nMax));
        EXPECT_FALSE(AmountInRange(nMax + 1));
    }
}

TEST_F(BlockRewardTest, VersionSuperMajority)
{
    SelectNetwork(CBaseChainParams::MAIN);
    const int nWindow = Params().BlockVersionWindow();
    // The 200 extra entries lie below the window. They qualify, so a search that ran too far would
    // find 949 instead of 749 and wrongly succeed.
    TestIndexChain longChain(nWindow + 200);
    // The last 1000 entries: the newest 749 (or 750) qualify, the rest do not;
    // entries below the window qualify but are never visited.
    auto SetVersions = [&](int nQualifying) {
        const int nTip = nWindow + 199;
        for (int h = 0; h <= nTip; h++) {
            // With a window of 1000 the tip is at 1199 and the window covers heights 200 to 1199.
            // For 750 qualifying entries, 450 to 1199 get version 4 and 200 to 449 get version 3.
            const bool fInWindow = h > nTip - nWindow;
            longChain[h]->nVersion = (!fInWindow || h > nTip - nQualifying) ? 4 : 3;
        }
    };
    SetVersions(750);
    EXPECT_TRUE(IsVersionSuperMajority(4, longChain.Tip(), 750));
    SetVersions(749);
    EXPECT_FALSE(IsVersionSuperMajority(4, longChain.Tip(), 750));
    // The version is a minimum: entries of version 3 and 4 both count towards 3.
    EXPECT_TRUE(IsVersionSuperMajority(3, longChain.Tip(), 750));

    TestIndexChain shortChain(800);
    for (int h = 0; h < 800; h++)
        shortChain[h]->nVersion = 4;
    EXPECT_TRUE(IsVersionSuperMajority(4, shortChain.Tip(), 750));
    // Heights 0 to 700 give 701 entries, fewer than the 750 required, although every one
    // qualifies.
    EXPECT_FALSE(IsVersionSuperMajority(4, shortChain[700], 750)); // runs out at genesis
    // A requirement of 0 is met before any entry is looked at, so even a null start succeeds.
    EXPECT_TRUE(IsVersionSuperMajority(9, nullptr, 0));
    EXPECT_FALSE(IsVersionSuperMajority(4, nullptr, 1));

    SelectNetwork(CBaseChainParams::UNITTEST);
    ModifiableParams()->SetBlockVersionWindow(0);
    // An empty window visits no entry, so a requirement of 1 fails although the tip qualifies,
    // while 0 still holds.
    EXPECT_FALSE(IsVersionSuperMajority(4, shortChain.Tip(), 1));
    EXPECT_TRUE(IsVersionSuperMajority(4, shortChain.Tip(), 0));
    ModifiableParams()->SetBlockVersionWindow(nWindow);
}

// In the compact form the top byte is the target's length in bytes and the rest its leading
// digits. One byte less makes the target 256 times smaller and the difficulty 256 times higher.
// 0x7fff is slightly under half of 0xffff, so the last result is just above 2.
TEST(DifficultyTest, FromBits)
{
    EXPECT_DOUBLE_EQ(GetDifficultyFromBits(0x1d00ffff), 1.0);
    EXPECT_DOUBLE_EQ(GetDifficultyFromBits(0x1c00ffff), 256.0);
    EXPECT_DOUBLE_EQ(GetDifficultyFromBits(0x1e00ffff), 1.0 / 256.0);
    EXPECT_DOUBLE_EQ(GetDifficultyFromBits(0x1d007fff), 65535.0 / 32767.0);
}
