// The stack machine that runs scripts, the signature and key encoding rules,
// signature hashing of transaction inputs and script verification.
#include "script/interpreter.h"

#include "crypto/ripemd160.h"
#include "crypto/sha1.h"
#include "crypto/sha256.h"
#include "script/pubkey.h"
#include "util/check.h"
#include "util/hash.h"

#include <algorithm>
#include <stdexcept>

namespace {

// The error pointer is optional in both helpers. Each returns the verdict itself, so a caller can
// record the result and leave in one return statement.
inline bool set_success(ScriptError* ret)
{
    if (ret)
        *ret = SE_OK;
    return true;
}

inline bool set_error(ScriptError* ret, const ScriptError serror)
{
    if (ret)
        *ret = serror;
    return false;
}

// The condition stack of OP_IF: the machine executes while no entry is
// false, which the count of false entries answers in constant time.
class CConditionStack
{
private:
    std::vector<bool> vfEntries;
    // Invariant: equals the number of false entries in vfEntries. Every method that changes an
    // entry must adjust it in the same step.
    size_t nFalse = 0;

public:
    bool empty() const { return vfEntries.empty(); }
    // With the entries true, false, true the count is 1, so the innermost branch is skipped
    // although its own condition held. An empty stack counts as executing.
    bool AllTrue() const { return nFalse == 0; }
    void push_back(bool f)
    {
        vfEntries.push_back(f);
        if (!f)
            ++nFalse;
    }
    // The entry is read before it is removed. Callers test empty() first, as back() on an empty
    // vector is undefined.
    void pop_back()
    {
        if (!vfEntries.back())
            --nFalse;
        vfEntries.pop_back();
    }
    // Changes the top entry only. Inside a skipped outer branch the outer false is still counted,
    // so an OP_ELSE there cannot switch execution on.
    void toggle_top()
    {
        const bool f = !vfEntries.back();
        vfEntries.back() = f;
        if (f)
            --nFalse;
        else
            ++nFalse;
    }
};

bool IsDisabledOpcode(opcodetype opcode)
{
    switch (opcode) {
    case OP_CAT:
    case OP_SUBSTR:
    case OP_LEFT:
    case OP_RIGHT:
    case OP_INVERT:
    case OP_AND:
    case OP_OR:
    case OP_XOR:
    case OP_2MUL:
    case OP_2DIV:
    case OP_MUL:
    case OP_DIV:
    case OP_MOD:
    case OP_LSHIFT:
    case OP_RSHIFT:
        return true;
    default:
        return false;
    }
}

const valtype& ValueFalse()
{
    // False is the empty vector, not a zero byte.
    static const valtype vchFalse;
    return vchFalse;
}

const valtype& ValueTrue()
{
    // The parentheses mean one element of value 1, not two elements.
    static const valtype vchTrue(1, 1);
    return vchTrue;
}

// The signature's own push encoding, as DeleteOccurrences looks for it.
CScript PushOf(const valtype& vch)
{
    // Streaming a byte vector into a script adds the push opcode in front of the data, so the
    // result can be matched against whole pushes.
    CScript script;
    script << vch;
    return script;
}

} // namespace

//
// Encoding rules.
//

bool IsStrictDerSignature(const valtype& sig)
{
    // 0x30 total-length 0x02 R-length R 0x02 S-length S hash-type, with
    // minimal positive integers R and S.
    const size_t nSize = sig.size();
    // Six header bytes and the hash type make 7. One-byte R and S give the minimum of 9; 33 bytes
    // each, with a leading zero, give the maximum of 73. This check also keeps the fixed indexes
    // below in range.
    if (nSize < 9 || nSize > 73)
        return false;
    if (sig[0] != 0x30)
        return false;
    // The stored length leaves out the 0x30 byte, itself and the trailing hash type: a 71-byte
    // signature must say 68.
    if (sig[1] != nSize - 3)
        return false;
    const size_t lenR = sig[3];
    // Keeps the read of the S length at index 5 + lenR inside the vector.
    if (5 + lenR >= nSize)
        return false;
    const size_t lenS = sig[5 + lenR];
    // Both lengths must account for every byte, so nothing can be hidden between or after the two
    // integers.
    if (lenR + lenS + 7 != nSize)
        return false;

    if (sig[2] != 0x02)
        return false;
    if (lenR == 0)
        return false;
    // DER integers are signed, so a set top bit would make R negative.
    if (sig[4] & 0x80)
        return false;
    // A leading zero is allowed only where it keeps the number positive: 00 80 is minimal, 00 7f
    // is not.
    if (lenR > 1 && sig[4] == 0x00 && !(sig[5] & 0x80))
        return false;

    // The same tests for S, whose tag is at lenR + 4, length at lenR + 5 and first byte at lenR +
    // 6.
    if (sig[lenR + 4] != 0x02)
        return false;
    if (lenS == 0)
        return false;
    if (sig[lenR + 6] & 0x80)
        return false;
    if (lenS > 1 && sig[lenR + 6] == 0x00 && !(sig[lenR + 7] & 0x80))
        return false;
    return true;
}

bool HasLowS(const valtype& sig)
{
    // Has to come first: only a strict encoding guarantees that the two lengths read below stay
    // within the vector.
    if (!IsStrictDerSignature(sig))
        return false;
    const size_t lenR = sig[3];
    const size_t lenS = sig[5 + lenR];
    return CheckSignatureElement(&sig[6 + lenR], lenS, true);
}

bool HasDefinedHashType(const valtype& sig)
{
    if (sig.empty())
        return false;
    // The modifier is masked off, so a base type passes with or without it. What remains must lie
    // between the ALL and SINGLE values.
    const unsigned char nBaseType = sig.back() & ~HASHTYPE_ANYONECANPAY;
    return nBaseType >= HASHTYPE_ALL && nBaseType <= HASHTYPE_SINGLE;
}

