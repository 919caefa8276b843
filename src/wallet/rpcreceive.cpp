// The receiving commands: new, account and change addresses from the key
// pool, the addresses of an account, and the amounts received by address,
// by account and in all.
#include "chain/main.h"
#include "chain/txcheck.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcserver.h"
#include "rpc/rpcutil.h"
#include "script/base58.h"
#include "script/standard.h"
#include "wallet/ismine.h"
#include "wallet/rpcwallet.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <climits>
#include <list>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// Answers address and income queries from the one wallet behind pwalletMain: the address commands
// draw keys from its key pool and label them in its address book, while the amount commands work
// out their figures from mapWallet on each call. Each command turns a help request or a wrong
// parameter count into a runtime_error with its usage text before it touches the wallet.
// AccountReceivingAddress also stores an account's current key in the wallet database, so repeated
// calls can give the same address. The two list commands share TallyReceived, which sums by
// address and then reports by way of the address book.
static const char* const KEYPOOL_RAN_OUT = "Error: Keypool ran out, please call keypoolrefill first";

// New pool keys of an encrypted wallet must themselves be encrypted, which needs the wallet
// unlocked, so a locked wallet keeps to the keys it already has. Callers carry on either way and
// learn from taking a key whether the pool is empty.
static void TopUpKeyPoolUnlessLocked()
{
    if (!pwalletMain->IsLocked()) pwalletMain->TopUpKeyPool();
}

UniValue getnewaddress(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() > 1)
        throw std::runtime_error(
            "getnewaddress ( \"account\" )\n"
            "\nReturns a new KLQ address for receiving payments.\n"
            "If 'account' is given, the address is labelled with it and counts as that account's.\n"
            "\nArguments:\n"
            "1. \"account\"        (string, optional) The account name for the address. The default is \"\", the "
            "default account.\n"
            "\nResult:\n"
            "\"KLQaddress\"    (string) The new address\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("getnewaddress", "") + HelpExampleCommandLine("getnewaddress", "\"\"") +
            HelpExampleCommandLine("getnewaddress", "\"myaccount\"") +
            HelpExampleCurl("getnewaddress", "\"myaccount\""));

    // The account name is parsed before a key is taken, so a name that AccountFromJSON rejects
    // costs no key from the pool.
    const std::string strAccount = params.size() > 0 ? AccountFromJSON(params[0]) : std::string();
    TopUpKeyPoolUnlessLocked();
    CPubKey newKey;
    // A locked wallet can still give out addresses as long as the pool holds keys. When it does
    // not, the call ends here with nothing written to the address book.
    if (!pwalletMain->TakeKeyFromPool(newKey)) throw MakeRPCError(RPCERR_KEYPOOL_EMPTY, KEYPOOL_RAN_OUT);
    const CKeyID keyID = newKey.GetID();
    // The label is filed under the same key hash that the returned address encodes, so
    // getaddressesbyaccount and the account totals of TallyReceived find it under strAccount.
    pwalletMain->SetAddressBook(keyID, strAccount, "receive");
    return CGorvaneAddress(keyID).ToString();
}

// Whether an output of any wallet transaction pays exactly the key-hash
// script of the key (a bare public-key output does not count).
static bool IsKeyHashPaid(const CPubKey& pubkey)
{
    const CScript scriptPubKey = ScriptForDestination(pubkey.GetID());
    // The scan takes in every wallet transaction whatever its depth or finality, so a single
    // unconfirmed payment already counts as use. Only a match ends it early; an unpaid key costs a
    // pass over the whole wallet.
    for (const auto& item : pwalletMain->mapWallet)
        for (const CTxOut& txout : item.second.vout)
            if (txout.scriptPubKey == scriptPubKey) return true;
    return false;
}

