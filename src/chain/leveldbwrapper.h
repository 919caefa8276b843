// The node's one wrapper around LevelDB: an open database with its options,
// cache, bloom filter and optional in-memory environment; keys and values go
// through the disk serialization, and every failed status becomes a
// leveldb_error.
#ifndef KLQ_LEVELDBWRAPPER_H
#define KLQ_LEVELDBWRAPPER_H

#include "util/clientversion.h"
#include "util/serialize.h"
#include "util/streams.h"

#include <boost/filesystem/path.hpp>
#include <leveldb/db.h>
#include <leveldb/write_batch.h>

#include <exception>
#include <stdexcept>
#include <string>

class leveldb_error : public std::runtime_error
{
public:
    explicit leveldb_error(const std::string& msg) : std::runtime_error(msg) {}
};

// Damage found in a database's files before LevelDB opens them.
class leveldb_damaged_error : public leveldb_error
{
public:
    explicit leveldb_damaged_error(const std::string& msg) : leveldb_error(msg) {}
};

// A database directory without its CURRENT file, refused at open: creating a
// new database there would delete the data files it still holds as obsolete.
class leveldb_missing_error : public leveldb_damaged_error
{
public:
    explicit leveldb_missing_error(const std::string& msg) : leveldb_damaged_error(msg) {}
};

// Returns when the status is ok; otherwise logs its text and throws
// leveldb_error with a fixed text for the kind of failure.
void HandleLevelDBError(const leveldb::Status& status);
// The same for a failed read: logs "LevelDB read failure" first.
void HandleLevelDBReadFailure(const leveldb::Status& status);

// Keys and values of every store use this serialization.
static const int LEVELDB_SER_TYPE = SERTYPE_DISK;
static const int LEVELDB_SER_VERSION = CLIENT_VERSION_NUMBER;

// A batch of puts and deletes that LevelDB applies as one unit.
class CLevelDBWriteBatch
{
    friend class CLevelDBHandle;

private:
    leveldb::WriteBatch batch;
    CDataStream ssKey;
    CDataStream ssValue;

public:
    CLevelDBWriteBatch() : ssKey(LEVELDB_SER_TYPE, LEVELDB_SER_VERSION), ssValue(LEVELDB_SER_TYPE, LEVELDB_SER_VERSION)
    {
    }

    template <typename K, typename V>
    void Write(const K& key, const V& value)
    {
        ssKey.clear();
        ssKey.reserve(static_cast<size_t>(::GetSerializeSize(key, LEVELDB_SER_TYPE, LEVELDB_SER_VERSION)));
        ssKey << key;
        ssValue.clear();
        ssValue << value;
        batch.Put(leveldb::Slice(ssKey.data(), ssKey.size()), leveldb::Slice(ssValue.data(), ssValue.size()));
    }

    template <typename K>
    void Erase(const K& key)
    {
        ssKey.clear();
        ssKey.reserve(static_cast<size_t>(::GetSerializeSize(key, LEVELDB_SER_TYPE, LEVELDB_SER_VERSION)));
        ssKey << key;
        batch.Delete(leveldb::Slice(ssKey.data(), ssKey.size()));
    }
};

class CLevelDBHandle
{
private:
    // The in-memory environment when opened in memory; owned.
    leveldb::Env* memEnv;
    // Owns the block cache and the filter policy.
    leveldb::Options openOptions;
    leveldb::ReadOptions readOptions;
    leveldb::ReadOptions iterateOptions;
    leveldb::WriteOptions writeOptions;
    leveldb::WriteOptions syncWriteOptions;
    leveldb::DB* database;

    // Looks the serialized key up; false when it is absent, throws on any
    // other failure.
    bool ReadRaw(const CDataStream& ssKey, std::string& strValue) const;

    template <typename K>
    static void SerializeKey(CDataStream& ssKey, const K& key)
    {
        ssKey.reserve(static_cast<size_t>(::GetSerializeSize(key, LEVELDB_SER_TYPE, LEVELDB_SER_VERSION)));
        ssKey << key;
    }

public:
    // Opens the database at path with a cache budget of nCacheSize bytes.
    // fMemory keeps it in memory only; fWipe destroys an existing database on
    // disk first. A database without its CURRENT file is created only after a
    // wipe, or when fCreateIfMissing is set and the directory holds no table
    // or log files; otherwise the open throws leveldb_missing_error. A table
    // with a damaged footer throws leveldb_damaged_error. Any other failed
    // open throws leveldb_error.
    CLevelDBHandle(const boost::filesystem::path& path, size_t nCacheSize, bool fMemory = false, bool fWipe = false,
                   bool fCreateIfMissing = true);
    ~CLevelDBHandle();

    CLevelDBHandle(const CLevelDBHandle&) = delete;
    CLevelDBHandle& operator=(const CLevelDBHandle&) = delete;

    // False for a missing key and for a value that does not deserialize.
    template <typename K, typename V>
    bool Read(const K& key, V& value) const
    {
        CDataStream ssKey(LEVELDB_SER_TYPE, LEVELDB_SER_VERSION);
        SerializeKey(ssKey, key);
        std::string strValue;
        if (!ReadRaw(ssKey, strValue)) return false;
        try {
            CDataStream ssValue(strValue.data(), strValue.data() + strValue.size(), LEVELDB_SER_TYPE,
                                LEVELDB_SER_VERSION);
            ssValue >> value;
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }

    template <typename K>
    bool Exists(const K& key) const
    {
        CDataStream ssKey(LEVELDB_SER_TYPE, LEVELDB_SER_VERSION);
        SerializeKey(ssKey, key);
        std::string strValue;
        return ReadRaw(ssKey, strValue);
    }

    template <typename K, typename V>
    bool Write(const K& key, const V& value, bool fSync = false)
    {
        CLevelDBWriteBatch batch;
        batch.Write(key, value);
        return WriteBatch(batch, fSync);
    }

    template <typename K>
    bool Erase(const K& key, bool fSync = false)
    {
        CLevelDBWriteBatch batch;
        batch.Erase(key);
        return WriteBatch(batch, fSync);
    }

    bool WriteBatch(CLevelDBWriteBatch& batch, bool fSync = false);

    // A synchronous empty write: makes every earlier write durable.
    bool Sync()
    {
        CLevelDBWriteBatch batch;
        return WriteBatch(batch, true);
    }

    // An iterator that verifies checksums and does not fill the block cache;
    // the caller deletes it.
    leveldb::Iterator* NewIterator() const { return database->NewIterator(iterateOptions); }
};

#endif // KLQ_LEVELDBWRAPPER_H
