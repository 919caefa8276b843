// Raw-transaction and unspent-output commands, and the JSON of transactions
// and output scripts that every command showing a transaction uses; the
// commands are stand-ins until the module is built.
#include "rpcserver.h"

#include "chain.h"
#include "core_io.h"
#include "main.h"
#include "rpcstandin.h"
#include "rpcutil.h"
#include "transaction.h"
#include "utilstrencodings.h"

void ScriptPubKeyAsJSON(const CScript& scriptPubKey, UniValue& out, bool fIncludeHex)
{
    // The same description as the codec's own.
    ScriptPubKeyToJson(scriptPubKey, out, fIncludeHex);
}

static UniValue TxInputAsJSON(const CTransaction& tx, const CTxIn& txin)
{
    UniValue in(UniValue::VOBJ);
    if (tx.IsCoinBase()) {
        in.pushKV("coinbase", BytesToHex(txin.scriptSig.begin(), txin.scriptSig.end()));
    } else {
        in.pushKV("txid", txin.prevout.hash.GetHex());
        in.pushKV("vout", static_cast<int64_t>(txin.prevout.n));
        UniValue sig(UniValue::VOBJ);
        sig.pushKV("asm", txin.scriptSig.ToString());
        sig.pushKV("hex", BytesToHex(txin.scriptSig.begin(), txin.scriptSig.end()));
        in.pushKV("scriptSig", sig);
    }
    in.pushKV("sequence", static_cast<int64_t>(txin.nSequence));
    return in;
}

void TxAsJSON(const CTransaction& tx, const uint256& hashBlock, UniValue& entry)
{
    entry.pushKV("txid", tx.GetHash().GetHex());
    entry.pushKV("version", tx.nVersion);
    entry.pushKV("locktime", static_cast<int64_t>(tx.nLockTime));

    UniValue vin(UniValue::VARR);
    for (const CTxIn& txin : tx.vin)
        vin.push_back(TxInputAsJSON(tx, txin));
    entry.pushKV("vin", vin);

    UniValue vout(UniValue::VARR);
    for (size_t i = 0; i < tx.vout.size(); i++) {
        UniValue out(UniValue::VOBJ);
        out.pushKV("value", AmountToJSON(tx.vout[i].nValue));
        out.pushKV("n", static_cast<int64_t>(i));
        UniValue script(UniValue::VOBJ);
        ScriptPubKeyAsJSON(tx.vout[i].scriptPubKey, script, true);
        out.pushKV("scriptPubKey", script);
        vout.push_back(out);
    }
    entry.pushKV("vout", vout);

    if (!hashBlock) return;
    entry.pushKV("blockhash", hashBlock.GetHex());
    BlockMap::const_iterator it = mapBlockIndex.find(hashBlock);
    if (it == mapBlockIndex.end() || !it->second) return;
    const CBlockIndex* pindex = it->second;
    if (chainActive.Contains(pindex)) {
        entry.pushKV("confirmations", 1 + chainActive.Height() - pindex->nHeight);
        entry.pushKV("time", static_cast<int64_t>(pindex->nTime));
        entry.pushKV("blocktime", static_cast<int64_t>(pindex->nTime));
    } else {
        entry.pushKV("confirmations", 0);
    }
}

KLQ_RPC_STANDIN(createrawtransaction)
KLQ_RPC_STANDIN(decoderawtransaction)
KLQ_RPC_STANDIN(decodescript)
KLQ_RPC_STANDIN(getrawtransaction)
KLQ_RPC_STANDIN(sendrawtransaction)
KLQ_RPC_STANDIN(signrawtransaction)
KLQ_RPC_STANDIN(listunspent)
