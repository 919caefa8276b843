// BIP38 encryption and decryption of single private keys.
#include "wallet/bip38.h"

#include "crypto/scrypt.h"
#include "crypto/sha256.h"
#include "script/base58.h"
#include "script/eccontext.h"
#include "script/key.h"
#include "util/hash.h"
#include "util/utilstrencodings.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <secp256k1.h>

#include <cstring>
#include <memory>

namespace {

// 2 prefix bytes, 1 flag byte, 4 bytes of address hash, two 16-byte parts and a 4-byte checksum.
const size_t BIP38_RECORD_SIZE = 43;
const unsigned char BIP38_PREFIX = 0x01;
const unsigned char BIP38_KIND_PLAIN = 0x42;
const unsigned char BIP38_KIND_EC = 0x43;
const unsigned char BIP38_FLAG_PLAIN = 0xC0;
const unsigned char BIP38_FLAG_COMPRESSED = 0x20;
const unsigned char BIP38_FLAG_LOTSEQUENCE = 0x04;

// Bytes of the record.
const size_t POS_FLAG = 2;
const size_t POS_ADDRESSHASH = 3;
// In a plain record, 16 encrypted bytes start here. In an EC record, 8 bytes of owner entropy do,
// followed at POS_EC_PART1_HALF by the first 8 encrypted bytes of part 1.
const size_t POS_PART1 = 7;
const size_t POS_PART2 = 23;
const size_t POS_EC_PART1_HALF = 15;

struct CCipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// The bare AES-256 block cipher on one 16-byte block.
bool AesBlock(bool fEncrypt, const unsigned char* pKey, const unsigned char* pIn, unsigned char* pOut)
{
    std::unique_ptr<EVP_CIPHER_CTX, CCipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
    int nLen = 0, nFinal = 0;
    // Any failing step, a failed allocation included, makes the result false. Padding must be off:
    // with it, encryption would write a second block beyond the 16 bytes of pOut, and decryption
    // would hold its block back. ECB over one block needs no initialization vector.
    return ctx && EVP_CipherInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, pKey, nullptr, fEncrypt ? 1 : 0) == 1 &&
           EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
           EVP_CipherUpdate(ctx.get(), pOut, &nLen, pIn, 16) == 1 &&
           EVP_CipherFinal_ex(ctx.get(), pOut + nLen, &nFinal) == 1 && nLen + nFinal == 16;
}

// Block i (0 or 1) of a 32-byte secret: AES under derivedhalf2 of the secret's
// half XOR derivedhalf1's half. Decryption reverses it.
bool EncryptHalf(const CKeyingMaterial& vchDerived, const unsigned char* pPlain, unsigned char* pOut, int i)
{
    // The masked block still reveals the secret to anyone knowing the derived bytes, so it is kept
    // in the key memory type.
    CKeyingMaterial vchBlock(16);
    for (int j = 0; j < 16; j++)
        vchBlock[j] = pPlain[j] ^ vchDerived[16 * i + j];
    // vchDerived must hold 64 bytes: the first 32 are the XOR mask, 16 for each block, and the
    // last 32 are the AES key.
    return AesBlock(true, vchDerived.data() + 32, vchBlock.data(), pOut);
}

bool DecryptHalf(const CKeyingMaterial& vchDerived, const unsigned char* pCipher, unsigned char* pOut, int i)
{
    if (!AesBlock(false, vchDerived.data() + 32, pCipher, pOut))
        return false;
    // The mask was applied before encryption, so it comes off after decryption, in place.
    for (int j = 0; j < 16; j++)
        pOut[j] ^= vchDerived[16 * i + j];
    return true;
}

// N and r set the memory cost, 128 * r * N bytes: 16 MiB for the passphrase calls with N = 16384
// and r = 8. Every parameter is part of the format; changing one makes existing records
// undecryptable.
CKeyingMaterial Scrypt(const unsigned char* pPass, size_t nPass, const unsigned char* pSalt, size_t nSalt,
                       uint32_t N, uint32_t r, uint32_t p, uint32_t nOut)
{
    CKeyingMaterial vchOut(nOut);
    ScryptDerive(pPass, static_cast<uint32_t>(nPass), pSalt, static_cast<uint32_t>(nSalt), vchOut.data(), N, r, p,
                 nOut);
    return vchOut;
}

