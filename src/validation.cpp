// The warnings. The chain itself is not loaded yet, so no fork warning can
// arise: the warnings come from the options and the node warning alone.
#include "validation.h"

#include "check.h"
#include "logging.h"
#include "util.h"

std::string GetWarnings(const std::string& strFor)
{
    std::string strStatusBar;
    std::string strRPC;
    if (GetOptionBool("-testsafemode", false))
        strStatusBar = strRPC = "testsafemode enabled";
    const std::string strWarning = GetNodeWarning();
    if (!strWarning.empty())
        strStatusBar = strWarning;

    if (strFor == "statusbar")
        return strStatusBar;
    if (strFor == "rpc")
        return strRPC;
    KLQ_CHECK_FAIL("GetWarnings() : invalid parameter");
}
