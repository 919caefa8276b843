// Tests of the thread wrapper and the lock guards.
#include "util/threadutil.h"

#include "test/util/datadir_setup.h"
#include "util/sync.h"
#include "util/utiltime.h"

#include <boost/function.hpp>
#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <thread>

namespace {

// Runs callables through RunNamedThread on boost threads and checks what reaches the debug log,
// stderr and strNodeWarning, then tests the lock guards and thread priority. The fixture marks the
// log's length before each test, and Written() returns what was appended after that mark.
// RunInThread joins its thread before returning, so results can be read without further locking.
// The lock tests use second threads, because the owning thread could take its lock again.
class ThreadWrapperTest : public DataDirTest
{
protected:
    void SetUp() override
    {
        WriteDebugLog("\n");
        nStart = dataDir.ReadDebugLog().size();
        strNodeWarning.clear();
    }
    void TearDown() override { strNodeWarning.clear(); }
    std::string Written() const { return dataDir.ReadDebugLog().substr(nStart); }

    // Runs the body under RunNamedThread in a thread of the thread library and
    // returns whether the wrapper let an exception out.
    template <typename Callable>
    bool RunInThread(const char* pszName, Callable body)
    {
        bool fEscaped = false;
        boost::thread thread([&] {
            try {
                RunNamedThread(pszName, body);
            } catch (...) {
                // Written before the join and read after it, so a plain bool is enough. The
                // rethrow then leaves the thread function: boost::thread absorbs only
                // thread_interrupted, and another exception type would terminate the process.
                fEscaped = true;
                throw;
            }
        });
        thread.join();
        return fEscaped;
    }

    size_t nStart = 0;
};

std::string CurrentThreadName()
{
    // The kernel writes at most 16 bytes, terminator included; the zeroed array is one longer.
    char szName[17] = {};
    prctl(PR_GET_NAME, szName, 0, 0, 0);
    return szName;
}

void PlainBody()
{
    LogFormatted("plain body ran\n");
}

} // namespace

TEST_F(ThreadWrapperTest, NamesAndLogsANormalRun)
{
    std::string strName;
    EXPECT_FALSE(RunInThread("scheduler", [&] { strName = CurrentThreadName(); }));
    // Linux keeps 15 characters of a thread name, so "klqcoin-scheduler" (17) loses its last two.
    EXPECT_EQ(strName, "klqcoin-schedul");
    EXPECT_EQ(Written(), "scheduler thread start\nscheduler thread exit\n");

    EXPECT_FALSE(RunInThread("net", &PlainBody));
    // The mark does not move within a test, so the first run's lines are still expected here.
    EXPECT_EQ(Written(), "scheduler thread start\nscheduler thread exit\n"
                         "net thread start\nplain body ran\nnet thread exit\n");
}

TEST_F(ThreadWrapperTest, InterruptionIsLoggedAndPassedOn)
{
    std::promise<void> started;
    std::atomic<bool> fEscaped{false};
    boost::thread thread([&] {
        try {
            RunNamedThread("msghand", [&] {
                started.set_value();
                // An hour's sleep is far longer than the test should take: the thread ends in time
                // only if the interruption wakes it.
                SleepMilliseconds(60 * 60 * 1000);
            });
        } catch (const boost::thread_interrupted&) {
            fEscaped = true;
            throw;
        }
    });
    // Makes sure the start line is logged and the body entered before the interrupt. If the sleep
    // has not begun yet, the request stays pending until it does.
    started.get_future().wait();
    thread.interrupt();
    thread.join();
    EXPECT_TRUE(fEscaped);
    EXPECT_EQ(Written(), "msghand thread start\nmsghand thread interrupt\n");
    EXPECT_EQ(strNodeWarning, "");
}

