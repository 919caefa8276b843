// Speed of reading and hashing a block of about 1 MB of transactions, and of
// coins-cache lookups and flushes over 100,000 records.
#include "consensus/block.h"
#include "consensus/coins.h"
#include "consensus/transaction.h"
#include "util/streams.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Measures block decoding and hashing, and the coins cache, on synthetic data that is the same in
// every run. Index numbers are turned into ids that serve as input references in the block and as
// keys in the caches. The block is built and serialized once, then decoded afresh each round. The
// lookup run fills one cache before timing, while the flush run builds a new parent and child per
// round with the timer stopped.
uint256 Id(uint32_t i)
{
    // The odd multiplier maps distinct i to distinct 64-bit values and scatters neighbouring
    // indexes.
    uint256 h(static_cast<uint64_t>(i) * 0x9e3779b97f4a7c15ULL);
    h.begin()[31] = static_cast<unsigned char>(i);
    return h;
}

// About 1 MB: a coinbase and ~4,000 spends with two inputs and two outputs.
CBlock MegabyteBlock()
{
    CBlock block;
    CMutableTransaction coinbase;
    coinbase.vin.resize(1);
    coinbase.vout.emplace_back(50 * COIN, CScript() << OP_1);
    block.vtx.push_back(CTransaction(coinbase));
    uint32_t n = 0;
    // The size is measured before each addition, so the finished block is at or just above
    // 1,000,000 bytes.
    while (block.GetSerializeSize(SERTYPE_NETWORK, 70950) < 1000000) {
        CMutableTransaction mtx;
        // n advances with each input, so no two inputs share an outpoint; each script takes 1 + 72
        // + 1 + 33 = 107 bytes.
        for (int i = 0; i < 2; i++)
            mtx.vin.emplace_back(Id(n++), i, CScript() << std::vector<unsigned char>(72, 0x30)
                                                        << std::vector<unsigned char>(33, 0x02));
        for (int i = 0; i < 2; i++)
            mtx.vout.emplace_back(COIN + n, CScript() << OP_DUP << OP_HASH160 << std::vector<unsigned char>(20, n & 0xff)
                                                      << OP_EQUALVERIFY << OP_CHECKSIG);
        block.vtx.push_back(CTransaction(mtx));
    }
    block.hashMerkleRoot = block.ComputeMerkleTree();
    return block;
}

void DeserializeAndHashBlock(benchmark::State& state)
{
    CDataStream ss(SERTYPE_NETWORK, 70950);
    ss << MegabyteBlock();
    const std::vector<char> bytes(ss.begin(), ss.end());
    for (auto _ : state) {
        // Reading uses the stream up, so each round needs a new one; copying the bytes into it is
        // part of the time.
        CDataStream in(bytes, SERTYPE_NETWORK, 70950);
        CBlock block;
        in >> block; // computes every txid
        benchmark::DoNotOptimize(block.ComputeMerkleTree());
        benchmark::DoNotOptimize(block.GetHash());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(DeserializeAndHashBlock)->Unit(benchmark::kMillisecond);

const uint32_t NUM_COINS = 100000;

CCoins SampleCoins(uint32_t i)
{
    CCoins coins;
    coins.vout.emplace_back(COIN + i, CScript() << OP_DUP << OP_HASH160 << std::vector<unsigned char>(20, i & 0xff)
                                               << OP_EQUALVERIFY << OP_CHECKSIG);
    coins.nHeight = static_cast<int>(i);
    coins.nVersion = 1;
    return coins;
}

// Lookups of 100,000 records already in the cache.
void CoinsCacheLookups(benchmark::State& state)
{
    CCoinsView empty;
    CCoinsViewCache cache(&empty);
    for (uint32_t i = 0; i < NUM_COINS; i++)
        *cache.ModifyCoins(Id(i)) = SampleCoins(i);
    for (auto _ : state) {
        size_t nFound = 0;
        // Id is computed again for each lookup, so its cost is part of the result.
        for (uint32_t i = 0; i < NUM_COINS; i++)
            nFound += cache.HasCoins(Id(i));
        benchmark::DoNotOptimize(nFound);
    }
    state.SetItemsProcessed(state.iterations() * NUM_COINS);
}
BENCHMARK(CoinsCacheLookups)->Unit(benchmark::kMillisecond);

// 100,000 new records written in a child cache and flushed into its parent.
void CoinsCacheFlush(benchmark::State& state)
{
    CCoinsView empty;
    for (auto _ : state) {
        state.PauseTiming();
        auto parent = std::make_unique<CCoinsViewCache>(&empty);
        auto child = std::make_unique<CCoinsViewCache>(parent.get());
        for (uint32_t i = 0; i < NUM_COINS; i++)
            *child->ModifyCoins(Id(i)) = SampleCoins(i);
        state.ResumeTiming();
        benchmark::DoNotOptimize(child->FlushToBackend());
        // Freeing the caches is not part of the flush.
        state.PauseTiming();
        // The child was built on a pointer to the parent, so it goes first.
        child.reset();
        parent.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * NUM_COINS);
}
BENCHMARK(CoinsCacheFlush)->Unit(benchmark::kMillisecond);

} // namespace
