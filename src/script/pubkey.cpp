// Public-key operations on libsecp256k1: parsing, verification with the
// lax signature reader, compact-signature recovery (with the out-of-range
// values handled by explicit arithmetic), tweaks and BIP32 public derivation.
#include "script/pubkey.h"

#include "crypto/common.h"
#include "crypto/hmac_sha512.h"
#include "script/eccontext.h"
#include "util/check.h"
#include "util/random.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <secp256k1_recovery.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// n - 1 and (n - 1) / 2 for the group order n, big-endian.
const unsigned char vchMaxModOrder[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                          0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xBA, 0xAE, 0xDC, 0xE6, 0xAF, 0x48,
                                          0xA0, 0x3B, 0xBF, 0xD2, 0x5E, 0x8C, 0xD0, 0x36, 0x41, 0x40};
const unsigned char vchMaxModHalfOrder[32] = {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                              0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x5D, 0x57, 0x6E, 0x73, 0x57, 0xA4,
                                              0x50, 0x1D, 0xDF, 0xE9, 0x2F, 0x46, 0x68, 0x1B, 0x20, 0xA0};
const unsigned char vchZero[1] = {0};

// Compares two unsigned big-endian numbers of any lengths: -1, 0 or +1.
int CompareBigEndian(const unsigned char* c1, size_t c1len, const unsigned char* c2, size_t c2len)
{
    while (c1len > c2len) {
        if (*c1)
            return 1;
        c1++;
        c1len--;
    }
    while (c2len > c1len) {
        if (*c2)
            return -1;
        c2++;
        c2len--;
    }
    while (c1len > 0) {
        if (*c1 > *c2)
            return 1;
        if (*c2 > *c1)
            return -1;
        c1++;
        c2++;
        c1len--;
    }
    return 0;
}

// One BER length at pos (which moves past it). An indefinite length (0x80)
// is allowed only where fAllowIndefinite; it reports the rest of the input.
bool ReadBerLength(const unsigned char* p, size_t nEnd, size_t& pos, size_t& nLen, bool fAllowIndefinite,
                   bool& fIndefinite)
{
    fIndefinite = false;
    if (pos >= nEnd)
        return false;
    const unsigned char b = p[pos++];
    if (b < 0x80) {
        nLen = b;
    } else if (b == 0x80) {
        if (!fAllowIndefinite)
            return false;
        fIndefinite = true;
        nLen = nEnd - pos;
        return true;
    } else {
        size_t nBytes = b & 0x7F;
        if (nEnd - pos < nBytes)
            return false;
        while (nBytes > 0 && p[pos] == 0) {
            pos++;
            nBytes--;
        }
        if (nBytes > 8)
            return false;
        uint64_t nValue = 0;
        while (nBytes-- > 0)
            nValue = (nValue << 8) | p[pos++];
        if (nValue > nEnd - pos)
            return false;
        nLen = static_cast<size_t>(nValue);
    }
    return nLen <= nEnd - pos;
}

// One non-negative INTEGER below 2^256 at pos, as 32 big-endian bytes.
bool ReadBerInteger(const unsigned char* p, size_t nEnd, size_t& pos, unsigned char out[32])
{
    if (pos >= nEnd || p[pos] != 0x02)
        return false;
    pos++;
    size_t nLen;
    bool fIndefinite;
    if (!ReadBerLength(p, nEnd, pos, nLen, false, fIndefinite))
        return false;
    const unsigned char* q = p + pos;
    pos += nLen;
    if (nLen > 0 && (q[0] & 0x80))
        return false;
    while (nLen > 0 && *q == 0) {
        q++;
        nLen--;
    }
    if (nLen > 32)
        return false;
    std::memset(out, 0, 32);
    if (nLen)
        std::memcpy(out + 32 - nLen, q, nLen);
    return true;
}

struct BnFree
{
    void operator()(BIGNUM* bn) const { BN_clear_free(bn); }
};
struct BnCtxFree
{
    void operator()(BN_CTX* ctx) const { BN_CTX_free(ctx); }
};
typedef std::unique_ptr<BIGNUM, BnFree> BignumPtr;

