// Tests of the LevelDB handle: round trips, missing and malformed values,
// memory mode, wiping, and the mapping of failed opens to leveldb_error.
#include "chain/leveldbwrapper.h"

#include "test/util/datadir_setup.h"
#include "util/uint256.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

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

std::string ReadBytes(const fs::path& path)
{
    std::ifstream file(path.string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::string& strData)
{
    std::ofstream file(path.string(), std::ios::binary | std::ios::trunc);
    file << strData;
}

std::string Varint64(uint64_t n)
{
    std::string str;
    for (; n >= 0x80; n >>= 7)
        str += static_cast<char>((n & 0x7f) | 0x80);
    return str + static_cast<char>(n);
}

// The 40 bytes of block handles of a table footer, zero-padded.
std::string FooterHandles(uint64_t nMetaOffset, uint64_t nMetaSize, uint64_t nIndexOffset, uint64_t nIndexSize)
{
    std::string str = Varint64(nMetaOffset) + Varint64(nMetaSize) + Varint64(nIndexOffset) + Varint64(nIndexSize);
    str.resize(40, '\0');
    return str;
}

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

// LevelDB trusts a table's footer: a block handle naming terabytes made it
// throw from the allocation, in a read (leaving the database locked, so
// that closing it hung) or in its compaction thread (aborting the process).
// A footer that is not as LevelDB writes it is refused before the open, the
// files left as they are; a file without the magic number, as a crash in a
// compaction leaves one, is LevelDB's to delete.
TEST_F(LevelDBDiskTest, DamagedTableFooterIsRefusedAtOpen)
{
    const fs::path path = dataDir.Root() / "db";
    {
        CLevelDBHandle db(path, 1 << 20);
        for (uint32_t i = 0; i < 300; i++)
            db.Write(i, uint256(i), i == 299);
    }
    // A reopen moves the log into a table.
    { CLevelDBHandle db(path, 1 << 20); }
    std::vector<fs::path> vTables;
    for (fs::directory_iterator it(path), end; it != end; ++it)
        if (it->path().extension() == ".ldb") vTables.push_back(it->path());
    ASSERT_EQ(vTables.size(), 1u);
    const fs::path& pathTable = vTables[0];
    const std::string strTable = ReadBytes(pathTable);
    ASSERT_GT(strTable.size(), 4096u);
    const size_t nFooter = strTable.size() - 48;
    const auto readsBack = [&] {
        CLevelDBHandle db(path, 1 << 20);
        uint256 value;
        return db.Read(uint32_t(123), value) && value == uint256(123);
    };

    struct Case {
        const char* pszWhat;
        std::string strHandles; // replaces the footer's first 40 bytes
        const char* pszDamage;
    };
    std::string strFlipped = strTable.substr(nFooter, 40);
    for (size_t i = 8; i < 12; i++)
        strFlipped[i] = static_cast<char>(strFlipped[i] ^ 0xff);
    std::string strPadding = strTable.substr(nFooter, 40);
    strPadding[39] = 1;
    const Case cases[] = {
        {"four bytes at -40 flipped", strFlipped, ""},
        {"the last padding byte set", strPadding, "the footer's padding is not zero"},
        {"an index block of a terabyte", FooterHandles(0, 100, 200, uint64_t(1) << 40), "the index block"},
        {"a metaindex block past the footer", FooterHandles(nFooter + 1, 1, 0, 100), "the metaindex block"},
        {"a block whose trailer runs into the footer", FooterHandles(0, 100, nFooter - 4, 0), "the index block"},
        {"handles that do not decode", std::string(40, '\xff'), "the metaindex block handle does not decode"},
    };
    for (const Case& c : cases) {
        WriteBytes(pathTable, strTable.substr(0, nFooter) + c.strHandles + strTable.substr(nFooter + 40));
        EXPECT_THROW(CLevelDBHandle(path, 1 << 20), leveldb_damaged_error) << c.pszWhat;
        EXPECT_NE(dataDir.ReadDebugLog().find("LevelDB table " + pathTable.string() + " is damaged: " + c.pszDamage),
                  std::string::npos)
            << c.pszWhat;
        EXPECT_EQ(ReadBytes(pathTable).size(), strTable.size()) << c.pszWhat;
    }

    // Handles inside the file but wrong: the block checksums catch them,
    // and the read fails with a status instead of a throw from LevelDB.
    WriteBytes(pathTable, strTable.substr(0, nFooter) + FooterHandles(0, 100, 200, 100) + strTable.substr(nFooter + 40));
    {
        CLevelDBHandle db(path, 1 << 20);
        uint256 value;
        try {
            db.Read(uint32_t(123), value);
            ADD_FAILURE() << "a read through a wrong index block succeeded";
        } catch (const leveldb_error& e) {
            EXPECT_STREQ(e.what(), "Database corrupted");
        }
    }

    WriteBytes(pathTable, strTable);
    EXPECT_TRUE(readsBack());
    // Unfinished tables that nothing refers to: too short for a footer, and
    // without the magic number.
    WriteBytes(path / "000900.ldb", "short");
    WriteBytes(path / "000901.ldb", std::string(4096, '\x5a'));
    EXPECT_TRUE(readsBack());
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
