// The transaction tool's commands: version, lock time, inputs and outputs,
// the JSON registers, and offline signing.
#include "txcommands.h"

#include "consensus/core_io.h"
#include "consensus/transaction.h"
#include "script/base58.h"
#include "script/interpreter.h"
#include "script/key.h"
#include "script/keystore.h"
#include "script/sign.h"
#include "script/standard.h"
#include "util/utilmoneystr.h"
#include "util/utilstrencodings.h"

#include <limits>
#include <stdexcept>
#include <vector>

std::map<std::string, UniValue> registers;

namespace {

// Cuts a two-part value at its first ':'. The separator is missing when
// there is none, when it comes first, or (unless an empty right part is
// allowed) when it comes last.
bool SplitTwoParts(const std::string& strValue, bool fAllowEmptyRight, std::string& strLeft, std::string& strRight)
{
    const size_t nPos = strValue.find(':');
    if (nPos == std::string::npos || nPos == 0) return false;
    if (!fAllowEmptyRight && nPos == strValue.size() - 1) return false;
    strLeft = strValue.substr(0, nPos);
    strRight = strValue.substr(nPos + 1);
    return true;
}

// Numbers are read loosely: the leading decimal number of the text, 0 when
// there is none. Indices too are read in 64 bits, so that the range checks
// refuse a number beyond 32 bits instead of wrapping it onto a small index.

void MutateTxVersion(CMutableTransaction& tx, const std::string& strVersion)
{
    if (ParseInt64LooseString(strVersion) != 1) throw std::runtime_error("Invalid TX version requested");
    tx.nVersion = 1;
}

void MutateTxLocktime(CMutableTransaction& tx, const std::string& strLocktime)
{
    // Taken as unsigned, so a negative number is out of range too.
    const uint64_t nLocktime = static_cast<uint64_t>(ParseInt64LooseString(strLocktime));
    if (nLocktime > std::numeric_limits<uint32_t>::max()) throw std::runtime_error("Invalid TX locktime requested");
    tx.nLockTime = static_cast<uint32_t>(nLocktime);
}

void MutateTxDelInput(CMutableTransaction& tx, const std::string& strInIdx)
{
    const int64_t nIndex = ParseInt64LooseString(strInIdx);
    if (nIndex < 0 || nIndex >= static_cast<int64_t>(tx.vin.size()))
        throw std::runtime_error("Invalid TX input index '" + strInIdx + "'");
    tx.vin.erase(tx.vin.begin() + nIndex);
}

void MutateTxAddInput(CMutableTransaction& tx, const std::string& strInput)
{
    std::string strTxid, strVout;
    if (!SplitTwoParts(strInput, false, strTxid, strVout)) throw std::runtime_error("TX input missing separator");
    if (strTxid.size() != 64 || !IsHexString(strTxid)) throw std::runtime_error("invalid TX input txid");
    const uint256 txid(strTxid);
    const int64_t nVout = ParseInt64LooseString(strVout);
    if (nVout < 0 || nVout > MAX_TX_INPUT_VOUT) throw std::runtime_error("invalid TX input vout");
    tx.vin.push_back(CTxIn(txid, static_cast<uint32_t>(nVout)));
}

void MutateTxDelOutput(CMutableTransaction& tx, const std::string& strOutIdx)
{
    const int64_t nIndex = ParseInt64LooseString(strOutIdx);
    if (nIndex < 0 || nIndex >= static_cast<int64_t>(tx.vout.size()))
        throw std::runtime_error("Invalid TX output index '" + strOutIdx + "'");
    tx.vout.erase(tx.vout.begin() + nIndex);
}

CAmount ParseOutputValue(const std::string& strValue)
{
    CAmount nValue;
    if (!ParseAmountText(strValue, nValue)) throw std::runtime_error("invalid TX output value");
    return nValue;
}

void MutateTxAddOutAddr(CMutableTransaction& tx, const std::string& strInput)
{
    std::string strValue, strAddr;
    if (!SplitTwoParts(strInput, false, strValue, strAddr)) throw std::runtime_error("TX output missing separator");
    const CAmount nValue = ParseOutputValue(strValue);
    const CGorvaneAddress addr(strAddr);
    if (!addr.IsValid()) throw std::runtime_error("invalid TX output address");
    tx.vout.push_back(CTxOut(nValue, ScriptForDestination(addr.Get())));
}

void MutateTxAddOutScript(CMutableTransaction& tx, const std::string& strInput)
{
    std::string strValue, strScript;
    if (!SplitTwoParts(strInput, true, strValue, strScript)) throw std::runtime_error("TX output missing separator");
    const CAmount nValue = ParseOutputValue(strValue);
    tx.vout.push_back(CTxOut(nValue, ParseScriptText(strScript)));
}

void RegisterLoad(const std::string& strInput)
{
    std::string strKey, strFilename;
    if (!SplitTwoParts(strInput, false, strKey, strFilename))
        throw std::runtime_error("Register load requires NAME:FILENAME");
    FILE* file = fopen(strFilename.c_str(), "r");
    if (!file) throw std::runtime_error("Cannot open file " + strFilename);
    std::string strData;
    const bool fRead = ReadWholeStream(file, strData);
    fclose(file);
    if (!fRead) throw std::runtime_error("Error reading file " + strFilename);
    SetRegisterJson(strKey, strData);
}

void RegisterSet(const std::string& strInput)
{
    std::string strKey, strJson;
    if (!SplitTwoParts(strInput, false, strKey, strJson)) throw std::runtime_error("Register input requires NAME:VALUE");
    SetRegisterJson(strKey, strJson);
}

const UniValue& RequireRegister(const char* pszName)
{
    const auto it = registers.find(pszName);
    if (it == registers.end()) throw std::runtime_error(std::string(pszName) + " register variable must be set.");
    return it->second;
}

} // namespace

