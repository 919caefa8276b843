// Tests of the debug log: time stamps, categories, the helpers, trimming,
// reopening, the exception report and command runs.
#include "util/logging.h"

#include "test/util/datadir_setup.h"
#include "util/chainparamsbase.h"
#include "util/uint256.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <thread>
#include <typeinfo>

namespace fs = boost::filesystem;

namespace {

class LoggingTest : public DataDirTest
{
protected:
    void SetUp() override
    {
        fLogTimestamps = false;
        fDebug = false;
        // End any line an earlier test left open, so the next text starts one.
        WriteDebugLog("\n");
        nStart = dataDir.ReadDebugLog().size();
    }
    void TearDown() override
    {
        fLogTimestamps = false;
        fDebug = false;
        SetMockedTime(0);
    }
    // What this test wrote to the log.
    std::string Written() const { return dataDir.ReadDebugLog().substr(nStart); }

    size_t nStart = 0;
};

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path.string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The category test of a thread that has not built its category set yet.
bool EnabledInNewThread(const char* pszCategory)
{
    bool fResult = false;
    std::thread thread([&] { fResult = IsLogCategoryEnabled(pszCategory); });
    thread.join();
    return fResult;
}

} // namespace

TEST_F(LoggingTest, TimeStampsStartLines)
{
    fLogTimestamps = true;
    SetMockedTime(1500000000);
    EXPECT_EQ(WriteDebugLog("first "), 6);
    EXPECT_EQ(WriteDebugLog("part\n"), 5);
    EXPECT_EQ(WriteDebugLog("second\n"), 7);
    // An empty text at a line start takes the stamp and clears the line
    // start, so the text after it gets none of its own.
    EXPECT_EQ(WriteDebugLog(""), 0);
    EXPECT_EQ(WriteDebugLog("third\n"), 6);
    fLogTimestamps = false;
    WriteDebugLog("plain\n");
    EXPECT_EQ(Written(), "2017-07-14 02:40:00 first part\n"
                         "2017-07-14 02:40:00 second\n"
                         "2017-07-14 02:40:00 third\n"
                         "plain\n");
}

TEST_F(LoggingTest, Helpers)
{
    EXPECT_EQ(LogFormatted("100%%\n"), 6);
    EXPECT_EQ(LogFormatted("%s=%d\n", "n", 5), 4);
    EXPECT_FALSE(ReportError("bad %s", "thing"));
    EXPECT_FALSE(ReportError("as is 50%%"));
    // A disabled category formats nothing, so even a broken format passes.
    EXPECT_EQ(LogForCategory("net", "%d %d\n", 1), 0);
    EXPECT_THROW(LogFormatted("%d %d\n", 1), std::runtime_error);
    EXPECT_EQ(Written(), "100%%\nn=5\nERROR: bad thing\nERROR: as is 50%%\n");
}

TEST_F(LoggingTest, Categories)
{
    EXPECT_TRUE(IsLogCategoryEnabled(nullptr));
    EXPECT_FALSE(EnabledInNewThread("net"));

    struct Case {
        std::vector<const char*> args;
        const char* pszCategory;
        bool fEnabled;
    } cases[] = {
        {{"-debug"}, "net", true},
        {{"-debug="}, "anything", true},
        {{"-debug=net"}, "net", true},
        {{"-debug=net"}, "mempool", false},
        {{"-debug=net", "-debug=rpc"}, "rpc", true},
        {{"-debug=KLQCOIN"}, "masternode", true},
        {{"-debug=KLQCOIN"}, "velortx", true},
        {{"-debug=KLQCOIN"}, "mnpayments", true},
        {{"-debug=KLQCOIN"}, "mnbudget", true},
        {{"-debug=KLQCOIN"}, "net", false},
        {{"-debug=1"}, "net", false},
        {{"-debug=1"}, "1", true},
    };
    fDebug = true;
    for (const Case& c : cases) {
        dataDir.SetCommandLine(c.args);
        EXPECT_EQ(EnabledInNewThread(c.pszCategory), c.fEnabled) << c.args.back() << " " << c.pszCategory;
    }
    fDebug = false;
    dataDir.SetCommandLine({"-debug"});
    EXPECT_FALSE(EnabledInNewThread("net"));
    EXPECT_TRUE(IsLogCategoryEnabled(nullptr));
}

