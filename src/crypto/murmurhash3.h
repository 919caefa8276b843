// MurmurHash3 in its 32-bit x86 variant, seeded per call (bloom filters).
#ifndef KLQ_CRYPTO_MURMURHASH3_H
#define KLQ_CRYPTO_MURMURHASH3_H

#include <cstdint>
#include <vector>

uint32_t MurmurHash3(uint32_t nHashSeed, const std::vector<unsigned char>& vDataToHash);

#endif // KLQ_CRYPTO_MURMURHASH3_H
