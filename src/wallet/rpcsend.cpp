// The sending and signing commands: payments to one address or many, from
// an account, as instant sends; multisignature addresses; signed messages;
// and the listing of unspent outputs.
#include "chain/main.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcserver.h"
#include "rpc/rpcutil.h"
#include "script/base58.h"
#include "script/key.h"
#include "script/standard.h"
#include "util/logging.h"
#include "util/strformat.h"
#include "util/utilmoneystr.h"
#include "util/utilstrencodings.h"
#include "wallet/rpcwallet.h"
#include "wallet/wallet.h"

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A mapValue entry from an optional string parameter: only a given,
// non-null, non-empty string is stored.
void SetCommentValue(CWalletTx& wtx, const UniValue& params, size_t nIndex, const char* pszKey)
{
    // A short parameter list and an explicit null both mean "not given", so a caller can pass null
    // for the comment and still supply the one after it. A value that is not a string makes
    // get_str throw, which ends the command before any payment is made.
    if (params.size() <= nIndex || params[nIndex].isNull()) return;
    const std::string& str = params[nIndex].get_str();
    if (!str.empty()) wtx.mapValue[pszKey] = str;
}

// Creates, commits and relays a payment of nValue to address into wtxNew,
// checked against the whole wallet's balance.
void SendMoney(const CTxDestination& address, CAmount nValue, CWalletTx& wtxNew, bool fUseIX)
{
    // A payment equal to the whole balance passes this test, because the fee is not known until
    // CreateTransaction has run.
    if (nValue > pwalletMain->GetBalance()) throw MakeRPCError(RPCERR_INSUFFICIENT_FUNDS, "Insufficient funds");

    std::string strError;
    if (pwalletMain->IsLocked()) {
        strError = "Error: Wallet locked, unable to create transaction!";
        LogFormatted("SendMoney() : %s", strError);
        throw MakeRPCError(RPCERR_WALLET, strError);
    }
    // The wallet may have been relocked for staking only since the command's
    // own check.
    RequireUnlockedWallet();

    const CScript scriptPubKey = ScriptForDestination(address);
    // The same reservation goes to CreateTransaction and then to CommitTransaction, so the change
    // key used in building the transaction is the one settled when it is committed.
    CReserveKey reservekey(pwalletMain);
    CAmount nFeeRequired;
    if (!pwalletMain->CreateTransaction(scriptPubKey, nValue, wtxNew, reservekey, nFeeRequired, strError, nullptr,
                                        COINS_ANY, fUseIX, 0)) {
        // This replaces the failure text when the fee is what breaks the payment. With a balance
        // of 10, a value of 10 gets past the first check, and a fee of 0.01 then makes 10.01 > 10,
        // so the caller is told about the fee. In other cases the text from CreateTransaction
        // stands.
        if (nValue + nFeeRequired > pwalletMain->GetBalance())
            strError = FormatString("Error: This transaction requires a transaction fee of at least %s because of its "
                                    "amount, complexity, or use of recently received funds!",
                                    FormatAmountText(nFeeRequired));
        LogFormatted("SendMoney() : %s\n", strError);
        throw MakeRPCError(RPCERR_WALLET, strError);
    }
    // The flag that CreateTransaction was given also picks the message type here, so a transaction
    // built as an instant send is relayed as one. Callers read the hash from wtxNew only after
    // this function returns, when the transaction is complete.
    if (!pwalletMain->CommitTransaction(wtxNew, reservekey, fUseIX ? "ix" : "tx"))
        throw MakeRPCError(RPCERR_WALLET,
                           "Error: The transaction was rejected! This might happen if some of the coins in your wallet "
                           "were already spent, such as if you used a copy of wallet.dat and coins were spent in the "
                           "copy but not marked as spent here.");
}

// Returns only valid addresses and throws for everything else, so callers can use the destination
// without a check of their own.
CGorvaneAddress ParseKLQAddress(const UniValue& value)
{
    const CGorvaneAddress address(value.get_str());
    if (!address.IsValid()) throw MakeRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid KLQ address");
    return address;
}

