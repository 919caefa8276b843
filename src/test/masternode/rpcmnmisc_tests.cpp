// The masternode-data sync command and the spork command.
#include "chain/main.h"
#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "masternode/masternode-sync.h"
#include "masternode/spork.h"
#include "rpc/rpcserver.h"
#include "test/util/chainstate_setup.h"
#include "test/util/rpc_call.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RPCMasternodeMiscTest : public ChainStateTest
{
protected:
    // The mocked clock and the selected network are process-wide, so both are put back here.
    // Otherwise the 2020 times set in the latch test would leak into whichever test runs next.
    void TearDown() override
    {
        SetMockedTime(0);
        SelectNetwork(CBaseChainParams::UNITTEST);
    }
};

} // namespace

TEST_F(RPCMasternodeMiscTest, MnsyncStatusAndReset)
{
    const UniValue status = CallRPC("mnsync", "[\"status\"]");
    EXPECT_EQ(status.getKeys(),
              (std::vector<std::string>{"IsBlockchainSynced", "lastMasternodeList", "lastMasternodeWinner",
                                        "lastBudgetItem", "lastFailure", "nCountFailures", "sumMasternodeList",
                                        "sumMasternodeWinner", "sumBudgetItemProp", "sumBudgetItemFin",
                                        "countMasternodeList", "countMasternodeWinner", "countBudgetItemProp",
                                        "countBudgetItemFin", "RequestedMasternodeAssets",
                                        "RequestedMasternodeAttempt"}));
    // No chain: not synced.
    EXPECT_FALSE(find_value(status, "IsBlockchainSynced").get_bool());

    {
        LOCK(masternodeSync.cs_sync);
        // Nonzero values are planted first, because a zero read after the reset proves nothing if
        // the fields were zero all along. The status call that follows also shows that the command
        // reports the live object.
        masternodeSync.sumMasternodeList = 9;
        masternodeSync.lastFailure = 77;
    }
    masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_BUDGET;
    EXPECT_EQ(find_value(CallRPC("mnsync", "[\"status\"]"), "sumMasternodeList").get_int(), 9);
    EXPECT_EQ(CallRPC("mnsync", "[\"reset\"]").get_str(), "success");
    // The reset answers only with a word, so its effect has to be read through a second status
    // call.
    const UniValue after = CallRPC("mnsync", "[\"status\"]");
    EXPECT_EQ(find_value(after, "sumMasternodeList").get_int(), 0);
    EXPECT_EQ(find_value(after, "lastFailure").get_int64(), 0);
    EXPECT_EQ(find_value(after, "RequestedMasternodeAssets").get_int(), SYNC_STAGE_INITIAL);

    const std::string strUsage = "mnsync \"status|reset\"";
    // The mode is matched with its exact case, and exactly one parameter is accepted. A number
    // instead of a string fails earlier, in the type conversion, and so gives a JSON error rather
    // than the usage text.
    EXPECT_EQ(RPCUsageOf("mnsync", "[\"Status\"]"), strUsage);
    EXPECT_EQ(RPCUsageOf("mnsync", "[]"), strUsage);
    EXPECT_EQ(RPCUsageOf("mnsync", "[\"status\",1]"), strUsage);
    EXPECT_RPC_ERROR("mnsync", "[1]", -1, "JSON value is not a string as expected");
}

TEST_F(RPCMasternodeMiscTest, BlockchainSyncedLatchesOnARecentTip)
{
    CBlockIndex tipEntry;
    tipEntry.nTime = 1600000000;
    // The chain keeps a pointer to this stack object, so the tip must be set back to null before
    // the test returns.
    chainActive.SetTip(&tipEntry);
    // The limit is inclusive: a tip 3601 seconds old is too old, one of exactly 3600 seconds is
    // recent enough. The failing case comes first because a success latches.
    SetMockedTime(1600000000 + 3601);
    EXPECT_FALSE(masternodeSync.IsBlockchainSynced());
    SetMockedTime(1600000000 + 3600);
    EXPECT_TRUE(masternodeSync.IsBlockchainSynced());
    // Latched: an older tip no longer matters.
    SetMockedTime(1600000000 + 7000);
    // The tip is now 7000 seconds old, but the previous call was only 3400 seconds ago (7000 -
    // 3600), so the latch holds.
    EXPECT_TRUE(masternodeSync.IsBlockchainSynced());
    // More than an hour between two calls starts over.
    SetMockedTime(1600000000 + 7000 + 3601);
    // This call comes 3601 seconds after the last one, which drops the latch. The tip is then
    // judged afresh, and at 10601 seconds it is too old.
    EXPECT_FALSE(masternodeSync.IsBlockchainSynced());
    chainActive.SetTip(nullptr);
}

TEST_F(RPCMasternodeMiscTest, Spork)
{
    const UniValue show = CallRPC("spork", "[\"show\"]");
    const UniValue active = CallRPC("spork", "[\"active\"]");
    ASSERT_EQ(show.size(), 13u);
    EXPECT_EQ(show.getKeys(), active.getKeys());
    EXPECT_EQ(show.getKeys().front(), "SPORK_2_VELORTX");
    EXPECT_EQ(show.getKeys().back(), "SPORK_16_MN_WINNER_MINIMUM_AGE");
    for (size_t i = 0; i < show.size(); i++) {
        // Both replies list the sporks in the same order, as checked above, so one index serves
        // for the name, the value and the state.
        const int nId = sporkManager.SporkIdFromName(show.getKeys()[i]);
        EXPECT_EQ(show.getValues()[i].get_int64(), ReadSporkValue(nId));
        EXPECT_EQ(active.getValues()[i].get_bool(), IsSporkOn(nId));
    }

    // An unknown name together with a value gives an ordinary string result, while an unknown
    // single word such as "list" below gives the usage error.
    EXPECT_EQ(CallRPC("spork", "[\"SPORK_NONE\", 5]").get_str(), "Invalid spork name");
    // No spork key: the update cannot be signed and nothing changes.
    EXPECT_EQ(CallRPC("spork", "[\"SPORK_2_VELORTX\", 5]").get_str(), "failure");
    EXPECT_EQ(ReadSporkValue(SPORK_2_VELORTX), 978307200);
    // 4294967296 is 2^32, one more than 32 bits can hold, so the command refuses it although
    // ReadSporkValue is compared with 64-bit values elsewhere.
    EXPECT_RPC_ERROR("spork", "[\"SPORK_2_VELORTX\", 4294967296]", -1, "JSON integer out of range");
    EXPECT_RPC_ERROR("spork", "[\"SPORK_2_VELORTX\", \"5\"]", -1, "JSON value is not an integer as expected");
    EXPECT_RPC_ERROR("spork", "[3]", -1, "JSON value is not a string as expected");

    const std::string strUsage = "spork <name> [<value>]";
    EXPECT_EQ(RPCUsageOf("spork", "[]"), strUsage);
    EXPECT_EQ(RPCUsageOf("spork", "[\"show\", 1, 2]"), strUsage);
    EXPECT_EQ(RPCUsageOf("spork", "[\"list\"]"), strUsage);
    EXPECT_NE(rpcCommandTable.Help("").find(strUsage), std::string::npos);
}
