// The shutdown request flags and their signal handlers.
#include "util/shutdown.h"

#include "util/logging.h"

#include <gtest/gtest.h>

#include <csignal>

TEST(ShutdownTests, SignalsAndRequests)
{
    fShutdownRequested = false;
    fShutdownPrepared = false;
    fReopenDebugLog = false;

    std::signal(SIGHUP, OnHangupSignal);
    std::raise(SIGHUP);
    EXPECT_TRUE(fReopenDebugLog);
    EXPECT_FALSE(IsShutdownRequested());

    std::signal(SIGTERM, OnTerminateSignal);
    std::raise(SIGTERM);
    EXPECT_TRUE(IsShutdownRequested());
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);

    fShutdownRequested = false;
    RequestShutdown();
    EXPECT_TRUE(IsShutdownRequested());

    // Once the teardown has begun the request stays, whoever clears the flag.
    fShutdownRequested = false;
    fShutdownPrepared = true;
    EXPECT_TRUE(IsShutdownRequested());
    fShutdownPrepared = false;
    fReopenDebugLog = false;
}
