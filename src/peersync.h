// The validation side's record of each peer as block processing and chain
// activation use it: misbehaviour scores, rejected blocks to report back,
// blocks received, and the chain height the network layer advertises.
// The peer-event wiring that creates the records is not built yet, so no
// peer has a record and the calls for one change nothing.
#ifndef KLQ_PEERSYNC_H
#define KLQ_PEERSYNC_H

#include "net.h"
#include "uint256.h"

#include <map>
#include <string>
#include <vector>

// One rejected block to report to the peer that supplied it.
struct CBlockRejectNotice {
    unsigned char nRejectCode;
    std::string strRejectReason; // at most 111 characters
    uint256 hashBlock;
};

class CPeerSyncState
{
public:
    int nBanScore = 0;
    // The send loop disconnects and bans the peer.
    bool fBanPending = false;
    std::string strPeerName;
    std::vector<CBlockRejectNotice> vPendingRejects;
};

// Guarded by cs_main.
extern std::map<NodeId, CPeerSyncState> mapPeerSyncState;

// The record of the peer, or null. cs_main held.
CPeerSyncState* GetPeerSyncState(NodeId nodeid);

// Adds points to the peer's score; crossing "-banscore" (default 100) makes
// the ban pending. Nothing for a peer without a record. Takes cs_main.
void Misbehaving(NodeId nodeid, int nPoints);

// Takes the block off the download map; nothing when it is not in flight
// (no block is requested from peers yet). cs_main held.
void MarkBlockReceived(const uint256& hash);

// The active chain's height; polls cs_main with a try-lock every 50 ms.
int QueryChainHeight();

#endif // KLQ_PEERSYNC_H
