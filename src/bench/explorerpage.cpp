// The GUI thread's longest busy stretch while the block explorer shows a
// large page: a block whose second transaction spends 1,000 coins, opened by
// its height (mode 0) and that transaction by its id (mode 1), without the
// transaction index, so that every input says "unknown". A 5 ms heartbeat
// timer runs in the GUI thread's event loop from the request until the page
// is shown and half a second more; the largest gap between two heartbeats is
// reported ("max_busy_ms"), with the time from the request to the page
// ("shown_ms"). Then the pool's threads end, the one that built the page
// with them, and the page is drawn again: scrolled through from top to
// bottom in ten steps, the window made smaller and the whole page selected;
// the largest gap in that stretch is "max_busy_after_ms", and the times the
// page was drawn in it "draws_after". Reports only; built when the GUI is.
// Run this case alone or first: it needs a widget application, which no
// earlier case may have replaced by a plain one.
#include "qt/blockexplorer.h"
#include "test/util/chain_setup.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace
{
const int INPUTS = 1000;

// Counts the paint events of the object it watches.
class PaintCounter : public QObject
{
public:
    int nPaints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) nPaints++;
        return false;
    }
};

QApplication* WidgetApplication()
{
    static int argc = 1;
    static char arg0[] = "bench_klq";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

// A chain whose block at height 18 holds a transaction of 1,000 inputs,
// with an empty block on top of it.
struct LargeInputChain {
    TestChainNode node;
    CTransaction txLarge;
    LargeInputChain()
    {
        node.Start();
        txLarge = node.SpendAll(node.FundCoins(INPUTS));
        node.Extend(1, {txLarge});
        node.Extend(1);
    }
};

void ExplorerLargePage(benchmark::State& state)
{
    const int nMode = static_cast<int>(state.range(0));
    if (!WidgetApplication()) {
        state.SkipWithError("a plain application already runs: run this case alone");
        return;
    }
    LargeInputChain chain;
    const QString query = nMode == 0 ? QString("18") : QString::fromStdString(chain.txLarge.GetHash().GetHex());

    qint64 nMaxBusy = 0, nShown = 0, nMaxBusyAfter = 0;
    int nDrawsAfter = 0;
    for (auto _ : state) {
        // Shown first with the index on (no warning box) on the small tip.
        fTransactionIndex = true;
        BlockExplorer explorer;
        {
            QEventLoop loop;
            QObject::connect(&explorer, &BlockExplorer::queryDone, &loop, &QEventLoop::quit);
            explorer.show();
            loop.exec();
        }
        fTransactionIndex = false;

        QElapsedTimer clock;
        qint64 nLast = 0, nRequestDone = -1;
        qint64* pMaxBusy = &nMaxBusy;
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const qint64 nNow = clock.elapsed();
            *pMaxBusy = std::max(*pMaxBusy, nNow - nLast);
            nLast = nNow;
        });
        {
            QEventLoop loop;
            QObject::connect(&explorer, &BlockExplorer::queryDone, [&](const QString&, bool fFound) {
                if (!fFound) state.SkipWithError("the page was not found");
                nRequestDone = clock.elapsed();
                QTimer::singleShot(500, &loop, &QEventLoop::quit);
            });
            clock.start();
            heartbeat.start(5);
            QMetaObject::invokeMethod(&explorer, "goTo", Qt::QueuedConnection, Q_ARG(QString, query));
            loop.exec();
        }
        nShown = std::max(nShown, nRequestDone);

        // The builder's thread ends, and the page is drawn again, a step
        // every 50 ms.
        heartbeat.stop();
        QThreadPool::globalInstance()->waitForDone();
        QWidget* view = explorer.findChild<QWidget*>("content");
        QScrollBar* scroll = explorer.findChild<QScrollArea*>("scrollArea")->verticalScrollBar();
        std::vector<std::function<void()>> steps;
        for (int i = 0; i <= 10; i++)
            steps.push_back([scroll, i] { scroll->setValue(scroll->maximum() * i / 10); });
        steps.push_back([&explorer] { explorer.resize(explorer.size() - QSize(60, 40)); });
        steps.push_back([view] {
            QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
            QCoreApplication::sendEvent(view, &selectAll);
        });
        QEventLoop loop;
        QTimer stepper;
        size_t nStep = 0;
        QObject::connect(&stepper, &QTimer::timeout, [&] {
            if (nStep < steps.size())
                steps[nStep++]();
            else
                loop.quit();
        });
        PaintCounter paints;
        view->installEventFilter(&paints);
        pMaxBusy = &nMaxBusyAfter;
        nLast = clock.elapsed();
        heartbeat.start(5);
        stepper.start(50);
        loop.exec();
        heartbeat.stop();
        view->removeEventFilter(&paints);
        nDrawsAfter = paints.nPaints;
    }
    fTransactionIndex = true;
    state.counters["max_busy_ms"] = static_cast<double>(nMaxBusy);
    state.counters["max_busy_after_ms"] = static_cast<double>(nMaxBusyAfter);
    state.counters["draws_after"] = nDrawsAfter;
    state.counters["shown_ms"] = static_cast<double>(nShown);
}
} // namespace

BENCHMARK(ExplorerLargePage)
    ->ArgName("mode")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
