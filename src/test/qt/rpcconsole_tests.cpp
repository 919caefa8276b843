// The tools window on a regression-test node: console entries, the command
// run in the executor thread, history, clearing, typing forwarded from the
// message area and secret command lines; the peer details that follow their
// peer; the refresh that runs only while the window is shown; and the
// wallet-repair restarts.
#include "qt/rpcconsole.h"

#include "qt/clientmodel.h"
#include "qt/optionsmodel.h"
#include "qt/peertablemodel.h"
#include "qt/rpcexecutor.h"
#include "qt/trafficgraphwidget.h"
#include "test/qt/util/mnemonics.h"
#include "test/qt/util/modal_answer.h"
#include "test/qt/util/node_fixtures.h"
#include "test/util/chain_setup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTableView>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTextOption>
#include <QtTest>

#include <memory>

// Drives a real RPCConsole window against one node that the tests share: initTestCase starts it at
// height 7 and cleanupTestCase drops it after the last test. Each test builds its own console, so
// entries and history start fresh, and reaches the widgets by object name. Input goes in through
// Enter or simulated clicks and keys; what comes back is read from labels, the message area or
// signal spies. Replies cross from the executor thread through the event loop, which is why checks
// on them use the QTRY macros. Where a client model is attached, it is declared before the
// console, so the console is destroyed first.
class RPCConsoleTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestChainNode> node;

    // The object name is the link to the form: findChild gives null once the widget is renamed or
    // changes its class.
    static QLineEdit* Line(RPCConsole& c) { return c.findChild<QLineEdit*>("lineEdit"); }
    static QTextEdit* Messages(RPCConsole& c) { return c.findChild<QTextEdit*>("messagesWidget"); }
    // Non-breaking spaces read as plain spaces.
    static QString Shown(RPCConsole& c) { return Messages(c)->toPlainText().replace(QChar(0xa0), ' ').trimmed(); }
    // Gives the label's raw text, so escaped markup shows up here as &lt; and &gt; and a test can
    // compare it.
    static QString Heading(RPCConsole& c) { return c.findChild<QLabel*>("peerHeading")->text(); }

    // Submits a line the way a user does. keyClick delivers the key before it returns, so
    // afterwards the line is already cleared and the request echoed, while the reply may still be
    // on its way.
    static void Enter(RPCConsole& c, const QString& strLine)
    {
        // Replaces whatever an earlier step left in the line, so an empty string means Return on
        // an empty line.
        Line(c)->setText(strLine);
        QTest::keyClick(Line(c), Qt::Key_Return);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // QSettings without arguments picks its storage by these two names. They must be set
        // before the clear() below, or it would work on other settings than the tests' own.
        QCoreApplication::setOrganizationName("KLQcoin-tests");
        QCoreApplication::setApplicationName("rpcconsole");
        // Both types are parameters of layoutChanged. QSignalSpy can record a signal's arguments
        // only when their types are registered, and peerRefreshRunsOnlyWhileShown spies on that
        // signal.
        qRegisterMetaType<QList<QPersistentModelIndex>>();
        qRegisterMetaType<QAbstractItemModel::LayoutChangeHint>();
        // Drops what an interrupted run may have left, so the consoles start from default
        // settings.
        QSettings().clear();
        node = std::make_unique<TestChainNode>();
        node->Start();
        // Other tests count on this height: the reply to getblockcount and the block label are
        // both compared with 7.
        node->Extend(7);
    }

    // The node goes while the application object still exists, not later with the test object, and
    // the settings are emptied last.
    void cleanupTestCase()
    {
        node.reset();
        QSettings().clear();
    }

    // The request is echoed with its icon class, escaped with its spaces;
    // the reply comes from the node's command table through the executor
    // thread.
    void runsACommandOnTheNode()
    {
        RPCConsole console;
        QCOMPARE(Messages(console)->toHtml().count("<img src=\"cmd-reply\""), 1); // the welcome entry
        Enter(console, "getblockcount");
        // No wait is needed here: clearing the line and echoing the request happen inside the key
        // press.
        QVERIFY(Line(console)->text().isEmpty());
        QVERIFY(Messages(console)->toHtml().contains("<img src=\"cmd-request\""));
        QVERIFY(Shown(console).contains("getblockcount"));
        // The newline in front makes the whole last line count: a height of 17 would end in 7 but
        // not match.
        QTRY_VERIFY(Shown(console).endsWith("\n7"));

        // The tag, the ampersand and the double space are there for the echo: put in as plain
        // HTML, <a> would vanish as a tag and the two spaces would shrink to one.
        Enter(console, "nosuchcommand <a>  &b");
        QTRY_VERIFY(Shown(console).contains("Method not found (code -32601)"));
        QVERIFY(Shown(console).contains("nosuchcommand <a>  &b"));
    }

    // A long reply wraps at its spaces, never inside a word or a number, and
    // keeps every space of a run.
    void repliesWrapAtSpaces()
    {
        // The entry is put in through message(), so neither the node nor the executor has a part
        // in this test.
        RPCConsole console;
        QString reply;
        for (int i = 0; i < 6; ++i)
            reply += "the timestamp in seconds since epoch (midnight Jan 1 1970 GMT) that the wallet is unlocked "
                     "for transfers (code -15)   ";
        reply += "\n  indented   by   runs";
        console.message(CategoryReply, reply);
        QTRY_VERIFY(Shown(console).contains("indented   by   runs"));
        // This run of three spaces lies where one repetition of the sentence meets the next, in
        // the middle of the text, so trimming cannot hide a lost space.
        QVERIFY(Shown(console).contains("(code -15)   the timestamp"));

        // The reply's text as the console holds it, laid out as its text
        // edit wraps, at a width of a few words.
        QString text;
        // Takes the raw block text, not Shown(): Shown() turns non-breaking spaces into plain
        // ones, and the check below has to tell the two apart.
        for (QTextBlock block = Messages(console)->document()->begin(); block.isValid(); block = block.next())
            if (block.text().contains("midnight")) text = block.text();
        QTextLayout layout(text, Messages(console)->font());
        QTextOption option(Qt::AlignLeft);
        // This mode breaks inside a word when a line offers no other place. Text joined by
        // non-breaking spaces would therefore be cut mid-word and fail the check below.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        // Counts the breaks looked at, so that the test cannot pass on a text that was not found
        // or did not wrap. The reply is six sentences of 118 characters, far more than fits in a
        // few lines of 300 pixels.
        int nBreaks = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // A line has no extent until its width is set, so its start and length are read
            // afterwards.
            line.setLineWidth(300);
            const int end = line.textStart() + line.textLength();
            // The last line ends because the text does, not because of a wrap, so its last
            // character says nothing.
            if (end >= text.size()) break;
            // At an ordinary space, or where the reply breaks the line itself.
            const QChar last = text.at(end - 1);
            QVERIFY2(last == ' ' || last == QChar::LineSeparator,
                     qPrintable("a line ends in a word: " + text.mid(line.textStart(), line.textLength())));
            ++nBreaks;
        }
        layout.endLayout();
        QVERIFY(nBreaks >= 6);
    }

    // A command waiting for cs_main runs in the executor thread: the window
    // keeps handling events, and destroying it does not wait for the command.
    void slowCommandBlocksNothing()
    {
        // Declared before the console, so the lock is still held when the console is destroyed
        // below.
        LockHeldElsewhere held(cs_main, 5);
        auto console = std::make_unique<RPCConsole>();
        QElapsedTimer timer;
        // Started before the command is entered, so a key press that blocks on the lock counts
        // against the limit too.
        timer.start();
        Enter(*console, "getblockcount");
        // Runs the event loop for a while, giving the executor time to take up the command and
        // wait for the lock.
        QTest::qWait(200);
        Line(*console)->setText("typed");
        QCOMPARE(Line(*console)->text(), QString("typed"));
        // Shows that the command is really still waiting. Had it finished already, the destruction
        // below would prove nothing.
        QVERIFY(!Shown(*console).endsWith("\n7"));
        console.reset();
        // The limit covers the whole test from Enter on, including the 200 ms wait above.
        QVERIFY(timer.elapsed() < 2000);
    }

    // The labels are compared right after attachClientModel, without a wait, so attaching has to
    // fill them itself. The library versions are matched by their fixed words alone, since the
    // numbers change with the build.
    void informationTab()
    {
        OptionsModel options;
        ClientModel client(&options);
        RPCConsole console;
        console.attachClientModel(&client);
        QVERIFY(console.findChild<QLabel*>("openSSLVersion")->text().startsWith("OpenSSL "));
        QVERIFY(console.findChild<QLabel*>("berkeleyDBVersion")->text().contains("Berkeley DB"));
        QCOMPARE(console.findChild<QLabel*>("networkName")->text(), QString("regtest"));
        QCOMPARE(console.findChild<QLabel*>("numberOfBlocks")->text(), QString("7"));
        QCOMPARE(console.findChild<QLabel*>("numberOfConnections")->text(), QString("0 (In: 0 / Out: 0)"));
        // The separator in front asks for a path with a directory and for exactly this file name:
        // "mywallet.dat" would not match.
        QVERIFY(console.findChild<QLabel*>("wallet_path")->text().endsWith(QDir::separator() + QString("wallet.dat")));
    }

    // A node thread may hold cs_main or cs_vNodes while it waits for the
    // user: attaching the model and its reports do not wait for them.
    void slotsDoNotWaitForNodeLocks()
    {
        OptionsModel options;
        ClientModel client(&options);
        RPCConsole console;
        QElapsedTimer timer;
        timer.start();
        {
            // Both locks stay with other threads until the end of this block, so each call inside
            // has to return without them.
            LockHeldElsewhere holdMain(cs_main, 5);
            LockHeldElsewhere holdNodes(cs_vNodes, 5);
            console.attachClientModel(&client);
            // Differs from the chain's real height of 7, so the label check after the block shows
            // that the reported number is displayed, not one looked up from the node.
            console.setNumBlocks(9);
            console.setNumConnections(2);
            QVERIFY(timer.elapsed() < 2000);
        }
        QCOMPARE(console.findChild<QLabel*>("numberOfBlocks")->text(), QString("9"));
        // Repeated once the locks are free: now the label has to show the total together with its
        // split into in and out.
        console.setNumConnections(0);
        QCOMPARE(console.findChild<QLabel*>("numberOfConnections")->text(), QString("0 (In: 0 / Out: 0)"));
    }

    // No two entries of a page and the page titles answer one Alt letter.
    void mnemonicsAreUnique()
    {
        RPCConsole console;
        // The clashes are returned as texts and joined into the failure message, so a failing run
        // says which entries collide.
        const QStringList clashes = mnemonics::WidgetClashes(&console);
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join("; ")));
    }

    // Enters 51 distinct lines, x0 to x50, so that exactly one, the oldest, has to drop out. The
    // replies are not waited for, as history is filled when a line is entered.
    void historyKeepsFiftyDistinctLines()
    {
        RPCConsole console;
        QSignalSpy requests(&console, &RPCConsole::cmdRequest);
        // An empty line must send no request, and the size check further down shows that it takes
        // no place in history either.
        Enter(console, "");
        QCOMPARE(requests.count(), 0);
        for (int i = 0; i <= 50; i++)
            Enter(console, QString("help x%1").arg(i));
        // Repeats the newest line. Were it stored twice, the size would still be 50, but x1 would
        // have been pushed out and the first entry would be x2.
        Enter(console, "help x50");
        QCOMPARE(console.history().size(), 50);
        QCOMPARE(console.history().first(), QString("help x1"));
        QCOMPARE(console.history().last(), QString("help x50"));

        QTest::keyClick(Line(console), Qt::Key_Up);
        QCOMPARE(Line(console)->text(), QString("help x50"));
        QTest::keyClick(Line(console), Qt::Key_Up);
        QCOMPARE(Line(console)->text(), QString("help x49"));
        // The first Down goes back from x49 to x50, the second passes the newest entry and leaves
        // the line empty.
        QTest::keyClick(Line(console), Qt::Key_Down);
        QTest::keyClick(Line(console), Qt::Key_Down);
        QVERIFY(Line(console)->text().isEmpty());
        // 60 presses are more than the 50 entries: the walk has to stop at the oldest one and not
        // start over from the newest.
        for (int i = 0; i < 60; i++)
            QTest::keyClick(Line(console), Qt::Key_Up);
        QCOMPARE(Line(console)->text(), QString("help x1"));
    }

    void ctrlLClearsAndTypingGoesToTheLine()
    {
        RPCConsole console;
        // This test works with keyboard focus, so the window has to be on screen and active before
        // keys are sent.
        console.showConsole();
        QVERIFY(QTest::qWaitForWindowExposed(&console));
        console.activateWindow();
        Enter(console, "help");
        // Three entries are the welcome, the request and its reply. Waiting for the reply matters:
        // arriving after the clear, it would be a second entry and break the count below.
        QTRY_VERIFY(Messages(console)->toHtml().count("<img src=") >= 3);

        QTest::keyClick(Line(console), Qt::Key_L, Qt::ControlModifier);
        // One icon is left because the welcome entry is written anew after the clear.
        QTRY_COMPARE(Messages(console)->toHtml().count("<img src="), 1);
        QVERIFY(console.history().isEmpty());
        QVERIFY(Shown(console).contains("Welcome to the KLQCOIN RPC console."));

        Messages(console)->setFocus();
        QTest::keyClick(Messages(console), Qt::Key_G);
        QTRY_COMPARE(Line(console)->text(), QString("g"));
        // Sent to the message area again: the second letter has to join the first, not replace it.
        QTest::keyClick(Messages(console), Qt::Key_E);
        QTRY_COMPARE(Line(console)->text(), QString("ge"));
    }

    // Each row carries the word hunter2 as its secret, because the test searches the message area
    // for that word. A new row without it would pass whatever the console shows.
    void secretLinesAreMaskedAndNotKept_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("echo");
        QTest::newRow("unlock") << "walletpassphrase hunter2 60" << "walletpassphrase (...)";
        QTest::newRow("change") << "walletpassphrasechange hunter2 hunter3" << "walletpassphrasechange (...)";
        QTest::newRow("encrypt") << "encryptwallet hunter2" << "encryptwallet (...)";
        QTest::newRow("import") << "importprivkey hunter2 label" << "importprivkey (...)";
        QTest::newRow("bip38 encrypt") << "bip38encrypt addr hunter2" << "bip38encrypt (...)";
        QTest::newRow("bip38 decrypt") << "bip38decrypt key hunter2" << "bip38decrypt (...)";
    }

    void secretLinesAreMaskedAndNotKept()
    {
        QFETCH(QString, line);
        QFETCH(QString, echo);
        RPCConsole console;
        QSignalSpy requests(&console, &RPCConsole::cmdRequest);
        // Gives history one ordinary line, so the checks below can tell that the secret line was
        // left out and that Up skips to the line before it.
        Enter(console, "help");
        Enter(console, line);
        QVERIFY(Line(console)->text().isEmpty());
        QCOMPARE(requests.count(), 2);
        // The mask is for display alone: the executor must get the line in full, or the command
        // could not work.
        QCOMPARE(requests.at(1).at(0).toString(), line);
        QCOMPARE(console.history(), QStringList{"help"});
        QTest::keyClick(Line(console), Qt::Key_Up);
        QCOMPARE(Line(console)->text(), QString("help"));
        // Waits for the error reply, so that the search for the secret below covers the reply as
        // well as the echo.
        QTRY_VERIFY(Shown(console).contains("(code"));
        // Searches the HTML, not the visible text, so a secret tucked into the markup would be
        // found too.
        QVERIFY(!Messages(console)->toHtml().contains("hunter2"));
        QVERIFY(Shown(console).contains(echo));
    }

    // Details follow their peer across re-sorts, escape its outside texts,
    // and return to the prompt when it leaves.
    void peerDetailsFollowThePeer()
    {
        OptionsModel options;
        ClientModel client(&options);
        RPCConsole console;
        console.attachClientModel(&client);
        PeerTableModel* table = client.peerTableModel();
        QTableView* view = console.findChild<QTableView*>("peerWidget");

        TestPeers peers;
        peers.Add("10.0.0.1:1");
        // The markup in the address has to reach the heading escaped. It also starts with '<',
        // which comes after the digits in character order and so puts this peer at an end of the
        // list: in the middle of three rows it would keep its row when the order is reversed.
        CNode* pB = peers.Add("<b>10.0.0.2</b>:2", "/agent:1/");
        peers.Add("10.0.0.3:3");
        table->sort(PeerTableModel::ColumnAddress, Qt::AscendingOrder);
        table->refresh();
        // Rows change with sorting and refreshing, so the row is looked up by node id each time. A
        // negative result means the peer is not in the table.
        const int nRowB = table->rowForNodeId(pB->id);
        QVERIFY(nRowB >= 0);
        view->selectRow(nRowB);
        QCOMPARE(Heading(console), QString("&lt;b&gt;10.0.0.2&lt;/b&gt;:2"));
        QCOMPARE(console.findChild<QLabel*>("peerSubversion")->text(), QString("/agent:1/"));
        QCOMPARE(console.findChild<QLabel*>("peerLastSend")->text(), QString("never"));
        // No validation statistics for a peer the node never synchronised with.
        QCOMPARE(console.findChild<QLabel*>("peerBanScore")->text(), QString("Fetching..."));
        QCOMPARE(console.findChild<QLabel*>("peerSyncHeight")->text(), QString("Fetching..."));

        table->sort(PeerTableModel::ColumnAddress, Qt::DescendingOrder);
        table->refresh();
        const int nMoved = table->rowForNodeId(pB->id);
        QVERIFY(nMoved != nRowB);
        // Exactly one row may be selected: the selection has to move with the peer, not stay on
        // the old row or cover both.
        QCOMPARE(view->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(view->selectionModel()->selectedRows().first().row(), nMoved);

        peers.Remove(pB);
        table->refresh();
        QCOMPARE(Heading(console), QString("Select a peer to view detailed information."));
        QVERIFY(view->selectionModel()->selectedIndexes().isEmpty());
        // When the peer leaves, the heading changes and the selection is emptied, but the detail
        // labels keep their last values.
        QCOMPARE(console.findChild<QLabel*>("peerSubversion")->text(), QString("/agent:1/"));
    }

    // The peer table's columns fill its header: no blank stretch at the right.
    void peerColumnsFillTheHeader()
    {
        OptionsModel options;
        ClientModel client(&options);
        RPCConsole console;
        console.attachClientModel(&client);
        console.resize(900, 500);
        console.showPeers();
        QVERIFY(QTest::qWaitForWindowExposed(&console));
        QHeaderView* header = console.findChild<QTableView*>("peerWidget")->horizontalHeader();
        // length() is the sum of the column widths, width() that of the header itself. They may
        // agree only after the layout has run, hence the retry.
        QTRY_COMPARE(header->length(), header->width());
        // Filling the header must not squeeze the address column below this width.
        QVERIFY(header->sectionSize(PeerTableModel::ColumnAddress) >= 170);
        console.hide();
    }

    void peerRefreshRunsOnlyWhileShown()
    {
        OptionsModel options;
        ClientModel client(&options);
        RPCConsole console;
        console.attachClientModel(&client);
        // A refresh makes the table emit layoutChanged, which serves here as the count of
        // refreshes.
        QSignalSpy refreshes(client.peerTableModel(), &QAbstractItemModel::layoutChanged);
        // Silence proves something only while the refresh interval is shorter than this wait. If
        // the interval grows, both 600 ms waits have to grow with it.
        QTest::qWait(600);
        QCOMPARE(refreshes.count(), 0);
        console.showPeers();
        // Two signals are asked for, since a single one could come from showing the page and not
        // from a repeating refresh.
        QTRY_VERIFY(refreshes.count() >= 2);
        console.hide();
        // Lets events still queued at the moment of hiding run out before the count starts again.
        QTest::qWait(50);
        refreshes.clear();
        QTest::qWait(600);
        QCOMPARE(refreshes.count(), 0);
    }

    void trafficPage()
    {
        RPCConsole console;
        QSlider* slider = console.findChild<QSlider*>("sldGraphRange");
        auto* graph = console.findChild<TrafficGraphWidget*>("trafficGraph");
        QLabel* range = console.findChild<QLabel*>("lblGraphRange");
        QCOMPARE(graph->graphRangeMins(), 30);
        QCOMPARE(range->text(), QString("30 m"));
        // 1440 minutes are 24 hours, which the label has to give as one day and not in minutes or
        // hours.
        slider->setValue(slider->maximum());
        QCOMPARE(graph->graphRangeMins(), 1440);
        QCOMPARE(range->text(), QString("1 d"));
        slider->setValue(slider->minimum());
        QCOMPARE(range->text(), QString("5 m"));

        // Units step by 1024 and fractions are cut, not rounded: 1536 / 1024 = 1.5 shows as 1 KB.
        // The second value is 3 * 1024^3, more than a signed 32-bit integer holds.
        console.updateTrafficStats(1536, 3221225472ULL);
        QCOMPARE(console.findChild<QLabel*>("lblBytesIn")->text(), QString("1 KB"));
        QCOMPARE(console.findChild<QLabel*>("lblBytesOut")->text(), QString("3 GB"));
    }

    // The program was started with repair options of an earlier restart
    // (see main): none survives, other arguments keep their order.
    void repairButtonsRestartWithTheirOption_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("option");
        QTest::newRow("salvage") << "btn_salvagewallet" << "-salvagewallet";
        QTest::newRow("rescan") << "btn_rescan" << "-rescan";
        QTest::newRow("zap 1") << "btn_zapwallettxes1" << "-zapwallettxes=1";
        QTest::newRow("zap 2") << "btn_zapwallettxes2" << "-zapwallettxes=2";
        QTest::newRow("upgrade") << "btn_upgradewallet" << "-upgradewallet";
        QTest::newRow("reindex") << "btn_reindex" << "-reindex";
    }

    void repairButtonsRestartWithTheirOption()
    {
        QFETCH(QString, button);
        QFETCH(QString, option);
        RPCConsole console;
        // Nothing but the spy listens to the signal here, so the click is recorded and no restart
        // follows.
        QSignalSpy restarts(&console, &RPCConsole::handleRestart);
        QTest::mouseClick(console.findChild<QPushButton*>(button), Qt::LeftButton);
        QCOMPARE(restarts.count(), 1);
        // The whole list is compared. Of the arguments given in main, -testarg, -rescan=1 and
        // -other stay in that order, -reindex, -resync and -salvagewallet are gone, and the
        // button's own option comes last.
        QCOMPARE(restarts.at(0).at(0).toStringList(), (QStringList{"-testarg", "-rescan=1", "-other", option}));
    }

    void resyncAsksFirst()
    {
        RPCConsole console;
        QSignalSpy restarts(&console, &RPCConsole::handleRestart);
        QString strTitle;
        {
            // The answer has to be in place before the click, because the click does not return
            // until the message box is closed.
            const ModalAnswer<QMessageBox> cancel([&strTitle](QMessageBox* box) {
                // Kept for the check after the box has closed, which also shows that a box
                // appeared at all.
                strTitle = box->windowTitle();
                box->button(QMessageBox::Cancel)->click();
            });
            QTest::mouseClick(console.findChild<QPushButton*>("btn_resync"), Qt::LeftButton);
        }
        QCOMPARE(strTitle, QString("Confirm resync Blockchain"));
        QCOMPARE(restarts.count(), 0);

        {
            const ModalAnswer<QMessageBox> yes([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
            QTest::mouseClick(console.findChild<QPushButton*>("btn_resync"), Qt::LeftButton);
            // Without this, a button that restarts without asking would pass the count below.
            QVERIFY(yes.answered());
        }
        QCOMPARE(restarts.count(), 1);
        QCOMPARE(restarts.at(0).at(0).toStringList(), (QStringList{"-testarg", "-rescan=1", "-other", "-resync"}));
    }
};

// Started as after an earlier repair restart: the application sees repair
// options among its arguments; the test runner gets only the program name.
int main(int argc, char* argv[])
{
    // QApplication wants non-const char pointers, hence the casts on the literals.
    std::vector<char*> args{argv[0], const_cast<char*>("-testarg"), const_cast<char*>("-reindex"),
                            const_cast<char*>("-rescan=1"), const_cast<char*>("-resync"),
                            const_cast<char*>("-other"), const_cast<char*>("-salvagewallet")};
    // QApplication keeps a reference to this count and uses the argument array for its whole life,
    // so both are locals declared before it.
    int nAppArgs = int(args.size());
    QApplication app(nAppArgs, args.data());
    RPCConsoleTests tests;
    // The runner gets the real command line, so test names and runner options still work, while
    // the made-up arguments above stay with the application.
    return QTest::qExec(&tests, argc, argv);
}

#include <rpcconsole_tests.moc>
