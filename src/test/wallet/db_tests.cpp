// The wallet's database environment and handle: opening, flags and the
// shutdown flush; handle modes, add-only writes, transactions; the file
// rewrite; verification and salvage of damaged files.
#include "test/util/log_capture.h"
#include "test/util/walletdb_setup.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "wallet/db.h"
#include "wallet/walletdb.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = boost::filesystem;

namespace {

const std::string strFile = "w.dat";

class DbTest : public ::testing::TestWithParam<WalletDbKind>
{
protected:
    WalletDbEnvironment environment{GetParam()};
    bool Mock() const { return GetParam() == WalletDbKind::MOCK; }
};

INSTANTIATE_TEST_SUITE_P(Env, DbTest, ::testing::Values(WalletDbKind::MOCK, WalletDbKind::DISK), WalletDbKindName);

int RecordCount(const std::string& strName)
{
    return static_cast<int>(ReadRawRecords(strName).size());
}

} // namespace

TEST_P(DbTest, CreatingHandleWritesVersionAndLaterHandlesShareTheDatabase)
{
    {
        CDB db(strFile, "cr+");
        int32_t nVersion = 0;
        EXPECT_TRUE(db.Read(std::string("version"), nVersion));
        EXPECT_EQ(nVersion, 3000000);
        EXPECT_TRUE(db.Write(std::string("version"), int32_t(5)));
        CDB db2(strFile, "r+");
        EXPECT_EQ(walletDbEnv.mapFileUseCount[strFile], 2);
        // The second handle neither creates nor rewrites "version".
        EXPECT_TRUE(db2.Read(std::string("version"), nVersion));
        EXPECT_EQ(nVersion, 5);
    }
    EXPECT_EQ(walletDbEnv.mapFileUseCount[strFile], 0);
    EXPECT_NE(walletDbEnv.mapOpenDb[strFile], nullptr);
    EXPECT_EQ(RecordCount(strFile), 1);
}

TEST_P(DbTest, WriteEraseExistsAndReadOfBadValues)
{
    CDB db(strFile, "cr+");
    EXPECT_TRUE(db.Write(std::string("a"), std::string("one")));
    EXPECT_FALSE(db.Write(std::string("a"), std::string("two"), false));
    std::string strValue;
    EXPECT_TRUE(db.Read(std::string("a"), strValue));
    EXPECT_EQ(strValue, "one");
    EXPECT_TRUE(db.Exists(std::string("a")));
    EXPECT_FALSE(db.Exists(std::string("b")));
    // A value that does not decode as the type asked for reads as false.
    uint64_t nTooLong = 0;
    EXPECT_FALSE(db.Read(std::string("a"), nTooLong));
    EXPECT_FALSE(db.Read(std::string("b"), strValue));
    EXPECT_TRUE(db.Erase(std::string("a")));
    EXPECT_TRUE(db.Erase(std::string("a")));
    EXPECT_FALSE(db.Exists(std::string("a")));
}

TEST_P(DbTest, HandleWithoutFileOrOpenFailureChangesNothing)
{
    CDB dbNone("", "r+");
    int32_t n = 0;
    EXPECT_FALSE(dbNone.Write(std::string("k"), n));
    EXPECT_FALSE(dbNone.Read(std::string("k"), n));
    EXPECT_FALSE(dbNone.Erase(std::string("k")));
    EXPECT_FALSE(dbNone.Exists(std::string("k")));
    EXPECT_EQ(dbNone.OpenCursor(), nullptr);
    EXPECT_FALSE(dbNone.BeginTransaction());

    try {
        CDB db("missing.dat", "r+");
        FAIL() << "opened a missing file without creating it";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("can't open database missing.dat"), std::string::npos) << e.what();
    }
    // No trace of the failed open: the file can still be verified.
    EXPECT_EQ(walletDbEnv.mapFileUseCount.count("missing.dat"), 0u);
}

TEST_P(DbTest, TransactionsOneAtATime)
{
    CDB db(strFile, "cr+");
    EXPECT_FALSE(db.CommitTransaction());
    EXPECT_FALSE(db.AbortTransaction());
    ASSERT_TRUE(db.BeginTransaction());
    EXPECT_FALSE(db.BeginTransaction());
    EXPECT_TRUE(db.Write(std::string("aborted"), 1));
    EXPECT_TRUE(db.AbortTransaction());
    EXPECT_FALSE(db.Exists(std::string("aborted")));

    ASSERT_TRUE(db.BeginTransaction());
    EXPECT_TRUE(db.Write(std::string("committed"), 1));
    EXPECT_TRUE(db.CommitTransaction());
    EXPECT_FALSE(db.CommitTransaction());

    // Closing aborts the open transaction.
    ASSERT_TRUE(db.BeginTransaction());
    EXPECT_TRUE(db.Write(std::string("closed"), 1));
    db.Close();
    CDB db2(strFile, "r");
    EXPECT_TRUE(db2.Exists(std::string("committed")));
    EXPECT_FALSE(db2.Exists(std::string("closed")));
}

