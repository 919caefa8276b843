// Tests of "mnb" announcements from peers on a mined regression-test chain
// whose coins are real transactions in block files: the 15 confirmations,
// the signing time against the 15th block, relaying and serving, scores,
// forged copies that never stand for the genuine announcement, a later
// ping, and a collateral whose indexed block is off the active chain.
#include "masternode/masternodeman.h"

#include "chain/blockfiles.h"
#include "util/clientversion.h"
#include "net/netprocessing.h"
#include "net/peersync.h"
#include "test/util/chain_setup.h"
#include "test/util/masternode_setup.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<unsigned char>;

class MasternodeAnnounceTest : public ::testing::Test
{
protected:
    std::unique_ptr<TestChainNode> node;
    // Four masternodes, their collaterals outputs 0 to 3 of one transaction.
    std::vector<TestMasternodeKeys> vKeys;
    std::vector<CTxIn> vVin;
    CTransaction txFunding;
    std::unique_ptr<TestPeerList> peers;
    int64_t nNow = 0;

    void SetUp() override
    {
        node = std::make_unique<TestChainNode>();
        peers = std::make_unique<TestPeerList>();
        node->Start();
        ResetMasternodeState();
        ASSERT_TRUE(masternodeSigner.SetCollateralAddress(Params().MixingPoolDummyAddress()));
        ConnectPeerEventHandlers(GetPeerEventSignals());
        fLogTimestamps = false;

        // Block 1 pays the supply; spent at 17 into the collaterals, which
        // have 14 confirmations at the tip of 30.
        const CBlock block1 = node->Extend(1);
        node->Extend(15);
        CMutableTransaction mtx;
        mtx.vin.emplace_back(COutPoint(block1.vtx[0].GetHash(), 0));
        CAmount nChange = block1.vtx[0].vout[0].nValue;
        for (unsigned char n = 1; n <= 4; n++) {
            vKeys.emplace_back(n);
            mtx.vout.emplace_back(MASTERNODE_COLLATERAL, PayToKeyHashScript(vKeys.back().pubKeyCollateral));
            nChange -= MASTERNODE_COLLATERAL;
        }
        mtx.vout.emplace_back(nChange, node->scriptPayee);
        ASSERT_TRUE(SignSignature(node->keystore, block1.vtx[0].vout[0].scriptPubKey, mtx, 0));
        txFunding = CTransaction(mtx);
        for (uint32_t n = 0; n < 4; n++) vVin.emplace_back(COutPoint(txFunding.GetHash(), n));
        node->Extend(1, {txFunding});
        node->Extend(13);
        ASSERT_EQ(node->Height(), 30);
        nNow = node->Tip()->nTime + 200;
        SetMockedTime(nNow);
    }
    void TearDown() override
    {
        ResetMasternodeState();
        peers.reset();
        DisconnectPeerEventHandlers(GetPeerEventSignals());
        addrman.Clear();
        node.reset();
        SetMockedTime(0);
    }

    CNode* AddPeer(const std::string& strAddr) { return peers->Add(strAddr); }
    static int BanScore(const CNode* pnode)
    {
        CPeerSyncStats stats;
        EXPECT_TRUE(GetPeerSyncStats(pnode->id, stats));
        return stats.nBanScore;
    }
    static bool Announced(CNode* pnode, const uint256& hash)
    {
        bool fFound = false;
        for (const CInv& inv : TestPeerList::TakeInventory(pnode))
            fFound = fFound || (inv.type == INV_MN_ANNOUNCE && inv.hash == hash);
        return fFound;
    }
    std::string DebugLog() const { return node->ReadDebugLog(); }

    // The announcement of masternode i signed at nTime, its ping naming the
    // block 12 below the tip.
    CMasternodeBroadcast Announcement(size_t i, int64_t nTime) const
    {
        const uint256 blockHash = chainActive[chainActive.Height() - 12]->GetBlockHash();
        return SignedBroadcast(vVin[i], CService("8.8.8." + std::to_string(i + 1) + ":51478"), vKeys[i], nTime,
                               SignedPing(vVin[i], blockHash, nTime, vKeys[i].keyMasternode));
    }
    static void Receive(CNode* pfrom, const std::string& strCommand, const Bytes& vPayload)
    {
        CDataStream ss(vPayload, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
        masternodeManager.ProcessMessage(pfrom, strCommand, ss);
    }
};

} // namespace

