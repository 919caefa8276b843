// Start and stop of the peer-to-peer layer and the bodies of its threads:
// "dnsseed", "net", "addcon", "opencon", "msghand" and "stakemint".
#include "net/netthreads.h"

#include "chain/miner.h"
#include "chain/validationinterface.h"
#include "chain/walletinterface.h"
#include "consensus/chainparams.h"
#include "net/netconnect.h"
#include "net/netprocessing.h"
#include "net/timedata.h"
#include "net/upnp.h"
#include "util/logging.h"
#include "util/random.h"
#include "util/scheduler.h"
#include "util/threadutil.h"
#include "util/uiinterface.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <list>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

int nMaxConnections = DEFAULT_MAX_PEER_CONNECTIONS;
CNode* pnodeLocalHost = nullptr;
std::vector<std::string> vAddedNodes;
CLockableSection cs_vAddedNodes;
bool fFixedSeedsAdded = false;

namespace
{

// Between loading and the final save of the peer and ban files.
bool fAddressesInitialized = false;

const std::vector<CAddress>* pvFixedSeedsOverride = nullptr;
const std::vector<CDnsSeed>* pvDnsSeedsOverride = nullptr;

// select() watches descriptors below this only.
const int SELECTABLE_SOCKET_LIMIT = 1024;
const int64_t SELECT_TIMEOUT_MICROS = 50000;
const size_t RECEIVE_CHUNK = 65536;
// Grace period, and the inactivity limits of a connected peer (seconds).
const int64_t INACTIVITY_GRACE = 60;
const int64_t INACTIVITY_TIMEOUT = 20 * 60;
const int64_t OLD_PEER_RECEIVE_TIMEOUT = 90 * 60;
const int64_t PING_TIMEOUT_MICROS = INACTIVITY_TIMEOUT * 1000000LL;

const int64_t PEER_DATA_SAVE_INTERVAL = 900;
const int64_t CONNECTION_PAUSE_MS = 500;
// The message handler's longest idle wait.
const int64_t MESSAGE_HANDLER_IDLE_MS = 100;
const int64_t ADDED_PASS_PAUSE_MS = 120000;
const int64_t FIXED_SEED_DELAY = 60;

// The message handler's current round, for code running on its thread.
thread_local const std::vector<CNode*>* pvRoundPeers = nullptr;
const std::vector<CNode*> vNoPeers;

std::vector<CAddress> FixedSeeds()
{
    if (pvFixedSeedsOverride) return *pvFixedSeedsOverride;
    std::vector<CAddress> vSeeds;
    ConvertFixedSeeds(vSeeds, Params().FixedSeeds());
    return vSeeds;
}

const std::vector<CDnsSeed>& DnsSeeds()
{
    return pvDnsSeedsOverride ? *pvDnsSeedsOverride : Params().DNSSeeds();
}

// The peer list copied with a reference on every peer, dropped again when
// the copy ends (also when the thread is interrupted while serving it).
class CReferencedPeers
{
public:
    CReferencedPeers()
    {
        LOCK(cs_vNodes);
        vPeers = vNodes;
        for (CNode* pnode : vPeers)
            pnode->AddRef();
    }
    ~CReferencedPeers()
    {
        LOCK(cs_vNodes);
        for (CNode* pnode : vPeers)
            pnode->Release();
    }
    CReferencedPeers(const CReferencedPeers&) = delete;
    CReferencedPeers& operator=(const CReferencedPeers&) = delete;

    std::vector<CNode*> vPeers;
};

// The teardown object; made on first use, after the peer lists exist, so it
// is destroyed before them at process exit.
void RegisterNetworkTeardown()
{
    static CNetworkTeardown instance;
    (void)instance;
}

} // namespace

//
// Start and stop.
//

