// Entry point of the GUI program: prepares the process, the resources, the
// application object and the translations, settles the data directory, the
// configuration and the network, and runs the node through the application
// object, whose GorvaneCore starts and stops it in the node-control thread.
#include "qt/klqcoin.h"

#include "consensus/amount.h"
#include "consensus/chainparams.h"
#include "masternode/masternodeconfig.h"
#include "net/netthreads.h"
#include "node/init.h"
#include "qt/clientmodel.h"
#include "qt/gorvanegui.h"
#include "qt/guiutil.h"
#include "qt/helpmessagedialog.h"
#include "qt/intro.h"
#include "qt/networkappearance.h"
#include "qt/optionsmodel.h"
#include "qt/paymentserver.h"
#include "qt/signalwatcher.h"
#include "qt/splashscreen.h"
#include "qt/walletmodel.h"
#include "rpc/rpcserver.h"
#include "util/logging.h"
#include "util/shutdown.h"
#include "util/uiinterface.h"
#include "util/util.h"
#include "wallet/wallet.h"

#include <QDebug>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <boost/filesystem/operations.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

const char* const RESTART_ENVIRONMENT_VARIABLE = "KLQCOIN_QT_RESTARTED";

// Both resource bundles live in the static library, whose unreferenced
// objects the linker drops; their initialisers are called by name from the
// global namespace.
void InitResourceBundles()
{
    Q_INIT_RESOURCE(klqcoin);
    Q_INIT_RESOURCE(klqcoin_locale);
}

// ---------------------------------------------------------------------------
// GorvaneCore: runs in the node-control thread.

GorvaneCore::GorvaneCore(bool fWaitForDataDirectoryIn) : QObject(), fWaitForDataDirectory(fWaitForDataDirectoryIn) {}

GorvaneCore::~GorvaneCore() = default;

void GorvaneCore::reportRunaway(const std::exception* e)
{
    ReportException(e, "Runaway exception");
    Q_EMIT runawayException(QString::fromStdString(GetNodeWarning()));
}

void GorvaneCore::initialize()
{
    try {
        fRestartPermitted = true;
        if (fWaitForDataDirectory) {
            // The process that restarted us may still be writing its
            // databases; wait for it to let go of the data directory before
            // the start-up's own, shorter wait would give up. A lock taken
            // here is the one start-up takes again.
            uiSignals.InitProgressMessage(
                QCoreApplication::translate("klqcoin", "Waiting for the previous instance to close...").toStdString());
            try {
                LockDataDirectory(GetDataDirectory(true), RESTART_LOCK_WAIT_SECONDS);
            } catch (const std::exception&) {
                // Start-up opens the lock file again and reports the failure.
            }
        }
        qDebug() << __func__ << ": Running AppInit2 in thread";
        const bool fResult = AppInit2(threadGroup, scheduler);
        if (fResult) StartRPCTimerThread();
        Q_EMIT initializeResult(fResult ? 1 : 0);
    } catch (const std::exception& e) {
        reportRunaway(&e);
    } catch (...) {
        reportRunaway(nullptr);
    }
}

void GorvaneCore::shutdown()
{
    try {
        qDebug() << __func__ << ": Running Shutdown in thread";
        threadGroup.interrupt_all();
        threadGroup.join_all();
        Shutdown();
        qDebug() << __func__ << ": Shutdown finished";
        Q_EMIT shutdownResult(1);
    } catch (const std::exception& e) {
        reportRunaway(&e);
    } catch (...) {
        reportRunaway(nullptr);
    }
}

