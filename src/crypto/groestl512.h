// Groestl-512 (final, tweaked version: 14 rounds of the 1024-bit permutations
// P and Q), the third stage of the block-header hash chain.
#ifndef KLQ_CRYPTO_GROESTL512_H
#define KLQ_CRYPTO_GROESTL512_H

#include <cstddef>
#include <cstdint>

// Caller-owned hashing state. The 8 x 16 byte state matrix is held as 16
// column words, row 0 in the least significant byte, so that the words laid
// out little-endian are the state's 128 bytes in order.
struct Groestl512Context {
    unsigned char buf[128]; // message bytes not yet compressed
    size_t fill;            // number of bytes in buf, below 128 between calls
    uint64_t h[16];         // chaining value, one word per column
    uint64_t count;         // 128-byte blocks compressed since Init
};

// Clears the buffer and sets the initial state for a 512-bit digest.
void Groestl512Init(Groestl512Context* ctx);
// Absorbs len bytes; any division of a message into calls gives the same digest.
void Groestl512Update(Groestl512Context* ctx, const unsigned char* data, size_t len);
// Pads, writes the 64-byte digest to out and re-initialises the context.
void Groestl512Close(Groestl512Context* ctx, unsigned char* out);
// As Close, for a message that ends with n (0..7) further bits: the n most
// significant bits of ub.
void Groestl512CloseExtraBits(Groestl512Context* ctx, unsigned ub, unsigned n, unsigned char* out);

// Round lookup tables: t[k][x] is the MixBytes image of a column holding S(x)
// in row k and zeros elsewhere (S the AES S-box). Read-only.
struct Groestl512Tables {
    uint64_t t[8][256];
};
extern const Groestl512Tables GROESTL512_TABLES;

#endif // KLQ_CRYPTO_GROESTL512_H
