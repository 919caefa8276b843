// Producing and merging the unlocking scripts of transaction inputs.
#include "script/sign.h"

#include "script/key.h"
#include "script/keystore.h"
#include "util/check.h"
#include "util/logging.h"

#include <map>
#include <set>
#include <vector>

namespace {

// The key of one signature, filled by the store and wiped after use. It
// lives as long as its thread, so its page stays pinned: a temporary on the
// stack would pin and unpin its page, two system calls, for every input.
// The wipe copies the bytes of an empty key over it (both stay pinned).
class CSigningKey
{
public:
    CSigningKey() : key(Scratch())
    {
        // One signature at a time per thread: a store does not sign.
        KLQ_CHECK(!fInUse);
        fInUse = true;
    }
    ~CSigningKey()
    {
        static const CKey empty;
        key = empty;
        fInUse = false;
    }
    CSigningKey(const CSigningKey&) = delete;
    CSigningKey& operator=(const CSigningKey&) = delete;

    CKey& key;

private:
    static thread_local bool fInUse;
    static CKey& Scratch()
    {
        thread_local CKey scratch;
        return scratch;
    }
};

thread_local bool CSigningKey::fInUse = false;

} // namespace

bool Sign1(const CKeyID& address, const CKeyStore& keystore, const uint256& hash, int nHashType, CScript& scriptSigRet)
{
    CSigningKey signingKey;
    if (!keystore.GetKey(address, signingKey.key))
        return false;
    std::vector<unsigned char> vchSig;
    if (!signingKey.key.Sign(hash, vchSig))
        return false;
    vchSig.push_back(static_cast<unsigned char>(nHashType));
    scriptSigRet << vchSig;
    return true;
}

bool SignMultisig(const ScriptSolutions& multisigdata, const CKeyStore& keystore, const uint256& hash, int nHashType,
                  CScript& scriptSigRet)
{
    int nSigned = 0;
    const int nRequired = multisigdata.front()[0];
    for (size_t i = 1; i + 1 < multisigdata.size() && nSigned < nRequired; i++) {
        // An invalid key has the id of no bytes, which no store holds.
        const CKeyID keyID = CPubKey(multisigdata[i]).GetID();
        if (Sign1(keyID, keystore, hash, nHashType, scriptSigRet))
            ++nSigned;
    }
    return nSigned == nRequired;
}

bool SolveAndSign(const CKeyStore& keystore, const CScript& scriptPubKey, const uint256& hash, int nHashType,
                  CScript& scriptSigRet, OutputScriptType& whichTypeRet)
{
    scriptSigRet.clear();
    ScriptSolutions vSolutions;
    if (!Solver(scriptPubKey, whichTypeRet, vSolutions)) {
        LogFormatted("*** solver solver failed \n");
        return false;
    }

    switch (whichTypeRet) {
    case OUTPUT_NONSTANDARD:
    case OUTPUT_NULLDATA:
        LogFormatted("*** null data \n");
        return false;
    case OUTPUT_PUBKEY: {
        const bool fSigned = Sign1(CPubKey(vSolutions[0]).GetID(), keystore, hash, nHashType, scriptSigRet);
        if (!fSigned)
            LogFormatted("*** Sign1 failed \n");
        return fSigned;
    }
    case OUTPUT_PUBKEYHASH: {
        const CKeyID keyID = CKeyID(uint160(vSolutions[0]));
        if (!Sign1(keyID, keystore, hash, nHashType, scriptSigRet)) {
            LogFormatted("*** solver failed to sign \n");
            return false;
        }
        // Without the public key the push is empty; verification then fails.
        CPubKey vchPubKey;
        keystore.GetPubKey(keyID, vchPubKey);
        scriptSigRet << std::vector<unsigned char>(vchPubKey.begin(), vchPubKey.end());
        return true;
    }
    case OUTPUT_SCRIPTHASH:
        return keystore.GetScript(CScriptID(uint160(vSolutions[0])), scriptSigRet);
    case OUTPUT_MULTISIG:
        // The extra item that OP_CHECKMULTISIG consumes.
        scriptSigRet << OP_0;
        return SignMultisig(vSolutions, keystore, hash, nHashType, scriptSigRet);
    }
    LogFormatted("*** solver no case met \n");
    return false;
}

