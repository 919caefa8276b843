// Peer connections and the peer list, local addresses, bans, relay, and the
// peer and ban files.
#include "net/net.h"

#include "consensus/chainparams.h"
#include "consensus/transaction.h"
#include "net/activeprotocol.h"
#include "net/bloom.h"
#include "net/timedata.h"
#include "util/clientversion.h"
#include "util/hash.h"
#include "util/logging.h"
#include "util/random.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/thread/thread_time.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sys/socket.h>

//
// Globals of the peer layer.
//

std::vector<CNode*> vNodes;
CLockableSection cs_vNodes;
std::deque<CNode*> vNodesDisconnected;
std::vector<ListenSocket> vhListenSocket;
NodeId nLastNodeId = 0;
CLockableSection cs_nLastNodeId;
// Keyed by item and not by peer, so that a request to one peer delays the same request to the
// next. The times are in microseconds.
limitedmap<CInv, int64_t> mapRequestedAt(MAX_REQUESTED_AT_ENTRIES);
// The last base time RequestItem gave out, in microseconds, shared by all peers.
int64_t nLastRequestTime = 0;
std::atomic<uint64_t> nLocalHostNonce{0};
CAddrMan addrman;

namespace {

// The message handler's wake-up: the flag is set and read under the mutex,
// so that a wake-up given between the handler's pass and its wait is not
// lost.
boost::mutex mutexMessageHandlerWake;
boost::condition_variable messageHandlerCondition;
bool fMessageHandlerWoken = false;

uint64_t nTotalBytesRecv = 0;
uint64_t nTotalBytesSent = 0;
CLockableSection cs_totalBytesRecv;
CLockableSection cs_totalBytesSent;

} // namespace

void WakeMessageHandler()
{
    {
        boost::lock_guard<boost::mutex> lock(mutexMessageHandlerWake);
        fMessageHandlerWoken = true;
    }
    // Notified after the mutex is released, so the woken thread does not run straight into a lock
    // still held here.
    messageHandlerCondition.notify_one();
}

bool WaitForMessageHandlerWake(int64_t nMilliseconds)
{
    boost::unique_lock<boost::mutex> lock(mutexMessageHandlerWake);
    // The deadline is absolute and computed once. A spurious wake-up goes round the loop again
    // without lengthening the total wait.
    const boost::system_time deadline = boost::get_system_time() + boost::posix_time::milliseconds(nMilliseconds);
    while (!fMessageHandlerWoken)
        if (!messageHandlerCondition.timed_wait(lock, deadline)) break;
    const bool fWoken = fMessageHandlerWoken;
    // Reading the flag also consumes it: several wake-ups given before this point count as one,
    // and the next call waits again. False is returned only when the time ran out with no wake-up
    // pending.
    fMessageHandlerWoken = false;
    return fWoken;
}

CPeerEventSignals& GetPeerEventSignals()
{
    // Never destroyed: peers freed during static destruction still fire it.
    static CPeerEventSignals* pSignals = new CPeerEventSignals;
    return *pSignals;
}

//
// Semaphore.
//

void CCountingSemaphore::Wait()
{
    boost::unique_lock<boost::mutex> lock(mutex);
    // Tested in a loop because a wake-up does not reserve the unit: the wait can end spuriously,
    // or a TryWait on another thread can take the unit before this one has the mutex back.
    while (nValue < 1)
        condition.wait(lock);
    nValue--;
}

bool CCountingSemaphore::TryWait()
{
    boost::unique_lock<boost::mutex> lock(mutex);
    if (nValue < 1) return false;
    nValue--;
    return true;
}

void CCountingSemaphore::Post()
{
    {
        boost::unique_lock<boost::mutex> lock(mutex);
        nValue++;
    }
    // One unit lets one waiter through, so waking a single thread is enough.
    condition.notify_one();
}

CSemaphoreSlot::CSemaphoreSlot(CCountingSemaphore& sema, bool fTry) : sem(&sema), fHaveGrant(false)
{
    // With fTry the constructor never waits for a unit and may leave the slot empty, which
    // fHaveGrant records. Without it the constructor blocks until a unit is free.
    if (fTry) {
        fHaveGrant = sem->TryWait();
    } else {
        sem->Wait();
        fHaveGrant = true;
    }
}

void CSemaphoreSlot::Release()
{
    // Makes a repeated call harmless, and covers a slot emptied by MoveTo, whose sem is null and
    // must not be reached.
    if (!fHaveGrant) return;
    sem->Post();
    fHaveGrant = false;
}

void CSemaphoreSlot::MoveTo(CSemaphoreSlot& grant)
{
    // The target gives back its own unit first. Overwriting it while it still held one would lose
    // that unit to the semaphore for good. Afterwards this slot is empty, so the moved unit is
    // posted once and not twice.
    grant.Release();
    grant.sem = sem;
    grant.fHaveGrant = fHaveGrant;
    sem = nullptr;
    fHaveGrant = false;
}

//
// CNode.
//

