// Tests of the network time offset: the median rule with its odd counts, one
// sample per address, the 70-minute bound, the one-time clock warning, the
// frozen full filter, and the node-wide entry points.
#include "net/timedata.h"

#include "test/util/log_capture.h"
#include "util/logging.h"
#include "util/uiinterface.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <limits>
#include <string>
#include <vector>

namespace {

// A distinct routable address per index.
CNetAddr PeerAddr(int n)
{
    return CNetAddr(FormatString("8.%d.%d.%d", (n >> 16) & 0xFF, (n >> 8) & 0xFF, n & 0xFF));
}

const char* const CLOCK_WARNING = "Warning: Please check that your computer's date and time are correct! If your clock "
                                  "is wrong KLQCOIN will not work properly.";

std::string PrefixTranslation(const char* psz)
{
    return std::string("T:") + psz;
}

class TimeDataTest : public LogCaptureTest
{
protected:
    // The node-wide samples start empty, whatever ran before in the process.
    void SetUp() override
    {
        LogCaptureTest::SetUp();
        ClearPeerTimeSamples();
    }
    void TearDown() override
    {
        ClearPeerTimeSamples();
        strNodeWarning.clear();
        LogCaptureTest::TearDown();
    }

    // Adds one sample per offset from new addresses; returns the offset after each.
    std::vector<int64_t> AddAll(const std::vector<int64_t>& vOffsets, int& nWarnings)
    {
        std::vector<int64_t> vResult;
        for (int64_t nOffset : vOffsets) {
            std::string strWarning;
            if (samples.AddSample(PeerAddr(nNext++), nOffset, strWarning)) nWarnings++;
            vResult.push_back(samples.GetOffset());
        }
        return vResult;
    }

    CPeerClockSamples samples;
    int nNext = 1;
};

} // namespace

TEST_F(TimeDataTest, MedianOfOddCounts)
{
    const int64_t MIN = std::numeric_limits<int64_t>::min();
    const int64_t MAX = std::numeric_limits<int64_t>::max();
    struct Case
    {
        const char* name;
        std::vector<int64_t> samples;
        std::vector<int64_t> offsets; // after each sample
        int nWarnings;
    };
    const Case cases[] = {
        {"fourth peer sets, fifth keeps, sixth updates", {10, 20, 30, 40, 50, 60}, {0, 0, 0, 20, 20, 30}, 0},
        {"median just inside the bound", {-4199, -4199, -4199, -4199}, {0, 0, 0, -4199}, 0},
        {"median at the bound", {-4200, -4200, -4200, -4200}, {0, 0, 0, 0}, 1},
        {"far median, warned once", {4200, 4200, 4200, 4200, 4200, 4200}, {0, 0, 0, 0, 0, 0}, 1},
        {"a peer close to our clock suppresses the warning",
         {100, 5000, 5000, 5000, 5000, 5000},
         {0, 0, 0, 0, 0, 0},
         0},
        {"a zero sample does not count as close", {0, 5000, 5000, 5000}, {0, 0, 0, 0}, 1},
        // A magnitude that int64 cannot hold is no sample at all; any other
        // far one counts as far without its value.
        {"unrepresentable magnitudes are dropped", {MIN, MIN, MIN, MIN, 10, 20, 30, 40}, {0, 0, 0, 0, 0, 0, 0, 20}, 0},
        {"the most negative representable magnitude is far", {MIN + 1, MIN + 1, MIN + 1, MIN + 1}, {0, 0, 0, 0}, 1},
        {"the largest sample is far", {MAX, MAX, MAX, MAX, MAX, MAX}, {0, 0, 0, 0, 0, 0}, 1},
        {"a later median inside the bound is used again",
         {5000, 5000, 5000, 5000, -7, -7, -7, -7, -7, -7},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, -7},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPeerClockSamples fresh;
        std::vector<int64_t> vOffsets;
        int nWarnings = 0;
        for (size_t i = 0; i < c.samples.size(); i++) {
            std::string strWarning;
            if (fresh.AddSample(PeerAddr(static_cast<int>(i) + 1), c.samples[i], strWarning)) {
                nWarnings++;
                EXPECT_EQ(strWarning, CLOCK_WARNING);
            }
            vOffsets.push_back(fresh.GetOffset());
        }
        EXPECT_EQ(vOffsets, c.offsets);
        EXPECT_EQ(nWarnings, c.nWarnings);
    }
}

