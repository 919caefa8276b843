// Tests of wallet loading: every record kind read back from what the record
// writers store, the load statuses and their record rules (versions, key
// check hashes, bad keys, transactions under a wrong id or with repaired
// flags, encrypted files that need a rewrite, first-key times), the erasure
// of all transactions, and the salvage of damaged files.
#include "wallet/walletdb.h"

#include "consensus/chainparams.h"
#include "script/base58.h"
#include "test/util/script_keys.h"
#include "test/util/walletdb_setup.h"
#include "util/hash.h"
#include "util/strformat.h"
#include "util/util.h"
#include "util/utiltime.h"
#include "wallet/crypter.h"
#include "wallet/wallet.h"

#include <boost/filesystem/operations.hpp>
#include <boost/thread/thread.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace fs = boost::filesystem;

namespace {

const std::string strFile = "wallet.dat";

// Bytes written as they stand, without a length in front.
struct FlatBytes {
    std::vector<char> vch;
    template <typename Stream>
    void Serialize(Stream& s, int, int) const
    {
        s.write(vch.data(), vch.size());
    }
};

template <typename... Args>
FlatBytes Concat(const Args&... args)
{
    CDataStream ss(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    (ss << ... << args);
    return FlatBytes{std::vector<char>(ss.begin(), ss.end())};
}

template <typename K, typename V>
void PutRecord(const K& key, const V& value)
{
    CDB db(strFile, "cr+");
    ASSERT_TRUE(db.Write(key, value));
}

// A coinbase paying the key, unique by nMarker.
CTransaction Coinbase(int nMarker, const CKey& key)
{
    CMutableTransaction mtx;
    mtx.vin.resize(1);
    mtx.vin[0].scriptSig = CScript() << nMarker << OP_0;
    mtx.vout.emplace_back(COIN, PayToKeyHashScript(key.GetPubKey()));
    return CTransaction(mtx);
}

uint256 KeyCheckHash(const CKey& key)
{
    const CPubKey pub = key.GetPubKey();
    const CPrivKey priv = key.GetPrivKey();
    return DoubleSha256(pub.begin(), pub.end(), priv.begin(), priv.end());
}

std::string Address(const CKey& key)
{
    return CGorvaneAddress(CTxDestination(key.GetPubKey().GetID())).ToString();
}

class WalletLoadTest : public ::testing::TestWithParam<WalletDbKind>
{
protected:
    WalletLoadTest() { SelectNetwork(CBaseChainParams::REGTEST); }
    void TearDown() override { mapOptions.erase("-rescan"); }

    WalletLoadStatus Load(CWallet& wallet)
    {
        bool fFirstRun = false;
        return wallet.LoadWallet(fFirstRun);
    }
    // The log since the last call.
    std::string Logged()
    {
        const std::string strLog = environment.dataDir.ReadDebugLog();
        const std::string strNew = strLog.substr(std::min(nLogStart, strLog.size()));
        nLogStart = strLog.size();
        return strNew;
    }

    WalletDbEnvironment environment{GetParam()};
    size_t nLogStart = 0;
};

INSTANTIATE_TEST_SUITE_P(Env, WalletLoadTest, ::testing::Values(WalletDbKind::MOCK, WalletDbKind::DISK),
                         WalletDbKindName);

} // namespace

TEST_P(WalletLoadTest, EveryRecordKindReadsBackWhatItsWriterStored)
{
    const CKey key = FixedKey(1), keyPool = FixedKey(2), keyOther = FixedKey(3);
    const CScript script = PayToKeyHashScript(keyOther.GetPubKey());
    const CScript scriptMulti = BuildMultisigScript(1, {key.GetPubKey(), keyOther.GetPubKey()});
    CWalletTx wtx(nullptr, Coinbase(1, key));
    wtx.mapValue["comment"] = "hello";
    wtx.vOrderForm.emplace_back("Message", "paid");
    wtx.nTimeReceived = 1500;
    wtx.nTimeSmart = 1600;
    wtx.fFromMe = true;
    wtx.strFromAccount = "acct";
    wtx.nOrderPos = 4;
    CMasterKey masterKey;
    masterKey.vchSalt = {1, 2, 3, 4, 5, 6, 7, 8};
    {
        CWalletDB db(strFile, "cr+");
        ASSERT_TRUE(db.WriteName(Address(key), "label"));
        ASSERT_TRUE(db.WritePurpose(Address(key), "receive"));
        ASSERT_TRUE(db.WriteDestData(Address(key), "rr0", "request"));
        ASSERT_TRUE(db.WriteTx(wtx.GetHash(), wtx));
        ASSERT_TRUE(db.WriteKey(key.GetPubKey(), key.GetPrivKey(), CKeyMetadata(1234)));
        ASSERT_TRUE(db.WriteDefaultKey(key.GetPubKey()));
        ASSERT_TRUE(db.WritePool(7, CKeyPool(keyPool.GetPubKey())));
        // The pool key itself, without metadata.
        ASSERT_TRUE(db.Write(std::make_pair(std::string("key"), keyPool.GetPubKey()), keyPool.GetPrivKey()));
        ASSERT_TRUE(db.WriteCScript(Hash160(scriptMulti.begin(), scriptMulti.end()), scriptMulti));
        ASSERT_TRUE(db.WriteWatchOnly(script));
        ASSERT_TRUE(db.WriteMultiSig(scriptMulti));
        ASSERT_TRUE(db.WriteMinVersion(61000));
        ASSERT_TRUE(db.WriteOrderPosNext(9));
        ASSERT_TRUE(db.WriteStakeSplitThreshold(55));
        ASSERT_TRUE(db.WriteMultiSend({{Address(keyOther), 10}}));
        ASSERT_TRUE(db.WriteMSettings(true, false, 321));
        ASSERT_TRUE(db.WriteMSDisabledAddress({"anything"}));
        ASSERT_TRUE(db.WriteAutoCombineSettings(true, 12));
        ASSERT_TRUE(db.WriteMasterKey(3, masterKey));
    }

    CWallet wallet(strFile);
    bool fFirstRun = true;
    ASSERT_EQ(wallet.LoadWallet(fFirstRun), WALLET_LOAD_OK);
    EXPECT_FALSE(fFirstRun) << "the default key is valid";
    LOCK(wallet.cs_wallet);
    const CAddressBookData& entry = wallet.mapAddressBook[key.GetPubKey().GetID()];
    EXPECT_EQ(entry.name, "label");
    EXPECT_EQ(entry.purpose, "receive");
    EXPECT_EQ(entry.destdata.at("rr0"), "request");
    ASSERT_EQ(wallet.mapWallet.count(wtx.GetHash()), 1u);
    const CWalletTx& loaded = wallet.mapWallet.at(wtx.GetHash());
    EXPECT_EQ(loaded.mapValue, wtx.mapValue);
    EXPECT_EQ(loaded.vOrderForm, wtx.vOrderForm);
    EXPECT_EQ(loaded.nTimeReceived, 1500u);
    EXPECT_EQ(loaded.nTimeSmart, 1600u);
    EXPECT_TRUE(loaded.fFromMe);
    EXPECT_EQ(loaded.strFromAccount, "acct");
    EXPECT_EQ(loaded.nOrderPos, 4);
    EXPECT_EQ(loaded.pwallet, &wallet);
    EXPECT_TRUE(wallet.HaveKey(key.GetPubKey().GetID()));
    EXPECT_EQ(wallet.vchDefaultPubKey, key.GetPubKey());
    EXPECT_EQ(wallet.setKeyPool, std::set<int64_t>{7});
    EXPECT_EQ(wallet.mapKeyMetadata.at(key.GetPubKey().GetID()).nCreateTime, 1234);
    EXPECT_EQ(wallet.mapKeyMetadata.count(keyPool.GetPubKey().GetID()), 1u) << "a pool key gets its pool time";
    EXPECT_TRUE(wallet.HasScript(CScriptID(scriptMulti)));
    EXPECT_TRUE(wallet.IsWatchOnly(script));
    EXPECT_TRUE(wallet.IsMultiSig(scriptMulti));
    EXPECT_EQ(wallet.nFirstKeyTime, 1) << "scripts have no creation time";
    EXPECT_EQ(wallet.nWalletVersion, 61000);
    EXPECT_EQ(wallet.nWalletMaxVersion, 61000);
    EXPECT_EQ(wallet.nNextOrderPos, 9);
    EXPECT_EQ(wallet.nStakeSplitThreshold, 55u);
    ASSERT_EQ(wallet.vMultiSendEntries.size(), 1u);
    EXPECT_EQ(wallet.vMultiSendEntries[0], std::make_pair(Address(keyOther), 10));
    EXPECT_TRUE(wallet.fMultiSendOnStake);
    EXPECT_FALSE(wallet.fMultiSendOnMasternodeReward);
    EXPECT_EQ(wallet.nMultiSendLastHeight, 321);
    EXPECT_EQ(wallet.vMultiSendDisabledAddresses, std::vector<std::string>{"anything"});
    EXPECT_TRUE(wallet.fAutoCombineEnabled);
    EXPECT_EQ(wallet.nAutoCombineThreshold, 12);
    EXPECT_EQ(wallet.mapMasterKeys.at(3).vchSalt, masterKey.vchSalt);
    EXPECT_EQ(wallet.nMaxMasterKeyId, 3u);
}

TEST_P(WalletLoadTest, VersionsAndAnEmptyFile)
{
    { CDB create(strFile, "cr+"); }
    const auto mapBefore = ReadRawRecords(strFile);
    {
        CWallet wallet(strFile);
        bool fFirstRun = false;
        EXPECT_EQ(wallet.LoadWallet(fFirstRun), WALLET_LOAD_OK);
        EXPECT_TRUE(fFirstRun) << "no default key: a new wallet";
        EXPECT_FALSE(wallet.vchDefaultPubKey.IsValid());
    }
    EXPECT_NE(Logged().find("Keys: 0 plaintext, 0 encrypted, 0 w/ metadata, 0 total\n"), std::string::npos);
    EXPECT_EQ(ReadRawRecords(strFile), mapBefore) << "nothing written";

    // Too new: nothing else is read.
    PutRecord(std::make_pair(std::string("name"), Address(FixedKey(1))), std::string("label"));
    PutRecord(std::string("minversion"), int32_t(3000001));
    {
        CWallet wallet(strFile);
        EXPECT_EQ(Load(wallet), WALLET_LOAD_TOO_NEW);
        EXPECT_TRUE(wallet.mapAddressBook.empty());
    }
    PutRecord(std::string("minversion"), int32_t(3000000));
    {
        CWallet wallet(strFile);
        EXPECT_EQ(Load(wallet), WALLET_LOAD_OK);
        EXPECT_EQ(wallet.mapAddressBook.size(), 1u);
    }

    // The old version number 10300 reads as 300 and is replaced.
    PutRecord(std::string("version"), int32_t(10300));
    Logged();
    {
        CWallet wallet(strFile);
        EXPECT_EQ(Load(wallet), WALLET_LOAD_OK);
    }
    EXPECT_NE(Logged().find("nFileVersion = 300\n"), std::string::npos);
    CDB db(strFile, "r");
    int32_t nVersion = 0;
    EXPECT_TRUE(db.Read(std::string("version"), nVersion));
    EXPECT_EQ(nVersion, 3000000);
}

TEST_P(WalletLoadTest, KeyRecords)
{
    const CKey key = FixedKey(1), keyOther = FixedKey(2);
    std::vector<unsigned char> vchBadPubKey = PubKeyBytes(key.GetPubKey());
    vchBadPubKey[0] = 0x05;
    struct Case {
        const char* name;
        std::function<void()> write;
        WalletLoadStatus nExpected;
        const char* pszLogged;
    };
    const auto keyRecord = std::make_pair(std::string("key"), key.GetPubKey());
    const Case cases[] = {
        {"with its check hash", [&] { PutRecord(keyRecord, std::make_pair(key.GetPrivKey(), KeyCheckHash(key))); },
         WALLET_LOAD_OK, "Keys: 1 plaintext"},
        {"without a check hash, fully checked", [&] { PutRecord(keyRecord, key.GetPrivKey()); }, WALLET_LOAD_OK,
         "Keys: 1 plaintext"},
        {"a check hash that does not match",
         [&] { PutRecord(keyRecord, std::make_pair(key.GetPrivKey(), KeyCheckHash(keyOther))); }, WALLET_LOAD_CORRUPT,
         "Error reading wallet database: CPubKey/CPrivKey corrupt\n"},
        {"another key's secret", [&] { PutRecord(keyRecord, keyOther.GetPrivKey()); }, WALLET_LOAD_CORRUPT,
         "Error reading wallet database: CPrivKey corrupt\n"},
        {"a public key starting with 5",
         [&] { PutRecord(std::make_pair(std::string("key"), vchBadPubKey), key.GetPrivKey()); }, WALLET_LOAD_CORRUPT,
         "Error reading wallet database: CPubKey corrupt\n"},
        {"a value that ends early", [&] { PutRecord(keyRecord, FlatBytes{{0x20, 1, 2}}); }, WALLET_LOAD_CORRUPT, ""},
    };
    for (const Case& c : cases) {
        ResetWalletDbEnv();
        fs::remove(GetDataDirectory(true) / strFile);
        if (GetParam() == WalletDbKind::MOCK) walletDbEnv.MakeMock();
        c.write();
        Logged();
        CWallet wallet(strFile);
        EXPECT_EQ(Load(wallet), c.nExpected) << c.name;
        EXPECT_NE(Logged().find(c.pszLogged), std::string::npos) << c.name;
        EXPECT_EQ(wallet.HaveKey(key.GetPubKey().GetID()), c.nExpected == WALLET_LOAD_OK) << c.name;
    }
}

TEST_P(WalletLoadTest, TransactionRecords)
{
    const CKey key = FixedKey(1);
    const CWalletTx wtx(nullptr, Coinbase(1, key));
    // Under another transaction's id: dropped, and a rescan is arranged.
    PutRecord(std::make_pair(std::string("tx"), Coinbase(2, key).GetHash()), wtx);
    {
        CWallet wallet(strFile);
        EXPECT_EQ(Load(wallet), WALLET_LOAD_NONCRITICAL_ERROR);
        EXPECT_TRUE(wallet.mapWallet.empty());
        EXPECT_EQ(mapOptions["-rescan"], "1");
    }
    mapOptions["-rescan"] = "0";
    {
        CWallet wallet(strFile);
        EXPECT_EQ(Load(wallet), WALLET_LOAD_NONCRITICAL_ERROR);
        EXPECT_EQ(mapOptions["-rescan"], "0") << "the user's setting stands";
    }

    ResetWalletDbEnv();
    fs::remove(GetDataDirectory(true) / strFile);
    if (GetParam() == WalletDbKind::MOCK) walletDbEnv.MakeMock();
    // Flag fields of an old version: repaired, or upgraded when the old
    // spent flags follow, and written back.
    CWalletTx wtxRepair(nullptr, Coinbase(3, key));
    wtxRepair.fTimeReceivedIsTxTime = 31500;
    wtxRepair.nOrderPos = 0;
    CWalletTx wtxUpgrade(nullptr, Coinbase(4, key));
    wtxUpgrade.fTimeReceivedIsTxTime = 31404;
    wtxUpgrade.nOrderPos = 1;
    PutRecord(std::make_pair(std::string("tx"), wtxRepair.GetHash()), wtxRepair);
    PutRecord(std::make_pair(std::string("tx"), wtxUpgrade.GetHash()),
              Concat(wtxUpgrade, char(1), char(0), std::string("old account")));
    Logged();
    {
        CWallet wallet(strFile);
        EXPECT_EQ(Load(wallet), WALLET_LOAD_OK);
        EXPECT_EQ(wallet.mapWallet.at(wtxRepair.GetHash()).fTimeReceivedIsTxTime, 0u);
        EXPECT_EQ(wallet.mapWallet.at(wtxUpgrade.GetHash()).fTimeReceivedIsTxTime, 1u);
        EXPECT_EQ(wallet.mapWallet.at(wtxUpgrade.GetHash()).strFromAccount, "old account");
    }
    const std::string strLog = Logged();
    EXPECT_NE(strLog.find("LoadWallet() repairing tx ver=31500 " + wtxRepair.GetHash().ToString() + "\n"),
              std::string::npos);
    EXPECT_NE(strLog.find("LoadWallet() upgrading tx ver=31404 1 'old account' " + wtxUpgrade.GetHash().ToString()),
              std::string::npos);
    CWallet wallet(strFile);
    Logged();
    EXPECT_EQ(Load(wallet), WALLET_LOAD_OK);
    EXPECT_EQ(Logged().find("repairing"), std::string::npos) << "written back repaired";
    EXPECT_EQ(wallet.mapWallet.at(wtxUpgrade.GetHash()).strFromAccount, "old account");
}

TEST_P(WalletLoadTest, MissingOrderPositionsAreNumberedByReceiveTime)
{
    const CKey key = FixedKey(1);
    CWalletTx wtxLater(nullptr, Coinbase(1, key)), wtxEarlier(nullptr, Coinbase(2, key));
    wtxLater.nTimeReceived = 200;
    wtxEarlier.nTimeReceived = 100;
    PutRecord(std::make_pair(std::string("tx"), wtxLater.GetHash()), wtxLater);
    PutRecord(std::make_pair(std::string("tx"), wtxEarlier.GetHash()), wtxEarlier);
    for (int nLoad = 0; nLoad < 2; nLoad++) {
        CWallet wallet(strFile);
        EXPECT_EQ(Load(wallet), WALLET_LOAD_OK);
        EXPECT_EQ(wallet.mapWallet.at(wtxEarlier.GetHash()).nOrderPos, 0);
        EXPECT_EQ(wallet.mapWallet.at(wtxLater.GetHash()).nOrderPos, 1);
        EXPECT_EQ(wallet.nNextOrderPos, 2) << "load " << nLoad << ": stored after the renumbering";
    }
}

TEST_P(WalletLoadTest, AccountingEntriesAreDecodedOnlyUntilAnOrderIsMissing)
{
    CWallet wallet;
    CWalletLoadTally tally;
    const auto Read = [&](CWalletLoadTally& t) {
        CDataStream ssKey(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
        CDataStream ssValue(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
        ssKey << std::string("acentry") << std::string("") << uint64_t(500);
        ssValue << int32_t(1) << int64_t(5);
        std::string strType, strErr;
        LOCK(wallet.cs_wallet);
        return ReadWalletRecord(&wallet, ssKey, ssValue, t, strType, strErr);
    };
    EXPECT_FALSE(Read(tally)) << "its value ends early";
    EXPECT_EQ(nAccountingEntryCounter, 500u);
    tally.fOrderMissing = true;
    EXPECT_TRUE(Read(tally)) << "not decoded once an order position is missing";
    nAccountingEntryCounter = 0;
}

TEST_P(WalletLoadTest, FirstKeyTimeMultiSendAndUnknownRecords)
{
    const CKey keys[] = {FixedKey(1), FixedKey(2), FixedKey(3)};
    const int64_t nTimes[] = {500, 300, 400};
    for (int i = 0; i < 3; i++)
        PutRecord(std::make_pair(std::string("key"), keys[i].GetPubKey()),
                  std::make_pair(keys[i].GetPrivKey(), KeyCheckHash(keys[i])));
    for (int i = 0; i < 2; i++)
        PutRecord(std::make_pair(std::string("keymeta"), keys[i].GetPubKey()), CKeyMetadata(nTimes[i]));
    // An address of another network is skipped; an unknown type ignored.
    const std::string strMainAddress = EncodeBase58WithChecksum(std::vector<unsigned char>(21, 0));
    PutRecord(std::make_pair(std::string("multisend"), uint32_t(0)), std::make_pair(strMainAddress, int32_t(5)));
    PutRecord(std::make_pair(std::string("frobnicate"), 7), std::string("whatever"));
    {
        CWallet wallet(strFile);
        EXPECT_EQ(Load(wallet), WALLET_LOAD_OK);
        EXPECT_EQ(wallet.nFirstKeyTime, 1) << "a key without metadata has no known time";
        EXPECT_TRUE(wallet.vMultiSendEntries.empty());
    }
    PutRecord(std::make_pair(std::string("keymeta"), keys[2].GetPubKey()), CKeyMetadata(nTimes[2]));
    CWallet wallet(strFile);
    EXPECT_EQ(Load(wallet), WALLET_LOAD_OK);
    EXPECT_EQ(wallet.nFirstKeyTime, 300);
}

// An address-book record keyed by an address that does not decode (one
// character damaged in a way that keeps the file's key order, or another
// network's address) is no entry: the load leaves it out, as any record it
// cannot read, and keeps the others.
TEST_P(WalletLoadTest, AddressBookRecordsOfAnAddressThatDoesNotDecodeAreLeftOut)
{
    const CKey key = FixedKey(1), keyBad = FixedKey(2);
    std::string strDamaged = Address(keyBad);
    strDamaged.back() = strDamaged.back() == 'z' ? 'y' : 'z';
    const std::string strMainAddress = EncodeBase58WithChecksum(std::vector<unsigned char>(21, 0));
    for (const std::string& strBad : {strDamaged, strMainAddress}) {
        for (const std::string strType : {"name", "purpose", "destdata"}) {
            SCOPED_TRACE(strType + " " + strBad);
            {
                CWalletDB db(strFile, "cr+");
                ASSERT_TRUE(db.WriteName(Address(key), "good"));
                if (strType == "name") ASSERT_TRUE(db.WriteName(strBad, "bad"));
                if (strType == "purpose") ASSERT_TRUE(db.WritePurpose(strBad, "receive"));
                if (strType == "destdata") ASSERT_TRUE(db.WriteDestData(strBad, "rr0", "request"));
            }
            CWallet wallet(strFile);
            Logged();
            EXPECT_EQ(Load(wallet), WALLET_LOAD_NONCRITICAL_ERROR);
            EXPECT_NE(Logged().find("Error reading wallet database: a " + strType +
                                    " record of an address that does not decode\n"),
                      std::string::npos);
            LOCK(wallet.cs_wallet);
            ASSERT_EQ(wallet.mapAddressBook.size(), 1u);
            EXPECT_EQ(wallet.mapAddressBook.begin()->second.name, "good");
            wallet.mapAddressBook.clear();
            CDB db(strFile, "r+");
            ASSERT_TRUE(db.Erase(std::make_pair(strType, strBad)) || strType == "destdata");
            if (strType == "destdata") ASSERT_TRUE(db.Erase(std::make_pair(strType, std::make_pair(strBad, std::string("rr0")))));
        }
    }
}

TEST_P(WalletLoadTest, EncryptedFileOfAnOldVersionIsRewrittenWithoutItsPool)
{
    const CKey key = FixedKey(1);
    PutRecord(std::make_pair(std::string("ckey"), key.GetPubKey()), std::vector<unsigned char>(48, 7));
    PutRecord(std::make_pair(std::string("pool"), int64_t(1)), CKeyPool(FixedKey(2).GetPubKey()));
    PutRecord(std::string("version"), int32_t(40000));
    {
        CWallet wallet(strFile);
        EXPECT_EQ(Load(wallet), WALLET_LOAD_NEED_REWRITE);
        EXPECT_TRUE(wallet.setKeyPool.empty());
    }
    for (const auto& record : ReadRawRecords(strFile)) EXPECT_NE(record.first.substr(0, 10), HexString("pool"));
    CWallet wallet(strFile);
    EXPECT_EQ(Load(wallet), WALLET_LOAD_OK) << "the rewrite set the version";
    EXPECT_TRUE(wallet.IsEncrypted());
}

TEST_P(WalletLoadTest, PoolEntryWhoseKeyIsLostLeavesThePool)
{
    // What a salvage that lost one key record leaves.
    const CKey key = FixedKey(1), keyLost = FixedKey(2);
    {
        CWalletDB db(strFile, "cr+");
        ASSERT_TRUE(db.WriteKey(key.GetPubKey(), key.GetPrivKey(), CKeyMetadata(5)));
        ASSERT_TRUE(db.WritePool(1, CKeyPool(keyLost.GetPubKey())));
        ASSERT_TRUE(db.WritePool(2, CKeyPool(key.GetPubKey())));
    }
    mapOptions["-keypool"] = "2";
    CWallet wallet(strFile);
    Logged();
    EXPECT_EQ(Load(wallet), WALLET_LOAD_OK);
    EXPECT_EQ(wallet.setKeyPool, std::set<int64_t>{2});
    EXPECT_NE(Logged().find("Key pool entry 1 names a key the wallet does not hold; it leaves the pool\n"),
              std::string::npos);
    // Reservations go on: the pool tops up past the lost entry first.
    int64_t nIndex = -1;
    CKeyPool keypool;
    ASSERT_NO_THROW(wallet.ReserveKeyFromKeyPool(nIndex, keypool));
    EXPECT_EQ(nIndex, 2);
    EXPECT_EQ(keypool.vchPubKey, key.GetPubKey());
    EXPECT_EQ(wallet.setKeyPool, (std::set<int64_t>{3, 4}));
}

TEST_P(WalletLoadTest, EraseAllTransactions)
{
    const CKey key = FixedKey(1);
    std::set<uint256> setWritten;
    for (int i = 0; i < 3; i++) {
        const CWalletTx wtx(nullptr, Coinbase(i, key));
        PutRecord(std::make_pair(std::string("tx"), wtx.GetHash()), wtx);
        setWritten.insert(wtx.GetHash());
    }
    PutRecord(std::make_pair(std::string("name"), Address(key)), std::string("kept"));
    CWallet wallet(strFile);
    std::vector<CWalletTx> vWtx;
    EXPECT_EQ(wallet.EraseAllTransactions(vWtx), WALLET_LOAD_OK);
    std::set<uint256> setErased;
    for (const CWalletTx& wtx : vWtx) setErased.insert(wtx.GetHash());
    EXPECT_EQ(setErased, setWritten);
    EXPECT_TRUE(wallet.mapWallet.empty()) << "nothing enters the wallet";
    CWallet reloaded(strFile);
    EXPECT_EQ(Load(reloaded), WALLET_LOAD_OK);
    EXPECT_TRUE(reloaded.mapWallet.empty());
    EXPECT_EQ(reloaded.mapAddressBook.size(), 1u);
}

TEST_P(WalletLoadTest, ThreadInterruptionPassesThrough)
{
    PutRecord(std::make_pair(std::string("name"), Address(FixedKey(1))), std::string("label"));
    std::atomic<bool> fGo{false}, fInterrupted{false};
    WalletLoadStatus nStatus = WALLET_LOAD_OK;
    boost::thread thread([&] {
        while (!fGo) {
        }
        CWallet wallet(strFile);
        try {
            nStatus = Load(wallet);
        } catch (const boost::thread_interrupted&) {
            fInterrupted = true;
        }
    });
    thread.interrupt();
    fGo = true;
    thread.join();
    EXPECT_TRUE(fInterrupted);
    EXPECT_EQ(nStatus, WALLET_LOAD_OK);
}

//
// Salvage.
//

namespace {

class WalletRecoverTest : public ::testing::Test
{
protected:
    WalletRecoverTest() { SelectNetwork(CBaseChainParams::REGTEST); }
    fs::path Path(const std::string& strName) const { return GetDataDirectory(true) / strName; }
    std::string Logged() const { return environment.dataDir.ReadDebugLog(); }
    // The backup files of the data directory.
    std::vector<std::string> Backups() const
    {
        std::vector<std::string> v;
        for (fs::directory_iterator it(GetDataDirectory(true)), end; it != end; ++it) {
            const std::string strName = it->path().filename().string();
            if (strName.compare(0, 7, "wallet.") == 0 && strName.size() > 4 &&
                strName.compare(strName.size() - 4, 4, ".bak") == 0)
                v.push_back(strName);
        }
        return v;
    }

    WalletDbEnvironment environment{WalletDbKind::DISK};
};

} // namespace

TEST_F(WalletRecoverTest, KeysOnlyKeepsTheKeyRecordsThatDecode)
{
    const CKey key = FixedKey(1), keyBad = FixedKey(2), keyOther = FixedKey(3);
    const CScript script = PayToKeyHashScript(keyOther.GetPubKey());
    {
        CWalletDB db(strFile, "cr+");
        ASSERT_TRUE(db.WriteKey(key.GetPubKey(), key.GetPrivKey(), CKeyMetadata(5)));
        ASSERT_TRUE(db.Write(std::make_pair(std::string("key"), keyBad.GetPubKey()), keyOther.GetPrivKey()));
        ASSERT_TRUE(db.WritePool(1, CKeyPool(keyOther.GetPubKey())));
        ASSERT_TRUE(db.WriteCScript(Hash160(script.begin(), script.end()), script));
        ASSERT_TRUE(db.WriteName(Address(key), "label"));
        const CWalletTx wtx(nullptr, Coinbase(1, key));
        ASSERT_TRUE(db.WriteTx(wtx.GetHash(), wtx));
    }
    const auto mapOriginal = ReadRawRecords(strFile);
    walletDbEnv.Flush(false);

    EXPECT_TRUE(CWalletDB::Recover(walletDbEnv, strFile, true));
    EXPECT_NE(Logged().find("WARNING: CWalletDB::Recover skipping key: Error reading wallet database: CPrivKey corrupt"),
              std::string::npos);
    // The sound key and its metadata, which names the keys a later load
    // finds missing, metadata of the pool entry's lost key, and the rescan
    // that finds the transactions again.
    auto mapRecovered = ReadRawRecords(strFile);
    ASSERT_EQ(mapRecovered.size(), 4u);
    const std::string strRescanKey = HexString(std::string(WALLET_RESCAN_PENDING));
    ASSERT_EQ(mapRecovered.count(strRescanKey), 1u);
    EXPECT_EQ(mapRecovered[strRescanKey], "31") << "one byte, the character '1'";
    mapRecovered.erase(strRescanKey);
    CDataStream ssMadeKey(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    ssMadeKey << std::make_pair(std::string("keymeta"), keyOther.GetPubKey());
    const std::string strMadeKey = BytesToHex(ssMadeKey.begin(), ssMadeKey.end());
    ASSERT_EQ(mapRecovered.count(strMadeKey), 1u);
    mapRecovered.erase(strMadeKey);
    EXPECT_EQ(mapRecovered.begin()->first.substr(0, 8), HexString("key"));
    EXPECT_EQ(mapRecovered.rbegin()->first.substr(0, 16), HexString("keymeta"));
    for (const auto& record : mapRecovered) EXPECT_EQ(mapOriginal.at(record.first), record.second);
    // The original is kept whole under its backup name.
    const std::vector<std::string> vBackups = Backups();
    ASSERT_EQ(vBackups.size(), 1u);
    EXPECT_EQ(ReadRawRecords(vBackups[0]), mapOriginal);
    walletDbEnv.Flush(false);

    // The loader passes over the rescan's record; the record stays until
    // it is erased.
    for (int nStart = 0; nStart < 2; nStart++) {
        CWallet wallet(strFile);
        bool fFirstRun;
        EXPECT_EQ(wallet.LoadWallet(fFirstRun), WALLET_LOAD_OK);
        EXPECT_TRUE(wallet.HaveKey(key.GetPubKey().GetID()));
        CWalletDB db(strFile);
        EXPECT_EQ(db.IsRescanPending(), nStart == 0) << "start " << nStart;
        EXPECT_TRUE(db.EraseRescanPending());
    }
}

TEST_F(WalletRecoverTest, DamagedFileIsSalvagedAndKeptAsTheBackup)
{
    {
        CWalletDB db(strFile, "cr+");
        for (int i = 0; i < 300; i++)
            ASSERT_TRUE(db.WriteName(Address(FixedKey(static_cast<unsigned char>(i % 250 + 1), i < 250)),
                                     std::string(100, static_cast<char>('a' + i % 26))));
    }
    const auto mapOriginal = ReadRawRecords(strFile);
    walletDbEnv.Flush(false);
    std::string strBytes = FileContent(Path(strFile));
    // Half the pages cut off.
    ASSERT_GT(strBytes.size(), 8u * 4096);
    strBytes.resize(strBytes.size() / 2 + 100);
    ResetWalletDbEnv();
    std::ofstream(Path(strFile).string(), std::ios::binary | std::ios::trunc) << strBytes;
    ASSERT_TRUE(walletDbEnv.Open(GetDataDirectory(true)));
    // A backup name in use is never overwritten.
    SetMockedTime(1700000000);
    const std::string strTaken = FormatString("wallet.%d.bak", GetTime());
    std::ofstream(Path(strTaken).string()) << "earlier";

    // Damage was found, so the salvage reports failure although it saved
    // what it could.
    EXPECT_EQ(walletDbEnv.Verify(strFile, CWalletDB::Recover), CDBEnv::DBVERIFY_RECOVER_FAILED);
    SetMockedTime(0);
    std::vector<std::string> vBackups = Backups();
    ASSERT_EQ(vBackups.size(), 2u);
    std::ifstream taken(Path(strTaken).string());
    std::string strTakenContent;
    taken >> strTakenContent;
    EXPECT_EQ(strTakenContent, "earlier");
    const std::string strBackup = vBackups[0] == strTaken ? vBackups[1] : vBackups[0];
    EXPECT_EQ(FileContent(Path(strBackup)), strBytes) << "the damaged file as it was";
    size_t nGenuine = 0;
    for (const auto& record : ReadRawRecords(strFile)) {
        auto it = mapOriginal.find(record.first);
        if (it != mapOriginal.end() && it->second == record.second) nGenuine++;
    }
    EXPECT_GT(nGenuine, 100u);

    // The failed salvage stays pending, naming its backup, until the user
    // moves that backup away.
    CSalvageReport report;
    EXPECT_TRUE(CWalletDB::PendingSalvage(walletDbEnv, strFile, report));
    EXPECT_EQ(report.strBackup, strBackup);
    EXPECT_TRUE(CWalletDB::PendingSalvage(walletDbEnv, strFile, report)) << "asking again changes nothing";
    fs::create_directories(Path("moved"));
    fs::rename(Path(strBackup), Path("moved") / strBackup);
    EXPECT_FALSE(CWalletDB::PendingSalvage(walletDbEnv, strFile, report));
    EXPECT_FALSE(fs::exists(Path(strFile + ".salvage")));
}

TEST_F(WalletRecoverTest, AFileWithNothingReadableKeepsItsName)
{
    {
        CWalletDB db(strFile, "cr+");
        for (int i = 0; i < 100; i++) ASSERT_TRUE(db.WriteName(Address(FixedKey(i + 1)), std::string(200, 'x')));
    }
    walletDbEnv.Flush(false);
    std::string strBytes = FileContent(Path(strFile));
    ASSERT_GT(strBytes.size(), 4096u);
    strBytes.resize(4096);
    ResetWalletDbEnv();
    std::ofstream(Path(strFile).string(), std::ios::binary | std::ios::trunc) << strBytes;
    ASSERT_TRUE(walletDbEnv.Open(GetDataDirectory(true)));

    // The name never stands empty, where the next start would make a new
    // wallet: the damaged file stays as it was and no backup is made.
    for (const bool fOnlyKeys : {false, true}) {
        CSalvageReport report;
        EXPECT_FALSE(CWalletDB::Recover(walletDbEnv, strFile, fOnlyKeys, &report));
        EXPECT_EQ(report.strBackup, "");
        EXPECT_EQ(FileContent(Path(strFile)), strBytes);
        EXPECT_TRUE(Backups().empty());
        EXPECT_FALSE(CWalletDB::PendingSalvage(walletDbEnv, strFile, report));
    }
}

// Every key that a record names but no key record holds is counted and
// named, by a salvage over the records it writes and by every load of the
// file it wrote: one set. Its metadata, the default key, an account's key, a
// pool entry and a receiving address-book entry name one; a sending entry
// and a watched address do not. A keys-only salvage keeps them named: by
// metadata where a record gives the public key, else by the address-book
// entry. No pool entry of a lost key is left for a reservation to reach.
TEST_F(WalletRecoverTest, KeysWhoseRecordsAreLostAreCountedAndNamed)
{
    const CKey keyHeld = FixedKey(1), keyMeta = FixedKey(2), keyPool = FixedKey(3), keyDefault = FixedKey(4),
               keyAccount = FixedKey(5), keyReceive = FixedKey(6), keyRefund = FixedKey(7), keySend = FixedKey(8),
               keyWatched = FixedKey(9);
    const std::set<CKeyID> setLost = {keyMeta.GetPubKey().GetID(),    keyPool.GetPubKey().GetID(),
                                      keyDefault.GetPubKey().GetID(), keyAccount.GetPubKey().GetID(),
                                      keyReceive.GetPubKey().GetID(), keyRefund.GetPubKey().GetID()};
    auto names = [](const std::set<CKeyID>& setKeys) {
        std::set<std::string> setNames;
        for (const CKeyID& keyid : setKeys) setNames.insert(CGorvaneAddress(keyid).ToString());
        return setNames;
    };
    for (const bool fOnlyKeys : {false, true}) {
        SCOPED_TRACE(fOnlyKeys ? "keys only" : "all records");
        {
            CWalletDB db(strFile, "cr+");
            ASSERT_TRUE(db.WriteKey(keyHeld.GetPubKey(), keyHeld.GetPrivKey(), CKeyMetadata(5)));
            ASSERT_TRUE(db.WritePool(1, CKeyPool(keyHeld.GetPubKey())));
            ASSERT_TRUE(db.WriteName(Address(keyHeld), "held"));
            ASSERT_TRUE(db.WritePurpose(Address(keyHeld), "receive"));
            ASSERT_TRUE(db.Write(std::make_pair(std::string("keymeta"), keyMeta.GetPubKey()), CKeyMetadata(5)));
            ASSERT_TRUE(db.WritePool(2, CKeyPool(keyPool.GetPubKey())));
            ASSERT_TRUE(db.Write(std::string("defaultkey"), keyDefault.GetPubKey()));
            CAccount account;
            account.vchPubKey = keyAccount.GetPubKey();
            ASSERT_TRUE(db.WriteAccount("acct", account));
            ASSERT_TRUE(db.WriteName(Address(keyReceive), "paid here"));
            ASSERT_TRUE(db.WritePurpose(Address(keyReceive), "receive"));
            ASSERT_TRUE(db.WritePurpose(Address(keyRefund), "refund"));
            ASSERT_TRUE(db.WriteName(Address(keySend), "payee"));
            ASSERT_TRUE(db.WritePurpose(Address(keySend), "send"));
            ASSERT_TRUE(db.WritePurpose(Address(keyWatched), "receive"));
            ASSERT_TRUE(db.WriteWatchOnly(PayToKeyHashScript(keyWatched.GetPubKey())));
        }
        {
            CWallet wallet(strFile);
            bool fFirstRun;
            EXPECT_EQ(wallet.LoadWallet(fFirstRun), WALLET_LOAD_OK);
            EXPECT_EQ(names(wallet.setKeysUnreadable), names(setLost));
        }
        walletDbEnv.Flush(false);
        CSalvageReport report;
        const size_t nLogStart = Logged().size();
        EXPECT_TRUE(CWalletDB::Recover(walletDbEnv, strFile, fOnlyKeys, &report));
        EXPECT_EQ(report.nKeysLost, setLost.size());
        for (const std::string& strAddress : names(setLost))
            EXPECT_NE(Logged().find("Salvage: the key of " + strAddress + " is lost\n", nLogStart), std::string::npos)
                << strAddress;
        // Either file owes a rescan: the chain holds what it could not read.
        EXPECT_TRUE(CWalletDB(strFile).IsRescanPending());
        for (const auto& record : ReadRawRecords(strFile))
            EXPECT_NE(record.first, HexString(std::string("pool")) + "0200000000000000") << "the lost key's entry";
        walletDbEnv.Flush(false);
        EXPECT_FALSE(CWalletDB::PendingSalvage(walletDbEnv, strFile, report)) << "a salvage that succeeded";
        walletDbEnv.Flush(false);
        for (int nStart = 0; nStart < 2; nStart++) {
            CWallet wallet(strFile);
            bool fFirstRun;
            wallet.LoadWallet(fFirstRun);
            EXPECT_TRUE(wallet.HaveKey(keyHeld.GetPubKey().GetID()));
            EXPECT_EQ(names(wallet.setKeysUnreadable), names(setLost)) << "the salvage's keys at load " << nStart;
            EXPECT_EQ(wallet.setKeyPool.count(2), 0u);
            if (fOnlyKeys) {
                LOCK(wallet.cs_wallet);
                EXPECT_EQ(wallet.mapAddressBook.count(keyHeld.GetPubKey().GetID()), 0u) << "keys only";
                EXPECT_EQ(wallet.mapAddressBook[keyReceive.GetPubKey().GetID()].name, "paid here");
            }
            // The pool is topped up, and no reservation reaches a lost key.
            ASSERT_TRUE(wallet.TopUpKeyPool(3));
            for (int i = 0; i < 3; i++) {
                CPubKey pubkey;
                ASSERT_TRUE(wallet.TakeKeyFromPool(pubkey));
                EXPECT_EQ(setLost.count(pubkey.GetID()), 0u);
            }
            walletDbEnv.Flush(false);
        }
        walletDbEnv.Flush(false);
        ASSERT_TRUE(walletDbEnv.RemoveDatabase(strFile));
    }
}

// An encrypted file whose master key's record is gone, or too damaged to
// decode, loses the master key in a salvage of its keys: the salvage says
// so, and so does every load of the file it wrote, which keeps the keys.
TEST_F(WalletRecoverTest, ASalvageThatLosesTheMasterKeySaysSo)
{
    const CKey key = FixedKey(1);
    CMasterKey masterKey;
    masterKey.vchEncryptedKey.assign(48, 3);
    masterKey.vchSalt.assign(8, 4);
    enum class MasterKey { SOUND, DAMAGED, ABSENT };
    const std::pair<MasterKey, bool> cases[] = {
        {MasterKey::SOUND, false}, {MasterKey::DAMAGED, true}, {MasterKey::ABSENT, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.first));
        {
            CWalletDB db(strFile, "cr+");
            ASSERT_TRUE(db.WriteCryptedKey(key.GetPubKey(), std::vector<unsigned char>(48, 7), CKeyMetadata(5)));
            if (c.first == MasterKey::SOUND) ASSERT_TRUE(db.WriteMasterKey(1, masterKey));
            // A length that runs past the end of the value.
            if (c.first == MasterKey::DAMAGED)
                ASSERT_TRUE(db.Write(std::make_pair(std::string("mkey"), 1u), static_cast<unsigned char>(0xfd)));
        }
        walletDbEnv.Flush(false);
        CSalvageReport report;
        EXPECT_TRUE(CWalletDB::Recover(walletDbEnv, strFile, true, &report));
        EXPECT_EQ(report.fMasterKeyLost, c.second);
        walletDbEnv.Flush(false);
        for (int nStart = 0; nStart < 2; nStart++) {
            CWallet wallet(strFile);
            bool fFirstRun;
            EXPECT_EQ(wallet.LoadWallet(fFirstRun), WALLET_LOAD_OK);
            EXPECT_EQ(wallet.fMasterKeyMissing, c.second) << "load " << nStart;
            EXPECT_TRUE(wallet.HaveKey(key.GetPubKey().GetID()));
            walletDbEnv.Flush(false);
        }
        ASSERT_TRUE(walletDbEnv.RemoveDatabase(strFile));
    }
}

// A wallet damaged once, salvaged whole, then salvaged for its keys: the
// first rebuild writes the records in the damaged file's page order (junk
// too, some too long for a page), so the rebuilt file keeps stale copies of
// moved items in its pages although it verifies clean. The keys-only salvage
// of that sound file succeeds and keeps every key record it holds.
TEST_F(WalletRecoverTest, KeysOnlySalvageOfARebuiltFileKeepsEveryKey)
{
    const int nKeys = 400;
    {
        CWalletDB db(strFile, "cr+");
        // Out of key order, so that page order differs from key order; the
        // long labels live on overflow pages.
        for (int i = 0; i < nKeys; i++) {
            const int n = i * 151 % nKeys;
            const CKey key = FixedKey(static_cast<unsigned char>(n % 200 + 1), true, static_cast<unsigned char>(n / 200));
            ASSERT_TRUE(db.WriteKey(key.GetPubKey(), key.GetPrivKey(), CKeyMetadata(5)));
            ASSERT_TRUE(db.WritePool(n, CKeyPool(key.GetPubKey())));
            if (n % 4 == 0) {
                ASSERT_TRUE(db.WriteName(Address(key), std::string(1500, static_cast<char>('a' + n % 26))));
            }
        }
    }
    std::map<std::string, std::string> mapOriginalKeys;
    for (const auto& record : ReadRawRecords(strFile))
        if (record.first.compare(0, 8, HexString("key")) == 0) mapOriginalKeys.insert(record);
    ASSERT_EQ(mapOriginalKeys.size(), static_cast<size_t>(nKeys));
    walletDbEnv.Flush(false);
    std::string strBytes = FileContent(Path(strFile));
    for (size_t nPage = 5; nPage < 8; nPage++)
        strBytes[nPage * 4096 + 27] = static_cast<char>(strBytes[nPage * 4096 + 27] ^ 0x5a);
    ResetWalletDbEnv();
    std::ofstream(Path(strFile).string(), std::ios::binary | std::ios::trunc) << strBytes;
    ASSERT_TRUE(walletDbEnv.Open(GetDataDirectory(true)));

    // The damaged file: salvaged as far as it goes and kept as it was.
    SetMockedTime(1700000000);
    EXPECT_NE(walletDbEnv.Verify(strFile, CWalletDB::Recover), CDBEnv::DBVERIFY_OK);
    ASSERT_EQ(Backups().size(), 1u);
    EXPECT_EQ(FileContent(Path(Backups()[0])), strBytes);
    EXPECT_EQ(walletDbEnv.Verify(strFile, nullptr), CDBEnv::DBVERIFY_OK);
    // The key records that came through the first salvage unchanged.
    std::map<std::string, std::string> mapKeys;
    for (const auto& record : ReadRawRecords(strFile)) {
        auto it = mapOriginalKeys.find(record.first);
        if (it != mapOriginalKeys.end() && it->second == record.second) mapKeys.insert(record);
    }
    ASSERT_GT(mapKeys.size(), nKeys / 2u);
    const auto mapRebuilt = ReadRawRecords(strFile);
    walletDbEnv.Flush(false);
    const std::string strRebuilt = FileContent(Path(strFile));

    SetMockedTime(1700000100);
    EXPECT_TRUE(CWalletDB::Recover(walletDbEnv, strFile, true));
    SetMockedTime(0);
    // Every key that came through unchanged is kept, and nothing but key
    // records of the rebuilt file, byte for byte. (The aggressive first pass
    // may also have brought back stale key records from pages' unused space,
    // whose bytes the process had in memory before; those decode as well.)
    auto mapSalvaged = ReadRawRecords(strFile);
    EXPECT_EQ(mapSalvaged.erase(HexString(std::string(WALLET_RESCAN_PENDING))), 1u) << "the rescan owed";
    for (const auto& record : mapKeys) {
        auto it = mapSalvaged.find(record.first);
        EXPECT_TRUE(it != mapSalvaged.end() && it->second == record.second) << "lost " << record.first;
    }
    for (const auto& record : mapSalvaged) {
        EXPECT_TRUE(record.first.compare(0, 8, HexString("key")) == 0 ||
                    record.first.compare(0, 16, HexString("keymeta")) == 0)
            << record.first;
        auto it = mapRebuilt.find(record.first);
        EXPECT_TRUE(it != mapRebuilt.end() && it->second == record.second) << "not in the rebuilt file " << record.first;
    }
    EXPECT_FALSE(mapSalvaged.empty());
    EXPECT_EQ(FileContent(Path("wallet.1700000100.bak")), strRebuilt);
}

// Records written, then changed after page splits had moved them: the
// pages' unused space keeps stale copies of the moved items with their
// values of then. One live key is damaged, so the file fails its check and
// is salvaged whole. The damaged record, whose key names no address, is
// left out; the salvage keeps the live value of every other record and
// adds none of the stale copies or their fragments; the order counter,
// which the file holds below its transactions' order positions, ends above
// them; and no key counts as lost.
TEST_F(WalletRecoverTest, StaleCopiesNeverReplaceLiveRecords)
{
    const int nKeys = 200;
    std::vector<CKey> vKeys;
    for (int i = 0; i < nKeys; i++) vKeys.push_back(FixedKey(static_cast<unsigned char>(i + 1), true, 0x31));
    {
        CWalletDB db(strFile, "cr+");
        ASSERT_TRUE(db.WriteOrderPosNext(3));
        // Out of key order, so that the inserts split pages throughout.
        for (int i = 0; i < nKeys; i++) {
            const CKey& key = vKeys[i * 37 % nKeys];
            ASSERT_TRUE(db.WriteKey(key.GetPubKey(), key.GetPrivKey(), CKeyMetadata(5)));
            ASSERT_TRUE(db.WriteName(Address(key), ""));
        }
        for (int i = 0; i < 10; i++) {
            CWalletTx wtx(nullptr, Coinbase(i, vKeys[i]));
            wtx.nOrderPos = i;
            ASSERT_TRUE(db.WriteTx(wtx.GetHash(), wtx));
        }
        for (const CKey& key : vKeys) ASSERT_TRUE(db.WriteName(Address(key), "lbl"));
    }
    auto mapOriginal = ReadRawRecords(strFile);
    walletDbEnv.Flush(false);
    std::string strBytes = FileContent(Path(strFile));
    // The live copy of a key is the one copy of its bytes in a file that
    // holds stale copies of others.
    auto count = [&strBytes](const std::string& str) {
        size_t n = 0;
        for (size_t nPos = strBytes.find(str); nPos != std::string::npos; nPos = strBytes.find(str, nPos + 1)) n++;
        return n;
    };
    std::string strLive;
    size_t nStale = 0;
    for (const CKey& key : vKeys) {
        CDataStream ss(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
        ss << std::make_pair(std::string("name"), Address(key));
        const std::string strKey(ss.begin(), ss.end());
        const size_t nCopies = count(strKey);
        if (nCopies > 1) nStale++;
        if (nCopies == 1 && strLive.empty()) strLive = strKey;
    }
    ASSERT_GT(nStale, 0u) << "stale copies of moved records";
    ASSERT_FALSE(strLive.empty());
    // The address's first character, changed so that the page's keys are
    // out of order.
    std::string strDamaged = strLive;
    strDamaged[6] = '1';
    strBytes.replace(strBytes.find(strLive), strLive.size(), strDamaged);
    ResetWalletDbEnv();
    std::ofstream(Path(strFile).string(), std::ios::binary | std::ios::trunc) << strBytes;
    ASSERT_TRUE(walletDbEnv.Open(GetDataDirectory(true)));
    ASSERT_EQ(walletDbEnv.Verify(strFile, nullptr), CDBEnv::DBVERIFY_RECOVER_FAILED) << "the damage is found";

    EXPECT_NE(walletDbEnv.Verify(strFile, CWalletDB::Recover), CDBEnv::DBVERIFY_OK);
    ASSERT_EQ(Backups().size(), 1u);
    auto mapSalvaged = ReadRawRecords(strFile);
    // No damaged record, and the counter raised.
    EXPECT_EQ(mapSalvaged.count(BytesToHex(strDamaged.begin(), strDamaged.end())), 0u);
    mapOriginal.erase(BytesToHex(strLive.begin(), strLive.end()));
    const std::string strCounter = HexString("orderposnext");
    EXPECT_EQ(mapSalvaged[strCounter], "0a00000000000000");
    mapSalvaged.erase(strCounter);
    mapOriginal.erase(strCounter);
    EXPECT_EQ(mapSalvaged.erase(HexString(std::string(WALLET_RESCAN_PENDING))), 1u) << "the rescan owed";
    // Each record the salvaged file holds otherwise than the original did.
    std::set<std::string> setDiffer;
    for (const auto* pmap : {&mapSalvaged, &mapOriginal})
        for (const auto& record : *pmap) {
            const auto itSalvaged = mapSalvaged.find(record.first), itOriginal = mapOriginal.find(record.first);
            if (itSalvaged == mapSalvaged.end() || itOriginal == mapOriginal.end() ||
                itSalvaged->second != itOriginal->second)
                setDiffer.insert(record.first.substr(0, 24));
        }
    EXPECT_TRUE(setDiffer.empty()) << setDiffer.size() << " records differ, the first " << *setDiffer.begin();
    walletDbEnv.Flush(false);

    CWallet wallet(strFile);
    bool fFirstRun;
    wallet.LoadWallet(fFirstRun);
    EXPECT_EQ(wallet.setKeysUnreadable.size(), 0u);
    EXPECT_EQ(wallet.nNextOrderPos, 10);
}

// A wallet that handed out most of its pool, dropped labels and abandoned
// transactions: the pages' unused space keeps the erased records whole. Its
// file damaged elsewhere and salvaged, none of them comes back as live: no
// handed-out key is in the pool again, and no label or transaction the
// wallet had dropped returns.
TEST_F(WalletRecoverTest, ErasedRecordsNeverComeBack)
{
    const int nKeys = 300, nHandedOut = 200;
    std::vector<CKey> vKeys;
    for (int i = 0; i < nKeys; i++)
        vKeys.push_back(FixedKey(static_cast<unsigned char>(i % 250 + 1), true, static_cast<unsigned char>(i / 250)));
    std::vector<uint256> vTx;
    auto poolKey = [](int64_t nIndex) {
        CDataStream ss(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
        ss << std::make_pair(std::string("pool"), nIndex);
        return std::string(ss.begin(), ss.end());
    };
    {
        CWalletDB db(strFile, "cr+");
        for (int i = 0; i < nKeys; i++) {
            ASSERT_TRUE(db.WriteKey(vKeys[i].GetPubKey(), vKeys[i].GetPrivKey(), CKeyMetadata(5)));
            ASSERT_TRUE(db.WritePool(i + 1, CKeyPool(vKeys[i].GetPubKey())));
        }
        for (int i = 0; i < nHandedOut; i++) {
            ASSERT_TRUE(db.ErasePool(i + 1));
            if (i % 2 == 0) ASSERT_TRUE(db.WriteName(Address(vKeys[i]), "handed out"));
        }
        for (int i = 0; i < 20; i++) {
            const CWalletTx wtx(nullptr, Coinbase(i, vKeys[i]));
            ASSERT_TRUE(db.WriteTx(wtx.GetHash(), wtx));
            vTx.push_back(wtx.GetHash());
        }
        // Labels dropped, transactions abandoned.
        for (int i = 0; i < 40; i += 2) ASSERT_TRUE(db.EraseName(Address(vKeys[i])));
        for (int i = 0; i < 5; i++) ASSERT_TRUE(db.EraseTx(vTx[i]));
    }
    const auto mapLive = ReadRawRecords(strFile);
    walletDbEnv.Flush(false);
    std::string strBytes = FileContent(Path(strFile));
    size_t nErasedInFile = 0;
    for (int i = 1; i <= nHandedOut; i++)
        if (strBytes.find(poolKey(i)) != std::string::npos) nErasedInFile++;
    ASSERT_GT(nErasedInFile, 10u) << "erased pool entries stay in the pages' unused space";
    // One live label's address changed, so that its page's keys are out of
    // order and the file fails its check: the first label, from the last,
    // whose key the file holds once and whose change the check finds.
    bool fDamaged = false;
    for (int i = nHandedOut - 2; i >= 40 && !fDamaged; i -= 2) {
        CDataStream ssName(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
        ssName << std::make_pair(std::string("name"), Address(vKeys[i]));
        const std::string strName(ssName.begin(), ssName.end());
        const size_t nAt = strBytes.find(strName);
        if (nAt == std::string::npos || strBytes.find(strName, nAt + 1) != std::string::npos) continue;
        const char chWas = strBytes[nAt + 6];
        strBytes[nAt + 6] = '1';
        ResetWalletDbEnv();
        std::ofstream(Path(strFile).string(), std::ios::binary | std::ios::trunc) << strBytes;
        ASSERT_TRUE(walletDbEnv.Open(GetDataDirectory(true)));
        fDamaged = walletDbEnv.Verify(strFile, nullptr) == CDBEnv::DBVERIFY_RECOVER_FAILED;
        if (!fDamaged) strBytes[nAt + 6] = chWas;
    }
    ASSERT_TRUE(fDamaged) << "a label whose damage the check finds";

    EXPECT_NE(walletDbEnv.Verify(strFile, CWalletDB::Recover), CDBEnv::DBVERIFY_OK);
    EXPECT_NE(Logged().find("records found only in unused page space left out"), std::string::npos);
    // Nothing the wallet had erased, and every live record but the damaged.
    for (const auto& record : ReadRawRecords(strFile)) {
        if (record.first == HexString(std::string(WALLET_RESCAN_PENDING))) continue;
        auto it = mapLive.find(record.first);
        EXPECT_TRUE(it != mapLive.end() && it->second == record.second) << "not live " << record.first;
    }
    walletDbEnv.Flush(false);
    CWallet wallet(strFile);
    bool fFirstRun;
    EXPECT_EQ(wallet.LoadWallet(fFirstRun), WALLET_LOAD_OK);
    std::set<int64_t> setExpected;
    for (int i = nHandedOut + 1; i <= nKeys; i++) setExpected.insert(i);
    EXPECT_EQ(wallet.setKeyPool, setExpected);
    EXPECT_TRUE(wallet.setKeysUnreadable.empty());
    LOCK(wallet.cs_wallet);
    for (int i = 0; i < 5; i++) EXPECT_EQ(wallet.mapWallet.count(vTx[i]), 0u) << "abandoned transaction " << i;
    for (int i = 0; i < 40; i += 2)
        EXPECT_EQ(wallet.mapAddressBook.count(vKeys[i].GetPubKey().GetID()), 0u) << "dropped label " << i;
}

// A key record whose value item is damaged on its page, and another whose
// key item is: the salvage finds a key without its data and data without
// its key, and dumps a placeholder word for each missing half. The file the
// salvage of a damaged file writes (the start-up's way) holds only records
// of the damaged file, byte for byte, and loads, telling the two keys lost.
TEST_F(WalletRecoverTest, HalfFoundRecordsStayOutOfTheSalvagedFile)
{
    std::vector<CKey> vKeys;
    {
        CWalletDB db(strFile, "cr+");
        for (unsigned char i = 1; i <= 5; i++) {
            vKeys.push_back(FixedKey(i));
            ASSERT_TRUE(db.WriteKey(vKeys.back().GetPubKey(), vKeys.back().GetPrivKey(), CKeyMetadata(5)));
        }
    }
    const auto mapOriginal = ReadRawRecords(strFile);
    walletDbEnv.Flush(false);
    std::string strBytes = FileContent(Path(strFile));
    // Each item is its length (two bytes), its type (1, plain bytes) and its
    // bytes; an unknown type leaves the item unreadable.
    auto damageItem = [&strBytes](const FlatBytes& item) {
        const size_t nPos = strBytes.find(std::string(item.vch.begin(), item.vch.end()));
        ASSERT_NE(nPos, std::string::npos);
        ASSERT_EQ(strBytes.find(std::string(item.vch.begin(), item.vch.end()), nPos + 1), std::string::npos);
        ASSERT_EQ(strBytes[nPos - 1], 1) << "a plain item";
        strBytes[nPos - 1] = 0x7f;
    };
    damageItem(Concat(vKeys[1].GetPrivKey(), KeyCheckHash(vKeys[1])));
    damageItem(Concat(std::string("key"), vKeys[2].GetPubKey()));
    ResetWalletDbEnv();
    std::ofstream(Path(strFile).string(), std::ios::binary | std::ios::trunc) << strBytes;
    ASSERT_TRUE(walletDbEnv.Open(GetDataDirectory(true)));

    EXPECT_NE(walletDbEnv.Verify(strFile, CWalletDB::Recover), CDBEnv::DBVERIFY_OK);
    ASSERT_EQ(Backups().size(), 1u);
    auto mapSalvaged = ReadRawRecords(strFile);
    EXPECT_EQ(mapSalvaged.erase(HexString(std::string(WALLET_RESCAN_PENDING))), 1u) << "the rescan owed";
    for (const auto& record : mapSalvaged) {
        auto it = mapOriginal.find(record.first);
        EXPECT_TRUE(it != mapOriginal.end() && it->second == record.second) << "not in the file " << record.first;
    }
    EXPECT_EQ(mapSalvaged.size(), mapOriginal.size() - 2);
    walletDbEnv.Flush(false);
    CWallet wallet(strFile);
    bool fFirstRun;
    EXPECT_EQ(wallet.LoadWallet(fFirstRun), WALLET_LOAD_OK);
    for (size_t i = 0; i < vKeys.size(); i++)
        EXPECT_EQ(wallet.HaveKey(vKeys[i].GetPubKey().GetID()), i != 1 && i != 2) << "key " << i;
    EXPECT_EQ(wallet.setKeysUnreadable.size(), 2u);
}

TEST_F(WalletRecoverTest, AMissingFileHasNothingToSalvage)
{
    EXPECT_FALSE(CWalletDB::Recover(walletDbEnv, strFile, true));
    EXPECT_NE(Logged().find("Salvage(aggressive) found no records in wallet.dat; it keeps its name."),
              std::string::npos);
    EXPECT_TRUE(Backups().empty());
    CSalvageReport report;
    EXPECT_FALSE(CWalletDB::PendingSalvage(walletDbEnv, strFile, report));
}
