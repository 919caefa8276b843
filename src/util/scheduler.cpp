// The scheduler's queue and service loop.
#include "util/scheduler.h"

#include "util/check.h"

#include <utility>

CScheduler::CScheduler() : nThreadsServicingQueue(0), fStopNow(false), fStopWhenEmpty(false) {}

CScheduler::~CScheduler()
{
    boost::unique_lock<boost::mutex> lock(mutexQueue);
    KLQ_CHECK(nThreadsServicingQueue == 0);
}

void CScheduler::RunQueue()
{
    boost::unique_lock<boost::mutex> lock(mutexQueue);
    ++nThreadsServicingQueue;
    try {
        while (!ShouldStop()) {
            while (!ShouldStop() && mapTasksByTime.empty())
                condNewTask.wait(lock);
            // Wait for the earliest task; a new task, a stop or a clock change
            // may change which one that is, so look again after each wake-up.
            while (!ShouldStop() && !mapTasksByTime.empty()) {
                TimePoint timeFirst = mapTasksByTime.begin()->first;
                if (boost::chrono::system_clock::now() >= timeFirst) break;
                condNewTask.wait_until(lock, timeFirst);
            }
            // Another service thread may have taken the task meanwhile.
            if (ShouldStop() || mapTasksByTime.empty()) continue;

            TaskFunction f = std::move(mapTasksByTime.begin()->second);
            mapTasksByTime.erase(mapTasksByTime.begin());
            // Unlocked while the task runs, so that it may queue tasks.
            lock.unlock();
            f();
            lock.lock();
        }
    } catch (...) {
        if (!lock.owns_lock()) lock.lock();
        --nThreadsServicingQueue;
        throw;
    }
    --nThreadsServicingQueue;
    // Let another service thread re-check the stop condition.
    condNewTask.notify_one();
}

void CScheduler::ScheduleAt(TaskFunction f, TimePoint t)
{
    {
        boost::unique_lock<boost::mutex> lock(mutexQueue);
        // A multimap inserts after the elements with an equal key.
        mapTasksByTime.insert(std::make_pair(t, std::move(f)));
    }
    condNewTask.notify_one();
}

void CScheduler::ScheduleAfter(TaskFunction f, int64_t nSeconds)
{
    ScheduleAt(std::move(f), boost::chrono::system_clock::now() + boost::chrono::seconds(nSeconds));
}

namespace {
void RunRepeatingTask(CScheduler* s, const CScheduler::TaskFunction& f, int64_t nSeconds)
{
    f();
    s->ScheduleAfter([s, f, nSeconds] { RunRepeatingTask(s, f, nSeconds); }, nSeconds);
}
} // namespace

void CScheduler::ScheduleRepeating(TaskFunction f, int64_t nSeconds)
{
    ScheduleAfter([this, f, nSeconds] { RunRepeatingTask(this, f, nSeconds); }, nSeconds);
}

void CScheduler::Stop(bool fDrain)
{
    {
        boost::unique_lock<boost::mutex> lock(mutexQueue);
        if (fDrain)
            fStopWhenEmpty = true;
        else
            fStopNow = true;
    }
    condNewTask.notify_all();
}

size_t CScheduler::GetQueueInfo(TimePoint& first, TimePoint& last) const
{
    boost::unique_lock<boost::mutex> lock(mutexQueue);
    size_t nResult = mapTasksByTime.size();
    if (!mapTasksByTime.empty()) {
        first = mapTasksByTime.begin()->first;
        last = mapTasksByTime.rbegin()->first;
    }
    return nResult;
}

void CScheduler::FastForward(int64_t nSeconds)
{
    {
        boost::unique_lock<boost::mutex> lock(mutexQueue);
        std::multimap<TimePoint, TaskFunction> mapShifted;
        // Shifting every key by the same amount keeps the order, ties included.
        for (auto& entry : mapTasksByTime)
            mapShifted.emplace_hint(mapShifted.end(), entry.first - boost::chrono::seconds(nSeconds),
                                    std::move(entry.second));
        mapTasksByTime.swap(mapShifted);
    }
    condNewTask.notify_all();
}
