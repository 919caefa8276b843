// Test helpers for code that reports errors as stream failures.
#ifndef KLQ_TEST_UTIL_STREAM_FAILURE_H
#define KLQ_TEST_UTIL_STREAM_FAILURE_H

#include <ios>
#include <string>

// Runs f and returns the text of the std::ios_base::failure it throws, or ""
// when it throws none.
template <typename F>
std::string StreamFailureText(F f)
{
    try {
        f();
    } catch (const std::ios_base::failure& e) {
        return e.what();
    }
    return "";
}

inline bool StartsWith(const std::string& str, const std::string& prefix)
{
    return str.compare(0, prefix.size(), prefix) == 0;
}

#endif // KLQ_TEST_UTIL_STREAM_FAILURE_H
