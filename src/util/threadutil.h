// The wrapper every long-lived thread body runs in, and the calls that name a
// thread and set its priority.
#ifndef KLQ_THREADUTIL_H
#define KLQ_THREADUTIL_H

#include "util/logging.h"

#include <boost/thread/exceptions.hpp>

#include <exception>
#include <string>

// Sets the calling thread's name as the system shows it; the kernel keeps
// the first 15 bytes.
void SetThreadName(const char* pszName);

// Sets the calling thread's niceness: 20 lowest, 2 below normal, 0 normal.
void SetThreadPriorityLevel(int nLevel);

// Runs func as a thread's main function: names the thread "klqcoin-<name>",
// logs "<name> thread start" and "<name> thread exit". An interruption is
// logged as "<name> thread interrupt" and passed on so that the thread
// library ends the thread quietly. Any other exception is reported with
// ReportException (log, standard error, node warning) and ends the thread
// there: letting it out of the thread would terminate the process.
// func is any callable without arguments: a function, a stored function
// object (an empty one fails like a throwing body), or a lambda.
template <typename Callable>
void RunNamedThread(const char* pszName, Callable func)
{
    std::string strThreadName = FormatString("klqcoin-%s", pszName);
    SetThreadName(strThreadName.c_str());
    try {
        LogFormatted("%s thread start\n", pszName);
        func();
        LogFormatted("%s thread exit\n", pszName);
    } catch (const boost::thread_interrupted&) {
        LogFormatted("%s thread interrupt\n", pszName);
        throw;
    } catch (const std::exception& e) {
        ReportException(&e, pszName);
    } catch (...) {
        ReportException(nullptr, pszName);
    }
}

#endif // KLQ_THREADUTIL_H