TEST_P(DbTest, CursorRangeScanStartsAtTheKey)
{
    {
        CDB db(strFile, "cr+");
        for (const char* psz : {"b1", "a2", "b3", "c4"})
            db.Write(std::make_pair(std::string(psz, 1), std::string(psz + 1)), 0);
    }
    CDB db(strFile, "r");
    Dbc* pcursor = db.OpenCursor();
    ASSERT_NE(pcursor, nullptr);
    CDBCursorScope scope(pcursor);
    CDataStream ssKey(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    ssKey << std::make_pair(std::string("b"), std::string());
    std::vector<std::string> vSeen;
    unsigned int fFlags = DB_SET_RANGE;
    while (true) {
        CDataStream ssValue(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
        if (db.ReadCursorRecord(pcursor, ssKey, ssValue, fFlags) != 0) break;
        fFlags = DB_NEXT;
        std::string strType, strId;
        ssKey >> strType;
        if (strType != "b") break;
        ssKey >> strId;
        vSeen.push_back(strId);
    }
    EXPECT_EQ(vSeen, (std::vector<std::string>{"1", "3"}));
}

TEST_P(DbTest, WriteThroughReadOnlyHandleStopsTheProcess)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    {
        CDB db(strFile, "cr+");
    }
    EXPECT_DEATH(
        {
            CDB db(strFile, "r");
            db.Write(std::string("k"), 1);
        },
        "Write called on database in read-only mode");
    EXPECT_DEATH(
        {
            CDB db(strFile, "r");
            db.Erase(std::string("k"));
        },
        "Erase called on database in read-only mode");
}

TEST_P(DbTest, RewriteDropsThePrefixAndSetsTheVersion)
{
    {
        CDB db(strFile, "cr+");
        db.Write(std::string("version"), int32_t(10500));
        db.Write(std::make_pair(std::string("pool"), int64_t(1)), std::string("p1"));
        db.Write(std::make_pair(std::string("pool"), int64_t(2)), std::string("p2"));
        db.Write(std::make_pair(std::string("name"), std::string("x")), std::string("label"));
        db.Write(std::string("poolsize"), 7);
    }
    ASSERT_TRUE(CDB::Rewrite(strFile, "\x04pool"));
    EXPECT_EQ(walletDbEnv.mapFileUseCount[strFile], 0);
    EXPECT_EQ(walletDbEnv.mapOpenDb[strFile], nullptr);
    const std::map<std::string, std::string> mapRecords = ReadRawRecords(strFile);
    EXPECT_EQ(mapRecords.size(), 3u);
    EXPECT_EQ(mapRecords.at(HexString("version")), "c0c62d00");
    EXPECT_EQ(mapRecords.count(HexString("name") + HexString("x")), 1u);
    // "poolsize" starts with a longer length byte, not with the prefix.
    EXPECT_EQ(mapRecords.count(HexString("poolsize")), 1u);

    ASSERT_TRUE(CDB::Rewrite(strFile));
    EXPECT_EQ(ReadRawRecords(strFile), mapRecords);

    // The environment takes the swapped-in file like any other: later writes
    // reach it and outlive the environment.
    EXPECT_TRUE(CDB(strFile, "r+").Write(std::string("later"), 1));
    if (Mock()) return;
    walletDbEnv.Flush(true);
    EXPECT_FALSE(fs::exists(GetDataDirectory(true) / (strFile + ".rewrite")));
    EXPECT_EQ(RecordCount(strFile), 4);
}

TEST_P(DbTest, RewriteIgnoresALeftoverCopy)
{
    {
        CDB dbLeftover(strFile + ".rewrite", "cr+");
        dbLeftover.Write(std::string("stale"), 1);
        CDB db(strFile, "cr+");
        db.Write(std::string("fresh"), 1);
    }
    walletDbEnv.CloseDatabase(strFile + ".rewrite");
    walletDbEnv.mapFileUseCount.erase(strFile + ".rewrite");
    ASSERT_TRUE(CDB::Rewrite(strFile));
    CDB db(strFile, "r");
    EXPECT_TRUE(db.Exists(std::string("fresh")));
    EXPECT_FALSE(db.Exists(std::string("stale")));
}

TEST_P(DbTest, RewriteWaitsForOpenHandles)
{
    auto pdb = std::make_unique<CDB>(strFile, "cr+");
    pdb->Write(std::string("k"), 1);
    const auto tStart = std::chrono::steady_clock::now();
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pdb.reset();
    });
    EXPECT_TRUE(CDB::Rewrite(strFile));
    closer.join();
    EXPECT_GE(std::chrono::steady_clock::now() - tStart, std::chrono::milliseconds(300));
    CDB db(strFile, "r");
    EXPECT_TRUE(db.Exists(std::string("k")));
}

