// Time sources, the interruptible sleep and time formatting.
#include "util/utiltime.h"

#include "util/strformat.h"

#include <boost/chrono/duration.hpp>
#include <boost/thread/thread.hpp>

#include <atomic>
#include <chrono>
#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>

namespace {
// Written by the RPC thread that sets the mock time, read by all threads.
std::atomic<int64_t> nMockTime{0};
} // namespace

int64_t GetTime()
{
    // Loaded once, so the test and the returned value agree even if another thread changes the
    // mock time in between.
    int64_t nMock = nMockTime.load(std::memory_order_relaxed);
    if (nMock) return nMock;
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void SetMockedTime(int64_t nMockTimeIn)
{
    // Relaxed order is enough because no other data is published through this value.
    nMockTime.store(nMockTimeIn, std::memory_order_relaxed);
}

int64_t GetTimeMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int64_t GetTimeMilliseconds()
{
    return GetTimeMicroseconds() / 1000;
}

void SleepMilliseconds(int64_t nMilliseconds)
{
    if (nMilliseconds <= 0) return;
    boost::this_thread::sleep_for(boost::chrono::milliseconds(nMilliseconds));
}

std::string FormatDurationDHMS(int64_t nSeconds)
{
    int nDays = static_cast<int>(nSeconds / 86400);
    // Each unit is the total count reduced by the next larger one. 90061 seconds are 25 hours, so
    // 1 day and 25 % 24 = 1 hour; 1501 minutes leave 1, and 1 second remains.
    int nHours = static_cast<int>((nSeconds / 3600) % 24);
    int nMinutes = static_cast<int>((nSeconds / 60) % 60);
    int nRest = static_cast<int>(nSeconds % 60);
    if (nDays) return FormatString("%dd %02dh:%02dm:%02ds", nDays, nHours, nMinutes, nRest);
    if (nHours) return FormatString("%02dh:%02dm:%02ds", nHours, nMinutes, nRest);
    return FormatString("%02dm:%02ds", nMinutes, nRest);
}

std::string FormatDateTime(const char* pszFormat, int64_t nTime)
{
    std::time_t t = static_cast<std::time_t>(nTime);
    std::tm tmUtc{};
    // gmtime_r fills the caller's buffer, so threads do not share a result as with gmtime. It
    // returns null when the year does not fit std::tm, and the text is then empty.
    if (!gmtime_r(&t, &tmUtc)) return std::string();
    std::ostringstream ss;
    // Keeps day and month names independent of the global locale.
    ss.imbue(std::locale::classic());
    ss << std::put_time(&tmUtc, pszFormat);
    return ss.str();
}
