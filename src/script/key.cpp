// Private-key operations on libsecp256k1 with our own RFC 6979 nonce
// candidates, the DER private-key records written and read by hand, and
// BIP32 private derivation.
#include "script/key.h"

#include "crypto/common.h"
#include "crypto/hmac_sha512.h"
#include "crypto/rfc6979_hmac_sha256.h"
#include "script/eccontext.h"
#include "util/check.h"
#include "util/hash.h"
#include "util/random.h"

#include <secp256k1_recovery.h>

namespace {

// The 12-byte HMAC key of BIP32 master-key generation.
const unsigned char vchBip32MasterKeyText[12] = {0x42, 0x69, 0x74, 0x63, 0x6F, 0x69,
                                                 0x6E, 0x20, 0x73, 0x65, 0x65, 0x64};

// Hands the library the generator's candidates in order, each with the
// counter added as a little-endian number on the candidate's bytes.
struct CNonceSource
{
    // Seeded once with the secret and the hash, so the same key, hash and counter give the same
    // candidates and the same signature.
    CRfc6979NonceGenerator generator;
    unsigned int nTaken = 0;
    uint32_t nCounter;

    CNonceSource(const unsigned char* key, const unsigned char* msg, uint32_t nCounterIn)
        : generator(key, 32, msg, 32), nCounter(nCounterIn)
    {
    }
};

// Handed to libsecp256k1 as its nonce callback. The pointers the library passes for the message,
// key and algorithm go unused, since the generator behind data was seeded with the key and hash
// already. The return value 1 reports success; the library itself judges whether the candidate is
// usable.
int NextNonceCandidate(unsigned char* nonce32, const unsigned char*, const unsigned char*, const unsigned char*,
                       void* data, unsigned int nAttempt)
{
    CNonceSource* source = static_cast<CNonceSource*>(data);
    // One signature asks for attempts 0, 1, 2, ... in turn.
    KLQ_CHECK(nAttempt == source->nTaken);
    // Each call advances the generator's state, which is why attempts must arrive in order: a
    // skipped or repeated attempt would pair the wrong candidate with its number.
    source->generator.Generate(nonce32, 32);
    source->nTaken++;
    // Byte 0 is the least significant here. With counter 1 and bytes FF 00, the first sum is 256,
    // which stores 00 and carries 1, and the second byte becomes 01. The carry is 64 bits wide
    // because a counter near 2^32 plus a byte overflows 32 bits. A carry out of byte 31 is
    // dropped, and a counter of 0 leaves the candidate as generated.
    uint64_t nCarry = source->nCounter;
    for (int i = 0; i < 32 && nCarry; i++) {
        nCarry += nonce32[i];
        nonce32[i] = static_cast<unsigned char>(nCarry);
        nCarry >>= 8;
    }
    return 1;
}

void Append(CPrivKey& v, const unsigned char* p, size_t n)
{
    v.insert(v.end(), p, p + n);
}
void Append(CPrivKey& v, std::initializer_list<unsigned char> bytes)
{
    v.insert(v.end(), bytes);
}

// The secret of a private-key record: 30, a long-form length of one or two
// bytes that fits the input, 02 01 01, then 04 and at most 32 bytes.
bool ParsePrivKeyRecord(const CPrivKey& der, unsigned char out[32])
{
    const size_t nSize = der.size();
    const unsigned char* p = der.data();
    if (nSize < 2 || p[0] != 0x30)
        return false;
    const size_t nLenBytes = p[1] & 0x7F;
    // Besides limiting the length form, this makes reading p[2], and p[3] in the two-byte form,
    // stay within the input.
    if (!(p[1] & 0x80) || nLenBytes < 1 || nLenBytes > 2 || nSize < 2 + nLenBytes)
        return false;
    size_t nSeqLen = p[2];
    if (nLenBytes == 2)
        nSeqLen = (nSeqLen << 8) | p[3];
    size_t pos = 2 + nLenBytes;
    // For a record starting 30 82 01 13, nSeqLen is 275, pos is 4 and nEnd is 279, the full size
    // GetPrivKey writes for an uncompressed key.
    const size_t nEnd = pos + nSeqLen;
    if (nEnd > nSize)
        return false;
    // pos never passes nEnd, so these unsigned differences cannot wrap; each check must precede
    // the matching advance of pos.
    if (nEnd - pos < 3 || p[pos] != 0x02 || p[pos + 1] != 0x01 || p[pos + 2] != 0x01)
        return false;
    pos += 3;
    if (nEnd - pos < 2 || p[pos] != 0x04 || p[pos + 1] > 32)
        return false;
    const size_t nKeyLen = p[pos + 1];
    pos += 2;
    if (nEnd - pos < nKeyLen)
        return false;
    // The secret is big-endian, so a shorter one is right-aligned behind zeros: 31 bytes land in
    // out[1] to out[31]. Earlier failures leave out unwritten, so it has meaning only after a true
    // result.
    std::memset(out, 0, 32);
    std::memcpy(out + 32 - nKeyLen, p + pos, nKeyLen);
    return CheckSecretKeyRange(out);
}

// A 64-byte buffer for derivation results, pinned while it lives and wiped
// when it ends.
class CPinnedBuffer64
{
public:
    unsigned char data[64];
    CPinnedBuffer64() { LockedPageManager::Get().LockRange(data, sizeof(data)); }
    ~CPinnedBuffer64()
    {
        // Wiping comes before unlocking; in the other order the page could be swapped out with the
        // secret still in it.
        OPENSSL_cleanse(data, sizeof(data));
        LockedPageManager::Get().UnlockRange(data, sizeof(data));
    }
    // A member-wise copy would unlock a range in its destructor that it had not locked itself.
    CPinnedBuffer64(const CPinnedBuffer64&) = delete;
    CPinnedBuffer64& operator=(const CPinnedBuffer64&) = delete;
};

} // namespace

