// Keccak-512 as submitted to the final SHA-3 round (Keccak-f[1600], rate 72
// bytes, padding 0x01 ... 0x80; not the FIPS 202 SHA3-512), the sixth stage of
// the block-header hash chain.
#ifndef KLQ_CRYPTO_KECCAK512_H
#define KLQ_CRYPTO_KECCAK512_H

#include <cstddef>
#include <cstdint>

// Caller-owned sponge state. Lane (x, y) is a[x + 5y]; lanes 1, 2, 8, 12, 17
// and 20 are kept complemented, the form the permutation is written for.
struct Keccak512Context
{
    unsigned char buf[72]; // bytes of the current block received so far
    size_t fill;           // number of bytes in buf, 0 to 71 between calls
    uint64_t a[25];        // the Keccak-f[1600] state
};

// Sets the all-zero state (in complemented-lane form) and an empty buffer.
void Keccak512Init(Keccak512Context* ctx);
// Absorbs len bytes; any division of a message into calls gives the same digest.
void Keccak512Update(Keccak512Context* ctx, const unsigned char* data, size_t len);
// Pads, writes the 64-byte digest to out and re-initialises the context.
void Keccak512Close(Keccak512Context* ctx, unsigned char* out);
// As Close, with n (0 to 7) further message bits taken from the top of ub.
void Keccak512CloseExtraBits(Keccak512Context* ctx, unsigned char ub, unsigned n, unsigned char* out);

// The 24 round constants of the iota step.
extern const uint64_t KECCAK512_ROUND_CONSTANTS[24];

#endif // KLQ_CRYPTO_KECCAK512_H