TEST_P(DbTest, FlushDetachesIdleFilesAndShutsDownOnlyWhenNothingIsInUse)
{
    {
        CDB db("idle.dat", "cr+");
    }
    auto pdb = std::make_unique<CDB>(strFile, "cr+");
    walletDbEnv.Flush(true);
    EXPECT_EQ(walletDbEnv.mapFileUseCount.count("idle.dat"), 0u);
    EXPECT_EQ(walletDbEnv.mapFileUseCount[strFile], 1);
    EXPECT_TRUE(walletDbEnv.fEnvOpen);
    const fs::path pathData = GetDataDirectory(true);
    if (!Mock()) {
        EXPECT_TRUE(fs::exists(pathData / "database"));
    }

    pdb.reset();
    walletDbEnv.Flush(true);
    EXPECT_FALSE(walletDbEnv.fEnvOpen);
    EXPECT_TRUE(walletDbEnv.mapFileUseCount.empty());
    if (!Mock()) {
        EXPECT_FALSE(fs::exists(pathData / "database"));
        EXPECT_TRUE(fs::exists(pathData / strFile));
        EXPECT_TRUE(fs::exists(pathData / "db.log"));
    }
}

class DbDiskTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        LogCaptureTest::SetUp();
        ResetWalletDbEnv();
    }
    void TearDown() override
    {
        ResetWalletDbEnv();
        LogCaptureTest::TearDown();
    }
    fs::path Path(const std::string& strName) const { return GetDataDirectory(true) / strName; }

    // The first leaf page with leaves before and after it (its header's
    // type, previous and next page) whose entry count's first byte is below
    // nCountBelow, 0 when there is none; and the file's page size.
    static size_t LeafPageAmidOthers(const std::string& strBytes, uint32_t& nPageSize, int nCountBelow = 0x100)
    {
        nPageSize = 0;
        memcpy(&nPageSize, strBytes.data() + 20, 4);
        for (size_t nPage = 1; nPageSize > 0 && (nPage + 1) * nPageSize <= strBytes.size(); nPage++) {
            const char* pch = strBytes.data() + nPage * nPageSize;
            uint32_t nPrev = 0, nNext = 0;
            memcpy(&nPrev, pch + 12, 4);
            memcpy(&nNext, pch + 16, 4);
            if (pch[25] == 5 && nPrev != 0 && nNext != 0 && static_cast<unsigned char>(pch[20]) < nCountBelow)
                return nPage;
        }
        return 0;
    }

    // A file of 300 records, every third erased, with the entry count of a
    // leaf page amid others raised by one: its salvage reads a copy of it
    // with that page zeroed. The environment is open on it; its bytes, empty
    // when no page could be raised.
    std::string MakeFileWithARaisedCount()
    {
        {
            CDB db(strFile, "cr+");
            for (int i = 0; i < 300; i++)
                db.Write(std::make_pair(std::string("r"), i), std::string(40, static_cast<char>('a' + i % 26)));
            for (int i = 0; i < 300; i += 3) db.Erase(std::make_pair(std::string("r"), i));
        }
        walletDbEnv.Flush(false);
        std::string strBytes = FileContent(Path(strFile));
        uint32_t nPageSize = 0;
        const size_t nPage = LeafPageAmidOthers(strBytes, nPageSize, 0xff);
        if (nPage == 0) return "";
        strBytes[nPage * nPageSize + 20]++;
        ResetWalletDbEnv();
        std::ofstream(Path(strFile).string(), std::ios::binary | std::ios::trunc) << strBytes;
        if (!walletDbEnv.Open(GetDataDirectory(true))) return "";
        return strBytes;
    }

    // A file of 300 records, detached so that it stands alone.
    void MakeFile()
    {
        {
            CDB db(strFile, "cr+");
            for (int i = 0; i < 300; i++)
                db.Write(std::make_pair(std::string("r"), i), std::string(40, static_cast<char>('a' + i % 26)));
        }
        walletDbEnv.Flush(false);
    }
};

