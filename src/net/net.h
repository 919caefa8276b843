// Peer connections (CNode), the peer list and its reference counts, the
// peer-event signals, the node's local addresses and reachable networks,
// bans and the whitelist, relay of inventory and transactions, and the
// "peers.dat" and "banlist.dat" files.
#ifndef KLQ_NET_H
#define KLQ_NET_H

#include "chain/peerinterface.h"
#include "net/addrman.h"
#include "net/netbase.h"
#include "net/protocol.h"
#include "util/limitedmap.h"
#include "util/serialize.h"
#include "util/streams.h"
#include "util/sync.h"
#include "util/uint256.h"

#include <boost/filesystem/path.hpp>
#include <boost/optional.hpp>
#include <boost/signals2/signal.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CNode;
class CTransaction;
class CTxBloomFilter;

// The socket handle of a peer without a socket, or after it was closed.
static const int INVALID_SOCKET_HANDLE = -1;

// Most entries a peer's request schedule holds before new requests are dropped.
static const size_t MAX_ASK_FOR_ENTRIES = 50000;
// Capacity of mapRequestedAt.
static const size_t MAX_REQUESTED_AT_ENTRIES = 50000;
// Most addresses queued for one "addr" message.
static const size_t MAX_ADDR_TO_SEND = 1000;
// Addresses a peer is remembered to know.
static const size_t ADDR_KNOWN_CAPACITY = 5000;
// A relayed transaction stays in the relay cache this many seconds.
static const int64_t RELAY_CACHE_SECONDS = 15 * 60;
// Default "-bantime": one day.
static const int64_t DEFAULT_BAN_TIME = 24 * 60 * 60;
// Default "-maxreceivebuffer" and "-maxsendbuffer", in thousands of bytes.
static const int DEFAULT_MAX_RECEIVE_BUFFER = 5000;
static const int DEFAULT_MAX_SEND_BUFFER = 1000;

// A set that forgets its oldest members once it holds its capacity
// (0: unlimited).
template <typename T>
class CRecentSet
{
public:
    typedef typename std::set<T>::const_iterator const_iterator;

    explicit CRecentSet(size_t nMaxSizeIn = 0) : nMaxSize(nMaxSizeIn) {}

    const_iterator begin() const { return setValues.begin(); }
    const_iterator end() const { return setValues.end(); }
    size_t size() const { return setValues.size(); }
    bool empty() const { return setValues.empty(); }
    const_iterator find(const T& v) const { return setValues.find(v); }
    size_t count(const T& v) const { return setValues.count(v); }
    size_t max_size() const { return nMaxSize; }

    // Adds v when absent, forgetting the oldest value first when full; a
    // present value changes nothing, not even its age.
    std::pair<const_iterator, bool> insert(const T& v)
    {
        std::pair<const_iterator, bool> ret = setValues.insert(v);
        if (ret.second) {
            if (nMaxSize && queueOrder.size() == nMaxSize) {
                setValues.erase(queueOrder.front());
                queueOrder.pop_front();
            }
            queueOrder.push_back(v);
        }
        return ret;
    }

    void clear()
    {
        setValues.clear();
        queueOrder.clear();
    }

    // A lower capacity forgets the oldest values until the rest fit.
    void max_size(size_t s)
    {
        nMaxSize = s;
        if (nMaxSize) {
            while (queueOrder.size() > nMaxSize) {
                setValues.erase(queueOrder.front());
                queueOrder.pop_front();
            }
        }
    }

private:
    std::set<T> setValues;
    std::deque<T> queueOrder;
    size_t nMaxSize;
};

// A counting semaphore whose wait is an interruption point of the thread
// library, so that shutdown can stop a thread waiting for a slot.
class CCountingSemaphore
{
public:
    explicit CCountingSemaphore(int nInitial) : nValue(nInitial) {}

    void Wait();
    bool TryWait();
    void Post();

private:
    boost::condition_variable condition;
    boost::mutex mutex;
    int nValue;
};

