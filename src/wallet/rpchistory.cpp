// The transaction listings: the entries that describe a wallet transaction,
// the newest-first window of the wallet's history, the transactions since a
// block, and one transaction in detail.
#include "wallet/rpchistory.h"

#include "chain/blockreward.h"
#include "chain/main.h"
#include "chain/txaccept.h"
#include "consensus/core_io.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcserver.h"
#include "rpc/rpcutil.h"
#include "script/standard.h"
#include "wallet/rpcwallet.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <algorithm>
#include <list>
#include <stdexcept>
#include <string>
#include <vector>

// Builds the JSON in which the wallet's transactions are reported. The three commands read their
// parameters, pick transactions from pwalletMain and pass them to AppendWalletTxEntries, which
// checks the sum of the outputs, makes one entry per sent or received output and, on request, adds
// the fields common to the whole transaction. listtransactions gathers entries newest first and
// cuts a window out of them, listsinceblock selects by confirmation depth, and gettransaction puts
// totals and common fields on top with the entries below as details. Nothing here takes a lock, so
// cs_main and cs_wallet must already be held.
void CheckOutputsInRange(const CTransaction& tx)
{
    if (!AmountInRange(tx.GetValueOut()))
        throw std::runtime_error("CTransaction::GetValueOut() : value out of range : above the money supply");
}

// The fields are added to whatever entry already holds, which lets AppendWalletTxEntries put them
// on each output's entry and gettransaction on its top-level object. walletconflicts is written
// even when the list is empty, while the block fields and "generated" are left out when they do
// not apply.
void AddWalletTxFields(const CWalletTx& wtx, UniValue& entry)
{
    const CBlockIndex* pindex = nullptr;
    // pindex is needed only to call this overload; the block is found below through wtx.hashBlock
    // instead.
    const int nDepth = wtx.GetConfirmationDepth(pindex, false);
    const uint256 hash = wtx.GetHash();
    // This number can exceed the depth in the chain: with nDepth 2 and 5 from
    // GetVelorTXConfirmations it reads 7, while bcconfirmations stays 2. The block fields below
    // depend on nDepth alone, so the added confirmations never make them appear.
    entry.pushKV("confirmations", nDepth + GetVelorTXConfirmations(hash));
    entry.pushKV("bcconfirmations", nDepth);
    if (wtx.IsCoinBase() || wtx.IsCoinStake()) entry.pushKV("generated", true);
    if (nDepth > 0) {
        entry.pushKV("blockhash", wtx.hashBlock.GetHex());
        entry.pushKV("blockindex", wtx.nIndex);
        // A lookup with find leaves the map unchanged, where operator[] would insert a null index
        // for an unknown hash. If the block is not found, only blocktime is missing from the
        // entry.
        const auto mi = mapBlockIndex.find(wtx.hashBlock);
        if (mi != mapBlockIndex.end()) entry.pushKV("blocktime", static_cast<int64_t>(mi->second->nTime));
    }
    entry.pushKV("txid", hash.GetHex());
    UniValue conflicts(UniValue::VARR);
    for (const uint256& conflict : wtx.FindConflicts()) conflicts.push_back(conflict.GetHex());
    entry.pushKV("walletconflicts", conflicts);
    entry.pushKV("time", wtx.GetEffectiveTime());
    entry.pushKV("timereceived", static_cast<int64_t>(wtx.nTimeReceived));
    // A key may repeat an earlier name: both fields stay.
    for (const auto& item : wtx.mapValue) entry.__pushKV(item.first, item.second);
}