void StartNetworking(boost::thread_group& threadGroup, CScheduler& scheduler)
{
    RegisterNetworkTeardown();
    uiSignals.InitProgressMessage(TranslateString("Loading addresses..."));

    const int64_t nStart = GetTimeMilliseconds();
    {
        CPeerAddressFile adb;
        if (!adb.Read(addrman)) LogFormatted("Invalid or missing peers.dat; recreating\n");
    }
    {
        CBanListFile bandb;
        BanMap banmap;
        if (!bandb.Read(banmap)) LogFormatted("Invalid or missing banlist.dat; recreating\n");
        SetBanList(banmap);
        SetBanListDirty(false);
        SweepExpiredBans();
    }
    LogFormatted("Loaded %i addresses from peers.dat  %dms\n", addrman.size(), GetTimeMilliseconds() - nStart);
    fAddressesInitialized = true;

    if (semOutbound == nullptr) semOutbound = new CCountingSemaphore(std::min(nMaxConnections, MAX_OUTBOUND_CONNECTIONS));
    if (pnodeLocalHost == nullptr)
        pnodeLocalHost = new CNode(INVALID_SOCKET_HANDLE, CAddress(CService("127.0.0.1", 0), nLocalServices), "", false);

    Discover();

    if (GetOptionBool("-dnsseed", true))
        threadGroup.create_thread([] { RunNamedThread("dnsseed", DnsSeedThread); });
    else
        LogFormatted("DNS seeding disabled\n");

    StartPortMapping(GetOptionBool("-upnp", false));

    threadGroup.create_thread([] { RunNamedThread("net", SocketServiceThread); });
    threadGroup.create_thread([] { RunNamedThread("addcon", AddedConnectionsThread); });
    threadGroup.create_thread([] { RunNamedThread("opencon", OutboundConnectionsThread); });
    threadGroup.create_thread([] { RunNamedThread("msghand", MessageHandlerThread); });

    scheduler.ScheduleRepeating(SavePeerData, PEER_DATA_SAVE_INTERVAL);

    if (GetOptionBool("-staking", true))
        threadGroup.create_thread([] { RunNamedThread("stakemint", ThreadStakeMinter); });
}

bool StopNode()
{
    LogFormatted("StopNode()\n");
    StartPortMapping(false);
    if (semOutbound)
        for (int i = 0; i < MAX_OUTBOUND_CONNECTIONS; i++)
            semOutbound->Post();
    if (fAddressesInitialized) {
        SavePeerData();
        fAddressesInitialized = false;
    }
    return true;
}

void SavePeerData()
{
    SavePeerAddresses();
    if (IsBanListDirty()) {
        SaveBanList();
        SetBanListDirty(false);
    }
}

CNetworkTeardown::~CNetworkTeardown()
{
    for (CNode* pnode : vNodes) {
        LOCK(pnode->cs_hSocket);
        if (pnode->hSocket != INVALID_SOCKET_HANDLE) CloseSocketHandle(pnode->hSocket);
    }
    for (ListenSocket& hListenSocket : vhListenSocket)
        if (hListenSocket.socket != INVALID_SOCKET_HANDLE && !CloseSocketHandle(hListenSocket.socket))
            LogFormatted("CloseSocket(hListenSocket) failed with error %s\n", FormatSocketError(errno));

    for (CNode* pnode : vNodes)
        delete pnode;
    for (CNode* pnode : vNodesDisconnected)
        delete pnode;
    vNodes.clear();
    vNodesDisconnected.clear();
    vhListenSocket.clear();

    delete semOutbound;
    semOutbound = nullptr;
    delete pnodeLocalHost;
    pnodeLocalHost = nullptr;
}

void RunNetworkTeardown()
{
    CNetworkTeardown teardown;
}

