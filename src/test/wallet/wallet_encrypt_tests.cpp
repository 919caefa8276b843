// Tests of the wallet's passphrase operations on a file-backed wallet in the
// in-memory and the on-disk database environment: encryption with its
// records and new key pool, unlocking (right, wrong, staking-only, widened),
// passphrase change, failed master-key writes and the fatal stop of a
// conversion that fails, and the measured derivation rounds.
#include "test/util/log_capture.h"
#include "test/util/wallet_setup.h"
#include "util/shutdown.h"
#include "wallet/crypter.h"
#include "wallet/wallet.h"

#include <gtest/gtest.h>

namespace {

// A wallet whose master-key writes can be made to fail.
class CFailingWallet : public CWallet
{
public:
    using CWallet::CWallet;
    bool fFailMasterKeyWrite = false;
    bool fFailCryptedKey = false;

protected:
    bool WriteMasterKeyRecord(CWalletDB& walletdb, unsigned int nID, const CMasterKey& kMasterKey) override
    {
        return !fFailMasterKeyWrite && CWallet::WriteMasterKeyRecord(walletdb, nID, kMasterKey);
    }

public:
    bool AddCryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret) override
    {
        return !fFailCryptedKey && CWallet::AddCryptedKey(vchPubKey, vchCryptedSecret);
    }
};

// Whether the stored master key of id nID, decrypted under the passphrase,
// opens the stored key of pubkey. A wrong passphrase passes the cipher's
// padding check about once in 256 tries; only the key check tells.
bool StoredMasterKeyOpens(const std::string& strFile, unsigned int nID, const SecureString& strPassphrase,
                          const CPubKey& pubkey)
{
    CMasterKey kMasterKey;
    std::vector<unsigned char> vchCryptedSecret;
    CWalletDB walletdb(strFile, "r");
    if (!walletdb.Read(std::make_pair(std::string("mkey"), nID), kMasterKey) ||
        !walletdb.Read(std::make_pair(std::string("ckey"), pubkey), vchCryptedSecret))
        return false;
    CKeyCipher cipher;
    CKeyingMaterial vMasterKey, vchSecret;
    if (!cipher.DeriveFromPassphrase(strPassphrase, kMasterKey.vchSalt, kMasterKey.nDeriveIterations,
                                     kMasterKey.nDeriveMethod) ||
        !cipher.Decrypt(kMasterKey.vchEncryptedKey, vMasterKey) ||
        !DecryptKeySecret(vMasterKey, vchCryptedSecret, KeySecretIV(pubkey), vchSecret) || vchSecret.size() != 32)
        return false;
    CKey key;
    key.Set(vchSecret.begin(), vchSecret.end(), pubkey.IsCompressed());
    return key.IsValid() && key.GetPubKey() == pubkey;
}

class WalletEncryptTest : public WalletFileTest
{
protected:
    void SetUp() override
    {
        WalletFileTest::SetUp();
        mapOptions["-keypool"] = "3";
        wallet.reset(new CFailingWallet(WALLET_FILE));
        for (int i = 0; i < 2; i++)
            vKeys.push_back(NewKey(*wallet));
    }
    void TearDown() override
    {
        fShutdownRequested = false;
        WalletFileTest::TearDown();
    }

    CFailingWallet& W() { return static_cast<CFailingWallet&>(*wallet); }

    std::vector<CPubKey> vKeys;
};

INSTANTIATE_TEST_SUITE_P(Env, WalletEncryptTest, ::testing::Values(WalletDbKind::MOCK, WalletDbKind::DISK),
                         WalletDbKindName);

} // namespace

TEST_P(WalletEncryptTest, EncryptWritesTheEncryptedWallet)
{
    const SecureString pass("secret");
    ASSERT_TRUE(wallet->EncryptWallet(pass));
    EXPECT_TRUE(wallet->IsEncrypted());
    EXPECT_TRUE(wallet->IsLocked());
    EXPECT_EQ(wallet->nMaxMasterKeyId, 1u);
    EXPECT_GE(wallet->mapMasterKeys.at(1).nDeriveIterations, 25000u);
    EXPECT_NE(Logged().find("Encrypting Wallet with an nDeriveIterations of 25000\n"), std::string::npos);
    EXPECT_TRUE(StoredMasterKeyOpens(WALLET_FILE, 1, pass, vKeys[0]));
    EXPECT_FALSE(StoredMasterKeyOpens(WALLET_FILE, 1, SecureString("other"), vKeys[0]));
    EXPECT_FALSE(wallet->Unlock(SecureString("other")));
    EXPECT_TRUE(wallet->IsLocked());
    EXPECT_GE(wallet->GetVersion(), WALLET_FEATURE_CRYPT);

    // Every key is stored encrypted only; the new pool has "-keypool" keys.
    CWalletDB walletdb(WALLET_FILE, "r");
    for (const CPubKey& pubkey : vKeys) {
        EXPECT_FALSE(walletdb.Exists(std::make_pair(std::string("key"), pubkey)));
        EXPECT_TRUE(walletdb.Exists(std::make_pair(std::string("ckey"), pubkey)));
    }
    EXPECT_EQ(CountRecords(WALLET_FILE, "key"), 0u);
    EXPECT_EQ(wallet->setKeyPool, (std::set<int64_t>{1, 2, 3}));
    EXPECT_EQ(CountRecords(WALLET_FILE, "pool"), 3u);
    EXPECT_EQ(CountRecords(WALLET_FILE, "ckey"), vKeys.size() + 3);

    EXPECT_FALSE(wallet->EncryptWallet(pass));
}

