// Tests of the fixed-width integers: text forms, arithmetic, ordering, the
// compact target form, the salted hash and serialization.
#include "util/uint256.h"

#include "util/streams.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Pins exact results of uint256, uint160 and uint512, from parsing and printing to the compact
// form and the bytes written to a stream. Many checks build on Sequence(32), the bytes 00 to 1f,
// where each byte's value equals its place in memory, so a wrong order shows at once. Numbers are
// stored lowest byte first but print highest first, and the tests check both views.
uint256 FromMemoryBytes(const std::vector<unsigned char>& vch)
{
    return uint256(vch);
}

std::vector<unsigned char> Sequence(int n)
{
    std::vector<unsigned char> vch;
    for (int i = 0; i < n; ++i)
        vch.push_back(static_cast<unsigned char>(i));
    return vch;
}

} // namespace

TEST(Uint256Test, HexText)
{
    EXPECT_EQ(uint256(1).GetHex(), std::string(63, '0') + "1");
    const uint256 seq = FromMemoryBytes(Sequence(32));
    // Byte 31 (1f) is the most significant and prints first; byte 0 prints last.
    EXPECT_EQ(seq.GetHex().substr(0, 6), "1f1e1d");
    EXPECT_EQ(seq.GetHex().substr(58), "020100");
    EXPECT_EQ(seq.ToString(), seq.GetHex());
    EXPECT_EQ(seq.GetHexInMemoryOrder(), BytesToHex(Sequence(32)));
    EXPECT_EQ(uint160(1).ToString().size(), 40u);
    EXPECT_EQ(uint512(1).ToString(), std::string(127, '0') + "1");
    // GetLow64 reads bytes 0 to 7 as 0x0706050403020100; widened to 512 bits, they lie in memory
    // in the same order again.
    EXPECT_EQ(uint512(FromMemoryBytes(Sequence(32)).GetLow64()).GetHexInMemoryOrder().substr(0, 16), "0001020304050607");

    // Leading whitespace and one 0x prefix of either case are skipped, then digits are read up to
    // the first character that is not hex: "12 34" gives 0x12. No digits at all gives zero.
    const struct {
        const char* szIn;
        uint64_t nExpected;
    } cases[] = {
        {"  0xAbC", 0xABC}, {"12 34", 0x12}, {"xyz", 0}, {"", 0}, {"123", 0x123}, {"\t\n0X10", 0x10}, {"0x", 0},
    };
    for (const auto& c : cases) {
        // Starts from a nonzero value, so that SetHex has to clear what was there, even for empty
        // input.
        uint256 n(12345);
        n.SetHex(c.szIn);
        EXPECT_TRUE(n.EqualsUint64(c.nExpected)) << c.szIn << " -> " << n.GetHex();
    }
    uint256 n123("123");
    // Digits fill the number from the right, two to a byte: 23 goes to byte 0 and the odd 1 to
    // byte 1.
    EXPECT_EQ(n123.begin()[0], 0x23);
    EXPECT_EQ(n123.begin()[1], 0x01);

    // 65 digits: the leading one falls off.
    const std::string str65 = "f" + seq.GetHex();
    EXPECT_EQ(uint256(str65), seq);
    uint160 n160;
    // 42 digits for a 40-digit type: the two highest are dropped.
    n160.SetHex(std::string("ff") + std::string(40, '1'));
    EXPECT_EQ(n160.GetHex(), std::string(40, '1'));
}

TEST(Uint256Test, ConstructionFromBytes)
{
    EXPECT_EQ(FromMemoryBytes(Sequence(32)).begin()[31], 31);
    try {
        uint256 n(Sequence(31));
        ADD_FAILURE() << "no exception";
    } catch (const uint_error& e) {
        EXPECT_STREQ(e.what(), "Converting vector of wrong size to base_uint");
    }
    // The length must match the width exactly; longer input is refused rather than cut.
    EXPECT_THROW(uint160(Sequence(32)), uint_error);
    EXPECT_NO_THROW(uint160(Sequence(20)));
    EXPECT_NO_THROW(uint512(Sequence(64)));
}

