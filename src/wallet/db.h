// The wallet's Berkeley DB environment (one per data directory, logs in
// "database", errors in "db.log") and the short-lived handle on one of its
// database files, with typed records, cursors, one transaction at a time and
// the rebuild of a whole file.
#ifndef KLQ_WALLET_DB_H
#define KLQ_WALLET_DB_H

#include "util/check.h"
#include "util/clientversion.h"
#include "util/serialize.h"
#include "util/streams.h"
#include "util/sync.h"

#include <boost/filesystem/path.hpp>
#include <db_cxx.h>
#include <openssl/crypto.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Raised by the record writers and erasers and watched by the flush thread,
// which only compares successive readings, so wrapping does no harm.
extern std::atomic<unsigned int> nWalletDBUpdateCount;

// One salvaged record: key bytes and value bytes.
typedef std::pair<std::vector<unsigned char>, std::vector<unsigned char>> CDBKeyValPair;

// Appends the key/value pairs of every section of a salvage dump to vResult,
// in dump order. A section is header lines up to "HEADER=END", then a hex
// key line and a hex value line per record, each starting with a space, up
// to "DATA=END", the next section's header or the end of the text. A pair
// with a half that the salvage could not find, dumped as "UNKNOWN_KEY" or
// "UNKNOWN_DATA", is left out.
void ParseSalvageDump(std::istream& strDump, std::vector<CDBKeyValPair>& vResult);

// Why a salvage, or the rebuild of a file from what it read, did not
// succeed: the cause, the file it concerns and the system's or Berkeley
// DB's text for the error (empty where there is none).
struct CSalvageFailure {
    enum Cause {
        NONE,
        // The file holds no record that could be read.
        NOTHING_READ,
        // The damaged file could not be read; it is untouched.
        READ_FAILED,
        // Berkeley DB's salvage of the file failed; it is untouched.
        DUMP_FAILED,
        // A file the salvage writes (its copy of the damaged file, its
        // marker, the new file) could not be written; unless a backup was
        // made, the damaged file is untouched under its name.
        WRITE_FAILED,
        // The damaged file lost records: the new file holds what was read.
        RECORDS_LOST,
        // Records that were read could not be written into the new file.
        RECORDS_NOT_WRITTEN,
    };
    Cause cause = NONE;
    std::string strPath;
    std::string strError;

    CSalvageFailure() = default;
    CSalvageFailure(Cause causeIn, std::string strPathIn, std::string strErrorIn = "")
        : cause(causeIn), strPath(std::move(strPathIn)), strError(std::move(strErrorIn))
    {
    }
};

// The copy of strFile that a salvage reads (see CDBEnv::Salvage), in the
// data directory pathDir.
boost::filesystem::path SalvageCopyPath(const boost::filesystem::path& pathDir, const std::string& strFile);
// Removes a copy of strFile left in pathDir by a salvage that was killed
// while it existed: it holds the file's records, private keys among them.
// Only a regular file is such a copy. True, logged, when one was removed;
// a copy that cannot be removed is logged with the error.
bool RemoveSalvageCopy(const boost::filesystem::path& pathDir, const std::string& strFile);

class CDBEnv
{
public:
    enum VerifyResult {
        DBVERIFY_OK,
        DBVERIFY_RECOVERED,
        DBVERIFY_RECOVER_FAILED,
    };
    typedef bool (*RecoverFunc)(CDBEnv& dbenv, const std::string& strFile);

    bool fEnvOpen = false;
    bool fMockEnv = false;
    std::string strHomeDir;
    // Guards both maps and every open, close, checkpoint, verify, salvage,
    // remove and rename done through the environment.
    CLockableSection cs_dbEnv;
    // Replaced by a fresh handle after each close or failed open: Berkeley
    // DB handles cannot be opened twice.
    std::unique_ptr<DbEnv> env;
    // Live handles per file; 0 means attached but idle.
    std::map<std::string, int> mapFileUseCount;
    // The one shared Db of each attached file; null once closed.
    std::map<std::string, Db*> mapOpenDb;

    CDBEnv();
    ~CDBEnv();
    CDBEnv(const CDBEnv&) = delete;
    CDBEnv& operator=(const CDBEnv&) = delete;

    // True when open, also when it already was (whatever the path).
    bool Open(const boost::filesystem::path& pathHome);
    // Opens an in-memory environment for tests; throws std::runtime_error.
    void MakeMock();
    void EnvShutdown();
    void Close() { EnvShutdown(); }