bool SigHashTypeFromName(const std::string& strName, int& nHashTypeRet)
{
    static const std::map<std::string, int> mapNames = {
        {"ALL", HASHTYPE_ALL},
        {"NONE", HASHTYPE_NONE},
        {"SINGLE", HASHTYPE_SINGLE},
        {"ALL|ANYONECANPAY", HASHTYPE_ALL | HASHTYPE_ANYONECANPAY},
        {"NONE|ANYONECANPAY", HASHTYPE_NONE | HASHTYPE_ANYONECANPAY},
        {"SINGLE|ANYONECANPAY", HASHTYPE_SINGLE | HASHTYPE_ANYONECANPAY},
    };
    const auto it = mapNames.find(strName);
    if (it == mapNames.end()) return false;
    nHashTypeRet = it->second;
    return true;
}

namespace {

// The check of an input just signed asks again for the signature hashes
// that signing made: no unlocking script is part of them, so they are the
// same, and are answered without serializing the transaction once more.
// Any other script code or hash type is hashed as usual.
class SignedInputChecker : public MutableTransactionSignatureChecker
{
public:
    SignedInputChecker(const CMutableTransaction* txToIn, unsigned int nIn)
        : MutableTransactionSignatureChecker(txToIn, nIn)
    {
    }
    // scriptCode must outlive the checker.
    void Remember(const CScript& scriptCode, int nHashType, const uint256& hash)
    {
        vKnown.push_back(KnownHash{&scriptCode, nHashType, hash});
    }

protected:
    uint256 SignatureHash(const CScript& scriptCode, int nHashType) const override
    {
        for (const KnownHash& known : vKnown)
            if (known.nHashType == nHashType && *known.pscriptCode == scriptCode)
                return known.hash;
        return MutableTransactionSignatureChecker::SignatureHash(scriptCode, nHashType);
    }

private:
    struct KnownHash {
        const CScript* pscriptCode;
        int nHashType;
        uint256 hash;
    };
    std::vector<KnownHash> vKnown;
};

} // namespace

bool SignSignature(const CKeyStore& keystore, const CScript& fromPubKey, CMutableTransaction& txTo, unsigned int nIn,
                   int nHashType)
{
    KLQ_CHECK(nIn < txTo.vin.size());
    CTxIn& txin = txTo.vin[nIn];
    SignedInputChecker checker(&txTo, nIn);

    const uint256 hash = ComputeSigHash(fromPubKey, txTo, nIn, nHashType);
    checker.Remember(fromPubKey, nHashType, hash);
    OutputScriptType whichType;
    if (!SolveAndSign(keystore, fromPubKey, hash, nHashType, txin.scriptSig, whichType))
        return false;

    CScript subscript;
    if (whichType == OUTPUT_SCRIPTHASH) {
        // The first pass left the redeem script; solve it and push it last.
        subscript = txin.scriptSig;
        const uint256 hash2 = ComputeSigHash(subscript, txTo, nIn, nHashType);
        checker.Remember(subscript, nHashType, hash2);
        OutputScriptType subType;
        const bool fSolved = SolveAndSign(keystore, subscript, hash2, nHashType, txin.scriptSig, subType) &&
                             subType != OUTPUT_SCRIPTHASH;
        txin.scriptSig << std::vector<unsigned char>(subscript.begin(), subscript.end());
        if (!fSolved)
            return false;
    }

    return VerifyScript(txin.scriptSig, fromPubKey, STANDARD_SCRIPT_FLAGS, checker);
}

bool SignSignature(const CKeyStore& keystore, const CTransaction& txFrom, CMutableTransaction& txTo, unsigned int nIn,
                   int nHashType)
{
    KLQ_CHECK(nIn < txTo.vin.size());
    const CTxIn& txin = txTo.vin[nIn];
    KLQ_CHECK(txin.prevout.n < txFrom.vout.size());
    return SignSignature(keystore, txFrom.vout[txin.prevout.n].scriptPubKey, txTo, nIn, nHashType);
}

CScript PushAllItems(const std::vector<valtype>& values)
{
    CScript result;
    for (const valtype& v : values)
        result << v;
    return result;
}

