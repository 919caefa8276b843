// The GUI thread's longest stall while a node thread holds cs_main in long
// stretches: a 5 ms heartbeat timer runs in the GUI thread's event loop
// beside the client model's 250 ms and 1000 ms polls, and the largest gap
// between two heartbeats is reported ("max_stall_ms"), with the share of
// block-count polls that found cs_main free ("polls_served"). Mode 0 is the
// client model as the GUI runs it; mode 1 adds a 250 ms timer that calls a
// getter which waits for cs_main, to show what a polling getter would cost.
// Reports only; built when the GUI is.
#include "chain/main.h"
#include "consensus/chainparams.h"
#include "qt/clientmodel.h"
#include "util/sync.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{
QCoreApplication& GuiApplication()
{
    static int argc = 1;
    static char arg0[] = "bench_klq";
    static char* argv[] = {arg0, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *app;
}

// Holds cs_main for nStretchMs, lets go for 5 ms, and again, until stopped.
class LongHolder
{
public:
    explicit LongHolder(int nStretchMs)
    {
        thread = std::thread([this, nStretchMs] {
            while (!fStop) {
                {
                    LOCK(cs_main);
                    std::this_thread::sleep_for(std::chrono::milliseconds(nStretchMs));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~LongHolder()
    {
        fStop = true;
        thread.join();
    }

private:
    std::atomic<bool> fStop{false};
    std::thread thread;
};

void GuiPollStall(benchmark::State& state)
{
    const int nStretchMs = static_cast<int>(state.range(0));
    const bool fBlockingGetter = state.range(1) != 0;
    const int nRunMs = 3000;
    GuiApplication();
    SelectNetwork(CBaseChainParams::REGTEST);

    qint64 nMaxStall = 0;
    int nTicks = 0;
    for (auto _ : state) {
        ClientModel model(nullptr);
        int nServed = 0;
        QObject::connect(&model, &ClientModel::bytesChanged, [&nServed](quint64, quint64) { nServed++; });

        QTimer getterTimer;
        QObject::connect(&getterTimer, &QTimer::timeout, [&model] { benchmark::DoNotOptimize(model.numBlocks()); });
        if (fBlockingGetter) getterTimer.start(250);

        QElapsedTimer clock;
        qint64 nLast = 0;
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const qint64 nNow = clock.elapsed();
            nMaxStall = std::max(nMaxStall, nNow - nLast);
            nLast = nNow;
        });

        QEventLoop loop;
        QTimer::singleShot(nRunMs, &loop, &QEventLoop::quit);
        {
            LongHolder holder(nStretchMs);
            clock.start();
            heartbeat.start(5);
            loop.exec();
            heartbeat.stop();
        }
        nTicks += nServed;
    }
    state.counters["max_stall_ms"] = static_cast<double>(nMaxStall);
    state.counters["polls_served"] =
        static_cast<double>(nTicks) / (static_cast<double>(state.iterations()) * (nRunMs / 250.0));
}
} // namespace

BENCHMARK(GuiPollStall)
    ->ArgNames({"stretch_ms", "blocking_getter"})
    ->Args({100, 0})
    ->Args({500, 0})
    ->Args({100, 1})
    ->Args({500, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
