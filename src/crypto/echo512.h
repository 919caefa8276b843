// ECHO-512: the eleventh and last stage of the block-header hash. Its AES
// rounds run through AesRoundTables, so its digests are those of this
// system's tables.
#ifndef KLQ_CRYPTO_ECHO512_H
#define KLQ_CRYPTO_ECHO512_H

#include "crypto/aes_round_tables.h"

#include <cstddef>
#include <cstdint>

struct Echo512Context {
    unsigned char buffer[128]; // bytes of the current block received so far
    size_t fill;               // bytes in buffer, below 128 between calls
    uint64_t V[8][2];          // chaining value: eight 16-byte AES states, little-endian halves
    uint32_t C[4];             // message bits in the compressed blocks, C[0] least significant
};

void Echo512Init(Echo512Context* ctx);
void Echo512Update(Echo512Context* ctx, const unsigned char* data, size_t len);
// Writes the 64-byte digest and leaves the context initialised again.
void Echo512Close(Echo512Context* ctx, unsigned char* digest);
// As Echo512Close for a message whose last n (0 to 7) bits are the top n bits of ub.
void Echo512CloseExtraBits(Echo512Context* ctx, unsigned char ub, unsigned n, unsigned char* digest);

// Update and Close computing the AES rounds through other tables (the plain
// functions use AesRoundTables).
void Echo512UpdateUsing(Echo512Context* ctx, const unsigned char* data, size_t len, const AesTables& tables);
void Echo512CloseUsing(Echo512Context* ctx, unsigned char ub, unsigned n, unsigned char* digest,
                       const AesTables& tables);

// The compression of one 128-byte block under the 128-bit counter C (the key
// of the first AES round of each word), zero salt.
void Echo512Compress(uint64_t V[8][2], const unsigned char* block, const uint32_t C[4], const AesTables& tables);

#endif // KLQ_CRYPTO_ECHO512_H
