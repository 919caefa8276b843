// The BIP32 child-key hash.
#include "crypto/hmac_sha512.h"

#include "crypto/common.h"

// Runs one temporary HMAC, keyed by the chain code, over 1 + 32 + 4 = 37 bytes and writes 64 to
// output.
void Bip32ChildHash(const unsigned char chainCode[32], uint32_t nChild, unsigned char header,
                    const unsigned char data[32], unsigned char output[64])
{
    unsigned char num[4];
    WriteBE32(num, nChild);
    CHmacSha512(chainCode, 32).Write(&header, 1).Write(data, 32).Write(num, 4).Finalize(output);
}
