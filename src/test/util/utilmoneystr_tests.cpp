// Tests of amount text: parsing and formatting, including the extreme amounts.
#include "util/utilmoneystr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

TEST(UtilMoneyStrTest, ParseAmountText)
{
    const struct {
        std::string str;
        bool fOk;
        CAmount n;
    } cases[] = {
        {"0.00000001", true, 1},
        {"1.000000001", false, 0},
        {"12345678901", false, 0},
        {"1234567890", true, 123456789000000000LL},
        {"00000000001", false, 0}, // leading zeros count
        {"9999999999.99999999", true, 999999999999999999LL},
        {"1 2", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {" 3.5 ", true, 350000000},
        {"\t3.5\n", true, 350000000},
        {"", true, 0},
        {"   ", true, 0},
        {".", true, 0},
        {"1.", true, 100000000},
        {".5", true, 50000000},
        {"1.2.3", false, 0},
        {"1 .5", false, 0},
        {"1e5", false, 0},
        {"0.12345678", true, 12345678},
        {std::string("1\0", 2), false, 0},
    };
    for (const auto& c : cases) {
        CAmount n = -777;
        EXPECT_EQ(ParseAmountText(c.str, n), c.fOk) << c.str;
        EXPECT_EQ(n, c.fOk ? c.n : -777) << c.str; // untouched on failure
        CAmount n2 = -777;
        if (c.str.find('\0') == std::string::npos) {
            EXPECT_EQ(ParseAmountText(c.str.c_str(), n2), c.fOk) << c.str;
            EXPECT_EQ(n2, n);
        }
    }
}

TEST(UtilMoneyStrTest, FormatAmountText)
{
    const struct {
        CAmount n;
        bool fPlus;
        const char* szOut;
    } cases[] = {
        {0, false, "0.00"},
        {0, true, "0.00"},
        {100000000, false, "1.00"},
        {150000000, false, "1.50"},
        {123456789, false, "1.23456789"},
        {-50000000, false, "-0.50"},
        {-50000000, true, "-0.50"},
        {1, true, "+0.00000001"},
        {10000, false, "0.0001"},
        {1000000000000LL, false, "10000.00"},
        {INT64_MAX, false, "92233720368.54775807"},
        {INT64_MIN, false, "-92233720368.54775808"},
        {INT64_MIN + 1, false, "-92233720368.54775807"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatAmountText(c.n, c.fPlus), c.szOut) << c.n;
}

TEST(UtilMoneyStrTest, FormatThenParseRoundTrips)
{
    const CAmount amounts[] = {0, 1, 99, 100000000, 123456789, 999999999999999999LL};
    for (const CAmount n : amounts) {
        CAmount nBack = -1;
        ASSERT_TRUE(ParseAmountText(FormatAmountText(n), nBack)) << n;
        EXPECT_EQ(nBack, n);
    }
}