BignumPtr BignumFromBytes(const unsigned char* p, size_t n)
{
    BignumPtr bn(BN_bin2bn(p, static_cast<int>(n), nullptr));
    if (!bn)
        KLQ_CHECK_FAIL("BN_bin2bn");
    return bn;
}

// Recovery for signatures the library refuses although the curve
// arithmetic is defined: r of n or more (below p), s of zero or of n or
// more. Q = r^-1 (s.R - e.G) with all scalars reduced modulo n.
bool RecoverWithWideScalars(const uint256& hash, const unsigned char rs[64], int nRecId, secp256k1_pubkey& result)
{
    const secp256k1_context* ctx = GetSecp256k1Context();
    std::unique_ptr<BN_CTX, BnCtxFree> bnctx(BN_CTX_new());
    if (!bnctx)
        KLQ_CHECK_FAIL("BN_CTX_new");
    BignumPtr n = BignumFromBytes(vchCurveOrder, 32);
    BignumPtr p = BignumFromBytes(vchCurveFieldPrime, 32);
    BignumPtr r = BignumFromBytes(rs, 32);
    BignumPtr s = BignumFromBytes(rs + 32, 32);
    BignumPtr e = BignumFromBytes(hash.begin(), 32);

    // R has x = r + (recid / 2) n and the parity recid & 1.
    BignumPtr x(BN_dup(r.get()));
    if (!x)
        KLQ_CHECK_FAIL("BN_dup");
    if ((nRecId >> 1) && !BN_add(x.get(), x.get(), n.get()))
        return false;
    if (BN_cmp(x.get(), p.get()) >= 0)
        return false;
    unsigned char vchR[33];
    vchR[0] = 0x02 | (nRecId & 1);
    if (BN_bn2binpad(x.get(), vchR + 1, 32) != 32)
        return false;
    secp256k1_pubkey pointR;
    if (!secp256k1_ec_pubkey_parse(ctx, &pointR, vchR, sizeof(vchR)))
        return false;

    BignumPtr rInv(BN_new()), u1(BN_new()), u2(BN_new());
    if (!rInv || !u1 || !u2)
        KLQ_CHECK_FAIL("BN_new");
    if (!BN_nnmod(rInv.get(), r.get(), n.get(), bnctx.get()))
        return false;
    if (BN_is_zero(rInv.get()))
        return false;
    if (!BN_mod_inverse(rInv.get(), rInv.get(), n.get(), bnctx.get()))
        return false;
    // u2 = s / r, u1 = -e / r.
    if (!BN_mod_mul(u2.get(), s.get(), rInv.get(), n.get(), bnctx.get()))
        return false;
    if (!BN_mod_mul(u1.get(), e.get(), rInv.get(), n.get(), bnctx.get()))
        return false;
    if (!BN_is_zero(u1.get()) && !BN_sub(u1.get(), n.get(), u1.get()))
        return false;

    unsigned char vchU[32];
    const secp256k1_pubkey* terms[2];
    size_t nTerms = 0;
    secp256k1_pubkey termR = pointR, termG;
    if (!BN_is_zero(u2.get())) {
        if (BN_bn2binpad(u2.get(), vchU, 32) != 32)
            return false;
        if (!secp256k1_ec_pubkey_tweak_mul(ctx, &termR, vchU))
            return false;
        terms[nTerms++] = &termR;
    }
    if (!BN_is_zero(u1.get())) {
        if (BN_bn2binpad(u1.get(), vchU, 32) != 32)
            return false;
        if (!secp256k1_ec_pubkey_create(ctx, &termG, vchU))
            return false;
        terms[nTerms++] = &termG;
    }
    // Both zero, or a sum at infinity, recovers no key.
    if (nTerms == 0)
        return false;
    return secp256k1_ec_pubkey_combine(ctx, &result, terms, nTerms) == 1;
}

} // namespace

bool CheckSecretKeyRange(const unsigned char vch[32])
{
    return CompareBigEndian(vch, 32, vchZero, 0) > 0 && CompareBigEndian(vch, 32, vchMaxModOrder, 32) <= 0;
}

