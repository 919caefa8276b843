// Opening, reading and writing LevelDB databases, and the mapping of LevelDB
// status codes to leveldb_error.
#include "chain/leveldbwrapper.h"

#include "util/logging.h"
#include "util/strformat.h"

#include <boost/filesystem/operations.hpp>
#include <leveldb/cache.h>
#include <leveldb/env.h>
#include <leveldb/filter_policy.h>
#include <leveldb/helpers/memenv.h>

#include <fstream>

void HandleLevelDBError(const leveldb::Status& status)
{
    if (status.ok()) return;
    LogFormatted("%s\n", status.ToString());
    if (status.IsCorruption()) throw leveldb_error("Database corrupted");
    if (status.IsIOError()) throw leveldb_error("Database I/O error");
    if (status.IsNotFound()) throw leveldb_error("Database entry missing");
    throw leveldb_error("Unknown database error");
}

void HandleLevelDBReadFailure(const leveldb::Status& status)
{
    if (status.ok()) return;
    LogFormatted("LevelDB read failure: %s\n", status.ToString());
    HandleLevelDBError(status);
}

static leveldb::Options GetOpenOptions(size_t nCacheSize)
{
    leveldb::Options options;
    options.block_cache = leveldb::NewLRUCache(nCacheSize / 2);
    options.write_buffer_size = nCacheSize / 4;
    options.filter_policy = leveldb::NewBloomFilterPolicy(10);
    options.compression = leveldb::kNoCompression;
    options.max_open_files = 64;
    options.paranoid_checks = true;
    options.create_if_missing = true;
    return options;
}

// Whether the directory holds table or log files of a database.
static bool HoldsDatabaseFiles(const boost::filesystem::path& path)
{
    boost::system::error_code ec;
    for (boost::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string strExtension = it->path().extension().string();
        if (strExtension == ".ldb" || strExtension == ".sst" || strExtension == ".log") return true;
    }
    return false;
}

static bool HasCurrentFile(const boost::filesystem::path& path)
{
    boost::system::error_code ec;
    return boost::filesystem::exists(path / "CURRENT", ec);
}

// A table file ends in a footer of 48 bytes: the block handles (offset and
// size, each a varint64) of the metaindex and the index block, zeros up to
// byte 40, and the magic number. LevelDB checks only the magic number, then
// allocates whatever size a handle names before it reads the block; the
// blocks themselves carry checksums.
static const size_t TABLE_FOOTER_SIZE = 48;
static const size_t TABLE_HANDLES_SIZE = 40;
static const uint64_t TABLE_MAGIC = 0xdb4775248b80fb57ULL;
// Each block is followed by its type byte and its checksum.
static const uint64_t TABLE_BLOCK_TRAILER_SIZE = 5;

static bool DecodeVarint64(const unsigned char*& p, const unsigned char* pEnd, uint64_t& n)
{
    n = 0;
    for (unsigned int nShift = 0; nShift <= 63 && p < pEnd; nShift += 7) {
        const unsigned char c = *p++;
        n |= static_cast<uint64_t>(c & 0x7f) << nShift;
        if (!(c & 0x80)) return true;
    }
    return false;
}

// Checks the footer of the table file at path: when it ends in the magic
// number, both block handles must lie before the footer and the padding after
// them must be zero, as LevelDB writes them. Returns what is wrong, or an
// empty text for a sound footer and for a file without the magic number (an
// unfinished table, which LevelDB deletes when nothing refers to it and
// reports as corrupted otherwise).
static std::string CheckTableFooter(const boost::filesystem::path& path)
{
    std::ifstream file(path.string(), std::ios::binary | std::ios::ate);
    if (!file) return "";
    const std::streamoff nFileSize = file.tellg();
    if (nFileSize < static_cast<std::streamoff>(TABLE_FOOTER_SIZE)) return "";
    unsigned char footer[TABLE_FOOTER_SIZE];
    file.seekg(nFileSize - static_cast<std::streamoff>(TABLE_FOOTER_SIZE));
    if (!file.read(reinterpret_cast<char*>(footer), TABLE_FOOTER_SIZE)) return "";
    uint64_t nMagic = 0;
    for (size_t i = 0; i < 8; i++)
        nMagic |= static_cast<uint64_t>(footer[TABLE_HANDLES_SIZE + i]) << (8 * i);
    if (nMagic != TABLE_MAGIC) return "";

    // Blocks lie before the footer.
    const uint64_t nBlocksEnd = static_cast<uint64_t>(nFileSize) - TABLE_FOOTER_SIZE;
    const unsigned char* p = footer;
    const unsigned char* const pHandlesEnd = footer + TABLE_HANDLES_SIZE;
    for (const char* pszBlock : {"metaindex", "index"}) {
        uint64_t nOffset = 0;
        uint64_t nSize = 0;
        if (!DecodeVarint64(p, pHandlesEnd, nOffset) || !DecodeVarint64(p, pHandlesEnd, nSize))
            return FormatString("the %s block handle does not decode", pszBlock);
        if (nOffset > nBlocksEnd || nSize > nBlocksEnd - nOffset ||
            TABLE_BLOCK_TRAILER_SIZE > nBlocksEnd - nOffset - nSize)
            return FormatString("the %s block (%u bytes at %u) lies outside the %u bytes of blocks", pszBlock,
                                nSize, nOffset, nBlocksEnd);
    }
    for (; p < pHandlesEnd; p++)
        if (*p != 0) return "the footer's padding is not zero";
    return "";
}

