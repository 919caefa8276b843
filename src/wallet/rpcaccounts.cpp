// The account and coin-lock commands: locking outputs against coin
// selection, an address's account and its change, what an account received,
// every account's balance, moves between accounts, and the groups of
// addresses that share an owner.
#include "chain/blockreward.h"
#include "chain/txcheck.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcserver.h"
#include "rpc/rpcutil.h"
#include "script/base58.h"
#include "script/standard.h"
#include "util/adjustedtime.h"
#include "util/utilstrencodings.h"
#include "wallet/ismine.h"
#include "wallet/rpchistory.h"
#include "wallet/rpcwallet.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <list>
#include <map>
#include <stdexcept>
#include <string>

// Locks and unlocks go straight to the wallet object, entry by entry as the list is read. An entry
// that fails its checks ends the call with an error, and the entries before it keep their new
// state.
UniValue lockunspent(const UniValue& params, bool fHelp)
{
    // A wrong number of parameters gets the same usage text as a help request, thrown as an
    // exception. The code below therefore relies on having one or two parameters.
    if (fHelp || params.size() < 1 || params.size() > 2)
        throw std::runtime_error(
            "lockunspent unlock [{\"txid\":\"txid\",\"vout\":n},...]\n"
            "\nUpdates list of temporarily unspendable outputs.\n"
            "Temporarily lock (unlock=false) or unlock (unlock=true) specified transaction outputs.\n"
            "A locked transaction output will not be chosen by automatic coin selection, when spending KLQs.\n"
            "Locks are stored in memory only. Nodes start with zero locked outputs, and the locked output list\n"
            "is always cleared (by virtue of process exit) when a node stops or fails.\n"
            "Also see the listunspent call\n"
            "\nArguments:\n"
            "1. unlock            (boolean, required) Whether to unlock (true) or lock (false) the specified "
            "transactions\n"
            "2. \"transactions\"  (string, required) A json array of objects. Each object the txid (string) vout "
            "(numeric)\n"
            "     [           (json array of json objects)\n"
            "       {\n"
            "         \"txid\":\"id\",    (string) The transaction id\n"
            "         \"vout\": n         (numeric) The output number\n"
            "       }\n"
            "       ,...\n"
            "     ]\n"
            "\nResult:\n"
            "true|false    (boolean) Whether the command was successful or not\n"
            "\nExamples:\n"
            "\nList the unspent transactions\n" +
            HelpExampleCommandLine("listunspent", "") + "\nLock an unspent transaction\n" +
            HelpExampleCommandLine("lockunspent", "false \"[{\\\"txid\\\":"
                                                  "\\\"a08e6907dbbd3d809776dbfc5d82e371b764ed838b5655e72f463568df1aadf0"
                                                  "\\\",\\\"vout\\\":1}]\"") +
            "\nList the locked transactions\n" + HelpExampleCommandLine("listlockunspent", "") +
            "\nUnlock the transaction again\n" +
            HelpExampleCommandLine("lockunspent", "true \"[{\\\"txid\\\":"
                                                  "\\\"a08e6907dbbd3d809776dbfc5d82e371b764ed838b5655e72f463568df1aadf0"
                                                  "\\\",\\\"vout\\\":1}]\"") +
            "\nAs a json rpc call\n" +
            HelpExampleCurl("lockunspent", "false, \"[{\\\"txid\\\":"
                                           "\\\"a08e6907dbbd3d809776dbfc5d82e371b764ed838b5655e72f463568df1aadf0"
                                           "\\\",\\\"vout\\\":1}]\""));

    // The list may be left out, so the expected types follow the number of parameters given. Only
    // the outer array is checked here; its elements are checked in the loop below.
    if (params.size() == 1)
        RPCCheckParamTypes(params, {UniValue::VBOOL});
    else
        RPCCheckParamTypes(params, {UniValue::VBOOL, UniValue::VARR});

    const bool fUnlock = params[0].get_bool();
    // Without a list, unlock=true releases every locked output, while unlock=false has nothing to
    // act on and still answers true.
    if (params.size() == 1) {
        if (fUnlock) pwalletMain->UnlockAllCoins();
        return true;
    }

    for (const UniValue& output : params[1].getValues()) {
        // An array may mix element types, and the lookup of named fields below needs an object, so
        // this test has to come first.
        if (!output.isObject()) throw MakeRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, expected object");
        RPCCheckObjectTypes(output, {{"txid", UniValue::VSTR}, {"vout", UniValue::VNUM}});
        const std::string& strTxid = find_value(output, "txid").get_str();
        if (!IsHexString(strTxid)) throw MakeRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, expected hex txid");
        const int nOutput = find_value(output, "vout").get_int();
        // Zero passes, as it is the index of a transaction's first output. Negative numbers must
        // stop here because the cast below would turn -1 into 4294967295.
        if (nOutput < 0) throw MakeRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, vout must be positive");

        // The outpoint is built from the two fields alone; nothing here looks up the transaction
        // in the wallet first.
        const COutPoint outpoint(uint256(strTxid), static_cast<uint32_t>(nOutput));
        if (fUnlock)
            pwalletMain->UnlockCoin(outpoint);
        else
            pwalletMain->LockCoin(outpoint);
    }
    return true;
}