CNode::CNode(int hSocketIn, const CAddress& addrIn, const std::string& addrNameIn, bool fInboundIn)
    : nServices(0), hSocket(hSocketIn), ssSend(SERTYPE_NETWORK, INITIAL_PROTOCOL_VERSION), nSendSize(0),
      nSendOffset(0), nSendBytes(0), nRecvBytes(0), nRecvVersion(INITIAL_PROTOCOL_VERSION), nLastSend(0),
      nLastRecv(0), nTimeConnected(GetTime()), addr(addrIn),
      addrName(addrNameIn.empty() ? addrIn.ToStringWithPort() : addrNameIn), addrLocal(), nVersion(0),
      fWhitelisted(false), fOneShot(false), fClient(false), fInbound(fInboundIn), fNetworkNode(false),
      fSuccessfullyConnected(false), fDisconnect(false), fRelayTxes(false), pfilter(new CTxBloomFilter()),
      nRefCount(0), id([] {
          LOCK(cs_nLastNodeId);
          // The lock makes read and increment one step, so two peers created at the same time get
          // different ids. The first peer gets 0.
          return nLastNodeId++;
      }()),
      nStartingHeight(-1), setAddrKnown(ADDR_KNOWN_CAPACITY), fGetAddr(false),
      setInventoryKnown(GetSendBufferLimit() / 1000), setOrphanParentsAsked(ORPHAN_PARENTS_ASKED_CAPACITY),
      nOrphanAskedMicros(0), nPingNonceSent(0), nPingUsecStart(0), nPingUsecTime(0), fPingQueued(false)
{
    if (fLogIPs)
        LogForCategory("net", "Added connection to %s peer=%d\n", addrName, id);
    else
        LogForCategory("net", "Added connection peer=%d\n", id);

    // An inbound peer gets our version after its own has arrived.
    if (hSocket != INVALID_SOCKET_HANDLE && !fInbound) SendVersionMessage();

    // Fired last, once the members are set, because the subscribers receive the object itself.
    GetPeerEventSignals().OnPeerCreated(id, this);
}

CNode::~CNode()
{
    {
        LOCK(cs_hSocket);
        CloseSocketHandle(hSocket);
    }
    delete pfilter;
    pfilter = nullptr;
    // Only the id is passed on, as the object is already being torn down. Subscribers have to find
    // their own state by that id.
    GetPeerEventSignals().OnPeerDestroyed(id);
}

int CNode::GetRefCount() const
{
    const int n = nRefCount.load();
    // A negative count means that more references were given back than taken.
    KLQ_CHECK(n >= 0);
    return n;
}

unsigned int CNode::GetTotalRecvSize() const
{
    unsigned int total = 0;
    // Counts the reserved capacity and not the bytes filled in, plus a fixed overhead for each
    // message, so that many tiny or still empty messages weigh on the total too.
    for (const CIncomingMessage& msg : vRecvMsg)
        total += msg.vRecv.capacity() + RECV_MESSAGE_OVERHEAD;
    return total;
}

bool CNode::AppendReceivedBytes(const char* pch, unsigned int nBytes)
{
    unsigned int nCompleted = 0;
    // The leading :: is needed, since inside the class the plain name finds this member and hides
    // the free function.
    const bool fOk = ::AppendReceivedBytes(vRecvMsg, nRecvVersion, id, pch, nBytes, nCompleted);
    // Depends on the count and not on fOk: messages completed before a bad part of the same chunk
    // still wake the handler.
    if (nCompleted) WakeMessageHandler();
    return fOk;
}

void CNode::QueueAddress(const CAddress& addrIn)
{
    // setAddrKnown only saves space here; the sender filters again.
    if (!addrIn.IsValid() || setAddrKnown.count(addrIn)) return;
    // A full queue does not grow. The new address replaces a randomly chosen one, so late arrivals
    // still have a chance to be sent.
    if (vAddrToSend.size() >= MAX_ADDR_TO_SEND)
        vAddrToSend[FastRandom() % vAddrToSend.size()] = addrIn;
    else
        vAddrToSend.push_back(addrIn);
}

void CNode::MarkInventoryKnown(const CInv& inv)
{
    LOCK(cs_inventory);
    setInventoryKnown.insert(inv);
}

void CNode::QueueInventory(const CInv& inv)
{
    {
        LOCK(cs_inventory);
        // Items the peer is known to have are dropped here. Queuing does not itself mark an item
        // as known; that takes a call of MarkInventoryKnown.
        if (setInventoryKnown.count(inv)) return;
        vInventoryToSend.push_back(inv);
    }
    // Blocks and transactions go out in the handler's next pass, not after
    // its idle wait.
    if (inv.type == INV_BLOCK || inv.type == INV_TX) WakeMessageHandler();
}

void CNode::RequestItem(const CInv& inv)
{
    // Past the limit the request is dropped without notice, before the shared times are touched,
    // so other peers' requests for the item are not delayed by it.
    if (mapAskFor.size() > MAX_ASK_FOR_ENTRIES) return;

    // When this item was last scheduled from any peer.
    auto it = mapRequestedAt.find(inv);
    // Zero stands for an item with no recorded request. Two minutes added to zero lies far below
    // the current time, so such an item is scheduled at nNow.
    int64_t nRequestTime = it != mapRequestedAt.end() ? it->second : 0;
    LogForCategory("net", "askfor %s  %d (%s) peer=%d\n", inv.ToString(), nRequestTime,
                   FormatDateTime("%H:%M:%S", nRequestTime / 1000000), id);

    // Strictly increasing across all peers; may lie up to a second back.
    const int64_t nNow = std::max(GetTimeMicroseconds() - 1000000, nLastRequestTime + 1);
    nLastRequestTime = nNow;

    // A repeated request waits at least two minutes after the previous one.
    nRequestTime = std::max(nRequestTime + 2 * 60 * 1000000, nNow);
    if (it != mapRequestedAt.end())
        mapRequestedAt.update(it, nRequestTime);
    else
        mapRequestedAt.insert(std::make_pair(inv, nRequestTime));
    mapAskFor.insert(std::make_pair(nRequestTime, inv));
}

