// Masternode commands; stand-ins until the module is built.
#include "masternode/rpcmasternode.h"

#include "rpc/rpcserver.h"
#include "rpc/rpcstandin.h"

#include <iterator>

KLQ_RPC_STANDIN(masternode)
KLQ_RPC_STANDIN(listmasternodes)
KLQ_RPC_STANDIN(getmasternodecount)
KLQ_RPC_STANDIN(masternodeconnect)
KLQ_RPC_STANDIN(masternodecurrent)
KLQ_RPC_STANDIN(masternodedebug)
KLQ_RPC_STANDIN(startmasternode)
KLQ_RPC_STANDIN(createmasternodekey)
KLQ_RPC_STANDIN(getmasternodeoutputs)
KLQ_RPC_STANDIN(listmasternodeconf)
KLQ_RPC_STANDIN(getmasternodestatus)
KLQ_RPC_STANDIN(getmasternodewinners)
KLQ_RPC_STANDIN(getmasternodescores)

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
