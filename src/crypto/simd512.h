// SIMD-512 (version 1.1): 128-byte blocks, a message expansion by a
// transform modulo 257, and four rounds of eight steps on eight lanes.
#ifndef KLQ_CRYPTO_SIMD512_H
#define KLQ_CRYPTO_SIMD512_H

#include <cstddef>
#include <cstdint>

struct Simd512Context {
    unsigned char buffer[128]; // bytes of the current block so far
    size_t fill;               // bytes in buffer, 0 to 127 between calls
    uint32_t state[32];        // rows A, B, C, D of eight words each
    uint32_t countLow;         // full blocks compressed by Update, low word
    uint32_t countHigh;        // and high word
};

void Simd512Init(Simd512Context* ctx);
void Simd512Update(Simd512Context* ctx, const unsigned char* data, size_t len);
// Finishes the message, writes the 64-byte digest and re-initialises the context.
void Simd512Close(Simd512Context* ctx, unsigned char* out);
// As Close, for a message that ends with the top n (0 to 7) bits of ub.
void Simd512CloseExtraBits(Simd512Context* ctx, unsigned char ub, unsigned n, unsigned char* out);

#endif // KLQ_CRYPTO_SIMD512_H
