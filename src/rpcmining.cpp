// Mining, generation and fee-estimate commands; stand-ins until the module is built.
#include "rpcserver.h"
#include "rpcstandin.h"

KLQ_RPC_STANDIN(getblocktemplate)
KLQ_RPC_STANDIN(submitblock)
KLQ_RPC_STANDIN(getmininginfo)
KLQ_RPC_STANDIN(getnetworkhashps)
KLQ_RPC_STANDIN(prioritisetransaction)
KLQ_RPC_STANDIN(getgenerate)
KLQ_RPC_STANDIN(gethashespersec)
KLQ_RPC_STANDIN(setgenerate)
KLQ_RPC_STANDIN(estimatefee)
KLQ_RPC_STANDIN(estimatepriority)
