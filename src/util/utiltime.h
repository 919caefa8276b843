// Time: the mockable node clock in seconds, wall-clock milliseconds and
// microseconds, an interruptible sleep, and duration and date texts.
#ifndef KLQ_UTILTIME_H
#define KLQ_UTILTIME_H

#include <cstdint>
#include <string>

// Seconds since 1970 of the node clock: the mock time when one is set.
int64_t GetTime();

// Sets the mock time in seconds since 1970; 0 returns to the real clock.
void SetMockedTime(int64_t nMockTimeIn);

// Wall-clock UTC time since 1970; never mocked.
int64_t GetTimeMilliseconds();
int64_t GetTimeMicroseconds();

// Blocks for the given time. An interruption point in threads of the thread
// library; a count of 0 or less returns at once without checking for
// interruption.
void SleepMilliseconds(int64_t nMilliseconds);

// "1d 01h:01m:01s", "01h:00m:00s" or "00m:59s".
std::string FormatDurationDHMS(int64_t nSeconds);

// The UTC calendar time of a second since 1970 in a strftime-style format, in
// the classic locale. The whole 64-bit range of the platform's time type is
// supported, so dates after 2038 format correctly.
std::string FormatDateTime(const char* pszFormat, int64_t nTime);

#endif // KLQ_UTILTIME_H
