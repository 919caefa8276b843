// Wallet commands; stand-ins until the module is built.
#include "wallet/rpcwallet.h"

#include "rpc/rpcserver.h"
#include "rpc/rpcstandin.h"

#include <iterator>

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

// Category, name, handler, safe mode, thread-safe, wallet.
static const CRPCCommandEntry vWalletCommandEntries[] = {
    {"mining", "reservebalance", &reservebalance, true, true, false},
    {"wallet", "addmultisigaddress", &addmultisigaddress, true, false, true},
    {"wallet", "autocombinerewards", &autocombinerewards, false, false, true},
    {"wallet", "backupwallet", &backupwallet, true, false, true},
    {"wallet", "dumpprivkey", &dumpprivkey, true, false, true},
    {"wallet", "dumpwallet", &dumpwallet, true, false, true},
    {"wallet", "bip38encrypt", &bip38encrypt, true, false, true},
    {"wallet", "bip38decrypt", &bip38decrypt, true, false, true},
    {"wallet", "encryptwallet", &encryptwallet, true, false, true},
    {"wallet", "getaccountaddress", &getaccountaddress, true, false, true},
    {"wallet", "getaccount", &getaccount, true, false, true},
    {"wallet", "getaddressesbyaccount", &getaddressesbyaccount, true, false, true},
    {"wallet", "getbalance", &getbalance, false, false, true},
    {"wallet", "getnewaddress", &getnewaddress, true, false, true},
    {"wallet", "getrawchangeaddress", &getrawchangeaddress, true, false, true},
    {"wallet", "getreceivedbyaccount", &getreceivedbyaccount, false, false, true},
    {"wallet", "getreceivedbyaddress", &getreceivedbyaddress, false, false, true},
    {"wallet", "getstakesplitthreshold", &getstakesplitthreshold, false, false, true},
    {"wallet", "gettransaction", &gettransaction, false, false, true},
    {"wallet", "getunconfirmedbalance", &getunconfirmedbalance, false, false, true},
    {"wallet", "getwalletinfo", &getwalletinfo, false, false, true},
    {"wallet", "importprivkey", &importprivkey, true, false, true},
    {"wallet", "importwallet", &importwallet, true, false, true},
    {"wallet", "importaddress", &importaddress, true, false, true},
    {"wallet", "keypoolrefill", &keypoolrefill, true, false, true},
    {"wallet", "listaccounts", &listaccounts, false, false, true},
    {"wallet", "listaddressgroupings", &listaddressgroupings, false, false, true},
    {"wallet", "listlockunspent", &listlockunspent, false, false, true},
    {"wallet", "listreceivedbyaccount", &listreceivedbyaccount, false, false, true},
    {"wallet", "listreceivedbyaddress", &listreceivedbyaddress, false, false, true},
    {"wallet", "listsinceblock", &listsinceblock, false, false, true},
    {"wallet", "listtransactions", &listtransactions, false, false, true},
    {"wallet", "listunspent", &listunspent, false, false, true},
    {"wallet", "lockunspent", &lockunspent, true, false, true},
    {"wallet", "move", &move, false, false, true},
    {"wallet", "multisend", &multisend, false, false, true},
    {"wallet", "sendfrom", &sendfrom, false, false, true},
    {"wallet", "sendmany", &sendmany, false, false, true},
    {"wallet", "sendtoaddress", &sendtoaddress, false, false, true},
    {"wallet", "sendtoaddressix", &sendtoaddressix, false, false, true},
    {"wallet", "setaccount", &setaccount, true, false, true},
    {"wallet", "setstakesplitthreshold", &setstakesplitthreshold, false, false, true},
    {"wallet", "settxfee", &settxfee, true, false, true},
    {"wallet", "signmessage", &signmessage, true, false, true},
    {"wallet", "walletlock", &walletlock, true, false, true},
    {"wallet", "walletpassphrasechange", &walletpassphrasechange, true, false, true},
    {"wallet", "walletpassphrase", &walletpassphrase, true, false, true},
};

void RegisterWalletRPCCommands(CRPCCommandTable& table)
{
    table.AppendCommands(std::begin(vWalletCommandEntries), std::end(vWalletCommandEntries));
}