void DiscoverInterfaces(const struct ifaddrs* pList)
{
    for (const struct ifaddrs* ifa = pList; ifa != nullptr; ifa = ifa->ifa_next) {
        if (ifa->ifa_addr == nullptr) continue;
        if ((ifa->ifa_flags & IFF_UP) == 0) continue;
        if (strcmp(ifa->ifa_name, "lo") == 0 || strcmp(ifa->ifa_name, "lo0") == 0) continue;
        if (ifa->ifa_addr->sa_family == AF_INET) {
            const struct sockaddr_in* s4 = reinterpret_cast<const struct sockaddr_in*>(ifa->ifa_addr);
            const CNetAddr addr(s4->sin_addr);
            if (AddLocal(addr, LOCAL_IF)) LogFormatted("%s: IPv4 %s: %s\n", "Discover", ifa->ifa_name, addr.ToString());
        } else if (ifa->ifa_addr->sa_family == AF_INET6) {
            const struct sockaddr_in6* s6 = reinterpret_cast<const struct sockaddr_in6*>(ifa->ifa_addr);
            const CNetAddr addr(s6->sin6_addr);
            if (AddLocal(addr, LOCAL_IF)) LogFormatted("%s: IPv6 %s: %s\n", "Discover", ifa->ifa_name, addr.ToString());
        }
    }
}

void Discover()
{
    if (!fDiscover) return;
    struct ifaddrs* myaddrs;
    if (getifaddrs(&myaddrs) != 0) return;
    DiscoverInterfaces(myaddrs);
    freeifaddrs(myaddrs);
}

//
// DNS seeding and the stake minter.
//

void SeedFromDns(const std::function<void(int64_t)>& sleep)
{
    if (addrman.size() > 0 && !GetOptionBool("-forcednsseed", false)) {
        sleep(11 * 1000);
        LOCK(cs_vNodes);
        if (vNodes.size() >= 2) {
            LogFormatted("P2P peers available. Skipped DNS seeding.\n");
            return;
        }
    }

    LogFormatted("Loading addresses from DNS seeds (could take a while)\n");
    int nFound = 0;
    for (const CDnsSeed& seed : DnsSeeds()) {
        if (HasNameResolutionProxy()) {
            AddOneShotConnection(seed.host);
            continue;
        }
        std::vector<CNetAddr> vIPs;
        std::vector<CAddress> vAdd;
        if (ResolveHost(seed.host.c_str(), vIPs, 0, true)) {
            for (const CNetAddr& ip : vIPs) {
                const int nOneDay = 24 * 3600;
                CAddress addr(CService(ip, Params().DefaultPort()), NODE_NETWORK);
                // A random age of three to seven days.
                addr.nTime = static_cast<unsigned int>(GetTime() - 3 * nOneDay - GetRandomBelow(4 * nOneDay));
                vAdd.push_back(addr);
                nFound++;
            }
        }
        addrman.Add(vAdd, CNetAddr(seed.name, true));
    }
    LogFormatted("%d addresses found from DNS seeds\n", nFound);
}

void DnsSeedThread()
{
    SeedFromDns(SleepMilliseconds);
}

void ThreadStakeMinter()
{
    boost::this_thread::interruption_point();
    LogFormatted("ThreadStakeMinter started\n");
    try {
        GorvaneMiner(NodeWallet(), true);
        boost::this_thread::interruption_point();
    } catch (const std::exception&) {
        LogFormatted("ThreadStakeMinter() exception \n");
    } catch (...) {
        LogFormatted("ThreadStakeMinter() error \n");
    }
    LogFormatted("ThreadStakeMinter exiting,\n");
}

//
// Socket service thread.
//

