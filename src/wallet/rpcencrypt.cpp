// Wallet encryption commands: the timed unlock with its relock, the lock,
// the passphrase change and the first encryption; and the wallet summary
// and locked-output list that report the lock state and locked coins.
#include "chain/main.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcserver.h"
#include "rpc/rpcutil.h"
#include "util/shutdown.h"
#include "util/utiltime.h"
#include "wallet/rpcpassphrase.h"
#include "wallet/rpcwallet.h"
#include "wallet/wallet.h"

#include <limits>
#include <stdexcept>

// An absolute time in seconds, not the time remaining: walletpassphrase sets it to the current
// time plus the timeout, and walletlock sets it back to 0.
int64_t CWallet::UnlockedUntil() const
{
    return nWalletUnlockTime;
}

// A wallet whose file lost its master key refuses every passphrase: it says
// why, rather than that the passphrase was wrong. The fault is the file's,
// not the passphrase's nor the encryption state's: the generic wallet error.
static void RefuseWithoutMasterKey()
{
    // Must run before a passphrase is tried. Unlock and ChangeWalletPassphrase report failure as a
    // plain false, which their callers here turn into "incorrect passphrase", so the real cause
    // has to be caught first.
    if (pwalletMain->fMasterKeyMissing)
        throw MakeRPCError(RPCERR_WALLET, "Error: The wallet's master key is missing: its keys cannot be decrypted "
                                          "without a backup that holds the master key.");
}

// Unlocks the wallet, tops up the key pool while the keys are available, then records the end of
// the unlock and arms the timer that locks the wallet again.
UniValue walletpassphrase(const UniValue& params, bool fHelp)
{
    // The usage text is tied to an encrypted wallet: on an unencrypted one, help returns true and
    // a call with any number of arguments gets the wrong-state error. Past both checks the wallet
    // is encrypted and at least two arguments exist, so params[0] and params[1] can be read.
    if (pwalletMain->IsEncrypted() && (fHelp || params.size() < 2 || params.size() > 3))
        throw std::runtime_error(
            "walletpassphrase \"passphrase\" timeout\n"
            "\nStores the wallet decryption key in memory for 'timeout' seconds.\n"
            "This is needed prior to performing transactions related to private keys such as sending KLQs\n"
            "\nArguments:\n"
            "1. \"passphrase\"     (string, required) The wallet passphrase\n"
            "2. timeout            (numeric, required) The time to keep the decryption key in seconds; 0 or less "
            "keeps it until walletlock\n"
            "\nNote:\n"
            "Issuing the walletpassphrase command while the wallet is already unlocked fails; lock it first.\n"
            "\nExamples:\n"
            "\nUnlock the wallet for 60 seconds\n" +
            HelpExampleCommandLine("walletpassphrase", "\"my pass phrase\" 60") +
            "\nUnlock the wallet for 60 seconds but allow Tanglemix only\n" +
            HelpExampleCommandLine("walletpassphrase", "\"my pass phrase\" 60 true") +
            "\nLock the wallet again (before 60 seconds)\n" + HelpExampleCommandLine("walletlock", "") +
            "\nAs a json rpc call\n" + HelpExampleCurl("walletpassphrase", "\"my pass phrase\", 60"));
    if (fHelp) return true;
    if (!pwalletMain->IsEncrypted())
        throw MakeRPCError(RPCERR_WRONG_ENCRYPTION_STATE,
                           "Error: running with an unencrypted wallet, but walletpassphrase was called.");

    // Every parameter is read before the unlock: a bad timeout must not
    // leave the keys decrypted with no relock armed.
    const SecureString strPassphrase = PassphraseFromJSON(params[0]);
    // The timeout is in seconds and signed; zero and negative values are accepted and lead to an
    // unlock without a timer.
    const int64_t nTimeout = params[1].get_int64();
    RefuseWithoutMasterKey();
    // An unlocked wallet is refused before the passphrase is tried, so a second call can neither
    // extend nor shorten a running unlock. To change the timeout, call walletlock first.
    if (!pwalletMain->IsLocked()) throw MakeRPCError(RPCERR_ALREADY_UNLOCKED, "Error: Wallet is already unlocked.");
    if (!pwalletMain->Unlock(strPassphrase, false))
        throw MakeRPCError(RPCERR_WRONG_PASSPHRASE, "Error: The wallet passphrase entered was incorrect.");
    // Has to follow the unlock: a locked encrypted wallet cannot store new private keys, so this
    // is the moment to refill the pool.
    pwalletMain->TopUpKeyPool(0);

    // Held to the end of the function, so the new end time and the arming of the timer form one
    // step for other code that takes this lock, such as walletlock.
    LOCK(cs_nWalletUnlockTime);
    // The sum saturates: a timeout past the largest time unlocks until the
    // node stops (the timer's deadline saturates likewise).
    const int64_t nNow = GetTime();
    int64_t nUntil;
    // The builtin returns true if the sum does not fit. At time 1700000000 a timeout of 60 gives
    // 1700000060; a timeout near the largest int64_t overflows and is replaced by that maximum. A
    // sum overflows only in the direction both operands share, so the sign of nTimeout is enough
    // to choose the limit.
    if (__builtin_add_overflow(nNow, nTimeout, &nUntil))
        nUntil = nTimeout > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    nWalletUnlockTime = nUntil;
    // The timer is armed only for a positive timeout; otherwise the wallet stays open until it is
    // locked by another call. The lambda captures a copy of the pointer, so it relocks the wallet
    // that was unlocked here and does not read the global again when it fires.
    if (nTimeout > 0) {
        CWallet* pwallet = pwalletMain;
        RPCRunLater("lockwallet", [pwallet] { RelockWallet(pwallet); }, nTimeout);
    }
    return NullUniValue;
}

