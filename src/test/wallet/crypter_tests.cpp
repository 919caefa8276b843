// Tests of the wallet's AES-256-CBC toolkit (passphrase derivation, key
// secrets, the string helpers) and of the encrypted key store: locked and
// plain states, the checks of a candidate master key and the fatal stop on a
// store whose keys open only in part.
#include "wallet/crypter.h"

#include "crypto/sha512.h"
#include "test/util/log_capture.h"
#include "test/util/script_keys.h"
#include "util/shutdown.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

const std::vector<unsigned char> vchSalt8{1, 2, 3, 4, 5, 6, 7, 8};

CKeyingMaterial Material(const std::vector<unsigned char>& vch)
{
    return CKeyingMaterial(vch.begin(), vch.end());
}

CKeyingMaterial MasterKey(unsigned char c)
{
    return CKeyingMaterial(32, c);
}

// EVP_BytesToKey with SHA-512 written out: D = SHA512(pass || salt), then
// rounds - 1 more SHA512(D); the key is D[0..32), the IV D[32..48).
void ReferenceDerive(const std::string& strPass, const std::vector<unsigned char>& vchSalt, unsigned int nRounds,
                     CKeyingMaterial& vchKey, std::vector<unsigned char>& vchIV)
{
    unsigned char d[64];
    CSha512Hasher()
        .Write(reinterpret_cast<const unsigned char*>(strPass.data()), strPass.size())
        .Write(vchSalt.data(), vchSalt.size())
        .Finalize(d);
    for (unsigned int i = 1; i < nRounds; i++)
        CSha512Hasher().Write(d, 64).Finalize(d);
    vchKey.assign(d, d + 32);
    vchIV.assign(32, 0);
    std::copy(d + 32, d + 48, vchIV.begin());
}

// Exposes the protected steps that the wallet drives.
class CTestCryptoStore : public CCryptoKeyStore
{
public:
    using CCryptoKeyStore::EncryptAllKeys;
    using CCryptoKeyStore::SwitchToEncrypted;
    using CCryptoKeyStore::Unlock;
    int nStatusSignals = 0;
    CTestCryptoStore()
    {
        KeyStoreStatusChanged.connect([this](CCryptoKeyStore*) { nStatusSignals++; });
    }
};

// The secret of a key encrypted under a master key, as the store keeps it.
std::vector<unsigned char> Crypted(const CKeyingMaterial& vMaster, const CKey& key)
{
    std::vector<unsigned char> vch;
    EXPECT_TRUE(EncryptKeySecret(vMaster, CKeyingMaterial(key.begin(), key.end()), KeySecretIV(key.GetPubKey()), vch));
    return vch;
}

} // namespace

TEST(CrypterTest, DerivationMatchesTheStoredFormat)
{
    const SecureString strPass("correct horse");
    CKeyCipher derived;
    ASSERT_TRUE(derived.DeriveFromPassphrase(strPass, vchSalt8, 1000, 0));

    CKeyingMaterial vchKey;
    std::vector<unsigned char> vchIV;
    ReferenceDerive("correct horse", vchSalt8, 1000, vchKey, vchIV);
    CKeyCipher reference;
    ASSERT_TRUE(reference.SetKeyAndIV(vchKey, vchIV));

    const CKeyingMaterial plain = MasterKey(0x42);
    std::vector<unsigned char> c1, c2;
    ASSERT_TRUE(derived.Encrypt(plain, c1));
    ASSERT_TRUE(reference.Encrypt(plain, c2));
    EXPECT_EQ(c1, c2);
    EXPECT_EQ(c1.size(), 48u);

    // Same inputs, same key; one more round, another key.
    CKeyCipher again, other;
    ASSERT_TRUE(again.DeriveFromPassphrase(strPass, vchSalt8, 1000, 0));
    ASSERT_TRUE(other.DeriveFromPassphrase(strPass, vchSalt8, 1001, 0));
    std::vector<unsigned char> c3, c4;
    ASSERT_TRUE(again.Encrypt(plain, c3));
    ASSERT_TRUE(other.Encrypt(plain, c4));
    EXPECT_EQ(c3, c1);
    EXPECT_NE(c4, c1);
}

