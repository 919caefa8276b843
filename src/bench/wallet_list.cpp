// Speed of the history and account listings on a wallet of 10,000
// transactions linked to a 100-block chain and 1,000 accounting entries in
// its file: listtransactions "*" for the 10 newest and for 10,000 entries,
// listaccounts, and listsinceblock from the first block; the ordered item
// list that each listing builds is the anchor of the short one.
#include "bench/bench_wallet.h"
#include "wallet/db.h"
#include "wallet/rpcwallet.h"
#include "wallet/walletdb.h"

#include <benchmark/benchmark.h>

#include <list>
#include <memory>
#include <string>

namespace {

const int BENCH_TXS = 10000;
const int BENCH_ENTRIES = 1000;
const int BENCH_ACCOUNTS = 10;

// The wallet as the node's: payment i at order position i + i / 10, so an
// accounting entry (of one of ten accounts, written through one handle) sits
// after every tenth payment.
class BenchHistoryWallet
{
public:
    BenchHistoryWallet() : chain(100)
    {
        walletDbEnv.Open(GetDataDirectory(true));
        {
            CWalletDB db("wallet.dat", "cr+");
            for (int j = 0; j < BENCH_ENTRIES; j++) {
                CAccountingEntry entry;
                entry.strAccount = "account" + std::to_string(j % BENCH_ACCOUNTS);
                entry.strOtherAccount = "account" + std::to_string((j + 1) % BENCH_ACCOUNTS);
                entry.nAmount = (j % 2 ? 1 : -1) * COIN;
                entry.nTime = 1600000000 + j;
                entry.nOrderPos = 11 * j + 10;
                db.WriteAccountingEntry(entry);
            }
        }
        pwallet.reset(new CWallet("wallet.dat"));
        LOCK(pwallet->cs_wallet);
        pwallet->CCryptoKeyStore::AddKeyWithPubKey(WalletKey(), WalletKey().GetPubKey());
        for (int i = 0; i < BENCH_TXS; i++) {
            CWalletTx wtx(pwallet.get(), BenchPayment(i, 1000 + i));
            wtx.hashBlock = chainActive[i % 100]->GetBlockHash();
            wtx.nIndex = 1;
            wtx.fMerkleVerified = true;
            wtx.nTimeReceived = 1600000000 + i;
            wtx.nOrderPos = i + i / 10;
            pwallet->AddToWallet(wtx, true);
        }
        pwalletMain = pwallet.get();
    }
    ~BenchHistoryWallet()
    {
        pwalletMain = nullptr;
        pwallet.reset();
        walletDbEnv.Flush(true);
        walletDbEnv.mapFileUseCount.clear();
        walletDbEnv.mapOpenDb.clear();
        LOCK(cs_main);
        chainActive.SetTip(nullptr);
        ClearBlockIndex();
    }

    // Runs the command as the server does, under cs_main and cs_wallet.
    UniValue Call(UniValue (*command)(const UniValue&, bool), const std::string& strParams)
    {
        UniValue params;
        params.read(strParams);
        LOCK2(cs_main, pwallet->cs_wallet);
        return command(params, false);
    }

    BenchDataDirectory dataDir;
    TestPoolChain chain;
    std::unique_ptr<CWallet> pwallet;
};

void ListTransactions(benchmark::State& state, const std::string& strParams, size_t nExpected)
{
    BenchHistoryWallet history;
    for (auto _ : state)
        if (history.Call(listtransactions, strParams).size() != nExpected) state.SkipWithError("wrong size");
}

void WalletListTransactions10(benchmark::State& state)
{
    ListTransactions(state, "[\"*\", 10]", 10);
}
BENCHMARK(WalletListTransactions10)->Unit(benchmark::kMillisecond);

void WalletListTransactions10000(benchmark::State& state)
{
    ListTransactions(state, "[\"*\", 10000]", 10000);
}
BENCHMARK(WalletListTransactions10000)->Unit(benchmark::kMillisecond);

// The anchor of the short listing: the ordered item list alone, which every
// call builds whole (all transactions and the entries read from the file).
void WalletListOrderedItems(benchmark::State& state)
{
    BenchHistoryWallet history;
    for (auto _ : state) {
        std::list<CAccountingEntry> acentries;
        LOCK2(cs_main, history.pwallet->cs_wallet);
        if (history.pwallet->ListOrderedItems(acentries, "*").size() != BENCH_TXS + BENCH_ENTRIES)
            state.SkipWithError("wrong size");
    }
}
BENCHMARK(WalletListOrderedItems)->Unit(benchmark::kMillisecond);

void WalletListAccounts(benchmark::State& state)
{
    BenchHistoryWallet history;
    for (auto _ : state)
        if (history.Call(listaccounts, "[]").size() != BENCH_ACCOUNTS + 1) state.SkipWithError("wrong accounts");
}
BENCHMARK(WalletListAccounts)->Unit(benchmark::kMillisecond);

void WalletListSinceFirstBlock(benchmark::State& state)
{
    BenchHistoryWallet history;
    const std::string strParams = "[\"" + chainActive[1]->GetBlockHash().GetHex() + "\"]";
    for (auto _ : state)
        // The payments of blocks 0 and 1 are not later than block 1.
        if (find_value(history.Call(listsinceblock, strParams), "transactions").size() != BENCH_TXS * 98 / 100)
            state.SkipWithError("wrong size");
}
BENCHMARK(WalletListSinceFirstBlock)->Unit(benchmark::kMillisecond);

} // namespace