TEST_F(DbDiskTest, OpenTwiceKeepsTheFirstHome)
{
    ASSERT_TRUE(walletDbEnv.Open(GetDataDirectory(true)));
    const std::string strHome = walletDbEnv.strHomeDir;
    EXPECT_TRUE(walletDbEnv.Open(GetDataDirectory(true) / "elsewhere"));
    EXPECT_EQ(walletDbEnv.strHomeDir, strHome);
    EXPECT_THROW(walletDbEnv.MakeMock(), std::runtime_error);
}

TEST_F(DbDiskTest, PrivdbDecidesWhetherOtherProcessesMayAttach)
{
    for (const bool fPrivate : {true, false}) {
        mapOptions["-privdb"] = fPrivate ? "1" : "0";
        ASSERT_TRUE(walletDbEnv.Open(GetDataDirectory(true)));
        uint32_t nFlags = 0;
        walletDbEnv.env->get_open_flags(&nFlags);
        EXPECT_EQ((nFlags & DB_PRIVATE) != 0, fPrivate);
        EXPECT_NE(nFlags & DB_RECOVER, 0u);
        // Shared regions are files in the home directory.
        EXPECT_EQ(fs::exists(Path("__db.001")), !fPrivate);
        ResetWalletDbEnv();
    }
}

TEST_F(DbDiskTest, EnvironmentOfAnotherVersionFailsCleanlyAndCanBeMovedAside)
{
    // The log of a live environment, its format version changed to that of
    // an older library.
    ASSERT_TRUE(walletDbEnv.Open(GetDataDirectory(true)));
    {
        CDB db(strFile, "cr+");
        db.Write(std::string("k"), 1);
    }
    std::string strLog = FileContent(Path("database") / "log.0000000001");
    ResetWalletDbEnv();
    const std::string strMagic("\x88\x09\x04\x00", 4);
    const size_t nMagic = strLog.find(strMagic);
    ASSERT_NE(nMagic, std::string::npos);
    strLog[nMagic + 4] = 15;
    fs::create_directories(Path("database"));
    std::ofstream(Path("database/log.0000000001").string(), std::ios::binary) << strLog;

    EXPECT_FALSE(walletDbEnv.Open(GetDataDirectory(true)));
    EXPECT_FALSE(walletDbEnv.fEnvOpen);
    EXPECT_NE(Logged().find("ERROR: CDBEnv::Open : Error "), std::string::npos);
    EXPECT_THROW(CDB(strFile, "r+"), std::runtime_error);

    fs::rename(Path("database"), Path("database.bak"));
    ASSERT_TRUE(walletDbEnv.Open(GetDataDirectory(true)));
    CDB db(strFile, "r");
    EXPECT_TRUE(db.Exists(std::string("k")));
}

TEST_F(DbDiskTest, FlushOfAClosedEnvironmentOnlyLogs)
{
    RunWithAllCategories([] { walletDbEnv.Flush(false); });
    EXPECT_EQ(Logged(), "CDBEnv::Flush : Flush(false) database not started\n");
}

TEST_F(DbDiskTest, RewriteThatCannotCreateItsCopyLeavesTheFile)
{
    MakeFile();
    const std::string strBefore = FileContent(Path(strFile));
    fs::create_directories(Path(strFile + ".rewrite"));
    EXPECT_FALSE(CDB::Rewrite(strFile));
    EXPECT_NE(Logged().find("CDB::Rewrite : Failed to rewrite database file w.dat.rewrite\n"), std::string::npos);
    walletDbEnv.Flush(false);
    EXPECT_EQ(FileContent(Path(strFile)), strBefore);
    EXPECT_EQ(RecordCount(strFile), 301);
}

