// Key import and export commands: one private key in the clear or BIP38
// form, watched addresses and scripts, and whole wallets through the dump
// file. The dispatcher holds cs_main and cs_wallet around each.
#include "chain/main.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcserver.h"
#include "rpc/rpcutil.h"
#include "script/base58.h"
#include "script/standard.h"
#include "util/logging.h"
#include "util/utilstrencodings.h"
#include "wallet/bip38.h"
#include "wallet/ismine.h"
#include "wallet/rpcpassphrase.h"
#include "wallet/rpcwallet.h"
#include "wallet/wallet.h"
#include "wallet/walletdump.h"

#include <fstream>
#include <stdexcept>

#include <sys/stat.h>

namespace {

// Goes through stat(), which follows symbolic links, so a link to a regular file counts. A path
// that does not exist, a directory, a pipe or a device gives false.
bool IsRegularFile(const std::string& strPath)
{
    struct stat st;
    return stat(strPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The key id of an address text, with the errors of the key commands.
CKeyID KeyIdOfAddressParam(const std::string& strAddress)
{
    // Two failures stay apart here: text that does not parse as an address at all, and an address
    // that parses but names something other than a key, such as a script. The first is an address
    // error, the second a type error.
    CGorvaneAddress address;
    if (!address.SetString(strAddress)) throw MakeRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid KLQ address");
    CKeyID keyid;
    if (!address.GetKeyID(keyid)) throw MakeRPCError(RPCERR_TYPE, "Address does not refer to a key");
    return keyid;
}

// Turns address text into the private key the wallet holds for it. dumpprivkey and bip38encrypt
// both call RequireUnlockedWallet() before coming here, so a failed lookup can be reported as an
// unknown key and not as a locked wallet.
CKey KeyOfAddressParam(const std::string& strAddress)
{
    const CKeyID keyid = KeyIdOfAddressParam(strAddress);
    CKey key;
    if (!pwalletMain->GetKey(keyid, key))
        throw MakeRPCError(RPCERR_WALLET, "Private key for address " + strAddress + " is not known");
    return key;
}

// Adds a key given in the clear or decrypted: metadata time 1 (its birth is
// unknown, so rescans start at the genesis block), then the key itself.
void AddImportedKey(const CKey& key, const CPubKey& pubkey)
{
    // The index operator creates the metadata entry if the key has none, so the creation time is
    // in place before the key is added.
    pwalletMain->mapKeyMetadata[pubkey.GetID()].nCreateTime = 1;
    if (!pwalletMain->AddKeyWithPubKey(key, pubkey)) throw MakeRPCError(RPCERR_WALLET, "Error adding key to wallet");
    // Set without comparing, since 1 cannot be later than a real key time. It is 1 and not 0
    // because importwallet reads 0 in this field as "no time known yet" and would replace it with
    // the birth time of its dump.
    pwalletMain->nFirstKeyTime = 1;
}

// Scans the whole active chain for the wallet's transactions. The callers have already added their
// key or script and nothing here takes it back, so an error from this point means that the history
// is incomplete, not that the import was refused.
void RescanFromGenesis()
{
    if (pwalletMain->RescanChain(chainActive.Genesis(), true) < 0)
        throw MakeRPCError(RPCERR_WALLET, "Rescan stopped at a block that cannot be read from disk");
}

} // namespace

// The wallet must be unlocked before the key is looked up. The key is returned in the text
// encoding of CGorvaneSecret, the same class importprivkey parses with, which is why the output of
// one command can be fed to the other.
UniValue dumpprivkey(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "dumpprivkey \"KLQaddress\"\n"
            "\nReveals the private key of an address of the wallet; importprivkey takes it back." +
            PassphraseHelpText() +
            "\n\nArguments:\n"
            "1. \"KLQaddress\"   (string, required) The address of the private key\n"
            "\nResult:\n"
            "\"key\"             (string) The private key\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("dumpprivkey", "\"myaddress\"") + HelpExampleCurl("dumpprivkey", "\"myaddress\""));

    RequireUnlockedWallet();
    const CKey key = KeyOfAddressParam(params[0].get_str());
    const SecureString strSecret = CGorvaneSecret(key).ToString();
    return UniValue(std::string(strSecret.data(), strSecret.size()));
}

