// Key import and export commands; stand-ins until the module is built.
#include "rpc/rpcserver.h"
#include "rpc/rpcstandin.h"
#include "wallet/rpcwallet.h"

KLQ_RPC_STANDIN(dumpprivkey)
KLQ_RPC_STANDIN(dumpwallet)
KLQ_RPC_STANDIN(importprivkey)
KLQ_RPC_STANDIN(importwallet)
KLQ_RPC_STANDIN(importaddress)
KLQ_RPC_STANDIN(bip38encrypt)
KLQ_RPC_STANDIN(bip38decrypt)
