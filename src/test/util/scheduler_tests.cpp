// Tests of the scheduler. Task times are moved with FastForward instead of
// waiting for the clock; a service thread runs the queue where needed.
#include "util/scheduler.h"

#include "test/util/datadir_setup.h"
#include "util/threadutil.h"

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

typedef boost::chrono::system_clock Clock;

// Records what the tasks did, and lets the test wait for a number of entries.
class CRecorder
{
public:
    void Add(const std::string& str)
    {
        std::lock_guard<std::mutex> lock(mutex);
        vEntries.push_back(str);
        cond.notify_all();
    }
    // Waits (for at most a minute, so that a fault fails instead of hanging).
    std::vector<std::string> WaitFor(size_t nCount)
    {
        std::unique_lock<std::mutex> lock(mutex);
        cond.wait_for(lock, std::chrono::minutes(1), [&] { return vEntries.size() >= nCount; });
        return vEntries;
    }
    std::vector<std::string> Get()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return vEntries;
    }

private:
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<std::string> vEntries;
};

CScheduler::TaskFunction Record(CRecorder& rec, const std::string& str)
{
    return [&rec, str] { rec.Add(str); };
}

} // namespace

TEST(SchedulerTest, DrainRunsDueTasksInOrder)
{
    CScheduler s;
    CRecorder rec;
    Clock::time_point t = Clock::now() - boost::chrono::seconds(5);
    s.ScheduleAt(Record(rec, "b1"), t + boost::chrono::seconds(1));
    s.ScheduleAt(Record(rec, "a1"), t);
    s.ScheduleAt(Record(rec, "b2"), t + boost::chrono::seconds(1));
    s.ScheduleAt(Record(rec, "a2"), t);
    s.Stop(true);
    // Runs in this thread and returns once the queue is empty.
    s.RunQueue();
    EXPECT_EQ(rec.Get(), (std::vector<std::string>{"a1", "a2", "b1", "b2"}));
    Clock::time_point first, last;
    EXPECT_EQ(s.GetQueueInfo(first, last), 0u);
}

TEST(SchedulerTest, QueueInfo)
{
    CScheduler s;
    Clock::time_point tUnset = Clock::time_point(boost::chrono::seconds(7));
    Clock::time_point first = tUnset, last = tUnset;
    EXPECT_EQ(s.GetQueueInfo(first, last), 0u);
    EXPECT_EQ(first, tUnset);
    EXPECT_EQ(last, tUnset);

    Clock::time_point tBefore = Clock::now();
    s.ScheduleAfter([] {}, 30);
    s.ScheduleAfter([] {}, 10);
    s.ScheduleRepeating([] {}, 900);
    Clock::time_point tAfter = Clock::now();
    EXPECT_EQ(s.GetQueueInfo(first, last), 3u);
    EXPECT_GE(first, tBefore + boost::chrono::seconds(10));
    EXPECT_LE(first, tAfter + boost::chrono::seconds(10));
    EXPECT_GE(last, tBefore + boost::chrono::seconds(900));
    EXPECT_LE(last, tAfter + boost::chrono::seconds(900));
    // Queued tasks are dropped unrun when the scheduler ends.
}

TEST(SchedulerTest, EarlierTaskWakesTheWaitingThread)
{
    CScheduler s;
    CRecorder rec;
    s.ScheduleAfter(Record(rec, "in an hour"), 3600);
    boost::thread service([&] { s.RunQueue(); });
    // The service thread is (or will be) waiting for the hour-away task.
    s.ScheduleAfter(Record(rec, "soon"), 0);
    EXPECT_EQ(rec.WaitFor(1), std::vector<std::string>{"soon"});
    s.FastForward(3600);
    EXPECT_EQ(rec.WaitFor(2), (std::vector<std::string>{"soon", "in an hour"}));
    s.Stop(false);
    service.join();
}