// Looks the key up by its address and encrypts the raw secret bytes. The address text goes into
// Bip38Encrypt along with the passphrase, so the result belongs to that address as well as to that
// secret.
UniValue bip38encrypt(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 2)
        throw std::runtime_error(
            "bip38encrypt \"KLQaddress\" \"passphrase\"\n"
            "\nEncrypts the private key of an address of the wallet with a passphrase (BIP38)." +
            PassphraseHelpText() +
            "\n\nArguments:\n"
            "1. \"KLQaddress\"   (string, required) The address of the private key\n"
            "2. \"passphrase\"   (string, required) The passphrase to encrypt it with\n"
            "\nResult:\n"
            "{\"Addess\": \"KLQaddress\", \"Encrypted Key\": \"key\"}\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("bip38encrypt", "\"myaddress\" \"mypassphrase\"") +
            HelpExampleCurl("bip38encrypt", "\"myaddress\" \"mypassphrase\""));

    RequireUnlockedWallet();
    const std::string strAddress = params[0].get_str();
    const SecureString strPassphrase = PassphraseFromJSON(params[1]);
    const CKey key = KeyOfAddressParam(strAddress);
    // Only the secret bytes are copied here. Whether the public key is compressed is not part of
    // them and travels as a separate argument; without it the decrypting side could not tell which
    // of the two possible addresses the secret stands for.
    const CKeyingMaterial vchSecret(key.begin(), key.end());
    const std::string strEncrypted = Bip38Encrypt(strAddress, strPassphrase, vchSecret, key.IsCompressed());

    UniValue result(UniValue::VOBJ);
    result.pushKV("Addess", strAddress);
    result.pushKV("Encrypted Key", strEncrypted);
    return result;
}

// Reverses bip38encrypt and goes further: the key is checked, added to the wallet and followed by
// a rescan from the genesis block, which has no switch to turn it off as importprivkey has. The
// reply is built along the way but reaches the caller only if each later step succeeds.
UniValue bip38decrypt(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 2)
        throw std::runtime_error(
            "bip38decrypt \"encryptedkey\" \"passphrase\"\n"
            "\nDecrypts a BIP38 key with its passphrase, adds it to the wallet and rescans the chain." +
            PassphraseHelpText() +
            "\n\nArguments:\n"
            "1. \"encryptedkey\" (string, required) The encrypted private key\n"
            "2. \"passphrase\"   (string, required) Its passphrase\n"
            "\nResult:\n"
            "{\"privatekey\": \"hex\", \"Address\": \"KLQaddress\"}\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("bip38decrypt", "\"encryptedkey\" \"mypassphrase\"") +
            HelpExampleCurl("bip38decrypt", "\"encryptedkey\" \"mypassphrase\""));

    RequireUnlockedWallet();
    const std::string strEncrypted = params[0].get_str();
    const SecureString strPassphrase = PassphraseFromJSON(params[1]);
    CKeyingMaterial vchSecret;
    bool fCompressed = false;
    // A wrong passphrase and a malformed key give the same error. The length is settled here
    // because IsValidSecret below receives a bare pointer and has no way to check how many bytes
    // lie behind it.
    if (!Bip38Decrypt(strPassphrase, strEncrypted, vchSecret, fCompressed) || vchSecret.size() != 32)
        throw MakeRPCError(RPCERR_WALLET, "Failed To Decrypt");

    UniValue result(UniValue::VOBJ);
    result.pushKV("privatekey", BytesToHex(vchSecret.begin(), vchSecret.end()));
    // The range check comes before the key object is filled: 32 bytes are a usable secret only if,
    // read as a number, they are at least 1 and below the order of the curve.
    if (!CKey::IsValidSecret(vchSecret.data())) throw MakeRPCError(RPCERR_WALLET, "Private Key Not Valid");
    CKey key;
    // fCompressed comes from the encrypted text and decides how the public key is serialized,
    // hence its hash and the address. With the wrong flag the same secret would yield a different
    // address, and the rescan would look for the wrong payments.
    key.Set(vchSecret.begin(), vchSecret.end(), fCompressed);
    const CPubKey pubkey = key.GetPubKey();
    if (!key.VerifyPubKey(pubkey)) throw MakeRPCError(RPCERR_WALLET, "Private Key Not Valid");
    const CKeyID keyid = pubkey.GetID();
    result.pushKV("Address", CGorvaneAddress(keyid).ToString());

    pwalletMain->MarkDirty();
    pwalletMain->SetAddressBook(keyid, "", "receive");
    // A key already in the wallet is an error here, whereas importprivkey quietly returns null for
    // it. Stopping at this point also keeps AddImportedKey from resetting the creation time of a
    // key whose birth is known.
    if (pwalletMain->HaveKey(keyid)) throw MakeRPCError(RPCERR_WALLET, "Key already held by wallet");
    AddImportedKey(key, pubkey);
    RescanFromGenesis();
    return result;
}

