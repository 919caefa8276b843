// JH-512 (final-round form: bijection E8 with 42 rounds), the fifth stage of
// the block-header hash chain.
#ifndef KLQ_CRYPTO_JH512_H
#define KLQ_CRYPTO_JH512_H

#include <cstddef>
#include <cstdint>

// Caller-owned hashing state. A block is compressed as soon as its 64th byte
// arrives, so fill is 0 to 63 between calls.
struct Jh512Context
{
    unsigned char buf[64]; // bytes of the block being collected
    size_t fill;           // number of valid bytes in buf
    uint64_t h[16];        // the 1024-bit state; word i holds bytes 8i..8i+7, little-endian
    uint64_t bcount;       // 64-byte blocks compressed since Init
};

// Sets the initial state H(0) for a 512-bit digest.
void Jh512Init(Jh512Context* ctx);
// Absorbs len bytes; any division of a message into calls gives the same digest.
void Jh512Update(Jh512Context* ctx, const unsigned char* data, size_t len);
// Pads, writes the 64-byte digest to out and re-initialises the context.
void Jh512Close(Jh512Context* ctx, unsigned char* out);
// As Close, with n (0 to 7) further message bits taken from the top of ub.
void Jh512CloseExtraBits(Jh512Context* ctx, unsigned char ub, unsigned n, unsigned char* out);

// The 42 round constants in the bit-sliced form E8 runs on: per round the
// even-row mask (two words), then the odd-row mask (two words).
extern const uint64_t JH512_ROUND_CONSTANTS[168];

#endif // KLQ_CRYPTO_JH512_H
