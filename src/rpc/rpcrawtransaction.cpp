// Raw-transaction and unspent-output commands, and the JSON of transactions
// and output scripts that every command showing a transaction uses.
#include "rpc/rpcserver.h"

#include "chain/masternodeinterface.h"
#include "chain/walletinterface.h"

#include "chain/main.h"
#include "chain/txaccept.h"
#include "chain/txcheck.h"
#include "chain/txmempool.h"
#include "consensus/chain.h"
#include "consensus/coins.h"
#include "consensus/core_io.h"
#include "consensus/transaction.h"
#include "consensus/validationstate.h"
#include "net/net.h"
#include "net/protocol.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcutil.h"
#include "script/base58.h"
#include "script/interpreter.h"
#include "script/key.h"
#include "script/keystore.h"
#include "script/sign.h"
#include "script/standard.h"
#include "util/serialize.h"
#include "util/streams.h"
#include "util/strformat.h"
#include "util/utilstrencodings.h"

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// Implements the commands that look up, decode, build, sign and submit raw transactions, together
// with the JSON form they show. Hex input is parsed into a transaction or script first, and
// failures leave the commands as thrown error objects. TxAsJSON serves both the lookup and the
// decoding command, with the block hash deciding whether block fields appear. Signing works on a
// private coins view filled from the chain, the pool and the caller, then signs, merges and
// verifies input by input. Submission goes through the memory pool's acceptance check before the
// transaction is relayed.
void ScriptPubKeyAsJSON(const CScript& scriptPubKey, UniValue& out, bool fIncludeHex)
{
    // The same description as the codec's own.
    ScriptPubKeyToJson(scriptPubKey, out, fIncludeHex);
}

// Appends to entry instead of replacing it, so a caller may push its own fields first, as
// getrawtransaction does with "hex". The block fields come last and depend on what is known of
// hashBlock: none for a null hash, "blockhash" alone for a block missing from the index, and a
// confirmation count for an indexed one.
void TxAsJSON(const CTransaction& tx, const uint256& hashBlock, UniValue& entry)
{
    entry.pushKV("txid", tx.GetHash().GetHex());
    entry.pushKV("version", tx.nVersion);
    entry.pushKV("locktime", static_cast<int64_t>(tx.nLockTime));

    UniValue vin(UniValue::VARR);
    for (const CTxIn& txin : tx.vin)
        vin.push_back(TransactionInputToJson(tx, txin));
    entry.pushKV("vin", vin);

    UniValue vout(UniValue::VARR);
    for (size_t i = 0; i < tx.vout.size(); i++) {
        UniValue out(UniValue::VOBJ);
        out.pushKV("value", AmountToJSON(tx.vout[i].nValue));
        // The position is written out because an input refers to an output by transaction id and
        // this index.
        out.pushKV("n", static_cast<int64_t>(i));
        UniValue script(UniValue::VOBJ);
        ScriptPubKeyAsJSON(tx.vout[i].scriptPubKey, script, true);
        out.pushKV("scriptPubKey", script);
        vout.push_back(out);
    }
    entry.pushKV("vout", vout);

    // A null hash means that no block is known for the transaction; decoderawtransaction passes
    // one on purpose to end here.
    if (!hashBlock) return;
    entry.pushKV("blockhash", hashBlock.GetHex());
    BlockMap::const_iterator it = mapBlockIndex.find(hashBlock);
    // The lookup uses find, since operator[] would insert an empty entry for an unknown hash into
    // the shared block index.
    if (it == mapBlockIndex.end() || !it->second) return;
    const CBlockIndex* pindex = it->second;
    if (chainActive.Contains(pindex)) {
        // The holding block itself counts as one: with the tip at height 100 and the block at 98,
        // this gives 1 + 100 - 98 = 3.
        entry.pushKV("confirmations", 1 + chainActive.Height() - pindex->nHeight);
        entry.pushKV("time", static_cast<int64_t>(pindex->nTime));
        entry.pushKV("blocktime", static_cast<int64_t>(pindex->nTime));
    } else {
        // The block is indexed but not on the active chain, so a height difference would mean
        // nothing; the count is zero and both time fields are left out.
        entry.pushKV("confirmations", 0);
    }
}


