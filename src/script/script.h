// Scripts as byte strings: the opcodes and their names, data-push and number
// encodings, the script number type, the operation reader, and the static
// inspections (sig-op counts, output shapes, push-only, text form).
#ifndef KLQ_SCRIPT_SCRIPT_H
#define KLQ_SCRIPT_SCRIPT_H

#include "util/serialize.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

// Limits of scripts and their evaluation.
static const unsigned int MAX_SCRIPT_BYTES = 10000;
static const unsigned int MAX_STACK_ELEMENT_BYTES = 520;
static const int MAX_SCRIPT_OPS = 201;
static const unsigned int MAX_STACK_ITEMS = 1000;
static const int MAX_MULTISIG_KEYS = 20;
static const size_t MAX_SCRIPTNUM_BYTES = 4;

enum opcodetype {
    // Pushes of data.
    OP_0 = 0x00,
    OP_PUSHDATA1 = 0x4c,
    OP_PUSHDATA2 = 0x4d,
    OP_PUSHDATA4 = 0x4e,
    OP_MINUS1 = 0x4f,
    OP_RESERVED = 0x50,
    OP_1 = 0x51,
    OP_2 = 0x52,
    OP_3 = 0x53,
    OP_4 = 0x54,
    OP_5 = 0x55,
    OP_6 = 0x56,
    OP_7 = 0x57,
    OP_8 = 0x58,
    OP_9 = 0x59,
    OP_10 = 0x5a,
    OP_11 = 0x5b,
    OP_12 = 0x5c,
    OP_13 = 0x5d,
    OP_14 = 0x5e,
    OP_15 = 0x5f,
    OP_16 = 0x60,

    // Control.
    OP_NOP = 0x61,
    OP_VER = 0x62,
    OP_IF = 0x63,
    OP_NOTIF = 0x64,
    OP_VERIF = 0x65,
    OP_VERNOTIF = 0x66,
    OP_ELSE = 0x67,
    OP_ENDIF = 0x68,
    OP_VERIFY = 0x69,
    OP_RETURN = 0x6a,

    // Stack.
    OP_TOALTSTACK = 0x6b,
    OP_FROMALTSTACK = 0x6c,
    OP_2DROP = 0x6d,
    OP_2DUP = 0x6e,
    OP_3DUP = 0x6f,
    OP_2OVER = 0x70,
    OP_2ROT = 0x71,
    OP_2SWAP = 0x72,
    OP_IFDUP = 0x73,
    OP_DEPTH = 0x74,
    OP_DROP = 0x75,
    OP_DUP = 0x76,
    OP_NIP = 0x77,
    OP_OVER = 0x78,
    OP_PICK = 0x79,
    OP_ROLL = 0x7a,
    OP_ROT = 0x7b,
    OP_SWAP = 0x7c,
    OP_TUCK = 0x7d,

    // Splice.
    OP_CAT = 0x7e,
    OP_SUBSTR = 0x7f,
    OP_LEFT = 0x80,
    OP_RIGHT = 0x81,
    OP_SIZE = 0x82,

    // Bit logic.
    OP_INVERT = 0x83,
    OP_AND = 0x84,
    OP_OR = 0x85,
    OP_XOR = 0x86,
    OP_EQUAL = 0x87,
    OP_EQUALVERIFY = 0x88,
    OP_RESERVED1 = 0x89,
    OP_RESERVED2 = 0x8a,

    // Numbers.
    OP_1ADD = 0x8b,
    OP_1SUB = 0x8c,
    OP_2MUL = 0x8d,
    OP_2DIV = 0x8e,
    OP_NEGATE = 0x8f,
    OP_ABS = 0x90,
    OP_NOT = 0x91,
    OP_0NOTEQUAL = 0x92,
    OP_ADD = 0x93,
    OP_SUB = 0x94,
    OP_MUL = 0x95,
    OP_DIV = 0x96,
    OP_MOD = 0x97,
    OP_LSHIFT = 0x98,
    OP_RSHIFT = 0x99,
    OP_BOOLAND = 0x9a,
    OP_BOOLOR = 0x9b,
    OP_NUMEQUAL = 0x9c,
    OP_NUMEQUALVERIFY = 0x9d,
    OP_NUMNOTEQUAL = 0x9e,
    OP_LESSTHAN = 0x9f,
    OP_GREATERTHAN = 0xa0,
    OP_LESSTHANOREQUAL = 0xa1,
    OP_GREATERTHANOREQUAL = 0xa2,
    OP_MIN = 0xa3,
    OP_MAX = 0xa4,
    OP_WITHIN = 0xa5,

    // Hashes and signatures.
    OP_RIPEMD160 = 0xa6,
    OP_SHA1 = 0xa7,
    OP_SHA256 = 0xa8,
    OP_HASH160 = 0xa9,
    OP_HASH256 = 0xaa,
    OP_CODESEPARATOR = 0xab,
    OP_CHECKSIG = 0xac,
    OP_CHECKSIGVERIFY = 0xad,
    OP_CHECKMULTISIG = 0xae,
    OP_CHECKMULTISIGVERIFY = 0xaf,