bool CheckSignatureElement(const unsigned char* vch, size_t len, bool fHalf)
{
    if (vch == nullptr)
        return false;
    return CompareBigEndian(vch, len, vchZero, 0) > 0 &&
           CompareBigEndian(vch, len, fHalf ? vchMaxModHalfOrder : vchMaxModOrder, 32) <= 0;
}

bool ParseLaxDerSignature(const unsigned char* pch, size_t nLen, unsigned char r[32], unsigned char s[32])
{
    if (pch == nullptr || nLen == 0 || pch[0] != 0x30)
        return false;
    size_t pos = 1, nSeqLen;
    bool fIndefinite;
    if (!ReadBerLength(pch, nLen, pos, nSeqLen, true, fIndefinite))
        return false;
    const size_t nSeqEnd = pos + nSeqLen;
    if (!ReadBerInteger(pch, nSeqEnd, pos, r))
        return false;
    if (!ReadBerInteger(pch, nSeqEnd, pos, s))
        return false;
    if (fIndefinite)
        return nSeqEnd - pos >= 2 && pch[pos] == 0 && pch[pos + 1] == 0;
    return pos == nSeqEnd;
}

bool CECKey::ParsePubKey(const unsigned char* pch, size_t len)
{
    fSet = len > 0 && secp256k1_ec_pubkey_parse(GetSecp256k1Context(), &pubkey, pch, len) == 1;
    return fSet;
}

namespace {

// The lax signature reader, then the library's verify against a parsed key.
bool VerifyWithPoint(const secp256k1_pubkey& point, const uint256& hash, const std::vector<unsigned char>& vchSig)
{
    if (vchSig.empty())
        return false;
    unsigned char rs[64];
    if (!ParseLaxDerSignature(vchSig.data(), vchSig.size(), rs, rs + 32))
        return false;
    const secp256k1_context* ctx = GetSecp256k1Context();
    secp256k1_ecdsa_signature sig;
    // r or s of n or more cannot verify.
    if (!secp256k1_ecdsa_signature_parse_compact(ctx, &sig, rs))
        return false;
    // The library accepts only low s; the high form verifies like the low.
    secp256k1_ecdsa_signature_normalize(ctx, &sig, &sig);
    return secp256k1_ecdsa_verify(ctx, &sig, hash.begin(), &point) == 1;
}

// The points of recently parsed compressed keys, by their exact bytes:
// parsing one takes a square root, about a tenth of a verification (the
// longer forms are only checked against the curve, which costs little), and
// a key is often verified again (a transaction in the pool, then in its
// block; coins of one address). Only successful parses are kept and a hit
// needs all bytes equal, so a hit gives what the parse would. A slot fills
// two cache lines and has its own lock, held for a copy; a collision only
// evicts.
class CParsedKeyCache
{
    static const size_t SLOT_BITS = 12;
    static const size_t KEY_BYTES = 33;

    struct alignas(128) Slot {
        std::atomic<bool> fLocked{false};
        unsigned char vch[KEY_BYTES] = {}; // header 0 while empty
        secp256k1_pubkey point;

        void Lock()
        {
            while (fLocked.exchange(true, std::memory_order_acquire))
                std::this_thread::yield();
        }
        void Unlock() { fLocked.store(false, std::memory_order_release); }
    };

    std::unique_ptr<Slot[]> slots;
    // Keeps the slot of a key unpredictable to whoever chooses keys.
    uint64_t nSalt;

    Slot& SlotFor(const unsigned char* pch)
    {
        uint64_t n = nSalt;
        for (size_t i = 0; i < 16; i++)
            n = (n ^ pch[i + 1]) * 0x100000001B3ull;
        return slots[(n * 0x9E3779B97F4A7C15ull) >> (64 - SLOT_BITS)];
    }

public:
    CParsedKeyCache() : slots(new Slot[size_t{1} << SLOT_BITS])
    {
        GetRandBytes(reinterpret_cast<unsigned char*>(&nSalt), sizeof(nSalt));
    }

