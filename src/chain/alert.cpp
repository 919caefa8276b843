// Alert parsing and signature check, the accepted alerts, their version test,
// relay and the "-alertnotify" command.
#include "chain/alert.h"

#include "consensus/chainparams.h"
#include "script/pubkey.h"
#include "util/adjustedtime.h"
#include "util/clientversion.h"
#include "util/hash.h"
#include "util/logging.h"
#include "util/strformat.h"
#include "util/uiinterface.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "util/version.h"

#include <limits>
#include <thread>

std::map<uint256, CAlert> mapAlerts;
CLockableSection cs_mapAlerts;

namespace {

const int32_t ALERT_ID_KEY_COMPROMISED = std::numeric_limits<int32_t>::max();
const char* const KEY_COMPROMISED_TEXT = "URGENT: Alert key compromised, upgrade required";

// A count or length that claims more elements than bytes remain cannot be
// genuine; refusing it up front keeps a short payload from allocating.
uint64_t ReadBoundedCount(CDataStream& s, size_t nElementSize)
{
    const uint64_t nCount = ReadCompactSize(s);
    if (nCount > s.size() / nElementSize) ThrowStreamFailure("CDataStream::read() : end of data");
    return nCount;
}

void ReadBoundedText(CDataStream& s, std::string& str, size_t nMaxLength)
{
    const uint64_t nSize = ReadCompactSize(s);
    if (nSize > nMaxLength) ThrowStreamFailure("String length limit exceeded");
    if (nSize > s.size()) ThrowStreamFailure("CDataStream::read() : end of data");
    str.resize(nSize);
    if (nSize != 0) s.read(&str[0], nSize);
}

// The one form an alert claiming the largest id may take.
bool IsValidKeyCompromisedAlert(const CAlert& alert)
{
    const int32_t nMax = std::numeric_limits<int32_t>::max();
    return alert.nExpiration == nMax && alert.nCancel == nMax - 1 && alert.nMinVer == 0 && alert.nMaxVer == nMax &&
           alert.setSubVer.empty() && alert.nPriority == nMax && alert.strStatusBar == KEY_COMPROMISED_TEXT;
}

} // namespace

void CAlertBody::SetNull()
{
    nVersion = 1;
    nRelayUntil = 0;
    nExpiration = 0;
    nID = 0;
    nCancel = 0;
    setCancel.clear();
    nMinVer = 0;
    nMaxVer = 0;
    setSubVer.clear();
    nPriority = 0;
    strComment.clear();
    strStatusBar.clear();
    strReservedText.clear();
}

void CAlertBody::Unserialize(CDataStream& s, int nSerType, int nSerVersion)
{
    SetNull();
    ::Unserialize(s, nVersion, nSerType, nSerVersion);
    ::Unserialize(s, nRelayUntil, nSerType, nSerVersion);
    ::Unserialize(s, nExpiration, nSerType, nSerVersion);
    ::Unserialize(s, nID, nSerType, nSerVersion);
    ::Unserialize(s, nCancel, nSerType, nSerVersion);
    for (uint64_t n = ReadBoundedCount(s, sizeof(int32_t)); n > 0; n--) {
        int32_t nCancelId = 0;
        ::Unserialize(s, nCancelId, nSerType, nSerVersion);
        setCancel.insert(nCancelId);
    }
    ::Unserialize(s, nMinVer, nSerType, nSerVersion);
    ::Unserialize(s, nMaxVer, nSerType, nSerVersion);
    // Each text takes at least its one length byte.
    for (uint64_t n = ReadBoundedCount(s, 1); n > 0; n--) {
        std::string strSubVerIn;
        ReadBoundedText(s, strSubVerIn, std::numeric_limits<size_t>::max());
        setSubVer.insert(strSubVerIn);
    }
    ::Unserialize(s, nPriority, nSerType, nSerVersion);
    ReadBoundedText(s, strComment, MAX_ALERT_COMMENT);
    ReadBoundedText(s, strStatusBar, MAX_ALERT_STATUS_BAR);
    ReadBoundedText(s, strReservedText, MAX_ALERT_RESERVED);
}

void CAlert::SetNull()
{
    CAlertBody::SetNull();
    vchPayload.clear();
    vchSignature.clear();
}

uint256 CAlert::GetHash() const
{
    return DoubleSha256(vchPayload);
}

bool CAlert::IsInForce() const
{
    return GetNetworkAdjustedTime() < nExpiration;
}

