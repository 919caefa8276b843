// A queue of independent checks that worker threads and one master work off
// together, and the master's handle for one job. Block connection uses it to
// verify the scripts of a block in parallel.
#ifndef KLQ_CHECKQUEUE_H
#define KLQ_CHECKQUEUE_H

#include "util/check.h"

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/locks.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <thread>
#include <vector>

template <typename T>
class CCheckQueueControl;

// T is a check: default-constructible, with swap(T&) and bool operator()().
template <typename T>
class CCheckQueue
{
private:
    boost::mutex mutex;
    boost::condition_variable condWorker;
    boost::condition_variable condMaster;
    // Checks not yet taken; threads take them from the back.
    std::vector<T> queue;
    // Threads waiting for work on a condition.
    int nIdle;
    // Threads polling for work outside the lock before they wait (taking
    // part, not idle): a check added then is taken without a wake-up.
    int nSpinning;
    // The master waits on its condition for the job's last checks.
    bool fMasterWaiting;
    // Copies of queue.size() and nTodo, written under the lock, that
    // polling threads read without it.
    std::atomic<size_t> nQueuedSeen;
    std::atomic<unsigned int> nTodoSeen;
    // Threads taking part: the workers and the master while it runs.
    int nTotal;
    // No check of the current job has failed.
    bool fAllOk;
    // Checks of the current job that are queued or running.
    unsigned int nTodo;
    // Lets workers return once the queue is drained.
    bool fQuit;
    // The largest batch one thread takes at a time.
    unsigned int nBatchSize;

    // How long a thread that ran out of checks polls before it waits: a
    // block's checks reach the queue in groups, and blocks follow one
    // another, faster than a sleeping thread wakes.
    static constexpr std::chrono::microseconds SPIN_TIME{1000};

    static void CpuRelax()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    // Polls until ready() (true) or the spin time is over (false); yields
    // the processor now and then so that a busy machine's other threads run.
    template <typename Ready>
    static bool SpinUntil(Ready ready)
    {
        const auto timeEnd = std::chrono::steady_clock::now() + SPIN_TIME;
        for (unsigned int n = 1; !ready(); n++) {
            if (n % 64 != 0) {
                CpuRelax();
                continue;
            }
            if (std::chrono::steady_clock::now() >= timeEnd) return false;
            std::this_thread::yield();
        }
        return true;
    }

    // More checks wait than polling threads will take: a waiting worker is
    // worth the wake-up.
    bool WakeNeeded() const { return nIdle > 0 && queue.size() > static_cast<size_t>(nSpinning); }

    // A check that throws counts as failed, so that no exception leaves a
    // worker thread.
    static bool RunCheck(T& check)
    {
        try {
            return check();
        } catch (const std::exception&) {
            return false;
        }
    }

public:
    explicit CCheckQueue(unsigned int nBatchSizeIn)
        : nIdle(0), nSpinning(0), fMasterWaiting(false), nQueuedSeen(0), nTodoSeen(0), nTotal(0), fAllOk(true),
          nTodo(0), fQuit(false), nBatchSize(nBatchSizeIn)
    {
    }

    CCheckQueue(const CCheckQueue&) = delete;
    CCheckQueue& operator=(const CCheckQueue&) = delete;

    // The batch one thread takes: shrinks as the queue drains, counting idle
    // threads as helpers, and is never below one.
    static unsigned int BatchSize(size_t nQueued, int nIdleIn, int nTotalIn, unsigned int nBatchSizeIn)
    {
        const size_t nShare = nQueued / static_cast<size_t>(nIdleIn + nTotalIn + 1);
        return std::max(1u, static_cast<unsigned int>(std::min<size_t>(nBatchSizeIn, nShare)));
    }

