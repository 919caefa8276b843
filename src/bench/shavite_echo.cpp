// Speed of the SHAvite-3-512 and ECHO-512 stages on 64 bytes (the size the
// block-header chain passes) and on 1 KiB.
#include "crypto/echo512.h"
#include "crypto/shavite512.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Times one hash function, given as a context type with its init, update and close functions, over
// a message of state.range(0) bytes. Taking the functions as template arguments fixes the calls at
// compile time and lets both hashes share this loop.
template <typename Ctx, void (*Init)(Ctx*), void (*Update)(Ctx*, const unsigned char*, size_t),
          void (*Close)(Ctx*, unsigned char*)>
void HashBench(benchmark::State& state)
{
    const std::vector<unsigned char> msg(static_cast<size_t>(state.range(0)), 0x5a);
    unsigned char out[64] = {};
    Ctx ctx;
    // Runs once, outside the timing: every later pass starts from the state that Close leaves in
    // ctx.
    Init(&ctx);
    for (auto _ : state) {
        Update(&ctx, msg.data(), msg.size());
        Close(&ctx, out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    state.counters["hashes/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

// Name replaces the long template expression in reports, giving Shavite512/64 and Shavite512/1024.
BENCHMARK(HashBench<Shavite512Context, Shavite512Init, Shavite512Update, Shavite512Close>)
    ->Name("Shavite512")->Arg(64)->Arg(1024);
BENCHMARK(HashBench<Echo512Context, Echo512Init, Echo512Update, Echo512Close>)->Name("Echo512")->Arg(64)->Arg(1024);
