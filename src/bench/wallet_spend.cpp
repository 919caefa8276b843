// Speed of spending: coin selection among 10,000 candidate outputs beside
// the subset search alone on the same small coins (its share), a whole
// CreateTransaction over a wallet of 10,000 spendable outputs, signing
// P2PKH inputs through the wallet beside the key class alone on the same
// hashes (signing only, and signing with the verification that signing an
// input makes), and one stake search over 1,000 stakable outputs.
#include "bench/bench_wallet.h"
#include "chain/validationinterface.h"
#include "test/util/chain_setup.h"
#include "util/utiltime.h"
#include "script/interpreter.h"
#include "script/sign.h"
#include "util/random.h"
#include "wallet/coincontrol.h"
#include "wallet/crypter.h"
#include "wallet/wallet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

const int BENCH_CANDIDATES = 10000;
const int BENCH_SIGN_INPUTS = 100;

// 0.01 to 100 coins, so that a target of 50 coins has thousands of smaller
// coins and a few larger ones.
CAmount CandidateValue(int i)
{
    return static_cast<CAmount>(i + 1) * COIN / 100;
}

const CAmount SELECTION_TARGET = 50 * COIN + 12345;

std::vector<COutput> Candidates(const CWallet& wallet)
{
    std::vector<COutput> vCoins;
    wallet.ListSpendableOutputs(vCoins, true, nullptr);
    return vCoins;
}

void WalletSelectCoins10k(benchmark::State& state)
{
    BenchLinkedWallet linked(BENCH_CANDIDATES, CandidateValue);
    LOCK2(cs_main, linked.wallet.cs_wallet);
    const std::vector<COutput> vCoins = Candidates(linked.wallet);
    if (vCoins.size() != static_cast<size_t>(BENCH_CANDIDATES)) state.SkipWithError("not every candidate listed");
    for (auto _ : state) {
        CoinSet setCoins;
        CAmount nValue = 0;
        if (!linked.wallet.SelectCoinsMinConf(SELECTION_TARGET, 1, 6, vCoins, setCoins, nValue))
            state.SkipWithError("selection failed");
        benchmark::DoNotOptimize(nValue);
    }
}
BENCHMARK(WalletSelectCoins10k)->Unit(benchmark::kMillisecond);

// The part of the selection above spent in the subset search: the same
// small coins, largest first, searched for the same target.
void WalletSubsetSearch10k(benchmark::State& state)
{
    std::vector<std::pair<CAmount, CSelectedCoin>> vValue;
    CAmount nTotal = 0;
    for (int i = 0; i < BENCH_CANDIDATES; i++) {
        const CAmount n = CandidateValue(i);
        if (n >= SELECTION_TARGET + 1000000) continue;
        vValue.emplace_back(n, CSelectedCoin(nullptr, static_cast<unsigned int>(i)));
        nTotal += n;
    }
    std::sort(vValue.begin(), vValue.end(),
              [](const std::pair<CAmount, CSelectedCoin>& a, const std::pair<CAmount, CSelectedCoin>& b) {
                  return a.first > b.first;
              });
    for (auto _ : state) {
        std::vector<char> vfBest;
        CAmount nBest;
        SearchBestSubset(vValue, nTotal, SELECTION_TARGET, vfBest, nBest);
        benchmark::DoNotOptimize(nBest);
    }
}
BENCHMARK(WalletSubsetSearch10k)->Unit(benchmark::kMillisecond);

void WalletCreateTransaction10k(benchmark::State& state)
{
    BenchLinkedWallet linked(BENCH_CANDIDATES, CandidateValue);
    // Change to a fixed destination: the wallet has no file for pool keys.
    CCoinControl coinControl;
    coinControl.destCustomChange = WalletKey().GetPubKey().GetID();
    const CScript scriptPayee = PayToKeyHashScript(FixedKey(9).GetPubKey());
    for (auto _ : state) {
        CWalletTx wtx;
        CReserveKey reservekey(&linked.wallet);
        CAmount nFee;
        std::string strReason;
        if (!linked.wallet.CreateTransaction(scriptPayee, SELECTION_TARGET, wtx, reservekey, nFee, strReason,
                                             &coinControl))
            state.SkipWithError(strReason.c_str());
    }
}
BENCHMARK(WalletCreateTransaction10k)->Unit(benchmark::kMillisecond);

