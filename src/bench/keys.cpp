// Speed of key operations: signature verification through CPubKey::Verify
// beside the same verification made directly with libsecp256k1 (parse the
// key, parse the DER signature, verify) and beside the library's verify of a
// key and signature it parsed once, on the same signatures; signing, compact
// signing and public-key recovery.
#include "script/key.h"
#include "script/pubkey.h"
#include "util/hash.h"

#include <benchmark/benchmark.h>
#include <secp256k1.h>

#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct CSignedFixture
{
    CKey key;
    CPubKey pubkey;
    uint256 hash;
    std::vector<unsigned char> vchSig;
    std::vector<unsigned char> vchCompact;

    CSignedFixture()
    {
        unsigned char secret[32];
        for (int i = 0; i < 32; i++)
            secret[i] = static_cast<unsigned char>(i + 1);
        key.SetSecret(secret, true);
        pubkey = key.GetPubKey();
        const std::string str = "benchmark message";
        hash = DoubleSha256(str.begin(), str.end());
        key.Sign(hash, vchSig);
        key.SignCompact(hash, vchCompact);
    }
};

const CSignedFixture& Fixture()
{
    static const CSignedFixture fixture;
    return fixture;
}

void BenchVerifyPubKey(benchmark::State& state)
{
    const CSignedFixture& f = Fixture();
    for (auto _ : state) {
        if (!f.pubkey.Verify(f.hash, f.vchSig))
            state.SkipWithError("verification failed");
    }
}
BENCHMARK(BenchVerifyPubKey);

// The library alone on the same inputs, as the reference rate.
void BenchVerifyLibrary(benchmark::State& state)
{
    const CSignedFixture& f = Fixture();
    secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    for (auto _ : state) {
        secp256k1_pubkey pubkey;
        secp256k1_ecdsa_signature sig;
        const bool fOk = secp256k1_ec_pubkey_parse(ctx, &pubkey, f.pubkey.begin(), f.pubkey.size()) &&
                         secp256k1_ecdsa_signature_parse_der(ctx, &sig, f.vchSig.data(), f.vchSig.size()) &&
                         secp256k1_ecdsa_verify(ctx, &sig, f.hash.begin(), &pubkey);
        if (!fOk)
            state.SkipWithError("verification failed");
    }
    secp256k1_context_destroy(ctx);
}
BENCHMARK(BenchVerifyLibrary);

// The library's verify alone, key and signature parsed beforehand: the rate
// CPubKey::Verify is measured against.
void BenchVerifyLibraryParsed(benchmark::State& state)
{
    const CSignedFixture& f = Fixture();
    secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    secp256k1_pubkey pubkey;
    secp256k1_ecdsa_signature sig;
    if (!secp256k1_ec_pubkey_parse(ctx, &pubkey, f.pubkey.begin(), f.pubkey.size()) ||
        !secp256k1_ecdsa_signature_parse_der(ctx, &sig, f.vchSig.data(), f.vchSig.size()))
        state.SkipWithError("parse failed");
    for (auto _ : state) {
        if (!secp256k1_ecdsa_verify(ctx, &sig, f.hash.begin(), &pubkey))
            state.SkipWithError("verification failed");
    }
    secp256k1_context_destroy(ctx);
}
BENCHMARK(BenchVerifyLibraryParsed);

// Signed hashes of many keys, parsed by the library beforehand.
struct CManyKeysFixture
{
    struct Item {
        CPubKey pubkey;
        std::vector<unsigned char> vchSig;
        secp256k1_pubkey point;
        secp256k1_ecdsa_signature sig;
    };
    uint256 hash;
    std::vector<Item> vItems;

    CManyKeysFixture(const secp256k1_context* ctx, size_t nKeys)
    {
        const std::string str = "benchmark message";
        hash = DoubleSha256(str.begin(), str.end());
        for (size_t i = 0; i < nKeys; i++) {
            CKey key;
            key.GenerateNew(true);
            Item item;
            item.pubkey = key.GetPubKey();
            key.Sign(hash, item.vchSig);
            if (!secp256k1_ec_pubkey_parse(ctx, &item.point, item.pubkey.begin(), item.pubkey.size()) ||
                !secp256k1_ecdsa_signature_parse_der(ctx, &item.sig, item.vchSig.data(), item.vchSig.size()))
                throw std::runtime_error("a bench signature does not parse");
            vItems.push_back(item);
        }
    }
};

