// Tests of the masternode list messages from peers on a chain of coins:
// when they are ignored, "dseg" answers and their throttle, our own
// requests, and "mnp" pings with what is seen, served, punished and asked
// for.
#include "masternode/masternodeman.h"

#include "net/netprocessing.h"
#include "net/peersync.h"
#include "test/util/masternode_setup.h"
#include "test/util/net_setup.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<unsigned char>;

// Messages go straight into masternodeManager.ProcessMessage, without a socket, and the answers
// are read back from the test peers' queues of messages and inventory.
class MasternodeListMessagesTest : public MasternodeChainTest
{
protected:
    const TestMasternodeKeys keys{1};

    void SetUp() override
    {
        MasternodeChainTest::SetUp();
        // The peer event handlers are connected once the base fixture is up. In TearDown the base
        // class goes first as well, so they are still connected while it tears down.
        ConnectPeerEventHandlers(GetPeerEventSignals());
    }
    void TearDown() override
    {
        MasternodeChainTest::TearDown();
        DisconnectPeerEventHandlers(GetPeerEventSignals());
    }

    // Hands the message to the manager; returns the payload bytes it left.
    static size_t Receive(CNode* pfrom, const std::string& strCommand, const Bytes& vPayload)
    {
        // The size left tells whether the message was looked at: the full payload size means it
        // was ignored unread, 0 that it was read to the end.
        CDataStream ss(vPayload, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
        masternodeManager.ProcessMessage(pfrom, strCommand, ss);
        return ss.size();
    }
    // Taking the messages empties the queue, so a call whose result is not used serves to drop
    // what earlier steps sent.
    static std::vector<CWireMessage> Sent(CNode* pnode) { return TakeSentMessages(pnode); }
    static std::vector<std::string> Commands(const std::vector<CWireMessage>& vMsg) { return CommandsOf(vMsg); }
    static int BanScore(const CNode* pnode) { return PeerBanScore(pnode); }
    static std::vector<uint256> Announced(CNode* pnode)
    {
        std::vector<uint256> v;
        // Takes the queued inventory off the peer, so the next call returns what was announced
        // since.
        for (const CInv& inv : TakeInventory(pnode)) {
            EXPECT_EQ(inv.type, INV_MN_ANNOUNCE);
            v.push_back(inv.hash);
        }
        return v;
    }

    // The ping is 600 s old by default, which leaves room for the newer ping signed at nNow that
    // PingsFromPeers expects to be accepted.
    CTxIn AddEntry(const std::string& strAddr, int64_t nPingAge = 600)
    {
        const CTxIn vin = AddCollateral(keys, 10);
        EXPECT_TRUE(masternodeManager.Add(EntryOf(keys, vin, nPingAge, strAddr)));
        return vin;
    }
    static uint256 AnnouncementHash(const CTxIn& vin)
    {
        // Builds the announcement from the entry as it stands now, as its hash is what a "dseg"
        // answer puts into the inventory.
        LOCK(masternodeManager.cs);
        return CMasternodeBroadcast(*masternodeManager.Find(vin)).GetHash();
    }
};

} // namespace

TEST_F(MasternodeListMessagesTest, IgnoredInLiteModeWhileNotSyncedAndForOtherCommands)
{
    AddEntry("8.8.8.8:51478");
    CNode* pfrom = AddRelayPeer();
    // An empty input in "dseg" asks for the whole list; any other input asks for that one entry.
    const Bytes vchRequest = Payload(CTxIn());

    fLiteMode = true;
    EXPECT_EQ(Receive(pfrom, "dseg", vchRequest), vchRequest.size());
    fLiteMode = false;
    EXPECT_EQ(Receive(pfrom, "mnw", vchRequest), vchRequest.size());
    // With the clock two hours ahead the node no longer counts as synced, and setting it back
    // restores that.
    SetMockedTime(nNow + 7200);
    EXPECT_EQ(Receive(pfrom, "dseg", vchRequest), vchRequest.size());
    EXPECT_TRUE(Sent(pfrom).empty());
    SetMockedTime(nNow);
    // The same peer and payload now get an answer, so it was the conditions that silenced the
    // requests above, and none of those left a trace that blocks this one.
    EXPECT_EQ(Receive(pfrom, "dseg", vchRequest), 0u);
    EXPECT_EQ(Commands(Sent(pfrom)), std::vector<std::string>{"ssc"});
}

