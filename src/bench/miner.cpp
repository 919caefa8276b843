// Speed of the miner's nonce search on a block header: batches of 256
// nonces against a target no hash meets, on one thread and on every
// hardware thread, each thread with its own block.
#include "chain/miner.h"

#include "consensus/block.h"
#include "util/uint256.h"

#include <benchmark/benchmark.h>

#include <thread>

static void MinerNonceSearch(benchmark::State& state)
{
    CBlock block;
    block.nVersion = 4;
    block.hashPrevBlock = uint256(0x1234567 + state.thread_index());
    block.hashMerkleRoot = uint256(0x89abcdef);
    block.nTime = 1700000000;
    block.nBits = 0x1e0ffff0;
    const uint256 hashTarget; // zero: every batch runs to its end
    uint64_t nHashes = 0;
    for (auto _ : state) {
        unsigned int nHashesDone = 0;
        benchmark::DoNotOptimize(SearchNonceBatch(&block, hashTarget, nHashesDone));
        nHashes += nHashesDone;
    }
    state.counters["hashes/s"] = benchmark::Counter(static_cast<double>(nHashes), benchmark::Counter::kIsRate);
    state.counters["hashes/s/thread"] =
        benchmark::Counter(static_cast<double>(nHashes), benchmark::Counter::kIsRate | benchmark::Counter::kAvgThreads);
}
BENCHMARK(MinerNonceSearch)->UseRealTime();
BENCHMARK(MinerNonceSearch)->Threads(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))->UseRealTime();