// The transaction that the hex holds, with no byte left over; error -22
// otherwise.
static CTransaction DecodeWholeTransaction(const std::string& strHex)
{
    // Text that is not hex, data that ends too early and bytes left after the transaction all fall
    // through to the single throw at the end, so the caller sees the same error for each.
    CTransaction tx;
    if (IsHexString(strHex)) {
        CDataStream ss(HexToBytes(strHex), SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
        try {
            ss >> tx;
            // Reading stops at the end of the first transaction, so without this test any trailing
            // bytes would be ignored silently.
            if (ss.empty()) return tx;
        } catch (const std::exception&) {
        }
    }
    throw MakeRPCError(RPCERR_DESERIALIZATION, "TX decode failed");
}

UniValue getrawtransaction(const UniValue& params, bool fHelp)
{
    // A help request and a wrong argument count end alike: the usage text is thrown as a
    // runtime_error, before any argument is read. The other commands here follow the same pattern.
    if (fHelp || params.size() < 1 || params.size() > 2)
        throw std::runtime_error(
            "getrawtransaction \"txid\" ( verbose )\n"
            "\nReturns the transaction with the given id: the memory pool's, or one in a block that the\n"
            "transaction index (\"-txindex\") or an unspent output of it can find.\n"
            "\nArguments:\n"
            "1. \"txid\"      (string, required) The transaction id\n"
            "2. verbose       (numeric, optional, default=0) 0 returns the hex, any other value an object\n"
            "\nResult (verbose = 0):\n"
            "\"data\"      (string) The serialized transaction as hex\n"
            "\nResult (verbose != 0):\n"
            "{\n"
            "  \"hex\" : \"data\",       (string) The serialized transaction as hex\n"
            "  \"txid\" : \"id\",        (string) The transaction id\n"
            "  \"version\" : n,        (numeric) The version\n"
            "  \"locktime\" : ttt,     (numeric) The lock time\n"
            "  \"vin\" : [...],        (array) The inputs\n"
            "  \"vout\" : [...],       (array) The outputs\n"
            "  \"blockhash\" : \"hash\", (string) The block holding it, when it is in one\n"
            "  \"confirmations\" : n,  (numeric) Its confirmations\n"
            "  \"time\" : ttt,         (numeric) The block time in seconds since 1970\n"
            "  \"blocktime\" : ttt     (numeric) The same\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("getrawtransaction", "\"mytxid\"") +
            HelpExampleCommandLine("getrawtransaction", "\"mytxid\" 1") +
            HelpExampleCurl("getrawtransaction", "\"mytxid\", 1"));

    const uint256 hash = ParseHashParam(params[0], "parameter 1");
    // Any nonzero number asks for the object, so -1 works like 1. get_int throws for a JSON true,
    // which is not a number.
    bool fVerbose = false;
    if (params.size() > 1)
        fVerbose = params[1].get_int() != 0;

    CTransaction tx;
    // Filled by GetTransaction along with tx and handed on to TxAsJSON, where a hash still null
    // suppresses the block fields.
    uint256 hashBlock;
    if (!GetTransaction(hash, tx, hashBlock, true))
        throw MakeRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "No information available about transaction");

    // Encoded before the branch because both forms carry it: alone as a string, or as "hex" inside
    // the object.
    const std::string strHex = EncodeTransactionHex(tx);
    if (!fVerbose)
        return strHex;

    UniValue result(UniValue::VOBJ);
    result.pushKV("hex", strHex);
    TxAsJSON(tx, hashBlock, result);
    return result;
}