// Double SHA-256 into wiped memory: its results are secrets here.
CKeyingMaterial DoubleSha256Secure(const unsigned char* p1, size_t n1, const unsigned char* p2, size_t n2)
{
    CKeyingMaterial vch(CSha256Hasher::OUTPUT_SIZE);
    CSha256Hasher().Write(p1, n1).Write(p2, n2).Finalize(vch.data());
    // Reading and overwriting the same buffer works because Write takes in the first digest before
    // Finalize stores the second.
    CSha256Hasher().Write(vch.data(), vch.size()).Finalize(vch.data());
    return vch;
}

std::vector<unsigned char> AddressHashBytes(const std::string& strAddress)
{
    // Hashes the address as text, not its decoded bytes, so the exact spelling of the address
    // counts.
    const uint256 hash = DoubleSha256(strAddress.begin(), strAddress.end());
    return std::vector<unsigned char>(hash.begin(), hash.begin() + 4);
}

// Whether the key's address on this network hashes to the record's address
// hash: the standard's check of a decrypted key.
bool AddressHashMatches(const CKey& key, const unsigned char* pAddressHash)
{
    // Decrypted bytes may be zero or beyond the curve order; such a key has no public key to
    // derive an address from.
    if (!key.IsValid())
        return false;
    // The address depends on the key's compression setting, so a wrong flag fails the comparison
    // just like a wrong key.
    const std::string strAddress = CGorvaneAddress(key.GetPubKey().GetID()).ToString();
    return std::memcmp(AddressHashBytes(strAddress).data(), pAddressHash, 4) == 0;
}

bool DecryptPlain(const SecureString& strPassphrase, const std::vector<unsigned char>& vchRecord,
                  CKeyingMaterial& vchSecret, bool fCompressed)
{
    // The salt is the address hash stored in the record, and the cost parameters must equal those
    // in Bip38Encrypt.
    const CKeyingMaterial vchDerived =
        Scrypt(reinterpret_cast<const unsigned char*>(strPassphrase.data()), strPassphrase.size(),
               &vchRecord[POS_ADDRESSHASH], 4, 16384, 8, 8, 64);
    CKeyingMaterial vchKey(32);
    if (!DecryptHalf(vchDerived, &vchRecord[POS_PART1], vchKey.data(), 0) ||
        !DecryptHalf(vchDerived, &vchRecord[POS_PART2], vchKey.data() + 16, 1))
        return false;
    CKey key;
    key.Set(vchKey.begin(), vchKey.end(), fCompressed);
    // AES reports no error for a wrong passphrase and just yields other bytes. This comparison is
    // what detects it, with a chance of about 1 in 2^32 that a wrong key passes.
    if (!AddressHashMatches(key, &vchRecord[POS_ADDRESSHASH]))
        return false;
    // The caller's secret is replaced only after the check, so a failure leaves it as it was.
    vchSecret.swap(vchKey);
    return true;
}