    // Only for files that no handle has attached (a programming error
    // otherwise). Damage is passed to recoverFunc when one is given.
    VerifyResult Verify(const std::string& strFile, RecoverFunc recoverFunc);
    // Appends the records Berkeley DB's salvage finds; true only for an
    // undamaged file. In aggressive mode each key comes once: first the
    // records that the pages hold (a plain salvage's, also of a damaged
    // file, with those of the pages that a lost page cut off from the tree,
    // but none of a page whose entry count the verify puts in doubt, which
    // counts as lost), then those of keys that only the aggressive reading
    // of the pages' unused space and of unreadable pages found, which may
    // be fragments. A copy of the file with the doubtful pages zeroed lies
    // beside it, as strFile + ".salvaging", while the salvage reads it; it
    // is removed on every way out. A salvage that cannot write it, or read
    // the file, gives nothing. *pnFound, when given, is the size vResult had
    // after the first. *pfailure, when given, says why nothing could be
    // read (NONE when the dump was read).
    bool Salvage(const std::string& strFile, bool fAggressive, std::vector<CDBKeyValPair>& vResult,
                 size_t* pnFound = nullptr, CSalvageFailure* pfailure = nullptr);

    void CloseDatabase(const std::string& strFile);
    // Moves all logged changes into the file and frees it of the logs, so it
    // can be copied or opened elsewhere. cs_dbEnv held, file closed.
    void CheckpointFile(const std::string& strFile);
    bool RemoveDatabase(const std::string& strFile);
    // Detaches every idle file; at shutdown, with nothing in use, also
    // closes the environment and deletes its logs.
    void Flush(bool fShutdown);

    // A transaction whose commit does not wait for the disk; null on failure.
    DbTxn* BeginTransaction();

    // Opens db on strFile (within ptxn when given): its "main" database on
    // disk, or the in-memory database of that name in a mock environment. A
    // Berkeley DB result code.
    int OpenDatabase(Db& db, const std::string& strFile, uint32_t nFlags, DbTxn* ptxn = nullptr);

private:
    void ResetHandle();
    FILE* fileErrors = nullptr;
};

extern CDBEnv walletDbEnv;

// A handle on one database file of walletDbEnv, open from construction to
// Close or destruction. Keys and values are serialized with the disk type and
// the client version.
class CDB
{
protected:
    Db* pDb = nullptr;
    std::string strFileName;
    DbTxn* pActiveTxn = nullptr;
    bool fReadOnly = true;

    static const int nSerTypeDB = SERTYPE_DISK;

    template <typename K>
    static void SerializeKey(CDataStream& ssKey, const K& key)
    {
        ssKey.reserve(1000);
        ssKey << key;
    }

public:
    // Modes: "r" read only; "r+" read and write; "c" creates a missing
    // file. Throws std::runtime_error when the environment or the file
    // cannot be opened. An empty name gives a handle without a file.
    CDB(const std::string& strFilename, const char* pszMode = "r+");
    ~CDB() { Close(); }
    CDB(const CDB&) = delete;
    CDB& operator=(const CDB&) = delete;

    void Close();
    void FlushLog();

    template <typename K, typename T>
    bool Read(const K& key, T& value)
    {
        if (pDb == nullptr) return false;
        CDataStream ssKey(nSerTypeDB, CLIENT_VERSION_NUMBER);
        SerializeKey(ssKey, key);
        Dbt datKey(ssKey.data(), static_cast<uint32_t>(ssKey.size()));
        Dbt datValue;
        datValue.set_flags(DB_DBT_MALLOC);
        const int ret = pDb->get(pActiveTxn, &datKey, &datValue, 0);
        OPENSSL_cleanse(datKey.get_data(), datKey.get_size());
        if (datValue.get_data() == nullptr) return false;
        bool fDecoded = true;
        try {
            CDataStream ssValue(static_cast<const char*>(datValue.get_data()),
                                static_cast<const char*>(datValue.get_data()) + datValue.get_size(), nSerTypeDB,
                                CLIENT_VERSION_NUMBER);
            ssValue >> value;
        } catch (const std::exception&) {
            fDecoded = false;
        }
        OPENSSL_cleanse(datValue.get_data(), datValue.get_size());
        free(datValue.get_data());
        return fDecoded && ret == 0;
    }