    // What secp256k1_ec_pubkey_parse gives for these bytes.
    bool Parse(const unsigned char* pch, size_t len, secp256k1_pubkey& point)
    {
        // An empty slot's header 0 is no compressed key's header.
        if (len != KEY_BYTES || (pch[0] != 0x02 && pch[0] != 0x03))
            return len > 0 && secp256k1_ec_pubkey_parse(GetSecp256k1Context(), &point, pch, len) == 1;
        Slot& slot = SlotFor(pch);
        slot.Lock();
        const bool fHit = std::memcmp(slot.vch, pch, KEY_BYTES) == 0;
        if (fHit) point = slot.point;
        slot.Unlock();
        if (fHit)
            return true;
        if (secp256k1_ec_pubkey_parse(GetSecp256k1Context(), &point, pch, len) != 1)
            return false;
        slot.Lock();
        std::memcpy(slot.vch, pch, KEY_BYTES);
        slot.point = point;
        slot.Unlock();
        return true;
    }
};

CParsedKeyCache& ParsedKeys()
{
    static CParsedKeyCache cache;
    return cache;
}

} // namespace

void CECKey::GetPubKey(std::vector<unsigned char>& vchOut, bool fCompressed) const
{
    KLQ_CHECK(fSet);
    unsigned char buf[65];
    size_t len = sizeof(buf);
    secp256k1_ec_pubkey_serialize(GetSecp256k1Context(), buf, &len, &pubkey,
                                  fCompressed ? SECP256K1_EC_COMPRESSED : SECP256K1_EC_UNCOMPRESSED);
    KLQ_CHECK(len >= 1 && len <= 65);
    vchOut.assign(buf, buf + len);
}

CPubKey CECKey::GetPubKey(bool fCompressed) const
{
    KLQ_CHECK(fSet);
    unsigned char buf[65];
    size_t len = sizeof(buf);
    secp256k1_ec_pubkey_serialize(GetSecp256k1Context(), buf, &len, &pubkey,
                                  fCompressed ? SECP256K1_EC_COMPRESSED : SECP256K1_EC_UNCOMPRESSED);
    return CPubKey(buf, buf + len);
}

bool CECKey::Verify(const uint256& hash, const std::vector<unsigned char>& vchSig) const
{
    return fSet && VerifyWithPoint(pubkey, hash, vchSig);
}

bool CECKey::RecoverFromCompact(const uint256& hash, const unsigned char rs[64], int nRecId)
{
    fSet = false;
    if (nRecId < 0 || nRecId > 2)
        return false;
    const secp256k1_context* ctx = GetSecp256k1Context();
    const bool fRInRange = CompareBigEndian(rs, 32, vchCurveOrder, 32) < 0;
    const bool fSInRange =
        CompareBigEndian(rs + 32, 32, vchZero, 0) > 0 && CompareBigEndian(rs + 32, 32, vchCurveOrder, 32) < 0;
    if (fRInRange && fSInRange) {
        secp256k1_ecdsa_recoverable_signature sig;
        if (!secp256k1_ecdsa_recoverable_signature_parse_compact(ctx, &sig, rs, nRecId))
            return false;
        fSet = secp256k1_ecdsa_recover(ctx, &pubkey, &sig, hash.begin()) == 1;
    } else {
        fSet = RecoverWithWideScalars(hash, rs, nRecId, pubkey);
    }
    return fSet;
}

bool CECKey::AddTweakToPubKey(const unsigned char t[32])
{
    if (!fSet)
        return false;
    if (CompareBigEndian(t, 32, vchCurveOrder, 32) >= 0)
        return false;
    // A zero tweak leaves the point as it is.
    if (CompareBigEndian(t, 32, vchZero, 0) == 0)
        return true;
    fSet = secp256k1_ec_pubkey_tweak_add(GetSecp256k1Context(), &pubkey, t) == 1;
    return fSet;
}

bool CECKey::CurveAvailable()
{
    return GetSecp256k1Context() != nullptr;
}