TEST_F(ThreadWrapperTest, ExceptionsAreReportedAndEndTheThread)
{
    testing::internal::CaptureStderr();
    // False means the wrapper absorbed the exception.
    EXPECT_FALSE(RunInThread("net", [] { throw std::runtime_error("socket gone"); }));
    EXPECT_NE(strNodeWarning.find("socket gone       \nKLQCOIN in net       \n"), std::string::npos);
    EXPECT_EQ(strNodeWarning.find("EXCEPTION: "), 0u);

    EXPECT_FALSE(RunInThread("addcon", [] { throw 42; }));
    // An int has no what() text, hence the fixed wording. Full equality also shows that the
    // warning of the previous run was replaced, not extended.
    EXPECT_EQ(strNodeWarning, "UNKNOWN EXCEPTION       \nKLQCOIN in addcon       \n");

    // Calling an empty stored callable fails like a throwing body.
    EXPECT_FALSE(RunInThread("opencon", boost::function<void()>()));
    EXPECT_NE(strNodeWarning.find("KLQCOIN in opencon"), std::string::npos);
    std::string strErr = testing::internal::GetCapturedStderr();
    EXPECT_NE(strErr.find("socket gone"), std::string::npos);

    std::string strLog = Written();
    EXPECT_NE(strLog.find("net thread start\n\n\n************************\nEXCEPTION: "), std::string::npos);
    // Covers all three runs: a body that throws gets no exit line.
    EXPECT_EQ(strLog.find("thread exit"), std::string::npos);
}

TEST(LockGuardTest, NestedAndTryForms)
{
    CLockableSection cs;
    {
        LOCK(cs);
        LOCK(cs); // recursive: no deadlock
        TRY_LOCK(cs, lockedAgain);
        EXPECT_TRUE(lockedAgain);
    }

    // Held by another thread: the try fails and its guard releases nothing.
    std::promise<void> held, release;
    std::shared_future<void> fRelease = release.get_future().share();
    std::thread holder([&] {
        LOCK(cs);
        held.set_value();
        fRelease.wait();
    });
    // Without this wait the try below could run before the holder has the lock, and succeed.
    held.get_future().wait();
    {
        TRY_LOCK(cs, lockedBusy);
        EXPECT_FALSE(lockedBusy);
    }
    // Starts as true so that the check fails unless the thread stores a failed try.
    std::atomic<bool> fOtherTry{true};
    std::thread other([&] {
        TRY_LOCK(cs, lockedOther);
        fOtherTry = static_cast<bool>(lockedOther);
    });
    other.join();
    EXPECT_FALSE(fOtherTry); // the holder still holds it
    // Must come before the join, since the holder keeps waiting for it.
    release.set_value();
    holder.join();
    {
        TRY_LOCK(cs, lockedFree);
        EXPECT_TRUE(lockedFree);
    }
}

TEST(LockGuardTest, TwoLocksInOrder)
{
    CLockableSection cs1, cs2;
    {
        LOCK2(cs1, cs2);
        // The tries run in another thread because the locks are recursive: this thread would
        // succeed even while holding them.
        bool fBusy1 = true, fBusy2 = true;
        std::thread other([&] {
            TRY_LOCK(cs1, locked1);
            TRY_LOCK(cs2, locked2);
            fBusy1 = !locked1;
            fBusy2 = !locked2;
        });
        other.join();
        EXPECT_TRUE(fBusy1);
        EXPECT_TRUE(fBusy2);
    }
    TRY_LOCK(cs2, locked);
    EXPECT_TRUE(locked);
}

TEST(ThreadPriorityTest, AppliesToTheCallingThreadOnly)
{
    int nMain = getpriority(PRIO_PROCESS, 0);
    // Outside the range of nice values (-20 to 19), so it cannot pass for a real reading.
    int nInThread = -100;
    std::thread thread([&] {
        // On Linux the nice value belongs to a thread, and 0 names the calling one. Raising it
        // lowers the priority, which needs no privilege.
        SetThreadPriorityLevel(nMain + 2);
        nInThread = getpriority(PRIO_PROCESS, 0);
    });
    thread.join();
    EXPECT_EQ(nInThread, nMain + 2);
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), nMain);
}
