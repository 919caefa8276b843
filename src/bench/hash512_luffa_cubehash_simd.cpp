// Speed of the Luffa-512, CubeHash-512 and SIMD-512 stages of the block
// hash: the 64-byte input the chain passes, and 1 KiB.
#include "bench/hash512_bench.h"
#include "crypto/cubehash512.h"
#include "crypto/luffa512.h"
#include "crypto/simd512.h"
#include "crypto/simd512_impl.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// One compression of a 128-byte block through a given path.
template <void (*Compress)(uint32_t*, const unsigned char*, bool), bool NEEDS_AVX2 = false>
void Simd512CompressPath(benchmark::State& state)
{
#if defined(__x86_64__)
    if (NEEDS_AVX2 && !simd512::Avx2Usable()) {
        state.SkipWithError("no AVX2 on this processor");
        return;
    }
#endif
    uint32_t st[32] = {};
    const std::vector<unsigned char> block(128, 0x5c);
    for (auto _ : state) {
        Compress(st, block.data(), false);
        benchmark::DoNotOptimize(st);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 128);
}

} // namespace

BENCHMARK_TEMPLATE(BenchHash512Stage, Luffa512Context, Luffa512Init, Luffa512Update, Luffa512Close)->Name("Luffa512")->Arg(64)->Arg(1024);
BENCHMARK_TEMPLATE(BenchHash512Stage, CubeHash512Context, CubeHash512Init, CubeHash512Update, CubeHash512Close)->Name("CubeHash512")->Arg(64)->Arg(1024);
BENCHMARK_TEMPLATE(BenchHash512Stage, Simd512Context, Simd512Init, Simd512Update, Simd512Close)->Name("Simd512")->Arg(64)->Arg(1024);
BENCHMARK_TEMPLATE(Simd512CompressPath, simd512::CompressPortable)->Name("Simd512CompressPortable");
#if defined(__x86_64__)
BENCHMARK_TEMPLATE(Simd512CompressPath, simd512::CompressSse2)->Name("Simd512CompressSse2");
BENCHMARK_TEMPLATE(Simd512CompressPath, simd512::CompressAvx2, true)->Name("Simd512CompressAvx2");
#endif