void GorvaneCore::restart(QStringList args)
{
    if (!fRestartPermitted) return;
    fRestartPermitted = false;
    try {
        qDebug() << __func__ << ": Running Restart in thread";
        threadGroup.interrupt_all();
        threadGroup.join_all();
        PrepareShutdown();
        qDebug() << __func__ << ": Shutdown finished";
        // Ends the first event loop; the GUI thread then asks for the rest
        // of the shutdown, which runs here after this slot.
        Q_EMIT shutdownResult(1);
        // Frees the ports for the new process.
        RunNetworkTeardown();

        // The new process learns from its environment that it has to wait
        // for this one to let go of the data directory.
        QProcess process;
        process.setProgram(QCoreApplication::applicationFilePath());
        process.setArguments(args);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(RESTART_ENVIRONMENT_VARIABLE, "1");
        process.setProcessEnvironment(environment);
        if (!process.startDetached())
            LogFormatted("Restart: cannot start %s\n", QCoreApplication::applicationFilePath().toStdString());
        // No second quit of the application's loop: shutdownResult above
        // ended the first loop already, and a second one would end the
        // shutdown loop, leaving the node's shutdown messages without a
        // loop to answer them.
        qDebug() << __func__ << ": Restart initiated...";
    } catch (const std::exception& e) {
        reportRunaway(&e);
    } catch (...) {
        reportRunaway(nullptr);
    }
}

// ---------------------------------------------------------------------------
// GorvaneApplication: runs in the GUI thread.

GorvaneApplication::GorvaneApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // The program ends only through the shutdown sequence.
    setQuitOnLastWindowClosed(false);
}

GorvaneApplication::~GorvaneApplication()
{
    if (coreThread) {
        qDebug() << __func__ << ": Stopping thread";
        Q_EMIT stopThread(); // the core is deleted as the thread ends
        coreThread->wait();
        qDebug() << __func__ << ": Stopped thread";
    }

    delete shutdownWindow;
    delete window; // the poll timer goes with it
    window = nullptr;
    delete paymentServer;
    paymentServer = nullptr;

    // After a reset of the options nothing stays stored, not even what the
    // windows saved as they closed.
    if (optionsModel && optionsModel->fSettingsReset) {
        QSettings settings;
        settings.clear();
        settings.sync();
    }
    delete optionsModel;
    optionsModel = nullptr;
}

void GorvaneApplication::buildPaymentServer()
{
    paymentServer = new PaymentServer(this, true);
}

void GorvaneApplication::buildOptionsModel()
{
    optionsModel = new OptionsModel();
}

void GorvaneApplication::buildMainWindow(const NetworkAppearance* networkAppearance)
{
    window = new GorvaneGUI(networkAppearance, nullptr);

    pollShutdownTimer = new QTimer(window);
    connect(pollShutdownTimer, &QTimer::timeout, window, &GorvaneGUI::detectShutdown);
    pollShutdownTimer->start(200);
}

void GorvaneApplication::showSplash(const NetworkAppearance* networkAppearance)
{
    SplashScreen* splash = new SplashScreen(Qt::WindowFlags(), *networkAppearance);
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->show();
    connect(this, &GorvaneApplication::splashFinished, splash, &SplashScreen::slotFinish);
}

void GorvaneApplication::startCoreThread()
{
    if (coreThread) return;
    coreThread = new QThread(this);
    GorvaneCore* core = new GorvaneCore(fWaitForDataDirectory);
    core->moveToThread(coreThread);

    connect(core, &GorvaneCore::initializeResult, this, &GorvaneApplication::initializeResult);
    connect(core, &GorvaneCore::shutdownResult, this, &GorvaneApplication::shutdownResult);
    connect(core, &GorvaneCore::runawayException, this, &GorvaneApplication::handleRunawayException);
    connect(this, &GorvaneApplication::requestedInitialize, core, &GorvaneCore::initialize);
    connect(this, &GorvaneApplication::requestedShutdown, core, &GorvaneCore::shutdown);
    if (window) connect(window, &GorvaneGUI::requestedRestart, core, &GorvaneCore::restart);
    // The core goes when the thread ends, in that thread: a deletion queued
    // with the stop would be lost whenever the thread's loop ends before it
    // gets to the queued call.
    connect(coreThread, &QThread::finished, core, &QObject::deleteLater);
    connect(this, &GorvaneApplication::stopThread, coreThread, &QThread::quit);

    coreThread->start(QThread::InheritPriority);
}

