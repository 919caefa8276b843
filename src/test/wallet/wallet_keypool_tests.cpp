// Tests of the wallet's keys on a file-backed wallet in the in-memory and the
// on-disk database environment: the key pool (sizes, reservation, return,
// commit, a locked wallet), the key-store overrides with their records and
// signals, the loader's hooks, and the creation times of keys.
#include "chain/main.h"
#include "test/util/index_chain.h"
#include "test/util/script_keys.h"
#include "test/util/wallet_setup.h"
#include "util/uiinterface.h"
#include "util/util.h"
#include "util/utiltime.h"
#include "wallet/crypter.h"
#include "wallet/wallet.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

class WalletKeyPoolTest : public WalletFileTest
{
protected:
    void SetUp() override
    {
        WalletFileTest::SetUp();
        wallet.reset(new CWallet(WALLET_FILE));
    }
    void TearDown() override
    {
        mapOptions.erase("-keypool");
        WalletFileTest::TearDown();
    }

    static std::set<int64_t> PoolRecords(const std::string& strFile = WALLET_FILE)
    {
        std::set<int64_t> setIndexes;
        CWalletDB walletdb(strFile, "r");
        for (int64_t i = 0; i <= 1002; i++) {
            if (walletdb.Exists(std::make_pair(std::string("pool"), i)))
                setIndexes.insert(i);
        }
        return setIndexes;
    }

    static std::set<int64_t> Range(int64_t nFirst, int64_t nLast)
    {
        std::set<int64_t> s;
        for (int64_t i = nFirst; i <= nLast; i++)
            s.insert(i);
        return s;
    }
};

INSTANTIATE_TEST_SUITE_P(Env, WalletKeyPoolTest, ::testing::Values(WalletDbKind::MOCK, WalletDbKind::DISK),
                         WalletDbKindName);

} // namespace

TEST_P(WalletKeyPoolTest, SizesFromTheOption)
{
    struct Case {
        const char* option; // null: not given
        std::set<int64_t> topUp;
        std::set<int64_t> newPool;
        const char* newPoolLog;
    };
    const Case cases[] = {
        {"4", Range(1, 5), Range(1, 4), "CWallet::NewKeyPool wrote 4 new keys\n"},
        {"0", Range(1, 1), {}, "CWallet::NewKeyPool wrote 0 new keys\n"},
        {"-3", Range(1, 1), {}, "CWallet::NewKeyPool wrote 0 new keys\n"},
    };
    for (const Case& c : cases) {
        const std::string strFile = std::string("pool") + c.option + ".dat";
        CWalletDB(strFile, "cr+");
        wallet.reset(new CWallet(strFile));
        mapOptions["-keypool"] = c.option;
        ASSERT_TRUE(wallet->TopUpKeyPool()) << c.option;
        EXPECT_EQ(wallet->setKeyPool, c.topUp) << c.option;
        EXPECT_EQ(PoolRecords(strFile), c.topUp) << c.option;
        Mark();
        ASSERT_TRUE(wallet->NewKeyPool()) << c.option;
        EXPECT_EQ(wallet->setKeyPool, c.newPool) << c.option;
        EXPECT_EQ(PoolRecords(strFile), c.newPool) << c.option;
        EXPECT_NE(Logged().find(c.newPoolLog), std::string::npos) << c.option;
    }
}

TEST_P(WalletKeyPoolTest, DefaultSize)
{
    if (GetParam() == WalletDbKind::DISK)
        GTEST_SKIP() << "1001 keys: once, in memory";
    // The progress is shown once per whole percent, and without -debug no
    // line is logged per key.
    std::vector<std::string> vProgress;
    boost::signals2::scoped_connection progress =
        uiSignals.InitProgressMessage.connect([&](const std::string& str) { vProgress.push_back(str); });
    ASSERT_TRUE(wallet->TopUpKeyPool());
    EXPECT_EQ(wallet->setKeyPool, Range(1, 1001));
    EXPECT_EQ(Logged().find("keypool added key"), std::string::npos);
    ASSERT_EQ(vProgress.size(), 101u);
    EXPECT_EQ(vProgress.front(), "Loading wallet... (0.10 %)");
    EXPECT_EQ(vProgress[50], "Loading wallet... (50.05 %)");
    EXPECT_EQ(vProgress.back(), "Loading wallet... (100.00 %)");
    ASSERT_TRUE(wallet->NewKeyPool());
    EXPECT_EQ(wallet->setKeyPool, Range(1, 1000));
    EXPECT_EQ(PoolRecords(), Range(1, 1000));

    // Under -debug each key is logged (a thread reads the categories once,
    // so the top-up runs in a new one).
    fDebug = true;
    mapMultiOptions["-debug"] = {""};
    std::thread([&] { EXPECT_TRUE(wallet->TopUpKeyPool()); }).join();
    fDebug = false;
    mapMultiOptions.erase("-debug");
    EXPECT_NE(Logged().find("keypool added key 1001, size=1001\n"), std::string::npos);
}

