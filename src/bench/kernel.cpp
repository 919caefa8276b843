// Speed of the stake kernel check (one kernel time, and a search over 60
// times) and of generating a stake modifier from a full selection interval
// (35 candidates, 35 rounds).
#include "chain/kernel.h"
#include "chain/main.h"
#include "consensus/block.h"
#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "consensus/transaction.h"

#include <benchmark/benchmark.h>

namespace {

const uint32_t nTimeStart = 1600000000;

// An active chain of 100 entries a minute apart, each generating a
// modifier, and the block that holds the staked coin at height 1.
struct StakeChain {
    CBlock blockFrom;
    CTransaction txPrev;
    CBlockIndex* pindexTip = nullptr;
    // One more entry, a minute after the tip, that has not generated.
    CBlockIndex* pindexNext = nullptr;

    StakeChain()
    {
        SelectNetwork(CBaseChainParams::UNITTEST);
        blockFrom.nTime = nTimeStart + 60;
        blockFrom.nBits = 0x1e0ffff0;
        CBlockIndex* pprev = nullptr;
        for (uint64_t h = 0; h < 100; h++) {
            CBlockIndex* pindex = InsertBlockIndex(h == 1 ? blockFrom.GetHash() : uint256(h + 1) << 200 | uint256(h));
            pindex->pprev = pprev;
            pindex->nHeight = static_cast<int>(h);
            pindex->nTime = nTimeStart + 60 * h;
            if (h % 3 == 0) pindex->nIndexFlags |= INDEX_FLAG_PROOF_OF_STAKE;
            uint64_t nModifier = 0;
            bool fGenerated = false;
            ComputeNextStakeModifier(pprev, nModifier, fGenerated);
            pindex->nModifier = nModifier;
            if (fGenerated) pindex->nIndexFlags |= INDEX_FLAG_NEW_MODIFIER;
            pprev = pindex;
        }
        pindexTip = pprev;
        chainActive.SetTip(pindexTip);
        pindexNext = InsertBlockIndex(uint256(12345) << 128);
        pindexNext->pprev = pindexTip;
        pindexNext->nHeight = pindexTip->nHeight + 1;
        pindexNext->nTime = pindexTip->nTime + 60;
        pindexNext->nModifier = pindexTip->nModifier;
        CMutableTransaction mtx;
        mtx.vin.emplace_back(uint256(7), 0);
        mtx.vout.emplace_back(1000 * COIN, CScript() << OP_1);
        txPrev = CTransaction(mtx);
    }
};

StakeChain& Chain()
{
    static StakeChain chain;
    return chain;
}

void StakeKernelCheck(benchmark::State& state)
{
    StakeChain& chain = Chain();
    const COutPoint prevout(chain.txPrev.GetHash(), 0);
    uint256 hashProof;
    for (auto _ : state) {
        unsigned int nTimeTx = nTimeStart + 5000;
        benchmark::DoNotOptimize(CheckStakeKernelHash(0x1d00ffff, chain.blockFrom, chain.txPrev, prevout, nTimeTx, 0,
                                                      true, hashProof));
    }
}
BENCHMARK(StakeKernelCheck);

void StakeKernelSearch60(benchmark::State& state)
{
    StakeChain& chain = Chain();
    const COutPoint prevout(chain.txPrev.GetHash(), 0);
    uint256 hashProof;
    for (auto _ : state) {
        unsigned int nTimeTx = nTimeStart + 5000;
        // A target nothing meets: all 60 times are tried.
        benchmark::DoNotOptimize(CheckStakeKernelHash(0x03000001, chain.blockFrom, chain.txPrev, prevout, nTimeTx, 60,
                                                      false, hashProof));
    }
    state.SetItemsProcessed(state.iterations() * 60);
}
BENCHMARK(StakeKernelSearch60);

void StakeModifierGeneration(benchmark::State& state)
{
    StakeChain& chain = Chain();
    for (auto _ : state) {
        uint64_t nModifier = 0;
        bool fGenerated = false;
        benchmark::DoNotOptimize(ComputeNextStakeModifier(chain.pindexNext, nModifier, fGenerated));
        if (!fGenerated) state.SkipWithError("no modifier generated");
    }
}
BENCHMARK(StakeModifierGeneration);

} // namespace
