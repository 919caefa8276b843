// HMAC-SHA256.
#ifndef KLQ_CRYPTO_HMAC_SHA256_H
#define KLQ_CRYPTO_HMAC_SHA256_H

#include "crypto/hmac.h"
#include "crypto/sha256.h"

using CHmacSha256 = CHmac<CSha256Hasher>;

#endif // KLQ_CRYPTO_HMAC_SHA256_H