// Turns an address parameter into the destination used as key of the address book. Text that is no
// valid address ends the command with an RPC error, so callers need no test of their own.
static CTxDestination DecodeAddressParam(const UniValue& value)
{
    const CGorvaneAddress address(value.get_str());
    if (!address.IsValid()) throw MakeRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid KLQ address");
    return address.Get();
}

// Looks the address up in the address book only. There is no ownership test, so the label of
// somebody else's address is returned as well.
UniValue getaccount(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "getaccount \"KLQaddress\"\n"
            "\nReturns the account associated with the given address.\n"
            "\nArguments:\n"
            "1. \"KLQaddress\"  (string, required) The KLQ address for account lookup.\n"
            "\nResult:\n"
            "\"accountname\"        (string) the account address\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("getaccount", "\"DMJRSsuU9zfyrvxVaAEFQqK4MxZg6vgeS6\"") +
            HelpExampleCurl("getaccount", "\"DMJRSsuU9zfyrvxVaAEFQqK4MxZg6vgeS6\""));

    const CTxDestination dest = DecodeAddressParam(params[0]);
    const auto mi = pwalletMain->mapAddressBook.find(dest);
    // An address that is not in the book and one with an empty label give the same answer, the
    // empty name, so a caller cannot tell the two apart.
    if (mi != pwalletMain->mapAddressBook.end() && !mi->second.name.empty()) return mi->second.name;
    return std::string();
}

// The order matters: decode, test ownership, renew the old account's receiving address if needed,
// then write the label. A foreign address is refused before anything is changed.
UniValue setaccount(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 1 || params.size() > 2)
        throw std::runtime_error(
            "setaccount \"KLQaddress\" \"account\"\n"
            "\nSets the account associated with the given address.\n"
            "\nArguments:\n"
            "1. \"KLQaddress\"  (string, required) The KLQ address to be associated with an account.\n"
            "2. \"account\"         (string, required) The account to assign the address to.\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("setaccount", "\"DMJRSsuU9zfyrvxVaAEFQqK4MxZg6vgeS6\" \"tabby\"") +
            HelpExampleCurl("setaccount", "\"DMJRSsuU9zfyrvxVaAEFQqK4MxZg6vgeS6\", \"tabby\""));

    const CTxDestination dest = DecodeAddressParam(params[0]);
    // Without a second parameter the address goes to the account with the empty name.
    const std::string strAccount = params.size() > 1 ? AccountFromJSON(params[1]) : std::string();
    // Only MINE_NONE is refused, so watch-only and multisignature addresses can be given an
    // account too, although the wallet may not hold their keys.
    if (IsMine(*pwalletMain, dest) == MINE_NONE)
        throw MakeRPCError(RPCERR_MISC, "setaccount can only be used with own address");

    // An account's current receiving address that moves away is replaced
    // by a fresh one, before the label changes.
    const auto mi = pwalletMain->mapAddressBook.find(dest);
    // An address of the wallet that has no entry in the book yet belongs to no account so far, so
    // there is nothing to renew and only the label is written.
    if (mi != pwalletMain->mapAddressBook.end()) {
        // A copy, not a reference: it is used for two calls that work on the account, and stays
        // valid whatever they do to the address book entry.
        const std::string strOldAccount = mi->second.name;
        // The first call asks for the account's current address, the second, with true, for a new
        // one. The old name is not compared with the new one, so assigning the current address to
        // the account it already has also renews it.
        if (AccountReceivingAddress(strOldAccount).Get() == dest) AccountReceivingAddress(strOldAccount, true);
    }
    pwalletMain->SetAddressBook(dest, strAccount, "receive");
    return NullUniValue;
}