void GorvaneApplication::requestInitialize()
{
    qDebug() << __func__ << ": Requesting initialize";
    startCoreThread();
    Q_EMIT requestedInitialize();
}

void GorvaneApplication::requestShutdown()
{
    qDebug() << __func__ << ": Requesting shutdown";
    fShutdownStarted = true;
    startCoreThread();
    if (window) {
        window->hide();
        window->attachClientModel(nullptr);
    }
    if (pollShutdownTimer) pollShutdownTimer->stop();

    // The views let go of the models before the models go, and the models
    // go before the node deletes the wallet.
    if (window) window->dropAllWallets();
    delete walletModel;
    walletModel = nullptr;
    delete clientModel;
    clientModel = nullptr;

    shutdownWindow = ShutdownWindow::presentFor(window);

    Q_EMIT requestedShutdown();
}

void GorvaneApplication::initializeResult(int retval)
{
    qDebug().nospace() << __func__ << " : Initialization result: " << retval;
    returnValue = retval ? 0 : 1;
    // A start-up that ends after the shutdown began (the request came
    // between its last check and its end) builds no models and leaves the
    // shutdown loop running.
    if (fShutdownStarted) return;
    if (!retval) {
        // The node has reported the cause through its message signal.
        quit();
        return;
    }
    // A node asked to stop once it took commands (a "stop" over RPC, a
    // signal) ends as a node that ran, with 0; no window is built for it.
    if (IsShutdownRequested()) {
        quit();
        return;
    }

    PaymentServer::LoadRootCAs();
    paymentServer->setOptionsModel(optionsModel);

    clientModel = new ClientModel(optionsModel);
    window->attachClientModel(clientModel);

    if (pwalletMain) {
        walletModel = new WalletModel(pwalletMain, optionsModel);
        window->registerWallet(GorvaneGUI::DEFAULT_WALLET, walletModel);
        window->selectWallet(GorvaneGUI::DEFAULT_WALLET);
        connect(walletModel, &WalletModel::coinsSent, paymentServer, &PaymentServer::fetchPaymentACK);
    }

    if (GetOptionBool("-min", false)) {
        window->showMinimized();
    } else {
        window->show();
    }
    Q_EMIT splashFinished(window);

    connect(paymentServer, &PaymentServer::receivedPaymentRequest, window, &GorvaneGUI::handlePaymentRequest);
    connect(window, &GorvaneGUI::receivedURI, paymentServer, &PaymentServer::handleURIOrFile);
    connect(paymentServer, &PaymentServer::message, window,
            [this](const QString& title, const QString& message, unsigned int style) {
                window->message(title, message, style);
            });
    QTimer::singleShot(100, paymentServer, &PaymentServer::uiReady);
}

void GorvaneApplication::waitForDetachedMessages()
{
    // The shutdown is over: its notice would only mislead. It ignores
    // every close, so nothing else deletes it.
    delete shutdownWindow;
    if (window) window->waitForDetachedMessages();
}

int GorvaneApplication::getReturnValue() const
{
    return NodeExitCode(returnValue == 0);
}

void GorvaneApplication::watchTerminationSignals()
{
    SignalWatcher* watcher = new SignalWatcher(this);
    connect(watcher, &SignalWatcher::received, this, &GorvaneApplication::handleTerminationSignal);
}

void GorvaneApplication::handleTerminationSignal(int nSignal)
{
    // The node's handler has reopened the log or requested the shutdown.
    if (nSignal == SIGHUP && !fShutdownFinished) return;
    qDebug() << __func__ << ": signal" << nSignal;
    if (window) window->closeMessages();
    // The running loop ends now rather than at the next poll; the node's
    // shutdown itself is never cut short.
    if (fShutdownStarted) return;
    if (window)
        window->detectShutdown();
    else
        quit();
}

