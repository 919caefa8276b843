// Masternode commands; stand-ins until the module is built.
#include "rpc/rpcserver.h"
#include "rpc/rpcstandin.h"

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