namespace {

// The category of a received output.
std::string ReceiveCategory(const CWalletTx& wtx)
{
    // Only a coinbase passes through the stages below; any other transaction, a coinstake included
    // if IsCoinBase() is false for it, is a plain "receive" at every depth.
    if (!wtx.IsCoinBase()) return "receive";
    // Depth is tested before maturity, so a coinbase without a confirmation is "orphan" even if it
    // also has blocks left until it matures. From depth 1 on it is "immature" while
    // GetBlocksUntilMature() is above 0, and "generate" after that.
    if (wtx.GetConfirmationDepth(true) < 1) return "orphan";
    if (wtx.GetBlocksUntilMature() > 0) return "immature";
    return "generate";
}

// The fields every send and receive entry starts with.
UniValue OutputEntry(bool fWatchonly, const std::string& strAccount, const CTxDestination& dest,
                     const std::string& strCategory, CAmount nAmount, int nVout)
{
    UniValue entry(UniValue::VOBJ);
    // The field is present only when true, so a reader of the JSON has to take its absence as
    // false.
    if (fWatchonly) entry.pushKV("involvesWatchonly", true);
    entry.pushKV("account", strAccount);
    PushAddressField(entry, dest);
    entry.pushKV("category", strCategory);
    // The sign is settled by the caller: AppendWalletTxEntries passes sent amounts already negated
    // and received amounts as they are.
    entry.pushKV("amount", AmountToJSON(nAmount));
    entry.pushKV("vout", nVout);
    return entry;
}

bool IsWatchOnlyDestination(const CTxDestination& dest)
{
    // IsMine yields a set of bits, so the watch-only bit is masked out rather than compared for
    // equality; a destination with further bits set still counts.
    return (IsMine(*pwalletMain, dest) & MINE_WATCH_ONLY) != 0;
}

} // namespace

// A transaction can add several entries or none: two items in listSent and one matching item in
// listReceived give three. Entries already in ret are kept, which the listing commands rely on to
// collect the whole history in one array.
void AppendWalletTxEntries(const CWalletTx& wtx, const std::string& strAccount, int nMinDepth, bool fLong,
                           UniValue& ret, const IsMineFilter& filter)
{
    // Done before anything is appended, so a transaction that fails the check throws with ret
    // unchanged, and before GetAmounts and the negations below work on its amounts.
    CheckOutputsInRange(wtx);
    std::list<CTxOutputEntry> listReceived, listSent;
    CAmount nFee;
    std::string strSentAccount;
    // Fills both lists, the fee and the sending account in one call; nFee has no value until then.
    wtx.GetAmounts(listReceived, listSent, nFee, strSentAccount, filter);

    const bool fAllAccounts = strAccount == "*";
    // If the transaction spends watch-only coins, all its entries are marked as watch-only,
    // whatever their own destination is. Otherwise each output is judged by its destination.
    const bool fSpendsWatchonly = wtx.GetDebit(MINE_WATCH_ONLY) > 0;

    // The sending account belongs to the transaction as a whole, so either all send entries are
    // listed or none. nMinDepth plays no part here: sends are listed at any depth.
    if (fAllAccounts || strAccount == strSentAccount) {
        const auto itDS = wtx.mapValue.find("DS");
        // The category comes from the transaction's value map: exactly "1" under the key "DS"
        // gives "kelvrin", while a missing key or any other value gives "send". It holds for all
        // send entries of the transaction.
        const std::string strCategory = itDS != wtx.mapValue.end() && itDS->second == "1" ? "kelvrin" : "send";
        for (const CTxOutputEntry& s : listSent) {
            UniValue entry = OutputEntry(fSpendsWatchonly || IsWatchOnlyDestination(s.destination), strSentAccount,
                                         s.destination, strCategory, -s.amount, s.vout);
            // The fee of the whole transaction is repeated on each send entry, negated like the
            // amount. A transaction with three sent outputs shows the same fee three times, so
            // adding up the fee fields of a listing counts it more than once.
            entry.pushKV("fee", AmountToJSON(-nFee));
            if (fLong) AddWalletTxFields(wtx, entry);
            ret.push_back(entry);
        }
    }

    // The depth limit applies to receive entries only. The commands in this file pass 0, which
    // lets an unconfirmed transaction at depth 0 through and drops one with a negative depth.
    if (listReceived.empty() || wtx.GetConfirmationDepth(true) < nMinDepth) return;
    const std::string strCategory = ReceiveCategory(wtx);
    for (const CTxOutputEntry& r : listReceived) {
        // Received outputs are assigned to accounts one by one, through the label of their
        // address, so a single transaction can belong to several accounts. An address that is not
        // in the book gets the label "" and is therefore listed under the account "".
        const auto mi = pwalletMain->mapAddressBook.find(r.destination);
        const std::string strLabel = mi != pwalletMain->mapAddressBook.end() ? mi->second.name : std::string();
        // With "*" the label is not compared at all; with a named account, outputs of other labels
        // are skipped and the loop goes on to the next output.
        if (!fAllAccounts && strLabel != strAccount) continue;
        UniValue entry = OutputEntry(fSpendsWatchonly || IsWatchOnlyDestination(r.destination), strLabel,
                                     r.destination, strCategory, r.amount, r.vout);
        if (fLong) AddWalletTxFields(wtx, entry);
        ret.push_back(entry);
    }
}