TEST_F(LoggingTest, ThreadKeepsItsFirstCategorySet)
{
    fDebug = true;
    dataDir.SetCommandLine({"-debug=net"});
    bool fNetFirst = false, fNetLater = false, fRpcLater = false;
    std::thread thread([&] {
        fNetFirst = IsLogCategoryEnabled("net");
        mapMultiOptions["-debug"] = {"rpc"};
        fNetLater = IsLogCategoryEnabled("net");
        fRpcLater = IsLogCategoryEnabled("rpc");
    });
    thread.join();
    EXPECT_TRUE(fNetFirst);
    EXPECT_TRUE(fNetLater);
    EXPECT_FALSE(fRpcLater);
}

// Unconditional lines held back are written at the release as they would
// have been, or only when the release's category is on; lines of enabled
// categories and of other threads are not held; a hold inside another
// releases into it, and one that ends unreleased writes what it holds.
TEST_F(LoggingTest, HeldBackLinesAreWrittenAtTheReleaseByItsCategory)
{
    fDebug = true;
    dataDir.SetCommandLine({"-debug=net"});
    std::thread thread([] {
        {
            CHeldBackLog held;
            ReportError("refused %d", 1);
            LogForCategory("net", "net line\n");
            std::thread([] { LogFormatted("other thread\n"); }).join();
            held.Release("velortx");
            LogFormatted("after\n");
        }
        {
            CHeldBackLog held;
            LogFormatted("kept for net\n");
            held.Release("net");
        }
        {
            CHeldBackLog outer;
            {
                CHeldBackLog inner;
                LogFormatted("inner\n");
                inner.Release(nullptr);
            }
            LogFormatted("outer\n");
            outer.Release("velortx");
        }
        try {
            CHeldBackLog held;
            ReportError("on the way out");
            throw std::runtime_error("unwound");
        } catch (const std::runtime_error&) {
        }
    });
    thread.join();
    EXPECT_EQ(Written(), "net line\nother thread\nafter\nkept for net\nERROR: on the way out\n");
}

TEST_F(LoggingTest, ConsoleOutputHasNoTimeStamp)
{
    fLogTimestamps = true;
    fPrintToConsole = true;
    testing::internal::CaptureStdout();
    int nWritten = WriteDebugLog("to console\n");
    std::string strOut = testing::internal::GetCapturedStdout();
    fPrintToConsole = false;
    EXPECT_EQ(nWritten, 11);
    EXPECT_EQ(strOut, "to console\n");
    EXPECT_EQ(Written(), "");
}

TEST_F(LoggingTest, FileOutputCanBeSwitchedOff)
{
    fLogToFile = false;
    EXPECT_EQ(WriteDebugLog("dropped\n"), 0);
    EXPECT_FALSE(ReportError("dropped too"));
    fLogToFile = true;
    EXPECT_EQ(WriteDebugLog("kept\n"), 5);
    EXPECT_EQ(Written(), "kept\n");
}

TEST_F(LoggingTest, ReopenAfterRename)
{
    fs::path pathLog = GetDataDirectory(true) / "debug.log";
    fs::path pathOld = GetDataDirectory(true) / "debug.log.1";
    WriteDebugLog("one\n");
    fs::rename(pathLog, pathOld);
    WriteDebugLog("still old\n");
    fReopenDebugLog = true;
    WriteDebugLog("two\n");
    EXPECT_FALSE(fReopenDebugLog);
    EXPECT_EQ(ReadFile(pathLog), "two\n");
    EXPECT_EQ(ReadFile(pathOld).substr(nStart), "one\nstill old\n");

    // A reopen that fails keeps writing into the stream it had.
    fs::rename(pathLog, GetDataDirectory(true) / "debug.log.2");
    fs::create_directory(pathLog);
    fReopenDebugLog = true;
    EXPECT_EQ(WriteDebugLog("three\n"), 6);
    EXPECT_EQ(ReadFile(GetDataDirectory(true) / "debug.log.2"), "two\nthree\n");
    fs::remove(pathLog);
}