namespace
{

void RetireDisconnectedPeers()
{
    LOCK(cs_vNodes);
    const std::vector<CNode*> vNodesCopy = vNodes;
    for (CNode* pnode : vNodesCopy) {
        // Unreferenced peers with nothing queued are retired too: one-shot
        // and other temporary connections.
        if (pnode->fDisconnect || (pnode->GetRefCount() <= 0 && pnode->vRecvMsg.empty() && pnode->nSendSize == 0 &&
                                   pnode->ssSend.empty())) {
            vNodes.erase(std::remove(vNodes.begin(), vNodes.end(), pnode), vNodes.end());
            pnode->grantOutbound.Release();
            pnode->CloseConnection();
            if (pnode->fNetworkNode || pnode->fInbound) pnode->Release();
            vNodesDisconnected.push_back(pnode);
        }
    }
}

void FreeRetiredPeers()
{
    const std::deque<CNode*> vDisconnectedCopy = vNodesDisconnected;
    for (CNode* pnode : vDisconnectedCopy) {
        if (pnode->GetRefCount() > 0) continue;
        bool fDelete = false;
        {
            TRY_LOCK(pnode->cs_vSend, lockSend);
            if (lockSend) {
                TRY_LOCK(pnode->cs_vRecvMsg, lockRecv);
                if (lockRecv) {
                    TRY_LOCK(pnode->cs_inventory, lockInv);
                    if (lockInv) fDelete = true;
                }
            }
        }
        if (fDelete) {
            vNodesDisconnected.erase(std::remove(vNodesDisconnected.begin(), vNodesDisconnected.end(), pnode),
                                     vNodesDisconnected.end());
            delete pnode;
        }
    }
}

void AcceptConnection(const ListenSocket& hListenSocket)
{
    struct sockaddr_storage sockaddr;
    socklen_t len = sizeof(sockaddr);
    int hSocket = accept(hListenSocket.socket, reinterpret_cast<struct sockaddr*>(&sockaddr), &len);
    const int nErr = errno;
    CAddress addr;
    if (hSocket >= 0 && !addr.FromSockAddr(reinterpret_cast<const struct sockaddr*>(&sockaddr)))
        LogFormatted("Warning: Unknown socket family\n");

    const bool fWhitelisted = hListenSocket.fWhitelisted || IsInWhitelist(addr);
    int nInbound = 0;
    {
        LOCK(cs_vNodes);
        for (const CNode* pnode : vNodes)
            if (pnode->fInbound) nInbound++;
    }

    if (hSocket < 0) {
        if (nErr != EWOULDBLOCK && nErr != EAGAIN) LogFormatted("socket error accept failed: %s\n", FormatSocketError(nErr));
    } else if (hSocket >= SELECTABLE_SOCKET_LIMIT) {
        LogFormatted("connection from %s dropped: non-selectable socket\n", addr.ToString());
        CloseSocketHandle(hSocket);
    } else if (nInbound >= nMaxConnections - MAX_OUTBOUND_CONNECTIONS) {
        LogForCategory("net", "connection from %s dropped (full)\n", addr.ToString());
        CloseSocketHandle(hSocket);
    } else if (IsAddressBanned(addr) && !fWhitelisted) {
        LogFormatted("connection from %s dropped (banned)\n", addr.ToString());
        CloseSocketHandle(hSocket);
    } else {
        if (!SetNoDelay(hSocket))
            LogFormatted("Setting TCP_NODELAY on the connection from %s failed, error %s\n", addr.ToString(),
                         FormatSocketError(errno));
        CNode* pnode = new CNode(hSocket, addr, "", true);
        pnode->AddRef();
        pnode->fWhitelisted = fWhitelisted;
        LOCK(cs_vNodes);
        vNodes.push_back(pnode);
    }
}

// The peer's descriptor as it stands now, read under its lock.
int CurrentSocket(CNode* pnode)
{
    LOCK(pnode->cs_hSocket);
    return pnode->hSocket;
}

void ReceiveFromPeer(CNode* pnode)
{
    TRY_LOCK(pnode->cs_vRecvMsg, lockRecv);
    if (!lockRecv) return;
    char pchBuf[RECEIVE_CHUNK];
    ssize_t nBytes;
    int nErr = 0;
    {
        // Another thread may have closed the socket since select returned.
        LOCK(pnode->cs_hSocket);
        if (pnode->hSocket == INVALID_SOCKET_HANDLE) return;
        nBytes = recv(pnode->hSocket, pchBuf, sizeof(pchBuf), MSG_DONTWAIT);
        if (nBytes < 0) nErr = errno;
    }
    if (nBytes > 0) {
        if (!pnode->AppendReceivedBytes(pchBuf, static_cast<unsigned int>(nBytes))) pnode->CloseConnection();
        pnode->nLastRecv = GetTime();
        pnode->nRecvBytes += nBytes;
        CountBytesReceived(nBytes);
    } else if (nBytes == 0) {
        if (!pnode->fDisconnect) LogForCategory("net", "socket closed\n");
        pnode->CloseConnection();
    } else {
        if (nErr != EWOULDBLOCK && nErr != EAGAIN && nErr != EMSGSIZE && nErr != EINTR && nErr != EINPROGRESS) {
            if (!pnode->fDisconnect) LogFormatted("socket recv error %s\n", FormatSocketError(nErr));
            pnode->CloseConnection();
        }
    }
}

void CheckInactivity(CNode* pnode)
{
    const int64_t nNow = GetTime();
    if (nNow - pnode->nTimeConnected <= INACTIVITY_GRACE) return;
    if (pnode->nLastRecv == 0 || pnode->nLastSend == 0) {
        LogForCategory("net", "socket no message in first 60 seconds, %d %d from %d\n", pnode->nLastRecv != 0,
                       pnode->nLastSend != 0, pnode->id);
        pnode->fDisconnect = true;
    } else if (nNow - pnode->nLastSend > INACTIVITY_TIMEOUT) {
        LogFormatted("socket sending timeout: %is\n", nNow - pnode->nLastSend);
        pnode->fDisconnect = true;
    } else if (nNow - pnode->nLastRecv > (pnode->nVersion > 60000 ? INACTIVITY_TIMEOUT : OLD_PEER_RECEIVE_TIMEOUT)) {
        LogFormatted("socket receive timeout: %is\n", nNow - pnode->nLastRecv);
        pnode->fDisconnect = true;
    } else if (pnode->nPingNonceSent != 0 && pnode->nPingUsecStart + PING_TIMEOUT_MICROS < GetTimeMicroseconds()) {
        LogFormatted("ping timeout: %fs\n", 0.000001 * (GetTimeMicroseconds() - pnode->nPingUsecStart));
        pnode->fDisconnect = true;
    }
}

} // namespace