// With n = 25, nCount = 10 and nFrom = 20 the start is 20 and the length min(10, 5) = 5. With
// nFrom = 40 the start is held at 25 and the length is 0. Negative inputs count as 0. n itself
// must not be negative; the caller passes an array size.
CListingWindow ComputeListingWindow(int64_t n, int64_t nCount, int64_t nFrom)
{
    // Compared, never added, so no value of the two numbers wraps.
    const int64_t nStart = std::min(std::max<int64_t>(nFrom, 0), n);
    // nStart lies between 0 and n by now, so n - nStart cannot go below zero and the window ends
    // at n at the latest.
    const int64_t nLength = std::min(std::max<int64_t>(nCount, 0), n - nStart);
    return {nStart, nLength};
}

// The optional watch-only flag sits at a different position in each command: index 3 in
// listtransactions, 2 in listsinceblock and 1 in gettransaction. A parameter that is not given
// means spendable only, and get_bool throws if the value is not a boolean.
static IsMineFilter FilterFromJSON(const UniValue& params, size_t nPosition)
{
    IsMineFilter filter = MINE_SPENDABLE;
    if (params.size() > nPosition && params[nPosition].get_bool()) filter = filter | MINE_WATCH_ONLY;
    return filter;
}

// count and from measure entries, not transactions: a payment with three listed outputs takes up
// three places. The loop may gather somewhat more than count + from entries, because a
// transaction's entries are added together; the window then cuts off the surplus at the old end.
UniValue listtransactions(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() > 4)
        throw std::runtime_error(
            "listtransactions ( \"account\" count from includeWatchonly)\n"
            "\nReturns up to 'count' most recent transactions skipping the first 'from' transactions for account "
            "'account'.\n"
            "\nArguments:\n"
            "1. \"account\"    (string, optional) The account name. If not included, it will list all transactions "
            "for all accounts.\n"
            "                                     If \"\" is set, it will list transactions for the default account.\n"
            "2. count          (numeric, optional, default=10) The number of transactions to return\n"
            "3. from           (numeric, optional, default=0) The number of transactions to skip\n"
            "4. includeWatchonly (bool, optional, default=false) Include transactions to watchonly addresses (see "
            "'importaddress')\n"
            "\nResult:\n"
            "[\n"
            "  {\n"
            "    \"account\":\"accountname\",       (string) The account name associated with the transaction. \n"
            "                                                It will be \"\" for the default account.\n"
            "    \"address\":\"KLQaddress\",    (string) The KLQ address of the transaction. Not present for \n"
            "                                                move transactions (category = move).\n"
            "    \"category\":\"send|receive|move\", (string) The transaction category. 'move' is a local (off "
            "blockchain)\n"
            "                                                transaction between accounts, and not associated with "
            "an address,\n"
            "                                                transaction id or block. 'send' and 'receive' "
            "transactions are \n"
            "                                                associated with an address, transaction id and block "
            "details\n"
            "    \"amount\": x.xxx,          (numeric) The amount in KLQ. This is negative for the 'send' category, "
            "and for the\n"
            "                                         'move' category for moves outbound. It is positive for the "
            "'receive' category,\n"
            "                                         and for the 'move' category for inbound funds.\n"
            "    \"vout\" : n,               (numeric) the vout value\n"
            "    \"fee\": x.xxx,             (numeric) The amount of the fee in KLQ. This is negative and only "
            "available for the \n"
            "                                         'send' category of transactions.\n"
            "    \"confirmations\": n,       (numeric) The number of confirmations for the transaction. Available "
            "for 'send' and \n"
            "                                         'receive' category of transactions.\n"
            "    \"bcconfirmations\": n,     (numeric) The same without the instant-lock credit.\n"
            "    \"blockhash\": \"hashvalue\", (string) The block hash containing the transaction. Available for "
            "'send' and 'receive'\n"
            "                                          category of transactions.\n"
            "    \"blockindex\": n,          (numeric) The block index containing the transaction. Available for "
            "'send' and 'receive'\n"
            "                                          category of transactions.\n"
            "    \"txid\": \"transactionid\", (string) The transaction id. Available for 'send' and 'receive' "
            "category of transactions.\n"
            "    \"time\": xxx,              (numeric) The transaction time in seconds since epoch (midnight Jan 1 "
            "1970 GMT).\n"
            "    \"timereceived\": xxx,      (numeric) The time received in seconds since epoch (midnight Jan 1 1970 "
            "GMT). Available \n"
            "                                          for 'send' and 'receive' category of transactions.\n"
            "    \"comment\": \"...\",       (string) If a comment is associated with the transaction.\n"
            "    \"otheraccount\": \"accountname\",  (string) For the 'move' category of transactions, the account "
            "the funds came \n"
            "                                          from (for receiving funds, positive amounts), or went to (for "
            "sending funds,\n"
            "                                          negative amounts).\n"
            "  }\n"
            "]\n"
            "\nExamples:\n"
            "\nList the most recent 10 transactions in the systems\n" +
            HelpExampleCommandLine("listtransactions", "") + "\nList the most recent 10 transactions for the tabby "
                                                             "account\n" +
            HelpExampleCommandLine("listtransactions", "\"tabby\"") +
            "\nList transactions 100 to 120 from the tabby account\n" +
            HelpExampleCommandLine("listtransactions", "\"tabby\" 20 100") + "\nAs a json rpc call\n" +
            HelpExampleCurl("listtransactions", "\"tabby\", 20, 100"));

    // "*" stands for every account and is the default, whereas an empty string passed by the user
    // selects the account named "".
    const std::string strAccount = params.size() > 0 ? params[0].get_str() : std::string("*");
    const int64_t nCount = params.size() > 1 ? params[1].get_int() : 10;
    const int64_t nFrom = params.size() > 2 ? params[2].get_int() : 0;
    const IsMineFilter filter = FilterFromJSON(params, 3);
    // ComputeListingWindow would turn a negative number into 0, so without these two checks a
    // mistyped argument would give a shortened or shifted list instead of an error.
    if (nCount < 0) throw MakeRPCError(RPCERR_INVALID_PARAMETER, "Negative count");
    if (nFrom < 0) throw MakeRPCError(RPCERR_INVALID_PARAMETER, "Negative from");

    UniValue ret(UniValue::VARR);
    std::list<CAccountingEntry> acentries;
    // The items come oldest first, hence the reverse iterators below. Both wallet transactions and
    // accounting entries are in this one sequence.
    const CWallet::TxItems txOrdered = pwalletMain->ListOrderedItems(acentries, strAccount);
    // Newest first, until the window is filled.
    for (auto it = txOrdered.rbegin(); it != txOrdered.rend(); ++it) {
        // Each item holds a pair of pointers: if the first is set it is a wallet transaction,
        // otherwise the second is an accounting entry.
        if (it->second.first != nullptr)
            AppendWalletTxEntries(*it->second.first, strAccount, 0, true, ret, filter);
        else
            AccountingEntryToJSON(*it->second.second, strAccount, ret);
        // Both are 32-bit values, so their sum cannot wrap in 64 bits.
        if (static_cast<int64_t>(ret.size()) >= nCount + nFrom) break;
    }

    // The window, oldest first.
    const CListingWindow window = ComputeListingWindow(static_cast<int64_t>(ret.size()), nCount, nFrom);
    // A reference into ret, so ret must stay unchanged until the loop below has copied the entries
    // out.
    const std::vector<UniValue>& entries = ret.getValues();
    UniValue result(UniValue::VARR);
    // Walks the window backwards, since ret is newest first. With 32 entries gathered for count 10
    // and from 20, positions 29 down to 20 are copied. An empty window starts at nStart - 1 and
    // copies nothing; the index must be signed because it reaches -1 when nStart is 0.
    for (int64_t i = window.nStart + window.nLength - 1; i >= window.nStart; i--) result.push_back(entries[i]);
    return result;
}