// One slot of a CCountingSemaphore, given back when the holder ends.
class CSemaphoreSlot
{
public:
    CSemaphoreSlot() : sem(nullptr), fHaveGrant(false) {}
    CSemaphoreSlot(CCountingSemaphore& sema, bool fTry = false);
    ~CSemaphoreSlot() { Release(); }

    CSemaphoreSlot(const CSemaphoreSlot&) = delete;
    CSemaphoreSlot& operator=(const CSemaphoreSlot&) = delete;

    void Release();
    // Gives the target's slot back, then hands it this slot; this one ends empty.
    void MoveTo(CSemaphoreSlot& grant);

    explicit operator bool() const { return fHaveGrant; }

private:
    CCountingSemaphore* sem;
    bool fHaveGrant;
};

// The calls through which the network layer reaches the validation code.
// Each signal answers with its last slot's result, or no value without slots.
struct CPeerEventSignals {
    boost::signals2::signal<int()> GetHeight;
    boost::signals2::signal<bool(CNode*)> ProcessMessages;
    boost::signals2::signal<bool(CNode*, bool)> SendPeerMessages;
    boost::signals2::signal<void(NodeId, const CNode*)> OnPeerCreated;
    boost::signals2::signal<void(NodeId)> OnPeerDestroyed;
};

CPeerEventSignals& GetPeerEventSignals();

// A snapshot of one peer for "getpeerinfo" and the GUI's peer table.
class CPeerStats
{
public:
    NodeId nodeid;
    uint64_t nServices;
    int64_t nLastSend;
    int64_t nLastRecv;
    int64_t nTimeConnected;
    std::string addrName;
    int nVersion;
    std::string cleanSubVer;
    bool fInbound;
    int nStartingHeight;
    uint64_t nSendBytes;
    uint64_t nRecvBytes;
    bool fWhitelisted;
    double dPingTime;
    double dPingWait;
    std::string addrLocal;
};

struct ListenSocket {
    int socket;
    bool fWhitelisted;

    ListenSocket(int socketIn, bool fWhitelistedIn) : socket(socketIn), fWhitelisted(fWhitelistedIn) {}
};

// A block with an unknown parent draws one "getblocks" per parent from a
// peer in this time, as long as our tip stays; the most parents remembered.
static const int64_t ORPHAN_GETBLOCKS_INTERVAL_MICROS = 10 * 1000000;
static const size_t ORPHAN_PARENTS_ASKED_CAPACITY = 16;

// One connection to a peer.
//
// Lock order: cs_vNodes, then a peer's cs_vSend, then its cs_vRecvMsg, then
// its cs_hSocket. cs_hSocket is innermost: no other lock is taken while it is
// held, so any thread may take it from under the others.
class CNode
{
public:
    // Socket and send queue.
    // The handshake fields below are written by the message handler when
    // the peer's "version" arrives and read by other threads (statistics,
    // relays, the masternode threads): numbers and flags are atomic, the
    // texts are copied under cs_handshake.
    std::atomic<uint64_t> nServices;
    // Closed and set to INVALID_SOCKET_HANDLE under cs_hSocket; every send,
    // receive and select-set use checks it under that lock, so a closed
    // descriptor number reused by another socket is never touched.
    int hSocket;
    CLockableSection cs_hSocket;
    CDataStream ssSend;
    // Bytes queued and not yet sent; changed under cs_vSend, read by the
    // message handler without it.
    std::atomic<size_t> nSendSize;
    size_t nSendOffset;
    // Counted under cs_vSend; read by the statistics without it.
    std::atomic<uint64_t> nSendBytes;
    std::deque<std::vector<char>> vSendMsg;
    CLockableSection cs_vSend;

    // Receive queue.
    std::deque<CInv> vRecvGetData;
    std::deque<CIncomingMessage> vRecvMsg;
    CLockableSection cs_vRecvMsg;
    // Written by the socket thread, read by the statistics.
    std::atomic<uint64_t> nRecvBytes;
    int nRecvVersion;