// Adds up outputs paid to the account's addresses over all wallet transactions. Nothing is taken
// off when such an output is spent later, so the result is a total received and not a balance.
UniValue getreceivedbyaccount(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 1 || params.size() > 2)
        throw std::runtime_error(
            "getreceivedbyaccount \"account\" ( minconf )\n"
            "\nReturns the total amount received by addresses with <account> in transactions with at least "
            "[minconf] confirmations.\n"
            "\nArguments:\n"
            "1. \"account\"      (string, required) The selected account, may be the default account using \"\".\n"
            "2. minconf          (numeric, optional, default=1) Only include transactions confirmed at least this "
            "many times.\n"
            "\nResult:\n"
            "amount              (numeric) The total amount in KLQ received for this account.\n"
            "\nExamples:\n"
            "\nAmount received by the default account with at least 1 confirmation\n" +
            HelpExampleCommandLine("getreceivedbyaccount", "\"\"") +
            "\nAmount received at the tabby account including unconfirmed amounts with zero confirmations\n" +
            HelpExampleCommandLine("getreceivedbyaccount", "\"tabby\" 0") +
            "\nThe amount with at least 6 confirmation, very safe\n" +
            HelpExampleCommandLine("getreceivedbyaccount", "\"tabby\" 6") + "\nAs a json rpc call\n" +
            HelpExampleCurl("getreceivedbyaccount", "\"tabby\", 6"));

    const int nMinDepth = params.size() > 1 ? params[1].get_int() : 1;
    const std::string strAccount = AccountFromJSON(params[0]);
    // Collected once before the loops, so that each output needs just a set lookup.
    const std::set<CTxDestination> setAddress = pwalletMain->ListAccountAddresses(strAccount);

    CAmount nAmount = 0;
    for (const auto& item : pwalletMain->mapWallet) {
        const CWalletTx& wtx = item.second;
        // Coinbase transactions are left out whatever their depth, so mined coins do not show up
        // in this total.
        if (wtx.IsCoinBase() || !IsTxFinal(wtx, 0, 0)) continue;
        for (const CTxOut& txout : wtx.vout) {
            CTxDestination dest;
            // The script must be decoded first, since the other tests use dest. With minconf 0 a
            // transaction of depth 0 counts but one of negative depth does not; with minconf 1
            // depth 0 is skipped too.
            if (!DestinationFromScript(txout.scriptPubKey, dest) || IsMine(*pwalletMain, dest) == MINE_NONE ||
                !setAddress.count(dest) || wtx.GetConfirmationDepth() < nMinDepth)
                continue;
            // Both in range, so the sum cannot wrap before it is checked.
            if (!AmountInRange(txout.nValue) || !AmountInRange(nAmount + txout.nValue))
                throw std::runtime_error("getreceivedbyaccount() : value out of range");
            nAmount += txout.nValue;
        }
    }
    // The sum is kept in whole base units and divided only here, so no rounding builds up from
    // output to output.
    return static_cast<double>(nAmount) / COIN;
}