void GorvaneApplication::shutdownResult(int retval)
{
    qDebug().nospace() << __func__ << " : Shutdown result: " << retval;
    // A restart's first result comes before the shutdown was asked for.
    if (fShutdownStarted) fShutdownFinished = true;
    quit();
}

void GorvaneApplication::handleRunawayException(const QString& message)
{
    QMessageBox::critical(nullptr, "Runaway exception",
                          QCoreApplication::translate("GorvaneGUI", "A fatal error occurred. KLQCOIN can no longer "
                                                                    "continue safely and will quit.") +
                              QString("\n\n") + message);
    ::exit(1);
}

// ---------------------------------------------------------------------------
// Language and the node's callbacks.

QString chooseLanguage()
{
    QString lang = QLocale::system().name();
    const QString stored = QSettings().value("language", "").toString();
    if (!stored.isEmpty()) lang = stored;
    return QString::fromStdString(GetOptionString("-lang", lang.toStdString()));
}

void installTranslators(QTranslator& qtBaseTranslator, QTranslator& qtTranslator, QTranslator& baseTranslator,
                        QTranslator& translator)
{
    QApplication::removeTranslator(&qtBaseTranslator);
    QApplication::removeTranslator(&qtTranslator);
    QApplication::removeTranslator(&baseTranslator);
    QApplication::removeTranslator(&translator);

    // "de_DE" gives the base language "de"; a name without territory has no
    // base language.
    const QString lang_territory = chooseLanguage();
    const int nSeparator = lang_territory.lastIndexOf('_');
    const QString lang = nSeparator < 0 ? QString() : lang_territory.left(nSeparator);

    const QString qtDir = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    if (qtBaseTranslator.load("qt_" + lang, qtDir)) QApplication::installTranslator(&qtBaseTranslator);
    if (qtTranslator.load("qt_" + lang_territory, qtDir)) QApplication::installTranslator(&qtTranslator);
    if (baseTranslator.load(lang, ":/translations/")) QApplication::installTranslator(&baseTranslator);
    if (translator.load(lang_territory, ":/translations/")) QApplication::installTranslator(&translator);
}

std::string TranslateForNode(const char* psz)
{
    return QCoreApplication::translate("klqcoin", psz).toStdString();
}

void LogInitMessage(const std::string& message)
{
    LogFormatted("init message: %s\n", message);
}

void DebugMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    Q_UNUSED(context);
    if (type == QtDebugMsg || type == QtInfoMsg) {
        LogForCategory("qt", "GUI: %s\n", msg.toStdString());
    } else {
        LogFormatted("GUI: %s\n", msg.toStdString());
    }
}

// ---------------------------------------------------------------------------
// main

// Every error before the main window exists: a critical box without parent.
static void ShowStartupError(const QString& message)
{
    QMessageBox::critical(nullptr, QObject::tr("KLQCOIN"), message);
}