bool CPubKey::Verify(const uint256& hash, const std::vector<unsigned char>& vchSig) const
{
    if (!IsValid())
        return false;
    secp256k1_pubkey point;
    return ParsedKeys().Parse(begin(), size(), point) && VerifyWithPoint(point, hash, vchSig);
}

bool CPubKey::RecoverFromCompactSig(const uint256& hash, const std::vector<unsigned char>& vchSig)
{
    if (vchSig.size() != 65)
        return false;
    // Unsigned arithmetic: header bytes below 27 wrap around.
    const unsigned int nHeader = static_cast<unsigned char>(vchSig[0] - 27);
    const int nRecId = nHeader & 3;
    const bool fComp = (nHeader & 4) != 0;
    CECKey key;
    if (!key.RecoverFromCompact(hash, &vchSig[1], nRecId))
        return false;
    *this = key.GetPubKey(fComp);
    return true;
}

bool CPubKey::IsValidOnCurve() const
{
    if (!IsValid())
        return false;
    CECKey key;
    return key.ParsePubKey(begin(), size());
}

bool CPubKey::Decompress()
{
    if (!IsValid())
        return false;
    CECKey key;
    if (!key.ParsePubKey(begin(), size()))
        return false;
    *this = key.GetPubKey(false);
    return true;
}

bool CPubKey::Derive(CPubKey& pubkeyChild, unsigned char ccChild[32], unsigned int nChild,
                     const unsigned char cc[32]) const
{
    KLQ_CHECK(IsValid());
    KLQ_CHECK((nChild >> 31) == 0);
    KLQ_CHECK(size() == 33);
    unsigned char out[64];
    Bip32ChildHash(cc, nChild, vchPubKeyData[0], vchPubKeyData + 1, out);
    std::memcpy(ccChild, out + 32, 32);
    CECKey key;
    bool fOk = key.ParsePubKey(begin(), size());
    if (fOk)
        fOk = key.AddTweakToPubKey(out);
    pubkeyChild = fOk ? key.GetPubKey(true) : CPubKey();
    return fOk;
}

void CExtKeyHeader::EncodeHeader(unsigned char code[BIP32_EXTKEY_SIZE]) const
{
    code[0] = nTreeDepth;
    std::memcpy(code + 1, vchParentId, 4);
    WriteBE32(code + 5, nChild);
    std::memcpy(code + 9, chainCode, 32);
}

void CExtKeyHeader::ParseHeader(const unsigned char code[BIP32_EXTKEY_SIZE])
{
    nTreeDepth = code[0];
    std::memcpy(vchParentId, code + 1, 4);
    nChild = ReadBE32(code + 5);
    std::memcpy(chainCode, code + 9, 32);
}

bool CExtKeyHeader::HeaderEquals(const CExtKeyHeader& b) const
{
    return nTreeDepth == b.nTreeDepth && std::memcmp(vchParentId, b.vchParentId, 4) == 0 && nChild == b.nChild &&
           std::memcmp(chainCode, b.chainCode, 32) == 0;
}

void CExtKeyHeader::SetChildHeader(CExtKeyHeader& child, const CKeyID& idParent, unsigned int nChildIn) const
{
    child.nTreeDepth = static_cast<unsigned char>(nTreeDepth + 1);
    std::memcpy(child.vchParentId, idParent.begin(), 4);
    child.nChild = nChildIn;
}

void CExtPubKey::Encode(unsigned char code[BIP32_EXTKEY_SIZE]) const
{
    KLQ_CHECK(pubkey.size() == 33);
    EncodeHeader(code);
    std::memcpy(code + 41, pubkey.begin(), 33);
}

void CExtPubKey::Parse(const unsigned char code[BIP32_EXTKEY_SIZE])
{
    ParseHeader(code);
    pubkey.Set(code + 41, code + BIP32_EXTKEY_SIZE);
}

bool CExtPubKey::Derive(CExtPubKey& out, unsigned int nChildIn) const
{
    SetChildHeader(out, pubkey.GetID(), nChildIn);
    return pubkey.Derive(out.pubkey, out.chainCode, nChildIn, chainCode);
}
