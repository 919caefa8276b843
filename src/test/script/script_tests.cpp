// Tests of scripts as byte strings: push and number encodings, script
// numbers, opcode names, the operation reader, pattern deletion, sig-op
// counts, output shapes, push-only and the text form.
#include "script/script.h"

#include "test/util/script_asm.h"
#include "util/streams.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Hex(const CScript& s)
{
    return BytesToHex(s);
}

// Takes the bytes as they are, with no push prefix added, so the tables below can describe cut-off
// and non-minimal scripts that the push operators would not build.
CScript FromHex(const std::string& str)
{
    const std::vector<unsigned char> v = HexToBytes(str);
    return CScript(v.begin(), v.end());
}

} // namespace

TEST(ScriptTest, PushPrefixes)
{
    // The lengths sit on both sides of each change of form: 75 is the last with a bare length
    // byte, 255 the last with 4c, 65535 the last with 4d. Length fields are little-endian, so 256
    // is written 4d 00 01.
    const struct
    {
        size_t nLen;
        std::string strPrefix;
    } cases[] = {
        {0, "00"},     {1, "01"},       {75, "4b"},        {76, "4c4c"},
        {255, "4cff"}, {256, "4d0001"}, {65535, "4dffff"}, {65536, "4e00000100"},
    };
    for (const auto& c : cases) {
        CScript s;
        s << std::vector<unsigned char>(c.nLen, 0xab);
        const size_t nPrefix = c.strPrefix.size() / 2;
        // This has to stop the test on failure, because the next check forms an iterator nPrefix
        // bytes into the script.
        ASSERT_EQ(s.size(), nPrefix + c.nLen) << c.nLen;
        EXPECT_EQ(BytesToHex(s.begin(), s.begin() + nPrefix), c.strPrefix) << c.nLen;

        // The reader gives back the same data and lands on the end.
        CScript::const_iterator pc = s.begin();
        opcodetype opcode;
        std::vector<unsigned char> vch;
        ASSERT_TRUE(s.ReadOp(pc, opcode, vch));
        EXPECT_EQ(vch.size(), c.nLen);
        EXPECT_TRUE(pc == s.end());
    }
}

TEST(ScriptTest, IntegerPushes)
{
    // Zero, -1 and 1 to 16 become a single opcode. Other values are a length byte and the
    // little-endian magnitude, with the sign in the top bit of the last byte. The magnitude of 128
    // already uses that bit, so a further byte carries the sign: 80 00 for 128 and 80 80 for -128.
    const struct
    {
        int64_t n;
        std::string strHex;
    } cases[] = {
        {0, "00"},
        {-1, "4f"},
        {1, "51"},
        {16, "60"},
        {17, "0111"},
        {127, "017f"},
        {128, "028000"},
        {-128, "028080"},
        {255, "02ff00"},
        {-255, "02ff80"},
        {256, "020001"},
        {1000, "02e803"},
        {-2, "0182"},
        {-16, "0190"},
        {2147483647, "04ffffff7f"},
        {-2147483648LL, "050000008080"},
        {INT64_MAX, "08ffffffffffffff7f"},
        {-INT64_MAX, "08ffffffffffffffff"},
    };
    for (const auto& c : cases) {
        CScript s;
        s << c.n;
        EXPECT_EQ(Hex(s), c.strHex) << c.n;
    }
    CScript s;
    // A CScriptNum is pushed as bytes even when a small-number opcode exists: 5 gives 01 05, where
    // the plain integer would give 55. Zero has no bytes, so its push is the lone 00.
    s << CScriptNum(5) << OP_ADD << CScriptNum(0);
    EXPECT_EQ(Hex(s), "010593"
                      "00");
    // An operation takes one byte in the script, so a value above 255 is refused with an
    // exception.
    EXPECT_THROW(s << static_cast<opcodetype>(256), std::runtime_error);
}

