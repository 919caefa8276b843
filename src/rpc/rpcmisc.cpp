// Node information commands ("getinfo", "getstakingstatus") and the utility
// commands on addresses, multisig scripts, signed messages and the mock clock.
#include "rpc/rpcserver.h"

#include "chain/kernel.h"
#include "chain/main.h"
#include "chain/masternodeinterface.h"
#include "chain/miner.h"
#include "chain/validation.h"
#include "chain/walletinterface.h"
#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "net/net.h"
#include "net/netbase.h"
#include "net/protocol.h"
#include "net/timedata.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcutil.h"
#include "script/base58.h"
#include "script/keystore.h"
#include "script/pubkey.h"
#include "script/script.h"
#include "script/standard.h"
#include "util/clientversion.h"
#include "util/hash.h"
#include "util/serialize.h"
#include "util/strformat.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"

#include <stdexcept>
#include <string>
#include <vector>

// The stake minter searched on top of the tip, or of the block below it
// while its search is still going on.
static bool IsStakingActive()
{
    // Both lookups and the height come from one hold of cs_main, so the tip cannot move between
    // reading its height and searching the map for it.
    LOCK(cs_main);
    // With no search recorded at all there is nothing to compare with the tip, and the answer is
    // false whatever the height.
    if (mapStakeSearchTimes.empty()) return false;
    const unsigned int nHeight = static_cast<unsigned int>(chainActive.Height());
    // The map is keyed by the height of the block searched upon. With the tip at height 100, an
    // entry for 100 is enough by itself, and the interval is not looked at.
    if (mapStakeSearchTimes.count(nHeight)) return true;
    // With the tip at 100 and no entry for it yet, an entry for 99 counts as long as the last
    // search interval is not zero. This keeps the status from dropping to inactive just after a
    // new block has arrived. An entry for 98 or lower does not count.
    return mapStakeSearchTimes.count(nHeight - 1) && nLastStakeSearchInterval != 0;
}

// Takes cs_vNodes itself for the length of the read, so getinfo and getstakingstatus call it
// without holding the lock. The number may be out of date as soon as it is returned.
static int ConnectionCount()
{
    LOCK(cs_vNodes);
    return static_cast<int>(vNodes.size());
}

