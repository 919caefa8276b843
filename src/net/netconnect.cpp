// Outbound and one-shot connections, listening sockets and the obsolete
// protocol check.
#include "net/netconnect.h"

#include "consensus/chainparams.h"
#include "consensus/validationstate.h"
#include "net/activeprotocol.h"
#include "net/timedata.h"
#include "util/logging.h"
#include "util/uiinterface.h"
#include "util/utiltime.h"

#include <boost/thread/thread.hpp>

#include <cerrno>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

CCountingSemaphore* semOutbound = nullptr;
std::deque<std::string> vOneShots;
CLockableSection cs_vOneShots;

namespace
{

// select() watches descriptors below this only.
const int SELECTABLE_SOCKET_LIMIT = 1024;

// Connects and lists a new peer with one reference for the caller; prepare,
// when given, runs on the peer before any other thread can see it.
CNode* ConnectNewPeer(CAddress addrConnect, const char* pszDest, const std::function<void(CNode&)>& prepare)
{
    LogForCategory("net", "trying connection %s lastseen=%.1fhrs\n", pszDest ? pszDest : addrConnect.ToString(),
                   pszDest ? 0.0 : static_cast<double>(GetNetworkAdjustedTime() - addrConnect.nTime) / 3600.0);

    int hSocket = INVALID_SOCKET_HANDLE;
    bool fProxyConnectionFailed = false;
    const bool fConnected =
        pszDest ? ConnectToName(addrConnect, hSocket, pszDest, Params().DefaultPort(), nConnectTimeout,
                                &fProxyConnectionFailed)
                : ConnectToService(addrConnect, hSocket, nConnectTimeout, &fProxyConnectionFailed);
    if (!fConnected) {
        // A broken proxy does not count against the peer.
        if (!fProxyConnectionFailed) addrman.Attempt(addrConnect, GetNetworkAdjustedTime());
        return nullptr;
    }

    if (hSocket >= SELECTABLE_SOCKET_LIMIT) {
        LogFormatted("Cannot create connection: non-selectable socket created (fd >= FD_SETSIZE ?)\n");
        CloseSocketHandle(hSocket);
        return nullptr;
    }
    addrman.Attempt(addrConnect, GetNetworkAdjustedTime());

    CNode* pnode = new CNode(hSocket, addrConnect, pszDest ? pszDest : "", false);
    pnode->AddRef();
    // Set before the socket thread can see the peer.
    pnode->nTimeConnected = GetTime();
    if (prepare) prepare(*pnode);
    {
        LOCK(cs_vNodes);
        vNodes.push_back(pnode);
    }
    return pnode;
}

} // namespace

CNode* ConnectToPeer(CAddress addrConnect, const char* pszDest)
{
    if (pszDest == nullptr) {
        if (IsLocalAddress(addrConnect)) return nullptr;
        // Found and referenced in one hold of the peer list, so the socket
        // thread cannot free it in between.
        CNode* pnode = FindAndReferencePeer(static_cast<const CService&>(addrConnect));
        if (pnode) return pnode;
    }
    return ConnectNewPeer(addrConnect, pszDest, nullptr);
}

bool OpenOutboundConnection(const CAddress& addrConnect, CSemaphoreSlot* grantOutbound, const char* pszDest,
                            bool fOneShot)
{
    boost::this_thread::interruption_point();
    if (!pszDest) {
        if (IsLocalAddress(addrConnect)) return false;
        if (FindPeer(static_cast<const CNetAddr&>(addrConnect))) return false;
        if (IsAddressBanned(addrConnect)) return false;
        if (FindPeer(addrConnect.ToStringWithPort())) return false;
    } else if (FindPeer(std::string(pszDest))) {
        return false;
    }

    // The checks above refused a connected address, so the peer is a new
    // one. It is marked before it is listed: the message handler reads the
    // marks from its first message on, and an interruption right after the
    // connection must not leave a listed peer unmarked.
    CNode* pnode = ConnectNewPeer(addrConnect, pszDest, [&](CNode& node) {
        // The slot stays taken until the socket thread retires the peer.
        if (grantOutbound) grantOutbound->MoveTo(node.grantOutbound);
        // The caller's reference becomes the peer list's, dropped at
        // retirement.
        node.fNetworkNode = true;
        if (fOneShot) node.fOneShot = true;
    });
    boost::this_thread::interruption_point();
    return pnode != nullptr;
}

