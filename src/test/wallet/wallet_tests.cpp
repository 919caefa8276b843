// The wallet object: its defaults, the version rules, the order counter, the
// default key and the best-block record, and what a memory-only wallet
// leaves alone.
#include "consensus/chain.h"
#include "test/util/walletdb_setup.h"
#include "wallet/wallet.h"

#include <gtest/gtest.h>

namespace {

// Drives wallet objects directly and checks both their members in memory and the records they
// leave in the wallet file. Tests that need a file get a wallet from FileWallet, change it, and
// then read the records back through a CWalletDB handle of their own. Others use a wallet without
// a file, or one whose file was never created, to show what happens when nothing can be stored.
// The mock database environment belongs to the fixture.
const CPubKey PK(HexToBytes("03" + std::string(64, '2')));

class WalletTest : public ::testing::Test
{
protected:
    // The test framework builds a new fixture for each test, so every test starts with its own
    // environment and several can use the name "wallet.dat".
    WalletDbEnvironment environment{WalletDbKind::MOCK};

    // A file-backed wallet whose file exists.
    static std::unique_ptr<CWallet> FileWallet(const std::string& strName = "wallet.dat")
    {
        // The temporary handle creates the file and is closed at the end of this statement, before
        // the wallet is built. Without it the wallet would be in the state of "missing.dat" below,
        // where writing the default key fails.
        CWalletDB(strName, "cr+");
        return std::make_unique<CWallet>(strName);
    }
};

} // namespace

TEST_F(WalletTest, NewWalletHoldsTheDefaults)
{
    for (const bool fFile : {false, true}) {
        // The file "w.dat" is never created: constructing a wallet only records the name.
        std::unique_ptr<CWallet> pwallet = fFile ? std::make_unique<CWallet>("w.dat") : std::make_unique<CWallet>();
        EXPECT_EQ(pwallet->fUseWalletFile, fFile);
        EXPECT_EQ(pwallet->strWalletFileName, fFile ? "w.dat" : "");
        EXPECT_EQ(pwallet->GetVersion(), 10500);
        EXPECT_EQ(pwallet->nWalletMaxVersion, 10500);
        EXPECT_FALSE(pwallet->vchDefaultPubKey.IsValid());
        EXPECT_EQ(pwallet->nStakeHashDrift, 45u);
        EXPECT_EQ(pwallet->nStakeHashInterval, 22u);
        EXPECT_EQ(pwallet->nStakeSplitThreshold, 2000u);
        EXPECT_EQ(pwallet->nStakeSetRefreshSeconds, 300);
        EXPECT_EQ(pwallet->nNextOrderPos, 0);
        EXPECT_EQ(pwallet->pwalletdbEncryption, nullptr);
        // Encryption needs version 40000, above the initial maximum of 10500.
        EXPECT_FALSE(pwallet->CanSupportFeature(WALLET_FEATURE_CRYPT));
    }
}

