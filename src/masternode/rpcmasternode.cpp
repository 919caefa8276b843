// The masternode commands: the list, counts, winners and scores, the local
// masternode's status, collateral outputs and "masternode.conf", starting
// masternodes, new masternode keys, connections, and the older multiplexer.
#include "masternode/rpcmasternode.h"

#include "chain/main.h"
#include "chain/walletinterface.h"
#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "masternode/activemasternode.h"
#include "masternode/masternode-payments.h"
#include "masternode/masternode-sync.h"
#include "masternode/masternode.h"
#include "masternode/masternodeconfig.h"
#include "masternode/masternodeman.h"
#include "net/activeprotocol.h"
#include "net/net.h"
#include "net/netconnect.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcserver.h"
#include "rpc/rpcutil.h"
#include "script/base58.h"
#include "script/key.h"
#include "util/strformat.h"
#include "util/util.h"
#include "util/utilstrencodings.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

typedef std::vector<std::pair<std::string, std::vector<std::string>>> ResultSections;

// A help text: usage, summary, arguments, result sections and the two
// example lines.
std::string HelpText(const std::string& strUsage, const std::string& strSummary,
                     const std::vector<std::string>& vArgs, const ResultSections& vResults,
                     const std::string& strMethod, const std::string& strExampleArgs)
{
    std::string strHelp = strUsage + "\n\n" + strSummary + "\n";
    if (!vArgs.empty()) {
        strHelp += "\nArguments:\n";
        for (const std::string& strLine : vArgs) strHelp += strLine + "\n";
    }
    for (const auto& section : vResults) {
        strHelp += "\n" + section.first + "\n";
        for (const std::string& strLine : section.second) strHelp += strLine + "\n";
    }
    return strHelp + "\nExamples:\n" + HelpExampleCommandLine(strMethod, strExampleArgs) +
           HelpExampleCurl(strMethod, strExampleArgs);
}

// The state texts of the list commands (the entry's own status text is not
// used).
std::string StateText(int nActiveState)
{
    switch (nActiveState) {
    case CMasternode::ENABLED:
        return "ENABLED";
    case CMasternode::EXPIRED:
        return "EXPIRED";
    case CMasternode::REMOVE:
        return "REMOVE";
    case CMasternode::VIN_SPENT:
        return "VIN_SPENT";
    case CMasternode::POS_ERROR:
        return "POS_ERROR";
    default:
        return "ACTIVE";
    }
}

std::string CollateralAddress(const CMasternode& mn)
{
    return CGorvaneAddress(mn.pubKeyCollateralAddress.GetID()).ToString();
}

// A copy of the live entry of a collateral, taken under the manager's lock.
std::unique_ptr<CMasternode> CopyOfEntry(const CTxIn& vin)
{
    LOCK(masternodeManager.cs);
    const CMasternode* pmn = masternodeManager.Find(vin);
    return pmn ? std::make_unique<CMasternode>(*pmn) : nullptr;
}

// The tip's height, -1 without a tip.
int TipHeight()
{
    LOCK(cs_main);
    return chainActive.Tip() ? chainActive.Tip()->nHeight : -1;
}

bool Contains(const std::string& strText, const std::string& strFilter)
{
    return strText.find(strFilter) != std::string::npos;
}

// The filter of the commands that take it as their only parameter.
std::string OnlyFilter(const UniValue& params)
{
    return params.size() == 1 ? params[0].get_str() : "";
}

