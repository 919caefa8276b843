// Checks of programming preconditions that stay active in every build type:
// release builds define NDEBUG, which would drop a plain assert().
#ifndef KLQ_CHECK_H
#define KLQ_CHECK_H

// Prints "<file>:<line>: <function>: Assertion `<text>' failed." to standard
// error and aborts the process.
[[noreturn]] void CheckFailed(const char* pszText, const char* pszFile, int nLine, const char* pszFunction);

// Aborts with the condition's own text when it does not hold.
#define KLQ_CHECK(cond) ((cond) ? (void)0 : CheckFailed(#cond, __FILE__, __LINE__, __func__))

// Aborts with the given text; for branches that must never be reached.
#define KLQ_CHECK_FAIL(text) CheckFailed(text, __FILE__, __LINE__, __func__)

#endif // KLQ_CHECK_H
