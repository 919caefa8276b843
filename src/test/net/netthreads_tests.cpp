// Tests of the socket service, message handler, outbound and added
// connection threads, and the start and stop of the network layer. Every
// connection goes to a loopback listener of the test.
#include "consensus/chainparams.h"
#include "net/netthreads.h"
#include "test/util/net_threads_setup.h"
#include "util/scheduler.h"
#include "util/utiltime.h"

#include <boost/filesystem/operations.hpp>
#include <boost/thread/thread.hpp>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <malloc.h>
#include <net/if.h>
#include <netinet/tcp.h>
#include <thread>

namespace
{

class SocketServiceTest : public NetThreadsTest
{
protected:
    // Writes the burst again and again, as fast as the socket takes it, until
    // the socket is full and the node has stopped reading; the bytes sent.
    uint64_t SendUntilUnread(int fd, CNode* pnode, const std::string& strBurst)
    {
        uint64_t nSent = 0;
        for (int i = 0; i < 2000; i++) {
            const uint64_t nRecvBefore = pnode->nRecvBytes;
            const ssize_t n = send(fd, strBurst.data(), strBurst.size(), MSG_DONTWAIT);
            if (n > 0) nSent += n;
            Cycles(1);
            if (n <= 0 && pnode->nRecvBytes == nRecvBefore) break;
        }
        return nSent;
    }
};

// A peer on one end of a socket pair, connected the given seconds ago and
// otherwise idle; the test holds the other end.
struct IdleCase {
    const char* pszName;
    int64_t nAge;        // seconds since connecting
    int64_t nRecvAgo;    // seconds since the last receive; -1: never
    int64_t nSendAgo;    // seconds since the last send; -1: never
    int nVersion;
    int64_t nPingAgoSec; // outstanding ping started this long ago; -1: none
    const char* pszLogged; // expected line, or null when the peer stays
};

} // namespace

TEST_F(SocketServiceTest, InboundConnectionsLeaveOutboundSlots)
{
    struct {
        int nMax;
        size_t nAccepted;
    } cases[] = {{20, 4}, {16, 0}, {10, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nMax);
        ResetPeerLayer();
        ResetThreadState();
        GetPeerEventSignals().ProcessMessages.connect([](CNode*) { return true; });
        Mark();
        nMaxConnections = c.nMax;
        std::string strError;
        ASSERT_TRUE(BindListenPort(CService("127.0.0.1", 0), strError));
        struct sockaddr_in sin;
        socklen_t len = sizeof(sin);
        getsockname(vhListenSocket.back().socket, reinterpret_cast<struct sockaddr*>(&sin), &len);

        std::vector<int> vClients;
        for (int i = 0; i < 5; i++)
            vClients.push_back(ConnectLoopback(ntohs(sin.sin_port)));
        WithAllCategories([&] { Cycles(12); });

        EXPECT_EQ(PeerCount(), c.nAccepted);
        {
            LOCK(cs_vNodes);
            for (CNode* pnode : vNodes)
                EXPECT_TRUE(pnode->fInbound);
        }
        // The clients beyond the limit see their connection closed.
        for (size_t i = 0; i < vClients.size(); i++) {
            EXPECT_EQ(WaitReadable(vClients[i], i < c.nAccepted ? 50 : 2000), i < c.nAccepted ? -1 : 0) << i;
            close(vClients[i]);
        }
        EXPECT_EQ(Count(Logged(), "dropped (full)"), 5 - c.nAccepted);
    }
}

TEST_F(SocketServiceTest, BannedAddressIsRefusedUnlessItsListenerWhitelists)
{
    Ban(CNetAddr("127.0.0.1"), BanReasonManuallyAdded);
    for (bool fWhitelisted : {false, true}) {
        SCOPED_TRACE(fWhitelisted);
        ResetThreadState();
        GetPeerEventSignals().ProcessMessages.connect([](CNode*) { return true; });
        std::string strError;
        ASSERT_TRUE(BindListenPort(CService("127.0.0.1", 0), strError, fWhitelisted));
        struct sockaddr_in sin;
        socklen_t len = sizeof(sin);
        getsockname(vhListenSocket.back().socket, reinterpret_cast<struct sockaddr*>(&sin), &len);
        const int fd = ConnectLoopback(ntohs(sin.sin_port));
        Cycles(3);
        EXPECT_EQ(WaitReadable(fd, fWhitelisted ? 50 : 2000), fWhitelisted ? -1 : 0);
        close(fd);
        LOCK(cs_vNodes);
        ASSERT_EQ(vNodes.size(), fWhitelisted ? 1u : 0u);
        if (fWhitelisted) {
            EXPECT_TRUE(vNodes[0]->fWhitelisted);
            // An accepted peer's small messages leave without waiting for
            // its acknowledgement of the last.
            int nNoDelay = 0;
            socklen_t nLen = sizeof(nNoDelay);
            ASSERT_EQ(getsockopt(vNodes[0]->hSocket, IPPROTO_TCP, TCP_NODELAY, &nNoDelay, &nLen), 0);
            EXPECT_NE(nNoDelay, 0);
        }
    }
    EXPECT_EQ(Count(Logged(), "connection from 127.0.0.1:"), 1u);
    EXPECT_NE(Logged().find("dropped (banned)"), std::string::npos);
}

TEST_F(SocketServiceTest, IdlePeersAreDisconnected)
{
    const int64_t nNow = 1700000000;
    const IdleCase cases[] = {
        {"silent for the first minute", 61, -1, 0, 0, -1, "socket no message in first 60 seconds, 0 1 from "},
        {"still in the grace minute", 60, -1, -1, 0, -1, nullptr},
        {"old peer silent 5401 s", 6000, 5401, 0, 60000, -1, "socket receive timeout: 5401s"},
        {"old peer silent 5400 s", 6000, 5400, 0, 60000, -1, nullptr},
        {"new peer silent 1201 s", 6000, 1201, 0, 60001, -1, "socket receive timeout: 1201s"},
        {"new peer silent 1200 s", 6000, 1200, 0, 60001, -1, nullptr},
        {"nothing sent for 1201 s", 6000, 0, 1201, 70950, -1, "socket sending timeout: 1201s"},
        {"ping unanswered 1201 s", 6000, 0, 0, 70950, 1201, "ping timeout: 120"},
        {"ping unanswered 1100 s", 6000, 0, 0, 70950, 1100, nullptr},
    };
    for (const IdleCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        ResetPeerLayer();
        Mark();
        SetMockedTime(nNow);
        auto fds = SocketPair();
        CNode* pnode = AddPeer("1.2.3.4:5", true, fds.first);
        pnode->nTimeConnected = nNow - c.nAge;
        pnode->nLastRecv = c.nRecvAgo < 0 ? 0 : nNow - c.nRecvAgo;
        pnode->nLastSend = c.nSendAgo < 0 ? 0 : nNow - c.nSendAgo;
        pnode->nVersion = c.nVersion;
        if (c.nPingAgoSec >= 0) {
            pnode->nPingNonceSent = 7;
            pnode->nPingUsecStart = GetTimeMicroseconds() - c.nPingAgoSec * 1000000;
        }
        WithAllCategories([&] { Cycles(1); });
        EXPECT_EQ(pnode->fDisconnect.load(), c.pszLogged != nullptr);
        if (c.pszLogged) {
            EXPECT_NE(Logged().find(c.pszLogged), std::string::npos) << Logged();
        }
    }
}

