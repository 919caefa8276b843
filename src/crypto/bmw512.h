// BMW-512 in its final, tweaked form, the second stage of the block-header
// hash chain.
#ifndef KLQ_CRYPTO_BMW512_H
#define KLQ_CRYPTO_BMW512_H

#include <cstddef>
#include <cstdint>

// Caller-owned hashing state; fill < 128 between calls.
struct Bmw512Context {
    unsigned char buf[128]; // bytes of the current block so far; work area of Close
    size_t fill;            // number of bytes in buf
    uint64_t h[16];         // chaining value
    uint64_t bitCount;      // message bits passed to Update, modulo 2^64
};

// Sets the initial state for a 512-bit digest.
void Bmw512Init(Bmw512Context* ctx);
// Absorbs len bytes; any division of a message into calls gives the same digest.
void Bmw512Update(Bmw512Context* ctx, const unsigned char* data, size_t len);
// Pads, runs the final compression, writes the 64-byte digest to out and
// re-initialises the context.
void Bmw512Close(Bmw512Context* ctx, unsigned char* out);

// The compression alone: message words m under chaining value h gives hOut
// (which must not overlap h or m). Update and Close use it; tests check
// padding with it.
void Bmw512Compress(const uint64_t* h, const uint64_t* m, uint64_t* hOut);

#endif // KLQ_CRYPTO_BMW512_H
