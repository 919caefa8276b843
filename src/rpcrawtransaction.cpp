// Raw-transaction and unspent-output commands; stand-ins until the module is built.
#include "rpcserver.h"
#include "rpcstandin.h"

KLQ_RPC_STANDIN(createrawtransaction)
KLQ_RPC_STANDIN(decoderawtransaction)
KLQ_RPC_STANDIN(decodescript)
KLQ_RPC_STANDIN(getrawtransaction)
KLQ_RPC_STANDIN(sendrawtransaction)
KLQ_RPC_STANDIN(signrawtransaction)
KLQ_RPC_STANDIN(listunspent)
