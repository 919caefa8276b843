// Tests of the runtime self-tests and the bounded string length.
#include "util/sanity.h"

#include <gtest/gtest.h>

// Expects both runtime checks to succeed three times in a row, and checks the length function with
// and without a terminator inside the limit.
TEST(SanityTest, RuntimeChecksPassRepeatedly)
{
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(CheckLibcSanity());
        EXPECT_TRUE(CheckLibstdcxxSanity());
    }
}

TEST(SanityTest, BoundedStringLength)
{
    const char szCommand[12] = {'v', 'e', 'r', 's', 'i', 'o', 'n', 0, 0, 0, 0, 0};
    EXPECT_EQ(BoundedStringLength(szCommand, 12), 7u);
    // No terminator here, so the limit alone ends the count.
    const char szFull[12] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'};
    EXPECT_EQ(BoundedStringLength(szFull, 12), 12u);
    EXPECT_EQ(BoundedStringLength(szFull, 0), 0u);
    EXPECT_EQ(BoundedStringLength(szCommand, 5), 5u);
    EXPECT_EQ(BoundedStringLength("", 12), 0u);
}
