// Failure path of the always-on precondition checks.
#include "util/check.h"

#include <cstdio>
#include <cstdlib>

void CheckFailed(const char* pszText, const char* pszFile, int nLine, const char* pszFunction)
{
    std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", pszFile, nLine, pszFunction, pszText);
    std::fflush(stderr);
    std::abort();
}
