// Fuzz target: arbitrary scriptSig, scriptPubKey and flags through
// VerifyScript and EvalScript, plus the static inspections and signature
// hashing of the same bytes. Nothing may crash or throw; every failure must
// carry an error code and every success SE_OK.
//
// Input: 4 bytes of flags, 2 bytes of scriptSig length (little-endian), the
// scriptSig, then the scriptPubKey.
#include "script/interpreter.h"
#include "script/script.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void Require(bool f)
{
    if (!f)
        std::abort();
}

// Accepts signatures by a cheap rule so that paths after a successful
// signature check are reached too.
class FuzzChecker : public BaseSignatureChecker
{
public:
    bool CheckSig(const valtype& vchSig, const valtype& vchPubKey, const CScript&) const override
    {
        return vchSig.size() >= 2 && !vchPubKey.empty() && vchSig[vchSig.size() - 2] == vchPubKey.back();
    }
};

void CheckResult(bool fOk, ScriptError err)
{
    Require(err >= SE_OK && err < SE_ERROR_COUNT);
    Require(fOk == (err == SE_OK));
    Require(ScriptErrorText(err) != nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6)
        return 0;
    const unsigned int flags = static_cast<unsigned int>(data[0]) | static_cast<unsigned int>(data[1]) << 8 |
                               static_cast<unsigned int>(data[2]) << 16 | static_cast<unsigned int>(data[3]) << 24;
    size_t nSigLen = static_cast<size_t>(data[4]) | static_cast<size_t>(data[5]) << 8;
    data += 6;
    size -= 6;
    if (nSigLen > size)
        nSigLen = size;
    const CScript scriptSig(data, data + nSigLen);
    const CScript scriptPubKey(data + nSigLen, data + size);

    for (const bool fFakeSigs : {false, true}) {
        const FuzzChecker fuzzChecker;
        const BaseSignatureChecker baseChecker;
        const BaseSignatureChecker& checker =
            fFakeSigs ? static_cast<const BaseSignatureChecker&>(fuzzChecker) : baseChecker;

        ScriptError err = SE_ERROR_COUNT;
        const bool fVerified = VerifyScript(scriptSig, scriptPubKey, flags, checker, &err);
        CheckResult(fVerified, err);

        std::vector<valtype> stack;
        err = SE_ERROR_COUNT;
        const bool fEvaluated = EvalScript(stack, scriptPubKey, flags, checker, &err);
        CheckResult(fEvaluated, err);
        // The size check follows each operation, which adds at most three.
        Require(stack.size() <= (fEvaluated ? MAX_STACK_ITEMS : MAX_STACK_ITEMS + 3));
        for (const valtype& v : stack)
            Require(v.size() <= MAX_STACK_ELEMENT_BYTES);
    }

    // Static inspections never fail hard.
    (void)scriptPubKey.ToString();
    (void)scriptPubKey.CountSigOps(true);
    (void)scriptPubKey.CountSigOps(false);
    (void)scriptPubKey.CountP2SHSigOps(scriptSig);
    (void)scriptPubKey.IsPushOnly();
    (void)scriptPubKey.IsPubKeyHashOutput();
    CScript scriptDeleted(scriptPubKey);
    const int nDeleted = scriptDeleted.DeleteOccurrences(scriptSig);
    Require(nDeleted >= 0 && scriptDeleted.size() + nDeleted * scriptSig.size() == scriptPubKey.size());

    // Signature hashing of the bytes as a script code, with the hash type
    // taken from the flags.
    CMutableTransaction mtx;
    mtx.vin.resize(2);
    mtx.vout.resize(1);
    mtx.vin[0].scriptSig = scriptSig;
    const CTransaction tx(mtx);
    const int nHashType = static_cast<int>(flags >> 24);
    (void)ComputeSigHash(scriptPubKey, tx, flags & 3, nHashType);
    return 0;
}
