// The masternode, budget, sync and spork commands, and their rows in the
// node's command table.
#ifndef KLQ_MASTERNODE_RPCMASTERNODE_H
#define KLQ_MASTERNODE_RPCMASTERNODE_H

#include <univalue.h>

class CRPCCommandTable;

// Appends the rows of these commands; start-up does so before the server
// starts.
void RegisterMasternodeRPCCommands(CRPCCommandTable& table);

// The masternode commands (rpcmasternode.cpp)
UniValue masternode(const UniValue& params, bool fHelp);
UniValue listmasternodes(const UniValue& params, bool fHelp);
UniValue getmasternodecount(const UniValue& params, bool fHelp);
UniValue masternodeconnect(const UniValue& params, bool fHelp);
UniValue masternodecurrent(const UniValue& params, bool fHelp);
UniValue masternodedebug(const UniValue& params, bool fHelp);
UniValue startmasternode(const UniValue& params, bool fHelp);
UniValue createmasternodekey(const UniValue& params, bool fHelp);
UniValue getmasternodeoutputs(const UniValue& params, bool fHelp);
UniValue listmasternodeconf(const UniValue& params, bool fHelp);
UniValue getmasternodestatus(const UniValue& params, bool fHelp);
UniValue getmasternodewinners(const UniValue& params, bool fHelp);
UniValue getmasternodescores(const UniValue& params, bool fHelp);

// The budget and proposal commands (rpcbudget.cpp)
UniValue mnbudget(const UniValue& params, bool fHelp);
UniValue preparebudget(const UniValue& params, bool fHelp);
UniValue submitbudget(const UniValue& params, bool fHelp);
UniValue mnbudgetvote(const UniValue& params, bool fHelp);
UniValue getbudgetvotes(const UniValue& params, bool fHelp);
UniValue getnextsuperblock(const UniValue& params, bool fHelp);
UniValue getbudgetprojection(const UniValue& params, bool fHelp);
UniValue getbudgetinfo(const UniValue& params, bool fHelp);
UniValue mnbudgetrawvote(const UniValue& params, bool fHelp);
UniValue mnfinalbudget(const UniValue& params, bool fHelp);
UniValue checkbudgets(const UniValue& params, bool fHelp);

// The sync and spork commands (rpcmnmisc.cpp)
UniValue mnsync(const UniValue& params, bool fHelp);
UniValue spork(const UniValue& params, bool fHelp);

#endif // KLQ_MASTERNODE_RPCMASTERNODE_H
