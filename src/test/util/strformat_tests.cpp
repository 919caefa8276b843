// Tests of FormatString: printf semantics, type-driven conversions, mismatches.
#include "util/strformat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>

namespace {

// Checks the formatter mostly by comparing whole output strings, so padding, signs and rounding
// all count. Streamable, printed through its stream operator, and Colour, a scoped enum over
// uint8_t, are argument types that printf itself could not take. Two tests cover calls that
// succeed; the last runs a table of bad calls and matches the text of the exception each one
// throws.
struct Streamable {
    int n;
};
std::ostream& operator<<(std::ostream& os, const Streamable& s)
{
    return os << "S(" << s.n << ")";
}

enum class Colour : uint8_t { Red = 3 };

} // namespace

TEST(FormatStringTest, PrintfFlagsWidthPrecision)
{
    EXPECT_EQ(FormatString("%d.%08d", 1, 50000000), "1.50000000");
    EXPECT_EQ(FormatString("[%5s|%-5s|%05d|%+d|% d]", "ab", "cd", 42, 7, 7), "[   ab|cd   |00042|+7| 7]");
    EXPECT_EQ(FormatString("%x %X %o %#x", 255, 255, 8, 255), "ff FF 10 0xff");
    EXPECT_EQ(FormatString("%.3f %e %g", 3.14159, 1500.0, 0.1), "3.142 1.500000e+03 0.1");
    // Each star takes its own argument ahead of the value: width 4 for 1, width 3 for 2, precision
    // 1 for 2.25. The value 2.25 is exact in binary, so it is a true tie and rounds to the even
    // digit, 2.2.
    EXPECT_EQ(FormatString("%*d|%-*d|%.*f", 4, 1, 3, 2, 1, 2.25), "   1|2  |2.2");
    // A negative width from a star means left alignment: -4 acts as the flag '-' with width 4.
    EXPECT_EQ(FormatString("%*d", -4, 1), "1   ");
    EXPECT_EQ(FormatString("%.2s", "abcdef"), "ab");
    EXPECT_EQ(FormatString("100%% of %c", 'x'), "100% of x");
    EXPECT_EQ(FormatString("no conversions"), "no conversions");
    EXPECT_EQ(FormatString(std::string("%s-%s"), std::string("a"), std::string_view("b")), "a-b");
    // The explicit length keeps the zero byte inside the string; size 3 shows that formatting does
    // not stop there as a C string would.
    EXPECT_EQ(FormatString("%s", std::string("a\0b", 3)).size(), 3u);
}

TEST(FormatStringTest, ConversionFollowsArgumentType)
{
    // Strings print as text under any conversion, numbers as numbers.
    EXPECT_EQ(FormatString("%d", "0.01"), "0.01");
    EXPECT_EQ(FormatString("%s %s %s", 5, -2.5, true), "5 -2.5 1");
    EXPECT_EQ(FormatString("%s", Streamable{4}), "S(4)");
    EXPECT_EQ(FormatString("%d", Colour::Red), "3");
    // Length modifiers are ignored; values keep their width and signedness.
    EXPECT_EQ(FormatString("%lld %lu %zu %hd", int64_t{-5}, uint64_t{7}, size_t{9}, 70000), "-5 7 9 70000");
    EXPECT_EQ(FormatString("%d", std::numeric_limits<uint64_t>::max()), "18446744073709551615");
    EXPECT_EQ(FormatString("%u", -5), "-5");
    EXPECT_EQ(FormatString("%d", std::numeric_limits<int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(FormatString("%08x", 0x1d00ffffu), "1d00ffff");
    // uint8_t is a character type to a stream, yet must print as a number, while a plain char
    // stays a character.
    EXPECT_EQ(FormatString("%d %s", uint8_t{200}, 'q'), "200 q");
    char buf[] = "buf";
    char* pBuf = buf;
    const char* pNull = nullptr;
    EXPECT_EQ(FormatString("%s %s %s", buf, pBuf, pNull), "buf buf (null)");
}

TEST(FormatStringTest, MismatchThrowsFormatError)
{
    struct Case {
        // A lambda without captures converts to a plain function pointer, so each bad call waits
        // in the table and throws only inside the try block below.
        std::string (*fn)();
        const char* szExpected;
    };
    const Case cases[] = {
        {[] { return FormatString("%s %s", 1); }, "Too many conversion specifiers in format string"},
        {[] { return FormatString("%s"); }, "Too many conversion specifiers in format string"},
        {[] { return FormatString("%s", 1, 2); }, "Not enough conversion specifiers in format string"},
        {[] { return FormatString("abc %", 1); }, "Conversion directive incorrectly terminated by end of string"},
        {[] { return FormatString("%q", 1); }, "Unrecognised conversion specifier"},
        {[] { return FormatString("%1$s", 1); }, "Unrecognised conversion specifier"},
        {[] { return FormatString("%*d", "x", 1); }, "not an integer"},
    };
    for (const Case& c : cases) {
        try {
            c.fn();
            ADD_FAILURE() << "no exception for " << c.szExpected;
        } catch (const FormatError& e) {
            // A substring is enough, so the exception may carry more text around the expected
            // reason.
            EXPECT_NE(std::string(e.what()).find(c.szExpected), std::string::npos) << e.what();
        }
    }
    // Catchable as the standard base type too.
    EXPECT_THROW(FormatString("%d %d", 1), std::runtime_error);
}
