// Tests of the masternode sync tick (its stages, requests, tags, failures
// and the regression-test schedule) and of the maintenance thread's cadence.
#include "masternode/masternode-sync.h"

#include "consensus/sporkvalues.h"
#include "masternode/maintenance.h"
#include "masternode/masternode-payments.h"
#include "test/util/masternode_setup.h"
#include "test/util/net_setup.h"

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

namespace {

class MasternodeSyncDriverTest : public MasternodeChainTest
{
protected:
    void SetUp() override
    {
        MasternodeChainTest::SetUp();
        masternodeSync.nSyncTick = 0;
        EXPECT_TRUE(masternodeSync.IsBlockchainSynced());
    }
    void TearDown() override
    {
        SetPaymentEnforcement(false);
        MasternodeChainTest::TearDown();
    }

    static void SetPaymentEnforcement(bool fOn)
    {
        LOCK(cs_sporks);
        if (fOn) {
            CSporkPacket spork;
            spork.nSporkID = SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT;
            spork.nValue = 0;
            mapActiveSporks[SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT] = spork;
        } else {
            mapActiveSporks.erase(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT);
        }
    }

    // The commands queued for the peer since the last call.
    static std::vector<std::string> Sent(CNode* pnode)
    {
        LOCK(pnode->cs_vSend);
        std::vector<unsigned char> vch;
        for (const std::vector<char>& msg : pnode->vSendMsg) vch.insert(vch.end(), msg.begin(), msg.end());
        pnode->vSendMsg.clear();
        pnode->nSendSize = 0;
        std::vector<std::string> vCommands;
        for (const CWireMessage& msg : ParseWire(vch)) vCommands.push_back(msg.strCommand);
        return vCommands;
    }
    // One acting tick (the body runs on every fifth call).
    static void ActingTick()
    {
        for (int i = 0; i < 5; i++) masternodeSync.Process();
    }
    static int Stage() { return masternodeSync.RequestedMasternodeAssets; }
    static int Attempt()
    {
        LOCK(masternodeSync.cs_sync);
        return masternodeSync.RequestedMasternodeAttempt;
    }
    static bool Tagged(CNode* pnode, const std::string& strTag)
    {
        LOCK(cs_vNodes);
        const auto& v = pnode->vAnsweredRequests;
        return std::find(v.begin(), v.end(), strTag) != v.end();
    }
};

using Commands = std::vector<std::string>;

} // namespace

TEST_F(MasternodeSyncDriverTest, BodyRunsOnEveryFifthCall)
{
    CNode* pnode = AddRelayPeer();
    for (int i = 0; i < 11; i++) {
        masternodeSync.Process();
        // The body runs at calls 1, 6 and 11; the peer, tagged at the first,
        // is asked once.
        EXPECT_EQ(Sent(pnode).size(), i == 0 ? 1u : 0u) << i;
    }
    EXPECT_EQ(Stage(), SYNC_STAGE_SPORKS);
    EXPECT_EQ(Attempt(), 1);
}

TEST_F(MasternodeSyncDriverTest, StagesAndTheirRequests)
{
    CNode* peers[3] = {AddRelayPeer("10.0.0.1:51478"), AddRelayPeer("10.0.0.2:51478"), AddRelayPeer("10.0.0.3:51478")};

    // Three peers asked for sporks, then the list stage with one attempt.
    for (CNode* pnode : peers) {
        ActingTick();
        EXPECT_EQ(Sent(pnode), Commands{"getsporks"});
        EXPECT_TRUE(Tagged(pnode, "getspork"));
    }
    EXPECT_EQ(Stage(), SYNC_STAGE_LIST);
    EXPECT_EQ(Attempt(), 1);

    // One list request per peer; a tagged peer is not asked again.
    ActingTick();
    EXPECT_EQ(Sent(peers[0]), Commands{"dseg"});
    ActingTick();
    EXPECT_EQ(Sent(peers[1]), Commands{"dseg"});
    EXPECT_EQ(Attempt(), 3);
    // An item arrived, then the stream went quiet for more than 10 s.
    {
        LOCK(masternodeSync.cs_sync);
        masternodeSync.lastMasternodeList = nNow - 11;
    }
    ActingTick();
    EXPECT_EQ(Stage(), SYNC_STAGE_WINNERS);
    EXPECT_EQ(Attempt(), 0);
    EXPECT_TRUE(Sent(peers[2]).empty());

    ActingTick();
    EXPECT_EQ(Sent(peers[0]), Commands{"mnget"});
    {
        LOCK(masternodeSync.cs_sync);
        masternodeSync.lastMasternodeWinner = nNow - 11;
    }
    // Quiet, but only one request so far: the next peer is asked.
    ActingTick();
    EXPECT_EQ(Sent(peers[1]), Commands{"mnget"});
    EXPECT_EQ(Stage(), SYNC_STAGE_WINNERS);
    ActingTick();
    EXPECT_EQ(Stage(), SYNC_STAGE_BUDGET);

    // Budgets: nothing at all for more than 25 s ends the sync.
    ActingTick();
    EXPECT_EQ(Sent(peers[0]), Commands{"mnvs"});
    SetMockedTime(nNow + 26);
    Mark();
    ActingTick();
    EXPECT_EQ(Stage(), SYNC_STAGE_FINISHED);
    EXPECT_NE(Logged().find("CMasternodeSync::GetNextAsset - Sync has finished"), std::string::npos);

    // Finished without an active masternode: the next acting tick starts
    // over, and the tags come off.
    ActingTick();
    EXPECT_EQ(Stage(), SYNC_STAGE_SPORKS);
    EXPECT_FALSE(Tagged(peers[1], "mnsync"));
    EXPECT_FALSE(Tagged(peers[2], "getspork"));
}

