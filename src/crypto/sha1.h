// SHA-1 (FIPS 180-4) as an incremental hasher.
#ifndef KLQ_CRYPTO_SHA1_H
#define KLQ_CRYPTO_SHA1_H

#include <cstddef>
#include <cstdint>

// Hashes a message given in pieces: call Write as often as needed, Finalize once for the digest,
// and Reset before starting another message.
class CSha1Hasher
{
public:
    static constexpr size_t OUTPUT_SIZE = 20;
    static constexpr size_t BLOCK_SIZE = 64;

    CSha1Hasher();
    CSha1Hasher& Write(const unsigned char* data, size_t len);
    void Finalize(unsigned char hash[OUTPUT_SIZE]);
    CSha1Hasher& Reset();

private:
    uint32_t s[5];
    unsigned char buf[64];
    uint64_t bytes = 0;
};

#endif // KLQ_CRYPTO_SHA1_H