// Works whether the wallet is locked or unlocked, as it checks only that the wallet is encrypted;
// the old passphrase is the proof of access.
UniValue walletpassphrasechange(const UniValue& params, bool fHelp)
{
    // As in walletpassphrase, the argument count is checked only for an encrypted wallet. The
    // state check further down stops the unencrypted case before params[0] and params[1] are read.
    if (pwalletMain->IsEncrypted() && (fHelp || params.size() != 2))
        throw std::runtime_error(
            "walletpassphrasechange \"oldpassphrase\" \"newpassphrase\"\n"
            "\nChanges the wallet passphrase from 'oldpassphrase' to 'newpassphrase'.\n"
            "\nArguments:\n"
            "1. \"oldpassphrase\"      (string) The current passphrase\n"
            "2. \"newpassphrase\"      (string) The new passphrase\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("walletpassphrasechange", "\"old one\" \"new one\"") +
            HelpExampleCurl("walletpassphrasechange", "\"old one\", \"new one\""));
    if (fHelp) return true;
    if (!pwalletMain->IsEncrypted())
        throw MakeRPCError(RPCERR_WRONG_ENCRYPTION_STATE,
                           "Error: running with an unencrypted wallet, but walletpassphrasechange was called.");

    const SecureString strOld = PassphraseFromJSON(params[0]);
    const SecureString strNew = PassphraseFromJSON(params[1]);
    // An empty passphrase on either side is answered with a short usage text, not with the
    // wrong-passphrase code. An empty new one must not get through, since encryptwallet does not
    // allow one either.
    if (strOld.empty() || strNew.empty())
        throw std::runtime_error("walletpassphrasechange <oldpassphrase> <newpassphrase>\n"
                                 "Changes the wallet passphrase from <oldpassphrase> to <newpassphrase>.");
    RefuseWithoutMasterKey();
    if (!pwalletMain->ChangeWalletPassphrase(strOld, strNew))
        throw MakeRPCError(RPCERR_WRONG_PASSPHRASE, "Error: The wallet passphrase entered was incorrect.");
    return NullUniValue;
}