// A wallet without a file whose keys can be moved under a master key.
class CBenchEncryptableWallet : public CWallet
{
public:
    bool EncryptUnder(const CKeyingMaterial& vMasterKey)
    {
        LOCK(cs_wallet);
        return EncryptAllKeys(vMasterKey) && Lock() && CCryptoKeyStore::Unlock(vMasterKey);
    }
};

// A transaction spending BENCH_SIGN_INPUTS outputs of the wallet, plain or
// encrypted and unlocked, and the outputs.
struct SignFixture {
    CBenchEncryptableWallet wallet;
    std::vector<CTransaction> vFrom;
    CMutableTransaction mtx;

    explicit SignFixture(bool fEncrypted = false)
    {
        LOCK(wallet.cs_wallet);
        wallet.CCryptoKeyStore::AddKeyWithPubKey(WalletKey(), WalletKey().GetPubKey());
        if (fEncrypted && !wallet.EncryptUnder(CKeyingMaterial(32, 0x5a)))
            throw std::runtime_error("the bench wallet cannot be encrypted");
        for (int i = 0; i < BENCH_SIGN_INPUTS; i++) {
            vFrom.push_back(BenchPayment(i, COIN));
            mtx.vin.emplace_back(vFrom.back().GetHash(), 0);
        }
        mtx.vout.emplace_back(BENCH_SIGN_INPUTS * COIN, PayToKeyHashScript(FixedKey(9).GetPubKey()));
    }
};

// One pass over the inputs through the wallet as key store.
bool WalletSignPass(SignFixture& f)
{
    for (unsigned int i = 0; i < f.mtx.vin.size(); i++)
        if (!SignSignature(f.wallet, f.vFrom[i], f.mtx, i)) return false;
    return true;
}

// One pass of the key class alone over the same signature hashes; with
// fVerify each signature is verified with the public key as well, which is
// what signing an input does before it keeps the unlocking script.
bool KeySignPass(const SignFixture& f, const CPubKey& pubkey, bool fVerify)
{
    const CKey& key = WalletKey();
    const CTransaction tx(f.mtx);
    for (unsigned int i = 0; i < tx.vin.size(); i++) {
        const uint256 hash = ComputeSigHash(f.vFrom[i].vout[0].scriptPubKey, tx, i, HASHTYPE_ALL);
        std::vector<unsigned char> vchSig;
        if (!key.Sign(hash, vchSig)) return false;
        if (fVerify && !pubkey.Verify(hash, vchSig)) return false;
        benchmark::DoNotOptimize(vchSig);
    }
    return true;
}

void SetInputRate(benchmark::State& state)
{
    state.counters["inputs/s"] =
        benchmark::Counter(BENCH_SIGN_INPUTS, benchmark::Counter::kIsIterationInvariantRate);
}

// Plain, and encrypted (each key's secret is decrypted as it is fetched).
void WalletSignInputs(benchmark::State& state, bool fEncrypted)
{
    SignFixture f(fEncrypted);
    for (auto _ : state)
        if (!WalletSignPass(f)) state.SkipWithError("signing failed");
    SetInputRate(state);
}
BENCHMARK_CAPTURE(WalletSignInputs, plain, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WalletSignInputs, encrypted, true)->Unit(benchmark::kMillisecond);