// The common path of sendtoaddress and sendtoaddressix. It reads the first two parameters without
// a test, relying on both commands to have refused shorter lists. Address, amount and comments are
// parsed before the lock is looked at, so a malformed request gets the same error whether or not
// the wallet is locked.
UniValue SendToAddress(const UniValue& params, bool fUseIX)
{
    const CGorvaneAddress address = ParseKLQAddress(params[0]);
    const CAmount nAmount = AmountFromJSON(params[1]);
    CWalletTx wtx;
    // The comments live in the wallet's own record of the transaction and are set before SendMoney
    // commits it, so that they are part of what is handed over for keeping.
    SetCommentValue(wtx, params, 2, "comment");
    SetCommentValue(wtx, params, 3, "to");
    RequireUnlockedWallet();
    SendMoney(address.Get(), nAmount, wtx, fUseIX);
    return wtx.GetHash().GetHex();
}

// Builds the usage text for both commands, so their parameters stay described alike. strWhat
// continues the first sentence and must therefore begin with a space or be empty.
std::string SendToAddressHelp(const std::string& strMethod, const std::string& strWhat)
{
    return strMethod + " \"KLQaddress\" amount ( \"comment\" \"comment-to\" )\n"
                       "\nSends an amount to a given address" +
           strWhat + ". The amount is a real and is rounded to the nearest 0.00000001\n" + PassphraseHelpText() +
           "\nArguments:\n"
           "1. \"KLQaddress\"  (string, required) The KLQ address to send to.\n"
           "2. \"amount\"      (numeric, required) The amount in KLQ to send. eg 0.1\n"
           "3. \"comment\"     (string, optional) A comment used to store what the transaction is for. \n"
           "                             This is not part of the transaction, just kept in your wallet.\n"
           "4. \"comment-to\"  (string, optional) A comment to store the name of the person or organization \n"
           "                             to which you're sending the transaction. This is not part of the \n"
           "                             transaction, just kept in your wallet.\n"
           "\nResult:\n"
           "\"transactionid\"  (string) The transaction id.\n"
           "\nExamples:\n" +
           HelpExampleCommandLine(strMethod, "\"KLQaddress\" 0.1") +
           HelpExampleCommandLine(strMethod, "\"KLQaddress\" 0.1 \"donation\" \"seans outpost\"") +
           HelpExampleCurl(strMethod, "\"KLQaddress\", 0.1, \"donation\", \"seans outpost\"");
}

} // namespace

UniValue sendtoaddress(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 2 || params.size() > 4)
        throw std::runtime_error(SendToAddressHelp("sendtoaddress", ""));
    return SendToAddress(params, false);
}

// Differs from sendtoaddress only in the flag, which reaches both the building of the transaction
// and the choice of its relay message.
UniValue sendtoaddressix(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 2 || params.size() > 4)
        throw std::runtime_error(SendToAddressHelp(
            "sendtoaddressix", " as an instant send, from inputs with at least 6 confirmations"));
    return SendToAddress(params, true);
}

// Pays from an account in the sense of bookkeeping: the account's balance limits the amount, and
// the transaction is marked with its name. minconf goes into that balance only; SendMoney takes no
// depth, so it does not limit which coins are picked.
UniValue sendfrom(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 3 || params.size() > 6)
        throw std::runtime_error(
            "sendfrom \"fromaccount\" \"toKLQaddress\" amount ( minconf \"comment\" \"comment-to\" )\n"
            "\nSend an amount from an account to a KLQ address.\n"
            "The amount is a real and is rounded to the nearest 0.00000001." +
            PassphraseHelpText() +
            "\n\nArguments:\n"
            "1. \"fromaccount\"       (string, required) The name of the account to send funds from. May be the "
            "default account using \"\".\n"
            "2. \"toKLQaddress\"  (string, required) The KLQ address to send funds to.\n"
            "3. amount                (numeric, required) The amount in KLQ. (transaction fee is added on top).\n"
            "4. minconf               (numeric, optional, default=1) Only use funds with at least this many "
            "confirmations.\n"
            "5. \"comment\"           (string, optional) A comment used to store what the transaction is for. \n"
            "                                     This is not part of the transaction, just kept in your wallet.\n"
            "6. \"comment-to\"        (string, optional) An optional comment to store the name of the person or "
            "organization \n"
            "                                     to which you're sending the transaction. This is not part of the "
            "transaction, \n"
            "                                     it is just kept in your wallet.\n"
            "\nResult:\n"
            "\"transactionid\"        (string) The transaction id.\n"
            "\nExamples:\n"
            "\nSend 0.01 KLQ from the default account to the address, must have at least 1 confirmation\n" +
            HelpExampleCommandLine("sendfrom", "\"\" \"KLQaddress\" 0.01") +
            "\nSend 0.01 from the tabby account to the given address, funds must have at least 6 confirmations\n" +
            HelpExampleCommandLine("sendfrom", "\"tabby\" \"KLQaddress\" 0.01 6 \"donation\" \"seans outpost\"") +
            "\nAs a json rpc call\n" +
            HelpExampleCurl("sendfrom", "\"tabby\", \"KLQaddress\", 0.01, 6, \"donation\", \"seans outpost\""));

    const std::string strAccount = AccountFromJSON(params[0]);
    const CGorvaneAddress address = ParseKLQAddress(params[1]);
    const CAmount nAmount = AmountFromJSON(params[2]);
    const int nMinDepth = params.size() > 3 ? params[3].get_int() : 1;

    CWalletTx wtx;
    // The mark has to be on the transaction before SendMoney commits it, as SendMoney is not told
    // the account in any other way.
    wtx.strFromAccount = strAccount;
    SetCommentValue(wtx, params, 4, "comment");
    SetCommentValue(wtx, params, 5, "to");
    RequireUnlockedWallet();

    // The account is tested here and the whole wallet again in SendMoney. If the account has 5 and
    // the wallet 20, sending 6 fails on this line although the wallet could pay it. Sending 5
    // passes, as the fee is not part of the comparison.
    if (nAmount > SumAccountBalance(strAccount, nMinDepth, MINE_SPENDABLE))
        throw MakeRPCError(RPCERR_INSUFFICIENT_FUNDS, "Account has insufficient funds");
    SendMoney(address.Get(), nAmount, wtx, false);
    return wtx.GetHash().GetHex();
}

