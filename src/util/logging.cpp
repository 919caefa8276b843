// The debug-log writer, the category test, start-up trimming and the
// exception report.
#include "util/logging.h"

#include "util/chainparamsbase.h"
#include "util/check.h"
#include "util/uint256.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <boost/filesystem/path.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <sys/stat.h>
#include <thread>
#include <typeinfo>
#include <vector>

// Carries log text from WriteLogText, which diverts a thread's unconditional text into its
// innermost hold, to WriteDebugLog, which sends it to standard output or the log file. The file is
// first opened by the first file write after the network is selected, and one mutex covers writing
// and reopening. Category tests use a set that each thread builds for itself from the options. The
// remaining functions trim the log, report exceptions and run shell commands.
bool fDebug = false;
bool fPrintToConsole = false;
bool fLogTimestamps = false;
bool fLogIPs = false;
bool fLogToFile = true;
std::atomic<bool> fReopenDebugLog{false};
std::string strNodeWarning;
static std::mutex csNodeWarning;

void SetNodeWarning(const std::string& strWarning)
{
    std::lock_guard<std::mutex> lock(csNodeWarning);
    strNodeWarning = strWarning;
}

std::string GetNodeWarning()
{
    // The return value is copied while the lock is held, so a concurrent SetNodeWarning cannot
    // change the text halfway through.
    std::lock_guard<std::mutex> lock(csNodeWarning);
    return strNodeWarning;
}

namespace {

struct DebugLogState {
    // Both pointers stay null until DebugPrintInit runs; fileout also stays null when the log
    // cannot be opened.
    FILE* fileout = nullptr;
    std::mutex* mutexDebugLog = nullptr;
    // Whether the last text written to the file ended a line.
    bool fAtLineStart = true;
};

// Never destroyed: threads and static destructors may log until the process ends.
DebugLogState& LogState()
{
    static DebugLogState* pState = new DebugLogState;
    return *pState;
}

std::once_flag onceDebugPrint;

// "debug.log" in the network's data directory, or empty when that directory
// cannot be had (a bad "-datadir", or it cannot be created).
boost::filesystem::path DebugLogPath()
{
    try {
        const boost::filesystem::path& pathDir = GetDataDirectory(true);
        if (pathDir.empty()) return {};
        return pathDir / "debug.log";
    } catch (const std::exception&) {
        return {};
    }
}

FILE* OpenDebugLog()
{
    boost::filesystem::path path = DebugLogPath();
    if (path.empty()) return nullptr;
    FILE* file = fopen(path.c_str(), "a");
    if (file) setbuf(file, nullptr); // unbuffered: every write reaches the file at once
    return file;
}

void DebugPrintInit()
{
    DebugLogState& state = LogState();
    if (state.fileout != nullptr) KLQ_CHECK_FAIL("fileout == NULL");
    if (state.mutexDebugLog != nullptr) KLQ_CHECK_FAIL("mutexDebugLog == NULL");
    state.fileout = OpenDebugLog();
    // Created even when the open failed, because WriteDebugLog locks it before it looks at
    // fileout.
    state.mutexDebugLog = new std::mutex;
}

} // namespace

int WriteDebugLog(const std::string& str)
{
    // Console output replaces the file: this path adds no time stamp and leaves the log state
    // untouched.
    if (fPrintToConsole) {
        size_t nWritten = fwrite(str.data(), 1, str.size(), stdout);
        fflush(stdout);
        return static_cast<int>(nWritten);
    }
    // The file lives in the network's data directory, unknown before selection.
    if (!fLogToFile || !AreBaseParamsSelected()) return 0;

    // Must follow the selection test above: the initialization happens once, and it needs the
    // network's directory to find the file.
    std::call_once(onceDebugPrint, DebugPrintInit);
    DebugLogState& state = LogState();
    std::lock_guard<std::mutex> lock(*state.mutexDebugLog);
    if (!state.fileout) return 0;

    // The exchange reads and clears the request in one step, so a signal arriving later is kept
    // for the next write.
    if (fReopenDebugLog.exchange(false)) {
        // Open the new file before letting go of the old stream: when the open
        // fails, writing goes on into the old (renamed) file instead of nowhere.
        FILE* fileNew = OpenDebugLog();
        if (fileNew) {
            fclose(state.fileout);
            state.fileout = fileNew;
        }
    }

    // A stamp goes only where a line begins: writing "a" and then "b\n" gives one stamped line.
    // Text containing several lines gets a single stamp at its front.
    if (fLogTimestamps && state.fAtLineStart)
        fprintf(state.fileout, "%s ", FormatDateTime("%Y-%m-%d %H:%M:%S", GetTime()).c_str());
    state.fAtLineStart = !str.empty() && str.back() == '\n';
    return static_cast<int>(fwrite(str.data(), 1, str.size(), state.fileout));
}

namespace {

// The innermost hold of this thread, if any.
thread_local CHeldBackLog* pHeldBackLog = nullptr;

} // namespace

int WriteLogText(const char* pszCategory, const std::string& str)
{
    // Text with a category passes straight through, even during a hold.
    if (pszCategory == nullptr && pHeldBackLog != nullptr) {
        pHeldBackLog->Hold(str);
        return static_cast<int>(str.size());
    }
    return WriteDebugLog(str);
}

