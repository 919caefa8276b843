// RFC 6979 nonce candidates: K and V are updated by HMAC_K over V and the
// inputs, and candidates are read from successive values of V.
#include "crypto/rfc6979_hmac_sha256.h"

#include "crypto/cleanse.h"
#include "crypto/hmac_sha256.h"

#include <algorithm>
#include <cstring>

namespace {

// Derives a repeatable sequence of nonce candidates from a key and a message. The constructor
// seeds K and V, and Generate then reads and advances that state, so the same inputs and the same
// calls give the same output.
const unsigned char ZERO[1] = {0x00};
const unsigned char ONE[1] = {0x01};

} // namespace

CRfc6979NonceGenerator::CRfc6979NonceGenerator(const unsigned char* key, size_t keylen, const unsigned char* msg,
                                               size_t msglen)
{
    std::memset(V, 0x01, sizeof(V));
    std::memset(K, 0x00, sizeof(K));
    CHmacSha256(K, 32).Write(V, 32).Write(ZERO, 1).Write(key, keylen).Write(msg, msglen).Finalize(K);
    CHmacSha256(K, 32).Write(V, 32).Finalize(V);
    // K now depends on the V computed under the previous K, so these four updates cannot be
    // reordered.
    CHmacSha256(K, 32).Write(V, 32).Write(ONE, 1).Write(key, keylen).Write(msg, msglen).Finalize(K);
    CHmacSha256(K, 32).Write(V, 32).Finalize(V);
}

CRfc6979NonceGenerator::~CRfc6979NonceGenerator()
{
    MemoryCleanse(V, sizeof(V));
    MemoryCleanse(K, sizeof(K));
}

void CRfc6979NonceGenerator::Generate(unsigned char* output, size_t outlen)
{
    if (retry) {
        CHmacSha256(K, 32).Write(V, 32).Write(ZERO, 1).Finalize(K);
        CHmacSha256(K, 32).Write(V, 32).Finalize(V);
    }
    while (outlen > 0) {
        CHmacSha256(K, 32).Write(V, 32).Finalize(V);
        // An outlen of 40 takes 32 bytes from one V and 8 from the next.
        const size_t n = std::min(outlen, sizeof(V));
        std::memcpy(output, V, n);
        output += n;
        outlen -= n;
    }
    retry = true;
}
