// Tests of the text helpers: filter, hex, base64/base32, number parsing, wrapping.
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> Bytes(std::initializer_list<unsigned char> l)
{
    return std::vector<unsigned char>(l);
}

} // namespace

TEST(UtilStrEncodingsTest, StripUnsafeCharacters)
{
    const std::string strSafe = "abcXYZ 0189 .,;_-/:?@()";
    EXPECT_EQ(StripUnsafeCharacters(strSafe), strSafe);
    EXPECT_EQ(StripUnsafeCharacters("<a href=\"x\">\tb\r\nc\x7f\x80\xff"), "a hrefxbc");
}

TEST(UtilStrEncodingsTest, HexDigitsAndIsHexString)
{
    EXPECT_EQ(HexDigitValue('0'), 0);
    EXPECT_EQ(HexDigitValue('f'), 15);
    EXPECT_EQ(HexDigitValue('F'), 15);
    EXPECT_EQ(HexDigitValue('g'), -1);
    EXPECT_EQ(HexDigitValue('\xff'), -1);
    EXPECT_FALSE(IsHexString(""));
    EXPECT_FALSE(IsHexString("0"));
    EXPECT_TRUE(IsHexString("0A1b"));
    EXPECT_FALSE(IsHexString("0x12"));
    EXPECT_FALSE(IsHexString("12 3"));
}

TEST(UtilStrEncodingsTest, HexToBytesAndBack)
{
    const struct {
        const char* szIn;
        std::vector<unsigned char> vchOut;
    } cases[] = {
        {"12 34", Bytes({0x12, 0x34})},
        {"  1234\n", Bytes({0x12, 0x34})},
        {"1 234", Bytes({})},
        {"12345", Bytes({0x12, 0x34})},
        {"12zz34", Bytes({0x12})},
        {"aBcD", Bytes({0xab, 0xcd})},
        {"", Bytes({})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexToBytes(c.szIn), c.vchOut) << c.szIn;
    EXPECT_EQ(HexToBytes(std::string("00ff")), Bytes({0x00, 0xff}));

    const std::vector<unsigned char> vch = Bytes({0x00, 0xff});
    EXPECT_EQ(BytesToHex(vch, true), "00 ff");
    EXPECT_EQ(BytesToHex(vch), "00ff");
    EXPECT_EQ(BytesToHex(vch.data(), vch.data() + vch.size()), "00ff");
    EXPECT_EQ(BytesToHex(std::vector<unsigned char>(), true), "");
    EXPECT_EQ(BytesToHex(HexToBytes("0123456789abcdef")), "0123456789abcdef");
}

TEST(UtilStrEncodingsTest, Base64)
{
    // RFC 4648 test vectors.
    const char* vstrIn[] = {"", "f", "fo", "foo", "foob", "fooba", "foobar"};
    const char* vstrOut[] = {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(Base64Encode(vstrIn[i]), vstrOut[i]);
        bool fInvalid = true;
        const std::vector<unsigned char> vch = Base64Decode(vstrOut[i], &fInvalid);
        EXPECT_FALSE(fInvalid) << vstrOut[i];
        EXPECT_EQ(std::string(vch.begin(), vch.end()), vstrIn[i]);
    }
    const struct {
        const char* szIn;
        std::vector<unsigned char> vchOut;
        bool fInvalid;
    } cases[] = {
        {"QQ==", Bytes({0x41}), false},
        {"QR==", Bytes({0x41}), true}, // non-zero leftover bits
        {"QQ", Bytes({0x41}), true},   // fill characters missing
        {"QQ=", Bytes({0x41}), true},
        {"QQ==QQ==", Bytes({0x41}), true},
        {"QUJD!", Bytes({0x41, 0x42, 0x43}), false},
        {"QUI=", Bytes({0x41, 0x42}), false},
        {"QUJ=", Bytes({0x41, 0x42}), true},
        {"QUI=x", Bytes({0x41, 0x42}), true},
        {"Q", Bytes({}), true},
        {"QUJDR", Bytes({0x41, 0x42, 0x43}), true},
    };
    for (const auto& c : cases) {
        bool fInvalid = !c.fInvalid;
        EXPECT_EQ(Base64Decode(c.szIn, &fInvalid), c.vchOut) << c.szIn;
        EXPECT_EQ(fInvalid, c.fInvalid) << c.szIn;
    }
    EXPECT_EQ(Base64Decode(std::string("QR==")), "A"); // the string form ignores validity
}

TEST(UtilStrEncodingsTest, Base32)
{
    const char* vstrIn[] = {"", "f", "fo", "foo", "foob", "fooba", "foobar"};
    const char* vstrOut[] = {"", "my======", "mzxq====", "mzxw6===", "mzxw6yq=", "mzxw6ytb", "mzxw6ytboi======"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(Base32Encode(vstrIn[i]), vstrOut[i]);
        bool fInvalid = true;
        const std::vector<unsigned char> vch = Base32Decode(vstrOut[i], &fInvalid);
        EXPECT_FALSE(fInvalid) << vstrOut[i];
        EXPECT_EQ(std::string(vch.begin(), vch.end()), vstrIn[i]);
    }
    EXPECT_EQ(Base32Encode(std::string("abc")), "mfrgg===");
    EXPECT_EQ(Base32Encode(std::string(10, 'x')).size(), 16u);
    EXPECT_EQ(Base32Encode(std::string(10, 'x')).find('='), std::string::npos);

    const struct {
        const char* szIn;
        std::vector<unsigned char> vchOut;
        bool fInvalid;
    } cases[] = {
        {"MFRGG===", Bytes({0x61, 0x62, 0x63}), false}, // upper case accepted
        {"mfrgg==", Bytes({0x61, 0x62, 0x63}), true},   // one fill character short
        {"mfrgh===", Bytes({0x61, 0x62, 0x63}), true},  // non-zero leftover bit
        {"mfr", Bytes({0x61}), true},                   // three characters never end a group
        {"mf======mf", Bytes({0x61}), true},
        {"mfrggzdf!", Bytes({0x61, 0x62, 0x63, 0x64, 0x65}), false},
        {"1", Bytes({}), false}, // '1' is outside the alphabet: empty, valid
    };
    for (const auto& c : cases) {
        bool fInvalid = !c.fInvalid;
        EXPECT_EQ(Base32Decode(c.szIn, &fInvalid), c.vchOut) << c.szIn;
        EXPECT_EQ(fInvalid, c.fInvalid) << c.szIn;
    }
}

TEST(UtilStrEncodingsTest, StrictIntegerParsing)
{
    const struct {
        std::string str;
        bool fOk;
        int32_t n;
    } cases32[] = {
        {"1", true, 1},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"+1", true, 1},
        {"-2147483648", true, -2147483648LL},
        {"2147483647", true, 2147483647},
        {"2147483648", false, 0},
        {"1a", false, 0},
        {"0x1", false, 0},
        {"", false, 0},
        {std::string("1\0", 2), false, 0},
        {"-", false, 0},
    };
    for (const auto& c : cases32) {
        int32_t n = 0;
        EXPECT_EQ(ParseInt32Strict(c.str, &n), c.fOk) << c.str;
        if (c.fOk) {
            EXPECT_EQ(n, c.n) << c.str;
        }
    }
    int32_t nUntouched = 77;
    EXPECT_FALSE(ParseInt32Strict(" 5", &nUntouched));
    EXPECT_EQ(nUntouched, 77); // prechecks fail before conversion
    EXPECT_TRUE(ParseInt32Strict("12"));

    int64_t n64 = 0;
    EXPECT_TRUE(ParseInt64Strict("-9223372036854775808", &n64));
    EXPECT_EQ(n64, INT64_MIN);
    EXPECT_TRUE(ParseInt64Strict("9223372036854775807", &n64));
    EXPECT_EQ(n64, INT64_MAX);
    EXPECT_FALSE(ParseInt64Strict("9223372036854775808", &n64));
    EXPECT_FALSE(ParseInt64Strict("5 ", &n64));
    EXPECT_FALSE(ParseInt64Strict("5x", &n64));
}

