// Brings the node's termination and hang-up signals into the GUI thread:
// their handlers may only write to a pipe, whose read end this watches in
// whatever event loop the GUI thread runs at the time (the program's own, a
// message box's, the wait for the last boxes at the end).
#ifndef KLQ_QT_SIGNALWATCHER_H
#define KLQ_QT_SIGNALWATCHER_H

#include <QObject>

class QSocketNotifier;

class SignalWatcher : public QObject
{
    Q_OBJECT

public:
    // Hands the pipe's write end to the node's signal handlers. Without a
    // pipe (none could be made) nothing is received, and the shutdown flag
    // that the handlers set is all there is.
    explicit SignalWatcher(QObject* parent = nullptr);
    // Takes the write end back from the handlers. The descriptors stay open
    // until the process ends: a handler that read the descriptor just before
    // may still write to it, and must not reach another file or a pipe
    // without reader.
    ~SignalWatcher() override;

Q_SIGNALS:
    // Once per signal that reached a handler, in the order they came.
    void received(int nSignal);

private Q_SLOTS:
    void readSignals();

private:
    int fdRead = -1;
    int fdWrite = -1;
    QSocketNotifier* notifier = nullptr;
};

#endif // KLQ_QT_SIGNALWATCHER_H