TEST_P(WalletKeyPoolTest, ReserveReturnAndCommit)
{
    mapOptions["-keypool"] = "2";
    CPubKey first;
    {
        CReserveKey reserve(wallet.get());
        // An empty pool on an unlocked wallet is filled first.
        ASSERT_TRUE(reserve.GetReservedKey(first));
        EXPECT_EQ(wallet->setKeyPool, (std::set<int64_t>{2, 3}));
        CPubKey again;
        ASSERT_TRUE(reserve.GetReservedKey(again));
        EXPECT_EQ(again, first);
        EXPECT_TRUE(wallet->HaveKey(first.GetID()));
    }
    // Released when the holder went away, under its old index, and taken
    // again next.
    EXPECT_EQ(wallet->setKeyPool, (std::set<int64_t>{1, 2, 3}));
    EXPECT_NE(Logged().find("keypool return 1\n"), std::string::npos);
    CReserveKey reserve(wallet.get());
    CPubKey second;
    ASSERT_TRUE(reserve.GetReservedKey(second));
    EXPECT_EQ(second, first);
    reserve.CommitKey();
    EXPECT_EQ(wallet->setKeyPool, (std::set<int64_t>{2, 3}));
    EXPECT_EQ(PoolRecords(), (std::set<int64_t>{2, 3}));
    EXPECT_NE(Logged().find("keypool keep 1\n"), std::string::npos);

    CPubKey taken;
    ASSERT_TRUE(wallet->TakeKeyFromPool(taken));
    EXPECT_FALSE(PoolRecords().count(2));
    std::set<CKeyID> setReserve;
    wallet->GetAllReserveKeys(setReserve);
    EXPECT_EQ(setReserve.size(), wallet->setKeyPool.size());
    EXPECT_FALSE(setReserve.count(taken.GetID()));
}

TEST_P(WalletKeyPoolTest, LockedWalletUsesThePoolItHas)
{
    mapOptions["-keypool"] = "1";
    // An encrypted wallet needs a key to check a passphrase against.
    NewKey(*wallet);
    ASSERT_TRUE(wallet->EncryptWallet(SecureString("pass")));
    ASSERT_EQ(wallet->setKeyPool.size(), 1u);
    EXPECT_FALSE(wallet->TopUpKeyPool());

    CPubKey key;
    ASSERT_TRUE(wallet->TakeKeyFromPool(key));
    EXPECT_TRUE(wallet->setKeyPool.empty());
    int64_t nIndex = 0;
    CKeyPool keypool;
    wallet->ReserveKeyFromKeyPool(nIndex, keypool);
    EXPECT_EQ(nIndex, -1);
    CReserveKey reserve(wallet.get());
    EXPECT_FALSE(reserve.GetReservedKey(key));
    EXPECT_FALSE(wallet->TakeKeyFromPool(key));
    EXPECT_FALSE(wallet->NewKeyPool());

    // Unlocked, reserving fills the pool again, with encrypted keys.
    ASSERT_TRUE(wallet->Unlock(SecureString("pass")));
    ASSERT_TRUE(reserve.GetReservedKey(key));
    EXPECT_EQ(CountRecords(WALLET_FILE, "key"), 0u);
}

TEST_P(WalletKeyPoolTest, BadPoolRecords)
{
    mapOptions["-keypool"] = "1";
    ASSERT_TRUE(wallet->TopUpKeyPool());
    // A pool entry whose key the wallet does not hold.
    {
        CWalletDB walletdb(WALLET_FILE);
        ASSERT_TRUE(walletdb.WritePool(1, CKeyPool(FixedKey(9).GetPubKey())));
    }
    std::set<CKeyID> setReserve;
    EXPECT_THROW(wallet->GetAllReserveKeys(setReserve), std::runtime_error);
    int64_t nIndex = 0;
    CKeyPool keypool;
    try {
        wallet->ReserveKeyFromKeyPool(nIndex, keypool);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "ReserveKeyFromKeyPool() : unknown key in key pool");
    }
    // A missing record.
    wallet->setKeyPool.insert(7);
    wallet->setKeyPool.erase(2);
    try {
        wallet->ReserveKeyFromKeyPool(nIndex, keypool);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "ReserveKeyFromKeyPool() : read failed");
    }
}