TEST(SchedulerTest, RepeatingTaskRequeuesAfterEachRun)
{
    CScheduler s;
    CRecorder rec;
    int nRuns = 0;
    s.ScheduleRepeating([&] { rec.Add("run " + std::to_string(++nRuns)); }, 900);
    boost::thread service([&] { s.RunQueue(); });
    Clock::time_point first, last;

    for (int i = 1; i <= 3; i++) {
        s.FastForward(899);
        // One second early: must not have run yet. The queue still holds it.
        ASSERT_EQ(s.GetQueueInfo(first, last), 1u);
        EXPECT_EQ(rec.Get().size(), static_cast<size_t>(i - 1));
        Clock::time_point tBeforeRun = Clock::now();
        s.FastForward(1);
        rec.WaitFor(i);
        // Requeued 900 seconds after the run ended.
        while (s.GetQueueInfo(first, last) == 0)
            boost::this_thread::yield();
        Clock::time_point tRequeued = Clock::now();
        EXPECT_GE(first, tBeforeRun + boost::chrono::seconds(900));
        EXPECT_LE(first, tRequeued + boost::chrono::seconds(900));
    }
    EXPECT_EQ(rec.Get(), (std::vector<std::string>{"run 1", "run 2", "run 3"}));
    s.Stop(false);
    service.join();
}

TEST(SchedulerTest, TaskMayQueueItself)
{
    CScheduler s;
    CRecorder rec;
    int nLeft = 3;
    std::function<void()> task;
    task = [&] {
        rec.Add("tick");
        if (--nLeft > 0) s.ScheduleAfter(task, 0);
    };
    s.ScheduleAfter(task, 0);
    s.Stop(true);
    s.RunQueue();
    EXPECT_EQ(rec.Get().size(), 3u);
}

TEST(SchedulerTest, StopWithoutDrainLeavesAfterTheRunningTask)
{
    CScheduler s;
    CRecorder rec;
    std::mutex mutexGate;
    std::condition_variable condGate;
    bool fOpen = false;
    s.ScheduleAfter(
        [&] {
            rec.Add("running");
            std::unique_lock<std::mutex> lock(mutexGate);
            condGate.wait(lock, [&] { return fOpen; });
            rec.Add("finished");
        },
        0);
    s.ScheduleAfter(Record(rec, "never"), 0);
    boost::thread service([&] { s.RunQueue(); });
    rec.WaitFor(1);
    s.Stop(false);
    {
        std::lock_guard<std::mutex> lock(mutexGate);
        fOpen = true;
    }
    condGate.notify_all();
    service.join();
    EXPECT_EQ(rec.Get(), (std::vector<std::string>{"running", "finished"}));
    Clock::time_point first, last;
    EXPECT_EQ(s.GetQueueInfo(first, last), 1u);
}

TEST(SchedulerTest, SeveralServiceThreadsRunEachTaskOnce)
{
    CScheduler s;
    CRecorder rec;
    for (int i = 0; i < 200; i++)
        s.ScheduleAfter(Record(rec, "t"), 0);
    boost::thread_group group;
    for (int i = 0; i < 4; i++)
        group.create_thread([&] { s.RunQueue(); });
    s.Stop(true);
    group.join_all();
    EXPECT_EQ(rec.Get().size(), 200u);
}

TEST(SchedulerTest, ThrowingTaskEndsTheLoopAndIsLost)
{
    CScheduler s;
    CRecorder rec;
    int nRuns = 0;
    s.ScheduleRepeating(
        [&] {
            ++nRuns;
            throw std::runtime_error("task failed");
        },
        1);
    s.FastForward(1);
    s.ScheduleAfter(Record(rec, "later"), 10);
    EXPECT_THROW(s.RunQueue(), std::runtime_error);
    EXPECT_EQ(nRuns, 1);
    // Not queued again; the other task is still there.
    Clock::time_point first, last;
    EXPECT_EQ(s.GetQueueInfo(first, last), 1u);
    // The count went back to 0, so the loop can run again and the destructor
    // does not abort.
    s.FastForward(10);
    s.Stop(true);
    s.RunQueue();
    EXPECT_EQ(rec.Get(), std::vector<std::string>{"later"});
}

TEST_F(DataDirTest, SchedulerThreadEndsByInterruption)
{
    WriteDebugLog("\n");
    size_t nStart = dataDir.ReadDebugLog().size();
    {
        CScheduler s;
        s.ScheduleAfter([] {}, 3600);
        boost::thread_group group;
        group.create_thread([&] { RunNamedThread("scheduler", [&] { s.RunQueue(); }); });
        // Wait until the thread logged its start, so the wait is interrupted.
        while (dataDir.ReadDebugLog().size() == nStart)
            boost::this_thread::yield();
        group.interrupt_all();
        group.join_all();
    }
    EXPECT_EQ(dataDir.ReadDebugLog().substr(nStart), "scheduler thread start\nscheduler thread interrupt\n");
}