TEST(ScriptTest, ScriptNumDecoding)
{
    const struct
    {
        std::string strHex;
        bool fMinimal; // decodes under the minimality rule
        // Not read for the five-byte row, which must throw under both settings; those bytes would
        // spell 2147483648, not the 0 given there.
        int64_t n;
    } cases[] = {
        {"", true, 0},
        {"00", false, 0},
        {"80", false, 0}, // negative zero
        {"0100", false, 1},
        {"ff00", true, 255},
        {"ff80", true, -255},
        {"7f", true, 127},
        {"ff", true, -127},
        {"8000", true, 128},
        {"0080", false, 0},
        {"ffffff7f", true, 2147483647},
        {"ffffffff", true, -2147483647},
        {"00000080", false, 0},
        {"0000008000", false, 0}, // five bytes: overflow whatever the rule
    };
    for (const auto& c : cases) {
        const std::vector<unsigned char> v = HexToBytes(c.strHex);
        // Length is tested ahead of minimality, so the expected message is the overflow one even
        // when the minimal rule is on.
        if (v.size() > MAX_SCRIPTNUM_BYTES) {
            for (bool fRule : {false, true}) {
                try {
                    CScriptNum n(v, fRule);
                    ADD_FAILURE() << c.strHex;
                } catch (const scriptnum_error& e) {
                    EXPECT_STREQ(e.what(), "script number overflow");
                }
            }
            continue;
        }
        // Without the rule, padding is accepted and dropped, so 01 00 reads as 1. In ff 80 the
        // last byte is no padding: ff already uses its top bit, so the sign needs a byte of its
        // own.
        EXPECT_EQ(CScriptNum(v, false).GetInt64(), c.n) << c.strHex;
        if (c.fMinimal) {
            EXPECT_EQ(CScriptNum(v, true).GetInt64(), c.n) << c.strHex;
            EXPECT_EQ(CScriptNum(c.n).GetBytes(), v) << c.strHex; // minimal bytes are the canonical ones
        } else {
            try {
                CScriptNum n(v, true);
                ADD_FAILURE() << c.strHex;
            } catch (const scriptnum_error& e) {
                EXPECT_STREQ(e.what(), "non-minimally encoded script number");
            }
        }
    }
}

TEST(ScriptTest, ScriptNumArithmeticAndClamp)
{
    // The extremes are halved so that a + b, a - b and -a below stay within int64_t; signed
    // overflow would make the expected values themselves undefined.
    const int64_t values[] = {
        0,      1,          -1,          127,          -128,          255,           32767,
        -32768, 2147483647, -2147483647, 4294967295LL, -4294967296LL, INT64_MAX / 2, INT64_MIN / 2};
    for (int64_t a : values) {
        // Bytes round-trip (without the 4-byte operand limit) for every value.
        std::vector<unsigned char> v = CScriptNum(a).GetBytes();
        // Longer encodings are not decoded again, since the constructor would throw: 4294967295
        // takes five bytes, ff ff ff ff 00.
        if (v.size() <= MAX_SCRIPTNUM_BYTES) {
            EXPECT_EQ(CScriptNum(v, true).GetInt64(), a);
        }
        for (int64_t b : {int64_t{0}, int64_t{1}, int64_t{-7}, int64_t{1000000}}) {
            EXPECT_EQ((CScriptNum(a) + b).GetInt64(), a + b);
            EXPECT_EQ((CScriptNum(a) - CScriptNum(b)).GetInt64(), a - b);
            EXPECT_EQ(CScriptNum(a) < b, a < b);
            EXPECT_EQ(CScriptNum(a) >= CScriptNum(b), a >= b);
        }
        EXPECT_EQ((-CScriptNum(a)).GetInt64(), -a);
        // GetInt32 saturates instead of truncating: 4294967295 gives INT32_MAX, where keeping the
        // low 32 bits would give -1.
        const int nClamped = a > INT32_MAX ? INT32_MAX : (a < INT32_MIN ? INT32_MIN : static_cast<int>(a));
        EXPECT_EQ(CScriptNum(a).GetInt32(), nClamped);
    }
    // 2^31 - 1 plus one needs five bytes.
    EXPECT_EQ(BytesToHex((CScriptNum(2147483647) + 1).GetBytes()), "0000008000");
}

