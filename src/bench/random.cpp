// Speed of the fast generator (coin selection calls it in tight loops, from
// one thread and under contention) and of OpenSSL-backed draws.
#include "util/random.h"

#include <benchmark/benchmark.h>

namespace {

void BenchFastRandom(benchmark::State& state)
{
    if (state.thread_index() == 0) SeedFastRandom(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(FastRandom());
}
BENCHMARK(BenchFastRandom)->Threads(1)->Threads(4);

void BenchGetRandomBelow(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(GetRandomBelow(1000));
}
BENCHMARK(BenchGetRandomBelow);

void BenchGetRandomHash(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(GetRandomHash());
}
BENCHMARK(BenchGetRandomHash);

} // namespace
