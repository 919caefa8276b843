// HMAC (RFC 2104) over any of the block hashers; CHmacSha256 and CHmacSha512
// are its instances.
#ifndef KLQ_CRYPTO_HMAC_H
#define KLQ_CRYPTO_HMAC_H

#include "crypto/cleanse.h"

#include <cstddef>
#include <cstring>

template <typename Hasher>
class CHmac
{
public:
    static constexpr size_t OUTPUT_SIZE = Hasher::OUTPUT_SIZE;

    // A key longer than the block is replaced by its digest; the key block is
    // the key followed by zeros, XORed with 0x5c for the outer hasher and
    // with 0x36 for the inner one.
    CHmac(const unsigned char* key, size_t keylen)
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

    CHmac& Write(const unsigned char* data, size_t len)
    {
        inner.Write(data, len);
        return *this;
    }

    void Finalize(unsigned char hash[OUTPUT_SIZE])
    {
        unsigned char temp[OUTPUT_SIZE];
        inner.Finalize(temp);
        outer.Write(temp, OUTPUT_SIZE).Finalize(hash);
    }

private:
    Hasher outer;
    Hasher inner;
};

#endif // KLQ_CRYPTO_HMAC_H