TEST(ScriptTest, OpcodeNames)
{
    EXPECT_STREQ(GetOpcodeName(OP_0), "0");
    EXPECT_STREQ(GetOpcodeName(OP_MINUS1), "-1");
    EXPECT_STREQ(GetOpcodeName(OP_16), "16");
    // Values 1 to 75 are the direct pushes, where the opcode is itself the data length, so they
    // have no name.
    EXPECT_STREQ(GetOpcodeName(static_cast<opcodetype>(1)), "OP_UNKNOWN");
    EXPECT_STREQ(GetOpcodeName(static_cast<opcodetype>(75)), "OP_UNKNOWN");
    EXPECT_STREQ(GetOpcodeName(static_cast<opcodetype>(186)), "OP_UNKNOWN");
    EXPECT_STREQ(GetOpcodeName(static_cast<opcodetype>(254)), "OP_UNKNOWN");
    EXPECT_STREQ(GetOpcodeName(OP_INVALIDOPCODE), "OP_INVALIDOPCODE");
    EXPECT_STREQ(GetOpcodeName(OP_NOP2), "OP_NOP2");
    EXPECT_STREQ(GetOpcodeName(OP_CHECKMULTISIGVERIFY), "OP_CHECKMULTISIGVERIFY");

    // 112 named values: every value but 1..75 and 186..254.
    int nNamed = 0;
    for (int op = 0; op <= 0xff; ++op)
        if (std::string(GetOpcodeName(static_cast<opcodetype>(op))) != "OP_UNKNOWN")
            ++nNamed;
    // The 256 byte values less 75 direct pushes and 69 unassigned ones leave 112. Naming a further
    // opcode changes this number.
    EXPECT_EQ(nNamed, 112);

    // Zero needs a case of its own in both directions: OP_0 is 00, while 1 to 16 run from 51 to
    // 60, so one common offset does not cover it.
    for (int n = 0; n <= 16; ++n)
        EXPECT_EQ(CScript::DecodeOP_N(CScript::EncodeOP_N(n)), n);
    EXPECT_EQ(CScript::EncodeOP_N(0), OP_0);
    EXPECT_EQ(CScript::EncodeOP_N(16), OP_16);
}

TEST(ScriptTest, ReadOpFailurePositions)
{
    // A failed read leaves the iterator after the last part it read whole. A cut length field
    // counts for nothing, so 4d 01 consumes only the opcode, while 4d 05 00 aa consumes opcode and
    // length, three bytes.
    const struct
    {
        std::string strHex;
        size_t nConsumed; // bytes the failed read leaves behind it
    } cases[] = {
        {"4c", 1},       // PUSHDATA1 without its length byte
        {"4d01", 1},     // PUSHDATA2 with one of two length bytes
        {"4e010000", 1}, // PUSHDATA4 with three of four
        {"4c05aabb", 2}, // length read, data cut off
        {"4d0500aa", 3}, {"4e05000000", 5}, {"05aabb", 1},
    };
    for (const auto& c : cases) {
        const CScript s = FromHex(c.strHex);
        CScript::const_iterator pc = s.begin();
        // The opcode and the data start with other values, so the checks show that a failed read
        // overwrites both.
        opcodetype opcode = OP_NOP;
        std::vector<unsigned char> vch(3, 1);
        EXPECT_FALSE(s.ReadOp(pc, opcode, vch)) << c.strHex;
        EXPECT_EQ(opcode, OP_INVALIDOPCODE);
        EXPECT_TRUE(vch.empty());
        EXPECT_EQ(static_cast<size_t>(pc - s.begin()), c.nConsumed) << c.strHex;
    }
    const CScript empty;
    CScript::const_iterator pc = empty.begin();
    opcodetype opcode;
    EXPECT_FALSE(empty.ReadOp(pc, opcode));
}

TEST(ScriptTest, DeleteOccurrences)
{
    // An empty pattern deletes nothing. In ab 4d 01 ab the first byte matches and goes; then 01 ab
    // is the length of a push whose data is absent, so the last ab is part of that length and
    // stays.
    const struct
    {
        std::string strScript, strPattern, strResult;
        int nDeleted;
    } cases[] = {
        {"0302ff03", "", "0302ff03", 0},
        {"0302ff030302ff03", "0302ff03", "", 2},
        {"0302ff03ab", "0302ff03", "ab", 1},
        // Only at operation boundaries: the pattern inside a push stays.
        {"0503aabbcc00", "03aabbcc", "0503aabbcc00", 0},
        // A match that covers the start of the next operation goes whole.
        {"02feed5100", "feed", "02feed5100", 0},
        {"02feed5100", "02feed51", "00", 1},
        // Adjacent matches at one boundary are all removed.
        {"ababab", "ab", "", 3},
        {"ab00ab", "ab", "00", 2},
        // The walk stops at a cut-off push; what follows stays.
        {"ab4d01ab", "ab", "4d01ab", 1},
        {"00", "00", "", 1},
        {"0100", "00", "0100", 0},
    };
    for (const auto& c : cases) {
        CScript s = FromHex(c.strScript);
        EXPECT_EQ(s.DeleteOccurrences(FromHex(c.strPattern)), c.nDeleted) << c.strScript << " - " << c.strPattern;
        EXPECT_EQ(Hex(s), c.strResult) << c.strScript << " - " << c.strPattern;
    }
}

