// Speed of memory-pool acceptance: 10,000 signed pay-to-key-hash
// transactions into an empty pool, each spending a confirmed coin
// (independent) or its predecessor in the pool (chained). Every iteration
// signs new transactions, so the signature cache starts cold for them.
#include "chain/main.h"
#include "chain/txaccept.h"
#include "chain/txmempool.h"
#include "consensus/chainparams.h"
#include "consensus/validationstate.h"
#include "test/util/pool_setup.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

namespace {

const int nTransactions = 10000;
const CAmount nFee = 10000;

TestPoolChain& Chain()
{
    static TestPoolChain* chain = [] {
        SelectNetwork(CBaseChainParams::UNITTEST);
        return new TestPoolChain(200);
    }();
    return *chain;
}

void AcceptAll(benchmark::State& state, const std::vector<CTransaction>& vtx)
{
    for (const CTransaction& tx : vtx) {
        CValidationState validationState;
        bool fMissing = false;
        if (!AcceptToMemoryPool(mempool, validationState, tx, true, &fMissing)) {
            state.SkipWithError("a transaction was refused");
            return;
        }
    }
}

// Times the acceptance of what make signs afresh for every iteration.
void RunAcceptance(benchmark::State& state, const std::function<std::vector<CTransaction>(TestPoolChain&)>& make)
{
    TestPoolChain& chain = Chain();
    for (auto _ : state) {
        state.PauseTiming();
        TestPoolChain::ClearPool();
        const std::vector<CTransaction> vtx = make(chain);
        state.ResumeTiming();
        AcceptAll(state, vtx);
    }
    state.counters["tx/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * nTransactions, benchmark::Counter::kIsRate);
}

void AcceptIndependentTransactions(benchmark::State& state)
{
    RunAcceptance(state, [](TestPoolChain& chain) {
        std::vector<CTransaction> vtx;
        for (int i = 0; i < nTransactions; i++)
            vtx.push_back(chain.Spend({COutPoint(chain.AddCoins(COIN, 10), 0)}, COIN - nFee));
        return vtx;
    });
}
BENCHMARK(AcceptIndependentTransactions)->Unit(benchmark::kMillisecond)->Iterations(3);

void AcceptChainedTransactions(benchmark::State& state)
{
    RunAcceptance(state, [](TestPoolChain& chain) {
        std::vector<CTransaction> vtx;
        COutPoint prevout(chain.AddCoins(1000 * COIN, 10), 0);
        CAmount nValue = 1000 * COIN;
        for (int i = 0; i < nTransactions; i++) {
            nValue -= nFee;
            vtx.push_back(chain.Spend({prevout}, nValue));
            prevout = COutPoint(vtx.back().GetHash(), 0);
        }
        return vtx;
    });
}
BENCHMARK(AcceptChainedTransactions)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