// Collects the fields one after another from the chain, network and wallet state, without one lock
// around the whole, so values in one reply can come from slightly different moments. The wallet
// fields are left out, not set to zero, when the node has no wallet; callers must test for the
// key.
UniValue getinfo(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error(
            "getinfo\n"
            "Returns an object containing various state info.\n"
            "\nResult:\n"
            "{\n"
            "  \"version\": xxxxx,           (numeric) the server version\n"
            "  \"protocolversion\": xxxxx,   (numeric) the protocol version\n"
            "  \"walletversion\": xxxxx,     (numeric) the wallet version\n"
            "  \"balance\": xxxxxxx,         (numeric) the total KLQ balance of the wallet\n"
            "  \"blocks\": xxxxxx,           (numeric) the current number of blocks processed in the server\n"
            "  \"timeoffset\": xxxxx,        (numeric) the time offset\n"
            "  \"connections\": xxxxx,       (numeric) the number of connections\n"
            "  \"proxy\": \"host:port\",     (string, optional) the proxy used by the server\n"
            "  \"difficulty\": xxxxxx,       (numeric) the current difficulty\n"
            "  \"testnet\": true|false,      (boolean) if the server is using testnet or not\n"
            "  \"moneysupply\" : \"supply\"    (numeric) The money supply when this block was added to the "
            "blockchain\n"
            "  \"keypoololdest\": xxxxxx,    (numeric) the timestamp (seconds since GMT epoch) of the oldest "
            "pre-generated key in the key pool\n"
            "  \"keypoolsize\": xxxx,        (numeric) how many new keys are pre-generated\n"
            "  \"unlocked_until\": ttt,      (numeric) the timestamp in seconds since epoch (midnight Jan 1 1970 "
            "GMT) that the wallet is unlocked for transfers, or 0 if the wallet is locked\n"
            "  \"paytxfee\": x.xxxx,         (numeric) the transaction fee set in KLQ/kb\n"
            "  \"relayfee\": x.xxxx,         (numeric) minimum relay fee for non-free transactions in KLQ/kb\n"
            "  \"staking status\": \"...\",    (string) \"Staking Active\" or \"Staking Not Active\"\n"
            "  \"errors\": \"...\"           (string) any error messages\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("getinfo", "") + HelpExampleCurl("getinfo", ""));

    // The result of GetProxy is not needed here: proxy.IsValid() decides below whether an address
    // or an empty string is reported.
    proxyType proxy;
    GetProxy(NET_IPV4, proxy);
    const CBlockIndex* pindexTip = chainActive.Tip();

    // Null when the node runs without a wallet, which is why each use of it below sits behind a
    // test.
    CWalletInterface* pwallet = NodeWallet();
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("version", CLIENT_VERSION_NUMBER);
    obj.pushKV("protocolversion", NODE_PROTOCOL_VERSION);
    if (pwallet) {
        obj.pushKV("walletversion", pwallet->WalletVersion());
        obj.pushKV("balance", AmountToJSON(pwallet->GetBalance()));
    }
    obj.pushKV("blocks", chainActive.Height());
    obj.pushKV("timeoffset", GetNetworkTimeOffset());
    obj.pushKV("connections", ConnectionCount());
    obj.pushKV("proxy", proxy.IsValid() ? proxy.addrProxy.ToStringWithPort() : std::string());
    obj.pushKV("difficulty", GetBlockDifficulty());
    obj.pushKV("testnet", Params().ReportsTestnetField());
    // The tip is null while the chain has no block, and the supply is then given as 0.
    obj.pushKV("moneysupply", AmountToJSON(pindexTip ? pindexTip->nSupplyTotal : 0));
    if (pwallet) {
        obj.pushKV("keypoololdest", pwallet->OldestPoolKeyTime());
        obj.pushKV("keypoolsize", static_cast<int>(pwallet->KeyPoolSize()));
        // An unencrypted wallet has no unlock time, so the key is missing for it; 0 is left to
        // mean an encrypted wallet that is locked.
        if (pwallet->IsWalletEncrypted()) obj.pushKV("unlocked_until", pwallet->UnlockedUntil());
    }
    // The rate is turned into an amount by asking for the fee of 1000 bytes, which gives the
    // per-kilobyte figure. payTxFee is loaded once, so the sum is made from a single consistent
    // value. The relay fee below is scaled the same way.
    obj.pushKV("paytxfee", AmountToJSON(payTxFee.load().FeeForSize(1000)));
    obj.pushKV("relayfee", AmountToJSON(minRelayFeeRate.FeeForSize(1000)));
    // The key contains a space and the value is a text here, while getstakingstatus gives a
    // boolean under the same key. Clients depend on both forms.
    obj.pushKV("staking status", IsStakingActive() ? "Staking Active" : "Staking Not Active");
    obj.pushKV("errors", GetWarnings("statusbar"));
    return obj;
}

// Reports the conditions for staking as separate flags, so that a user can see which one is not
// met. The final status is not computed from them: it comes from IsStakingActive, which looks at
// searches that really took place, so it can be false while every flag above it is true.
UniValue getstakingstatus(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error(
            "getstakingstatus\n"
            "Returns an object containing various staking information.\n"
            "\nResult:\n"
            "{\n"
            "  \"validtime\": true|false,       (boolean) if the chain tip is newer than the genesis block\n"
            "  \"haveconnections\": true|false, (boolean) if network connections are present\n"
            "  \"walletunlocked\": true|false,  (boolean) if the wallet is unlocked\n"
            "  \"mintablecoins\": true|false,   (boolean) if the wallet has mintable coins\n"
            "  \"enoughcoins\": true|false,     (boolean) if available coins are greater than the reserve balance\n"
            "  \"mnsync\": true|false,          (boolean) if masternode data is synced\n"
            "  \"staking status\": true|false,  (boolean) if the wallet is staking or not\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("getstakingstatus", "") + HelpExampleCurl("getstakingstatus", ""));

    const CBlockIndex* pindexTip = chainActive.Tip();
    UniValue obj(UniValue::VOBJ);
    // False for an empty chain, and also while the genesis block is the tip, because the
    // comparison is strict.
    obj.pushKV("validtime", pindexTip && pindexTip->nTime > Params().GenesisBlock().nTime);
    obj.pushKV("haveconnections", ConnectionCount() > 0);
    // Without a wallet these three keys are absent, and the reply holds just the chain, network
    // and masternode flags.
    if (CWalletInterface* pwallet = NodeWallet()) {
        obj.pushKV("walletunlocked", !pwallet->IsLocked());
        obj.pushKV("mintablecoins", pwallet->MintableCoins());
        // Equality passes: a balance of 500 with a reserve of 500 gives true. With a reserve of 0
        // an empty wallet passes too, so this flag must be read together with mintablecoins.
        obj.pushKV("enoughcoins", nReserveBalance <= pwallet->GetBalance());
    }
    obj.pushKV("mnsync", MasternodeInterface().IsSynced());
    obj.pushKV("staking status", IsStakingActive());
    return obj;
}

// What the wallet knows of an address it owns: its public key, or the
// redeem script with its kind, addresses and signature count.
static void DescribeOwnedAddress(UniValue& result, const CKeyStore& keystore, const CTxDestination& dest,
                                 int nOwnership)
{
    // The destination is a variant, and each branch handles one kind of it. A destination of
    // neither kind adds no keys to the result.
    if (const CKeyID* pkeyID = std::get_if<CKeyID>(&dest)) {
        result.pushKV("isscript", false);
        // An exact comparison, unlike the bit tests in validateaddress: if a watch-only bit is set
        // as well, the public key is left out.
        if (nOwnership == OWNERSHIP_SPENDABLE) {
            CPubKey vchPubKey;
            // A failed lookup falls back to a default-constructed key, so both fields below are
            // written in either case and do not show a half-filled key.
            if (!keystore.GetPubKey(*pkeyID, vchPubKey)) vchPubKey = CPubKey();
            result.pushKV("pubkey", BytesToHex(vchPubKey.begin(), vchPubKey.end()));
            result.pushKV("iscompressed", vchPubKey.IsCompressed());
        }
    } else if (const CScriptID* pscriptID = std::get_if<CScriptID>(&dest)) {
        result.pushKV("isscript", true);
        CScript subscript;
        keystore.GetScript(*pscriptID, subscript);
        // These start values describe an unrecognised script: no addresses and no signature count.
        // DestinationsFromScript replaces them through its reference parameters.
        OutputScriptType whichType = OUTPUT_NONSTANDARD;
        std::vector<CTxDestination> addresses;
        int nRequired = 0;
        DestinationsFromScript(subscript, whichType, addresses, nRequired);
        result.pushKV("script", GetOutputScriptTypeName(whichType));
        result.pushKV("hex", BytesToHex(subscript.begin(), subscript.end()));
        UniValue a(UniValue::VARR);
        for (const CTxDestination& addr : addresses) a.push_back(CGorvaneAddress(addr).ToString());
        result.pushKV("addresses", a);
        // The count has a meaning to the caller for multisig scripts alone, so for other kinds the
        // key is omitted.
        if (whichType == OUTPUT_MULTISIG) result.pushKV("sigsrequired", nRequired);
    }
}

// Works in layers: first the syntax of the address, then what the wallet knows of it, then its
// label. An invalid address is an ordinary answer with isvalid false and not an error.
UniValue validateaddress(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "validateaddress \"KLQaddress\"\n"
            "\nReturns what is known about the given address.\n"
            "\nArguments:\n"
            "1. \"KLQaddress\"     (string, required) The address\n"
            "\nResult:\n"
            "{\n"
            "  \"isvalid\" : true|false,     (boolean) Whether the address is valid; the only key when it is not\n"
            "  \"address\" : \"KLQaddress\",   (string) The address\n"
            "  \"ismine\" : true|false,      (boolean) Whether the wallet holds its key\n"
            "  \"iswatchonly\" : true|false, (boolean) Whether the wallet watches it only\n"
            "  \"isscript\" : true|false,    (boolean) Whether it is a script address\n"
            "  \"pubkey\" : \"publickeyhex\",  (string) Its public key as hex\n"
            "  \"iscompressed\" : true|false,(boolean) Whether that key is compressed\n"
            "  \"script\" : \"type\",         (string) The kind of its redeem script\n"
            "  \"hex\" : \"hex\",             (string) The redeem script as hex\n"
            "  \"addresses\" : [...],         (array of strings) The addresses in that script\n"
            "  \"sigsrequired\" : n,          (numeric) The signatures a multisignature script needs\n"
            "  \"account\" : \"account\"       (string) Its label in the address book\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("validateaddress", "\"KLQaddress\"") +
            HelpExampleCurl("validateaddress", "\"KLQaddress\""));

    const CGorvaneAddress address(params[0].get_str());
    const bool fValid = address.IsValid();

    UniValue result(UniValue::VOBJ);
    result.pushKV("isvalid", fValid);
    if (!fValid)
        return result;

    const CTxDestination dest = address.Get();
    // Written from the parsed address and not copied from the argument.
    result.pushKV("address", address.ToString());
    CWalletInterface* pwallet = NodeWallet();
    // Without a wallet the ownership is 0. The branch below relies on this: a nonzero value proves
    // that pwallet is not null before it is dereferenced.
    const int nOwnership = pwallet ? pwallet->DestinationOwnership(dest) : 0;
    result.pushKV("ismine", (nOwnership & OWNERSHIP_SPENDABLE) != 0);
    if (nOwnership != 0) {
        result.pushKV("iswatchonly", (nOwnership & OWNERSHIP_WATCH_ONLY) != 0);
        DescribeOwnedAddress(result, pwallet->KeyStore(), dest, nOwnership);
    }
    std::string strLabel;
    // The label does not depend on ownership, so an address of somebody else that is in the
    // address book still gets its account key.
    if (pwallet && pwallet->GetDestinationLabel(dest, strLabel)) result.pushKV("account", strLabel);
    return result;
}