// Looks only at the first byte and the length; whether the bytes are a point on the curve is not
// decided here.
bool IsKnownPubKeyEncoding(const valtype& vchPubKey)
{
    // Also protects the reads of index 0 from an empty key.
    if (vchPubKey.size() < 33)
        return false;
    if (vchPubKey[0] == 0x04)
        return vchPubKey.size() == 65;
    if (vchPubKey[0] == 0x02 || vchPubKey[0] == 0x03)
        return vchPubKey.size() == 33;
    return false;
}

// Tells whether data was pushed in the shortest way. EvalOperations asks only for opcodes up to
// OP_PUSHDATA4, so a byte such as 5 pushed as data is refused because OP_5 would have done it.
bool IsMinimalPush(const valtype& data, opcodetype opcode)
{
    const size_t n = data.size();
    if (n == 0)
        return opcode == OP_0;
    // Such single bytes have their own number opcodes.
    if (n == 1 && data[0] >= 1 && data[0] <= 16)
        return false;
    // 0x81 is the script number -1, which OP_MINUS1 pushes.
    if (n == 1 && data[0] == 0x81)
        return false;
    // Opcodes 1 to 75 are themselves the length of the push, so 75 bytes need no length field and
    // 76 need OP_PUSHDATA1.
    if (n <= 75)
        return opcode == static_cast<opcodetype>(n);
    if (n <= 255)
        return opcode == OP_PUSHDATA1;
    if (n <= 65535)
        return opcode == OP_PUSHDATA2;
    return true;
}

bool CheckSigEncoding(const valtype& vchSig, unsigned int flags, ScriptError* serror)
{
    // An empty signature is a compact way to fail a CHECK(MULTI)SIG.
    if (vchSig.empty())
        return true;
    // Any of the three flags requires DER. Testing it first means that a failure of HasLowS below
    // can only be a matter of S, so the reported error is the right one.
    if ((flags & (SCRIPT_FLAG_STRICT_ENCODING | SCRIPT_FLAG_DER_SIGNATURES | SCRIPT_FLAG_LOW_S)) &&
        !IsStrictDerSignature(vchSig))
        return set_error(serror, SE_SIG_DER);
    if ((flags & SCRIPT_FLAG_LOW_S) && !HasLowS(vchSig))
        return set_error(serror, SE_SIG_HIGH_S);
    if ((flags & SCRIPT_FLAG_STRICT_ENCODING) && !HasDefinedHashType(vchSig))
        return set_error(serror, SE_SIG_HASH_TYPE);
    return true;
}

bool CheckPubKeyForm(const valtype& vchPubKey, unsigned int flags, ScriptError* serror)
{
    if ((flags & SCRIPT_FLAG_STRICT_ENCODING) && !IsKnownPubKeyEncoding(vchPubKey))
        return set_error(serror, SE_PUBKEY_TYPE);
    return true;
}

// Any non-zero byte makes the value true, whatever its length, except a lone sign bit in the last
// byte: 00 80 is false, while 80 00 is true.
bool StackValueToBool(const valtype& vch)
{
    const size_t n = vch.size();
    for (size_t i = 0; i < n; i++) {
        if (vch[i] != 0) {
            // Negative zero is false too.
            return !(i == n - 1 && vch[i] == 0x80);
        }
    }
    return false;
}

void popstack(std::vector<valtype>& stack)
{
    // Callers test the depth themselves; if this does throw inside the machine, EvalScript reports
    // SE_UNKNOWN.
    if (stack.empty())
        throw std::runtime_error("popstack() : stack empty");
    stack.pop_back();
}

//
// The machine.
//