TEST_F(MasternodeSyncDriverTest, AStageThatGetsNothing)
{
    for (bool fEnforced : {false, true}) {
        SetPaymentEnforcement(fEnforced);
        SetMockedTime(nNow);
        masternodeSync.Reset();
        CNode* pnode = AddRelayPeer(fEnforced ? "10.0.1.2:51478" : "10.0.1.1:51478");
        masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_LIST;
        ActingTick();
        EXPECT_EQ(Sent(pnode), Commands{"dseg"});
        // Every peer asked and nothing received: no time-out until a new
        // peer connects.
        SetMockedTime(nNow + 30);
        ActingTick();
        EXPECT_EQ(Stage(), SYNC_STAGE_LIST) << fEnforced;
        CNode* pnew = AddRelayPeer(fEnforced ? "10.0.1.4:51478" : "10.0.1.3:51478");
        ActingTick();
        EXPECT_TRUE(Sent(pnew).empty());
        if (!fEnforced) {
            EXPECT_EQ(Stage(), SYNC_STAGE_WINNERS);
            peers.reset(new TestPeerList());
            continue;
        }
        EXPECT_EQ(Stage(), SYNC_STAGE_FAILED);
        LOCK(masternodeSync.cs_sync);
        EXPECT_EQ(masternodeSync.nCountFailures, 1);
        EXPECT_EQ(masternodeSync.lastFailure, nNow + 30);
    }
    // The failure lasts 60 s; then the sync starts over from the sporks,
    // the failure count back at 0 and the tags cleared.
    SetMockedTime(nNow + 90);
    ActingTick();
    EXPECT_EQ(Stage(), SYNC_STAGE_FAILED);
    SetMockedTime(nNow + 91);
    ActingTick();
    EXPECT_EQ(Stage(), SYNC_STAGE_SPORKS);
    LOCK(masternodeSync.cs_sync);
    EXPECT_EQ(masternodeSync.nCountFailures, 0);
}

TEST_F(MasternodeSyncDriverTest, OnlyEligiblePeersAreAskedForTheList)
{
    CNode* pold = AddRelayPeer("10.0.2.1:51478");
    pold->nVersion = masternodePayments.GetMinMasternodeProtocol() - 1;
    CNode* pnode = AddRelayPeer("10.0.2.2:51478");
    masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_LIST;
    ActingTick();
    EXPECT_TRUE(Sent(pold).empty());
    EXPECT_EQ(Sent(pnode), Commands{"dseg"});
}

TEST_F(MasternodeSyncDriverTest, RegtestSchedule)
{
    SelectNetwork(CBaseChainParams::REGTEST);
    CNode* pnode = AddRelayPeer();
    const Commands expected[] = {{"getsporks"}, {"getsporks"}, {"getsporks"}, {"dseg"},
                                 {"mnget", "mnvs"}, {"mnget", "mnvs"}, {}};
    for (const Commands& commands : expected) {
        ActingTick();
        EXPECT_EQ(Sent(pnode), commands);
    }
    EXPECT_EQ(Stage(), SYNC_STAGE_FINISHED);
    // No active masternode: the next acting tick starts over.
    ActingTick();
    EXPECT_EQ(Sent(pnode), Commands{"getsporks"});
    SelectNetwork(CBaseChainParams::UNITTEST);
}

TEST(MasternodeMaintenanceTest, Cadence)
{
    bool fSynced = false;
    int nSync = 0;
    std::vector<std::pair<char, uint32_t>> vWork;
    uint32_t nTick = 0;
    CMasternodeMaintenanceWork work;
    work.syncStep = [&] { nSync++; };
    work.isChainSynced = [&] { return fSynced; };
    work.localMasternodeStep = [&] { vWork.emplace_back('m', nTick); };
    work.cleanUp = [&] { vWork.emplace_back('c', nTick); };

    // Unsynced ticks run the sync step alone and do not count.
    for (int i = 0; i < 700; i++) MasternodeMaintenanceTick(nTick, work);
    EXPECT_EQ(nSync, 700);
    EXPECT_EQ(nTick, 0u);
    EXPECT_TRUE(vWork.empty());

    fSynced = true;
    for (int i = 0; i < 600; i++) MasternodeMaintenanceTick(nTick, work);
    std::vector<std::pair<char, uint32_t>> vExpected;
    for (uint32_t n = 60; n <= 600; n += 60) {
        if (n % 300 == 0) vExpected.emplace_back('m', n);
        vExpected.emplace_back('c', n);
    }
    EXPECT_EQ(vWork, vExpected);
}

TEST(MasternodeMaintenanceTest, LiteModeEndsTheThreadAtOnce)
{
    fLiteMode = true;
    const int nTickBefore = masternodeSync.nSyncTick;
    boost::thread thread(&ThreadMasternodePool);
    EXPECT_TRUE(thread.try_join_for(boost::chrono::seconds(5)));
    fLiteMode = false;
    EXPECT_EQ(masternodeSync.nSyncTick, nTickBefore);

    // Otherwise it ticks until it is interrupted in its sleep.
    boost::thread running(&ThreadMasternodePool);
    running.interrupt();
    EXPECT_TRUE(running.try_join_for(boost::chrono::seconds(5)));
}
