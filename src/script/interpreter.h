// The script interpreter: verification flags, the encoding rules of
// signatures and keys, EvalScript, signature hashing of transaction inputs,
// the signature checkers and VerifyScript.
#ifndef KLQ_SCRIPT_INTERPRETER_H
#define KLQ_SCRIPT_INTERPRETER_H

#include "consensus/transaction.h"
#include "script/script.h"
#include "script/script_error.h"
#include "util/uint256.h"

#include <cstdint>
#include <vector>

class CPubKey;

typedef std::vector<unsigned char> valtype;

// Verification flags.
enum {
    SCRIPT_FLAG_NONE = 0,
    // Also run the redeem script of a pay-to-script-hash output.
    SCRIPT_FLAG_P2SH = (1U << 0),
    // Strict DER signatures with a defined hash type; compressed or
    // uncompressed public keys only.
    SCRIPT_FLAG_STRICT_ENCODING = (1U << 1),
    // Strict DER signatures.
    SCRIPT_FLAG_DER_SIGNATURES = (1U << 2),
    // Strict DER signatures with S at most half the group order.
    SCRIPT_FLAG_LOW_S = (1U << 3),
    // The extra value OP_CHECKMULTISIG consumes must be empty.
    SCRIPT_FLAG_NULL_DUMMY = (1U << 4),
    // A scriptSig of pushes only.
    SCRIPT_FLAG_SIG_PUSH_ONLY = (1U << 5),
    // Minimal pushes and minimally encoded numeric operands.
    SCRIPT_FLAG_MINIMAL_DATA = (1U << 6),
    // OP_NOP1 to OP_NOP10 fail, keeping them free for later rules.
    SCRIPT_FLAG_DISCOURAGE_NOPS = (1U << 7),
};

// What relay policy demands; blocks are held to the mandatory set only.
static const unsigned int STANDARD_SCRIPT_FLAGS = SCRIPT_FLAG_P2SH | SCRIPT_FLAG_STRICT_ENCODING |
                                                  SCRIPT_FLAG_DER_SIGNATURES | SCRIPT_FLAG_NULL_DUMMY |
                                                  SCRIPT_FLAG_MINIMAL_DATA | SCRIPT_FLAG_DISCOURAGE_NOPS;
static const unsigned int MANDATORY_SCRIPT_FLAGS = SCRIPT_FLAG_P2SH;

// Signature hash types: the last byte of a signature value.
enum {
    HASHTYPE_ALL = 1,
    HASHTYPE_NONE = 2,
    HASHTYPE_SINGLE = 3,
    HASHTYPE_ANYONECANPAY = 0x80,
};

// Encoding predicates. Signature values include the hash-type byte.
bool IsStrictDerSignature(const valtype& vchSig);
// S of a strict DER signature is non-zero and at most half the group order.
bool HasLowS(const valtype& vchSig);
bool HasDefinedHashType(const valtype& vchSig);
bool IsKnownPubKeyEncoding(const valtype& vchPubKey);
bool IsMinimalPush(const valtype& data, opcodetype opcode);
// The signature and key rules that the flags select; an empty signature
// passes. Set the error on failure.
bool CheckSigEncoding(const valtype& vchSig, unsigned int flags, ScriptError* serror);
bool CheckPubKeyForm(const valtype& vchPubKey, unsigned int flags, ScriptError* serror);

// False for all-zero bytes and negative zero; true otherwise.
bool StackValueToBool(const valtype& vch);
// Removes the top value; throws std::runtime_error on an empty stack.
void popstack(std::vector<valtype>& stack);

// Answers the signature questions of the interpreter. The base checker has
// no transaction and fails every signature.
class BaseSignatureChecker
{
public:
    virtual bool CheckSig(const valtype& vchSigIn, const valtype& vchPubKey, const CScript& scriptCode) const
    {
        return false;
    }
    virtual ~BaseSignatureChecker() {}
};

// Runs one script on the stack; never throws. On success the error is SE_OK.
bool EvalScript(std::vector<valtype>& stack, const CScript& script, unsigned int flags,
                const BaseSignatureChecker& checker, ScriptError* serror = nullptr);

// The hash that a signature of input nIn commits to. An input index out of
// range, or HASHTYPE_SINGLE without a matching output, gives the number 1.
uint256 ComputeSigHash(const CScript& scriptCode, const CTransaction& txTo, unsigned int nIn, int nHashType);
// The same over a transaction still being built, without copying it.
uint256 ComputeSigHash(const CScript& scriptCode, const CMutableTransaction& txTo, unsigned int nIn, int nHashType);

// Answers signature questions for input inputIndex of *tx, which must
// outlive the checker.
class TransactionSignatureChecker : public BaseSignatureChecker
{
protected:
    const CTransaction* tx;
    unsigned int inputIndex;

public:
    TransactionSignatureChecker(const CTransaction* txIn, unsigned int nInputIndexIn);
    // False for a key that does not parse, an empty signature or a failed
    // verification.
    bool CheckSig(const valtype& vchSigIn, const valtype& vchPubKey, const CScript& scriptCode) const override;
    ~TransactionSignatureChecker() override {}

    // The DER signature without its hash-type byte over sighash; derived
    // checkers may answer from elsewhere.
    virtual bool VerifySignature(const valtype& vchSig, const CPubKey& pubkey, const uint256& sighash) const;

protected:
    // The hash that a signature with nHashType over scriptCode commits to.
    virtual uint256 SignatureHash(const CScript& scriptCode, int nHashType) const;
};

// The same for a transaction still being built, read in place (no copy and
// no transaction hash per check): *txToIn must outlive the checker and stay
// unchanged while it checks.
class MutableTransactionSignatureChecker : public TransactionSignatureChecker
{
private:
    const CMutableTransaction* txTo;

public:
    MutableTransactionSignatureChecker(const CMutableTransaction* txToIn, unsigned int nInputIndexIn);

protected:
    uint256 SignatureHash(const CScript& scriptCode, int nHashType) const override;
};

// Whether scriptSig satisfies scriptPubKey, running a pay-to-script-hash
// redeem script under SCRIPT_FLAG_P2SH. Never throws.
bool VerifyScript(const CScript& scriptSig, const CScript& scriptPubKey, unsigned int flags,
                  const BaseSignatureChecker& checker, ScriptError* serror = nullptr);

#endif // KLQ_SCRIPT_INTERPRETER_H
