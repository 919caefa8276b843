// Tests of the check queue: every check runs exactly once with any number of
// workers, a failure fails the job and stops the remaining work, the batch
// size rule, and the control handle's drain on an abandoned job.
#include "chain/checkqueue.h"

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <utility>
#include <vector>

namespace {

// A check that bumps a shared counter on each run and returns a preset result. The counter is
// atomic because several workers may run checks at once, and it must outlive every check that
// points to it.
struct CountingCheck {
    std::atomic<int>* pnRuns = nullptr;
    bool fResult = true;

    CountingCheck() = default;
    CountingCheck(std::atomic<int>* pnRunsIn, bool fResultIn) : pnRuns(pnRunsIn), fResult(fResultIn) {}

    bool operator()()
    {
        // A default-constructed check has a null pointer, so it runs uncounted and succeeds.
        if (pnRuns) ++*pnRuns;
        return fResult;
    }
    void swap(CountingCheck& other)
    {
        std::swap(pnRuns, other.pnRuns);
        std::swap(fResult, other.fResult);
    }
};

struct ThrowingCheck {
    bool fThrow = false;
    bool operator()()
    {
        if (fThrow) throw std::runtime_error("check broke");
        return true;
    }
    void swap(ThrowingCheck& other) { std::swap(fThrow, other.fThrow); }
};

typedef CCheckQueue<CountingCheck> CountingQueue;

// A queue with its worker threads, interrupted and joined at the end.
class QueueWithWorkers
{
public:
    CountingQueue queue{128};

    explicit QueueWithWorkers(int nWorkers)
    {
        // Workers pass false to Loop; the tests that drive the queue from their own thread pass
        // true.
        for (int i = 0; i < nWorkers; i++)
            threads.create_thread([this] { queue.Loop(false); });
    }
    ~QueueWithWorkers()
    {
        // The interrupt must come before the join, since the workers stay in Loop until
        // interrupted. Both happen in the destructor body, while the queue they use still exists.
        threads.interrupt_all();
        threads.join_all();
    }

private:
    boost::thread_group threads;
};

// Builds nCount checks that all count into nRuns; the one at index nFailAt returns false. The
// default SIZE_MAX is never reached by i, so every check succeeds.
std::vector<CountingCheck> MakeChecks(std::atomic<int>& nRuns, size_t nCount, size_t nFailAt = SIZE_MAX)
{
    std::vector<CountingCheck> v;
    for (size_t i = 0; i < nCount; i++)
        v.emplace_back(&nRuns, i != nFailAt);
    return v;
}

} // namespace

TEST(CheckQueueTest, EveryCheckRunsOnceWithAnyWorkerCount)
{
    for (int nWorkers : {0, 1, 3, 8}) {
        QueueWithWorkers q(nWorkers);
        for (size_t nChecks : {0, 1, 2, 127, 1000, 5003}) {
            // Declared before the control so that it is destroyed after it: checks still queued
            // when the control drains the job write to this counter.
            std::atomic<int> nRuns{0};
            CCheckQueueControl<CountingCheck> control(&q.queue);
            // Several Add calls per job, as a block adds one per transaction.
            size_t nAdded = 0;
            while (nAdded < nChecks) {
                // Part sizes vary with the running total and are clamped to what is left. For 1000
                // checks they are 1, 2, 4 and so on up to 256 (511 added), then 212, 124 and
                // finally 153 instead of 248.
                const size_t nPart = std::min<size_t>(nChecks - nAdded, 1 + nAdded % 300);
                std::vector<CountingCheck> v = MakeChecks(nRuns, nPart);
                control.Add(v);
                for (const CountingCheck& c : v)
                    EXPECT_EQ(c.pnRuns, nullptr); // moved out
                nAdded += nPart;
            }
            EXPECT_TRUE(control.Wait()) << nWorkers << " workers, " << nChecks << " checks";
            EXPECT_EQ(nRuns.load(), static_cast<int>(nChecks)) << nWorkers << " workers";
            EXPECT_TRUE(q.queue.IsIdle());
        }
    }
}

TEST(CheckQueueTest, FailureFailsTheJobAndTheNextJobStartsClean)
{
    for (int nWorkers : {0, 4}) {
        QueueWithWorkers q(nWorkers);
        std::atomic<int> nRuns{0};
        {
            CCheckQueueControl<CountingCheck> control(&q.queue);
            std::vector<CountingCheck> v = MakeChecks(nRuns, 2000, 1234);
            control.Add(v);
            EXPECT_FALSE(control.Wait());
        }
        // The run count is not tested here, as it depends on how far the workers got before the
        // failure was seen. The queue must be idle, though, or the next control would assert.
        EXPECT_TRUE(q.queue.IsIdle());
        CCheckQueueControl<CountingCheck> control(&q.queue);
        std::vector<CountingCheck> v = MakeChecks(nRuns, 50);
        control.Add(v);
        EXPECT_TRUE(control.Wait());
    }
}