TEST_F(WalletTest, MinimumVersionIsStoredOnlyAboveEncryption)
{
    struct Case {
        const char* pszName;
        int nMaxBefore;
        WalletFeature nRequested;
        // An explicit request above the current maximum is raised to the latest version: asking
        // for 60000 with a maximum of 10500 gives 61000. An implicit one stays at 60000.
        bool fExplicit;
        int nVersionAfter;
        int nMaxAfter;
        // 0 stands for no record in the file.
        int nStored;
    };
    // The first case ends at exactly 40000, which is not stored; the others end above it and are.
    // In the last, 60000 lies within the maximum of 61000, so the explicit request is not raised
    // and the maximum stays.
    const std::vector<Case> vCases = {
        {"encryption", 10500, WALLET_FEATURE_CRYPT, false, 40000, 40000, 0},
        {"explicit past the maximum", 10500, WALLET_FEATURE_COMPRESSED_PUBKEY, true, 61000, 61000, 61000},
        {"implicit past the maximum", 10500, WALLET_FEATURE_COMPRESSED_PUBKEY, false, 60000, 60000, 60000},
        {"explicit within the maximum", 61000, WALLET_FEATURE_COMPRESSED_PUBKEY, true, 60000, 61000, 60000},
    };
    int nFile = 0;
    for (const Case& test : vCases) {
        SCOPED_TRACE(test.pszName);
        // Each case has its own file, so a "minversion" record from an earlier case cannot be read
        // by mistake.
        const std::string strName = "v" + std::to_string(nFile++) + ".dat";
        std::unique_ptr<CWallet> pwallet = FileWallet(strName);
        ASSERT_TRUE(pwallet->SetMaxVersion(test.nMaxBefore));
        EXPECT_TRUE(pwallet->SetMinVersion(test.nRequested, nullptr, test.fExplicit));
        EXPECT_EQ(pwallet->GetVersion(), test.nVersionAfter);
        EXPECT_EQ(pwallet->nWalletMaxVersion, test.nMaxAfter);
        CWalletDB db(strName, "r");
        int32_t nStored = 0;
        // The result of Read is ignored on purpose: when the record is missing, nStored keeps its
        // 0.
        db.Read(std::string("minversion"), nStored);
        EXPECT_EQ(nStored, test.nStored);
    }

    // The same version again changes nothing; a lower maximum is refused.
    std::unique_ptr<CWallet> pwallet = FileWallet();
    ASSERT_TRUE(pwallet->SetMinVersion(WALLET_FEATURE_CRYPT));
    // Even as an explicit request this must not jump to 61000, because the wallet is already at
    // 40000.
    EXPECT_TRUE(pwallet->SetMinVersion(WALLET_FEATURE_CRYPT, nullptr, true));
    EXPECT_EQ(pwallet->GetVersion(), 40000);
    // The maximum may not fall below the current version, but setting it equal to that version is
    // accepted.
    EXPECT_FALSE(pwallet->SetMaxVersion(39999));
    EXPECT_EQ(pwallet->nWalletMaxVersion, 40000);
    EXPECT_TRUE(pwallet->SetMaxVersion(40000));
    EXPECT_TRUE(pwallet->CanSupportFeature(WALLET_FEATURE_CRYPT));
    EXPECT_FALSE(pwallet->CanSupportFeature(WALLET_FEATURE_COMPRESSED_PUBKEY));
}

TEST_F(WalletTest, OrderPositionsCountUpAndTheNextIsStored)
{
    std::unique_ptr<CWallet> pwallet = FileWallet();
    LOCK(pwallet->cs_wallet);
    EXPECT_EQ(pwallet->NextOrderPosition(), 0);
    EXPECT_EQ(pwallet->NextOrderPosition(), 1);
    CWalletDB db("wallet.dat");
    // The caller's open handle is passed in, and the record is then read through the same handle.
    // The call returns 2 and stores 3, the position the next caller will get.
    EXPECT_EQ(pwallet->NextOrderPosition(&db), 2);
    int64_t nStored = -1;
    ASSERT_TRUE(db.Read(std::string("orderposnext"), nStored));
    EXPECT_EQ(nStored, 3);
}

TEST_F(WalletTest, DefaultKeyAndBestBlockRecords)
{
    std::unique_ptr<CWallet> pwallet = FileWallet();
    // PK has the form of a compressed public key, a 03 prefix and 32 more bytes. No private key
    // for it is given to the wallet.
    ASSERT_TRUE(pwallet->SetDefaultKey(PK));
    EXPECT_EQ(pwallet->vchDefaultPubKey, PK);
    const CBlockLocator locator({uint256(std::string(64, '9'))});
    pwallet->OnBestChain(locator);
    {
        CWalletDB db("wallet.dat", "r");
        CPubKey pubkey;
        ASSERT_TRUE(db.Read(std::string("defaultkey"), pubkey));
        EXPECT_EQ(pubkey, PK);
        CBlockLocator locatorRead;
        ASSERT_TRUE(db.ReadBestBlock(locatorRead));
        EXPECT_EQ(locatorRead.vHashes, locator.vHashes);
    }

    // A file that cannot be written keeps the old key.
    CWallet walletNoFile("missing.dat");
    // The key in memory changes only if the write succeeds, so after the failure it is still the
    // invalid default.
    EXPECT_FALSE(walletNoFile.SetDefaultKey(PK));
    EXPECT_FALSE(walletNoFile.vchDefaultPubKey.IsValid());
    // Nothing is asserted here beyond the call returning normally although the file is missing.
    walletNoFile.OnBestChain(locator);
}

