// The send loop: what the node sends each peer on its own initiative, and
// the choice of blocks to download from it.
#include "net/netprocessing.h"

#include "chain/chaintip.h"
#include "chain/main.h"
#include "chain/validationinterface.h"
#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "net/peersync.h"
#include "net/timedata.h"
#include "util/check.h"
#include "util/hash.h"
#include "util/logging.h"
#include "util/random.h"
#include "util/utiltime.h"

#include <algorithm>
#include <atomic>

namespace {

// Most entries per "addr", "inv" and "getdata" sent.
const size_t MAX_SEND_BATCH = 1000;
// A second or later peer is asked for blocks only while the best header is
// younger than this.
const int64_t SYNC_START_RECENCY = 6 * 60 * 60;
// Fewest successors examined per step of the download scheduler.
const int FETCH_STEP_BLOCKS = 128;
// Pings of peers up to this version carry no nonce.
const int PING_WITHOUT_NONCE_VERSION = 60000;

// Set by a send step that had cs_main outside a reindex; the message handler
// asks for the wallet's resend after its pass, outside every peer's lock.
std::atomic<bool> fWalletResendDue{false};

// Guarded by cs_main.
int64_t nLastAddressRebroadcast = 0;

// Drawn the first time a transaction announcement is held back, kept for the
// life of the process.
const uint256& TrickleSalt()
{
    static const uint256 hashTrickleSalt = GetRandomHash();
    return hashTrickleSalt;
}

void SendPingIfDue(CNode* pto)
{
    const bool fPingDue =
        pto->fPingQueued || (pto->nPingNonceSent == 0 && pto->nPingUsecStart + PEER_PING_INTERVAL_MICROS < GetTimeMicroseconds());
    if (!fPingDue) return;

    uint64_t nonce = 0;
    while (nonce == 0)
        GetRandBytes(reinterpret_cast<unsigned char*>(&nonce), sizeof(nonce));
    pto->fPingQueued = false;
    pto->nPingUsecStart = GetTimeMicroseconds();
    if (pto->nVersion > PING_WITHOUT_NONCE_VERSION) {
        pto->nPingNonceSent = nonce;
        pto->QueueMessage("ping", nonce);
    } else {
        // An old peer cannot answer, so no ping is awaited.
        pto->nPingNonceSent = 0;
        pto->QueueMessage("ping");
    }
}

// Re-advertises our address to every peer once a day. cs_main held.
void RebroadcastAddressDaily()
{
    if (IsInitialSync() || GetTime() - nLastAddressRebroadcast <= 24 * 60 * 60) return;
    // The caller holds a peer's cs_vSend; waiting for cs_vNodes here could
    // deadlock with a thread that holds cs_vNodes while queueing to that
    // peer. A busy list only postpones the rebroadcast.
    TRY_LOCK(cs_vNodes, lockNodes);
    if (!lockNodes) return;
    for (CNode* pnode : vNodes) {
        // Forget what the peer knows so that our address goes out again.
        if (nLastAddressRebroadcast) pnode->setAddrKnown.clear();
        AdvertizeLocal(pnode);
    }
    if (!vNodes.empty()) nLastAddressRebroadcast = GetTime();
}

void SendQueuedAddresses(CNode* pto)
{
    std::vector<CAddress> vAddr;
    vAddr.reserve(std::min(pto->vAddrToSend.size(), MAX_SEND_BATCH));
    for (const CAddress& addr : pto->vAddrToSend) {
        if (!pto->setAddrKnown.insert(addr).second) continue;
        vAddr.push_back(addr);
        if (vAddr.size() >= MAX_SEND_BATCH) {
            pto->QueueMessage("addr", vAddr);
            vAddr.clear();
        }
    }
    pto->vAddrToSend.clear();
    if (!vAddr.empty()) pto->QueueMessage("addr", vAddr);
}

void ActOnPendingBan(CNode* pto, CPeerSyncState& state)
{
    if (!state.fBanPending) return;
    if (pto->fWhitelisted) {
        LogFormatted("Warning: not punishing whitelisted peer %s!\n", pto->addr.ToString());
    } else {
        pto->fDisconnect = true;
        if (pto->addr.IsLocal())
            LogFormatted("Warning: not banning local peer %s!\n", pto->addr.ToString());
        else
            Ban(pto->addr, BanReasonNodeMisbehaving);
    }
    state.fBanPending = false;
}

// Announces the queued inventory; transactions go out to a peer that is not
// the round's trickle peer with a chance of one in four.
void SendInventory(CNode* pto, bool fSendTrickle)
{
    std::vector<CInv> vInv;
    {
        LOCK(pto->cs_inventory);
        vInv.reserve(std::min(pto->vInventoryToSend.size(), MAX_SEND_BATCH));
        std::vector<CInv> vInvWait;
        for (const CInv& inv : pto->vInventoryToSend) {
            if (pto->setInventoryKnown.count(inv)) continue;
            if (inv.type == INV_TX && !fSendTrickle) {
                const uint256 hashMixed = inv.hash ^ TrickleSalt();
                const uint256 hashRand = DoubleSha256(hashMixed.begin(), hashMixed.end());
                if ((hashRand.GetLow64() & 3) != 0) {
                    vInvWait.push_back(inv);
                    continue;
                }
            }
            if (pto->setInventoryKnown.insert(inv).second) {
                vInv.push_back(inv);
                if (vInv.size() >= MAX_SEND_BATCH) {
                    pto->QueueMessage("inv", vInv);
                    vInv.clear();
                }
            }
        }
        pto->vInventoryToSend = std::move(vInvWait);
    }
    if (!vInv.empty()) pto->QueueMessage("inv", vInv);
}

} // namespace

