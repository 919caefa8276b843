// Network alerts: the signed alert body and its bounded parsing, the check
// of the alert key's signature, the accepted alerts with their cancelling
// and expiry, the test whether an alert concerns this node, the relay to a
// peer and the "-alertnotify" command.
#ifndef KLQ_CHAIN_ALERT_H
#define KLQ_CHAIN_ALERT_H

#include "util/serialize.h"
#include "util/streams.h"
#include "util/sync.h"
#include "util/uint256.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>


// Longest texts of an alert body.
static const size_t MAX_ALERT_COMMENT = 65536;
static const size_t MAX_ALERT_STATUS_BAR = 256;
static const size_t MAX_ALERT_RESERVED = 256;

// The signed part of an alert, serialized into the payload.
class CAlertBody
{
public:
    int32_t nVersion;
    int64_t nRelayUntil;  // relayed to every peer until this time
    int64_t nExpiration;  // in force until this time
    int32_t nID;
    int32_t nCancel;      // cancels every alert with nID up to this
    std::set<int32_t> setCancel;
    int32_t nMinVer;      // protocol versions concerned
    int32_t nMaxVer;
    std::set<std::string> setSubVer; // user agents concerned; empty means all
    int32_t nPriority;
    std::string strComment;
    std::string strStatusBar;
    std::string strReservedText;

    CAlertBody() { SetNull(); }
    void SetNull();

    template <typename Stream>
    void Serialize(Stream& s, int nSerType, int nSerVersion) const
    {
        ::Serialize(s, nVersion, nSerType, nSerVersion);
        ::Serialize(s, nRelayUntil, nSerType, nSerVersion);
        ::Serialize(s, nExpiration, nSerType, nSerVersion);
        ::Serialize(s, nID, nSerType, nSerVersion);
        ::Serialize(s, nCancel, nSerType, nSerVersion);
        ::Serialize(s, setCancel, nSerType, nSerVersion);
        ::Serialize(s, nMinVer, nSerType, nSerVersion);
        ::Serialize(s, nMaxVer, nSerType, nSerVersion);
        ::Serialize(s, setSubVer, nSerType, nSerVersion);
        ::Serialize(s, nPriority, nSerType, nSerVersion);
        ::Serialize(s, strComment, nSerType, nSerVersion);
        ::Serialize(s, strStatusBar, nSerType, nSerVersion);
        ::Serialize(s, strReservedText, nSerType, nSerVersion);
    }

    // Reads from a memory stream. A text over its limit fails with "String
    // length limit exceeded"; a count or length beyond the unread bytes fails
    // before anything is allocated for it.
    void Unserialize(CDataStream& s, int nSerType, int nSerVersion);
};

class CAlert : public CAlertBody
{
public:
    // The network form: the serialized body and the alert key's DER
    // signature of its double SHA-256.
    std::vector<unsigned char> vchPayload;
    std::vector<unsigned char> vchSignature;

    CAlert() { SetNull(); }

    ADD_SERIALIZE_METHODS;

    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(vchPayload);
        READWRITE(vchSignature);
    }

    void SetNull();
    bool IsNull() const { return nExpiration == 0; }
    // The double SHA-256 of the payload.
    uint256 GetHash() const;

    // Network-adjusted time before the expiry.
    bool IsInForce() const;
    bool CancelsAlert(const CAlert& alert) const;
    bool AppliesToVersion(int nVersion, const std::string& strSubVerIn) const;
    // This node's protocol version and user agent.
    bool AppliesToMe() const;

    // Verifies the signature with the network's alert key, and only then
    // parses the payload into the body; a payload that does not parse
    // throws the stream's failure.
    bool CheckSignature();
    // Checks, stores and announces a received alert; true when it was
    // accepted (fThread: run "-alertnotify" in its own thread).
    bool ProcessAlert(bool fThread);

    // Runs "-alertnotify" with "%s" replaced by the message, reduced to safe
    // characters and single-quoted; in a detached thread when fThread.
    static void Notify(const std::string& strMessage, bool fThread);

    // A copy of the stored alert, or a null alert.
    static CAlert FindAlert(const uint256& hash);

    // The body's fields as a listing, for diagnostics.
    std::string ToDebugText() const;
};

// Accepted alerts by hash, guarded by cs_mapAlerts.
extern std::map<uint256, CAlert> mapAlerts;
extern CLockableSection cs_mapAlerts;

#endif // KLQ_CHAIN_ALERT_H
