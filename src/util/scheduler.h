// CScheduler: runs small tasks at given wall-clock times on one or more
// service threads.
#ifndef KLQ_SCHEDULER_H
#define KLQ_SCHEDULER_H

#include <boost/chrono/system_clocks.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

class CScheduler
{
public:
    typedef std::function<void()> TaskFunction;
    typedef boost::chrono::system_clock::time_point TimePoint;

    CScheduler();
    // No thread may be inside RunQueue any more; queued tasks are dropped.
    ~CScheduler();

    CScheduler(const CScheduler&) = delete;
    CScheduler& operator=(const CScheduler&) = delete;

    // Queues the task for the time and wakes one service thread. Tasks with
    // equal times run in the order queued.
    void ScheduleAt(TaskFunction f, TimePoint t);
    // Queues the task for now plus the seconds.
    void ScheduleAfter(TaskFunction f, int64_t nSeconds);
    // Runs the task every nSeconds, measured from the end of one run to the
    // start of the next. A run that throws ends the repetition.
    void ScheduleRepeating(TaskFunction f, int64_t nSeconds);

    // Body of a service thread: runs due tasks until Stop, or until an
    // exception (a task's, or the thread's interruption) leaves it. The waits
    // are interruption points.
    void RunQueue();

    // With fDrain the service threads leave once the queue is empty,
    // otherwise as soon as the task they run (if any) ends.
    void Stop(bool fDrain);

    // Number of queued tasks; when there is one, also the earliest and the
    // latest time.
    size_t GetQueueInfo(TimePoint& first, TimePoint& last) const;

    // For tests: moves every queued task nSeconds earlier, as if the clock had
    // jumped forward, and wakes the service threads.
    void FastForward(int64_t nSeconds);

private:
    std::multimap<TimePoint, TaskFunction> mapTasksByTime;
    mutable boost::mutex mutexQueue;
    boost::condition_variable condNewTask;
    int nThreadsServicingQueue;
    bool fStopNow;
    bool fStopWhenEmpty;

    // Under mutexQueue.
    bool ShouldStop() const { return fStopNow || (fStopWhenEmpty && mapTasksByTime.empty()); }
};

#endif // KLQ_SCHEDULER_H
