// The four networks' base parameters and the selected one.
#include "util/chainparamsbase.h"

#include "util/check.h"

#include <atomic>

namespace {

// Set once at start-up and read from every thread afterwards.
std::atomic<const CBaseChainParams*> pCurrentBaseParams{nullptr};

} // namespace

// Built on first use, so static initialisers elsewhere may select a network.
const CBaseChainParams& NetworkBaseParams(CBaseChainParams::Network network)
{
    static const CBaseChainParams mainBaseParams(62312, "", CBaseChainParams::MAIN);
    static const CBaseChainParams testNetBaseParams(162312, "testnet4", CBaseChainParams::TESTNET);
    // Regression test keeps the test network's RPC port, unit test the main one.
    static const CBaseChainParams regTestBaseParams(testNetBaseParams, CBaseChainParams::REGTEST, "regtest");
    static const CBaseChainParams unitTestBaseParams(mainBaseParams, CBaseChainParams::UNITTEST, "unittest");
    switch (network) {
    case CBaseChainParams::MAIN:
        return mainBaseParams;
    case CBaseChainParams::TESTNET:
        return testNetBaseParams;
    case CBaseChainParams::REGTEST:
        return regTestBaseParams;
    case CBaseChainParams::UNITTEST:
        return unitTestBaseParams;
    default:
        KLQ_CHECK_FAIL("Unimplemented network");
    }
}

const CBaseChainParams& BaseParams()
{
    const CBaseChainParams* p = pCurrentBaseParams.load();
    if (!p) KLQ_CHECK_FAIL("pCurrentBaseParams");
    return *p;
}

void SelectBaseParams(CBaseChainParams::Network network)
{
    pCurrentBaseParams = &NetworkBaseParams(network);
}

bool AreBaseParamsSelected()
{
    return pCurrentBaseParams.load() != nullptr;
}
