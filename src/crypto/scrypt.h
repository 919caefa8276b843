// The scrypt key derivation (RFC 7914) and the PBKDF2-HMAC-SHA256 it is
// built on.
#ifndef KLQ_CRYPTO_SCRYPT_H
#define KLQ_CRYPTO_SCRYPT_H

#include <cstddef>
#include <cstdint>

// Writes outlen derived bytes to out. N must be a power of two of at least 2,
// r and p at least 1, 128*r*N and 128*r*p below 2^32 (std::invalid_argument
// otherwise). The 128*r*N bytes of
// working memory come from the heap; when they cannot be had the call throws
// std::bad_alloc rather than return without a key.
void ScryptDerive(const unsigned char* pass, uint32_t passlen, const unsigned char* salt, uint32_t saltlen,
                  unsigned char* out, uint32_t N, uint32_t r, uint32_t p, uint32_t outlen);

// PBKDF2 (RFC 8018) with HMAC-SHA256 and nIterations iterations (at least 1).
void Pbkdf2HmacSha256(const unsigned char* pass, size_t passlen, const unsigned char* salt, size_t saltlen,
                      uint64_t nIterations, unsigned char* out, size_t outlen);

// Test seam: from now on every working block of at least nBytes is refused
// as if the heap were exhausted; SIZE_MAX (the default) refuses none.
void SetScryptAllocationLimitForTesting(size_t nBytes);

#endif // KLQ_CRYPTO_SCRYPT_H
