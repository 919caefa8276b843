// Private keys encrypted under a passphrase: the AES-256-CBC key schedule
// (CKeyCipher) with its passphrase derivation, the per-key secret encryption
// under the master key, and the key store that holds its private keys only in
// encrypted form (CCryptoKeyStore).
#ifndef KLQ_WALLET_CRYPTER_H
#define KLQ_WALLET_CRYPTER_H

#include "script/keystore.h"
#include "util/allocators.h"
#include "util/serialize.h"
#include "util/uint256.h"

#include <boost/signals2/signal.hpp>

#include <atomic>
#include <map>
#include <string>
#include <utility>
#include <vector>

static const unsigned int WALLET_CRYPTO_KEY_SIZE = 32;
static const unsigned int WALLET_CRYPTO_SALT_SIZE = 8;
// The IV buffer is 32 bytes; AES-CBC uses its first 16.
static const unsigned int WALLET_CRYPTO_IV_BUFFER_SIZE = 32;
static const unsigned int WALLET_CRYPTO_BLOCK_SIZE = 16;

// The fewest passphrase derivation rounds a master key is given.
static const unsigned int WALLET_MIN_DERIVE_ITERATIONS = 25000;

// The wallet's 32-byte master key, encrypted under one passphrase, with the
// parameters of the passphrase derivation. Nothing in it is secret in clear.
class CMasterKey
{
public:
    std::vector<unsigned char> vchEncryptedKey;
    std::vector<unsigned char> vchSalt;
    // 0: EVP_BytesToKey with SHA-512; no other method exists.
    unsigned int nDeriveMethod;
    unsigned int nDeriveIterations;
    // Room for parameters of other methods; always empty.
    std::vector<unsigned char> vchDeriveParams;

    CMasterKey() : nDeriveMethod(0), nDeriveIterations(WALLET_MIN_DERIVE_ITERATIONS) {}

    ADD_SERIALIZE_METHODS

    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(vchEncryptedKey);
        READWRITE(vchSalt);
        READWRITE(nDeriveMethod);
        READWRITE(nDeriveIterations);
        READWRITE(vchDeriveParams);
    }
};

// One AES-256-CBC key and IV. Both arrays stay pinned in RAM for the object's
// life and are wiped when it ends; it is only ever a local of one operation.
class CKeyCipher
{
private:
    unsigned char chCipherKey[WALLET_CRYPTO_KEY_SIZE];
    unsigned char chCipherIV[WALLET_CRYPTO_IV_BUFFER_SIZE];
    bool fHasKey;

    void Wipe();

public:
    CKeyCipher();
    ~CKeyCipher();
    CKeyCipher(const CKeyCipher&) = delete;
    CKeyCipher& operator=(const CKeyCipher&) = delete;

    // Key and IV from the passphrase, the 8-byte salt and nRounds rounds of
    // SHA-512 (method 0). False for another method, 0 rounds, a round count
    // the cipher library cannot take, or another salt length; any derived
    // bytes are wiped then.
    bool DeriveFromPassphrase(const SecureString& strPassphrase, const std::vector<unsigned char>& vchSalt,
                              unsigned int nRounds, unsigned int nMethod);
    // A 32-byte key and a 32-byte IV buffer.
    bool SetKeyAndIV(const CKeyingMaterial& vchNewKey, const std::vector<unsigned char>& vchNewIV);

    // PKCS#7-padded AES-256-CBC; 32 bytes of plaintext give 48.
    bool Encrypt(const CKeyingMaterial& vchPlaintext, std::vector<unsigned char>& vchCiphertext) const;
    // False when the padding does not check out, the usual sign of a wrong key.
    bool Decrypt(const std::vector<unsigned char>& vchCiphertext, CKeyingMaterial& vchPlaintext) const;
};

// The secret of one private key under the master key; the IV is the first 16
// bytes of the double SHA-256 of the key's public key. Fails unless the
// master key has 32 bytes (so always while the store is locked).
bool EncryptKeySecret(const CKeyingMaterial& vMasterKey, const CKeyingMaterial& vchPlaintext, const uint256& nIV,
                      std::vector<unsigned char>& vchCiphertext);
bool DecryptKeySecret(const CKeyingMaterial& vMasterKey, const std::vector<unsigned char>& vchCiphertext,
                      const uint256& nIV, CKeyingMaterial& vchPlaintext);

// One-shot AES-256-CBC with padding over strings: a 32-byte key and a 16-byte
// IV, else false with a log line giving the sizes.
bool EncryptAES256(const SecureString& sKey, const SecureString& sPlaintext, const std::string& sIV,
                   std::string& sCiphertext);
bool DecryptAES256(const SecureString& sKey, const std::string& sCiphertext, const std::string& sIV,
                   SecureString& sPlaintext);

// The double SHA-256 of a public key's bytes: the IV source of its secret.
uint256 KeySecretIV(const CPubKey& pubkey);

typedef std::map<CKeyID, std::pair<CPubKey, std::vector<unsigned char>>> CryptedKeyMap;

// A key store that is either plain (keys in the base's map) or encrypted: the
// secrets then live only in mapEncryptedKeys, and the master key that opens
// them is held in memory only while the store is unlocked. There is no way
// back from encrypted to plain.
class CCryptoKeyStore : public CBasicKeyStore
{
private:
    CryptedKeyMap mapEncryptedKeys;
    // Empty while locked.
    CKeyingMaterial vActiveMasterKey;
    // Read without the lock by IsEncrypted.
    std::atomic<bool> fKeysEncrypted{false};
    // A successful unlock has checked every encrypted key; later unlocks
    // check only the first.
    bool fAllKeysChecked = false;

protected:
    // Encrypted mode for a store without plain keys; true when already there.
    bool SwitchToEncrypted();
    // Moves every plain key into the encrypted map under the master key,
    // through the virtual AddCryptedKey; false on an encrypted or non-empty
    // encrypted store and at the first key that fails.
    bool EncryptAllKeys(const CKeyingMaterial& vMasterKeyIn);
    // Keeps the candidate master key when it opens the encrypted keys. Keys
    // that only partly open under it are a corrupt store: a fatal error.
    bool Unlock(const CKeyingMaterial& vMasterKeyIn);

public:
    CCryptoKeyStore() = default;
    ~CCryptoKeyStore() override;

    bool IsEncrypted() const { return fKeysEncrypted; }
    bool IsLocked() const;
    // Forgets the master key; false for a plain store that holds keys.
    bool Lock();

    // Stores an encrypted secret under the public key's id, switching a store
    // without plain keys to encrypted mode; the secret is not checked.
    virtual bool AddCryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret);

    bool AddKeyWithPubKey(const CKey& key, const CPubKey& pubkey) override;
    bool HaveKey(const CKeyID& address) const override;
    bool GetKey(const CKeyID& address, CKey& keyOut) const override;
    bool GetPubKey(const CKeyID& address, CPubKey& vchPubKeyOut) const override;
    void GetKeyIDs(std::set<CKeyID>& setAddress) const override;

    // Fired after a lock or unlock, outside cs_KeyStore.
    boost::signals2::signal<void(CCryptoKeyStore* keystore)> KeyStoreStatusChanged;
};

#endif // KLQ_WALLET_CRYPTER_H
