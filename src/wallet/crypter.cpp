// The AES-256-CBC toolkit of wallet encryption and the encrypted key store.
#include "wallet/crypter.h"

#include "chain/fatalerror.h"
#include "util/hash.h"
#include "util/logging.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>
#include <cstring>
#include <memory>

namespace {

// Encrypts and decrypts wallet secrets with AES-256-CBC and keeps a key store whose private keys
// sit in memory only as ciphertext once it is encrypted. The cipher paths all end in RunCBC: the
// key store reaches it through EncryptKeySecret and DecryptKeySecret, which load a short-lived
// CKeyCipher with the master key and an IV taken from the public key. Unlock proves a candidate
// master key against stored keys before keeping it, and GetKey and AddKeyWithPubKey then use the
// kept copy. Store state is guarded by cs_KeyStore, which methods take again when they call each
// other.
struct CCipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
typedef std::unique_ptr<EVP_CIPHER_CTX, CCipherCtxDeleter> CipherCtxPtr;

// One padded AES-256-CBC pass over nIn bytes into pOut, which has room for
// nIn + 16; the number of bytes written, or -1 when a cipher call fails.
int RunCBC(bool fEncrypt, const unsigned char* pKey, const unsigned char* pIV, const unsigned char* pIn, size_t nIn,
           unsigned char* pOut)
{
    // The cipher calls count in int, and padding can add a whole block. Refusing inputs above
    // INT_MAX - 16 keeps both the cast and the sum nLen + nFinal in range.
    if (nIn > static_cast<size_t>(INT_MAX - WALLET_CRYPTO_BLOCK_SIZE))
        return -1;
    CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return -1;
    int nLen = 0, nFinal = 0;
    // The chain stops at the first call that fails. Final writes behind the nLen bytes of Update:
    // encrypting 32 bytes gives 32 from Update and a 16-byte padding block from Final. Decrypting
    // those 48 gives 32 from Update, which holds back the last block, and 0 from Final, which
    // checks the padding and strips it.
    const bool fOk = EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, pKey, pIV, fEncrypt ? 1 : 0) == 1 &&
                     EVP_CipherUpdate(ctx.get(), pOut, &nLen, pIn, static_cast<int>(nIn)) == 1 &&
                     EVP_CipherFinal_ex(ctx.get(), pOut + nLen, &nFinal) == 1;
    return fOk ? nLen + nFinal : -1;
}

} // namespace

CKeyCipher::CKeyCipher() : fHasKey(false)
{
    std::memset(chCipherKey, 0, sizeof(chCipherKey));
    std::memset(chCipherIV, 0, sizeof(chCipherIV));
    // The arrays are pinned while they hold only zeros, before a key can be put in them.
    LockedPageManager::Get().LockRange(chCipherKey, sizeof(chCipherKey));
    LockedPageManager::Get().LockRange(chCipherIV, sizeof(chCipherIV));
}

CKeyCipher::~CKeyCipher()
{
    // Wiping has to come before unpinning, or pages that still hold the key could be swapped to
    // disk.
    Wipe();
    LockedPageManager::Get().UnlockRange(chCipherKey, sizeof(chCipherKey));
    LockedPageManager::Get().UnlockRange(chCipherIV, sizeof(chCipherIV));
}

void CKeyCipher::Wipe()
{
    // OPENSSL_cleanse is used because a plain memset on an object about to die may be optimised
    // away.
    OPENSSL_cleanse(chCipherKey, sizeof(chCipherKey));
    OPENSSL_cleanse(chCipherIV, sizeof(chCipherIV));
    fHasKey = false;
}

