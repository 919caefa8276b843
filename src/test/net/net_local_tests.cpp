// Local addresses: scores, the address chosen for a peer, the record we
// advertise, and the reachable and limited networks.
#include "net/net.h"

#include "net/timedata.h"
#include "test/util/net_setup.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

namespace {

class LocalAddressTest : public NetTest
{
};

} // namespace

TEST_F(LocalAddressTest, AddLocalRefusesWhatCannotBeReached)
{
    struct Case {
        const char* pszAddr;
        int nScore;
        bool fDiscoverFlag;
        bool fTaken;
    };
    const Case cases[] = {
        {"10.0.0.1:62311", LOCAL_MANUAL, true, false}, // private
        {"127.0.0.1:62311", LOCAL_MANUAL, true, false},
        {"8.8.8.8:62311", LOCAL_IF, false, false}, // discovery off
        {"8.8.8.8:62311", LOCAL_MANUAL, false, true},
        {"8.8.4.4:62311", LOCAL_IF, true, true},
    };
    for (const Case& c : cases) {
        ResetPeerLayer();
        fDiscover = c.fDiscoverFlag;
        EXPECT_EQ(AddLocal(CService(c.pszAddr), c.nScore), c.fTaken) << c.pszAddr << " " << c.nScore;
        EXPECT_EQ(IsLocalAddress(CService(c.pszAddr)), c.fTaken) << c.pszAddr;
    }
    EXPECT_EQ(dataDir.ReadDebugLog().find("AddLocal(10.0.0.1"), std::string::npos);

    // A limited network is refused.
    ResetPeerLayer();
    SetNetworkLimited(NET_IPV4);
    EXPECT_FALSE(AddLocal(CService("8.8.8.8:62311"), LOCAL_MANUAL));
}

TEST_F(LocalAddressTest, ScoresRiseAndPortsFollowTheWinner)
{
    const CService addr("8.8.8.8:1000");
    ASSERT_TRUE(AddLocal(addr, LOCAL_BIND));
    EXPECT_EQ(GetLocalScore(addr), LOCAL_BIND);
    ASSERT_TRUE(AddLocal(addr, LOCAL_BIND));
    EXPECT_EQ(GetLocalScore(addr), LOCAL_BIND + 1);

    // A lower score changes neither score nor port, but is accepted.
    EXPECT_TRUE(AddLocal(CService("8.8.8.8:2000"), LOCAL_IF));
    EXPECT_EQ(GetLocalScore(addr), 3);
    EXPECT_EQ(mapLocalHost[addr].nPort, 1000);
    // The score is per address, whatever the port asked about.
    EXPECT_EQ(GetLocalScore(CService("8.8.8.8:2000")), 3);

    EXPECT_TRUE(AddLocal(CService("8.8.8.8:3000"), LOCAL_MANUAL));
    EXPECT_EQ(GetLocalScore(addr), LOCAL_MANUAL + 1);
    EXPECT_EQ(mapLocalHost[addr].nPort, 3000);

    EXPECT_TRUE(MarkLocalSeen(addr));
    EXPECT_EQ(GetLocalScore(addr), LOCAL_MANUAL + 2);
    EXPECT_FALSE(MarkLocalSeen(CService("8.8.4.4:1")));
    EXPECT_FALSE(IsLocalAddress(CService("8.8.4.4:1")));
    EXPECT_EQ(GetLocalScore(CService("8.8.4.4:1")), LOCAL_NONE);

    EXPECT_TRUE(RemoveLocal(addr));
    EXPECT_FALSE(IsLocalAddress(addr));
    EXPECT_TRUE(RemoveLocal(addr));

    // The address form takes the listening port.
    ASSERT_TRUE(AddLocal(CNetAddr("8.8.4.4"), LOCAL_MANUAL));
    EXPECT_EQ(mapLocalHost[CNetAddr("8.8.4.4")].nPort, GetListeningPort());
    EXPECT_EQ(GetListeningPort(), 51478);
}

TEST_F(LocalAddressTest, ReachabilityAndLimits)
{
    EXPECT_FALSE(IsNetworkReachable(NET_IPV4));
    ASSERT_TRUE(AddLocal(CService("[2001:4860::8888]:62311"), LOCAL_MANUAL));
    EXPECT_TRUE(IsNetworkReachable(NET_IPV6));
    EXPECT_TRUE(IsNetworkReachable(NET_IPV4));
    EXPECT_FALSE(IsNetworkReachable(NET_TOR));

    // A limited network is not reachable, whatever its flag says.
    SetNetworkLimited(NET_IPV4);
    EXPECT_TRUE(IsNetworkLimited(NET_IPV4));
    EXPECT_TRUE(IsNetworkLimited(CNetAddr("8.8.8.8")));
    EXPECT_FALSE(IsNetworkReachable(CNetAddr("8.8.8.8")));
    SetNetworkLimited(NET_IPV4, false);
    EXPECT_TRUE(IsNetworkReachable(CNetAddr("8.8.8.8")));

    SetNetworkLimited(NET_UNROUTABLE);
    EXPECT_FALSE(IsNetworkLimited(NET_UNROUTABLE));

    // Turning IPv6 off leaves IPv4 as it was.
    SetNetworkReachable(NET_IPV6, false);
    EXPECT_FALSE(IsNetworkReachable(NET_IPV6));
    EXPECT_TRUE(IsNetworkReachable(NET_IPV4));
}