TEST(CheckQueueTest, MasterAloneStopsAtTheFirstFailure)
{
    // Without workers the master takes batches from the back of the queue:
    // the last check added runs first and fails, so nothing else runs.
    CountingQueue queue(128);
    std::atomic<int> nRuns{0};
    CCheckQueueControl<CountingCheck> control(&queue);
    std::vector<CountingCheck> v = MakeChecks(nRuns, 1000, 999);
    control.Add(v);
    EXPECT_FALSE(control.Wait());
    // One run out of 1000 means that the checks fetched in the same batch as the failing one are
    // skipped too.
    EXPECT_EQ(nRuns.load(), 1);
    EXPECT_TRUE(queue.IsIdle());
}

TEST(CheckQueueTest, ThrowingCheckCountsAsFailure)
{
    CCheckQueue<ThrowingCheck> queue(16);
    CCheckQueueControl<ThrowingCheck> control(&queue);
    std::vector<ThrowingCheck> v(10);
    v[3].fThrow = true;
    control.Add(v);
    // With no workers the throw happens on this thread inside Wait, which must turn it into a
    // false result rather than let it escape.
    EXPECT_FALSE(control.Wait());
}

TEST(CheckQueueTest, BatchSizeShrinksAsTheQueueDrains)
{
    struct Case {
        size_t nQueued;
        int nIdle, nTotal;
        unsigned int nExpected;
    };
    // The expected size is nQueued / (nTotal + nIdle + 1), kept between 1 and the maximum of 128.
    // For example, 200 / (1 + 0 + 1) = 100, while 600 / 2 = 300 is capped.
    const Case cases[] = {
        {1000, 2, 3, 128}, // 1000 / 6 = 166, capped at 128
        {10, 0, 3, 2},     // 10 / 4
        {2, 0, 3, 1},      // 2 / 4 = 0, raised to 1
        {600, 0, 1, 128},
        {200, 0, 1, 100}, // master alone: half the queue
        {1, 0, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountingQueue::BatchSize(c.nQueued, c.nIdle, c.nTotal, 128), c.nExpected) << c.nQueued;
}

TEST(CheckQueueTest, ControlWithoutQueueAndIdleLoop)
{
    CCheckQueueControl<CountingCheck> none(nullptr);
    std::atomic<int> nRuns{0};
    // The first check would fail if run, so a true Wait and a zero count both show that a control
    // without a queue runs nothing.
    std::vector<CountingCheck> v = MakeChecks(nRuns, 3, 0);
    none.Add(v);
    EXPECT_TRUE(none.Wait());
    EXPECT_EQ(nRuns.load(), 0);

    CountingQueue queue(128);
    // As master on an empty queue, Loop returns true at once instead of waiting for work.
    EXPECT_TRUE(queue.Loop(true));
    EXPECT_TRUE(queue.IsIdle());
}

TEST(CheckQueueTest, AbandonedJobIsDrainedByTheControl)
{
    QueueWithWorkers q(2);
    std::atomic<int> nRuns{0};
    {
        CCheckQueueControl<CountingCheck> control(&q.queue);
        std::vector<CountingCheck> v = MakeChecks(nRuns, 500);
        control.Add(v);
        // No Wait: an early return of the caller.
    }
    // Reading the exact count right after the scope closes relies on the control's destructor
    // blocking until all 500 checks are done.
    EXPECT_EQ(nRuns.load(), 500);
    EXPECT_TRUE(q.queue.IsIdle());
    CCheckQueueControl<CountingCheck> next(&q.queue);
    EXPECT_TRUE(next.Wait());
}

TEST(CheckQueueDeathTest, BusyQueueIsAProgrammingError)
{
    CountingQueue queue(128);
    std::atomic<int> nRuns{0};
    std::vector<CountingCheck> v = MakeChecks(nRuns, 5);
    // Added directly, without a control, so the checks stay queued and the queue is not idle.
    queue.Add(v);
    EXPECT_DEATH({ CCheckQueueControl<CountingCheck> control(&queue); }, "isIdle");
    // The death statement runs in a child process, so the five checks are still queued here and
    // are run now.
    EXPECT_TRUE(queue.Loop(true));
}