TEST_F(SocketServiceTest, ClosedSocketRetiresAndFreesThePeer)
{
    std::vector<NodeId> vDestroyed;
    GetPeerEventSignals().OnPeerDestroyed.connect([&](NodeId id) { vDestroyed.push_back(id); });

    auto fds = SocketPair();
    CNode* pnode = AddPeer("1.2.3.4:5", true, fds.first);
    const NodeId id = pnode->id;
    ASSERT_EQ(send(fds.second, "abc", 3, 0), 3);
    Cycles(1);
    EXPECT_EQ(pnode->nRecvBytes, 3u);
    EXPECT_NE(pnode->nLastRecv, 0);
    EXPECT_FALSE(pnode->fDisconnect);

    // An orderly close by the peer; the fixture closes the descriptor itself.
    shutdown(fds.second, SHUT_RDWR);
    WithAllCategories([&] { Cycles(1); });
    EXPECT_TRUE(pnode->fDisconnect);
    EXPECT_NE(Logged().find("socket closed\n"), std::string::npos);

    Cycles(1);
    EXPECT_EQ(PeerCount(), 0u);
    EXPECT_TRUE(vNodesDisconnected.empty());
    EXPECT_EQ(vDestroyed, std::vector<NodeId>{id});
}

TEST_F(SocketServiceTest, OversizedMessageClosesTheConnection)
{
    auto fds = SocketPair();
    CNode* pnode = AddPeer("1.2.3.4:5", true, fds.first);
    CDataStream ss(SERTYPE_NETWORK, INITIAL_PROTOCOL_VERSION);
    ss << CMessageHeader("block", MAX_PROTOCOL_MESSAGE_LENGTH + 1);
    ASSERT_EQ(send(fds.second, ss.data(), ss.size(), 0), static_cast<ssize_t>(ss.size()));
    Cycles(1);
    EXPECT_TRUE(pnode->fDisconnect);
    EXPECT_EQ(pnode->hSocket, INVALID_SOCKET_HANDLE);
}

TEST_F(SocketServiceTest, PeerOverTheFloodLimitIsNotRead)
{
    mapOptions["-maxreceivebuffer"] = "1"; // 1000 bytes
    auto fds = SocketPair();
    CNode* pnode = AddPeer("1.2.3.4:5", true, fds.first);
    CDataStream ss(SERTYPE_NETWORK, INITIAL_PROTOCOL_VERSION);
    ss << CMessageHeader("tx", 2000) << std::vector<char>(1997, 'x'); // 3-byte length + 1997
    {
        LOCK(pnode->cs_vRecvMsg);
        ASSERT_TRUE(pnode->AppendReceivedBytes(ss.data(), ss.size()));
        ASSERT_TRUE(pnode->vRecvMsg.front().IsComplete());
    }
    ASSERT_EQ(send(fds.second, "more", 4, 0), 4);
    Cycles(2);
    EXPECT_EQ(pnode->nRecvBytes, 0u);

    // Once the handler has consumed the backlog the peer is read again.
    {
        LOCK(pnode->cs_vRecvMsg);
        pnode->vRecvMsg.clear();
    }
    Cycles(1);
    EXPECT_EQ(pnode->nRecvBytes, 4u);
}

TEST_F(SocketServiceTest, ReferencedPeerStaysRetiredUntilReleased)
{
    std::vector<NodeId> vDestroyed;
    GetPeerEventSignals().OnPeerDestroyed.connect([&](NodeId id) { vDestroyed.push_back(id); });
    CNode* pnode = AddPeer("1.2.3.4:5");
    pnode->AddRef(); // another thread's reference
    pnode->fDisconnect = true;

    Cycles(2);
    EXPECT_EQ(PeerCount(), 0u);
    ASSERT_EQ(vNodesDisconnected.size(), 1u);
    EXPECT_TRUE(vDestroyed.empty());

    // A peer whose lock another thread holds is not freed either.
    pnode->Release();
    {
        LockHeldElsewhere holder(pnode->cs_vRecvMsg);
        Cycles(1);
        EXPECT_EQ(vNodesDisconnected.size(), 1u);
    }

    Cycles(1);
    EXPECT_TRUE(vNodesDisconnected.empty());
    EXPECT_EQ(vDestroyed.size(), 1u);
}

TEST_F(SocketServiceTest, UnreferencedIdlePeerIsRetired)
{
    // A temporary connection whose user dropped its reference.
    CNode* pnode = new CNode(INVALID_SOCKET_HANDLE, CAddress(CService("1.2.3.4:5")), "", false);
    {
        LOCK(cs_vNodes);
        vNodes.push_back(pnode);
    }
    Cycles(1);
    EXPECT_EQ(PeerCount(), 0u);
    EXPECT_TRUE(vNodesDisconnected.empty());
}

TEST_F(SocketServiceTest, ConnectionCountIsReportedOncePerChange)
{
    std::vector<int> vCounts;
    uiSignals.ConnectionCountChanged.connect([&](int n) { vCounts.push_back(n); });
    AddPeer("1.2.3.4:5");
    AddPeer("1.2.3.5:5");
    Cycles(3);
    CNode* pnode = AddPeer("1.2.3.6:5");
    Cycles(2);
    pnode->fDisconnect = true;
    Cycles(3);
    EXPECT_EQ(vCounts, (std::vector<int>{2, 3, 2}));
}

namespace
{

// Descriptors the process has open now.
size_t OpenDescriptorCount()
{
    size_t n = 0;
    for (boost::filesystem::directory_iterator it("/proc/self/fd"), end; it != end; ++it)
        n++;
    return n;
}

} // namespace