TEST_F(WalletTest, MemoryOnlyWalletWritesNothing)
{
    CWallet wallet;
    // The counter is global and may already have been raised, so it is compared with its value at
    // the start, not with zero.
    const unsigned int nBefore = nWalletDBUpdateCount;
    EXPECT_TRUE(wallet.SetDefaultKey(PK));
    EXPECT_EQ(wallet.vchDefaultPubKey, PK);
    // 61000 is above the encryption version, so a wallet with a file would store it; here only the
    // member changes.
    EXPECT_TRUE(wallet.SetMinVersion(WALLET_FEATURE_LATEST));
    EXPECT_EQ(wallet.GetVersion(), 61000);
    EXPECT_EQ(nWalletDBUpdateCount, nBefore);
    // No entry means that no database file was opened under any name.
    EXPECT_TRUE(walletDbEnv.mapFileUseCount.empty());
}

TEST_F(WalletTest, MarkDirtyClearsEveryCachedAmount)
{
    CWallet wallet;
    for (uint32_t i = 0; i < 2; i++) {
        CMutableTransaction mtx;
        // The lock time is the only difference between the two transactions. Without it their
        // hashes would be equal and the map would hold one entry.
        mtx.nLockTime = i;
        CWalletTx wtx(&wallet, CTransaction(mtx));
        // All nine flags are set here and checked again below; a new cached amount needs its flag
        // in both places.
        wtx.fDebitCached = wtx.fCreditCached = wtx.fImmatureCreditCached = wtx.fAvailableCreditCached = true;
        wtx.fWatchDebitCached = wtx.fWatchCreditCached = wtx.fImmatureWatchCreditCached = true;
        wtx.fAvailableWatchCreditCached = wtx.fChangeCached = true;
        wallet.mapWallet[wtx.GetHash()] = wtx;
    }
    wallet.MarkDirty();
    for (const auto& item : wallet.mapWallet) {
        const CWalletTx& wtx = item.second;
        EXPECT_FALSE(wtx.fDebitCached || wtx.fCreditCached || wtx.fImmatureCreditCached ||
                     wtx.fAvailableCreditCached || wtx.fWatchDebitCached || wtx.fWatchCreditCached ||
                     wtx.fImmatureWatchCreditCached || wtx.fAvailableWatchCreditCached || wtx.fChangeCached);
    }
}

TEST_F(WalletTest, TransactionTimesAndWritingItself)
{
    std::unique_ptr<CWallet> pwallet = FileWallet();
    CWalletTx wtx(pwallet.get(), CTransaction(CMutableTransaction()));
    EXPECT_EQ(wtx.nIndex, -1);
    EXPECT_EQ(wtx.nOrderPos, -1);
    EXPECT_EQ(wtx.hashBlock, uint256());
    wtx.nTimeReceived = 10;
    // With no smart time set yet, the effective time is the time of receipt.
    EXPECT_EQ(wtx.GetEffectiveTime(), 10);
    wtx.nTimeSmart = 20;
    EXPECT_EQ(wtx.GetStoredTime(), 20);
    // The record reaches the file through the wallet pointer given to the constructor.
    ASSERT_TRUE(wtx.WriteToDisk());
    CWalletDB db("wallet.dat", "r");
    EXPECT_TRUE(db.Exists(std::make_pair(std::string("tx"), wtx.GetHash())));
    // A record bound to no wallet has nowhere to go.
    CWalletTx wtxUnbound;
    EXPECT_FALSE(wtxUnbound.WriteToDisk());
}

TEST_F(WalletTest, DestroyingTheWalletAbortsAnOpenEncryptionTransaction)
{
    std::unique_ptr<CWallet> pwallet = FileWallet();
    // The wallet takes ownership of this handle, so the test does not delete it.
    pwallet->pwalletdbEncryption = new CWalletDB("wallet.dat");
    ASSERT_TRUE(pwallet->pwalletdbEncryption->BeginTransaction());
    // The master key is written inside the open transaction and never committed.
    ASSERT_TRUE(pwallet->pwalletdbEncryption->WriteMasterKey(1, CMasterKey()));
    pwallet.reset();
    // A use count of 0 shows that the destructor also closed the handle.
    EXPECT_EQ(walletDbEnv.mapFileUseCount["wallet.dat"], 0);
    CWalletDB db("wallet.dat", "r");
    // The record is gone because the transaction was aborted; had it been committed, master key 1
    // would be found here.
    EXPECT_FALSE(db.Exists(std::make_pair(std::string("mkey"), uint32_t(1))));
}