void CKey::GenerateNew(bool fCompressedIn)
{
    // Out-of-range draws are thrown away and redrawn, not reduced, which keeps accepted secrets
    // uniformly distributed.
    do {
        GetRandBytes(vchKeyBytes, sizeof(vchKeyBytes));
    } while (!CheckSecretKeyRange(vchKeyBytes));
    fValid = true;
    fPubKeyCompressed = fCompressedIn;
}

CPubKey CKey::GetPubKey() const
{
    KLQ_CHECK(fValid);
    const secp256k1_context* ctx = GetSecp256k1Context();
    secp256k1_pubkey pubkey;
    KLQ_CHECK(secp256k1_ec_pubkey_create(ctx, &pubkey, vchKeyBytes) == 1);
    unsigned char buf[65];
    // Goes in as the capacity and comes back as the written length, 33 or 65.
    size_t len = sizeof(buf);
    secp256k1_ec_pubkey_serialize(ctx, buf, &len, &pubkey,
                                  fPubKeyCompressed ? SECP256K1_EC_COMPRESSED : SECP256K1_EC_UNCOMPRESSED);
    CPubKey result(buf, buf + len);
    KLQ_CHECK(result.IsValid() && result.size() == len);
    return result;
}

bool CKey::Sign(const uint256& hash, std::vector<unsigned char>& vchSig, uint32_t nCounter) const
{
    if (!fValid)
        return false;
    const secp256k1_context* ctx = GetSecp256k1Context();
    CNonceSource source(vchKeyBytes, hash.begin(), nCounter);
    secp256k1_ecdsa_signature sig;
    // The library moves to the next candidate itself while a nonce is out
    // of range or s comes out zero.
    KLQ_CHECK(secp256k1_ecdsa_sign(ctx, &sig, hash.begin(), vchKeyBytes, NextNonceCandidate, &source) == 1);
    // 72 bytes is the DER maximum: 2 for the sequence header plus twice 2 + 33 for r and s, each
    // with a possible leading zero. The buffer is then cut to the real length. No hash-type byte
    // is appended.
    vchSig.resize(72);
    size_t nSigLen = vchSig.size();
    KLQ_CHECK(secp256k1_ecdsa_signature_serialize_der(ctx, vchSig.data(), &nSigLen, &sig) == 1);
    vchSig.resize(nSigLen);
    return true;
}

bool CKey::SignCompact(const uint256& hash, std::vector<unsigned char>& vchSig) const
{
    if (!fValid)
        return false;
    const secp256k1_context* ctx = GetSecp256k1Context();
    CNonceSource source(vchKeyBytes, hash.begin(), 0);
    secp256k1_ecdsa_recoverable_signature sig;
    KLQ_CHECK(secp256k1_ecdsa_sign_recoverable(ctx, &sig, hash.begin(), vchKeyBytes, NextNonceCandidate, &source) == 1);
    vchSig.resize(65);
    int nRecId = -1;
    secp256k1_ecdsa_recoverable_signature_serialize_compact(ctx, &vchSig[1], &nRecId, &sig);
    KLQ_CHECK(nRecId >= 0 && nRecId <= 3);
    // The header byte carries the recovery id and the key form: id 1 gives 28 for an uncompressed
    // key and 32 for a compressed one, with 27 to 34 as the full range.
    vchSig[0] = static_cast<unsigned char>(27 + nRecId + (fPubKeyCompressed ? 4 : 0));
    return true;
}

