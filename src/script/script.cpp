// Opcode names, script numbers, script building and the static inspections.
#include "script/script.h"

#include "util/check.h"
#include "util/strformat.h"
#include "util/utilstrencodings.h"

#include <algorithm>
#include <cstring>

// Turns opcodes, integers and byte strings into script bytes and reads them back for counting,
// matching and printing. The building side appends to the script: integers become a one-byte
// opcode or go through the script-number encoding into a data push, whose prefix depends on the
// length. The inspecting side walks the bytes with ReadOp, which moves an iterator from one
// operation to the next, so bytes inside a push are not mistaken for opcodes. The walks differ in
// how they treat a read that fails: some stop with what they have, others reject the script. Apart
// from the appending operators, only DeleteOccurrences changes the script.
const char* GetOpcodeName(opcodetype opcode)
{
    // There is no default label, so compilers that check enum switches can report an enumerator
    // added without a name here.
    switch (opcode) {
    case OP_0:
        return "0";
    case OP_PUSHDATA1:
        return "OP_PUSHDATA1";
    case OP_PUSHDATA2:
        return "OP_PUSHDATA2";
    case OP_PUSHDATA4:
        return "OP_PUSHDATA4";
    case OP_MINUS1:
        return "-1";
    case OP_RESERVED:
        return "OP_RESERVED";
    case OP_1:
        return "1";
    case OP_2:
        return "2";
    case OP_3:
        return "3";
    case OP_4:
        return "4";
    case OP_5:
        return "5";
    case OP_6:
        return "6";
    case OP_7:
        return "7";
    case OP_8:
        return "8";
    case OP_9:
        return "9";
    case OP_10:
        return "10";
    case OP_11:
        return "11";
    case OP_12:
        return "12";
    case OP_13:
        return "13";
    case OP_14:
        return "14";
    case OP_15:
        return "15";
    case OP_16:
        return "16";

    case OP_NOP:
        return "OP_NOP";
    case OP_VER:
        return "OP_VER";
    case OP_IF:
        return "OP_IF";
    case OP_NOTIF:
        return "OP_NOTIF";
    case OP_VERIF:
        return "OP_VERIF";
    case OP_VERNOTIF:
        return "OP_VERNOTIF";
    case OP_ELSE:
        return "OP_ELSE";
    case OP_ENDIF:
        return "OP_ENDIF";
    case OP_VERIFY:
        return "OP_VERIFY";
    case OP_RETURN:
        return "OP_RETURN";

    case OP_TOALTSTACK:
        return "OP_TOALTSTACK";
    case OP_FROMALTSTACK:
        return "OP_FROMALTSTACK";
    case OP_2DROP:
        return "OP_2DROP";
    case OP_2DUP:
        return "OP_2DUP";
    case OP_3DUP:
        return "OP_3DUP";
    case OP_2OVER:
        return "OP_2OVER";
    case OP_2ROT:
        return "OP_2ROT";
    case OP_2SWAP:
        return "OP_2SWAP";
    case OP_IFDUP:
        return "OP_IFDUP";
    case OP_DEPTH:
        return "OP_DEPTH";
    case OP_DROP:
        return "OP_DROP";
    case OP_DUP:
        return "OP_DUP";
    case OP_NIP:
        return "OP_NIP";
    case OP_OVER:
        return "OP_OVER";
    case OP_PICK:
        return "OP_PICK";
    case OP_ROLL:
        return "OP_ROLL";
    case OP_ROT:
        return "OP_ROT";
    case OP_SWAP:
        return "OP_SWAP";
    case OP_TUCK:
        return "OP_TUCK";

    case OP_CAT:
        return "OP_CAT";
    case OP_SUBSTR:
        return "OP_SUBSTR";
    case OP_LEFT:
        return "OP_LEFT";
    case OP_RIGHT:
        return "OP_RIGHT";
    case OP_SIZE:
        return "OP_SIZE";

    case OP_INVERT:
        return "OP_INVERT";
    case OP_AND:
        return "OP_AND";
    case OP_OR:
        return "OP_OR";
    case OP_XOR:
        return "OP_XOR";
    case OP_EQUAL:
        return "OP_EQUAL";
    case OP_EQUALVERIFY:
        return "OP_EQUALVERIFY";
    case OP_RESERVED1:
        return "OP_RESERVED1";
    case OP_RESERVED2:
        return "OP_RESERVED2";

    case OP_1ADD:
        return "OP_1ADD";
    case OP_1SUB:
        return "OP_1SUB";
    case OP_2MUL:
        return "OP_2MUL";
    case OP_2DIV:
        return "OP_2DIV";
    case OP_NEGATE:
        return "OP_NEGATE";
    case OP_ABS:
        return "OP_ABS";
    case OP_NOT:
        return "OP_NOT";
    case OP_0NOTEQUAL:
        return "OP_0NOTEQUAL";
    case OP_ADD:
        return "OP_ADD";
    case OP_SUB:
        return "OP_SUB";
    case OP_MUL:
        return "OP_MUL";
    case OP_DIV:
        return "OP_DIV";
    case OP_MOD:
        return "OP_MOD";
    case OP_LSHIFT:
        return "OP_LSHIFT";
    case OP_RSHIFT:
        return "OP_RSHIFT";
    case OP_BOOLAND:
        return "OP_BOOLAND";
    case OP_BOOLOR:
        return "OP_BOOLOR";
    case OP_NUMEQUAL:
        return "OP_NUMEQUAL";
    case OP_NUMEQUALVERIFY:
        return "OP_NUMEQUALVERIFY";
    case OP_NUMNOTEQUAL:
        return "OP_NUMNOTEQUAL";
    case OP_LESSTHAN:
        return "OP_LESSTHAN";
    case OP_GREATERTHAN:
        return "OP_GREATERTHAN";
    case OP_LESSTHANOREQUAL:
        return "OP_LESSTHANOREQUAL";
    case OP_GREATERTHANOREQUAL:
        return "OP_GREATERTHANOREQUAL";
    case OP_MIN:
        return "OP_MIN";
    case OP_MAX:
        return "OP_MAX";
    case OP_WITHIN:
        return "OP_WITHIN";

    case OP_RIPEMD160:
        return "OP_RIPEMD160";
    case OP_SHA1:
        return "OP_SHA1";
    case OP_SHA256:
        return "OP_SHA256";
    case OP_HASH160:
        return "OP_HASH160";
    case OP_HASH256:
        return "OP_HASH256";
    case OP_CODESEPARATOR:
        return "OP_CODESEPARATOR";
    case OP_CHECKSIG:
        return "OP_CHECKSIG";
    case OP_CHECKSIGVERIFY:
        return "OP_CHECKSIGVERIFY";
    case OP_CHECKMULTISIG:
        return "OP_CHECKMULTISIG";
    case OP_CHECKMULTISIGVERIFY:
        return "OP_CHECKMULTISIGVERIFY";

    case OP_NOP1:
        return "OP_NOP1";
    case OP_NOP2:
        return "OP_NOP2";
    case OP_NOP3:
        return "OP_NOP3";
    case OP_NOP4:
        return "OP_NOP4";
    case OP_NOP5:
        return "OP_NOP5";
    case OP_NOP6:
        return "OP_NOP6";
    case OP_NOP7:
        return "OP_NOP7";
    case OP_NOP8:
        return "OP_NOP8";
    case OP_NOP9:
        return "OP_NOP9";
    case OP_NOP10:
        return "OP_NOP10";

    case OP_INVALIDOPCODE:
        return "OP_INVALIDOPCODE";
    }
    // Reached for values without an enumerator, such as the direct push lengths 0x01 to 0x4b and
    // the bytes 0xba to 0xfe.
    return "OP_UNKNOWN";
}

