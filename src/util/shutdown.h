// The cooperative shutdown request: flags that signals, RPC "stop", fatal
// errors and the GUI raise, and that the owner of the node's threads polls.
#ifndef KLQ_SHUTDOWN_H
#define KLQ_SHUTDOWN_H

#include <atomic>

// Lock-free atomics: written from signal handlers and read by any thread.
extern std::atomic<bool> fShutdownRequested;
// Set when the ordered teardown has begun; makes the request permanent.
extern std::atomic<bool> fShutdownPrepared;
// Set with a request made because the node failed (a fatal error): such a
// node ends with a failure whatever else asked it to stop.
extern std::atomic<bool> fShutdownForError;

static_assert(std::atomic<bool>::is_always_lock_free, "shutdown flags must be safe in signal handlers");

// Signal handlers: SIGTERM/SIGINT request the shutdown, SIGHUP reopens the log.
// Each also writes the signal's number, as one byte, to the descriptor given
// to SetShutdownSignalPipe.
void OnTerminateSignal(int nSignal);
void OnHangupSignal(int nSignal);
// Installs the two handlers for SIGTERM, SIGINT and SIGHUP.
void InstallShutdownSignalHandlers();
// The write end of a non-blocking pipe for a front end that waits in a loop
// of its own and must wake for the signals; -1 (the start value) for none.
// A byte that a full pipe refuses is lost, the flag it stands for is not.
void SetShutdownSignalPipe(int fd);

// The node was asked to stop: RPC "stop", the GUI's quit, the end of a block
// import with -stopafterblockimport.
void RequestShutdown();
// The node stops because it failed: a fatal node error.
void RequestShutdownForError();
bool IsShutdownRequested();
// Withdraws a request and its error, for a start-up that goes on after the
// user chose to rebuild the block database.
void ClearShutdownRequest();

// The exit code of a node program whose start-up returned fStarted: 0
// exactly when it started and was not stopped for an error, 1 when its
// start failed or was cut short, or when it stopped for an error.
int NodeExitCode(bool fStarted);

// Blocks (or unblocks) SIGTERM, SIGINT and SIGHUP in the calling thread;
// threads it starts afterwards inherit the mask. The headless node blocks
// them before it starts any thread and unblocks them in the one thread that
// waits for the request, so that the kernel hands them to that thread alone:
// a worker is never interrupted in a system call, and a signal never lands
// on a thread that is ending.
void BlockShutdownSignals();
void UnblockShutdownSignals();

#endif // KLQ_SHUTDOWN_H
