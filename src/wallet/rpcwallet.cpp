// Wallet commands; stand-ins until the module is built.
#include "rpc/rpcserver.h"
#include "rpc/rpcstandin.h"

// The wallet of this build keeps no keys and has no encryption, so it is
// never locked and needs no passphrase.
void RequireUnlockedWallet() {}

std::string PassphraseHelpText()
{
    return "";
}

KLQ_RPC_STANDIN(reservebalance)
KLQ_RPC_STANDIN(addmultisigaddress)
KLQ_RPC_STANDIN(autocombinerewards)
KLQ_RPC_STANDIN(backupwallet)
KLQ_RPC_STANDIN(encryptwallet)
KLQ_RPC_STANDIN(getaccountaddress)
KLQ_RPC_STANDIN(getaccount)
KLQ_RPC_STANDIN(getaddressesbyaccount)
KLQ_RPC_STANDIN(getbalance)
KLQ_RPC_STANDIN(getnewaddress)
KLQ_RPC_STANDIN(getrawchangeaddress)
KLQ_RPC_STANDIN(getreceivedbyaccount)
KLQ_RPC_STANDIN(getreceivedbyaddress)
KLQ_RPC_STANDIN(getstakesplitthreshold)
KLQ_RPC_STANDIN(gettransaction)
KLQ_RPC_STANDIN(getunconfirmedbalance)
KLQ_RPC_STANDIN(getwalletinfo)
KLQ_RPC_STANDIN(keypoolrefill)
KLQ_RPC_STANDIN(listaccounts)
KLQ_RPC_STANDIN(listaddressgroupings)
KLQ_RPC_STANDIN(listlockunspent)
KLQ_RPC_STANDIN(listreceivedbyaccount)
KLQ_RPC_STANDIN(listreceivedbyaddress)
KLQ_RPC_STANDIN(listsinceblock)
KLQ_RPC_STANDIN(listtransactions)
KLQ_RPC_STANDIN(lockunspent)
KLQ_RPC_STANDIN(move)
KLQ_RPC_STANDIN(multisend)
KLQ_RPC_STANDIN(sendfrom)
KLQ_RPC_STANDIN(sendmany)
KLQ_RPC_STANDIN(sendtoaddress)
KLQ_RPC_STANDIN(sendtoaddressix)
KLQ_RPC_STANDIN(setaccount)
KLQ_RPC_STANDIN(setstakesplitthreshold)
KLQ_RPC_STANDIN(settxfee)
KLQ_RPC_STANDIN(signmessage)
KLQ_RPC_STANDIN(walletlock)
KLQ_RPC_STANDIN(walletpassphrasechange)
KLQ_RPC_STANDIN(walletpassphrase)
