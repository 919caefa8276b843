// Wallet information and settings commands: the unconfirmed balance, the
// fee rate, the stake split threshold, combining of small outputs, the
// staking reserve, the backup copy and the key-pool refill.
#include "chain/main.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcserver.h"
#include "rpc/rpcutil.h"
#include "util/strformat.h"
#include "wallet/rpcwallet.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <stdexcept>

UniValue getunconfirmedbalance(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() > 0)
        throw std::runtime_error(
            "getunconfirmedbalance\n"
            "\nReturns the wallet's total of unconfirmed transactions that are not its own.\n"
            "\nResult:\n"
            "n    (numeric) The amount in KLQ\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("getunconfirmedbalance", "") + HelpExampleCurl("getunconfirmedbalance", ""));
    return AmountToJSON(pwalletMain->GetUnconfirmedBalance());
}

UniValue settxfee(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "settxfee amount\n"
            "\nSets the transaction fee per kilobyte.\n"
            "\nArguments:\n"
            "1. amount    (numeric, required) The fee in KLQ per kilobyte, rounded to the nearest 0.00000001\n"
            "\nResult:\n"
            "true|false   (boolean) true when it was set\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("settxfee", "0.00001") + HelpExampleCurl("settxfee", "0.00001"));

    CAmount nAmount = 0;
    if (params[0].get_real() != 0.0) nAmount = AmountFromJSON(params[0]);
    payTxFee = CFeeRate(nAmount, 1000);
    return true;
}

UniValue getstakesplitthreshold(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error(
            "getstakesplitthreshold\n"
            "\nReturns the size in whole coins above which a stake is split into two outputs.\n"
            "\nResult:\n"
            "n    (numeric) The threshold\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("getstakesplitthreshold", "") + HelpExampleCurl("getstakesplitthreshold", ""));
    return static_cast<int>(pwalletMain->nStakeSplitThreshold);
}

UniValue setstakesplitthreshold(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "setstakesplitthreshold value\n"
            "\nSets the size in whole coins above which a stake is split into two outputs; stored in the wallet.\n"
            "\nArguments:\n"
            "1. value     (numeric, required) The threshold, 0 to 999999\n"
            "\nResult:\n"
            "{\n"
            "  \"threshold\": n,   (numeric) The threshold set\n"
            "  \"saved\": \"true|false\"  (string) Whether it was stored in the wallet file\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("setstakesplitthreshold", "5000") + HelpExampleCurl("setstakesplitthreshold", "5000"));

    const int64_t nThreshold = params[0].get_int();
    if (pwalletMain->IsLocked()) throw MakeRPCError(RPCERR_UNLOCK_NEEDED, "Error: Unlock wallet to use this feature");
    if (static_cast<uint64_t>(nThreshold) > 999999) throw std::runtime_error("Value out of range, max allowed is 999999");

    CWalletDB walletdb(pwalletMain->strWalletFileName);
    LOCK(pwalletMain->cs_wallet);
    pwalletMain->nStakeSplitThreshold = static_cast<uint64_t>(nThreshold);
    // "saved" says whether the record was stored, not only that one was due.
    const bool fSaved = pwalletMain->fUseWalletFile && walletdb.WriteStakeSplitThreshold(nThreshold);
    UniValue result(UniValue::VOBJ);
    result.pushKV("threshold", static_cast<int>(nThreshold));
    result.pushKV("saved", fSaved ? "true" : "false");
    return result;
}

UniValue backupwallet(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "backupwallet \"destination\"\n"
            "\nCopies wallet.dat to a directory or file, readable by its owner alone.\n"
            "\nArguments:\n"
            "1. \"destination\"   (string, required) The directory or the file name\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("backupwallet", "\"backup.dat\"") + HelpExampleCurl("backupwallet", "\"backup.dat\""));

    if (IsWalletDatabaseFile(*pwalletMain, WalletBackupTarget(*pwalletMain, params[0].get_str())))
        throw MakeRPCError(RPCERR_WALLET, "Error: Wallet backup failed! The destination is the wallet file or a file "
                                          "of its database environment (database/, db.log)");
    bool fCopied = false;
    try {
        fCopied = CopyWalletFile(*pwalletMain, params[0].get_str());
    } catch (const std::exception&) {
        // A destination that cannot even be examined is a failed backup too.
        fCopied = false;
    }
    if (!fCopied) throw MakeRPCError(RPCERR_WALLET, "Error: Wallet backup failed!");
    return NullUniValue;
}

