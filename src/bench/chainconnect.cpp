// Speed of connecting a chain: 1,000 regression-test blocks, all but the
// first few with 100 pay-to-key-hash transactions (proof of work up to the
// last proof-of-work height, then proof of stake), connected one by one as
// chain activation does it, with the undo files and databases on disk.
// Scripts are checked by the connecting thread alone, or by it and the
// script-check workers; reported as blocks and inputs per second.
#include "chain/blockaccept.h"
#include "chain/chainactivation.h"
#include "chain/inputcheck.h"
#include "test/util/chain_setup.h"

#include <benchmark/benchmark.h>
#include <boost/thread/thread.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

const int BENCH_BLOCKS = 1000;
const int BENCH_TXS_PER_BLOCK = 100;
// Coinstakes rotate over this many coins, so each is mature again when reused.
const int STAKE_COINS = 20;

struct BenchChain {
    std::vector<CBlock> vBlocks; // heights 1..BENCH_BLOCKS
    uint64_t nInputs = 0;
};

CBlock BenchBlock(const uint256& hashPrev, uint32_t nTime, int nHeight, const CScript& scriptPayee, bool fStake,
                  const std::vector<CTransaction>& vtx)
{
    CBlock block;
    block.hashPrevBlock = hashPrev;
    block.nTime = nTime;
    block.nBits = Params().ProofOfWorkLimit().GetCompact();
    CMutableTransaction coinbase;
    coinbase.vin.resize(1);
    coinbase.vin[0].scriptSig = CScript() << static_cast<int64_t>(nHeight) << OP_0;
    if (fStake) {
        coinbase.vout.resize(1);
        coinbase.vout[0].SetEmpty();
    } else {
        // The first block mints the whole supply of this network; later
        // rewards are zero.
        coinbase.vout.emplace_back(nHeight == 1 ? Params().MaxMoneyOut() : 0, scriptPayee);
    }
    block.vtx.push_back(CTransaction(coinbase));
    block.vtx.insert(block.vtx.end(), vtx.begin(), vtx.end());
    block.hashMerkleRoot = block.ComputeMerkleTree();
    return block;
}

// Built once: 16 blocks mature the first coinbase, block 17 splits it into
// the spent and the staked coins, and every later block spends the previous
// block's outputs.
BenchChain& GetBenchChain(TestChainNode& node)
{
    static std::unique_ptr<BenchChain> pchain;
    if (pchain) return *pchain;
    pchain = std::make_unique<BenchChain>();
    const int nLastPow = Params().LastProofOfWorkHeight();
    uint256 hashPrev = Params().HashGenesisBlock();
    uint32_t nTime = Params().GenesisBlock().nTime;
    std::vector<TestCoin> vSpend;
    std::vector<TestCoin> vStake;
    for (int nHeight = 1; nHeight <= BENCH_BLOCKS; nHeight++) {
        nTime += 60;
        std::vector<CTransaction> vtx;
        const bool fStake = nHeight > nLastPow;
        if (fStake) {
            TestCoin& coin = vStake[nHeight % STAKE_COINS];
            CMutableTransaction coinstake;
            coinstake.vin.emplace_back(coin.outpoint);
            coinstake.vout.resize(2);
            coinstake.vout[0].SetEmpty();
            coinstake.vout[1] = CTxOut(coin.txout.nValue, node.scriptPayee);
            SignSignature(node.keystore, coin.txout.scriptPubKey, coinstake, 0);
            vtx.push_back(CTransaction(coinstake));
            coin = TestCoin{COutPoint(vtx.back().GetHash(), 1), vtx.back().vout[1]};
        }
        if (nHeight == 17) {
            const CBlock& block1 = pchain->vBlocks[0];
            const CTransaction txSplit =
                node.Spend(TestChainNode::CoinsOf(block1.vtx[0])[0], BENCH_TXS_PER_BLOCK + STAKE_COINS);
            std::vector<TestCoin> vCoins = TestChainNode::CoinsOf(txSplit);
            vStake.assign(vCoins.begin() + BENCH_TXS_PER_BLOCK, vCoins.end());
            vCoins.resize(BENCH_TXS_PER_BLOCK);
            vSpend = vCoins;
            vtx.push_back(txSplit);
        } else if (nHeight > 17) {
            for (TestCoin& coin : vSpend) {
                vtx.push_back(node.Spend(coin));
                coin = TestChainNode::CoinsOf(vtx.back())[0];
            }
        }
        CBlock block = BenchBlock(hashPrev, nTime, nHeight, node.scriptPayee, fStake, vtx);
        for (const CTransaction& tx : block.vtx)
            if (!tx.IsCoinBase()) pchain->nInputs += tx.vin.size();
        hashPrev = block.GetHash();
        pchain->vBlocks.push_back(std::move(block));
    }
    return *pchain;
}

// Processor time of every thread of the process.
double ProcessCpuSeconds()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& tv) { return tv.tv_sec + tv.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void ConnectChain(benchmark::State& state)
{
    const int nThreads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        TestChainNode node;
        fCheckBlockIndex = false;
        node.Start();
        BenchChain& chain = GetBenchChain(node);
        // Entries with their data recorded, as block acceptance leaves them;
        // the blocks stay in memory.
        std::vector<CBlockIndex*> vpindex;
        {
            LOCK(cs_main);
            CValidationState stateAccept;
            unsigned int nPos = 100;
            for (const CBlock& block : chain.vBlocks) {
                CBlockIndex* pindex = AddToBlockIndex(block);
                ReceivedBlockTransactions(block, stateAccept, pindex, CBlockFilePos(0, nPos += 1000));
                vpindex.push_back(pindex);
            }
        }
        nScriptCheckThreadCount = nThreads;
        boost::thread_group threads;
        for (int i = 1; i < nThreads; i++)
            threads.create_thread(ScriptCheckWorker);
        const double dCpuStart = ProcessCpuSeconds();
        const auto timeStart = std::chrono::steady_clock::now();
        state.ResumeTiming();

        for (size_t i = 0; i < vpindex.size(); i++) {
            LOCK(cs_main);
            CValidationState stateConnect;
            // The stored block itself: connecting a checked block only reads
            // it, and a copy per block would be timed as connection work.
            if (!ConnectTip(stateConnect, vpindex[i], &chain.vBlocks[i], true)) {
                state.SkipWithError("a bench block failed to connect");
                break;
            }
        }

        state.PauseTiming();
        const std::chrono::duration<double> dWall = std::chrono::steady_clock::now() - timeStart;
        // The cores the process had on average: on a shared machine the
        // workers get fewer than their number.
        if (dWall.count() > 0) state.counters["cores"] = (ProcessCpuSeconds() - dCpuStart) / dWall.count();
        threads.interrupt_all();
        threads.join_all();
        nScriptCheckThreadCount = 0;
        state.counters["blocks/s"] = benchmark::Counter(static_cast<double>(chain.vBlocks.size()),
                                                        benchmark::Counter::kIsRate);
        state.counters["inputs/s"] = benchmark::Counter(static_cast<double>(chain.nInputs), benchmark::Counter::kIsRate);
        node.Stop(false);
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(ConnectChain)
    ->Arg(1)
    ->Arg(8)
    ->Arg(std::max(2u, std::min(16u, boost::thread::hardware_concurrency())))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
