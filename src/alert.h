// Network alerts as the chain code and the warning text use them: the stored
// alerts, the test whether an alert concerns this node, and the
// "-alertnotify" command. Receiving, checking and relaying alerts is not
// built yet, so no alert is ever stored.
#ifndef KLQ_ALERT_H
#define KLQ_ALERT_H

#include "sync.h"
#include "uint256.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

class CAlert
{
public:
    int64_t nRelayUntil = 0;
    int64_t nExpiration = 0;
    int32_t nID = 0;
    int32_t nMinVer = 0;
    int32_t nMaxVer = 0;
    // User-agent texts concerned; empty means all.
    std::set<std::string> setSubVer;
    int32_t nPriority = 0;
    std::string strStatusBar;

    // Network-adjusted time before the expiry.
    bool IsInForce() const;
    bool AppliesToVersion(int nVersion, const std::string& strSubVerIn) const;
    // This node's protocol version and user agent.
    bool AppliesToMe() const;

    // Runs "-alertnotify" with "%s" replaced by the message, reduced to safe
    // characters and single-quoted; in a detached thread when fThread.
    static void Notify(const std::string& strMessage, bool fThread);
};

// Accepted alerts by hash, guarded by cs_mapAlerts.
extern std::map<uint256, CAlert> mapAlerts;
extern CLockableSection cs_mapAlerts;

#endif // KLQ_ALERT_H