// Selects by depth instead of by position: what lies above the given block is listed, together
// with transactions that have no confirmation yet. The returned lastblock can be passed to the
// next call as its starting block.
UniValue listsinceblock(const UniValue& params, bool fHelp)
{
    if (fHelp)
        throw std::runtime_error(
            "listsinceblock ( \"blockhash\" target-confirmations includeWatchonly)\n"
            "\nGet all transactions in blocks since block [blockhash], or all transactions if omitted\n"
            "\nArguments:\n"
            "1. \"blockhash\"   (string, optional) The block hash to list transactions since\n"
            "2. target-confirmations:    (numeric, optional) The confirmations required, must be 1 or more\n"
            "3. includeWatchonly:        (bool, optional, default=false) Include transactions to watchonly "
            "addresses (see 'importaddress')\n"
            "\nResult:\n"
            "{\n"
            "  \"transactions\": [\n"
            "    \"account\":\"accountname\",       (string) The account name associated with the transaction. Will "
            "be \"\" for the default account.\n"
            "    \"address\":\"KLQaddress\",    (string) The KLQ address of the transaction. Not present for move "
            "transactions (category = move).\n"
            "    \"category\":\"send|receive\",     (string) The transaction category. 'send' has negative amounts, "
            "'receive' has positive amounts.\n"
            "    \"amount\": x.xxx,          (numeric) The amount in KLQ. This is negative for the 'send' category, "
            "and for the 'move' category for moves \n"
            "                                          outbound. It is positive for the 'receive' category, and for "
            "the 'move' category for inbound funds.\n"
            "    \"vout\" : n,               (numeric) the vout value\n"
            "    \"fee\": x.xxx,             (numeric) The amount of the fee in KLQ. This is negative and only "
            "available for the 'send' category of transactions.\n"
            "    \"confirmations\": n,       (numeric) The number of confirmations for the transaction. Available "
            "for 'send' and 'receive' category of transactions.\n"
            "    \"bcconfirmations\": n,     (numeric) The same without the instant-lock credit.\n"
            "    \"blockhash\": \"hashvalue\",     (string) The block hash containing the transaction. Available for "
            "'send' and 'receive' category of transactions.\n"
            "    \"blockindex\": n,          (numeric) The block index containing the transaction. Available for "
            "'send' and 'receive' category of transactions.\n"
            "    \"blocktime\": xxx,         (numeric) The block time in seconds since epoch (1 Jan 1970 GMT).\n"
            "    \"txid\": \"transactionid\",  (string) The transaction id. Available for 'send' and 'receive' "
            "category of transactions.\n"
            "    \"time\": xxx,              (numeric) The transaction time in seconds since epoch (Jan 1 1970 GMT).\n"
            "    \"timereceived\": xxx,      (numeric) The time received in seconds since epoch (Jan 1 1970 GMT). "
            "Available for 'send' and 'receive' category of transactions.\n"
            "    \"comment\": \"...\",       (string) If a comment is associated with the transaction.\n"
            "    \"to\": \"...\",            (string) If a comment to is associated with the transaction.\n"
            "  ],\n"
            "  \"lastblock\": \"lastblockhash\"     (string) The hash of the last block\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("listsinceblock", "") +
            HelpExampleCommandLine("listsinceblock",
                                   "\"000000000000000bacf66f7497b7dc45ef753ee9a7d38571037cdb1a57f663ad\" 6") +
            HelpExampleCurl("listsinceblock",
                            "\"000000000000000bacf66f7497b7dc45ef753ee9a7d38571037cdb1a57f663ad\", 6"));

    const CBlockIndex* pindex = nullptr;
    int64_t nTarget = 1;
    if (params.size() > 0) {
        uint256 blockId;
        blockId.SetHex(params[0].get_str());
        const auto mi = mapBlockIndex.find(blockId);
        // An unknown hash is not an error: pindex stays null and all transactions are listed, just
        // as without the argument.
        if (mi != mapBlockIndex.end()) pindex = mi->second;
    }
    if (params.size() > 1) {
        nTarget = params[1].get_int();
        if (nTarget < 1) throw MakeRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter");
    }
    const IsMineFilter filter = FilterFromJSON(params, 2);

    const int64_t nTipHeight = chainActive.Height();
    // The depth of the given block itself. With the tip at 100 and the block at 95 this is 6; a
    // transaction in block 95 has depth 6 and is left out, one in block 96 has depth 5 and is
    // listed. The value -1 means no starting block.
    const int64_t nDepth = pindex ? nTipHeight + 1 - pindex->nHeight : -1;

    UniValue transactions(UniValue::VARR);
    for (const auto& item : pwalletMain->mapWallet) {
        const CWalletTx& wtx = item.second;
        if (nDepth == -1 || wtx.GetConfirmationDepth(false) < nDepth)
            AppendWalletTxEntries(wtx, "*", 0, true, transactions, filter);
    }

    // The newest block that has nTarget confirmations: with the tip at 100, a target of 1 gives
    // 100 and a target of 6 gives 95. A follow-up call from block 95 then lists again whatever had
    // fewer than 6 confirmations. A target beyond the chain's length makes the height negative,
    // and the zero hash is returned.
    const int64_t nLastHeight = nTipHeight + 1 - nTarget;
    const uint256 lastblock =
        nLastHeight >= 0 && nLastHeight <= nTipHeight ? chainActive[nLastHeight]->GetBlockHash() : uint256();

    UniValue ret(UniValue::VOBJ);
    ret.pushKV("transactions", transactions);
    ret.pushKV("lastblock", lastblock.GetHex());
    return ret;
}