// Refuses a database with a damaged table footer: LevelDB would throw from
// the allocation a bogus handle asks for, in a read (leaving the database's
// lock held, so that closing it never returns) or in its background
// compaction (ending the process).
static void RefuseDamagedTables(const boost::filesystem::path& path)
{
    boost::system::error_code ec;
    for (boost::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string strExtension = it->path().extension().string();
        if (strExtension != ".ldb" && strExtension != ".sst") continue;
        const std::string strDamage = CheckTableFooter(it->path());
        if (strDamage.empty()) continue;
        LogFormatted("LevelDB table %s is damaged: %s\n", it->path().string(), strDamage);
        throw leveldb_damaged_error("Database corrupted");
    }
}

CLevelDBHandle::CLevelDBHandle(const boost::filesystem::path& path, size_t nCacheSize, bool fMemory, bool fWipe,
                               bool fCreateIfMissing)
    : memEnv(nullptr), openOptions(GetOpenOptions(nCacheSize)), database(nullptr)
{
    readOptions.verify_checksums = true;
    iterateOptions.verify_checksums = true;
    iterateOptions.fill_cache = false;
    syncWriteOptions.sync = true;

    try {
        if (fMemory) {
            memEnv = leveldb::NewMemEnv(leveldb::Env::Default());
            openOptions.env = memEnv;
        } else {
            if (fWipe) {
                LogFormatted("Wiping LevelDB in %s\n", path.string());
                leveldb::DestroyDB(path.string(), openOptions);
            } else if (!HasCurrentFile(path) && (!fCreateIfMissing || HoldsDatabaseFiles(path))) {
                // LevelDB would start an empty database and delete the old
                // tables; the caller asks for a rebuild instead.
                LogFormatted("LevelDB in %s has no CURRENT file; not creating a new database there\n",
                             path.string());
                throw leveldb_missing_error("Database corrupted");
            } else {
                RefuseDamagedTables(path);
            }
            // The parent ("blocks" for the index) may not exist yet. A failure
            // here shows up as the open's I/O error below.
            boost::system::error_code ec;
            boost::filesystem::create_directories(path, ec);
            LogFormatted("Opening LevelDB in %s\n", path.string());
        }
        HandleLevelDBError(leveldb::DB::Open(openOptions, path.string(), &database));
    } catch (...) {
        // The destructor does not run for a throwing constructor.
        delete openOptions.filter_policy;
        delete openOptions.block_cache;
        delete memEnv;
        throw;
    }
    LogFormatted("Opened LevelDB successfully\n");
}

CLevelDBHandle::~CLevelDBHandle()
{
    delete database;
    database = nullptr;
    delete openOptions.filter_policy;
    openOptions.filter_policy = nullptr;
    delete openOptions.block_cache;
    openOptions.block_cache = nullptr;
    delete memEnv;
    memEnv = nullptr;
}

bool CLevelDBHandle::ReadRaw(const CDataStream& ssKey, std::string& strValue) const
{
    leveldb::Slice slKey(ssKey.data(), ssKey.size());
    leveldb::Status status = database->Get(readOptions, slKey, &strValue);
    if (status.ok()) return true;
    if (status.IsNotFound()) return false;
    HandleLevelDBReadFailure(status);
    return false;
}

bool CLevelDBHandle::WriteBatch(CLevelDBWriteBatch& batch, bool fSync)
{
    leveldb::Status status = database->Write(fSync ? syncWriteOptions : writeOptions, &batch.batch);
    HandleLevelDBError(status);
    return true;
}
