// Speed of the wallet's start: LoadWallet of a file with 10,000 transactions
// and 1,001 pool keys, beside the bare scan that decodes the same
// transactions as the anchor; GetBalance over 10,000 transactions after
// MarkDirty and with warm caches; and a rescan of 1,000 regression-test
// blocks of which 100 hold a payment to the wallet, in blocks per second.
#include "bench/bench_datadir.h"
#include "bench/bench_wallet.h"
#include "chain/blockfiles.h"
#include "chain/main.h"
#include "consensus/validationstate.h"
#include "test/util/chain_setup.h"
#include "test/util/pool_setup.h"
#include "wallet/db.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

const int BENCH_TXS = 10000;
const int BENCH_POOL_KEYS = 1001;
const int BENCH_BLOCKS = 1000;
const int BENCH_PAYMENTS = 100;

// Payment i is worth 1000 + i units.
CAmount PaymentValue(int i)
{
    return 1000 + i;
}

CTransaction LoadPayment(int i)
{
    return BenchPayment(i, PaymentValue(i));
}

// walletDbEnv on a fresh data directory, with a wallet file of BENCH_TXS
// transactions and BENCH_POOL_KEYS pool keys with their key records.
class BenchWalletFile
{
public:
    // One handle carries all the writes and closes when the constructor returns, before a
    // benchmark opens wallet.dat through a wallet.
    BenchWalletFile()
    {
        walletDbEnv.Open(GetDataDirectory(true));
        CWalletDB db("wallet.dat", "cr+");
        for (int i = 0; i < BENCH_TXS; i++) {
            // No wallet exists yet; the entry is built only to be written, so it has no owner.
            CWalletTx wtx(nullptr, LoadPayment(i));
            wtx.nTimeReceived = 1500000000 + i;
            wtx.nOrderPos = i;
            wtx.mapValue["comment"] = "payment";
            db.WriteTx(wtx.GetHash(), wtx);
        }
        for (int i = 1; i <= BENCH_POOL_KEYS; i++) {
            CKey key;
            key.GenerateNew(true);
            db.WriteKey(key.GetPubKey(), key.GetPrivKey(), CKeyMetadata(1500000000));
            db.WritePool(i, CKeyPool(key.GetPubKey()));
        }
        // Only the public half is stored: no key record for WalletKey is written to this file.
        db.WriteDefaultKey(WalletKey().GetPubKey());
    }
    // Runs before dataDir is destroyed, so the flush still finds its directory. The maps are
    // emptied because other setups use the name wallet.dat again in a directory of their own.
    ~BenchWalletFile()
    {
        walletDbEnv.Flush(true);
        walletDbEnv.mapFileUseCount.clear();
        walletDbEnv.mapOpenDb.clear();
    }

private:
    BenchDataDirectory dataDir;
};

