// Speed of the masternode message signer: SignMessage and VerifyMessage of a
// 100-byte text beside libsecp256k1 alone signing the same message hash with
// a recoverable signature and recovering the key from it.
#include "chain/main.h"
#include "masternode/signer.h"
#include "script/key.h"
#include "script/pubkey.h"

#include <benchmark/benchmark.h>
#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include <string>
#include <vector>

namespace {

struct CSignerFixture
{
    CKey key;
    CPubKey pubkey;
    std::string strMessage;
    uint256 hash;
    std::vector<unsigned char> vchSig;
    unsigned char secret[32];

    CSignerFixture() : strMessage(100, 'm')
    {
        for (int i = 0; i < 32; i++)
            secret[i] = static_cast<unsigned char>(i + 7);
        key.SetSecret(secret, true);
        pubkey = key.GetPubKey();
        hash = SignedMessageHash(strMessage);
        std::string strError;
        masternodeSigner.SignMessage(strMessage, strError, vchSig, key);
    }
};

const CSignerFixture& Fixture()
{
    static const CSignerFixture fixture;
    return fixture;
}

void BenchSignerSignMessage(benchmark::State& state)
{
    const CSignerFixture& f = Fixture();
    std::vector<unsigned char> vchSig;
    std::string strError;
    for (auto _ : state) {
        if (!masternodeSigner.SignMessage(f.strMessage, strError, vchSig, f.key))
            state.SkipWithError("signing failed");
    }
}
BENCHMARK(BenchSignerSignMessage);

// The library alone: sign the precomputed hash and serialize compactly.
void BenchSignerLibrarySign(benchmark::State& state)
{
    const CSignerFixture& f = Fixture();
    secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    unsigned char vchOut[64];
    for (auto _ : state) {
        secp256k1_ecdsa_recoverable_signature sig;
        int nRecId = 0;
        if (!secp256k1_ecdsa_sign_recoverable(ctx, &sig, f.hash.begin(), f.secret, nullptr, nullptr) ||
            !secp256k1_ecdsa_recoverable_signature_serialize_compact(ctx, vchOut, &nRecId, &sig))
            state.SkipWithError("signing failed");
        benchmark::DoNotOptimize(vchOut);
    }
    secp256k1_context_destroy(ctx);
}
BENCHMARK(BenchSignerLibrarySign);

void BenchSignerVerifyMessage(benchmark::State& state)
{
    const CSignerFixture& f = Fixture();
    std::string strError;
    for (auto _ : state) {
        if (!masternodeSigner.VerifyMessage(f.pubkey, f.vchSig, f.strMessage, strError))
            state.SkipWithError("verification failed");
    }
}
BENCHMARK(BenchSignerVerifyMessage);

// The library alone: parse the compact signature, recover and serialize the
// key (what the comparison of key ids needs), on the precomputed hash.
void BenchSignerLibraryRecover(benchmark::State& state)
{
    const CSignerFixture& f = Fixture();
    secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    const int nRecId = (f.vchSig[0] - 27) & 3;
    for (auto _ : state) {
        secp256k1_ecdsa_recoverable_signature sig;
        secp256k1_pubkey pubkey;
        unsigned char vchKey[33];
        size_t nLen = sizeof(vchKey);
        if (!secp256k1_ecdsa_recoverable_signature_parse_compact(ctx, &sig, &f.vchSig[1], nRecId) ||
            !secp256k1_ecdsa_recover(ctx, &pubkey, &sig, f.hash.begin()) ||
            !secp256k1_ec_pubkey_serialize(ctx, vchKey, &nLen, &pubkey, SECP256K1_EC_COMPRESSED))
            state.SkipWithError("recovery failed");
        benchmark::DoNotOptimize(vchKey);
    }
    secp256k1_context_destroy(ctx);
}
BENCHMARK(BenchSignerLibraryRecover);

} // namespace
