// Speed of the wallet file: 10,000 "tx" records written through short-lived
// handles and through one handle, a cursor scan that decodes them, with the
// same decoding from memory alone beside it as the anchor, and the rewrite
// of the whole file.
#include "bench/bench_datadir.h"
#include "consensus/transaction.h"
#include "wallet/db.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

const int BENCH_RECORDS = 10000;

// A received payment of the usual size: one input, two outputs, a comment.
CWalletTx BenchTx(int i)
{
    const std::vector<unsigned char> vchSig(107, 0x51), vchPubKeyHash(25, 0x76);
    CMutableTransaction mtx;
    mtx.vin.push_back(CTxIn(uint256(static_cast<uint64_t>(i) + 1), 0, CScript(vchSig.begin(), vchSig.end())));
    for (int n = 0; n < 2; n++)
        mtx.vout.push_back(CTxOut(1000 + i, CScript(vchPubKeyHash.begin(), vchPubKeyHash.end())));
    CWalletTx wtx(nullptr, CTransaction(mtx));
    wtx.nTimeReceived = 1500000000 + i;
    wtx.nOrderPos = i;
    wtx.mapValue["comment"] = "payment";
    return wtx;
}

std::vector<CWalletTx> BenchTxs()
{
    std::vector<CWalletTx> vtx;
    for (int i = 0; i < BENCH_RECORDS; i++)
        vtx.push_back(BenchTx(i));
    return vtx;
}

// walletDbEnv on a fresh data directory for one benchmark run.
class BenchWalletFile
{
public:
    BenchWalletFile() { walletDbEnv.Open(GetDataDirectory(true)); }
    ~BenchWalletFile()
    {
        walletDbEnv.Flush(true);
        walletDbEnv.mapFileUseCount.clear();
        walletDbEnv.mapOpenDb.clear();
    }
    void Fill(const std::vector<CWalletTx>& vtx)
    {
        CWalletDB db("wallet.dat", "cr+");
        for (const CWalletTx& wtx : vtx)
            db.WriteTx(wtx.GetHash(), wtx);
    }

private:
    BenchDataDirectory dataDir;
};

void WalletDBWriteShortLivedHandles(benchmark::State& state)
{
    const std::vector<CWalletTx> vtx = BenchTxs();
    for (auto _ : state) {
        state.PauseTiming();
        auto pfile = std::make_unique<BenchWalletFile>();
        CWalletDB("wallet.dat", "cr+");
        state.ResumeTiming();
        for (const CWalletTx& wtx : vtx) {
            CWalletDB db("wallet.dat");
            if (!db.WriteTx(wtx.GetHash(), wtx)) state.SkipWithError("WriteTx failed");
        }
        state.PauseTiming();
        pfile.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * BENCH_RECORDS);
}
BENCHMARK(WalletDBWriteShortLivedHandles)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void WalletDBWriteOneHandle(benchmark::State& state)
{
    const std::vector<CWalletTx> vtx = BenchTxs();
    for (auto _ : state) {
        state.PauseTiming();
        auto pfile = std::make_unique<BenchWalletFile>();
        state.ResumeTiming();
        pfile->Fill(vtx);
        state.PauseTiming();
        pfile.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * BENCH_RECORDS);
}
BENCHMARK(WalletDBWriteOneHandle)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor of the scan: the same values decoded from memory.
void WalletTxDecodeFromMemory(benchmark::State& state)
{
    std::vector<CDataStream> vValues;
    for (const CWalletTx& wtx : BenchTxs()) {
        vValues.emplace_back(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
        vValues.back() << wtx;
    }
    for (auto _ : state) {
        for (const CDataStream& ssValue : vValues) {
            CDataStream ss(ssValue);
            CWalletTx wtx;
            ss >> wtx;
            benchmark::DoNotOptimize(wtx);
        }
    }
    state.SetItemsProcessed(state.iterations() * BENCH_RECORDS);
}
BENCHMARK(WalletTxDecodeFromMemory)->Unit(benchmark::kMillisecond);

void WalletDBCursorScan(benchmark::State& state)
{
    BenchWalletFile file;
    file.Fill(BenchTxs());
    for (auto _ : state) {
        CWalletDB db("wallet.dat", "r");
        Dbc* pcursor = db.OpenCursor();
        CDBCursorScope scope(pcursor);
        int nDecoded = 0;
        while (true) {
            CDataStream ssKey(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
            CDataStream ssValue(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
            if (db.ReadCursorRecord(pcursor, ssKey, ssValue) != 0) break;
            std::string strType;
            ssKey >> strType;
            if (strType != "tx") continue;
            CWalletTx wtx;
            ssValue >> wtx;
            nDecoded++;
        }
        if (nDecoded != BENCH_RECORDS) state.SkipWithError("records missing");
    }
    state.SetItemsProcessed(state.iterations() * BENCH_RECORDS);
}
BENCHMARK(WalletDBCursorScan)->Unit(benchmark::kMillisecond);

void WalletDBRewrite(benchmark::State& state)
{
    BenchWalletFile file;
    file.Fill(BenchTxs());
    for (auto _ : state) {
        if (!CDB::Rewrite("wallet.dat")) state.SkipWithError("Rewrite failed");
    }
    state.SetItemsProcessed(state.iterations() * BENCH_RECORDS);
}
BENCHMARK(WalletDBRewrite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