void ServiceSocketsOnce(unsigned int& nPrevNodeCount)
{
    RetireDisconnectedPeers();
    FreeRetiredPeers();

    size_t nNodeCount;
    {
        LOCK(cs_vNodes);
        nNodeCount = vNodes.size();
    }
    if (nNodeCount != nPrevNodeCount) {
        nPrevNodeCount = static_cast<unsigned int>(nNodeCount);
        uiSignals.ConnectionCountChanged(static_cast<int>(nNodeCount));
    }

    struct timeval timeout;
    timeout.tv_sec = 0;
    timeout.tv_usec = SELECT_TIMEOUT_MICROS;
    fd_set fdsetRecv, fdsetSend, fdsetError;
    FD_ZERO(&fdsetRecv);
    FD_ZERO(&fdsetSend);
    FD_ZERO(&fdsetError);
    int hSocketMax = 0;
    bool fHaveFds = false;

    for (const ListenSocket& hListenSocket : vhListenSocket) {
        if (hListenSocket.socket < 0 || hListenSocket.socket >= SELECTABLE_SOCKET_LIMIT) continue;
        FD_SET(hListenSocket.socket, &fdsetRecv);
        hSocketMax = std::max(hSocketMax, hListenSocket.socket);
        fHaveFds = true;
    }
    {
        LOCK(cs_vNodes);
        for (CNode* pnode : vNodes) {
            // Queued output is drained before more is read.
            bool fWantSend = false;
            bool fWantRecv = false;
            {
                TRY_LOCK(pnode->cs_vSend, lockSend);
                fWantSend = lockSend && !pnode->vSendMsg.empty();
            }
            if (!fWantSend) {
                TRY_LOCK(pnode->cs_vRecvMsg, lockRecv);
                fWantRecv = lockRecv && (pnode->vRecvMsg.empty() || !pnode->vRecvMsg.front().IsComplete() ||
                                         pnode->GetTotalRecvSize() <= GetReceiveFloodLimit());
            }

            // The queue locks are released first: cs_hSocket comes after them.
            LOCK(pnode->cs_hSocket);
            if (pnode->hSocket < 0 || pnode->hSocket >= SELECTABLE_SOCKET_LIMIT) continue;
            FD_SET(pnode->hSocket, &fdsetError);
            if (fWantSend) FD_SET(pnode->hSocket, &fdsetSend);
            if (fWantRecv) FD_SET(pnode->hSocket, &fdsetRecv);
            hSocketMax = std::max(hSocketMax, pnode->hSocket);
            fHaveFds = true;
        }
    }

    const int nSelect = select(fHaveFds ? hSocketMax + 1 : 0, &fdsetRecv, &fdsetSend, &fdsetError, &timeout);
    boost::this_thread::interruption_point();
    if (nSelect < 0) {
        if (fHaveFds) {
            LogFormatted("socket select error %s\n", FormatSocketError(errno));
            for (int i = 0; i <= hSocketMax; i++)
                FD_SET(i, &fdsetRecv);
        }
        FD_ZERO(&fdsetSend);
        FD_ZERO(&fdsetError);
        SleepMilliseconds(SELECT_TIMEOUT_MICROS / 1000);
    }

    for (const ListenSocket& hListenSocket : vhListenSocket)
        if (hListenSocket.socket >= 0 && hListenSocket.socket < SELECTABLE_SOCKET_LIMIT &&
            FD_ISSET(hListenSocket.socket, &fdsetRecv))
            AcceptConnection(hListenSocket);

    CReferencedPeers peers;
    for (CNode* pnode : peers.vPeers) {
        boost::this_thread::interruption_point();
        // A number closed since select may belong to a new socket by now; the
        // receive and send check the descriptor again under its lock.
        const int hSocket = CurrentSocket(pnode);
        if (hSocket < 0 || hSocket >= SELECTABLE_SOCKET_LIMIT) continue;

        if (FD_ISSET(hSocket, &fdsetRecv) || FD_ISSET(hSocket, &fdsetError)) ReceiveFromPeer(pnode);
        if (CurrentSocket(pnode) == INVALID_SOCKET_HANDLE) continue;

        if (FD_ISSET(hSocket, &fdsetSend)) {
            TRY_LOCK(pnode->cs_vSend, lockSend);
            if (lockSend) SocketSendData(pnode);
        }

        CheckInactivity(pnode);
    }
}

