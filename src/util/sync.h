// The node's named recursive locks and the scoped guard through which every
// subsystem takes them, in a blocking and a try form.
#ifndef KLQ_SYNC_H
#define KLQ_SYNC_H

#include "util/check.h"

#include <atomic>
#include <mutex>
#include <thread>

// A recursive mutex: the thread holding it may lock it again and releases it
// after as many unlocks. It knows which thread holds it, so that code which
// relies on its caller's lock can check it (AssertLockHeld).
class CLockableSection : public std::recursive_mutex
{
public:
    void lock()
    {
        std::recursive_mutex::lock();
        NoteAcquired();
    }
    bool try_lock()
    {
        if (!std::recursive_mutex::try_lock()) return false;
        NoteAcquired();
        return true;
    }
    void unlock()
    {
        if (--nDepth == 0) owner.store(std::thread::id(), std::memory_order_relaxed);
        std::recursive_mutex::unlock();
    }

    bool HeldByCurrentThread() const { return owner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

private:
    // Written only by the holder; another thread may read a stale id, but
    // never its own.
    std::atomic<std::thread::id> owner{std::thread::id()};
    int nDepth = 0;

    void NoteAcquired()
    {
        if (nDepth++ == 0) owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
};

// Holds a CLockableSection for its scope. The lock name, file and line name
// the call site; they are accepted for diagnostics only.
class CSectionLock
{
public:
    CSectionLock(CLockableSection& cs, const char* pszName, const char* pszFile, int nLine, bool fTry = false);
    ~CSectionLock();

    CSectionLock(const CSectionLock&) = delete;
    CSectionLock& operator=(const CSectionLock&) = delete;

    // Whether this guard holds the lock; false only after a try on a lock
    // that another thread held.
    explicit operator bool() const { return fOwned; }

private:
    CLockableSection* pMutex;
    bool fOwned;
};

#define KLQ_SYNC_CONCAT2(a, b) a##b
#define KLQ_SYNC_CONCAT(a, b) KLQ_SYNC_CONCAT2(a, b)
#define KLQ_SYNC_GUARD_NAME KLQ_SYNC_CONCAT(sectionLock_, __COUNTER__)

// Takes cs for the rest of the enclosing block.
#define LOCK(cs) CSectionLock KLQ_SYNC_GUARD_NAME(cs, #cs, __FILE__, __LINE__)
// Takes cs1, then cs2, for the rest of the enclosing block.
#define LOCK2(cs1, cs2)                                                                                               \
    CSectionLock KLQ_SYNC_GUARD_NAME(cs1, #cs1, __FILE__, __LINE__);                                                  \
    CSectionLock KLQ_SYNC_GUARD_NAME(cs2, #cs2, __FILE__, __LINE__)
// Tries cs once without waiting; test the guard named name before the work.
#define TRY_LOCK(cs, name) CSectionLock name(cs, #cs, __FILE__, __LINE__, true)
// Aborts unless the calling thread holds cs: for code that relies on its
// caller's lock.
#define AssertLockHeld(cs) KLQ_CHECK((cs).HeldByCurrentThread())

#endif // KLQ_SYNC_H
