// Chain, memory-pool and chain-repair commands; stand-ins until the module is built.
#include "rpcserver.h"
#include "rpcstandin.h"

KLQ_RPC_STANDIN(getblockchaininfo)
KLQ_RPC_STANDIN(getbestblockhash)
KLQ_RPC_STANDIN(getblockcount)
KLQ_RPC_STANDIN(getblock)
KLQ_RPC_STANDIN(getblockhash)
KLQ_RPC_STANDIN(getblockheader)
KLQ_RPC_STANDIN(getchaintips)
KLQ_RPC_STANDIN(getdifficulty)
KLQ_RPC_STANDIN(getfeeinfo)
KLQ_RPC_STANDIN(getmempoolinfo)
KLQ_RPC_STANDIN(getrawmempool)
KLQ_RPC_STANDIN(gettxout)
KLQ_RPC_STANDIN(gettxoutsetinfo)
KLQ_RPC_STANDIN(invalidateblock)
KLQ_RPC_STANDIN(reconsiderblock)
KLQ_RPC_STANDIN(verifychain)
