// Chain state and the peers through the peer-to-peer layer's answers: new
// tips announced to the peers not far behind, a block with an unknown parent
// answered with a request for what lies between, and an invalid block's
// sender punished.
#include "chain/blockaccept.h"
#include "chain/chainactivation.h"
#include "chain/validationinterface.h"
#include "consensus/validationstate.h"
#include "net/net.h"
#include "net/peersync.h"
#include "net/protocol.h"
#include "test/util/chain_setup.h"
#include "util/utiltime.h"

#include <boost/signals2/connection.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ChainPeerTest : public ::testing::Test
{
protected:
    TestChainNode node;
    std::vector<TestCoin> vCoins;

    void SetUp() override { node.Start(); }

    std::vector<CNode*> vPeers;

    CNode* AddPeer(int nStartingHeight)
    {
        CNode* pnode = new CNode(INVALID_SOCKET_HANDLE, CAddress(), "peer" + std::to_string(vPeers.size()));
        pnode->nStartingHeight = nStartingHeight;
        LOCK(cs_vNodes);
        vNodes.push_back(pnode);
        vPeers.push_back(pnode);
        return pnode;
    }
    ~ChainPeerTest() override
    {
        {
            LOCK(cs_vNodes);
            vNodes.clear();
        }
        for (CNode* pnode : vPeers)
            delete pnode;
        SetMockedTime(0);
    }

    static bool Announced(CNode* pnode, const uint256& hash)
    {
        LOCK(pnode->cs_inventory);
        for (const CInv& inv : pnode->vInventoryToSend)
            if (inv.type == INV_BLOCK && inv.hash == hash) return true;
        return false;
    }
};

TEST_F(ChainPeerTest, NewTipsGoToPeersNotFarBehindAndMissingParentsAreAsked)
{
    node.Extend(3);
    CNode* pnodeUnknown = AddPeer(-1);
    CNode* pnodeNear = AddPeer(2004);
    CNode* pnodeFar = AddPeer(5000);

    // Nothing is relayed during the initial sync.
    CBlock block = node.Extend(1);
    EXPECT_FALSE(Announced(pnodeUnknown, block.GetHash()));

    SetMockedTime(node.Tip()->nTime + 60);
    block = node.Extend(1); // height 5 > 2004 - 2000
    EXPECT_TRUE(Announced(pnodeUnknown, block.GetHash()));
    EXPECT_TRUE(Announced(pnodeNear, block.GetHash()));
    EXPECT_FALSE(Announced(pnodeFar, block.GetHash()));

    // A block whose parent is unknown makes its sender ask for the blocks in
    // between, and is not an error.
    CBlock orphan = node.CreateBlock(node.Tip());
    orphan.hashPrevBlock = uint256(5);
    TestChainNode::Mine(orphan);
    CValidationState state;
    EXPECT_FALSE(ProcessNewBlock(state, pnodeNear->id, &orphan));
    EXPECT_TRUE(state.IsValid());
    LOCK(pnodeNear->cs_vSend);
    ASSERT_FALSE(pnodeNear->vSendMsg.empty());
    const std::vector<char>& msg = pnodeNear->vSendMsg.back();
    EXPECT_EQ(std::string(msg.data() + 4, msg.data() + 13), "getblocks");
}

TEST_F(ChainPeerTest, InvalidBlockIsMarkedFailedAndItsSenderPunished)
{
    vCoins = node.FundCoins(8);
    // Stored first; its missing input is found only when it connects.
    TestCoin missing = vCoins[3];
    missing.outpoint.n = 99;
    const CBlock block = node.CreateBlock(node.Tip(), {node.Spend(missing)});

    const NodeId nodeid = 7;
    {
        LOCK(cs_main);
        mapPeerSyncState[nodeid].strPeerName = "peer7";
    }
    CValidationState state;
    {
        LOCK(cs_main);
        CBlockIndex* pindex = nullptr;
        CBlock blockCopy = block;
        ASSERT_TRUE(AcceptBlock(blockCopy, state, &pindex, nullptr, false));
        mapBlockSourcePeer[pindex->GetBlockHash()] = nodeid;
    }
    const CBlockIndex* pindexTip = node.Tip();
    std::string strChecked;
    boost::signals2::scoped_connection connection = validationSignals.NotifyBlockChecked.connect(
        [&strChecked](const CBlock&, const CValidationState& s) { strChecked = s.GetRejectReason(); });
    ASSERT_TRUE(ActivateBestChain(state));
    EXPECT_TRUE(state.IsValid()) << "an invalid block does not fail activation";
    EXPECT_EQ(strChecked, "bad-txns-inputs-missingorspent");
    EXPECT_EQ(node.Tip(), pindexTip);
    EXPECT_TRUE(node.Lookup(block.GetHash())->nStatus & BLOCK_FAILED_SELF);

    LOCK(cs_main);
    const CPeerSyncState& peer = mapPeerSyncState[nodeid];
    EXPECT_EQ(peer.nBanScore, 100);
    EXPECT_TRUE(peer.fBanPending);
    ASSERT_EQ(peer.vPendingRejects.size(), 1u);
    EXPECT_EQ(peer.vPendingRejects[0].strRejectReason, "bad-txns-inputs-missingorspent");
    EXPECT_EQ(peer.vPendingRejects[0].nRejectCode, REJECT_INVALID);
    EXPECT_EQ(peer.vPendingRejects[0].hashBlock, block.GetHash());
    mapPeerSyncState.clear();
}

} // namespace
