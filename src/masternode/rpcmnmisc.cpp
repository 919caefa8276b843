// The masternode-data sync command ("mnsync") and the spork command.
#include "masternode/masternode-sync.h"
#include "masternode/rpcmasternode.h"
#include "masternode/spork.h"
#include "rpc/rpcserver.h"
#include "rpc/rpcutil.h"

#include <stdexcept>
#include <string>

UniValue mnsync(const UniValue& params, bool fHelp)
{
    std::string strMode;
    if (params.size() == 1)
        strMode = params[0].get_str();

    if (fHelp || params.size() != 1 || (strMode != "status" && strMode != "reset"))
        throw std::runtime_error("mnsync \"status|reset\"\n"
                                 "\nReturns the state of the masternode-data synchronisation, or starts it again.\n"
                                 "\nArguments:\n"
                                 "1. \"mode\"   (string, required) \"status\" for the counters, \"reset\" to start over\n"
                                 "\nExamples:\n" +
                                 HelpExampleCommandLine("mnsync", "\"status\"") +
                                 HelpExampleCurl("mnsync", "\"status\""));

    if (strMode == "reset") {
        masternodeSync.Reset();
        return "success";
    }

    UniValue obj(UniValue::VOBJ);
    obj.pushKV("IsBlockchainSynced", masternodeSync.IsBlockchainSynced());
    LOCK(masternodeSync.cs_sync);
    obj.pushKV("lastMasternodeList", masternodeSync.lastMasternodeList);
    obj.pushKV("lastMasternodeWinner", masternodeSync.lastMasternodeWinner);
    obj.pushKV("lastBudgetItem", masternodeSync.lastBudgetItem);
    obj.pushKV("lastFailure", masternodeSync.lastFailure);
    obj.pushKV("nCountFailures", masternodeSync.nCountFailures);
    obj.pushKV("sumMasternodeList", masternodeSync.sumMasternodeList);
    obj.pushKV("sumMasternodeWinner", masternodeSync.sumMasternodeWinner);
    obj.pushKV("sumBudgetItemProp", masternodeSync.sumBudgetItemProp);
    obj.pushKV("sumBudgetItemFin", masternodeSync.sumBudgetItemFin);
    obj.pushKV("countMasternodeList", masternodeSync.countMasternodeList);
    obj.pushKV("countMasternodeWinner", masternodeSync.countMasternodeWinner);
    obj.pushKV("countBudgetItemProp", masternodeSync.countBudgetItemProp);
    obj.pushKV("countBudgetItemFin", masternodeSync.countBudgetItemFin);
    obj.pushKV("RequestedMasternodeAssets", masternodeSync.RequestedMasternodeAssets.load());
    obj.pushKV("RequestedMasternodeAttempt", masternodeSync.RequestedMasternodeAttempt);
    return obj;
}

// The sporks with a name, in id order, each with its value or whether it is on.
static UniValue SporkTable(bool fActive)
{
    UniValue ret(UniValue::VOBJ);
    for (int nSporkID = SPORK_2_VELORTX; nSporkID <= SPORK_16_MN_WINNER_MINIMUM_AGE; nSporkID++) {
        const std::string strName = sporkManager.SporkNameFromId(nSporkID);
        if (strName == "Unknown") continue;
        if (fActive)
            ret.pushKV(strName, IsSporkOn(nSporkID));
        else
            ret.pushKV(strName, ReadSporkValue(nSporkID));
    }
    return ret;
}

UniValue spork(const UniValue& params, bool)
{
    // Decided by the parameters alone: the help listing calls it with none.
    if (params.size() == 1 && params[0].get_str() == "show")
        return SporkTable(false);
    if (params.size() == 1 && params[0].get_str() == "active")
        return SporkTable(true);

    if (params.size() == 2) {
        const int nSporkID = sporkManager.SporkIdFromName(params[0].get_str());
        if (nSporkID == -1)
            return "Invalid spork name";
        const int64_t nValue = params[1].get_int();
        return sporkManager.UpdateSpork(nSporkID, nValue) ? "success" : "failure";
    }

    throw std::runtime_error("spork <name> [<value>]\n"
                             "<name> is the corresponding spork name, or 'show' to show all current spork settings, "
                             "active to show which sporks are active"
                             "<value> is a epoch datetime to enable or disable spork" +
                             PassphraseHelpText());
}