// Pays all recipients in one transaction, so either all of them are paid or none is. Every entry
// is checked before the wallet is asked to build anything, and one bad address or amount ends the
// whole command. It does not go through SendMoney, so its error codes differ for the same kind of
// failure.
UniValue sendmany(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 2 || params.size() > 4)
        throw std::runtime_error(
            "sendmany \"fromaccount\" {\"address\":amount,...} ( minconf \"comment\" )\n"
            "\nSend multiple times. Amounts are double-precision floating point numbers." +
            PassphraseHelpText() +
            "\n\nArguments:\n"
            "1. \"fromaccount\"         (string, required) The account to send the funds from, can be \"\" for the "
            "default account\n"
            "2. \"amounts\"             (string, required) A json object with addresses and amounts\n"
            "    {\n"
            "      \"address\":amount   (numeric) The KLQ address is the key, the numeric amount in KLQ is the "
            "value\n"
            "      ,...\n"
            "    }\n"
            "3. minconf                 (numeric, optional, default=1) Only use the balance confirmed at least this "
            "many times.\n"
            "4. \"comment\"             (string, optional) A comment\n"
            "\nResult:\n"
            "\"transactionid\"          (string) The transaction id for the send. Only 1 transaction is created "
            "regardless of \n"
            "                                    the number of addresses.\n"
            "\nExamples:\n"
            "\nSend two amounts to two different addresses:\n" +
            HelpExampleCommandLine("sendmany",
                                   "\"tabby\" \"{\\\"KLQaddress1\\\":0.01,\\\"KLQaddress2\\\":0.02}\"") +
            "\nSend two amounts to two different addresses setting the confirmation and comment:\n" +
            HelpExampleCommandLine("sendmany",
                                   "\"tabby\" \"{\\\"KLQaddress1\\\":0.01,\\\"KLQaddress2\\\":0.02}\" 6 \"testing\"") +
            "\nAs a json rpc call\n" +
            HelpExampleCurl("sendmany",
                            "\"tabby\", \"{\\\"KLQaddress1\\\":0.01,\\\"KLQaddress2\\\":0.02}\", 6, \"testing\""));

    const std::string strAccount = AccountFromJSON(params[0]);
    // A parameter that is not a JSON object makes get_obj throw here, before any of it is used.
    const UniValue sendTo = params[1].get_obj();
    const int nMinDepth = params.size() > 2 ? params[2].get_int() : 1;

    CWalletTx wtx;
    wtx.strFromAccount = strAccount;
    SetCommentValue(wtx, params, 3, "comment");

    std::set<CGorvaneAddress> setAddress;
    std::vector<std::pair<CScript, CAmount>> vecSend;
    CAmount totalAmount = 0;
    // Keys and values are parallel lists: the address at index i belongs to the amount at index i.
    const std::vector<std::string> keys = sendTo.getKeys();
    const std::vector<UniValue>& values = sendTo.getValues();
    for (size_t i = 0; i < keys.size(); i++) {
        const CGorvaneAddress address(keys[i]);
        if (!address.IsValid())
            throw MakeRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid KLQ address: " + keys[i]);
        // A JSON object can carry the same key twice, and both would otherwise become outputs. The
        // set compares parsed addresses, and insert reports false for one it already holds.
        if (!setAddress.insert(address).second)
            throw MakeRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, duplicated address: " + keys[i]);
        const CScript scriptPubKey = ScriptForDestination(address.Get());
        const CAmount nAmount = AmountFromJSON(values[i]);
        totalAmount += nAmount;
        // Outputs are collected in the order of the object's keys, while the total is kept
        // alongside for a single balance check after the loop.
        vecSend.emplace_back(scriptPubKey, nAmount);
    }

    RequireUnlockedWallet();
    // The sum has to be tested, not the single amounts: with 0.025 in the account, payments of
    // 0.01 and 0.02 would each fit, but their total of 0.03 is refused. The fee is again left out.
    if (totalAmount > SumAccountBalance(strAccount, nMinDepth, MINE_SPENDABLE))
        throw MakeRPCError(RPCERR_INSUFFICIENT_FUNDS, "Account has insufficient funds");

    CReserveKey keyChange(pwalletMain);
    CAmount nFeeRequired = 0;
    std::string strFailReason;
    // No comparison with the wallet's balance comes before this call, so a shortage that includes
    // the fee shows up here. Whatever the reason for the failure, its text goes to the caller
    // under the insufficient funds code.
    if (!pwalletMain->CreateTransaction(vecSend, wtx, keyChange, nFeeRequired, strFailReason, nullptr, COINS_ANY,
                                        false, 0))
        throw MakeRPCError(RPCERR_INSUFFICIENT_FUNDS, strFailReason);
    if (!pwalletMain->CommitTransaction(wtx, keyChange, "tx"))
        throw MakeRPCError(RPCERR_WALLET, "Transaction commit failed");
    return wtx.GetHash().GetHex();
}

