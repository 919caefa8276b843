// Tests of the LevelDB handle: round trips, missing and malformed values,
// memory mode, wiping, and the mapping of failed opens to leveldb_error.
#include "chain/leveldbwrapper.h"

#include "test/util/datadir_setup.h"
#include "util/uint256.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>

namespace fs = boost::filesystem;

namespace {

std::string OpenFailureText(const fs::path& path)
{
    try {
        CLevelDBHandle db(path, 1 << 20);
    } catch (const leveldb_error& e) {
        return e.what();
    }
    return "";
}

using LevelDBDiskTest = DataDirTest;

} // namespace

TEST(LevelDBHandleTest, MemoryRoundTripAndMissingKeys)
{
    CLevelDBHandle db("unused-path", 1 << 20, true);
    const uint256 hash = uint256("0x1122334455667788990011223344556677889900112233445566778899aabbcc");
    const std::pair<char, uint256> key('x', hash);

    uint64_t nOut = 7;
    EXPECT_FALSE(db.Exists(key));
    EXPECT_FALSE(db.Read(key, nOut));
    EXPECT_EQ(nOut, 7u);

    EXPECT_TRUE(db.Write(key, uint64_t(0x0102030405060708ULL)));
    EXPECT_TRUE(db.Exists(key));
    EXPECT_TRUE(db.Read(key, nOut));
    EXPECT_EQ(nOut, 0x0102030405060708ULL);

    // A value too short for the type reads as missing.
    EXPECT_TRUE(db.Write('s', uint16_t(5)));
    EXPECT_TRUE(db.Exists('s'));
    EXPECT_FALSE(db.Read('s', nOut));

    EXPECT_TRUE(db.Erase(key, true));
    EXPECT_FALSE(db.Exists(key));
    EXPECT_TRUE(db.Sync());
    EXPECT_FALSE(fs::exists("unused-path"));
}

TEST(LevelDBHandleTest, BatchIsAppliedInOrderAndIteratorSeesKeyOrder)
{
    CLevelDBHandle db("", 1 << 20, true);
    db.Write('b', uint32_t(1));
    CLevelDBWriteBatch batch;
    batch.Write('c', uint32_t(3));
    batch.Write('a', uint32_t(2));
    batch.Erase('b');
    batch.Write('a', uint32_t(4)); // a later put of the same key wins
    EXPECT_TRUE(db.WriteBatch(batch));

    std::unique_ptr<leveldb::Iterator> it(db.NewIterator());
    std::string strKeys;
    for (it->SeekToFirst(); it->Valid(); it->Next())
        strKeys += it->key().ToString();
    EXPECT_TRUE(it->status().ok());
    EXPECT_EQ(strKeys, "ac");
    uint32_t n = 0;
    EXPECT_TRUE(db.Read('a', n));
    EXPECT_EQ(n, 4u);
}

