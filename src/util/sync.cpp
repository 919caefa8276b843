// The scoped lock guard.
#include "util/sync.h"

#include "util/check.h"

#include <system_error>

CSectionLock::CSectionLock(CLockableSection& cs, const char* pszName, const char* pszFile, int nLine, bool fTry)
    : pMutex(&cs), fOwned(false)
{
    // A mutex error (other than a busy lock on a try) is a programming error.
    try {
        if (fTry) {
            fOwned = pMutex->try_lock();
        } else {
            pMutex->lock();
            fOwned = true;
        }
    } catch (const std::system_error&) {
        KLQ_CHECK_FAIL("lock of a CLockableSection failed");
    }
}

CSectionLock::~CSectionLock()
{
    if (fOwned) pMutex->unlock();
}
