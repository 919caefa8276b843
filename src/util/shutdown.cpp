// Shutdown request flags and the POSIX signal handlers that set them.
#include "util/shutdown.h"

#include "util/logging.h"

std::atomic<bool> fShutdownRequested{false};
std::atomic<bool> fShutdownPrepared{false};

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

bool IsShutdownRequested()
{
    return fShutdownRequested || fShutdownPrepared;
}