//
// Script numbers.
//

CScriptNum CScriptNum::operator-() const
{
    // The lowest int64_t has no positive counterpart, so negating it would be signed overflow,
    // which is undefined.
    KLQ_CHECK(m_value != std::numeric_limits<int64_t>::min());
    return CScriptNum(-m_value);
}

CScriptNum& CScriptNum::operator+=(int64_t rhs)
{
    // The bound is tested by moving rhs to the other side, because computing the sum first would
    // already overflow. For rhs = 1 the value may be at most max - 1; for rhs = -1 it must be at
    // least min + 1.
    KLQ_CHECK(rhs == 0 || (rhs > 0 && m_value <= std::numeric_limits<int64_t>::max() - rhs) ||
              (rhs < 0 && m_value >= std::numeric_limits<int64_t>::min() - rhs));
    m_value += rhs;
    return *this;
}

CScriptNum& CScriptNum::operator-=(int64_t rhs)
{
    // Mirror image of the addition test: a positive rhs can only pass the minimum and a negative
    // one only the maximum. Neither min + rhs nor max + rhs can overflow, given the sign of rhs in
    // its branch.
    KLQ_CHECK(rhs == 0 || (rhs > 0 && m_value >= std::numeric_limits<int64_t>::min() + rhs) ||
              (rhs < 0 && m_value <= std::numeric_limits<int64_t>::max() + rhs));
    m_value -= rhs;
    return *this;
}

