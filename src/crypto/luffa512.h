// Luffa-512: five 256-bit lanes, 32-byte message blocks, a blank round
// before each 256-bit half of the digest.
#ifndef KLQ_CRYPTO_LUFFA512_H
#define KLQ_CRYPTO_LUFFA512_H

#include <cstddef>
#include <cstdint>

struct Luffa512Context {
    unsigned char buffer[32]; // bytes of the current block so far
    size_t fill;              // bytes in buffer, 0 to 31 between calls
    uint32_t V[5][8];         // chaining value, lane j word k
};

void Luffa512Init(Luffa512Context* ctx);
void Luffa512Update(Luffa512Context* ctx, const unsigned char* data, size_t len);
// Pads, writes the 64-byte digest and leaves the context initialised again.
void Luffa512Close(Luffa512Context* ctx, unsigned char* out);

#endif // KLQ_CRYPTO_LUFFA512_H
