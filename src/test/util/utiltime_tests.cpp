// Tests of the node clock, the sleep and the time texts.
#include "util/utiltime.h"

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include <atomic>

// Pins GetTime to mock values while the millisecond and microsecond clocks keep running, checks
// duration and date texts against tables, and interrupts a thread around SleepMilliseconds. The
// mock value outlives the call that sets it, so the first test ends by setting 0, which puts
// GetTime back on the real clock.
TEST(TimeTest, MockTimeFreezesOnlyTheNodeClock)
{
    int64_t nMsBefore = GetTimeMilliseconds();
    SetMockedTime(1500000000);
    EXPECT_EQ(GetTime(), 1500000000);
    EXPECT_EQ(GetTime(), 1500000000);
    EXPECT_GE(GetTimeMilliseconds(), nMsBefore);
    // A millisecond clock that followed the mock would give exactly 1500000000000 here and fail.
    EXPECT_GT(GetTimeMilliseconds(), int64_t{1500000000} * 1000 + 1);
    // A mock value past 2038 is kept whole.
    SetMockedTime(int64_t{1} << 33);
    EXPECT_EQ(GetTime(), int64_t{1} << 33);
    SetMockedTime(0);
    int64_t nNow = GetTime();
    // The clocks are read one after the other and the division drops the fraction, so the two
    // seconds may differ slightly.
    EXPECT_NEAR(nNow, GetTimeMilliseconds() / 1000, 2);
    EXPECT_NEAR(GetTimeMicroseconds() / 1000, GetTimeMilliseconds(), 1000);
}

TEST(TimeTest, FormatDurationDHMS)
{
    struct Case {
        int64_t nSeconds;
        const char* pszText;
    } cases[] = {{0, "00m:00s"},          {59, "00m:59s"},           {61, "01m:01s"},
                 {3600, "01h:00m:00s"},   {86399, "23h:59m:59s"},    {86400, "1d 00h:00m:00s"},
                 {90061, "1d 01h:01m:01s"}, {100 * 86400 + 5, "100d 00h:00m:05s"}};
    for (const Case& c : cases)
        EXPECT_EQ(FormatDurationDHMS(c.nSeconds), c.pszText) << c.nSeconds;
}

TEST(TimeTest, FormatDateTime)
{
    struct Case {
        const char* pszFormat;
        int64_t nTime;
        const char* pszText;
    } cases[] = {
        {"%Y-%m-%d %H:%M:%S", 0, "1970-01-01 00:00:00"},
        {"%Y-%m-%dT%H:%M:%SZ", 1500000000, "2017-07-14T02:40:00Z"},
        {"%a, %d %b %Y %H:%M:%S +0000", 1500000000, "Fri, 14 Jul 2017 02:40:00 +0000"},
        {".%Y-%m-%d-%H-%M", 1500000000, ".2017-07-14-02-40"},
        // Past the 32-bit limit of 2038-01-19 03:14:07.
        {"%Y-%m-%d %H:%M:%S", 2147483648, "2038-01-19 03:14:08"},
        {"%Y-%m-%d %H:%M:%S", 4102444800, "2100-01-01 00:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDateTime(c.pszFormat, c.nTime), c.pszText) << c.nTime;
}

TEST(TimeTest, SleepIsAnInterruptionPoint)
{
    // Interrupted before it sleeps: a long sleep ends at once with the
    // interruption; a sleep of 0 does not even look.
    std::atomic<int> nStage{0};
    std::atomic<bool> fInterrupted{false};
    boost::thread thread([&] {
        while (nStage.load() == 0)
            boost::this_thread::yield();
        SleepMilliseconds(0);
        SleepMilliseconds(-5);
        // Reached only if both sleeps above ignored the pending interruption; had one thrown,
        // nStage would stay at 1.
        nStage = 2;
        try {
            SleepMilliseconds(60 * 60 * 1000);
        } catch (const boost::thread_interrupted&) {
            fInterrupted = true;
        }
    });
    // Requested while the thread still spins on nStage, and yield is no interruption point, so the
    // request is pending before the first sleep.
    thread.interrupt();
    nStage = 1;
    thread.join();
    EXPECT_EQ(nStage.load(), 2);
    EXPECT_TRUE(fInterrupted.load());
}