// Returns the account's stored key as an address, after replacing the key if it is no longer fit
// to hand out or if bForceNew asks for it. Asking for an address can therefore change the wallet:
// a replacement uses up a pool key, adds an address book entry and overwrites the account's
// record. The previous address keeps its label, so listreceivedbyaccount goes on counting payments
// to it.
CGorvaneAddress AccountReceivingAddress(const std::string& strAccount, bool bForceNew)
{
    CWalletDB walletdb(pwalletMain->strWalletFileName);
    CAccount account;
    // The result of the read is not tested. What decides is whether the account holds a valid key
    // afterwards, so an account without one is given its first key below.
    walletdb.ReadAccount(strAccount, account);

    // The stored key is handed out again only while the wallet holds it (a
    // salvage may have lost it; a watched address is not the wallet's) and
    // nothing has paid it.
    if (!account.vchPubKey.IsValid() || bForceNew || !pwalletMain->HaveKey(account.vchPubKey.GetID()) ||
        IsKeyHashPaid(account.vchPubKey)) {
        // The key is taken straight into the account, so the key that is labelled, stored and
        // returned is the same one. An empty pool throws before the address book or the account's
        // record has changed.
        if (!pwalletMain->TakeKeyFromPool(account.vchPubKey))
            throw MakeRPCError(RPCERR_KEYPOOL_EMPTY, KEYPOOL_RAN_OUT);
        pwalletMain->SetAddressBook(account.vchPubKey.GetID(), strAccount, "receive");
        // This record lets the next call return the same address; without it, the next call would
        // again find the old key or none and take another from the pool.
        walletdb.WriteAccount(strAccount, account);
    }
    return CGorvaneAddress(account.vchPubKey.GetID());
}

UniValue getaccountaddress(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "getaccountaddress \"account\"\n"
            "\nReturns the current KLQ address for receiving payments to this account; a new one once it has "
            "been paid.\n"
            "\nArguments:\n"
            "1. \"account\"       (string, required) The account name for the address. The empty string is the "
            "default account; an account that does not exist is created.\n"
            "\nResult:\n"
            "\"KLQaddress\"   (string) The account's address\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("getaccountaddress", "") + HelpExampleCommandLine("getaccountaddress", "\"\"") +
            HelpExampleCommandLine("getaccountaddress", "\"myaccount\"") +
            HelpExampleCurl("getaccountaddress", "\"myaccount\""));

    // Without bForceNew, two calls with no payment between them give the same address, and the
    // first call after a payment gives a new one.
    return AccountReceivingAddress(AccountFromJSON(params[0]), false).ToString();
}

UniValue getrawchangeaddress(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() > 1)
        throw std::runtime_error(
            "getrawchangeaddress\n"
            "\nReturns a new KLQ address for receiving change, for use with raw transactions; it belongs to no "
            "account.\n"
            "\nResult:\n"
            "\"address\"    (string) The address\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("getrawchangeaddress", "") + HelpExampleCurl("getrawchangeaddress", ""));

    TopUpKeyPoolUnlessLocked();
    // The key comes through a reservation and gets no address book entry. That is why the address
    // belongs to no account, and why TallyReceived, which reports address book entries only,
    // leaves it out.
    CReserveKey reservekey(pwalletMain);
    CPubKey vchPubKey;
    if (!reservekey.GetReservedKey(vchPubKey)) throw MakeRPCError(RPCERR_KEYPOOL_EMPTY, KEYPOOL_RAN_OUT);
    // The reservation is made final before the address leaves the command, since the caller may
    // put it in a transaction the wallet knows nothing about yet.
    reservekey.CommitKey();
    return CGorvaneAddress(vchPubKey.GetID()).ToString();
}

UniValue getaddressesbyaccount(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "getaddressesbyaccount \"account\"\n"
            "\nReturns the addresses labelled with the account, whatever their purpose.\n"
            "\nArguments:\n"
            "1. \"account\"  (string, required) The account name.\n"
            "\nResult:\n"
            "[                     (json array of string)\n"
            "  \"KLQaddress\"  (string) an address of the account\n"
            "  ,...\n"
            "]\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("getaddressesbyaccount", "\"tabby\"") +
            HelpExampleCurl("getaddressesbyaccount", "\"tabby\""));

    const std::string strAccount = AccountFromJSON(params[0]);
    UniValue ret(UniValue::VARR);
    // Names must match exactly. An account that no entry carries gives an empty array, not an
    // error.
    for (const auto& item : pwalletMain->mapAddressBook)
        if (item.second.name == strAccount) ret.push_back(CGorvaneAddress(item.first).ToString());
    return ret;
}