// A "blocks" count as the standard text-to-int conversion reads it.
bool ReadBlocksCount(const std::string& strText, int& nBlocks)
{
    try {
        nBlocks = std::stoi(strText);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// The first height of a range that reaches nBlocks below the tip, in 64
// bits; heights below 0 hold no block and are not walked.
int64_t FirstHeight(int64_t nTipHeight, int64_t nBlocks)
{
    return std::max<int64_t>(0, nTipHeight - nBlocks);
}

CWalletInterface& RequireWallet()
{
    CWalletInterface* pwallet = NodeWallet();
    if (pwallet == nullptr) throw MakeRPCError(RPCERR_WALLET, "This command needs the wallet, which is not loaded");
    return *pwallet;
}

// Error -13 while the wallet is encrypted and locked.
void CheckWalletUnlocked()
{
    if (RequireWallet().IsLocked())
        throw MakeRPCError(RPCERR_UNLOCK_NEEDED,
                           "Error: Please enter the wallet passphrase with walletpassphrase first.");
}

void LockWallet()
{
    if (CCollateralWallet* pwallet = CollateralWallet()) pwallet->LockWallet();
}

} // namespace

//
// Information commands.
//

UniValue listmasternodes(const UniValue& params, bool fHelp)
{
    const std::string strFilter = OnlyFilter(params);
    if (fHelp || params.size() > 1)
        throw std::runtime_error(HelpText(
            "listmasternodes ( \"filter\" )", "Get a ranked list of masternodes",
            {"1. \"filter\"    (string, optional) Filter search text. Partial match by txhash, status, or addr."},
            {{"Result:",
              {"[", "  {", "    \"rank\": n,           (numeric) Masternode Rank (or 0 if not enabled)",
               "    \"txhash\": \"hash\",    (string) Collateral transaction hash",
               "    \"outidx\": n,         (numeric) Collateral transaction output index",
               "    \"status\": s,         (string) Status (ENABLED/EXPIRED/REMOVE/etc)",
               "    \"addr\": \"addr\",      (string) Masternode KLQ address",
               "    \"version\": v,        (numeric) Masternode protocol version",
               "    \"lastseen\": ttt,     (numeric) The time in seconds since epoch (Jan 1 1970 GMT) of the last seen",
               "    \"activetime\": ttt,   (numeric) The time in seconds since epoch (Jan 1 1970 GMT) masternode has "
               "been active",
               "    \"lastpaid\": ttt,     (numeric) The time in seconds since epoch (Jan 1 1970 GMT) masternode was "
               "last paid",
               "  }", "  ,...", "]"}}},
            "listmasternodes", ""));

    const int nHeight = TipHeight();
    if (nHeight < 0) return 0;

    const std::vector<std::pair<int, CMasternode>> vRanked = masternodeManager.RankAll(nHeight, 0);
    // The live entries, copied in one hold of the manager's lock; the first
    // of a collateral, as a look-up by input finds it.
    std::map<COutPoint, CMasternode> mapLive;
    {
        LOCK(masternodeManager.cs);
        for (const CMasternode& mn : masternodeManager.vMasternodeEntries) mapLive.emplace(mn.vin.prevout, mn);
    }

    UniValue ret(UniValue::VARR);
    for (const auto& ranked : vRanked) {
        const std::string strTxHash = ranked.second.vin.prevout.hash.ToString();
        const auto itLive = mapLive.find(ranked.second.vin.prevout);
        if (itLive == mapLive.end()) continue;
        const CMasternode* pmn = &itLive->second;
        const std::string strState = StateText(pmn->activeState);
        const std::string strAddress = CollateralAddress(*pmn);
        if (!strFilter.empty() && !Contains(strTxHash, strFilter) && !Contains(strState, strFilter) &&
            !Contains(strAddress, strFilter))
            continue;

        int nPort;
        std::string strHost;
        SplitHostAndPort(pmn->addr.ToString(), nPort, strHost);
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("rank", strState == "ENABLED" ? ranked.first : 0);
        obj.pushKV("network", GetNetworkName(CNetAddr(strHost, false).GetNetwork()));
        obj.pushKV("txhash", strTxHash);
        obj.pushKV("outidx", static_cast<int64_t>(ranked.second.vin.prevout.n));
        obj.pushKV("status", strState);
        obj.pushKV("addr", strAddress);
        obj.pushKV("version", pmn->protocolVersion);
        obj.pushKV("lastseen", pmn->lastPing.sigTime);
        obj.pushKV("activetime", pmn->lastPing.sigTime - pmn->sigTime);
        obj.pushKV("lastpaid", pmn->GetLastPaid());
        ret.push_back(obj);
    }
    return ret;
}

UniValue getmasternodecount(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error(HelpText("getmasternodecount", "Get masternode count values", {},
                                          {{"Result:",
                                            {"{", "  \"total\": n,        (numeric) Total masternodes",
                                             "  \"stable\": n,       (numeric) Stable count",
                                             "  \"enabled\": n,      (numeric) Enabled masternodes",
                                             "  \"inqueue\": n       (numeric) Masternodes in queue", "}"}}},
                                          "getmasternodecount", ""));

    int nInQueue = 0;
    const int nHeight = TipHeight();
    if (nHeight >= 0) masternodeManager.SelectNextPayee(nHeight, true, nInQueue);
    int nIPv4 = 0, nIPv6 = 0, nOnion = 0;
    masternodeManager.CountByNetwork(GetActiveProtocolVersion(), nIPv4, nIPv6, nOnion);

    UniValue obj(UniValue::VOBJ);
    obj.pushKV("total", masternodeManager.size());
    obj.pushKV("stable", masternodeManager.CountMature());
    obj.pushKV("enabled", masternodeManager.CountActive(-1));
    obj.pushKV("inqueue", nInQueue);
    obj.pushKV("ipv4", nIPv4);
    obj.pushKV("ipv6", nIPv6);
    obj.pushKV("onion", nOnion);
    return obj;
}

UniValue masternodecurrent(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error(HelpText(
            "masternodecurrent", "Get current masternode winner", {},
            {{"Result:",
              {"{", "  \"protocol\": xxxx,        (numeric) Protocol version",
               "  \"txhash\": \"xxxx\",      (string) Collateral transaction hash",
               "  \"pubkey\": \"xxxx\",      (string) MN Public key",
               "  \"lastseen\": xxx,       (numeric) Time since epoch of last seen",
               "  \"activeseconds\": xxx,  (numeric) Seconds MN has been active", "}"}}},
            "masternodecurrent", ""));

    std::unique_ptr<CMasternode> pWinner;
    {
        LOCK(masternodeManager.cs);
        const CMasternode* pmn = masternodeManager.GetTopScoringMasternode(1, 0, 0);
        if (pmn) pWinner = std::make_unique<CMasternode>(*pmn);
    }
    if (!pWinner) throw std::runtime_error("unknown");

    const bool fNoPing = pWinner->lastPing == CMasternodePing();
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("protocol", pWinner->protocolVersion);
    obj.pushKV("txhash", pWinner->vin.prevout.hash.ToString());
    obj.pushKV("pubkey", CollateralAddress(*pWinner));
    obj.pushKV("lastseen", fNoPing ? pWinner->sigTime : pWinner->lastPing.sigTime);
    obj.pushKV("activeseconds", fNoPing ? int64_t(0) : pWinner->lastPing.sigTime - pWinner->sigTime);
    return obj;
}

UniValue masternodedebug(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error(HelpText("masternodedebug", "Print masternode status", {},
                                          {{"Result:", {"\"status\"     (string) Masternode status message"}}},
                                          "masternodedebug", ""));

    int nStatus;
    {
        LOCK(activeMasternode.cs);
        nStatus = activeMasternode.status;
    }
    if (nStatus != LOCAL_MN_INITIAL || !masternodeSync.IsSynced()) return activeMasternode.GetStatus();

    CTxIn vin;
    CPubKey pubKey;
    CKey key;
    if (!activeMasternode.GetMasterNodeVin(vin, pubKey, key))
        throw std::runtime_error(
            "Missing masternode input, please look at the documentation for instructions on masternode creation\n");
    return activeMasternode.GetStatus();
}

UniValue getmasternodestatus(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error(HelpText(
            "getmasternodestatus", "Print masternode status", {},
            {{"Result:",
              {"{", "  \"txhash\": \"xxxx\",      (string) Collateral transaction hash",
               "  \"outputidx\": n,        (numeric) Collateral transaction output index number",
               "  \"netaddr\": \"xxxx\",     (string) Masternode network address",
               "  \"addr\": \"xxxx\",        (string) KLQ address for masternode payments",
               "  \"status\": \"xxxx\",      (string) Masternode status",
               "  \"message\": \"xxxx\"      (string) Masternode status message", "}"}}},
            "getmasternodestatus", ""));

    if (!fRunMasternode) throw std::runtime_error("This is not a masternode");

    CTxIn vin;
    CService service;
    int nStatus;
    {
        LOCK(activeMasternode.cs);
        vin = activeMasternode.vin;
        service = activeMasternode.service;
        nStatus = activeMasternode.status;
    }
    const std::unique_ptr<CMasternode> pmn = CopyOfEntry(vin);
    if (!pmn)
        throw std::runtime_error("Masternode not found in the list of available masternodes. Current status: " +
                                 activeMasternode.GetStatus());

    UniValue obj(UniValue::VOBJ);
    obj.pushKV("txhash", vin.prevout.hash.ToString());
    obj.pushKV("outputidx", static_cast<int64_t>(vin.prevout.n));
    obj.pushKV("netaddr", service.ToString());
    obj.pushKV("addr", CollateralAddress(*pmn));
    obj.pushKV("status", nStatus);
    obj.pushKV("message", activeMasternode.GetStatus());
    return obj;
}

UniValue getmasternodeoutputs(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error(HelpText("getmasternodeoutputs", "Print all masternode transaction outputs", {},
                                          {{"Result:",
                                            {"[", "  {", "    \"txhash\": \"xxxx\",    (string) output transaction hash",
                                             "    \"outputidx\": n       (numeric) output index number", "  }",
                                             "  ,...", "]"}}},
                                          "getmasternodeoutputs", ""));

    CWalletInterface& wallet = RequireWallet();
    std::vector<CCollateralOutput> vOutputs;
    {
        LOCK2(cs_main, wallet.WalletLock());
        vOutputs = activeMasternode.GetCollateralOutputs();
    }
    UniValue ret(UniValue::VARR);
    for (const CCollateralOutput& out : vOutputs) {
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("txhash", out.outpoint.hash.ToString());
        obj.pushKV("outputidx", static_cast<int64_t>(out.outpoint.n));
        ret.push_back(obj);
    }
    return ret;
}

UniValue listmasternodeconf(const UniValue& params, bool fHelp)
{
    const std::string strFilter = OnlyFilter(params);
    if (fHelp || params.size() > 1)
        throw std::runtime_error(HelpText(
            "listmasternodeconf ( \"filter\" )", "Print masternode.conf in JSON format",
            {"1. \"filter\"    (string, optional) Filter search text. Partial match on alias, address, txHash, or "
             "status."},
            {{"Result:",
              {"[", "  {", "    \"alias\": \"xxxx\",        (string) masternode alias",
               "    \"address\": \"xxxx\",      (string) masternode IP address",
               "    \"privateKey\": \"xxxx\",   (string) masternode private key",
               "    \"txHash\": \"xxxx\",       (string) transaction hash",
               "    \"outputIndex\": n,       (numeric) transaction output index",
               "    \"status\": \"xxxx\"        (string) masternode status", "  }", "  ,...", "]"}}},
            "listmasternodeconf", ""));

    UniValue ret(UniValue::VARR);
    for (const CMasternodeConfEntry& entry : masternodeConfFile.vecEntries) {
        int nIndex;
        if (!entry.castOutputIndex(nIndex)) continue;
        const CTxIn vin(uint256(entry.strTxHash), static_cast<uint32_t>(nIndex));
        const std::unique_ptr<CMasternode> pmn = CopyOfEntry(vin);
        const std::string strState = pmn ? StateText(pmn->activeState) : "MISSING";
        if (!strFilter.empty() && !Contains(entry.strAlias, strFilter) && !Contains(entry.strIp, strFilter) &&
            !Contains(entry.strTxHash, strFilter) && !Contains(strState, strFilter))
            continue;

        UniValue obj(UniValue::VOBJ);
        obj.pushKV("alias", entry.strAlias);
        obj.pushKV("address", entry.strIp);
        // The key stays in the file: an RPC caller never sees it.
        obj.pushKV("privateKey", "***");
        obj.pushKV("txHash", entry.strTxHash);
        obj.pushKV("outputIndex", entry.strOutputIndex);
        obj.pushKV("status", strState);
        ret.push_back(obj);
    }
    return ret;
}

// One payee object of a payment text piece: "address:votes".
static UniValue PayeeObject(const std::string& strPiece)
{
    const size_t nColon = strPiece.find(':');
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("address", strPiece.substr(0, nColon));
    obj.pushKV("nVotes", ParseIntLoose(nColon == std::string::npos ? strPiece : strPiece.substr(nColon + 1)));
    return obj;
}

UniValue getmasternodewinners(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() > 3)
        throw std::runtime_error(HelpText(
            "getmasternodewinners ( blocks \"filter\" )", "Print the masternode winners for the last n blocks",
            {"1. blocks      (numeric, optional) Number of previous blocks to show (default: 10)",
             "2. filter      (string, optional) Search filter matching MN address"},
            {{"Result (single winner):",
              {"[", "  {", "    \"nHeight\": n,           (numeric) block height", "    \"winner\": {",
               "      \"address\": \"xxxx\",    (string) KLQ MN Address",
               "      \"nVotes\": n,          (numeric) Number of votes for winner", "    }", "  }", "  ,...", "]"}},
             {"Result (multiple winners):",
              {"[", "  {", "    \"nHeight\": n,           (numeric) block height", "    \"winner\": [", "      {",
               "        \"address\": \"xxxx\",  (string) KLQ MN Address",
               "        \"nVotes\": n,        (numeric) Number of votes for winner", "      }", "      ,...",
               "    ]", "  }", "  ,...", "]"}}},
            "getmasternodewinners", ""));

    const int nHeight = TipHeight();
    if (nHeight < 0) return 0;

    int64_t nBlocks = 10;
    std::string strFilter;
    if (params.size() >= 1) nBlocks = ParseIntLoose(params[0].get_str());
    if (params.size() == 2) strFilter = params[1].get_str();

    UniValue ret(UniValue::VARR);
    for (int64_t i = FirstHeight(nHeight, nBlocks); i <= int64_t(nHeight) + 19; i++) {
        const std::string strPayment = GetRequiredPaymentsString(static_cast<int>(i));
        if (!strFilter.empty() && !Contains(strPayment, strFilter)) continue;

        UniValue obj(UniValue::VOBJ);
        obj.pushKV("nHeight", i);
        if (Contains(strPayment, ",")) {
            UniValue winners(UniValue::VARR);
            size_t nStart = 0;
            while (nStart <= strPayment.size()) {
                const size_t nEnd = std::min(strPayment.find(',', nStart), strPayment.size());
                std::string strPiece = strPayment.substr(nStart, nEnd - nStart);
                strPiece.erase(0, strPiece.find_first_not_of(' '));
                if (!strPiece.empty()) winners.push_back(PayeeObject(strPiece));
                nStart = nEnd + 1;
            }
            obj.pushKV("winner", winners);
        } else if (!Contains(strPayment, "Unknown")) {
            obj.pushKV("winner", PayeeObject(strPayment));
        } else {
            UniValue winner(UniValue::VOBJ);
            winner.pushKV("address", strPayment);
            winner.pushKV("nVotes", 0);
            obj.pushKV("winner", winner);
        }
        ret.push_back(obj);
    }
    return ret;
}