    // Written by whichever thread sends, read by the socket thread's
    // inactivity check.
    std::atomic<int64_t> nLastSend;
    // Written by the socket thread, read by the statistics.
    std::atomic<int64_t> nLastRecv;
    int64_t nTimeConnected;
    CAddress addr;
    std::string addrName;
    // Written under cs_handshake; the message handler reads it without.
    CService addrLocal;
    std::atomic<int> nVersion;
    // The user agent as received, and without unsafe characters for display;
    // written under cs_handshake, which the message handler's own reads skip.
    std::string strSubVer;
    std::string cleanSubVer;
    // Innermost: nothing else is taken while it is held.
    mutable CLockableSection cs_handshake;
    bool fWhitelisted;
    bool fOneShot;
    bool fClient;
    bool fInbound;
    bool fNetworkNode;
    std::atomic<bool> fSuccessfullyConnected;
    // Set by any thread; the socket thread then closes and retires the peer.
    std::atomic<bool> fDisconnect;
    std::atomic<bool> fRelayTxes;
    CSemaphoreSlot grantOutbound;
    CLockableSection cs_filter;
    CTxBloomFilter* pfilter;

protected:
    // Atomic: the socket, message, RPC and masternode threads all change it.
    std::atomic<int> nRefCount;

public:
    const NodeId id;
    std::vector<std::string> vAnsweredRequests;
    uint256 hashContinue;
    // Set by the version handshake, read by other threads for relay.
    std::atomic<int> nStartingHeight;

    // Address relay.
    std::vector<CAddress> vAddrToSend;
    CRecentSet<CAddress> setAddrKnown;
    bool fGetAddr;
    std::set<uint256> setAlertsKnown;

    // Inventory relay.
    CRecentSet<CInv> setInventoryKnown;
    std::vector<CInv> vInventoryToSend;
    CLockableSection cs_inventory;
    std::multimap<int64_t, CInv> mapAskFor;
    // Parents of blocks with an unknown parent that a "getblocks" was sent
    // for, since nOrphanAskedMicros and from our tip hashOrphanTipAsked;
    // those are not asked for again until the tip or the interval passes.
    CRecentSet<uint256> setOrphanParentsAsked;
    uint256 hashOrphanTipAsked;
    int64_t nOrphanAskedMicros;

    // Ping measurement, in microseconds. Atomic: written by the message
    // handler (and the queued flag by RPC "ping"), read by the socket
    // thread's time-out and by the statistics.
    std::atomic<uint64_t> nPingNonceSent;
    std::atomic<int64_t> nPingUsecStart;
    std::atomic<int64_t> nPingUsecTime;
    std::atomic<bool> fPingQueued;

    CNode(int hSocketIn, const CAddress& addrIn, const std::string& addrNameIn = "", bool fInboundIn = false);
    ~CNode();

    CNode(const CNode&) = delete;
    CNode& operator=(const CNode&) = delete;

    int GetRefCount() const;
    CNode* AddRef()
    {
        nRefCount++;
        return this;
    }
    void Release() { nRefCount--; }

    // What the receive queue holds in memory: each message's allocated
    // payload plus RECV_MESSAGE_OVERHEAD.
    unsigned int GetTotalRecvSize() const;

    // Cuts received bytes into messages; false means disconnect the peer.
    // The caller holds cs_vRecvMsg.
    bool AppendReceivedBytes(const char* pch, unsigned int nBytes);

    void QueueAddress(const CAddress& addrIn);
    void MarkInventoryKnown(const CInv& inv);
    void QueueInventory(const CInv& inv);
    // Schedules a "getdata" for inv; the caller holds cs_main.
    void RequestItem(const CInv& inv);
    void HasAnsweredRequest(const std::string& strRequest);

