// Every test of a binary that links the peer-to-peer layer runs with its
// answers to chain state registered, as start-up registers them.
#include "chain/peerinterface.h"
#include "net/chainpeers.h"

#include <gtest/gtest.h>

namespace {

class NetLayerRegistered : public ::testing::Environment
{
public:
    void SetUp() override { RegisterPeerInterface(&netChainPeers); }
    void TearDown() override { RegisterPeerInterface(nullptr); }
};

const ::testing::Environment* const pNetLayer = ::testing::AddGlobalTestEnvironment(new NetLayerRegistered);

} // namespace
