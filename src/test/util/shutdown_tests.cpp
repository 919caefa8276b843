// The shutdown request flags and their signal handlers.
#include "util/shutdown.h"

#include "util/logging.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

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

// The exit code says why the node stopped: 0 exactly for a node that started
// and was asked to stop, whoever asked and in whatever order.
TEST(ShutdownTests, ExitCodeSaysWhyTheNodeStopped)
{
    struct Case {
        const char* name;
        bool fStarted;
        bool fAsked;  // RequestShutdown or a signal
        bool fFailed; // RequestShutdownForError
        bool fAskedAfterError;
        int nExitCode;
    };
    const Case cases[] = {
        {"asked to stop", true, true, false, false, EXIT_SUCCESS},
        {"not asked at all", true, false, false, false, EXIT_SUCCESS},
        {"start failed or cut short", false, true, false, false, EXIT_FAILURE},
        {"start failed, not asked", false, false, false, false, EXIT_FAILURE},
        {"stopped for an error", true, false, true, false, EXIT_FAILURE},
        {"asked, then an error", true, true, true, false, EXIT_FAILURE},
        {"an error, then asked", true, false, true, true, EXIT_FAILURE},
        {"an error during the start", false, false, true, false, EXIT_FAILURE},
    };
    std::signal(SIGTERM, OnTerminateSignal);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearShutdownRequest();
        EXPECT_EQ(NodeExitCode(true), EXIT_SUCCESS);
        if (c.fAsked) std::raise(SIGTERM);
        if (c.fFailed) RequestShutdownForError();
        if (c.fAskedAfterError) {
            RequestShutdown();
            std::raise(SIGTERM);
        }
        EXPECT_EQ(IsShutdownRequested(), c.fAsked || c.fFailed);
        EXPECT_EQ(NodeExitCode(c.fStarted), c.nExitCode);
    }
    std::signal(SIGTERM, SIG_DFL);

    // A start-up that goes on after a rebuild withdraws the error with the
    // request.
    RequestShutdownForError();
    ClearShutdownRequest();
    EXPECT_FALSE(IsShutdownRequested());
    EXPECT_EQ(NodeExitCode(true), EXIT_SUCCESS);
}
