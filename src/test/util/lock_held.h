// A lock held by another thread, for tests of code that must not wait for it.
#ifndef KLQ_TEST_UTIL_LOCK_HELD_H
#define KLQ_TEST_UTIL_LOCK_HELD_H

#include "util/sync.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// Holds a lock on another thread until the object ends, or at most for
// nMaxSeconds, so that a test whose code waits for the lock fails on time
// instead of hanging.
class LockHeldElsewhere
{
public:
    explicit LockHeldElsewhere(CLockableSection& cs, int nMaxSeconds = 10)
    {
        thread = std::thread([this, &cs, nMaxSeconds] {
            cs.lock();
            std::unique_lock<std::mutex> lock(mutex);
            fHeld = true;
            cond.notify_all();
            cond.wait_for(lock, std::chrono::seconds(nMaxSeconds), [this] { return fRelease; });
            cs.unlock();
        });
        std::unique_lock<std::mutex> lock(mutex);
        cond.wait(lock, [this] { return fHeld; });
    }
    ~LockHeldElsewhere()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            fRelease = true;
        }
        cond.notify_all();
        thread.join();
    }
    // Code that waits for the lock waits the whole hold, and code that only
    // tries it takes a small part of it however busy the machine: half the
    // hold tells the two apart.
    static int64_t HalfTheHoldMs(int nMaxSeconds = 10) { return nMaxSeconds * 1000 / 2; }

    LockHeldElsewhere(const LockHeldElsewhere&) = delete;
    LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;

private:
    std::mutex mutex;
    std::condition_variable cond;
    bool fHeld = false;
    bool fRelease = false;
    std::thread thread;
};

#endif // KLQ_TEST_UTIL_LOCK_HELD_H