bool TakeWalletResendDue()
{
    return fWalletResendDue.exchange(false);
}

bool SendPeerMessages(CNode* pto, bool fSendTrickle)
{
    // Nothing goes to a peer before its version has arrived.
    if (pto->nVersion == 0) return true;

    SendPingIfDue(pto);

    // Validation is never waited for: a busy cs_main leaves the rest for a
    // later round. Announcements need no chain state and go out now: a
    // block or transaction is often announced by a thread that still holds
    // cs_main, and waking this thread for it would otherwise be in vain.
    TRY_LOCK(cs_main, lockMain);
    if (!lockMain) {
        SendInventory(pto, fSendTrickle);
        return true;
    }

    RebroadcastAddressDaily();
    if (fSendTrickle) SendQueuedAddresses(pto);

    CPeerSyncState* pstate = GetPeerSyncState(pto->id);
    KLQ_CHECK(pstate != NULL);
    CPeerSyncState& state = *pstate;

    ActOnPendingBan(pto, state);

    for (const CBlockRejectNotice& reject : state.vPendingRejects)
        pto->QueueMessage("reject", std::string("block"), reject.nRejectCode, reject.strRejectReason,
                          reject.hashBlock);
    state.vPendingRejects.clear();

    if (pindexMostWorkHeader == nullptr) pindexMostWorkHeader = chainActive.Tip();

    const bool fEligible = state.fPreferredSource || (nPreferredSourceCount == 0 && !pto->fClient && !pto->fOneShot);

    // Sync start: one peer while our headers are old, every eligible peer
    // once they are recent.
    if (fEligible && !state.fBlockSyncStarted && !pto->fClient && !fReindexing) {
        if (nPeersSyncing == 0 || (pindexMostWorkHeader != nullptr &&
                                   static_cast<int64_t>(pindexMostWorkHeader->nTime) > GetNetworkAdjustedTime() - SYNC_START_RECENCY)) {
            nPeersSyncing++;
            state.fBlockSyncStarted = true;
            pto->QueueMessage("getblocks", chainActive.MakeLocator(chainActive.Tip()), uint256());
        }
    }

    if (!fReindexing) fWalletResendDue = true;

    SendInventory(pto, fSendTrickle);

    const int64_t nNow = GetTimeMicroseconds();
    if (pto->fDisconnect) return true;

    if (state.nStallSinceMicros && state.nStallSinceMicros < nNow - STALL_TIMEOUT_MICROS) {
        LogFormatted("Peer=%d is stalling block download, disconnecting\n", pto->id);
        pto->fDisconnect = true;
        return true;
    }

    if (!state.lstBlocksInFlight.empty()) {
        const CInFlightBlock& oldest = state.lstBlocksInFlight.front();
        const int64_t nTimeout = 500000 * Params().TargetSpacing() * (4 + oldest.nValidatedBefore);
        if (oldest.nRequestTimeMicros < nNow - nTimeout) {
            LogFormatted("Timeout downloading block %s from peer=%d, disconnecting\n", oldest.hashBlock.ToString(),
                         pto->id);
            pto->fDisconnect = true;
            return true;
        }
    }

    std::vector<CInv> vGetData;
    if (!pto->fClient && fEligible && state.nBlocksInFlightCount < MAX_BLOCKS_IN_FLIGHT_PER_PEER) {
        std::vector<CBlockIndex*> vToDownload;
        NodeId staller = -1;
        FindNextBlocksToDownload(pto->id, MAX_BLOCKS_IN_FLIGHT_PER_PEER - state.nBlocksInFlightCount, vToDownload,
                                 staller);
        for (CBlockIndex* pindex : vToDownload) {
            vGetData.emplace_back(INV_BLOCK, pindex->GetBlockHash());
            MarkBlockAsInFlight(pto->id, pindex->GetBlockHash(), pindex);
            LogFormatted("Requesting block %s (%d) peer=%d\n", pindex->GetBlockHash().ToString(), pindex->nHeight,
                         pto->id);
        }
        if (state.nBlocksInFlightCount == 0 && staller != -1) {
            CPeerSyncState* pstateStaller = GetPeerSyncState(staller);
            if (pstateStaller && pstateStaller->nStallSinceMicros == 0) {
                pstateStaller->nStallSinceMicros = nNow;
                LogForCategory("net", "Stall started peer=%d\n", staller);
            }
        }
    }

    while (!pto->fDisconnect && !pto->mapAskFor.empty() && pto->mapAskFor.begin()->first <= nNow) {
        const CInv& inv = pto->mapAskFor.begin()->second;
        if (!HaveInventoryItem(inv)) {
            LogForCategory("net", "Requesting %s peer=%d\n", inv.ToString(), pto->id);
            vGetData.push_back(inv);
            if (vGetData.size() >= MAX_SEND_BATCH) {
                pto->QueueMessage("getdata", vGetData);
                vGetData.clear();
            }
        }
        pto->mapAskFor.erase(pto->mapAskFor.begin());
    }
    if (!vGetData.empty()) pto->QueueMessage("getdata", vGetData);
    return true;
}

