// Writing transactions as hex, scripts in the compact text form, and
// transactions and output scripts as JSON.
#include "consensus/core_io.h"

#include "consensus/transaction.h"
#include "script/base58.h"
#include "script/script.h"
#include "script/standard.h"
#include "util/streams.h"
#include "util/utilmoneystr.h"
#include "util/utilstrencodings.h"

#include <univalue.h>

namespace {

const int CODEC_SER_VERSION = 70950;

} // namespace

std::string EncodeTransactionHex(const CTransaction& tx)
{
    CDataStream ss(SERTYPE_NETWORK, CODEC_SER_VERSION);
    ss << tx;
    return BytesToHex(ss.begin(), ss.end());
}

std::string FormatScriptText(const CScript& script)
{
    std::string ret;
    CScript::const_iterator it = script.begin();
    opcodetype op;
    std::vector<unsigned char> vch;
    while (it != script.end()) {
        const CScript::const_iterator it2 = it;
        if (!script.ReadOp(it, op, vch)) {
            // A push cut off by the end of the script: the rest as raw bytes.
            ret += "0x" + BytesToHex(it2, script.end()) + " ";
            break;
        }
        if (op == OP_0) {
            ret += "0 ";
        } else if ((op >= OP_1 && op <= OP_16) || op == OP_MINUS1) {
            ret += IntToString(static_cast<int>(op) - static_cast<int>(OP_RESERVED)) + " ";
        } else if (op >= OP_NOP && op <= OP_CHECKMULTISIGVERIFY &&
                   std::string(GetOpcodeName(op)).compare(0, 3, "OP_") == 0) {
            ret += std::string(GetOpcodeName(op)).substr(3) + " ";
        } else if (op <= OP_PUSHDATA4 && !vch.empty()) {
            // Opcode and length bytes, then the data.
            const CScript::const_iterator itData = it - vch.size();
            ret += "0x" + BytesToHex(it2, itData) + " 0x" + BytesToHex(itData, it) + " ";
        } else {
            ret += "0x" + BytesToHex(it2, it) + " ";
        }
    }
    if (!ret.empty()) ret.pop_back();
    return ret;
}

void ScriptPubKeyToJson(const CScript& scriptPubKey, UniValue& out, bool fIncludeHex)
{
    out.pushKV("asm", scriptPubKey.ToString());
    if (fIncludeHex) out.pushKV("hex", BytesToHex(scriptPubKey.begin(), scriptPubKey.end()));

    OutputScriptType type;
    std::vector<CTxDestination> addresses;
    int nRequired;
    if (!DestinationsFromScript(scriptPubKey, type, addresses, nRequired)) {
        out.pushKV("type", GetOutputScriptTypeName(type));
        return;
    }
    out.pushKV("reqSigs", nRequired);
    out.pushKV("type", GetOutputScriptTypeName(type));
    UniValue a(UniValue::VARR);
    for (const CTxDestination& addr : addresses)
        a.push_back(CGorvaneAddress(addr).ToString());
    out.pushKV("addresses", a);
}

UniValue TransactionInputToJson(const CTransaction& tx, const CTxIn& txin)
{
    UniValue in(UniValue::VOBJ);
    if (tx.IsCoinBase()) {
        in.pushKV("coinbase", BytesToHex(txin.scriptSig.begin(), txin.scriptSig.end()));
    } else {
        in.pushKV("txid", txin.prevout.hash.GetHex());
        in.pushKV("vout", static_cast<int64_t>(txin.prevout.n));
        UniValue o(UniValue::VOBJ);
        o.pushKV("asm", txin.scriptSig.ToString());
        o.pushKV("hex", BytesToHex(txin.scriptSig.begin(), txin.scriptSig.end()));
        in.pushKV("scriptSig", o);
    }
    in.pushKV("sequence", static_cast<int64_t>(txin.nSequence));
    return in;
}

void TransactionToJson(const CTransaction& tx, const uint256& hashBlock, UniValue& entry)
{
    entry.pushKV("txid", tx.GetHash().GetHex());
    entry.pushKV("version", tx.nVersion);
    entry.pushKV("locktime", static_cast<int64_t>(tx.nLockTime));

    UniValue vin(UniValue::VARR);
    for (const CTxIn& txin : tx.vin)
        vin.push_back(TransactionInputToJson(tx, txin));
    entry.pushKV("vin", vin);

    UniValue vout(UniValue::VARR);
    for (unsigned int i = 0; i < tx.vout.size(); i++) {
        const CTxOut& txout = tx.vout[i];
        UniValue out(UniValue::VOBJ);
        // The amount's decimal text as it stands, never through a double.
        out.pushKV("value", UniValue(UniValue::VNUM, FormatAmountText(txout.nValue)));
        out.pushKV("n", static_cast<int64_t>(i));
        UniValue o(UniValue::VOBJ);
        ScriptPubKeyToJson(txout.scriptPubKey, o, true);
        out.pushKV("scriptPubKey", o);
        vout.push_back(out);
    }
    entry.pushKV("vout", vout);

    if (!!hashBlock) entry.pushKV("blockhash", hashBlock.GetHex());
    entry.pushKV("hex", EncodeTransactionHex(tx));
}
