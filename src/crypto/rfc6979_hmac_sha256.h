// Deterministic nonce candidates of RFC 6979 (section 3.2) with HMAC-SHA256.
#ifndef KLQ_CRYPTO_RFC6979_HMAC_SHA256_H
#define KLQ_CRYPTO_RFC6979_HMAC_SHA256_H

#include <cstddef>

class CRfc6979NonceGenerator
{
public:
    // key: the private key bytes; msg: the hash to be signed, as given (no
    // reduction modulo the group order).
    CRfc6979NonceGenerator(const unsigned char* key, size_t keylen, const unsigned char* msg, size_t msglen);
    ~CRfc6979NonceGenerator();

    // Writes the next candidate of outlen bytes; every call after the first
    // moves on to the next candidate first.
    void Generate(unsigned char* output, size_t outlen);

private:
    unsigned char V[32];
    unsigned char K[32];
    bool retry = false;
};

#endif // KLQ_CRYPTO_RFC6979_HMAC_SHA256_H
