// Speed of peer message processing on a node with a 24-block chain: a ping
// through the checks, dispatch and pong; a "getblocks" answered with the
// inventory of the chain; and a "getdata" for a block answered from the
// block files. The peer sits on a socket pair whose other end is drained.
#include "bench/bench_peer.h"
#include "chain/main.h"
#include "test/util/chain_setup.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const int BENCH_CHAIN_BLOCKS = 24;

struct BenchPeerNode {
    TestChainNode node;
    std::unique_ptr<BenchPeer> peer;

    BenchPeerNode()
    {
        node.Start();
        node.Extend(BENCH_CHAIN_BLOCKS);
        peer = std::make_unique<BenchPeer>();
    }

    void Handle(const std::vector<char>& vFrame) { peer->Handle(vFrame); }
};

BenchPeerNode& GetBenchNode()
{
    static std::unique_ptr<BenchPeerNode> pnode(new BenchPeerNode());
    return *pnode;
}

void DispatchPing(benchmark::State& state)
{
    BenchPeerNode& bench = GetBenchNode();
    const std::vector<char> vFrame = Frame("ping", uint64_t(42));
    for (auto _ : state)
        bench.Handle(vFrame);
    state.SetItemsProcessed(state.iterations());
}

void AnswerGetBlocks(benchmark::State& state)
{
    BenchPeerNode& bench = GetBenchNode();
    const std::vector<char> vFrame = Frame("getblocks", CBlockLocator(), uint256());
    for (auto _ : state)
        bench.Handle(vFrame);
    state.SetItemsProcessed(state.iterations() * BENCH_CHAIN_BLOCKS);
}

void AnswerGetDataBlock(benchmark::State& state)
{
    BenchPeerNode& bench = GetBenchNode();
    uint256 hash;
    {
        LOCK(cs_main);
        hash = chainActive[BENCH_CHAIN_BLOCKS / 2]->GetBlockHash();
    }
    const std::vector<char> vFrame = Frame("getdata", std::vector<CInv>{CInv(INV_BLOCK, hash)});
    for (auto _ : state)
        bench.Handle(vFrame);
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(DispatchPing);
BENCHMARK(AnswerGetBlocks);
BENCHMARK(AnswerGetDataBlock);
