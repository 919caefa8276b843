// Speed of block-hash stages four to six (Skein-512, JH-512, Keccak-512) on
// the chain's 64-byte input and on 1 KiB.
#include "bench/hash512_bench.h"
#include "crypto/jh512.h"
#include "crypto/keccak512.h"
#include "crypto/skein512.h"

BENCHMARK_TEMPLATE(BenchHash512Stage, Skein512Context, Skein512Init, Skein512Update, Skein512Close)
    ->Name("Skein512")
    ->Arg(64)
    ->Arg(1024);
BENCHMARK_TEMPLATE(BenchHash512Stage, Jh512Context, Jh512Init, Jh512Update, Jh512Close)
    ->Name("Jh512")
    ->Arg(64)
    ->Arg(1024);
BENCHMARK_TEMPLATE(BenchHash512Stage, Keccak512Context, Keccak512Init, Keccak512Update, Keccak512Close)
    ->Name("Keccak512")
    ->Arg(64)
    ->Arg(1024);