// An account balance that grows by nAmount; an error instead of a wrapped
// 64-bit value.
static void AddToBalance(CAmount& nBalance, CAmount nAmount)
{
    // The builtin stores the sum in nBalance and returns true when it did not fit. The wrapped
    // value left behind is never read, because the exception abandons the whole map of balances.
    if (__builtin_add_overflow(nBalance, nAmount, &nBalance))
        throw std::runtime_error("listaccounts() : value out of range");
}

// The accounts' balances of listaccounts: every labelled address of the
// filter's kind counts, also with nothing received.
static std::map<std::string, CAmount> SumAllAccountBalances(int nMinDepth, const IsMineFilter& filter)
{
    // Built in three passes: zeros for labelled addresses, then wallet transactions, then
    // accounting entries. The zeros must come first, since they are assigned and would wipe out
    // sums already made.
    std::map<std::string, CAmount> mapBalances;
    // The test is a shared bit: a watch-only address (1) fails against the filter 4, as 1 & 4 is
    // 0, but passes against 5. Several addresses with one label share one balance.
    for (const auto& entry : pwalletMain->mapAddressBook)
        if (IsMine(*pwalletMain, entry.first) & filter) mapBalances[entry.second.name] = 0;

    for (const auto& item : pwalletMain->mapWallet) {
        const CWalletTx& wtx = item.second;
        const int nDepth = wtx.GetConfirmationDepth();
        // Coins that have not matured yet and transactions with negative depth touch no balance,
        // neither as debit nor as credit.
        if (wtx.GetBlocksUntilMature() > 0 || nDepth < 0) continue;
        CheckOutputsInRange(wtx);
        std::list<CTxOutputEntry> listReceived, listSent;
        CAmount nFee;
        std::string strSentAccount;
        // Splits the transaction into what the wallet received and what it sent, under the same
        // filter as the zero pass. One transaction can fill both lists, for instance a payment
        // between two of the wallet's own addresses.
        wtx.GetAmounts(listReceived, listSent, nFee, strSentAccount, filter);
        // The subscript starts a missing account at zero, so the sending account is listed even
        // when no labelled address carries its name.
        AddToBalance(mapBalances[strSentAccount], -nFee);
        for (const CTxOutputEntry& s : listSent) AddToBalance(mapBalances[strSentAccount], -s.amount);
        // Placed after the debits on purpose: spending counts at once, income only from minconf
        // on. With minconf 6, a transaction of depth 2 that sends 5 with a fee of 1 lowers its
        // account by 6, while 3 received at depth 2 add nothing yet.
        if (nDepth < nMinDepth) continue;
        for (const CTxOutputEntry& r : listReceived) {
            const auto mi = pwalletMain->mapAddressBook.find(r.destination);
            // Income at an address without an entry in the book is credited to the account with
            // the empty name, so it is not lost from the total.
            AddToBalance(mapBalances[mi != pwalletMain->mapAddressBook.end() ? mi->second.name : std::string()],
                         r.amount);
        }
    }

    // A wallet without a file has no accounting entries.
    if (pwalletMain->fUseWalletFile) {
        std::list<CAccountingEntry> acentries;
        CWalletDB(pwalletMain->strWalletFileName).ListAccountCreditDebit("*", acentries);
        // The two entries of a move have opposite signs, so they shift balance between accounts
        // and leave the total unchanged. They have no confirmations, and minconf does not apply to
        // them.
        for (const CAccountingEntry& entry : acentries) AddToBalance(mapBalances[entry.strAccount], entry.nAmount);
    }
    return mapBalances;
}