bool CKeyCipher::DeriveFromPassphrase(const SecureString& strPassphrase, const std::vector<unsigned char>& vchSalt,
                                      unsigned int nRounds, unsigned int nMethod)
{
    if (nRounds < 1 || vchSalt.size() != WALLET_CRYPTO_SALT_SIZE)
        return false;

    int nKeyLen = 0;
    // EVP_BytesToKey counts rounds in an int: a larger stored count is
    // refused rather than wrapped into another key.
    if (nMethod == 0 && nRounds <= static_cast<unsigned int>(INT_MAX) &&
        strPassphrase.size() <= static_cast<size_t>(INT_MAX)) {
        // Fills the key and the IV in one call and returns the key length, 32 on success. AES-CBC
        // has a 16-byte IV, so only the first half of chCipherIV is written.
        nKeyLen = EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha512(), vchSalt.data(),
                                 reinterpret_cast<const unsigned char*>(strPassphrase.data()),
                                 static_cast<int>(strPassphrase.size()), static_cast<int>(nRounds), chCipherKey,
                                 chCipherIV);
    }
    // nKeyLen is still 0 when the method, round count or passphrase length was refused, so those
    // cases end here too. The wipe also drops a key that was set earlier.
    if (nKeyLen != static_cast<int>(WALLET_CRYPTO_KEY_SIZE)) {
        Wipe();
        return false;
    }
    fHasKey = true;
    return true;
}

bool CKeyCipher::SetKeyAndIV(const CKeyingMaterial& vchNewKey, const std::vector<unsigned char>& vchNewIV)
{
    // Unlike a failed derivation, a wrong size here leaves an earlier key and IV in force.
    if (vchNewKey.size() != WALLET_CRYPTO_KEY_SIZE || vchNewIV.size() != WALLET_CRYPTO_IV_BUFFER_SIZE)
        return false;
    std::memcpy(chCipherKey, vchNewKey.data(), WALLET_CRYPTO_KEY_SIZE);
    std::memcpy(chCipherIV, vchNewIV.data(), WALLET_CRYPTO_IV_BUFFER_SIZE);
    fHasKey = true;
    return true;
}

bool CKeyCipher::Encrypt(const CKeyingMaterial& vchPlaintext, std::vector<unsigned char>& vchCiphertext) const
{
    if (!fHasKey)
        return false;
    // Padding adds 1 to 16 bytes, so one extra block is enough room and the resize below trims it.
    // The caller's vector is overwritten before the cipher runs; its contents count only when the
    // result is true.
    vchCiphertext.assign(vchPlaintext.size() + WALLET_CRYPTO_BLOCK_SIZE, 0);
    const int nLen = RunCBC(true, chCipherKey, chCipherIV, vchPlaintext.data(), vchPlaintext.size(),
                            vchCiphertext.data());
    if (nLen < 0)
        return false;
    vchCiphertext.resize(nLen);
    return true;
}

bool CKeyCipher::Decrypt(const std::vector<unsigned char>& vchCiphertext, CKeyingMaterial& vchPlaintext) const
{
    if (!fHasKey)
        return false;
    // The cipher may write up to one block beyond the bytes it finally keeps.
    CKeyingMaterial vchOut(vchCiphertext.size() + WALLET_CRYPTO_BLOCK_SIZE, 0);
    const int nLen = RunCBC(false, chCipherKey, chCipherIV, vchCiphertext.data(), vchCiphertext.size(),
                            vchOut.data());
    if (nLen < 0)
        return false;
    vchOut.resize(nLen);
    // The caller's buffer changes only on success. Its old contents move into vchOut and are freed
    // with it.
    vchPlaintext.swap(vchOut);
    return true;
}

uint256 KeySecretIV(const CPubKey& pubkey)
{
    // Since the IV follows from the public key, it need not be stored beside the ciphertext:
    // decryption computes it again from the public key kept with each entry.
    return DoubleSha256(pubkey.begin(), pubkey.end());
}