UniValue decoderawtransaction(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "decoderawtransaction \"hexstring\"\n"
            "\nReturns the JSON object of a serialized transaction.\n"
            "\nArguments:\n"
            "1. \"hexstring\"    (string, required) The transaction as hex\n"
            "\nResult:\n"
            "{\n"
            "  \"txid\" : \"id\",    (string) The transaction id\n"
            "  \"version\" : n,    (numeric) The version\n"
            "  \"locktime\" : ttt, (numeric) The lock time\n"
            "  \"vin\" : [...],    (array) The inputs\n"
            "  \"vout\" : [...]    (array) The outputs\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("decoderawtransaction", "\"hexstring\"") +
            HelpExampleCurl("decoderawtransaction", "\"hexstring\""));

    RPCCheckParamTypes(params, {UniValue::VSTR});

    const CTransaction tx = DecodeWholeTransaction(params[0].get_str());

    UniValue result(UniValue::VOBJ);
    // The null block hash restricts the object to what the serialized bytes say; neither the chain
    // nor the block index is consulted for confirmations.
    TxAsJSON(tx, uint256(), result);
    return result;
}

UniValue decodescript(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "decodescript \"hex\"\n"
            "\nDecodes a script given as hex.\n"
            "\nArguments:\n"
            "1. \"hex\"     (string, required) The script as hex (may be empty)\n"
            "\nResult:\n"
            "{\n"
            "  \"asm\" : \"asm\",      (string) The script in its text form\n"
            "  \"type\" : \"type\",    (string) The output type\n"
            "  \"reqSigs\" : n,      (numeric) The signatures required\n"
            "  \"addresses\" : [...] (array of strings) The addresses it pays\n"
            "  \"p2sh\" : \"address\"  (string) The script-hash address of the script\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("decodescript", "\"hexstring\"") + HelpExampleCurl("decodescript", "\"hexstring\""));

    RPCCheckParamTypes(params, {UniValue::VSTR});

    CScript script;
    // An empty string is a valid argument here: it leaves the script empty and bypasses the hex
    // parser.
    if (!params[0].get_str().empty()) {
        const std::vector<unsigned char> vchScript = ParseHexParam(params[0], "argument");
        script = CScript(vchScript.begin(), vchScript.end());
    }

    UniValue result(UniValue::VOBJ);
    // The hex form is left out, since the caller has just supplied it.
    ScriptPubKeyAsJSON(script, result, false);
    // The address is derived from the hash of the script bytes, whatever type was recognised
    // above, so it is present even for a script that pays no address itself.
    result.pushKV("p2sh", CGorvaneAddress(CScriptID(script)).ToString());
    return result;
}

