// Tests of outbound, one-shot and listening connections and the obsolete
// protocol check, all on loopback.
#include "consensus/validationstate.h"
#include "net/activeprotocol.h"
#include "net/netconnect.h"
#include "test/util/net_threads_setup.h"
#include "util/streams.h"

#include <fcntl.h>
#include <memory>

namespace
{

// Each test dials or binds real sockets on loopback, then judges the outcome by the return value,
// by what the listening end saw, and by shared state: the peer list, the one-shot queue, the
// listening sockets and the outbound semaphore. A refused dial is usually checked from both sides,
// since a null or false result alone would not show whether a connection was opened first. The
// tests call the connection functions directly and run socket work with Cycles where a step needs
// it. That shared state is global, so a test that reuses it for a second scenario resets it in
// between.
class ConnectTest : public NetThreadsTest
{
protected:
    static CAddress Loopback(uint16_t nPort) { return CAddress(CService("127.0.0.1", nPort), NODE_NETWORK); }
};

} // namespace

TEST_F(ConnectTest, AddressOfConnectedPeerIsReusedButNamesDialAgain)
{
    LoopbackListener listener;
    CNode* pnode = ConnectToPeer(Loopback(listener.nPort));
    ASSERT_NE(pnode, nullptr);
    EXPECT_GE(listener.Accept(), 0);
    EXPECT_EQ(pnode->GetRefCount(), 1);
    EXPECT_FALSE(pnode->fInbound);
    EXPECT_EQ(PeerCount(), 1u);

    CNode* pSame = ConnectToPeer(Loopback(listener.nPort));
    EXPECT_EQ(pSame, pnode);
    // The second call hands out another reference to the same peer, so the count goes from 1 to 2.
    EXPECT_EQ(pnode->GetRefCount(), 2);
    EXPECT_EQ(listener.Accept(100), -1);

    // The name spells the same address and port as the existing peer, yet a new peer is made. The
    // empty CAddress passed in is filled with the resolved endpoint, while addrName keeps the
    // string as given.
    CNode* pNamed = ConnectToPeer(CAddress(), listener.Target().c_str());
    ASSERT_NE(pNamed, nullptr);
    EXPECT_NE(pNamed, pnode);
    EXPECT_EQ(pNamed->addrName, listener.Target());
    EXPECT_EQ(static_cast<const CService&>(pNamed->addr), CService("127.0.0.1", listener.nPort));
    EXPECT_GE(listener.Accept(), 0);
    EXPECT_EQ(PeerCount(), 2u);
}

TEST_F(ConnectTest, OwnAddressAndRefusedConnectionGiveNothing)
{
    LoopbackListener listener;
    // Loopback is not routable, so AddLocal would refuse it; put it there.
    {
        LOCK(cs_mapLocalHost);
        mapLocalHost[CNetAddr("127.0.0.1")] = CLocalServiceInfo{LOCAL_MANUAL, listener.nPort};
    }
    // The listener is live, so a null result cannot come from a refused connection; the address
    // and port match the local entry.
    EXPECT_EQ(ConnectToPeer(Loopback(listener.nPort)), nullptr);
    EXPECT_EQ(listener.Accept(100), -1);

    // A port nobody listens on.
    const uint16_t nClosed = [] {
        LoopbackListener gone;
        // The port is copied into the return value before gone is destroyed, so the number
        // outlives its listener.
        return gone.nPort;
    }();
    EXPECT_EQ(ConnectToPeer(Loopback(nClosed)), nullptr);
    EXPECT_EQ(PeerCount(), 0u);
}

TEST_F(ConnectTest, NonSelectableOutboundSocketIsRefused)
{
    LoopbackListener listener;
    CNode* pnode;
    {
        // A new descriptor takes the lowest free number, so with the low ones occupied the dialled
        // socket lands beyond what select can handle. The listener is opened earlier and the
        // filler ends with this scope, which leaves the later Accept unaffected.
        CLowDescriptorFiller filler;
        if (!filler.Filled()) GTEST_SKIP() << "descriptor limit too low";
        pnode = ConnectToPeer(Loopback(listener.nPort));
    }
    EXPECT_EQ(pnode, nullptr);
    EXPECT_EQ(PeerCount(), 0u);
    EXPECT_NE(Logged().find("Cannot create connection: non-selectable socket created (fd >= FD_SETSIZE ?)\n"),
              std::string::npos);
    // The TCP connection was completed before the socket was refused, so there is one to accept.
    const int fd = listener.Accept();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(WaitReadable(fd, 2000), 0);
}

