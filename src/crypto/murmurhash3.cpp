// MurmurHash3_x86_32: 4-byte little-endian blocks, a tail of up to 3 bytes,
// and the final avalanche.
#include "crypto/murmurhash3.h"

#include "crypto/common.h"

// Folds the input into one 32-bit state that starts as the seed and uses arithmetic that wraps
// modulo 2^32. An empty vector skips both the blocks and the tail, so seed 0 with no data gives 0.
uint32_t MurmurHash3(uint32_t nHashSeed, const std::vector<unsigned char>& vDataToHash)
{
    const uint32_t c1 = 0xcc9e2d51;
    const uint32_t c2 = 0x1b873593;
    const unsigned char* data = vDataToHash.data();
    const size_t n = vDataToHash.size();
    uint32_t h = nHashSeed;

    const size_t nBlocks = n / 4;
    for (size_t i = 0; i < nBlocks; ++i) {
        uint32_t k = ReadLE32(data + 4 * i);
        k *= c1;
        k = RotL32(k, 15);
        k *= c2;
        h ^= k;
        h = RotL32(h, 13);
        h = h * 5 + 0xe6546b64;
    }

    const unsigned char* tail = data + 4 * nBlocks;
    uint32_t k = 0;
    // Fall-through assembles the tail little-endian: for n = 7, bytes 6, 5 and 4 land in bits 16,
    // 8 and 0. With no remainder, h stays untouched.
    switch (n & 3) {
    case 3:
        k ^= uint32_t(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        k ^= uint32_t(tail[1]) << 8;
        [[fallthrough]];
    case 1:
        k ^= tail[0];
        k *= c1;
        k = RotL32(k, 15);
        k *= c2;
        h ^= k;
    }

    h ^= static_cast<uint32_t>(n);
    h ^= h >> 16;
    h *= 0x85ebca6b;
    h ^= h >> 13;
    h *= 0xc2b2ae35;
    h ^= h >> 16;
    return h;
}
