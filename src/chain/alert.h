// Network alerts as the chain code, the warning text and the peer messages
// use them: the stored alerts, the test whether an alert concerns this node,
// the "-alertnotify" command, the alert message and its relay. Checking a
// received alert's signature and body is not built yet: every received alert
// is refused, so none is ever stored.
#ifndef KLQ_ALERT_H
#define KLQ_ALERT_H

#include "util/serialize.h"
#include "util/sync.h"
#include "util/uint256.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class CNode;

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

    // The network form: the serialized body and its signature.
    std::vector<unsigned char> vchPayload;
    std::vector<unsigned char> vchSignature;

    ADD_SERIALIZE_METHODS;

    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(vchPayload);
        READWRITE(vchSignature);
    }

    // The double SHA-256 of the payload.
    uint256 GetHash() const;

    // Network-adjusted time before the expiry.
    bool IsInForce() const;
    bool AppliesToVersion(int nVersion, const std::string& strSubVerIn) const;
    // This node's protocol version and user agent.
    bool AppliesToMe() const;

    // Runs "-alertnotify" with "%s" replaced by the message, reduced to safe
    // characters and single-quoted; in a detached thread when fThread.
    static void Notify(const std::string& strMessage, bool fThread);

    // Sends the alert to the peer once while it is in force and concerns the
    // peer, this node or is still being relayed; true when it was sent.
    bool RelayTo(CNode* pnode) const;
    // Checks, stores and announces a received alert; true when it was valid,
    // new and stored (fThread: run "-alertnotify" in its own thread).
    bool ProcessAlert(bool fThread);
};

// Accepted alerts by hash, guarded by cs_mapAlerts.
extern std::map<uint256, CAlert> mapAlerts;
extern CLockableSection cs_mapAlerts;

#endif // KLQ_ALERT_H
