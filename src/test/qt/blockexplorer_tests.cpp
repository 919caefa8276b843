// The block explorer on a mined regression-test chain: the pages of heights,
// block hashes, transaction ids and addresses, the history behind Back and
// Forward, new pages opened at their top, queries that find nothing, the
// first show with and without the transaction index, inputs whose previous
// transaction is unknown and are searched for once, a block that cannot be
// read, page builds that hold cs_main throughout, a window that never waits
// for it nor lays a page of a thousand rows out, late pages that leave the
// search box as the user typed or selected it, searches made before the
// first page comes and the history they leave, pages out of date ended in
// the GUI thread, pages drawn and hit as the rich-text label draws and hits
// them, their links and text by mouse, and pages that outlive the thread
// that built them.
#include "qt/blockexplorer.h"

#include "qt/gorvaneunits.h"
#include "script/base58.h"
#include "script/standard.h"
#include "test/util/chain_setup.h"
#include "test/util/lock_held.h"
#include "util/uiinterface.h"
#include "util/util.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QScreen>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <functional>
#include <memory>

#include <pthread.h>
#include <sched.h>

// The table in which Qt keeps the hooks of debugging tools; the one at
// REMOVE_OBJECT is called as each object ends.
extern quintptr Q_CORE_EXPORT qtHookData[];

namespace
{
std::string Amount(CAmount n)
{
    return "<span>" +
           GorvaneUnits::formatAmountWithUnit(GorvaneUnits::KLQ, n, false, GorvaneUnits::SeparatorsIfLong).toStdString() +
           "</span>";
}

std::string PairRow(const std::string& strLabel, const std::string& strValue)
{
    return "<tr><td class=\"d0\">" + strLabel + "</td><td class=\"d1\">" + strValue + "</td></tr>";
}

bool Has(const std::string& strHtml, const std::string& strPart) { return strHtml.find(strPart) != std::string::npos; }

// A view over the coins tip that counts the reads of one transaction's
// coins: each search for that transaction reads them once.
class CountingCoinsView : public CCoinsViewBacked
{
public:
    CountingCoinsView(CCoinsView* base, const uint256& txidIn) : CCoinsViewBacked(base), txid(txidIn) {}
    bool ReadCoins(const uint256& hash, CCoins& coins) const override
    {
        if (hash == txid) nReads++;
        return CCoinsViewBacked::ReadCoins(hash, coins);
    }
    mutable int nReads = 0;

private:
    uint256 txid;
};

// Accepts the modal boxes that open while it lives, keeping their texts.
class ModalCloser
{
public:
    ModalCloser()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->windowTitle() + "|" + box->text();
                box->accept();
            }
        });
        timer.start(20);
    }
    QStringList texts;

private:
    QTimer timer;
};

// Counts, while it lives, the objects that end in another thread than the
// one they belong to.
class ForeignEnds
{
public:
    ForeignEnds() : saved(qtHookData[REMOVE_OBJECT])
    {
        nEnds = 0;
        qtHookData[REMOVE_OBJECT] = reinterpret_cast<quintptr>(&Ended);
    }
    ~ForeignEnds() { qtHookData[REMOVE_OBJECT] = saved; }
    int Count() const { return nEnds; }

private:
    static const int REMOVE_OBJECT = 4;
    static inline std::atomic<int> nEnds{0};
    const quintptr saved;

    static void Ended(QObject* object)
    {
        if (object->thread() != QThread::currentThread()) nEnds++;
    }
};

// While it lives, the first page posted to a window reaches it last: it is
// held until nLater more have reached the window. Pages come to a window in
// events of a type of their own, the only one past QEvent::User.
class FirstPageLast : public QObject
{
public:
    FirstPageLast(QObject* windowIn, int nLaterIn) : window(windowIn), nLater(nLaterIn)
    {
        window->installEventFilter(this);
    }
    ~FirstPageLast() override { window->removeEventFilter(this); }
    bool fHeld = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() >= QEvent::User && nSeen++ == 0)
            fHeld = QTest::qWaitFor([this] { return nSeen > nLater; }, 20000);
        return false;
    }

private:
    QObject* const window;
    const int nLater;
    int nSeen = 0;
};

// While it lives, the thread pool runs one task at a time, in the order
// they were started.
class OneTaskAtATime
{
public:
    OneTaskAtATime() : nMaxThreads(pool->maxThreadCount())
    {
        pool->waitForDone();
        pool->setMaxThreadCount(1);
    }
    ~OneTaskAtATime()
    {
        pool->waitForDone();
        pool->setMaxThreadCount(nMaxThreads);
    }

private:
    QThreadPool* const pool = QThreadPool::globalInstance();
    const int nMaxThreads;
};

// While it lives, the thread pool has one thread, which runs on the calling
// thread's processor at the idle priority: a task runs only while the
// calling thread waits, and the calling thread takes the processor back as
// soon as a task posts it something.
class PoolBehindThisThread
{
public:
    PoolBehindThisThread()
    {
        // No thread is left, and the next one starts on this processor.
        pool->waitForDone();
        nMaxThreads = pool->maxThreadCount();
        pool->setMaxThreadCount(1);
        pthread_getaffinity_np(pthread_self(), sizeof(saved), &saved);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        fPinned = pthread_setaffinity_np(pthread_self(), sizeof(one), &one) == 0;
        QSemaphore started;
        pool->start([this, &started] {
            QThread::currentThread()->setPriority(QThread::IdlePriority);
            fIdle = sched_getscheduler(0) == SCHED_IDLE;
            started.release();
        });
        started.acquire();
    }
    ~PoolBehindThisThread()
    {
        pool->waitForDone();
        pool->setMaxThreadCount(nMaxThreads);
        pthread_setaffinity_np(pthread_self(), sizeof(saved), &saved);
    }
    bool fPinned = false, fIdle = false;

private:
    QThreadPool* const pool = QThreadPool::globalInstance();
    int nMaxThreads = 0;
    cpu_set_t saved;
};
} // namespace

class BlockExplorerTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestChainNode> node;
    CTransaction txFund;  // block 17: spends block 1's coinbase into two coins
    CTransaction txSpend; // block 18: spends the first of them
    std::string strPayee; // the address every output pays
    CTransaction txLarge; // spends 1,000 coins, in the block at nLargeHeight
    int nLargeHeight = -1;

    // The processor time the calling thread has used.
    static qint64 ThreadCpuMs()
    {
        timespec ts;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<qint64>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }

    static const int LARGE_INPUTS = 1000;

    ExplorerPageView* Content(BlockExplorer& e) { return e.findChild<ExplorerPageView*>("content"); }
    QLineEdit* SearchBox(BlockExplorer& e) { return e.findChild<QLineEdit*>("searchBox"); }
    bool BackEnabled(BlockExplorer& e) { return e.findChild<QPushButton*>("back")->isEnabled(); }
    bool ForwardEnabled(BlockExplorer& e) { return e.findChild<QPushButton*>("forward")->isEnabled(); }
    std::string Shown(BlockExplorer& e) { return Content(e)->html().toStdString(); }

    // Runs the action and waits until the page build it started is done
    // (a page comes from a worker thread); false when none came.
    static bool Built(BlockExplorer& e, const std::function<void()>& action, int nTimeoutMs = 10000)
    {
        QSignalSpy done(&e, &BlockExplorer::queryDone);
        action();
        return !done.isEmpty() || done.wait(nTimeoutMs);
    }

    static void Invoke(BlockExplorer& e, const char* pszSlot, const QString& arg = QString(), int nTimeoutMs = 10000)
    {
        QVERIFY(Built(
            e,
            [&] {
                if (arg.isNull())
                    QVERIFY(QMetaObject::invokeMethod(&e, pszSlot));
                else
                    QVERIFY(QMetaObject::invokeMethod(&e, pszSlot, Q_ARG(QString, arg)));
            },
            nTimeoutMs));
    }

    // A large page may take long to build under a sanitizer that unwinds the
    // stack at every allocation.
    static const int LARGE_BUILD_MS = 120000;

    // The longest another thread holds cs_main for a test of a window that
    // must not wait for it.
    static const int LOCK_HOLD_S = 20;

    static void Click(BlockExplorer& e, const char* pszButton)
    {
        QVERIFY(Built(e, [&] { QTest::mouseClick(e.findChild<QPushButton*>(pszButton), Qt::LeftButton); }));
    }

    // An explorer after its first show and page, the warning box accepted.
    std::unique_ptr<BlockExplorer> Shown()
    {
        auto explorer = std::make_unique<BlockExplorer>();
        ModalCloser closer;
        [&] { QVERIFY(Built(*explorer, [&] { explorer->show(); })); }();
        return explorer;
    }

    // The point of a view at the left of the character at nPos, half a line
    // down, from the page laid out as the view draws it.
    static QPoint PointOf(const QTextDocument& laid, int nPos)
    {
        const QTextBlock block = laid.findBlock(nPos);
        const int nInBlock = nPos - block.position();
        const QTextLine line = block.layout()->lineForTextPosition(nInBlock);
        const QPointF origin = laid.documentLayout()->blockBoundingRect(block).topLeft();
        return (origin + QPointF(line.cursorToX(nInBlock), line.y() + line.height() / 2)).toPoint();
    }

    // A block's first line of text in the page laid out as the view draws it.
    static QRectF LineOf(const QTextDocument& laid, const QTextBlock& block)
    {
        return block.layout()->lineAt(0).naturalTextRect().translated(
            laid.documentLayout()->blockBoundingRect(block).topLeft());
    }

    // Waits until the window's layout has given the view its page's size.
    static void FitsItsPage(ExplorerPageView* view)
    {
        QTRY_VERIFY(view->width() >= view->sizeHint().width() && view->height() >= view->sizeHint().height());
    }

    // Presses the left button at one point of the widget, moves to another
    // and lets go there: to the widget itself, whatever lies above it.
    static void Drag(QWidget* widget, const QPoint& from, const QPoint& to)
    {
        QMouseEvent press(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        for (QMouseEvent* event : {&press, &move, &release})
            QCoreApplication::sendEvent(widget, event);
    }

    CBlockIndex* Entry(int nHeight)
    {
        LOCK(cs_main);
        return chainActive[nHeight];
    }

    // Extends the chain, once, by a block that splits a coin into 1,000, a
    // block of the transaction that spends them all and a small tip: every
    // test from the first that calls it on sees the longer chain.
    void LargeChain()
    {
        if (nLargeHeight >= 0) return;
        CBlock block2;
        QVERIFY(ReadBlockFromDisk(block2, Entry(2)));
        const CTransaction txSplit = node->Spend(TestChainNode::CoinsOf(block2.vtx[0])[0], LARGE_INPUTS);
        node->Extend(1, {txSplit});
        txLarge = node->SpendAll(TestChainNode::CoinsOf(txSplit));
        node->Extend(1, {txLarge});
        nLargeHeight = node->Height();
        node->Extend(1);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("KLQcoin-tests");
        QCoreApplication::setApplicationName("blockexplorer");
        node = std::make_unique<TestChainNode>();
        node->Start();
        const std::vector<TestCoin> vCoins = node->FundCoins(2);
        CBlock block17;
        QVERIFY(ReadBlockFromDisk(block17, node->Tip()));
        txFund = block17.vtx[1];
        txSpend = node->Spend(vCoins[0]);
        node->Extend(1, {txSpend});
        QCOMPARE(node->Height(), 18);
        CTxDestination dest;
        QVERIFY(DestinationFromScript(node->scriptPayee, dest));
        strPayee = CGorvaneAddress(dest).ToString();
    }

    void cleanupTestCase() { node.reset(); }

    void cleanup()
    {
        mapOptions.erase("-txindex");
        fTransactionIndex = true;
    }

    void heightsFollowTheActiveChain()
    {
        for (int h = 0; h <= 18; h++)
            QCOMPARE(ExplorerHashAtHeight(h), Entry(h)->GetBlockHash().GetHex());
        const std::string strNone = ExplorerHashAtHeight(19);
        QCOMPARE(ExplorerHashAtHeight(-1), strNone);
        QCOMPARE(strNone.size(), size_t(64));
        QVERIFY(node->Lookup(uint256(strNone)) == nullptr);
    }

    // Each kind of query opens its page; the block pages carry their sums.
    void pagesOfQueries()
    {
        std::string strHtml;
        QVERIFY(ExplorerQueryPage("0", strHtml));
        QVERIFY(Has(strHtml, u8"href=-1>◄&nbsp;</a>Block 0<a class=\"nav\" href=1>"));
        QVERIFY(Has(strHtml, PairRow("Value Out", Amount(0)) + PairRow("Fees", Amount(0)) +
                                 PairRow("Generated", Amount(0))));

        QVERIFY(ExplorerQueryPage("17", strHtml));
        QVERIFY(Has(strHtml, "Block 17<a"));
        QVERIFY(Has(strHtml, PairRow("Number of Transactions", "2")));
        QVERIFY(Has(strHtml, PairRow("Value Out", Amount(txFund.GetValueOut())) + PairRow("Fees", Amount(0)) +
                                 PairRow("Generated", Amount(GetBlockReward(16)))));
        QVERIFY(Has(strHtml, HtmlSelfLink(txFund.GetHash().GetHex())));
        QVERIFY(Has(strHtml, "<td class=\"d1\">coinbase</td>"));
        QVERIFY(Has(strHtml, HtmlSelfLink(strPayee) + "<br/>" + HtmlSelfLink(strPayee)));

        // By hash, whole or with trailing text (the hex reading stops there).
        const std::string strHash5 = Entry(5)->GetBlockHash().GetHex();
        QVERIFY(ExplorerQueryPage(QString::fromStdString(strHash5), strHtml));
        QVERIFY(Has(strHtml, "Block 5<a") && Has(strHtml, "<pre>" + strHash5 + "</pre>"));

        QVERIFY(ExplorerQueryPage(QString::fromStdString(txSpend.GetHash().GetHex()), strHtml));
        QVERIFY(Has(strHtml, "<h2>Transaction&nbsp;<span>" + txSpend.GetHash().GetHex() + "</span></h2>"));
        QVERIFY(Has(strHtml, PairRow("In Block", HtmlSelfLink("18"))));
        QVERIFY(Has(strHtml, PairRow("Input", Amount(txFund.vout[0].nValue)) +
                                 PairRow("Output", Amount(txSpend.GetValueOut())) + PairRow("Fees", Amount(0))));
        QVERIFY(Has(strHtml, "<span>" + HtmlSelfLink(txFund.GetHash().GetHex()) + ":0</span>"));
        QVERIFY(Has(strHtml, "<td class=\"d1\">unknown</td>")); // redeemed in

        // A coinbase: no input total and no fees.
        CBlock block3;
        QVERIFY(ReadBlockFromDisk(block3, Entry(3)));
        QVERIFY(ExplorerQueryPage(QString::fromStdString(block3.vtx[0].GetHash().GetHex()), strHtml));
        QVERIFY(Has(strHtml, PairRow("Input", "-")) && Has(strHtml, PairRow("Fees", "-")));
        QVERIFY(Has(strHtml, "<td class=\"d0\">0</td><td class=\"d1\">coinbase</td><td class=\"d2\">-</td>"));

        QVERIFY(ExplorerQueryPage(QString::fromStdString(strPayee), strHtml));
        QVERIFY(Has(strHtml, "Transactions to/from&nbsp;<span>" + strPayee + "</span></h1><table><tr>"));

        for (const char* pszNothing : {"19", "-1", "", "zz", "not an address"})
            QVERIFY2(!ExplorerQueryPage(pszNothing, strHtml), pszNothing);
    }

    // Without the transaction index a fully spent transaction cannot be
    // found: its spender's inputs, input total and fees say unknown.
    void unknownPreviousTransaction()
    {
        fTransactionIndex = false;
        const std::string strUnknown = "<span>unknown</span>";
        const std::string strBlock = BlockPage(Entry(17));
        QVERIFY(Has(strBlock, "<td class=\"d1\">unknown</td><td class=\"d2\">" + strUnknown + "</td>"));
        QVERIFY(Has(strBlock, PairRow("Fees", strUnknown)));

        std::string strTx;
        QVERIFY(ExplorerQueryPage(QString::fromStdString(txFund.GetHash().GetHex()), strTx)); // one coin unspent
        QVERIFY(Has(strTx, PairRow("Input", strUnknown)));
        QVERIFY(Has(strTx, PairRow("Fees", strUnknown)));
        QVERIFY(Has(strTx, "<td class=\"d2\">unknown</td><td class=\"d3\">" + strUnknown + "</td>"));
    }

    // A block whose data cannot be read gives an error line, not the page
    // of an empty block.
    void unreadableBlock()
    {
        CBlockIndex* pindex = Entry(10);
        int nFile;
        {
            LOCK(cs_main);
            nFile = pindex->nFile;
            pindex->nFile = 999;
        }
        std::string strHtml;
        const bool fFound = ExplorerQueryPage("10", strHtml);
        {
            LOCK(cs_main);
            pindex->nFile = nFile;
        }
        QVERIFY(fFound);
        QVERIFY(Has(strHtml, "Block 10<a"));
        QVERIFY(Has(strHtml, "could not be read"));
        QVERIFY(!Has(strHtml, "Number of Transactions"));
    }

    // Every page is built under cs_main from its first label to its last:
    // each label passes through the translation signal, which notes whether
    // the building thread holds the lock.
    void pagesAreBuiltUnderTheChainLock()
    {
        int nCalls = 0, nUnlocked = 0;
        boost::signals2::scoped_connection conn = uiSignals.TranslateText.connect([&](const char* psz) {
            nCalls++;
            if (!cs_main.HeldByCurrentThread()) nUnlocked++;
            return std::string(psz);
        });
        QVERIFY(!cs_main.HeldByCurrentThread());
        BlockPage(Entry(17));
        TransactionPage(Entry(18)->GetBlockHash(), txSpend);
        std::string strHtml;
        for (const std::string& strQuery : {std::string("18"), txFund.GetHash().GetHex(), strPayee})
            QVERIFY(ExplorerQueryPage(QString::fromStdString(strQuery), strHtml));
        QVERIFY2(nCalls > 50, QByteArray::number(nCalls));
        QCOMPARE(nUnlocked, 0);
    }

    // The first show opens the tip and warns once when the node keeps no
    // transaction index, naming the configuration file the node reads. The
    // node's own flag counts: "-txindex" is not given here, and the index is
    // on by default.
    void firstShow_data()
    {
        QTest::addColumn<bool>("txindex");
        QTest::newRow("without the index") << false;
        QTest::newRow("with the index") << true;
    }

    void firstShow()
    {
        QFETCH(bool, txindex);
        fTransactionIndex = txindex;
        BlockExplorer explorer;
        QCOMPARE(Content(explorer)->html(), QString()); // not the form's own text
        ModalCloser closer;
        QVERIFY(Built(explorer, [&] { explorer.show(); }));
        const QString strConf = QString::fromStdString((GetDataDirectory(false) / "KLQCOIN.conf").string());
        const QString strWarning = "KLQCOIN Blockchain Explorer|Not all transactions will be shown. To view all "
                                   "transactions you need to set txindex=1 in the configuration file (" +
                                   strConf + ").";
        QCOMPARE(closer.texts, txindex ? QStringList() : QStringList{strWarning});
        QVERIFY(Has(Shown(explorer), "Block 18<a"));
        QVERIFY(Has(Shown(explorer), "<html><head><style type=\"text/css\">body {font-size:12px;"));
        QCOMPARE(SearchBox(explorer)->text(), QString("18"));
        QVERIFY(!BackEnabled(explorer) && !ForwardEnabled(explorer));

        explorer.hide();
        explorer.show(); // later shows do nothing
        QCoreApplication::processEvents();
        QCOMPARE(closer.texts.size(), txindex ? 0 : 1);
    }

    // Opened from the main window, the explorer is centred on it, inside the
    // screen, and as wide as the screen allows for a block's whole table.
    void opensCentredOnTheMainWindow()
    {
        mapOptions["-txindex"] = "1";
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget main;
        main.setGeometry(QRect(screen.center() - QPoint(250, 200), QSize(500, 400)));
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        BlockExplorer explorer(&main);
        explorer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&explorer));
        QCOMPARE(explorer.frameGeometry().center(), main.frameGeometry().center());
        QVERIFY(screen.contains(explorer.frameGeometry()));
        QVERIFY(explorer.width() >= screen.width() * 9 / 10);
    }

    void historyBackAndForward()
    {
        auto explorer = Shown();
        BlockExplorer& e = *explorer;
        SearchBox(e)->setText("5");
        QVERIFY(Built(e, [&] { QTest::keyClick(SearchBox(e), Qt::Key_Return); }));
        QVERIFY(Has(Shown(e), "Block 5<a"));
        QVERIFY(BackEnabled(e) && !ForwardEnabled(e));

        // A link to an address, then the "◄" link of block 0, which finds
        // nothing and changes nothing.
        Invoke(e, "goTo", QString::fromStdString(strPayee));
        QVERIFY(Has(Shown(e), "Transactions to/from"));
        Invoke(e, "goTo", "0");
        const QString strPage0 = Content(e)->html();
        QVERIFY(Built(e, [&] { QMetaObject::invokeMethod(Content(e), "linkActivated", Q_ARG(QString, "-1")); }));
        QCOMPARE(Content(e)->html(), strPage0);
        QCOMPARE(SearchBox(e)->text(), QString("0"));

        // A typed query that finds nothing keeps the page, the text typed
        // and the history.
        SearchBox(e)->setText("nothing here");
        Click(e, "pushSearch");
        QCOMPARE(Content(e)->html(), strPage0);
        QCOMPARE(SearchBox(e)->text(), QString("nothing here"));
        QVERIFY(BackEnabled(e) && !ForwardEnabled(e));

        // History: 18, 5, address, 0.
        Click(e, "back");
        QCOMPARE(SearchBox(e)->text(), QString::fromStdString(strPayee));
        QVERIFY(BackEnabled(e) && ForwardEnabled(e));
        Invoke(e, "back");
        Invoke(e, "back");
        QCOMPARE(SearchBox(e)->text(), QString("18"));
        QVERIFY(Has(Shown(e), "Block 18<a"));
        QVERIFY(!BackEnabled(e) && ForwardEnabled(e));
        QVERIFY(QMetaObject::invokeMethod(&e, "back")); // nothing before the first entry, nothing built
        QCOMPARE(SearchBox(e)->text(), QString("18"));
        Click(e, "forward");
        QCOMPARE(SearchBox(e)->text(), QString("5"));
        QVERIFY(Has(Shown(e), "Block 5<a"));

        // A new query after Back drops the entries Forward could reach.
        Invoke(e, "goTo", "3");
        QVERIFY(BackEnabled(e) && !ForwardEnabled(e));
        QVERIFY(QMetaObject::invokeMethod(&e, "forward"));
        QCOMPARE(SearchBox(e)->text(), QString("3"));
        Invoke(e, "back");
        QCOMPARE(SearchBox(e)->text(), QString("5"));
    }

    // A page reached by a search, Back, Forward or a link opens at its top
    // left, wherever the page before it was scrolled to: the large pages
    // scroll both ways in a small window.
    void newPagesOpenAtTheirTop()
    {
        LargeChain();
        auto explorer = Shown();
        BlockExplorer& e = *explorer;
        e.resize(500, 400);
        QScrollArea* area = e.findChild<QScrollArea*>("scrollArea");
        QScrollBar* vertical = area->verticalScrollBar();
        QScrollBar* horizontal = area->horizontalScrollBar();
        const QString strBlock = QString::number(nLargeHeight);
        const QString strTxid = QString::fromStdString(txLarge.GetHash().GetHex());
        Invoke(e, "goTo", strBlock, LARGE_BUILD_MS);
        const std::vector<std::pair<QString, std::function<void()>>> moves{
            {"a search",
             [&] {
                 SearchBox(e)->setText(strTxid);
                 QTest::keyClick(SearchBox(e), Qt::Key_Return);
             }},
            {"Back", [&] { QTest::mouseClick(e.findChild<QPushButton*>("back"), Qt::LeftButton); }},
            {"Forward", [&] { QTest::mouseClick(e.findChild<QPushButton*>("forward"), Qt::LeftButton); }},
            {"a link", [&] { QMetaObject::invokeMethod(Content(e), "linkActivated", Q_ARG(QString, strBlock)); }},
        };
        for (const auto& move : moves) {
            FitsItsPage(Content(e));
            QTRY_VERIFY(vertical->maximum() > 0 && horizontal->maximum() > 0);
            vertical->setValue(vertical->maximum());
            horizontal->setValue(horizontal->maximum());
            const QString strShown = Content(e)->html();
            QVERIFY2(Built(e, move.second, LARGE_BUILD_MS), qPrintable(move.first));
            QVERIFY2(Content(e)->html() != strShown, qPrintable(move.first));
            // Once the scroll area has fitted the page.
            FitsItsPage(Content(e));
            QCoreApplication::processEvents();
            QVERIFY2(vertical->value() == 0 && horizontal->value() == 0,
                     qPrintable(move.first + QString(": at %1, %2").arg(horizontal->value()).arg(vertical->value())));
        }
    }

    // A search that found nothing is not repeated for the same transaction
    // while the chain tip and the memory pool stay as they were: the page of
    // block 17, whose input spends a transaction the node cannot find
    // without the index, searches for it once however often it is built.
    void failedSearchesAreNotRepeated()
    {
        fTransactionIndex = false;
        const uint256 txidUnknown = txFund.vin[0].prevout.hash;
        CCoinsViewCache* pcoinsSaved = pcoinsTip;
        CountingCoinsView counting(pcoinsSaved, txidUnknown);
        std::string strFirst, strAgain;
        int nAfterFirst = 0, nAfterAgain = 0, nAfterPoolChange = 0;
        {
            LOCK(cs_main);
            CCoinsViewCache top(&counting);
            pcoinsTip = &top;
            strFirst = BlockPage(Entry(17));
            nAfterFirst = counting.nReads;
            strAgain = BlockPage(Entry(17));
            nAfterAgain = counting.nReads;
            mempool.AddToUpdateCounter(1); // what the pool holds may have changed
            BlockPage(Entry(17));
            nAfterPoolChange = counting.nReads;
            pcoinsTip = pcoinsSaved;
        }
        QVERIFY(Has(strFirst, PairRow("Fees", "<span>unknown</span>")));
        QCOMPARE(strAgain, strFirst);
        QCOMPARE(nAfterFirst, 1);
        QCOMPARE(nAfterAgain, 1);
        QCOMPARE(nAfterPoolChange, 2);
    }

    // The window never waits for cs_main: while another thread holds it the
    // first show, a search and Back return, far sooner than the holder
    // gives the lock up by itself (a window that waited for it would return
    // only then), and their pages come once the lock is free. A window
    // closed during a build gets nothing.
    void buildsDoNotWaitForTheChainLock()
    {
        mapOptions["-txindex"] = "1"; // no warning box
        auto explorer = std::make_unique<BlockExplorer>();
        BlockExplorer& e = *explorer;
        QSignalSpy done(&e, &BlockExplorer::queryDone);
        const int nReturnedMs = LOCK_HOLD_S * 1000 / 2;
        {
            LockHeldElsewhere held(cs_main, LOCK_HOLD_S);
            QElapsedTimer timer;
            timer.start();
            e.show();
            SearchBox(e)->setText("5");
            QTest::keyClick(SearchBox(e), Qt::Key_Return);
            QVERIFY2(timer.elapsed() < nReturnedMs, qPrintable(QString::number(timer.elapsed())));
            QTest::qWait(100);
            QCOMPARE(Content(e)->html(), QString());
            QCOMPARE(done.count(), 0);
        }
        // The tip's page comes, then the search's, asked for after it.
        QTRY_COMPARE(done.count(), 2);
        QVERIFY(Has(Shown(e), "Block 5<a"));
        QCOMPARE(SearchBox(e)->text(), QString("5"));
        Invoke(e, "goTo", "7");
        QVERIFY(BackEnabled(e));
        {
            LockHeldElsewhere held(cs_main, LOCK_HOLD_S);
            QElapsedTimer timer;
            timer.start();
            QTest::mouseClick(e.findChild<QPushButton*>("back"), Qt::LeftButton);
            QVERIFY2(timer.elapsed() < nReturnedMs, qPrintable(QString::number(timer.elapsed())));
            QCOMPARE(SearchBox(e)->text(), QString("5"));
            QVERIFY(Has(Shown(e), "Block 7<a"));
        }
        QTRY_VERIFY(Has(Shown(e), "Block 5<a"));

        {
            LockHeldElsewhere held(cs_main);
            QVERIFY(QMetaObject::invokeMethod(&e, "goTo", Q_ARG(QString, "3")));
            explorer.reset();
        }
        QTest::qWait(300); // the build ends and posts to nothing
    }

    // A page that arrives after the user has begun in the search box leaves
    // the box as the user left it, and a search then runs on exactly that
    // text; when the user left the box alone after asking, the page writes
    // its query there. The page comes late for certain: its build waits for
    // cs_main, which another thread holds while the user works in the box.
    // Asked for by the first show, a search, a link or Back; the box then
    // typed in, all of it selected by the keys (and typed over) or selected
    // by the mouse (and typed over once the page is there).
    void latePagesKeepWhatTheUserTyped_data()
    {
        QTest::addColumn<QString>("ask");    // "show", "search" (for 5), "link" (to 17) or "back" (from 5)
        QTest::addColumn<QString>("select"); // "", "keys" or "mouse"
        QTest::addColumn<QString>("typed");  // while the page is held back
        QTest::addColumn<QString>("box");    // once it has come
        QTest::addColumn<QString>("after");  // typed then
        QTest::addColumn<QString>("found");  // the block a search then opens
        const QString strTip = QString::number(node->Height());
        const QString strHash5 = QString::fromStdString(Entry(5)->GetBlockHash().GetHex());
        QTest::newRow("first show, left alone") << "show" << "" << "" << strTip << "" << strTip;
        QTest::newRow("first show, typed") << "show" << "" << "1" << "1" << "" << "1";
        QTest::newRow("first show, a hash typed over all") << "show" << "keys" << strHash5 << strHash5 << "" << "5";
        QTest::newRow("search, left alone") << "search" << "" << "" << "5" << "" << "5";
        QTest::newRow("search, selected by the keys") << "search" << "keys" << "" << "5" << "7" << "7";
        QTest::newRow("search, selected by the mouse") << "search" << "mouse" << "" << "5" << "7" << "7";
        QTest::newRow("link, left alone") << "link" << "" << "" << "17" << "" << "17";
        QTest::newRow("link, typed over all") << "link" << "keys" << "3" << "3" << "" << "3";
        QTest::newRow("back, left alone") << "back" << "" << "" << strTip << "" << strTip;
        QTest::newRow("back, typed over all") << "back" << "keys" << "4" << "4" << "" << "4";
    }

    void latePagesKeepWhatTheUserTyped()
    {
        QFETCH(QString, ask);
        QFETCH(QString, select);
        QFETCH(QString, typed);
        QFETCH(QString, box);
        QFETCH(QString, after);
        QFETCH(QString, found);
        const QString strTip = QString::number(node->Height());
        std::unique_ptr<BlockExplorer> explorer;
        if (ask == "show")
            explorer = std::make_unique<BlockExplorer>();
        else
            explorer = Shown();
        BlockExplorer& e = *explorer;
        QLineEdit* search = SearchBox(e);
        if (ask == "back") Invoke(e, "goTo", "5");
        QSignalSpy done(&e, &BlockExplorer::queryDone);
        {
            LockHeldElsewhere held(cs_main, LOCK_HOLD_S);
            if (ask == "show") {
                e.show();
            } else if (ask == "search") {
                QTest::keyClick(search, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(search, "5");
                QTest::keyClick(search, Qt::Key_Return);
            } else if (ask == "link") {
                QVERIFY(QMetaObject::invokeMethod(Content(e), "linkActivated", Q_ARG(QString, "17")));
            } else {
                QTest::mouseClick(e.findChild<QPushButton*>("back"), Qt::LeftButton);
                QCOMPARE(search->text(), strTip);
            }
            if (select == "keys") {
                QTest::keyClick(search, Qt::Key_A, Qt::ControlModifier);
            } else if (select == "mouse") {
                const int y = search->height() / 2;
                Drag(search, QPoint(1, y), QPoint(search->width() - 2, y));
                QCOMPARE(search->selectedText(), search->text());
            }
            QTest::keyClicks(search, typed);
            QCOMPARE(done.count(), 0); // still to come
        }
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 10000);
        const QString strAsked = ask == "search" ? "5" : ask == "link" ? "17" : strTip;
        QVERIFY(Has(Shown(e), "Block " + strAsked.toStdString() + "<a"));
        QCOMPARE(search->text(), box);
        if (!select.isEmpty() && typed.isEmpty()) QCOMPARE(search->selectedText(), box);
        QTest::keyClicks(search, after);

        const QString strSearched = search->text();
        QVERIFY(Built(e, [&] { QTest::keyClick(search, Qt::Key_Return); }));
        QCOMPARE(done.last().at(0).toString(), strSearched);
        QVERIFY(done.last().at(1).toBool());
        QVERIFY(Has(Shown(e), "Block " + found.toStdString() + "<a"));
        QCOMPARE(search->text(), strSearched);
    }

    // Whatever the user searches for before the first page comes, the window
    // then shows a page: the tip's, followed by the page of each search that
    // finds one, in the order searched; Back and Forward walk exactly these.
    // A search that finds nothing changes nothing, and until the first page
    // the view is empty, never the form's own text. The pages come late for
    // certain (cs_main is held while the user searches), built one at a
    // time, and shown once the threads that built them have ended: in the
    // order asked for, or with the tip's page held back until the others
    // have come.
    void searchesBeforeTheFirstPage_data()
    {
        QTest::addColumn<QStringList>("searches"); // each typed over the box, then Return
        QTest::addColumn<bool>("tipLast");
        QTest::addColumn<QStringList>("history"); // oldest first; the last one shown
        QTest::addColumn<QString>("box");         // once every page has come
        const QString strTip = QString::number(node->Height());
        const QString strTx = QString::fromStdString(txSpend.GetHash().GetHex());
        for (const bool fTipLast : {false, true}) {
            const QString strOrder = fTipLast ? ", the tip's page last" : "";
            const auto row = [&](const char* pszName) -> QTestData& {
                return QTest::newRow(qPrintable(pszName + strOrder));
            };
            row("nothing found") << QStringList{"zzz"} << fTipLast << QStringList{strTip} << "zzz";
            row("Return on an empty box") << QStringList{""} << fTipLast << QStringList{strTip} << strTip;
            row("a block") << QStringList{"5"} << fTipLast << QStringList{strTip, "5"} << "5";
            row("a transaction") << QStringList{strTx} << fTipLast << QStringList{strTip, strTx} << strTx;
            row("a block, then nothing") << QStringList{"5", "zzz"} << fTipLast << QStringList{strTip, "5"} << "zzz";
            row("nothing, then a block, then a transaction")
                << QStringList{"zzz", "5", strTx} << fTipLast << QStringList{strTip, "5", strTx} << strTx;
        }
    }

    void searchesBeforeTheFirstPage()
    {
        QFETCH(QStringList, searches);
        QFETCH(bool, tipLast);
        QFETCH(QStringList, history);
        QFETCH(QString, box);
        const auto page = [](const QString& strQuery) {
            return strQuery.size() == 64 ? "<h2>Transaction&nbsp;<span>" + strQuery.toStdString() + "</span>"
                                         : "Block " + strQuery.toStdString() + "<a";
        };
        OneTaskAtATime inOrder;
        BlockExplorer e;
        QLineEdit* search = SearchBox(e);
        QSignalSpy done(&e, &BlockExplorer::queryDone);
        std::unique_ptr<FirstPageLast> holder;
        if (tipLast) holder = std::make_unique<FirstPageLast>(&e, searches.size());
        {
            LockHeldElsewhere held(cs_main, LOCK_HOLD_S);
            e.show();
            for (const QString& strSearch : searches) {
                if (!strSearch.isEmpty()) {
                    QTest::keyClick(search, Qt::Key_A, Qt::ControlModifier);
                    QTest::keyClicks(search, strSearch);
                }
                QTest::keyClick(search, Qt::Key_Return);
            }
            QTest::qWait(100);
            QCOMPARE(Content(e)->html(), QString());
            QVERIFY(!BackEnabled(e) && !ForwardEnabled(e));
            QCOMPARE(done.count(), 0);
        }
        QThreadPool::globalInstance()->waitForDone(); // every page built, and its thread ended
        QCoreApplication::sendPostedEvents(&e);
        if (holder) QVERIFY(holder->fHeld);
        QVERIFY2(Has(Shown(e), page(history.last())), qPrintable(Content(e)->html().section("<body>", 1).left(80)));
        QCOMPARE(search->text(), box);
        QVERIFY(!Content(e)->grab().isNull());
        QCOMPARE(done.count(), searches.size() + 1); // the tip's and each search's, once
        // Back walks the pages shown, to the tip's.
        for (int i = history.size() - 1;; i--) {
            QVERIFY2(Has(Shown(e), page(history[i])), qPrintable(history[i]));
            QCOMPARE(BackEnabled(e), i > 0);
            QCOMPARE(ForwardEnabled(e), i + 1 < history.size());
            if (i == 0) break;
            Click(e, "back");
            QCOMPARE(search->text(), history[i - 1]);
        }
    }

    // A page that is out of date when it arrives ends in the GUI thread, to
    // which it was moved, however its builder's thread runs on: here the
    // builder gives way to the GUI thread as it posts each page, so that the
    // GUI thread is done with the page before the builder goes on. No
    // object ends outside its thread.
    void outOfDatePagesEndInTheGuiThread()
    {
        auto explorer = Shown();
        BlockExplorer& e = *explorer;
        ForeignEnds foreign;
        {
            PoolBehindThisThread behind;
            QVERIFY(behind.fPinned && behind.fIdle);
            // Small pages, all but the last out of date: the builder
            // runs only while this thread waits.
            const QString strAddress = QString::fromStdString(strPayee);
            QVERIFY(Built(
                e,
                [&] {
                    for (int i = 0; i < 5; i++)
                        QVERIFY(QMetaObject::invokeMethod(&e, "goTo", Q_ARG(QString, strAddress)));
                },
                LARGE_BUILD_MS));
            QCOMPARE(SearchBox(e)->text(), strAddress);
        }
        QCOMPARE(foreign.Count(), 0);
    }

    // A page is drawn as the form's rich-text label draws that text, to the
    // pixel: its font, alignment, margins and size are the label's, and so
    // are a drag across cells of one table, a drag across the page and the
    // whole page selected. The block of the 1,000-input transaction, whose
    // cells hold 1,000 lines each, is compared at its top and in its middle.
    void pagesLookAsTheRichTextLabelDrawsThem()
    {
        LargeChain();
        auto explorer = Shown();
        BlockExplorer& e = *explorer;
        for (const std::string& strQuery :
             {std::string("17"), txSpend.GetHash().GetHex(), strPayee, std::to_string(nLargeHeight)}) {
            Invoke(e, "goTo", QString::fromStdString(strQuery), LARGE_BUILD_MS);
            ExplorerPageView* view = Content(e);
            FitsItsPage(view);
            QLabel label(view->parentWidget());
            label.setTextFormat(Qt::RichText);
            label.setAlignment(view->alignment());
            label.setTextInteractionFlags(view->textInteractionFlags());
            label.setText(view->html());
            QCOMPARE(view->sizeHint(), label.sizeHint());
            label.setGeometry(view->geometry());
            label.show();
            // Both unfocused, at the top and in the middle.
            const auto same = [&] {
                view->clearFocus();
                label.clearFocus();
                for (const QRect& part :
                     {QRect(0, 0, view->width(), 600), QRect(0, view->height() / 2, view->width(), 600)}) {
                    if (label.grab(part & view->rect()).toImage() != view->grab(part & view->rect()).toImage())
                        return false;
                }
                return true;
            };
            QVERIFY2(same(), strQuery.c_str());
            // From the first table's first cell: to the second cell of its
            // second row, and from the page's last text back to the first
            // table's second row. Then from the first cell to points beside
            // text, where the text nearest to the point may lie in another
            // block: right of the heading before the last table, left of a
            // cell's text in the last table, right of the first table,
            // between the first table and the text after it, and below the
            // page. The same pixels, and the same text copied.
            const std::unique_ptr<QTextDocument> laid =
                ExplorerPageView::LayOut(view->html(), view->font(), view->alignment());
            QTextBlock last = laid->lastBlock();
            while (last.length() <= 1)
                last = last.previous();
            const int nFirstCell = laid->findBlockByNumber(1).position() + 1;
            const int nLastText = last.position() + last.length() - 2;
            const QPoint first = PointOf(*laid, nFirstCell);
            const QList<QTextFrame*> tables = laid->rootFrame()->childFrames();
            const auto cellLine = [&](QTextFrame* frame, int nRow, int nColumn) {
                const auto* table = qobject_cast<QTextTable*>(frame);
                const QTextTableCell cell = table->cellAt(std::min(nRow, table->rows() - 1), nColumn);
                return LineOf(*laid, laid->findBlock(cell.firstPosition()));
            };
            QTextBlock heading = laid->findBlock(tables.last()->firstPosition() - 1);
            while (heading.length() <= 1)
                heading = heading.previous();
            const QRectF headingLine = LineOf(*laid, heading), lastTableCell = cellLine(tables.last(), 1, 1);
            const QRectF firstTableRow = cellLine(tables.first(), 1, 0);
            const qreal firstTableRight = laid->documentLayout()->frameBoundingRect(tables.first()).right();
            const QRectF firstTableEnd = cellLine(tables.first(), 1000000, 0);
            QTextBlock after = laid->findBlock(tables.first()->lastPosition() + 1);
            while (after.isValid() && after.length() <= 1)
                after = after.next();
            QList<std::pair<QPoint, QPoint>> drags{
                {first, PointOf(*laid, laid->findBlockByNumber(4).position() + 1)},
                {PointOf(*laid, nLastText), PointOf(*laid, laid->findBlockByNumber(3).position() + 1)},
                {first, QPointF(headingLine.right() + 40, headingLine.center().y()).toPoint()},
                {first, QPointF(lastTableCell.left() - 2, lastTableCell.center().y()).toPoint()},
                {first, QPointF(firstTableRight + 20, firstTableRow.center().y()).toPoint()},
                {first, QPoint(10, laid->size().height() + 5)}};
            if (after.isValid()) {
                const qreal gap = (firstTableEnd.bottom() + LineOf(*laid, after).top()) / 2;
                drags.append({first, QPointF(10, gap).toPoint()});
            }
            for (const auto& drag : drags) {
                const QString strDrag = QString::fromStdString(strQuery) + QString(" from (%1, %2) to (%3, %4)")
                                                                               .arg(drag.first.x())
                                                                               .arg(drag.first.y())
                                                                               .arg(drag.second.x())
                                                                               .arg(drag.second.y());
                QStringList copied;
                for (QWidget* widget : {static_cast<QWidget*>(&label), static_cast<QWidget*>(view)}) {
                    // A click first ends the last selection, where the label
                    // would start dragging the text selected.
                    Drag(widget, drag.first, drag.first);
                    Drag(widget, drag.first, drag.second);
                    QGuiApplication::clipboard()->clear();
                    QTest::keyClick(widget, Qt::Key_C, Qt::ControlModifier);
                    copied << QGuiApplication::clipboard()->text();
                }
                QVERIFY2(!copied[0].isEmpty(), qPrintable(strDrag));
                QVERIFY2(copied[1] == copied[0], qPrintable(strDrag + QString(": %1 characters copied where the "
                                                                              "label copies %2")
                                                                          .arg(copied[1].size())
                                                                          .arg(copied[0].size())));
                QVERIFY2(same(), qPrintable(strDrag));
            }
            QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
            label.setSelection(0, laid->characterCount() - 1);
            QVERIFY2(same(), qPrintable(QString::fromStdString(strQuery) + " all selected"));
        }
    }

    // The view finds the position under a point as the rich-text label's
    // document layout does, for links (exact) and for the cursor (fuzzy):
    // on a line, beside it, in a cell's padding, between blocks, beside and
    // between tables and around the page. Every seventh point of each row,
    // shifted from row to row, on each whole page and in a band in the
    // middle of each large one.
    void hitTestsAgreeWithTheDocumentLayout()
    {
        LargeChain();
        auto explorer = Shown();
        BlockExplorer& e = *explorer;
        for (const std::string& strQuery : {std::string("17"), txSpend.GetHash().GetHex(), strPayee,
                                            std::to_string(nLargeHeight), txLarge.GetHash().GetHex()}) {
            Invoke(e, "goTo", QString::fromStdString(strQuery), LARGE_BUILD_MS);
            ExplorerPageView* view = Content(e);
            const std::unique_ptr<QTextDocument> laid =
                ExplorerPageView::LayOut(view->html(), view->font(), view->alignment());
            const std::unique_ptr<QTextDocument> page =
                ExplorerPageView::Prepare(view->html(), view->font(), view->alignment());
            const QSize size = laid->size().toSize();
            const bool fLarge = size.height() > 2000;
            const int nFrom = fLarge ? size.height() / 2 : -10, nTo = fLarge ? nFrom + 100 : size.height() + 10;
            int nDiffer = 0;
            QString strFirst;
            // Every third row, every seventh column, shifted from row to row:
            // the gaps between blocks and the rows of a table are taller.
            for (int y = nFrom; y < nTo; y += 3) {
                for (int x = -10 + y % 7; x < size.width() + 10; x += 7) {
                    for (const Qt::HitTestAccuracy accuracy : {Qt::FuzzyHit, Qt::ExactHit}) {
                        const int nWant = laid->documentLayout()->hitTest(QPointF(x, y), accuracy);
                        const int nGot = page->documentLayout()->hitTest(QPointF(x, y), accuracy);
                        if (nWant != nGot && nDiffer++ == 0)
                            strFirst =
                                QString("(%1, %2) %3: %4 for %5").arg(x).arg(y).arg(accuracy).arg(nGot).arg(nWant);
                    }
                }
            }
            QVERIFY2(nDiffer == 0, qPrintable(QString::fromStdString(strQuery) +
                                              QString(": %1 differ, the first at ").arg(nDiffer) + strFirst));
        }
    }

    // A click on a link opens it; a drag that starts on it selects text
    // instead, which the keyboard copies; the pointer shows a hand over
    // links only.
    void linksAndSelectionByMouse()
    {
        auto explorer = Shown();
        BlockExplorer& e = *explorer;
        Invoke(e, "goTo", "17");
        ExplorerPageView* view = Content(e);
        FitsItsPage(view);
        const QString strTxid = QString::fromStdString(txFund.GetHash().GetHex());
        // The middle of the link's first characters, from the page laid out
        // here as the view draws it.
        const std::unique_ptr<QTextDocument> laid =
            ExplorerPageView::LayOut(view->html(), view->font(), view->alignment());
        const QTextCursor found = laid->find(strTxid);
        QVERIFY(!found.isNull());
        const QPoint link = PointOf(*laid, found.selectionStart() + 2);
        const QPoint plain = view->rect().bottomRight() - QPoint(2, 2);
        QCOMPARE(view->anchorAt(link), strTxid);
        QVERIFY(view->anchorAt(plain).isEmpty());

        const auto move = [view](const QPoint& pos, Qt::MouseButtons buttons) {
            QMouseEvent event(QEvent::MouseMove, pos, Qt::NoButton, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(view, &event);
        };
        move(link, Qt::NoButton);
        QCOMPARE(view->cursor().shape(), Qt::PointingHandCursor);
        move(plain, Qt::NoButton);
        QCOMPARE(view->cursor().shape(), Qt::ArrowCursor);

        QSignalSpy done(&e, &BlockExplorer::queryDone);
        Drag(view, link, link + QPoint(80, 0));
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        const QString strCopied = QGuiApplication::clipboard()->text();
        QVERIFY2(strCopied.size() >= 8 && strTxid.contains(strCopied), qPrintable(strCopied));
        QTest::qWait(100);
        QCOMPARE(done.count(), 0);
        QCOMPARE(SearchBox(e)->text(), QString("17"));

        QVERIFY(Built(e, [&] { QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, link); }));
        QCOMPARE(SearchBox(e)->text(), strTxid);
        QVERIFY(Has(Shown(e), "<h2>Transaction&nbsp;<span>" + strTxid.toStdString()));
    }

    // A page of a thousand rows does not hold the GUI thread: while the
    // block of a 1,000-input transaction and that transaction are opened
    // and shown without the transaction index (every input says
    // "unknown"), a 5 ms timer of the GUI thread keeps firing, and the
    // thread works no long stretch between two of its ticks. The stretch is
    // the thread's own processor time, which a loaded machine does not
    // lengthen. Laying the transaction's page out in the GUI thread takes
    // more than a second of it; the bound lies far above the 100 ms the
    // window keeps to, as the address sanitizer's unwinding at every
    // allocation makes the mere drawing take over 100 ms. Runs on the
    // longer chain.
    void largePagesLeaveTheEventLoopFree()
    {
        LargeChain(); // with a small tip for the first show

        auto explorer = Shown();
        BlockExplorer& e = *explorer;
        fTransactionIndex = false;
        const QString strTxid = QString::fromStdString(txLarge.GetHash().GetHex());
        for (const QString& query : {QString::number(nLargeHeight), strTxid}) {
            qint64 nLast = ThreadCpuMs(), nLongest = 0;
            QTimer heartbeat;
            heartbeat.setTimerType(Qt::PreciseTimer);
            connect(&heartbeat, &QTimer::timeout, [&] {
                const qint64 nNow = ThreadCpuMs();
                nLongest = std::max(nLongest, nNow - nLast);
                nLast = nNow;
            });
            heartbeat.start(5);
            // The GUI thread waits for nothing.
            const auto open = [&] { QVERIFY(QMetaObject::invokeMethod(&e, "goTo", Q_ARG(QString, query))); };
            QVERIFY(Built(e, open, LARGE_BUILD_MS));
            QTest::qWait(500); // laid out where it is, and drawn
            heartbeat.stop();
            QCOMPARE(SearchBox(e)->text(), query);
            // The whole page: every input's row, or every input in the cell.
            const std::string strPage = Shown(e);
            if (query == strTxid) {
                QVERIFY(Has(strPage, "<tr><td class=\"d0\">" + std::to_string(LARGE_INPUTS - 1) + "</td>"));
            } else {
                std::string strCell = "<td class=\"d1\">unknown";
                for (int i = 1; i < LARGE_INPUTS; i++)
                    strCell += "<br/>unknown";
                QVERIFY(Has(strPage, strCell + "</td>"));
            }
            QVERIFY2(nLongest < 600, qPrintable(query + ": " + QString::number(nLongest) + " ms"));
        }
    }

    // A page shown outlives the thread that built it. The pool's threads
    // end (and with them every font and cache of their own), and the large
    // pages are drawn again, the window resized, the page scrolled by the
    // wheel, a stretch selected by mouse and the whole page by the keyboard:
    // every screen is drawn as it was while the builder's thread still ran.
    void pagesOutliveTheThreadThatBuiltThem()
    {
        LargeChain();
        auto explorer = Shown();
        BlockExplorer& e = *explorer;
        ExplorerPageView* view = Content(e);
        QScrollArea* area = e.findChild<QScrollArea*>("scrollArea");
        QScrollBar* scroll = area->verticalScrollBar();
        const QSize size = e.size();
        const QSize shot(300, 200);
        // The screens of a walk over the page, each the view's top left
        // part that the scroll area shows.
        const auto walk = [&] {
            QList<QImage> screens;
            const auto visible = [&] { return QRect(view->visibleRegion().boundingRect().topLeft(), shot); };
            const auto draw = [&] {
                QCoreApplication::processEvents();
                screens << view->grab(visible()).toImage();
            };
            // A click below the page's text ends the last walk's selection.
            QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(1, view->height() - 2));
            scroll->setValue(0);
            draw();
            QWheelEvent wheel(QPointF(visible().center()), QPointF(view->mapToGlobal(visible().center())), QPoint(),
                              QPoint(0, -120 * 20), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(area->viewport(), &wheel); // where the view lets it go
            draw();
            Drag(view, visible().center(), visible().center() + QPoint(60, 0));
            draw();
            QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
            draw();
            return screens;
        };
        const QString strTxid = QString::fromStdString(txLarge.GetHash().GetHex());
        for (const QString& query : {QString::number(nLargeHeight), strTxid}) {
            Invoke(e, "goTo", query, LARGE_BUILD_MS);
            QTRY_VERIFY(scroll->maximum() > 0); // the scroll area fits the page
            e.activateWindow();
            view->setFocus();
            const QList<QImage> before = walk();
            QVERIFY(scroll->value() > 0); // the wheel scrolled
            QThreadPool::globalInstance()->waitForDone(); // ends its threads
            e.resize(size - QSize(60, 40));
            QCoreApplication::processEvents();
            QVERIFY(!view->grab(view->visibleRegion().boundingRect()).isNull()); // drawn at that size
            e.resize(size);
            const QList<QImage> after = walk();
            QCOMPARE(after.size(), before.size());
            for (int i = 0; i < before.size(); i++)
                QVERIFY2(after[i] == before[i], qPrintable(query + " screen " + QString::number(i)));
            QCOMPARE(SearchBox(e)->text(), query);
        }
    }
};

QTEST_MAIN(BlockExplorerTests)
#include <blockexplorer_tests.moc> // generated by moc
