// klqcoin-qt's answers to -help and -version, run as a program, the help
// dialog behind them, the application object's stops of its node-control
// thread, and the end of its wait for the last boxes by a signal.
#include "chain/fatalerror.h"
#include "consensus/chainparams.h"
#include "node/init.h"
#include "qt/helpmessagedialog.h"
#include "qt/klqcoin.h"
#include "qt/networkappearance.h"
#include "test/util/datadir_setup.h"
#include "util/clientversion.h"
#include "util/shutdown.h"
#include "util/uiinterface.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QProcess>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTextTable>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

struct ProgramRun {
    bool fFinished;
    int nExitCode;
    QString strOut;
    QString strErr;
};

// Runs the program on the offscreen platform with its input closed: a
// program that opened a window would wait for the user and time out.
ProgramRun RunProgram(const QStringList& args, const QProcessEnvironment& extraEnv = QProcessEnvironment(),
                      const QString& program = KLQ_QT_PROGRAM)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert(extraEnv);
    process.setProcessEnvironment(env);
    process.start(program, args);
    process.closeWriteChannel();
    ProgramRun run;
    run.fFinished = process.waitForFinished(60000);
    if (!run.fFinished) process.kill(), process.waitForFinished();
    run.nExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.strOut = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.strErr = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

QString VersionLine()
{
    return "KLQCOIN version " + QString::fromStdString(GetFullVersionString()) + " (64-bit)";
}

// The five GUI options close the help, in this order.
const QString UI_OPTIONS = "UI Options:\n\n"
                           "  -choosedatadir\n"
                           "       Choose data directory on startup (default: 0)\n\n"
                           "  -lang=<lang>\n"
                           "       Set language, for example \"de_DE\" (default: system locale)\n\n"
                           "  -min\n"
                           "       Start minimized\n\n"
                           "  -rootcertificates=<file>\n"
                           "       Set SSL root certificates for payment request (default: -system-)\n\n"
                           "  -splash\n"
                           "       Show splash screen on startup (default: 1)\n\n";

// The right-hand cell of the table row whose left cell reads option.
QString HelpCellOf(QTextDocument* document, const QString& option)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextCursor cursor(block);
        QTextTable* table = cursor.currentTable();
        if (!table) continue;
        const QTextTableCell cell = table->cellAt(cursor);
        if (cell.column() != 0 || block.text() != option) continue;
        QTextCursor right = table->cellAt(cell.row(), 1).firstCursorPosition();
        right.setPosition(table->cellAt(cell.row(), 1).lastCursorPosition().position(), QTextCursor::KeepAnchor);
        return right.selectedText();
    }
    return QString();
}

// The argument that runs this program as CycleCoreThread instead of the tests.
const char* const CYCLE_CORE_THREAD = "--cycle-core-thread";

// Starts and stops the node-control thread many times, each time in an
// application object of its own (there is one at a time), whose end stops
// the thread as at the program's end: half of the stops come before the
// thread runs its loop, half while it is busy. Every core is to be deleted
// with its thread; one left behind is a leak, which the address-sanitizer
// build reports when this process ends.
int CycleCoreThread(int argc, char* argv[])
{
    // Only what goes wrong is to reach the standard error.
    QLoggingCategory::setFilterRules("default.debug=false");
    for (int i = 0; i < 40; i++) {
        GorvaneApplication app(argc, argv);
        app.startCoreThread();
        if (i % 2 == 0) continue;
        QThread* thread = app.findChild<QThread*>();
        if (!thread) return 2;
        // Busy with a call of its own: the stop's calls queue up behind it.
        while (!thread->eventDispatcher())
            QThread::yieldCurrentThread();
        std::atomic<bool> fBusy{false};
        QMetaObject::invokeMethod(thread->eventDispatcher(), [&fBusy] {
            fBusy = true;
            QThread::msleep(20);
        }, Qt::QueuedConnection);
        while (!fBusy)
            QThread::yieldCurrentThread();
    }
    return 0;
}

// The argument that runs this program as EndWaitBySignal instead of the
// tests, followed by the signal's number and "fatal" or "notice".
const char* const END_WAIT_BY_SIGNAL = "--end-wait-by-signal";