// Parses and checks the key fully before the wallet is touched, then labels its address, adds the
// key and optionally rescans. Bad input therefore leaves the wallet as it was.
UniValue importprivkey(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 1 || params.size() > 3)
        throw std::runtime_error(
            "importprivkey \"KLQprivkey\" ( \"label\" rescan )\n"
            "\nAdds a private key (as dumpprivkey returns it) to the wallet." +
            PassphraseHelpText() +
            "\n\nArguments:\n"
            "1. \"KLQprivkey\"   (string, required) The private key\n"
            "2. \"label\"        (string, optional, default=\"\") A label for its address\n"
            "3. rescan         (boolean, optional, default=true) Rescan the chain for its transactions\n"
            "\nNote: a rescan can take minutes.\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("importprivkey", "\"mykey\"") +
            HelpExampleCommandLine("importprivkey", "\"mykey\" \"testing\" false") +
            HelpExampleCurl("importprivkey", "\"mykey\", \"testing\", false"));

    RequireUnlockedWallet();
    // Optional arguments go by position, so turning the rescan off requires a label too: ("mykey")
    // gives an empty label and a rescan, while ("mykey", "testing", false) gives the label
    // "testing" and no rescan.
    const std::string strLabel = params.size() > 1 ? params[1].get_str() : "";
    const bool fRescan = params.size() > 2 ? params[2].get_bool() : true;

    CGorvaneSecret secret;
    // Text that does not decode and a secret that decodes but is out of range share one error code
    // and differ in their message.
    if (!secret.SetString(params[0].get_str())) throw MakeRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid private key encoding");
    const CKey key = secret.GetKey();
    if (!key.IsValid()) throw MakeRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Private key outside allowed range");
    const CPubKey pubkey = key.GetPubKey();
    if (!key.VerifyPubKey(pubkey)) throw MakeRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Private key outside allowed range");
    const CKeyID keyid = pubkey.GetID();

    pwalletMain->MarkDirty();
    pwalletMain->SetAddressBook(keyid, strLabel, "receive");
    // The label was written just above, so importing a held key again acts as a relabel. It
    // returns before AddImportedKey, keeping the key's metadata, and does not rescan even when
    // rescan is true.
    if (pwalletMain->HaveKey(keyid)) return NullUniValue;
    AddImportedKey(key, pubkey);
    if (fRescan) RescanFromGenesis();
    return NullUniValue;
}

// Takes either an address or a raw script and reduces both to a script, which is what the wallet
// watches. No private key is read or stored, so unlike the other commands here it does not ask for
// an unlocked wallet.
UniValue importaddress(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 1 || params.size() > 3)
        throw std::runtime_error(
            "importaddress \"address\" ( \"label\" rescan )\n"
            "\nAdds an address or a hex script to the wallet as watch-only: its payments are listed, it cannot spend.\n"
            "\nArguments:\n"
            "1. \"address\"      (string, required) The address or the script as hex\n"
            "2. \"label\"        (string, optional, default=\"\") A label\n"
            "3. rescan         (boolean, optional, default=true) Rescan the chain for its transactions\n"
            "\nNote: a rescan can take minutes.\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("importaddress", "\"myaddress\"") +
            HelpExampleCommandLine("importaddress", "\"myaddress\" \"testing\" false") +
            HelpExampleCurl("importaddress", "\"myaddress\", \"testing\", false"));

    const std::string strParam = params[0].get_str();
    const CGorvaneAddress address(strParam);
    CScript script;
    // The address reading is tried first and hex is only the fallback. An address becomes the
    // script that pays to it; hex such as "51" becomes the one-byte script 0x51, used as given.
    if (address.IsValid()) {
        script = ScriptForDestination(address.Get());
    } else if (IsHexString(strParam)) {
        const std::vector<unsigned char> vchScript = HexToBytes(strParam);
        script = CScript(vchScript.begin(), vchScript.end());
    } else {
        throw MakeRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid KLQ address or script");
    }
    const std::string strLabel = params.size() > 1 ? params[1].get_str() : "";
    const bool fRescan = params.size() > 2 ? params[2].get_bool() : true;

    // Refused before anything is changed, so a script the wallet can already spend from keeps its
    // label and is not marked as watch-only.
    if (IsMine(*pwalletMain, script) == MINE_SPENDABLE)
        throw MakeRPCError(RPCERR_WALLET, "The wallet already contains the private key for this address or script");
    // Only an address can carry a label; for a raw script the label argument has no effect. A
    // script that is already watched still gets its new label here, then returns without a rescan.
    if (address.IsValid()) pwalletMain->SetAddressBook(address.Get(), strLabel, "receive");
    if (pwalletMain->IsWatchOnly(script)) return NullUniValue;

    pwalletMain->MarkDirty();
    if (!pwalletMain->AddWatchOnly(script)) throw MakeRPCError(RPCERR_WALLET, "Error adding address to wallet");
    if (fRescan) {
        RescanFromGenesis();
        // Comes after the rescan so that transactions the rescan has just added to the wallet are
        // included.
        pwalletMain->ReacceptWalletTransactions();
    }
    return NullUniValue;
}