UniValue getreceivedbyaddress(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 1 || params.size() > 2)
        throw std::runtime_error(
            "getreceivedbyaddress \"KLQaddress\" ( minconf )\n"
            "\nReturns the total amount received by the address in transactions with at least minconf "
            "confirmations.\n"
            "\nArguments:\n"
            "1. \"KLQaddress\"  (string, required) The address.\n"
            "2. minconf             (numeric, optional, default=1) Only include transactions confirmed at least "
            "this many times.\n"
            "\nResult:\n"
            "amount   (numeric) The total amount in KLQ received at this address.\n"
            "\nExamples:\n"
            "\nThe amount from transactions with at least 1 confirmation\n" +
            HelpExampleCommandLine("getreceivedbyaddress", "\"KLQaddress\"") +
            "\nThe amount including unconfirmed transactions, zero confirmations\n" +
            HelpExampleCommandLine("getreceivedbyaddress", "\"KLQaddress\" 0") +
            "\nThe amount with at least 6 confirmations\n" +
            HelpExampleCommandLine("getreceivedbyaddress", "\"KLQaddress\" 6") + "\nAs a json rpc call\n" +
            HelpExampleCurl("getreceivedbyaddress", "\"KLQaddress\", 6"));

    const CGorvaneAddress address(params[0].get_str());
    if (!address.IsValid()) throw MakeRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid KLQ address");
    const CScript scriptPubKey = ScriptForDestination(address.Get());
    // An address the wallet has no part in gives zero rather than an error. Watch-only addresses
    // pass, as anything other than MINE_NONE does. This return comes before minconf is read, so a
    // minconf of the wrong type is only noticed for an address that gets past it.
    if (IsMine(*pwalletMain, scriptPubKey) == MINE_NONE) return UniValue(0);

    const int nMinDepth = params.size() > 1 ? params[1].get_int() : 1;
    CAmount nAmount = 0;
    for (const auto& item : pwalletMain->mapWallet) {
        const CWalletTx& wtx = item.second;
        if (wtx.IsCoinBase() || !IsTxFinal(wtx, 0, 0)) continue;
        // Each matching output is added, so a transaction can count more than once. With minconf
        // 1, outputs of 2 and 3 to the address add 5 at depth 4 and nothing at depth 0.
        for (const CTxOut& txout : wtx.vout)
            if (txout.scriptPubKey == scriptPubKey && wtx.GetConfirmationDepth() >= nMinDepth)
                nAmount += txout.nValue;
    }
    return AmountToJSON(nAmount);
}

UniValue getbalance(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() > 3)
        throw std::runtime_error(
            "getbalance ( \"account\" minconf includeWatchonly )\n"
            "\nWithout arguments, returns the wallet's spendable balance. With an account, returns that account's "
            "balance; with \"*\", the whole wallet's computed transaction by transaction.\n"
            "\nArguments:\n"
            "1. \"account\"      (string, optional) The account name, or \"*\" for the whole wallet.\n"
            "2. minconf          (numeric, optional, default=1) Only include transactions confirmed at least this "
            "many times.\n"
            "3. includeWatchonly (bool, optional, default=false) Also include balance in watchonly addresses (see "
            "'importaddress')\n"
            "\nResult:\n"
            "amount              (numeric) The total amount in KLQ received for this account.\n"
            "\nExamples:\n"
            "\nThe total amount in the wallet\n" +
            HelpExampleCommandLine("getbalance", "") +
            "\nThe total amount in the wallet with at least 5 confirmations\n" +
            HelpExampleCommandLine("getbalance", "\"*\" 6") + "\nAs a json rpc call\n" +
            HelpExampleCurl("getbalance", "\"*\", 6"));

    // Only the call without arguments uses the wallet's own balance figure. Any argument leads to
    // one of the computations below, which honour minconf and the watch-only choice.
    if (params.size() == 0) return AmountToJSON(pwalletMain->GetBalance());

    const int nMinDepth = params.size() > 1 ? params[1].get_int() : 1;
    IsMineFilter filter = MINE_SPENDABLE;
    if (params.size() > 2 && params[2].get_bool()) filter = filter | MINE_WATCH_ONLY;

    // The asterisk is compared before the name is parsed as an account, so it always means the
    // whole wallet here.
    if (params[0].get_str() == "*") {
        CAmount nBalance = 0;
        for (const auto& item : pwalletMain->mapWallet) {
            const CWalletTx& wtx = item.second;
            // A negative depth drops the transaction altogether, its spending included, while
            // depth 0 stays in so that unconfirmed sends are deducted below.
            if (!IsTxFinal(wtx, 0, 0) || wtx.GetBlocksUntilMature() > 0 || wtx.GetConfirmationDepth() < 0) continue;
            std::list<CTxOutputEntry> listReceived, listSent;
            CAmount nFee;
            std::string strSentAccount;
            wtx.GetAmounts(listReceived, listSent, nFee, strSentAccount, filter);
            // The depth limit holds back receipts only; sent amounts and fees are deducted at any
            // depth that got this far. With minconf 6, receipts of 8 at depth 10 and 3 at depth 2,
            // and a send of 1 with a fee of 0.1 at depth 0, the result is 8 - 1 - 0.1 = 6.9.
            if (wtx.GetConfirmationDepth() >= nMinDepth)
                for (const CTxOutputEntry& r : listReceived) nBalance += r.amount;
            for (const CTxOutputEntry& s : listSent) nBalance -= s.amount;
            nBalance -= nFee;
        }
        return AmountToJSON(nBalance);
    }

    return AmountToJSON(SumAccountBalance(AccountFromJSON(params[0]), nMinDepth, filter));
}

