// Speed of the masternode list with 5,000 entries (each with its seen
// announcement and ping): RankOf, RankAll and GetTopScoringMasternode for one
// height, CheckAndRemove, the counts, writing and reading "mncache.dat", and
// the list and count commands, beside an anchor: the 5,000 double SHA-256
// digests of 64 bytes that scoring the list cannot do without. RankAll and
// CountActive are the longest single holds of the manager's lock within the
// two commands.
#include "bench/bench_datadir.h"
#include "bench/bench_masternodes.h"
#include "chain/main.h"
#include "masternode/masternodeman.h"
#include "masternode/rpcmasternode.h"
#include "rpc/rpcserver.h"
#include "masternode/signer.h"
#include "test/util/pool_setup.h"
#include "test/util/script_keys.h"
#include "util/hash.h"
#include "util/utiltime.h"

#include <benchmark/benchmark.h>
#include <boost/filesystem/operations.hpp>

#include <memory>
#include <vector>

namespace {

const int ENTRIES = 5000;
const int HEIGHT = 90;

struct CListFixture {
    BenchDataDirectory datadir;
    std::unique_ptr<TestPoolChain> chain;
    std::vector<CTxIn> vVin;

    CListFixture()
    {
        chain = std::make_unique<TestPoolChain>(100);
        masternodeSigner.SetCollateralAddress(Params().MixingPoolDummyAddress());
        const int64_t nNow = chainActive.Tip()->nTime + 60;
        SetMockedTime(nNow);
        masternodeManager.Clear();
        for (const CMasternodeBroadcast& mnb : AddBenchMasternodes(*chain, ENTRIES, nNow, 1)) {
            LOCK(masternodeManager.cs);
            masternodeManager.mapSeenBroadcasts.emplace(mnb.GetHash(), mnb);
            masternodeManager.mapSeenPings.emplace(mnb.lastPing.GetHash(), mnb.lastPing);
            vVin.push_back(mnb.vin);
        }
        // Every entry checked once; later checks within 5 s are throttled,
        // as in a node that counts and ranks often.
        masternodeManager.Check();
    }
};

CListFixture& Fixture()
{
    static CListFixture fixture;
    return fixture;
}

void BenchScoreDigestsAnchor(benchmark::State& state)
{
    Fixture();
    unsigned char data[64] = {};
    for (auto _ : state) {
        uint256 hash;
        for (int i = 0; i < ENTRIES; i++) {
            data[0] = static_cast<unsigned char>(i);
            hash = DoubleSha256(data, data + sizeof(data));
        }
        benchmark::DoNotOptimize(hash);
    }
}
BENCHMARK(BenchScoreDigestsAnchor)->Unit(benchmark::kMillisecond);

void BenchMasternodeRankOf(benchmark::State& state)
{
    CListFixture& f = Fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(masternodeManager.RankOf(f.vVin[ENTRIES / 2], HEIGHT, 0, true));
}
BENCHMARK(BenchMasternodeRankOf)->Unit(benchmark::kMillisecond);

void BenchMasternodeRankAll(benchmark::State& state)
{
    Fixture();
    for (auto _ : state) benchmark::DoNotOptimize(masternodeManager.RankAll(HEIGHT, 0));
}
BENCHMARK(BenchMasternodeRankAll)->Unit(benchmark::kMillisecond);

void BenchMasternodeTopScoring(benchmark::State& state)
{
    Fixture();
    for (auto _ : state) benchmark::DoNotOptimize(masternodeManager.GetTopScoringMasternode(1, HEIGHT, 0));
}
BENCHMARK(BenchMasternodeTopScoring)->Unit(benchmark::kMillisecond);

// Argument 0: every entry checked less than 5 s ago (the check returns at
// once); 1: every entry due, so each runs its collateral test spend, as the
// minute's clean-up finds them.
void BenchMasternodeCheckAndRemove(benchmark::State& state)
{
    Fixture();
    for (auto _ : state) {
        if (state.range(0)) {
            state.PauseTiming();
            LOCK(masternodeManager.cs);
            for (CMasternode& mn : masternodeManager.vMasternodeEntries) mn.nLastChecked = 0;
            state.ResumeTiming();
        }
        masternodeManager.CheckAndRemove(false);
    }
    if (masternodeManager.size() != ENTRIES) state.SkipWithError("entries were removed");
}
BENCHMARK(BenchMasternodeCheckAndRemove)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BenchMasternodeCacheWrite(benchmark::State& state)
{
    Fixture();
    CMasternodeCacheFile file;
    for (auto _ : state)
        if (!file.Write(masternodeManager)) state.SkipWithError("write failed");
    state.counters["file_bytes"] = static_cast<double>(boost::filesystem::file_size(file.pathCacheFile));
}
BENCHMARK(BenchMasternodeCacheWrite)->Unit(benchmark::kMillisecond);

void BenchMasternodeCacheRead(benchmark::State& state)
{
    Fixture();
    CMasternodeCacheFile file;
    file.Write(masternodeManager);
    for (auto _ : state) {
        CMasternodeMan man;
        if (file.Read(man, true) != ReadOk || man.size() != ENTRIES) state.SkipWithError("read failed");
    }
}
BENCHMARK(BenchMasternodeCacheRead)->Unit(benchmark::kMillisecond);

void BenchMasternodeCountActive(benchmark::State& state)
{
    Fixture();
    for (auto _ : state) benchmark::DoNotOptimize(masternodeManager.CountActive(-1));
}
BENCHMARK(BenchMasternodeCountActive)->Unit(benchmark::kMillisecond);

// A command as a client calls it; the answer must hold every entry.
void RunMasternodeCommand(benchmark::State& state, const char* pszMethod, size_t nExpectedSize)
{
    Fixture();
    static const bool fRegistered = (RegisterMasternodeRPCCommands(rpcCommandTable), true);
    benchmark::DoNotOptimize(fRegistered);
    for (auto _ : state) {
        const UniValue result = rpcCommandTable.Execute(pszMethod, UniValue(UniValue::VARR));
        if (result.size() != nExpectedSize) state.SkipWithError("unexpected answer");
    }
}

void BenchListMasternodesCommand(benchmark::State& state)
{
    RunMasternodeCommand(state, "listmasternodes", ENTRIES);
}
BENCHMARK(BenchListMasternodesCommand)->Unit(benchmark::kMillisecond);

void BenchGetMasternodeCountCommand(benchmark::State& state)
{
    RunMasternodeCommand(state, "getmasternodecount", 7);
}
BENCHMARK(BenchGetMasternodeCountCommand)->Unit(benchmark::kMillisecond);

} // namespace
