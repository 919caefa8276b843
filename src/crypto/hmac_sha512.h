// HMAC-SHA512 and the BIP32 child-key hash built on it.
#ifndef KLQ_CRYPTO_HMAC_SHA512_H
#define KLQ_CRYPTO_HMAC_SHA512_H

#include "crypto/hmac.h"
#include "crypto/sha512.h"

#include <cstdint>

using CHmacSha512 = CHmac<CSha512Hasher>;

// HMAC-SHA512 keyed with the 32-byte chain code over the header byte, the 32
// data bytes and the child number as 4 big-endian bytes. Private derivation
// passes 0x00 and the private key for hardened children, otherwise the
// compressed public key split into its first byte and the other 32. Bytes
// 0..31 of the result are the tweak, 32..63 the child's chain code.
void Bip32ChildHash(const unsigned char chainCode[32], uint32_t nChild, unsigned char header,
                    const unsigned char data[32], unsigned char output[64]);

#endif // KLQ_CRYPTO_HMAC_SHA512_H