TEST_P(WalletKeyPoolTest, OverridesStoreAndSignal)
{
    std::vector<bool> vWatch, vMulti;
    wallet->WatchOnlyChanged.connect([&](bool f) { vWatch.push_back(f); });
    wallet->MultiSigChanged.connect([&](bool f) { vMulti.push_back(f); });
    const CScript s1 = PayToKeyHashScript(FixedKey(1).GetPubKey());
    const CScript s2 = PayToKeyHashScript(FixedKey(2).GetPubKey());

    LOCK(wallet->cs_wallet);
    ASSERT_TRUE(wallet->AddWatchOnly(s1));
    ASSERT_TRUE(wallet->AddWatchOnly(s2));
    EXPECT_EQ(wallet->nFirstKeyTime, 1);
    EXPECT_EQ(CountRecords(WALLET_FILE, "watchs"), 2u);
    ASSERT_TRUE(wallet->RemoveWatchOnly(s2));
    EXPECT_EQ(vWatch, (std::vector<bool>{true, true}));
    // A key for the watched address: spendable now, no longer watched.
    ASSERT_TRUE(wallet->AddKey(FixedKey(1)));
    EXPECT_FALSE(wallet->IsWatchOnly(s1));
    EXPECT_EQ(vWatch, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(CountRecords(WALLET_FILE, "watchs"), 0u);
    EXPECT_EQ(CountRecords(WALLET_FILE, "key"), 1u);
    EXPECT_EQ(CountRecords(WALLET_FILE, "keymeta"), 1u);

    ASSERT_TRUE(wallet->AddMultiSig(s1));
    ASSERT_TRUE(wallet->AddMultiSig(s2));
    ASSERT_TRUE(wallet->RemoveMultiSig(s1));
    ASSERT_TRUE(wallet->RemoveMultiSig(s2));
    EXPECT_EQ(vMulti, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(CountRecords(WALLET_FILE, "multisig"), 0u);

    const CScript redeem = BuildMultisigScript(1, {FixedKey(1).GetPubKey()});
    ASSERT_TRUE(wallet->AddCScript(redeem));
    EXPECT_EQ(CountRecords(WALLET_FILE, "cscript"), 1u);
    const std::vector<unsigned char> vchBig(521, OP_NOP);
    const CScript tooBig(vchBig.data(), vchBig.data() + vchBig.size());
    EXPECT_FALSE(wallet->AddCScript(tooBig));
    EXPECT_EQ(CountRecords(WALLET_FILE, "cscript"), 1u);
}

TEST_P(WalletKeyPoolTest, LoadHooksWriteNothing)
{
    LOCK(wallet->cs_wallet);
    std::vector<bool> vWatch;
    wallet->WatchOnlyChanged.connect([&](bool f) { vWatch.push_back(f); });
    const CScript s1 = PayToKeyHashScript(FixedKey(1).GetPubKey());
    ASSERT_TRUE(wallet->LoadWatchOnly(s1));
    ASSERT_TRUE(wallet->LoadMultiSig(s1));
    ASSERT_TRUE(wallet->LoadKey(FixedKey(2), FixedKey(2).GetPubKey()));
    EXPECT_TRUE(vWatch.empty());
    EXPECT_EQ(wallet->nFirstKeyTime, 0);

    ASSERT_TRUE(wallet->LoadKeyMetadata(FixedKey(2).GetPubKey(), CKeyMetadata(500)));
    ASSERT_TRUE(wallet->LoadKeyMetadata(FixedKey(3).GetPubKey(), CKeyMetadata(700)));
    ASSERT_TRUE(wallet->LoadKeyMetadata(FixedKey(4).GetPubKey(), CKeyMetadata(0)));
    EXPECT_EQ(wallet->nFirstKeyTime, 500);

    std::vector<unsigned char> vch(521, OP_NOP);
    const CScript tooBig(vch.data(), vch.data() + vch.size());
    EXPECT_TRUE(wallet->LoadCScript(tooBig));
    EXPECT_FALSE(wallet->HasScript(CScriptID(tooBig)));
    EXPECT_NE(Logged().find("LoadCScript: Warning: This wallet contains a redeemScript of size 521 which exceeds "
                            "maximum size 520 thus can never be redeemed. Do not use address "),
              std::string::npos);

    for (const char* type : {"key", "keymeta", "watchs", "multisig", "cscript"})
        EXPECT_EQ(CountRecords(WALLET_FILE, type), 0u) << type;
}

TEST_P(WalletKeyPoolTest, KeyCreationTimes)
{
    TestIndexChain chain(100);
    {
        LOCK(cs_main);
        chainActive.SetTip(chain.Tip());
    }
    LOCK2(cs_main, wallet->cs_wallet);
    SetMockedTime(1700000000);
    const CPubKey timed = wallet->GenerateNewKey();
    SetMockedTime(0);
    ASSERT_TRUE(wallet->AddKey(FixedKey(1)));
    ASSERT_TRUE(wallet->AddKey(FixedKey(2)));

    // Key 2 is paid in block 40 (through a stored redeem script); key 1 by
    // nothing that is confirmed.
    const CScript redeem = BuildMultisigScript(1, {FixedKey(2).GetPubKey()});
    ASSERT_TRUE(wallet->AddCScript(redeem));
    CMutableTransaction mtx;
    mtx.vout.push_back(CTxOut(1, PayToScriptHashScript(redeem)));
    CWalletTx wtx(wallet.get(), CTransaction(mtx));
    wtx.hashBlock = chain[40]->GetBlockHash();
    wallet->mapWallet[wtx.GetHash()] = wtx;
    mapBlockIndex[chain[40]->GetBlockHash()] = chain[40];

    std::map<CKeyID, int64_t> mapBirth;
    wallet->GetKeyCreationTimes(mapBirth);
    EXPECT_EQ(mapBirth.at(timed.GetID()), 1700000000);
    // With 100 blocks the floor is the genesis block.
    EXPECT_EQ(mapBirth.at(FixedKey(1).GetPubKey().GetID()), chain[0]->nTime - 7200);
    EXPECT_EQ(mapBirth.at(FixedKey(2).GetPubKey().GetID()), chain[0]->nTime - 7200);

    // On a longer chain the block that pays key 2 is below the floor.
    TestIndexChain longer(300);
    chainActive.SetTip(longer.Tip());
    mapBlockIndex.clear();
    mapBlockIndex[longer[40]->GetBlockHash()] = longer[40];
    wallet->mapWallet.begin()->second.hashBlock = longer[40]->GetBlockHash();
    wallet->GetKeyCreationTimes(mapBirth);
    EXPECT_EQ(mapBirth.at(FixedKey(1).GetPubKey().GetID()), longer[300 - 1 - 144]->nTime - 7200);
    EXPECT_EQ(mapBirth.at(FixedKey(2).GetPubKey().GetID()), longer[40]->nTime - 7200);

    mapBlockIndex.clear();
    chainActive.SetTip(nullptr);
}

TEST(WalletSpenderMetadataTest, LowestOrderPositionIsTheSource)
{
    CWallet wallet;
    LOCK(wallet.cs_wallet);
    CMutableTransaction a, b;
    a.nLockTime = 1;
    b.nLockTime = 2;
    CWalletTx wa(&wallet, CTransaction(a)), wb(&wallet, CTransaction(b));
    wa.nOrderPos = 5;
    wa.mapValue["comment"] = "first";
    wa.fFromMe = false;
    wb.nOrderPos = 3;
    wb.mapValue["comment"] = "second";
    wb.vOrderForm = {{"k", "v"}};
    wb.nTimeSmart = 77;
    wb.fFromMe = true;
    wb.strFromAccount = "acct";
    wallet.mapWallet[wa.GetHash()] = wa;
    wallet.mapWallet[wb.GetHash()] = wb;
    const COutPoint outpoint(uint256(7), 0);
    wallet.mapOutpointSpends.insert(std::make_pair(outpoint, wa.GetHash()));
    wallet.mapOutpointSpends.insert(std::make_pair(outpoint, wb.GetHash()));

    wallet.ShareSpenderMetadata(wallet.mapOutpointSpends.equal_range(outpoint));
    const CWalletTx& copied = wallet.mapWallet.at(wa.GetHash());
    EXPECT_EQ(copied.mapValue.at("comment"), "second");
    EXPECT_EQ(copied.vOrderForm, wb.vOrderForm);
    EXPECT_EQ(copied.nTimeSmart, 77u);
    EXPECT_TRUE(copied.fFromMe);
    EXPECT_EQ(copied.strFromAccount, "acct");
    EXPECT_EQ(copied.nOrderPos, 5);
    EXPECT_EQ(wallet.mapWallet.at(wb.GetHash()).mapValue.at("comment"), "second");
}