// Zero encodes as no bytes at all. Other values give the shortest form: 1000 becomes e8 03, -1000
// becomes e8 83, and -255 needs a second byte and becomes ff 80.
std::vector<unsigned char> CScriptNum::Encode(int64_t value)
{
    std::vector<unsigned char> result;
    if (value == 0)
        return result;

    const bool fNeg = value < 0;
    // The negation is done in unsigned arithmetic, so the lowest int64_t yields the magnitude 2^63
    // instead of overflowing.
    uint64_t nAbs = fNeg ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // Emits the low byte first. As the value is not zero here, at least one byte is written and
    // the back() calls below have an element to look at.
    while (nAbs) {
        result.push_back(static_cast<unsigned char>(nAbs & 0xff));
        nAbs >>= 8;
    }
    // The sign takes bit 7 of the top byte; when the magnitude already uses
    // it, a byte holding only the sign is added.
    if (result.back() & 0x80)
        result.push_back(fNeg ? 0x80 : 0x00);
    else if (fNeg)
        result.back() |= 0x80;
    return result;
}

//
// Building.
//

CScript& CScript::PushInteger(int64_t n)
{
    // One formula covers both cases since OP_MINUS1 lies two below OP_1: -1 gives 0x50 - 1 = 0x4f
    // and 16 gives 0x60. The value 0x50 in between is OP_RESERVED, so zero needs its own branch.
    // 17 is the first positive number to become a data push, 01 11.
    if (n == -1 || (n >= 1 && n <= 16))
        push_back(static_cast<unsigned char>(n + (OP_1 - 1)));
    else if (n == 0)
        push_back(OP_0);
    else
        *this << CScriptNum::Encode(n);
    return *this;
}

CScript& CScript::operator<<(opcodetype opcode)
{
    // An enum variable can hold a value wider than a byte after a cast; without this test the
    // narrowing below would append a different opcode.
    if (opcode < 0 || opcode > 0xff)
        throw std::runtime_error("CScript::operator<<() : invalid opcode");
    push_back(static_cast<unsigned char>(opcode));
    return *this;
}

// Pushes the bytes as data and never picks a small-number opcode: a vector holding 05 is appended
// as 01 05, and so is CScriptNum(5), whereas the integer 5 becomes OP_5. An empty vector appends
// the single byte 00, which is OP_0.
CScript& CScript::operator<<(const std::vector<unsigned char>& b)
{
    const size_t n = b.size();
    // Up to 75 bytes the length itself serves as the opcode; from 76 (0x4c) on that byte would
    // mean OP_PUSHDATA1, so an explicit length field follows.
    if (n < OP_PUSHDATA1) {
        push_back(static_cast<unsigned char>(n));
    } else if (n <= 0xff) {
        push_back(OP_PUSHDATA1);
        push_back(static_cast<unsigned char>(n));
    } else if (n <= 0xffff) {
        // The length is little-endian, as ReadOpImpl expects: 300 bytes start with 4d 2c 01.
        push_back(OP_PUSHDATA2);
        push_back(static_cast<unsigned char>(n));
        push_back(static_cast<unsigned char>(n >> 8));
    } else {
        push_back(OP_PUSHDATA4);
        for (int i = 0; i < 4; ++i)
            push_back(static_cast<unsigned char>(n >> (8 * i)));
    }
    insert(end(), b.begin(), b.end());
    return *this;
}

int CScript::DecodeOP_N(opcodetype opcode)
{
    if (opcode == OP_0)
        return 0;
    // OP_MINUS1 and OP_RESERVED are outside the accepted range, so callers must test the opcode
    // first, as CountSigOps does.
    KLQ_CHECK(opcode >= OP_1 && opcode <= OP_16);
    return static_cast<int>(opcode) - static_cast<int>(OP_1 - 1);
}

opcodetype CScript::EncodeOP_N(int n)
{
    KLQ_CHECK(n >= 0 && n <= 16);
    if (n == 0)
        return OP_0;
    return static_cast<opcodetype>(OP_1 + n - 1);
}

//
// Inspection.
//

int CScript::DeleteOccurrences(const CScript& pattern)
{
    // An empty pattern would match at every position without advancing pc, and the inner loop
    // would never end.
    if (pattern.empty())
        return 0;
    const size_t nPattern = pattern.size();
    int nFound = 0;

    // Copies the kept bytes into a new script only once a match is found;
    // matching against the original at each boundary after skipping matched
    // bytes is the same as erasing them in place and reading on.
    CScript result;
    const_iterator pc = begin();
    const_iterator pcKeep = pc;
    opcodetype opcode;
    // Matches are tried before each read, so the first operation is covered and adjacent matches
    // go in one run. With pattern 51, the script 02 51 51 51 loses only its last byte, because the
    // two before it are push data. The script itself must stay unchanged during the loop, since
    // ReadOp and the iterators refer to it.
    do {
        while (static_cast<size_t>(end() - pc) >= nPattern && std::equal(pattern.begin(), pattern.end(), pc)) {
            if (nFound == 0)
                result.reserve(size());
            result.insert(result.end(), pcKeep, pc);
            pc += nPattern;
            pcKeep = pc;
            ++nFound;
        }
    } while (ReadOp(pc, opcode));

    // The tail from pcKeep is copied even when the walk ended at an operation that could not be
    // read, so malformed trailing bytes survive.
    if (nFound > 0) {
        result.insert(result.end(), pcKeep, cend());
        swap(result);
    }
    return nFound;
}