TEST_F(LevelDBDiskTest, WipeAndReopen)
{
    const fs::path path = dataDir.Root() / "blocks" / "index";
    {
        CLevelDBHandle db(path, 1 << 20, false, true);
        db.Write('k', uint32_t(42), true);
    }
    std::string strLog = dataDir.ReadDebugLog();
    EXPECT_NE(strLog.find("Wiping LevelDB in " + path.string() + "\n"), std::string::npos);
    EXPECT_NE(strLog.find("Opening LevelDB in " + path.string() + "\n"), std::string::npos);
    EXPECT_NE(strLog.find("Opened LevelDB successfully\n"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(path));

    uint32_t n = 0;
    {
        CLevelDBHandle db(path, 1 << 20);
        EXPECT_TRUE(db.Read('k', n));
        EXPECT_EQ(n, 42u);
    }
    {
        CLevelDBHandle db(path, 1 << 20, false, true);
        EXPECT_FALSE(db.Exists('k'));
    }
}

TEST_F(LevelDBDiskTest, FailedOpensThrowFixedTexts)
{
    const fs::path path = dataDir.Root() / "db";
    { CLevelDBHandle db(path, 1 << 20); }
    // A CURRENT file that names no manifest is a corruption.
    {
        std::ofstream current((path / "CURRENT").string(), std::ios::trunc);
        current << "garbage";
    }
    EXPECT_EQ(OpenFailureText(path), "Database corrupted");
    EXPECT_NE(dataDir.ReadDebugLog().find("Corruption: "), std::string::npos);

    // A database below a regular file cannot be created.
    dataDir.WriteFile("plainfile", "x");
    EXPECT_EQ(OpenFailureText(dataDir.Root() / "plainfile" / "db"), "Database I/O error");
    EXPECT_NE(dataDir.ReadDebugLog().find("IO error: "), std::string::npos);
}

// Without CURRENT, LevelDB would start an empty database and delete the old
// tables as obsolete: a directory that still holds them is refused and left
// as it is, and so is any missing database whose caller forbids creating one.
TEST_F(LevelDBDiskTest, MissingCurrentFileIsRefusedAndTheFilesKept)
{
    const fs::path path = dataDir.Root() / "db";
    {
        CLevelDBHandle db(path, 1 << 20);
        db.Write('k', uint32_t(7), true);
    }
    // A reopen moves the log into a table.
    { CLevelDBHandle db(path, 1 << 20); }
    std::string strCurrent;
    {
        std::ifstream current((path / "CURRENT").string());
        std::getline(current, strCurrent);
    }
    fs::remove(path / "CURRENT");
    const auto listFiles = [&] {
        std::set<std::string> setFiles;
        for (fs::directory_iterator it(path), end; it != end; ++it)
            setFiles.insert(it->path().filename().string() + ":" + std::to_string(fs::file_size(it->path())));
        return setFiles;
    };
    const std::set<std::string> setBefore = listFiles();
    for (const bool fCreateIfMissing : {true, false}) {
        EXPECT_THROW(CLevelDBHandle(path, 1 << 20, false, false, fCreateIfMissing), leveldb_missing_error);
        EXPECT_EQ(listFiles(), setBefore) << fCreateIfMissing;
    }
    EXPECT_NE(dataDir.ReadDebugLog().find("LevelDB in " + path.string() +
                                          " has no CURRENT file; not creating a new database there\n"),
              std::string::npos);

    // CURRENT back: the record is there.
    {
        std::ofstream current((path / "CURRENT").string(), std::ios::trunc);
        current << strCurrent << "\n";
    }
    {
        CLevelDBHandle db(path, 1 << 20);
        uint32_t n = 0;
        EXPECT_TRUE(db.Read('k', n));
        EXPECT_EQ(n, 7u);
    }

    // A new directory is created unless the caller forbids it; a wipe
    // always creates.
    EXPECT_THROW(CLevelDBHandle(dataDir.Root() / "fresh", 1 << 20, false, false, false), leveldb_missing_error);
    EXPECT_FALSE(fs::exists(dataDir.Root() / "fresh"));
    { CLevelDBHandle db(dataDir.Root() / "fresh", 1 << 20, false, true, false); }
    { CLevelDBHandle db(dataDir.Root() / "other", 1 << 20); }
}

TEST(LevelDBHandleTest, StatusMapping)
{
    struct Case {
        leveldb::Status status;
        const char* pszText;
    };
    const Case cases[] = {
        {leveldb::Status::Corruption("x"), "Database corrupted"},
        {leveldb::Status::IOError("x"), "Database I/O error"},
        {leveldb::Status::NotFound("x"), "Database entry missing"},
        {leveldb::Status::InvalidArgument("x"), "Unknown database error"},
        {leveldb::Status::NotSupported("x"), "Unknown database error"},
    };
    for (const Case& c : cases) {
        try {
            HandleLevelDBError(c.status);
            ADD_FAILURE() << "no throw for " << c.status.ToString();
        } catch (const leveldb_error& e) {
            EXPECT_STREQ(e.what(), c.pszText);
        }
    }
    EXPECT_NO_THROW(HandleLevelDBError(leveldb::Status::OK()));
}