TEST(CrypterTest, DerivationRefusals)
{
    struct Case {
        const char* name;
        std::vector<unsigned char> salt;
        unsigned int nRounds;
        unsigned int nMethod;
    };
    const Case cases[] = {
        {"7-byte salt", {1, 2, 3, 4, 5, 6, 7}, 10, 0},
        {"9-byte salt", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 10, 0},
        {"0 rounds", vchSalt8, 0, 0},
        {"method 1", vchSalt8, 10, 1},
        // Would wrap to a negative int in the cipher library.
        {"rounds above INT_MAX", vchSalt8, static_cast<unsigned int>(INT_MAX) + 1u, 0},
    };
    for (const Case& c : cases) {
        CKeyCipher cipher;
        EXPECT_FALSE(cipher.DeriveFromPassphrase(SecureString("pass"), c.salt, c.nRounds, c.nMethod)) << c.name;
        std::vector<unsigned char> out;
        EXPECT_FALSE(cipher.Encrypt(MasterKey(1), out)) << c.name;
    }
}

TEST(CrypterTest, CipherBlocksAndPadding)
{
    // AES-256-CBC known answer (first block of the NIST SP 800-38A example);
    // the padding adds one whole block to 16 bytes of plaintext.
    CKeyCipher cipher;
    std::vector<unsigned char> vchIV = HexToBytes("000102030405060708090a0b0c0d0e0f");
    vchIV.resize(32, 0xEE); // Only the first 16 bytes of the buffer are the IV.
    ASSERT_TRUE(cipher.SetKeyAndIV(Material(HexToBytes("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4")), vchIV));
    std::vector<unsigned char> out;
    ASSERT_TRUE(cipher.Encrypt(Material(HexToBytes("6bc1bee22e409f96e93d7e117393172a")), out));
    ASSERT_EQ(out.size(), 32u);
    EXPECT_EQ(BytesToHex(out.begin(), out.begin() + 16), "f58c4c04d6e5f1ba779eabfb5f7bfbd6");

    CKeyingMaterial back;
    ASSERT_TRUE(cipher.Decrypt(out, back));
    EXPECT_EQ(back, Material(HexToBytes("6bc1bee22e409f96e93d7e117393172a")));

    // Wrong sizes and a missing key.
    CKeyCipher unset;
    EXPECT_FALSE(unset.Encrypt(MasterKey(1), out));
    EXPECT_FALSE(unset.Decrypt(out, back));
    EXPECT_FALSE(unset.SetKeyAndIV(CKeyingMaterial(31, 1), std::vector<unsigned char>(32)));
    EXPECT_FALSE(unset.SetKeyAndIV(CKeyingMaterial(32, 1), std::vector<unsigned char>(16)));
}

TEST(CrypterTest, KeySecretsUnderTheMasterKey)
{
    const CKey key = FixedKey(1);
    const CKeyingMaterial secret(key.begin(), key.end());
    const CPubKey pubkey = key.GetPubKey();
    const uint256 iv = KeySecretIV(pubkey);
    EXPECT_EQ(iv, DoubleSha256(pubkey.begin(), pubkey.end()));

    std::vector<unsigned char> vchCrypted;
    ASSERT_TRUE(EncryptKeySecret(MasterKey(7), secret, iv, vchCrypted));
    EXPECT_EQ(vchCrypted.size(), 48u);
    CKeyingMaterial back;
    ASSERT_TRUE(DecryptKeySecret(MasterKey(7), vchCrypted, iv, back));
    EXPECT_EQ(back, secret);

    // A master key of another length (the locked store's empty one too) fails.
    EXPECT_FALSE(EncryptKeySecret(CKeyingMaterial(31, 7), secret, iv, vchCrypted));
    EXPECT_FALSE(DecryptKeySecret(CKeyingMaterial(), vchCrypted, iv, back));
    // These two master keys fail at the padding check.
    EXPECT_FALSE(DecryptKeySecret(MasterKey(8), vchCrypted, iv, back));
}

class CrypterLogTest : public LogCaptureTest
{
};