// The private key is the product of two factors modulo the curve order: the passfactor, which
// comes from the passphrase, and factorb, which comes from the seedb encrypted in the record. The
// passfactor's public point is in turn needed to decrypt seedb.
bool DecryptEC(const SecureString& strPassphrase, const std::vector<unsigned char>& vchRecord,
               CKeyingMaterial& vchSecret, bool fCompressed)
{
    const bool fLotSequence = (vchRecord[POS_FLAG] & BIP38_FLAG_LOTSEQUENCE) != 0;
    const std::vector<unsigned char> vchAddressHash(&vchRecord[POS_ADDRESSHASH], &vchRecord[POS_ADDRESSHASH] + 4);
    const std::vector<unsigned char> vchOwnerEntropy(&vchRecord[POS_PART1], &vchRecord[POS_PART1] + 8);
    // With a lot and sequence number, only the first 4 entropy bytes are salt and the other 4 hold
    // that number; otherwise all 8 are salt.
    const std::vector<unsigned char> vchOwnerSalt(vchOwnerEntropy.begin(),
                                                  vchOwnerEntropy.begin() + (fLotSequence ? 4 : 8));

    CKeyingMaterial vchPassfactor = Bip38ComputePassfactor(strPassphrase, vchOwnerSalt);
    // In this case the scrypt result is only a prefactor, which is hashed together with all 8
    // entropy bytes.
    if (fLotSequence)
        vchPassfactor = Bip38PassfactorFromPrefactor(vchOwnerEntropy, vchPassfactor);

    const secp256k1_context* ctx = GetSecp256k1Context();
    secp256k1_pubkey passpointRaw;
    // Fails when the passfactor is zero or not below the curve order.
    if (!secp256k1_ec_pubkey_create(ctx, &passpointRaw, vchPassfactor.data()))
        return false;
    unsigned char vchPasspoint[33];
    size_t nPasspoint = sizeof(vchPasspoint);
    // Always the 33-byte compressed form, whatever fCompressed says, because these exact bytes are
    // the scrypt input below.
    secp256k1_ec_pubkey_serialize(ctx, vchPasspoint, &nPasspoint, &passpointRaw, SECP256K1_EC_COMPRESSED);
    const CPubKey passpoint(vchPasspoint, vchPasspoint + nPasspoint);

    const CKeyingMaterial vchDerived = Bip38DeriveEcKey(vchAddressHash, vchOwnerEntropy, passpoint);

    // Part 2 gives the second half of part 1 and the end of seedb; the whole
    // part 1 then gives the start of seedb.
    CKeyingMaterial vchPart2(16), vchPart1(16), vchSeedB(24);
    // Has to come before part 1, whose last 8 encrypted bytes exist only inside this block. Index
    // 1 selects mask bytes 16 to 31.
    if (!DecryptHalf(vchDerived, &vchRecord[POS_PART2], vchPart2.data(), 1))
        return false;
    unsigned char vchEncryptedPart1[16];
    // Joins record bytes 15 to 22 with the first 8 decrypted bytes of part 2 into one full cipher
    // block.
    std::memcpy(vchEncryptedPart1, &vchRecord[POS_EC_PART1_HALF], 8);
    std::memcpy(vchEncryptedPart1 + 8, vchPart2.data(), 8);
    if (!DecryptHalf(vchDerived, vchEncryptedPart1, vchPart1.data(), 0))
        return false;
    // The 24 bytes of seedb are the 16 of part 1 followed by the last 8 of part 2.
    std::memcpy(vchSeedB.data(), vchPart1.data(), 16);
    std::memcpy(vchSeedB.data() + 16, vchPart2.data() + 8, 8);

    const CKeyingMaterial vchFactorB = Bip38ComputeFactorB(vchSeedB);
    // The multiplication works in place, so it runs on a copy that starts as the passfactor.
    CKeyingMaterial vchKey(vchPassfactor);
    if (!secp256k1_ec_seckey_tweak_mul(ctx, vchKey.data(), vchFactorB.data()))
        return false;
    CKey key;
    key.Set(vchKey.begin(), vchKey.end(), fCompressed);
    if (!AddressHashMatches(key, vchAddressHash.data()))
        return false;
    vchSecret.swap(vchKey);
    return true;
}

} // namespace

std::string Bip38AddressHash(const std::string& strAddress)
{
    return BytesToHex(AddressHashBytes(strAddress));
}

CKeyingMaterial Bip38ComputePassfactor(const SecureString& strPassphrase, const std::vector<unsigned char>& vchOwnerSalt)
{
    return Scrypt(reinterpret_cast<const unsigned char*>(strPassphrase.data()), strPassphrase.size(),
                  vchOwnerSalt.data(), vchOwnerSalt.size(), 16384, 8, 8, 32);
}