int GuiMain(int argc, char* argv[])
{
    SetupProcessLocale();
    ParseCommandLine(argc, argv);

    // Read once and taken out of the environment, so that the programs this
    // process starts (notify commands, a later restart of our own) do not
    // inherit it by accident.
    const bool fStartedByRestart = qEnvironmentVariableIsSet(RESTART_ENVIRONMENT_VARIABLE);
    qunsetenv(RESTART_ENVIRONMENT_VARIABLE);

    InitResourceBundles();

    GorvaneApplication app(argc, argv);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    app.watchTerminationSignals();

    // Both travel through queued connections between the node thread and
    // the GUI thread.
    qRegisterMetaType<bool*>();
    qRegisterMetaType<CAmount>("CAmount");

    // They select the settings store; until the network is known, that of
    // the main network.
    QApplication::setOrganizationName("KLQcoin");
    QApplication::setOrganizationDomain("klqcoin.org");
    QApplication::setApplicationName("KLQcoin-Qt");

    QTranslator qtBaseTranslator;
    QTranslator qtTranslator;
    QTranslator baseTranslator;
    QTranslator translator;
    installTranslators(qtBaseTranslator, qtTranslator, baseTranslator, translator);

    // From here on every text the node translates, the option help among
    // them, goes through the installed translators.
    boost::signals2::scoped_connection translation = uiSignals.TranslateText.connect(TranslateForNode);

    if (mapOptions.count("-?") || mapOptions.count("-help") || mapOptions.count("-version")) {
        HelpMessageDialog help(nullptr, mapOptions.count("-version") > 0);
        help.presentOrPrint();
        return 1;
    }

    if (!Intro::chooseDataDirectory()) return 0;

    if (!boost::filesystem::is_directory(GetDataDirectory(false))) {
        ShowStartupError(QObject::tr("Error: Specified data directory \"%1\" does not exist.")
                             .arg(QString::fromStdString(GetOptionString("-datadir", ""))));
        return 1;
    }
    try {
        ReadConfigurationFile(mapOptions, mapMultiOptions);
    } catch (const std::exception& e) {
        ShowStartupError(QObject::tr("Error: Cannot parse configuration file: %1. Only use key=value syntax.")
                             .arg(QString::fromStdString(e.what())));
        // A failure, whatever the old convention: not 0.
        return 1;
    }

    if (!SelectNetworkFromArgs()) {
        ShowStartupError(QObject::tr("Error: Invalid combination of -regtest and -testnet."));
        return 1;
    }
    PaymentServer::ipcParseCommandLine(argc, argv);

    // Every network that can be selected has an appearance; the network's
    // own application name gives it its own settings store, whose
    // "language" may differ.
    std::unique_ptr<NetworkAppearance> networkAppearance =
        NetworkAppearance::instantiate(QString::fromStdString(Params().NetworkIDString()));
    if (!networkAppearance) {
        ShowStartupError(QString("Error: no appearance for the network \"%1\".")
                             .arg(QString::fromStdString(Params().NetworkIDString())));
        return 1;
    }
    QApplication::setApplicationName(networkAppearance->applicationName());
    installTranslators(qtBaseTranslator, qtTranslator, baseTranslator, translator);

    std::string strMasternodeConfError;
    if (!masternodeConfFile.Read(strMasternodeConfError)) {
        ShowStartupError(QObject::tr("Error reading masternode configuration file: %1")
                             .arg(QString::fromStdString(strMasternodeConfError)));
        // A failure, whatever the old convention: not 0.
        return 1;
    }

    // The local socket's name depends on the data directory, so this comes
    // after the chooser.
    if (PaymentServer::ipcSendCommandLine()) exit(0);

    app.buildPaymentServer();

    app.installEventFilter(new GUIUtil::ToolTipToRichTextFilter(80, &app));
    qInstallMessageHandler(DebugMessageHandler);

    app.buildOptionsModel();
    boost::signals2::scoped_connection initMessages = uiSignals.InitProgressMessage.connect(LogInitMessage);

    if (GetOptionBool("-splash", true) && !GetOptionBool("-min", false)) app.showSplash(networkAppearance.get());

    app.setWaitForDataDirectory(fStartedByRestart);
    try {
        app.buildMainWindow(networkAppearance.get());
        app.requestInitialize();
        app.exec();
        app.requestShutdown();
        app.exec();
        app.waitForDetachedMessages();
    } catch (const std::exception& e) {
        ReportException(&e, "Runaway exception");
        app.handleRunawayException(QString::fromStdString(GetNodeWarning()));
    } catch (...) {
        ReportException(nullptr, "Runaway exception");
        app.handleRunawayException(QString::fromStdString(GetNodeWarning()));
    }
    return app.getReturnValue();
}
