// Tests of the payment server's intake: the command line and its network
// choice, items held until the window is ready, the single-instance
// hand-over (in order, from hostile peers, while the item's message box
// stays open, on a socket only this user can reach, kept by a second
// server), the fetch-URL rules per origin, file-open events, request files at
// the size limit and the amount checks of a request.
#include "qt/optionsmodel.h"
#include "qt/paymentserver.h"
#include "test/qt/util/handover_block.h"
#include "test/qt/util/modal_answer.h"
#include "test/qt/util/payment_fixture.h"

#include "chain/blockreward.h"
#include "consensus/chainparams.h"
#include "util/uiinterface.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QLocalSocket>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest/QtTest>

#include <cstring>
#include <memory>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// Typed qint64 so that products such as 2 * COIN_ fit the qint64 columns of the data tables, which
// take the exact column type only.
const qint64 COIN_ = 100000000;
const unsigned int WARNING = CUIInterface::MB_ICON_WARNING;
const unsigned int ERROR = CUIInterface::MB_ERROR;

// argv of the program name and args.
struct Argv {
    // Owns the bytes that pointers refers to, so it must not change once the pointers are taken.
    std::vector<QByteArray> storage;
    std::vector<char*> pointers;
    explicit Argv(const QStringList& args)
    {
        storage.push_back("klqcoin-qt");
        for (const QString& arg : args)
            storage.push_back(arg.toLocal8Bit());
        // A second loop, after storage has its final size: a pointer taken while the vector still
        // grew could refer to an element that has moved. The non-const reference makes data()
        // return the element's own writable bytes.
        for (QByteArray& s : storage)
            pointers.push_back(s.data());
        // Ends the array with a null pointer, as a real argv does. argc() counts storage and
        // leaves it out: for one argument, argc is 2 and pointers holds 3 entries.
        pointers.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(storage.size()); }
    char** argv() { return pointers.data(); }
};

// The Argv lives only for the call, but the effects stay: the items are saved process-wide until a
// server's uiReady takes them or ipcSendCommandLine hands them over, and the selected network may
// have changed.
void ParseCommandLine(const QStringList& args)
{
    Argv a(args);
    PaymentServer::ipcParseCommandLine(a.argc(), a.argv());
}

// Empties the process-wide list of saved items (ipcSendCommandLine keeps
// them) through a server of its own.
void DrainSaved()
{
    // Made without a listening socket, so it cannot get in the way of a server under test. Nothing
    // is connected to its signals, so what the drained items report goes nowhere.
    PaymentServer drain(nullptr, false);
    drain.uiReady();
}

// A client connected to the running server's socket.
std::unique_ptr<QLocalSocket> Connect()
{
    auto socket = std::make_unique<QLocalSocket>();
    // The name is asked for at each call because it follows the environment, which some tests
    // change. A null result is left for the caller's QVERIFY.
    socket->connectToServer(PaymentServer::LocalServerName());
    if (!socket->waitForConnected(1000)) return nullptr;
    return socket;
}

// The cached data directory belongs to the network selected before, so it is cleared with every
// switch.
void SelectNet(CBaseChainParams::Network network)
{
    SelectNetwork(network);
    ClearDataDirectoryCache();
}

// The address and query go in as given, without encoding. The query must bring its own question
// mark: UriFor(a, "?amount=x") gives klqcoin:a?amount=x.
QString UriFor(const QString& address, const QString& query = QString())
{
    return "klqcoin:" + address + query;
}

QString RequestUri(const QUrl& fetchUrl)
{
    return "klqcoin:?r=" + QString::fromLatin1(QUrl::toPercentEncoding(fetchUrl.toString()));
}

// The warnings logged while it lives, passed on to the handler before it.
class WarningLog
{
public:
    // Only one log may live at a time, as current is a single pointer that the destructor clears.
    // It is set in the body, after lines has been constructed, so Handle cannot append to a list
    // that does not exist yet.
    WarningLog() : previous(qInstallMessageHandler(&WarningLog::Handle)) { current = this; }
    ~WarningLog()
    {
        qInstallMessageHandler(previous);
        current = nullptr;
    }
    // Counts the warnings that contain the text anywhere, case-sensitively; the text need not be
    // the whole line.
    int count(const QString& text) const { return lines.filter(text).size(); }

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& msg)
    {
        if (!current) return;
        if (type == QtWarningMsg) current->lines.append(msg);
        // Messages of every type go on, not just the warnings kept above, so the test's normal log
        // output stays complete.
        if (current->previous) current->previous(type, context, msg);
    }
    // Static because Qt's message handler is a plain function without a context argument; this is
    // how Handle finds the object.
    static inline WarningLog* current = nullptr;
    QtMessageHandler previous;
    QStringList lines;
};
const QString HANDOVER_TIMED_OUT = QStringLiteral("Hand-over timed out");

// An environment variable set while it lives, then as it was.
class EnvironmentSetting
{
public:
    // Whether the variable was set is stored apart from its value, because qgetenv returns an
    // empty array both for an unset and for an empty variable. The name is kept as a pointer and
    // not copied, so it has to outlive the object; the callers pass literals.
    EnvironmentSetting(const char* nameIn, const QString& value)
        : name(nameIn), fWasSet(qEnvironmentVariableIsSet(nameIn)), previous(qgetenv(nameIn))
    {
        qputenv(name, QFile::encodeName(value));
    }
    ~EnvironmentSetting()
    {
        if (fWasSet)
            qputenv(name, previous);
        else
            qunsetenv(name);
    }

private:
    const char* name;
    bool fWasSet;
    QByteArray previous;
};