namespace {

// Item i from the top, i = -1 for the top; callers check the depth first.
#define stacktop(i) (stack.at(stack.size() + (i)))
// The negative i is converted to size_t and wraps, so size() + (-1) is the last index. at() throws
// for a position outside the vector, and EvalScript catches that.
#define altstacktop(i) (altstack.at(altstack.size() + (i)))

// One signature operation: OP_CHECKSIG or OP_CHECKSIGVERIFY.
bool EvalCheckSig(std::vector<valtype>& stack, opcodetype opcode, const CScript& scriptCode, unsigned int flags,
                  const BaseSignatureChecker& checker, ScriptError* serror)
{
    if (stack.size() < 2)
        return set_error(serror, SE_STACK_OPERATION);
    // References into the stack, not copies: everything that reads them has to happen before the
    // two pops.
    const valtype& vchSig = stacktop(-2);
    const valtype& vchPubKey = stacktop(-1);

    // A signature cannot sign itself.
    CScript scriptCodeSigned(scriptCode);
    // Done on a copy, and before the encoding checks. What remains is the script code the
    // signature is checked against.
    scriptCodeSigned.DeleteOccurrences(PushOf(vchSig));

    // A badly encoded signature or key ends the script with an error, whereas a well-formed
    // signature that does not match only pushes false.
    if (!CheckSigEncoding(vchSig, flags, serror) || !CheckPubKeyForm(vchPubKey, flags, serror))
        return false;
    const bool fSuccess = checker.CheckSig(vchSig, vchPubKey, scriptCodeSigned);

    popstack(stack);
    popstack(stack);
    stack.push_back(fSuccess ? ValueTrue() : ValueFalse());
    // The verify form consumes its result on success; on failure the false value stays on the
    // stack.
    if (opcode == OP_CHECKSIGVERIFY) {
        if (!fSuccess)
            return set_error(serror, SE_CHECKSIGVERIFY);
        popstack(stack);
    }
    return true;
}

// OP_CHECKMULTISIG or OP_CHECKMULTISIGVERIFY. The stack holds, from the top,
// the key count, the keys, the signature count, the signatures and one extra
// value.
bool EvalCheckMultiSig(std::vector<valtype>& stack, opcodetype opcode, const CScript& scriptCode, unsigned int flags,
                       bool fRequireMinimal, int& nOpCount, const BaseSignatureChecker& checker, ScriptError* serror)
{
    // A depth counted from the top, moved past each group in turn. For 2 of 3 the stack is extra,
    // s1, s2, 2, k1, k2, k3, 3: ikey becomes 2, the signature count is at depth 5, isig becomes 6
    // and i ends at 8, the extra value.
    int i = 1;
    if (static_cast<int>(stack.size()) < i)
        return set_error(serror, SE_STACK_OPERATION);

    int nKeysCount = CScriptNum(stacktop(-i), fRequireMinimal).GetInt32();
    // The range is tested before the count is added to anything, so neither nOpCount nor i can be
    // pushed backwards or out of range by script data.
    if (nKeysCount < 0 || nKeysCount > MAX_MULTISIG_KEYS)
        return set_error(serror, SE_PUBKEY_COUNT);
    // Each listed key counts as an operation, whether or not it is tried. nOpCount belongs to the
    // caller, so the charge lasts for the rest of the script.
    nOpCount += nKeysCount;
    if (nOpCount > MAX_SCRIPT_OPS)
        return set_error(serror, SE_OP_COUNT);
    int ikey = ++i;
    i += nKeysCount;
    // The depth is checked again after each group, because the next count can only be read once
    // the group above it is known to be there.
    if (static_cast<int>(stack.size()) < i)
        return set_error(serror, SE_STACK_OPERATION);

    int nSigsCount = CScriptNum(stacktop(-i), fRequireMinimal).GetInt32();
    // More signatures than keys could never all match.
    if (nSigsCount < 0 || nSigsCount > nKeysCount)
        return set_error(serror, SE_SIG_COUNT);
    int isig = ++i;
    i += nSigsCount;
    if (static_cast<int>(stack.size()) < i)
        return set_error(serror, SE_STACK_OPERATION);

    // All signatures are removed before the first one is checked, so every check uses the same
    // script code.
    CScript scriptCodeSigned(scriptCode);
    for (int k = 0; k < nSigsCount; k++)
        scriptCodeSigned.DeleteOccurrences(PushOf(stacktop(-isig - k)));

    // Keys and signatures pair up in order, both walked from the last pushed;
    // a key without a matching signature is skipped.
    bool fSuccess = true;
    // Example with 2 of 3 signed by k1 and k3: s2 matches k3, s1 fails on k2 and then matches k1.
    // Pushed in the opposite order, k1's signature fails on k3 and k2, leaving one key for two
    // signatures, and the loop stops. With no signatures required the result is true at once.
    while (fSuccess && nSigsCount > 0) {
        const valtype& vchSig = stacktop(-isig);
        const valtype& vchPubKey = stacktop(-ikey);
        // Encodings are checked pair by pair as the walk reaches them, so a malformed key that is
        // never reached raises no error.
        if (!CheckSigEncoding(vchSig, flags, serror) || !CheckPubKeyForm(vchPubKey, flags, serror))
            return false;
        if (checker.CheckSig(vchSig, vchPubKey, scriptCodeSigned)) {
            isig++;
            nSigsCount--;
        }
        // The key is used up whether it matched or not, so one key can never satisfy two
        // signatures.
        ikey++;
        nKeysCount--;
        // Too few keys are left for the remaining signatures, so further curve work would be
        // pointless.
        if (nSigsCount > nKeysCount)
            fSuccess = false;
    }

    // The counts, keys and signatures.
    while (i-- > 1)
        popstack(stack);
    // The extra value.
    if (stack.empty())
        return set_error(serror, SE_STACK_OPERATION);
    // Only the empty value passes under this flag; a single zero byte is refused too.
    if ((flags & SCRIPT_FLAG_NULL_DUMMY) && !stacktop(-1).empty())
        return set_error(serror, SE_DUMMY_NOT_ZERO);
    popstack(stack);

    stack.push_back(fSuccess ? ValueTrue() : ValueFalse());
    if (opcode == OP_CHECKMULTISIGVERIFY) {
        if (!fSuccess)
            return set_error(serror, SE_CHECKMULTISIGVERIFY);
        popstack(stack);
    }
    return true;
}

// Resizes vchHash to the digest length and writes into it. It must be a different object from vch,
// whose data pointer is taken first.
void HashValue(opcodetype opcode, const valtype& vch, valtype& vchHash)
{
    const unsigned char* p = vch.data();
    const size_t n = vch.size();
    switch (opcode) {
    case OP_RIPEMD160:
        vchHash.resize(CRipemd160Hasher::OUTPUT_SIZE);
        CRipemd160Hasher().Write(p, n).Finalize(vchHash.data());
        break;
    case OP_SHA1:
        vchHash.resize(CSha1Hasher::OUTPUT_SIZE);
        CSha1Hasher().Write(p, n).Finalize(vchHash.data());
        break;
    case OP_SHA256:
        vchHash.resize(CSha256Hasher::OUTPUT_SIZE);
        CSha256Hasher().Write(p, n).Finalize(vchHash.data());
        break;
    // SHA-256 first, then RIPEMD-160 of those 32 bytes, which gives a 20-byte result.
    case OP_HASH160: {
        unsigned char buf[CSha256Hasher::OUTPUT_SIZE];
        CSha256Hasher().Write(p, n).Finalize(buf);
        vchHash.resize(CRipemd160Hasher::OUTPUT_SIZE);
        CRipemd160Hasher().Write(buf, sizeof(buf)).Finalize(vchHash.data());
        break;
    }
    // SHA-256 applied twice; the second round hashes the 32 raw bytes of the first.
    case OP_HASH256: {
        unsigned char buf[CSha256Hasher::OUTPUT_SIZE];
        CSha256Hasher().Write(p, n).Finalize(buf);
        vchHash.resize(CSha256Hasher::OUTPUT_SIZE);
        CSha256Hasher().Write(buf, sizeof(buf)).Finalize(vchHash.data());
        break;
    }
    default:
        KLQ_CHECK_FAIL("not a hash opcode");
    }
}

// Runs the operations; exceptions escape to EvalScript.
bool EvalOperations(std::vector<valtype>& stack, const CScript& script, unsigned int flags,
                    const BaseSignatureChecker& checker, ScriptError* serror)
{
    CScript::const_iterator pc = script.begin();
    const CScript::const_iterator pend = script.end();
    // Where the code that signatures commit to begins. OP_CODESEPARATOR moves it forward.
    CScript::const_iterator pbegincodehash = script.begin();
    opcodetype opcode;
    valtype vchPushValue;
    CConditionStack vfExec;
    // Local to one run, so nothing put here by one script is visible to the next.
    std::vector<valtype> altstack;
    int nOpCount = 0;
    const bool fRequireMinimal = (flags & SCRIPT_FLAG_MINIMAL_DATA) != 0;

    while (pc < pend) {
        // Fixed before the opcode is handled, so a change made by OP_IF, OP_ELSE or OP_ENDIF takes
        // effect from the next opcode on.
        const bool fExec = vfExec.AllTrue();

        // Moves pc past the opcode and its data, and fails where a push runs beyond the end of the
        // script.
        if (!script.ReadOp(pc, opcode, vchPushValue))
            return set_error(serror, SE_BAD_OPCODE);
        // Tested before fExec is looked at, so an oversized push fails the script even in a
        // skipped branch.
        if (vchPushValue.size() > MAX_STACK_ELEMENT_BYTES)
            return set_error(serror, SE_PUSH_SIZE);
        // Pushes, the small numbers and OP_RESERVED are not counted.
        if (opcode > OP_16 && ++nOpCount > MAX_SCRIPT_OPS)
            return set_error(serror, SE_OP_COUNT);
        // Disabled even where they are not executed.
        if (IsDisabledOpcode(opcode))
            return set_error(serror, SE_DISABLED_OPCODE);

        if (fExec && opcode <= OP_PUSHDATA4) {
            // Applies to executed pushes only; a longer form in a skipped branch is tolerated.
            if (fRequireMinimal && !IsMinimalPush(vchPushValue, opcode))
                return set_error(serror, SE_PUSH_NOT_MINIMAL);
            stack.push_back(vchPushValue);
        } else if (fExec || (OP_IF <= opcode && opcode <= OP_ENDIF)) {
            // The opcodes from OP_IF to OP_ENDIF come here even while skipping, or nested blocks
            // would lose their balance. One in that range without a case below reaches the default
            // and fails even in a skipped branch.
            switch (opcode) {
            // Small numbers.
            case OP_MINUS1:
            case OP_1:
            case OP_2:
            case OP_3:
            case OP_4:
            case OP_5:
            case OP_6:
            case OP_7:
            case OP_8:
            case OP_9:
            case OP_10:
            case OP_11:
            case OP_12:
            case OP_13:
            case OP_14:
            case OP_15:
            case OP_16: {
                // OP_1 - 1 is the zero point: OP_1 gives 1 and OP_16 gives 16. OP_MINUS1 lies two
                // below OP_1 and gives -1.
                const CScriptNum bn(static_cast<int>(opcode) - static_cast<int>(OP_1 - 1));
                stack.push_back(bn.GetBytes());
                break;
            }

            // Control.
            case OP_NOP:
                break;

            case OP_NOP1:
            case OP_NOP2:
            case OP_NOP3:
            case OP_NOP4:
            case OP_NOP5:
            case OP_NOP6:
            case OP_NOP7:
            case OP_NOP8:
            case OP_NOP9:
            case OP_NOP10:
                // These do nothing unless the flag asks for them to be refused.
                if (flags & SCRIPT_FLAG_DISCOURAGE_NOPS)
                    return set_error(serror, SE_UPGRADABLE_NOP);
                break;

            case OP_IF:
            case OP_NOTIF: {
                // In a skipped branch the condition is not read and nothing is popped; a false
                // entry is still pushed so that the matching OP_ENDIF has something to remove.
                bool fValue = false;
                if (fExec) {
                    if (stack.empty())
                        return set_error(serror, SE_UNBALANCED_IF);
                    fValue = StackValueToBool(stacktop(-1));
                    if (opcode == OP_NOTIF)
                        fValue = !fValue;
                    popstack(stack);
                }
                vfExec.push_back(fValue);
                break;
            }

            case OP_ELSE:
                if (vfExec.empty())
                    return set_error(serror, SE_UNBALANCED_IF);
                // Nothing limits a block to one OP_ELSE; each further one switches the branch
                // again.
                vfExec.toggle_top();
                break;

            case OP_ENDIF:
                if (vfExec.empty())
                    return set_error(serror, SE_UNBALANCED_IF);
                vfExec.pop_back();
                break;

            case OP_VERIFY:
                if (stack.empty())
                    return set_error(serror, SE_STACK_OPERATION);
                if (!StackValueToBool(stacktop(-1)))
                    return set_error(serror, SE_VERIFY);
                popstack(stack);
                break;

            case OP_RETURN:
                // Fails only when executed; in a skipped branch it is passed over.
                return set_error(serror, SE_OP_RETURN);

            // Stack.
            case OP_TOALTSTACK:
                if (stack.empty())
                    return set_error(serror, SE_STACK_OPERATION);
                // The bytes are moved out and the emptied element is then popped, which avoids a
                // copy.
                altstack.push_back(std::move(stacktop(-1)));
                popstack(stack);
                break;

            case OP_FROMALTSTACK:
                if (altstack.empty())
                    return set_error(serror, SE_ALTSTACK_OPERATION);
                stack.push_back(std::move(altstacktop(-1)));
                popstack(altstack);
                break;

            case OP_2DROP:
                if (stack.size() < 2)
                    return set_error(serror, SE_STACK_OPERATION);
                popstack(stack);
                popstack(stack);
                break;

            case OP_2DUP: {
                if (stack.size() < 2)
                    return set_error(serror, SE_STACK_OPERATION);
                // Copied before pushing: push_back may reallocate and invalidate references into
                // the stack, and it also shifts what each depth means.
                valtype vch1 = stacktop(-2);
                valtype vch2 = stacktop(-1);
                stack.push_back(std::move(vch1));
                stack.push_back(std::move(vch2));
                break;
            }

            case OP_3DUP: {
                if (stack.size() < 3)
                    return set_error(serror, SE_STACK_OPERATION);
                valtype vch1 = stacktop(-3);
                valtype vch2 = stacktop(-2);
                valtype vch3 = stacktop(-1);
                stack.push_back(std::move(vch1));
                stack.push_back(std::move(vch2));
                stack.push_back(std::move(vch3));
                break;
            }

            case OP_2OVER: {
                if (stack.size() < 4)
                    return set_error(serror, SE_STACK_OPERATION);
                valtype vch1 = stacktop(-4);
                valtype vch2 = stacktop(-3);
                stack.push_back(std::move(vch1));
                stack.push_back(std::move(vch2));
                break;
            }

            case OP_2ROT: {
                if (stack.size() < 6)
                    return set_error(serror, SE_STACK_OPERATION);
                // Takes the two deepest of six, erases their emptied slots and puts them back on
                // top: a b c d e f becomes c d e f a b.
                valtype vch1 = std::move(stacktop(-6));
                valtype vch2 = std::move(stacktop(-5));
                stack.erase(stack.end() - 6, stack.end() - 4);
                stack.push_back(std::move(vch1));
                stack.push_back(std::move(vch2));
                break;
            }

            case OP_2SWAP:
                if (stack.size() < 4)
                    return set_error(serror, SE_STACK_OPERATION);
                // Swaps pairwise, so a b c d becomes c d a b with the order inside each pair kept.
                std::swap(stacktop(-4), stacktop(-2));
                std::swap(stacktop(-3), stacktop(-1));
                break;

            case OP_IFDUP: {
                if (stack.empty())
                    return set_error(serror, SE_STACK_OPERATION);
                if (StackValueToBool(stacktop(-1))) {
                    valtype vch = stacktop(-1);
                    stack.push_back(std::move(vch));
                }
                break;
            }

            case OP_DEPTH: {
                // The depth is taken before the result is pushed, so it does not count itself.
                const CScriptNum bn(static_cast<int64_t>(stack.size()));
                stack.push_back(bn.GetBytes());
                break;
            }

            case OP_DROP:
                if (stack.empty())
                    return set_error(serror, SE_STACK_OPERATION);
                popstack(stack);
                break;

            case OP_DUP: {
                if (stack.empty())
                    return set_error(serror, SE_STACK_OPERATION);
                valtype vch = stacktop(-1);
                stack.push_back(std::move(vch));
                break;
            }

            case OP_NIP:
                if (stack.size() < 2)
                    return set_error(serror, SE_STACK_OPERATION);
                stack.erase(stack.end() - 2);
                break;

            case OP_OVER: {
                if (stack.size() < 2)
                    return set_error(serror, SE_STACK_OPERATION);
                valtype vch = stacktop(-2);
                stack.push_back(std::move(vch));
                break;
            }

            case OP_PICK:
            case OP_ROLL: {
                if (stack.size() < 2)
                    return set_error(serror, SE_STACK_OPERATION);
                // The index is popped before the range test, so it counts from the item below it.
                // With a b c 2 the value is a: OP_PICK leaves a b c a and OP_ROLL leaves b c a.
                const int n = CScriptNum(stacktop(-1), fRequireMinimal).GetInt32();
                popstack(stack);
                if (n < 0 || n >= static_cast<int>(stack.size()))
                    return set_error(serror, SE_STACK_OPERATION);
                // The value must be copied out before OP_ROLL erases its slot.
                valtype vch = stacktop(-n - 1);
                if (opcode == OP_ROLL)
                    stack.erase(stack.end() - n - 1);
                stack.push_back(std::move(vch));
                break;
            }

            case OP_ROT:
                if (stack.size() < 3)
                    return set_error(serror, SE_STACK_OPERATION);
                // Two swaps make the rotation: a b c becomes b a c and then b c a.
                std::swap(stacktop(-3), stacktop(-2));
                std::swap(stacktop(-2), stacktop(-1));
                break;

            case OP_SWAP:
                if (stack.size() < 2)
                    return set_error(serror, SE_STACK_OPERATION);
                std::swap(stacktop(-2), stacktop(-1));
                break;

            case OP_TUCK: {
                if (stack.size() < 2)
                    return set_error(serror, SE_STACK_OPERATION);
                valtype vch = stacktop(-1);
                // Inserts the copy below the top two, so a b becomes b a b.
                stack.insert(stack.end() - 2, std::move(vch));
                break;
            }

            case OP_SIZE: {
                if (stack.empty())
                    return set_error(serror, SE_STACK_OPERATION);
                // The measured item stays on the stack; its length in bytes goes on top.
                const CScriptNum bn(static_cast<int64_t>(stacktop(-1).size()));
                stack.push_back(bn.GetBytes());
                break;
            }

            // Bitwise logic.
            case OP_EQUAL:
            case OP_EQUALVERIFY: {
                if (stack.size() < 2)
                    return set_error(serror, SE_STACK_OPERATION);
                // Compares bytes, not numbers: the empty value and a single zero byte differ here
                // although both are false.
                const bool fEqual = stacktop(-2) == stacktop(-1);
                popstack(stack);
                popstack(stack);
                stack.push_back(fEqual ? ValueTrue() : ValueFalse());
                if (opcode == OP_EQUALVERIFY) {
                    if (!fEqual)
                        return set_error(serror, SE_EQUALVERIFY);
                    popstack(stack);
                }
                break;
            }

            // Numbers.
            case OP_1ADD:
            case OP_1SUB:
            case OP_NEGATE:
            case OP_ABS:
            case OP_NOT:
            case OP_0NOTEQUAL: {
                if (stack.empty())
                    return set_error(serror, SE_STACK_OPERATION);
                // An exception from reading the number leaves the whole run and ends in EvalScript
                // as SE_UNKNOWN.
                CScriptNum bn(stacktop(-1), fRequireMinimal);
                switch (opcode) {
                case OP_1ADD:
                    bn += 1;
                    break;
                case OP_1SUB:
                    bn -= 1;
                    break;
                case OP_NEGATE:
                    bn = -bn;
                    break;
                case OP_ABS:
                    if (bn < 0)
                        bn = -bn;
                    break;
                case OP_NOT:
                    // The comparison yields 1 or 0, so any non-zero number becomes 0 and zero
                    // becomes 1.
                    bn = CScriptNum(bn == 0);
                    break;
                case OP_0NOTEQUAL:
                    bn = CScriptNum(bn != 0);
                    break;
                default:
                    KLQ_CHECK_FAIL("invalid opcode");
                }
                popstack(stack);
                stack.push_back(bn.GetBytes());
                break;
            }

            case OP_ADD:
            case OP_SUB:
            case OP_BOOLAND:
            case OP_BOOLOR:
            case OP_NUMEQUAL:
            case OP_NUMEQUALVERIFY:
            case OP_NUMNOTEQUAL:
            case OP_LESSTHAN:
            case OP_GREATERTHAN:
            case OP_LESSTHANOREQUAL:
            case OP_GREATERTHANOREQUAL:
            case OP_MIN:
            case OP_MAX: {
                if (stack.size() < 2)
                    return set_error(serror, SE_STACK_OPERATION);
                // The deeper item is the left operand: 5 3 OP_SUB gives 2 and 5 3 OP_LESSTHAN
                // gives 0.
                const CScriptNum bn1(stacktop(-2), fRequireMinimal);
                const CScriptNum bn2(stacktop(-1), fRequireMinimal);
                CScriptNum bn(0);
                switch (opcode) {
                case OP_ADD:
                    bn = bn1 + bn2;
                    break;
                case OP_SUB:
                    bn = bn1 - bn2;
                    break;
                case OP_BOOLAND:
                    bn = CScriptNum(bn1 != 0 && bn2 != 0);
                    break;
                case OP_BOOLOR:
                    bn = CScriptNum(bn1 != 0 || bn2 != 0);
                    break;
                case OP_NUMEQUAL:
                    bn = CScriptNum(bn1 == bn2);
                    break;
                case OP_NUMEQUALVERIFY:
                    bn = CScriptNum(bn1 == bn2);
                    break;
                case OP_NUMNOTEQUAL:
                    bn = CScriptNum(bn1 != bn2);
                    break;
                case OP_LESSTHAN:
                    bn = CScriptNum(bn1 < bn2);
                    break;
                case OP_GREATERTHAN:
                    bn = CScriptNum(bn1 > bn2);
                    break;
                case OP_LESSTHANOREQUAL:
                    bn = CScriptNum(bn1 <= bn2);
                    break;
                case OP_GREATERTHANOREQUAL:
                    bn = CScriptNum(bn1 >= bn2);
                    break;
                case OP_MIN:
                    bn = (bn1 < bn2 ? bn1 : bn2);
                    break;
                case OP_MAX:
                    bn = (bn1 > bn2 ? bn1 : bn2);
                    break;
                default:
                    KLQ_CHECK_FAIL("invalid opcode");
                }
                // Both operands are removed only after the result is computed; the number objects
                // no longer depend on the stack.
                popstack(stack);
                popstack(stack);
                stack.push_back(bn.GetBytes());
                if (opcode == OP_NUMEQUALVERIFY) {
                    // The result just pushed is judged like any other stack value and is removed
                    // only on success.
                    if (!StackValueToBool(stacktop(-1)))
                        return set_error(serror, SE_NUMEQUALVERIFY);
                    popstack(stack);
                }
                break;
            }

            case OP_WITHIN: {
                if (stack.size() < 3)
                    return set_error(serror, SE_STACK_OPERATION);
                const CScriptNum bn1(stacktop(-3), fRequireMinimal);
                const CScriptNum bn2(stacktop(-2), fRequireMinimal);
                const CScriptNum bn3(stacktop(-1), fRequireMinimal);
                // The lower bound is included and the upper one is not: with bounds 5 and 10, the
                // value 5 is inside and 10 is outside.
                const bool fValue = (bn2 <= bn1 && bn1 < bn3);
                popstack(stack);
                popstack(stack);
                popstack(stack);
                stack.push_back(fValue ? ValueTrue() : ValueFalse());
                break;
            }

            // Hashes and signatures.
            case OP_RIPEMD160:
            case OP_SHA1:
            case OP_SHA256:
            case OP_HASH160:
            case OP_HASH256: {
                if (stack.empty())
                    return set_error(serror, SE_STACK_OPERATION);
                // A separate buffer, because the input is a reference to the very slot that is
                // overwritten next.
                valtype vchHash;
                HashValue(opcode, stacktop(-1), vchHash);
                stacktop(-1) = std::move(vchHash);
                break;
            }

            case OP_CODESEPARATOR:
                // pc is already past the separator, so the signed code starts with the next
                // opcode. Only a separator that is executed has this effect.
                pbegincodehash = pc;
                break;

            case OP_CHECKSIG:
            case OP_CHECKSIGVERIFY: {
                // Runs from the last executed separator to the end of the whole script, not just
                // to the current opcode.
                const CScript scriptCode(pbegincodehash, pend);
                if (!EvalCheckSig(stack, opcode, scriptCode, flags, checker, serror))
                    return false;
                break;
            }

            case OP_CHECKMULTISIG:
            case OP_CHECKMULTISIGVERIFY: {
                const CScript scriptCode(pbegincodehash, pend);
                if (!EvalCheckMultiSig(stack, opcode, scriptCode, flags, fRequireMinimal, nOpCount, checker, serror))
                    return false;
                break;
            }

            default:
                // Unknown opcodes outside the OP_IF to OP_ENDIF range fail only when they are
                // executed.
                return set_error(serror, SE_BAD_OPCODE);
            }
        }

        // Both stacks share one limit, so moving items to the alternate stack gains no room. It is
        // tested after each opcode, skipped ones included.
        if (stack.size() + altstack.size() > MAX_STACK_ITEMS)
            return set_error(serror, SE_STACK_SIZE);
    }

    // A block left open at the end is an error even if everything in it ran.
    if (!vfExec.empty())
        return set_error(serror, SE_UNBALANCED_IF);
    return set_success(serror);
}

#undef stacktop
#undef altstacktop

} // namespace

