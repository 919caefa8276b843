// The peer-to-peer layer's answers to chain state and block production
// (chain/peerinterface.h): the connected peers, the blocks in flight, the
// announcement of tips and of blocks this node made, and the penalty for the
// sender of an invalid block. Start-up registers netChainPeers.
#ifndef KLQ_CHAINPEERS_H
#define KLQ_CHAINPEERS_H

#include "chain/peerinterface.h"

class CNetChainPeers : public CPeerInterface
{
public:
    bool HavePeers() override;
    void AskForBlocksAfter(NodeId nodeid, const CBlockLocator& locator) override;
    void MarkBlockReceived(const uint256& hash) override;
    void RelayTip(const CBlockIndex* pindexNewTip, int nChainHeight) override;
    void RelayNewBlock(const uint256& hash) override;
    void BlockRejected(NodeId nodeid, const uint256& hashBlock, const CValidationState& state, int nScore) override;
};

extern CNetChainPeers netChainPeers;

#endif // KLQ_CHAINPEERS_H
