// Speed of moving keys and of combining: dumpwallet's writer and
// importwallet's reader (no rescan) for a wallet of 1,000 keys on an on-disk
// database environment, and one combining pass over 1,000 small outputs of
// one address (it builds and signs the 1,000-input transaction twice, then
// finds it over the standard size, as such a pass does).
#include "bench/bench_datadir.h"
#include "chain/chainload.h"
#include "chain/main.h"
#include "test/util/pool_setup.h"
#include "test/util/walletdb_setup.h"
#include "util/utiltime.h"
#include "wallet/db.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"
#include "wallet/walletdump.h"

#include <benchmark/benchmark.h>

#include <boost/filesystem/operations.hpp>

#include <fstream>
#include <memory>
#include <string>

namespace {

const int BENCH_KEYS = 1000;
const int BENCH_OUTPUTS = 1000;

// walletDbEnv on a fresh data directory, a one-block chain, and a wallet
// file with BENCH_KEYS keys of distinct creation times, a tenth labelled.
class BenchDumpSetup
{
public:
    // The handle opened with "cr+" creates source.dat and closes at once, so the file exists
    // before the wallet is built on it.
    BenchDumpSetup() : chain(1)
    {
        walletDbEnv.Open(GetDataDirectory(true));
        { CWalletDB create("source.dat", "cr+"); }
        source = std::make_unique<CWallet>("source.dat");
        LOCK(source->cs_wallet);
        CWalletDB walletdb("source.dat");
        // Declared after the lock and the handle, so it is destroyed first: the batch ends while
        // walletdb is still open, and walletdb closes while cs_wallet is still held.
        CKeyBatchScope batch(*source, walletdb);
        for (int i = 0; i < BENCH_KEYS; i++) {
            CKey key;
            key.GenerateNew(true);
            source->mapKeyMetadata[key.GetPubKey().GetID()] = CKeyMetadata(1500000000 + i);
            source->AddKeyWithPubKey(key, key.GetPubKey());
            // i = 0, 10, ..., 990 gives 100 labels. They go straight into the wallet's map in
            // memory; this line writes no record to source.dat.
            if (i % 10 == 0) source->mapAddressBook[key.GetPubKey().GetID()].name = "label " + std::to_string(i);
        }
        strDump = (GetDataDirectory(true) / "dump.txt").string();
    }
    // The wallet is released by hand because members are destroyed only after this body, which
    // would be after the environment it uses was reset. The tip is cleared before the block index,
    // so the active chain does not point at entries being removed.
    ~BenchDumpSetup()
    {
        source.reset();
        ResetWalletDbEnv();
        LOCK(cs_main);
        chainActive.SetTip(nullptr);
        ClearBlockIndex();
    }

    BenchDataDirectory dataDir;
    TestPoolChain chain;
    std::unique_ptr<CWallet> source;
    std::string strDump;
};

void WalletDumpWrite(benchmark::State& state)
{
    BenchDumpSetup setup;
    for (auto _ : state) {
        LOCK2(cs_main, setup.source->cs_wallet);
        if (WriteWalletDump(*setup.source, setup.strDump) != DumpResult::OK) state.SkipWithError("dump failed");
    }
    // The library multiplies the value by the iterations and divides by the elapsed time, so 5
    // iterations count as 5,000 keys.
    state.counters["keys/s"] = benchmark::Counter(BENCH_KEYS, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(WalletDumpWrite)->Unit(benchmark::kMillisecond)->Iterations(5);

void WalletDumpImport(benchmark::State& state)
{
    BenchDumpSetup setup;
    {
        // One dump serves all iterations and is written before timing starts. The block releases
        // both locks before the loop, which takes cs_main again together with each target's own
        // lock.
        LOCK2(cs_main, setup.source->cs_wallet);
        WriteWalletDump(*setup.source, setup.strDump);
    }
    int nFile = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new name for each iteration (import0.dat, import1.dat, ...) gives every import an
        // empty wallet; the check below expects all 1,000 keys to be imported.
        const std::string strFile = "import" + std::to_string(nFile++) + ".dat";
        { CWalletDB create(strFile, "cr+"); }
        CWallet target(strFile);
        std::ifstream file(setup.strDump, std::ios::binary);
        const int64_t nSize = static_cast<int64_t>(boost::filesystem::file_size(setup.strDump));
        state.ResumeTiming();
        LOCK2(cs_main, target.cs_wallet);
        if (ImportWalletDump(target, file, nSize, 2000000000).nImported != BENCH_KEYS)
            state.SkipWithError("import failed");
    }
    state.counters["keys/s"] = benchmark::Counter(BENCH_KEYS, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(WalletDumpImport)->Unit(benchmark::kMillisecond)->Iterations(3);

// A payment of nValue from a stranger to the wallet key.
CTransaction SmallPayment(const CScript& scriptTo, int i, CAmount nValue)
{
    CMutableTransaction mtx;
    // The input hash i + 1 is the only part that differs between payments of one value to one
    // script. Without it all of them would share one transaction hash and be a single wallet
    // entry.
    mtx.vin.push_back(CTxIn(uint256(static_cast<uint64_t>(i) + 1), 0, CScript() << OP_1));
    mtx.vout.push_back(CTxOut(nValue, scriptTo));
    return CTransaction(mtx);
}

void WalletAutoCombinePass(benchmark::State& state)
{
    BenchDataDirectory dataDir;
    TestPoolChain chain(10);
    ResetWalletDbEnv();
    walletDbEnv.MakeMock();
    { CWalletDB create("combine.dat", "cr+"); }
    CWallet wallet("combine.dat");
    {
        LOCK2(cs_main, wallet.cs_wallet);
        // The best header is the tip itself and the clock stands 60 seconds past it, so the chain
        // neither trails its headers nor looks old.
        pindexMostWorkHeader = chainActive.Tip();
        SetMockedTime(chainActive.Tip()->nTime + 60);
        // The qualified call goes to the key store directly and bypasses CWallet's own version of
        // the method.
        wallet.CCryptoKeyStore::AddKeyWithPubKey(chain.key, chain.key.GetPubKey());
        for (int i = 0; i < BENCH_OUTPUTS; i++) {
            CWalletTx wtx(&wallet, SmallPayment(chain.scriptKey, i, COIN / 1000));
            // The payments are not in these blocks; the hash, index and flag are set by hand to
            // tie them there. Heights 1 to 10 get 100 payments each, and together they are worth
            // one COIN.
            wtx.hashBlock = chainActive[1 + i % 10]->GetBlockHash();
            wtx.nIndex = 1;
            wtx.fMerkleVerified = true;
            wallet.AddToWallet(wtx, true);
        }
        wallet.TopUpKeyPool(2);
    }
    wallet.fAutoCombineEnabled = true;
    wallet.nAutoCombineThreshold = 1;
    // A pass ends with a transaction over the standard size, so the outputs stay unspent and the
    // next iteration does the same work.
    for (auto _ : state) wallet.AutoCombineDust();
    state.counters["outputs/s"] = benchmark::Counter(BENCH_OUTPUTS, benchmark::Counter::kIsIterationInvariantRate);
    ResetWalletDbEnv();
    // The clock and the chain are process-wide, so they are put back for the benchmarks that
    // follow. Both block pointers are cleared before the index they point into.
    SetMockedTime(0);
    LOCK(cs_main);
    pindexMostWorkHeader = nullptr;
    chainActive.SetTip(nullptr);
    ClearBlockIndex();
}
BENCHMARK(WalletAutoCombinePass)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
