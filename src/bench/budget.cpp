// Speed of the budget store with 500 proposals of 100 votes each (from 100
// listed masternodes): GetBudget, and writing and reading "budget.dat"
// (its size as a counter), beside an anchor: serializing the same store
// into memory.
#include "bench/bench_datadir.h"
#include "bench/bench_masternodes.h"
#include "chain/main.h"
#include "masternode/masternode-budget.h"
#include "util/utiltime.h"

#include <benchmark/benchmark.h>
#include <boost/filesystem/operations.hpp>

#include <memory>
#include <vector>

namespace {

const int PROPOSALS = 500;
const int VOTERS = 100;

struct CBudgetFixture {
    BenchDataDirectory datadir;
    std::unique_ptr<TestPoolChain> chain;

    CBudgetFixture()
    {
        // The next superblock is 576, beyond the last proof-of-work height.
        chain = std::make_unique<TestPoolChain>(450);
        masternodeSigner.SetCollateralAddress(Params().MixingPoolDummyAddress());
        const int64_t nNow = chainActive.Tip()->nTime + 60;
        SetMockedTime(nNow);
        const CScript script = PayToKeyHashScript(FixedKey(9).GetPubKey());
        std::vector<CTxIn> vVoters;
        for (const CMasternodeBroadcast& mnb : AddBenchMasternodes(*chain, VOTERS, nNow, 2))
            vVoters.push_back(mnb.vin);
        budgetManager.Clear();
        LOCK(budgetManager.cs);
        for (int p = 0; p < PROPOSALS; p++) {
            CBudgetProposal proposal("proposal-" + std::to_string(p), "https://example.org/p", 576, 1000, script,
                                     (10 + p) * COIN, uint256(p + 1));
            proposal.nTime = nNow - 1000;
            for (int v = 0; v < VOTERS; v++) {
                CBudgetVote vote(vVoters[v], proposal.GetHash(), (v + p) % 3 == 0 ? VOTE_NO : VOTE_YES);
                vote.vchSignature.assign(65, 0x1f);
                proposal.mapVoterVotes[vote.vin.prevout.GetHash()] = vote;
            }
            budgetManager.mapProposals[proposal.GetHash()] = proposal;
            budgetManager.mapSeenProposals[proposal.GetHash()] = CBudgetProposalBroadcast(proposal);
        }
    }
};

CBudgetFixture& Fixture()
{
    static CBudgetFixture fixture;
    return fixture;
}

void BenchBudgetStoreSerializeAnchor(benchmark::State& state)
{
    Fixture();
    for (auto _ : state) {
        CDataStream ss(CACHE_FILE_SER_TYPE, CACHE_FILE_SER_VERSION);
        ss << budgetManager;
        benchmark::DoNotOptimize(ss.size());
    }
}
BENCHMARK(BenchBudgetStoreSerializeAnchor)->Unit(benchmark::kMillisecond);

void BenchGetBudget(benchmark::State& state)
{
    Fixture();
    size_t nFunded = 0;
    for (auto _ : state) {
        LOCK2(cs_main, budgetManager.cs);
        nFunded = budgetManager.GetBudget().size();
    }
    state.counters["funded"] = static_cast<double>(nFunded);
}
BENCHMARK(BenchGetBudget)->Unit(benchmark::kMillisecond);

void BenchBudgetCacheWrite(benchmark::State& state)
{
    Fixture();
    CBudgetCacheFile file;
    for (auto _ : state)
        if (!file.Write(budgetManager)) state.SkipWithError("write failed");
    state.counters["file_bytes"] = static_cast<double>(boost::filesystem::file_size(file.pathCacheFile));
}
BENCHMARK(BenchBudgetCacheWrite)->Unit(benchmark::kMillisecond);

void BenchBudgetCacheRead(benchmark::State& state)
{
    Fixture();
    CBudgetCacheFile file;
    file.Write(budgetManager);
    for (auto _ : state) {
        CBudgetManager manager;
        if (file.Read(manager, true) != ReadOk) state.SkipWithError("read failed");
    }
}
BENCHMARK(BenchBudgetCacheRead)->Unit(benchmark::kMillisecond);

} // namespace