// Turns the pair of arguments, the count at index 0 and the key array at index 1, into a redeem
// script. It stores nothing, and reports bad input by throwing std::runtime_error, so a caller
// gets either a complete script or none.
CScript BuildMultisigRedeemScript(const UniValue& params)
{
    const int nRequired = params[0].get_int();
    const UniValue& keys = params[1].get_array();

    // Must come before the next check, whose cast to size_t would turn a negative count into a
    // huge number.
    if (nRequired < 1)
        throw std::runtime_error("a multisignature address must require at least one key to redeem");
    if (keys.size() < static_cast<size_t>(nRequired))
        throw std::runtime_error(
            FormatString("not enough keys supplied (got %u keys, but need at least %d to redeem)", keys.size(),
                         nRequired));
    // As the count is at most the number of keys, this bounds both to 16, the largest number that
    // the script opcodes OP_1 to OP_16 can express.
    if (keys.size() > 16)
        throw std::runtime_error("Number of addresses involved in the multisignature address creation > 16\nReduce "
                                 "the number");

    std::vector<CPubKey> vPubKeys;
    for (size_t i = 0; i < keys.size(); i++) {
        const std::string& ks = keys[i].get_str();
        const CGorvaneAddress address(ks);
        CWalletInterface* pwallet = NodeWallet();
        // A wallet address is tried first, hex afterwards. Without a wallet an address drops
        // through to the hex branch and is refused there as an invalid public key.
        if (pwallet && address.IsValid()) {
            CKeyID keyID;
            if (!address.GetKeyID(keyID))
                throw std::runtime_error(FormatString("%s does not refer to a key", ks));
            CPubKey vchPubKey;
            // An address carries just the hash of a key, while the script needs the key itself, so
            // the wallet must know the full public key.
            if (!pwallet->KeyStore().GetPubKey(keyID, vchPubKey))
                throw std::runtime_error(FormatString("no full public key for address %s", ks));
            if (!vchPubKey.IsValidOnCurve())
                throw std::runtime_error(" Invalid public key: " + ks);
            vPubKeys.push_back(vchPubKey);
            continue;
        }
        if (!IsHexString(ks))
            throw std::runtime_error(" Invalid public key: " + ks);
        const CPubKey pubkey(HexToBytes(ks));
        // The first test looks at the form of the key, the second at whether it is a point on the
        // curve. A key that fails the second could not be signed for, yet would take up a place in
        // the script.
        if (!pubkey.IsValid() || !pubkey.IsValidOnCurve())
            throw std::runtime_error(" Invalid public key: " + ks);
        vPubKeys.push_back(pubkey);
    }

    // The keys are passed on in the order given and duplicates are not removed. A caller who wants
    // the same address again must supply the same order.
    const CScript script = BuildMultisigScript(nRequired, vPubKeys);
    // To spend, the whole redeem script is pushed as one stack element, so one above the element
    // limit could not be redeemed. A compressed key takes 34 bytes with its push: 16 of them with
    // the two counts and the final opcode make 547 bytes, so the size can be the tighter bound
    // than the number of keys.
    if (script.size() > MAX_STACK_ELEMENT_BYTES)
        throw std::runtime_error(
            FormatString("redeemScript exceeds size limit: %d > %d", script.size(), MAX_STACK_ELEMENT_BYTES));
    return script;
}