namespace {

bool SetMasterKeyCipher(CKeyCipher& cipher, const CKeyingMaterial& vMasterKey, const uint256& nIV)
{
    std::vector<unsigned char> vchIV(WALLET_CRYPTO_IV_BUFFER_SIZE);
    std::memcpy(vchIV.data(), nIV.begin(), WALLET_CRYPTO_IV_BUFFER_SIZE);
    return cipher.SetKeyAndIV(vMasterKey, vchIV);
}

} // namespace

bool EncryptKeySecret(const CKeyingMaterial& vMasterKey, const CKeyingMaterial& vchPlaintext, const uint256& nIV,
                      std::vector<unsigned char>& vchCiphertext)
{
    CKeyCipher cipher;
    // An unsuitable master key stops the chain before anything is encrypted. The cipher's
    // destructor wipes its copy of the key on either outcome.
    return SetMasterKeyCipher(cipher, vMasterKey, nIV) && cipher.Encrypt(vchPlaintext, vchCiphertext);
}

bool DecryptKeySecret(const CKeyingMaterial& vMasterKey, const std::vector<unsigned char>& vchCiphertext,
                      const uint256& nIV, CKeyingMaterial& vchPlaintext)
{
    CKeyCipher cipher;
    return SetMasterKeyCipher(cipher, vMasterKey, nIV) && cipher.Decrypt(vchCiphertext, vchPlaintext);
}

bool EncryptAES256(const SecureString& sKey, const SecureString& sPlaintext, const std::string& sIV,
                   std::string& sCiphertext)
{
    // The IV must be exactly 16 bytes here, not the 32-byte buffer that SetKeyAndIV expects.
    if (sKey.size() != WALLET_CRYPTO_KEY_SIZE || sIV.size() != WALLET_CRYPTO_BLOCK_SIZE) {
        LogFormatted("crypter EncryptAES256 - Invalid key or block size: Key: %d sIV:%d\n", sKey.size(), sIV.size());
        return false;
    }
    std::string sOut(sPlaintext.size() + WALLET_CRYPTO_BLOCK_SIZE, '\0');
    const int nLen = RunCBC(true, reinterpret_cast<const unsigned char*>(sKey.data()),
                            reinterpret_cast<const unsigned char*>(sIV.data()),
                            reinterpret_cast<const unsigned char*>(sPlaintext.data()), sPlaintext.size(),
                            reinterpret_cast<unsigned char*>(&sOut[0]));
    if (nLen < 0)
        return false;
    sOut.resize(nLen);
    sCiphertext.swap(sOut);
    return true;
}

bool DecryptAES256(const SecureString& sKey, const std::string& sCiphertext, const std::string& sIV,
                   SecureString& sPlaintext)
{
    if (sKey.size() != WALLET_CRYPTO_KEY_SIZE || sIV.size() != WALLET_CRYPTO_BLOCK_SIZE) {
        LogFormatted("crypter DecryptAES256 - Invalid key or block size\n");
        return false;
    }
    SecureString sOut;
    sOut.resize(sCiphertext.size() + WALLET_CRYPTO_BLOCK_SIZE);
    const int nLen = RunCBC(false, reinterpret_cast<const unsigned char*>(sKey.data()),
                            reinterpret_cast<const unsigned char*>(sIV.data()),
                            reinterpret_cast<const unsigned char*>(sCiphertext.data()), sCiphertext.size(),
                            reinterpret_cast<unsigned char*>(sOut.data()));
    if (nLen < 0)
        return false;
    sOut.resize(nLen);
    sPlaintext = std::move(sOut);
    return true;
}

CCryptoKeyStore::~CCryptoKeyStore()
{
    // The allocator wipes the buffer it frees; the spare capacity beyond the
    // size is wiped with it.
    CKeyingMaterial().swap(vActiveMasterKey);
}

bool CCryptoKeyStore::SwitchToEncrypted()
{
    // Unlock and AddCryptedKey call this with cs_KeyStore already held, so the lock must be
    // recursive.
    LOCK(cs_KeyStore);
    if (fKeysEncrypted)
        return true;
    if (!mapKeysById.empty())
        return false;
    fKeysEncrypted = true;
    return true;
}