TEST_F(ConnectTest, OutboundRulesAndTheSlotHandOver)
{
    LoopbackListener listener;
    const CAddress addr = Loopback(listener.nPort);

    Ban(CNetAddr("127.0.0.1"), BanReasonManuallyAdded);
    EXPECT_FALSE(OpenOutboundConnection(addr));
    // With the ban still in place, the next refusal would not prove that the existing peer caused
    // it.
    ClearBanList();

    // A peer at the same address on another port counts as connected.
    AddPeer("127.0.0.1:1", false);
    EXPECT_FALSE(OpenOutboundConnection(addr));
    // One check covers both refusals above, as neither may have reached the listener.
    EXPECT_EQ(listener.Accept(100), -1);
    // The peer on port 1 must go, or the dial below would be refused as already connected.
    ResetPeerLayer();

    delete semOutbound;
    // With a single slot, trying to take another shows directly whether the peer holds it.
    semOutbound = new CCountingSemaphore(1);
    {
        CSemaphoreSlot grant(*semOutbound);
        ASSERT_TRUE(grant);
        ASSERT_TRUE(OpenOutboundConnection(addr, &grant, nullptr, true));
        // Success moves the slot into the peer, so grant is empty and its destructor gives nothing
        // back at the end of this scope.
        EXPECT_FALSE(grant);
    }
    EXPECT_GE(listener.Accept(), 0);
    CNode* pnode = OnlyPeer();
    ASSERT_NE(pnode, nullptr);
    EXPECT_TRUE(pnode->fNetworkNode);
    EXPECT_TRUE(pnode->fOneShot);
    EXPECT_EQ(pnode->GetRefCount(), 1);
    // The peer holds the only slot until the socket thread retires it.
    EXPECT_FALSE(CSemaphoreSlot(*semOutbound, true));

    // Already connected by address and by its name.
    EXPECT_FALSE(OpenOutboundConnection(addr));
    EXPECT_FALSE(OpenOutboundConnection(CAddress(), nullptr, pnode->addrName.c_str()));

    // The flag only marks the peer; the cycle that follows removes it and frees its slot.
    pnode->fDisconnect = true;
    Cycles(1);
    EXPECT_EQ(PeerCount(), 0u);
    EXPECT_TRUE(CSemaphoreSlot(*semOutbound, true));
}

TEST_F(ConnectTest, OneShotQueue)
{
    LoopbackListener listener;
    const uint16_t nClosed = [] {
        LoopbackListener gone;
        return gone.nPort;
    }();
    const std::string strRefused = FormatString("127.0.0.1:%u", nClosed);

    // A failed destination goes to the back of the queue.
    AddOneShotConnection(strRefused);
    AddOneShotConnection(listener.Target());
    // This call takes strRefused from the front, fails and puts it back, turning {refused,
    // listener} into {listener, refused}.
    OpenOneShotConnection();
    {
        LOCK(cs_vOneShots);
        EXPECT_EQ(vOneShots, (std::deque<std::string>{listener.Target(), strRefused}));
    }
    OpenOneShotConnection();
    EXPECT_GE(listener.Accept(), 0);
    {
        LOCK(cs_vNodes);
        ASSERT_EQ(vNodes.size(), 1u);
        EXPECT_TRUE(vNodes[0]->fOneShot);
        EXPECT_EQ(vNodes[0]->addrName, listener.Target());
    }
    {
        LOCK(cs_vOneShots);
        EXPECT_EQ(vOneShots, std::deque<std::string>{strRefused});
    }

    // Without a free slot the destination is dropped and nothing is dialled.
    std::vector<std::unique_ptr<CSemaphoreSlot>> vSlots;
    // Takes slots without waiting until one attempt fails. The vector keeps them held for the rest
    // of the test; its last element is empty.
    while (true) {
        vSlots.emplace_back(new CSemaphoreSlot(*semOutbound, true));
        if (!*vSlots.back()) break;
    }
    OpenOneShotConnection();
    LOCK(cs_vOneShots);
    EXPECT_TRUE(vOneShots.empty());
    EXPECT_EQ(PeerCount(), 1u);
}

TEST_F(ConnectTest, OneShotWaitsUntilNetworkingHasSlots)
{
    // Before networking creates the outbound semaphore nothing is dialled
    // and the destination stays queued.
    LoopbackListener listener;
    CCountingSemaphore* pSem = semOutbound;
    semOutbound = nullptr;
    AddOneShotConnection(listener.Target());
    OpenOneShotConnection();
    // The pointer goes back before the checks, so a failing one cannot leave the semaphore
    // missing.
    semOutbound = pSem;
    EXPECT_EQ(listener.Accept(100), -1);
    EXPECT_EQ(PeerCount(), 0u);
    LOCK(cs_vOneShots);
    EXPECT_EQ(vOneShots, std::deque<std::string>{listener.Target()});
}

