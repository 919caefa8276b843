// The answers of a node without peers, and the registered object.
#include "chain/peerinterface.h"

#include <atomic>

namespace {

CPeerInterface basePeers;
std::atomic<CPeerInterface*> pPeersRegistered{nullptr};

} // namespace

bool CPeerInterface::HavePeers()
{
    return false;
}

void CPeerInterface::AskForBlocksAfter(NodeId, const CBlockLocator&) {}

void CPeerInterface::MarkBlockReceived(const uint256&) {}

void CPeerInterface::RelayTip(const CBlockIndex*, int) {}

void CPeerInterface::RelayNewBlock(const uint256&) {}

void CPeerInterface::BlockRejected(NodeId, const uint256&, const CValidationState&, int) {}

void RegisterPeerInterface(CPeerInterface* pPeers)
{
    pPeersRegistered = pPeers;
}

CPeerInterface& PeerInterface()
{
    CPeerInterface* p = pPeersRegistered.load();
    return p ? *p : basePeers;
}
