// Shared benchmark body for the 512-bit hash stages: one Init/Update/Close
// per message of state.range(0) bytes, each message depending on the digest
// before it.
#ifndef KLQ_BENCH_HASH512_BENCH_H
#define KLQ_BENCH_HASH512_BENCH_H

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

template <typename Ctx, void (*Init)(Ctx*), void (*Update)(Ctx*, const unsigned char*, size_t),
          void (*Close)(Ctx*, unsigned char*)>
void BenchHash512Stage(benchmark::State& state)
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
        msg[0] ^= out[0];
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(len));
}

#endif // KLQ_BENCH_HASH512_BENCH_H