// Reads the two optional parameters and leaves the summing to SumAllAccountBalances. The object
// lists accounts in the order of their names, as the map is sorted.
UniValue listaccounts(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() > 2)
        throw std::runtime_error(
            "listaccounts ( minconf includeWatchonly)\n"
            "\nReturns Object that has account names as keys, account balances as values.\n"
            "\nArguments:\n"
            "1. minconf          (numeric, optional, default=1) Only include transactions with at least this many "
            "confirmations\n"
            "2. includeWatchonly (bool, optional, default=false) Include balances in watchonly addresses (see "
            "'importaddress')\n"
            "\nResult:\n"
            "{                      (json object where keys are account names, and values are numeric balances\n"
            "  \"account\": x.xxx,  (numeric) The property name is the account name, and the value is the total "
            "balance for the account.\n"
            "  ...\n"
            "}\n"
            "\nExamples:\n"
            "\nList account balances where there at least 1 confirmation\n" +
            HelpExampleCommandLine("listaccounts", "") +
            "\nList account balances including zero confirmation transactions\n" +
            HelpExampleCommandLine("listaccounts", "0") + "\nList account balances for 6 or more confirmations\n" +
            HelpExampleCommandLine("listaccounts", "6") + "\nAs json rpc call\n" +
            HelpExampleCurl("listaccounts", "6"));

    const int nMinDepth = params.size() > 0 ? params[0].get_int() : 1;
    IsMineFilter filter = MINE_SPENDABLE;
    // Adding the watch-only bit makes the filter 4 | 1 = 5. The multisignature bit, 2, is in
    // neither filter, so addresses that IsMine answers with MINE_MULTISIG get no zero entry.
    if (params.size() > 1 && params[1].get_bool()) filter = filter | MINE_WATCH_ONLY;

    UniValue ret(UniValue::VOBJ);
    for (const auto& item : SumAllAccountBalances(nMinDepth, filter)) ret.pushKV(item.first, AmountToJSON(item.second));
    return ret;
}

