// Speed of the eleven-stage block-header hash on an 80-byte header, as the
// miner calls it: one new nonce per hash.
#include "util/hashchain11.h"

#include "crypto/common.h"

#include <benchmark/benchmark.h>

static void HashChain11Header(benchmark::State& state)
{
    unsigned char header[80];
    for (int i = 0; i < 80; ++i) header[i] = static_cast<unsigned char>(i * 29 + 1);
    uint32_t nonce = 0;
    for (auto _ : state) {
        WriteLE32(header + 76, nonce++);
        uint256 h = HashChain11(header, header + 80);
        benchmark::DoNotOptimize(h);
    }
    state.counters["hashes/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(HashChain11Header);