    // Works off checks until the job is done (master, returning whether all
    // of them passed) or forever (worker; it ends by thread interruption,
    // which the waits honour).
    bool Loop(bool fMaster)
    {
        boost::condition_variable& cond = fMaster ? condMaster : condWorker;
        std::vector<T> vChecks;
        vChecks.reserve(nBatchSize);
        unsigned int nNow = 0;
        bool fOk = true;
        bool fWakeNext = false;
        bool fSpin = true;
        while (true) {
            {
                boost::unique_lock<boost::mutex> lock(mutex);
                if (nNow > 0) {
                    fAllOk = fAllOk && fOk;
                    nTodo -= nNow;
                    nTodoSeen.store(nTodo, std::memory_order_release);
                    if (nTodo == 0 && fMasterWaiting) condMaster.notify_one();
                } else {
                    nTotal++;
                }
                while (queue.empty()) {
                    if ((fMaster || fQuit) && nTodo == 0) {
                        nTotal--;
                        const bool fRet = fAllOk;
                        if (fMaster) fAllOk = true;
                        return fRet;
                    }
                    // A thread that saw work but lost it to another polls
                    // again; one whose poll ran out of time waits.
                    if (fSpin) {
                        nSpinning++;
                        lock.unlock();
                        fSpin = SpinUntil([this, fMaster] {
                            return nQueuedSeen.load(std::memory_order_acquire) > 0 ||
                                   (fMaster && nTodoSeen.load(std::memory_order_acquire) == 0);
                        });
                        lock.lock();
                        nSpinning--;
                        continue;
                    }
                    nIdle++;
                    if (fMaster) fMasterWaiting = true;
                    cond.wait(lock);
                    if (fMaster) fMasterWaiting = false;
                    nIdle--;
                    fSpin = true;
                }
                fSpin = true;
                nNow = BatchSize(queue.size(), nIdle, nTotal, nBatchSize);
                vChecks.resize(nNow);
                for (unsigned int i = 0; i < nNow; i++) {
                    vChecks[i].swap(queue.back());
                    queue.pop_back();
                }
                nQueuedSeen.store(queue.size(), std::memory_order_release);
                // A job that has already failed only drains its checks.
                fOk = fAllOk;
                fWakeNext = WakeNeeded();
            }
            // Work is left: the next waiting worker is woken by this one, so
            // the thread that adds checks pays for one wake-up only.
            if (fWakeNext) condWorker.notify_one();
            for (T& check : vChecks)
                if (fOk) fOk = RunCheck(check);
            vChecks.clear();
        }
    }

    // Moves the checks into the queue (leaving default elements behind) and
    // wakes one waiting worker; each worker that takes checks and leaves some
    // behind wakes the next, as many as the checks keep busy.
    void Add(std::vector<T>& vChecks)
    {
        if (vChecks.empty()) return;
        bool fWake = false;
        {
            boost::unique_lock<boost::mutex> lock(mutex);
            for (T& check : vChecks) {
                queue.emplace_back();
                check.swap(queue.back());
            }
            nTodo += static_cast<unsigned int>(vChecks.size());
            nQueuedSeen.store(queue.size(), std::memory_order_release);
            nTodoSeen.store(nTodo, std::memory_order_release);
            fWake = WakeNeeded();
        }
        if (fWake) condWorker.notify_one();
    }

    // Between jobs: every taking part thread waits, nothing is pending and
    // no failure is left over.
    bool IsIdle()
    {
        boost::unique_lock<boost::mutex> lock(mutex);
        return nIdle + nSpinning == nTotal && nTodo == 0 && fAllOk;
    }
};

// The master's handle for one job. Without a queue every operation is a
// no-op and the job succeeds. An abandoned job is drained when the handle
// ends, so that the queue is idle for the next one.
template <typename T>
class CCheckQueueControl
{
private:
    CCheckQueue<T>* pqueue;
    bool fDone;

public:
    explicit CCheckQueueControl(CCheckQueue<T>* pqueueIn) : pqueue(pqueueIn), fDone(false)
    {
        if (pqueue != nullptr) {
            const bool isIdle = pqueue->IsIdle();
            KLQ_CHECK(isIdle);
        }
    }

    CCheckQueueControl(const CCheckQueueControl&) = delete;
    CCheckQueueControl& operator=(const CCheckQueueControl&) = delete;

    bool Wait()
    {
        if (pqueue == nullptr) return true;
        const bool fRet = pqueue->Loop(true);
        fDone = true;
        return fRet;
    }

    void Add(std::vector<T>& vChecks)
    {
        if (pqueue != nullptr) pqueue->Add(vChecks);
    }

    ~CCheckQueueControl()
    {
        // An interruption may not leave a destructor.
        boost::this_thread::disable_interruption noInterruption;
        if (!fDone) Wait();
    }
};

#endif // KLQ_CHECKQUEUE_H