TEST_F(CrypterLogTest, StringHelpers)
{
    const SecureString sKey(std::string(32, 'k'));
    const std::string sIV(16, 'i');
    std::string sCipher;
    ASSERT_TRUE(EncryptAES256(sKey, SecureString("a secret text"), sIV, sCipher));
    EXPECT_EQ(sCipher.size(), 16u);
    SecureString sBack;
    ASSERT_TRUE(DecryptAES256(sKey, sCipher, sIV, sBack));
    EXPECT_EQ(std::string(sBack.c_str()), "a secret text");

    EXPECT_FALSE(EncryptAES256(SecureString(std::string(31, 'k')), SecureString("x"), sIV, sCipher));
    EXPECT_NE(Logged().find("crypter EncryptAES256 - Invalid key or block size: Key: 31 sIV:16\n"), std::string::npos);
    EXPECT_FALSE(DecryptAES256(sKey, sCipher, std::string(15, 'i'), sBack));
    EXPECT_NE(Logged().find("crypter DecryptAES256 - Invalid key or block size\n"), std::string::npos);
    // A wrong key fails at the padding.
    EXPECT_FALSE(DecryptAES256(SecureString(std::string(32, 'j')), sCipher, sIV, sBack));
}

TEST(CryptoKeyStoreTest, PlainStore)
{
    // Without keys, Lock switches to encrypted mode.
    {
        CTestCryptoStore store;
        EXPECT_TRUE(store.Lock());
        EXPECT_TRUE(store.IsEncrypted());
        EXPECT_TRUE(store.IsLocked());
        // Encrypted but without keys: nothing to check a candidate against.
        EXPECT_FALSE(store.Unlock(MasterKey(1)));
    }
    {
        CTestCryptoStore store;
        EXPECT_TRUE(store.EncryptAllKeys(MasterKey(1)));
        EXPECT_TRUE(store.IsEncrypted());
        EXPECT_FALSE(store.EncryptAllKeys(MasterKey(1)));
    }
    // With keys: stays plain whatever is asked of it.
    CTestCryptoStore store;
    const CKey key = FixedKey(1);
    ASSERT_TRUE(store.AddKey(key));
    EXPECT_FALSE(store.IsLocked());
    EXPECT_FALSE(store.Unlock(MasterKey(1)));
    EXPECT_FALSE(store.Lock());
    EXPECT_FALSE(store.AddCryptedKey(FixedKey(2).GetPubKey(), Crypted(MasterKey(1), FixedKey(2))));
    EXPECT_FALSE(store.IsEncrypted());
    EXPECT_FALSE(store.HaveKey(FixedKey(2).GetPubKey().GetID()));
    CKey out;
    EXPECT_TRUE(store.GetKey(key.GetPubKey().GetID(), out));
    EXPECT_EQ(out, key);
    EXPECT_EQ(store.nStatusSignals, 0);
}

TEST(CryptoKeyStoreTest, EncryptLockAndUnlock)
{
    CTestCryptoStore store;
    const CKey k1 = FixedKey(1, true), k2 = FixedKey(2, false), k3 = FixedKey(3, true);
    ASSERT_TRUE(store.AddKey(k1));
    ASSERT_TRUE(store.AddKey(k2));
    ASSERT_TRUE(store.EncryptAllKeys(MasterKey(9)));
    EXPECT_TRUE(store.IsEncrypted());
    // The master key is not kept: locked.
    EXPECT_TRUE(store.IsLocked());

    // Locked: public data answers, secrets do not.
    const CKeyID id1 = k1.GetPubKey().GetID(), id2 = k2.GetPubKey().GetID();
    EXPECT_TRUE(store.HaveKey(id1));
    EXPECT_TRUE(store.HaveKey(id2));
    CPubKey pub;
    ASSERT_TRUE(store.GetPubKey(id2, pub));
    EXPECT_EQ(pub, k2.GetPubKey());
    std::set<CKeyID> ids;
    store.GetKeyIDs(ids);
    EXPECT_EQ(ids, (std::set<CKeyID>{id1, id2}));
    CKey out;
    EXPECT_FALSE(store.GetKey(id1, out));
    EXPECT_FALSE(store.AddKey(k3));

    EXPECT_FALSE(store.Unlock(MasterKey(8)));
    EXPECT_TRUE(store.IsLocked());
    EXPECT_EQ(store.nStatusSignals, 0);
    ASSERT_TRUE(store.Unlock(MasterKey(9)));
    EXPECT_FALSE(store.IsLocked());
    EXPECT_EQ(store.nStatusSignals, 1);

    // Unlocked: keys come back with their compression, new keys go in
    // encrypted.
    ASSERT_TRUE(store.GetKey(id2, out));
    EXPECT_EQ(out, k2);
    EXPECT_FALSE(out.IsCompressed());
    ASSERT_TRUE(store.AddKey(k3));
    ASSERT_TRUE(store.GetKey(k3.GetPubKey().GetID(), out));
    EXPECT_EQ(out, k3);

    EXPECT_TRUE(store.Lock());
    EXPECT_TRUE(store.IsLocked());
    EXPECT_EQ(store.nStatusSignals, 2);
    EXPECT_FALSE(store.GetKey(id1, out));
}