TEST_F(ConnectTest, ListensOnIPv4AndIPv6Loopback)
{
    for (const char* pszHost : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(pszHost);
        const bool fIPv6 = std::string(pszHost) == "::1";
        // The counts of exactly one listening socket and one peer below must hold in both passes,
        // so the second starts from an empty state.
        ResetPeerLayer();
        ResetThreadState();
        GetPeerEventSignals().ProcessMessages.connect([](CNode*) { return true; });
        std::string strError;
        // Port 0 lets the system choose a free port, which getsockname reads back below.
        if (!BindListenPort(CService(pszHost, 0), strError)) {
            if (fIPv6) GTEST_SKIP() << "no IPv6 loopback here: " << strError;
            FAIL() << strError;
        }
        const int fdListen = vhListenSocket.back().socket;
        struct sockaddr_storage ss;
        socklen_t len = sizeof(ss);
        getsockname(fdListen, reinterpret_cast<struct sockaddr*>(&ss), &len);
        CService bound;
        ASSERT_TRUE(bound.FromSockAddr(reinterpret_cast<struct sockaddr*>(&ss)));
        EXPECT_TRUE(fcntl(fdListen, F_GETFL) & O_NONBLOCK);
        if (fIPv6) {
            // Starting from 0 makes a failed getsockopt fail the check. A value of 1 means the
            // socket takes no IPv4 connections.
            int nV6Only = 0;
            socklen_t nLen = sizeof(nV6Only);
            getsockopt(fdListen, IPPROTO_IPV6, IPV6_V6ONLY, &nV6Only, &nLen);
            EXPECT_EQ(nV6Only, 1);
        }

        // A second bind of the same address and port fails.
        EXPECT_FALSE(BindListenPort(bound, strError));
        EXPECT_EQ(strError, FormatString("Unable to bind to %s on this computer. KLQCOIN is probably already running.",
                                         bound.ToString()));
        EXPECT_EQ(vhListenSocket.size(), 1u);

        // An inbound connection to it becomes a peer.
        const int fdClient = socket(fIPv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        ASSERT_EQ(connect(fdClient, reinterpret_cast<struct sockaddr*>(&ss), len), 0);
        Cycles(3);
        {
            LOCK(cs_vNodes);
            ASSERT_EQ(vNodes.size(), 1u);
            EXPECT_TRUE(vNodes[0]->fInbound);
            // Only the address is compared, because the client's source port is picked by the
            // system.
            EXPECT_EQ(static_cast<const CNetAddr&>(vNodes[0]->addr), CNetAddr(pszHost));
        }
        close(fdClient);
    }
}

TEST_F(ConnectTest, UnsupportedBindAddressIsReported)
{
    std::string strError;
    EXPECT_FALSE(BindListenPort(CService("abcdefghijklmnop.onion", 5), strError));
    EXPECT_EQ(strError.rfind("Error: Bind address family for ", 0), 0u) << strError;
    EXPECT_TRUE(vhListenSocket.empty());
}

TEST_F(ConnectTest, ObsoleteProtocolIsTurnedAway)
{
    struct {
        int nVersion;
        // The limit is inclusive: one below the active version is turned away, the active version
        // itself stays.
        bool fTurnedAway;
    } cases[] = {{GetActiveProtocolVersion() - 1, true}, {GetActiveProtocolVersion(), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nVersion);
        auto fds = SocketPair();
        CNode* pnode = AddPeer("1.2.3.4:5", true, fds.first);
        pnode->nVersion = c.nVersion;
        // Set beforehand so that the accepted case proves the call clears the flag, not merely
        // that it leaves it alone.
        pnode->fDisconnect = true;
        EXPECT_EQ(DisconnectOldProtocol(pnode, GetActiveProtocolVersion(), "block"), c.fTurnedAway);
        EXPECT_EQ(pnode->fDisconnect.load(), c.fTurnedAway);

        const std::vector<unsigned char> vch = ReadAvailable(fds.second);
        if (!c.fTurnedAway) {
            EXPECT_TRUE(vch.empty());
            continue;
        }
        ASSERT_GT(vch.size(), static_cast<size_t>(CMessageHeader::HEADER_SIZE));
        CDataStream ss(std::vector<char>(vch.begin(), vch.end()), SERTYPE_NETWORK, INITIAL_PROTOCOL_VERSION);
        CMessageHeader hdr;
        std::string strCommand, strReason;
        unsigned char nCode;
        ss >> hdr >> strCommand >> nCode >> strReason;
        EXPECT_EQ(hdr.GetCommand(), "reject");
        EXPECT_EQ(strCommand, "block");
        EXPECT_EQ(nCode, REJECT_OBSOLETE);
        EXPECT_EQ(strReason, FormatString("Version must be %d or greater", GetActiveProtocolVersion()));
        // Nothing left over means the reply is a single message that ends with the reason.
        EXPECT_EQ(ss.size(), 0u);
        ResetPeerLayer();
    }
}