TEST_P(WalletEncryptTest, UnlockRightWrongAndStakingOnly)
{
    const SecureString pass("secret");
    ASSERT_TRUE(wallet->EncryptWallet(pass));
    int nSignals = 0;
    wallet->KeyStoreStatusChanged.connect([&](CCryptoKeyStore*) { nSignals++; });

    EXPECT_FALSE(wallet->Unlock(SecureString("wrong"), true));
    EXPECT_TRUE(wallet->IsLocked());
    EXPECT_FALSE(wallet->fUnlockAnonymizeOnly);

    ASSERT_TRUE(wallet->Unlock(pass, true));
    EXPECT_FALSE(wallet->IsLocked());
    EXPECT_TRUE(wallet->fUnlockAnonymizeOnly);
    EXPECT_EQ(nSignals, 1);

    // Widening a staking-only unlock needs the passphrase.
    EXPECT_FALSE(wallet->Unlock(SecureString("wrong"), false));
    EXPECT_TRUE(wallet->fUnlockAnonymizeOnly);
    EXPECT_FALSE(wallet->IsLocked());
    ASSERT_TRUE(wallet->Unlock(pass, false));
    EXPECT_FALSE(wallet->fUnlockAnonymizeOnly);

    // The same kind of unlock again checks nothing.
    EXPECT_TRUE(wallet->Unlock(SecureString("wrong"), false));
    EXPECT_FALSE(wallet->fUnlockAnonymizeOnly);

    // Unlocked, the keys are there; locked, they are not.
    CKey key;
    EXPECT_TRUE(wallet->GetKey(vKeys[0].GetID(), key));
    EXPECT_TRUE(wallet->Lock());
    EXPECT_FALSE(wallet->GetKey(vKeys[0].GetID(), key));

    // A plain wallet unlocks with anything.
    CWallet plain;
    EXPECT_TRUE(plain.Unlock(SecureString("x"), true));
    EXPECT_TRUE(plain.fUnlockAnonymizeOnly);
}

TEST_P(WalletEncryptTest, ChangePassphrase)
{
    const SecureString pass("secret"), pass2("new secret");
    ASSERT_TRUE(wallet->EncryptWallet(pass));

    // Locked before, locked after.
    ASSERT_TRUE(wallet->ChangeWalletPassphrase(pass, pass2));
    EXPECT_TRUE(wallet->IsLocked());
    EXPECT_NE(Logged().find("Wallet passphrase changed to an nDeriveIterations of 25000\n"), std::string::npos);
    EXPECT_FALSE(wallet->Unlock(pass));
    EXPECT_TRUE(StoredMasterKeyOpens(WALLET_FILE, 1, pass2, vKeys[0]));
    EXPECT_FALSE(StoredMasterKeyOpens(WALLET_FILE, 1, pass, vKeys[0]));

    // Unlocked before, unlocked after.
    ASSERT_TRUE(wallet->Unlock(pass2));
    ASSERT_TRUE(wallet->ChangeWalletPassphrase(pass2, pass));
    EXPECT_FALSE(wallet->IsLocked());
    EXPECT_TRUE(StoredMasterKeyOpens(WALLET_FILE, 1, pass, vKeys[0]));

    // A wrong old passphrase: false, and locked in both cases.
    EXPECT_FALSE(wallet->ChangeWalletPassphrase(pass2, pass2));
    EXPECT_TRUE(wallet->IsLocked());
    EXPECT_FALSE(wallet->ChangeWalletPassphrase(pass2, pass2));
    EXPECT_TRUE(wallet->IsLocked());
    EXPECT_TRUE(wallet->Unlock(pass));
}

