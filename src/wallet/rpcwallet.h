// The wallet and key commands, and their rows in the node's command table.
#ifndef KLQ_WALLET_RPCWALLET_H
#define KLQ_WALLET_RPCWALLET_H

#include <univalue.h>

class CRPCCommandTable;

// Appends the rows of these commands; start-up does so before the server
// starts.
void RegisterWalletRPCCommands(CRPCCommandTable& table);

// The wallet commands (rpcwallet.cpp)
UniValue reservebalance(const UniValue& params, bool fHelp);
UniValue addmultisigaddress(const UniValue& params, bool fHelp);
UniValue autocombinerewards(const UniValue& params, bool fHelp);
UniValue backupwallet(const UniValue& params, bool fHelp);
UniValue encryptwallet(const UniValue& params, bool fHelp);
UniValue getaccountaddress(const UniValue& params, bool fHelp);
UniValue getaccount(const UniValue& params, bool fHelp);
UniValue getaddressesbyaccount(const UniValue& params, bool fHelp);
UniValue getbalance(const UniValue& params, bool fHelp);
UniValue getnewaddress(const UniValue& params, bool fHelp);
UniValue getrawchangeaddress(const UniValue& params, bool fHelp);
UniValue getreceivedbyaccount(const UniValue& params, bool fHelp);
UniValue getreceivedbyaddress(const UniValue& params, bool fHelp);
UniValue getstakesplitthreshold(const UniValue& params, bool fHelp);
UniValue gettransaction(const UniValue& params, bool fHelp);
UniValue getunconfirmedbalance(const UniValue& params, bool fHelp);
UniValue getwalletinfo(const UniValue& params, bool fHelp);
UniValue keypoolrefill(const UniValue& params, bool fHelp);
UniValue listaccounts(const UniValue& params, bool fHelp);
UniValue listaddressgroupings(const UniValue& params, bool fHelp);
UniValue listlockunspent(const UniValue& params, bool fHelp);
UniValue listreceivedbyaccount(const UniValue& params, bool fHelp);
UniValue listreceivedbyaddress(const UniValue& params, bool fHelp);
UniValue listsinceblock(const UniValue& params, bool fHelp);
UniValue listtransactions(const UniValue& params, bool fHelp);
UniValue lockunspent(const UniValue& params, bool fHelp);
UniValue move(const UniValue& params, bool fHelp);
UniValue multisend(const UniValue& params, bool fHelp);
UniValue sendfrom(const UniValue& params, bool fHelp);
UniValue sendmany(const UniValue& params, bool fHelp);
UniValue sendtoaddress(const UniValue& params, bool fHelp);
UniValue sendtoaddressix(const UniValue& params, bool fHelp);
UniValue setaccount(const UniValue& params, bool fHelp);
UniValue setstakesplitthreshold(const UniValue& params, bool fHelp);
UniValue settxfee(const UniValue& params, bool fHelp);
UniValue signmessage(const UniValue& params, bool fHelp);
UniValue walletlock(const UniValue& params, bool fHelp);
UniValue walletpassphrasechange(const UniValue& params, bool fHelp);
UniValue walletpassphrase(const UniValue& params, bool fHelp);

// The key import and export commands (rpcdump.cpp)
UniValue dumpprivkey(const UniValue& params, bool fHelp);
UniValue dumpwallet(const UniValue& params, bool fHelp);
UniValue importprivkey(const UniValue& params, bool fHelp);
UniValue importwallet(const UniValue& params, bool fHelp);
UniValue importaddress(const UniValue& params, bool fHelp);
UniValue bip38encrypt(const UniValue& params, bool fHelp);
UniValue bip38decrypt(const UniValue& params, bool fHelp);

#endif // KLQ_WALLET_RPCWALLET_H