// Makes a script-hash address from the keys and records two things in the wallet: the redeem
// script and a label. BuildMultisigRedeemScript is handed the whole parameter list and works from
// the first two entries, so only the optional account is read here.
UniValue addmultisigaddress(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 2 || params.size() > 3)
        throw std::runtime_error(
            "addmultisigaddress nrequired [\"key\",...] ( \"account\" )\n"
            "\nAdd a nrequired-to-sign multisignature address to the wallet.\n"
            "Each key is a KLQ address or hex-encoded public key.\n"
            "If 'account' is specified, assign address to that account.\n"
            "\nArguments:\n"
            "1. nrequired        (numeric, required) The number of required signatures out of the n keys or "
            "addresses.\n"
            "2. \"keysobject\"   (string, required) A json array of KLQ addresses or hex-encoded public keys\n"
            "     [\n"
            "       \"address\"  (string) KLQ address or hex-encoded public key\n"
            "       ...,\n"
            "     ]\n"
            "3. \"account\"      (string, optional) An account to assign the addresses to.\n"
            "\nResult:\n"
            "\"KLQaddress\"  (string) A KLQ address associated with the keys.\n"
            "\nExamples:\n"
            "\nAdd a multisig address from 2 addresses\n" +
            HelpExampleCommandLine("addmultisigaddress", "2 \"[\\\"Xt4qk9uKvQYAonVGSZNXqxeDmtjaEWgfrs\\\","
                                                         "\\\"XoSoWQkpgLpppPoyyzbUFh1fq2RBvW6UK1\\\"]\"") +
            "\nAs json rpc call\n" +
            HelpExampleCurl("addmultisigaddress", "2, \"[\\\"Xt4qk9uKvQYAonVGSZNXqxeDmtjaEWgfrs\\\","
                                                  "\\\"XoSoWQkpgLpppPoyyzbUFh1fq2RBvW6UK1\\\"]\""));

    // Parsed first, so that a rejected account name leaves no script behind in the wallet.
    const std::string strAccount = params.size() > 2 ? AccountFromJSON(params[2]) : std::string();
    const CScript inner = BuildMultisigRedeemScript(params);
    // The address holds only a hash of the script, from which the script cannot be recovered.
    // Spending needs the script itself, so it must be stored before the address is labelled and
    // given out.
    const CScriptID innerID(inner);
    // The script is only of use once it is stored with the wallet.
    if (!pwalletMain->AddCScript(inner))
        throw MakeRPCError(RPCERR_WALLET, "Error: the redeem script could not be stored in the wallet");
    // The purpose differs from the "receive" used for the wallet's own new addresses.
    // getaddressesbyaccount ignores the purpose, so it lists this address under the account as
    // well.
    pwalletMain->SetAddressBook(innerID, strAccount, "send");
    return CGorvaneAddress(innerID).ToString();
}

