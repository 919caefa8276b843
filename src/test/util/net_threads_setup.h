// Fixture for tests of the connection code and the network threads: the peer
// layer fixture plus the retired peers, listening sockets, one-shot and added
// destinations, a fresh outbound semaphore, and loopback listeners that stand
// for remote peers.
#ifndef KLQ_TEST_UTIL_NET_THREADS_SETUP_H
#define KLQ_TEST_UTIL_NET_THREADS_SETUP_H

#include "net/netconnect.h"
#include "net/netthreads.h"
#include "test/util/lock_held.h"
#include "test/util/net_setup.h"
#include "util/uiinterface.h"
#include "util/util.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

// A listening TCP socket on 127.0.0.1 at nPortWanted (0: the kernel picks);
// the port it got goes to nPortOut.
inline int ListenLoopback(uint16_t nPortWanted, uint16_t& nPortOut)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    int nOne = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &nOne, sizeof(nOne));
    struct sockaddr_in sin = {};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sin.sin_port = htons(nPortWanted);
    EXPECT_EQ(bind(fd, reinterpret_cast<struct sockaddr*>(&sin), sizeof(sin)), 0);
    EXPECT_EQ(listen(fd, 16), 0);
    socklen_t len = sizeof(sin);
    getsockname(fd, reinterpret_cast<struct sockaddr*>(&sin), &len);
    nPortOut = ntohs(sin.sin_port);
    return fd;
}

// A TCP listener on 127.0.0.1 with a kernel-chosen port.
class LoopbackListener
{
public:
    LoopbackListener() { fd = ListenLoopback(0, nPort); }
    ~LoopbackListener()
    {
        for (int c : vAccepted)
            close(c);
        close(fd);
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::string Target() const { return FormatString("127.0.0.1:%u", nPort); }

    // The next connection within nTimeoutMs, or -1; kept open until the end.
    int Accept(int nTimeoutMs = 2000)
    {
        struct pollfd pfd = {fd, POLLIN, 0};
        if (poll(&pfd, 1, nTimeoutMs) <= 0) return -1;
        const int c = accept(fd, nullptr, nullptr);
        if (c >= 0) vAccepted.push_back(c);
        return c;
    }

    int fd;
    uint16_t nPort;

private:
    std::vector<int> vAccepted;
};

// A TCP client connected to 127.0.0.1:nPort, or -1.
inline int ConnectLoopback(uint16_t nPort)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in sin = {};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sin.sin_port = htons(nPort);
    if (connect(fd, reinterpret_cast<struct sockaddr*>(&sin), sizeof(sin)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// 0 when the socket's peer closed it within nTimeoutMs, 1 when data came,
// -1 when it stayed silent and open.
inline int WaitReadable(int fd, int nTimeoutMs)
{
    struct pollfd pfd = {fd, POLLIN, 0};
    if (poll(&pfd, 1, nTimeoutMs) <= 0) return -1;
    char ch;
    return recv(fd, &ch, 1, MSG_PEEK | MSG_DONTWAIT) == 0 ? 0 : 1;
}

// Takes every free descriptor below 1024 for as long as it exists, so that
// the next socket the process opens cannot be watched by select().
class CLowDescriptorFiller
{
public:
    CLowDescriptorFiller()
    {
        struct rlimit rl;
        if (getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur < 1100) return;
        while (true) {
            const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) break;
            vFds.push_back(fd);
            if (fd >= 1023) {
                fFilled = true;
                break;
            }
        }
    }
    ~CLowDescriptorFiller()
    {
        for (int fd : vFds)
            close(fd);
    }
    CLowDescriptorFiller(const CLowDescriptorFiller&) = delete;
    CLowDescriptorFiller& operator=(const CLowDescriptorFiller&) = delete;

    // False when the descriptor limit is too low to get past 1023.
    bool Filled() const { return fFilled; }

private:
    std::vector<int> vFds;
    bool fFilled = false;
};

class NetThreadsTest : public NetTest
{
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        ResetThreadState();
        semOutbound = new CCountingSemaphore(MAX_OUTBOUND_CONNECTIONS);
        // Without a message processor every peer would be closed at once.
        GetPeerEventSignals().ProcessMessages.connect([](CNode*) { return true; });
        nLogStart = dataDir.ReadDebugLog().size();
    }
    void TearDown() override
    {
        ResetThreadState();
        NetTest::TearDown();
        // Peers holding slots are gone now.
        delete semOutbound;
        semOutbound = nullptr;
    }

    static void ResetThreadState()
    {
        for (CNode* pnode : vNodesDisconnected)
            delete pnode;
        vNodesDisconnected.clear();
        for (ListenSocket& s : vhListenSocket)
            CloseSocketHandle(s.socket);
        vhListenSocket.clear();
        {
            LOCK(cs_vOneShots);
            vOneShots.clear();
        }
        {
            LOCK(cs_vAddedNodes);
            vAddedNodes.clear();
        }
        nMaxConnections = DEFAULT_MAX_PEER_CONNECTIONS;
        fFixedSeedsAdded = false;
        fAllowNameLookup = true;
        SetFixedSeedsOverride(nullptr);
        SetDnsSeedsOverride(nullptr);
        GetPeerEventSignals().ProcessMessages.disconnect_all_slots();
        GetPeerEventSignals().SendPeerMessages.disconnect_all_slots();
        uiSignals.ConnectionCountChanged.disconnect_all_slots();
        SetMockedTime(0);
    }

    // What was logged since the test started (or the last Mark).
    std::string Logged() const { return dataDir.ReadDebugLog().substr(nLogStart); }
    void Mark() { nLogStart = dataDir.ReadDebugLog().size(); }
    static size_t Count(const std::string& str, const std::string& strPart)
    {
        size_t n = 0;
        for (size_t pos = str.find(strPart); pos != std::string::npos; pos = str.find(strPart, pos + 1))
            n++;
        return n;
    }

    // Runs f in a new thread with every log category on (a thread reads the
    // categories once).
    template <typename F>
    void WithAllCategories(F f)
    {
        fDebug = true;
        mapMultiOptions["-debug"] = {""};
        std::thread(f).join();
        fDebug = false;
        mapMultiOptions.erase("-debug");
    }

    static size_t PeerCount()
    {
        LOCK(cs_vNodes);
        return vNodes.size();
    }

    unsigned int nPrevNodeCount = 0;
    void Cycles(int n)
    {
        for (int i = 0; i < n; i++)
            ServiceSocketsOnce(nPrevNodeCount);
    }

private:
    size_t nLogStart = 0;
};

#endif // KLQ_TEST_UTIL_NET_THREADS_SETUP_H