TEST_F(DbDiskTest, VerifyAndSalvageOfAnUndamagedFile)
{
    MakeFile();
    // Readable by its owner alone: it may hold private keys in the clear.
    struct stat st;
    ASSERT_EQ(stat(Path(strFile).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(walletDbEnv.Verify(strFile, nullptr), CDBEnv::DBVERIFY_OK);
    const std::map<std::string, std::string> mapRecords = ReadRawRecords(strFile);
    walletDbEnv.Flush(false);
    // Aggressive mode too gives the records alone, none of the stale bytes
    // that page splits leave behind.
    for (const bool fAggressive : {false, true}) {
        SCOPED_TRACE(fAggressive);
        std::vector<CDBKeyValPair> vPairs;
        EXPECT_TRUE(walletDbEnv.Salvage(strFile, fAggressive, vPairs));
        ASSERT_EQ(vPairs.size(), 301u);
        std::map<std::string, std::string> mapSalvaged;
        for (const CDBKeyValPair& pair : vPairs)
            mapSalvaged[BytesToHex(pair.first)] = BytesToHex(pair.second);
        EXPECT_EQ(mapSalvaged, mapRecords);
    }
}

namespace {

bool fRecoverCalled = false;
bool fRecoverResult = false;
bool TestRecover(CDBEnv& dbenv, const std::string& strName)
{
    fRecoverCalled = true;
    return fRecoverResult;
}

} // namespace

TEST_F(DbDiskTest, DamagedFilesAreReportedAndSalvagedWithoutACrash)
{
    struct Damage {
        const char* pszName;
        std::function<void(std::string&)> damage;
    };
    const std::vector<Damage> vDamage = {
        {"truncated", [](std::string& str) { str.resize(str.size() / 2 + 100); }},
        // The item offsets of three leaf pages.
        {"byte-flipped", [](std::string& str) {
             for (size_t nPage = 5; nPage < 8; nPage++)
                 str[nPage * 4096 + 27] = static_cast<char>(str[nPage * 4096 + 27] ^ 0x5a);
         }},
    };
    for (const Damage& item : vDamage) {
        SCOPED_TRACE(item.pszName);
        MakeFile();
        const std::map<std::string, std::string> mapOriginal = ReadRawRecords(strFile);
        walletDbEnv.Flush(false);
        std::string strBytes = FileContent(Path(strFile));
        item.damage(strBytes);
        ResetWalletDbEnv();
        std::ofstream(Path(strFile).string(), std::ios::binary | std::ios::trunc) << strBytes;
        ASSERT_TRUE(walletDbEnv.Open(GetDataDirectory(true)));

        EXPECT_EQ(walletDbEnv.Verify(strFile, nullptr), CDBEnv::DBVERIFY_RECOVER_FAILED);
        EXPECT_EQ(FileContent(Path(strFile)), strBytes);
        for (const bool fResult : {true, false}) {
            fRecoverCalled = false;
            fRecoverResult = fResult;
            EXPECT_EQ(walletDbEnv.Verify(strFile, TestRecover),
                      fResult ? CDBEnv::DBVERIFY_RECOVERED : CDBEnv::DBVERIFY_RECOVER_FAILED);
            EXPECT_TRUE(fRecoverCalled);
        }

        std::vector<CDBKeyValPair> vPairs;
        // Without aggressive mode found damage gives nothing at all.
        if (!walletDbEnv.Salvage(strFile, false, vPairs)) {
            EXPECT_TRUE(vPairs.empty());
        }
        // Aggressive mode goes on past the damage (and may find junk too).
        vPairs.clear();
        walletDbEnv.Salvage(strFile, true, vPairs);
        size_t nGenuine = 0;
        for (const CDBKeyValPair& pair : vPairs) {
            auto it = mapOriginal.find(BytesToHex(pair.first));
            if (it != mapOriginal.end() && it->second == BytesToHex(pair.second)) nGenuine++;
        }
        EXPECT_GT(nGenuine, 30u);
        ResetWalletDbEnv();
        fs::remove(Path(strFile));
    }
}

// A whole leaf page lost (zeroed, as after a bad sector): the salvage can no
// longer reach the leaves after it through the tree. Every record that was
// not on the lost page still counts as one the pages hold, with its value,
// none as one that only the aggressive reading of unused space found.
TEST_F(DbDiskTest, ALostPageTakesOnlyItsOwnRecords)
{
    MakeFile();
    const std::map<std::string, std::string> mapOriginal = ReadRawRecords(strFile);
    walletDbEnv.Flush(false);
    std::string strBytes = FileContent(Path(strFile));
    uint32_t nPageSize = 0;
    const size_t nLost = LeafPageAmidOthers(strBytes, nPageSize);
    ASSERT_NE(nLost, 0u) << "a leaf page amid others";
    const std::string strLostPage = strBytes.substr(nLost * nPageSize, nPageSize);
    strBytes.replace(nLost * nPageSize, nPageSize, std::string(nPageSize, '\0'));
    ResetWalletDbEnv();
    std::ofstream(Path(strFile).string(), std::ios::binary | std::ios::trunc) << strBytes;
    ASSERT_TRUE(walletDbEnv.Open(GetDataDirectory(true)));
    ASSERT_EQ(walletDbEnv.Verify(strFile, nullptr), CDBEnv::DBVERIFY_RECOVER_FAILED);

    std::vector<CDBKeyValPair> vPairs;
    size_t nFound = 0;
    walletDbEnv.Salvage(strFile, true, vPairs, &nFound);
    std::map<std::string, std::string> mapFound;
    for (size_t i = 0; i < nFound; i++) mapFound[BytesToHex(vPairs[i].first)] = BytesToHex(vPairs[i].second);
    size_t nOnLostPage = 0;
    std::vector<std::string> vMissing;
    for (const auto& record : mapOriginal) {
        const std::vector<unsigned char> vchKey = HexToBytes(record.first);
        if (strLostPage.find(std::string(vchKey.begin(), vchKey.end())) != std::string::npos) {
            nOnLostPage++;
            continue;
        }
        const auto it = mapFound.find(record.first);
        if (it == mapFound.end() || it->second != record.second) vMissing.push_back(record.first);
    }
    EXPECT_GT(nOnLostPage, 0u);
    EXPECT_TRUE(vMissing.empty()) << vMissing.size() << " of " << mapOriginal.size() - nOnLostPage
                                  << " records off the lost page not found whole by the plain salvage, the first "
                                  << vMissing.front();
}

// A leaf page's entry count raised by one byte, on a file with erased
// records: the count covers stale slots past the page's items, of erased
// records, and by one an odd item that pairs every later key of the plain
// salvage's dump with the value before it. The page is read as lost: the
// plain pass finds every record off it with its value, and none of it or
// of the erased ones, which only the aggressive pass may add.
TEST_F(DbDiskTest, APageWithItsEntryCountRaisedIsReadAsLost)
{
    {
        CDB db(strFile, "cr+");
        for (int i = 0; i < 300; i++)
            db.Write(std::make_pair(std::string("r"), i), std::string(40, static_cast<char>('a' + i % 26)));
        for (int i = 0; i < 300; i += 3) ASSERT_TRUE(db.Erase(std::make_pair(std::string("r"), i)));
    }
    walletDbEnv.Flush(false);
    const std::map<std::string, std::string> mapLive = ReadRawRecords(strFile);
    walletDbEnv.Flush(false);
    const std::string strGood = FileContent(Path(strFile));
    uint32_t nPageSize = 0;
    // A leaf page amid others whose count can be raised by two in one byte.
    const size_t nPage = LeafPageAmidOthers(strGood, nPageSize, 0xfe);
    ASSERT_NE(nPage, 0u) << "a leaf page amid others";
    // The keys the page holds: every other item its slots point at, each
    // item its length (two bytes), its type and its bytes.
    std::set<std::string> setOnPage;
    const char* pchPage = strGood.data() + nPage * nPageSize;
    uint16_t nEntries = 0;
    memcpy(&nEntries, pchPage + 20, 2);
    for (uint16_t i = 0; i < nEntries; i += 2) {
        uint16_t nOffset = 0, nLength = 0;
        memcpy(&nOffset, pchPage + 26 + 2 * i, 2);
        memcpy(&nLength, pchPage + nOffset, 2);
        setOnPage.insert(BytesToHex(std::string(pchPage + nOffset + 3, nLength)));
    }
    for (const int nRaise : {1, 2}) {
        SCOPED_TRACE(nRaise);
        std::string strBytes = strGood;
        strBytes[nPage * nPageSize + 20] = static_cast<char>(strBytes[nPage * nPageSize + 20] + nRaise);
        ResetWalletDbEnv();
        std::ofstream(Path(strFile).string(), std::ios::binary | std::ios::trunc) << strBytes;
        ASSERT_TRUE(walletDbEnv.Open(GetDataDirectory(true)));
        ASSERT_EQ(walletDbEnv.Verify(strFile, nullptr), CDBEnv::DBVERIFY_RECOVER_FAILED) << "the damage is found";

        std::vector<CDBKeyValPair> vPairs;
        size_t nFound = 0;
        walletDbEnv.Salvage(strFile, true, vPairs, &nFound);
        EXPECT_NE(Logged().find("CDBEnv::Salvage : The entry counts of pages " + std::to_string(nPage) +
                                " of w.dat are in doubt; they are read as lost.\n"),
                  std::string::npos);
        std::map<std::string, std::string> mapFound;
        for (size_t i = 0; i < nFound; i++) mapFound[BytesToHex(vPairs[i].first)] = BytesToHex(vPairs[i].second);
        std::vector<std::string> vWrong;
        size_t nOnPage = 0;
        for (const auto& record : mapLive) {
            const auto it = mapFound.find(record.first);
            if (setOnPage.count(record.first) > 0) {
                nOnPage++;
                if (it != mapFound.end()) vWrong.push_back("found on the page " + record.first);
            } else if (it == mapFound.end() || it->second != record.second) {
                vWrong.push_back("lost or changed " + record.first);
            }
        }
        for (const auto& found : mapFound)
            if (mapLive.count(found.first) == 0) vWrong.push_back("not live " + found.first);
        EXPECT_GT(nOnPage, 0u);
        EXPECT_TRUE(vWrong.empty()) << vWrong.size() << " records of the plain pass wrong, the first "
                                    << vWrong.front();
        // No copy of the file is left behind.
        EXPECT_FALSE(fs::exists(Path(strFile + ".salvaging")));
    }
    // Without its copy the plain pass would read the page: the salvage
    // fails and gives nothing.
    fs::create_directories(Path(strFile + ".salvaging"));
    std::vector<CDBKeyValPair> vPairs;
    EXPECT_FALSE(walletDbEnv.Salvage(strFile, true, vPairs));
    EXPECT_TRUE(vPairs.empty());
    EXPECT_NE(Logged().find("CDBEnv::Salvage : Cannot write "), std::string::npos);
}

// A salvage that cannot write its copy of the file gives nothing and leaves
// the file as it was, with no backup and no marker, and says why: the copy's
// path and the system's error, here a directory in the copy's way and a
// copy that goes to a full device (both fail for root too).
TEST_F(DbDiskTest, ASalvageThatCannotWriteItsCopySaysWhyAndLeavesTheFile)
{
    const std::string strDamaged = MakeFileWithARaisedCount();
    ASSERT_FALSE(strDamaged.empty());
    const fs::path pathCopy = SalvageCopyPath(GetDataDirectory(true), strFile);
    struct Case {
        const char* pszWhat;
        void (*pfnBlock)(const fs::path& pathCopy);
        int nErrno;
    };
    const Case vCases[] = {
        {"a directory in the way", [](const fs::path& path) { fs::create_directory(path); }, EISDIR},
        {"a full device", [](const fs::path& path) { fs::create_symlink("/dev/full", path); }, ENOSPC},
    };
    for (const Case& test : vCases) {
        SCOPED_TRACE(test.pszWhat);
        test.pfnBlock(pathCopy);
        CSalvageReport report;
        EXPECT_FALSE(CWalletDB::Recover(walletDbEnv, strFile, false, &report));
        EXPECT_EQ(report.failure.cause, CSalvageFailure::WRITE_FAILED);
        EXPECT_EQ(report.failure.strPath, pathCopy.string());
        EXPECT_EQ(report.failure.strError, strerror(test.nErrno));
        EXPECT_NE(Logged().find("CDBEnv::Salvage : Cannot write " + pathCopy.string() + ": " +
                                strerror(test.nErrno) + ".\n"),
                  std::string::npos);
        EXPECT_EQ(report.strBackup, "");
        EXPECT_EQ(FileContent(Path(strFile)), strDamaged);
        for (fs::directory_iterator it(GetDataDirectory(true)), end; it != end; ++it) {
            const std::string strName = it->path().filename().string();
            const std::set<std::string> setExpected = {strFile, "database", "db.log", "debug.log"};
            EXPECT_TRUE(setExpected.count(strName) > 0 || it->path() == pathCopy) << "left behind: " << strName;
        }
        boost::system::error_code ec;
        fs::remove(pathCopy, ec);
    }
    // With the way free the same salvage reads the records, and leaves no
    // copy.
    std::vector<CDBKeyValPair> vPairs;
    walletDbEnv.Salvage(strFile, true, vPairs);
    EXPECT_GT(vPairs.size(), 100u);
    EXPECT_FALSE(fs::exists(fs::symlink_status(pathCopy)));
}

// A salvage killed while its copy exists leaves the copy, with every record
// of the file; RemoveSalvageCopy removes it, and nothing of that name that
// is not a file.
TEST_F(DbDiskTest, ACopyLeftByAKilledSalvageIsRemoved)
{
    const std::string strDamaged = MakeFileWithARaisedCount();
    ASSERT_FALSE(strDamaged.empty());
    ResetWalletDbEnv();
    fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        pfnRewriteStepHook = [](const char* pszStep) {
            if (strcmp(pszStep, "salvage copy written") == 0) raise(SIGKILL);
        };
        std::vector<CDBKeyValPair> vPairs;
        if (!walletDbEnv.Open(GetDataDirectory(true))) _exit(2);
        walletDbEnv.Salvage(strFile, true, vPairs);
        _exit(3);
    }
    int nStatus = 0;
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(nStatus) && WTERMSIG(nStatus) == SIGKILL)
        << "the salvage did not die with its copy; exit code " << (WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1);
    const fs::path pathDir = GetDataDirectory(true), pathCopy = SalvageCopyPath(pathDir, strFile);
    ASSERT_EQ(fs::file_size(pathCopy), strDamaged.size()) << "the copy the kill left";

    EXPECT_TRUE(RemoveSalvageCopy(pathDir, strFile));
    EXPECT_FALSE(fs::exists(pathCopy));
    EXPECT_NE(Logged().find("Removed " + pathCopy.string() + ", left by a salvage that did not end\n"),
              std::string::npos);
    EXPECT_EQ(FileContent(Path(strFile)), strDamaged);
    EXPECT_FALSE(RemoveSalvageCopy(pathDir, strFile)) << "nothing left to remove";
    fs::create_directory(pathCopy);
    EXPECT_FALSE(RemoveSalvageCopy(pathDir, strFile));
    EXPECT_TRUE(fs::is_directory(pathCopy));
}