UniValue getmasternodescores(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() > 1)
        throw std::runtime_error(HelpText(
            "getmasternodescores ( blocks )", "Print list of winning masternode by score",
            {"1. blocks      (numeric, optional) Show the last n blocks (default 10)"},
            {{"Result:", {"{", "  xxxx: \"xxxx\"   (numeric : string) Block height : Masternode hash", "  ,...", "}"}}},
            "getmasternodescores", ""));

    int nBlocks = 10;
    if (params.size() == 1 && !ReadBlocksCount(params[0].get_str(), nBlocks))
        throw std::runtime_error("Exception on param 2");

    std::vector<CMasternode> vEntries;
    {
        LOCK(masternodeManager.cs);
        masternodeManager.Check();
        vEntries = masternodeManager.vMasternodeEntries;
    }

    UniValue obj(UniValue::VOBJ);
    int64_t nTip = TipHeight();
    // Without a tip there is no block to score against.
    if (nTip < 0) return obj;
    for (int64_t h = FirstHeight(nTip, nBlocks); h <= nTip + 19; h++, nTip = TipHeight()) {
        const CMasternode* pBest = nullptr;
        uint256 nHighScore = 0;
        for (const CMasternode& mn : vEntries) {
            const uint256 nScore = mn.CalculateScore(1, h - 100);
            if (nScore > nHighScore) {
                nHighScore = nScore;
                pBest = &mn;
            }
        }
        if (pBest) obj.pushKV(FormatString("%d", h), pBest->vin.prevout.hash.ToString());
    }
    return obj;
}

