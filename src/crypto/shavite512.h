// SHAvite-3-512: the ninth stage of the block-header hash. Its AES rounds run
// through AesRoundTables, so its digests are those of this system's tables.
#ifndef KLQ_CRYPTO_SHAVITE512_H
#define KLQ_CRYPTO_SHAVITE512_H

#include "crypto/aes_round_tables.h"

#include <cstddef>
#include <cstdint>

struct Shavite512Context {
    unsigned char buffer[128]; // bytes of the current block received so far
    size_t fill;               // bytes in buffer, below 128 between calls
    uint32_t h[16];            // chaining value
    uint32_t cnt[4];           // message bits in the compressed blocks, lowest word first
};

void Shavite512Init(Shavite512Context* ctx);
void Shavite512Update(Shavite512Context* ctx, const unsigned char* data, size_t len);
// Writes the 64-byte digest and leaves the context initialised again.
void Shavite512Close(Shavite512Context* ctx, unsigned char* digest);

// Update and Close computing the AES rounds through other tables (the plain
// functions use AesRoundTables).
void Shavite512UpdateUsing(Shavite512Context* ctx, const unsigned char* data, size_t len, const AesTables& tables);
void Shavite512CloseUsing(Shavite512Context* ctx, unsigned char* digest, const AesTables& tables);

// The compression function C512 with a zero salt: one 128-byte block under
// the 128-bit bit counter cnt (lowest word first).
void Shavite512Compress(uint32_t h[16], const unsigned char* block, const uint32_t cnt[4], const AesTables& tables);

#endif // KLQ_CRYPTO_SHAVITE512_H
