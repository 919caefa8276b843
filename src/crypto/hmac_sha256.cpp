// HMAC-SHA256.
#include "crypto/hmac_sha256.h"

#include "crypto/hmac.h"

// Keys an outer and an inner hasher that Finalize then combines, through a 32-byte buffer, into
// hash.
CHmacSha256::CHmacSha256(const unsigned char* key, size_t keylen)
{
    hmac_detail::KeyHashers(outer, inner, key, keylen);
}

void CHmacSha256::Finalize(unsigned char hash[OUTPUT_SIZE])
{
    unsigned char temp[32];
    hmac_detail::Finish(outer, inner, temp, hash);
}
