// RIPEMD-160 (ISO/IEC 10118-3) as an incremental hasher.
#ifndef KLQ_CRYPTO_RIPEMD160_H
#define KLQ_CRYPTO_RIPEMD160_H

#include <cstddef>
#include <cstdint>

// Keeps the chaining words, the unfinished block and the total byte count between calls. Call
// Write as often as needed, then Finalize once, and Reset before reuse.
class CRipemd160Hasher
{
public:
    static constexpr size_t OUTPUT_SIZE = 20;
    static constexpr size_t BLOCK_SIZE = 64;

    CRipemd160Hasher();
    CRipemd160Hasher& Write(const unsigned char* data, size_t len);
    void Finalize(unsigned char hash[OUTPUT_SIZE]);
    CRipemd160Hasher& Reset();

private:
    uint32_t s[5];
    unsigned char buf[64];
    uint64_t bytes = 0;
};

#endif // KLQ_CRYPTO_RIPEMD160_H