//
// Control commands.
//

UniValue startmasternode(const UniValue& params, bool fHelp)
{
    static const std::map<std::string, std::string> mapOldNames = {
        {"start", "local"},       {"start-alias", "alias"},     {"start-all", "all"},
        {"start-many", "many"},   {"start-missing", "missing"}, {"start-disabled", "disabled"}};
    std::string strSet;
    if (params.size() >= 1) {
        strSet = params[0].get_str();
        const auto it = mapOldNames.find(strSet);
        if (it != mapOldNames.end()) strSet = it->second;
    }
    const bool fTwoParamSet =
        strSet == "local" || strSet == "all" || strSet == "many" || strSet == "missing" || strSet == "disabled";
    if (fHelp || params.size() == 0 ||
        !((params.size() == 2 && fTwoParamSet) || (params.size() == 3 && strSet == "alias")))
        throw std::runtime_error(HelpText(
            "startmasternode \"local|all|many|missing|disabled|alias\" lockwallet ( \"alias\" )",
            "Attempts to start one or more masternode(s)",
            {"1. set         (string, required) Specify which set of masternode(s) to start.",
             "2. lockwallet  (boolean, required) Lock wallet after completion.",
             "3. alias       (string) Masternode alias. Required if using 'alias' as the set."},
            {{"Result: (for 'local' set):", {"\"status\"     (string) Masternode status message"}},
             {"Result: (for other sets):",
              {"{", "  \"overall\": \"xxxx\",     (string) Overall status message", "  \"detail\": [", "    {",
               "      \"node\": \"xxxx\",    (string) Node name or alias",
               "      \"result\": \"xxxx\",  (string) 'success' or 'failed'",
               "      \"error\": \"xxxx\"    (string) Error message, if failed", "    }", "    ,...", "  ]",
               "}"}}},
            "startmasternode", "\"alias\" \"0\" \"my_mn\""));

    const bool fLockAfter = params[1].get_str() == "true";

    if (strSet == "local") {
        if (!fRunMasternode) throw std::runtime_error("you must set masternode=1 in the configuration\n");
        CheckWalletUnlocked();
        {
            // One step of the state machine at a time, here or on the
            // maintenance thread.
            LOCK(activeMasternode.cs_manage);
            bool fStarted;
            {
                LOCK(activeMasternode.cs);
                fStarted = activeMasternode.status == LOCAL_MN_STARTED;
                if (!fStarted) activeMasternode.status = LOCAL_MN_INITIAL;
            }
            if (!fStarted) {
                activeMasternode.ManageStatus();
                if (fLockAfter) LockWallet();
            }
        }
        return activeMasternode.GetStatus();
    }

    int nSuccessful = 0;
    int nFailed = 0;
    UniValue detail(UniValue::VARR);
    const auto addResult = [&](const std::string& strAlias, bool fSuccess, const std::string& strError,
                               const char* pszSuccess) {
        UniValue status(UniValue::VOBJ);
        status.pushKV("alias", strAlias);
        status.pushKV("result", fSuccess ? pszSuccess : "failed");
        status.pushKV("error", fSuccess ? "" : strError);
        detail.push_back(status);
        (fSuccess ? nSuccessful : nFailed)++;
    };

    if (strSet == "alias") {
        const std::string strAlias = params[2].get_str();
        CheckWalletUnlocked();
        const auto it = std::find_if(masternodeConfFile.vecEntries.begin(), masternodeConfFile.vecEntries.end(),
                                     [&](const CMasternodeConfEntry& entry) { return entry.strAlias == strAlias; });
        if (it == masternodeConfFile.vecEntries.end()) {
            addResult(strAlias, false, "could not find alias in config. Verify with list-conf.", "successful");
        } else {
            std::string strError;
            const bool fSuccess = activeMasternode.Register(it->strIp, it->strPrivKey, it->strTxHash,
                                                            it->strOutputIndex, strError);
            addResult(strAlias, fSuccess, strError, "successful");
        }
    } else {
        CheckWalletUnlocked();
        const int nStage = masternodeSync.RequestedMasternodeAssets;
        if ((strSet == "missing" || strSet == "disabled") &&
            (nStage < SYNC_STAGE_WINNERS || nStage == SYNC_STAGE_FAILED))
            throw std::runtime_error("You can't use this command until masternode list is synced\n");
        for (const CMasternodeConfEntry& entry : masternodeConfFile.vecEntries) {
            int nIndex;
            if (!entry.castOutputIndex(nIndex)) continue;
            const std::unique_ptr<CMasternode> pmn =
                CopyOfEntry(CTxIn(uint256(entry.strTxHash), static_cast<uint32_t>(nIndex)));
            if (pmn && (strSet == "missing" || (strSet == "disabled" && pmn->activeState == CMasternode::ENABLED)))
                continue;
            std::string strError;
            const bool fSuccess =
                activeMasternode.Register(entry.strIp, entry.strPrivKey, entry.strTxHash, entry.strOutputIndex, strError);
            addResult(entry.strAlias, fSuccess, strError, "success");
        }
    }
    if (fLockAfter) LockWallet();

    UniValue ret(UniValue::VOBJ);
    ret.pushKV("overall", FormatString("Successfully started %d masternodes, failed to start %d, total %d",
                                       nSuccessful, nFailed, nSuccessful + nFailed));
    ret.pushKV("detail", detail);
    return ret;
}