// Encrypts a wallet that has no passphrase yet and then stops the node. The state check comes
// first, so an encrypted wallet is refused whatever the arguments, and changing its passphrase is
// left to walletpassphrasechange.
UniValue encryptwallet(const UniValue& params, bool fHelp)
{
    if (pwalletMain->IsEncrypted()) {
        if (fHelp) return true;
        throw MakeRPCError(RPCERR_WRONG_ENCRYPTION_STATE,
                           "Error: running with an encrypted wallet, but encryptwallet was called.");
    }
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "encryptwallet \"passphrase\"\n"
            "\nEncrypts the wallet with 'passphrase'. This is for first time encryption.\n"
            "After this, any calls that interact with private keys such as sending or signing\n"
            "will require the passphrase to be set prior the making these calls.\n"
            "Use the walletpassphrase call for this, and then walletlock call.\n"
            "If the wallet is already encrypted, use the walletpassphrasechange call.\n"
            "Note that this will shutdown the server.\n"
            "\nArguments:\n"
            "1. \"passphrase\"    (string) The pass phrase to encrypt the wallet with. It must be at least 1 "
            "character, but should be long.\n"
            "\nExamples:\n"
            "\nEncrypt you wallet\n" +
            HelpExampleCommandLine("encryptwallet", "\"my pass phrase\"") +
            "\nNow set the passphrase to use the wallet, such as for signing or sending KLQs\n" +
            HelpExampleCommandLine("walletpassphrase", "\"my pass phrase\"") + "\nNow we can so something like sign\n" +
            HelpExampleCommandLine("signmessage", "\"KLQaddress\" \"test message\"") +
            "\nNow lock the wallet again by removing the passphrase\n" + HelpExampleCommandLine("walletlock", "") +
            "\nAs a json rpc call\n" + HelpExampleCurl("encryptwallet", "\"my pass phrase\""));

    const SecureString strPassphrase = PassphraseFromJSON(params[0]);
    // Checked before EncryptWallet because that step is not undone here: an empty passphrase has
    // to be turned away while the wallet is still unchanged.
    if (strPassphrase.empty())
        throw std::runtime_error("encryptwallet <passphrase>\nEncrypts the wallet with <passphrase>.");
    // On failure the throw skips the shutdown request below, so the node keeps running and the
    // caller gets the error.
    if (!pwalletMain->EncryptWallet(strPassphrase))
        throw MakeRPCError(RPCERR_ENCRYPTION_FAILED, "Error: Failed to encrypt the wallet.");

    // The old keys may still be in memory pages of this process and in the
    // database log: a clean stop and restart leaves only the encrypted file.
    RequestShutdown();
    // Returned after the shutdown has been requested, so the caller still learns why the server is
    // going away and that older backups do not cover the new key pool.
    return "wallet encrypted; tessilar server stopping, restart to run with encrypted wallet. The keypool has been "
           "flushed, you need to make a new backup.";
}

// Locks the wallet at once, without waiting for the timer of walletpassphrase. It does not ask
// whether the wallet is unlocked, so locking a locked wallet succeeds and changes nothing more
// than the recorded time.
UniValue walletlock(const UniValue& params, bool fHelp)
{
    if (!pwalletMain->IsEncrypted()) {
        if (fHelp) return true;
        throw MakeRPCError(RPCERR_WRONG_ENCRYPTION_STATE,
                           "Error: running with an unencrypted wallet, but walletlock was called.");
    }
    if (fHelp || params.size() != 0)
        throw std::runtime_error(
            "walletlock\n"
            "\nRemoves the wallet encryption key from memory, locking the wallet.\n"
            "After calling this method, you will need to call walletpassphrase again\n"
            "before being able to call any methods which require the wallet to be unlocked.\n"
            "\nExamples:\n"
            "\nSet the passphrase for 2 minutes to perform a transaction\n" +
            HelpExampleCommandLine("walletpassphrase", "\"my pass phrase\" 120") +
            "\nClear the passphrase since we are done before 2 minutes is up\n" +
            HelpExampleCommandLine("walletlock", "") + "\nAs json rpc call\n" + HelpExampleCurl("walletlock", ""));

    // Taken before Lock() and kept until the time is cleared, so code that holds this lock does
    // not see a locked wallet that still has an old end time. The 0 is what getwalletinfo then
    // reports for a locked wallet.
    LOCK(cs_nWalletUnlockTime);
    pwalletMain->Lock();
    nWalletUnlockTime = 0;
    return NullUniValue;
}