TEST(SalvageDumpTest, ParsesPairsUpToTheEndMark)
{
    struct Case {
        const char* pszDump;
        std::vector<CDBKeyValPair> vExpected;
    };
    const std::vector<unsigned char> vchA{0x0a}, vchBC{0x0b, 0x0c}, vchEmpty;
    const std::vector<Case> vCases = {
        {"VERSION=3\nHEADER=END\n 0a\n 0b0c\nDATA=END\n 0b0c\n 0a\n", {{vchA, vchBC}}},
        // A dump cut short still yields its complete pairs.
        {"HEADER=END\n 0a\n 0b0c\n 0b0c\n 0a\n", {{vchA, vchBC}, {vchBC, vchA}}},
        {"HEADER=END\n 0a\n 0b0c\n 0b0c", {{vchA, vchBC}}},
        {"HEADER=END\n 0a\n\nDATA=END\n", {{vchA, vchEmpty}}},
        // The salvage's words for the missing half of a pair, "UNKNOWN_DATA"
        // and "UNKNOWN_KEY", on either side: no record.
        {"HEADER=END\n 0a\n 554e4b4e4f574e5f44415441\n 554e4b4e4f574e5f4b4559\n 0b0c\n 0b0c\n 0a\n"
         " 0a\n 554e4b4e4f574e5f4b4559\n 554e4b4e4f574e5f44415441\n 0b0c\n 0b0c\n 554e4b4e4f574e5f\nDATA=END\n",
         {{vchBC, vchA}, {vchBC, {0x55, 0x4e, 0x4b, 0x4e, 0x4f, 0x57, 0x4e, 0x5f}}}},
        // A plain salvage dumps the records of the pages that a lost page
        // cut off from the tree in a section of its own; a section's header
        // may begin without the end mark of the one before; the aggressive
        // dump lists the file's databases before its header.
        {"VERSION=3\nformat=bytevalue\ndatabase=main\ntype=btree\nHEADER=END\n 0a\n 0b0c\nDATA=END\n"
         "VERSION=3\nformat=bytevalue\ndatabase=__OTHER__\ntype=btree\nHEADER=END\n 0b0c\n 0a\nDATA=END\n",
         {{vchA, vchBC}, {vchBC, vchA}}},
        {"VERSION=3\ntype=btree\nHEADER=END\nVERSION=3\ndatabase=__OTHER__\nHEADER=END\n 0a\n 0b0c\nDATA=END\n",
         {{vchA, vchBC}}},
        {" 6d61696e\n 00000002\nVERSION=3\nHEADER=END\n 0a\n 0b0c\nDATA=END\n", {{vchA, vchBC}}},
        // A key line whose value line is missing before a mark.
        {"HEADER=END\n 0a\nDATA=END\nHEADER=END\n 0b0c\n 0a\n", {{vchBC, vchA}}},
        {"HEADER=END\nDATA=END\n", {}},
        {" 0a\n 0b0c\n", {}},
        {"", {}},
    };
    for (const Case& test : vCases) {
        SCOPED_TRACE(test.pszDump);
        std::istringstream strDump(test.pszDump);
        std::vector<CDBKeyValPair> vPairs{{vchEmpty, vchA}};
        ParseSalvageDump(strDump, vPairs);
        // Appended to, never cleared.
        std::vector<CDBKeyValPair> vExpected{{vchEmpty, vchA}};
        vExpected.insert(vExpected.end(), test.vExpected.begin(), test.vExpected.end());
        EXPECT_EQ(vPairs, vExpected);
    }
}

TEST_F(DbDiskTest, VerifyOfAnAttachedFileIsAProgrammingError)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    MakeFile();
    CDB db(strFile, "r");
    EXPECT_DEATH(walletDbEnv.Verify(strFile, nullptr), "mapFileUseCount.count\\(strFile\\) == 0");
}