    // Builds one message under cs_vSend: BeginMessage takes the lock, and
    // exactly one of EndMessage and DiscardMessage releases it.
    void BeginMessage(const char* pszCommand);
    void EndMessage();
    void DiscardMessage();

    // Queues a message whose payload is the arguments serialized in order.
    template <typename... Args>
    void QueueMessage(const char* pszCommand, const Args&... args)
    {
        BeginMessage(pszCommand);
        try {
            ((ssSend << args), ...);
        } catch (...) {
            DiscardMessage();
            throw;
        }
        EndMessage();
    }

    void SendVersionMessage();
    void CloseConnection();
    void FillStats(CPeerStats& stats) const;

private:
    void FuzzOutgoing(int64_t nChance);
};

// Every live connection, guarded by cs_vNodes.
extern std::vector<CNode*> vNodes;
extern CLockableSection cs_vNodes;
// Peers retired from vNodes and waiting to be freed (socket thread only).
extern std::deque<CNode*> vNodesDisconnected;
extern std::vector<ListenSocket> vhListenSocket;
extern NodeId nLastNodeId;
extern CLockableSection cs_nLastNodeId;
// When each item was last scheduled for request from any peer; with
// nLastRequestTime guarded by cs_main.
extern limitedmap<CInv, int64_t> mapRequestedAt;
extern int64_t nLastRequestTime;
// The nonce of our last version message; read by the message handler to spot
// a connection to ourselves.
extern std::atomic<uint64_t> nLocalHostNonce;
// Ends the message handler's idle wait: a received message became complete,
// or a block or transaction announcement was queued. A wake-up given while
// the handler is busy is kept and ends its next wait at once.
void WakeMessageHandler();
// The message handler's idle wait of at most nMilliseconds, ended early by a
// wake-up, which it takes; an interruption point. Returns whether a wake-up
// ended it.
bool WaitForMessageHandlerWake(int64_t nMilliseconds);
// The address book.
extern CAddrMan addrman;

// The first listed peer that matches, or null. The result carries no
// reference: it is safe only while the caller holds cs_vNodes.
CNode* FindPeer(const CNetAddr& ip);
CNode* FindPeer(const CNetSubnet& subNet);
CNode* FindPeer(const std::string& addrName);
CNode* FindPeer(const CService& addr);

// FindPeer and a reference taken in one hold of cs_vNodes, so the peer cannot
// be freed in between; the caller releases the reference.
template <typename Key>
CNode* FindAndReferencePeer(const Key& key)
{
    LOCK(cs_vNodes);
    CNode* pnode = FindPeer(key);
    if (pnode) pnode->AddRef();
    return pnode;
}

// Writes queued messages without blocking; the caller holds pnode->cs_vSend.
void SocketSendData(CNode* pnode);

unsigned int GetReceiveFloodLimit();
unsigned int GetSendBufferLimit();

void CountBytesReceived(uint64_t nBytes);
void CountBytesSent(uint64_t nBytes);
uint64_t GetBytesReceivedTotal();
uint64_t GetBytesSentTotal();

// "-port", or the network's default port.
int GetListeningPort();

//
// Local addresses and reachability.
//

enum {
    LOCAL_NONE,   // unknown
    LOCAL_IF,     // found on a network interface
    LOCAL_BIND,   // bound a listening socket to it
    LOCAL_UPNP,   // reported by the UPnP gateway
    LOCAL_MANUAL, // "-externalip" or our onion service
    LOCAL_MAX
};

struct CLocalServiceInfo {
    int nScore;
    int nPort;
};

extern bool fListen;
extern bool fDiscover;
extern uint64_t nLocalServices;
extern CLockableSection cs_mapLocalHost;
extern std::map<CNetAddr, CLocalServiceInfo> mapLocalHost;