void AddOneShotConnection(const std::string& strDest)
{
    LOCK(cs_vOneShots);
    vOneShots.push_back(strDest);
}

void OpenOneShotConnection()
{
    std::string strDest;
    {
        LOCK(cs_vOneShots);
        if (vOneShots.empty()) return;
        strDest = vOneShots.front();
        vOneShots.pop_front();
    }
    if (!semOutbound) {
        // Networking has not started: nothing can take a slot yet.
        AddOneShotConnection(strDest);
        return;
    }
    CAddress addr;
    CSemaphoreSlot grant(*semOutbound, true);
    if (grant) {
        if (!OpenOutboundConnection(addr, &grant, strDest.c_str(), true)) AddOneShotConnection(strDest);
    }
}

bool BindListenPort(const CService& addrBind, std::string& strError, bool fWhitelisted)
{
    strError = "";

    struct sockaddr_storage sockaddr;
    socklen_t len = sizeof(sockaddr);
    if (!addrBind.ToSockAddr(reinterpret_cast<struct sockaddr*>(&sockaddr), &len)) {
        strError = FormatString("Error: Bind address family for %s not supported", addrBind.ToString());
        LogFormatted("%s\n", strError);
        return false;
    }

    int hListenSocket = socket(reinterpret_cast<struct sockaddr*>(&sockaddr)->sa_family, SOCK_STREAM, IPPROTO_TCP);
    if (hListenSocket < 0) {
        strError = FormatString("Error: Couldn't open socket for incoming connections (socket returned error %s)",
                                FormatSocketError(errno));
        LogFormatted("%s\n", strError);
        return false;
    }
    if (hListenSocket >= SELECTABLE_SOCKET_LIMIT) {
        strError = "Error: Couldn't create a listenable socket for incoming connections";
        LogFormatted("%s\n", strError);
        CloseSocketHandle(hListenSocket);
        return false;
    }

    int nOne = 1;
    setsockopt(hListenSocket, SOL_SOCKET, SO_REUSEADDR, &nOne, sizeof(nOne));

    if (!SetNonBlocking(hListenSocket, true)) {
        strError = FormatString("BindListenPort: Setting listening socket to non-blocking failed, error %s\n",
                                FormatSocketError(errno));
        LogFormatted("%s\n", strError);
        return false;
    }

    if (addrBind.IsIPv6()) setsockopt(hListenSocket, IPPROTO_IPV6, IPV6_V6ONLY, &nOne, sizeof(nOne));

    if (bind(hListenSocket, reinterpret_cast<struct sockaddr*>(&sockaddr), len) < 0) {
        const int nErr = errno;
        if (nErr == EADDRINUSE)
            strError = FormatString(
                TranslateString("Unable to bind to %s on this computer. KLQCOIN is probably already running."),
                addrBind.ToString());
        else
            strError = FormatString(TranslateString("Unable to bind to %s on this computer (bind returned error %s)"),
                                    addrBind.ToString(), FormatSocketError(nErr));
        LogFormatted("%s\n", strError);
        CloseSocketHandle(hListenSocket);
        return false;
    }
    LogFormatted("Bound to %s\n", addrBind.ToString());

    if (listen(hListenSocket, 128) < 0) {
        strError = FormatString(
            TranslateString("Error: Listening for incoming connections failed (listen returned error %s)"),
            FormatSocketError(errno));
        LogFormatted("%s\n", strError);
        CloseSocketHandle(hListenSocket);
        return false;
    }

    vhListenSocket.push_back(ListenSocket(hListenSocket, fWhitelisted));

    if (addrBind.IsRoutable() && fDiscover && !fWhitelisted) AddLocal(addrBind, LOCAL_BIND);
    return true;
}

bool DisconnectOldProtocol(CNode* pnode, int nVersionRequired, const std::string& strLastCommand)
{
    pnode->fDisconnect = false;
    if (pnode->nVersion < nVersionRequired) {
        LogFormatted("%s : peer=%d using obsolete version %i; disconnecting\n", "DisconnectOldProtocol", pnode->id,
                     pnode->nVersion);
        pnode->QueueMessage("reject", strLastCommand, static_cast<unsigned char>(REJECT_OBSOLETE),
                            FormatString("Version must be %d or greater", GetActiveProtocolVersion()));
        pnode->fDisconnect = true;
    }
    return pnode->fDisconnect;
}