    template <typename K, typename T>
    bool Write(const K& key, const T& value, bool fOverwrite = true)
    {
        if (pDb == nullptr) return false;
        if (fReadOnly) KLQ_CHECK_FAIL("Write called on database in read-only mode");
        CDataStream ssKey(nSerTypeDB, CLIENT_VERSION_NUMBER);
        SerializeKey(ssKey, key);
        CDataStream ssValue(nSerTypeDB, CLIENT_VERSION_NUMBER);
        ssValue.reserve(10000);
        ssValue << value;
        Dbt datKey(ssKey.data(), static_cast<uint32_t>(ssKey.size()));
        Dbt datValue(ssValue.data(), static_cast<uint32_t>(ssValue.size()));
        const int ret = pDb->put(pActiveTxn, &datKey, &datValue, fOverwrite ? 0 : DB_NOOVERWRITE);
        OPENSSL_cleanse(datKey.get_data(), datKey.get_size());
        OPENSSL_cleanse(datValue.get_data(), datValue.get_size());
        return ret == 0;
    }

    // A missing key counts as erased.
    template <typename K>
    bool Erase(const K& key)
    {
        if (pDb == nullptr) return false;
        if (fReadOnly) KLQ_CHECK_FAIL("Erase called on database in read-only mode");
        CDataStream ssKey(nSerTypeDB, CLIENT_VERSION_NUMBER);
        SerializeKey(ssKey, key);
        Dbt datKey(ssKey.data(), static_cast<uint32_t>(ssKey.size()));
        const int ret = pDb->del(pActiveTxn, &datKey, 0);
        OPENSSL_cleanse(datKey.get_data(), datKey.get_size());
        return ret == 0 || ret == DB_NOTFOUND;
    }

    template <typename K>
    bool Exists(const K& key)
    {
        if (pDb == nullptr) return false;
        CDataStream ssKey(nSerTypeDB, CLIENT_VERSION_NUMBER);
        SerializeKey(ssKey, key);
        Dbt datKey(ssKey.data(), static_cast<uint32_t>(ssKey.size()));
        const int ret = pDb->exists(pActiveTxn, &datKey, 0);
        OPENSSL_cleanse(datKey.get_data(), datKey.get_size());
        return ret == 0;
    }

    // Cursors never take part in the handle's transaction; the caller
    // closes them.
    Dbc* OpenCursor();
    // Reads the record the flags select into the two streams: 0, the
    // Berkeley DB code (DB_NOTFOUND at the end), or 99999 for a record
    // without data. DB_SET_RANGE and the other positioning flags take the
    // key (and for the DB_GET_BOTH kinds the value) from the streams.
    int ReadCursorRecord(Dbc* pcursor, CDataStream& ssKey, CDataStream& ssValue, unsigned int fFlags = DB_NEXT);

    bool BeginTransaction();
    bool CommitTransaction();
    bool AbortTransaction();

    // Rebuilds the file record by record once no handle uses it, leaving out
    // the keys that start with pszSkip (compared over the shorter length)
    // and setting "version" to the client version. The original is replaced
    // only when the copy is complete and synced, by one rename, so a process
    // killed at any point leaves a whole file under the name; true on success.
    static bool Rewrite(const std::string& strFile, const char* pszSkip = nullptr);
};

// Test-only: when set, called at each named step of CDB::Rewrite ("copy
// created", "record copied" after each record, "records copied", "copy
// closed", "swap begun", "swap made", "swap done") and of a salvage's
// copy and rebuild ("salvage copy written", "salvage renamed", "salvage
// created", "salvage record written" after each record, "salvage
// committed"), so that a test can kill the process there. Null otherwise.
extern void (*pfnRewriteStepHook)(const char* pszStep);
// Calls pfnRewriteStepHook when it is set.
void RewriteStep(const char* pszStep);

// Closes a cursor when the scope ends.
class CDBCursorScope
{
public:
    explicit CDBCursorScope(Dbc* pcursorIn) : pcursor(pcursorIn) {}
    ~CDBCursorScope() { Close(); }
    CDBCursorScope(const CDBCursorScope&) = delete;
    CDBCursorScope& operator=(const CDBCursorScope&) = delete;
    void Close()
    {
        if (pcursor) pcursor->close();
        pcursor = nullptr;
    }

private:
    Dbc* pcursor;
};

#endif // KLQ_WALLET_DB_H