unsigned int CScript::CountSigOps(bool fAccurate) const
{
    unsigned int n = 0;
    const_iterator pc = begin();
    // Starts above OP_16, so a multisig opcode at the very front has no key count and is charged
    // the maximum.
    opcodetype lastOpcode = OP_INVALIDOPCODE;
    while (pc < end()) {
        opcodetype opcode;
        // A cut-off push ends the walk, but the operations counted before it still stand.
        if (!ReadOp(pc, opcode))
            break;
        if (opcode == OP_CHECKSIG || opcode == OP_CHECKSIGVERIFY) {
            n++;
        } else if (opcode == OP_CHECKMULTISIG || opcode == OP_CHECKMULTISIGVERIFY) {
            // With fAccurate, OP_3 directly before OP_CHECKMULTISIG adds 3. A count pushed as
            // data, or OP_0, adds 20.
            if (fAccurate && lastOpcode >= OP_1 && lastOpcode <= OP_16)
                n += DecodeOP_N(lastOpcode);
            else
                n += MAX_MULTISIG_KEYS;
        }
        lastOpcode = opcode;
    }
    return n;
}

unsigned int CScript::CountP2SHSigOps(const CScript& scriptSig) const
{
    if (!IsScriptHashOutput())
        return CountSigOps(true);

    // The redeem script is the last value that scriptSig pushes; a scriptSig
    // with anything but pushes has none.
    const_iterator pc = scriptSig.begin();
    std::vector<unsigned char> vData;
    while (pc < scriptSig.end()) {
        opcodetype opcode;
        // Each read clears vData first, so it ends up with the last push only. If that is a
        // small-number opcode such as OP_1, or scriptSig is empty, the subscript is empty and the
        // count is 0.
        if (!scriptSig.ReadOp(pc, opcode, vData))
            return 0;
        if (opcode > OP_16)
            return 0;
    }
    const CScript subscript(vData.begin(), vData.end());
    return subscript.CountSigOps(true);
}

// Only the length and the opcodes of operations 1, 2, 4 and 5 are examined;
// a failed read counts as an operation and reading goes on behind it.
bool CScript::IsPubKeyHashOutput() const
{
    if (size() != 25)
        return false;
    const_iterator pc = begin();
    int nOp = 0;
    while (pc < end()) {
        opcodetype opcode;
        // The result can be ignored because a failed read sets OP_INVALIDOPCODE, which matches
        // none of the compared opcodes, and still advances pc by at least one byte, so the loop
        // ends.
        ReadOp(pc, opcode);
        ++nOp;
        if (nOp == 1 && opcode != OP_DUP)
            return false;
        if (nOp == 2 && opcode != OP_HASH160)
            return false;
        if (nOp == 4 && opcode != OP_EQUALVERIFY)
            return false;
        if (nOp == 5 && opcode != OP_CHECKSIG)
            return false;
        if (nOp >= 6)
            return false;
    }
    return true;
}

// Starts at pc, which must be an iterator into this script; nothing left to read counts as
// push-only.
bool CScript::IsPushOnly(const_iterator pc) const
{
    while (pc < end()) {
        opcodetype opcode;
        if (!ReadOp(pc, opcode))
            return false;
        // The comparison also lets OP_RESERVED (0x50) through, as it lies below OP_16.
        if (opcode > OP_16)
            return false;
    }
    return true;
}

std::string CScript::ToString() const
{
    std::string str;
    opcodetype opcode;
    std::vector<unsigned char> vch;
    const_iterator pc = begin();
    while (pc < end()) {
        if (!str.empty())
            str += " ";
        if (!ReadOp(pc, opcode, vch)) {
            str += "[error]";
            return str;
        }
        // Pushes of up to 4 bytes print as numbers and longer ones as hex: 02 e8 03 gives 1000.
        // The size test keeps the CScriptNum constructor from throwing. The text cannot be turned
        // back into the same bytes, since OP_5 and the push 01 05 both print as 5.
        if (opcode <= OP_PUSHDATA4) {
            if (vch.size() <= MAX_SCRIPTNUM_BYTES)
                str += FormatString("%d", CScriptNum(vch, false).GetInt64());
            else
                str += BytesToHex(vch);
        } else {
            str += GetOpcodeName(opcode);
        }
    }
    return str;
}
