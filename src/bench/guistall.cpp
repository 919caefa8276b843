// The GUI thread's longest stall while a node thread holds cs_main in long
// stretches: a 5 ms heartbeat timer runs in the GUI thread's event loop
// beside the client model's 250 ms and 1000 ms polls, and the largest gap
// between two heartbeats is reported ("max_stall_ms"), with the share of
// block-count polls that found cs_main free ("polls_served"). Mode 0 is the
// client model as the GUI runs it; mode 1 adds a 250 ms timer that calls a
// getter which waits for cs_main, to show what a polling getter would cost;
// mode 2 adds the wallet history, to which the holding thread adds a new
// wallet transaction in each stretch, as a block connect does
// ("rows_missing": the transactions not listed half a second after the
// last stretch, 0 when every one was added on a later try). Reports only;
// built when the GUI is.
#include "chain/main.h"
#include "consensus/chainparams.h"
#include "qt/clientmodel.h"
#include "qt/transactiontablemodel.h"
#include "test/qt/util/wallet_fixture.h"
#include "util/sync.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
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
    // The history's debug lines for each change would drown the report.
    QLoggingCategory::setFilterRules("*.debug=false");
    return *app;
}

// Holds cs_main for nStretchMs (running inside at the start of each
// stretch, when given), lets go for 5 ms, and again, until stopped.
class LongHolder
{
public:
    LongHolder(int nStretchMs, std::function<void()> inside)
    {
        thread = std::thread([this, nStretchMs, inside] {
            while (!fStop) {
                {
                    LOCK(cs_main);
                    if (inside) inside();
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
    const int nMode = static_cast<int>(state.range(1));
    const int nRunMs = 3000;
    GuiApplication();
    SelectNetwork(CBaseChainParams::REGTEST);

    qint64 nMaxStall = 0;
    int nTicks = 0;
    int nMissing = 0;
    for (auto _ : state) {
        std::unique_ptr<RegtestWalletFixture> wallet;
        std::unique_ptr<TransactionTableModel> history;
        std::function<void()> inside;
        if (nMode == 2) {
            wallet = std::make_unique<RegtestWalletFixture>(10);
            history =
                std::make_unique<TransactionTableModel>(wallet->wallet.get(), static_cast<OptionsModel*>(nullptr));
            RegtestWalletFixture* f = wallet.get();
            inside = [f] {
                f->Add(f->Receive(f->NewScript(), COIN), RegtestWalletFixture::IN_POOL, RegtestWalletFixture::NOW,
                       true);
            };
        }
        ClientModel model(nullptr);
        int nServed = 0;
        QObject::connect(&model, &ClientModel::bytesChanged, [&nServed](quint64, quint64) { nServed++; });

        QTimer getterTimer;
        QObject::connect(&getterTimer, &QTimer::timeout, [&model] { benchmark::DoNotOptimize(model.numBlocks()); });
        if (nMode == 1) getterTimer.start(250);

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
            LongHolder holder(nStretchMs, inside);
            clock.start();
            heartbeat.start(5);
            loop.exec();
            heartbeat.stop();
        }
        nTicks += nServed;
        if (history) {
            QEventLoop settle;
            QTimer::singleShot(500, &settle, &QEventLoop::quit);
            settle.exec();
            LOCK(wallet->wallet->cs_wallet);
            nMissing += static_cast<int>(wallet->wallet->mapWallet.size()) - history->rowCount();
        }
    }
    state.counters["max_stall_ms"] = static_cast<double>(nMaxStall);
    state.counters["polls_served"] =
        static_cast<double>(nTicks) / (static_cast<double>(state.iterations()) * (nRunMs / 250.0));
    if (nMode == 2) state.counters["rows_missing"] = static_cast<double>(nMissing);
}
} // namespace

BENCHMARK(GuiPollStall)
    ->ArgNames({"stretch_ms", "mode"})
    ->Args({100, 0})
    ->Args({500, 0})
    ->Args({100, 1})
    ->Args({500, 1})
    ->Args({100, 2})
    ->Args({500, 2})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