// Built once per size: the benchmark runs repeatedly to fix its iterations.
const CManyKeysFixture& ManyKeysFixture(const secp256k1_context* ctx, size_t nKeys)
{
    static std::map<size_t, std::unique_ptr<CManyKeysFixture>> mapFixtures;
    std::unique_ptr<CManyKeysFixture>& pfixture = mapFixtures[nKeys];
    if (!pfixture) pfixture = std::make_unique<CManyKeysFixture>(ctx, nKeys);
    return *pfixture;
}

// The calling thread's processor time: a call preempted on a loaded machine
// is not charged for the wait.
std::chrono::nanoseconds ThreadTime()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// CPubKey::Verify and the library's verify of the pre-parsed key and
// signature, in turns on the same signatures, each timed on its own in
// thread time: "ratio" is the library's time over CPubKey::Verify's, the
// share of the library's speed that CPubKey::Verify reaches. With one key the
// key was verified before (its parse is reused); with 16,384 keys in turn
// nearly every key is parsed anew.
void BenchVerifyPubKeyBesideLibrary(benchmark::State& state)
{
    secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    const CManyKeysFixture& f = ManyKeysFixture(ctx, static_cast<size_t>(state.range(0)));
    std::chrono::nanoseconds durPubKey{0}, durLibrary{0}, durParsing{0};
    size_t i = 0;
    for (auto _ : state) {
        const CManyKeysFixture::Item& item = f.vItems[i];
        if (++i == f.vItems.size()) i = 0;
        // The item's memory is fetched before any call is timed: the first
        // call would otherwise pay the misses for all three.
        unsigned char chTouched = item.pubkey[0] ^ item.vchSig.back();
        for (size_t n = 0; n < sizeof(item.point.data); n += 16)
            chTouched ^= item.point.data[n] ^ item.sig.data[n];
        benchmark::DoNotOptimize(chTouched);
        const auto t0 = ThreadTime();
        const bool fPubKey = item.pubkey.Verify(f.hash, item.vchSig);
        const auto t1 = ThreadTime();
        const bool fLibrary = secp256k1_ecdsa_verify(ctx, &item.sig, f.hash.begin(), &item.point) == 1;
        const auto t2 = ThreadTime();
        secp256k1_pubkey point;
        secp256k1_ecdsa_signature sig;
        const bool fParsing = secp256k1_ec_pubkey_parse(ctx, &point, item.pubkey.begin(), item.pubkey.size()) &&
                              secp256k1_ecdsa_signature_parse_der(ctx, &sig, item.vchSig.data(), item.vchSig.size()) &&
                              secp256k1_ecdsa_verify(ctx, &sig, f.hash.begin(), &point);
        const auto t3 = ThreadTime();
        durPubKey += t1 - t0;
        durLibrary += t2 - t1;
        durParsing += t3 - t2;
        if (!fPubKey || !fLibrary || !fParsing)
            state.SkipWithError("verification failed");
    }
    secp256k1_context_destroy(ctx);
    const auto share = [&durLibrary](std::chrono::nanoseconds dur) {
        return dur.count() > 0 ? static_cast<double>(durLibrary.count()) / static_cast<double>(dur.count()) : 0.0;
    };
    state.counters["ratio"] = share(durPubKey);
    // The same share for the library when it parses key and signature too:
    // the most that a verification without reuse could reach.
    state.counters["ratio_parsing"] = share(durParsing);
}
BENCHMARK(BenchVerifyPubKeyBesideLibrary)->Arg(1)->Arg(16384);

void BenchSign(benchmark::State& state)
{
    const CSignedFixture& f = Fixture();
    std::vector<unsigned char> vchSig;
    uint256 hash = f.hash;
    for (auto _ : state) {
        f.key.Sign(hash, vchSig);
        hash = DoubleSha256(vchSig.begin(), vchSig.end());
    }
}
BENCHMARK(BenchSign);

void BenchSignCompact(benchmark::State& state)
{
    const CSignedFixture& f = Fixture();
    std::vector<unsigned char> vchSig;
    uint256 hash = f.hash;
    for (auto _ : state) {
        f.key.SignCompact(hash, vchSig);
        hash = DoubleSha256(vchSig.begin(), vchSig.end());
    }
}
BENCHMARK(BenchSignCompact);

void BenchRecoverCompact(benchmark::State& state)
{
    const CSignedFixture& f = Fixture();
    for (auto _ : state) {
        CPubKey recovered;
        if (!recovered.RecoverFromCompactSig(f.hash, f.vchCompact))
            state.SkipWithError("recovery failed");
        benchmark::DoNotOptimize(recovered);
    }
}
BENCHMARK(BenchRecoverCompact);

} // namespace
