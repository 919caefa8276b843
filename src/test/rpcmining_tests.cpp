// The mining and fee-estimate commands run through the command table on a
// fixture chain: the network hash rate, the generation switch,
// prioritisation and the estimator's answers.
#include "rpcserver.h"

#include "protocol.h"
#include "rpcprotocol.h"
#include "rpcutil.h"
#include "test/util/fixture_chain.h"
#include "txmempool.h"
#include "util.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

namespace {

UniValue Call(const std::string& strMethod, const std::string& strParams = "[]")
{
    UniValue params;
    EXPECT_TRUE(params.read(strParams)) << strParams;
    return rpcCommandTable.Execute(strMethod, params);
}

class RPCMiningTest : public FixtureChainTest
{
protected:
    void TearDown() override
    {
        LOCK(mempool.cs);
        mempool.mapPrioritisation.clear();
        mapOptions.clear();
        FixtureChainTest::TearDown();
    }
};

} // namespace

TEST_F(RPCMiningTest, NetworkHashRate)
{
    LOCK(cs_main);
    const std::vector<CBlockIndex*>& v = chain->vEntries;
    // Blocks are 60 seconds apart; the rate is the work between two entries
    // over the time between them.
    auto Rate = [&](int nFrom, int nTo) {
        return static_cast<int64_t>((v[nTo]->nChainWork - v[nFrom]->nChainWork).ToDouble() / (60.0 * (nTo - nFrom)));
    };
    ASSERT_GT(Rate(0, 3), 0);
    EXPECT_EQ(Call("getnetworkhashps").get_int64(), Rate(0, 3));
    EXPECT_EQ(Call("getnetworkhashps", "[1]").get_int64(), Rate(2, 3));
    EXPECT_EQ(Call("getnetworkhashps", "[-1]").get_int64(), Rate(0, 3));
    EXPECT_EQ(Call("getnetworkhashps", "[2, 2]").get_int64(), Rate(0, 2));
    EXPECT_EQ(Call("getnetworkhashps", "[1, 99]").get_int64(), Rate(2, 3));
    EXPECT_EQ(Call("getnetworkhashps", "[5, 0]").get_int64(), 0);
    EXPECT_EQ(Call("getnetworkhashps", "[0, 1]").get_int64(), Rate(0, 1));

    // Equal times give 0.
    v[2]->nTime = v[3]->nTime;
    EXPECT_EQ(Call("getnetworkhashps", "[1]").get_int64(), 0);
    chainActive.SetTip(v[0]);
    EXPECT_EQ(Call("getnetworkhashps").get_int64(), 0);
}

TEST_F(RPCMiningTest, GenerationSwitchAndPrioritisation)
{
    LOCK(cs_main);
    EXPECT_FALSE(Call("getgenerate").get_bool());
    mapOptions["-gen"] = "1";
    EXPECT_TRUE(Call("getgenerate").get_bool());

    // An id that is not in the pool keeps its deltas, which add up.
    const uint256 txid(77);
    EXPECT_TRUE(Call("prioritisetransaction", "[\"" + txid.GetHex() + "\", 1.5, 10000]").get_bool());
    EXPECT_TRUE(Call("prioritisetransaction", "[\"" + txid.GetHex() + "\", 0.5, -2500]").get_bool());
    double dPriority = 0;
    CAmount nFee = 0;
    mempool.AccumulateDeltas(txid, dPriority, nFee);
    EXPECT_DOUBLE_EQ(dPriority, 2.0);
    EXPECT_EQ(nFee, 7500);
}

TEST_F(RPCMiningTest, EstimatesWithoutData)
{
    // A fresh estimator has no data: both answer the number -1.
    for (const char* pszBlocks : {"[0]", "[1]", "[6]", "[-5]"}) {
        EXPECT_EQ(Call("estimatefee", pszBlocks).write(), "-1") << pszBlocks;
        EXPECT_EQ(Call("estimatepriority", pszBlocks).write(), "-1") << pszBlocks;
    }
}

// Runs after the test above in a shared process: the estimator keeps what it
// learnt.
TEST_F(RPCMiningTest, EstimatesFromConfirmedPoolTransactions)
{
    // Twelve fee-paying transactions at one rate, each confirmed one block
    // after it entered, over two blocks (a block gives at most ten samples),
    // and none that went by priority.
    CFeeRate rate;
    for (unsigned int nBlock = 0; nBlock < 2; nBlock++) {
        std::vector<CTransaction> vtx;
        for (int i = 0; i < 6; i++) {
            vtx.push_back(MakeSpend(uint256(1000 + 10 * nBlock + i), 0));
            LOCK(mempool.cs);
            mempool.AddEntry(vtx.back().GetHash(), CTxPoolEntry(vtx.back(), 5000, 1700000000, 0.0, 1000 + nBlock));
        }
        rate = CFeeRate(5000, GetSerializeSize(vtx[0], SERTYPE_NETWORK, NODE_PROTOCOL_VERSION));
        std::list<CTransaction> conflicts;
        mempool.RemoveBlockTxs(vtx, 1001 + nBlock, conflicts);
    }

    UniValue expected = AmountToJSON(rate.GetFeePerK());
    EXPECT_EQ(Call("estimatefee", "[1]").write(), expected.write());
    EXPECT_EQ(Call("estimatefee", "[0]").write(), expected.write());
    EXPECT_EQ(Call("estimatepriority", "[1]").write(), "-1");
}