CScript CombineMultisig(const CScript& scriptPubKey, const CTransaction& txTo, unsigned int nIn,
                        const ScriptSolutions& vSolutions, const std::vector<valtype>& sigs1,
                        const std::vector<valtype>& sigs2)
{
    // Every non-empty item of either stack is a candidate, each once.
    std::set<valtype> allsigs;
    for (const valtype& v : sigs1)
        if (!v.empty())
            allsigs.insert(v);
    for (const valtype& v : sigs2)
        if (!v.empty())
            allsigs.insert(v);

    KLQ_CHECK(vSolutions.size() > 1);
    const unsigned int nSigsRequired = vSolutions.front()[0];
    const size_t nPubKeys = vSolutions.size() - 2;

    // Keys are compared by their bytes: a key that occurs twice shares one
    // signature.
    const TransactionSignatureChecker checker(&txTo, nIn);
    std::map<valtype, valtype> sigs;
    for (const valtype& sig : allsigs) {
        for (size_t i = 0; i < nPubKeys; i++) {
            const valtype& pubkey = vSolutions[i + 1];
            if (sigs.count(pubkey))
                continue;
            if (checker.CheckSig(sig, pubkey, scriptPubKey)) {
                sigs[pubkey] = sig;
                break;
            }
        }
    }

    CScript result;
    result << OP_0;
    unsigned int nSigsHave = 0;
    for (size_t i = 0; i < nPubKeys && nSigsHave < nSigsRequired; i++) {
        const auto it = sigs.find(vSolutions[i + 1]);
        if (it == sigs.end())
            continue;
        result << it->second;
        ++nSigsHave;
    }
    for (unsigned int i = nSigsHave; i < nSigsRequired; i++)
        result << OP_0;
    return result;
}

CScript CombineSignatures(const CScript& scriptPubKey, const CTransaction& txTo, unsigned int nIn,
                          OutputScriptType txType, const ScriptSolutions& vSolutions, std::vector<valtype>& sigs1,
                          std::vector<valtype>& sigs2)
{
    switch (txType) {
    case OUTPUT_NONSTANDARD:
    case OUTPUT_NULLDATA:
        return PushAllItems(sigs1.size() >= sigs2.size() ? sigs1 : sigs2);
    case OUTPUT_PUBKEY:
    case OUTPUT_PUBKEYHASH:
        if (sigs1.empty() || sigs1[0].empty())
            return PushAllItems(sigs2);
        return PushAllItems(sigs1);
    case OUTPUT_SCRIPTHASH: {
        if (sigs1.empty() || sigs1.back().empty())
            return PushAllItems(sigs2);
        if (sigs2.empty() || sigs2.back().empty())
            return PushAllItems(sigs1);
        // Both end in the redeem script: combine what precedes it.
        const valtype spk = sigs1.back();
        const CScript pubKey2(spk.data(), spk.data() + spk.size());
        OutputScriptType txType2;
        ScriptSolutions vSolutions2;
        Solver(pubKey2, txType2, vSolutions2);
        sigs1.pop_back();
        sigs2.pop_back();
        CScript result = CombineSignatures(pubKey2, txTo, nIn, txType2, vSolutions2, sigs1, sigs2);
        result << spk;
        return result;
    }
    case OUTPUT_MULTISIG:
        return CombineMultisig(scriptPubKey, txTo, nIn, vSolutions, sigs1, sigs2);
    }
    return CScript();
}

CScript CombineSignatures(const CScript& scriptPubKey, const CTransaction& txTo, unsigned int nIn,
                          const CScript& scriptSig1, const CScript& scriptSig2)
{
    // An unsolved output still reports its type (multisig when only the
    // key count was wrong) and the solutions collected.
    OutputScriptType txType;
    ScriptSolutions vSolutions;
    Solver(scriptPubKey, txType, vSolutions);

    // The stacks the scripts leave; a checker that accepts no signature.
    std::vector<valtype> stack1;
    EvalScript(stack1, scriptSig1, SCRIPT_FLAG_STRICT_ENCODING, BaseSignatureChecker());
    std::vector<valtype> stack2;
    EvalScript(stack2, scriptSig2, SCRIPT_FLAG_STRICT_ENCODING, BaseSignatureChecker());

    return CombineSignatures(scriptPubKey, txTo, nIn, txType, vSolutions, stack1, stack2);
}
