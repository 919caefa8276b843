// Skein-512-512 (Threefish-512 with 72 rounds in UBI chaining mode, simple
// hashing: no key, no tree, one output block), the fourth stage of the
// block-header hash chain.
#ifndef KLQ_CRYPTO_SKEIN512_H
#define KLQ_CRYPTO_SKEIN512_H

#include <cstddef>
#include <cstdint>

// Caller-owned hashing state. A full block stays in buf (fill 64) until more
// data arrives, because only the last message block carries the Final flag.
struct Skein512Context
{
    unsigned char buf[64]; // message bytes not yet processed
    size_t fill;           // number of valid bytes in buf, 0 to 64
    uint64_t h[8];         // chaining value, the Threefish key of the next block
    uint64_t bcount;       // 64-byte message blocks processed since Init
};

// Sets the initial chaining value for a 512-bit digest.
void Skein512Init(Skein512Context* ctx);
// Absorbs len bytes; any division of a message into calls gives the same digest.
void Skein512Update(Skein512Context* ctx, const unsigned char* data, size_t len);
// Finishes the message, writes the 64-byte digest and re-initialises the context.
void Skein512Close(Skein512Context* ctx, unsigned char* out);
// As Close, with n (0 to 7) further message bits taken from the top of ub.
void Skein512CloseExtraBits(Skein512Context* ctx, unsigned char ub, unsigned n, unsigned char* out);

// One UBI block step: h becomes Threefish-512 of the block under key h and
// tweak (t0, t1), XORed with the block. Update and Close are built on it.
void Skein512ProcessBlock(uint64_t* h, const unsigned char* block, uint64_t t0, uint64_t t1);

#endif // KLQ_CRYPTO_SKEIN512_H
