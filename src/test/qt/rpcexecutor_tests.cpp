// The console's line splitter, the executor's reply texts against a table of
// fake commands (also across the console thread; a parse error of a command
// that carries secrets quotes no parameter), and the secret-line check and
// mask that keep passphrases and keys off the screen and out of history.
#include "qt/rpcexecutor.h"

#include "rpc/rpcprotocol.h"
#include "rpc/rpcserver.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <stdexcept>

namespace
{
// The handlers from here to FakeThrowString each give the executor one kind of result or failure,
// and apart from FakeEcho they ignore their parameters. A null result has to become an empty text,
// not the word null.
UniValue FakeNull(const UniValue&, bool) { return NullUniValue; }
// The quotes and the newline have to arrive as they are: written as JSON, the text would gain
// outer quotes and backslashes.
UniValue FakeString(const UniValue&, bool) { return UniValue("a \"quoted\" line\nand more"); }
UniValue FakeNumber(const UniValue&, bool) { return UniValue(42); }
// An array inside an object, so the expected text shows the indentation at two levels.
UniValue FakeObject(const UniValue&, bool)
{
    UniValue inner(UniValue::VARR);
    inner.push_back(1);
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("list", inner);
    obj.pushKV("name", "x");
    return obj;
}
// The parameters as the table received them, as compact JSON.
UniValue FakeEcho(const UniValue& params, bool) { return UniValue(params.write()); }
// The regular failure: an object with an integer code and a message, shown as "Invalid parameter
// (code -8)".
UniValue FakeRPCError(const UniValue&, bool) { throw MakeRPCError(-8, "Invalid parameter"); }
// An ordinary C++ exception has no code of its own; its text is shown with code -1.
UniValue FakeStdError(const UniValue&, bool) { throw std::runtime_error("handler broke"); }
// With a text as its code the object does not fit the "message (code n)" form, so the reply is the
// object itself as JSON.
UniValue FakeBadCode(const UniValue&, bool)
{
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("code", "seven");
    obj.pushKV("message", "m");
    throw obj;
}
// 1.5 is a number but not an integer, so a check for a numeric type alone would not be enough.
// This object too is shown as JSON.
UniValue FakeFractionCode(const UniValue&, bool)
{
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("code", 1.5);
    obj.pushKV("message", "m");
    throw obj;
}
// The code is fine but there is no message to put in front of it, so again the object is shown as
// JSON.
UniValue FakeNoMessage(const UniValue&, bool)
{
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("code", -3);
    throw obj;
}
// Throws a value that is no object at all, so neither code nor message can be looked up. It is
// shown as JSON, with its quotes.
UniValue FakeThrowString(const UniValue&, bool) { throw UniValue("just text"); }

// All entries carry the same flags, so differences between replies come from the name and the
// handler alone. The name matters because parameters are converted by command name: with the same
// FakeEcho behind them, "echo 5" gives the string "5" and "getblockhash 5" the number 5.
const CRPCCommandEntry FAKE_COMMANDS[] = {
    {"test", "null", &FakeNull, true, true, false},
    {"test", "string", &FakeString, true, true, false},
    {"test", "number", &FakeNumber, true, true, false},
    {"test", "object", &FakeObject, true, true, false},
    {"test", "echo", &FakeEcho, true, true, false},
    // The name of a command whose first parameter the conversion table
    // parses as JSON.
    {"test", "getblockhash", &FakeEcho, true, true, false},
    // A command that carries keys, whose second and third parameters the
    // conversion table parses as JSON.
    {"test", "signrawtransaction", &FakeEcho, true, true, false},
    {"test", "walletpassphrase", &FakeEcho, true, true, false},
    {"test", "rpcerror", &FakeRPCError, true, true, false},
    {"test", "stderror", &FakeStdError, true, true, false},
    {"test", "badcode", &FakeBadCode, true, true, false},
    {"test", "fractioncode", &FakeFractionCode, true, true, false},
    {"test", "nomessage", &FakeNoMessage, true, true, false},
    {"test", "throwstring", &FakeThrowString, true, true, false},
};

// Built on the first call and kept until the program ends, so it outlives the executors made with
// it, including the one in another thread.
const CRPCCommandTable& FakeTable()
{
    static const CRPCCommandTable table(std::begin(FAKE_COMMANDS), std::end(FAKE_COMMANDS));
    return table;
}
} // namespace