TEST_P(WalletEncryptTest, FailedMasterKeyWriteLeavesThePlainWallet)
{
    W().fFailMasterKeyWrite = true;
    EXPECT_FALSE(wallet->EncryptWallet(SecureString("secret")));
    EXPECT_FALSE(wallet->IsEncrypted());
    EXPECT_TRUE(wallet->mapMasterKeys.empty());
    EXPECT_EQ(wallet->nMaxMasterKeyId, 0u);
    EXPECT_FALSE(IsShutdownRequested());
    for (const CPubKey& pubkey : vKeys) {
        CKey key;
        EXPECT_TRUE(wallet->GetKey(pubkey.GetID(), key));
    }
    EXPECT_EQ(CountRecords(WALLET_FILE, "mkey"), 0u);
    EXPECT_EQ(CountRecords(WALLET_FILE, "ckey"), 0u);
    EXPECT_EQ(CountRecords(WALLET_FILE, "key"), vKeys.size());

    // Once the write works the wallet encrypts, under id 1.
    W().fFailMasterKeyWrite = false;
    ASSERT_TRUE(wallet->EncryptWallet(SecureString("secret")));
    EXPECT_TRUE(StoredMasterKeyOpens(WALLET_FILE, 1, SecureString("secret"), vKeys[0]));
}

TEST_P(WalletEncryptTest, FailedMasterKeyWriteKeepsTheOldPassphrase)
{
    const SecureString pass("secret"), pass2("new secret");
    ASSERT_TRUE(wallet->EncryptWallet(pass));
    ASSERT_TRUE(wallet->Unlock(pass));
    W().fFailMasterKeyWrite = true;
    EXPECT_FALSE(wallet->ChangeWalletPassphrase(pass, pass2));
    EXPECT_TRUE(wallet->IsLocked());
    W().fFailMasterKeyWrite = false;
    EXPECT_FALSE(wallet->Unlock(pass2));
    EXPECT_TRUE(wallet->Unlock(pass));
    EXPECT_TRUE(StoredMasterKeyOpens(WALLET_FILE, 1, pass, vKeys[0]));
}

TEST_P(WalletEncryptTest, FailedConversionStopsTheNodeWithTheFileUnchanged)
{
    W().fFailCryptedKey = true;
    EXPECT_FALSE(wallet->EncryptWallet(SecureString("secret")));
    EXPECT_TRUE(IsShutdownRequested());
    EXPECT_NE(Logged().find("EncryptWallet : encrypting the keys failed"), std::string::npos);
    EXPECT_EQ(CountRecords(WALLET_FILE, "mkey"), 0u);
    EXPECT_EQ(CountRecords(WALLET_FILE, "ckey"), 0u);
    EXPECT_EQ(CountRecords(WALLET_FILE, "key"), vKeys.size());
}

TEST(WalletEncryptMemoryTest, WalletWithoutFile)
{
    int64_t (*pfnSaved)() = pfnDeriveClockMilliseconds;
    pfnDeriveClockMilliseconds = [] { return int64_t(0); };
    CWallet wallet;
    {
        LOCK(wallet.cs_wallet);
        CKey key;
        key.GenerateNew(true);
        ASSERT_TRUE(wallet.AddKey(key));
    }
    mapOptions["-keypool"] = "0";
    ASSERT_TRUE(wallet.EncryptWallet(SecureString("a")));
    EXPECT_TRUE(wallet.IsLocked());
    EXPECT_TRUE(wallet.Unlock(SecureString("a")));
    EXPECT_TRUE(wallet.ChangeWalletPassphrase(SecureString("a"), SecureString("b")));
    EXPECT_FALSE(wallet.IsLocked());
    mapOptions.erase("-keypool");
    pfnDeriveClockMilliseconds = pfnSaved;
}

TEST(WalletEncryptMeasureTest, Rounds)
{
    CMasterKey kMasterKey;
    kMasterKey.vchSalt.assign(8, 1);
    const SecureString pass("p");

    // A clock that never moves gives the floor.
    int64_t (*pfnSaved)() = pfnDeriveClockMilliseconds;
    pfnDeriveClockMilliseconds = [] { return int64_t(5); };
    EXPECT_EQ(MeasureDeriveIterations(pass, kMasterKey, 25000), 25000u);


    // Clock readings around the two runs of each measurement.
    static std::vector<int64_t> vTimes;
    static size_t nNext;
    pfnDeriveClockMilliseconds = [] { return vTimes[nNext++]; };
    struct Case {
        std::vector<int64_t> times;
        unsigned int nStart;
        unsigned int nExpected;
    };
    const Case cases[] = {
        // 50 ms each: E = 30000 * 100 / 50 = 60000, N = (E + E * 100 / 50) / 2.
        {{0, 50, 100, 150}, 30000, 90000},
        // A trial over 100 ms: E = 30000 * (100 / 150) in floating point is
        // 20000 (in integers it would be 0); N = (20000 + 40000) / 2.
        {{0, 150, 200, 250}, 30000, 30000},
        // Slow: the floor.
        {{0, 400, 400, 800}, 30000, 25000},
        // The second run measures 0 ms.
        {{0, 50, 60, 60}, 30000, 25000},
    };
    for (const Case& c : cases) {
        vTimes = c.times;
        nNext = 0;
        EXPECT_EQ(MeasureDeriveIterations(pass, kMasterKey, c.nStart), c.nExpected);
    }
    pfnDeriveClockMilliseconds = pfnSaved;
}
