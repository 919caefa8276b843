// Speed of the block path before connection: received regression-test
// blocks (mined, 100 pay-to-key-hash spends each) checked, stored in the
// block files and entered into the block index, then the index entries
// written as a flush writes them; reported as blocks per second.
#include "chain/blockaccept.h"
#include "chain/chaintip.h"
#include "test/util/chain_setup.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

const int ACCEPT_BLOCKS = 120;
const int ACCEPT_TXS_PER_BLOCK = 100;

// Mined and connected once by a node of its own, then read back.
const std::vector<CBlock>& GetAcceptChain()
{
    static std::unique_ptr<std::vector<CBlock>> pvBlocks;
    if (pvBlocks) return *pvBlocks;
    pvBlocks = std::make_unique<std::vector<CBlock>>();
    TestChainNode node;
    fCheckBlockIndex = false;
    node.Start();
    std::vector<TestCoin> vCoins = node.FundCoins(ACCEPT_TXS_PER_BLOCK);
    for (int i = 0; i < ACCEPT_BLOCKS; i++) {
        std::vector<CTransaction> vtx;
        for (TestCoin& coin : vCoins) {
            vtx.push_back(node.Spend(coin));
            coin = TestChainNode::CoinsOf(vtx.back())[0];
        }
        node.Extend(1, vtx);
    }
    for (int nHeight = 1; nHeight <= node.Height(); nHeight++) {
        CBlock block;
        if (!ReadBlockFromDisk(block, node.Tip()->GetAncestorAt(nHeight)))
            throw std::runtime_error("a bench block is unreadable");
        pvBlocks->push_back(block);
    }
    node.Stop(true);
    return *pvBlocks;
}

void AcceptBlocks(benchmark::State& state)
{
    const std::vector<CBlock>& vBlocks = GetAcceptChain();
    for (auto _ : state) {
        state.PauseTiming();
        TestChainNode node;
        fCheckBlockIndex = false;
        node.Start();
        std::vector<CBlock> vReceived = vBlocks;
        state.ResumeTiming();

        {
            LOCK(cs_main);
            for (CBlock& block : vReceived) {
                CValidationState stateAccept;
                CBlockIndex* pindex = nullptr;
                if (!AcceptBlock(block, stateAccept, &pindex, nullptr, false)) {
                    state.SkipWithError("a bench block was refused");
                    break;
                }
            }
            FlushChainStateNow();
        }

        state.PauseTiming();
        state.counters["blocks/s"] =
            benchmark::Counter(static_cast<double>(vBlocks.size()), benchmark::Counter::kIsIterationInvariantRate);
        node.Stop(false);
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(AcceptBlocks)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
