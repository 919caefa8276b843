// Speed of the wallet's keys on a file-backed wallet in an on-disk database
// environment: a top-up of 1,000 pool keys beside its parts (key generation
// alone, the same records written through one handle, and the open, write
// and close of a writable handle, whose close checkpoints), encryption of a
// 1,000-key wallet, one unlock at 25,000 rounds beside the bare derivation,
// the ownership test beside the template match alone, and BIP38 beside its
// scrypt.
#include "consensus/chainparams.h"
#include "crypto/scrypt.h"
#include "script/base58.h"
#include "script/standard.h"
#include "util/util.h"
#include "wallet/bip38.h"
#include "wallet/crypter.h"
#include "wallet/ismine.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <boost/filesystem/operations.hpp>

#include <memory>
#include <string>

namespace {

// A temporary data directory with the database environment open on it, for
// the whole run; each benchmark makes its own wallet files.
class CBenchWalletEnv
{
public:
    CBenchWalletEnv()
    {
        namespace fs = boost::filesystem;
        path = fs::temp_directory_path() / fs::unique_path("klq-bench-wallet-%%%%-%%%%");
        fs::create_directories(path);
        mapOptions["-datadir"] = path.string();
        SelectNetwork(CBaseChainParams::REGTEST);
        ClearDataDirectoryCache();
        fPrintToConsole = false;
        walletDbEnv.Open(GetDataDirectory(true));
        // The floor of 25,000 rounds for every encryption.
        pfnDeriveClockMilliseconds = [] { return int64_t(0); };
    }
    ~CBenchWalletEnv()
    {
        walletDbEnv.Flush(true);
        walletDbEnv.EnvShutdown();
        boost::system::error_code ec;
        boost::filesystem::remove_all(path, ec);
    }

    // A new, empty wallet file.
    std::string NewFile()
    {
        const std::string strFile = "bench" + std::to_string(nFiles++) + ".dat";
        CWalletDB(strFile, "cr+");
        return strFile;
    }

private:
    boost::filesystem::path path;
    int nFiles = 0;
};

CBenchWalletEnv& Env()
{
    static CBenchWalletEnv env;
    return env;
}

const int POOL_KEYS = 1000;

void BenchTopUpKeyPool(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        CWallet wallet(Env().NewFile());
        state.ResumeTiming();
        // A target of 999 fills the pool to 1,000.
        wallet.TopUpKeyPool(POOL_KEYS - 1);
    }
    state.SetItemsProcessed(state.iterations() * POOL_KEYS);
}
BENCHMARK(BenchTopUpKeyPool)->Unit(benchmark::kMillisecond)->Iterations(3);

// Share 1: making and checking the keys alone.
void BenchKeyGeneration(benchmark::State& state)
{
    for (auto _ : state) {
        for (int i = 0; i < POOL_KEYS; i++) {
            CKey key;
            key.GenerateNew(false);
            const CPubKey pubkey = key.GetPubKey();
            benchmark::DoNotOptimize(key.VerifyPubKey(pubkey));
        }
    }
    state.SetItemsProcessed(state.iterations() * POOL_KEYS);
}
BENCHMARK(BenchKeyGeneration)->Unit(benchmark::kMillisecond)->Iterations(3);

// Share 2: the same three records per key ("keymeta", "key", "pool")
// through one handle, closed once.
void BenchPoolRecordWrites(benchmark::State& state)
{
    std::vector<std::pair<CPubKey, CPrivKey>> vKeys;
    for (int i = 0; i < POOL_KEYS; i++) {
        CKey key;
        key.GenerateNew(false);
        vKeys.emplace_back(key.GetPubKey(), key.GetPrivKey());
    }
    for (auto _ : state) {
        state.PauseTiming();
        const std::string strFile = Env().NewFile();
        state.ResumeTiming();
        CWalletDB walletdb(strFile);
        for (int i = 0; i < POOL_KEYS; i++) {
            walletdb.WriteKey(vKeys[i].first, vKeys[i].second, CKeyMetadata(1));
            walletdb.WritePool(i + 1, CKeyPool(vKeys[i].first));
        }
    }
    state.SetItemsProcessed(state.iterations() * POOL_KEYS);
}
BENCHMARK(BenchPoolRecordWrites)->Unit(benchmark::kMillisecond)->Iterations(3);

// Share 3: a top-up opens a writable handle for every key's "key" record,
// and every close of a writable handle checkpoints the environment.
void BenchWritableHandleOpenClose(benchmark::State& state)
{
    const std::string strFile = Env().NewFile();
    for (auto _ : state) {
        for (int i = 0; i < POOL_KEYS; i++) {
            CWalletDB walletdb(strFile);
            walletdb.WriteOrderPosNext(i);
        }
    }
    state.SetItemsProcessed(state.iterations() * POOL_KEYS);
}
BENCHMARK(BenchWritableHandleOpenClose)->Unit(benchmark::kMillisecond)->Iterations(3);

void BenchEncryptWallet(benchmark::State& state)
{
    mapOptions["-keypool"] = "0";
    for (auto _ : state) {
        state.PauseTiming();
        auto wallet = std::make_unique<CWallet>(Env().NewFile());
        wallet->TopUpKeyPool(POOL_KEYS - 1);
        state.ResumeTiming();
        wallet->EncryptWallet(SecureString("bench passphrase"));
        state.PauseTiming();
        wallet.reset();
        state.ResumeTiming();
    }
    mapOptions.erase("-keypool");
}
BENCHMARK(BenchEncryptWallet)->Unit(benchmark::kMillisecond)->Iterations(2);

