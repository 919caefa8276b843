// Chain-state globals and warnings. The chain itself is not loaded yet, so
// no fork warning can arise: the warnings come from the options and the node
// warning alone.
#include "validation.h"

#include "chainparamsbase.h"
#include "check.h"
#include "logging.h"
#include "util.h"

CLockableSection cs_main;

std::string GetWarnings(const std::string& strFor)
{
    std::string strStatusBar;
    std::string strRPC;
    if (GetOptionBool("-testsafemode", false))
        strStatusBar = strRPC = "testsafemode enabled";
    if (!strNodeWarning.empty())
        strStatusBar = strNodeWarning;

    if (strFor == "statusbar")
        return strStatusBar;
    if (strFor == "rpc")
        return strRPC;
    KLQ_CHECK_FAIL("GetWarnings() : invalid parameter");
}

bool AmountInRange(CAmount nValue)
{
    // Maximum money: 600,000,000 coins on the main (and unit-test) network,
    // 21,000,000 coins on the test and regression-test networks.
    const CBaseChainParams::Network network = BaseParams().NetworkID();
    const CAmount nMaxMoney = (network == CBaseChainParams::TESTNET || network == CBaseChainParams::REGTEST)
                                  ? 21000000 * COIN
                                  : 600000000 * COIN;
    return nValue >= 0 && nValue <= nMaxMoney;
}