TEST_F(TimeDataTest, OneSamplePerAddress)
{
    int nWarnings = 0;
    AddAll({100, 100, 100}, nWarnings);
    // The first peer again, on another port: no sample, so no fifth value.
    std::string strWarning;
    EXPECT_FALSE(samples.AddSample(CService(PeerAddr(1), 9999), 100, strWarning));
    EXPECT_EQ(samples.GetOffset(), 0);
    EXPECT_EQ(AddAll({100}, nWarnings), std::vector<int64_t>{100});
}

TEST_F(TimeDataTest, FullFilterFreezesTheOffset)
{
    int nWarnings = 0;
    // 198 peers: 199 samples with our own 0, an odd count.
    const std::vector<int64_t> vOffsets = AddAll(std::vector<int64_t>(198, 10), nWarnings);
    EXPECT_EQ(vOffsets.back(), 10);
    // From the 199th peer on the count stays at 200: nothing changes any more.
    const std::vector<int64_t> vLater = AddAll(std::vector<int64_t>(300, -3000), nWarnings);
    for (int64_t n : vLater)
        EXPECT_EQ(n, 10);
    EXPECT_EQ(nWarnings, 0);
}

TEST_F(TimeDataTest, WarningIsTranslatedStoredAndLogged)
{
    boost::signals2::scoped_connection translator = uiSignals.TranslateText.connect(&PrefixTranslation);
    strNodeWarning.clear();
    int nWarnings = 0;
    AddAll({9000, 9000, 9000, 9000}, nWarnings);
    EXPECT_EQ(nWarnings, 1);
    EXPECT_EQ(strNodeWarning, std::string("T:") + CLOCK_WARNING);
    const std::string strLog = Logged();
    EXPECT_NE(strLog.find(std::string("*** T:") + CLOCK_WARNING + "\n"), std::string::npos);
    EXPECT_NE(strLog.find("Added time data, samples 5, offset +9000 (+150 minutes)\n"), std::string::npos);
    EXPECT_NE(strLog.find("nTimeOffset = +0  (+0 minutes)\n"), std::string::npos);
    strNodeWarning.clear();
}

TEST_F(TimeDataTest, DebugListsTheSortedSamples)
{
    int nWarnings = 0;
    RunWithAllCategories([&] { AddAll({-130, 40, 20, 30}, nWarnings); });
    EXPECT_NE(Logged().find("-130  +0  +20  +30  +40  |  nTimeOffset = +20  (+0 minutes)\n"), std::string::npos)
        << Logged();
}

// A peer clock at the far end of int64: the difference with ours is no
// sample, whether the subtraction overflows or its magnitude does.
TEST_F(TimeDataTest, PeerTimesWhoseDifferenceOverflowsAreIgnored)
{
    SetMockedTime(1700000000);
    const int64_t MIN = std::numeric_limits<int64_t>::min();
    for (int i = 0; i < 4; i++) {
        AddPeerTimeSample(PeerAddr(3000 + i), MIN + GetTime());
        AddPeerTimeSample(PeerAddr(4000 + i), MIN);
    }
    EXPECT_EQ(Logged().find("Added time data"), std::string::npos) << Logged();
    EXPECT_EQ(GetNetworkTimeOffset(), 0);
    SetMockedTime(0);
}

TEST_F(TimeDataTest, NodeWideOffsetAndMessageBox)
{
    SetMockedTime(1700000000);
    std::vector<std::string> vMessages;
    bool fLockFree = false;
    boost::signals2::scoped_connection box = uiSignals.ShowMessageBox.connect(
        [&](const std::string& message, const std::string& caption, unsigned int style) {
            vMessages.push_back(message + "|" + caption + "|" + std::to_string(style));
            // The time-offset lock is free by now: another thread gets through.
            auto result = std::async(std::launch::async, [] { return GetNetworkTimeOffset(); });
            fLockFree = result.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
            return false;
        });

    for (int i = 0; i < 4; i++)
        AddPeerTimeSample(PeerAddr(1000 + i), GetTime() + 5000);
    EXPECT_EQ(GetNetworkTimeOffset(), 0);
    ASSERT_EQ(vMessages.size(), 1u);
    EXPECT_EQ(vMessages[0], std::string(CLOCK_WARNING) + "||" + std::to_string(0x10000401));
    EXPECT_TRUE(fLockFree);

    // Six peers 20 s behind: at eleven samples the median is -20.
    for (int i = 0; i < 6; i++)
        AddPeerTimeSample(PeerAddr(2000 + i), GetTime() - 20);
    EXPECT_EQ(GetNetworkTimeOffset(), -20);
    EXPECT_EQ(GetNetworkAdjustedTime(), 1700000000 - 20);
    EXPECT_EQ(vMessages.size(), 1u);
    SetMockedTime(0);
}