UniValue createrawtransaction(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 2)
        throw std::runtime_error(
            "createrawtransaction [{\"txid\":\"id\",\"vout\":n},...] {\"address\":amount,...}\n"
            "\nBuilds a transaction spending the given outputs and paying the given addresses, as hex.\n"
            "Nothing is signed, stored or sent, and the inputs are not looked up.\n"
            "\nArguments:\n"
            "1. \"transactions\"  (array, required) The inputs\n"
            "     [{\"txid\":\"id\", \"vout\":n}, ...]  each the id of a transaction and an output index\n"
            "2. \"addresses\"     (object, required) The outputs\n"
            "     {\"address\": x.xxx, ...}  each an address and the amount in KLQ paid to it\n"
            "\nResult:\n"
            "\"transaction\"      (string) The unsigned transaction as hex\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("createrawtransaction",
                                   "\"[{\\\"txid\\\":\\\"myid\\\",\\\"vout\\\":0}]\" \"{\\\"address\\\":0.01}\"") +
            HelpExampleCurl("createrawtransaction", "[{\"txid\":\"myid\",\"vout\":0}], {\"address\":0.01}"));

    RPCCheckParamTypes(params, {UniValue::VARR, UniValue::VOBJ});

    // Both containers may be empty; the loops then do nothing and the result has no inputs or no
    // outputs.
    const UniValue& inputs = params[0].get_array();
    const UniValue& sendTo = params[1].get_obj();

    CMutableTransaction rawTx;
    for (size_t i = 0; i < inputs.size(); i++) {
        const UniValue& input = inputs[i].get_obj();
        const uint256 txid = ParseHashField(input, "txid");

        const UniValue& vout = find_value(input, "vout");
        // find_value returns a null value for an absent key, so this one test covers a missing
        // "vout" as well as one of the wrong type.
        if (!vout.isNum())
            throw MakeRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, missing vout key");
        const int nOutput = vout.get_int();
        // Must come before the cast to unsigned, which would turn -1 into output index 4294967295.
        // Zero passes, being the first output.
        if (nOutput < 0)
            throw MakeRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, vout must be positive");

        // The script stays empty until signing. The sequence number is the largest 32-bit value,
        // which marks the input as final.
        rawTx.vin.push_back(CTxIn(COutPoint(txid, static_cast<uint32_t>(nOutput)), CScript(), 4294967295U));
    }

    // Walked by position, so that a key given twice is seen twice.
    const std::vector<std::string>& vKeys = sendTo.getKeys();
    // Keys and values are parallel lists, so vValues[i] belongs to vKeys[i], and the outputs
    // appear in the order in which the caller wrote them.
    const std::vector<UniValue>& vValues = sendTo.getValues();
    std::set<CGorvaneAddress> setAddress;
    for (size_t i = 0; i < vKeys.size(); i++) {
        const CGorvaneAddress address(vKeys[i]);
        if (!address.IsValid())
            throw MakeRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid KLQ address: " + vKeys[i]);
        // The set holds decoded addresses, and insert reports whether the address was new. A
        // repeated one is refused rather than added up or paid twice.
        if (!setAddress.insert(address).second)
            throw MakeRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, duplicated address: " + vKeys[i]);

        const CScript scriptPubKey = ScriptForDestination(address.Get());
        const CAmount nAmount = AmountFromJSON(vValues[i]);
        rawTx.vout.push_back(CTxOut(nAmount, scriptPubKey));
    }

    return EncodeTransactionHex(CTransaction(rawTx));
}

// No transaction can hold an output at this index or beyond: every output
// takes at least nine bytes. Described outputs are refused there, so that
// a caller cannot make the coins entry grow without bound.
static const unsigned int MAX_DESCRIBED_OUTPUT_INDEX = MAX_TX_SIZE / 9;