    // Reserved no-ops.
    OP_NOP1 = 0xb0,
    OP_NOP2 = 0xb1,
    OP_NOP3 = 0xb2,
    OP_NOP4 = 0xb3,
    OP_NOP5 = 0xb4,
    OP_NOP6 = 0xb5,
    OP_NOP7 = 0xb6,
    OP_NOP8 = 0xb7,
    OP_NOP9 = 0xb8,
    OP_NOP10 = 0xb9,

    OP_INVALIDOPCODE = 0xff,
};

// "0", "-1", "1".."16" for the small numbers, the enumerator name for the
// other named opcodes, "OP_UNKNOWN" for everything else.
const char* GetOpcodeName(opcodetype opcode);

class scriptnum_error : public std::runtime_error
{
public:
    explicit scriptnum_error(const std::string& str) : std::runtime_error(str) {}
};

// A number on the script stack: little-endian sign-magnitude bytes, at most
// MAX_SCRIPTNUM_BYTES of them as an operand. Results of arithmetic on
// operands may need 5 bytes and are pushed as they are.
class CScriptNum
{
public:
    explicit CScriptNum(int64_t n) : m_value(n) {}

    // Throws scriptnum_error for more than MAX_SCRIPTNUM_BYTES bytes or, when
    // fRequireMinimal is set, for an encoding longer than necessary.
    CScriptNum(const std::vector<unsigned char>& vch, bool fRequireMinimal)
    {
        if (vch.size() > MAX_SCRIPTNUM_BYTES)
            throw scriptnum_error("script number overflow");
        if (fRequireMinimal && !vch.empty()) {
            // The top byte without its sign bit may be zero only when the
            // byte below needs the bit that the sign would otherwise take.
            if ((vch.back() & 0x7f) == 0 && (vch.size() <= 1 || (vch[vch.size() - 2] & 0x80) == 0))
                throw scriptnum_error("non-minimally encoded script number");
        }
        m_value = Decode(vch);
    }

    bool operator==(int64_t rhs) const { return m_value == rhs; }
    bool operator!=(int64_t rhs) const { return m_value != rhs; }
    bool operator<=(int64_t rhs) const { return m_value <= rhs; }
    bool operator<(int64_t rhs) const { return m_value < rhs; }
    bool operator>=(int64_t rhs) const { return m_value >= rhs; }
    bool operator>(int64_t rhs) const { return m_value > rhs; }
    bool operator==(const CScriptNum& rhs) const { return m_value == rhs.m_value; }
    bool operator!=(const CScriptNum& rhs) const { return m_value != rhs.m_value; }
    bool operator<=(const CScriptNum& rhs) const { return m_value <= rhs.m_value; }
    bool operator<(const CScriptNum& rhs) const { return m_value < rhs.m_value; }
    bool operator>=(const CScriptNum& rhs) const { return m_value >= rhs.m_value; }
    bool operator>(const CScriptNum& rhs) const { return m_value > rhs.m_value; }

    CScriptNum operator+(int64_t rhs) const { return CScriptNum(*this) += rhs; }
    CScriptNum operator-(int64_t rhs) const { return CScriptNum(*this) -= rhs; }
    CScriptNum operator+(const CScriptNum& rhs) const { return CScriptNum(*this) += rhs.m_value; }
    CScriptNum operator-(const CScriptNum& rhs) const { return CScriptNum(*this) -= rhs.m_value; }
    CScriptNum& operator+=(const CScriptNum& rhs) { return *this += rhs.m_value; }
    CScriptNum& operator-=(const CScriptNum& rhs) { return *this -= rhs.m_value; }

    CScriptNum operator-() const;
    CScriptNum& operator+=(int64_t rhs);
    CScriptNum& operator-=(int64_t rhs);

    // Clamped to the 32-bit range.
    int GetInt32() const
    {
        if (m_value > std::numeric_limits<int>::max())
            return std::numeric_limits<int>::max();
        if (m_value < std::numeric_limits<int>::min())
            return std::numeric_limits<int>::min();
        return static_cast<int>(m_value);
    }
    int64_t GetInt64() const { return m_value; }

    std::vector<unsigned char> GetBytes() const { return Encode(m_value); }

    static std::vector<unsigned char> Encode(int64_t value);

private:
    static int64_t Decode(const std::vector<unsigned char>& vch)
    {
        if (vch.empty())
            return 0;
        uint64_t result = 0;
        for (size_t i = 0; i != vch.size(); ++i)
            result |= static_cast<uint64_t>(vch[i]) << (8 * i);
        // A set sign bit in the top byte makes the rest a magnitude.
        if (vch.back() & 0x80) {
            result &= ~(static_cast<uint64_t>(0x80) << (8 * (vch.size() - 1)));
            return -static_cast<int64_t>(result);
        }
        return static_cast<int64_t>(result);
    }

