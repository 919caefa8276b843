// Speed of synchronising a fresh node from a peer over the staked
// regression-test chain that make_staked_chain leaves under the build tree
// (200 proof-of-work blocks, then proof of stake): every block arrives as a
// "block" message in chain order, as a peer serving the chain sends them.
// Reported as blocks per second, with the time the proof-of-stake checks of
// those blocks take, each run on the state the node's own check meets, and
// its share of the synchronisation time.
#include "bench/bench_peer.h"
#include "bench/staked_chain.h"
#include "chain/kernel.h"
#include "test/util/chain_setup.h"
#include "util/utiltime.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>
#include <vector>

namespace {

double SecondsSince(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Synchronises a fresh node from the frames of the blocks; the time it
// took, or a negative time with strError. With pdStakeChecks, the stake
// check of each proof-of-stake block is also run just before the block
// arrives, on the state the node's own check of it meets, and its time is
// added there (and left out of the result).
double SyncFreshNode(const std::vector<CBlock>& vBlocks, const std::vector<std::vector<char>>& vFrames,
                     double* pdStakeChecks, std::string& strError)
{
    TestChainNode node;
    // The index walk after every block is a debugging aid of this network,
    // off elsewhere; it grows with the chain.
    fCheckBlockIndex = false;
    node.Start();
    SetMockedTime(vBlocks.back().nTime + 60);
    BenchPeer peer;
    double dStake = 0;
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < vBlocks.size() && strError.empty(); i++) {
        if (pdStakeChecks != nullptr && vBlocks[i].IsProofOfStake()) {
            LOCK(cs_main);
            const auto startCheck = std::chrono::steady_clock::now();
            uint256 hashProofOfStake;
            if (!CheckProofOfStake(vBlocks[i], hashProofOfStake)) strError = "a stake check failed";
            dStake += SecondsSince(startCheck);
        }
        peer.Handle(vFrames[i]);
    }
    const double dSync = SecondsSince(start) - dStake;
    if (strError.empty() && node.Height() != static_cast<int>(vBlocks.size()))
        strError = "synchronised to height " + std::to_string(node.Height());
    if (pdStakeChecks != nullptr) *pdStakeChecks = dStake;
    SetMockedTime(0);
    node.Stop(false);
    return strError.empty() ? dSync : -1;
}

void SyncStakedChain(benchmark::State& state)
{
    std::vector<CBlock> vBlocks;
    try {
        SelectNetwork(CBaseChainParams::REGTEST);
        vBlocks = ReadStakedChainDump(std::string(KLQ_STAKED_CHAIN_DIR) + "/" + STAKED_CHAIN_DUMP);
    } catch (const std::exception& e) {
        state.SkipWithError((std::string(e.what()) + "; make it with: ninja staked_chain_fixture").c_str());
        return;
    }
    const auto nStaked = std::count_if(vBlocks.begin(), vBlocks.end(), [](const CBlock& b) { return b.IsProofOfStake(); });
    if (vBlocks.size() != static_cast<size_t>(STAKED_CHAIN_BLOCKS) ||
        nStaked != STAKED_CHAIN_BLOCKS - Params().LastProofOfWorkHeight()) {
        state.SkipWithError("the fixture is not the staked chain; remake it with: ninja staked_chain_fixture");
        return;
    }
    std::vector<std::vector<char>> vFrames;
    for (const CBlock& block : vBlocks)
        vFrames.push_back(Frame("block", block));

    // A plain sync is timed; a second one on another fresh node times the
    // stake checks, so that running them does not warm the first one's
    // caches.
    for (auto _ : state) {
        std::string strError;
        const double dSync = SyncFreshNode(vBlocks, vFrames, nullptr, strError);
        double dStake = 0;
        if (strError.empty()) SyncFreshNode(vBlocks, vFrames, &dStake, strError);
        if (!strError.empty()) {
            state.SkipWithError(strError.c_str());
            break;
        }
        state.SetIterationTime(dSync);
        state.counters["blocks/s"] = vBlocks.size() / dSync;
        state.counters["stake share"] = dStake / dSync;
        state.counters["stake ms"] = dStake * 1000;
    }
}

} // namespace

BENCHMARK(SyncStakedChain)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