UniValue dumpwallet(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "dumpwallet \"filename\"\n"
            "\nWrites every private key of the wallet in the clear to a file readable by its owner alone." +
            PassphraseHelpText() +
            "\n\nArguments:\n"
            "1. \"filename\"     (string, required) The file name\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("dumpwallet", "\"test\"") + HelpExampleCurl("dumpwallet", "\"test\""));

    RequireUnlockedWallet();
    // Each result but a failed write returns or throws inside the switch. WRITE_FAILED leaves it
    // for the throw at the end, which also means that no path runs off the end of the function
    // without a value.
    switch (WriteWalletDump(*pwalletMain, params[0].get_str())) {
    case DumpResult::OK:
        return NullUniValue;
    case DumpResult::CANNOT_OPEN:
        throw MakeRPCError(RPCERR_INVALID_PARAMETER, "Cannot open wallet dump file");
    case DumpResult::NOT_REGULAR:
        throw MakeRPCError(RPCERR_INVALID_PARAMETER,
                           "Cannot write wallet dump file: the destination exists and is not a regular file");
    case DumpResult::WALLET_FILE:
        throw MakeRPCError(RPCERR_INVALID_PARAMETER,
                           "Cannot write wallet dump file: the destination is the wallet file or a file of its "
                           "database environment (database/, db.log)");
    case DumpResult::WRITE_FAILED:
        break;
    }
    throw MakeRPCError(RPCERR_WALLET, "Error writing wallet dump file; nothing was written");
}

// Adds the keys of a dump file, then rescans from a block somewhat older than the earliest birth
// time the import reports. Keys that failed are reported only at the very end, so those that were
// added still get their transactions.
UniValue importwallet(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "importwallet \"filename\"\n"
            "\nImports the keys of a wallet dump file (see dumpwallet) and rescans the chain from their birth." +
            PassphraseHelpText() +
            "\n\nArguments:\n"
            "1. \"filename\"     (string, required) The wallet dump file\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("dumpwallet", "\"test\"") + HelpExampleCommandLine("importwallet", "\"test\"") +
            HelpExampleCurl("importwallet", "\"test\""));

    RequireUnlockedWallet();
    // A directory opens but cannot be read: only a regular file (through
    // links) counts as opened, so nothing is imported and nothing rescanned.
    const std::string strPath = params[0].get_str();
    // A path that is not a regular file leaves the stream unopened and falls into the same error
    // as a failed open. Opening at the end (ios::ate) makes tellg() give the size in bytes; the
    // seek back to the start must follow, or the import would begin reading at the end.
    std::ifstream file;
    if (IsRegularFile(strPath)) file.open(strPath, std::ios::in | std::ios::binary | std::ios::ate);
    if (!file.is_open() || !file.good()) throw MakeRPCError(RPCERR_INVALID_PARAMETER, "Cannot open wallet dump file");
    const int64_t nFileSize = static_cast<int64_t>(file.tellg());
    file.seekg(0, std::ios::beg);

    const DumpImportResult imported =
        ImportWalletDump(*pwalletMain, file, nFileSize, static_cast<int64_t>(chainActive.Tip()->nTime));
    file.close();

    // Walks back from the tip until a block is at least 7200 seconds older than the earliest key.
    // With nTimeBegin 1000000 it stops at the first block, going backwards, whose time is 992800
    // or less. The pprev test ends the walk at the genesis block, so pindex does not become null
    // on the way.
    const CBlockIndex* pindex = chainActive.Tip();
    while (pindex && pindex->pprev && static_cast<int64_t>(pindex->nTime) > imported.nTimeBegin - 7200) pindex = pindex->pprev;
    // Only ever moves the first key time back, or sets it if it was 0: importing younger keys must
    // not hide the age of those already held.
    if (!pwalletMain->nFirstKeyTime || imported.nTimeBegin < pwalletMain->nFirstKeyTime)
        pwalletMain->nFirstKeyTime = imported.nTimeBegin;
    // Both ends count: with the tip at height 500 and the start at 480, the log says 21 blocks.
    LogFormatted("Rescanning last %i blocks\n", chainActive.Height() - pindex->nHeight + 1);
    // The result is kept rather than tested at once, so that MarkDirty() runs even when the rescan
    // stopped early. An unreadable block is reported ahead of failed keys if both happened.
    const int nRescanned = pwalletMain->RescanChain(pindex);
    pwalletMain->MarkDirty();
    if (nRescanned < 0) throw MakeRPCError(RPCERR_WALLET, "Rescan stopped at a block that cannot be read from disk");
    if (imported.fSomeFailed) throw MakeRPCError(RPCERR_WALLET, "Error adding some keys to wallet");
    return NullUniValue;
}
