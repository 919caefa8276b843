// Tests of fee rates: construction from a fee and a size, the fee for a size
// with its one-unit minimum, comparison and text.
#include "consensus/amount.h"

#include <gtest/gtest.h>

TEST(AmountTest, RateFromFeeAndSize)
{
    const struct
    {
        CAmount nFee;
        size_t nSize;
        CAmount nPerK;
    } cases[] = {
        {0, 0, 0},         {5000, 0, 0}, {1000, 250, 4000},
        {1000, 300, 3333}, // truncated, not rounded
        {1, 1000, 1},      {1, 1001, 0}, {123456789, 1, 123456789000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CFeeRate(c.nFee, c.nSize).GetFeePerK(), c.nPerK) << c.nFee << " / " << c.nSize;
}

TEST(AmountTest, FeeForSize)
{
    const struct
    {
        CAmount nPerK;
        size_t nSize;
        CAmount nFee;
    } cases[] = {
        {1, 100, 1}, // below one unit: the rate itself
        {1, 5000, 5}, {10000, 250, 2500}, {10000, 0, 10000}, {10000, 1999, 19990},
        {0, 0, 0},    {0, 100000, 0},     {3, 333, 3},       {3, 334, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CFeeRate(c.nPerK).FeeForSize(c.nSize), c.nFee) << c.nPerK << " @ " << c.nSize;
}

TEST(AmountTest, CompareAndText)
{
    EXPECT_EQ(CFeeRate(), CFeeRate(0));
    EXPECT_LT(CFeeRate(1), CFeeRate(2));
    EXPECT_GT(CFeeRate(2), CFeeRate(1));
    EXPECT_LE(CFeeRate(2), CFeeRate(2));
    EXPECT_GE(CFeeRate(2), CFeeRate(2));
    EXPECT_NE(CFeeRate(2), CFeeRate(3));

    EXPECT_EQ(CFeeRate(10000).ToString(), "0.00010000 KLQ/kB");
    EXPECT_EQ(CFeeRate(150000000).ToString(), "1.50000000 KLQ/kB");
    EXPECT_EQ(CFeeRate(0).ToString(), "0.00000000 KLQ/kB");
}