void CNode::HasAnsweredRequest(const std::string& strRequest)
{
    // The list is searched first so that each request name is held once, however often it is
    // answered.
    if (std::find(vAnsweredRequests.begin(), vAnsweredRequests.end(), strRequest) == vAnsweredRequests.end())
        vAnsweredRequests.push_back(strRequest);
}

void CNode::BeginMessage(const char* pszCommand)
{
    // The lock is taken here and released in EndMessage or DiscardMessage. Each call must be
    // followed by one of the two on the same thread; until then no other thread can mix its bytes
    // into ssSend.
    cs_vSend.lock();
    KLQ_CHECK(ssSend.size() == 0);
    // The header goes in with size 0, because the payload length is not known until the message is
    // complete.
    ssSend << CMessageHeader(pszCommand, 0);
    LogForCategory("net", "sending: %s ", StripUnsafeCharacters(pszCommand));
}

void CNode::DiscardMessage()
{
    ssSend.clear();
    // Releases the lock taken by BeginMessage, so it may be called only between that call and the
    // end of the message, and the caller must not unlock again.
    cs_vSend.unlock();
    LogForCategory("net", "(aborted)\n");
}

void CNode::FuzzOutgoing(int64_t nChance)
{
    // The handshake is never corrupted.
    if (!fSuccessfullyConnected) return;
    FuzzOutgoingMessage(ssSend, nChance);
}

void CNode::EndMessage()
{
    // The option value is the number of messages of which one is dropped on average: with 10, a
    // draw of 0 out of 0 to 9 discards the message. DiscardMessage has then released the lock,
    // hence the return.
    if (mapOptions.count("-dropmessagestest") &&
        GetRandomBelow(static_cast<uint64_t>(GetOptionInt("-dropmessagestest", 0))) == 0) {
        LogForCategory("net", "dropmessages DROPPING SEND MESSAGE\n");
        DiscardMessage();
        return;
    }
    if (mapOptions.count("-fuzzmessagestest")) FuzzOutgoing(GetOptionInt("-fuzzmessagestest", 0));

    // The fuzz step may have left nothing to send. The lock from BeginMessage still has to be
    // released on this path.
    if (ssSend.empty()) {
        cs_vSend.unlock();
        return;
    }

    // A message the fuzz test cut below a header cannot be framed.
    unsigned int nSize = 0;
    if (!FinishOutgoingMessage(ssSend, nSize)) {
        DiscardMessage();
        return;
    }
    LogForCategory("net", "(%d bytes) peer=%d\n", nSize, id);

    vSendMsg.emplace_back(ssSend.begin(), ssSend.end());
    ssSend.clear();
    // Counts whole messages. SocketSendData subtracts a message only when its last byte is out, so
    // a half-sent one still counts in full.
    nSendSize += vSendMsg.back().size();

    // The first message on an idle connection goes out at once.
    if (vSendMsg.size() == 1) SocketSendData(this);

    cs_vSend.unlock();
}

void CNode::SendVersionMessage()
{
    // With no subscriber to report a height, 0 is sent.
    const int nBestHeight = GetPeerEventSignals().GetHeight().value_or(0);
    const int64_t nTime = fInbound ? GetNetworkAdjustedTime() : GetTime();
    // The peer is told the address we see it at only if that address is routable and not a
    // proxy's. Otherwise the all-zero address takes its place.
    const CAddress addrYou = (addr.IsRoutable() && !IsProxyAddress(addr)) ? addr : CAddress(CService("0.0.0.0", 0));
    const CAddress addrMe = GetAdvertisedAddress(&addr);
    uint64_t nonce = 0;
    GetRandBytes(reinterpret_cast<unsigned char*>(&nonce), sizeof(nonce));
    // One value serves all connections, so it holds the nonce of the version message built most
    // recently.
    nLocalHostNonce = nonce;
    if (fLogIPs)
        LogForCategory("net", "send version message: version %d, blocks=%d, us=%s, them=%s, peer=%d\n",
                       NODE_PROTOCOL_VERSION, nBestHeight, addrMe.ToString(), addrYou.ToString(), id);
    else
        LogForCategory("net", "send version message: version %d, blocks=%d, us=%s, peer=%d\n", NODE_PROTOCOL_VERSION,
                       nBestHeight, addrMe.ToString(), id);
    const std::string strSubVersion = FormatUserAgent(strClientName, CLIENT_VERSION_NUMBER, {});
    const uint8_t fRelay = 1;
    QueueMessage("version", NODE_PROTOCOL_VERSION, nLocalServices, nTime, addrYou, addrMe, nonce, strSubVersion,
                 nBestHeight, fRelay);
}

void CNode::CloseConnection()
{
    // Closing does not delete the object. It marks the peer and gives up the socket, so pointers
    // held by other threads stay valid after this call.
    fDisconnect = true;
    {
        // Checked and closed under one lock so that two closers cannot both
        // close the number, the second one someone else's new socket.
        LOCK(cs_hSocket);
        if (hSocket != INVALID_SOCKET_HANDLE) {
            LogForCategory("net", "disconnecting peer=%d\n", id);
            CloseSocketHandle(hSocket);
        }
    }
    // Without the lock the messages go when the peer is destroyed.
    TRY_LOCK(cs_vRecvMsg, lockRecv);
    // The lock is tried and not waited for, because callers may hold other locks: SocketSendData
    // gets here from EndMessage with cs_vSend held. Waiting could deadlock with a thread that
    // processes received messages and wants to send.
    if (lockRecv) vRecvMsg.clear();
}

