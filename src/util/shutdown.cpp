// Shutdown request flags and the POSIX signal handlers that set them.
#include "util/shutdown.h"

#include "util/logging.h"

#include <pthread.h>
#include <signal.h>

#include <cstdlib>

std::atomic<bool> fShutdownRequested{false};
std::atomic<bool> fShutdownPrepared{false};
std::atomic<bool> fShutdownForError{false};

void OnTerminateSignal(int)
{
    fShutdownRequested = true;
}

void OnHangupSignal(int)
{
    fReopenDebugLog = true;
}

void RequestShutdown()
{
    fShutdownRequested = true;
}

void RequestShutdownForError()
{
    // The error first: whoever sees the request sees why.
    fShutdownForError = true;
    fShutdownRequested = true;
}

bool IsShutdownRequested()
{
    return fShutdownRequested || fShutdownPrepared;
}

void ClearShutdownRequest()
{
    fShutdownRequested = false;
    fShutdownForError = false;
}

int NodeExitCode(bool fStarted)
{
    return fStarted && !fShutdownForError ? EXIT_SUCCESS : EXIT_FAILURE;
}

static void SetShutdownSignalsMask(int nHow)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(nHow, &set, nullptr);
}

void BlockShutdownSignals()
{
    SetShutdownSignalsMask(SIG_BLOCK);
}

void UnblockShutdownSignals()
{
    SetShutdownSignalsMask(SIG_UNBLOCK);
}