// Proves control of an address by signing with its private key. The steps narrow down in turn: a
// valid address, one that stands for a single key, and a key the wallet can produce. Each has its
// own error, so the caller can tell which one failed.
UniValue signmessage(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 2)
        throw std::runtime_error(
            "signmessage \"KLQaddress\" \"message\"\n"
            "\nSign a message with the private key of an address" +
            PassphraseHelpText() +
            "\n"
            "\nArguments:\n"
            "1. \"KLQaddress\"  (string, required) The KLQ address to use for the private key.\n"
            "2. \"message\"         (string, required) The message to create a signature of.\n"
            "\nResult:\n"
            "\"signature\"          (string) The signature of the message encoded in base 64\n"
            "\nExamples:\n"
            "\nUnlock the wallet for 30 seconds\n" +
            HelpExampleCommandLine("walletpassphrase", "\"mypassphrase\" 30") + "\nCreate the signature\n" +
            HelpExampleCommandLine("signmessage", "\"KLQaddress\" \"my message\"") + "\nVerify the signature\n" +
            HelpExampleCommandLine("verifymessage", "\"KLQaddress\" \"signature\" \"my message\"") +
            "\nAs json rpc\n" + HelpExampleCurl("signmessage", "\"KLQaddress\", \"my message\""));

    // The private keys of an encrypted wallet cannot be used while it is locked, so this comes
    // before anything else. A locked wallet therefore reports the lock even when the address is
    // malformed too.
    RequireUnlockedWallet();
    const std::string strAddress = params[0].get_str();
    const std::string strMessage = params[1].get_str();

    const CGorvaneAddress address(strAddress);
    if (!address.IsValid()) throw MakeRPCError(RPCERR_TYPE, "Invalid address");
    CKeyID keyID;
    // A script-hash address is valid but names no single key, so it ends here.
    if (!address.GetKeyID(keyID)) throw MakeRPCError(RPCERR_TYPE, "Address does not refer to key");
    CKey key;
    // Fails for an address whose private key the wallet does not have, such as somebody else's or
    // one that is only watched.
    if (!pwalletMain->GetKey(keyID, key)) throw MakeRPCError(RPCERR_WALLET, "Private key not available");

    std::vector<unsigned char> vchSig;
    // A compact signature lets the public key be recovered from the signature and the message
    // hash, so a verifier needs just the address, the signature and the exact message text.
    if (!key.SignCompact(SignedMessageHash(strMessage), vchSig))
        throw MakeRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Sign failed");
    return Base64Encode(vchSig.data(), vchSig.size());
}