    int64_t m_value;
};

// A script: the bytes and nothing else.
class CScript : public std::vector<unsigned char>
{
public:
    CScript() {}
    CScript(const_iterator pbegin, const_iterator pend) : std::vector<unsigned char>(pbegin, pend) {}
    CScript(const unsigned char* pbegin, const unsigned char* pend) : std::vector<unsigned char>(pbegin, pend) {}

    template <typename Stream> void Serialize(Stream& s, int nSerType, int nSerVersion) const
    {
        ::Serialize(s, static_cast<const std::vector<unsigned char>&>(*this), nSerType, nSerVersion);
    }
    template <typename Stream> void Unserialize(Stream& s, int nSerType, int nSerVersion)
    {
        ::Unserialize(s, static_cast<std::vector<unsigned char>&>(*this), nSerType, nSerVersion);
    }
    uint64_t GetSerializeSize(int, int) const { return GetSizeOfCompactSize(size()) + size(); }

    // Appending. Integers use the small-number opcodes where they can and a
    // data push of their script-number bytes otherwise.
    CScript& PushInteger(int64_t n);
    CScript& operator<<(int64_t n) { return PushInteger(n); }
    CScript& operator<<(opcodetype opcode);
    CScript& operator<<(const CScriptNum& b) { return *this << b.GetBytes(); }
    CScript& operator<<(const std::vector<unsigned char>& b);

    // Reads the operation at pc and advances pc past what it consumed (also
    // on failure: past the opcode and any length bytes). Fails at the end and
    // on a push whose length or data is cut off.
    bool ReadOp(const_iterator& pc, opcodetype& opcodeRet, std::vector<unsigned char>& vchRet) const
    {
        return ReadOpImpl(pc, opcodeRet, &vchRet);
    }
    bool ReadOp(const_iterator& pc, opcodetype& opcodeRet) const { return ReadOpImpl(pc, opcodeRet, nullptr); }

    static int DecodeOP_N(opcodetype opcode);
    static opcodetype EncodeOP_N(int n);

    // Removes the pattern wherever it starts at an operation boundary;
    // returns the number of removals.
    int DeleteOccurrences(const CScript& pattern);

    // Signature operations; multisig counts its key count when fAccurate and
    // the count is a small-number opcode, else MAX_MULTISIG_KEYS.
    unsigned int CountSigOps(bool fAccurate) const;
    // For a pay-to-script-hash output, the accurate count of the redeem script
    // that scriptSig pushes last; otherwise the accurate count of this script.
    unsigned int CountP2SHSigOps(const CScript& scriptSig) const;

    bool IsScriptHashOutput() const
    {
        return size() == 23 && (*this)[0] == OP_HASH160 && (*this)[1] == 0x14 && (*this)[22] == OP_EQUAL;
    }
    bool IsPubKeyHashOutput() const;

    bool IsPushOnly(const_iterator pc) const;
    bool IsPushOnly() const { return IsPushOnly(begin()); }

    std::string ToString() const;

private:
    bool ReadOpImpl(const_iterator& pc, opcodetype& opcodeRet, std::vector<unsigned char>* pvchRet) const;
};

inline bool CScript::ReadOpImpl(const_iterator& pc, opcodetype& opcodeRet, std::vector<unsigned char>* pvchRet) const
{
    opcodeRet = OP_INVALIDOPCODE;
    if (pvchRet)
        pvchRet->clear();
    const const_iterator pend = end();
    if (pc >= pend)
        return false;

    const unsigned int opcode = *pc++;
    if (opcode <= OP_PUSHDATA4) {
        size_t nSize;
        size_t nRemain = static_cast<size_t>(pend - pc);
        if (opcode < OP_PUSHDATA1) {
            nSize = opcode;
        } else if (opcode == OP_PUSHDATA1) {
            if (nRemain < 1)
                return false;
            nSize = *pc++;
        } else if (opcode == OP_PUSHDATA2) {
            if (nRemain < 2)
                return false;
            nSize = static_cast<size_t>(pc[0]) | static_cast<size_t>(pc[1]) << 8;
            pc += 2;
        } else {
            if (nRemain < 4)
                return false;
            nSize = static_cast<size_t>(pc[0]) | static_cast<size_t>(pc[1]) << 8 | static_cast<size_t>(pc[2]) << 16 |
                    static_cast<size_t>(pc[3]) << 24;
            pc += 4;
        }
        nRemain = static_cast<size_t>(pend - pc);
        if (nRemain < nSize)
            return false;
        if (pvchRet)
            pvchRet->assign(pc, pc + nSize);
        pc += nSize;
    }
    opcodeRet = static_cast<opcodetype>(opcode);
    return true;
}

#endif // KLQ_SCRIPT_SCRIPT_H
