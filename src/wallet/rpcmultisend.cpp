// The "multisend" command: shows and edits the MultiSend list, its two
// switches and the disabled addresses, each change stored in the wallet
// file at once; and the balances of the spendable outputs by address.
#include "rpc/rpcprotocol.h"
#include "rpc/rpcserver.h"
#include "rpc/rpcutil.h"
#include "script/base58.h"
#include "script/standard.h"
#include "wallet/rpcwallet.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <boost/lexical_cast.hpp>

#include <map>
#include <stdexcept>

// Runs the "multisend" command, whose form is chosen by the number of parameters: one word goes to
// MultiSendWord, two parameters delete an entry, disable an address or add an address with its
// percentage, and unmatched input is answered by throwing the help text. The helpers share the
// lists and switches held in pwalletMain and the CWalletDB that multisend opens for each call, so
// a change has to reach both memory and the wallet file. For the MultiSend list, the stored
// records are erased with the old contents before the list in memory changes. Most successful
// commands reply with the resulting state from MultiSendToJSON.
static const std::string strMultiSendHelp =
    "multisend <command>\n"
    "****************************************************************\n"
    "WHAT IS MULTISEND?\n"
    "MultiSend allows a user to automatically send a percent of their stake reward to as many addresses as you "
    "would like\n"
    "The MultiSend transaction is sent when the staked coins mature (100 confirmations)\n"
    "****************************************************************\n"
    "TO CREATE OR ADD TO THE MULTISEND VECTOR:\n"
    "multisend <KLQ Address> <percent>\n"
    "This will add a new address to the MultiSend vector\n"
    "Percent is a whole number 1 to 100.\n"
    "****************************************************************\n"
    "MULTISEND COMMANDS (usage: multisend <command>)\n"
    " multisend print - displays the current MultiSend vector \n"
    " multisend clear - deletes the current MultiSend vector \n"
    " multisend enablestake/activatestake - activates the current MultiSend vector to be activated on stake "
    "rewards\n"
    " multisend enablemasternode/activatemasternode - activates the current MultiSend vector to be activated on "
    "masternode rewards\n"
    " multisend disable/deactivate - disables the current MultiSend vector \n"
    " multisend delete <Address #> - deletes an address from the MultiSend vector \n"
    " multisend disable <address> - prevents a specific address from sending MultiSend transactions\n"
    " multisend enableall - enables all addresses to be eligible to send MultiSend transactions\n"
    "****************************************************************\n";

// Adds the spendable outputs up per address, in whole coins as floating point: outputs of 1.5 and
// 2 to one address give a single balance of 3.5. The amounts are for display, not for exact
// arithmetic.
UniValue AddressBalancesToJSON()
{
    std::vector<COutput> vCoins;
    pwalletMain->ListSpendableOutputs(vCoins, true, nullptr, false, COINS_ANY, false);
    std::map<std::string, double> mapBalances;
    for (const COutput& out : vCoins) {
        const CTxOut& txout = out.pWalletTx->vout[out.nOutputIndex];
        // Starts as "no destination", and the result of the next call is not tested, so an output
        // whose script yields no address is still counted in the balances.
        CTxDestination dest = CNoDestination();
        DestinationFromScript(txout.scriptPubKey, dest);
        CGorvaneAddress address;
        address.Set(dest);
        mapBalances[address.ToString()] += static_cast<double>(txout.nValue) / COIN;
    }
    UniValue ret(UniValue::VARR);
    for (const auto& item : mapBalances) {
        UniValue obj(UniValue::VOBJ);
        // The trailing space is part of both field names, so callers that read this reply depend
        // on it.
        obj.pushKV("Address ", item.first);
        obj.pushKV("Balance ", item.second);
        ret.push_back(obj);
    }
    return ret;
}

