// The life cycle of the peer-to-peer layer and its threads: start and stop,
// local-interface discovery, DNS seeding, the stake minter, the socket
// service thread, the message handler and the outbound and added connection
// threads.
#ifndef KLQ_NETTHREADS_H
#define KLQ_NETTHREADS_H

#include "consensus/chainparams.h"
#include "net/net.h"
#include "net/protocol.h"
#include "util/sync.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

class CScheduler;
struct CDnsSeed;
struct ifaddrs;
namespace boost
{
class thread_group;
}

static const int DEFAULT_MAX_PEER_CONNECTIONS = 125;

// "-maxconnections", set by start-up before networking starts.
extern int nMaxConnections;
// This node as a peer without a socket (127.0.0.1 port 0); never in vNodes.
extern CNode* pnodeLocalHost;
// The "-addnode" entries, changed later by the "addnode" command.
extern std::vector<std::string> vAddedNodes;
extern CLockableSection cs_vAddedNodes;
// Set once the fixed seeds went into the address book (once per process).
extern bool fFixedSeedsAdded;

// Loads the peer and ban files, discovers local addresses and starts the
// network threads in threadGroup, and the 900-second save on scheduler.
void StartNetworking(boost::thread_group& threadGroup, CScheduler& scheduler);
// Stops the port mapping, frees waiters for outbound slots and saves the
// peer data once when it was loaded; always true.
bool StopNode();
// Writes "peers.dat", and "banlist.dat" when the ban list changed.
void SavePeerData();

// Closes every socket and frees every peer; runs at process exit and on the
// GUI's restart path once no network thread is left.
class CNetworkTeardown
{
public:
    ~CNetworkTeardown();
};
void RunNetworkTeardown();

// Adds the addresses of the local network interfaces as local addresses
// (nothing when discovery is off); DiscoverInterfaces works on a given list.
void Discover();
void DiscoverInterfaces(const struct ifaddrs* pList);
void DnsSeedThread();
void ThreadStakeMinter();
void SocketServiceThread();
void MessageHandlerThread();
void OutboundConnectionsThread();
void AddedConnectionsThread();

// One seeding pass of the DNS seeding thread; the wait for peers before
// seeding goes through sleep (milliseconds).
void SeedFromDns(const std::function<void(int64_t)>& sleep);

// One cycle of the socket service thread; nPrevNodeCount is the peer count
// last reported to the user interface.
void ServiceSocketsOnce(unsigned int& nPrevNodeCount);

// One pass of the message handler over every peer; true when no peer has
// work ready, so the thread may sleep.
bool HandlePeerMessagesOnce();

// The referenced copy of the peer list that the message handler is serving,
// valid on the message-handler thread inside the peer-event handlers. Code
// running there under a peer's cs_vSend walks this instead of taking
// cs_vNodes, which would invert the lock order.
const std::vector<CNode*>& GetMessageHandlerRoundPeers();

// One pass over the "-connect" list; after each entry it sleeps 500 ms
// min(nLoop, 10) times through sleep.
void OpenConnectListPass(int nLoop, const std::function<void(int64_t)>& sleep);

// One cycle of the outbound thread in address-book mode; nStart is when the
// thread started (GetTime).
void OpenOutboundFromBookOnce(int64_t nStart);

// The candidate of one outbound cycle drawn through select (the address
// book's Select), or an invalid address when the draw ends without one.
CAddress ChooseOutboundCandidate(const std::function<CAddress()>& select,
                                 const std::set<std::vector<unsigned char>>& setConnectedGroups, int64_t nANow);

// One pass of the added-connection thread over vAddedNodes; nPass picks the
// address of an entry that resolves to several.
void OpenAddedConnectionsPass(unsigned int nPass);

// Replace the chain parameters' fixed seeds and DNS seeds (null: use them
// again).
void SetFixedSeedsOverride(const std::vector<CAddress>* pvSeeds);

// Appends each seed as a full-node address last seen one to two weeks ago.
void ConvertFixedSeeds(std::vector<CAddress>& vSeedsOut, const std::vector<SeedSpec>& vSpecs);
void SetDnsSeedsOverride(const std::vector<CDnsSeed>* pvSeeds);

#endif // KLQ_NETTHREADS_H
