// HMAC-SHA256 (RFC 2104).
#ifndef KLQ_CRYPTO_HMAC_SHA256_H
#define KLQ_CRYPTO_HMAC_SHA256_H

#include "crypto/sha256.h"

#include <cstddef>

class CHmacSha256
{
public:
    static constexpr size_t OUTPUT_SIZE = 32;

    CHmacSha256(const unsigned char* key, size_t keylen);
    CHmacSha256& Write(const unsigned char* data, size_t len)
    {
        inner.Write(data, len);
        return *this;
    }
    void Finalize(unsigned char hash[OUTPUT_SIZE]);

private:
    CSha256Hasher outer;
    CSha256Hasher inner;
};

#endif // KLQ_CRYPTO_HMAC_SHA256_H