void WalletLoad(benchmark::State& state)
{
    BenchWalletFile file;
    for (auto _ : state) {
        // A new wallet each time, so that every load fills empty maps and the two size checks
        // count just what this load read.
        CWallet wallet("wallet.dat");
        bool fFirstRun;
        if (wallet.LoadWallet(fFirstRun) != WALLET_LOAD_OK || wallet.mapWallet.size() != BENCH_TXS ||
            wallet.setKeyPool.size() != BENCH_POOL_KEYS)
            state.SkipWithError("load failed");
    }
    // Each pool key stands for three records, its metadata, key and pool entry: 10,000 + 3 * 1,001
    // = 13,003 per load. The default key is left out of the count.
    state.counters["records/s"] =
        benchmark::Counter(BENCH_TXS + 3 * BENCH_POOL_KEYS, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(WalletLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

// The anchor: the same file's transactions decoded without checks or any
// wallet bookkeeping.
void WalletReadAllTransactions(benchmark::State& state)
{
    BenchWalletFile file;
    for (auto _ : state) {
        CWallet wallet("wallet.dat");
        std::vector<uint256> vHash;
        std::vector<CWalletTx> vWtx;
        CWalletDB db("wallet.dat");
        if (db.ReadAllTransactions(&wallet, vHash, vWtx) != WALLET_LOAD_OK || vWtx.size() != BENCH_TXS)
            state.SkipWithError("scan failed");
    }
}
BENCHMARK(WalletReadAllTransactions)->Unit(benchmark::kMillisecond)->Iterations(5);

// Repeats the formula of PaymentValue, so the two must change together or both balance benchmarks
// report a wrong balance. For 10,000 payments the sum is 10,000,000 + 49,995,000 = 59,995,000.
CAmount ExpectedBalance()
{
    CAmount n = 0;
    for (int i = 0; i < BENCH_TXS; i++) n += 1000 + i;
    return n;
}

void WalletBalanceAfterMarkDirty(benchmark::State& state)
{
    BenchLinkedWallet linked(BENCH_TXS, PaymentValue);
    const CAmount nExpected = ExpectedBalance();
    for (auto _ : state) {
        // Inside the loop, since the GetBalance of one iteration would otherwise leave warm caches
        // for the next.
        linked.wallet.MarkDirty();
        if (linked.wallet.GetBalance() != nExpected) state.SkipWithError("wrong balance");
    }
}
BENCHMARK(WalletBalanceAfterMarkDirty)->Unit(benchmark::kMillisecond);

void WalletBalanceWarm(benchmark::State& state)
{
    BenchLinkedWallet linked(BENCH_TXS, PaymentValue);
    const CAmount nExpected = ExpectedBalance();
    // Fills the caches before timing starts; without it the first iteration would include the cold
    // computation.
    linked.wallet.GetBalance();
    for (auto _ : state)
        if (linked.wallet.GetBalance() != nExpected) state.SkipWithError("wrong balance");
}
BENCHMARK(WalletBalanceWarm)->Unit(benchmark::kMillisecond);

// BENCH_BLOCKS blocks in the block files and the active chain (not
// validated: the rescan only reads them), every tenth with a payment to the
// wallet.
class BenchRescanChain
{
public:
    // Builds the chain by hand from height 0 up, each block on the one before. The globals are
    // reset first, so nothing left by an earlier benchmark mixes with it.
    BenchRescanChain()
    {
        SelectNetwork(CBaseChainParams::REGTEST);
        ResetChainEngineGlobals();
        LOCK(cs_main);
        CBlockIndex* pprev = nullptr;
        // The bound is inclusive: heights 0 to 1,000 make 1,001 blocks, the count used for the
        // rate in WalletRescan.
        for (int h = 0; h <= BENCH_BLOCKS; h++) {
            CBlock block;
            block.hashPrevBlock = pprev ? pprev->GetBlockHash() : uint256();
            block.nTime = 1600000000 + 60 * h;
            block.nBits = Params().ProofOfWorkLimit().GetCompact();
            CMutableTransaction coinbase;
            coinbase.vin.resize(1);
            // The height makes each coinbase different; the outputs are all alike, so the
            // transaction hashes would otherwise be equal.
            coinbase.vin[0].scriptSig = CScript() << static_cast<int64_t>(h) << OP_0;
            coinbase.vout.emplace_back(0, PayToKeyHashScript(FixedKey(9).GetPubKey()));
            block.vtx.push_back(CTransaction(coinbase));
            // The step is 1000 / 100 = 10, so heights 10, 20, ..., 1000 hold the 100 payments.
            // Height 0 also divides evenly and is excluded, as it would make 101.
            if (h % (BENCH_BLOCKS / BENCH_PAYMENTS) == 0 && h > 0) block.vtx.push_back(LoadPayment(h));
            // Must follow the last push_back and come before Mine, because the header that is
            // mined commits to the merkle root.
            block.hashMerkleRoot = block.ComputeMerkleTree();
            TestChainNode::Mine(block);

            CValidationState state;
            CBlockFilePos pos;
            const unsigned int nSize = static_cast<unsigned int>(block.GetSerializeSize(SERTYPE_DISK, CLIENT_VERSION_NUMBER));
            if (!FindBlockPos(state, pos, nSize + 8, h, block.nTime) || !WriteBlockToDisk(block, pos))
                throw std::runtime_error("cannot write a block");
            // Validation would normally fill the index entry; here each field the rescan may need
            // is set directly. The file position is read from pos only after the write has
            // succeeded.
            CBlockIndex* pindex = InsertBlockIndex(block.GetHash());
            pindex->pprev = pprev;
            pindex->nHeight = h;
            pindex->nTime = block.nTime;
            pindex->nBits = block.nBits;
            pindex->nFile = pos.nFile;
            pindex->nBlockPos = pos.nPos;
            pindex->nStatus |= BLOCK_HAVE_DATA;
            // Works from pprev and nHeight, so both have to be set by now, and the parent must
            // already have its own skip pointer.
            pindex->BuildSkip();
            pprev = pindex;
        }
        FlushBlockFile();
        chainActive.SetTip(pprev);
        walletDbEnv.MakeMock();
    }
    // The inner block releases cs_main before the globals are reset, the same as in the
    // constructor, where the reset comes ahead of the lock.
    ~BenchRescanChain()
    {
        walletDbEnv.Flush(true);
        walletDbEnv.EnvShutdown();
        walletDbEnv.mapFileUseCount.clear();
        walletDbEnv.mapOpenDb.clear();
        {
            LOCK(cs_main);
            chainActive.SetTip(nullptr);
        }
        ResetChainEngineGlobals();
    }

    // Constructed before the constructor's body and destroyed after the destructor's, so the
    // directory outlasts all use of the block files.
    TestDataDirectory dataDir;
};

void WalletRescan(benchmark::State& state)
{
    BenchRescanChain chain;
    int nRun = 0;
    for (auto _ : state) {
        // File creation and key setup are not timed. Each run gets its own file, so no payment
        // found by an earlier rescan is already in the wallet.
        state.PauseTiming();
        const std::string strFile = "wallet" + std::to_string(nRun++) + ".dat";
        { CWalletDB create(strFile, "cr+"); }
        CWallet wallet(strFile);
        {
            LOCK(wallet.cs_wallet);
            // The wallet needs this key before the rescan, as it is what makes the payments its
            // own.
            wallet.CCryptoKeyStore::AddKeyWithPubKey(WalletKey(), WalletKey().GetPubKey());
        }
        state.ResumeTiming();
        const CBlockIndex* pindexStart;
        {
            // cs_main is held only to read the starting block and is released before RescanChain
            // is called.
            LOCK(cs_main);
            pindexStart = chainActive.Genesis();
        }
        if (wallet.RescanChain(pindexStart) != BENCH_PAYMENTS) state.SkipWithError("rescan found the wrong count");
    }
    state.counters["blocks/s"] = benchmark::Counter(BENCH_BLOCKS + 1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(WalletRescan)->Unit(benchmark::kMillisecond);

} // namespace