// The stack is both input and output: VerifyScript passes the result of one script to the next
// through it. After a failure it holds whatever the script had left by then.
bool EvalScript(std::vector<valtype>& stack, const CScript& script, unsigned int flags,
                const BaseSignatureChecker& checker, ScriptError* serror)
{
    // Only presets the code; the returned false is deliberately ignored.
    set_error(serror, SE_UNKNOWN);
    if (script.size() > MAX_SCRIPT_BYTES)
        return set_error(serror, SE_SCRIPT_SIZE);
    try {
        return EvalOperations(stack, script, flags, checker, serror);
    } catch (...) {
        // Turns every exception from the machine, such as a failed depth access or number
        // conversion, into an ordinary script failure.
        return set_error(serror, SE_UNKNOWN);
    }
}

//
// Signature hashing.
//

namespace {

// Writes the script code as a signature commits to it: without its
// OP_CODESEPARATORs, and ending where a cut-off push ends the walk.
template <typename Stream> void WriteScriptCode(Stream& s, const CScript& scriptCode)
{
    // Two passes are needed because the length comes before the bytes, so the separators must be
    // counted first. Walking opcode by opcode keeps a byte of that value inside push data from
    // being taken for a separator.
    CScript::const_iterator it = scriptCode.begin();
    opcodetype opcode;
    unsigned int nSeparators = 0;
    while (scriptCode.ReadOp(it, opcode)) {
        if (opcode == OP_CODESEPARATOR)
            nSeparators++;
    }
    WriteCompactSize(s, scriptCode.size() - nSeparators);

    it = scriptCode.begin();
    CScript::const_iterator itSegment = it;
    while (scriptCode.ReadOp(it, opcode)) {
        if (opcode == OP_CODESEPARATOR) {
            // The iterator is already past the separator, hence the - 1. In a 10-byte script with
            // a separator as the fourth byte, 3 bytes are written here and 6 below, matching the
            // announced 9.
            s.write(reinterpret_cast<const char*>(&itSegment[0]), it - itSegment - 1);
            itSegment = it;
        }
    }
    // When the separator is the last byte nothing remains, and the end iterator must not be
    // dereferenced.
    if (itSegment != scriptCode.end())
        s.write(reinterpret_cast<const char*>(&itSegment[0]), it - itSegment);
}

// Both transaction forms hash alike: the hash member of the immutable one
// is not part of what a signature commits to.
template <typename Tx> uint256 SigHashOf(const CScript& scriptCode, const Tx& txTo, unsigned int nIn, int nHashType)
{
    static const uint256 ONE(1);
    if (nIn >= txTo.vin.size())
        return ONE;

    const bool fAnyoneCanPay = (nHashType & HASHTYPE_ANYONECANPAY) != 0;
    // Only the low five bits select the base type. Any value other than NONE or SINGLE is hashed
    // in the same way as ALL.
    const int nBaseType = nHashType & 0x1f;
    const bool fSingle = nBaseType == HASHTYPE_SINGLE;
    const bool fNone = nBaseType == HASHTYPE_NONE;
    // Every node accepts a signature over this value for such inputs.
    if (fSingle && nIn >= txTo.vout.size())
        return ONE;

    CHashingWriter ss(SERTYPE_HASH, 0);
    ss << txTo.nVersion;

    // With ANYONECANPAY the signature covers its own input alone, so others can be added without
    // breaking it.
    const unsigned int nInputs = fAnyoneCanPay ? 1 : txTo.vin.size();
    WriteCompactSize(ss, nInputs);
    for (unsigned int nInput = 0; nInput < nInputs; nInput++) {
        // Maps the loop position to the real input: when only one is written, it is input nIn and
        // not input 0.
        const unsigned int nTxIn = fAnyoneCanPay ? nIn : nInput;
        const CTxIn& txin = txTo.vin[nTxIn];
        ss << txin.prevout;
        // Only the input being signed carries the script code; every other one gets an empty
        // script.
        if (nTxIn == nIn)
            WriteScriptCode(ss, scriptCode);
        else
            WriteCompactSize(ss, 0);
        // Under NONE and SINGLE the sequence numbers of the other inputs are written as zero, so
        // they can change without breaking the signature.
        if (nTxIn != nIn && (fSingle || fNone))
            ss << static_cast<uint32_t>(0);
        else
            ss << txin.nSequence;
    }

    // SINGLE writes outputs up to its own index. For nIn = 2 the count is 3: outputs 0 and 1 are
    // blank placeholders and output 2 is the real one. The early return above ensures that it
    // exists.
    const unsigned int nOutputs = fNone ? 0 : (fSingle ? nIn + 1 : txTo.vout.size());
    WriteCompactSize(ss, nOutputs);
    for (unsigned int nOutput = 0; nOutput < nOutputs; nOutput++) {
        if (fSingle && nOutput != nIn)
            ss << CTxOut();
        else
            ss << txTo.vout[nOutput];
    }

    ss << txTo.nLockTime;
    // The full type is written, including bits the mask ignored, so two types that select the same
    // fields still give different hashes.
    ss << static_cast<int32_t>(nHashType);
    return ss.GetHash();
}

} // namespace

