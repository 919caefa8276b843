// Public keys of the curve secp256k1: the serialized key CPubKey with its id
// CKeyID, signature verification, recovery from compact signatures, BIP32
// public derivation (CExtPubKey), and the range checks of secrets and
// signature elements.
#ifndef KLQ_PUBKEY_H
#define KLQ_PUBKEY_H

#include "util/hash.h"
#include "util/serialize.h"
#include "util/uint256.h"

#include <secp256k1.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

// The Hash160 of a serialized public key.
class CKeyID : public uint160
{
public:
    CKeyID() : uint160() {}
    CKeyID(const uint160& in) : uint160(in) {}
};

// True for 32 big-endian bytes holding 1 .. n - 1 (n the group order).
bool CheckSecretKeyRange(const unsigned char vch[32]);

// True when the big-endian number of len bytes is at least 1 and at most
// n - 1, or (n - 1) / 2 with fHalf. Leading bytes beyond 32 must be zero.
bool CheckSignatureElement(const unsigned char* vch, size_t len, bool fHalf);

// Reads r and s from a signature encoded the way the verifier accepts it: a
// SEQUENCE of two INTEGERs in BER, that is long-form or padded lengths, an
// indefinite-length SEQUENCE ended by 00 00, zero-padded integers and any
// bytes after the SEQUENCE. Refused: other tags, lengths beyond the input,
// bytes left inside a definite SEQUENCE, negative integers and integers of
// 2^256 or more. r and s are written as 32 big-endian bytes.
bool ParseLaxDerSignature(const unsigned char* pch, size_t nLen, unsigned char r[32], unsigned char s[32]);

// A serialized public key: 33 bytes (compressed, header 02/03) or 65 bytes
// (uncompressed 04, hybrid 06/07). The header fixes the length; a key whose
// bytes do not match it is invalid (header 0xFF).
class CPubKey
{
private:
    unsigned char vchPubKeyData[65];

    // The length implied by a header byte; 0 for an unknown header.
    static unsigned int GetLen(unsigned char chHeader)
    {
        if (chHeader == 2 || chHeader == 3)
            return 33;
        if (chHeader == 4 || chHeader == 6 || chHeader == 7)
            return 65;
        return 0;
    }

    void Invalidate() { vchPubKeyData[0] = 0xFF; }

public:
    CPubKey()
    {
        std::memset(vchPubKeyData, 0, sizeof(vchPubKeyData));
        Invalidate();
    }

    // Copies the bytes when their length is the one their header implies;
    // otherwise the key becomes invalid.
    template <typename T> void Set(const T pbegin, const T pend)
    {
        const size_t len = pend == pbegin ? 0 : static_cast<size_t>(pend - pbegin);
        if (len && GetLen(pbegin[0]) == len) {
            std::memcpy(vchPubKeyData, &pbegin[0], len);
        } else {
            Invalidate();
        }
    }

    template <typename T> CPubKey(const T pbegin, const T pend) : CPubKey() { Set(pbegin, pend); }

    explicit CPubKey(const std::vector<unsigned char>& vch) : CPubKey() { Set(vch.begin(), vch.end()); }

    unsigned int size() const { return GetLen(vchPubKeyData[0]); }
    const unsigned char* begin() const { return vchPubKeyData; }
    const unsigned char* end() const { return vchPubKeyData + size(); }
    const unsigned char& operator[](unsigned int pos) const { return vchPubKeyData[pos]; }

    // Keys compare by their serialized bytes.
    friend bool operator==(const CPubKey& a, const CPubKey& b)
    {
        return a.size() == b.size() && std::memcmp(a.vchPubKeyData, b.vchPubKeyData, a.size()) == 0;
    }
    friend bool operator!=(const CPubKey& a, const CPubKey& b) { return !(a == b); }
    friend bool operator<(const CPubKey& a, const CPubKey& b)
    {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
    }

    // Compact size of the length, then the bytes.
    uint64_t GetSerializeSize(int, int) const { return size() + GetSizeOfCompactSize(size()); }

    template <typename Stream> void Serialize(Stream& s, int, int) const
    {
        const unsigned int len = size();
        WriteCompactSize(s, len);
        s.write(reinterpret_cast<const char*>(vchPubKeyData), len);
    }