// Every transaction serialized one after another in the hex.
static std::vector<CMutableTransaction> ReadTransactionVariants(const std::vector<unsigned char>& vchData)
{
    CDataStream ssData(vchData, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    std::vector<CMutableTransaction> vVariants;
    try {
        // The copies have no count or separator in front of them, so reading goes on until the
        // stream is used up. A cut-off last copy makes the read throw, and the whole input is then
        // refused, including the copies already read.
        while (!ssData.empty()) {
            CMutableTransaction tx;
            ssData >> tx;
            vVariants.push_back(tx);
        }
    } catch (const std::exception&) {
        throw MakeRPCError(RPCERR_DESERIALIZATION, "TX decode failed");
    }
    return vVariants;
}

// Copies into view the coins of every transaction that merged spends, as the
// chain and the memory pool know them; afterwards view answers from its
// cache alone.
static void PullInPreviousOutputs(CCoinsViewCache& view, CCoinsView& viewEmpty, const CMutableTransaction& merged)
{
    // Without a chain state the view stays empty, and the outputs can come only from the caller's
    // descriptions.
    if (!pcoinsTip) return;
    // Held while the view reads through to the pool, so that the pool cannot change between two
    // lookups.
    LOCK(mempool.cs);
    CCoinsViewMemPool viewMempool(*pcoinsTip, mempool);
    view.SetBackingView(viewMempool);
    // The returned pointer is not needed; the call is made for its side effect of leaving the
    // coins in the cache of view.
    for (const CTxIn& txin : merged.vin)
        view.PeekCoins(txin.prevout.hash);
    // viewMempool is a local object, so view must be pointed back at viewEmpty before this
    // function returns, or a later cache miss would read through a dangling reference.
    view.SetBackingView(viewEmpty);
}

// Records one caller-described previous output in view; its redeem script
// joins the key store when keys were given.
static void AddDescribedOutput(const UniValue& prevOut, CCoinsViewCache& view, CBasicKeyStore& keystore,
                               bool fGivenKeys)
{
    if (!prevOut.isObject())
        throw MakeRPCError(RPCERR_DESERIALIZATION, "expected object with {\"txid'\",\"vout\",\"scriptPubKey\"}");

    // Only the fields needed for every kind of output are checked here; "redeemScript" is demanded
    // further down, where it is known to matter.
    RPCCheckObjectTypes(prevOut,
                        {{"txid", UniValue::VSTR}, {"vout", UniValue::VNUM}, {"scriptPubKey", UniValue::VSTR}});

    const uint256 txid = ParseHashField(prevOut, "txid");
    const int nOut = find_value(prevOut, "vout").get_int();
    if (nOut < 0)
        throw MakeRPCError(RPCERR_DESERIALIZATION, "vout must be positive");
    // nOut is known not to be negative, so the cast keeps its value. The bound has to be tested
    // before the resize below, whose size follows directly from this number.
    if (static_cast<unsigned int>(nOut) >= MAX_DESCRIBED_OUTPUT_INDEX)
        throw MakeRPCError(RPCERR_DESERIALIZATION, "vout out of range");

    const std::vector<unsigned char> vchPubKey = ParseHexField(prevOut, "scriptPubKey");
    const CScript scriptPubKey(vchPubKey.begin(), vchPubKey.end());

    {
        // The inner block limits the life of the modifier, so the change to the entry is finished
        // before the key store is touched.
        CCoinsModifier coins = view.ModifyCoins(txid);
        const unsigned int n = static_cast<unsigned int>(nOut);
        // A description may repeat what the node already knows but may not contradict it. This
        // works because the known coins were pulled into view before any description is applied.
        if (coins->IsAvailable(n) && coins->vout[n].scriptPubKey != scriptPubKey) {
            throw MakeRPCError(RPCERR_DESERIALIZATION, "Previous output scriptPubKey mismatch:\n" +
                                                           coins->vout[n].scriptPubKey.ToString() + "\nvs:\n" +
                                                           scriptPubKey.ToString());
        }
        // Grows but never shrinks: index 5 on an entry with two outputs makes it six long, while
        // index 0 leaves both in place.
        if (n >= coins->vout.size())
            coins->vout.resize(n + 1);
        coins->vout[n].scriptPubKey = scriptPubKey;
        // The caller gives no amount, and neither the signing nor the verifying call takes one, so
        // zero is enough. A known amount is overwritten as well, but only in this request's own
        // view.
        coins->vout[n].nValue = 0;
    }

    // The output script of a script-hash output holds only a hash, so signing needs the script
    // behind it. It is asked for only with given keys, because otherwise the wallet's key store
    // may be the one used and tempKeystore would go unread.
    if (fGivenKeys && scriptPubKey.IsScriptHashOutput()) {
        RPCCheckObjectTypes(prevOut, {{"txid", UniValue::VSTR},
                                      {"vout", UniValue::VNUM},
                                      {"scriptPubKey", UniValue::VSTR},
                                      {"redeemScript", UniValue::VSTR}});
        const std::vector<unsigned char> vchRedeem = ParseHexParam(find_value(prevOut, "redeemScript"), "redeemScript");
        // An oversized script is refused by the store; signing then goes on
        // without it.
        keystore.AddCScript(CScript(vchRedeem.begin(), vchRedeem.end()));
    }
}

UniValue signrawtransaction(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 1 || params.size() > 4)
        throw std::runtime_error(
            "signrawtransaction \"hexstring\" ( "
            "[{\"txid\":\"id\",\"vout\":n,\"scriptPubKey\":\"hex\",\"redeemScript\":\"hex\"},...] [\"privatekey1\",...] "
            "sighashtype )\n"
            "\nSigns the inputs of a raw transaction (one or more copies of it in one hex string) and merges\n"
            "the signatures the copies carry.\n"
            "The second optional argument (may be null) describes previous outputs that this node may not\n"
            "know yet.\n"
            "The third optional argument (may be null) is a list of private keys in base58 that, when\n"
            "given, are the only keys used to sign.\n" +
            PassphraseHelpText() +
            "\n"
            "\nArguments:\n"
            "1. \"hexstring\"     (string, required) The transaction hex\n"
            "2. \"prevtxs\"       (array, optional) Previous outputs the inputs spend\n"
            "     [{\n"
            "       \"txid\":\"id\",             (string, required) The transaction id\n"
            "       \"vout\":n,                  (numeric, required) The output index\n"
            "       \"scriptPubKey\": \"hex\",   (string, required) The output script\n"
            "       \"redeemScript\": \"hex\"    (string, required for pay-to-script-hash with given keys)\n"
            "     }, ...]\n"
            "3. \"privatekeys\"   (array, optional) Private keys in base58, the only ones used when given\n"
            "     [\"privatekey\", ...]\n"
            "4. \"sighashtype\"   (string, optional, default=ALL) The signature hash type: \"ALL\", \"NONE\",\n"
            "     \"SINGLE\", \"ALL|ANYONECANPAY\", \"NONE|ANYONECANPAY\" or \"SINGLE|ANYONECANPAY\"\n"
            "\nResult:\n"
            "{\n"
            "  \"hex\": \"value\",   (string) The transaction with the signatures\n"
            "  \"complete\": n     (boolean) Whether every input is fully signed\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("signrawtransaction", "\"myhex\"") + HelpExampleCurl("signrawtransaction", "\"myhex\""));

    // Optional arguments may arrive as null, which is why each of them is tested below with isNull
    // as well as by the parameter count.
    RPCCheckParamTypes(params, {UniValue::VSTR, UniValue::VARR, UniValue::VARR, UniValue::VSTR}, true);

    const std::vector<unsigned char> vchData = ParseHexParam(params[0], "argument 1");
    const std::vector<CMutableTransaction> vVariants = ReadTransactionVariants(vchData);
    // The first copy supplies the inputs, outputs and lock time of the result; from the other
    // copies only the input scripts are used.
    CMutableTransaction merged(vVariants[0]);

    CCoinsView viewEmpty;
    // The view belongs to this call alone, so described outputs written into it never reach the
    // node's real coins.
    CCoinsViewCache view(&viewEmpty);
    PullInPreviousOutputs(view, viewEmpty, merged);

    CBasicKeyStore tempKeystore;
    // Presence decides, not content: an empty array counts as given keys, so the wallet is left
    // aside and no new signature can be made.
    const bool fGivenKeys = params.size() > 2 && !params[2].isNull();
    if (fGivenKeys) {
        const UniValue& keys = params[2].get_array();
        for (size_t i = 0; i < keys.size(); i++) {
            CGorvaneSecret secret;
            // Text that does not decode and a decoded key outside the valid range are reported
            // separately; either ends the command before anything is signed.
            if (!secret.SetString(keys[i].get_str()))
                throw MakeRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid private key");
            const CKey key = secret.GetKey();
            if (!key.IsValid())
                throw MakeRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Private key outside allowed range");
            tempKeystore.AddKey(key);
        }
    } else if (NodeWallet()) {
        // Checked only when the wallet will do the signing; with given keys a locked wallet does
        // not matter.
        RequireUnlockedWallet();
    }

    // Has to follow PullInPreviousOutputs, since each description is compared with the coins
    // already in view.
    if (params.size() > 1 && !params[1].isNull()) {
        const UniValue& prevTxs = params[1].get_array();
        for (size_t i = 0; i < prevTxs.size(); i++)
            AddDescribedOutput(prevTxs[i], view, tempKeystore, fGivenKeys);
    }

    const CWalletInterface* pwallet = NodeWallet();
    // With neither given keys nor a wallet this is the empty temporary store. Signing then adds
    // nothing, but the signatures of the copies are still merged and checked.
    const CKeyStore& keystore = (fGivenKeys || !pwallet) ? static_cast<const CKeyStore&>(tempKeystore)
                                                          : pwallet->KeyStore();

    int nHashType = HASHTYPE_ALL;
    if (params.size() > 3 && !params[3].isNull()) {
        if (!SigHashTypeFromName(params[3].get_str(), nHashType))
            throw MakeRPCError(RPCERR_INVALID_PARAMETER, "Invalid sighash param");
    }
    // The ANYONECANPAY bit is masked off first, so "SINGLE|ANYONECANPAY" is recognised as well as
    // plain "SINGLE".
    const bool fHashSingle = (nHashType & ~HASHTYPE_ANYONECANPAY) == HASHTYPE_SINGLE;

    bool fComplete = true;
    for (unsigned int i = 0; i < merged.vin.size(); i++) {
        CTxIn& txin = merged.vin[i];
        const CCoins* coins = view.PeekCoins(txin.prevout.hash);
        // An input whose previous output is unknown or spent cannot be signed or checked. It keeps
        // the script of the first copy, the result is marked incomplete, and the remaining inputs
        // are still processed.
        if (!coins || !coins->IsAvailable(txin.prevout.n)) {
            fComplete = false;
            continue;
        }
        // Copied rather than referenced, so the script does not depend on the cache entry behind
        // coins.
        const CScript prevPubKey = coins->vout[txin.prevout.n].scriptPubKey;

        // Starts from nothing so that only fresh signatures are present before merging. The first
        // copy's own script is not lost: that copy is also in vVariants and returns through the
        // loop below.
        txin.scriptSig.clear();
        // SINGLE ties input i to output i. With three inputs and two outputs, input 2 has no
        // partner and gets no new signature, though one carried by a copy can still be merged. The
        // result of SignSignature is not tested because verification below decides.
        if (!fHashSingle || i < merged.vout.size())
            SignSignature(keystore, prevPubKey, merged, i, nHashType);

        for (const CMutableTransaction& variant : vVariants) {
            // Copies may have fewer inputs than the first one; those without input i have nothing
            // to contribute. Each round feeds the script merged so far back in, so signatures
            // accumulate over the copies.
            if (i < variant.vin.size())
                txin.scriptSig =
                    CombineSignatures(prevPubKey, CTransaction(merged), i, txin.scriptSig, variant.vin[i].scriptSig);
        }
        // Judges the merged script as a whole, wherever its signatures came from. One failing
        // input makes the result incomplete without stopping the loop, so a partly signed
        // transaction can be passed on to the next signer.
        if (!VerifyScript(txin.scriptSig, prevPubKey, STANDARD_SCRIPT_FLAGS,
                          MutableTransactionSignatureChecker(&merged, i)))
            fComplete = false;
    }

    UniValue result(UniValue::VOBJ);
    result.pushKV("hex", EncodeTransactionHex(CTransaction(merged)));
    result.pushKV("complete", fComplete);
    return result;
}