bool AddLocal(const CService& addr, int nScore = LOCAL_NONE);
bool AddLocal(const CNetAddr& addr, int nScore = LOCAL_NONE);
bool RemoveLocal(const CService& addr);
bool MarkLocalSeen(const CService& addr);
int GetLocalScore(const CService& addr);
bool IsLocalAddress(const CService& addr);
bool GetBestLocalAddress(CService& addr, const CNetAddr* paddrPeer = nullptr);
CAddress GetAdvertisedAddress(const CNetAddr* paddrPeer = nullptr);
bool IsPeerSeenAddressUsable(const CNode* pnode);
void AdvertizeLocal(CNode* pnode);
void SetNetworkReachable(enum Network net, bool fFlag = true);
bool IsNetworkReachable(enum Network net);
bool IsNetworkReachable(const CNetAddr& addr);
void SetNetworkLimited(enum Network net, bool fLimit = true);
bool IsNetworkLimited(enum Network net);
bool IsNetworkLimited(const CNetAddr& addr);

//
// Bans and the whitelist.
//

enum BanReason {
    BanReasonUnknown = 0,
    BanReasonNodeMisbehaving = 1,
    BanReasonManuallyAdded = 2,
};

class CBanRecord
{
public:
    static const int CURRENT_VERSION = 1;
    int nVersion;
    int64_t nCreateTime;
    int64_t nBanUntil;
    uint8_t banReason;

    CBanRecord() : nVersion(CURRENT_VERSION), nCreateTime(0), nBanUntil(0), banReason(BanReasonUnknown) {}

    ADD_SERIALIZE_METHODS;

    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(this->nVersion);
        READWRITE(nCreateTime);
        READWRITE(nBanUntil);
        READWRITE(banReason);
    }
};

typedef std::map<CNetSubnet, CBanRecord> BanMap;

// A non-positive offset bans for "-bantime" seconds from now; otherwise the
// ban ends offset seconds from now, or at offset itself with fSinceUnixEpoch.
// A ban is never shortened.
void Ban(const CNetSubnet& subNet, BanReason banReason, int64_t nBanTimeOffset = 0, bool fSinceUnixEpoch = false);
void Ban(const CNetAddr& addr, BanReason banReason, int64_t nBanTimeOffset = 0, bool fSinceUnixEpoch = false);
bool Unban(const CNetSubnet& subNet);
bool Unban(const CNetAddr& addr);
// Whether some unexpired ban covers the address.
bool IsAddressBanned(const CNetAddr& addr);
// Whether exactly this subnet has an unexpired ban.
bool IsAddressBanned(const CNetSubnet& subNet);
void ClearBanList();
void GetBanList(BanMap& banMap);
void SetBanList(const BanMap& banMap);
void SweepExpiredBans();
bool IsBanListDirty();
void SetBanListDirty(bool fDirty = true);
void AddWhitelistSubnet(const CNetSubnet& subNet);
bool IsInWhitelist(const CNetAddr& addr);

//
// Relay.
//

// The exact bytes of recently relayed transactions, for "getdata" answers.
extern std::map<CInv, CDataStream> mapRelay;
extern std::deque<std::pair<int64_t, CInv>> vRelayExpiration;
extern CLockableSection cs_mapRelay;

void BroadcastInventory(const CInv& inv);
void BroadcastTransaction(const CTransaction& tx);
void BroadcastTransaction(const CTransaction& tx, const CDataStream& ss);
void BroadcastTransactionLockRequest(const CTransaction& tx, bool fRelayToAll = true);

//
// "peers.dat" and "banlist.dat": the network magic, the body and a double
// SHA-256 checksum of both.
//

class CPeerAddressFile
{
public:
    CPeerAddressFile();
    bool Write(const CAddrMan& addr);
    // A body that fails part-way leaves the book empty, never half-read.
    bool Read(CAddrMan& addr);

private:
    boost::filesystem::path pathAddr;
};

class CBanListFile
{
public:
    CBanListFile();
    bool Write(const BanMap& banSet);
    bool Read(BanMap& banSet);

private:
    boost::filesystem::path pathBanlist;
};

void SavePeerAddresses();
void SaveBanList();

#endif // KLQ_NET_H