// The end of klqcoin-qt after a fatal error: a box that nobody waits for
// (with the fatal error itself, or a box of that kind alone), the node's
// shutdown, and the wait for the box at the program's end. Once the box is
// up, the process sends itself the signal and writes "box up". Returns the
// program's exit code.
int EndWaitBySignal(int argc, char* argv[])
{
    QLoggingCategory::setFilterRules("default.debug=false");
    const int nSignal = std::atoi(argv[2]);
    const bool fFatal = QString(argv[3]) == "fatal";
    TestDataDirectory dataDir;
    SelectNetwork(CBaseChainParams::REGTEST);
    GorvaneApplication app(argc, argv);
    InitResourceBundles();
    app.watchTerminationSignals();
    InstallShutdownSignalHandlers();
    std::unique_ptr<NetworkAppearance> appearance = NetworkAppearance::instantiate("regtest");
    app.buildMainWindow(appearance.get());
    if (fFatal)
        FatalNodeError("Disk space is low!", "Error: Disk space is low!");
    else
        uiSignals.ShowMessageBox("A box kept up", "", CUIInterface::MB_ERROR | CUIInterface::MB_NOWAIT);
    app.requestShutdown();
    app.exec();

    QTimer signaller;
    QObject::connect(&signaller, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            QMessageBox* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible()) continue;
            signaller.stop();
            std::printf("box up\n");
            std::fflush(stdout);
            kill(getpid(), nSignal);
            return;
        }
    });
    signaller.start(50);
    app.waitForDetachedMessages();
    return app.getReturnValue();
}

} // namespace

class ShellTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        InitResourceBundles();
        QCoreApplication::setOrganizationName("KLQcoin");
        QCoreApplication::setApplicationName("KLQcoin-Qt");
    }

    // Presence alone counts: "-help=0" asks for the help too.
    void helpOptionsPrintAndExit_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<bool>("fVersion");
        QTest::newRow("-version") << "-version" << true;
        QTest::newRow("-help") << "-help" << false;
        QTest::newRow("-?") << "-?" << false;
        QTest::newRow("-help=0") << "-help=0" << false;
        QTest::newRow("-version=0 beside -help") << "-version=0" << true;
    }

    void helpOptionsPrintAndExit()
    {
        QFETCH(QString, option);
        QFETCH(bool, fVersion);
        QStringList args{option};
        if (option == "-version=0") args << "-help";
        const ProgramRun run = RunProgram(args);
        QVERIFY2(run.fFinished, "the program did not end by itself");
        QCOMPARE(run.nExitCode, 1);
        QCOMPARE(run.strErr, QString());
        if (fVersion) {
            QCOMPARE(run.strOut, VersionLine() + "\n" + QString::fromStdString(BuildLicenceText()) + "\n");
        } else {
            const QString header = VersionLine() + "\nUsage:\n  klqcoin-qt [command-line options]" +
                                   QString(21, ' ') + "\n\n";
            QCOMPARE(run.strOut,
                     header + QString::fromStdString(BuildOptionsHelp(HMM_KLQCOIN_QT)) + UI_OPTIONS + "\n");
        }
    }

    // The console gets the help; the settings store is not touched, as no
    // window was shown whose geometry it could keep.
    void printedHelpWritesNoSettings()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString config = home.path() + "/config";
        QVERIFY(QDir().mkpath(config));
        QProcessEnvironment env;
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", config);
        for (const char* option : {"-help", "-version"}) {
            const ProgramRun run = RunProgram({QString(option)}, env);
            QVERIFY2(run.fFinished, "the program did not end by itself");
            QCOMPARE(run.nExitCode, 1);
            QVERIFY(!run.strOut.isEmpty());
            QCOMPARE(QDir(config).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
            QVERIFY(!QDir(home.path() + "/.config").exists());
        }
    }

    void aboutModeLinksEveryAddressAndEscapesTheRest()
    {
        QCOMPARE(HelpMessageDialog::licenceToHtml("see <https://a.example/x> and <https://b.example/>\n\nnext"),
                 QString("see <a href=\"https://a.example/x\">https://a.example/x</a> and "
                         "<a href=\"https://b.example/\">https://b.example/</a><br><br>next"));
        // Markup in the text stays text, and an address cannot leave its
        // attribute.
        QCOMPARE(HelpMessageDialog::licenceToHtml("A & <b\"onclick=\"x> <img src=y>"),
                 QString("A &amp; <a href=\"b&quot;onclick=&quot;x\">b&quot;onclick=&quot;x</a> "
                         "<a href=\"img src=y\">img src=y</a>"));
        QCOMPARE(HelpMessageDialog::licenceToHtml("no address > here"), QString("no address &gt; here"));

        HelpMessageDialog about(nullptr, true);
        QCOMPARE(about.windowTitle(), QString("About KLQCOIN"));
        QCOMPARE(about.plainText(), VersionLine() + "\n" + QString::fromStdString(BuildLicenceText()));
        // The holder and the years of the splash screen's first credit line.
        QVERIFY(about.plainText().contains("\nCopyright (C) 2018-2019 The KLQCOIN developers\n"));
        QLabel* label = about.findChild<QLabel*>("aboutMessage");
        QVERIFY(label);
        QCOMPARE(label->textFormat(), Qt::RichText);
        QVERIFY(label->text().contains("<a href=\"https://opensource.org/licenses/MIT\">"));
        QVERIFY(about.findChild<QTextEdit*>("helpMessage")->isHidden());
        QVERIFY(!about.findChild<QLabel*>("graphic")->pixmap(Qt::ReturnByValue).isNull());
    }

    void optionsModeLaysOutOneRowPerOption()
    {
        HelpMessageDialog help(nullptr, false);
        QCOMPARE(help.windowTitle(), QString("Command-line options"));
        QVERIFY(help.plainText().endsWith(UI_OPTIONS));
        QVERIFY(help.findChild<QScrollArea*>("scrollArea")->isHidden());
        QTextDocument* document = help.findChild<QTextEdit*>("helpMessage")->document();
        QCOMPARE(HelpCellOf(document, "-min"), QString("Start minimized "));
        // A help text wrapped over two lines joins into one cell.
        QCOMPARE(HelpCellOf(document, "-rpcsslciphers=<ciphers>"),
                 QString("Acceptable ciphers (default: "
                         "TLSv1.2+HIGH:TLSv1+HIGH:!SSLv2:!aNULL:!eNULL:!3DES:@STRENGTH) "));
        // Headings stand in bold between the tables.
        bool fHeading = false;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            if (block.text() != "UI Options:") continue;
            fHeading = !QTextCursor(block).currentTable() && block.begin().fragment().charFormat().fontWeight() ==
                                                                  QFont::Bold;
        }
        QVERIFY(fHeading);
    }

    // Every stop of the node-control thread deletes its core.
    void coreThreadStopsDeleteTheCore()
    {
        const ProgramRun run = RunProgram({CYCLE_CORE_THREAD}, QProcessEnvironment(),
                                          QCoreApplication::applicationFilePath());
        QVERIFY2(run.fFinished, "the cycles did not end");
        QVERIFY2(run.strErr.isEmpty(), qPrintable(run.strErr));
        QCOMPARE(run.nExitCode, 0);
    }

    // A termination signal ends the wait for a fatal error's box after the
    // node's shutdown, with the code of the node's end: 1 after its fatal
    // error. Once the node is down, a hang-up ends it too.
    void signalEndsTheWaitForBoxes_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("SIGTERM, fatal error") << int(SIGTERM) << "fatal" << 1;
        QTest::newRow("SIGINT, fatal error") << int(SIGINT) << "fatal" << 1;
        QTest::newRow("SIGHUP, fatal error") << int(SIGHUP) << "fatal" << 1;
        QTest::newRow("SIGTERM, a box alone") << int(SIGTERM) << "notice" << 0;
    }

    void signalEndsTheWaitForBoxes()
    {
        QFETCH(int, signal);
        QFETCH(QString, kind);
        QFETCH(int, exitCode);
        const ProgramRun run = RunProgram({END_WAIT_BY_SIGNAL, QString::number(signal), kind}, QProcessEnvironment(),
                                          QCoreApplication::applicationFilePath());
        QVERIFY2(run.fFinished, "the signal did not end the wait");
        QCOMPARE(run.strOut, QString("box up\n"));
        QCOMPARE(run.nExitCode, exitCode);
    }

    void geometryIsRestoredOnReopen()
    {
        {
            HelpMessageDialog help(nullptr, false);
            help.show();
            help.resize(612, 433);
            help.move(37, 41);
        }
        HelpMessageDialog help(nullptr, false);
        QCOMPARE(help.size(), QSize(612, 433));
        QCOMPARE(help.pos(), QPoint(37, 41));
    }
};

int main(int argc, char* argv[])
{
    if (argc == 2 && QString(argv[1]) == CYCLE_CORE_THREAD) return CycleCoreThread(argc, argv);
    if (argc == 4 && QString(argv[1]) == END_WAIT_BY_SIGNAL) return EndWaitBySignal(argc, argv);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    ShellTests tests;
    return QTest::qExec(&tests, argc, argv);
}

#include <shell_tests.moc>