TEST(Uint256Test, ArithmeticModuloWidth)
{
    const uint256 max = ~uint256(0);
    EXPECT_EQ(max.GetHex(), std::string(64, 'f'));
    EXPECT_EQ(max + 1, uint256(0));
    EXPECT_EQ(uint256(0) - 1, max);
    EXPECT_EQ(-uint256(1), max);
    uint256 n = max;
    ++n;
    EXPECT_TRUE(n == 0);
    --n;
    EXPECT_EQ(n, max);
    EXPECT_EQ(uint256(0xFFFFFFFFu) + uint256(1), uint256(0x100000000ULL)); // carry between words

    // Shifts, across word boundaries and off the end.
    EXPECT_EQ((uint256(1) << 255).GetHex(), "8" + std::string(63, '0'));
    EXPECT_EQ((uint256(1) << 256), uint256(0));
    // 3 << 31 sets bits 31 and 32, one on each side of a 32-bit word boundary, so bits must pass
    // between words both ways.
    EXPECT_EQ((uint256(3) << 31) >> 31, uint256(3));
    EXPECT_EQ((uint256(0xABCDEF) << 100) >> 100, uint256(0xABCDEF));
    EXPECT_EQ(max >> 255, uint256(1));
    // A shift by more than the width gives zero; it does not wrap to 300 - 256 = 44.
    EXPECT_EQ(max >> 300, uint256(0));
    EXPECT_EQ((uint512(1) << 511) >> 511, uint512(1));

    // Multiplication drops what passes the width.
    EXPECT_EQ(uint256(0x100000000ULL) * 0x10u, uint256(0x1000000000ULL));
    EXPECT_EQ((uint256(1) << 255) * 2u, uint256(0));
    const uint256 a = (uint256(1) << 128) + 5;
    // (2^128 + 5)^2 = 2^256 + 10 * 2^128 + 25.
    EXPECT_EQ(a * a, (uint256(10) << 128) + 25); // the 2^256 term falls off
    uint256 b(7);
    b.MultiplyBy(uint256(6));
    EXPECT_EQ(b, uint256(42));

    // Division.
    EXPECT_EQ(uint256(10) / uint256(3), uint256(3));
    EXPECT_EQ(uint256(3) / uint256(10), uint256(0));
    EXPECT_EQ(max / max, uint256(1));
    EXPECT_EQ(max / uint256(2), max >> 1);
    // The remainder 12345 is smaller than the divisor and is dropped.
    EXPECT_EQ(((uint256(1) << 200) + 12345) / (uint256(1) << 100), uint256(1) << 100);
    // 0 / 0 must throw just as 5 / 0 does, although a zero dividend might seem to allow a quick
    // answer of zero.
    for (const uint64_t nNum : {uint64_t{0}, uint64_t{5}}) {
        try {
            uint256(nNum) / uint256(0);
            ADD_FAILURE() << "no exception";
        } catch (const uint_error& e) {
            EXPECT_STREQ(e.what(), "Division by zero");
        }
    }

    // Bitwise operations.
    EXPECT_EQ((uint256(0xF0) | 0x0F), uint256(0xFF));
    EXPECT_EQ((uint256(0xF0) & uint256(0x3C)), uint256(0x30));
    EXPECT_EQ((uint256(0xF0) ^ 0xFF), uint256(0x0F));
}

TEST(Uint256Test, QueriesAndOrdering)
{
    EXPECT_EQ(uint256(0).BitLength(), 0u);
    EXPECT_EQ(uint256(1).BitLength(), 1u);
    // The length is one more than the index of the highest set bit, here 31.
    EXPECT_EQ(uint256(0x80000000u).BitLength(), 32u);
    EXPECT_EQ((uint256(1) << 255).BitLength(), 256u);
    EXPECT_EQ(uint256(0x1122334455667788ULL).GetLow64(), 0x1122334455667788ULL);
    EXPECT_TRUE(uint256(5).EqualsUint64(5));
    // The low 64 bits are equal to 5, but bit 64 is set: the higher words must be checked too.
    EXPECT_FALSE(((uint256(1) << 64) + 5).EqualsUint64(5));
    EXPECT_TRUE(uint256(0) == 0);
    EXPECT_TRUE(!uint256(0));
    EXPECT_EQ(uint256(12345).ToDouble(), 12345.0);
    // A power of two is exact in a double, so plain equality holds.
    EXPECT_EQ((uint256(1) << 200).ToDouble(), std::ldexp(1.0, 200));

    // Numeric order: the most significant byte decides, not memory order.
    const uint256 high = uint256(1) << 248;  // memory byte 31 = 01
    // Bytes 0 to 30 in memory are ff and byte 31 is 00. A comparison that began at byte 0 would
    // wrongly put this above high.
    const uint256 low = (uint256(1) << 248) - 1; // 00ff...ff
    EXPECT_GT(high.Compare(low), 0);
    EXPECT_LT(low.Compare(high), 0);
    EXPECT_EQ(high.Compare(high), 0);
    EXPECT_TRUE(low < high && high > low && low <= low && high >= high && low != high);
    EXPECT_LT(uint256(0x100).Compare(uint256(0x1)) * -1, 0);
    EXPECT_GT(uint160(2).Compare(uint160(1)), 0);
}