void SocketServiceThread()
{
    unsigned int nPrevNodeCount = 0;
    while (true)
        ServiceSocketsOnce(nPrevNodeCount);
}

//
// Message handler thread.
//

const std::vector<CNode*>& GetMessageHandlerRoundPeers()
{
    return pvRoundPeers ? *pvRoundPeers : vNoPeers;
}

bool HandlePeerMessagesOnce()
{
    CReferencedPeers peers;
    struct RoundScope {
        explicit RoundScope(const std::vector<CNode*>& v) { pvRoundPeers = &v; }
        ~RoundScope() { pvRoundPeers = nullptr; }
    } roundScope(peers.vPeers);

    CNode* pnodeTrickle = nullptr;
    if (!peers.vPeers.empty()) pnodeTrickle = peers.vPeers[GetRandomBelow(peers.vPeers.size())];

    CPeerEventSignals& signals = GetPeerEventSignals();
    bool fSleep = true;
    for (CNode* pnode : peers.vPeers) {
        if (pnode->fDisconnect) continue;

        // A queue busy in another thread (the socket thread appending a
        // message, or sending) may hold the work that woke this pass: the
        // next pass comes at once instead of after the idle wait. Those
        // threads hold a queue only briefly.
        {
            TRY_LOCK(pnode->cs_vRecvMsg, lockRecv);
            if (lockRecv) {
                const boost::optional<bool> fProcessed = signals.ProcessMessages(pnode);
                if (!fProcessed || !*fProcessed) pnode->CloseConnection();
                if (pnode->nSendSize < GetSendBufferLimit()) {
                    if (!pnode->vRecvGetData.empty() ||
                        (!pnode->vRecvMsg.empty() && pnode->vRecvMsg.front().IsComplete()))
                        fSleep = false;
                }
            } else {
                fSleep = false;
            }
        }
        boost::this_thread::interruption_point();

        {
            TRY_LOCK(pnode->cs_vSend, lockSend);
            if (lockSend)
                signals.SendPeerMessages(pnode, pnode == pnodeTrickle || pnode->fWhitelisted);
            else
                fSleep = false;
        }
        boost::this_thread::interruption_point();
    }
    // Outside every peer's lock: the resend takes the wallet's lock, and the
    // wallet's relay queues to peers while it holds that lock.
    if (TakeWalletResendDue()) validationSignals.NotifyResend();
    return fSleep;
}