    // A length above 65 is skipped and leaves the key invalid; so does a
    // length that differs from the one the header read implies, so no stale
    // bytes ever become part of a key.
    template <typename Stream> void Unserialize(Stream& s, int, int)
    {
        const uint64_t len = ReadCompactSize(s);
        if (len <= 65) {
            if (len)
                s.read(reinterpret_cast<char*>(vchPubKeyData), len);
            if (len == 0 || GetLen(vchPubKeyData[0]) != len)
                Invalidate();
        } else {
            char dummy;
            for (uint64_t i = 0; i < len; i++)
                s.read(&dummy, 1);
            Invalidate();
        }
    }

    CKeyID GetID() const { return CKeyID(Hash160(begin(), end())); }

    bool IsValid() const { return size() > 0; }
    bool IsCompressed() const { return size() == 33; }

    // Whether vchSig signs hash with this key. Any encoding that
    // ParseLaxDerSignature reads verifies like its strict DER form, and s
    // above half the group order is accepted; script rules add the
    // strictness checks.
    bool Verify(const uint256& hash, const std::vector<unsigned char>& vchSig) const;

    // Sets this key from a 65-byte compact signature of hash: header byte
    // 27 + recovery id (+ 4 for a compressed key), then r and s.
    bool RecoverFromCompactSig(const uint256& hash, const std::vector<unsigned char>& vchSig);

    // Valid and a point of the curve.
    bool IsValidOnCurve() const;

    // Replaces the key by its 65-byte uncompressed form.
    bool Decompress();

    // BIP32 public child derivation; a valid 33-byte key and a normal
    // (not hardened) child number are preconditions.
    bool Derive(CPubKey& pubkeyChild, unsigned char ccChild[32], unsigned int nChild, const unsigned char cc[32]) const;
};

// A parsed public point for one operation.
class CECKey
{
private:
    secp256k1_pubkey pubkey;
    bool fSet = false;

public:
    CECKey() { std::memset(&pubkey, 0, sizeof(pubkey)); }

    // Accepts compressed, uncompressed and hybrid keys of a curve point.
    bool ParsePubKey(const unsigned char* pch, size_t len);
    // The point's serialization; a parsed key is a precondition.
    void GetPubKey(std::vector<unsigned char>& vchOut, bool fCompressed) const;
    CPubKey GetPubKey(bool fCompressed) const;
    bool Verify(const uint256& hash, const std::vector<unsigned char>& vchSig) const;
    // Recovery id 0 .. 2; rs holds r and s as 32 big-endian bytes each.
    bool RecoverFromCompact(const uint256& hash, const unsigned char rs[64], int nRecId);
    // The point becomes Q + t.G; false when t is not below n or the sum is
    // the point at infinity.
    bool AddTweakToPubKey(const unsigned char t[32]);

    static bool CurveAvailable();
};

// Hardened child numbers have this bit set.
static const unsigned int BIP32_HARDENED_KEY_LIMIT = 0x80000000;
static const unsigned int BIP32_EXTKEY_SIZE = 74;

// The fields that BIP32 extended private and public keys share, and bytes
// 0 .. 40 of their 74-byte form: depth, parent fingerprint, child number
// (big-endian) and chain code.
struct CExtKeyHeader
{
    unsigned char nTreeDepth = 0;
    unsigned char vchParentId[4] = {0, 0, 0, 0};
    unsigned int nChild = 0;
    unsigned char chainCode[32] = {};

    void EncodeHeader(unsigned char code[BIP32_EXTKEY_SIZE]) const;
    void ParseHeader(const unsigned char code[BIP32_EXTKEY_SIZE]);
    bool HeaderEquals(const CExtKeyHeader& b) const;
    // The child's depth (wrapping at 8 bits), the parent's fingerprint (the
    // first 4 bytes of its key id) and the child number.
    void SetChildHeader(CExtKeyHeader& child, const CKeyID& idParent, unsigned int nChildIn) const;
};

// BIP32 extended public key.
struct CExtPubKey : public CExtKeyHeader
{
    CPubKey pubkey;

    friend bool operator==(const CExtPubKey& a, const CExtPubKey& b)
    {
        return a.HeaderEquals(b) && a.pubkey == b.pubkey;
    }

    // The 74-byte form; a 33-byte key is a precondition.
    void Encode(unsigned char code[BIP32_EXTKEY_SIZE]) const;
    void Parse(const unsigned char code[BIP32_EXTKEY_SIZE]);
    bool Derive(CExtPubKey& out, unsigned int nChild) const;
};

#endif // KLQ_PUBKEY_H