TEST_F(MasternodeListMessagesTest, ListRequests)
{
    const CTxIn vinPublic = AddEntry("8.8.8.8:51478");
    const CTxIn vinPrivate = AddEntry("10.1.1.1:51478");
    const CTxIn vinExpired = AddEntry("8.8.4.4:51478");
    const CTxIn vinLoopback = AddEntry("127.0.0.1:51478");
    {
        LOCK(masternodeManager.cs);
        masternodeManager.Find(vinExpired)->activeState = CMasternode::EXPIRED;
    }
    CNode* pfrom = AddRelayPeer("10.0.0.7:51478");

    // The whole list: enabled entries with addresses that are not private,
    // as inventory, then the count.
    EXPECT_EQ(Receive(pfrom, "dseg", Payload(CTxIn())), 0u);
    // Expected in list order, which is the order in which the entries were added.
    const std::vector<uint256> vExpected = {AnnouncementHash(vinPublic), AnnouncementHash(vinLoopback)};
    EXPECT_EQ(Announced(pfrom), vExpected);
    const std::vector<CWireMessage> vSent = Sent(pfrom);
    ASSERT_EQ(Commands(vSent), std::vector<std::string>{"ssc"});
    // Two 32-bit little-endian integers, of which the second is the count: 2 for the two announced
    // entries, 0 in the empty case at the end.
    EXPECT_EQ(vSent[0].vPayload, Bytes({2, 0, 0, 0, 2, 0, 0, 0}));
    // Answering also stores each announcement as a seen item, so that the peer can fetch it
    // afterwards by its hash.
    for (const uint256& hash : vExpected) EXPECT_TRUE(masternodeManager.HaveSeenItem(INV_MN_ANNOUNCE, hash));

    // One entry: only that entry, with its whole input; no count.
    CTxIn vinOtherSequence = vinPublic;
    vinOtherSequence.nSequence = 3;
    const struct {
        CTxIn vin;
        bool fAnswered;
    } singles[] = {{vinPublic, true},          {vinPrivate, false}, {vinExpired, false},
                   {vinOtherSequence, false}, {CTxIn(COutPoint(TestPoolChain::Tag(5), 0)), false}};
    for (const auto& c : singles) {
        Receive(pfrom, "dseg", Payload(c.vin));
        EXPECT_EQ(Announced(pfrom), c.fAnswered ? std::vector<uint256>{vExpected[0]} : std::vector<uint256>{});
        EXPECT_TRUE(Sent(pfrom).empty());
    }

    // Nothing eligible: the count alone, zero.
    masternodeManager.Clear();
    // The same peer asks for the whole list a second time and is answered, as the throttle does
    // not apply on this network.
    Receive(pfrom, "dseg", Payload(CTxIn()));
    EXPECT_TRUE(Announced(pfrom).empty());
    const std::vector<CWireMessage> vEmpty = Sent(pfrom);
    ASSERT_EQ(vEmpty.size(), 1u);
    EXPECT_EQ(vEmpty[0].vPayload, Bytes({2, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(MasternodeListMessagesTest, WholeListRequestsAreThrottledOnTheMainNetworkForPublicAddresses)
{
    AddEntry("8.8.8.8:51478");
    // The throttle needs both the main network and a public peer address; each of the other cases
    // lacks one of the two. Every case has an address of its own, because list requests are
    // remembered by address and the manager is not cleared in between.
    const struct {
        const char* pszCase;
        CBaseChainParams::Network network;
        const char* pszPeer;
        bool fSecondAnswered;
    } cases[] = {
        {"main network, public peer", CBaseChainParams::MAIN, "8.8.8.8:51472", false},
        {"main network, private peer", CBaseChainParams::MAIN, "192.168.0.2:51472", true},
        {"main network, local peer", CBaseChainParams::MAIN, "127.0.0.1:51472", true},
        {"unit-test network, public peer", CBaseChainParams::UNITTEST, "8.8.4.4:51472", true},
    };
    for (const auto& c : cases) {
        SelectNetwork(c.network);
        CNode* pfrom = AddRelayPeer(c.pszPeer);
        Receive(pfrom, "dseg", Payload(CTxIn()));
        EXPECT_EQ(Commands(Sent(pfrom)), std::vector<std::string>{"ssc"}) << c.pszCase;
        // Sets the starting point for Logged(), so that just the second request can supply the
        // line looked for.
        Mark();
        WithMasternodeLog([&] { Receive(pfrom, "dseg", Payload(CTxIn())); });
        EXPECT_EQ(Sent(pfrom).size(), c.fSecondAnswered ? 1u : 0u) << c.pszCase;
        // One repeated request costs 34 points, so three of them would add up to 102.
        EXPECT_EQ(BanScore(pfrom), c.fSecondAnswered ? 0 : 34) << c.pszCase;
        EXPECT_EQ(Logged().find("dseg - peer already asked me for the list\n") != std::string::npos,
                  !c.fSecondAnswered)
            << c.pszCase;
        // A single entry is never throttled.
        Receive(pfrom, "dseg", Payload(masternodeManager.vMasternodeEntries[0].vin));
        TakeInventory(pfrom);
    }
    SelectNetwork(CBaseChainParams::UNITTEST);
}

TEST_F(MasternodeListMessagesTest, OwnRequestsForAnEntryAndForTheList)
{
    CNode* pnode = AddRelayPeer("8.8.8.8:51472");
    const CTxIn vin(COutPoint(TestPoolChain::Tag(8), 1));
    masternodeManager.AskForMN(pnode, vin);
    // Asked twice at the same moment, but a single "dseg" may go out.
    masternodeManager.AskForMN(pnode, vin);
    std::vector<CWireMessage> vSent = Sent(pnode);
    ASSERT_EQ(Commands(vSent), std::vector<std::string>{"dseg"});
    EXPECT_EQ(vSent[0].vPayload, Payload(vin));
    // The wait is 600 s: at 599 nothing is sent, at exactly 600 the entry is asked for again. The
    // refused call at 599 does not start the wait anew.
    SetMockedTime(nNow + 599);
    masternodeManager.AskForMN(pnode, vin);
    EXPECT_TRUE(Sent(pnode).empty());
    SetMockedTime(nNow + 600);
    masternodeManager.AskForMN(pnode, vin);
    EXPECT_EQ(Commands(Sent(pnode)), std::vector<std::string>{"dseg"});

    const struct {
        CBaseChainParams::Network network;
        const char* pszPeer;
        size_t nRequests;
    } cases[] = {
        {CBaseChainParams::MAIN, "8.8.8.8:51472", 1},
        {CBaseChainParams::MAIN, "10.0.0.8:51472", 2},
        {CBaseChainParams::UNITTEST, "8.8.4.4:51472", 2},
    };
    for (const auto& c : cases) {
        SelectNetwork(c.network);
        CNode* pPeer = AddRelayPeer(c.pszPeer);
        masternodeManager.RecordListRequest(pPeer);
        Mark();
        WithMasternodeLog([&] { masternodeManager.RecordListRequest(pPeer); });
        vSent = Sent(pPeer);
        EXPECT_EQ(vSent.size(), c.nRequests) << c.pszPeer;
        for (const CWireMessage& msg : vSent) EXPECT_EQ(msg.vPayload, Payload(CTxIn())) << c.pszPeer;
        // The log line has to appear exactly when the second request was held back, and not when
        // both were sent.
        EXPECT_EQ(Logged().find("dseg - we already asked peer") != std::string::npos, c.nRequests == 1) << c.pszPeer;
    }
    SelectNetwork(CBaseChainParams::UNITTEST);
}

TEST_F(MasternodeListMessagesTest, PingsFromPeers)
{
    const CTxIn vin = AddEntry("8.8.8.8:51478");
    CNode* pForger = AddRelayPeer("10.0.0.7:51478");
    CNode* pHonest = AddRelayPeer("10.0.0.8:51478");
    CNode* pOther = AddRelayPeer("10.0.0.9:51478");

    // A forged copy of a ping (its hash, a bad signature) costs its sender
    // 33 points and stands for nothing: the genuine ping, sent after it, is
    // checked, taken, relayed and served.
    const CMasternodePing mnp = SignedPing(vin, BlockBelowTip(12), nNow, keys.keyMasternode);
    CMasternodePing mnpForged = mnp;
    // Flipping one bit spoils the signature but leaves the hash alone, since the hash does not
    // cover the signature; the assertion below makes sure of that. Had the forged copy been stored
    // under this hash, the genuine ping would be taken for one already seen.
    mnpForged.vchSig[10] ^= 1;
    ASSERT_EQ(mnpForged.GetHash(), mnp.GetHash());
    Receive(pForger, "mnp", Payload(mnpForged));
    EXPECT_EQ(BanScore(pForger), 33);
    EXPECT_FALSE(masternodeManager.HaveSeenItem(INV_MN_PING, mnp.GetHash()));
    // Drops whatever the forged ping caused to be queued, so that the inventory taken from pOther
    // below stems from the genuine ping alone.
    Sent(pForger);
    TakeInventory(pOther);

    Receive(pHonest, "mnp", Payload(mnp));
    EXPECT_EQ(BanScore(pHonest), 0);
    EXPECT_TRUE(masternodeManager.HaveSeenItem(INV_MN_PING, mnp.GetHash()));
    const std::vector<CInv> vRelayed = TakeInventory(pOther);
    ASSERT_EQ(vRelayed.size(), 1u);
    EXPECT_EQ(vRelayed[0].type, INV_MN_PING);
    CDataStream ssServed(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    EXPECT_TRUE(masternodeManager.WriteSeenItem(INV_MN_PING, mnp.GetHash(), ssServed));
    EXPECT_EQ(Bytes(ssServed.begin(), ssServed.end()), Payload(mnp));
    CDataStream ssNone(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    // Seen items are looked up by type as well as hash: the hash of a ping finds nothing among the
    // announcements.
    EXPECT_FALSE(masternodeManager.WriteSeenItem(INV_MN_ANNOUNCE, mnp.GetHash(), ssNone));

    // The forged copy again is neither checked nor punished again; the
    // genuine one again is already seen.
    Receive(pForger, "mnp", Payload(mnpForged));
    Receive(pHonest, "mnp", Payload(mnp));
    // Still 33 and not 66: the repeated copy was recognised as one that had already failed.
    EXPECT_EQ(BanScore(pForger), 33);
    EXPECT_TRUE(TakeInventory(pOther).empty());

    // A ping of an unknown masternode fails without a score and asks the
    // sender for that entry, once per 600 s.
    const CTxIn vinUnknown(COutPoint(TestPoolChain::Tag(31), 0));
    for (int i = 0; i < 2; i++) {
        // The signing times differ by a second, so the second ping is a new message and not a
        // repeat. That it brings no request is therefore due to the wait for this collateral.
        Receive(pHonest, "mnp", Payload(SignedPing(vinUnknown, BlockBelowTip(12), nNow - i, keys.keyMasternode)));
        const std::vector<CWireMessage> vSent = Sent(pHonest);
        EXPECT_EQ(vSent.size(), i == 0 ? 1u : 0u);
        if (!vSent.empty()) {
            EXPECT_EQ(vSent[0].vPayload, Payload(vinUnknown));
        }
    }
    EXPECT_EQ(BanScore(pHonest), 0);

    // A ping that cannot be judged while cs_main is held elsewhere is not
    // remembered as failed: it is taken when it comes again.
    SetMockedTime(nNow + 600);
    // Signed 600 s after the ping accepted above, with the clock moved along, so nothing but the
    // held lock stands in its way.
    const CMasternodePing mnpLater = SignedPing(vin, BlockBelowTip(12), nNow + 600, keys.keyMasternode);
    {
        // The other thread keeps cs_main until the end of this scope, so Receive must give up on
        // the lock and not wait for it; waiting would hang the test.
        OtherThreadHoldsMain holder;
        Receive(pHonest, "mnp", Payload(mnpLater));
    }
    EXPECT_FALSE(masternodeManager.HaveSeenItem(INV_MN_PING, mnpLater.GetHash()));
    // Exactly the same message is sent again. Had the first attempt been recorded as a failure, as
    // with the forged ping, it would now be turned away unchecked.
    Receive(pHonest, "mnp", Payload(mnpLater));
    EXPECT_TRUE(masternodeManager.HaveSeenItem(INV_MN_PING, mnpLater.GetHash()));
}

TEST_F(MasternodeListMessagesTest, GetDataServesCheckedItemsUnderTheirCommands)
{
    const CTxIn vin = AddEntry("8.8.8.8:51478");
    CNode* pfrom = AddRelayPeer();
    const CMasternodePing mnp = SignedPing(vin, BlockBelowTip(12), nNow, keys.keyMasternode);
    // The ping comes before the list request, so the entry already holds it when "dseg" turns the
    // entry into a stored announcement. The announcement built from the entry below then matches
    // the served one byte for byte.
    Receive(pfrom, "mnp", Payload(mnp));
    Receive(pfrom, "dseg", Payload(CTxIn()));
    Sent(pfrom);
    TakeInventory(pfrom);
    CMasternodeBroadcast mnb;
    {
        LOCK(masternodeManager.cs);
        mnb = CMasternodeBroadcast(*masternodeManager.Find(vin));
    }

    // The requests are put straight into the peer's queue. The first two hashes are known from the
    // steps above; the third belongs to no ping and has to be reported as not found.
    pfrom->vRecvGetData = {CInv(INV_MN_ANNOUNCE, mnb.GetHash()), CInv(INV_MN_PING, mnp.GetHash()),
                           CInv(INV_MN_PING, TestPoolChain::Tag(1))};
    ProcessGetData(pfrom);
    const std::vector<CWireMessage> vSent = Sent(pfrom);
    // The answers follow the order of the requests, each under the command of its own type, and
    // the missing item is reported at the end.
    ASSERT_EQ(Commands(vSent), std::vector<std::string>({"mnb", "mnp", "notfound"}));
    EXPECT_EQ(vSent[0].vPayload, Payload(mnb));
    EXPECT_EQ(vSent[1].vPayload, Payload(mnp));
}
