// What chain state and block production ask of the peers: whether any is
// connected, the end of a block's download, the announcement of new tips and
// of blocks this node made, and the reject and penalty for the sender of an
// invalid block. The peer-to-peer layer derives from CPeerInterface and
// registers its object at start-up; the base answers as a node without
// peers.
#ifndef KLQ_PEERINTERFACE_H
#define KLQ_PEERINTERFACE_H

class CBlockIndex;
class CValidationState;
struct CBlockLocator;
class uint256;

// A peer's number, handed out by the peer-to-peer layer.
typedef int NodeId;

class CPeerInterface
{
public:
    virtual ~CPeerInterface() {}

    virtual bool HavePeers();
    // Asks the peer for the blocks after the locator (it sent a block whose
    // parent is unknown).
    virtual void AskForBlocksAfter(NodeId nodeid, const CBlockLocator& locator);
    // The block has arrived: it is no longer awaited from the peer it was
    // asked of. cs_main held.
    virtual void MarkBlockReceived(const uint256& hash);
    // Announces the new tip to the peers that are not far behind it;
    // nChainHeight is the active chain's height.
    virtual void RelayTip(const CBlockIndex* pindexNewTip, int nChainHeight);
    // Announces a block this node produced to every peer.
    virtual void RelayNewBlock(const uint256& hash);
    // The block that peer nodeid sent failed with the invalid state (score
    // nScore): a reject for the peer, and the penalty when nScore is
    // positive. cs_main held.
    virtual void BlockRejected(NodeId nodeid, const uint256& hashBlock, const CValidationState& state, int nScore);
};

// The registered object; null restores the base.
void RegisterPeerInterface(CPeerInterface* pPeers);
CPeerInterface& PeerInterface();

#endif // KLQ_PEERINTERFACE_H