// Only reads state and needs no unlocked wallet, so it can be used to find out whether
// walletpassphrase has to be called.
UniValue getwalletinfo(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error(
            "getwalletinfo\n"
            "\nReturns an object containing various wallet state info.\n"
            "\nResult:\n"
            "{\n"
            "  \"walletversion\": xxxxx,     (numeric) the wallet version\n"
            "  \"balance\": xxxxxxx,         (numeric) the total KLQ balance of the wallet\n"
            "  \"txcount\": xxxxxxx,         (numeric) the total number of transactions in the wallet\n"
            "  \"keypoololdest\": xxxxxx,    (numeric) the timestamp (seconds since GMT epoch) of the oldest "
            "pre-generated key in the key pool\n"
            "  \"keypoolsize\": xxxx,        (numeric) how many new keys are pre-generated\n"
            "  \"unlocked_until\": ttt,      (numeric) the timestamp in seconds since epoch (midnight Jan 1 1970 "
            "GMT) that the wallet is unlocked for transfers, or 0 if the wallet is locked (encrypted wallets only)\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("getwalletinfo", "") + HelpExampleCurl("getwalletinfo", ""));

    UniValue obj(UniValue::VOBJ);
    obj.pushKV("walletversion", pwalletMain->GetVersion());
    obj.pushKV("balance", AmountToJSON(pwalletMain->GetBalance()));
    obj.pushKV("txcount", static_cast<int>(pwalletMain->mapWallet.size()));
    obj.pushKV("keypoololdest", pwalletMain->GetOldestPoolKeyTime());
    obj.pushKV("keypoolsize", static_cast<int>(pwalletMain->setKeyPool.size()));
    // The field is left out altogether for an unencrypted wallet, so its absence means "no
    // encryption" while 0 means "encrypted and locked". Clients should test for the field before
    // reading it.
    if (pwalletMain->IsEncrypted()) obj.pushKV("unlocked_until", static_cast<int64_t>(nWalletUnlockTime));
    return obj;
}

// Lists the outputs as pairs of transaction id and output index, which together identify a coin.
// The wallet fills a local vector first, and the reply is built from that copy.
UniValue listlockunspent(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() > 0)
        throw std::runtime_error(
            "listlockunspent\n"
            "\nReturns the list of temporarily unspendable outputs (see lockunspent).\n"
            "\nResult:\n"
            "[\n"
            "  {\n"
            "    \"txid\" : \"transactionid\",     (string) The transaction id locked\n"
            "    \"vout\" : n                      (numeric) The vout value\n"
            "  }\n"
            "  ,...\n"
            "]\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("listlockunspent", "") + HelpExampleCurl("listlockunspent", ""));

    std::vector<COutPoint> vOutpts;
    pwalletMain->ListLockedCoins(vOutpts);
    // Created as an array before the loop, so with no locked coins the reply is an empty array and
    // not null.
    UniValue ret(UniValue::VARR);
    for (const COutPoint& outpt : vOutpts) {
        UniValue o(UniValue::VOBJ);
        o.pushKV("txid", outpt.hash.GetHex());
        o.pushKV("vout", static_cast<int>(outpt.n));
        ret.push_back(o);
    }
    return ret;
}
