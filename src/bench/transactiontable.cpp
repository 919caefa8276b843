// The wallet history over 10,000 wallet transactions (receives, sends with
// change, stakes): building the table model, a sort by date through the
// filter proxy, a search-text filter and a type filter. Row statuses stay
// lazy: the first pass over a row computes it, later passes reuse it while
// the chain does not move. Reports only; built when the GUI is.
#include "qt/transactionfilterproxy.h"
#include "qt/transactiontablemodel.h"
#include "test/qt/util/wallet_fixture.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <memory>
#include <vector>

namespace
{
const int RECEIVES = 5000, SENDS = 2500, STAKES = 2500;

void EnsureApplication()
{
    static int argc = 1;
    static char arg0[] = "bench_klq";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// A wallet of 10,000 transactions spread over a chain of 2,000 blocks:
// receives to 100 keys, sends of half a receive each to a foreign key with
// the rest as change, and stakes of the others.
std::unique_ptr<RegtestWalletFixture> HistoryWallet()
{
    auto f = std::make_unique<RegtestWalletFixture>(2000);
    std::vector<CScript> vScripts;
    for (int i = 0; i < 100; i++)
        vScripts.push_back(f->NewScript());
    std::vector<COutPoint> vCoins;
    for (int i = 0; i < RECEIVES; i++) {
        const CWalletTx& wtx = f->Add(f->Receive(vScripts[i % 100], (i + 1) * COIN), 1 + i % 1000,
                                      static_cast<uint32_t>(RegtestWalletFixture::NOW - 600 * (RECEIVES - i)));
        vCoins.emplace_back(wtx.GetHash(), 0);
    }
    for (int i = 0; i < SENDS; i++) {
        const CAmount nValue = (i + 1) * COIN;
        f->Add(f->Spend({vCoins[i]}, {{RegtestWalletFixture::ForeignScript(1 + i % 50), nValue / 2},
                                      {vScripts[(i + 7) % 100], nValue / 2 - COIN / 100}}),
               1001 + i % 900, static_cast<uint32_t>(RegtestWalletFixture::NOW - 300 * (SENDS - i)));
    }
    for (int i = 0; i < STAKES; i++) {
        const COutPoint& coin = vCoins[SENDS + i];
        const CAmount nValue = (SENDS + i + 1) * COIN;
        f->Add(f->CoinStake(coin, {{vScripts[(SENDS + i) % 100], nValue + 2 * COIN}}), 1001 + i % 990,
               static_cast<uint32_t>(RegtestWalletFixture::NOW - 299 * (STAKES - i)));
    }
    return f;
}

void TransactionTableConstruction(benchmark::State& state)
{
    EnsureApplication();
    const auto f = HistoryWallet();
    int nRows = 0;
    for (auto _ : state) {
        TransactionTableModel model(f->wallet.get(), static_cast<OptionsModel*>(nullptr));
        nRows = model.rowCount();
        benchmark::DoNotOptimize(nRows);
    }
    state.counters["rows"] = nRows;
}

// The model with every row's status computed once, and a proxy over it.
struct HistoryView {
    std::unique_ptr<RegtestWalletFixture> f = HistoryWallet();
    TransactionTableModel model{f->wallet.get(), static_cast<OptionsModel*>(nullptr)};
    TransactionFilterProxy proxy;
    HistoryView()
    {
        proxy.setSourceModel(&model);
        proxy.setDynamicSortFilter(true);
        proxy.setSortRole(Qt::EditRole);
        for (int row = 0; row < model.rowCount(); row++)
            model.index(row, 0);
    }
};

void TransactionTableSortByDate(benchmark::State& state)
{
    EnsureApplication();
    HistoryView view;
    bool fDescending = true;
    for (auto _ : state) {
        view.proxy.sort(TransactionTableModel::DateColumn, fDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
        fDescending = !fDescending;
    }
    state.counters["rows"] = view.proxy.rowCount();
}

void TransactionTableSearchFilter(benchmark::State& state)
{
    EnsureApplication();
    HistoryView view;
    view.proxy.sort(TransactionTableModel::DateColumn, Qt::DescendingOrder);
    // Part of one payee's address, in two cases: 50 of the sends match.
    const QString address = QString::fromStdString(RegtestWalletFixture::AddressOf(
        RegtestWalletFixture::ForeignScript(3)));
    const QString texts[] = {address.mid(3, 6).toLower(), address.mid(3, 6)};
    int i = 0, nShown = 0;
    for (auto _ : state) {
        view.proxy.setSearchText(texts[i++ % 2]);
        nShown = view.proxy.rowCount();
    }
    state.counters["shown"] = nShown;
}

void TransactionTableTypeFilter(benchmark::State& state)
{
    EnsureApplication();
    HistoryView view;
    view.proxy.sort(TransactionTableModel::DateColumn, Qt::DescendingOrder);
    const quint32 masks[] = {0x18, 0xA0 | 0x4};
    int i = 0, nShown = 0;
    for (auto _ : state) {
        view.proxy.setKindMask(masks[i++ % 2]);
        nShown = view.proxy.rowCount();
    }
    state.counters["shown"] = nShown;
}
} // namespace

BENCHMARK(TransactionTableConstruction)->Unit(benchmark::kMillisecond);
BENCHMARK(TransactionTableSortByDate)->Unit(benchmark::kMillisecond);
BENCHMARK(TransactionTableSearchFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(TransactionTableTypeFilter)->Unit(benchmark::kMillisecond);