// Proves the match by signing a fresh message and verifying it with the given key. The compression
// forms are compared first, because a signature does not depend on how the public key is
// serialized.
bool CKey::VerifyPubKey(const CPubKey& pubkey) const
{
    if (pubkey.IsCompressed() != fPubKeyCompressed)
        return false;
    static const char strPrefix[] = "Gorvane key verification\n";
    unsigned char vchMessage[25 + 8];
    static_assert(sizeof(strPrefix) - 1 == 25, "text length");
    std::memcpy(vchMessage, strPrefix, 25);
    GetRandBytes(vchMessage + 25, 8);
    const uint256 hash = DoubleSha256(vchMessage, vchMessage + sizeof(vchMessage));
    std::vector<unsigned char> vchSig;
    Sign(hash, vchSig);
    return pubkey.Verify(hash, vchSig);
}

CPrivKey CKey::GetPrivKey() const
{
    KLQ_CHECK(fValid);
    const CPubKey pubkey = GetPubKey();
    CPrivKey der;
    // Room for the larger form up front, so no append reallocates and moves a buffer that already
    // holds the secret.
    der.reserve(279);
    if (fPubKeyCompressed) {
        // The outer length D3 is 211, which with its 3 header bytes gives 214; the uncompressed
        // form has 0113, or 275, plus 4 header bytes. All lengths here are literals, so a changed
        // field means adjusting every enclosing length.
        Append(der, {0x30, 0x81, 0xD3, 0x02, 0x01, 0x01, 0x04, 0x20});
        Append(der, vchKeyBytes, 32);
        Append(der, {0xA0, 0x81, 0x85, 0x30, 0x81, 0x82});
    } else {
        Append(der, {0x30, 0x82, 0x01, 0x13, 0x02, 0x01, 0x01, 0x04, 0x20});
        Append(der, vchKeyBytes, 32);
        Append(der, {0xA0, 0x81, 0xA5, 0x30, 0x81, 0xA2});
    }
    // The 00 after 02 21 keeps the prime a positive DER integer, as its top bit is set; the group
    // order below gets the same byte.
    Append(der, {0x02, 0x01, 0x01, 0x30, 0x2C, 0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x01, 0x01, 0x02, 0x21, 0x00});
    Append(der, vchCurveFieldPrime, 32);
    Append(der, {0x30, 0x06, 0x04, 0x01, 0x00, 0x04, 0x01, 0x07});
    if (fPubKeyCompressed) {
        Append(der, {0x04, 0x21, 0x02});
        Append(der, vchCurveGeneratorX, 32);
    } else {
        Append(der, {0x04, 0x41, 0x04});
        Append(der, vchCurveGeneratorX, 32);
        Append(der, vchCurveGeneratorY, 32);
    }
    Append(der, {0x02, 0x21, 0x00});
    Append(der, vchCurveOrder, 32);
    Append(der, {0x02, 0x01, 0x01});
    // The bit string holds one 00 byte for unused bits plus the key: 22 is 34, or 1 + 33, and 42
    // is 66, or 1 + 65.
    if (fPubKeyCompressed)
        Append(der, {0xA1, 0x24, 0x03, 0x22, 0x00});
    else
        Append(der, {0xA1, 0x44, 0x03, 0x42, 0x00});
    Append(der, pubkey.begin(), pubkey.size());
    KLQ_CHECK(der.size() == (fPubKeyCompressed ? 214u : 279u));
    return der;
}

bool CKey::SetFromPrivKey(const CPrivKey& privkey, bool fCompressedIn)
{
    unsigned char vchSecret[32];
    const bool fOk = ParsePrivKeyRecord(privkey, vchSecret);
    if (fOk)
        SetSecret(vchSecret, fCompressedIn);
    // Runs on both paths, so the stack copy of the secret is wiped after a failed parse too.
    OPENSSL_cleanse(vchSecret, sizeof(vchSecret));
    return fOk;
}