// Reports the wallet's unspent outputs after two filters, by depth and by address. All parameters
// are checked before the wallet is asked for its outputs, so a bad or repeated address fails the
// call instead of quietly narrowing the result.
UniValue listunspent(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() > 3)
        throw std::runtime_error(
            "listunspent ( minconf maxconf  [\"address\",...] )\n"
            "\nReturns array of unspent transaction outputs\n"
            "with between minconf and maxconf (inclusive) confirmations.\n"
            "Optionally filter to only include txouts paid to specified addresses.\n"
            "Results are an array of Objects, each of which has:\n"
            "{txid, vout, scriptPubKey, amount, confirmations, spendable}\n"
            "\nArguments:\n"
            "1. minconf          (numeric, optional, default=1) The minimum confirmations to filter\n"
            "2. maxconf          (numeric, optional, default=9999999) The maximum confirmations to filter\n"
            "3. \"addresses\"    (string) A json array of KLQ addresses to filter\n"
            "    [\n"
            "      \"address\"   (string) KLQ address\n"
            "      ,...\n"
            "    ]\n"
            "\nResult\n"
            "[                   (array of json object)\n"
            "  {\n"
            "    \"txid\" : \"txid\",        (string) the transaction id \n"
            "    \"vout\" : n,               (numeric) the vout value\n"
            "    \"address\" : \"address\",  (string) the KLQ address\n"
            "    \"account\" : \"account\",  (string) The associated account, or \"\" for the default account\n"
            "    \"scriptPubKey\" : \"key\", (string) the script key\n"
            "    \"redeemScript\" : \"script\", (string) the redeem script of a pay-to-script-hash output the "
            "wallet knows\n"
            "    \"amount\" : x.xxx,         (numeric) the transaction amount in KLQ\n"
            "    \"confirmations\" : n       (numeric) The number of confirmations\n"
            "    \"spendable\" : true|false  (boolean) Whether the wallet can spend it\n"
            "  }\n"
            "  ,...\n"
            "]\n"
            "\nExamples\n" +
            HelpExampleCommandLine("listunspent", "") +
            HelpExampleCommandLine("listunspent", "6 9999999 \"[\\\"KLQaddress1\\\",\\\"KLQaddress2\\\"]\"") +
            HelpExampleCurl("listunspent", "6, 9999999 \"[\\\"KLQaddress1\\\",\\\"KLQaddress2\\\"]\""));

    RPCCheckParamTypes(params, {UniValue::VNUM, UniValue::VNUM, UniValue::VARR});
    // Both bounds are inclusive. With the defaults an unconfirmed output at depth 0 is left out,
    // and a minconf of 0 brings it in.
    const int nMinDepth = params.size() > 0 ? params[0].get_int() : 1;
    const int nMaxDepth = params.size() > 1 ? params[1].get_int() : 9999999;

    std::set<CGorvaneAddress> setAddress;
    // An empty array leaves the set empty, which the loop below treats the same as no filter at
    // all, so it lists every address and not none.
    if (params.size() > 2) {
        const UniValue& inputs = params[2].get_array();
        for (size_t i = 0; i < inputs.size(); i++) {
            const std::string& strAddress = inputs[i].get_str();
            const CGorvaneAddress address(strAddress);
            if (!address.IsValid())
                throw MakeRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid KLQ address: " + strAddress);
            if (!setAddress.insert(address).second)
                throw MakeRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, duplicated address: " + strAddress);
        }
    }

    UniValue results(UniValue::VARR);
    std::vector<COutput> vecOutputs;
    pwalletMain->ListSpendableOutputs(vecOutputs, false, nullptr, false, COINS_ANY, false);
    for (const COutput& out : vecOutputs) {
        // The depth range is applied here to the wallet's full answer: with bounds 1 and 6, depths
        // 1 and 6 stay while 0 and 7 are skipped.
        if (out.nDepth < nMinDepth || out.nDepth > nMaxDepth) continue;
        const CTxOut& txout = out.pWalletTx->vout[out.nOutputIndex];
        CTxDestination address;
        const bool fHasAddress = DestinationFromScript(txout.scriptPubKey, address);
        // Once a filter is given, an output whose script yields no destination cannot match it and
        // is dropped. Without a filter such outputs are still listed, just with no address field.
        // The test of fHasAddress comes first so that the set is searched only with a destination
        // that was really extracted.
        if (!setAddress.empty() && (!fHasAddress || !setAddress.count(CGorvaneAddress(address)))) continue;

        UniValue entry(UniValue::VOBJ);
        entry.pushKV("txid", out.pWalletTx->GetHash().GetHex());
        entry.pushKV("vout", out.nOutputIndex);
        if (fHasAddress) {
            entry.pushKV("address", CGorvaneAddress(address).ToString());
            // Uses find rather than the index operator, which would add an empty entry to the
            // wallet's address book for each unknown address. An address without an entry gets no
            // account field.
            const auto it = pwalletMain->mapAddressBook.find(address);
            if (it != pwalletMain->mapAddressBook.end()) entry.pushKV("account", it->second.name);
        }
        entry.pushKV("scriptPubKey", BytesToHex(txout.scriptPubKey.begin(), txout.scriptPubKey.end()));
        // A script-hash output shows only the hash, so the redeem script is added for callers that
        // want to sign for it elsewhere. The field is left out when the wallet does not hold the
        // script.
        if (txout.scriptPubKey.IsScriptHashOutput()) {
            // get_if gives a null pointer when the destination is of another kind, which the
            // condition below tests before it dereferences the hash.
            const CScriptID* hash = std::get_if<CScriptID>(&address);
            CScript redeemScript;
            if (hash != nullptr && pwalletMain->GetScript(*hash, redeemScript))
                entry.pushKV("redeemScript", BytesToHex(redeemScript.begin(), redeemScript.end()));
        }
        entry.pushKV("amount", AmountToJSON(txout.nValue));
        entry.pushKV("confirmations", out.nDepth);
        // Outputs the wallet can see but not spend are listed as well, so callers that choose
        // inputs from this result have to look at this flag.
        entry.pushKV("spendable", out.fSpendable);
        results.push_back(entry);
    }
    return results;
}
