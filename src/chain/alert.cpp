// The stored alerts, their version test and the "-alertnotify" command.
#include "chain/alert.h"

#include "util/clientversion.h"
#include "util/hash.h"
#include "util/logging.h"
#include "net/net.h"
#include "net/protocol.h"
#include "net/timedata.h"
#include "util/util.h"
#include "util/utilstrencodings.h"

#include <thread>
#include <vector>

std::map<uint256, CAlert> mapAlerts;
CLockableSection cs_mapAlerts;

uint256 CAlert::GetHash() const
{
    return DoubleSha256(vchPayload);
}

bool CAlert::IsInForce() const
{
    return GetNetworkAdjustedTime() < nExpiration;
}

bool CAlert::AppliesToVersion(int nVersion, const std::string& strSubVerIn) const
{
    return IsInForce() && nMinVer <= nVersion && nVersion <= nMaxVer &&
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

bool CAlert::RelayTo(CNode* pnode) const
{
    if (!IsInForce()) return false;
    if (pnode->nVersion == 0) return false;
    // Offered once per peer, whether or not it is sent.
    if (!pnode->setAlertsKnown.insert(GetHash()).second) return false;
    if (AppliesToVersion(pnode->nVersion, pnode->strSubVer) || AppliesToMe() ||
        GetNetworkAdjustedTime() < nRelayUntil) {
        pnode->QueueMessage("alert", *this);
        return true;
    }
    return false;
}

bool CAlert::ProcessAlert(bool)
{
    // Without the signature check no received alert can be trusted.
    return false;
}