bool CCryptoKeyStore::IsLocked() const
{
    if (!IsEncrypted())
        return false;
    LOCK(cs_KeyStore);
    return vActiveMasterKey.empty();
}

bool CCryptoKeyStore::Lock()
{
    // This has a lasting effect on a plain store without keys: locking it turns it into an
    // encrypted one.
    if (!SwitchToEncrypted())
        return false;
    {
        LOCK(cs_KeyStore);
        // Swapping with an empty temporary frees the buffer, and so wipes it; clear() would leave
        // the key bytes in the vector's capacity.
        CKeyingMaterial().swap(vActiveMasterKey);
    }
    KeyStoreStatusChanged(this);
    return true;
}

namespace {

// The 32 secret bytes as the key store keeps them for encryption; an invalid
// key gives an empty secret, which fails to decrypt into a key later.
CKeyingMaterial SecretOf(const CKey& key)
{
    return key.IsValid() ? CKeyingMaterial(key.begin(), key.end()) : CKeyingMaterial();
}

// Whether the secret is a key whose public key is the stored one.
bool SecretMatches(const CKeyingMaterial& vchSecret, const CPubKey& vchPubKey, CKey& keyOut)
{
    if (vchSecret.size() != 32)
        return false;
    // The 32 bytes do not say whether the public key is compressed, so the flag comes from the
    // stored one. Without it the derived key could differ in form and a right secret would be
    // rejected.
    keyOut.Set(vchSecret.begin(), vchSecret.end(), vchPubKey.IsCompressed());
    return keyOut.IsValid() && keyOut.GetPubKey() == vchPubKey;
}

} // namespace

bool CCryptoKeyStore::Unlock(const CKeyingMaterial& vMasterKeyIn)
{
    bool fCorrupt = false;
    bool fOpened = false;
    {
        LOCK(cs_KeyStore);
        if (!SwitchToEncrypted())
            return false;
        // With no encrypted key to try, nothing can prove the master key right, so it is refused.
        if (mapEncryptedKeys.empty())
            return false;

        bool fOnePassed = false;
        bool fOneFailed = false;
        // The first failure ends the loop. With three keys, a failure at the first means a wrong
        // master key and a plain false; a pass followed by a failure means the same master key
        // opens only some, which is corruption. Once a full pass has succeeded, one key that opens
        // is enough.
        for (const auto& entry : mapEncryptedKeys) {
            const CPubKey& vchPubKey = entry.second.first;
            CKeyingMaterial vchSecret;
            CKey key;
            if (!DecryptKeySecret(vMasterKeyIn, entry.second.second, KeySecretIV(vchPubKey), vchSecret) ||
                !SecretMatches(vchSecret, vchPubKey, key)) {
                fOneFailed = true;
                break;
            }
            fOnePassed = true;
            if (fAllKeysChecked)
                break;
        }
        fCorrupt = fOnePassed && fOneFailed;
        fOpened = fOnePassed && !fOneFailed;
        if (fOpened) {
            // The only place the master key is kept, and only after the check above has passed.
            vActiveMasterKey = vMasterKeyIn;
            fAllKeysChecked = true;
        }
    }
    if (fCorrupt) {
        // Never unlocked with such a master key; the node stops.
        FatalNodeError("The wallet is probably corrupted: Some keys decrypt but not all.");
        return false;
    }
    if (!fOpened)
        return false;
    KeyStoreStatusChanged(this);
    return true;
}

bool CCryptoKeyStore::AddKeyWithPubKey(const CKey& key, const CPubKey& pubkey)
{
    LOCK(cs_KeyStore);
    if (!IsEncrypted())
        return CBasicKeyStore::AddKeyWithPubKey(key, pubkey);
    if (IsLocked())
        return false;
    std::vector<unsigned char> vchCryptedSecret;
    if (!EncryptKeySecret(vActiveMasterKey, SecretOf(key), KeySecretIV(pubkey), vchCryptedSecret))
        return false;
    // This is a virtual call, so a derived store's override also receives keys added this way.
    return AddCryptedKey(pubkey, vchCryptedSecret);
}

