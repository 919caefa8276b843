// Speed of the first three block-hash stages: one Init/Update/Close per
// message, for the chain's 64-byte input and for 1 KiB.
#include "crypto/blake512.h"
#include "crypto/bmw512.h"
#include "crypto/groestl512.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

template <typename Ctx, void (*Init)(Ctx*), void (*Update)(Ctx*, const unsigned char*, size_t),
          void (*Close)(Ctx*, unsigned char*)>
void HashMessage(benchmark::State& state)
{
    const size_t len = static_cast<size_t>(state.range(0));
    std::vector<unsigned char> msg(len);
    for (size_t i = 0; i < len; ++i) msg[i] = static_cast<unsigned char>(i * 37 + 11);
    unsigned char out[64];
    Ctx ctx;
    for (auto _ : state) {
        Init(&ctx);
        Update(&ctx, msg.data(), len);
        Close(&ctx, out);
        // Feed the digest back so that iterations depend on each other.
        msg[0] ^= out[0];
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(len));
}

} // namespace

BENCHMARK_TEMPLATE(HashMessage, Blake512Context, Blake512Init, Blake512Update, Blake512Close)->Arg(64)->Arg(1024);
BENCHMARK_TEMPLATE(HashMessage, Bmw512Context, Bmw512Init, Bmw512Update, Bmw512Close)->Arg(64)->Arg(1024);
BENCHMARK_TEMPLATE(HashMessage, Groestl512Context, Groestl512Init, Groestl512Update, Groestl512Close)
    ->Arg(64)
    ->Arg(1024);
