// Entry point of the GUI program, its application object and the object that
// runs the node's start-up and shutdown in a thread of their own, and the
// callbacks that connect the node's user-interface signals to Qt.
#ifndef KLQ_QT_KLQCOIN_H
#define KLQ_QT_KLQCOIN_H

#include "util/scheduler.h"

#include <QApplication>
#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <boost/thread/thread.hpp>

#include <exception>
#include <string>

class ClientModel;
class GorvaneGUI;
class NetworkAppearance;
class OptionsModel;
class PaymentServer;
class QMessageLogContext;
class QThread;
class QTimer;
class QTranslator;
class QWidget;
class WalletModel;

// The node's modal questions hand their answer back through a bool* over
// queued connections.
Q_DECLARE_METATYPE(bool*)

// The environment variable that a restarting process sets for its successor:
// the new process then waits longer for the old one to let go of the data
// directory.
extern const char* const RESTART_ENVIRONMENT_VARIABLE;
// How long a restarted process waits for the data-directory lock before the
// node's own start-up tries (and reports a failure after its own wait).
constexpr int RESTART_LOCK_WAIT_SECONDS = 30;

// Runs the node's start-up, shutdown and restart in the node-control
// thread; the outcomes go back as queued signals.
class GorvaneCore : public QObject
{
    Q_OBJECT

public:
    explicit GorvaneCore(bool fWaitForDataDirectory = false);
    // Destroys the scheduler and the thread group; threads still in the
    // group are detached.
    ~GorvaneCore() override;

public Q_SLOTS:
    void initialize();
    void shutdown();
    void restart(QStringList args);

Q_SIGNALS:
    void initializeResult(int retval);
    void shutdownResult(int retval);
    void runawayException(const QString& message);

private:
    boost::thread_group threadGroup;
    CScheduler scheduler;
    // Set by initialize, cleared by the first restart: a process restarts
    // at most once.
    bool fRestartPermitted = false;
    bool fWaitForDataDirectory;

    // Logs the exception, stores it as the node warning and emits
    // runawayException with that warning.
    void reportRunaway(const std::exception* e);
};

// The Qt application object of klqcoin-qt: owns the settings model, the
// payment server, the main window and the client and wallet models, and
// drives the node through a GorvaneCore in the node-control thread.
class GorvaneApplication : public QApplication
{
    Q_OBJECT

public:
    GorvaneApplication(int& argc, char** argv);
    ~GorvaneApplication() override;

    void buildPaymentServer();
    // Applies the stored GUI settings to the node options: before the node
    // starts.
    void buildOptionsModel();
    // The main window and its 200 ms shutdown poll.
    void buildMainWindow(const NetworkAppearance* networkAppearance);
    void showSplash(const NetworkAppearance* networkAppearance);

    void requestInitialize();
    void requestShutdown();
    // Starts the node-control thread with its GorvaneCore, once (both
    // requests above call it); the destructor stops the thread and the core
    // goes with it.
    void startCoreThread();

    // After the node's shutdown: waits until the user has closed the boxes
    // shown without the node waiting for them (a fatal error's), or until a
    // termination signal closes them.
    void waitForDetachedMessages();

    // From now on the node's termination and hang-up signals reach
    // handleTerminationSignal in the GUI thread, whatever loop it runs.
    void watchTerminationSignals();

    // The program's exit code: 0 for a node that started and was asked to
    // stop, 1 after a failed or cut-short start or a stop for an error.
    int getReturnValue() const;

    // A restarted process (see RESTART_ENVIRONMENT_VARIABLE) waits longer
    // for the data directory; set before requestInitialize.
    void setWaitForDataDirectory(bool fWait) { fWaitForDataDirectory = fWait; }

    OptionsModel* getOptionsModel() const { return optionsModel; }
    GorvaneGUI* getMainWindow() const { return window; }

public Q_SLOTS:
    void initializeResult(int retval);
    void shutdownResult(int retval);
    // Shows the message and ends the process with exit code 1.
    void handleRunawayException(const QString& message);
    // SIGTERM and SIGINT end the program whatever it waits for: they close
    // the message boxes (a node thread waiting for an answer gets "no") and
    // end the running loop at once; the shutdown then runs as ever, and the
    // exit code is the node's. SIGHUP only reopens the log while the node
    // runs or shuts down, and ends the program as they do once the node is
    // down.
    void handleTerminationSignal(int nSignal);

Q_SIGNALS:
    void requestedInitialize();
    void requestedShutdown();
    void stopThread();
    void splashFinished(QWidget* window);

private:
    QThread* coreThread = nullptr;
    OptionsModel* optionsModel = nullptr;
    ClientModel* clientModel = nullptr;
    GorvaneGUI* window = nullptr;
    QTimer* pollShutdownTimer = nullptr;
    PaymentServer* paymentServer = nullptr;
    WalletModel* walletModel = nullptr;
    int returnValue = 0;
    // The notice shown while the node shuts down.
    QPointer<QWidget> shutdownWindow;
    bool fWaitForDataDirectory = false;
    // Set by requestShutdown.
    bool fShutdownStarted = false;
    // Set once the node's shutdown that requestShutdown asked for is over.
    bool fShutdownFinished = false;
};

// Runs klqcoin-qt with the process arguments; returns its exit code.
int GuiMain(int argc, char* argv[]);

// Registers the two compiled-in resource bundles: the art with the style
// sheet (":/icons/", ":/images/", ":/movies/", ":/css/") and the
// translations (":/translations/"). A program that links the GUI library
// calls it before it uses any of them.
void InitResourceBundles();

// The language and territory to translate into ("de_DE"): "-lang", else the
// stored "language" setting, else the system locale.
QString chooseLanguage();

// Removes the four translators from the application and installs again
// those that load for chooseLanguage(): Qt's base language and language with
// territory, then the program's, so the most specific program translation
// is consulted first.
void installTranslators(QTranslator& qtBaseTranslator, QTranslator& qtTranslator, QTranslator& baseTranslator,
                        QTranslator& translator);

// Handler of uiSignals.TranslateText: the text translated in the context
// "klqcoin", as UTF-8.
std::string TranslateForNode(const char* psz);

// Handler of uiSignals.InitProgressMessage: logs every start-up message.
void LogInitMessage(const std::string& message);

// Qt message handler: Qt's messages go to the log as "GUI: ..."; debug and
// info messages only with the log category "qt".
void DebugMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg);

#endif // KLQ_QT_KLQCOIN_H