void MessageHandlerThread()
{
    SetThreadPriorityLevel(2);
    while (true) {
        if (HandlePeerMessagesOnce()) WaitForMessageHandlerWake(MESSAGE_HANDLER_IDLE_MS);
    }
}

//
// Outbound connections.
//

void OpenConnectListPass(int nLoop, const std::function<void(int64_t)>& sleep)
{
    OpenOneShotConnection();
    std::vector<std::string> vConnect;
    auto it = mapMultiOptions.find("-connect");
    if (it != mapMultiOptions.end()) vConnect = it->second;
    for (const std::string& strAddr : vConnect) {
        CAddress addr;
        OpenOutboundConnection(addr, nullptr, strAddr.c_str());
        for (int i = 0; i < 10 && i < nLoop; i++)
            sleep(CONNECTION_PAUSE_MS);
    }
}

CAddress ChooseOutboundCandidate(const std::function<CAddress()>& select,
                                 const std::set<std::vector<unsigned char>>& setConnectedGroups, int64_t nANow)
{
    const uint16_t nDefaultPort = Params().DefaultPort();
    int nTries = 0;
    while (true) {
        const CAddress addr = select();
        // One outbound peer per group: a drawn group that is taken ends the
        // draw for this cycle.
        if (!addr.IsValid() || setConnectedGroups.count(addr.GetAddressGroup()) || IsLocalAddress(addr)) break;
        nTries++;
        if (nTries > 100) break;
        if (IsNetworkLimited(addr)) continue;
        if (nANow - addr.nLastTry < 600 && nTries < 30) continue;
        if (addr.GetPort() != nDefaultPort && nTries < 50) continue;
        return addr;
    }
    return CAddress();
}

void OpenOutboundFromBookOnce(int64_t nStart)
{
    OpenOneShotConnection();
    SleepMilliseconds(CONNECTION_PAUSE_MS);

    CSemaphoreSlot grant(*semOutbound);
    boost::this_thread::interruption_point();

    if (addrman.size() == 0 && GetTime() - nStart > FIXED_SEED_DELAY && !fFixedSeedsAdded) {
        LogFormatted("Adding fixed seed nodes as DNS doesn't seem to be available.\n");
        addrman.Add(FixedSeeds(), CNetAddr("127.0.0.1"));
        fFixedSeedsAdded = true;
    }

    std::set<std::vector<unsigned char>> setConnected;
    {
        LOCK(cs_vNodes);
        for (const CNode* pnode : vNodes)
            if (!pnode->fInbound) setConnected.insert(pnode->addr.GetAddressGroup());
    }
    const CAddress addrConnect =
        ChooseOutboundCandidate([] { return addrman.Select(); }, setConnected, GetNetworkAdjustedTime());
    if (addrConnect.IsValid()) OpenOutboundConnection(addrConnect, &grant);
}