// The anchors: the same signature hashes signed with the key alone, and
// signed and verified.
void KeyInputs(benchmark::State& state, bool fVerify)
{
    SignFixture f;
    const CPubKey pubkey = WalletKey().GetPubKey();
    for (auto _ : state)
        if (!KeySignPass(f, pubkey, fVerify)) state.SkipWithError("signing failed");
    SetInputRate(state);
}
BENCHMARK_CAPTURE(KeyInputs, sign, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(KeyInputs, sign_verify, true)->Unit(benchmark::kMillisecond);

// The three passes in turns, each timed on its own, so that a loaded
// machine slows all alike: "vs sign+verify" is the key class's signing and
// verifying time over the wallet's (the like-for-like ratio), "vs sign" the
// key class's signing alone over the wallet's.
void WalletSignBesideKey(benchmark::State& state)
{
    SignFixture f;
    const CPubKey pubkey = WalletKey().GetPubKey();
    std::chrono::duration<double> dWallet{0}, dKeySign{0}, dKeyVerify{0};
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        const bool fWallet = WalletSignPass(f);
        auto t1 = std::chrono::steady_clock::now();
        const bool fSign = KeySignPass(f, pubkey, false);
        auto t2 = std::chrono::steady_clock::now();
        const bool fVerify = KeySignPass(f, pubkey, true);
        auto t3 = std::chrono::steady_clock::now();
        if (!fWallet || !fSign || !fVerify) state.SkipWithError("signing failed");
        dWallet += t1 - t0;
        dKeySign += t2 - t1;
        dKeyVerify += t3 - t2;
    }
    state.counters["vs sign+verify"] = dKeyVerify.count() / dWallet.count();
    state.counters["vs sign"] = dKeySign.count() / dWallet.count();
}
BENCHMARK(WalletSignBesideKey)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

const int BENCH_STAKE_OUTPUTS = 1000;

// A regression-test chain whose block 1 coinbase was split into
// BENCH_STAKE_OUTPUTS outputs of the wallet 25 blocks below the tip, old
// enough to stake, with the clock two hours past the tip.
class BenchStakeChain
{
public:
    BenchStakeChain()
    {
        node.Start();
        {
            LOCK(wallet.cs_wallet);
            wallet.CCryptoKeyStore::AddKeyWithPubKey(WalletKey(), WalletKey().GetPubKey());
        }
        AttachValidationListener(&wallet);
        Extend(16);
        CBlock block1;
        ReadBlockFromDisk(block1, node.Tip()->GetAncestorAt(1));
        Extend(1, {node.Spend(TestChainNode::CoinsOf(block1.vtx[0])[0], BENCH_STAKE_OUTPUTS)});
        Extend(25);
        SetMockedTime(node.Tip()->nTime + 7200);
    }
    ~BenchStakeChain()
    {
        DetachAllValidationListeners();
        SetMockedTime(0);
    }

    void Extend(int n, const std::vector<CTransaction>& vtx = {})
    {
        for (int i = 0; i < n; i++) {
            SetMockedTime(node.Tip()->nTime + TestChainNode::nBlockSpacing);
            node.Extend(1, i == 0 ? vtx : std::vector<CTransaction>());
        }
    }

    TestChainNode node;
    CWallet wallet;
};

// One attempt that finds no kernel among the 1,000 candidates: every
// candidate's 45 time stamps are hashed. The candidate cache is rebuilt
// each time, as after a found stake.
void WalletCreateCoinStakeSearch1000(benchmark::State& state)
{
    BenchStakeChain chain;
    {
        std::set<COutPoint> setCoins;
        chain.wallet.CollectStakeCandidates(setCoins, chain.wallet.GetBalance());
        if (setCoins.size() != static_cast<size_t>(BENCH_STAKE_OUTPUTS)) state.SkipWithError("not every output stakes");
    }
    const unsigned int nImpossibleBits = 0x01010000; // a target of 1
    for (auto _ : state) {
        chain.wallet.nStakeCandidatesTime = 0;
        CMutableTransaction txNew;
        unsigned int nTime = 0;
        if (chain.wallet.CreateCoinStake(chain.wallet, nImpossibleBits, 0, txNew, nTime))
            state.SkipWithError("a kernel met a target of 1");
    }
}
BENCHMARK(WalletCreateCoinStakeSearch1000)->Unit(benchmark::kMillisecond);

} // namespace
