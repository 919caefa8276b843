// Random numbers: OpenSSL's generator, which either delivers or ends the
// process, with time-based seed material; and a fast non-cryptographic
// generator for shuffles and coin selection.
#ifndef KLQ_RANDOM_H
#define KLQ_RANDOM_H

#include "util/uint256.h"

#include <atomic>
#include <cstdint>

// Mixes the current time in microseconds into OpenSSL's generator.
void AddRandomSeed();
// The same; called at start-up, before each peer message, before a wallet
// key is made and when the wallet is encrypted.
void AddRandomSeedPeriodic();

// Fills buf with num random bytes. A failing random source ends the process.
void GetRandBytes(unsigned char* buf, int num);
// Uniform in [0, nMax) without modulo bias; 0 when nMax is 0.
uint64_t GetRandomBelow(uint64_t nMax);
// Uniform in [0, nMax) for nMax > 0; 0 when nMax is 0.
int GetRandomIntBelow(int nMax);
uint256 GetRandomHash();

// State of the fast generator: two multiply-with-carry words, 11 at start.
// Shared by all threads; each step is one atomic update of each word, so
// concurrent callers never race and never repeat a step.
inline std::atomic<uint32_t> nFastRandZ{11};
inline std::atomic<uint32_t> nFastRandW{11};

// With fDeterministic both words go back to 11; otherwise they get random
// values that are neither 0 nor a fixed point of their recurrence.
void SeedFastRandom(bool fDeterministic = false);

// Fast, not for secrets. Callers reduce the result with a modulo.
inline uint32_t FastRandom()
{
    uint32_t z = nFastRandZ.load(std::memory_order_relaxed), zNext;
    do {
        zNext = 36969 * (z & 0xFFFF) + (z >> 16);
    } while (!nFastRandZ.compare_exchange_weak(z, zNext, std::memory_order_relaxed));
    uint32_t w = nFastRandW.load(std::memory_order_relaxed), wNext;
    do {
        wNext = 18000 * (w & 0xFFFF) + (w >> 16);
    } while (!nFastRandW.compare_exchange_weak(w, wNext, std::memory_order_relaxed));
    return (wNext << 16) + zNext;
}

#endif // KLQ_RANDOM_H