namespace {

// "enablestake" and "enablemasternode": the list's first address must be
// valid before a switch goes on.
UniValue ActivateMultiSend(CWalletDB& walletdb, bool fStake)
{
    CWallet& wallet = *pwalletMain;
    // Guards the access to the first entry below, which an empty list does not have.
    if (wallet.vMultiSendEntries.empty())
        throw MakeRPCError(RPCERR_INVALID_REQUEST, "Unable to activate MultiSend, check MultiSend vector");
    if (!CGorvaneAddress(wallet.vMultiSendEntries[0].first).IsValid())
        throw MakeRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Unable to activate MultiSend, check MultiSend vector");
    (fStake ? wallet.fMultiSendOnStake : wallet.fMultiSendOnMasternodeReward) = true;
    // Both switches are written together, so the one not being changed is stored with its present
    // value. If writing fails, the new switch stays on in memory and the reply is an array of the
    // error followed by the current state, not an exception.
    if (!walletdb.WriteMSettings(wallet.fMultiSendOnStake, wallet.fMultiSendOnMasternodeReward,
                                 wallet.nMultiSendLastHeight)) {
        UniValue ret(UniValue::VARR);
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("error", "MultiSend activated but writing settings to DB failed");
        ret.push_back(obj);
        ret.push_back(MultiSendToJSON());
        return ret;
    }
    return MultiSendToJSON();
}

UniValue MultiSendWord(CWalletDB& walletdb, const std::string& strCommand)
{
    CWallet& wallet = *pwalletMain;
    if (strCommand == "print") return MultiSendToJSON();
    if (strCommand == "printaddress" || strCommand == "printaddresses") return AddressBalancesToJSON();
    if (strCommand == "clear") {
        LOCK(wallet.cs_wallet);
        // Has to run before the list is cleared, since the records to erase are named by its
        // contents. Without a wallet file nothing is erased and the reply says false for the
        // database.
        const bool fErased = wallet.fUseWalletFile && walletdb.EraseMultiSend(wallet.vMultiSendEntries);
        wallet.vMultiSendEntries.clear();
        wallet.fMultiSendOnStake = false;
        wallet.fMultiSendOnMasternodeReward = false;
        // The cleared switches are stored too, or they would come back on
        // with an empty list after a restart.
        if (wallet.fUseWalletFile) walletdb.WriteMSettings(false, false, wallet.nMultiSendLastHeight);
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("Erased from database", fErased);
        obj.pushKV("Erased from RAM", true);
        return obj;
    }
    if (strCommand == "enablestake" || strCommand == "activatestake") return ActivateMultiSend(walletdb, true);
    if (strCommand == "enablemasternode" || strCommand == "activatemasternode")
        return ActivateMultiSend(walletdb, false);
    // As a single word this turns both switches off and keeps the list, so it can be activated
    // again later. With an address after it, "disable" goes to MultiSendDisableAddress instead.
    if (strCommand == "disable" || strCommand == "deactivate") {
        wallet.fMultiSendOnStake = false;
        wallet.fMultiSendOnMasternodeReward = false;
        if (!walletdb.WriteMSettings(false, false, wallet.nMultiSendLastHeight))
            throw MakeRPCError(RPCERR_DATABASE, "MultiSend deactivated but writing settings to DB failed");
        return MultiSendToJSON();
    }
    if (strCommand == "enableall") {
        // The list in memory is cleared only after the stored one is erased. On failure the reply
        // is a plain string and the addresses stay disabled.
        if (!walletdb.EraseMSDisabledAddress(wallet.vMultiSendDisabledAddresses))
            return "failed to clear old vector from walletDB";
        wallet.vMultiSendDisabledAddresses.clear();
        return MultiSendToJSON();
    }
    throw std::runtime_error(strMultiSendHelp);
}

UniValue MultiSendDelete(CWalletDB& walletdb, const std::string& strIndex)
{
    CWallet& wallet = *pwalletMain;
    // The index counts from 0, so a list of three accepts 0 to 2. Text that is not a whole number
    // makes lexical_cast throw.
    const int nIndex = boost::lexical_cast<int32_t>(strIndex);
    // Checked before any record is erased.
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= wallet.vMultiSendEntries.size())
        throw MakeRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, no MultiSend entry at that index");
    // Erases the stored list while the entry to delete is still part of it; the shortened list is
    // then written anew. If this step fails, the list in memory is untouched.
    if (!walletdb.EraseMultiSend(wallet.vMultiSendEntries))
        throw MakeRPCError(RPCERR_DATABASE, "failed to delete old MultiSend vector from database");
    wallet.vMultiSendEntries.erase(wallet.vMultiSendEntries.begin() + nIndex);
    if (!walletdb.WriteMultiSend(wallet.vMultiSendEntries))
        throw MakeRPCError(RPCERR_DATABASE, "walletdb WriteMultiSend failed!");
    return MultiSendToJSON();
}