UniValue autocombinerewards(const UniValue& params, bool fHelp)
{
    const bool fEnable = params.size() >= 1 ? params[0].get_bool() : false;
    if (fHelp || params.size() < 1 || (fEnable && params.size() != 2) || params.size() > 2)
        throw std::runtime_error(
            "autocombinerewards enable ( threshold )\n"
            "\nAfter each block, combines the wallet's outputs of each address worth at most the threshold into "
            "one output to that address.\n"
            "\nArguments:\n"
            "1. enable     (boolean, required) Switch combining on or off\n"
            "2. threshold  (numeric, required when enabling) The largest output combined, in whole coins\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("autocombinerewards", "true 500") + HelpExampleCurl("autocombinerewards", "true, 500"));

    CWalletDB walletdb(pwalletMain->strWalletFileName);
    const int64_t nThreshold = fEnable ? params[1].get_int() : 0;
    pwalletMain->fAutoCombineEnabled = fEnable;
    pwalletMain->nAutoCombineThreshold = nThreshold;
    if (!walletdb.WriteAutoCombineSettings(fEnable, nThreshold))
        throw std::runtime_error("Changed settings in wallet but failed to save to database\n");
    return NullUniValue;
}

UniValue reservebalance(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() > 2)
        throw std::runtime_error(
            "reservebalance ( reserve amount )\n"
            "\nShows or sets the amount kept out of staking; set again from -reservebalance at every stake "
            "attempt while that option is given.\n"
            "\nArguments:\n"
            "1. reserve     (boolean, optional) Keep an amount out of staking (true) or not (false)\n"
            "2. amount      (numeric, required with true) The amount in KLQ, rounded down to 0.01\n"
            "\nResult:\n"
            "{\n"
            "  \"reserve\": true|false,  (boolean) Whether an amount is kept\n"
            "  \"amount\": x.xxx         (numeric) The amount kept\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("reservebalance", "true 5000") + HelpExampleCurl("reservebalance", "true, 5000"));

    if (params.size() > 0) {
        if (params[0].get_bool()) {
            if (params.size() == 1) throw std::runtime_error("must provide amount to reserve balance.\n");
            const CAmount nAmount = AmountFromJSON(params[1]);
            nReserveBalance = (nAmount / 1000000) * 1000000;
        } else {
            if (params.size() > 1) throw std::runtime_error("cannot specify amount to turn off reserve.\n");
            nReserveBalance = 0;
        }
    }
    const CAmount nReserve = nReserveBalance;
    UniValue result(UniValue::VOBJ);
    result.pushKV("reserve", nReserve > 0);
    result.pushKV("amount", AmountToJSON(nReserve));
    return result;
}

UniValue keypoolrefill(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() > 1)
        throw std::runtime_error(
            "keypoolrefill ( newsize )\n"
            "\nFills the key pool." +
            PassphraseHelpText() +
            "\n\nArguments:\n"
            "1. newsize     (numeric, optional, default=the -keypool size) The new key-pool size\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("keypoolrefill", "") + HelpExampleCurl("keypoolrefill", ""));

    unsigned int nSize = 0;
    if (params.size() > 0) {
        const int nNewSize = params[0].get_int();
        if (nNewSize < 0) throw MakeRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, expected valid size.");
        if (nNewSize > MAX_KEYPOOL_SIZE)
            throw MakeRPCError(RPCERR_INVALID_PARAMETER,
                               FormatString("Invalid parameter, the key pool size may be at most %d.", MAX_KEYPOOL_SIZE));
        nSize = static_cast<unsigned int>(nNewSize);
    }
    {
        LOCK(pwalletMain->cs_wallet);
        RequireUnlockedWallet();
    }
    // Run without the dispatcher's locks: a large refill takes minutes, and
    // releases the wallet between its batches so that other calls, blocks
    // and "stop" are served meanwhile.
    pwalletMain->RefillKeyPool(nSize);
    size_t nPoolSize;
    {
        LOCK(pwalletMain->cs_wallet);
        nPoolSize = pwalletMain->setKeyPool.size();
    }
    if (nSize > 0 && static_cast<unsigned int>(nPoolSize) < nSize)
        throw MakeRPCError(RPCERR_WALLET, "Error refreshing keypool.");
    return NullUniValue;
}