CBlockIndex* LastCommonAncestor(CBlockIndex* pa, CBlockIndex* pb)
{
    if (pa->nHeight > pb->nHeight)
        pa = pa->GetAncestorAt(pb->nHeight);
    else if (pb->nHeight > pa->nHeight)
        pb = pb->GetAncestorAt(pa->nHeight);
    while (pa != pb && pa && pb) {
        pa = pa->pprev;
        pb = pb->pprev;
    }
    KLQ_CHECK(pa == pb);
    return pa;
}

void FindNextBlocksToDownload(NodeId nodeid, unsigned int nCount, std::vector<CBlockIndex*>& vBlocks,
                              NodeId& nodeStaller)
{
    if (nCount == 0) return;
    CPeerSyncState* state = GetPeerSyncState(nodeid);
    KLQ_CHECK(state != NULL);
    ProcessBlockAvailability(nodeid);

    if (state->pindexBestAnnounced == nullptr || chainActive.Tip() == nullptr ||
        state->pindexBestAnnounced->nChainWork < chainActive.Tip()->nChainWork)
        return;

    if (state->pindexLastShared == nullptr)
        state->pindexLastShared = chainActive[std::min(state->pindexBestAnnounced->nHeight, chainActive.Height())];

    // The peer may have reorganised since.
    state->pindexLastShared = LastCommonAncestor(state->pindexLastShared, state->pindexBestAnnounced);
    if (state->pindexLastShared == state->pindexBestAnnounced) return;

    std::vector<CBlockIndex*> vToFetch;
    CBlockIndex* pindexWalk = state->pindexLastShared;
    // The one block beyond the window is looked at only to spot a staller.
    const int nWindowEnd = state->pindexLastShared->nHeight + DOWNLOAD_WINDOW_BLOCKS;
    const int nMaxHeight = std::min<int>(state->pindexBestAnnounced->nHeight, nWindowEnd + 1);
    NodeId waitingfor = -1;
    while (pindexWalk->nHeight < nMaxHeight) {
        // One ancestor lookup serves a whole step of successors.
        const int nToFetch = std::min(nMaxHeight - pindexWalk->nHeight,
                                      std::max<int>(static_cast<int>(nCount) - static_cast<int>(vBlocks.size()),
                                                    FETCH_STEP_BLOCKS));
        vToFetch.resize(nToFetch);
        pindexWalk = state->pindexBestAnnounced->GetAncestorAt(pindexWalk->nHeight + nToFetch);
        vToFetch[nToFetch - 1] = pindexWalk;
        for (int i = nToFetch - 1; i > 0; i--)
            vToFetch[i - 1] = vToFetch[i]->pprev;

        for (CBlockIndex* pindex : vToFetch) {
            if (!pindex->IsValid(BLOCK_VALID_LINKED)) {
                // The peer's chain holds an invalid block.
                return;
            }
            if (pindex->nStatus & BLOCK_HAVE_DATA) {
                if (pindex->nChainTx) state->pindexLastShared = pindex;
            } else if (mapInFlightBlocks.count(pindex->GetBlockHash()) == 0) {
                if (pindex->nHeight > nWindowEnd) {
                    // Nothing is left to request inside the window.
                    if (vBlocks.empty() && waitingfor != nodeid) nodeStaller = waitingfor;
                    return;
                }
                vBlocks.push_back(pindex);
                if (vBlocks.size() == nCount) return;
            } else if (waitingfor == -1) {
                waitingfor = mapInFlightBlocks[pindex->GetBlockHash()].first;
            }
        }
    }
}