UniValue MultiSendDisableAddress(CWalletDB& walletdb, const std::string& strAddress)
{
    CWallet& wallet = *pwalletMain;
    if (!CGorvaneAddress(strAddress).IsValid())
        throw MakeRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "address you want to disable is not valid");
    // The address is added in memory before the file is written, so after either error below it is
    // already disabled for the running wallet, as the messages say.
    wallet.vMultiSendDisabledAddresses.push_back(strAddress);
    if (!walletdb.EraseMSDisabledAddress(wallet.vMultiSendDisabledAddresses))
        throw MakeRPCError(RPCERR_DATABASE, "disabled address from sending, but failed to clear old vector from walletDB");
    if (!walletdb.WriteMSDisabledAddress(wallet.vMultiSendDisabledAddresses))
        throw MakeRPCError(RPCERR_DATABASE, "disabled address from sending, but failed to store it to walletDB");
    return MultiSendToJSON();
}

UniValue MultiSendAdd(CWalletDB& walletdb, const std::string& strAddress, const std::string& strPercent)
{
    CWallet& wallet = *pwalletMain;
    if (!CGorvaneAddress(strAddress).IsValid()) throw MakeRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid KLQ address");
    // Parsed as a signed number first, because lexical_cast to an unsigned type accepts "-5" and
    // wraps it to a huge value. After this check the unsigned conversion below is given no
    // negative number.
    if (boost::lexical_cast<int32_t>(strPercent) < 0)
        throw MakeRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, expected valid percentage");
    if (wallet.IsLocked())
        throw MakeRPCError(RPCERR_UNLOCK_NEEDED, "Error: Please enter the wallet passphrase with walletpassphrase first.");
    const unsigned int nPercent = boost::lexical_cast<uint32_t>(strPercent);

    // Held from the checks to the insertion, so the sum and the duplicate test still hold when the
    // entry is added.
    LOCK(wallet.cs_wallet);
    if (nPercent == 0) throw MakeRPCError(RPCERR_INVALID_PARAMETER, "Sending 0% of stake is not valid");
    const std::string strTooMuch = "Failed to add to MultiSend vector, the sum of your MultiSend is greater than 100%";
    // Added in 64 bits, so a large percentage cannot wrap past the limit. With 70 already
    // assigned, 30 is accepted and 31 is refused; this also keeps a single entry at 100 or less.
    if (static_cast<uint64_t>(SumMultiSendPercent()) + nPercent > 100)
        throw MakeRPCError(RPCERR_INVALID_PARAMETER, strTooMuch);
    for (const auto& entry : wallet.vMultiSendEntries)
        if (entry.first == strAddress)
            throw MakeRPCError(RPCERR_INVALID_PARAMETER,
                               "Failed to add to MultiSend vector, cannot use the same address twice");
    // Called with the old list, before the new entry joins it. Without a wallet file the change
    // lives in memory only.
    if (wallet.fUseWalletFile) walletdb.EraseMultiSend(wallet.vMultiSendEntries);
    wallet.vMultiSendEntries.emplace_back(strAddress, static_cast<int>(nPercent));
    if (wallet.fUseWalletFile && !walletdb.WriteMultiSend(wallet.vMultiSendEntries))
        throw MakeRPCError(RPCERR_DATABASE, "walletdb WriteMultiSend failed!");
    return MultiSendToJSON();
}

} // namespace

UniValue multisend(const UniValue& params, bool fHelp)
{
    CWalletDB walletdb(pwalletMain->strWalletFileName);
    if (params.size() == 1) return MultiSendWord(walletdb, params[0].get_str());
    if (params.size() == 2) {
        // Anything but the two keywords is taken as an address, which MultiSendAdd then validates.
        const std::string strFirst = params[0].get_str();
        if (strFirst == "delete") return MultiSendDelete(walletdb, params[1].get_str());
        if (strFirst == "disable") return MultiSendDisableAddress(walletdb, params[1].get_str());
        if (!fHelp) return MultiSendAdd(walletdb, strFirst, params[1].get_str());
    }
    throw std::runtime_error(strMultiSendHelp);
}
