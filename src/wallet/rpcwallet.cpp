// The wallet commands' shared helpers, the wallet's answers to the unlock
// guard and the passphrase note of the node's commands, and the wallet
// rows of the command table.
#include "wallet/rpcwallet.h"

#include "chain/txcheck.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcserver.h"
#include "rpc/rpcutil.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <iterator>

std::atomic<int64_t> nWalletUnlockTime{0};
CLockableSection cs_nWalletUnlockTime;

void CWallet::RequireUnlocked() const
{
    // An unlock for staking only must not let a command spend or sign.
    if (IsLocked() || fUnlockAnonymizeOnly)
        throw MakeRPCError(RPCERR_UNLOCK_NEEDED,
                           "Error: Please enter the wallet passphrase with walletpassphrase first.");
}

std::string CWallet::PassphraseHelpText() const
{
    return IsEncrypted() ? "\nRequires wallet passphrase to be set with walletpassphrase call." : "";
}

std::string AccountFromJSON(const UniValue& value)
{
    const std::string strAccount = value.get_str();
    if (strAccount == "*") throw MakeRPCError(RPCERR_INVALID_ACCOUNT_NAME, "Invalid account name");
    return strAccount;
}

CAmount SumAccountBalance(CWalletDB& walletdb, const std::string& strAccount, int nMinDepth,
                          const IsMineFilter& filter)
{
    CAmount nBalance = 0;
    for (const auto& item : pwalletMain->mapWallet) {
        const CWalletTx& wtx = item.second;
        if (!IsTxFinal(wtx, 0, 0) || wtx.GetBlocksUntilMature() > 0 || wtx.GetConfirmationDepth() < 0) continue;
        CAmount nReceived, nSent, nFee;
        wtx.SplitAmountsByAccount(strAccount, nReceived, nSent, nFee, filter);
        if (nReceived != 0 && wtx.GetConfirmationDepth() >= nMinDepth) nBalance += nReceived;
        nBalance -= nSent + nFee;
    }
    return nBalance + walletdb.SumAccountEntries(strAccount);
}

CAmount SumAccountBalance(const std::string& strAccount, int nMinDepth, const IsMineFilter& filter)
{
    CWalletDB walletdb(pwalletMain->strWalletFileName);
    return SumAccountBalance(walletdb, strAccount, nMinDepth, filter);
}

unsigned int SumMultiSendPercent()
{
    unsigned int nSum = 0;
    for (const auto& entry : pwalletMain->vMultiSendEntries)
        nSum += static_cast<unsigned int>(entry.second);
    return nSum;
}

void RelockWallet(CWallet* pwallet)
{
    // cs_wallet first, so that the relock never lands inside a running
    // command that found the wallet unlocked.
    LOCK2(pwallet->cs_wallet, cs_nWalletUnlockTime);
    nWalletUnlockTime = 0;
    pwallet->Lock();
}

void AccountingEntryToJSON(const CAccountingEntry& acentry, const std::string& strAccount, UniValue& ret)
{
    if (strAccount != "*" && strAccount != acentry.strAccount) return;
    UniValue entry(UniValue::VOBJ);
    entry.pushKV("account", acentry.strAccount);
    entry.pushKV("category", "move");
    entry.pushKV("time", acentry.nTime);
    entry.pushKV("amount", AmountToJSON(acentry.nAmount));
    entry.pushKV("otheraccount", acentry.strOtherAccount);
    entry.pushKV("comment", acentry.strComment);
    ret.push_back(entry);
}

void PushAddressField(UniValue& entry, const CTxDestination& dest)
{
    CGorvaneAddress address;
    if (address.Set(dest)) entry.pushKV("address", address.ToString());
}

UniValue MultiSendToJSON()
{
    UniValue ret(UniValue::VARR);
    UniValue act(UniValue::VOBJ);
    act.pushKV("MultiSendStake Activated?", pwalletMain->fMultiSendOnStake);
    act.pushKV("MultiSendMasternode Activated?", pwalletMain->fMultiSendOnMasternodeReward);
    ret.push_back(act);

    // Repeated names are appended, never merged.
    if (!pwalletMain->vMultiSendDisabledAddresses.empty()) {
        UniValue disabled(UniValue::VOBJ);
        for (const std::string& strAddress : pwalletMain->vMultiSendDisabledAddresses)
            disabled.__pushKV("Disabled From Sending", strAddress);
        ret.push_back(disabled);
    }

    ret.push_back("MultiSend Addresses to Send To:");
    UniValue entries(UniValue::VOBJ);
    for (size_t i = 0; i < pwalletMain->vMultiSendEntries.size(); i++) {
        entries.__pushKV("Address " + std::to_string(i), pwalletMain->vMultiSendEntries[i].first);
        entries.__pushKV("Percent", pwalletMain->vMultiSendEntries[i].second);
    }
    ret.push_back(entries);
    return ret;
}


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
    // Takes the wallet's lock itself, batch by batch.
    {"wallet", "keypoolrefill", &keypoolrefill, true, true, true},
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