// Both fields of the result come from the same script. Since the address is just a hash of it, the
// caller has to keep redeemScript: it cannot be worked out from the address when the coins are to
// be spent.
UniValue createmultisig(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 2)
        throw std::runtime_error(
            "createmultisig nrequired [\"key\",...]\n"
            "\nCreates a multi-signature address with n keys of which m are needed to spend.\n"
            "Returns an object with the address and the redeem script; nothing is stored.\n"
            "\nArguments:\n"
            "1. nrequired      (numeric, required) The number of keys needed to spend, m\n"
            "2. \"keys\"         (array, required) The n keys: hex public keys or wallet addresses\n"
            "     [\"key\", ...]\n"
            "\nResult:\n"
            "{\n"
            "  \"address\":\"multisigaddress\",  (string) The script-hash address\n"
            "  \"redeemScript\":\"script\"       (string) The redeem script as hex\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("createmultisig", "2 \"[\\\"pubkeyhex1\\\",\\\"pubkeyhex2\\\"]\"") +
            HelpExampleCurl("createmultisig", "2, [\"pubkeyhex1\",\"pubkeyhex2\"]"));

    const CScript inner = BuildMultisigRedeemScript(params);
    UniValue result(UniValue::VOBJ);
    result.pushKV("address", CGorvaneAddress(CScriptID(inner)).ToString());
    result.pushKV("redeemScript", BytesToHex(inner.begin(), inner.end()));
    return result;
}

