// A node of the regression-test network in memory for the fuzz targets: a
// scratch data directory (its log going nowhere), the block-index and coins
// databases in memory, the genesis block active, and the peer handlers
// connected.
#ifndef KLQ_TEST_FUZZ_FUZZ_NODE_H
#define KLQ_TEST_FUZZ_FUZZ_NODE_H

#include "chain/chainactivation.h"
#include "chain/chainload.h"
#include "chain/main.h"
#include "chain/txdb.h"
#include "consensus/chainparams.h"
#include "consensus/coins.h"
#include "consensus/validationstate.h"
#include "net/chainpeers.h"
#include "net/netprocessing.h"
#include "test/fuzz/fuzz_scratch.h"

#include <string>

// Sets the node up once per process, as start-up does, with the peers of
// chain state; fnRegister fills the interfaces of higher layers the target
// links. Returns true for use in a static.
inline bool InitRegtestNodeInMemory(void (*fnRegister)() = nullptr)
{
    UseScratchDataDirectory(CBaseChainParams::REGTEST);
    RegisterPeerInterface(&netChainPeers);
    if (fnRegister) fnRegister();
    pBlockIndexDB = new CBlockIndexDB(1 << 20, false, true);
    CCoinsViewDB* pcoinsdb = new CCoinsViewDB(1 << 22, false, true);
    pcoinsTip = new CCoinsViewCache(pcoinsdb);
    std::string strError;
    Require(LoadBlockIndex(strError));
    Require(InitializeBlockDatabase());
    CValidationState state;
    Require(ActivateBestChain(state));
    ConnectPeerEventHandlers(GetPeerEventSignals());
    return true;
}

#endif // KLQ_TEST_FUZZ_FUZZ_NODE_H