// Holds form a per-thread stack linked through pEnclosing. They must end in reverse order of
// creation, since Release puts the enclosing hold back as the current one.
CHeldBackLog::CHeldBackLog() : pEnclosing(pHeldBackLog)
{
    pHeldBackLog = this;
}

CHeldBackLog::~CHeldBackLog()
{
    // Does nothing after an explicit Release, which has already cleared fHolding.
    Release(nullptr);
}

void CHeldBackLog::Release(const char* pszCategory)
{
    if (!fHolding) return;
    fHolding = false;
    // Must come before the write below; otherwise the text would be appended to this same hold and
    // then cleared. With an enclosing hold, the write lands there instead of in the log.
    pHeldBackLog = pEnclosing;
    if (!strHeld.empty() && IsLogCategoryEnabled(pszCategory)) WriteLogText(nullptr, strHeld);
    strHeld.clear();
}

bool IsLogCategoryEnabled(const char* pszCategory)
{
    // Tested before fDebug, so unconditional text is logged even with debugging off, and the set
    // lookup never receives a null pointer.
    if (pszCategory == nullptr) return true;
    if (!fDebug) return false;

    // Built once per thread; later changes of "-debug" are not seen.
    thread_local std::unique_ptr<std::set<std::string>> ptrCategories;
    if (!ptrCategories) {
        auto setCategories = std::make_unique<std::set<std::string>>();
        auto it = mapMultiOptions.find("-debug");
        if (it != mapMultiOptions.end()) setCategories->insert(it->second.begin(), it->second.end());
        // This one name is a group that switches on four categories.
        if (setCategories->count("KLQCOIN"))
            setCategories->insert({"velortx", "masternode", "mnpayments", "mnbudget"});
        ptrCategories = std::move(setCategories);
    }
    return ptrCategories->count("") || ptrCategories->count(pszCategory);
}

void ShrinkDebugLog()
{
    constexpr long nMaxSize = 10 * 1000000;
    constexpr long nKeep = 200000;
    boost::filesystem::path path = DebugLogPath();
    if (path.empty()) return;
    FILE* file = fopen(path.c_str(), "r");
    if (!file) return;
    struct stat st;
    // The limit is exclusive: a file of exactly 10,000,000 bytes is left alone, while one of
    // 12,000,000 keeps its last 200,000.
    if (fstat(fileno(file), &st) != 0 || st.st_size <= nMaxSize) {
        fclose(file);
        return;
    }
    std::vector<char> vchTail(nKeep);
    // The size test guarantees more than nKeep bytes, so the seek cannot go before the start. The
    // kept tail may begin in the middle of a line.
    fseek(file, -nKeep, SEEK_END);
    size_t nRead = fread(vchTail.data(), 1, vchTail.size(), file);
    fclose(file);

    // Opening for writing empties the file, so the tail has to be in memory by now.
    file = fopen(path.c_str(), "w");
    if (file) {
        fwrite(vchTail.data(), 1, nRead, file);
        fclose(file);
    }
}

void ReportException(const std::exception* pex, const char* pszThread)
{
    std::string strMessage;
    if (pex)
        strMessage = FormatString("EXCEPTION: %s       \n%s       \n%s in %s       \n", typeid(*pex).name(), pex->what(),
                                  "KLQCOIN", pszThread);
    else
        strMessage = FormatString("UNKNOWN EXCEPTION       \n%s in %s       \n", "KLQCOIN", pszThread);
    std::string strFramed = FormatString("\n\n************************\n%s\n", strMessage);
    // Calls the writer directly, so a hold on this thread cannot keep the report back. The warning
    // below gets the message without the frame.
    WriteDebugLog(strFramed);
    fputs(strFramed.c_str(), stderr);
    SetNodeWarning(strMessage);
}

void runCommand(const std::string& strCommand)
{
    int nErr = ::system(strCommand.c_str());
    // The logged number is the raw result of system(); on Linux, a command exiting with code 1
    // shows as 256.
    if (nErr) LogFormatted("runCommand error: system(%s) returned %d\n", strCommand, nErr);
}

std::string FormatNotifyCommand(const std::string& strCommand, const uint256& hash)
{
    const std::string strHash = hash.GetHex();
    std::string strResult;
    std::string::size_type nPos = 0;
    while (true) {
        // The search runs over the original command, not the result, so inserted text is never
        // scanned again. For "echo %s!", the match is at 5, the scan resumes at 7, and the "!" is
        // added after the loop.
        std::string::size_type nFound = strCommand.find("%s", nPos);
        if (nFound == std::string::npos) break;
        strResult.append(strCommand, nPos, nFound - nPos);
        strResult += strHash;
        nPos = nFound + 2;
    }
    strResult.append(strCommand, nPos, std::string::npos);
    return strResult;
}

void RunCommandDetached(const std::string& strCommand, const char* pszCaller)
{
    try {
        // The thread gets its own copy of the command, so the caller's string may go away at once.
        // When the thread cannot be created, the command is not run.
        std::thread(runCommand, strCommand).detach();
    } catch (const std::system_error& e) {
        LogFormatted("%s: cannot start a thread for %s: %s\n", pszCaller, strCommand, e.what());
    }
}
