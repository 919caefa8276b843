// Speed of key operations: signature verification through CPubKey::Verify
// beside the same verification made directly with libsecp256k1 (parse the
// key, parse the DER signature, verify), signing, compact signing and
// public-key recovery.
#include "script/key.h"
#include "script/pubkey.h"
#include "util/hash.h"

#include <benchmark/benchmark.h>
#include <secp256k1.h>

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