void CNode::FillStats(CPeerStats& stats) const
{
    stats.nodeid = id;
    stats.nServices = nServices;
    stats.nLastSend = nLastSend;
    stats.nLastRecv = nLastRecv;
    stats.nTimeConnected = nTimeConnected;
    stats.addrName = addrName;
    stats.nVersion = nVersion;
    CService addrLocalCopy;
    {
        // Only the copies are made under the lock; the address is turned into text further down,
        // without it.
        LOCK(cs_handshake);
        stats.cleanSubVer = cleanSubVer;
        addrLocalCopy = addrLocal;
    }
    stats.fInbound = fInbound;
    stats.nStartingHeight = nStartingHeight;
    stats.nSendBytes = nSendBytes;
    stats.nRecvBytes = nRecvBytes;
    stats.fWhitelisted = fWhitelisted;
    // Microseconds to seconds: 250,000 becomes 0.25.
    stats.dPingTime = static_cast<double>(nPingUsecTime) / 1e6;
    // A ping is outstanding while both the nonce and its start are set.
    int64_t nPingUsecWait = 0;
    // Read once into a local, so that the test for zero and the subtraction use the same value
    // even if a reply resets the member in between.
    const int64_t nPingStart = nPingUsecStart;
    if (nPingNonceSent != 0 && nPingStart != 0) nPingUsecWait = GetTimeMicroseconds() - nPingStart;
    stats.dPingWait = static_cast<double>(nPingUsecWait) / 1e6;
    stats.addrLocal = addrLocalCopy.IsValid() ? addrLocalCopy.ToString() : "";
}