namespace {

// As the largest int, this is the neutral start for std::min: the first real depth replaces it,
// and merging an item that has no payments changes nothing.
const int NO_CONFIRMATIONS_YET = INT_MAX;

// Running totals for one address or one account. The depths hold the lowest value met so far,
// which is that of the most recent payment, and the txids are filled for addresses only.
struct CTallyItem {
    CAmount nAmount = 0;
    int nConf = NO_CONFIRMATIONS_YET;
    int nBCConf = NO_CONFIRMATIONS_YET;
    std::vector<uint256> txids;
    bool fIsWatchonly = false;
};

// Keeps the INT_MAX marker out of the results: an entry without payments shows 0 confirmations.
// Other values go through unchanged.
int ConfirmationsField(int nConf)
{
    return nConf == NO_CONFIRMATIONS_YET ? 0 : nConf;
}

// The tally shared by the two list commands.
UniValue TallyReceived(const UniValue& params, bool fByAccounts)
{
    const int nMinDepth = params.size() > 0 ? params[0].get_int() : 1;
    const bool fIncludeEmpty = params.size() > 1 ? params[1].get_bool() : false;
    IsMineFilter filter = MINE_SPENDABLE;
    if (params.size() > 2 && params[2].get_bool()) filter = filter | MINE_WATCH_ONLY;

    std::map<CGorvaneAddress, CTallyItem> mapTally;
    for (const auto& item : pwalletMain->mapWallet) {
        const CWalletTx& wtx = item.second;
        if (wtx.IsCoinBase() || !IsTxFinal(wtx, 0, 0)) continue;
        // The first depth includes the instant-lock credit and is the one tested against minconf.
        // A transaction at depth 6 with the credit and 1 without it passes a minconf of 5 and
        // still reports 1 in bcconfirmations.
        const int nDepth = wtx.GetConfirmationDepth(true);
        const int nBCDepth = wtx.GetConfirmationDepth(false);
        if (nDepth < nMinDepth) continue;
        for (const CTxOut& txout : wtx.vout) {
            CTxDestination dest;
            if (!DestinationFromScript(txout.scriptPubKey, dest)) continue;
            const IsMineType mine = IsMine(*pwalletMain, dest);
            // The ownership type is a set of bits, so an output counts if it shares one with the
            // filter. Watch-only outputs pass only when the third parameter added that bit.
            if (!(mine & filter)) continue;
            // The lookup creates a fresh item for an address met for the first time. Payments at
            // depths 12 and 3 then leave nConf at min(min(INT_MAX, 12), 3) = 3.
            CTallyItem& tally = mapTally[CGorvaneAddress(dest)];
            tally.nAmount += txout.nValue;
            tally.nConf = std::min(tally.nConf, nDepth);
            tally.nBCConf = std::min(tally.nBCConf, nBCDepth);
            // Nothing removes repeats: a transaction with outputs of 2 and 3 to one address adds 5
            // to the amount and its id twice.
            tally.txids.push_back(wtx.GetHash());
            if (mine & MINE_WATCH_ONLY) tally.fIsWatchonly = true;
        }
    }

    UniValue ret(UniValue::VARR);
    std::map<std::string, CTallyItem> mapAccountTally;
    // The address book decides what is reported. A tally whose address has no entry is dropped,
    // and an entry without a tally appears only when empty ones are asked for.
    for (const auto& entry : pwalletMain->mapAddressBook) {
        const CGorvaneAddress address(entry.first);
        const std::string& strAccount = entry.second.name;
        const auto it = mapTally.find(address);
        if (it == mapTally.end() && !fIncludeEmpty) continue;
        const CTallyItem empty;
        const CTallyItem& tally = it == mapTally.end() ? empty : it->second;

        if (fByAccounts) {
            // Addresses that share a label are merged here, and the object for the account is
            // built only after the loop, once all of them are in. An account whose addresses were
            // all skipped above never gets an item.
            CTallyItem& account = mapAccountTally[strAccount];
            account.nAmount += tally.nAmount;
            account.nConf = std::min(account.nConf, tally.nConf);
            account.nBCConf = std::min(account.nBCConf, tally.nBCConf);
            account.fIsWatchonly = tally.fIsWatchonly;
            continue;
        }
        UniValue obj(UniValue::VOBJ);
        if (tally.fIsWatchonly) obj.pushKV("involvesWatchonly", true);
        obj.pushKV("address", address.ToString());
        obj.pushKV("account", strAccount);
        obj.pushKV("amount", AmountToJSON(tally.nAmount));
        obj.pushKV("confirmations", ConfirmationsField(tally.nConf));
        obj.pushKV("bcconfirmations", ConfirmationsField(tally.nBCConf));
        UniValue txids(UniValue::VARR);
        for (const uint256& txid : tally.txids) txids.push_back(txid.GetHex());
        obj.pushKV("txids", txids);
        ret.push_back(obj);
    }

    if (fByAccounts) {
        // The map is ordered by account name, so the results come out sorted that way, with the
        // default account's empty name first.
        for (const auto& item : mapAccountTally) {
            UniValue obj(UniValue::VOBJ);
            if (item.second.fIsWatchonly) obj.pushKV("involvesWatchonly", true);
            obj.pushKV("account", item.first);
            obj.pushKV("amount", AmountToJSON(item.second.nAmount));
            obj.pushKV("confirmations", ConfirmationsField(item.second.nConf));
            obj.pushKV("bcconfirmations", ConfirmationsField(item.second.nBCConf));
            ret.push_back(obj);
        }
    }
    return ret;
}

} // namespace

