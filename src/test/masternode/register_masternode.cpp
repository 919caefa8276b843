// Every test of a binary that links the masternode layer runs with its
// answers, messages and commands registered, as start-up registers them.
#include "masternode/hooks.h"
#include "masternode/rpcmasternode.h"
#include "rpc/rpcserver.h"

#include <gtest/gtest.h>

namespace {

class MasternodeLayerRegistered : public ::testing::Environment
{
public:
    void SetUp() override
    {
        RegisterMasternodeHooks();
        RegisterMasternodeRPCCommands(rpcCommandTable);
    }
    void TearDown() override { UnregisterMasternodeHooks(); }
};

const ::testing::Environment* const pMasternodeLayer =
    ::testing::AddGlobalTestEnvironment(new MasternodeLayerRegistered);

} // namespace