// Sends the queue from the front until it is empty or the socket takes no more. The caller holds
// cs_vSend, as EndMessage does. nSendOffset counts the bytes of the front message already sent: if
// 60 of 100 bytes are accepted it becomes 60 and the message stays queued. The next call sends the
// remaining 40, resets the offset to 0 and takes 100 off nSendSize.
void SocketSendData(CNode* pnode)
{
    auto it = pnode->vSendMsg.begin();
    bool fSendError = false;
    {
        // Held across each send so the descriptor cannot be closed and
        // reused between the validity check and the call.
        LOCK(pnode->cs_hSocket);
        while (it != pnode->vSendMsg.end() && pnode->hSocket != INVALID_SOCKET_HANDLE) {
            const std::vector<char>& data = *it;
            // At least one byte is left to send, which holds because empty messages are never
            // queued and finished ones reset the offset.
            KLQ_CHECK(data.size() > pnode->nSendOffset);
            const ssize_t nBytes = send(pnode->hSocket, data.data() + pnode->nSendOffset,
                                        data.size() - pnode->nSendOffset, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (nBytes > 0) {
                pnode->nLastSend = GetTime();
                pnode->nSendBytes += nBytes;
                pnode->nSendOffset += nBytes;
                CountBytesSent(nBytes);
                if (pnode->nSendOffset != data.size()) break; // the socket is full
                pnode->nSendOffset = 0;
                pnode->nSendSize -= data.size();
                ++it;
            } else {
                if (nBytes < 0) {
                    // Saved at once, before another call can change it. The errors listed below
                    // are temporary or not fatal to the connection: the message stays queued for a
                    // later call. Any other error closes the connection.
                    const int nErr = errno;
                    if (nErr != EWOULDBLOCK && nErr != EAGAIN && nErr != EMSGSIZE && nErr != EINTR &&
                        nErr != EINPROGRESS) {
                        LogFormatted("socket send error %s\n", FormatSocketError(nErr));
                        fSendError = true;
                    }
                }
                break;
            }
        }
    }
    if (fSendError) pnode->CloseConnection();

    if (it == pnode->vSendMsg.end()) {
        KLQ_CHECK(pnode->nSendOffset == 0);
        KLQ_CHECK(pnode->nSendSize == 0);
    }
    // Finished messages are removed in one go after the loop. A message sent in part, or not at
    // all, stays at the front together with its offset.
    pnode->vSendMsg.erase(pnode->vSendMsg.begin(), it);
}

CNode* FindPeer(const CNetAddr& ip)
{
    LOCK(cs_vNodes);
    // Several peers can share one address; the one that comes first in vNodes is returned. No
    // reference is added for the caller.
    for (CNode* pnode : vNodes)
        if (static_cast<const CNetAddr&>(pnode->addr) == ip) return pnode;
    return nullptr;
}

CNode* FindPeer(const CNetSubnet& subNet)
{
    LOCK(cs_vNodes);
    for (CNode* pnode : vNodes)
        if (subNet.Match(pnode->addr)) return pnode;
    return nullptr;
}

// Compares the text exactly with the name given when the peer was created. A peer created without
// a name carries its address and port instead, so a bare address does not find it.
CNode* FindPeer(const std::string& addrName)
{
    LOCK(cs_vNodes);
    for (CNode* pnode : vNodes)
        if (pnode->addrName == addrName) return pnode;
    return nullptr;
}

CNode* FindPeer(const CService& addr)
{
    // On the regression-test network peers are told apart by address alone.
    const bool fAddressOnly = Params().NetworkID() == CBaseChainParams::REGTEST;
    LOCK(cs_vNodes);
    for (CNode* pnode : vNodes) {
        if (fAddressOnly) {
            if (static_cast<const CNetAddr&>(pnode->addr) == static_cast<const CNetAddr&>(addr)) return pnode;
        } else if (static_cast<const CService&>(pnode->addr) == addr) {
            return pnode;
        }
    }
    return nullptr;
}

unsigned int GetReceiveFloodLimit()
{
    // The option counts in units of 1000 bytes: a value of 5000 allows 5,000,000 bytes.
    return 1000u * static_cast<unsigned int>(GetOptionInt("-maxreceivebuffer", DEFAULT_MAX_RECEIVE_BUFFER));
}

unsigned int GetSendBufferLimit()
{
    return 1000u * static_cast<unsigned int>(GetOptionInt("-maxsendbuffer", DEFAULT_MAX_SEND_BUFFER));
}

void CountBytesReceived(uint64_t nBytes)
{
    // Each direction has its own lock, so counting received bytes does not hold up a thread that
    // is sending.
    LOCK(cs_totalBytesRecv);
    nTotalBytesRecv += nBytes;
}

void CountBytesSent(uint64_t nBytes)
{
    LOCK(cs_totalBytesSent);
    nTotalBytesSent += nBytes;
}

uint64_t GetBytesReceivedTotal()
{
    LOCK(cs_totalBytesRecv);
    return nTotalBytesRecv;
}

uint64_t GetBytesSentTotal()
{
    LOCK(cs_totalBytesSent);
    return nTotalBytesSent;
}

int GetListeningPort()
{
    return static_cast<int>(GetOptionInt("-port", Params().DefaultPort()));
}

//
// Local addresses and reachability.
//

bool fListen = true;
bool fDiscover = true;
uint64_t nLocalServices = NODE_NETWORK;
CLockableSection cs_mapLocalHost;
std::map<CNetAddr, CLocalServiceInfo> mapLocalHost;

namespace {

// Both tables are indexed by network and guarded by cs_mapLocalHost, like the address map itself.
bool vfReachable[NET_MAX] = {};
bool vfLimited[NET_MAX] = {};

} // namespace

bool AddLocal(const CService& addr, int nScore)
{
    if (!addr.IsRoutable()) return false;
    // With discovery off, only addresses scored LOCAL_MANUAL or higher are accepted.
    if (!fDiscover && nScore < LOCAL_MANUAL) return false;
    if (IsNetworkLimited(addr)) return false;

    LogFormatted("AddLocal(%s,%i)\n", addr.ToString(), nScore);

    {
        LOCK(cs_mapLocalHost);
        auto it = mapLocalHost.find(addr);
        if (it == mapLocalHost.end()) {
            mapLocalHost[addr] = CLocalServiceInfo{nScore, addr.GetPort()};
        } else if (nScore >= it->second.nScore) {
            // An address reported again at an equal or higher score ends one above the new score:
            // stored at 3 and added with 3, it becomes 4. Added with 2, both score and port stay
            // as they were, and the call still returns true.
            it->second.nScore = nScore + 1;
            it->second.nPort = addr.GetPort();
        }
        // Takes cs_mapLocalHost a second time on this thread, so that lock has to remain
        // recursive.
        SetNetworkReachable(addr.GetNetwork());
    }
    return true;
}

bool AddLocal(const CNetAddr& addr, int nScore)
{
    return AddLocal(CService(addr, PortFromInt(GetListeningPort())), nScore);
}

bool RemoveLocal(const CService& addr)
{
    LOCK(cs_mapLocalHost);
    LogFormatted("RemoveLocal(%s)\n", addr.ToString());
    // The map is keyed by address without port, so an entry is removed whatever port it was stored
    // with. The result is true even when there was nothing to remove.
    mapLocalHost.erase(addr);
    return true;
}

bool MarkLocalSeen(const CService& addr)
{
    LOCK(cs_mapLocalHost);
    auto it = mapLocalHost.find(addr);
    if (it == mapLocalHost.end()) return false;
    // Each confirmation adds one, which can lift an address above LOCAL_MANUAL. AdvertizeLocal
    // then falls back on the peer's view less often.
    it->second.nScore++;
    return true;
}

int GetLocalScore(const CService& addr)
{
    LOCK(cs_mapLocalHost);
    auto it = mapLocalHost.find(addr);
    return it == mapLocalHost.end() ? LOCAL_NONE : it->second.nScore;
}

bool IsLocalAddress(const CService& addr)
{
    LOCK(cs_mapLocalHost);
    return mapLocalHost.count(addr) > 0;
}

bool GetBestLocalAddress(CService& addr, const CNetAddr* paddrPeer)
{
    if (!fListen) return false;

    int nBestScore = -1;
    int nBestReachability = -1;
    {
        LOCK(cs_mapLocalHost);
        for (const auto& entry : mapLocalHost) {
            const int nScore = entry.second.nScore;
            const int nReachability = entry.first.GetReachabilityScore(paddrPeer);
            // Reachability from the peer decides first, and the score only breaks ties:
            // reachability 3 with score 1 beats reachability 2 with score 50. On a full tie the
            // earlier entry stays.
            if (nReachability > nBestReachability || (nReachability == nBestReachability && nScore > nBestScore)) {
                addr = CService(entry.first, PortFromInt(entry.second.nPort));
                nBestReachability = nReachability;
                nBestScore = nScore;
            }
        }
    }
    // Still -1 when there was no entry to choose, in which case addr has not been written.
    return nBestScore >= 0;
}

CAddress GetAdvertisedAddress(const CNetAddr* paddrPeer)
{
    // The fallback when no local address is known. It is not routable, which is how AdvertizeLocal
    // recognises that it has nothing of its own to offer.
    CAddress ret(CService("0.0.0.0", GetListeningPort()), 0);
    CService addr;
    if (GetBestLocalAddress(addr, paddrPeer)) ret = CAddress(addr);
    ret.nServices = nLocalServices;
    ret.nTime = static_cast<unsigned int>(GetNetworkAdjustedTime());
    return ret;
}

bool IsPeerSeenAddressUsable(const CNode* pnode)
{
    return fDiscover && pnode->addr.IsRoutable() && pnode->addrLocal.IsRoutable() &&
           !IsNetworkLimited(pnode->addrLocal.GetNetwork());
}

void AdvertizeLocal(CNode* pnode)
{
    if (!fListen || !pnode->fSuccessfullyConnected) return;

    CAddress addrLocal = GetAdvertisedAddress(&pnode->addr);
    // What the peer sees of us is used whenever we know no routable address,
    // otherwise once in two, or once in eight when peers confirmed ours.
    if (IsPeerSeenAddressUsable(pnode) &&
        (!addrLocal.IsRoutable() ||
         GetRandomIntBelow(GetLocalScore(addrLocal) > LOCAL_MANUAL ? 8 : 2) == 0)) {
        // Only the IP is taken from what the peer sees. The port remains our own, since the port
        // seen on a connection need not be the one we listen on.
        addrLocal.SetIP(pnode->addrLocal);
    }
    if (addrLocal.IsRoutable()) {
        LogFormatted("AdvertizeLocal: advertizing address %s\n", addrLocal.ToString());
        pnode->QueueAddress(addrLocal);
    }
}

void SetNetworkReachable(enum Network net, bool fFlag)
{
    LOCK(cs_mapLocalHost);
    vfReachable[net] = fFlag;
    // Reachable IPv6 implies reachable IPv4. It works in this direction only, and clearing the
    // IPv6 flag leaves IPv4 as it is.
    if (net == NET_IPV6 && fFlag) vfReachable[NET_IPV4] = true;
}

bool IsNetworkReachable(enum Network net)
{
    LOCK(cs_mapLocalHost);
    // A limit overrides reachability without erasing it, so lifting the limit restores the earlier
    // state.
    return vfReachable[net] && !vfLimited[net];
}

bool IsNetworkReachable(const CNetAddr& addr)
{
    return IsNetworkReachable(addr.GetNetwork());
}

void SetNetworkLimited(enum Network net, bool fLimit)
{
    if (net == NET_UNROUTABLE) return;
    LOCK(cs_mapLocalHost);
    vfLimited[net] = fLimit;
}

bool IsNetworkLimited(enum Network net)
{
    LOCK(cs_mapLocalHost);
    return vfLimited[net];
}

bool IsNetworkLimited(const CNetAddr& addr)
{
    return IsNetworkLimited(addr.GetNetwork());
}

//
// Bans and the whitelist.
//

namespace {

BanMap setBanned;
bool setBannedIsDirty = false;
CLockableSection cs_setBanned;

std::vector<CNetSubnet> vWhitelistedRange;
CLockableSection cs_vWhitelistedRange;

} // namespace

void Ban(const CNetSubnet& subNet, BanReason banReason, int64_t nBanTimeOffset, bool fSinceUnixEpoch)
{
    CBanRecord banEntry;
    banEntry.nCreateTime = GetTime();
    banEntry.banReason = static_cast<uint8_t>(banReason);
    // Zero or a negative offset selects the configured ban time. That is a duration, so it is
    // counted from now even if the caller passed fSinceUnixEpoch.
    if (nBanTimeOffset <= 0) {
        nBanTimeOffset = GetOptionInt("-bantime", DEFAULT_BAN_TIME);
        fSinceUnixEpoch = false;
    }
    // An offset from the option too large to add to now bans for ever.
    const int64_t nBase = fSinceUnixEpoch ? 0 : GetTime();
    if (__builtin_add_overflow(nBase, nBanTimeOffset, &banEntry.nBanUntil))
        banEntry.nBanUntil = std::numeric_limits<int64_t>::max();

    LOCK(cs_setBanned);
    CBanRecord& stored = setBanned[subNet];
    // The later end wins, so a new ban can lengthen an existing one but never shorten it: with a
    // ban until 1000 stored, one until 900 changes nothing. The reason and creation time also stay
    // those of the stored ban.
    if (stored.nBanUntil < banEntry.nBanUntil) stored = banEntry;
    setBannedIsDirty = true;
}

void Ban(const CNetAddr& addr, BanReason banReason, int64_t nBanTimeOffset, bool fSinceUnixEpoch)
{
    Ban(CNetSubnet(addr), banReason, nBanTimeOffset, fSinceUnixEpoch);
}

bool Unban(const CNetSubnet& subNet)
{
    LOCK(cs_setBanned);
    if (setBanned.erase(subNet) == 0) return false;
    setBannedIsDirty = true;
    return true;
}

bool Unban(const CNetAddr& addr)
{
    return Unban(CNetSubnet(addr));
}

bool IsAddressBanned(const CNetAddr& addr)
{
    const int64_t nNow = GetTime();
    LOCK(cs_setBanned);
    // The map is ordered by subnet, and a wide subnet may cover the address, so every entry is
    // tried. An expired ban that has not been swept yet does not count.
    for (const auto& entry : setBanned)
        if (entry.first.Match(addr) && nNow < entry.second.nBanUntil) return true;
    return false;
}

bool IsAddressBanned(const CNetSubnet& subNet)
{
    const int64_t nNow = GetTime();
    LOCK(cs_setBanned);
    auto it = setBanned.find(subNet);
    return it != setBanned.end() && nNow < it->second.nBanUntil;
}

void ClearBanList()
{
    LOCK(cs_setBanned);
    setBanned.clear();
    setBannedIsDirty = true;
}

void GetBanList(BanMap& banMap)
{
    LOCK(cs_setBanned);
    banMap = setBanned;
}

void SetBanList(const BanMap& banMap)
{
    LOCK(cs_setBanned);
    setBanned = banMap;
    setBannedIsDirty = true;
}

void SweepExpiredBans()
{
    const int64_t nNow = GetTime();
    LOCK(cs_setBanned);
    bool fErased = false;
    for (auto it = setBanned.begin(); it != setBanned.end();) {
        // A ban ending at 1000 no longer applies at 1000 but is swept from 1001 on. The lookups
        // compare the time themselves and do not depend on the sweep.
        if (it->second.nBanUntil < nNow) {
            it = setBanned.erase(it);
            fErased = true;
        } else {
            ++it;
        }
    }
    if (fErased) setBannedIsDirty = true;
}

bool IsBanListDirty()
{
    LOCK(cs_setBanned);
    return setBannedIsDirty;
}

void SetBanListDirty(bool fDirty)
{
    LOCK(cs_setBanned);
    setBannedIsDirty = fDirty;
}

void AddWhitelistSubnet(const CNetSubnet& subNet)
{
    LOCK(cs_vWhitelistedRange);
    vWhitelistedRange.push_back(subNet);
}

bool IsInWhitelist(const CNetAddr& addr)
{
    LOCK(cs_vWhitelistedRange);
    for (const CNetSubnet& subnet : vWhitelistedRange)
        if (subnet.Match(addr)) return true;
    return false;
}

//
// Relay.
//

std::map<CInv, CDataStream> mapRelay;
// The lifetime added is constant, so new entries belong at the back and expiry needs to look only
// at the front, as long as the clock does not go back.
std::deque<std::pair<int64_t, CInv>> vRelayExpiration;
CLockableSection cs_mapRelay;

void BroadcastInventory(const CInv& inv)
{
    const int nMinVersion = GetActiveProtocolVersion();
    LOCK(cs_vNodes);
    for (CNode* pnode : vNodes) {
        // A peer announcing exactly service 16 takes no masternode items.
        if (pnode->nServices == 16 && inv.IsMasterNodeType()) continue;
        if (pnode->nVersion < nMinVersion) continue;
        // Takes the peer's cs_inventory while cs_vNodes is held. Code that needs both locks has to
        // take them in this order.
        pnode->QueueInventory(inv);
    }
}

void BroadcastTransaction(const CTransaction& tx)
{
    // Serialized once here, so that the cached stream serves every peer that asks.
    CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    ss.reserve(10000);
    ss << tx;
    BroadcastTransaction(tx, ss);
}

void BroadcastTransaction(const CTransaction& tx, const CDataStream& ss)
{
    const CInv inv(INV_TX, tx.GetHash());
    {
        LOCK(cs_mapRelay);
        // Expired entries go only here, when the next transaction is relayed.
        const int64_t nNow = GetTime();
        while (!vRelayExpiration.empty() && vRelayExpiration.front().first < nNow) {
            mapRelay.erase(vRelayExpiration.front().second);
            vRelayExpiration.pop_front();
        }
        // An item already cached keeps its first stream.
        mapRelay.insert(std::make_pair(inv, ss));
        vRelayExpiration.push_back(std::make_pair(nNow + RELAY_CACHE_SECONDS, inv));
    }

    // The block above has already released cs_mapRelay, so the two locks are never held together
    // here.
    LOCK(cs_vNodes);
    for (CNode* pnode : vNodes) {
        if (!pnode->fRelayTxes) continue;
        // Held through the test because IsRelevantAndUpdate may change the filter as well as read
        // it. A peer with no filter at all is sent every announcement.
        LOCK(pnode->cs_filter);
        if (pnode->pfilter) {
            if (pnode->pfilter->IsRelevantAndUpdate(tx)) pnode->QueueInventory(inv);
        } else {
            pnode->QueueInventory(inv);
        }
    }
}

void BroadcastTransactionLockRequest(const CTransaction& tx, bool fRelayToAll)
{
    LOCK(cs_vNodes);
    for (CNode* pnode : vNodes) {
        if (!fRelayToAll && !pnode->fRelayTxes) continue;
        // Sends the whole transaction at once instead of announcing it. The peer's bloom filter is
        // not consulted, and fRelayToAll also overrides its wish to receive no transactions.
        pnode->QueueMessage("ix", tx);
    }
}

//
// "peers.dat" and "banlist.dat".
//

namespace {

const int PEER_FILE_SER_TYPE = SERTYPE_DISK;
const int PEER_FILE_SER_VERSION = CLIENT_VERSION_NUMBER;

// Writes magic, body and checksum to a fresh temporary file, forces it to
// disk and renames it over the target, so a crash never leaves a partial
// file. Any failure before the rename (a short write, a flush or close that
// fails on a full disk) removes the temporary file and keeps the old one.
// The two files word their messages differently: pszSep is " " for
// "peers.dat" and "" for "banlist.dat".
template <typename Body>
bool WriteEnvelopeFile(const boost::filesystem::path& pathTarget, const char* pszSep, const Body& body)
{
    unsigned short randv = 0;
    GetRandBytes(reinterpret_cast<unsigned char*>(&randv), sizeof(randv));
    // The random 16-bit number becomes four hex digits, so 0x01af gives "peers.dat.01af". The
    // temporary file lies in the target's own directory, which keeps the rename within one file
    // system.
    const boost::filesystem::path pathTmp =
        pathTarget.parent_path() / FormatString("%s.%04x", pathTarget.filename().string(), randv);

    CDataStream ssData(PEER_FILE_SER_TYPE, PEER_FILE_SER_VERSION);
    ssData.write(reinterpret_cast<const char*>(Params().MessageStart()), CMessageHeader::MESSAGE_START_SIZE);
    ssData << body;
    // The hash covers the network magic as well as the body, and is appended after them. The
    // reader has to hash the same range.
    const uint256 hash = DoubleSha256(ssData.begin(), ssData.end());
    ssData << hash;

    FILE* file = fopen(pathTmp.string().c_str(), "wb");
    CAutoFile fileout(file, PEER_FILE_SER_TYPE, PEER_FILE_SER_VERSION);
    if (fileout.IsNull()) return ReportError("%s%s: Failed to open file %s", "Write", pszSep, pathTmp.string());

    std::string strError;
    try {
        fileout << ssData;
        // The data must be on disk before the rename. Otherwise a crash could leave the new name
        // pointing at content never written.
        if (!CommitFileToDisk(fileout.Get())) strError = std::strerror(errno);
    } catch (const std::exception& e) {
        strError = e.what();
    }
    // The handle is released from the wrapper and closed by hand so that a failing close is
    // noticed. An earlier error is kept, as it is the cause.
    if (::fclose(fileout.release()) != 0 && strError.empty()) strError = std::strerror(errno);
    boost::system::error_code ec;
    if (!strError.empty()) {
        boost::filesystem::remove(pathTmp, ec);
        return ReportError("%s%s: Serialize or I/O error - %s", "Write", pszSep, strError);
    }
    if (!RenameFileOver(pathTmp, pathTarget)) {
        boost::filesystem::remove(pathTmp, ec);
        return ReportError("%s%s: Rename-into-place failed", "Write", pszSep);
    }
    return true;
}

// Checks the envelope of a file and hands its body stream to readBody,
// which may throw stream failures.
template <typename ReadBody>
bool ReadEnvelopeFile(const boost::filesystem::path& path, const char* pszSep, ReadBody readBody)
{
    FILE* file = fopen(path.string().c_str(), "rb");
    CAutoFile filein(file, PEER_FILE_SER_TYPE, PEER_FILE_SER_VERSION);
    if (filein.IsNull()) return ReportError("%s%s: Failed to open file %s", "Read", pszSep, path.string());

    boost::system::error_code ec;
    // The overload with an error code does not throw. A failed size query is passed on as 0.
    const uintmax_t nFileSize = boost::filesystem::file_size(path, ec);
    std::vector<unsigned char> vchData;
    uint256 hashIn;
    try {
        ReadDataAndChecksum(filein, ec ? 0 : nFileSize, vchData, hashIn);
    } catch (const std::exception& e) {
        return ReportError("%s%s: Deserialize or I/O error - %s", "Read", pszSep, e.what());
    }
    filein.fclose();

    CDataStream ssData(vchData, PEER_FILE_SER_TYPE, PEER_FILE_SER_VERSION);
    // Compared before anything is deserialized, so that damaged bytes never reach readBody.
    const uint256 hashTmp = DoubleSha256(ssData.begin(), ssData.end());
    if (hashIn != hashTmp) return ReportError("%s%s: Checksum mismatch, data corrupted", "Read", pszSep);

    try {
        unsigned char pchMsgTmp[4];
        ssData >> pchMsgTmp;
        // A file from another network can have a valid checksum, so the magic is tested separately
        // and before the body is read.
        if (memcmp(pchMsgTmp, Params().MessageStart(), sizeof(pchMsgTmp)) != 0)
            return ReportError("%s%s: Invalid network magic number", "Read", pszSep);
        readBody(ssData);
    } catch (const std::exception& e) {
        return ReportError("%s%s: Deserialize or I/O error - %s", "Read", pszSep, e.what());
    }
    return true;
}

} // namespace

CPeerAddressFile::CPeerAddressFile()
{
    // The data directory is looked up at construction, so it must be settled before such an object
    // is made.
    pathAddr = GetDataDirectory() / "peers.dat";
}

bool CPeerAddressFile::Write(const CAddrMan& addr)
{
    return WriteEnvelopeFile(pathAddr, " ", addr);
}

bool CPeerAddressFile::Read(CAddrMan& addr)
{
    // The magic and checksum are checked before the book is touched; a body
    // that fails part-way leaves it empty.
    return ReadEnvelopeFile(pathAddr, " ", [&addr](CDataStream& ss) { ss >> addr; });
}

CBanListFile::CBanListFile()
{
    pathBanlist = GetDataDirectory() / "banlist.dat";
}

bool CBanListFile::Write(const BanMap& banSet)
{
    return WriteEnvelopeFile(pathBanlist, "", banSet);
}

bool CBanListFile::Read(BanMap& banSet)
{
    return ReadEnvelopeFile(pathBanlist, "", [&banSet](CDataStream& ss) { ss >> banSet; });
}

void SavePeerAddresses()
{
    const int64_t nStart = GetTimeMilliseconds();
    CPeerAddressFile adb;
    adb.Write(addrman);
    LogForCategory("net", "Flushed %d addresses to peers.dat  %dms\n", addrman.size(), GetTimeMilliseconds() - nStart);
}

void SaveBanList()
{
    const int64_t nStart = GetTimeMilliseconds();
    // Swept before the copy is taken, so that expired bans are not written out.
    SweepExpiredBans();
    BanMap banmap;
    // The file is written from a copy, so cs_setBanned is not held during the slow disk access and
    // address checks can go on meanwhile.
    GetBanList(banmap);
    CBanListFile bandb;
    bandb.Write(banmap);
    LogForCategory("net", "Flushed %d banned node ips/subnets to banlist.dat  %dms\n", banmap.size(),
                   GetTimeMilliseconds() - nStart);
}