TEST(UtilStrEncodingsTest, StrictDoubleParsing)
{
    double d = 0;
    EXPECT_TRUE(ParseDoubleStrict("1.5", &d));
    EXPECT_EQ(d, 1.5);
    EXPECT_TRUE(ParseDoubleStrict("-1e3", &d));
    EXPECT_EQ(d, -1000.0);
    EXPECT_FALSE(ParseDoubleStrict("0x10", &d));
    EXPECT_FALSE(ParseDoubleStrict("1.5x", &d));
    EXPECT_FALSE(ParseDoubleStrict(" 1.5", &d));
    EXPECT_FALSE(ParseDoubleStrict("", &d));
    EXPECT_FALSE(ParseDoubleStrict("abc", &d));
}

TEST(UtilStrEncodingsTest, LooseParsingAndIntText)
{
    EXPECT_EQ(ParseInt64Loose("  -12abc"), -12);
    EXPECT_EQ(ParseInt64Loose("x"), 0);
    EXPECT_EQ(ParseInt64LooseString("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(ParseIntLoose("42 words"), 42);
    EXPECT_EQ(Int64ToString(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(IntToString(-7), "-7");
    EXPECT_EQ(IntToString(1234567), "1234567");
}

TEST(UtilStrEncodingsTest, WrapParagraph)
{
    EXPECT_EQ(WrapParagraph("aaa bbb ccc", 7, 2), "aaa bbb\n  ccc");
    EXPECT_EQ(WrapParagraph("  aaa    bbb  ", 79, 0), "aaa bbb");
    EXPECT_EQ(WrapParagraph("a verylongword b", 5, 1), "a\n verylongword\n b");
    EXPECT_EQ(WrapParagraph("line\nbreak kept", 20, 3), "line\nbreak kept");
    EXPECT_EQ(WrapParagraph("", 10, 2), "");
}