class CryptoKeyStoreLogTest : public LogCaptureTest
{
protected:
    void TearDown() override
    {
        fShutdownRequested = false;
        LogCaptureTest::TearDown();
    }

    // A store with three encrypted keys under master key 5, the one at
    // position nBad in key id order encrypted under master key 6.
    static void Fill(CTestCryptoStore& store, int nBad)
    {
        std::map<CKeyID, CKey> keys;
        for (unsigned char c = 1; c <= 3; c++)
            keys[FixedKey(c).GetPubKey().GetID()] = FixedKey(c);
        int i = 0;
        for (const auto& entry : keys) {
            const CKeyingMaterial vMaster = MasterKey(i++ == nBad ? 6 : 5);
            ASSERT_TRUE(store.AddCryptedKey(entry.second.GetPubKey(), Crypted(vMaster, entry.second)));
        }
    }
};

TEST_F(CryptoKeyStoreLogTest, FirstUnlockChecksEveryKey)
{
    CTestCryptoStore store;
    Fill(store, 1);
    EXPECT_FALSE(store.Unlock(MasterKey(5)));
    EXPECT_TRUE(store.IsLocked());
    EXPECT_TRUE(IsShutdownRequested());
    EXPECT_NE(Logged().find("The wallet is probably corrupted: Some keys decrypt but not all."), std::string::npos);
    EXPECT_EQ(store.nStatusSignals, 0);
}

TEST_F(CryptoKeyStoreLogTest, LaterUnlocksCheckTheFirstKeyOnly)
{
    CTestCryptoStore store;
    Fill(store, 2);
    // The first key fails under 6: a plain wrong candidate, not corruption.
    EXPECT_FALSE(store.Unlock(MasterKey(6)));
    EXPECT_FALSE(IsShutdownRequested());

    CTestCryptoStore checked;
    Fill(checked, -1);
    ASSERT_TRUE(checked.Unlock(MasterKey(5)));
    ASSERT_TRUE(checked.Lock());
    // A key altered after the full check is no longer looked at...
    std::set<CKeyID> ids;
    checked.GetKeyIDs(ids);
    unsigned char c = 0xF0;
    while (FixedKey(c).GetPubKey().GetID() < *ids.begin())
        c++;
    const CKey k4 = FixedKey(c);
    ASSERT_TRUE(checked.AddCryptedKey(k4.GetPubKey(), Crypted(MasterKey(6), k4)));
    EXPECT_TRUE(checked.Unlock(MasterKey(5)));
    EXPECT_FALSE(IsShutdownRequested());
    // ...while a wrong candidate still fails on the first.
    ASSERT_TRUE(checked.Lock());
    EXPECT_FALSE(checked.Unlock(MasterKey(6)));
    EXPECT_TRUE(checked.IsLocked());
    EXPECT_FALSE(IsShutdownRequested());
}

TEST(CryptoKeyStoreTest, SecretsThatAreNoKeys)
{
    // A secret of the wrong length or out of range never unlocks the store.
    CTestCryptoStore store;
    const CKey key = FixedKey(1);
    std::vector<unsigned char> vchShort;
    ASSERT_TRUE(EncryptKeySecret(MasterKey(5), CKeyingMaterial(31, 1), KeySecretIV(key.GetPubKey()), vchShort));
    ASSERT_TRUE(store.AddCryptedKey(key.GetPubKey(), vchShort));
    EXPECT_FALSE(store.Unlock(MasterKey(5)));

    CTestCryptoStore zero;
    std::vector<unsigned char> vchZero;
    ASSERT_TRUE(EncryptKeySecret(MasterKey(5), CKeyingMaterial(32, 0), KeySecretIV(key.GetPubKey()), vchZero));
    ASSERT_TRUE(zero.AddCryptedKey(key.GetPubKey(), vchZero));
    EXPECT_FALSE(zero.Unlock(MasterKey(5)));
}