TEST(ScriptTest, CountSigOps)
{
    // 66 hex digits make the 33 bytes that the 0x21 length announces. Counting looks at opcodes
    // only, so the filler need not be a valid key.
    const std::string strKey(66, 'a');
    const CScript multisig =
        AssembleScript("2 0x21" + strKey + " 0x21" + strKey + " 0x21" + strKey + " 3 CHECKMULTISIG");
    // The accurate count takes the small number just before CHECKMULTISIG, here 3 keys; the other
    // charges a flat 20.
    EXPECT_EQ(multisig.CountSigOps(true), 3u);
    EXPECT_EQ(multisig.CountSigOps(false), 20u);

    // Only 1 to 16 serve as a key count, so a 0 in front still costs 20. In the last row the final
    // CHECKSIG byte is swallowed as the second length byte of 4d 01, so it is never met as an
    // operation.
    const struct
    {
        std::string strScript;
        unsigned int nAccurate, nInaccurate;
    } cases[] = {
        {"", 0, 0},
        {"CHECKSIG CHECKSIGVERIFY", 2, 2},
        {"'abc' CHECKMULTISIG", 20, 20}, // key count is not a small number
        {"16 CHECKMULTISIGVERIFY", 16, 20},
        {"0 CHECKMULTISIG", 20, 20},
        {"CHECKSIG 0x4d01 CHECKSIG", 1, 1}, // counting stops at the cut-off push
    };
    for (const auto& c : cases) {
        const CScript s = AssembleScript(c.strScript);
        EXPECT_EQ(s.CountSigOps(true), c.nAccurate) << c.strScript;
        EXPECT_EQ(s.CountSigOps(false), c.nInaccurate) << c.strScript;
    }
}

TEST(ScriptTest, CountP2SHSigOps)
{
    const CScript redeem = AssembleScript("1 0x21" + std::string(66, 'b') + " 1 CHECKMULTISIG CHECKSIG");
    // The hash is filler, not computed from redeem: the count goes by the output's shape and does
    // not compare hashes.
    const CScript p2sh = AssembleScript("HASH160 0x14" + std::string(40, '0') + " EQUAL");
    ASSERT_TRUE(p2sh.IsScriptHashOutput());

    CScript scriptSig;
    // The redeem script must be the last push, as one item, since that item is parsed and counted
    // accurately: 1 for the multisig plus 1 for CHECKSIG. The flat count would give 21.
    scriptSig << OP_0 << std::vector<unsigned char>(redeem.begin(), redeem.end());
    EXPECT_EQ(p2sh.CountP2SHSigOps(scriptSig), 2u);
    EXPECT_EQ(p2sh.CountP2SHSigOps(CScript()), 0u);
    CScript withDup = scriptSig;
    // One operation other than a push makes the count zero, even though the redeem script is still
    // there.
    withDup << OP_DUP;
    EXPECT_EQ(p2sh.CountP2SHSigOps(withDup), 0u);
    EXPECT_EQ(p2sh.CountP2SHSigOps(AssembleScript("1 0x4d01")), 0u);
    // Not pay-to-script-hash: the output's own accurate count.
    EXPECT_EQ(redeem.CountP2SHSigOps(scriptSig), 2u);
}

