// The validation side's record of each peer: what it is known to have, the
// blocks requested from it, its misbehaviour score and the rejected blocks
// to report back; the global map of blocks in flight with its counters, and
// the chain height the network layer advertises.
#ifndef KLQ_PEERSYNC_H
#define KLQ_PEERSYNC_H

#include "net/net.h"
#include "net/netbase.h"
#include "util/uint256.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

class CBlockIndex;

// One rejected block to report to the peer that supplied it.
struct CBlockRejectNotice {
    unsigned char nRejectCode;
    std::string strRejectReason; // at most 111 characters
    uint256 hashBlock;
};

// One block request.
struct CInFlightBlock {
    uint256 hashBlock;
    CBlockIndex* pindex;         // may be null
    int64_t nRequestTimeMicros;  // when it was requested
    int nValidatedBefore;        // nValidatedInFlight just before it was counted
    bool fHeaderValidated;       // requested with a block index
};

class CPeerSyncState
{
public:
    CService addrPeer;
    // The "verack" of an outbound connection of our own arrived.
    bool fFullyConnected = false;
    int nBanScore = 0;
    // The send loop disconnects and bans the peer.
    bool fBanPending = false;
    std::string strPeerName;
    std::vector<CBlockRejectNotice> vPendingRejects;
    // The block with the most chain work the peer is known to have.
    CBlockIndex* pindexBestAnnounced = nullptr;
    // The last hash it announced that was not usable in the index yet.
    uint256 hashLastUnknownAnnounced;
    // The last block of its best chain that we hold with full data.
    CBlockIndex* pindexLastShared = nullptr;
    // The initial "getblocks" was sent.
    bool fBlockSyncStarted = false;
    // Since when it holds up the download window; 0 when it does not.
    int64_t nStallSinceMicros = 0;
    // Oldest request first; positions stay valid while entries come and go.
    std::list<CInFlightBlock> lstBlocksInFlight;
    int nBlocksInFlightCount = 0;
    bool fPreferredSource = false;
};

// A snapshot for the peer-information command and the GUI's peer table.
struct CPeerSyncStats {
    int nBanScore = 0;
    int nBestAnnouncedHeight = -1;
    int nLastSharedHeight = -1;
    std::vector<int> vInFlightHeights;
};

// All guarded by cs_main.
extern std::map<NodeId, CPeerSyncState> mapPeerSyncState;
extern std::map<uint256, std::pair<NodeId, std::list<CInFlightBlock>::iterator>> mapInFlightBlocks;
// In-flight entries with fHeaderValidated, over all peers.
extern int nValidatedInFlight;
// Records with fBlockSyncStarted.
extern int nPeersSyncing;
// Records with fPreferredSource.
extern int nPreferredSourceCount;

// Default "-banscore".
static const int DEFAULT_BANSCORE_THRESHOLD = 100;

// The record of the peer, or null. cs_main held.
CPeerSyncState* GetPeerSyncState(NodeId nodeid);

// Adds points to the peer's score; crossing "-banscore" makes the ban
// pending. Nothing for a peer without a record. Takes cs_main; the caller
// must not hold a lock ordered after it.
void Misbehaving(NodeId nodeid, int nPoints);

// The active chain's height; polls cs_main with a try-lock every 50 ms and
// never waits on it.
int QueryChainHeight();

// The records' lifetime follows the connection objects. Both take cs_main.
void OnPeerCreated(NodeId nodeid, const CNode* pnode);
void OnPeerDestroyed(NodeId nodeid);

// False, leaving stats as it is, when the peer has no record. Takes cs_main.
bool GetPeerSyncStats(NodeId nodeid, CPeerSyncStats& stats);

// The bookkeeping below expects cs_main held.

// Settles a pending announcement whose header has arrived since.
void ProcessBlockAvailability(NodeId nodeid);
// The peer announced hash.
void UpdateBlockAvailability(NodeId nodeid, const uint256& hash);
// Takes the block off the download map; nothing when it is not in flight.
void MarkBlockReceived(const uint256& hash);
// Records the request of hash from the peer, moving it from any other peer.
void MarkBlockAsInFlight(NodeId nodeid, const uint256& hash, CBlockIndex* pindex);

#endif // KLQ_PEERSYNC_H