uint256 ComputeSigHash(const CScript& scriptCode, const CTransaction& txTo, unsigned int nIn, int nHashType)
{
    return SigHashOf(scriptCode, txTo, nIn, nHashType);
}

uint256 ComputeSigHash(const CScript& scriptCode, const CMutableTransaction& txTo, unsigned int nIn, int nHashType)
{
    return SigHashOf(scriptCode, txTo, nIn, nHashType);
}

//
// Transaction signature checkers.
//

TransactionSignatureChecker::TransactionSignatureChecker(const CTransaction* txIn, unsigned int nInputIndexIn)
    : tx(txIn), inputIndex(nInputIndexIn)
{
}

bool TransactionSignatureChecker::CheckSig(const valtype& vchSigIn, const valtype& vchPubKey,
                                           const CScript& scriptCode) const
{
    // An unusable key or an empty signature simply counts as not matching; no script error is set
    // here.
    const CPubKey pubkey(vchPubKey);
    if (!pubkey.IsValid())
        return false;
    if (vchSigIn.empty())
        return false;

    // The last byte is the hash type; the rest is the DER signature.
    const int nHashType = vchSigIn.back();
    // The empty case was turned away above, so end() - 1 is valid.
    const valtype vchSig(vchSigIn.begin(), vchSigIn.end() - 1);
    return VerifySignature(vchSig, pubkey, SignatureHash(scriptCode, nHashType));
}

