// A test fixture that reads back what code wrote to the debug log, with every
// log category switched on where asked (a thread reads the categories once,
// so such code runs in a fresh thread).
#ifndef KLQ_TEST_UTIL_LOG_CAPTURE_H
#define KLQ_TEST_UTIL_LOG_CAPTURE_H

#include "test/util/datadir_setup.h"
#include "util/logging.h"
#include "util/util.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

class LogCaptureTest : public DataDirTest
{
protected:
    void SetUp() override
    {
        fLogTimestamps = false;
        fDebug = false;
        WriteDebugLog("\n");
        nStart = dataDir.ReadDebugLog().size();
    }
    void TearDown() override
    {
        fDebug = false;
        mapMultiOptions.erase("-debug");
    }

    // What was logged since the test started (or since the last Mark).
    std::string Logged() const { return dataDir.ReadDebugLog().substr(nStart); }
    void Mark() { nStart = dataDir.ReadDebugLog().size(); }

    // Runs f in a new thread with every category enabled.
    template <typename F> void RunWithAllCategories(F f)
    {
        fDebug = true;
        mapMultiOptions["-debug"] = {""};
        std::thread thread(f);
        thread.join();
        fDebug = false;
    }

    size_t nStart = 0;
};

#endif // KLQ_TEST_UTIL_LOG_CAPTURE_H