UniValue sendrawtransaction(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 1 || params.size() > 3)
        throw std::runtime_error(
            "sendrawtransaction \"hexstring\" ( allowhighfees )\n"
            "\nSubmits a raw transaction (serialized, hex-encoded) to the memory pool and relays it to the network.\n"
            "\nArguments:\n"
            "1. \"hexstring\"    (string, required) The hex string of the raw transaction\n"
            "2. allowhighfees    (boolean, optional, default=false) Allow high fees\n"
            "3. velortx          (boolean, optional, default=false) Also request an instant-transaction lock\n"
            "\nResult:\n"
            "\"hex\"             (string) The transaction id\n"
            "\nExamples:\n"
            "\nCreate a transaction\n" +
            HelpExampleCommandLine("createrawtransaction",
                                   "\"[{\\\"txid\\\" : \\\"mytxid\\\",\\\"vout\\\":0}]\" \"{\\\"myaddress\\\":0.01}\"") +
            "Sign the transaction, and get back the hex\n" + HelpExampleCommandLine("signrawtransaction", "\"myhex\"") +
            "\nSend the transaction (signed hex)\n" + HelpExampleCommandLine("sendrawtransaction", "\"signedhex\"") +
            "\nAs a json rpc call\n" + HelpExampleCurl("sendrawtransaction", "\"signedhex\""));

    RPCCheckParamTypes(params, {UniValue::VSTR, UniValue::VBOOL});

    const CTransaction tx = DecodeWholeTransaction(params[0].get_str());
    const uint256 hashTx = tx.GetHash();
    // An omitted argument counts as false, and the size test comes first so that params[1] is not
    // read when absent.
    const bool fOverrideFees = params.size() > 1 && params[1].get_bool();
    const bool fVelorTX = params.size() > 2 && params[2].get_bool();

    const CCoins* existingCoins = pcoinsTip ? pcoinsTip->PeekCoins(hashTx) : nullptr;
    // A coins record counts as being in the chain only if its height lies below this bound.
    const bool fHaveChain = existingCoins && existingCoins->nHeight < 1000000000;
    const bool fHaveMempool = mempool.HasTx(hashTx);

    if (fHaveChain)
        throw MakeRPCError(RPCERR_ALREADY_IN_CHAIN, "transaction already in block chain");

    // A transaction already in the pool skips acceptance and the lock request and is simply
    // relayed again, so sending the same hex twice is not an error.
    if (!fHaveMempool) {
        CValidationState state;
        bool fMissingInputs = false;
        // The allowhighfees flag is passed negated, because the parameter here switches the fee
        // check on.
        if (!AcceptToMemoryPool(mempool, state, tx, false, &fMissingInputs, !fOverrideFees, false)) {
            int nScore = 0;
            // The most specific cause is tried first. An invalid transaction is reported as -26
            // with its code and reason, so code 16 with reason "x" reads "16: x"; the refusals
            // below use -25. The score itself is not used.
            if (state.IsInvalidWithScore(nScore))
                throw MakeRPCError(RPCERR_VERIFY_REJECTED,
                                   FormatString("%i: %s", state.GetRejectCode(), state.GetRejectReason()));
            // Some refusals (unknown inputs, an absurd fee, a conflict with
            // the pool) leave no reason in the state; the log has the detail.
            if (fMissingInputs)
                throw MakeRPCError(RPCERR_VERIFY, "Missing inputs");
            // Without this case the caller would receive an error with an empty message.
            if (state.GetRejectReason().empty())
                throw MakeRPCError(RPCERR_VERIFY, "Transaction not accepted to the memory pool (see debug.log)");
            throw MakeRPCError(RPCERR_VERIFY, state.GetRejectReason());
        }
        // Asked for only once the pool took the transaction, so that peers
        // are never sent a lock request for one it refuses.
        if (fVelorTX)
            MasternodeInterface().RequestInstantLock(tx);
    }

    // Reached only for a transaction that the pool has just accepted or already held, since every
    // refusal above throws.
    BroadcastTransaction(tx);
    return hashTx.GetHex();
}