TEST_F(LoggingTest, ShrinkKeepsTheTail)
{
    fs::path pathLog = GetDataDirectory(true) / "debug.log";
    struct Case {
        size_t nSize;
        size_t nSizeAfter;
    } cases[] = {{10000000, 10000000}, {10000001, 200000}, {123, 123}};
    for (const Case& c : cases) {
        std::string strContent(c.nSize, 'a');
        for (size_t i = 0; i < strContent.size(); i += 997)
            strContent[i] = static_cast<char>('0' + i % 10);
        {
            std::ofstream file(pathLog.string(), std::ios::binary | std::ios::trunc);
            file << strContent;
        }
        ShrinkDebugLog();
        std::string strAfter = ReadFile(pathLog);
        EXPECT_EQ(strAfter.size(), c.nSizeAfter) << c.nSize;
        EXPECT_EQ(strAfter, strContent.substr(c.nSize - c.nSizeAfter)) << c.nSize;
    }
    fs::remove(pathLog);
    ShrinkDebugLog(); // no file: nothing happens
    EXPECT_FALSE(fs::exists(pathLog));
}

TEST_F(LoggingTest, ReportException)
{
    testing::internal::CaptureStderr();
    ReportException(nullptr, "scheduler");
    std::string strErr = testing::internal::GetCapturedStderr();
    const std::string strUnknown = "UNKNOWN EXCEPTION       \nKLQCOIN in scheduler       \n";
    EXPECT_EQ(strNodeWarning, strUnknown);
    EXPECT_EQ(strErr, "\n\n************************\n" + strUnknown + "\n");

    std::runtime_error e("disk on fire");
    testing::internal::CaptureStderr();
    ReportException(&e, "net");
    testing::internal::GetCapturedStderr();
    const std::string strKnown = std::string("EXCEPTION: ") + typeid(e).name() +
                                 "       \ndisk on fire       \nKLQCOIN in net       \n";
    EXPECT_EQ(strNodeWarning, strKnown);
    EXPECT_EQ(Written(), "\n\n************************\n" + strUnknown + "\n" + "\n\n************************\n" +
                             strKnown + "\n");
    strNodeWarning.clear();
}

TEST_F(LoggingTest, RunCommandLogsFailureStatus)
{
    fs::path pathMark = dataDir.Root() / "ran";
    runCommand("touch '" + pathMark.string() + "'");
    EXPECT_TRUE(fs::exists(pathMark));
    EXPECT_EQ(Written(), "");
    runCommand("exit 3");
    // The raw wait status, not only the exit code.
    EXPECT_EQ(Written(), "runCommand error: system(exit 3) returned 768\n");
}

// Before a network is selected, file output is dropped and the console still
// works. Needs a process without a selection: the thread-safe death-test
// style runs it in a freshly started copy.
TEST(LoggingDeathTest, NothingReachesTheFileBeforeSelection)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool fOk = !AreBaseParamsSelected() && WriteDebugLog("dropped\n") == 0 && LogFormatted("x%d\n", 1) == 0;
            fPrintToConsole = true;
            fOk = fOk && WriteDebugLog("shown\n") == 6;
            std::exit(fOk ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// The block and wallet notify commands get the hash for every "%s" and
// keep every other directive as written.
TEST(NotifyCommand, Substitution)
{
    uint256 hash;
    hash.SetHex("00000a1b2c");
    const std::string strHex = hash.GetHex();
    EXPECT_EQ(FormatNotifyCommand("echo %s %s", hash), "echo " + strHex + " " + strHex);
    EXPECT_EQ(FormatNotifyCommand("printf %%s", hash), "printf %" + strHex);
    EXPECT_EQ(FormatNotifyCommand("date %d", hash), "date %d");
    EXPECT_EQ(FormatNotifyCommand("%s%s", hash), strHex + strHex);
}
