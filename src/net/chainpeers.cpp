// The peers as chain state and block production see them.
#include "net/chainpeers.h"

#include "consensus/chain.h"
#include "consensus/checkpoints.h"
#include "consensus/validationstate.h"
#include "net/net.h"
#include "net/peersync.h"
#include "net/protocol.h"

#include <cstddef>

namespace {

// Peers are told of a new tip only within this many blocks of their start.
const int RELAY_HEIGHT_WINDOW = 2000;
const size_t MAX_REJECT_REASON_LENGTH = 111;

} // namespace

CNetChainPeers netChainPeers;

bool CNetChainPeers::HavePeers()
{
    LOCK(cs_vNodes);
    return !vNodes.empty();
}

// Sends nothing if no connected peer has this id, for example because it has left since.
void CNetChainPeers::AskForBlocksAfter(NodeId nodeid, const CBlockLocator& locator)
{
    LOCK(cs_vNodes);
    for (CNode* pnode : vNodes)
        if (pnode->id == nodeid) pnode->QueueMessage("getblocks", locator, uint256());
}

// The leading :: picks the free function; without it the method would call itself without end.
void CNetChainPeers::MarkBlockReceived(const uint256& hash)
{
    ::MarkBlockReceived(hash);
}

void CNetChainPeers::RelayTip(const CBlockIndex* pindexNewTip, int nChainHeight)
{
    const int nLastCheckpointHeight = GetLastCheckpointHeight();
    const CInv inv(INV_BLOCK, pindexNewTip->GetBlockHash());
    LOCK(cs_vNodes);
    for (CNode* pnode : vNodes) {
        // One read: the handshake may set the height meanwhile.
        const int nPeerHeight = pnode->nStartingHeight;
        // A starting height of -1 is compared with the last checkpoint instead. Otherwise a peer
        // that started at 5000 is told of tips from height 3001 on.
        const bool fBehind = nPeerHeight == -1 ? nChainHeight > nLastCheckpointHeight
                                               : nChainHeight > nPeerHeight - RELAY_HEIGHT_WINDOW;
        if (fBehind) pnode->QueueInventory(inv);
    }
}

// Unlike RelayTip, this queues the block for every peer, whatever its starting height.
void CNetChainPeers::RelayNewBlock(const uint256& hash)
{
    const CInv inv(INV_BLOCK, hash);
    LOCK(cs_vNodes);
    for (CNode* pnode : vNodes)
        pnode->QueueInventory(inv);
}

// Only queues the notice on the peer's sync state; nothing is sent here. If that state is gone,
// neither the notice nor the score is recorded. A score of 0 or less leaves the notice without a
// penalty, and reasons longer than MAX_REJECT_REASON_LENGTH are cut.
void CNetChainPeers::BlockRejected(NodeId nodeid, const uint256& hashBlock, const CValidationState& state, int nScore)
{
    CPeerSyncState* pstate = GetPeerSyncState(nodeid);
    if (pstate == nullptr) return;
    pstate->vPendingRejects.push_back(CBlockRejectNotice{
        state.GetRejectCode(), state.GetRejectReason().substr(0, MAX_REJECT_REASON_LENGTH), hashBlock});
    if (nScore > 0) Misbehaving(nodeid, nScore);
}