uint256 TransactionSignatureChecker::SignatureHash(const CScript& scriptCode, int nHashType) const
{
    // Reads the transaction through the stored pointer, so it has to stay alive as long as the
    // checker is used.
    return ComputeSigHash(scriptCode, *tx, inputIndex, nHashType);
}

bool TransactionSignatureChecker::VerifySignature(const valtype& vchSig, const CPubKey& pubkey,
                                                  const uint256& sighash) const
{
    return pubkey.Verify(sighash, vchSig);
}

// The base gets a null transaction, which its own SignatureHash would dereference; the
// SignatureHash below reads txTo instead.
MutableTransactionSignatureChecker::MutableTransactionSignatureChecker(const CMutableTransaction* txToIn,
                                                                       unsigned int nInputIndexIn)
    : TransactionSignatureChecker(nullptr, nInputIndexIn), txTo(txToIn)
{
}

uint256 MutableTransactionSignatureChecker::SignatureHash(const CScript& scriptCode, int nHashType) const
{
    return ComputeSigHash(scriptCode, *txTo, inputIndex, nHashType);
}

//
// Verification.
//

bool VerifyScript(const CScript& scriptSig, const CScript& scriptPubKey, unsigned int flags,
                  const BaseSignatureChecker& checker, ScriptError* serror)
{
    // Presets the code, so the caller's variable never keeps a value from an earlier run.
    set_error(serror, SE_UNKNOWN);
    if ((flags & SCRIPT_FLAG_SIG_PUSH_ONLY) && !scriptSig.IsPushOnly())
        return set_error(serror, SE_SIG_NOT_PUSH_ONLY);

    std::vector<valtype> stack, stackCopy;
    // The two scripts run separately and share only the stack. An open OP_IF or an early end in
    // the first therefore cannot swallow the second.
    if (!EvalScript(stack, scriptSig, flags, checker, serror))
        return false;
    // Kept from between the two runs, because the output script consumes the serialized redeem
    // script that is needed below.
    if (flags & SCRIPT_FLAG_P2SH)
        stackCopy = stack;
    if (!EvalScript(stack, scriptPubKey, flags, checker, serror))
        return false;
    // Success needs a true value on top; items below it are not looked at.
    if (stack.empty() || !StackValueToBool(stack.back()))
        return set_error(serror, SE_EVAL_FALSE);

    if ((flags & SCRIPT_FLAG_P2SH) && scriptPubKey.IsScriptHashOutput()) {
        // The redeem script must come from pushes alone.
        if (!scriptSig.IsPushOnly())
            return set_error(serror, SE_SIG_NOT_PUSH_ONLY);
        // The output's hash comparison consumed a value, so one is there.
        KLQ_CHECK(!stackCopy.empty());

        const valtype& vchRedeem = stackCopy.back();
        // Copied into a script of its own before popstack destroys the element that vchRedeem
        // refers to.
        const CScript scriptRedeem(vchRedeem.begin(), vchRedeem.end());
        popstack(stackCopy);
        // Runs on the values that lay below the redeem script. If the input pushed a signature and
        // then the script, the script finds just the signature.
        if (!EvalScript(stackCopy, scriptRedeem, flags, checker, serror))
            return false;
        // The hash comparison succeeded above, but the redeem script has to leave its own true
        // value as well.
        if (stackCopy.empty() || !StackValueToBool(stackCopy.back()))
            return set_error(serror, SE_EVAL_FALSE);
    }
    return set_success(serror);
}