bool CCryptoKeyStore::AddCryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret)
{
    LOCK(cs_KeyStore);
    if (!SwitchToEncrypted())
        return false;
    // A second secret for the same key id replaces the first.
    mapEncryptedKeys[vchPubKey.GetID()] = std::make_pair(vchPubKey, vchCryptedSecret);
    return true;
}

bool CCryptoKeyStore::HaveKey(const CKeyID& address) const
{
    LOCK(cs_KeyStore);
    if (!IsEncrypted())
        return CBasicKeyStore::HaveKey(address);
    // Answered from the map's ids alone, so it works while the store is locked.
    return mapEncryptedKeys.count(address) > 0;
}

bool CCryptoKeyStore::GetKey(const CKeyID& address, CKey& keyOut) const
{
    LOCK(cs_KeyStore);
    if (!IsEncrypted())
        return CBasicKeyStore::GetKey(address, keyOut);
    CryptedKeyMap::const_iterator mi = mapEncryptedKeys.find(address);
    if (mi == mapEncryptedKeys.end())
        return false;
    const CPubKey& vchPubKey = mi->second.first;
    CKeyingMaterial vchSecret;
    // There is no separate test for a locked store: the master key is then empty, fails the
    // 32-byte size check in SetKeyAndIV, and the lookup returns false.
    if (!DecryptKeySecret(vActiveMasterKey, mi->second.second, KeySecretIV(vchPubKey), vchSecret) ||
        vchSecret.size() != 32)
        return false;
    // A secret out of range still answers, with an invalid key.
    keyOut.Set(vchSecret.begin(), vchSecret.end(), vchPubKey.IsCompressed());
    return true;
}

bool CCryptoKeyStore::GetPubKey(const CKeyID& address, CPubKey& vchPubKeyOut) const
{
    LOCK(cs_KeyStore);
    if (!IsEncrypted())
        return CBasicKeyStore::GetPubKey(address, vchPubKeyOut);
    CryptedKeyMap::const_iterator mi = mapEncryptedKeys.find(address);
    if (mi == mapEncryptedKeys.end())
        return false;
    // Public keys are stored unencrypted beside the secrets, so no master key is needed.
    vchPubKeyOut = mi->second.first;
    return true;
}

void CCryptoKeyStore::GetKeyIDs(std::set<CKeyID>& setAddress) const
{
    setAddress.clear();
    LOCK(cs_KeyStore);
    if (!IsEncrypted()) {
        CBasicKeyStore::GetKeyIDs(setAddress);
        return;
    }
    for (const auto& entry : mapEncryptedKeys)
        setAddress.insert(entry.first);
}

bool CCryptoKeyStore::EncryptAllKeys(const CKeyingMaterial& vMasterKeyIn)
{
    LOCK(cs_KeyStore);
    if (!mapEncryptedKeys.empty() || IsEncrypted())
        return false;
    // The flag must be set before the loop. AddCryptedKey calls SwitchToEncrypted, which refuses a
    // plain store that still holds keys, and the plain keys stay in mapKeysById until the end.
    fKeysEncrypted = true;
    for (const auto& entry : mapKeysById) {
        const CKey& key = entry.second;
        const CPubKey vchPubKey = key.GetPubKey();
        std::vector<unsigned char> vchCryptedSecret;
        if (!EncryptKeySecret(vMasterKeyIn, SecretOf(key), KeySecretIV(vchPubKey), vchCryptedSecret))
            return false;
        if (!AddCryptedKey(vchPubKey, vchCryptedSecret))
            return false;
    }
    // The plain keys are dropped only after each of them has been encrypted and added.
    ClearKeys();
    return true;
}