TEST(ScriptTest, OutputShapes)
{
    const std::string strHash(40, '1');
    // The pay-to-pubkey-hash form is 25 bytes: DUP, HASH160, a length byte, 20 hash bytes,
    // EQUALVERIFY and CHECKSIG. The odd rows are padded to that length too, so size alone does not
    // decide them. In the 4c 16 row, 22 bytes are announced and 21 remain, so that read fails.
    const struct
    {
        std::string strScript;
        bool fScriptHash, fPubKeyHash;
    } cases[] = {
        {"HASH160 0x14" + strHash + " EQUAL", true, false},
        {"HASH160 0x14" + strHash + " EQUALVERIFY", false, false},
        {"HASH160 0x14" + strHash + " EQUAL NOP", false, false},
        {"DUP HASH160 0x14" + strHash + " EQUALVERIFY CHECKSIG", false, true},
        {"DUP HASH160 0x14" + strHash + " EQUALVERIFY CHECKSIGVERIFY", false, false},
        {"DUP HASH160 0x14" + strHash + " EQUAL CHECKSIG", false, false},
        {"NOP HASH160 0x14" + strHash + " EQUALVERIFY CHECKSIG", false, false},
        // 25 bytes of DUP, HASH160 and one 23-byte push operation pass.
        {"DUP HASH160 0x16" + std::string(44, '2'), false, true},
        // A failed third read does not end the walk: the operations after
        // it are still examined (here a sixth one makes it fail).
        {"DUP HASH160 0x4c16 EQUALVERIFY CHECKSIG 0x" + std::string(38, '5'), false, false},
        {"DUP HASH160 0x14" + strHash + " EQUALVERIFY", false, false}, // 24 bytes
    };
    for (const auto& c : cases) {
        const CScript s = AssembleScript(c.strScript);
        EXPECT_EQ(s.IsScriptHashOutput(), c.fScriptHash) << c.strScript;
        EXPECT_EQ(s.IsPubKeyHashOutput(), c.fPubKeyHash) << c.strScript;
    }
}

TEST(ScriptTest, PushOnly)
{
    // RESERVED pushes nothing yet passes, so the result does not promise that each operation
    // leaves data on the stack.
    const struct
    {
        std::string strScript;
        bool fPushOnly;
    } cases[] = {
        {"", true},        {"0 1 16 -1 'abc' 0x4c0100", true}, {"RESERVED", true}, {"NOP", false}, {"1 DUP", false},
        {"0x4d01", false}, // cut-off push
    };
    for (const auto& c : cases)
        EXPECT_EQ(AssembleScript(c.strScript).IsPushOnly(), c.fPushOnly) << c.strScript;

    const CScript s = AssembleScript("DUP 1 2");
    EXPECT_FALSE(s.IsPushOnly());
    // The start must lie on an operation boundary; DUP is one byte, so begin() + 1 is the first
    // push.
    EXPECT_TRUE(s.IsPushOnly(s.begin() + 1));
}

TEST(ScriptTest, TextForm)
{
    const std::string strHash = "89abcdefabbaabbaabbaabbaabbaabbaabbaabba";
    // Pushes of up to four bytes print as decimal numbers and longer ones as hex, so different
    // scripts can share a text: 00, 01 80 and 4c 01 00 all give 0. The text cannot be turned back
    // into the exact bytes.
    const struct
    {
        std::string strScript, strText;
    } cases[] = {
        {"", ""},
        {"DUP HASH160 0x14" + strHash + " EQUALVERIFY CHECKSIG",
         "OP_DUP OP_HASH160 " + strHash + " OP_EQUALVERIFY OP_CHECKSIG"},
        {"0 -1 1 16 17 RESERVED NOP10 INVALIDOPCODE", "0 -1 1 16 17 OP_RESERVED OP_NOP10 OP_INVALIDOPCODE"},
        {"0x0180", "0"}, // negative zero
        {"0x02ff7f", "32767"},
        {"0x04ffffffff", "-2147483647"},
        {"0x050102030405", "0102030405"},
        {"0x4c0100", "0"}, // non-minimal push of the number 0
        {"0xba", "OP_UNKNOWN"},
        {"0x4d01", "[error]"},
        {"1 0x4d01", "1 [error]"},
        {"0x4c", "[error]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AssembleScript(c.strScript).ToString(), c.strText) << c.strScript;
}

TEST(ScriptTest, SerializationIsALengthPrefixedVector)
{
    CScript s = AssembleScript("DUP 'abc'");
    CDataStream ss(SERTYPE_NETWORK, 70950);
    ss << s;
    // The leading 05 is the length of the whole script; the 03 after 76 belongs to the push of
    // 'abc'. That makes six bytes in all, the size expected below.
    EXPECT_EQ(BytesToHex(ss.begin(), ss.end()), "0576"
                                                "03616263");
    EXPECT_EQ(::GetSerializeSize(s, SERTYPE_NETWORK, 0), 6u);
    CScript t;
    ss >> t;
    EXPECT_EQ(t, s);
}
