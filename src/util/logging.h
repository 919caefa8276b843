// The debug log: "debug.log" in the network's data directory (or standard
// output), per-line UTC time stamps, categories switched on by "-debug", and
// the formatting helpers every subsystem logs through.
#ifndef KLQ_LOGGING_H
#define KLQ_LOGGING_H

#include "util/strformat.h"

#include <atomic>
#include <exception>
#include <string>
#include <string_view>

class uint256;

// Set by start-up from "-debug", "-printtoconsole", "-logtimestamps" and
// "-logips", before other threads exist.
extern bool fDebug;
extern bool fPrintToConsole;
extern bool fLogTimestamps;
extern bool fLogIPs;
// Cleared by a program that keeps no data directory (the transaction tool):
// "debug.log" is then never opened and file output is dropped.
extern bool fLogToFile;
// Set by the hang-up signal handler: reopen "debug.log" before the next write.
extern std::atomic<bool> fReopenDebugLog;
// The current node warning that the GUI and RPC show. Threads other than
// the start-up thread read and write it through the two calls below, which
// hold a lock of its own.
extern std::string strNodeWarning;
void SetNodeWarning(const std::string& strWarning);
std::string GetNodeWarning();

// Writes the text to the console or the log file; returns the number of
// characters of the text written (a time stamp is not counted), 0 when the
// text was dropped.
int WriteDebugLog(const std::string& str);

// True for a null category (unconditional output); otherwise whether "-debug"
// enables it. Each thread reads the options once, on its first test.
bool IsLogCategoryEnabled(const char* pszCategory);

// Writes text of an enabled category, or unconditional text (a null
// category), which a CHeldBackLog of this thread holds back instead.
int WriteLogText(const char* pszCategory, const std::string& str);

// While it exists, the unconditional lines this thread writes (errors
// included) are held back, so that the code that called for them can judge
// afterwards whether they are worth the log: Release writes them, or only
// when its category is enabled. Lines of enabled categories are written as
// usual. Nested holds release into the enclosing one.
class CHeldBackLog
{
public:
    CHeldBackLog();
    // Writes what is still held, unconditionally.
    ~CHeldBackLog();
    CHeldBackLog(const CHeldBackLog&) = delete;
    CHeldBackLog& operator=(const CHeldBackLog&) = delete;

    // Ends the hold and writes the lines held, unconditionally when
    // pszCategory is null, else only when that category is enabled.
    void Release(const char* pszCategory);
    void Hold(const std::string& str) { strHeld += str; }

private:
    std::string strHeld;
    CHeldBackLog* pEnclosing;
    bool fHolding = true;
};

// Writes the formatted text when the category is enabled; with no arguments
// the format is written as it stands. Nothing is formatted for a disabled
// category.
template <typename... Args>
int LogForCategory(const char* pszCategory, std::string_view format, const Args&... args)
{
    if (!IsLogCategoryEnabled(pszCategory)) return 0;
    if constexpr (sizeof...(Args) == 0)
        return WriteLogText(pszCategory, std::string(format));
    else
        return WriteLogText(pszCategory, FormatString(format, args...));
}

template <typename... Args>
int LogFormatted(std::string_view format, const Args&... args)
{
    return LogForCategory(nullptr, format, args...);
}

// Logs "ERROR: " and the message and returns false, so that a caller can
// report a failure in one statement.
template <typename... Args>
bool ReportError(std::string_view format, const Args&... args)
{
    std::string strMessage;
    if constexpr (sizeof...(Args) == 0)
        strMessage = std::string(format);
    else
        strMessage = FormatString(format, args...);
    WriteLogText(nullptr, "ERROR: " + strMessage + "\n");
    return false;
}

// Cuts a "debug.log" over 10,000,000 bytes to its last 200,000 bytes; run by
// start-up before the first line of the run.
void ShrinkDebugLog();

// Reports an exception (null when it is not a std::exception) that ended the
// named thread: to the log, to standard error and as the node warning.
void ReportException(const std::exception* pex, const char* pszThread);

// Runs a shell command, waits for it and logs a non-zero status.
void runCommand(const std::string& strCommand);

// A notify command with every "%s" replaced by the hash's 64 hex digits.
std::string FormatNotifyCommand(const std::string& strCommand, const uint256& hash);
// Runs the command on a detached thread of its own; the caller never waits.
// A thread that cannot be started is logged under pszCaller.
void RunCommandDetached(const std::string& strCommand, const char* pszCaller);

#endif // KLQ_LOGGING_H
