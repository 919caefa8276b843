// Peer, connection and ban commands; stand-ins until the module is built.
#include "rpcserver.h"
#include "rpcstandin.h"

KLQ_RPC_STANDIN(getnetworkinfo)
KLQ_RPC_STANDIN(addnode)
KLQ_RPC_STANDIN(disconnectnode)
KLQ_RPC_STANDIN(getaddednodeinfo)
KLQ_RPC_STANDIN(getconnectioncount)
KLQ_RPC_STANDIN(getnettotals)
KLQ_RPC_STANDIN(getpeerinfo)
KLQ_RPC_STANDIN(ping)
KLQ_RPC_STANDIN(setban)
KLQ_RPC_STANDIN(listbanned)
KLQ_RPC_STANDIN(clearbanned)