TEST_F(SocketServiceTest, ConnectionFloodIsCappedWithoutLeakingSockets)
{
    nMaxConnections = 20;
    std::string strError;
    ASSERT_TRUE(BindListenPort(CService("127.0.0.1", 0), strError));
    struct sockaddr_in sin;
    socklen_t len = sizeof(sin);
    getsockname(vhListenSocket.back().socket, reinterpret_cast<struct sockaddr*>(&sin), &len);
    const size_t nBaseline = OpenDescriptorCount();

    const int nClients = 60;
    std::vector<int> vClients;
    for (int i = 0; i < nClients; i++) {
        const int fd = ConnectLoopback(ntohs(sin.sin_port));
        ASSERT_GE(fd, 0) << i;
        vClients.push_back(fd);
    }
    // One connection is accepted per listener and cycle.
    Cycles(nClients + 5);

    EXPECT_EQ(PeerCount(), 4u);
    // The clients' own sockets and the four peers; every refused socket was closed.
    EXPECT_EQ(OpenDescriptorCount(), nBaseline + nClients + 4);
    size_t nClosed = 0;
    for (int fd : vClients) {
        if (WaitReadable(fd, 0) == 0) nClosed++;
        close(fd);
    }
    EXPECT_EQ(nClosed, static_cast<size_t>(nClients - 4));
}

TEST_F(SocketServiceTest, BannedAddressInTheWhitelistRangeIsAccepted)
{
    // The whitelist cannot be emptied again, so the client uses an address
    // of its own that no other test bans.
    const char* pszClient = "127.0.0.77";
    Ban(CNetAddr(pszClient), BanReasonManuallyAdded);
    AddWhitelistSubnet(CNetSubnet(FormatString("%s/32", pszClient)));
    std::string strError;
    ASSERT_TRUE(BindListenPort(CService("127.0.0.1", 0), strError));
    struct sockaddr_in sin;
    socklen_t len = sizeof(sin);
    getsockname(vhListenSocket.back().socket, reinterpret_cast<struct sockaddr*>(&sin), &len);

    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in local = {};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, pszClient, &local.sin_addr);
    ASSERT_EQ(bind(fd, reinterpret_cast<struct sockaddr*>(&local), sizeof(local)), 0);
    ASSERT_EQ(connect(fd, reinterpret_cast<struct sockaddr*>(&sin), sizeof(sin)), 0);
    Cycles(3);
    EXPECT_EQ(WaitReadable(fd, 50), -1);
    close(fd);
    LOCK(cs_vNodes);
    ASSERT_EQ(vNodes.size(), 1u);
    EXPECT_TRUE(vNodes[0]->fWhitelisted);
    EXPECT_EQ(static_cast<const CNetAddr&>(vNodes[0]->addr), CNetAddr(pszClient));
}

TEST_F(SocketServiceTest, NonSelectableInboundSocketIsClosedAtOnce)
{
    std::string strError;
    ASSERT_TRUE(BindListenPort(CService("127.0.0.1", 0), strError));
    struct sockaddr_in sin;
    socklen_t len = sizeof(sin);
    getsockname(vhListenSocket.back().socket, reinterpret_cast<struct sockaddr*>(&sin), &len);
    const int fd = ConnectLoopback(ntohs(sin.sin_port));
    ASSERT_GE(fd, 0);
    {
        CLowDescriptorFiller filler;
        if (!filler.Filled()) GTEST_SKIP() << "descriptor limit too low";
        Cycles(2);
    }
    EXPECT_EQ(PeerCount(), 0u);
    EXPECT_NE(Logged().find("dropped: non-selectable socket\n"), std::string::npos);
    EXPECT_EQ(WaitReadable(fd, 2000), 0);
    close(fd);
}

TEST_F(SocketServiceTest, PeerThatNeverReadsIsOnlyWrittenToAndTimesOut)
{
    const int64_t nNow = 1700000000;
    SetMockedTime(nNow);
    auto fds = SocketPair();
    const int nSmall = 4096;
    setsockopt(fds.first, SOL_SOCKET, SO_SNDBUF, &nSmall, sizeof(nSmall));
    setsockopt(fds.second, SOL_SOCKET, SO_RCVBUF, &nSmall, sizeof(nSmall));
    CNode* pnode = AddPeer("1.2.3.4:5", true, fds.first);
    pnode->nTimeConnected = nNow - 100;
    pnode->nLastRecv = nNow;
    pnode->nVersion = NODE_PROTOCOL_VERSION;

    // Far more than the socket takes: the rest stays queued.
    for (int i = 0; i < 32; i++)
        pnode->QueueMessage("block", std::vector<unsigned char>(16384, 'x'));
    Cycles(3);
    {
        LOCK(pnode->cs_vSend);
        ASSERT_FALSE(pnode->vSendMsg.empty());
    }
    EXPECT_EQ(pnode->nLastSend, nNow);

    // While our output waits, the peer's bytes stay in its socket.
    ASSERT_EQ(send(fds.second, "abcd", 4, 0), 4);
    Cycles(3);
    EXPECT_EQ(pnode->nRecvBytes, 0u);

    // A reader that takes something now and then keeps the connection.
    SetMockedTime(nNow + 1000);
    ASSERT_FALSE(ReadAvailable(fds.second).empty());
    Cycles(2);
    EXPECT_EQ(pnode->nLastSend, nNow + 1000);
    SetMockedTime(nNow + 2200);
    pnode->nLastRecv = nNow + 2200;
    Cycles(1);
    EXPECT_FALSE(pnode->fDisconnect);

    // Twenty minutes without a byte getting out end it.
    SetMockedTime(nNow + 2201);
    pnode->nLastRecv = nNow + 2201;
    Cycles(1);
    EXPECT_TRUE(pnode->fDisconnect);
    EXPECT_NE(Logged().find("socket sending timeout: 1201s\n"), std::string::npos);
    EXPECT_EQ(pnode->nRecvBytes, 0u);
}