void SetRegisterJson(const std::string& strKey, const std::string& strJson)
{
    UniValue val;
    if (!val.read(strJson)) throw std::runtime_error("Cannot parse JSON for key " + strKey);
    registers[strKey] = val;
}

void ApplySignCommand(CMutableTransaction& tx, const std::string& strFlags)
{
    int nHashType = HASHTYPE_ALL;
    if (!strFlags.empty()) {
        if (!SigHashTypeFromName(strFlags, nHashType))
            throw std::runtime_error("unknown sighash flag/sign option");
    }

    // The incoming transaction is the one variant whose signatures are merged
    // into the new ones; the merged copy collects them.
    const std::vector<CTransaction> vVariants{CTransaction(tx)};
    CMutableTransaction mergedTx(vVariants[0]);

    CBasicKeyStore keystore;
    const UniValue& keys = RequireRegister("privatekeys");
    for (size_t i = 0; i < keys.size(); i++) {
        if (!keys[i].isStr()) throw std::runtime_error("privatekey not a string");
        CGorvaneSecret secret;
        if (!secret.SetString(keys[i].get_str())) throw std::runtime_error("privatekey not valid");
        // A well-formed text may still carry zero or a number beyond the curve
        // order, which is no key at all.
        const CKey key = secret.GetKey();
        if (!key.IsValid()) throw std::runtime_error("privatekey not valid");
        keystore.AddKey(key);
    }

    // The previous outputs by outpoint. Their values are never known here,
    // and signing needs none.
    std::map<COutPoint, CScript> mapPrevOut;
    const UniValue& prevtxs = RequireRegister("prevtxs");
    for (size_t i = 0; i < prevtxs.size(); i++) {
        const UniValue& prevOut = prevtxs[i];
        if (!prevOut.isObject()) throw std::runtime_error("expected prevtxs internal object");
        if (!prevOut["txid"].isStr() || !prevOut["vout"].isNum() || !prevOut["scriptPubKey"].isStr())
            throw std::runtime_error("prevtxs internal object typecheck fail");

        const uint256 txid = ParseHashValue(prevOut["txid"], "txid");
        const int64_t nOut = ParseInt64LooseString(prevOut["vout"].getValStr());
        if (nOut < 0) throw std::runtime_error("vout must be positive");
        if (nOut > std::numeric_limits<uint32_t>::max()) throw std::runtime_error("vout out of range");
        const std::vector<unsigned char> vchScript(ParseHexValue(prevOut["scriptPubKey"], "scriptPubKey"));
        const CScript scriptPubKey(vchScript.begin(), vchScript.end());

        const COutPoint outpoint(txid, static_cast<uint32_t>(nOut));
        const auto it = mapPrevOut.find(outpoint);
        if (it != mapPrevOut.end() && it->second != scriptPubKey)
            throw std::runtime_error("Previous output scriptPubKey mismatch:\n" + it->second.ToString() + "\nvs:\n" +
                                     scriptPubKey.ToString());
        mapPrevOut[outpoint] = scriptPubKey;

        // A script-hash output is signed through its redeem script; one the
        // key store refuses (too long) is left out.
        if (scriptPubKey.IsScriptHashOutput() && prevOut.exists("redeemScript")) {
            const std::vector<unsigned char> vchRedeem(ParseHexValue(prevOut["redeemScript"], "redeemScript"));
            keystore.AddCScript(CScript(vchRedeem.begin(), vchRedeem.end()));
        }
    }

    // SINGLE signs nothing for an input without an output of its index.
    const bool fHashSingle = (nHashType & ~HASHTYPE_ANYONECANPAY) == HASHTYPE_SINGLE;

    for (unsigned int i = 0; i < mergedTx.vin.size(); i++) {
        CTxIn& txin = mergedTx.vin[i];
        const auto it = mapPrevOut.find(txin.prevout);
        if (it == mapPrevOut.end()) continue;
        const CScript& prevPubKey = it->second;

        txin.scriptSig.clear();
        // Whether the input is now complete is not reported.
        if (!fHashSingle || i < mergedTx.vout.size()) SignSignature(keystore, prevPubKey, mergedTx, i, nHashType);

        for (const CTransaction& txv : vVariants)
            txin.scriptSig =
                CombineSignatures(prevPubKey, CTransaction(mergedTx), i, txin.scriptSig, txv.vin[i].scriptSig);
    }

    tx = mergedTx;
}

