// The warm-up state and the named RPC timers (the dispatcher's tests run on
// the node's whole table: test/node/rpcdispatcher_tests.cpp).
#include "rpc/rpchttpserver.h"
#include "rpc/rpcserver.h"
#include "test/util/datadir_setup.h"
#include "util/logging.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <regex>
#include <thread>

TEST(RPCWarmupTests, StatusUntilFinished)
{
    // The warm-up state is global to the process, so it is put back to its starting message before
    // anything is checked.
    ResetRPCWarmup();
    std::string strStatus;
    EXPECT_TRUE(GetRPCWarmupState(&strStatus));
    EXPECT_EQ(strStatus, "RPC server started");
    SetRPCWarmupMessage("Loading block index...");
    EXPECT_TRUE(GetRPCWarmupState(&strStatus));
    EXPECT_EQ(strStatus, "Loading block index...");
    SetRPCWarmupFinished();
    // The message pointer may be left out when only the state is wanted.
    EXPECT_FALSE(GetRPCWarmupState());
}

namespace {

// Counts callback runs and lets a test wait for one.
class CallbackLog
{
public:
    // The callback keeps a pointer to this log and a copy of the name, so the log must outlive any
    // run of it.
    std::function<void()> Callback(const std::string& strName)
    {
        return [this, strName] {
            std::lock_guard<std::mutex> lock(mutex);
            vRuns.push_back(strName);
            threadLast = std::this_thread::get_id();
            cond.notify_all();
        };
    }
    bool WaitFor(size_t nRuns)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The condition looks at the count, so a run that came before the wait is not missed.
        // After 30 seconds the result is false, and the test fails instead of hanging.
        return cond.wait_for(lock, std::chrono::seconds(30), [&] { return vRuns.size() >= nRuns; });
    }
    std::vector<std::string> Runs()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return vRuns;
    }
    // Written under the mutex but read without it, so read it only after WaitFor has seen the run.
    std::thread::id threadLast;

private:
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<std::string> vRuns;
};

// Stopping removes the cookie file, so the data directory is a fresh one.
class RPCTimerTest : public ::testing::Test
{
protected:
    TestDataDirectory dataDir;

    void SetUp() override { StartRPCTimerThread(); }
    // Also runs after tests that stopped the threads themselves, so stopping twice must be
    // harmless.
    void TearDown() override { StopRPCThreads(); }
};

} // namespace

TEST_F(RPCTimerTest, RunsOnEventLoopThread)
{
    EXPECT_TRUE(IsRPCServerRunning());
    boost::asio::io_context* io = rpc_io_service;
    // Starting again while running must keep the existing loop, hence the same pointer.
    StartRPCTimerThread();
    EXPECT_EQ(rpc_io_service, io);

    CallbackLog log;
    RPCRunLater("now", log.Callback("now"), 0);
    ASSERT_TRUE(log.WaitFor(1));
    EXPECT_NE(log.threadLast, std::this_thread::get_id());
}

TEST_F(RPCTimerTest, RearmingReplacesPendingCallback)
{
    CallbackLog log;
    // Same name, so the 60-second timer is replaced by the next call. A negative delay, as for
    // "other", runs at once.
    RPCRunLater("lockwallet", log.Callback("first"), 60);
    RPCRunLater("lockwallet", log.Callback("second"), 0);
    RPCRunLater("other", log.Callback("other"), -5);
    ASSERT_TRUE(log.WaitFor(2));
    StopRPCThreads();
    std::vector<std::string> vRuns = log.Runs();
    // Sorted because the two timers may finish in either order.
    std::sort(vRuns.begin(), vRuns.end());
    EXPECT_EQ(vRuns, (std::vector<std::string>{"other", "second"}));
}

TEST_F(RPCTimerTest, StopCancelsPendingAndFreesLoop)
{
    CallbackLog log;
    RPCRunLater("lockwallet", log.Callback("late"), 600);
    StopRPCThreads();
    EXPECT_EQ(rpc_io_service, nullptr);
    EXPECT_EQ(rpcWorkerThreads, nullptr);
    EXPECT_FALSE(IsRPCServerRunning());
    EXPECT_TRUE(log.Runs().empty());
    StopRPCThreads();
}

TEST_F(RPCTimerTest, FailingCallbackDoesNotEndLoop)
{
    CallbackLog log;
    testing::internal::CaptureStderr();
    RPCRunLater(
        "bad", [] { throw std::runtime_error("relock failed"); }, 0);
    RPCRunLater("good", log.Callback("good"), 0);
    // Its run shows that the loop outlived the exception thrown by "bad".
    ASSERT_TRUE(log.WaitFor(1));
    StopRPCThreads();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("relock failed"), std::string::npos);
    // The log names the exception by its typeid name, which is St13runtime_error for
    // std::runtime_error under the Itanium C++ ABI.
    EXPECT_NE(dataDir.ReadDebugLog().find("EXCEPTION: St13runtime_error"), std::string::npos);
}