TEST_F(LocalAddressTest, BestAddressPrefersReachabilityThenScore)
{
    CService best;
    EXPECT_FALSE(GetBestLocalAddress(best, nullptr));

    ASSERT_TRUE(AddLocal(CService("8.8.8.8:1000"), LOCAL_IF));
    ASSERT_TRUE(AddLocal(CService("8.8.4.4:2000"), LOCAL_UPNP));
    ASSERT_TRUE(AddLocal(CService("[2001:4860::8888]:3000"), LOCAL_MANUAL));

    // An IPv4 peer reaches our IPv4 addresses best; among them the score wins.
    const CNetAddr peer4("1.2.3.4");
    ASSERT_TRUE(GetBestLocalAddress(best, &peer4));
    EXPECT_EQ(best.ToStringWithPort(), "8.8.4.4:2000");

    const CNetAddr peer6("2001:4860::1");
    ASSERT_TRUE(GetBestLocalAddress(best, &peer6));
    EXPECT_EQ(best.ToStringWithPort(), "[2001:4860::8888]:3000");

    fListen = false;
    EXPECT_FALSE(GetBestLocalAddress(best, &peer4));
}

TEST_F(LocalAddressTest, AdvertisedAddressCarriesOurServicesAndTime)
{
    SetMockedTime(1500000000);
    nLocalServices = NODE_NETWORK | NODE_BLOOM;

    CAddress addr = GetAdvertisedAddress(nullptr);
    EXPECT_EQ(addr.ToStringWithPort(), "0.0.0.0:51478");
    EXPECT_EQ(addr.nServices, 5u);
    EXPECT_EQ(static_cast<int64_t>(addr.nTime), GetNetworkAdjustedTime());

    ASSERT_TRUE(AddLocal(CService("8.8.8.8:1000"), LOCAL_MANUAL));
    const CNetAddr peer("1.2.3.4");
    addr = GetAdvertisedAddress(&peer);
    EXPECT_EQ(addr.ToStringWithPort(), "8.8.8.8:1000");
    EXPECT_EQ(addr.nServices, 5u);
}

TEST_F(LocalAddressTest, AdvertizeLocalUsesWhatThePeerSees)
{
    CNode* pnode = AddPeer("1.2.3.4:5");
    pnode->addrLocal = CService("9.9.9.9:7777");

    // Nothing before the handshake.
    AdvertizeLocal(pnode);
    EXPECT_TRUE(pnode->vAddrToSend.empty());

    // Without a routable address of our own, the peer's view is used with
    // our listening port.
    pnode->fSuccessfullyConnected = true;
    EXPECT_TRUE(IsPeerSeenAddressUsable(pnode));
    AdvertizeLocal(pnode);
    ASSERT_EQ(pnode->vAddrToSend.size(), 1u);
    EXPECT_EQ(pnode->vAddrToSend[0].ToStringWithPort(), "9.9.9.9:51478");

    // A private view of us is useless; nothing routable is queued.
    pnode->vAddrToSend.clear();
    pnode->addrLocal = CService("10.0.0.1:7777");
    EXPECT_FALSE(IsPeerSeenAddressUsable(pnode));
    AdvertizeLocal(pnode);
    EXPECT_TRUE(pnode->vAddrToSend.empty());

    // With our own routable address, each turn sends one of the two.
    pnode->addrLocal = CService("9.9.9.9:7777");
    ASSERT_TRUE(AddLocal(CService("8.8.8.8:1000"), LOCAL_MANUAL));
    std::set<std::string> setSeen;
    for (int i = 0; i < 200; i++) {
        pnode->vAddrToSend.clear();
        AdvertizeLocal(pnode);
        ASSERT_EQ(pnode->vAddrToSend.size(), 1u);
        setSeen.insert(pnode->vAddrToSend[0].ToStringWithPort());
    }
    EXPECT_EQ(setSeen, (std::set<std::string>{"8.8.8.8:1000", "9.9.9.9:1000"}));

    fListen = false;
    pnode->vAddrToSend.clear();
    AdvertizeLocal(pnode);
    EXPECT_TRUE(pnode->vAddrToSend.empty());
}
