// Private keys of the curve secp256k1: CKey with deterministic signing,
// compact (recoverable) signing, the DER private-key records of the wallet
// (CPrivKey), BIP32 private derivation (CExtKey) and the start-up self test.
#ifndef KLQ_KEY_H
#define KLQ_KEY_H

#include "script/pubkey.h"
#include "util/allocators.h"
#include "util/uint256.h"

#include <cstring>
#include <vector>

// A secret of 1 .. n - 1 held inside the object, whose memory pages stay
// pinned while it lives and whose bytes are wiped when it ends.
class CKey
{
private:
    bool fValid;
    bool fPubKeyCompressed;
    unsigned char vchKeyBytes[32];

    void LockKeyBytes() { LockedPageManager::Get().LockRange(vchKeyBytes, sizeof(vchKeyBytes)); }

public:
    CKey() : fValid(false), fPubKeyCompressed(false)
    {
        std::memset(vchKeyBytes, 0, sizeof(vchKeyBytes));
        LockKeyBytes();
    }

    CKey(const CKey& other) : fValid(other.fValid), fPubKeyCompressed(other.fPubKeyCompressed)
    {
        std::memcpy(vchKeyBytes, other.vchKeyBytes, sizeof(vchKeyBytes));
        LockKeyBytes();
    }

    // Copies flags and bytes; the pins stay with each object.
    CKey& operator=(const CKey& other)
    {
        fValid = other.fValid;
        fPubKeyCompressed = other.fPubKeyCompressed;
        std::memcpy(vchKeyBytes, other.vchKeyBytes, sizeof(vchKeyBytes));
        return *this;
    }

    ~CKey()
    {
        OPENSSL_cleanse(vchKeyBytes, sizeof(vchKeyBytes));
        LockedPageManager::Get().UnlockRange(vchKeyBytes, sizeof(vchKeyBytes));
    }

    friend bool operator==(const CKey& a, const CKey& b)
    {
        return a.fValid == b.fValid && a.fPubKeyCompressed == b.fPubKeyCompressed &&
               std::memcmp(a.vchKeyBytes, b.vchKeyBytes, sizeof(a.vchKeyBytes)) == 0;
    }

    // Sets the secret when the 32 bytes are in range; otherwise the key only
    // becomes invalid.
    template <typename T> void Set(const T pbegin, const T pend, bool fCompressedIn)
    {
        if (pend - pbegin != 32 || !CheckSecretKeyRange(&pbegin[0])) {
            fValid = false;
            return;
        }
        std::memcpy(vchKeyBytes, &pbegin[0], 32);
        fValid = true;
        fPubKeyCompressed = fCompressedIn;
    }

    void SetSecret(const unsigned char vch[32], bool fCompressedIn) { Set(vch, vch + 32, fCompressedIn); }
    static bool IsValidSecret(const unsigned char vch[32]) { return CheckSecretKeyRange(vch); }

    // 32 when valid, else 0; begin and end span the 32 bytes either way.
    unsigned int size() const { return fValid ? 32 : 0; }
    const unsigned char* begin() const { return vchKeyBytes; }
    const unsigned char* end() const { return vchKeyBytes + sizeof(vchKeyBytes); }

    bool IsValid() const { return fValid; }
    bool IsCompressed() const { return fPubKeyCompressed; }

    // A fresh random secret.
    void GenerateNew(bool fCompressed);

    // The 33- or 65-byte public key; a valid key is a precondition.
    CPubKey GetPubKey() const;

    // Deterministic (RFC 6979) DER signature of hash with low s, at most 72
    // bytes; nCounter is added to the first nonce candidate.
    bool Sign(const uint256& hash, std::vector<unsigned char>& vchSig, uint32_t nCounter = 0) const;

    // 65 bytes: 27 + recovery id (+ 4 when compressed), r and s.
    bool SignCompact(const uint256& hash, std::vector<unsigned char>& vchSig) const;

    // Whether pubkey belongs to this key, by signing and verifying a random
    // hash; false at once when the two compressions differ.
    bool VerifyPubKey(const CPubKey& pubkey) const;

    // The DER ECPrivateKey record with curve parameters: 214 bytes for a
    // compressed key, 279 otherwise. A valid key is a precondition.
    CPrivKey GetPrivKey() const;

    // Reads the secret of a DER private-key record (the parameters and the
    // public key in it are ignored); the key is unchanged on failure.
    bool SetFromPrivKey(const CPrivKey& privkey, bool fCompressed);

    // Imports a record together with its public key, which sets the
    // compression; unless fSkipCheck, the pair must match.
    bool Load(const CPrivKey& privkey, const CPubKey& vchPubKey, bool fSkipCheck = false);

    // BIP32 private child derivation; a valid compressed key is a precondition.
    bool Derive(CKey& keyChild, unsigned char ccChild[32], unsigned int nChild, const unsigned char cc[32]) const;

    // The 32 bytes as they lie in memory.
    uint256 GetSecretAsUint256() const;
};

// BIP32 extended private key.
struct CExtKey : public CExtKeyHeader
{
    CKey key;

    friend bool operator==(const CExtKey& a, const CExtKey& b) { return a.HeaderEquals(b) && a.key == b.key; }

    // The 74-byte form; a valid key is a precondition.
    void Encode(unsigned char code[BIP32_EXTKEY_SIZE]) const;
    void Parse(const unsigned char code[BIP32_EXTKEY_SIZE]);
    bool Derive(CExtKey& out, unsigned int nChild) const;
    CExtPubKey GetExtPubKey() const;
    void SetFromSeed(const unsigned char* seed, unsigned int nSeedLen);
};

// Generates a key and checks that it signs for its own public key; false
// stops start-up.
bool KeyCryptoSelfTest();

#endif // KLQ_KEY_H