void OutboundConnectionsThread()
{
    auto it = mapMultiOptions.find("-connect");
    if (mapOptions.count("-connect") && it != mapMultiOptions.end() && !it->second.empty()) {
        for (int nLoop = 0;; nLoop++) {
            OpenConnectListPass(nLoop, SleepMilliseconds);
            SleepMilliseconds(CONNECTION_PAUSE_MS);
        }
    }

    const int64_t nStart = GetTime();
    while (true)
        OpenOutboundFromBookOnce(nStart);
}

void ConvertFixedSeeds(std::vector<CAddress>& vSeedsOut, const std::vector<SeedSpec>& vSpecs)
{
    // Seeds look one to two weeks old, so that addresses learned from peers
    // are preferred to them.
    static const int64_t nOneWeek = 7 * 24 * 60 * 60;
    for (const SeedSpec& spec : vSpecs) {
        struct in6_addr ip;
        std::memcpy(&ip, spec.addr, sizeof(ip));
        const CService service(ip, spec.port);
        CAddress addr(service, NODE_NETWORK);
        addr.nTime = static_cast<uint32_t>(GetTime() - nOneWeek - static_cast<int64_t>(GetRandomBelow(nOneWeek)));
        vSeedsOut.push_back(addr);
    }
}

void SetFixedSeedsOverride(const std::vector<CAddress>* pvSeeds)
{
    pvFixedSeedsOverride = pvSeeds;
}

void SetDnsSeedsOverride(const std::vector<CDnsSeed>* pvSeeds)
{
    pvDnsSeedsOverride = pvSeeds;
}

//
// Added connections.
//

void OpenAddedConnectionsPass(unsigned int nPass)
{
    std::vector<std::string> vAddresses;
    {
        LOCK(cs_vAddedNodes);
        vAddresses = vAddedNodes;
    }

    std::list<std::vector<CService>> lservAddressesToAdd;
    for (const std::string& strAddNode : vAddresses) {
        std::vector<CService> vservNode;
        if (ResolveService(strAddNode.c_str(), vservNode, Params().DefaultPort(), fAllowNameLookup, 0))
            lservAddressesToAdd.push_back(vservNode);
    }

    // An entry is not dialled while any of its addresses is connected.
    {
        LOCK(cs_vNodes);
        for (const CNode* pnode : vNodes) {
            for (auto it = lservAddressesToAdd.begin(); it != lservAddressesToAdd.end();) {
                const bool fConnected =
                    std::any_of(it->begin(), it->end(),
                                [pnode](const CService& addr) { return static_cast<const CService&>(pnode->addr) == addr; });
                it = fConnected ? lservAddressesToAdd.erase(it) : std::next(it);
            }
        }
    }

    for (const std::vector<CService>& vserv : lservAddressesToAdd) {
        CSemaphoreSlot grant(*semOutbound);
        OpenOutboundConnection(CAddress(vserv[nPass % vserv.size()], NODE_NETWORK), &grant);
        SleepMilliseconds(CONNECTION_PAUSE_MS);
    }
}

void AddedConnectionsThread()
{
    {
        LOCK(cs_vAddedNodes);
        auto it = mapMultiOptions.find("-addnode");
        vAddedNodes = it != mapMultiOptions.end() ? it->second : std::vector<std::string>();
    }

    if (HasNameResolutionProxy()) {
        while (true) {
            std::vector<std::string> vAddresses;
            {
                LOCK(cs_vAddedNodes);
                vAddresses = vAddedNodes;
            }
            for (const std::string& strAddNode : vAddresses) {
                CAddress addr;
                CSemaphoreSlot grant(*semOutbound);
                OpenOutboundConnection(addr, &grant, strAddNode.c_str());
                SleepMilliseconds(CONNECTION_PAUSE_MS);
            }
            SleepMilliseconds(ADDED_PASS_PAUSE_MS);
        }
    }

    for (unsigned int nPass = 0;; nPass++) {
        OpenAddedConnectionsPass(nPass);
        SleepMilliseconds(ADDED_PASS_PAUSE_MS);
    }
}