// Other threads write to an idle peer at once and set its last-send time,
// while the socket thread's inactivity check reads it. The peer talks all
// the while (and what it said is consumed), so the socket thread cycles
// without waiting. A few rounds, as each meeting of the two is by chance;
// the peer stays.
TEST_F(SocketServiceTest, SendsFromOtherThreadsMeetTheInactivityCheck)
{
    const int64_t nNow = 1700000000;
    SetMockedTime(nNow);
    auto fds = SocketPair();
    CNode* pnode = AddPeer("1.2.3.4:5", true, fds.first);
    pnode->nTimeConnected = nNow - 100;
    pnode->nLastRecv = nNow;
    // Sent before: a socket pass that runs ahead of the sender's first
    // message must not find a peer that never sent in its first minute.
    pnode->nLastSend = nNow;
    pnode->nVersion = NODE_PROTOCOL_VERSION;
    CDataStream ss(SERTYPE_NETWORK, INITIAL_PROTOCOL_VERSION);
    ss << CMessageHeader("ping", 8) << uint64_t(1);
    const std::string strPing(ss.begin(), ss.end());
    const size_t nMessages = 40000;
    for (int nRound = 0; nRound < 3; nRound++) {
        std::atomic<bool> fSent{false};
        std::thread sender([&] {
            for (uint64_t i = 0; i < nMessages; i++)
                pnode->QueueMessage("ping", i);
            fSent = true;
        });
        std::atomic<size_t> nReceived{0};
        std::thread peer([&] {
            const auto tGiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (nReceived < nMessages * strPing.size() && std::chrono::steady_clock::now() < tGiveUp) {
                send(fds.second, strPing.data(), strPing.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
                nReceived += ReadAvailable(fds.second).size();
            }
        });
        const auto tGiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((!fSent || pnode->nSendSize > 0) && std::chrono::steady_clock::now() < tGiveUp) {
            Cycles(1);
            LOCK(pnode->cs_vRecvMsg);
            while (!pnode->vRecvMsg.empty() && pnode->vRecvMsg.front().IsComplete())
                pnode->vRecvMsg.pop_front();
        }
        sender.join();
        peer.join();
        EXPECT_EQ(nReceived, nMessages * strPing.size());
    }
    EXPECT_FALSE(pnode->fDisconnect);
    EXPECT_EQ(pnode->nLastSend, nNow);
}

TEST_F(SocketServiceTest, StreamingPeerStaysWithinTheReceiveFloodLimit)
{
    mapOptions["-maxreceivebuffer"] = "100"; // 100,000 bytes
    auto fds = SocketPair();
    CNode* pnode = AddPeer("1.2.3.4:5", true, fds.first);
    CDataStream ss(SERTYPE_NETWORK, INITIAL_PROTOCOL_VERSION);
    for (int i = 0; i < 1000; i++)
        ss << CMessageHeader("ping", 8) << uint64_t(i);
    const std::string strBurst(ss.begin(), ss.end());

    // The peer writes as fast as its socket takes while nothing consumes.
    const uint64_t nSent = SendUntilUnread(fds.second, pnode, strBurst);
    // It offered more than was taken, and stays unread.
    ASSERT_GT(nSent, pnode->nRecvBytes);
    const uint64_t nRecvBytes = pnode->nRecvBytes;
    Cycles(5);
    EXPECT_EQ(pnode->nRecvBytes, nRecvBytes);
    LOCK(pnode->cs_vRecvMsg);
    EXPECT_GT(pnode->GetTotalRecvSize(), GetReceiveFloodLimit());
    // At most one 64 KiB read past the limit, each message with its overhead.
    EXPECT_LE(pnode->GetTotalRecvSize(),
              GetReceiveFloodLimit() + 65536 + (65536 / 32 + 2) * RECV_MESSAGE_OVERHEAD);
    EXPECT_LE(pnode->nRecvBytes, GetReceiveFloodLimit() + 65536u);
    EXPECT_FALSE(pnode->fDisconnect);
}

// Two million empty messages cost about ten times their 24 bytes each in
// the queue: the limit counts that cost, so what the queue holds in memory
// stays within the limit and one read.
TEST_F(SocketServiceTest, EmptyMessagesCountAtTheirCostInMemory)
{
    mapOptions["-maxreceivebuffer"] = "1000"; // 1,000,000 bytes
    auto fds = SocketPair();
    CNode* pnode = AddPeer("1.2.3.4:5", true, fds.first);
    CDataStream ss(SERTYPE_NETWORK, INITIAL_PROTOCOL_VERSION);
    for (int i = 0; i < 2730; i++)
        ss << CMessageHeader("ping", 0);
    const std::string strBurst(ss.begin(), ss.end());

    const size_t nHeapBefore = mallinfo2().uordblks;
    const uint64_t nSent = SendUntilUnread(fds.second, pnode, strBurst);
    const size_t nHeapAfter = mallinfo2().uordblks;
    ASSERT_GT(nSent, pnode->nRecvBytes);
    LOCK(pnode->cs_vRecvMsg);
    const size_t nOneRead = 65536 / CMessageHeader::HEADER_SIZE * RECV_MESSAGE_OVERHEAD;
    EXPECT_LE(nHeapAfter - nHeapBefore, GetReceiveFloodLimit() + nOneRead);
    // The count covers what the queue really holds.
    EXPECT_GE(pnode->GetTotalRecvSize(), nHeapAfter - nHeapBefore);
    EXPECT_LE(pnode->GetTotalRecvSize(), GetReceiveFloodLimit() + nOneRead + RECV_MESSAGE_OVERHEAD);
    EXPECT_FALSE(pnode->fDisconnect);
}

//
// Message handler.
//

namespace
{

class MessageHandlerTest : public NetThreadsTest
{
protected:
    static void QueueComplete(CNode* pnode)
    {
        CDataStream ss(SERTYPE_NETWORK, INITIAL_PROTOCOL_VERSION);
        ss << CMessageHeader("ping", 8) << uint64_t{1};
        LOCK(pnode->cs_vRecvMsg);
        ASSERT_TRUE(pnode->AppendReceivedBytes(ss.data(), ss.size()));
    }
};

} // namespace

TEST_F(MessageHandlerTest, RefusedOrUnhandledMessagesCloseThePeer)
{
    CNode* pAccept = AddPeer("1.2.3.4:5");
    CNode* pRefuse = AddPeer("1.2.3.5:5");
    CNode* pGone = AddPeer("1.2.3.6:5");
    pGone->fDisconnect = true;
    std::vector<CNode*> vProcessed;
    GetPeerEventSignals().ProcessMessages.disconnect_all_slots();
    GetPeerEventSignals().ProcessMessages.connect([&](CNode* pnode) {
        vProcessed.push_back(pnode);
        return pnode != pRefuse;
    });
    HandlePeerMessagesOnce();
    EXPECT_EQ(vProcessed, (std::vector<CNode*>{pAccept, pRefuse}));
    EXPECT_FALSE(pAccept->fDisconnect);
    EXPECT_TRUE(pRefuse->fDisconnect);

    // No message processor connected: no result, which closes the peer too.
    GetPeerEventSignals().ProcessMessages.disconnect_all_slots();
    HandlePeerMessagesOnce();
    EXPECT_TRUE(pAccept->fDisconnect);
}

TEST_F(MessageHandlerTest, SleepsOnlyWithoutReadyWork)
{
    CNode* pnode = AddPeer("1.2.3.4:5");
    EXPECT_TRUE(HandlePeerMessagesOnce());

    QueueComplete(pnode);
    EXPECT_FALSE(HandlePeerMessagesOnce());

    // A full send buffer leaves the work for later.
    mapOptions["-maxsendbuffer"] = "1";
    pnode->nSendSize = 1000;
    EXPECT_TRUE(HandlePeerMessagesOnce());
    pnode->nSendSize = 0;

    {
        LOCK(pnode->cs_vRecvMsg);
        pnode->vRecvMsg.clear();
        pnode->vRecvGetData.push_back(CInv(INV_TX, uint256()));
    }
    EXPECT_FALSE(HandlePeerMessagesOnce());
    {
        LOCK(pnode->cs_vRecvMsg);
        pnode->vRecvGetData.clear();
    }
    EXPECT_TRUE(HandlePeerMessagesOnce());

    // A queue another thread holds may hide what woke the pass: the next
    // pass comes without the idle wait.
    for (CLockableSection* pcs : {&pnode->cs_vRecvMsg, &pnode->cs_vSend}) {
        LockHeldElsewhere holder(*pcs);
        EXPECT_FALSE(HandlePeerMessagesOnce());
    }
}

// A message completed after the pass looked at the peer's queue, before the
// handler waits: the wake-up is kept and ends the wait at once.
TEST_F(MessageHandlerTest, WakeUpDuringAPassEndsTheNextWait)
{
    AddPeer("1.2.3.4:5");
    int nProcessed = 0;
    GetPeerEventSignals().ProcessMessages.disconnect_all_slots();
    GetPeerEventSignals().ProcessMessages.connect([&](CNode* p) {
        if (!p->vRecvMsg.empty() && p->vRecvMsg.front().IsComplete()) {
            p->vRecvMsg.pop_front();
            nProcessed++;
        }
        return true;
    });
    bool fQueued = false;
    GetPeerEventSignals().SendPeerMessages.connect([&](CNode* p, bool) {
        if (!fQueued) std::thread([p] { QueueComplete(p); }).join();
        fQueued = true;
        return true;
    });
    while (WaitForMessageHandlerWake(0)) {
    }

    // The pass saw no work: the message came after its look.
    EXPECT_TRUE(HandlePeerMessagesOnce());
    EXPECT_EQ(nProcessed, 0);
    // Lost, the wake-up would leave this wait to its whole length.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitForMessageHandlerWake(30000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    HandlePeerMessagesOnce();
    EXPECT_EQ(nProcessed, 1);
    // Taken by the wait that it ended.
    EXPECT_FALSE(WaitForMessageHandlerWake(0));
}

TEST_F(MessageHandlerTest, BlockAndTransactionAnnouncementsWakeTheHandler)
{
    CNode* pnode = AddPeer("1.2.3.4:5");
    const CInv invKnown(INV_BLOCK, uint256(9));
    pnode->MarkInventoryKnown(invKnown);
    const struct {
        CInv inv;
        bool fWakes;
    } cases[] = {
        {CInv(INV_BLOCK, uint256(1)), true},
        {CInv(INV_TX, uint256(2)), true},
        {invKnown, false},
        {CInv(INV_TX_LOCK_REQUEST, uint256(3)), false},
        {CInv(INV_MN_ANNOUNCE, uint256(4)), false},
    };
    for (const auto& c : cases) {
        while (WaitForMessageHandlerWake(0)) {
        }
        pnode->QueueInventory(c.inv);
        EXPECT_EQ(WaitForMessageHandlerWake(0), c.fWakes) << c.inv.ToString();
    }
}

TEST_F(MessageHandlerTest, BusyPeerIsSkippedAndOneTricklePeerPerRound)
{
    std::vector<CNode*> vPeers;
    for (int i = 0; i < 4; i++)
        vPeers.push_back(AddPeer(FormatString("1.2.3.%d:5", i + 1)));
    vPeers[3]->fWhitelisted = true;

    std::map<CNode*, int> mapProcessed;
    GetPeerEventSignals().ProcessMessages.disconnect_all_slots();
    GetPeerEventSignals().ProcessMessages.connect([&](CNode* pnode) {
        mapProcessed[pnode]++;
        return true;
    });
    std::map<CNode*, int> mapTrickled;
    int nSendCalls = 0, nRoundTrickles = 0;
    GetPeerEventSignals().SendPeerMessages.connect([&](CNode* pnode, bool fTrickle) {
        nSendCalls++;
        if (fTrickle) mapTrickled[pnode]++;
        if (fTrickle && !pnode->fWhitelisted) nRoundTrickles++;
        return true;
    });

    const int nRounds = 200;
    int nRoundsWithOther = 0;
    {
        // Peer 0's receive queue is held by another thread all along.
        LockHeldElsewhere holder(vPeers[0]->cs_vRecvMsg);
        for (int i = 0; i < nRounds; i++) {
            nRoundTrickles = 0;
            HandlePeerMessagesOnce();
            // At most one random peer per round besides the whitelisted one.
            EXPECT_LE(nRoundTrickles, 1);
            nRoundsWithOther += nRoundTrickles;
        }
    }

    EXPECT_EQ(mapProcessed.count(vPeers[0]), 0u);
    EXPECT_EQ(mapProcessed[vPeers[1]], nRounds);
    // The busy receive queue does not keep its sends back.
    EXPECT_EQ(nSendCalls, 4 * nRounds);
    EXPECT_EQ(mapTrickled[vPeers[3]], nRounds);
    for (int i = 0; i < 3; i++)
        EXPECT_GT(mapTrickled[vPeers[i]], 0) << i;
    // The random pick falls on the whitelisted peer about a quarter of the time.
    EXPECT_GT(nRoundsWithOther, nRounds / 2);
    EXPECT_LT(nRoundsWithOther, nRounds);
}

TEST_F(MessageHandlerTest, SendHandlerSeesTheRoundWithoutThePeerListLock)
{
    AddPeer("1.2.3.4:5");
    AddPeer("1.2.3.5:5");
    EXPECT_TRUE(GetMessageHandlerRoundPeers().empty());

    // Another thread holds cs_vNodes while the send handler runs under a
    // peer's cs_vSend, as relay code that walks the peer list does; the
    // handler must not need cs_vNodes to see every peer.
    std::atomic<bool> fHolding{false}, fRelease{false};
    std::vector<size_t> vSeen;
    bool fListLockHeldElsewhere = true;
    GetPeerEventSignals().SendPeerMessages.connect([&](CNode*, bool) {
        if (!fHolding) return true;
        if (cs_vNodes.try_lock()) {
            fListLockHeldElsewhere = false;
            cs_vNodes.unlock();
        }
        vSeen.push_back(GetMessageHandlerRoundPeers().size());
        for (CNode* p : GetMessageHandlerRoundPeers())
            EXPECT_GE(p->GetRefCount(), 2); // the list's and the round's
        // The round's end needs cs_vNodes to drop its references.
        if (vSeen.size() == 2) fRelease = true;
        return true;
    });
    std::thread holder;
    {
        // The round has taken its references before the other thread gets in.
        GetPeerEventSignals().ProcessMessages.disconnect_all_slots();
        GetPeerEventSignals().ProcessMessages.connect([&](CNode*) {
            if (!fHolding) {
                holder = std::thread([&] {
                    LOCK(cs_vNodes);
                    fHolding = true;
                    while (!fRelease)
                        std::this_thread::yield();
                });
                while (!fHolding)
                    std::this_thread::yield();
            }
            return true;
        });
        HandlePeerMessagesOnce();
    }
    holder.join();
    EXPECT_TRUE(fListLockHeldElsewhere);
    EXPECT_EQ(vSeen, (std::vector<size_t>{2, 2}));
    EXPECT_TRUE(GetMessageHandlerRoundPeers().empty());
}

//
// Outbound and added connections.
//

namespace
{

class OutboundTest : public NetThreadsTest
{
};

CAddress Addr(const std::string& str, int64_t nLastTry = 0)
{
    CAddress addr(CService(str), NODE_NETWORK);
    addr.nLastTry = nLastTry;
    return addr;
}

} // namespace

TEST_F(OutboundTest, ConnectListIsPacedAndUsesNothingElse)
{
    LoopbackListener a, b;
    mapOptions["-connect"] = b.Target();
    mapMultiOptions["-connect"] = {a.Target(), b.Target()};
    std::vector<int64_t> vSleeps;
    auto sleep = [&](int64_t n) { vSleeps.push_back(n); };

    OpenConnectListPass(0, sleep);
    EXPECT_TRUE(vSleeps.empty());
    EXPECT_GE(a.Accept(), 0);
    EXPECT_GE(b.Accept(), 0);
    {
        LOCK(cs_vNodes);
        ASSERT_EQ(vNodes.size(), 2u);
        EXPECT_EQ(vNodes[0]->addrName, a.Target());
        EXPECT_EQ(vNodes[1]->addrName, b.Target());
        for (CNode* pnode : vNodes)
            EXPECT_TRUE(pnode->fNetworkNode && !pnode->fInbound && !pnode->fOneShot);
    }

    struct {
        int nLoop;
        size_t nSleepsPerEntry;
    } passes[] = {{1, 1}, {2, 2}, {9, 9}, {10, 10}, {25, 10}};
    for (const auto& p : passes) {
        vSleeps.clear();
        OpenConnectListPass(p.nLoop, sleep);
        EXPECT_EQ(vSleeps, std::vector<int64_t>(2 * p.nSleepsPerEntry, 500)) << p.nLoop;
    }
    // Connected names are not dialled again; nothing touched the address book.
    EXPECT_EQ(a.Accept(100), -1);
    EXPECT_EQ(b.Accept(100), -1);
    EXPECT_EQ(PeerCount(), 2u);
    EXPECT_EQ(addrman.size(), 0);
}

TEST(FixedSeedsTest, LookOneToTwoWeeksOld)
{
    const std::vector<SeedSpec> table = {
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 0, 2, 1}, 62311},
        {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 1234},
    };
    const int64_t nNow = 1700000000;
    SetMockedTime(nNow);
    std::vector<CAddress> vSeeds;
    for (int i = 0; i < 50; i++)
        ConvertFixedSeeds(vSeeds, table);
    ConvertFixedSeeds(vSeeds, {});
    SetMockedTime(0);
    ASSERT_EQ(vSeeds.size(), 100u);
    EXPECT_TRUE(vSeeds[0].IsIPv4());
    EXPECT_FALSE(vSeeds[1].IsIPv4());
    EXPECT_EQ(vSeeds[0].GetPort(), 62311);
    EXPECT_EQ(vSeeds[1].GetPort(), 1234);
    struct in6_addr ip;
    std::memcpy(&ip, table[1].addr, sizeof(ip));
    EXPECT_EQ(vSeeds[1], CService(ip, 1234));
    for (const CAddress& addr : vSeeds) {
        EXPECT_EQ(addr.nServices, NODE_NETWORK);
        EXPECT_GE(addr.nTime, nNow - 1209599);
        EXPECT_LE(addr.nTime, nNow - 604800);
    }
}

