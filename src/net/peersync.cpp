// Per-peer sync records, the blocks in flight, misbehaviour and the
// advertised height.
#include "net/peersync.h"

#include "chain/main.h"
#include "consensus/chain.h"
#include "net/orphantx.h"
#include "util/check.h"
#include "util/logging.h"
#include "util/util.h"
#include "util/utiltime.h"

std::map<NodeId, CPeerSyncState> mapPeerSyncState;
std::map<uint256, std::pair<NodeId, std::list<CInFlightBlock>::iterator>> mapInFlightBlocks;
int nValidatedInFlight = 0;
int nPeersSyncing = 0;
int nPreferredSourceCount = 0;

CPeerSyncState* GetPeerSyncState(NodeId nodeid)
{
    const auto it = mapPeerSyncState.find(nodeid);
    return it == mapPeerSyncState.end() ? nullptr : &it->second;
}

void Misbehaving(NodeId nodeid, int nPoints)
{
    if (nPoints == 0) return;
    LOCK(cs_main);
    CPeerSyncState* pstate = GetPeerSyncState(nodeid);
    if (pstate == nullptr) return;

    pstate->nBanScore += nPoints;
    const int64_t nThreshold = GetOptionInt("-banscore", DEFAULT_BANSCORE_THRESHOLD);
    const int nOld = pstate->nBanScore - nPoints;
    // A first score that reaches the threshold crosses it too, so that a
    // threshold of 0 bans at the first point.
    if (pstate->nBanScore >= nThreshold && (nOld < nThreshold || nOld == 0))
        pstate->fBanPending = true;
    else
        LogFormatted("Misbehaving: %s (%d -> %d)\n", pstate->strPeerName, nOld, pstate->nBanScore);
}

int QueryChainHeight()
{
    while (true) {
        {
            TRY_LOCK(cs_main, lockMain);
            if (lockMain) return chainActive.Height();
        }
        SleepMilliseconds(50);
    }
}

void OnPeerCreated(NodeId nodeid, const CNode* pnode)
{
    LOCK(cs_main);
    CPeerSyncState& state = mapPeerSyncState[nodeid];
    state.strPeerName = pnode->addrName;
    state.addrPeer = pnode->addr;
}

void OnPeerDestroyed(NodeId nodeid)
{
    LOCK(cs_main);
    CPeerSyncState* pstate = GetPeerSyncState(nodeid);
    if (pstate == nullptr) return;

    if (pstate->fBlockSyncStarted) nPeersSyncing--;
    if (pstate->nBanScore == 0 && pstate->fFullyConnected) addrman.Connected(pstate->addrPeer);
    for (const CInFlightBlock& entry : pstate->lstBlocksInFlight) {
        mapInFlightBlocks.erase(entry.hashBlock);
        nValidatedInFlight -= entry.fHeaderValidated;
    }
    RemoveOrphansOfPeer(nodeid);
    nPreferredSourceCount -= pstate->fPreferredSource;
    mapPeerSyncState.erase(nodeid);
}

bool GetPeerSyncStats(NodeId nodeid, CPeerSyncStats& stats)
{
    LOCK(cs_main);
    const CPeerSyncState* pstate = GetPeerSyncState(nodeid);
    if (pstate == nullptr) return false;
    stats.nBanScore = pstate->nBanScore;
    stats.nBestAnnouncedHeight = pstate->pindexBestAnnounced ? pstate->pindexBestAnnounced->nHeight : -1;
    stats.nLastSharedHeight = pstate->pindexLastShared ? pstate->pindexLastShared->nHeight : -1;
    for (const CInFlightBlock& entry : pstate->lstBlocksInFlight)
        if (entry.pindex) stats.vInFlightHeights.push_back(entry.pindex->nHeight);
    return true;
}

void ProcessBlockAvailability(NodeId nodeid)
{
    CPeerSyncState* state = GetPeerSyncState(nodeid);
    KLQ_CHECK(state != NULL);
    if (!state->hashLastUnknownAnnounced) return;

    const auto it = mapBlockIndex.find(state->hashLastUnknownAnnounced);
    if (it == mapBlockIndex.end() || !it->second->nChainWork) return;
    if (state->pindexBestAnnounced == nullptr || it->second->nChainWork >= state->pindexBestAnnounced->nChainWork)
        state->pindexBestAnnounced = it->second;
    state->hashLastUnknownAnnounced = uint256();
}

void UpdateBlockAvailability(NodeId nodeid, const uint256& hash)
{
    CPeerSyncState* state = GetPeerSyncState(nodeid);
    KLQ_CHECK(state != NULL);
    ProcessBlockAvailability(nodeid);

    const auto it = mapBlockIndex.find(hash);
    if (it != mapBlockIndex.end() && it->second->nChainWork != 0) {
        // On equal work the newer announcement wins.
        if (state->pindexBestAnnounced == nullptr || it->second->nChainWork >= state->pindexBestAnnounced->nChainWork)
            state->pindexBestAnnounced = it->second;
    } else {
        // The latest unknown announcement is taken as the peer's best.
        state->hashLastUnknownAnnounced = hash;
    }
}

void MarkBlockReceived(const uint256& hash)
{
    const auto it = mapInFlightBlocks.find(hash);
    if (it == mapInFlightBlocks.end()) return;
    CPeerSyncState* state = GetPeerSyncState(it->second.first);
    KLQ_CHECK(state != NULL);
    nValidatedInFlight -= it->second.second->fHeaderValidated;
    state->lstBlocksInFlight.erase(it->second.second);
    state->nBlocksInFlightCount--;
    state->nStallSinceMicros = 0;
    mapInFlightBlocks.erase(it);
}

void MarkBlockAsInFlight(NodeId nodeid, const uint256& hash, CBlockIndex* pindex)
{
    CPeerSyncState* state = GetPeerSyncState(nodeid);
    KLQ_CHECK(state != NULL);

    // A hash is in flight from one peer at a time.
    MarkBlockReceived(hash);

    CInFlightBlock entry{hash, pindex, GetTimeMicroseconds(), nValidatedInFlight, pindex != nullptr};
    nValidatedInFlight += entry.fHeaderValidated;
    const auto itList = state->lstBlocksInFlight.insert(state->lstBlocksInFlight.end(), entry);
    state->nBlocksInFlightCount++;
    mapInFlightBlocks[hash] = std::make_pair(nodeid, itList);
}
