// The wallet and key commands with their rows in the node's command table,
// and the helpers they share: the account parameter and balance, the timed
// relock, the JSON forms of accounting entries, address fields and the
// MultiSend settings, and an account's current receiving address. (The
// unlock guard and the passphrase note of help texts are in rpc/rpcutil.h.)
#ifndef KLQ_WALLET_RPCWALLET_H
#define KLQ_WALLET_RPCWALLET_H

#include "consensus/amount.h"
#include "script/base58.h"
#include "script/standard.h"
#include "util/sync.h"
#include "wallet/ismine.h"

#include <univalue.h>

#include <atomic>
#include <cstdint>
#include <string>

class CAccountingEntry;
class CRPCCommandTable;
class CWallet;
class CWalletDB;

// Appends the rows of these commands; start-up does so before the server
// starts.
void RegisterWalletRPCCommands(CRPCCommandTable& table);

// End of the latest unlock in seconds since 1970; 0 while none lasts.
// Written under cs_nWalletUnlockTime, read without it.
extern std::atomic<int64_t> nWalletUnlockTime;
extern CLockableSection cs_nWalletUnlockTime;

// The string value; "*" is refused with error -11 "Invalid account name".
std::string AccountFromJSON(const UniValue& value);
// The account's balance: what it received at nMinDepth or deeper, less
// what it sent and paid in fees at any depth, plus its accounting entries.
// The second form opens its own handle on the wallet file. cs_wallet held.
CAmount SumAccountBalance(CWalletDB& walletdb, const std::string& strAccount, int nMinDepth,
                          const IsMineFilter& filter);
CAmount SumAccountBalance(const std::string& strAccount, int nMinDepth, const IsMineFilter& filter);
// The sum of the MultiSend percentages.
unsigned int SumMultiSendPercent();
// The timer callback of a timed unlock: locks the wallet and clears the
// unlock time.
void RelockWallet(CWallet* pwallet);
// Appends the entry to ret as a "move" when strAccount is "*" or its account.
void AccountingEntryToJSON(const CAccountingEntry& acentry, const std::string& strAccount, UniValue& ret);
// Adds "address" to entry for a destination that has an address.
void PushAddressField(UniValue& entry, const CTxDestination& dest);
// The MultiSend settings as the "multisend" command shows them.
UniValue MultiSendToJSON();
// The account's current receiving address: the key of its "acc" record
// until an output pays that key's address, then (or with bForceNew, or with
// no valid key) a new pool key labelled with the account. Error -12 when
// the pool gives none. cs_wallet held.
CGorvaneAddress AccountReceivingAddress(const std::string& strAccount, bool bForceNew = false);

// The wallet commands (rpcwallet.cpp, rpcreceive.cpp, rpcsend.cpp,
// rpcaccounts.cpp, rpchistory.cpp)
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
UniValue listunspent(const UniValue& params, bool fHelp);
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