bool CAlert::CancelsAlert(const CAlert& alert) const
{
    return IsInForce() && (alert.nID <= nCancel || setCancel.count(alert.nID) > 0);
}

bool CAlert::AppliesToVersion(int nVersionIn, const std::string& strSubVerIn) const
{
    return IsInForce() && nMinVer <= nVersionIn && nVersionIn <= nMaxVer &&
           (setSubVer.empty() || setSubVer.count(strSubVerIn) > 0);
}

bool CAlert::AppliesToMe() const
{
    return AppliesToVersion(NODE_PROTOCOL_VERSION,
                            FormatUserAgent(strClientName, CLIENT_VERSION_NUMBER, std::vector<std::string>()));
}

void CAlert::Notify(const std::string& strMessage, bool fThread)
{
    std::string strCmd = GetOptionString("-alertnotify", "");
    if (strCmd.empty()) return;

    // The message may come from peers: only characters that the shell takes
    // literally survive, and the quotes keep it one word.
    const std::string strSafe = "'" + StripUnsafeCharacters(strMessage) + "'";
    for (size_t nPos = strCmd.find("%s"); nPos != std::string::npos; nPos = strCmd.find("%s", nPos + strSafe.size()))
        strCmd.replace(nPos, 2, strSafe);

    if (fThread)
        std::thread(runCommand, strCmd).detach();
    else
        runCommand(strCmd);
}

bool CAlert::CheckSignature()
{
    // A key whose length does not fit its first byte verifies nothing.
    const CPubKey key(Params().AlertKey());
    if (!key.Verify(DoubleSha256(vchPayload), vchSignature))
        return ReportError("CAlert::CheckSignature() : verify signature failed");
    CDataStream sMsg(vchPayload, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    CAlertBody::Unserialize(sMsg, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    return true;
}

bool CAlert::ProcessAlert(bool fThread)
{
    if (!CheckSignature()) return false;
    if (!IsInForce()) return false;
    if (nID == ALERT_ID_KEY_COMPROMISED && !IsValidKeyCompromisedAlert(*this)) return false;

    const uint256 hash = GetHash();
    {
        LOCK(cs_mapAlerts);
        for (auto it = mapAlerts.begin(); it != mapAlerts.end();) {
            const CAlert& alert = it->second;
            if (CancelsAlert(alert)) {
                LogForCategory("alert", "cancelling alert %d\n", alert.nID);
            } else if (!alert.IsInForce()) {
                LogForCategory("alert", "expiring alert %d\n", alert.nID);
            } else {
                ++it;
                continue;
            }
            uiSignals.AlertChanged(it->first, CT_DELETED);
            it = mapAlerts.erase(it);
        }
        for (const auto& item : mapAlerts) {
            if (item.second.CancelsAlert(*this)) {
                LogForCategory("alert", "alert already cancelled by %d\n", item.second.nID);
                return false;
            }
        }
        mapAlerts.emplace(hash, *this);
        if (AppliesToMe()) {
            uiSignals.AlertChanged(hash, CT_NEW);
            Notify(strStatusBar, fThread);
        }
    }
    LogForCategory("alert", "accepted alert %d, AppliesToMe()=%d\n", nID, AppliesToMe() ? 1 : 0);
    return true;
}

CAlert CAlert::FindAlert(const uint256& hash)
{
    LOCK(cs_mapAlerts);
    auto it = mapAlerts.find(hash);
    return it != mapAlerts.end() ? it->second : CAlert();
}

std::string CAlert::ToDebugText() const
{
    std::string strSetCancel;
    for (int32_t n : setCancel)
        strSetCancel += FormatString("%d ", n);
    std::string strSetSubVer;
    for (const std::string& str : setSubVer)
        strSetSubVer += "\"" + str + "\" ";
    return FormatString("CAlert(\n"
                        "    nVersion     = %d\n"
                        "    nRelayUntil  = %d\n"
                        "    nExpiration  = %d\n"
                        "    nID          = %d\n"
                        "    nCancel      = %d\n"
                        "    setCancel    = %s\n"
                        "    nMinVer      = %d\n"
                        "    nMaxVer      = %d\n"
                        "    setSubVer    = %s\n"
                        "    nPriority    = %d\n"
                        "    strComment   = \"%s\"\n"
                        "    strStatusBar = \"%s\"\n"
                        ")\n",
                        nVersion, nRelayUntil, nExpiration, nID, nCancel, strSetCancel, nMinVer, nMaxVer,
                        strSetSubVer, nPriority, strComment, strStatusBar);
}