void ApplyTxCommand(CMutableTransaction& tx, const std::string& strCommand, const std::string& strCommandVal)
{
    if (strCommand == "nversion")
        MutateTxVersion(tx, strCommandVal);
    else if (strCommand == "locktime")
        MutateTxLocktime(tx, strCommandVal);
    else if (strCommand == "delin")
        MutateTxDelInput(tx, strCommandVal);
    else if (strCommand == "in")
        MutateTxAddInput(tx, strCommandVal);
    else if (strCommand == "delout")
        MutateTxDelOutput(tx, strCommandVal);
    else if (strCommand == "outaddr")
        MutateTxAddOutAddr(tx, strCommandVal);
    else if (strCommand == "outscript")
        MutateTxAddOutScript(tx, strCommandVal);
    else if (strCommand == "sign")
        ApplySignCommand(tx, strCommandVal);
    else if (strCommand == "load")
        RegisterLoad(strCommandVal);
    else if (strCommand == "set")
        RegisterSet(strCommandVal);
    else
        throw std::runtime_error("unknown command");
}

bool ReadWholeStream(FILE* file, std::string& strOut)
{
    std::vector<char> vchBuf(4096);
    std::string strData;
    while (true) {
        const size_t nRead = fread(vchBuf.data(), 1, vchBuf.size(), file);
        if (strData.size() + nRead > MAX_TX_TOOL_READ_SIZE) return false;
        strData.append(vchBuf.data(), nRead);
        if (nRead < vchBuf.size()) break;
    }
    if (ferror(file)) return false;
    strOut += strData;
    return true;
}