CKeyingMaterial Bip38PassfactorFromPrefactor(const std::vector<unsigned char>& vchOwnerEntropy,
                                             const CKeyingMaterial& vchPrefactor)
{
    // The order is fixed: prefactor first, then entropy. Swapping them would give a different key.
    return DoubleSha256Secure(vchPrefactor.data(), vchPrefactor.size(), vchOwnerEntropy.data(),
                              vchOwnerEntropy.size());
}

CKeyingMaterial Bip38DeriveEcKey(const std::vector<unsigned char>& vchAddressHash,
                                 const std::vector<unsigned char>& vchOwnerEntropy, const CPubKey& passpoint)
{
    // The salt is the address hash followed by the owner entropy, 4 + 8 = 12 bytes.
    std::vector<unsigned char> vchSalt(vchAddressHash);
    vchSalt.insert(vchSalt.end(), vchOwnerEntropy.begin(), vchOwnerEntropy.end());
    // Low cost parameters are enough here, since the passpoint already depends on the expensive
    // passphrase derivation.
    return Scrypt(passpoint.begin(), passpoint.size(), vchSalt.data(), vchSalt.size(), 1024, 1, 1, 64);
}

CKeyingMaterial Bip38ComputeFactorB(const CKeyingMaterial& vchSeedB)
{
    return DoubleSha256Secure(vchSeedB.data(), vchSeedB.size(), nullptr, 0);
}

std::string Bip38Encrypt(const std::string& strAddress, const SecureString& strPassphrase,
                         const CKeyingMaterial& vchSecret, bool fCompressed)
{
    // EncryptHalf reads 16 bytes at offsets 0 and 16 without a length check, so any other size is
    // refused first.
    if (vchSecret.size() != 32)
        return std::string();
    // strAddress must belong to vchSecret with the same fCompressed. It is not checked here, and a
    // mismatch would make Bip38Decrypt refuse the record.
    const std::vector<unsigned char> vchAddressHash = AddressHashBytes(strAddress);
    const CKeyingMaterial vchDerived =
        Scrypt(reinterpret_cast<const unsigned char*>(strPassphrase.data()), strPassphrase.size(),
               vchAddressHash.data(), vchAddressHash.size(), 16384, 8, 8, 64);

    // 39 bytes; the encoder appends the 4 checksum bytes that bring it to the full record size.
    std::vector<unsigned char> vchRecord(BIP38_RECORD_SIZE - 4);
    vchRecord[0] = BIP38_PREFIX;
    vchRecord[1] = BIP38_KIND_PLAIN;
    vchRecord[POS_FLAG] = fCompressed ? (BIP38_FLAG_PLAIN | BIP38_FLAG_COMPRESSED) : BIP38_FLAG_PLAIN;
    std::memcpy(&vchRecord[POS_ADDRESSHASH], vchAddressHash.data(), 4);
    if (!EncryptHalf(vchDerived, vchSecret.data(), &vchRecord[POS_PART1], 0) ||
        !EncryptHalf(vchDerived, vchSecret.data() + 16, &vchRecord[POS_PART2], 1))
        return std::string();
    return EncodeBase58WithChecksum(vchRecord);
}

bool Bip38Decrypt(const SecureString& strPassphrase, const std::string& strEncryptedKey, CKeyingMaterial& vchSecret,
                  bool& fCompressed)
{
    std::vector<unsigned char> vchRecord;
    // The exact size is tested before any indexing, so every fixed position used below lies inside
    // the record.
    if (!DecodeBase58(strEncryptedKey, vchRecord) || vchRecord.size() != BIP38_RECORD_SIZE)
        return false;
    if (vchRecord[0] != BIP38_PREFIX)
        return false;
    // Written before decryption, so it may change even when the result is false, unlike vchSecret.
    fCompressed = (vchRecord[POS_FLAG] & BIP38_FLAG_COMPRESSED) != 0;
    if (vchRecord[1] == BIP38_KIND_PLAIN)
        return DecryptPlain(strPassphrase, vchRecord, vchSecret, fCompressed);
    if (vchRecord[1] == BIP38_KIND_EC)
        return DecryptEC(strPassphrase, vchRecord, vchSecret, fCompressed);
    return false;
}
