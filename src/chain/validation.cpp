// The warning text of the status line and of the RPC safe mode: the option,
// the node's own warning, the fork warnings and the alerts in force.
#include "chain/validation.h"

#include "chain/alert.h"
#include "util/check.h"
#include "util/logging.h"
#include "util/uiinterface.h"
#include "util/util.h"

// Picks one warning text out of several sources. They are read in turn, with nPriority holding the
// rank of the text chosen so far, and a stronger source overwrites a weaker one. The status line
// can change at each step, while the RPC text is set only by the option and the fork warnings.
std::string GetWarnings(const std::string& strFor)
{
    int nPriority = 0;
    std::string strStatusBar;
    std::string strRPC;
    if (GetOptionBool("-testsafemode", false))
        strStatusBar = strRPC = "testsafemode enabled";

    const std::string strWarning = GetNodeWarning();
    if (!strWarning.empty()) {
        nPriority = 1000;
        // strRPC is left alone, so a node warning by itself does not bring on safe mode.
        strStatusBar = strWarning;
    }

    if (fLargeForkWarning) {
        nPriority = 2000;
        strStatusBar = strRPC = TranslateString(
            "Warning: The network does not appear to fully agree! Some miners appear to be experiencing issues.");
    } else if (fUnreachableChainWarning) {
        nPriority = 2000;
        strStatusBar = strRPC = TranslateString("Warning: A chain with more work cannot be reached: a block of the "
                                                "active chain cannot be disconnected, as its stored data is damaged. "
                                                "Restart with -reindex to rebuild the block database.");
    } else if (fLongerInvalidChainWarning) {
        nPriority = 2000;
        strStatusBar = strRPC = TranslateString("Warning: We do not appear to fully agree with our peers! You may "
                                                "need to upgrade, or other nodes may need to upgrade.");
    }

    {
        LOCK(cs_mapAlerts);
        for (const auto& item : mapAlerts) {
            const CAlert& alert = item.second;
            // The comparison is strict: an alert must exceed 2000 to replace a fork warning, and
            // of equal alerts the first in map order stays. strRPC does not change here.
            if (alert.AppliesToMe() && alert.nPriority > nPriority) {
                nPriority = alert.nPriority;
                strStatusBar = alert.strStatusBar;
            }
        }
    }

    if (strFor == "statusbar")
        return strStatusBar;
    if (strFor == "rpc")
        return strRPC;
    KLQ_CHECK_FAIL("GetWarnings() : invalid parameter");
}
