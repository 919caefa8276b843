// Speed of the standard hashes, each beside OpenSSL's EVP digest over the same
// input: SHA-256 on 64 bytes, 1 KiB and 1 MiB, the double SHA-256 of 64-byte
// merkle nodes, SHA-512, SHA-1 and RIPEMD-160.
#include "crypto/ripemd160.h"
#include "crypto/sha1.h"
#include "crypto/sha256.h"
#include "crypto/sha512.h"
#include "util/hash.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

namespace {

constexpr int64_t KIB = 1024;
constexpr int64_t MIB = 1024 * 1024;

std::vector<unsigned char> Input(size_t n)
{
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i * 7 + 1);
    return v;
}

template <typename Hasher>
void BenchOurs(benchmark::State& state)
{
    const auto in = Input(state.range(0));
    unsigned char out[Hasher::OUTPUT_SIZE];
    for (auto _ : state) {
        Hasher().Write(in.data(), in.size()).Finalize(out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// OpenSSL at its best: the digest fetched once and one context reused.
void BenchEvp(benchmark::State& state, const char* name)
{
    const auto in = Input(state.range(0));
    EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
    if (!md) {
        state.SkipWithError("digest not available in OpenSSL");
        return;
    }
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char out[EVP_MAX_MD_SIZE];
    for (auto _ : state) {
        EVP_DigestInit_ex2(ctx, md, nullptr);
        EVP_DigestUpdate(ctx, in.data(), in.size());
        EVP_DigestFinal_ex(ctx, out, nullptr);
        benchmark::DoNotOptimize(out);
    }
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void Sha256Ours(benchmark::State& state) { BenchOurs<CSha256Hasher>(state); }
void Sha256OpenSsl(benchmark::State& state) { BenchEvp(state, "SHA256"); }
void Sha512Ours(benchmark::State& state) { BenchOurs<CSha512Hasher>(state); }
void Sha512OpenSsl(benchmark::State& state) { BenchEvp(state, "SHA512"); }
void Sha1Ours(benchmark::State& state) { BenchOurs<CSha1Hasher>(state); }
void Sha1OpenSsl(benchmark::State& state) { BenchEvp(state, "SHA1"); }
void Ripemd160Ours(benchmark::State& state) { BenchOurs<CRipemd160Hasher>(state); }
void Ripemd160OpenSsl(benchmark::State& state) { BenchEvp(state, "RIPEMD160"); }

BENCHMARK(Sha256Ours)->Arg(64)->Arg(KIB)->Arg(MIB);
BENCHMARK(Sha256OpenSsl)->Arg(64)->Arg(KIB)->Arg(MIB);
BENCHMARK(Sha512Ours)->Arg(KIB)->Arg(MIB);
BENCHMARK(Sha512OpenSsl)->Arg(KIB)->Arg(MIB);
BENCHMARK(Sha1Ours)->Arg(KIB);
BENCHMARK(Sha1OpenSsl)->Arg(KIB);
BENCHMARK(Ripemd160Ours)->Arg(KIB)->Arg(MIB);
BENCHMARK(Ripemd160OpenSsl)->Arg(KIB)->Arg(MIB);

// Double SHA-256 of 64-byte merkle nodes; the arguments are the number of
// nodes hashed per iteration and the transforms allowed (Sha256Feature bits,
// 0 for the portable code); items are nodes.
void DoubleSha256Node64Ours(benchmark::State& state)
{
    const size_t n = state.range(0);
    state.SetLabel(Sha256SelectImplementation(static_cast<unsigned>(state.range(1))));
    const auto in = Input(64 * n);
    std::vector<unsigned char> out(32 * n);
    for (auto _ : state) {
        DoubleSha256Batch64(out.data(), in.data(), n);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
    Sha256SelectImplementation(SHA256_FEATURE_ALL);
}

// Through the incremental hasher, as callers without a batch do it.
void DoubleSha256Node64OursHasher(benchmark::State& state)
{
    const auto in = Input(64);
    unsigned char tmp[32], out[32];
    for (auto _ : state) {
        CSha256Hasher h;
        h.Write(in.data(), 64).Finalize(tmp);
        h.Reset().Write(tmp, 32).Finalize(out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}

// Two 32-byte child hashes through DoubleSha256, as the merkle code calls it.
void DoubleSha256Node64TwoRanges(benchmark::State& state)
{
    const auto in = Input(64);
    for (auto _ : state) {
        uint256 h = DoubleSha256(in.begin(), in.begin() + 32, in.begin() + 32, in.end());
        benchmark::DoNotOptimize(h);
    }
    state.SetItemsProcessed(state.iterations());
}

// Two OpenSSL one-shot calls per node.
void DoubleSha256Node64OpenSslOneShot(benchmark::State& state)
{
    const auto in = Input(64);
    unsigned char tmp[32], out[32];
    for (auto _ : state) {
        EVP_Digest(in.data(), 64, tmp, nullptr, EVP_sha256(), nullptr);
        EVP_Digest(tmp, 32, out, nullptr, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}

// Two OpenSSL digests per node over one reused context.
void DoubleSha256Node64OpenSslContext(benchmark::State& state)
{
    const auto in = Input(64);
    EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char tmp[32], out[32];
    for (auto _ : state) {
        EVP_DigestInit_ex2(ctx, md, nullptr);
        EVP_DigestUpdate(ctx, in.data(), 64);
        EVP_DigestFinal_ex(ctx, tmp, nullptr);
        EVP_DigestInit_ex2(ctx, md, nullptr);
        EVP_DigestUpdate(ctx, tmp, 32);
        EVP_DigestFinal_ex(ctx, out, nullptr);
        benchmark::DoNotOptimize(out);
    }
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(DoubleSha256Node64Ours)
    ->Args({1, SHA256_FEATURE_ALL})
    ->Args({64, SHA256_FEATURE_ALL})
    ->Args({64, SHA256_FEATURE_AVX2})
    ->Args({64, 0});
BENCHMARK(DoubleSha256Node64OursHasher);
BENCHMARK(DoubleSha256Node64TwoRanges);
BENCHMARK(DoubleSha256Node64OpenSslOneShot);
BENCHMARK(DoubleSha256Node64OpenSslContext);

} // namespace
