// Per-peer sync records, misbehaviour and the advertised height.
#include "peersync.h"

#include "logging.h"
#include "main.h"
#include "util.h"
#include "utiltime.h"

#include <mutex>

std::map<NodeId, CPeerSyncState> mapPeerSyncState;

CPeerSyncState* GetPeerSyncState(NodeId nodeid)
{
    const auto it = mapPeerSyncState.find(nodeid);
    // The pointer leads into the map itself. Inserting other peers leaves it valid, erasing this
    // one does not, so use it only while cs_main stays held.
    return it == mapPeerSyncState.end() ? nullptr : &it->second;
}

void Misbehaving(NodeId nodeid, int nPoints)
{
    if (nPoints == 0) return;
    LOCK(cs_main);
    CPeerSyncState* pstate = GetPeerSyncState(nodeid);
    if (pstate == nullptr) return;

    pstate->nBanScore += nPoints;
    const int nThreshold = static_cast<int>(GetOptionInt("-banscore", 100));
    // True only for the call that crosses the threshold. With 100, a step from 90 to 110 sets the
    // flag, while a later step from 110 to 120 is just logged.
    if (pstate->nBanScore >= nThreshold && pstate->nBanScore - nPoints < nThreshold)
        pstate->fBanPending = true;
    else
        LogFormatted("Misbehaving: %s (%d -> %d)\n", pstate->strPeerName, pstate->nBanScore - nPoints,
                     pstate->nBanScore);
}

void MarkBlockReceived(const uint256& hash)
{
    // Nothing is ever in flight: blocks are not requested from peers yet.
}

int QueryChainHeight()
{
    while (true) {
        // Returns only once the lock was obtained, so a caller can wait as long as another thread
        // keeps cs_main.
        std::unique_lock<CLockableSection> lockMain(cs_main, std::try_to_lock);
        if (lockMain.owns_lock()) return chainActive.Height();
        lockMain = std::unique_lock<CLockableSection>();
        SleepMilliseconds(50);
    }
}