// Works from the inside out: first the splitter alone, then whole requests called directly, then
// the same through a separate thread, and last the two functions that recognise and mask secret
// lines. Most tests take their cases from the _data function of the same name, whose column names
// and types must match the QFETCH lines.
class RPCExecutorTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // For lines that fail, args lists the arguments finished before the open part. In "a b 'c"
    // these are a and b, while the word still being read is dropped. Lines are byte arrays, so the
    // splitter gets exactly the bytes written here.
    void splitter_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("name and number") << QByteArray("getblockhash 5") << true << QStringList{"getblockhash", "5"};
        QTest::newRow("spaces and tabs") << QByteArray(" \t a  \t b\t\n") << true << QStringList{"a", "b"};
        QTest::newRow("empty line") << QByteArray("") << true << QStringList{};
        QTest::newRow("blanks only") << QByteArray("  \t ") << true << QStringList{};
        // Quotes with nothing between them still make an argument, unlike blanks.
        QTest::newRow("empty single quotes") << QByteArray("cmd ''") << true << QStringList{"cmd", ""};
        QTest::newRow("empty double quotes") << QByteArray("cmd \"\" x") << true << QStringList{"cmd", "", "x"};
        // Quotes do not end an argument: a, the quoted "b c" and d run together into "ab cd", and
        // the next blank ends it.
        QTest::newRow("double quotes join") << QByteArray("a\"b c\"d e") << true << QStringList{"ab cd", "e"};
        QTest::newRow("single quotes join") << QByteArray("a'b c'd") << true << QStringList{"ab cd"};
        // Inside single quotes a backslash is an ordinary character and stays, as does the double
        // quote after it.
        QTest::newRow("literal in single quotes") << QByteArray("'a\\\"b c'") << true << QStringList{"a\\\"b c"};
        // Inside double quotes a backslash escapes a double quote or another backslash and is
        // dropped. Before any other character, such as the n here, it stays.
        QTest::newRow("backslash in double quotes")
            << QByteArray("\"q\\\" s\\\\ n\\n\"") << true << QStringList{"q\" s\\ n\\n"};
        // Outside quotes a backslash makes the next character literal: the blank no longer
        // separates, the quote opens nothing, and two backslashes give one.
        QTest::newRow("backslash outside quotes") << QByteArray("a\\ b \\'c \\\\") << true
                                                  << QStringList{"a b", "'c", "\\"};
        // A carriage return is part of the word, while blank, tab and newline separate.
        QTest::newRow("carriage return") << QByteArray("a\rb c") << true << QStringList{"a\rb", "c"};
        QTest::newRow("utf-8 bytes") << QByteArray("x \xc3\xa9t\xc3\xa9") << true
                                     << QStringList{"x", QString::fromUtf8("\xc3\xa9t\xc3\xa9")};
        QTest::newRow("open single quote") << QByteArray("a b 'c") << false << QStringList{"a", "b"};
        QTest::newRow("open double quote") << QByteArray("a \"b c") << false << QStringList{"a"};
        // The backslash has nothing to escape, so the line fails, and b was still unfinished and
        // is not in the list.
        QTest::newRow("trailing backslash") << QByteArray("a b\\") << false << QStringList{"a"};
        QTest::newRow("backslash in open double quote") << QByteArray("a \"b\\") << false << QStringList{"a"};
    }

    void splitter()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, ok);
        QFETCH(QStringList, args);
        // An entry already in the vector shows that the splitter adds to what it is given; the
        // loop below skips it.
        std::vector<std::string> vArgs{"before"};
        QCOMPARE(parseConsoleCommandLine(vArgs, line.toStdString()), ok);
        QStringList got;
        for (size_t i = 1; i < vArgs.size(); i++)
            got << QString::fromStdString(vArgs[i]);
        QCOMPARE(vArgs.front(), std::string("before")); // appended, never cleared
        QCOMPARE(got, args);
    }

    // The category is held as int because the reply signal carries it as int.
    void replies_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("text");
        QTest::newRow("null is empty") << "null" << int(CategoryReply) << "";
        QTest::newRow("string unquoted") << "string" << int(CategoryReply) << "a \"quoted\" line\nand more";
        QTest::newRow("number") << "number" << int(CategoryReply) << "42";
        QTest::newRow("object indented by 2")
            << "object" << int(CategoryReply) << "{\n  \"list\": [\n    1\n  ],\n  \"name\": \"x\"\n}";
        QTest::newRow("parameters as strings") << "echo 5 'a b'" << int(CategoryReply) << "[\"5\",\"a b\"]";
        QTest::newRow("converted parameter") << "getblockhash 5" << int(CategoryReply) << "[5]";
        QTest::newRow("unknown name") << "nosuchcommand" << int(CategoryError) << "Method not found (code -32601)";
        // An empty name in quotes is still one argument, so it is looked up and refused. A blank
        // line has no argument and gets no reply, see blankLineGivesNoReply.
        QTest::newRow("empty name") << "\"\"" << int(CategoryError) << "Method not found (code -32601)";
        QTest::newRow("error object") << "rpcerror" << int(CategoryError) << "Invalid parameter (code -8)";
        QTest::newRow("handler exception") << "stderror" << int(CategoryError) << "handler broke (code -1)";
        QTest::newRow("code not a number")
            << "badcode" << int(CategoryError) << "{\"code\":\"seven\",\"message\":\"m\"}";
        QTest::newRow("code not an integer") << "fractioncode" << int(CategoryError) << "{\"code\":1.5,\"message\":\"m\"}";
        QTest::newRow("message missing") << "nomessage" << int(CategoryError) << "{\"code\":-3}";
        QTest::newRow("not an object") << "throwstring" << int(CategoryError) << "\"just text\"";
        // For an ordinary command the error quotes the parameter that failed, here x, which helps
        // the user find it.
        QTest::newRow("conversion failure")
            << "getblockhash x" << int(CategoryError) << "Error: Error parsing JSON:x";
        QTest::newRow("unbalanced") << "echo 'a" << int(CategoryError) << "Parse error: unbalanced ' or \"";
        // The parameters of a command that carries secrets are never quoted.
        QTest::newRow("conversion failure, keys")
            << "signrawtransaction 00 [] '[\"5Kb8kLf9zgWQnogidDA76MzPL6TsZZY36hWXMssSzNydYXYB9KF\"'" << int(CategoryError)
            << "Error: Error parsing JSON (the parameters are not shown)";
        // "soon" is what fails to parse, but the passphrase stands next to it, so the text names
        // no parameter at all.
        QTest::newRow("conversion failure, passphrase")
            << "walletpassphrase hunter2 soon" << int(CategoryError)
            << "Error: Error parsing JSON (the parameters are not shown)";
        // With valid parameters the handler gets the keys in full: the secrecy applies to the text
        // of the failure, not to the call.
        QTest::newRow("converted keys") << "signrawtransaction 00 [] '[\"k\"]'" << int(CategoryReply)
                                        << "[\"00\",[],[\"k\"]]";
    }

    void replies()
    {
        QFETCH(QString, line);
        QFETCH(int, category);
        QFETCH(QString, text);
        RPCExecutor executor(FakeTable());
        QSignalSpy spy(&executor, &RPCExecutor::reply);
        // Called directly in the test's own thread, so the reply has been emitted by the time the
        // call returns and no event loop is needed.
        executor.request(line);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), category);
        QCOMPARE(spy.at(0).at(1).toString(), text);
    }

    void blankLineGivesNoReply()
    {
        RPCExecutor executor(FakeTable());
        QSignalSpy spy(&executor, &RPCExecutor::reply);
        executor.request("");
        executor.request(" \t ");
        QCOMPARE(spy.count(), 0);
    }

    // Requests are sent by name, as in runsInItsThread, so a renamed slot or changed parameter
    // would compile and fail at run time. Counting from methodOffset() leaves out what QObject
    // brings along, and moc lists signals before slots, which puts reply first.
    void metaObject()
    {
        const QMetaObject& meta = RPCExecutor::staticMetaObject;
        QCOMPARE(QString(meta.className()), QString("RPCExecutor"));
        QCOMPARE(meta.methodCount() - meta.methodOffset(), 2);
        QCOMPARE(meta.method(meta.methodOffset()).methodSignature(), QByteArray("reply(int,QString)"));
        QCOMPARE(meta.method(meta.methodOffset() + 1).methodSignature(), QByteArray("request(QString)"));
    }

    // Requests queued into the executor's own thread come back in order.
    void runsInItsThread()
    {
        QThread thread;
        // Created without a parent, because Qt does not move an object that has one to another
        // thread.
        auto* executor = new RPCExecutor(FakeTable());
        executor->moveToThread(&thread);
        // The executor is deleted through its own thread as that thread finishes, so nothing here
        // may delete it.
        connect(&thread, &QThread::finished, executor, &QObject::deleteLater);
        QList<QPair<QString, Qt::HANDLE>> replies;
        // Passing this as context makes Qt run the lambda in the test's thread, through its event
        // loop. The list is thus touched by one thread and needs no lock.
        connect(executor, &RPCExecutor::reply, this, [&](int, const QString& text) {
            replies.append(qMakePair(text, QThread::currentThreadId()));
        });
        thread.start();
        QMetaObject::invokeMethod(executor, "request", Qt::QueuedConnection, Q_ARG(QString, "number"));
        QMetaObject::invokeMethod(executor, "request", Qt::QueuedConnection, Q_ARG(QString, "string"));
        QTRY_COMPARE(replies.size(), 2);
        QCOMPARE(replies[0].first, QString("42"));
        QCOMPARE(replies[1].first.left(3), QString("a \""));
        QCOMPARE(replies[0].second, QThread::currentThreadId()); // delivered in the GUI thread
        // quit() ends the thread's event loop and wait() lets it finish: destroying a QThread that
        // is still running aborts the program.
        thread.quit();
        QVERIFY(thread.wait(5000));
    }

    void secretLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("secret");
        QTest::addColumn<QString>("shown");
        QTest::newRow("unlock") << "walletpassphrase hunter2 60" << true << "walletpassphrase (...)";
        // Blanks in front of the name are gone from the masked line.
        QTest::newRow("change") << "  walletpassphrasechange old new" << true << "walletpassphrasechange (...)";
        QTest::newRow("encrypt") << "encryptwallet 'my pass'" << true << "encryptwallet (...)";
        QTest::newRow("import key") << "importprivkey 5Kxyz label" << true << "importprivkey (...)";
        QTest::newRow("bip38 encrypt") << "bip38encrypt addr pass" << true << "bip38encrypt (...)";
        QTest::newRow("bip38 decrypt") << "bip38decrypt key pass" << true << "bip38decrypt (...)";
        QTest::newRow("sign with keys") << "signrawtransaction 00 [] [\"key\"]" << true << "signrawtransaction (...)";
        // The name is recognised in any case but shown as it was typed.
        QTest::newRow("other case") << "WalletPassphrase hunter2 60" << true << "WalletPassphrase (...)";
        // The name is compared after its quotes are removed, so quoting it does not get a
        // passphrase past the check.
        QTest::newRow("quoted name") << "\"encryptwallet\" pass" << true << "encryptwallet (...)";
        // The splitter refuses this line, yet the passphrase has been typed, so it must be masked
        // all the same.
        QTest::newRow("unbalanced quote") << "walletpassphrase \"hunter2 60" << true << "walletpassphrase (...)";
        // Here the splitter finishes no argument at all, so the check cannot rely on its list
        // alone to find the name.
        QTest::newRow("name left open") << "'walletpassphrase" << true << "walletpassphrase (...)";
        // Secret by its name, but with no parameters there is nothing to hide and the mask adds
        // nothing.
        QTest::newRow("bare name") << "encryptwallet" << true << "encryptwallet";
        QTest::newRow("ordinary") << "getblockcount" << false << "getblockcount";
        // The first word decides: a secret command's name as a parameter hides nothing.
        QTest::newRow("ordinary with text") << "help walletpassphrase" << false << "help walletpassphrase";
        // The whole name has to match, not just its beginning.
        QTest::newRow("longer name") << "walletpassphrases x" << false << "walletpassphrases x";
        QTest::newRow("empty") << "" << false << "";
    }

    // The two functions are checked separately because they can differ: a bare name counts as
    // secret although its text is shown unchanged.
    void secretLines()
    {
        QFETCH(QString, line);
        QFETCH(bool, secret);
        QFETCH(QString, shown);
        QCOMPARE(isSecretCommandLine(line), secret);
        QCOMPARE(maskSecretCommandLine(line), shown);
    }
};

// Supplies main() with an application object, which the event-loop waits in runsInItsThread need.
QTEST_MAIN(RPCExecutorTests)
#include <rpcexecutor_tests.moc> // generated by moc