// Looks only in the wallet, so a transaction of the chain that is not in mapWallet is reported as
// an invalid id.
UniValue gettransaction(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 1 || params.size() > 2)
        throw std::runtime_error(
            "gettransaction \"txid\" ( includeWatchonly )\n"
            "\nGet detailed information about in-wallet transaction <txid>\n"
            "\nArguments:\n"
            "1. \"txid\"    (string, required) The transaction id\n"
            "2. \"includeWatchonly\"    (bool, optional, default=false) Whether to include watchonly addresses in "
            "balance calculation and details[]\n"
            "\nResult:\n"
            "{\n"
            "  \"amount\" : x.xxx,        (numeric) The transaction amount in KLQ\n"
            "  \"fee\" : x.xxx,           (numeric) The fee in KLQ, negative; only for transactions that spend "
            "the wallet's coins\n"
            "  \"confirmations\" : n,     (numeric) The number of confirmations\n"
            "  \"bcconfirmations\" : n,   (numeric) The same without the instant-lock credit\n"
            "  \"generated\" : true,      (bool) Only for coinbase and coinstake transactions\n"
            "  \"blockhash\" : \"hash\",  (string) The block hash\n"
            "  \"blockindex\" : xx,       (numeric) The block index\n"
            "  \"blocktime\" : ttt,       (numeric) The time in seconds since epoch (1 Jan 1970 GMT)\n"
            "  \"txid\" : \"transactionid\",   (string) The transaction id.\n"
            "  \"walletconflicts\" : [ \"txid\", ... ],  (array) Other wallet transactions spending the same "
            "coins\n"
            "  \"time\" : ttt,            (numeric) The transaction time in seconds since epoch (1 Jan 1970 GMT)\n"
            "  \"timereceived\" : ttt,    (numeric) The time received in seconds since epoch (1 Jan 1970 GMT)\n"
            "  \"details\" : [\n"
            "    {\n"
            "      \"account\" : \"accountname\",  (string) The account name involved in the transaction, can be "
            "\"\" for the default account.\n"
            "      \"address\" : \"KLQaddress\",   (string) The KLQ address involved in the transaction\n"
            "      \"category\" : \"send|receive\",    (string) The category, either 'send' or 'receive'\n"
            "      \"amount\" : x.xxx                  (numeric) The amount in KLQ\n"
            "      \"vout\" : n,                       (numeric) the vout value\n"
            "    }\n"
            "    ,...\n"
            "  ],\n"
            "  \"hex\" : \"data\"         (string) Raw data for transaction\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("gettransaction",
                                   "\"1075db55d416d3ca199f55b6084e2115b9345e16c5cf302fc80e9d5fbf5d48d\"") +
            HelpExampleCommandLine("gettransaction",
                                   "\"1075db55d416d3ca199f55b6084e2115b9345e16c5cf302fc80e9d5fbf5d48d\" true") +
            HelpExampleCurl("gettransaction",
                            "\"1075db55d416d3ca199f55b6084e2115b9345e16c5cf302fc80e9d5fbf5d48d\""));

    uint256 hash;
    hash.SetHex(params[0].get_str());
    const IsMineFilter filter = FilterFromJSON(params, 1);
    const auto it = pwalletMain->mapWallet.find(hash);
    if (it == pwalletMain->mapWallet.end())
        throw MakeRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid or non-wallet transaction id");
    const CWalletTx& wtx = it->second;
    // Comes before the sums below, so that the fee and the net amount are computed only for
    // outputs whose total is in range.
    CheckOutputsInRange(wtx);

    const CAmount nCredit = wtx.GetCredit(filter);
    const CAmount nDebit = wtx.GetDebit(filter);
    // Outputs minus inputs, so an ordinary fee is negative: spending 100 with outputs of 99 gives
    // -1. If the filter finds no debit, the inputs are not the wallet's and the fee is taken as 0.
    const CAmount nFee = nDebit > 0 ? wtx.GetValueOut() - nDebit : 0;

    UniValue entry(UniValue::VOBJ);
    // Subtracting the negative fee takes it back out of the net change. Spending 100 with 59
    // returned as change and a fee of -1 gives 59 - 100 + 1 = -40, the sum paid to others; the fee
    // is shown separately.
    entry.pushKV("amount", AmountToJSON(nCredit - nDebit - nFee));
    if (nDebit > 0) entry.pushKV("fee", AmountToJSON(nFee));
    AddWalletTxFields(wtx, entry);

    UniValue details(UniValue::VARR);
    // fLong is false because the common fields already stand in the top-level entry and would only
    // be repeated in each detail.
    AppendWalletTxEntries(wtx, "*", 0, false, details, filter);
    entry.pushKV("details", details);
    entry.pushKV("hex", EncodeTransactionHex(wtx));
    return entry;
}