// Joins two results of the wallet, the groups of addresses and the balance per address, into
// nested arrays: a list of groups, each a list of entries.
UniValue listaddressgroupings(const UniValue& params, bool fHelp)
{
    if (fHelp)
        throw std::runtime_error(
            "listaddressgroupings\n"
            "\nLists groups of addresses which have had their common ownership\n"
            "made public by common use as inputs or as the resulting change\n"
            "in past transactions\n"
            "\nResult:\n"
            "[\n"
            "  [\n"
            "    [\n"
            "      \"KLQaddress\",     (string) The KLQ address\n"
            "      amount,                 (numeric) The amount in KLQ\n"
            "      \"account\"             (string, optional) The account\n"
            "    ]\n"
            "    ,...\n"
            "  ]\n"
            "  ,...\n"
            "]\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("listaddressgroupings", "") + HelpExampleCurl("listaddressgroupings", ""));

    // Taken once before the loop, so all groups are reported from the same set of balances.
    const std::map<CTxDestination, CAmount> balances = pwalletMain->SumBalancesByAddress();
    UniValue ret(UniValue::VARR);
    for (const std::set<CTxDestination>& grouping : pwalletMain->GroupAddressesByOwnership()) {
        UniValue group(UniValue::VARR);
        for (const CTxDestination& dest : grouping) {
            UniValue entry(UniValue::VARR);
            entry.push_back(CGorvaneAddress(dest).ToString());
            const auto itBalance = balances.find(dest);
            // An address can be in a group without having a balance, for example when all its
            // coins are spent; it is then reported with 0.
            entry.push_back(AmountToJSON(itBalance != balances.end() ? itBalance->second : 0));
            {
                // The inner block limits the lock to the address book lookup and the copying of
                // the label, and releases it before the next address.
                LOCK(pwalletMain->cs_wallet);
                const auto mi = pwalletMain->mapAddressBook.find(dest);
                // An entry has two elements or three: the label is added only when the address is
                // in the book, and then even if it is empty. Readers of the result must check the
                // length.
                if (mi != pwalletMain->mapAddressBook.end()) entry.push_back(mi->second.name);
            }
            group.push_back(entry);
        }
        ret.push_back(group);
    }
    return ret;
}

// Writes the two entries of a move in the handle's transaction; false when
// either write fails, and then the transaction is aborted.
static bool WriteMoveEntries(CWalletDB& walletdb, const std::string& strFrom, const std::string& strTo,
                             CAmount nAmount, const std::string& strComment)
{
    // Read once before the loop, so both halves of a move carry the same time.
    const int64_t nNow = GetNetworkAdjustedTime();
    // The debit is written first, then the credit. Moving 3 from "a" to "b" gives the entry a, -3,
    // other account b, and then b, +3, other account a.
    for (int i = 0; i < 2; i++) {
        const bool fDebit = i == 0;
        CAccountingEntry entry;
        // Each half gets a position of its own. The handle is passed along so that a record
        // written through it falls inside the open transaction.
        entry.nOrderPos = pwalletMain->NextOrderPosition(&walletdb);
        entry.strAccount = fDebit ? strFrom : strTo;
        entry.nAmount = fDebit ? -nAmount : nAmount;
        entry.nTime = nNow;
        entry.strOtherAccount = fDebit ? strTo : strFrom;
        entry.strComment = strComment;
        // If the credit fails, the debit has already been written to the transaction, and aborting
        // takes it back. The caller must not commit after false.
        if (!walletdb.WriteAccountingEntry(entry)) {
            walletdb.AbortTransaction();
            return false;
        }
    }
    // The transaction is still open here; the entries become permanent only when the caller
    // commits.
    return true;
}

// Moves no coins on the chain: it only records two accounting entries in the wallet file, which
// listaccounts adds to the balances.
UniValue move(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 3 || params.size() > 5)
        throw std::runtime_error(
            "move \"fromaccount\" \"toaccount\" amount ( minconf \"comment\" )\n"
            "\nMove a specified amount from one account in your wallet to another.\n"
            "\nArguments:\n"
            "1. \"fromaccount\"   (string, required) The name of the account to move funds from. May be the "
            "default account using \"\".\n"
            "2. \"toaccount\"     (string, required) The name of the account to move funds to. May be the default "
            "account using \"\".\n"
            "3. amount            (numeric, required) Quantity of KLQ to move between accounts.\n"
            "4. minconf           (numeric, optional, default=1) Only use funds with at least this many "
            "confirmations.\n"
            "5. \"comment\"       (string, optional) An optional comment, stored in the wallet only.\n"
            "\nResult:\n"
            "true|false           (boolean) true if successful.\n"
            "\nExamples:\n"
            "\nMove 0.01 KLQ from the default account to the account named tabby\n" +
            HelpExampleCommandLine("move", "\"\" \"tabby\" 0.01") +
            "\nMove 0.01 KLQ timotei to akiko with a comment and funds have 6 confirmations\n" +
            HelpExampleCommandLine("move", "\"timotei\" \"akiko\" 0.01 6 \"happy birthday!\"") +
            "\nAs a json rpc call\n" +
            HelpExampleCurl("move", "\"timotei\", \"akiko\", 0.01, 6, \"happy birthday!\""));

    // Neither name has to belong to a labelled address, because an accounting entry alone is
    // enough for listaccounts to show an account.
    const std::string strFrom = AccountFromJSON(params[0]);
    const std::string strTo = AccountFromJSON(params[1]);
    // The amount is not compared with the balance of strFrom, so a move can take that account
    // below zero.
    const CAmount nAmount = AmountFromJSON(params[2]);
    // Read for its type only: a move needs no confirmed funds.
    if (params.size() > 3) params[3].get_int();
    const std::string strComment = params.size() > 4 ? params[4].get_str() : std::string();

    CWalletDB walletdb(pwalletMain->strWalletFileName);
    // Must come before the first entry is written: writes join the transaction the handle has
    // open, and without one each entry would be stored by itself.
    if (!walletdb.BeginTransaction()) throw MakeRPCError(RPCERR_DATABASE, "database error");
    // Stored whole or not at all: a failed write aborts both.
    if (!WriteMoveEntries(walletdb, strFrom, strTo, nAmount, strComment) || !walletdb.CommitTransaction())
        throw MakeRPCError(RPCERR_DATABASE, "database error");
    return true;
}
