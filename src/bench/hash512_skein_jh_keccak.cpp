// Speed of block-hash stages four to six (Skein-512, JH-512, Keccak-512): one
// Init/Update/Close per message, for the chain's 64-byte input and for 1 KiB.
#include "crypto/jh512.h"
#include "crypto/keccak512.h"
#include "crypto/skein512.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

template <typename Ctx, void (*Init)(Ctx*), void (*Update)(Ctx*, const unsigned char*, size_t),
          void (*Close)(Ctx*, unsigned char*)>
void HashStage(benchmark::State& state)
{
    const size_t len = static_cast<size_t>(state.range(0));
    std::vector<unsigned char> msg(len);
    for (size_t i = 0; i < len; ++i)
        msg[i] = static_cast<unsigned char>(i * 29 + 5);
    unsigned char out[64];
    Ctx ctx;
    for (auto _ : state) {
        Init(&ctx);
        Update(&ctx, msg.data(), len);
        Close(&ctx, out);
        msg[0] ^= out[0]; // each hash depends on the one before
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(len));
}

} // namespace

BENCHMARK_TEMPLATE(HashStage, Skein512Context, Skein512Init, Skein512Update, Skein512Close)->Arg(64)->Arg(1024);
BENCHMARK_TEMPLATE(HashStage, Jh512Context, Jh512Init, Jh512Update, Jh512Close)->Arg(64)->Arg(1024);
BENCHMARK_TEMPLATE(HashStage, Keccak512Context, Keccak512Init, Keccak512Update, Keccak512Close)->Arg(64)->Arg(1024);
