// Node information and utility commands; stand-ins until the module is built.
#include "rpcserver.h"
#include "rpcstandin.h"

KLQ_RPC_STANDIN(getinfo)
KLQ_RPC_STANDIN(getstakingstatus)
KLQ_RPC_STANDIN(mnsync)
KLQ_RPC_STANDIN(spork)
KLQ_RPC_STANDIN(validateaddress)
KLQ_RPC_STANDIN(createmultisig)
KLQ_RPC_STANDIN(verifymessage)
KLQ_RPC_STANDIN(setmocktime)