struct CEncryptedWallet
{
    std::unique_ptr<CWallet> wallet;
    CEncryptedWallet()
    {
        mapOptions["-keypool"] = "1";
        wallet = std::make_unique<CWallet>(Env().NewFile());
        wallet->TopUpKeyPool();
        wallet->EncryptWallet(SecureString("bench passphrase"));
        mapOptions.erase("-keypool");
    }
};

void BenchUnlock25000(benchmark::State& state)
{
    static CEncryptedWallet encrypted;
    CWallet& wallet = *encrypted.wallet;
    for (auto _ : state) {
        if (!wallet.Unlock(SecureString("bench passphrase")))
            state.SkipWithError("unlock failed");
        state.PauseTiming();
        wallet.Lock();
        state.ResumeTiming();
    }
}
BENCHMARK(BenchUnlock25000)->Unit(benchmark::kMillisecond);

// The derivation alone at the same count, as the reference.
void BenchBytesToKey25000(benchmark::State& state)
{
    const std::string strPass = "bench passphrase";
    const unsigned char salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    unsigned char key[32], iv[32];
    for (auto _ : state) {
        benchmark::DoNotOptimize(EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha512(), salt,
                                                reinterpret_cast<const unsigned char*>(strPass.data()),
                                                strPass.size(), 25000, key, iv));
    }
}
BENCHMARK(BenchBytesToKey25000)->Unit(benchmark::kMillisecond);

struct COwnershipFixture
{
    CWallet wallet;
    CScript p2pkh, p2sh, stranger;
    COwnershipFixture()
    {
        LOCK(wallet.cs_wallet);
        std::vector<CPubKey> vKeys;
        for (int i = 0; i < 3; i++) {
            CKey key;
            key.GenerateNew(true);
            wallet.AddKey(key);
            vKeys.push_back(key.GetPubKey());
        }
        p2pkh = ScriptForDestination(vKeys[0].GetID());
        const CScript redeem = BuildMultisigScript(2, vKeys);
        wallet.AddCScript(redeem);
        p2sh = ScriptForDestination(CScriptID(redeem));
    }
};

const COwnershipFixture& Ownership()
{
    static const COwnershipFixture fixture;
    return fixture;
}

void BenchIsMinePayToKeyHash(benchmark::State& state)
{
    const COwnershipFixture& f = Ownership();
    for (auto _ : state)
        benchmark::DoNotOptimize(IsMine(f.wallet, f.p2pkh));
}
BENCHMARK(BenchIsMinePayToKeyHash);

void BenchIsMineScriptHash2of3(benchmark::State& state)
{
    const COwnershipFixture& f = Ownership();
    for (auto _ : state)
        benchmark::DoNotOptimize(IsMine(f.wallet, f.p2sh));
}
BENCHMARK(BenchIsMineScriptHash2of3);

// The template match alone, as the reference.
void BenchSolverPayToKeyHash(benchmark::State& state)
{
    const COwnershipFixture& f = Ownership();
    for (auto _ : state) {
        OutputScriptType type;
        ScriptSolutions vSolutions;
        benchmark::DoNotOptimize(Solver(f.p2pkh, type, vSolutions));
    }
}
BENCHMARK(BenchSolverPayToKeyHash);

struct CBip38Fixture
{
    CKeyingMaterial vchSecret;
    std::string strAddress, strEncrypted;
    CBip38Fixture()
    {
        Env();
        CKey key;
        key.GenerateNew(true);
        vchSecret.assign(key.begin(), key.end());
        strAddress = CGorvaneAddress(key.GetPubKey().GetID()).ToString();
        strEncrypted = Bip38Encrypt(strAddress, SecureString("bench"), vchSecret, true);
    }
};

const CBip38Fixture& Bip38()
{
    static const CBip38Fixture fixture;
    return fixture;
}

void BenchBip38Encrypt(benchmark::State& state)
{
    const CBip38Fixture& f = Bip38();
    for (auto _ : state)
        benchmark::DoNotOptimize(Bip38Encrypt(f.strAddress, SecureString("bench"), f.vchSecret, true));
}
BENCHMARK(BenchBip38Encrypt)->Unit(benchmark::kMillisecond);

void BenchBip38Decrypt(benchmark::State& state)
{
    const CBip38Fixture& f = Bip38();
    for (auto _ : state) {
        CKeyingMaterial vchOut;
        bool fCompressed;
        if (!Bip38Decrypt(SecureString("bench"), f.strEncrypted, vchOut, fCompressed))
            state.SkipWithError("decrypt failed");
    }
}
BENCHMARK(BenchBip38Decrypt)->Unit(benchmark::kMillisecond);

// The scrypt of one BIP38 operation alone, as the reference.
void BenchScrypt16384x8x8(benchmark::State& state)
{
    const unsigned char salt[4] = {1, 2, 3, 4};
    unsigned char out[64];
    for (auto _ : state)
        ScryptDerive(reinterpret_cast<const unsigned char*>("bench"), 5, salt, 4, out, 16384, 8, 8, 64);
}
BENCHMARK(BenchScrypt16384x8x8)->Unit(benchmark::kMillisecond);

} // namespace
