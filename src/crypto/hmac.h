// Key set-up shared by the HMAC classes: the key block XOR the outer and
// inner pads, written into the two hashers.
#ifndef KLQ_CRYPTO_HMAC_H
#define KLQ_CRYPTO_HMAC_H

#include "crypto/cleanse.h"

#include <cstddef>
#include <cstring>

namespace hmac_detail {

// A key longer than the block is replaced by its digest; the key block is
// the key followed by zeros.
template <typename Hasher>
void KeyHashers(Hasher& outer, Hasher& inner, const unsigned char* key, size_t keylen)
{
    constexpr size_t B = Hasher::BLOCK_SIZE;
    unsigned char rkey[B] = {0};
    if (keylen <= B) {
        if (keylen) std::memcpy(rkey, key, keylen);
    } else {
        Hasher().Write(key, keylen).Finalize(rkey);
    }
    for (size_t n = 0; n < B; ++n) rkey[n] ^= 0x5c;
    outer.Write(rkey, B);
    for (size_t n = 0; n < B; ++n) rkey[n] ^= 0x5c ^ 0x36;
    inner.Write(rkey, B);
    MemoryCleanse(rkey, B);
}

template <typename Hasher, size_t N>
void Finish(Hasher& outer, Hasher& inner, unsigned char (&temp)[N], unsigned char* hash)
{
    inner.Finalize(temp);
    outer.Write(temp, N).Finalize(hash);
}

} // namespace hmac_detail

#endif // KLQ_CRYPTO_HMAC_H
