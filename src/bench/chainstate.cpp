// Speed of the chain-state storage and checks: BatchWrite and ReadCoins of
// 100,000 coins in the on-disk coins database, and the script-check queue
// verifying pay-to-key-hash inputs with 1, 4 and 8 threads (the connecting
// thread plus the script-check workers).
#include "bench/bench_datadir.h"
#include "chain/inputcheck.h"
#include "chain/txdb.h"
#include "consensus/chainparams.h"
#include "consensus/coins.h"
#include "test/util/script_keys.h"
#include "util/util.h"

#include <benchmark/benchmark.h>
#include <boost/filesystem/operations.hpp>
#include <boost/thread/thread.hpp>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Shared by the map filling, the read order and the item counts, so the reported rates are per
// coin.
const size_t BENCH_COINS = 100000;

// Multiplying by an odd constant modulo 2^64 maps different i to different values, so ids never
// collide within a round. Bytes 0 to 7 take the product, lowest byte first, and byte 8 the low
// byte of nRound, so ids repeat after 256 rounds.
uint256 BenchTxid(size_t i, uint32_t nRound)
{
    uint256 txid;
    for (int b = 0; b < 8; b++)
        *(txid.begin() + b) = static_cast<unsigned char>((i * 0x9e3779b97f4a7c15ULL) >> (8 * b));
    *(txid.begin() + 8) = static_cast<unsigned char>(nRound);
    return txid;
}

// A changed cache entry of two pay-to-key-hash outputs, as a block leaves.
void FillMap(CCoinsMap& map, uint32_t nRound)
{
    const CScript script = PayToKeyHashScript(FixedKey(1, true, 0x33).GetPubKey());
    for (size_t i = 0; i < BENCH_COINS; i++) {
        CCoinsCacheEntry& entry = map[BenchTxid(i, nRound)];
        // A hundred consecutive coins share a height: i = 0 to 99 give 1000, and the last, i =
        // 99,999, gives 1999.
        entry.coins.nHeight = static_cast<int>(1000 + i / 100);
        entry.coins.nVersion = 1;
        entry.coins.vout.assign(2, CTxOut(static_cast<CAmount>(i + 1) * 1000, script));
        entry.flags = CCoinsCacheEntry::CHANGED | CCoinsCacheEntry::FRESH;
    }
}

void CoinsDBBatchWrite(benchmark::State& state)
{
    // Declared before the database, so it is destroyed after it.
    BenchDataDirectory dataDir;
    CCoinsViewDB db(64 << 20, false, true);
    uint32_t nRound = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CCoinsMap map;
        // The post-increment fills the first map with round 0 but passes uint256(1) to BatchWrite.
        // A new round gives the next iteration other ids.
        FillMap(map, nRound++);
        state.ResumeTiming();
        if (!db.BatchWrite(map, uint256(nRound))) state.SkipWithError("BatchWrite failed");
    }
    state.SetItemsProcessed(state.iterations() * BENCH_COINS);
}
BENCHMARK(CoinsDBBatchWrite)->Unit(benchmark::kMillisecond);

void CoinsDBReadCoins(benchmark::State& state)
{
    BenchDataDirectory dataDir;
    {
        // The inner scope destroys this object before the second one opens.
        CCoinsViewDB db(64 << 20, false, true);
        CCoinsMap map;
        // Round 0 has to match the ids asked for in the timed loop.
        FillMap(map, 0);
        db.BatchWrite(map, uint256(1));
    }
    // Reopened, so that the records are read from table files.
    CCoinsViewDB db(64 << 20);
    std::vector<size_t> vOrder(BENCH_COINS);
    // 7919 shares no factor with 100,000, so this is a permutation: each coin is read once per
    // iteration, in scattered order. For example, i = 13 gives 102,947 % 100,000 = 2,947.
    for (size_t i = 0; i < BENCH_COINS; i++)
        vOrder[i] = (i * 7919) % BENCH_COINS;
    for (auto _ : state) {
        for (size_t i : vOrder) {
            CCoins coins;
            if (!db.ReadCoins(BenchTxid(i, 0), coins)) state.SkipWithError("ReadCoins failed");
            benchmark::DoNotOptimize(coins);
        }
    }
    state.SetItemsProcessed(state.iterations() * BENCH_COINS);
}
BENCHMARK(CoinsDBReadCoins)->Unit(benchmark::kMillisecond);

// nInputs one-input transactions, each spending a pay-to-key-hash output
// with a real signature, and the coins they spend.
struct SignedSpends {
    std::vector<CTransaction> vtx;
    CCoins coins;

    explicit SignedSpends(size_t nInputs)
    {
        const CKey key = FixedKey(2, true, 0x33);
        const CScript scriptPubKey = PayToKeyHashScript(key.GetPubKey());
        // One output is enough, since each input spends index 0 and each check is handed these
        // same coins, whatever id the input names.
        coins.vout.assign(1, CTxOut(COIN, scriptPubKey));
        for (size_t i = 0; i < nInputs; i++) {
            CMutableTransaction mtx;
            // A different previous id in each transaction makes each signed message different.
            mtx.vin.emplace_back(BenchTxid(i, 7), 0);
            mtx.vout.emplace_back(COIN - 1000, scriptPubKey);
            // The signature is made while scriptSig is still empty, then pushed before the public
            // key, the order a pay-to-key-hash script expects.
            mtx.vin[0].scriptSig = CScript() << SignInput(key, scriptPubKey, CTransaction(mtx), 0, HASHTYPE_ALL)
                                             << PubKeyBytes(key.GetPubKey());
            vtx.emplace_back(mtx);
        }
    }
};

void ScriptCheckQueueThroughput(benchmark::State& state)
{
    // Static, so the 2,000 signatures are made once and serve all thread counts.
    static const SignedSpends spends(2000);
    const int nThreads = static_cast<int>(state.range(0));
    CCheckQueue<CScriptCheck> queue(128);
    boost::thread_group workers;
    // Counting starts at 1 because the benchmark thread is one of nThreads: 1 starts no worker, 4
    // starts three.
    for (int i = 1; i < nThreads; i++)
        workers.create_thread([&queue] { queue.Loop(false); });

    for (auto _ : state) {
        state.PauseTiming();
        // Rebuilt in each iteration, because the swaps below leave only default-constructed checks
        // behind.
        std::vector<CScriptCheck> vChecks;
        vChecks.reserve(spends.vtx.size());
        for (const CTransaction& tx : spends.vtx)
            vChecks.emplace_back(spends.coins, tx, 0, STANDARD_SCRIPT_FLAGS, false);
        state.ResumeTiming();
        CCheckQueueControl<CScriptCheck> control(&queue);
        // Handed over in blocks of transactions, as block connection does.
        for (size_t i = 0; i < vChecks.size(); i += 100) {
            std::vector<CScriptCheck> vPart;
            // 2,000 checks make 20 blocks of 100; the minimum would bound a shorter last block.
            for (size_t j = i; j < std::min(i + 100, vChecks.size()); j++) {
                vPart.emplace_back();
                vPart.back().swap(vChecks[j]);
            }
            control.Add(vPart);
        }
        if (!control.Wait()) state.SkipWithError("a check failed");
    }
    // The workers refer to the local queue, so they must be joined before it is destroyed.
    workers.interrupt_all();
    workers.join_all();
    state.SetItemsProcessed(state.iterations() * spends.vtx.size());
}
// Wall-clock time is used, since the benchmark thread's CPU time would leave out the workers'
// share.
BENCHMARK(ScriptCheckQueueThroughput)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