UniValue createmasternodekey(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error(HelpText("createmasternodekey", "Create a new masternode private key", {},
                                          {{"Result:", {"\"key\"    (string) Masternode private key"}}},
                                          "createmasternodekey", ""));

    CKey key;
    key.GenerateNew(false);
    const SecureString strKey = CGorvaneSecret(key).ToString();
    return std::string(strKey.begin(), strKey.end());
}

UniValue masternodeconnect(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(HelpText("masternodeconnect \"address\"",
                                          "Attempts to connect to specified masternode address",
                                          {"1. \"address\"     (string, required) IP or net address to connect to"},
                                          {}, "masternodeconnect", "\"192.168.0.6:62311\""));

    // Numeric only; an address without a port gets the network's.
    const CService service(params[0].get_str(), Params().GetDefaultPort(), false);
    CNode* pnode = ConnectToPeer(CAddress(service, NODE_NETWORK), nullptr);
    if (pnode == nullptr) throw std::runtime_error("error connecting\n");
    pnode->Release();
    return NullUniValue;
}

//
// The older multiplexer.
//

UniValue masternode(const UniValue& params, bool fHelp)
{
    typedef UniValue (*Handler)(const UniValue&, bool);
    static const std::map<std::string, Handler> mapSubCommands = {
        {"list", &listmasternodes},         {"connect", &masternodeconnect},  {"count", &getmasternodecount},
        {"current", &masternodecurrent},    {"debug", &masternodedebug},      {"start", &startmasternode},
        {"start-alias", &startmasternode},  {"start-many", &startmasternode}, {"start-all", &startmasternode},
        {"start-missing", &startmasternode}, {"start-disabled", &startmasternode},
        {"genkey", &createmasternodekey},   {"list-conf", &listmasternodeconf}, {"outputs", &getmasternodeoutputs},
        {"status", &getmasternodestatus},   {"winners", &getmasternodewinners}, {"calcscore", &getmasternodescores},
        {"enforce", nullptr}};

    const std::string strCommand = params.size() >= 1 ? params[0].get_str() : "";
    const auto it = mapSubCommands.find(strCommand);
    if (fHelp || it == mapSubCommands.end())
        throw std::runtime_error(
            "masternode \"command\"...\n"
            "\n"
            "Set of commands to execute masternode related actions\n"
            "This command is deprecated, please see individual command documentation for future reference\n"
            "\n"
            "\n"
            "Arguments:\n"
            "1. \"command\"        (string or set of strings, required) The command to execute\n"
            "\n"
            "Available commands:\n"
            "  count        - Print count information of all known masternodes\n"
            "  current      - Print info on current masternode winner\n"
            "  debug        - Print masternode status\n"
            "  genkey       - Generate new masternodeprivkey\n"
            "  outputs      - Print masternode compatible outputs\n"
            "  start        - Start masternode configured in KLQCOIN.conf\n"
            "  start-alias  - Start single masternode by assigned alias configured in masternode.conf\n"
            "  start-<mode> - Start masternodes configured in masternode.conf (<mode>: 'all', 'missing', "
            "'disabled')\n"
            "  status       - Print masternode status information\n"
            "  list         - Print list of all known masternodes (see listmasternodes for more info)\n"
            "  list-conf    - Print masternode.conf in JSON format\n"
            "  winners      - Print list of masternode winners\n");

    if (it->second == nullptr) return NullUniValue;
    if (it->second == &startmasternode) return startmasternode(params, false);
    UniValue newParams(UniValue::VARR);
    for (size_t i = 1; i < params.size(); i++) newParams.push_back(params[i]);
    return it->second(newParams, false);
}

