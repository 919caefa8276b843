// BLAKE-512 (final-round form: 16 rounds, 128-bit bit counter, zero salt),
// the first stage of the block-header hash chain.
#ifndef KLQ_CRYPTO_BLAKE512_H
#define KLQ_CRYPTO_BLAKE512_H

#include <cstddef>
#include <cstdint>

// Caller-owned hashing state. Between calls fill < 128, and t1:t0 counts the
// message bits of the blocks compressed so far (a multiple of 1024).
struct Blake512Context {
    unsigned char buf[128]; // bytes of the current block received so far
    size_t fill;            // number of bytes in buf
    uint64_t h[8];          // chaining value
    uint64_t s[4];          // salt, always zero
    uint64_t t0;            // bit counter, low word
    uint64_t t1;            // bit counter, high word
};

// Sets the initial state for a 512-bit digest.
void Blake512Init(Blake512Context* ctx);
// Absorbs len bytes; any division of a message into calls gives the same digest.
void Blake512Update(Blake512Context* ctx, const unsigned char* data, size_t len);
// Pads, writes the 64-byte digest to out and re-initialises the context.
void Blake512Close(Blake512Context* ctx, unsigned char* out);

// The compression alone: one 128-byte block into h, with the bit counter
// (t0, t1) and salt s. Update and Close use it; tests check padding with it.
void Blake512Compress(uint64_t* h, const uint64_t* s, uint64_t t0, uint64_t t1, const unsigned char* block);

#endif // KLQ_CRYPTO_BLAKE512_H