TEST_F(OutboundTest, FixedSeedsAreAddedOnceAfterAMinuteWithoutAddresses)
{
    // Loopback addresses: the address book takes no unroutable entry, so
    // nothing from this table is ever dialled.
    const std::vector<CAddress> vSeeds = {Addr("127.0.0.2:51478"), Addr("127.0.0.3:51478")};
    SetFixedSeedsOverride(&vSeeds);
    const int64_t nStart = 1700000000;
    const char* pszLine = "Adding fixed seed nodes as DNS doesn't seem to be available.\n";

    SetMockedTime(nStart + 60);
    OpenOutboundFromBookOnce(nStart);
    EXPECT_FALSE(fFixedSeedsAdded);
    EXPECT_EQ(Count(Logged(), pszLine), 0u);

    SetMockedTime(nStart + 61);
    OpenOutboundFromBookOnce(nStart);
    EXPECT_TRUE(fFixedSeedsAdded);
    OpenOutboundFromBookOnce(nStart);
    SetMockedTime(nStart + 3600);
    OpenOutboundFromBookOnce(nStart);
    EXPECT_EQ(Count(Logged(), pszLine), 1u);
    EXPECT_EQ(PeerCount(), 0u);

    // Every cycle gave its outbound slot back.
    std::vector<std::unique_ptr<CSemaphoreSlot>> vSlots;
    for (int i = 0; i < MAX_OUTBOUND_CONNECTIONS; i++) {
        vSlots.emplace_back(new CSemaphoreSlot(*semOutbound, true));
        EXPECT_TRUE(*vSlots.back()) << i;
    }
}

