// The self-pipe between the node's signal handlers and the GUI thread.
#include "qt/signalwatcher.h"

#include "util/logging.h"
#include "util/shutdown.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

SignalWatcher::SignalWatcher(QObject* parent) : QObject(parent)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        LogFormatted("SignalWatcher: no pipe for the signals: %s\n", std::strerror(errno));
        return;
    }
    fdRead = fds[0];
    fdWrite = fds[1];
    notifier = new QSocketNotifier(fdRead, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &SignalWatcher::readSignals);
    SetShutdownSignalPipe(fdWrite);
}

SignalWatcher::~SignalWatcher()
{
    if (fdWrite >= 0) SetShutdownSignalPipe(-1);
}

void SignalWatcher::readSignals()
{
    unsigned char buffer[64];
    for (;;) {
        const ssize_t nRead = read(fdRead, buffer, sizeof(buffer));
        if (nRead < 0 && errno == EINTR) continue;
        if (nRead <= 0) return; // drained (EAGAIN); the write end is never closed
        for (ssize_t i = 0; i < nRead; i++)
            Q_EMIT received(buffer[i]);
    }
}
