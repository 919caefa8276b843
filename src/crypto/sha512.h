// SHA-512 (FIPS 180-4) as an incremental hasher.
#ifndef KLQ_CRYPTO_SHA512_H
#define KLQ_CRYPTO_SHA512_H

#include <cstddef>
#include <cstdint>

// Carries the chaining state, a partial block and the byte count from one Write to the next;
// Finalize consumes them, so call Reset before starting another message.
class CSha512Hasher
{
public:
    static constexpr size_t OUTPUT_SIZE = 64;
    static constexpr size_t BLOCK_SIZE = 128;

    CSha512Hasher();
    CSha512Hasher& Write(const unsigned char* data, size_t len);
    void Finalize(unsigned char hash[OUTPUT_SIZE]);
    CSha512Hasher& Reset();

private:
    uint64_t s[8];
    unsigned char buf[128];
    uint64_t bytes = 0;
};

#endif // KLQ_CRYPTO_SHA512_H