// Category, name, handler, safe mode, thread-safe, wallet.
static const CRPCCommandEntry vMasternodeCommandEntries[] = {
    {"KLQCOIN", "masternode", &masternode, true, true, false},
    {"KLQCOIN", "listmasternodes", &listmasternodes, true, true, false},
    {"KLQCOIN", "getmasternodecount", &getmasternodecount, true, true, false},
    {"KLQCOIN", "masternodeconnect", &masternodeconnect, true, true, false},
    {"KLQCOIN", "masternodecurrent", &masternodecurrent, true, true, false},
    {"KLQCOIN", "masternodedebug", &masternodedebug, true, true, false},
    {"KLQCOIN", "startmasternode", &startmasternode, true, true, false},
    {"KLQCOIN", "createmasternodekey", &createmasternodekey, true, true, false},
    {"KLQCOIN", "getmasternodeoutputs", &getmasternodeoutputs, true, true, false},
    {"KLQCOIN", "listmasternodeconf", &listmasternodeconf, true, true, false},
    {"KLQCOIN", "getmasternodestatus", &getmasternodestatus, true, true, false},
    {"KLQCOIN", "getmasternodewinners", &getmasternodewinners, true, true, false},
    {"KLQCOIN", "getmasternodescores", &getmasternodescores, true, true, false},
    {"KLQCOIN", "mnbudget", &mnbudget, true, true, false},
    {"KLQCOIN", "preparebudget", &preparebudget, true, true, false},
    {"KLQCOIN", "submitbudget", &submitbudget, true, true, false},
    {"KLQCOIN", "mnbudgetvote", &mnbudgetvote, true, true, false},
    {"KLQCOIN", "getbudgetvotes", &getbudgetvotes, true, true, false},
    {"KLQCOIN", "getnextsuperblock", &getnextsuperblock, true, true, false},
    {"KLQCOIN", "getbudgetprojection", &getbudgetprojection, true, true, false},
    {"KLQCOIN", "getbudgetinfo", &getbudgetinfo, true, true, false},
    {"KLQCOIN", "mnbudgetrawvote", &mnbudgetrawvote, true, true, false},
    {"KLQCOIN", "mnfinalbudget", &mnfinalbudget, true, true, false},
    {"KLQCOIN", "checkbudgets", &checkbudgets, true, true, false},
    {"KLQCOIN", "mnsync", &mnsync, true, true, false},
    {"KLQCOIN", "spork", &spork, true, true, false},
};

void RegisterMasternodeRPCCommands(CRPCCommandTable& table)
{
    table.AppendCommands(std::begin(vMasternodeCommandEntries), std::end(vMasternodeCommandEntries));
}