TEST(Uint256Test, SetCompact)
{
    // The top byte is a length in bytes, bit 0x00800000 the sign, and the low 23 bits a mantissa
    // worth mantissa * 256^(length - 3). So 0x05009234 is 0x9234 * 256^2 = 0x92340000. Lengths
    // under 3 shift digits out: 0x01003456 becomes 0, and 0x00923456 is zero and therefore not
    // negative despite its sign bit. 0x21010000, 0x22000100 and 0x23000001 each equal 2^256, just
    // past the width.
    const struct {
        uint32_t nCompact;
        const char* szHex;
        bool fNegative;
        bool fOverflow;
    } cases[] = {
        {0x01003456, "0", false, false},
        {0x01123456, "12", false, false},
        {0x02123456, "1234", false, false},
        {0x04923456, "12345600", true, false},
        {0x05009234, "92340000", false, false},
        {0x20123456, "1234560000000000000000000000000000000000000000000000000000000000", false, false},
        {0x1D00FFFF, "ffff0000000000000000000000000000000000000000000000000000", false, false},
        {0x00000000, "0", false, false},
        {0x00923456, "0", false, false},
        {0x21010000, nullptr, false, true},
        {0x22000100, nullptr, false, true},
        {0x23000001, nullptr, false, true},
        {0xFF123456, nullptr, false, true},
    };
    for (const auto& c : cases) {
        uint256 n;
        // Both flags start opposite to the expected result, so SetCompact must write them in each
        // case.
        bool fNegative = !c.fNegative;
        bool fOverflow = !c.fOverflow;
        n.SetCompact(c.nCompact, &fNegative, &fOverflow);
        EXPECT_EQ(fNegative, c.fNegative) << std::hex << c.nCompact;
        EXPECT_EQ(fOverflow, c.fOverflow) << std::hex << c.nCompact;
        // On overflow only the flags are checked; the number left behind is not part of the
        // expectation.
        if (c.szHex) {
            EXPECT_EQ(n, uint256(std::string(c.szHex))) << std::hex << c.nCompact;
        }
    }
}

TEST(Uint256Test, GetCompact)
{
    EXPECT_EQ(uint256(0).GetCompact(), 0x00000000u);
    // Zero never gets a sign bit, even when asked for.
    EXPECT_EQ(uint256(0).GetCompact(true), 0x00000000u);
    EXPECT_EQ(uint256(0x12).GetCompact(), 0x01120000u);
    EXPECT_EQ(uint256(0x12).GetCompact(true), 0x01920000u);
    // One byte would need the mantissa 0x800000, whose top bit is the sign. The mantissa moves
    // down a byte and the length grows to 2.
    EXPECT_EQ(uint256(0x80).GetCompact(), 0x02008000u);
    EXPECT_EQ(uint256(0x1234).GetCompact(), 0x02123400u);
    EXPECT_EQ(uint256(0x92340000u).GetCompact(), 0x05009234u);
    EXPECT_EQ(uint256(0x12345678u).GetCompact(), 0x04123456u); // rounds toward zero
    // 32 bytes of ff would set the sign bit as well, so the length becomes 33 (0x21) with mantissa
    // 0x00ffff.
    EXPECT_EQ(uint256(~uint256(0)).GetCompact(), 0x2100ffffu);
    // SetCompact then GetCompact gives the normalised form.
    for (const uint32_t nCompact : {0x1D00FFFFu, 0x1b0404cbu, 0x05009234u, 0x20123456u}) {
        uint256 n;
        n.SetCompact(nCompact);
        EXPECT_EQ(n.GetCompact(), nCompact);
    }
    uint256 n;
    n.SetCompact(0x01123456);
    // Length 1 keeps only the byte 12; the 3456 was lost on reading and cannot come back.
    EXPECT_EQ(n.GetCompact(), 0x01120000u);
}

TEST(Uint256Test, SaltedHash)
{
    // Fixed results: a change to the hash function shows up here, even one that still spreads
    // values well.
    EXPECT_EQ(uint256(0).GetSaltedHash(uint256(0)), 0x326594F32ABE6F50ULL);
    EXPECT_EQ(uint256(1).GetSaltedHash(uint256(0)), 0xF3E11C122E8F97BBULL);
    EXPECT_EQ(uint256(0).GetSaltedHash(uint256(1)), 0xF3E11C122E8F97BBULL);
    // Every word takes part.
    const uint256 v = FromMemoryBytes(Sequence(32));
    // Flips the lowest bit of each of the eight 32-bit words in turn; the hash must change every
    // time.
    for (int nWord = 0; nWord < 8; ++nWord)
        EXPECT_NE(v.GetSaltedHash(uint256(0)), uint256(v ^ (uint256(1) << (32 * nWord))).GetSaltedHash(uint256(0)));
}

TEST(Uint256Test, SerializesAsMemoryBytes)
{
    const uint256 v = FromMemoryBytes(Sequence(32));
    CDataStream ss(SERTYPE_NETWORK, 70950);
    ss << v << uint160(0x0201);
    // 32 + 20 bytes: the width is fixed by the type, so no length is written.
    EXPECT_EQ(ss.size(), 52u);
    EXPECT_EQ(BytesToHex(ss.begin(), ss.begin() + 32), BytesToHex(Sequence(32)));
    EXPECT_EQ(GetSerializeSize(v, SERTYPE_NETWORK, 70950), 32u);
    // One byte for the element count, then 3 * 32 bytes.
    EXPECT_EQ(GetSerializeSize(std::vector<uint256>(3), SERTYPE_NETWORK, 70950), 97u);
    uint256 back;
    uint160 back160;
    // Values must be read in the order written, since nothing in the stream marks where one ends.
    ss >> back >> back160;
    EXPECT_EQ(back, v);
    EXPECT_EQ(back160, uint160(0x0201));
    EXPECT_TRUE(ss.empty());
}