// Separates unusable input from a wrong signature: a bad address or bad base64 raises an RPC
// error, whereas a well-formed signature that does not fit returns false. No wallet is needed.
UniValue verifymessage(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 3)
        throw std::runtime_error(
            "verifymessage \"KLQaddress\" \"signature\" \"message\"\n"
            "\nVerifies a signed message.\n"
            "\nArguments:\n"
            "1. \"KLQaddress\"  (string, required) The address that signed it\n"
            "2. \"signature\"   (string, required) The signature in base64\n"
            "3. \"message\"     (string, required) The message that was signed\n"
            "\nResult:\n"
            "true|false   (boolean) Whether the signature is valid for the address and message\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("verifymessage", "\"KLQaddress\" \"signature\" \"my message\"") +
            HelpExampleCurl("verifymessage", "\"KLQaddress\", \"signature\", \"my message\""));

    const std::string& strAddress = params[0].get_str();
    const std::string& strSign = params[1].get_str();
    const std::string& strMessage = params[2].get_str();

    const CGorvaneAddress address(strAddress);
    if (!address.IsValid())
        throw MakeRPCError(RPCERR_TYPE, "Invalid address");

    CKeyID keyID;
    // A script address has no single key that a recovered key could be compared with, so it is
    // refused.
    if (!address.GetKeyID(keyID))
        throw MakeRPCError(RPCERR_TYPE, "Address does not refer to key");

    bool fInvalid = false;
    const std::vector<unsigned char> vchSig = Base64Decode(strSign.c_str(), &fInvalid);
    if (fInvalid)
        throw MakeRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Malformed base64 encoding");

    CPubKey pubkey;
    // A compact signature lets the public key be computed from the signature and the message hash,
    // which is why the caller supplies no key. The hash must be made just as it was for signing.
    if (!pubkey.RecoverFromCompactSig(SignedMessageHash(strMessage), vchSig))
        return false;
    // This comparison is the actual verification. Recovery can succeed for an altered message too,
    // but it then yields a different key, whose hash does not equal the one in the address.
    return pubkey.GetID() == keyID;
}

UniValue setmocktime(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "setmocktime timestamp\n"
            "\nSets the node's clock (regression-test network only).\n"
            "\nArguments:\n"
            "1. timestamp  (integer, required) Seconds since 1970; 0 returns to the system clock\n");

    // Asked before the argument is looked at, so on other networks the clock stays untouched
    // whatever is passed.
    if (!Params().MineBlocksOnDemand())
        throw std::runtime_error("setmocktime for regression testing (-regtest mode) only");

    // A wrong type throws here, before the clock has been changed.
    RPCCheckParamTypes(params, {UniValue::VNUM});
    // The mock time is an atomic value, so every thread sees the change
    // from its next read of the clock.
    SetMockedTime(params[0].get_int64());
    return NullUniValue;
}
