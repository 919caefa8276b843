// Opening, reading and writing LevelDB databases, and the mapping of LevelDB
// status codes to leveldb_error.
#include "chain/leveldbwrapper.h"

#include "util/logging.h"

#include <boost/filesystem/operations.hpp>
#include <leveldb/cache.h>
#include <leveldb/env.h>
#include <leveldb/filter_policy.h>
#include <leveldb/helpers/memenv.h>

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

CLevelDBHandle::CLevelDBHandle(const boost::filesystem::path& path, size_t nCacheSize, bool fMemory, bool fWipe,
                               bool fCreateIfMissing)
    : memEnv(nullptr), openOptions(GetOpenOptions(nCacheSize)), database(nullptr)
{
    readOptions.verify_checksums = true;
    iterateOptions.verify_checksums = true;
    iterateOptions.fill_cache = false;
    syncWriteOptions.sync = true;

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
            LogFormatted("LevelDB in %s has no CURRENT file; not creating a new database there\n", path.string());
            delete openOptions.filter_policy;
            delete openOptions.block_cache;
            throw leveldb_missing_error("Database corrupted");
        }
        // The parent ("blocks" for the index) may not exist yet. A failure
        // here shows up as the open's I/O error below.
        boost::system::error_code ec;
        boost::filesystem::create_directories(path, ec);
        LogFormatted("Opening LevelDB in %s\n", path.string());
    }
    leveldb::Status status = leveldb::DB::Open(openOptions, path.string(), &database);
    if (!status.ok()) {
        // The destructor does not run for a throwing constructor.
        delete openOptions.filter_policy;
        delete openOptions.block_cache;
        delete memEnv;
        HandleLevelDBError(status);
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