bool CKey::Load(const CPrivKey& privkey, const CPubKey& vchPubKey, bool fSkipCheck)
{
    // The record's own form is not consulted; the public key decides compression. The secret is
    // already stored when the check below runs, so callers must go by the return value.
    if (!SetFromPrivKey(privkey, vchPubKey.IsCompressed()))
        return false;
    if (fSkipCheck)
        return true;
    return VerifyPubKey(vchPubKey);
}

bool CKey::Derive(CKey& keyChild, unsigned char ccChild[32], unsigned int nChild, const unsigned char cc[32]) const
{
    KLQ_CHECK(IsValid());
    KLQ_CHECK(IsCompressed());
    CPinnedBuffer64 out;
    // Indexes below 0x80000000 hash the public key, so a holder of only the public key and chain
    // code can compute the same tweak. Higher ones are hardened and hash the secret behind a zero
    // byte.
    if ((nChild >> 31) == 0) {
        const CPubKey pubkey = GetPubKey();
        KLQ_CHECK(pubkey.size() == 33);
        Bip32ChildHash(cc, nChild, pubkey[0], pubkey.begin() + 1, out.data);
    } else {
        Bip32ChildHash(cc, nChild, 0, vchKeyBytes, out.data);
    }
    // The first 32 bytes of the hash are the tweak, the last 32 the child's chain code. cc is no
    // longer needed, so ccChild may be the same array.
    std::memcpy(ccChild, out.data + 32, 32);
    // memmove allows keyChild to be this key itself.
    std::memmove(keyChild.vchKeyBytes, vchKeyBytes, 32);
    keyChild.fPubKeyCompressed = true;
    static const unsigned char vchZeroTweak[32] = {};
    // A zero tweak keeps the parent's secret.
    keyChild.fValid = std::memcmp(out.data, vchZeroTweak, 32) == 0 ||
                      secp256k1_ec_seckey_tweak_add(GetSecp256k1Context(), keyChild.vchKeyBytes, out.data) == 1;
    // False if the tweak is not below the group order or the sum is zero; ccChild has been
    // overwritten even then.
    return keyChild.fValid;
}

uint256 CKey::GetSecretAsUint256() const
{
    uint256 result;
    std::memcpy(result.begin(), vchKeyBytes, 32);
    return result;
}

void CExtKey::Encode(unsigned char code[BIP32_EXTKEY_SIZE]) const
{
    KLQ_CHECK(key.size() == 32);
    EncodeHeader(code);
    // The header fills bytes 0 to 40. This zero pads the 32-byte secret to the 33 bytes of a
    // compressed public key, ending at byte 73.
    code[41] = 0;
    std::memcpy(code + 42, key.begin(), 32);
}

void CExtKey::Parse(const unsigned char code[BIP32_EXTKEY_SIZE])
{
    ParseHeader(code);
    // Compressed, because CKey::Derive insists on it.
    key.SetSecret(code + 42, true);
}

bool CExtKey::Derive(CExtKey& out, unsigned int nChildIn) const
{
    // The child's header is written before derivation can fail, so out is usable only when this
    // returns true.
    SetChildHeader(out, key.GetPubKey().GetID(), nChildIn);
    return key.Derive(out.key, out.chainCode, nChildIn, chainCode);
}

CExtPubKey CExtKey::GetExtPubKey() const
{
    CExtPubKey ret;
    // Copies just the shared header base; the secret stays behind.
    static_cast<CExtKeyHeader&>(ret) = *this;
    ret.pubkey = key.GetPubKey();
    return ret;
}

void CExtKey::SetFromSeed(const unsigned char* seed, unsigned int nSeedLen)
{
    CPinnedBuffer64 out;
    CHmacSha512(vchBip32MasterKeyText, sizeof(vchBip32MasterKeyText)).Write(seed, nSeedLen).Finalize(out.data);
    // The left half of the HMAC becomes the master secret, the right half the chain code.
    key.SetSecret(out.data, true);
    std::memcpy(chainCode, out.data + 32, 32);
    nTreeDepth = 0;
    nChild = 0;
    std::memset(vchParentId, 0, sizeof(vchParentId));
}

bool KeyCryptoSelfTest()
{
    if (!CECKey::CurveAvailable())
        return false;
    CKey key;
    key.GenerateNew(true);
    return key.VerifyPubKey(key.GetPubKey());
}
