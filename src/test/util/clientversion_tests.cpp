// Tests of the version texts and the user agent.
#include "util/clientversion.h"

#include <gtest/gtest.h>

// Pins the exact user agent and version strings, so a version bump must update these literals too.
TEST(ClientVersionTest, UserAgent)
{
    const struct {
        int nVersion;
        std::vector<std::string> vComments;
        const char* szExpected;
    } cases[] = {
        {3000000, {}, "/KLQCOIN:3.0.0/"},
        {3000001, {}, "/KLQCOIN:3.0.0.1/"},
        {3000000, {"a", "b"}, "/KLQCOIN:3.0.0(a; b)/"},
        {3000000, {"a"}, "/KLQCOIN:3.0.0(a)/"},
        {12345678, {}, "/KLQCOIN:12.34.56.78/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatUserAgent("KLQCOIN", c.nVersion, c.vComments), c.szExpected);
    EXPECT_EQ(FormatUserAgent(strClientName, CLIENT_VERSION_NUMBER, {}), "/KLQCOIN:3.0.0/");
}

TEST(ClientVersionTest, VersionTexts)
{
    EXPECT_EQ(GetFullVersionString(), "v3.0.0.0");
    EXPECT_EQ(strClientName, "KLQCOIN");
    // "Mmm dd yyyy, hh:mm:ss"
    ASSERT_EQ(strClientDate.size(), 21u);
    // The date fills indexes 0 to 10, so the hour starts at 13.
    EXPECT_EQ(strClientDate.substr(11, 2), ", ");
    EXPECT_EQ(strClientDate[15], ':');
}