TEST_F(OutboundTest, CandidateDrawRules)
{
    const int64_t nNow = 1700000000;
    SetNetworkLimited(NET_IPV6);
    const CAddress good = Addr("1.2.3.4:51478");
    const CAddress triedRecently = Addr("1.2.3.5:51478", nNow - 300);
    const CAddress otherPort = Addr("1.2.3.6:51479");
    const CAddress limited = Addr("[2001:4860::1]:51478");
    const std::set<std::vector<unsigned char>> setGroups = {Addr("9.9.1.1:51478").GetAddressGroup()};

    struct {
        const char* pszName;
        std::vector<CAddress> vDraws; // repeated cyclically
        int nExpectedDraws;
        bool fFound;
    } cases[] = {
        {"a good address on the first draw", {good}, 1, true},
        {"an empty book", {CAddress()}, 1, false},
        {"a taken group ends the draw", {Addr("9.9.2.2:51478"), good}, 1, false},
        {"a recent try only from the 30th draw", {triedRecently}, 30, true},
        {"another port only from the 50th draw", {otherPort}, 50, true},
        {"a limited network never, up to 101 draws", {limited}, 101, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        int nDraws = 0;
        const CAddress addr = ChooseOutboundCandidate(
            [&] { return c.vDraws[nDraws++ % c.vDraws.size()]; }, setGroups, nNow);
        EXPECT_EQ(nDraws, c.nExpectedDraws);
        EXPECT_EQ(addr.IsValid(), c.fFound);
        if (c.fFound) {
            EXPECT_EQ(static_cast<const CService&>(addr), static_cast<const CService&>(c.vDraws[0]));
        }
    }
}

TEST_F(OutboundTest, DnsSeedingWaitsForPeersUnlessForced)
{
    // Numeric seed names resolve without a lookup, and seeding only fills
    // the address book; an empty name fails to resolve and adds nothing.
    const std::vector<CDnsSeed> vSeeds = {CDnsSeed("5.6.7.8", "1.2.3.4"), CDnsSeed("5.6.7.9", ""),
                                          CDnsSeed("5.6.7.10", "[2001:4860::8]")};
    SetDnsSeedsOverride(&vSeeds);
    const int64_t nNow = 1700000000;
    struct {
        const char* pszName;
        bool fBookFilled;
        int nPeers;
        bool fForce;
        bool fSlept;
        bool fSeeded;
    } cases[] = {
        {"an empty book seeds at once", false, 2, false, false, true},
        {"two peers after the wait skip seeding", true, 2, false, true, false},
        {"one peer after the wait seeds", true, 1, false, true, true},
        {"forced seeding does not wait", true, 2, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        ResetPeerLayer();
        Mark();
        SetMockedTime(nNow);
        if (c.fForce)
            mapOptions["-forcednsseed"] = "1";
        else
            mapOptions.erase("-forcednsseed");
        if (c.fBookFilled)
            addrman.Add(CAddress(CService("9.9.9.9", Params().DefaultPort()), NODE_NETWORK), CNetAddr("9.9.9.9"));
        std::vector<int64_t> vSleeps;
        SeedFromDns([&](int64_t nMs) {
            vSleeps.push_back(nMs);
            for (int i = 0; i < c.nPeers; i++)
                AddPeer(FormatString("1.2.4.%d:5", i + 1));
        });
        EXPECT_EQ(vSleeps, c.fSlept ? std::vector<int64_t>{11000} : std::vector<int64_t>{});
        const std::string strLog = Logged();
        EXPECT_EQ(strLog.find("P2P peers available. Skipped DNS seeding.\n") != std::string::npos, !c.fSeeded);
        EXPECT_EQ(strLog.find("2 addresses found from DNS seeds\n") != std::string::npos, c.fSeeded);
        EXPECT_EQ(addrman.size(), (c.fBookFilled ? 1 : 0) + (c.fSeeded ? 2 : 0));
    }

    // Seeded entries carry the network's port, the full-node bit and an age
    // of three to seven days.
    ResetPeerLayer();
    SetMockedTime(nNow);
    SeedFromDns([](int64_t) {});
    std::set<CService> setSeen;
    for (int i = 0; i < 200 && setSeen.size() < 2; i++) {
        const CAddress addr = addrman.Select();
        ASSERT_TRUE(addr.IsValid());
        setSeen.insert(addr);
        EXPECT_EQ(addr.GetPort(), Params().DefaultPort());
        EXPECT_EQ(addr.nServices, NODE_NETWORK);
        EXPECT_LE(addr.nTime, nNow - 3 * 24 * 3600);
        EXPECT_GT(addr.nTime, nNow - 7 * 24 * 3600);
    }
    EXPECT_EQ(setSeen, (std::set<CService>{CService("1.2.3.4", Params().DefaultPort()),
                                           CService("2001:4860::8", Params().DefaultPort())}));
}

TEST_F(OutboundTest, AddedNodesAreDialledUntilConnected)
{
    LoopbackListener listener;
    {
        LOCK(cs_vAddedNodes);
        vAddedNodes = {listener.Target(), "not-an-address"};
    }
    fAllowNameLookup = false;
    OpenAddedConnectionsPass(0);
    EXPECT_GE(listener.Accept(), 0);
    ASSERT_EQ(PeerCount(), 1u);
    {
        LOCK(cs_vNodes);
        EXPECT_TRUE(vNodes[0]->fNetworkNode);
        EXPECT_FALSE(vNodes[0]->fOneShot);
        EXPECT_EQ(vNodes[0]->addr.nServices, NODE_NETWORK);
    }

    OpenAddedConnectionsPass(1);
    EXPECT_EQ(listener.Accept(200), -1);
    EXPECT_EQ(PeerCount(), 1u);
}

//
// Start and stop.
//

namespace
{

class NetworkLifecycleTest : public NetThreadsTest
{
protected:
    void TearDown() override
    {
        RunNetworkTeardown();
        NetThreadsTest::TearDown();
    }
};

} // namespace

TEST_F(NetworkLifecycleTest, StartsThreadsInOrderAndSavesAtStop)
{
    for (bool fStaking : {false, true}) {
        SCOPED_TRACE(fStaking);
        RunNetworkTeardown();
        Mark();
        LoopbackListener listener;
        mapOptions["-dnsseed"] = "0";
        mapOptions["-staking"] = fStaking ? "1" : "0";
        mapOptions["-connect"] = listener.Target();
        mapMultiOptions["-connect"] = {listener.Target()};
        nMaxConnections = 8;
        // The fixture's semaphore gives way to the one networking creates.
        delete semOutbound;
        semOutbound = nullptr;
        boost::filesystem::remove(GetDataDirectory() / "peers.dat");

        boost::thread_group threadGroup;
        CScheduler scheduler;
        StartNetworking(threadGroup, scheduler);
        ASSERT_NE(semOutbound, nullptr);
        ASSERT_NE(pnodeLocalHost, nullptr);
        EXPECT_FALSE(pnodeLocalHost->fInbound);
        EXPECT_EQ(pnodeLocalHost->addr.ToStringWithPort(), "127.0.0.1:0");
        CScheduler::TimePoint first, last;
        EXPECT_EQ(scheduler.GetQueueInfo(first, last), 1u);

        // The outbound thread dials the "-connect" entry, which hears our version.
        const int fd = listener.Accept(5000);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(WaitReadable(fd, 5000), 1);
        char buf[CMessageHeader::HEADER_SIZE];
        ASSERT_EQ(recv(fd, buf, sizeof(buf), MSG_WAITALL), static_cast<ssize_t>(sizeof(buf)));
        EXPECT_EQ(std::string(buf + 4), "version");

        // Interrupted before its first check, the minter would not get going.
        if (fStaking) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (Logged().find("ThreadStakeMinter started\n") == std::string::npos &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        threadGroup.interrupt_all();
        threadGroup.join_all();
        EXPECT_TRUE(StopNode());
        EXPECT_TRUE(boost::filesystem::exists(GetDataDirectory() / "peers.dat"));

        const std::string strLog = Logged();
        EXPECT_NE(strLog.find("Invalid or missing peers.dat; recreating\n"), std::string::npos);
        EXPECT_NE(strLog.find("DNS seeding disabled\n"), std::string::npos);
        EXPECT_EQ(strLog.find("dnsseed thread start"), std::string::npos);
        for (const char* pszThread : {"net", "addcon", "opencon", "msghand"}) {
            EXPECT_NE(strLog.find(FormatString("%s thread start\n", pszThread)), std::string::npos) << pszThread;
            EXPECT_NE(strLog.find(FormatString("%s thread interrupt\n", pszThread)), std::string::npos) << pszThread;
        }
        EXPECT_EQ(strLog.find("stakemint thread start\n") != std::string::npos, fStaking);
        if (fStaking) {
            EXPECT_NE(strLog.find("ThreadStakeMinter exiting,\n"), std::string::npos);
            EXPECT_NE(strLog.find("stakemint thread exit\n"), std::string::npos);
        }

        // A second stop saves nothing more.
        boost::filesystem::remove(GetDataDirectory() / "peers.dat");
        StopNode();
        EXPECT_FALSE(boost::filesystem::exists(GetDataDirectory() / "peers.dat"));
    }
}

TEST_F(NetworkLifecycleTest, TeardownClosesListenersAndFreesPeersTwice)
{
    std::string strError;
    ASSERT_TRUE(BindListenPort(CService("127.0.0.1", 0), strError));
    const int fdListen = vhListenSocket.back().socket;
    AddPeer("1.2.3.4:5");
    vNodesDisconnected.push_back(new CNode(INVALID_SOCKET_HANDLE, CAddress(CService("1.2.3.5:5")), "", false));
    RunNetworkTeardown();
    EXPECT_EQ(PeerCount(), 0u);
    EXPECT_TRUE(vNodesDisconnected.empty());
    EXPECT_TRUE(vhListenSocket.empty());
    EXPECT_EQ(semOutbound, nullptr);
    EXPECT_EQ(fcntl(fdListen, F_GETFD), -1);
    RunNetworkTeardown();
}

TEST_F(NetworkLifecycleTest, StopWithoutStartSavesNothing)
{
    boost::filesystem::remove(GetDataDirectory() / "peers.dat");
    EXPECT_TRUE(StopNode());
    EXPECT_FALSE(boost::filesystem::exists(GetDataDirectory() / "peers.dat"));
    EXPECT_NE(Logged().find("StopNode()\n"), std::string::npos);
}

TEST_F(NetworkLifecycleTest, DiscoverySkipsLoopbackNamesAndInterfacesThatAreDown)
{
    // A made-up interface list: the addresses are only recorded, never dialled.
    struct Entry {
        const char* pszName;
        unsigned int nFlags;
        const char* pszAddr; // null: no address
        bool fAdded;
    } entries[] = {
        {"lo", IFF_UP, "1.2.3.1", false},      {"lo0", IFF_UP, "1.2.3.2", false},
        {"lo1", IFF_UP, "1.2.3.3", true},      {"eth0", 0, "1.2.3.4", false},
        {"eth1", IFF_UP, nullptr, false},      {"eth2", IFF_UP, "2001:4860::5", true},
        {"eth3", IFF_UP, "10.0.0.1", false}, // not routable
    };
    std::vector<struct ifaddrs> vList(sizeof(entries) / sizeof(entries[0]));
    std::vector<struct sockaddr_storage> vAddrs(vList.size());
    for (size_t i = 0; i < vList.size(); i++) {
        vList[i] = {};
        vList[i].ifa_next = i + 1 < vList.size() ? &vList[i + 1] : nullptr;
        vList[i].ifa_name = const_cast<char*>(entries[i].pszName);
        vList[i].ifa_flags = entries[i].nFlags;
        if (!entries[i].pszAddr) continue;
        socklen_t len = sizeof(vAddrs[i]);
        ASSERT_TRUE(CService(entries[i].pszAddr, 0).ToSockAddr(reinterpret_cast<struct sockaddr*>(&vAddrs[i]), &len));
        vList[i].ifa_addr = reinterpret_cast<struct sockaddr*>(&vAddrs[i]);
    }
    // Another family on an up interface is ignored.
    struct sockaddr other = {};
    other.sa_family = AF_UNIX;
    struct ifaddrs unixEntry = {};
    unixEntry.ifa_name = const_cast<char*>("eth4");
    unixEntry.ifa_flags = IFF_UP;
    unixEntry.ifa_addr = &other;
    vList.back().ifa_next = &unixEntry;

    DiscoverInterfaces(vList.data());
    for (const Entry& e : entries) {
        if (!e.pszAddr) continue;
        EXPECT_EQ(GetLocalScore(CService(CNetAddr(e.pszAddr), GetListeningPort())), e.fAdded ? LOCAL_IF : LOCAL_NONE)
            << e.pszName;
    }
    EXPECT_NE(Logged().find("Discover: IPv4 lo1: 1.2.3.3\n"), std::string::npos);
    EXPECT_NE(Logged().find("Discover: IPv6 eth2: 2001:4860::5\n"), std::string::npos);
    LOCK(cs_mapLocalHost);
    EXPECT_EQ(mapLocalHost.size(), 2u);
}