TEST_F(MasternodeAnnounceTest, AnnouncementsFromPeers)
{
    CNode* pfrom = AddPeer("10.0.0.2:51478");
    CNode* pOther = AddPeer("10.0.0.3:51478");
    const CMasternodeBroadcast mnb = Announcement(0, nNow);
    const uint256 hash = mnb.GetHash();

    // 14 confirmations: refused without a score, and taken when it comes
    // again after the 15th block.
    RunWithMasternodeLog([&] { Receive(pfrom, "mnb", Payload(mnb)); });
    EXPECT_NE(DebugLog().find("mnb - Input must have at least 15 confirmations\n"), std::string::npos);
    EXPECT_EQ(masternodeManager.size(), 0);
    EXPECT_FALSE(masternodeManager.HaveSeenItem(INV_MN_ANNOUNCE, hash));
    node->Extend(1);
    RunWithMasternodeLog([&] { Receive(pfrom, "mnb", Payload(mnb)); });
    EXPECT_NE(DebugLog().find("mnb - Got NEW Masternode entry - " + vVin[0].prevout.hash.ToString()), std::string::npos);
    EXPECT_EQ(masternodeManager.size(), 1);
    EXPECT_TRUE(Announced(pOther, hash));
    EXPECT_EQ(addrman.size(), 1u);
    EXPECT_EQ(BanScore(pfrom), 0);
    CDataStream ssServed(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    ASSERT_TRUE(masternodeManager.WriteSeenItem(INV_MN_ANNOUNCE, hash, ssServed));
    EXPECT_EQ(Bytes(ssServed.begin(), ssServed.end()), Payload(mnb));

    // Again: not checked again, but seen once more by the sync.
    SetMockedTime(nNow + 5);
    Receive(pfrom, "mnb", Payload(mnb));
    EXPECT_EQ(masternodeSync.lastMasternodeList, nNow + 5);
    EXPECT_FALSE(Announced(pOther, hash));

    // Signed before the block that gave its collateral the 15th
    // confirmation: refused.
    const CMasternodeBroadcast mnbEarly = Announcement(1, chainActive.Tip()->nTime - 1);
    RunWithMasternodeLog([&] { Receive(pfrom, "mnb", Payload(mnbEarly)); });
    EXPECT_NE(DebugLog().find("mnb - Bad sigTime " + std::to_string(mnbEarly.sigTime) + " for Masternode " +
                              vVin[1].prevout.hash.ToString() + " (15 conf block is at " +
                              std::to_string(chainActive.Tip()->nTime) + ")"),
              std::string::npos);
    EXPECT_EQ(masternodeManager.size(), 1);

    // A collateral whose transaction pays nothing to the announced key
    // costs 33.
    CNode* pMismatch = AddPeer("10.0.0.4:51478");
    const TestMasternodeKeys keysStranger(9);
    const CMasternodeBroadcast mnbMismatch =
        SignedBroadcast(vVin[2], CService("8.8.8.9:51478"), keysStranger, nNow,
                        SignedPing(vVin[2], mnb.lastPing.blockHash, nNow, keysStranger.keyMasternode));
    Receive(pMismatch, "mnb", Payload(mnbMismatch));
    EXPECT_EQ(BanScore(pMismatch), 33);
    EXPECT_EQ(masternodeManager.size(), 1);

    // A later ping refreshes the entry and the announcement served for it.
    SetMockedTime(nNow + 600);
    const CMasternodePing mnp = SignedPing(vVin[0], chainActive[chainActive.Height() - 12]->GetBlockHash(), nNow + 600,
                                           vKeys[0].keyMasternode);
    Receive(pfrom, "mnp", Payload(mnp));
    EXPECT_TRUE(masternodeManager.HaveSeenItem(INV_MN_PING, mnp.GetHash()));
    LOCK(masternodeManager.cs);
    EXPECT_EQ(masternodeManager.Find(vVin[0])->lastPing.sigTime, nNow + 600);
    EXPECT_EQ(masternodeManager.mapSeenBroadcasts[hash].lastPing.sigTime, nNow + 600);
}

TEST_F(MasternodeAnnounceTest, ForgedCopiesNeverStandForTheGenuineAnnouncement)
{
    node->Extend(1);
    const CMasternodeBroadcast mnb = Announcement(2, nNow);
    const uint256 hash = mnb.GetHash();

    // Its hash with a bad signature: 100 points, nothing kept or served.
    CNode* pForger = AddPeer("10.0.0.5:51478");
    CMasternodeBroadcast mnbBadSignature = mnb;
    mnbBadSignature.vchSig[20] ^= 1;
    Receive(pForger, "mnb", Payload(mnbBadSignature));
    EXPECT_EQ(BanScore(pForger), 100);
    EXPECT_FALSE(masternodeManager.HaveSeenItem(INV_MN_ANNOUNCE, hash));

    // Its hash and signature with a ping the masternode key did not sign
    // (the hash does not cover the ping): refused without a score.
    CNode* pRelay = AddPeer("10.0.0.6:51478");
    CMasternodeBroadcast mnbForgedPing = mnb;
    mnbForgedPing.lastPing = SignedPing(vVin[2], mnb.lastPing.blockHash, nNow, vKeys[0].keyMasternode);
    Receive(pRelay, "mnb", Payload(mnbForgedPing));
    EXPECT_EQ(BanScore(pRelay), 0);
    EXPECT_EQ(masternodeManager.size(), 0);
    EXPECT_FALSE(masternodeManager.HaveSeenItem(INV_MN_ANNOUNCE, hash));

    // The genuine announcement, sent after both, is taken and served.
    Receive(pRelay, "mnb", Payload(mnb));
    EXPECT_EQ(masternodeManager.size(), 1);
    CDataStream ssServed(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    ASSERT_TRUE(masternodeManager.WriteSeenItem(INV_MN_ANNOUNCE, hash, ssServed));
    EXPECT_EQ(Bytes(ssServed.begin(), ssServed.end()), Payload(mnb));
}

TEST_F(MasternodeAnnounceTest, CollateralIndexedInABlockOffTheActiveChainFailsCleanly)
{
    node->Extend(1);
    // The funding transaction again in a block beside the tip, and the
    // transaction index pointed at that copy, as a stale index would be.
    const CBlock blockSide = node->CreateBlock(chainActive[chainActive.Height() - 1], {txFunding});
    node->Process(blockSide);
    const CBlockIndex* pindexSide = node->Lookup(blockSide.GetHash());
    ASSERT_NE(pindexSide, nullptr);
    ASSERT_FALSE(chainActive.Contains(pindexSide));
    const unsigned int nTxOffset =
        GetSizeOfCompactSize(blockSide.vtx.size()) + blockSide.vtx[0].GetSerializeSize(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    ASSERT_TRUE(pBlockIndexDB->WriteTxIndex({{txFunding.GetHash(), CTxFilePos(GetBlockPos(pindexSide), nTxOffset)}}));

    CNode* pfrom = AddPeer("10.0.0.2:51478");
    const CMasternodeBroadcast mnb = Announcement(0, nNow);
    RunWithMasternodeLog([&] { Receive(pfrom, "mnb", Payload(mnb)); });
    EXPECT_NE(DebugLog().find("mnb - No 15th confirmation of " + vVin[0].prevout.hash.ToString() +
                              " on the active chain\n"),
              std::string::npos);
    EXPECT_EQ(masternodeManager.size(), 0);
    EXPECT_EQ(BanScore(pfrom), 0);
    EXPECT_FALSE(masternodeManager.HaveSeenItem(INV_MN_ANNOUNCE, mnb.GetHash()));
}
