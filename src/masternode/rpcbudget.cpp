// Budget and proposal commands; stand-ins until the module is built.
#include "masternode/rpcmasternode.h"
#include "rpc/rpcserver.h"
#include "rpc/rpcstandin.h"

KLQ_RPC_STANDIN(mnbudget)
KLQ_RPC_STANDIN(preparebudget)
KLQ_RPC_STANDIN(submitbudget)
KLQ_RPC_STANDIN(mnbudgetvote)
KLQ_RPC_STANDIN(getbudgetvotes)
KLQ_RPC_STANDIN(getnextsuperblock)
KLQ_RPC_STANDIN(getbudgetprojection)
KLQ_RPC_STANDIN(getbudgetinfo)
KLQ_RPC_STANDIN(mnbudgetrawvote)
KLQ_RPC_STANDIN(mnfinalbudget)
KLQ_RPC_STANDIN(checkbudgets)
