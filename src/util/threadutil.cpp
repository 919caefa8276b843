// Thread names and priorities.
#include "util/threadutil.h"

#include <sys/prctl.h>
#include <sys/resource.h>

void SetThreadName(const char* pszName)
{
    // PR_SET_NAME cuts the name to the kernel's 15 bytes; pthread_setname_np
    // would refuse a longer one instead.
    prctl(PR_SET_NAME, pszName, 0, 0, 0);
}

void SetThreadPriorityLevel(int nLevel)
{
    // On Linux, PRIO_PROCESS with who 0 applies to the calling thread only.
    setpriority(PRIO_PROCESS, 0, nLevel);
}
