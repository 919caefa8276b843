// Tests of the wallet's keys on a file-backed wallet in the in-memory and the
// on-disk database environment: the key pool (sizes, reservation, return,
// commit, a locked wallet, bad and used entries, what runs beside a
// reservation), the key-store overrides with their records and signals, the
// loader's hooks, and the creation times of keys.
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

#include <chrono>
#include <functional>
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

// A fill's progress is the share of the keys it needs that it has added: on a
// running node the pool's indexes lie far above the pool's size, and a refill
// runs in batches, between which the share goes on where it stopped.
TEST_P(WalletKeyPoolTest, FillProgressIsTheFillsOwn)
{
    if (GetParam() == WalletDbKind::DISK)
        GTEST_SKIP() << "3000 keys: once, in memory";
    struct Case {
        const char* name;
        std::function<bool(CWallet&)> fill;
    };
    const Case cases[] = {
        {"top-up", [](CWallet& w) { return w.TopUpKeyPool(); }},
        {"refill in batches", [](CWallet& w) { return w.RefillKeyPool(1000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string strFile = std::string("progress-") + std::to_string(&c - cases) + ".dat";
        CWalletDB(strFile, "cr+");
        wallet.reset(new CWallet(strFile));
        // 100 keys left of 1100, at indexes 1001 to 1100, as after 1000 used.
        ASSERT_TRUE(wallet->TopUpKeyPool(1099));
        mapOptions["-keypool"] = "0";
        for (int i = 0; i < 1000; i++) {
            CPubKey key;
            ASSERT_TRUE(wallet->TakeKeyFromPool(key));
        }
        ASSERT_EQ(wallet->setKeyPool, Range(1001, 1100));
        mapOptions.erase("-keypool");

        std::vector<std::string> vProgress;
        bool fPaused = false;
        boost::signals2::scoped_connection progress =
            uiSignals.InitProgressMessage.connect([&](const std::string& str) {
                vProgress.push_back(str);
                // Half way through, the batch runs out of time (the
                // message comes with the wallet's lock held).
                if (!fPaused && str.find("(50.") != std::string::npos) {
                    fPaused = true;
                    std::this_thread::sleep_for(std::chrono::milliseconds(600));
                }
            });
        ASSERT_TRUE(c.fill(*wallet));
        EXPECT_EQ(wallet->setKeyPool, Range(1001, 2001));

        // One line per whole percent from 0 to 100 of the 901 keys.
        ASSERT_EQ(vProgress.size(), 101u);
        EXPECT_EQ(vProgress.front(), "Loading wallet... (0.11 %)");
        EXPECT_EQ(vProgress[50], "Loading wallet... (50.06 %)");
        EXPECT_EQ(vProgress[51], "Loading wallet... (51.05 %)");
        EXPECT_EQ(vProgress.back(), "Loading wallet... (100.00 %)");
        for (size_t i = 0; i < vProgress.size(); i++)
            EXPECT_EQ(vProgress[i].find("Loading wallet... (" + std::to_string(i) + "."), 0u) << vProgress[i];
    }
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

TEST_P(WalletKeyPoolTest, BadEntriesLeaveThePoolAndTheNextIsTaken)
{
    mapOptions["-keypool"] = "2";
    ASSERT_TRUE(wallet->TopUpKeyPool());
    ASSERT_EQ(wallet->setKeyPool, (std::set<int64_t>{1, 2, 3}));
    CKeyPool good;
    {
        CWalletDB walletdb(WALLET_FILE);
        ASSERT_TRUE(walletdb.ReadPool(3, good));
        // Entry 1 names a key the wallet does not hold, entry 2 has no
        // record.
        ASSERT_TRUE(walletdb.WritePool(1, CKeyPool(FixedKey(9).GetPubKey())));
        ASSERT_TRUE(walletdb.ErasePool(2));
    }
    std::set<CKeyID> setReserve;
    EXPECT_THROW(wallet->GetAllReserveKeys(setReserve), std::runtime_error);

    // The bad entries go (the top-up puts a new key in the place of each),
    // and the first good one comes.
    {
        CReserveKey reserve(wallet.get());
        CPubKey key;
        ASSERT_TRUE(reserve.GetReservedKey(key));
        EXPECT_EQ(key, good.vchPubKey);
        EXPECT_NE(Logged().find("keypool entry 1 leaves the pool: the wallet does not hold its key\n"),
                  std::string::npos);
        EXPECT_NE(Logged().find("keypool entry 2 leaves the pool: its record cannot be read\n"), std::string::npos);
        EXPECT_NE(Logged().find("keypool reserve 3\n"), std::string::npos);
    }
    // The holder gave back the good index only; every later reservation
    // works, and the pool holds only entries that can be read.
    EXPECT_FALSE(wallet->setKeyPool.count(1));
    EXPECT_FALSE(wallet->setKeyPool.count(2));
    EXPECT_TRUE(wallet->setKeyPool.count(3));
    for (int i = 0; i < 5; i++) {
        CPubKey key;
        ASSERT_TRUE(wallet->TakeKeyFromPool(key));
        EXPECT_TRUE(wallet->HaveKey(key.GetID()));
    }
    ASSERT_NO_THROW(wallet->GetAllReserveKeys(setReserve));
    EXPECT_EQ(setReserve.size(), wallet->setKeyPool.size());

    // A locked wallet whose every entry is bad has an empty pool: -1, and no
    // index that names nothing comes back.
    NewKey(*wallet);
    ASSERT_TRUE(wallet->EncryptWallet(SecureString("pass")));
    {
        CWalletDB walletdb(WALLET_FILE);
        for (int64_t nIndex : wallet->setKeyPool)
            ASSERT_TRUE(walletdb.ErasePool(nIndex));
    }
    CReserveKey reserve(wallet.get());
    CPubKey key;
    EXPECT_FALSE(reserve.GetReservedKey(key));
    EXPECT_TRUE(wallet->setKeyPool.empty());
    ASSERT_TRUE(wallet->Unlock(SecureString("pass")));
    ASSERT_TRUE(reserve.GetReservedKey(key));
    EXPECT_TRUE(wallet->HaveKey(key.GetID()));
}

// What runs beside a reservation: a top-up (an unlock, a pool query, a
// refill), a new pool, another reservation. No new key takes the reserved
// index, so the holder's commit erases only its own record.
TEST_P(WalletKeyPoolTest, ReservedIndexIsNeverGivenToANewKey)
{
    struct Case {
        const char* name;
        const char* option;
        bool fEncrypted;
        std::function<void(CWallet&)> beside;
    };
    const Case cases[] = {
        {"top-up", "0", false, [](CWallet& w) { EXPECT_TRUE(w.TopUpKeyPool()); }},
        {"larger top-up", "3", false, [](CWallet& w) { EXPECT_TRUE(w.TopUpKeyPool()); }},
        {"oldest key time", "0", false, [](CWallet& w) { w.GetOldestPoolKeyTime(); }},
        {"refill", "0", false, [](CWallet& w) { EXPECT_TRUE(w.RefillKeyPool(3)); }},
        {"new pool", "2", false, [](CWallet& w) { EXPECT_TRUE(w.NewKeyPool()); }},
        {"unlock", "0", true, [](CWallet& w) {
             ASSERT_TRUE(w.Unlock(SecureString("pass")));
             EXPECT_TRUE(w.TopUpKeyPool());
         }},
        {"another reservation", "1", false, [](CWallet& w) {
             CReserveKey other(&w);
             CPubKey key;
             ASSERT_TRUE(other.GetReservedKey(key));
             other.CommitKey();
         }},
    };
    // Each case in a function of its own, so that a failed one ends only
    // itself.
    auto run = [&](const Case& c) {
        const std::string strFile = std::string("reserved-") + std::to_string(&c - cases) + ".dat";
        CWalletDB(strFile, "cr+");
        wallet.reset(new CWallet(strFile));
        // One key: the pool's last is reserved, as by the miner or a send's
        // change.
        mapOptions["-keypool"] = "0";
        if (c.fEncrypted) {
            NewKey(*wallet);
            ASSERT_TRUE(wallet->EncryptWallet(SecureString("pass"))) << c.name;
            ASSERT_TRUE(wallet->Unlock(SecureString("pass"))) << c.name;
            ASSERT_TRUE(wallet->TopUpKeyPool()) << c.name;
            ASSERT_TRUE(wallet->Lock()) << c.name;
        }
        ASSERT_TRUE(wallet->TopUpKeyPool() || c.fEncrypted) << c.name;

        CReserveKey reserve(wallet.get());
        CPubKey reserved;
        ASSERT_TRUE(reserve.GetReservedKey(reserved)) << c.name;
        ASSERT_TRUE(wallet->setKeyPool.empty()) << c.name;
        const int64_t nReserved = 1;

        mapOptions["-keypool"] = c.option;
        c.beside(*wallet);
        EXPECT_FALSE(wallet->setKeyPool.count(nReserved)) << c.name;
        CKeyPool entry;
        ASSERT_TRUE(CWalletDB(strFile).ReadPool(nReserved, entry)) << c.name;
        EXPECT_EQ(entry.vchPubKey, reserved) << c.name << ": the reserved record was overwritten";
        reserve.CommitKey();

        // Every later reservation works, and none gives the committed key.
        for (int i = 0; i < 4; i++) {
            CReserveKey next(wallet.get());
            CPubKey key;
            bool fReserved = false;
            ASSERT_NO_THROW(fReserved = next.GetReservedKey(key)) << c.name;
            ASSERT_TRUE(fReserved) << c.name;
            EXPECT_NE(key, reserved) << c.name;
            if (i % 2) next.CommitKey();
        }
        std::set<CKeyID> setReserve;
        ASSERT_NO_THROW(wallet->GetAllReserveKeys(setReserve)) << c.name;
        EXPECT_EQ(setReserve.size(), wallet->setKeyPool.size()) << c.name;
        EXPECT_EQ(PoolRecords(strFile), wallet->setKeyPool) << c.name;
    };
    for (const Case& c : cases)
        run(c);
}

// A pool key that a wallet transaction pays or the address book names is
// used: it leaves the pool with its record, when the transaction comes,
// when the entry is made, and at load; a reserved one when given back.
TEST_P(WalletKeyPoolTest, UsedPoolKeysLeaveThePool)
{
    mapOptions["-keypool"] = "5";
    ASSERT_TRUE(wallet->TopUpKeyPool());
    auto poolKey = [](int64_t nIndex) {
        CKeyPool entry;
        EXPECT_TRUE(CWalletDB(WALLET_FILE).ReadPool(nIndex, entry));
        return entry.vchPubKey;
    };
    auto payTo = [](const std::vector<CScript>& vScripts, uint32_t nLockTime) {
        CMutableTransaction mtx;
        mtx.nLockTime = nLockTime;
        for (const CScript& script : vScripts)
            mtx.vout.push_back(CTxOut(1000, script));
        return CTransaction(mtx);
    };
    const CPubKey paid = poolKey(2), paidBare = poolKey(3), named = poolKey(4), reservedPaid = poolKey(1);

    // A transaction paying key 2 by its hash and key 3 by a bare key; the
    // book naming key 4.
    ASSERT_TRUE(wallet->AddToWallet(CWalletTx(wallet.get(), payTo({PayToKeyHashScript(paid),
        CScript() << std::vector<unsigned char>(paidBare.begin(), paidBare.end()) << OP_CHECKSIG}, 1))));
    wallet->SetAddressBook(named.GetID(), "label", "send");
    EXPECT_EQ(wallet->setKeyPool, (std::set<int64_t>{1, 5, 6}));
    EXPECT_EQ(PoolRecords(), (std::set<int64_t>{1, 5, 6}));
    EXPECT_NE(Logged().find("keypool entry 2 is used; it leaves the pool\n"), std::string::npos);

    // Key 1 is reserved when a transaction pays it: given back, it leaves.
    {
        CReserveKey reserve(wallet.get());
        CPubKey key;
        ASSERT_TRUE(reserve.GetReservedKey(key));
        ASSERT_EQ(key, reservedPaid);
        ASSERT_TRUE(wallet->AddToWallet(CWalletTx(wallet.get(), payTo({PayToKeyHashScript(key)}, 2))));
    }
    EXPECT_FALSE(wallet->setKeyPool.count(1));
    EXPECT_FALSE(PoolRecords().count(1));

    // Handed out, none is a used one.
    const std::set<CKeyID> setUsed{paid.GetID(), paidBare.GetID(), named.GetID(), reservedPaid.GetID()};
    for (int i = 0; i < 8; i++) {
        CPubKey key;
        ASSERT_TRUE(wallet->TakeKeyFromPool(key));
        EXPECT_FALSE(setUsed.count(key.GetID())) << i;
    }
}

TEST_P(WalletKeyPoolTest, UsedPoolKeysLeaveThePoolAtLoad)
{
    // A restored backup: its pool holds keys that a transaction the file
    // holds pays, or that its address book names.
    const CKey keys[] = {FixedKey(1), FixedKey(2), FixedKey(3), FixedKey(4)};
    CMutableTransaction mtx;
    mtx.vin.push_back(CTxIn(COutPoint(uint256(7), 0)));
    mtx.vout.push_back(CTxOut(1000, PayToKeyHashScript(keys[1].GetPubKey())));
    const CWalletTx wtx(wallet.get(), CTransaction(mtx));
    {
        CWalletDB walletdb(WALLET_FILE, "cr+");
        for (int i = 0; i < 4; i++) {
            ASSERT_TRUE(walletdb.WriteKey(keys[i].GetPubKey(), keys[i].GetPrivKey(), CKeyMetadata(5)));
            ASSERT_TRUE(walletdb.WritePool(i + 1, CKeyPool(keys[i].GetPubKey())));
        }
        ASSERT_TRUE(walletdb.WriteTx(wtx.GetHash(), wtx));
        ASSERT_TRUE(walletdb.WriteName(CGorvaneAddress(keys[2].GetPubKey().GetID()).ToString(), "label"));
    }
    CWallet loaded(WALLET_FILE);
    bool fFirstRun;
    ASSERT_EQ(loaded.LoadWallet(fFirstRun), WALLET_LOAD_OK);
    EXPECT_EQ(loaded.setKeyPool, (std::set<int64_t>{1, 4}));
    EXPECT_EQ(PoolRecords(), (std::set<int64_t>{1, 4}));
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
