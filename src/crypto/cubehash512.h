// CubeHash16/32-512: 32-byte message blocks, 16 rounds per block, 160
// finalisation rounds.
#ifndef KLQ_CRYPTO_CUBEHASH512_H
#define KLQ_CRYPTO_CUBEHASH512_H

#include <cstddef>
#include <cstdint>

struct CubeHash512Context {
    unsigned char buffer[32]; // message bytes not yet absorbed
    size_t fill;              // bytes in buffer, 0 to 31 between calls
    uint32_t state[32];       // x0 .. x31
};

void CubeHash512Init(CubeHash512Context* ctx);
void CubeHash512Update(CubeHash512Context* ctx, const unsigned char* data, size_t len);
// Pads, finalises, writes the 64-byte digest and re-initialises the context.
void CubeHash512Close(CubeHash512Context* ctx, unsigned char* out);
// As Close, for a message that ends with the top n (0 to 7) bits of ub.
void CubeHash512CloseExtraBits(CubeHash512Context* ctx, unsigned char ub, unsigned n, unsigned char* out);

#endif // KLQ_CRYPTO_CUBEHASH512_H
