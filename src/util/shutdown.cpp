// Shutdown request flags and the POSIX signal handlers that set them.
#include "util/shutdown.h"

#include "util/logging.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

// Signal handlers and ordinary callers raise atomic flags here, and IsShutdownRequested combines
// two of them into one answer for pollers. A handler sets its flag before it writes the pipe byte,
// so a reader woken by the byte already finds the flag set. NodeExitCode turns the error flag into
// the exit code.
std::atomic<bool> fShutdownRequested{false};
std::atomic<bool> fShutdownPrepared{false};
std::atomic<bool> fShutdownForError{false};

namespace {
std::atomic<int> nShutdownSignalPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the pipe's descriptor is read in signal handlers");

// Signal context: write(2) only, and errno as the interrupted code left it.
void NotifyShutdownSignalPipe(int nSignal)
{
    // Loaded once, so the test and the write use the same descriptor even if SetShutdownSignalPipe
    // changes it in between.
    const int fd = nShutdownSignalPipe.load();
    if (fd < 0) return;
    const int nSavedErrno = errno;
    const unsigned char nByte = static_cast<unsigned char>(nSignal);
    if (write(fd, &nByte, 1) < 0) {
        // Full or closed: the flag is set all the same.
    }
    errno = nSavedErrno;
}
} // namespace

void OnTerminateSignal(int nSignal)
{
    fShutdownRequested = true;
    NotifyShutdownSignalPipe(nSignal);
}

void OnHangupSignal(int nSignal)
{
    fReopenDebugLog = true;
    NotifyShutdownSignalPipe(nSignal);
}

void InstallShutdownSignalHandlers()
{
    struct sigaction saTerm = {};
    // The zeroed flags leave out SA_RESTART, so a blocking system call that the signal interrupts
    // can fail with EINTR.
    saTerm.sa_handler = OnTerminateSignal;
    sigemptyset(&saTerm.sa_mask);
    sigaction(SIGTERM, &saTerm, nullptr);
    sigaction(SIGINT, &saTerm, nullptr);
    struct sigaction saHup = {};
    saHup.sa_handler = OnHangupSignal;
    sigemptyset(&saHup.sa_mask);
    sigaction(SIGHUP, &saHup, nullptr);
}

void SetShutdownSignalPipe(int fd)
{
    nShutdownSignalPipe = fd;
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
    // Cleared before the error, so that this call never shows a poller the request without its
    // reason.
    fShutdownRequested = false;
    fShutdownForError = false;
}

int NodeExitCode(bool fStarted)
{
    // A started node with the error flag set gives true && false, hence EXIT_FAILURE.
    return fStarted && !fShutdownForError ? EXIT_SUCCESS : EXIT_FAILURE;
}

static void SetShutdownSignalsMask(int nHow)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    // Adds or removes just these three; the thread's other blocked signals stay as they were.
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