UniValue listreceivedbyaddress(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() > 3)
        throw std::runtime_error(
            "listreceivedbyaddress ( minconf includeempty includeWatchonly)\n"
            "\nList balances by receiving address.\n"
            "\nArguments:\n"
            "1. minconf       (numeric, optional, default=1) The minimum number of confirmations before payments "
            "are included.\n"
            "2. includeempty  (bool, optional, default=false) Whether to include addresses that haven't received "
            "any payments.\n"
            "3. includeWatchonly (bool, optional, default=false) Whether to include watchonly addresses (see "
            "'importaddress').\n"
            "\nResult:\n"
            "[\n"
            "  {\n"
            "    \"involvesWatchonly\" : true,        (bool) Only returned if imported addresses were involved in "
            "transaction\n"
            "    \"address\" : \"receivingaddress\",  (string) The receiving address\n"
            "    \"account\" : \"accountname\",       (string) The account of the receiving address. The default "
            "account is \"\".\n"
            "    \"amount\" : x.xxx,                  (numeric) The total amount in KLQ received by the address\n"
            "    \"confirmations\" : n                (numeric) The number of confirmations of the most recent "
            "transaction included\n"
            "    \"bcconfirmations\" : n              (numeric) The same without the instant-lock credit\n"
            "    \"txids\" : [ \"txid\", ... ]        (array) The ids of the transactions, one per output\n"
            "  }\n"
            "  ,...\n"
            "]\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("listreceivedbyaddress", "") +
            HelpExampleCommandLine("listreceivedbyaddress", "6 true") +
            HelpExampleCurl("listreceivedbyaddress", "6, true, true"));

    return TallyReceived(params, false);
}

UniValue listreceivedbyaccount(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() > 3)
        throw std::runtime_error(
            "listreceivedbyaccount ( minconf includeempty includeWatchonly)\n"
            "\nList balances by account.\n"
            "\nArguments:\n"
            "1. minconf      (numeric, optional, default=1) The minimum number of confirmations before payments "
            "are included.\n"
            "2. includeempty (bool, optional, default=false) Whether to include accounts that haven't received any "
            "payments.\n"
            "3. includeWatchonly (bool, optional, default=false) Whether to include watchonly addresses (see "
            "'importaddress').\n"
            "\nResult:\n"
            "[\n"
            "  {\n"
            "    \"involvesWatchonly\" : true,   (bool) Only returned if imported addresses were involved in "
            "transaction\n"
            "    \"account\" : \"accountname\",  (string) The account name of the receiving account\n"
            "    \"amount\" : x.xxx,             (numeric) The total amount received by addresses with this "
            "account\n"
            "    \"confirmations\" : n           (numeric) The number of confirmations of the most recent "
            "transaction included\n"
            "    \"bcconfirmations\" : n         (numeric) The same without the instant-lock credit\n"
            "  }\n"
            "  ,...\n"
            "]\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("listreceivedbyaccount", "") +
            HelpExampleCommandLine("listreceivedbyaccount", "6 true") +
            HelpExampleCurl("listreceivedbyaccount", "6, true, true"));

    return TallyReceived(params, true);
}