// The longest path a local socket can have.
const int SOCKET_PATH_MAX = sizeof(sockaddr_un::sun_path) - 1;

// A runtime directory of this user, made in base, whose socket path passes
// the limit.
QString DeepRuntimeDir(const QString& base)
{
    QString deep = base + "/runtime";
    // Measures with the start of the socket's file name, so a longer real name only passes the
    // limit further. With the 108-byte sun_path of Linux the limit is 107, and each round adds 37
    // bytes until the whole path has at least 108. The length is taken on the encoded bytes, since
    // those are what the socket address holds.
    while (QFile::encodeName(deep + "/KLQcoinQt").size() <= SOCKET_PATH_MAX)
        deep += "/a-folder-of-a-deep-runtime-directory";
    // Only the owner gets access, as is expected of a runtime directory. An empty result tells the
    // caller that the directory could not be prepared.
    if (!QDir().mkpath(deep) || !QFile::setPermissions(deep, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return QString();
    return deep;
}

// Listens on a Unix socket bound at path; -1 when that fails.
int ListenAt(const QByteArray& path)
{
    // Non-blocking, so that a later accept returns -1 at once when nobody has connected instead of
    // hanging the test.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The comparison leaves one byte for the terminating zero, which addr's zero initialisation
    // supplies: with 108 bytes of room, a path of 107 bytes passes and one of 108 does not.
    if (fd < 0 || static_cast<size_t>(path.size()) >= sizeof(addr.sun_path)) return -1;
    memcpy(addr.sun_path, path.constData(), static_cast<size_t>(path.size()));
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    // The caller owns the descriptor and closes it. Closing leaves the socket file on disk; it
    // goes with the caller's temporary directory.
    return fd;
}
} // namespace

// Each test builds its own PaymentServer, attaches a ServerCatch that records recipients and
// messages, calls uiReady and then compares what was caught. The selected network and the saved
// command-line items are process-wide, so init and cleanup, which QtTest runs around every test
// and data row, reset them even after a failed check. Server and client sockets share one thread:
// a hand-over is read only while the event loop runs, which is why those tests wait with QTRY
// macros or qWait before they compare.
class PaymentServerTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<OptionsModel> options;
    QTemporaryDir dir;
    // Filled in initTestCase, which QtTest runs before the _data functions that put these
    // addresses into their rows.
    QString mainAddr, testAddr, testAddr2, testAddr3;

    QString WriteRequestFile(const QString& name, const QByteArray& data)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        // Opening for writing truncates, so a name used again holds only the new data. The file is
        // closed, and its buffer flushed, before the caller gets the path; an empty path means
        // failure.
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) return QString();
        return path;
    }
    // A request file for the test network's key 0x33, on the network named.
    QString RequestFileOn(const std::string& network)
    {
        RequestSpec spec;
        spec.network = network;
        spec.outputs = {{KeyHashScript(0x33), static_cast<uint64_t>(COIN_)}};
        return WriteRequestFile(QString::fromStdString("req-" + network + ".bin"), SerializedRequest(spec));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        options = std::make_unique<OptionsModel>();
        mainAddr = AddressOn(CBaseChainParams::MAIN, 0x11);
        testAddr = AddressOn(CBaseChainParams::TESTNET, 0x22);
        testAddr2 = AddressOn(CBaseChainParams::TESTNET, 0x23);
        testAddr3 = AddressOn(CBaseChainParams::TESTNET, 0x24);
        QVERIFY(mainAddr != testAddr);
        // The test and regtest networks share one address form. The command-line rows build on
        // this: the same URI switches main to test but leaves regtest selected.
        QCOMPARE(AddressOn(CBaseChainParams::REGTEST, 0x22), testAddr);
    }
    void init() { SelectNet(CBaseChainParams::REGTEST); }
    // An item left saved would be picked up by the next test's server and appear among its
    // results.
    void cleanup()
    {
        DrainSaved();
        SelectNet(CBaseChainParams::REGTEST);
    }

    void commandLine_data()
    {
        QTest::addColumn<int>("startNetwork");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("network");
        QTest::addColumn<QStringList>("received");
        QTest::addColumn<QString>("messages");
        // Copied into ints because the startNetwork column holds int; commandLine casts the value
        // back.
        const int MAIN = CBaseChainParams::MAIN, TEST = CBaseChainParams::TESTNET, REG = CBaseChainParams::REGTEST;
        const QString mainUri = UriFor(mainAddr), testUri = UriFor(testAddr);
        QTest::newRow("options skipped, prefix in capitals")
            << MAIN << QStringList{"-min", "KLQCOIN:" + mainAddr, "-lang=de"} << "main" << QStringList{mainAddr} << "";
        QTest::newRow("test address selects test") << MAIN << QStringList{testUri} << "test" << QStringList{testAddr} << "";
        QTest::newRow("regtest kept for its own address") << REG << QStringList{testUri} << "regtest" << QStringList{testAddr} << "";
        QTest::newRow("main address leaves regtest") << REG << QStringList{mainUri} << "main" << QStringList{mainAddr} << "";
        // Both items are kept, but the network follows the last one. The main address is then
        // checked against the test network and refused, while the test address is received.
        QTest::newRow("last one wins") << TEST << QStringList{mainUri, testUri} << "test" << QStringList{testAddr}
                                      << "Invalid payment address " + mainAddr;
        // The URI holds only a fetch URL and no address to judge a network by, so the starting
        // network stays. Neither a recipient nor a message is expected by the time commandLine
        // compares, right after uiReady.
        QTest::newRow("r= alone selects nothing")
            << REG << QStringList{"klqcoin:?r=http%3A%2F%2F127.0.0.1%3A1%2Fx"} << "regtest" << QStringList{} << "";
        // A path that does not exist is passed over silently: no message, no recipient and no
        // change of network.
        QTest::newRow("missing file skipped") << MAIN << QStringList{dir.filePath("none.bin")} << "main" << QStringList{} << "";
    }
    void commandLine()
    {
        QFETCH(int, startNetwork);
        QFETCH(QStringList, args);
        QFETCH(QString, network);
        QFETCH(QStringList, received);
        QFETCH(QString, messages);
        SelectNet(static_cast<CBaseChainParams::Network>(startNetwork));
        ParseCommandLine(args);
        // Compared before a server exists, which shows that parsing alone makes the choice.
        QCOMPARE(QString::fromStdString(Params().NetworkIDString()), network);

        PaymentServer server(nullptr, false);
        server.setOptionsModel(options.get());
        // Attached before uiReady, which delivers the saved items at once; anything sent earlier
        // would go unrecorded.
        ServerCatch caught(server);
        server.uiReady();
        QCOMPARE(caught.addresses(), received);
        QCOMPARE(caught.texts(), messages);
        // Nothing is left to hand over.
        QVERIFY(!PaymentServer::ipcSendCommandLine());
    }

    void commandLineFiles_data()
    {
        QTest::addColumn<QString>("fileNetwork");
        QTest::addColumn<QString>("network");
        QTest::newRow("test request selects test") << "test" << "test";
        QTest::newRow("regtest request selects nothing") << "regtest" << "main";
    }
    void commandLineFiles()
    {
        QFETCH(QString, fileNetwork);
        QFETCH(QString, network);
        const QString path = RequestFileOn(fileNetwork.toStdString());
        // An empty path would be no usable file, and the row that expects the main network to stay
        // would then pass without having tested a request.
        QVERIFY(!path.isEmpty());
        // Starts from main rather than init's regtest, so that "selected nothing" (still main) can
        // be told from "selected regtest".
        SelectNet(CBaseChainParams::MAIN);
        ParseCommandLine({path});
        QCOMPARE(QString::fromStdString(Params().NetworkIDString()), network);
    }

    void handleURIOrFile_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("address");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("text");
        QTest::addColumn<uint>("style");
        // The amount in the URI is in whole coins and the result in the smallest unit: amount=2
        // gives 200000000.
        QTest::newRow("prefix in capitals") << "KlqCoin:" + testAddr + "?amount=2" << testAddr << 2 * COIN_ << "" << 0u;
        QTest::newRow("slashes form") << "klqcoin://" + testAddr << testAddr << qint64(0) << "" << 0u;
        // init has selected regtest, so a well-formed main address is refused here just like one
        // that is no address at all.
        QTest::newRow("other network's address")
            << UriFor(mainAddr) << "" << qint64(0) << "Invalid payment address " + mainAddr << ERROR;
        QTest::newRow("no address at all") << "klqcoin:xyz" << "" << qint64(0) << "Invalid payment address xyz" << ERROR;
        // Percent-decoding gives <b>hello</b> &amp; and the row expects those very characters to
        // be visible. Markup in a URI must not be rendered, nor the entity turned into a plain
        // ampersand.
        QTest::newRow("markup in the address")
            << "klqcoin:%3Cb%3Ehello%3C%2Fb%3E%20%26amp;" << "" << qint64(0) << "Invalid payment address <b>hello</b> &amp;"
            << ERROR;
        // The address is good, but x is no amount, and one bad parameter refuses the whole URI. It
        // is reported as a warning, unlike a bad address, which is an error.
        QTest::newRow("malformed parameters")
            << UriFor(testAddr, "?amount=x") << "" << qint64(0)
            << "URI cannot be parsed! This can be caused by an invalid KLQ address or malformed URI parameters." << WARNING;
        // Neither the prefix nor an existing file, so the input is dropped without a message.
        QTest::newRow("neither URI nor file") << "hello world" << "" << qint64(0) << "" << 0u;
        QTest::newRow("fetch URL of another scheme")
            << "klqcoin:?r=ftp%3A%2F%2F127.0.0.1%2Fx" << "" << qint64(0)
            << "Payment request fetch URL is invalid: ftp://127.0.0.1/x" << WARNING;
        QTest::newRow("fetch URL invalid")
            << "klqcoin:?r=http%3A%2F%2F%5B" << "" << qint64(0) << "Payment request fetch URL is invalid: " << WARNING;
    }
    void handleURIOrFile()
    {
        QFETCH(QString, input);
        QFETCH(QString, address);
        QFETCH(qint64, amount);
        QFETCH(QString, text);
        QFETCH(uint, style);
        PaymentServer server(nullptr, false);
        server.setOptionsModel(options.get());
        ServerCatch caught(server);
        server.uiReady();
        server.handleURIOrFile(input);
        // An empty address in the row means that no recipient may arrive, and the amount is then
        // not looked at. In the same way an empty text below means no message, and the style is
        // not looked at.
        if (address.isEmpty()) {
            QVERIFY(caught.recipients.isEmpty());
        } else {
            QCOMPARE(caught.addresses(), QStringList{address});
            // The index is good because the comparison above leaves the function unless exactly
            // one address was caught.
            QCOMPARE(caught.recipients[0].amount, amount);
        }
        if (text.isEmpty()) {
            QVERIFY2(caught.messages.isEmpty(), qPrintable(caught.texts()));
        } else {
            QCOMPARE(caught.messages.size(), 1);
            QCOMPARE(caught.messages[0].shown, text);
            QCOMPARE(caught.messages[0].style, style);
        }
    }

    // Command line first, then what came before the window was ready, by
    // the window or by hand-over, in arrival order.
    void heldUntilReady()
    {
        ParseCommandLine({UriFor(testAddr)});
        PaymentServer server(nullptr, true);
        server.setOptionsModel(options.get());
        ServerCatch caught(server);
        server.handleURIOrFile(UriFor(testAddr2));
        std::unique_ptr<QLocalSocket> client = Connect();
        QVERIFY(client);
        client->write(HandOverBlock(UriFor(testAddr3)));
        // The server drops the connection once it has read the item. Waiting for that proves the
        // third item had arrived before uiReady, so its place in the order is really tested.
        QTRY_COMPARE(client->state(), QLocalSocket::UnconnectedState);
        QVERIFY(caught.recipients.isEmpty());
        server.uiReady();
        QCOMPARE(caught.addresses(), (QStringList{testAddr, testAddr2, testAddr3}));
    }

    void handOverInOrder()
    {
        {
            PaymentServer server(nullptr, true);
            server.setOptionsModel(options.get());
            ServerCatch caught(server);
            // Comes before the parse below: uiReady takes items saved in this process as the
            // server's own, and nothing would be left to hand over.
            server.uiReady();
            // The option between the URIs is not an item, so three recipients are expected from
            // four arguments.
            ParseCommandLine({UriFor(testAddr), "-min", UriFor(testAddr2), UriFor(testAddr3)});
            QVERIFY(PaymentServer::ipcSendCommandLine());
            // The server lives in this thread and reads the hand-over only when this wait runs the
            // event loop.
            QTRY_COMPARE(caught.recipients.size(), 3);
            QCOMPARE(caught.addresses(), (QStringList{testAddr, testAddr2, testAddr3}));
        }
        // With nobody listening the items stay for this instance.
        QVERIFY(!PaymentServer::ipcSendCommandLine());
    }

    // A second server on the same name leaves the socket of the one that
    // listens there, so that a later start still hands over to it; a socket
    // file that nobody answers on is taken over.
    void secondServerKeepsTheFirstsSocket()
    {
        // Ready servers, each with what it caught.
        const auto ready = [this](PaymentServer& server) {
            server.setOptionsModel(options.get());
            // Returned to a variable that the callers declare after the server, so it is destroyed
            // before the server it is attached to.
            auto caught = std::make_unique<ServerCatch>(server);
            server.uiReady();
            return caught;
        };
        const auto handOver = [](const QString& uri) {
            ParseCommandLine({uri});
            const bool fSent = PaymentServer::ipcSendCommandLine();
            // Items of a failed hand-over stay saved and would mix with those of the next one. The
            // result is taken first, and the draining server has no socket, so the one under test
            // is not disturbed.
            DrainSaved();
            return fSent;
        };
        {
            PaymentServer first(nullptr, true);
            const auto caughtFirst = ready(first);
            PaymentServer second(nullptr, true);
            const auto caughtSecond = ready(second);
            QVERIFY(handOver(UriFor(testAddr)));
            QTRY_COMPARE(caughtFirst->addresses(), QStringList{testAddr});
            // Says something only after the wait above: by then the item has been delivered, and
            // it went to the first server.
            QVERIFY(caughtSecond->recipients.isEmpty());
        }

        // A socket file left behind by a process that ended without closing.
        const QByteArray path = QFile::encodeName(PaymentServer::LocalServerName());
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        QVERIFY(static_cast<size_t>(path.size()) < sizeof(addr.sun_path));
        memcpy(addr.sun_path, path.constData(), static_cast<size_t>(path.size()));
        // Bound but never listened on, then closed: the file stays while a connection to it is
        // refused, as after a crash. The two servers above must be gone by now, because bind fails
        // on a path that exists.
        QCOMPARE(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        close(fd);
        QVERIFY(QFileInfo::exists(QString::fromLocal8Bit(path)));
        PaymentServer server(nullptr, true);
        const auto caught = ready(server);
        QVERIFY(handOver(UriFor(testAddr2)));
        QTRY_COMPARE(caught->addresses(), QStringList{testAddr2});
    }

    // Peers that send nothing, too little, too much or in pieces neither
    // block the GUI nor get anything handled but whole strings.
    void handOverHostilePeers()
    {
        WarningLog warnings;
        PaymentServer server(nullptr, true);
        server.setOptionsModel(options.get());
        ServerCatch caught(server);
        server.uiReady();

        std::unique_ptr<QLocalSocket> silent = Connect();
        QVERIFY(silent);
        // Runs the event loop so that the server accepts the silent peer first and its time-out
        // starts before the other peers are tried.
        QTest::qWait(50);
        std::unique_ptr<QLocalSocket> split = Connect();
        QVERIFY(split);
        const QByteArray block = HandOverBlock(UriFor(testAddr) + "?message=" + QString(300, 'm'));
        // Seven bytes cannot hold the string. The flush and the wait below make the server see
        // this piece on its own; without them both writes could arrive joined and the case would
        // not be tested.
        split->write(block.left(7));
        split->flush();
        QTest::qWait(100);
        QVERIFY(caught.recipients.isEmpty());
        split->write(block.mid(7) + "trailing bytes are ignored");
        QTRY_COMPARE_WITH_TIMEOUT(caught.recipients.size(), 1, 2000);
        QCOMPARE(caught.recipients[0].address, testAddr);
        QCOMPARE(caught.recipients[0].message, QString(300, 'm'));

        std::unique_ptr<QLocalSocket> huge = Connect();
        QVERIFY(huge);
        // The explicit size keeps the first array at exactly its four bytes. Very little follows
        // them, and the server has to drop this peer on its own account: the count of one time-out
        // further down leaves no room for this one.
        huge->write(QByteArray("\x7f\xff\xff\xfe", 4) + "klqcoin:");
        QTRY_COMPARE_WITH_TIMEOUT(huge->state(), QLocalSocket::UnconnectedState, 2000);

        std::unique_ptr<QLocalSocket> cutOff = Connect();
        QVERIFY(cutOff);
        // Cut inside the block and then closed by the peer. The incomplete address must not be
        // handled, so the recipient count below stays at 1.
        cutOff->write(HandOverBlock(UriFor(testAddr2)).left(20));
        cutOff->flush();
        cutOff->disconnectFromServer();

        // The silent peer is dropped after the time-out, and only it is
        // logged as timed out.
        QCOMPARE(silent->state(), QLocalSocket::ConnectedState);
        // The steps above must together take less than HANDOVER_TIMEOUT_MS, or the silent peer
        // would already be gone at the check before this one. The 2000 ms on top are slack for a
        // slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(silent->state(), QLocalSocket::UnconnectedState, PaymentServer::HANDOVER_TIMEOUT_MS + 2000);
        QCOMPARE(warnings.count(HANDOVER_TIMED_OUT), 1);
        QCOMPARE(caught.recipients.size(), 1);
        QVERIFY2(caught.messages.isEmpty(), qPrintable(caught.texts()));
    }

    // A hand-over whose item the window answers with a modal box is done
    // once read, however long the box stays open: the connection, whose
    // deletion waits for the box, is not taken for one that timed out.
    void handOverWhileBoxOpen()
    {
        PaymentServer server(nullptr, true);
        server.setOptionsModel(options.get());
        QStringList shown;
        // As the main window shows a message of a modal style.
        connect(&server, &PaymentServer::message, &server, [&shown](const QString& title, const QString& text, unsigned int) {
            // Recorded before the box opens, so shown is filled while the box is still up; exec
            // runs an event loop of its own, in which time-outs can fire.
            shown.append(text);
            QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
            // Closes the box 1500 ms after a hand-over time-out could have run out, so a time-out
            // wrongly left running would fire and be logged while the box is open.
            QTimer::singleShot(PaymentServer::HANDOVER_TIMEOUT_MS + 1500, &box, &QMessageBox::accept);
            box.exec();
        });
        server.uiReady();

        WarningLog warnings;
        ParseCommandLine({"klqcoin:xyz"});
        // Returns before this thread's server has read the item; that happens in the wait below.
        QVERIFY(PaymentServer::ipcSendCommandLine());
        // The wait returns once the box has closed.
        QVERIFY(QTest::qWaitFor([&shown] { return !shown.isEmpty(); }, 3 * PaymentServer::HANDOVER_TIMEOUT_MS));
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].contains("Invalid payment address xyz"), qPrintable(shown[0]));
        QCOMPARE(warnings.count(HANDOVER_TIMED_OUT), 0);
    }

    void socketOnlyForThisUser()
    {
        const QString runtimeDir = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
        // An unset variable would make the directory comparison below meaningless, so the test
        // stops with a hint on how to run it.
        QVERIFY2(!runtimeDir.isEmpty(), "run through run-qt-test.sh");
        const QString name = PaymentServer::LocalServerName();
        QCOMPARE(QFileInfo(name).absolutePath(), QFileInfo(runtimeDir).absoluteFilePath());
        QVERIFY(QFileInfo(name).fileName().startsWith("KLQcoinQt"));

        PaymentServer server(nullptr, true);
        // Created after the server, whose constructor makes the socket file, because QFileInfo
        // keeps what it has read about a file.
        const QFileInfo socketFile(name);
        QVERIFY(socketFile.exists());
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                          QFile::WriteOther | QFile::ExeOther;
        // Only the group and other bits are tested, and all six must be off; the owner's bits are
        // left open.
        QCOMPARE(socketFile.permissions() & others, QFile::Permissions());
    }

    // A runtime directory too deep for a socket path leaves the socket to
    // Qt's temporary folder, where a later start finds it; with no place
    // short enough the box names the path and why, and nothing is handed
    // over.
    void socketPathTooLong()
    {
        // Placed directly under /tmp to keep it short: directory and socket name together must fit
        // the limit, which the default temporary folder might not allow.
        QTemporaryDir shortTmp(QStringLiteral("/tmp/klq-XXXXXX"));
        QVERIFY(shortTmp.isValid());
        const QString deep = DeepRuntimeDir(shortTmp.path());
        QVERIFY(!deep.isEmpty());
        // Holds for both halves of the test, while TMPDIR changes between them.
        const EnvironmentSetting runtime("XDG_RUNTIME_DIR", deep);
        {
            // Confined to this block so that TMPDIR has its original value again before the second
            // setting below stores it for restoring.
            const EnvironmentSetting tmp("TMPDIR", shortTmp.path());
            const QString name = PaymentServer::LocalServerName();
            // A name without a slash is one that QLocalServer places in the temporary folder, here
            // shortTmp; the file check below confirms it.
            QVERIFY2(name.startsWith("KLQcoinQt") && !name.contains('/'), qPrintable(name));
            PaymentServer server(nullptr, true);
            server.setOptionsModel(options.get());
            ServerCatch caught(server);
            server.uiReady();
            QVERIFY(QFileInfo::exists(shortTmp.filePath(name)));
            ParseCommandLine({UriFor(testAddr)});
            QVERIFY(PaymentServer::ipcSendCommandLine());
            QTRY_COMPARE(caught.addresses(), QStringList{testAddr});
        }

        // Now the temporary folder is too deep as well, so neither place can take the socket.
        const EnvironmentSetting tmp("TMPDIR", deep);
        const QString name = PaymentServer::LocalServerName();
        QCOMPARE(QFileInfo(name).absolutePath(), deep);
        WarningLog warnings;
        QString shown;
        {
            // Set up before the server is built, because the box opens inside the constructor and
            // blocks it until somebody answers.
            const ModalAnswer<QMessageBox> answer([&shown](QMessageBox* box) {
                shown = box->text();
                box->accept();
            });
            PaymentServer server(nullptr, true);
            QVERIFY(answer.answered());
            ParseCommandLine({UriFor(testAddr)});
            // The client side refuses the long path as well and reports that nothing was sent.
            QVERIFY(!PaymentServer::ipcSendCommandLine());
        }
        const QString cause = QString("Cannot listen on %1: the path is longer than the %2 bytes of a local socket's path")
                                  .arg(name)
                                  .arg(SOCKET_PATH_MAX);
        QCOMPARE(shown, "Cannot start klqcoin: click-to-pay handler\n\n" + cause);
        // The cause shown in the box is also logged, and only once, although the hand-over failed
        // on the same path.
        QCOMPARE(warnings.count(cause), 1);
    }

    // A socket of the name in the temporary folder, which others may write
    // to, is not handed over to when another user made it.
    void othersSocketNotUsed()
    {
        if (getuid() != 0) QSKIP("giving a socket to another user needs root");
        QTemporaryDir shortTmp(QStringLiteral("/tmp/klq-XXXXXX"));
        QVERIFY(shortTmp.isValid());
        // Set but empty, so no runtime directory is offered and the name falls back to the
        // temporary folder.
        const EnvironmentSetting runtime("XDG_RUNTIME_DIR", QString());
        const EnvironmentSetting tmp("TMPDIR", shortTmp.path());
        const QString name = PaymentServer::LocalServerName();
        QVERIFY2(!name.contains('/'), qPrintable(name));
        const QByteArray path = QFile::encodeName(shortTmp.filePath(name));
        const int fd = ListenAt(path);
        QVERIFY(fd >= 0);
        // Makes the owner a user other than root, who runs this test; -1 leaves the group
        // unchanged.
        QCOMPARE(chown(path.constData(), 65534, static_cast<gid_t>(-1)), 0);

        ParseCommandLine({UriFor(testAddr)});
        const bool fSent = PaymentServer::ipcSendCommandLine();
        // A connection would wait in the listen queue even though nobody accepted it, so this
        // finds out whether the client connected at all. -1 means it did not, which is stricter
        // than nothing having been sent.
        const int accepted = accept(fd, nullptr, nullptr);
        if (accepted >= 0) close(accepted);
        // Both descriptors are closed before the checks, because a failed check leaves the
        // function at once.
        close(fd);
        QVERIFY(!fSent);
        QCOMPARE(accepted, -1);
    }

    // A fetch URL from outside must be a web address; a local file only
    // when the user chose it in the window, also when it was held until the
    // window was ready.
    void fetchUrlRules_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<bool>("beforeReady");
        QTest::addColumn<bool>("localFile");
        QTest::addColumn<bool>("fetched");
        QTest::newRow("window, local file") << "window" << false << true << true;
        QTest::newRow("command line, local file") << "command line" << true << true << false;
        QTest::newRow("hand-over, local file") << "hand-over" << false << true << false;
        QTest::newRow("file-open event, local file") << "file-open" << false << true << false;
        QTest::newRow("command line, http") << "command line" << true << false << true;
        QTest::newRow("hand-over, http") << "hand-over" << false << false << true;
        // This row and the two after it show that an item keeps its origin while it is held: the
        // window's local file is still allowed after uiReady, the same file from a hand-over or an
        // event is not.
        QTest::newRow("window before ready, local file") << "window" << true << true << true;
        QTest::newRow("hand-over before ready, local file") << "hand-over" << true << true << false;
        QTest::newRow("file-open event before ready, local file") << "file-open" << true << true << false;
    }
    void fetchUrlRules()
    {
        QFETCH(QString, origin);
        QFETCH(bool, beforeReady);
        QFETCH(bool, localFile);
        QFETCH(bool, fetched);
        const QString path = RequestFileOn("regtest");
        QVERIFY(!path.isEmpty());
        // Nothing listens on port 1: a fetch ends in a connection error.
        const QUrl fetchUrl = localFile ? QUrl::fromLocalFile(path) : QUrl("http://127.0.0.1:1/request");
        const QString uri = RequestUri(fetchUrl);

        // Declared outside the block so that it outlives the server. Were the parent destroyed
        // first, it would delete its child, which here lives on the stack.
        QObject parent;
        {
            PaymentServer server(&parent, origin == "hand-over");
            server.setOptionsModel(options.get());
            ServerCatch caught(server);
            // The command line is read before any window exists.
            if (origin == "command line") ParseCommandLine({uri});
            if (!beforeReady) server.uiReady();
            if (origin == "window") server.handleURIOrFile(uri);
            if (origin == "hand-over") {
                // The server has read the item once it drops the connection.
                std::unique_ptr<QLocalSocket> client = Connect();
                QVERIFY(client);
                client->write(HandOverBlock(uri));
                QTRY_COMPARE(client->state(), QLocalSocket::UnconnectedState);
            }
            if (origin == "file-open") {
                QFileOpenEvent event{QUrl(uri)};
                // Sent to the parent, through which the server picks up file-open events;
                // sendEvent returns only after they have been processed.
                QCoreApplication::sendEvent(&parent, &event);
            }
            if (beforeReady) {
                QVERIFY(caught.recipients.isEmpty() && caught.messages.isEmpty());
                server.uiReady();
            }
            // A fetch finishes later, in the event loop, whereas a refusal may have arrived
            // already; the wait covers both.
            QTRY_VERIFY(!caught.recipients.isEmpty() || !caught.messages.isEmpty());
            if (!fetched) {
                QVERIFY(caught.recipients.isEmpty());
                QCOMPARE(caught.texts(), "Payment request fetch URL is invalid: " + fetchUrl.toString());
            } else if (localFile) {
                QCOMPARE(caught.addresses(), QStringList{AddressOn(CBaseChainParams::REGTEST, 0x33)});
            } else {
                // Only the start is compared, since what follows is the network layer's own
                // description of the error.
                QVERIFY2(caught.texts().startsWith("Error communicating with http://127.0.0.1:1/request: "),
                         qPrintable(caught.texts()));
            }
        }
    }

    void fileOpenEvents()
    {
        QObject parent;
        PaymentServer server(&parent, false);
        server.setOptionsModel(options.get());
        ServerCatch caught(server);
        server.uiReady();

        QFileOpenEvent empty{QString()};
        // True means that the event was taken, even though an empty one leads to neither a
        // recipient nor a message.
        QVERIFY(QCoreApplication::sendEvent(&parent, &empty));
        QVERIFY(caught.recipients.isEmpty() && caught.messages.isEmpty());

        QFileOpenEvent uri{QUrl(UriFor(testAddr))};
        QVERIFY(QCoreApplication::sendEvent(&parent, &uri));
        QFileOpenEvent file{RequestFileOn("regtest")};
        QVERIFY(QCoreApplication::sendEvent(&parent, &file));
        // No wait is needed: unlike a fetch URL, a request file opened directly is read while the
        // event is handled.
        QCOMPARE(caught.addresses(), (QStringList{testAddr, AddressOn(CBaseChainParams::REGTEST, 0x33)}));
    }

    void requestFileSizes()
    {
        RequestSpec spec;
        spec.outputs = {{KeyHashScript(0x33), static_cast<uint64_t>(COIN_)}};
        // The second argument sets the size of the whole file, which the checks below confirm. The
        // limit is inclusive: 50000 bytes are read, 50001 are refused.
        const QString atLimit = WriteRequestFile("at-limit.bin", SerializedRequest(spec, 50000));
        const QString overLimit = WriteRequestFile("over-limit.bin", SerializedRequest(spec, 50001));
        QCOMPARE(QFileInfo(atLimit).size(), qint64(50000));
        QCOMPARE(QFileInfo(overLimit).size(), qint64(50001));

        PaymentRequestPlus request;
        QVERIFY(PaymentServer::readPaymentRequestFromFile(atLimit, request));
        QVERIFY(!PaymentServer::readPaymentRequestFromFile(overLimit, request));
        QVERIFY(!PaymentServer::readPaymentRequestFromFile(dir.filePath("missing.bin"), request));
        // A pipe nobody writes to is refused, not waited on.
        const QString fifo = dir.filePath("request.fifo");
        // The mode lets this user read and write the pipe, so a refusal cannot come from missing
        // permissions. An ordinary blocking open for reading would hang here until a writer came.
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(!PaymentServer::readPaymentRequestFromFile(fifo, request));

        PaymentServer server(nullptr, false);
        server.setOptionsModel(options.get());
        ServerCatch caught(server);
        server.uiReady();
        server.handleURIOrFile(overLimit);
        QCOMPARE(caught.messages.size(), 1);
        QCOMPARE(caught.messages[0].title, QString("Payment request file handling"));
        QCOMPARE(caught.messages[0].text,
                 QString("Payment request file cannot be read! This can be caused by an invalid payment request file."));
        server.handleURIOrFile(atLimit);
        QCOMPARE(caught.addresses(), QStringList{AddressOn(CBaseChainParams::REGTEST, 0x33)});
    }

    void processPaymentRequest_data()
    {
        QTest::addColumn<QList<qint64>>("amounts");
        QTest::addColumn<qint64>("expiresFromNow"); // -1000: no expiry
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<qint64>("total");
        const qint64 maxMoney = Params(CBaseChainParams::REGTEST).MaxMoneyOut();
        const QString outOfRange = "Payment request amount is out of range.";
        QTest::newRow("two outputs summed") << QList<qint64>{COIN_, 2 * COIN_} << qint64(-1000) << "" << 3 * COIN_;
        QTest::newRow("no outputs") << QList<qint64>{} << qint64(-1000) << "" << qint64(0);
        // The limit itself is allowed; one unit more, in the next row, is refused.
        QTest::newRow("the whole money range") << QList<qint64>{maxMoney} << qint64(-1000) << "" << maxMoney;
        QTest::newRow("output above the money range") << QList<qint64>{maxMoney + 1} << qint64(-1000) << outOfRange << qint64(0);
        // Each output is within the range on its own, and only their sum, maxMoney + 100000000,
        // exceeds it, so the running total has to be checked as well.
        QTest::newRow("sum above the money range") << QList<qint64>{maxMoney, COIN_} << qint64(-1000) << outOfRange << qint64(0);
        // A request is still good in the very second it names and refused from the next one on, as
        // the row below shows.
        QTest::newRow("expires this second") << QList<qint64>{COIN_} << qint64(0) << "" << COIN_;
        QTest::newRow("expired a second ago") << QList<qint64>{COIN_} << qint64(-1) << "Payment request has expired." << qint64(0);
    }
    void processPaymentRequest()
    {
        QFETCH(QList<qint64>, amounts);
        QFETCH(qint64, expiresFromNow);
        QFETCH(QString, refusal);
        QFETCH(qint64, total);
        // Fixes the clock so that the rows about single seconds do not depend on how fast the test
        // runs.
        SetMockedTime(1700000000);
        RequestSpec spec;
        spec.memo = "<b>Order</b> & co";
        unsigned char n = 0x40;
        QStringList addresses;
        for (const qint64 amount : amounts) {
            spec.outputs.emplace_back(KeyHashScript(n), static_cast<uint64_t>(amount));
            // The increment comes after both uses of n, so script and expected address belong to
            // the same key; the outputs get 0x40, 0x41 and so on.
            addresses.append(AddressOn(CBaseChainParams::REGTEST, n++));
        }
        // With -1 the request expired at 1699999999, one second before the mocked time. The marker
        // -1000 leaves the expiry unset.
        if (expiresFromNow != -1000) spec.expires = 1700000000 + expiresFromNow;

        PaymentServer server(nullptr, false);
        server.setOptionsModel(options.get());
        ServerCatch caught(server);
        SendCoinsRecipient recipient;
        recipient.label = "kept";
        const bool fAccepted = server.processPaymentRequest(ParsedRequest(spec), recipient);
        // Back to the real clock before any check, since a failed one returns early and would
        // leave later tests with the mocked time.
        SetMockedTime(0);
        if (!refusal.isEmpty()) {
            QVERIFY(!fAccepted);
            QCOMPARE(caught.texts(), refusal);
            QCOMPARE(caught.messages[0].style, ERROR);
            // A refusal leaves the recipient as it was.
            QCOMPARE(recipient.amount, CAmount(0));
            QVERIFY(recipient.address.isEmpty() && !recipient.paymentRequest.isInitialized());
            return;
        }
        QVERIFY2(fAccepted, qPrintable(caught.texts()));
        QCOMPARE(recipient.amount, total);
        // One address for each output, in the order of the outputs; a request without outputs
        // gives an empty string.
        QCOMPARE(recipient.address, addresses.join("<br />"));
        // The memo comes out escaped for rich text, with its spaces as &nbsp;, so <b> is shown as
        // typed and does not turn the text bold.
        QCOMPARE(recipient.message, QString("&lt;b&gt;Order&lt;/b&gt;&nbsp;&amp;&nbsp;co"));
        // The label set before the call is untouched by an accepted request.
        QCOMPARE(recipient.label, QString("kept"));
        QVERIFY(recipient.merchant.isEmpty());
        QVERIFY(recipient.paymentRequest.isInitialized());
    }

    void processWithoutOptionsOrRequest()
    {
        PaymentServer server(nullptr, false);
        ServerCatch caught(server);
        SendCoinsRecipient recipient;
        RequestSpec spec;
        // Without an options model the request is refused silently. The model is set afterwards,
        // so that the next refusal can only be due to the empty request.
        QVERIFY(!server.processPaymentRequest(ParsedRequest(spec), recipient));
        QVERIFY(caught.messages.isEmpty());
        server.setOptionsModel(options.get());
        QVERIFY(!server.processPaymentRequest(PaymentRequestPlus(), recipient));
        QCOMPARE(caught.texts(), QString("Payment request is not initialized."));
    }
};

// Supplies the QApplication that the message boxes need. The moc output is included below because
// a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(PaymentServerTests)
#include <paymentserver_tests.moc>
