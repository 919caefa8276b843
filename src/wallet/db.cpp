// The wallet's database environment and the handle on one database file.
#include "wallet/db.h"

#include "util/logging.h"
#include "util/strformat.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"

#include <boost/filesystem/operations.hpp>
#include <boost/thread/thread.hpp>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = boost::filesystem;

std::atomic<unsigned int> nWalletDBUpdateCount{0};

CDBEnv walletDbEnv;

void (*pfnRewriteStepHook)(const char* pszStep) = nullptr;

namespace {

// Files the wallet storage creates are readable by their owner alone: an
// unencrypted wallet holds its private keys in the clear.
const int nFileMode = S_IRUSR | S_IWUSR;

const uint32_t nEnvBaseFlags = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN | DB_THREAD;

} // namespace

void ParseSalvageDump(std::istream& strDump, std::vector<CDBKeyValPair>& vResult)
{
    // Where the salvage finds a key without its data, or data without its
    // key, it dumps one of these words for the missing half (in aggressive
    // mode either word may stand on either side). Such a pair is no record:
    // written back, a key record holding a word for its value would make
    // the salvaged file fail to load.
    static const std::string strUnknownKey = "UNKNOWN_KEY", strUnknownData = "UNKNOWN_DATA";
    auto isPlaceholder = [](const std::vector<unsigned char>& vch) {
        const std::string str(vch.begin(), vch.end());
        return str == strUnknownKey || str == strUnknownData;
    };
    // A record's lines start with a space (an empty value may come as an
    // empty line); a line that does not is a mark: "DATA=END", or a header
    // line of the next section, which may begin without "DATA=END" before
    // it. The sections come one after the other: a plain salvage puts the
    // records of the leaf pages it could not reach through the tree (those
    // past a lost page, in key order) in one of their own. Lines outside a
    // section are no records of the database (the aggressive dump prints the
    // file's list of databases there).
    auto isRecordLine = [](const std::string& str) { return str.empty() || str[0] == ' '; };
    bool fInSection = false;
    std::string strLine, strValue;
    while (std::getline(strDump, strLine)) {
        if (!isRecordLine(strLine) || !fInSection) {
            fInSection = strLine == "HEADER=END";
            continue;
        }
        // A key line without its value line (a cut dump, or a mark next) is
        // no record.
        if (!std::getline(strDump, strValue)) break;
        if (!isRecordLine(strValue)) {
            fInSection = strValue == "HEADER=END";
            continue;
        }
        std::vector<unsigned char> vchKey = HexToBytes(strLine), vchValue = HexToBytes(strValue);
        if (isPlaceholder(vchKey) || isPlaceholder(vchValue)) continue;
        vResult.emplace_back(std::move(vchKey), std::move(vchValue));
    }
}

CDBEnv::CDBEnv() : env(new DbEnv(DB_CXX_NO_EXCEPTIONS)) {}

CDBEnv::~CDBEnv()
{
    EnvShutdown();
}

void CDBEnv::ResetHandle()
{
    env.reset(new DbEnv(DB_CXX_NO_EXCEPTIONS));
    if (fileErrors != nullptr) fclose(fileErrors);
    fileErrors = nullptr;
}

bool CDBEnv::Open(const fs::path& pathHome)
{
    if (fEnvOpen) return true;
    boost::this_thread::interruption_point();

    strHomeDir = pathHome.string();
    const fs::path pathLogDir = pathHome / "database";
    CreateDirectoryIfMissing(pathLogDir);
    const fs::path pathErrorFile = pathHome / "db.log";
    LogFormatted("CDBEnv::Open: LogDir=%s ErrorFile=%s\n", pathLogDir.string(), pathErrorFile.string());

    uint32_t nEnvFlags = nEnvBaseFlags | DB_RECOVER;
    if (GetOptionBool("-privdb", true)) nEnvFlags |= DB_PRIVATE;

    env->set_lg_dir(pathLogDir.string().c_str());
    env->set_cachesize(0, 0x100000, 1);
    env->set_lg_bsize(0x10000);
    env->set_lg_max(0x100000);
    env->set_lk_max_locks(40000);
    env->set_lk_max_objects(40000);
    fileErrors = fopen(pathErrorFile.string().c_str(), "a");
    env->set_errfile(fileErrors);
    env->set_flags(DB_AUTO_COMMIT, 1);
    env->set_flags(DB_TXN_WRITE_NOSYNC, 1);
    env->log_set_config(DB_LOG_AUTO_REMOVE, 1);
    const int ret = env->open(strHomeDir.c_str(), nEnvFlags, nFileMode);
    if (ret != 0) {
        // Logs or regions it cannot use (damaged, or of another library
        // version): the handle is spent, a later Open starts afresh.
        ReportError("CDBEnv::Open : Error %d opening database environment: %s\n", ret, DbEnv::strerror(ret));
        env->close(0);
        ResetHandle();
        return false;
    }
    fEnvOpen = true;
    fMockEnv = false;
    return true;
}

void CDBEnv::MakeMock()
{
    if (fEnvOpen) throw std::runtime_error("CDBEnv::MakeMock : Already initialized");
    boost::this_thread::interruption_point();
    LogForCategory("db", "CDBEnv::MakeMock\n");

    env->set_cachesize(1, 0, 1);
    env->set_lg_bsize(0x2800000);
    env->set_lg_max(0xA00000);
    env->set_lk_max_locks(10000);
    env->set_lk_max_objects(10000);
    env->set_flags(DB_AUTO_COMMIT, 1);
    env->log_set_config(DB_LOG_IN_MEMORY, 1);
    const int ret = env->open(nullptr, nEnvBaseFlags | DB_PRIVATE, nFileMode);
    if (ret != 0) {
        env->close(0);
        ResetHandle();
        throw std::runtime_error(FormatString("CDBEnv::MakeMock : Error %d opening database environment.", ret));
    }
    fEnvOpen = true;
    fMockEnv = true;
}

void CDBEnv::EnvShutdown()
{
    if (!fEnvOpen) return;
    fEnvOpen = false;
    // A Db left open would outlive the environment it belongs to.
    for (auto& entry : mapOpenDb) {
        if (entry.second == nullptr) continue;
        entry.second->close(0);
        delete entry.second;
        entry.second = nullptr;
    }
    const int ret = env->close(0);
    if (ret != 0)
        LogFormatted("CDBEnv::EnvShutdown : Error %d shutting down database environment: %s\n", ret,
                     DbEnv::strerror(ret));
    if (!fMockEnv) DbEnv(DB_CXX_NO_EXCEPTIONS).remove(strHomeDir.c_str(), 0);
    ResetHandle();
}

CDBEnv::VerifyResult CDBEnv::Verify(const std::string& strFile, RecoverFunc recoverFunc)
{
    LOCK(cs_dbEnv);
    KLQ_CHECK(mapFileUseCount.count(strFile) == 0);
    Db db(env.get(), 0);
    const int result = db.verify(strFile.c_str(), nullptr, nullptr, 0);
    if (result == 0) return DBVERIFY_OK;
    if (recoverFunc == nullptr) return DBVERIFY_RECOVER_FAILED;
    return recoverFunc(*this, strFile) ? DBVERIFY_RECOVERED : DBVERIFY_RECOVER_FAILED;
}

namespace {

// Appends to vResult the pairs of vPairs whose keys are not in setKeys yet,
// each key's first pair only.
void AppendNewKeys(std::vector<CDBKeyValPair>& vPairs, std::set<std::vector<unsigned char>>& setKeys,
                   std::vector<CDBKeyValPair>& vResult)
{
    for (CDBKeyValPair& pair : vPairs)
        if (setKeys.insert(pair.first).second) vResult.push_back(std::move(pair));
}

// Gathers the messages Berkeley DB reports for a handle of its own: its
// environment's private pointer names the list.
void CollectMessage(const DbEnv* penv, const char*, const char* pszMessage)
{
    auto* pvMessages = static_cast<std::vector<std::string>*>(penv->get_app_private());
    if (pvMessages != nullptr && pszMessage != nullptr) pvMessages->emplace_back(pszMessage);
}

// Verifies the file at pathFile, outside any environment, with what the
// verify finds wrong appended to vMessages; a Berkeley DB result code.
int VerifyWithMessages(const fs::path& pathFile, std::vector<std::string>& vMessages)
{
    Db db(nullptr, DB_CXX_NO_EXCEPTIONS);
    db.get_env()->set_app_private(&vMessages);
    db.set_errcall(CollectMessage);
    return db.verify(pathFile.c_str(), nullptr, nullptr, 0);
}

// The pages of a database file's bytes, whose header fields are in the
// byte order of the machine that wrote the file.
class CFilePages
{
public:
    explicit CFilePages(std::string& strBytesIn) : strBytes(strBytesIn)
    {
        static const uint32_t nBtreeMagic = 0x053162;
        if (strBytes.size() < 512) return;
        // The first page's magic number tells the byte order.
        uint32_t nMagic = 0, nSize = 0;
        memcpy(&nMagic, strBytes.data() + 12, 4);
        memcpy(&nSize, strBytes.data() + 20, 4);
        fSwapped = nMagic != nBtreeMagic;
        if (fSwapped) nSize = __builtin_bswap32(nSize);
        if (nSize >= 512 && nSize <= 65536 && (nSize & (nSize - 1)) == 0) nPageSize = nSize;
    }

    // A page of the tree (internal or leaf) or an overflow page: one whose
    // items a salvage reads. Metadata pages are none.
    bool IsItemPage(uint32_t nPage) const
    {
        static const unsigned char nPageInternal = 3, nPageLeaf = 5, nPageOverflow = 7;
        if (nPage == 0 || !Holds(nPage)) return false;
        const unsigned char nType = static_cast<unsigned char>(strBytes[Start(nPage) + 25]);
        return nType == nPageInternal || nType == nPageLeaf || nType == nPageOverflow;
    }
    uint16_t Entries(uint32_t nPage) const
    {
        uint16_t nEntries = 0;
        if (Holds(nPage)) memcpy(&nEntries, strBytes.data() + Start(nPage) + 20, 2);
        return fSwapped ? __builtin_bswap16(nEntries) : nEntries;
    }
    void Zero(uint32_t nPage)
    {
        if (Holds(nPage)) OPENSSL_cleanse(&strBytes[Start(nPage)], nPageSize);
    }

private:
    std::string& strBytes;
    bool fSwapped = false;
    uint32_t nPageSize = 0;

    uint64_t Start(uint32_t nPage) const { return static_cast<uint64_t>(nPage) * nPageSize; }
    bool Holds(uint32_t nPage) const { return nPageSize != 0 && Start(nPage) + nPageSize <= strBytes.size(); }
};

// The number after the first of the words that str holds followed by one,
// or -1.
long NumberAfter(const std::string& str, std::initializer_list<const char*> words)
{
    for (const char* pszWord : words) {
        const size_t nAt = str.find(pszWord);
        if (nAt == std::string::npos) continue;
        const char* pszNumber = str.c_str() + nAt + strlen(pszWord);
        char* pszEnd = nullptr;
        const long n = strtol(pszNumber, &pszEnd, 10);
        if (pszEnd != pszNumber && n >= 0) return n;
    }
    return -1;
}

// The item pages whose entry count the verify's messages ("Page N: ...")
// put in doubt. A count raised past a page's items makes the slots at its
// end stale: they point into unused space or at other items, so verify
// finds the free space's bound wrong, two equal keys, or a fault (an offset,
// an item, a key out of order) at one of the last two slots the count
// covers. A fault at another slot is one damaged item, or one damaged
// offset, which the salvage reads past; a message on a page's links, level
// or references from other pages leaves its items sound.
std::set<uint32_t> PagesWithDoubtfulCount(const CFilePages& pages, const std::vector<std::string>& vMessages)
{
    static const char* const rgpszCountFaults[] = {"HOFFSET", "entries listing", "too many entries",
                                                   "duplicates in non-dup", "last item on page"};
    std::set<uint32_t> setPages;
    for (const std::string& strMessage : vMessages) {
        const size_t nAt = strMessage.find("Page ");
        if (nAt == std::string::npos) continue;
        const char* pszNumber = strMessage.c_str() + nAt + 5;
        char* pszEnd = nullptr;
        const unsigned long nPage = strtoul(pszNumber, &pszEnd, 10);
        if (pszEnd == pszNumber || *pszEnd != ':' || nPage > UINT32_MAX) continue;
        if (!pages.IsItemPage(static_cast<uint32_t>(nPage))) continue;
        const std::string strFault(pszEnd);
        bool fDoubtful = false;
        for (const char* pszFault : rgpszCountFaults)
            if (strFault.find(pszFault) != std::string::npos) fDoubtful = true;
        const long nSlot = NumberAfter(strFault, {" item ", " entry ", " index "});
        if (nSlot >= 0 && nSlot + 2 >= pages.Entries(static_cast<uint32_t>(nPage))) fDoubtful = true;
        if (fDoubtful) setPages.insert(static_cast<uint32_t>(nPage));
    }
    return setPages;
}

// Reads the whole file into strBytes: 0, or the errno of the step that
// failed.
int ReadWholeFile(const fs::path& path, std::string& strBytes)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    int nErr = 0;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof(buf));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) nErr = errno;
        if (n <= 0) break;
        strBytes.append(buf, static_cast<size_t>(n));
    }
    OPENSSL_cleanse(buf, sizeof(buf));
    close(fd);
    return nErr;
}

// Writes the bytes into the file at path, created readable by its owner
// alone or truncated: 0, or the errno of the step that failed (a full disk
// shows at a write or at the close).
int WriteWholeFile(const fs::path& path, const std::string& strBytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, nFileMode);
    if (fd < 0) return errno;
    int nErr = 0;
    size_t nWritten = 0;
    while (nErr == 0 && nWritten < strBytes.size()) {
        const ssize_t n = write(fd, strBytes.data() + nWritten, strBytes.size() - nWritten);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) nErr = errno;
        else if (n == 0) nErr = EIO;
        else nWritten += static_cast<size_t>(n);
    }
    if (close(fd) != 0 && nErr == 0) nErr = errno;
    return nErr;
}

// Unlinks a file when the scope ends, however it ends.
class CUnlinkAtExit
{
public:
    explicit CUnlinkAtExit(fs::path pathIn) : path(std::move(pathIn)) {}
    ~CUnlinkAtExit() { unlink(path.c_str()); }
    CUnlinkAtExit(const CUnlinkAtExit&) = delete;
    CUnlinkAtExit& operator=(const CUnlinkAtExit&) = delete;

private:
    fs::path path;
};

std::string PageList(const std::set<uint32_t>& setPages)
{
    std::string str;
    for (const uint32_t nPage : setPages) str += (str.empty() ? "" : ", ") + std::to_string(nPage);
    return str;
}

} // namespace

fs::path SalvageCopyPath(const fs::path& pathDir, const std::string& strFile)
{
    return pathDir / (strFile + ".salvaging");
}

bool RemoveSalvageCopy(const fs::path& pathDir, const std::string& strFile)
{
    const fs::path pathCopy = SalvageCopyPath(pathDir, strFile);
    struct stat st;
    if (lstat(pathCopy.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (unlink(pathCopy.c_str()) != 0) {
        LogFormatted("Cannot remove %s, left by a salvage that did not end: %s\n", pathCopy.string(),
                     strerror(errno));
        return false;
    }
    LogFormatted("Removed %s, left by a salvage that did not end\n", pathCopy.string());
    return true;
}

bool CDBEnv::Salvage(const std::string& strFile, bool fAggressive, std::vector<CDBKeyValPair>& vResult,
                     size_t* pnFound, CSalvageFailure* pfailure)
{
    LOCK(cs_dbEnv);
    KLQ_CHECK(mapFileUseCount.count(strFile) == 0);
    CSalvageFailure failure;
    if (pfailure == nullptr) pfailure = &failure;
    *pfailure = CSalvageFailure();
    if (pnFound != nullptr) *pnFound = vResult.size();
    const fs::path pathFile = fs::path(strHomeDir) / strFile;
    // Aggressive mode also reads the unused space of every page, where a sound
    // file keeps stale copies of items that a page split moved: they come out
    // as extra records, and a stale reference to an overflow page that was
    // already dumped answers DB_VERIFY_BAD. A file that verifies clean is
    // therefore dumped in plain mode, which gives exactly its records.
    std::vector<std::string> vMessages;
    if (fAggressive && VerifyWithMessages(pathFile, vMessages) == 0) {
        std::stringstream strDump;
        if (Db(env.get(), 0).verify(strFile.c_str(), nullptr, &strDump, DB_SALVAGE) == 0) {
            LogFormatted("CDBEnv::Salvage : %s verifies, salvaged without aggressive mode.\n", strFile);
            ParseSalvageDump(strDump, vResult);
            if (pnFound != nullptr) *pnFound = vResult.size();
            return true;
        }
    }
    uint32_t nFlags = DB_SALVAGE;
    if (fAggressive) nFlags |= DB_AGGRESSIVE;
    std::stringstream strDump;
    Db db(env.get(), 0);
    const int result = db.verify(strFile.c_str(), nullptr, &strDump, nFlags);
    if (result == DB_VERIFY_BAD) {
        LogFormatted("CDBEnv::Salvage : Database salvage found errors, all data may not be recoverable.\n");
        if (!fAggressive) {
            LogFormatted("CDBEnv::Salvage : Rerun with aggressive mode to ignore errors and continue.\n");
            return false;
        }
    } else if (result != 0) {
        LogFormatted("CDBEnv::Salvage : Database salvage failed with result %d.\n", result);
        *pfailure = CSalvageFailure(CSalvageFailure::DUMP_FAILED, pathFile.string(), DbEnv::strerror(result));
        return false;
    }
    if (!fAggressive) {
        ParseSalvageDump(strDump, vResult);
        if (pnFound != nullptr) *pnFound = vResult.size();
        return result == 0;
    }
    // The stale copies the aggressive pass finds may come before the live
    // item, and hold an older value. The plain pass reads only the items
    // that the pages hold, also of a damaged file, where it dumps the pages
    // that a lost page cut off from the tree in a later section: its
    // records, of every section, come first and win, and the aggressive
    // pass adds the keys it alone found (items of pages the plain pass could
    // not read, stale copies of items whose pages are lost, and fragments,
    // which the caller must weed out).
    //
    // The plain pass trusts each page's entry count, though: a count raised
    // past the page's items lends it the stale slots beyond them, which
    // bring back erased records and older copies, or an odd item that pairs
    // every later key with the value before it. The pages whose count the
    // verify puts in doubt are therefore lost to it: it reads a copy of the
    // file with those pages zeroed, and what they held comes only from the
    // aggressive pass, under the rules for what only that pass finds.
    std::string strBytes;
    std::set<uint32_t> setZeroed;
    if (!vMessages.empty()) {
        const int nErr = ReadWholeFile(pathFile, strBytes);
        if (nErr != 0) {
            OPENSSL_cleanse(&strBytes[0], strBytes.size());
            LogFormatted("CDBEnv::Salvage : Cannot read %s: %s.\n", pathFile.string(), strerror(nErr));
            *pfailure = CSalvageFailure(CSalvageFailure::READ_FAILED, pathFile.string(), strerror(nErr));
            return false;
        }
        CFilePages pages(strBytes);
        setZeroed = PagesWithDoubtfulCount(pages, vMessages);
        for (const uint32_t nPage : setZeroed) pages.Zero(nPage);
        if (setZeroed.empty()) OPENSSL_cleanse(&strBytes[0], strBytes.size());
    }
    std::stringstream strPlainDump;
    int nPlain;
    if (setZeroed.empty()) {
        nPlain = Db(env.get(), 0).verify(strFile.c_str(), nullptr, &strPlainDump, DB_SALVAGE);
    } else {
        LogFormatted("CDBEnv::Salvage : The entry counts of pages %s of %s are in doubt; they are read as lost.\n",
                     PageList(setZeroed), strFile);
        const fs::path pathCopy = SalvageCopyPath(strHomeDir, strFile);
        // The copy holds the file's records, private keys among them.
        const CUnlinkAtExit unlinkCopy(pathCopy);
        const int nErr = WriteWholeFile(pathCopy, strBytes);
        OPENSSL_cleanse(&strBytes[0], strBytes.size());
        if (nErr != 0) {
            LogFormatted("CDBEnv::Salvage : Cannot write %s: %s.\n", pathCopy.string(), strerror(nErr));
            *pfailure = CSalvageFailure(CSalvageFailure::WRITE_FAILED, pathCopy.string(), strerror(nErr));
            return false;
        }
        RewriteStep("salvage copy written");
        Db dbCopy(nullptr, DB_CXX_NO_EXCEPTIONS);
        if (fileErrors != nullptr) dbCopy.set_errfile(fileErrors);
        nPlain = dbCopy.verify(pathCopy.c_str(), nullptr, &strPlainDump, DB_SALVAGE);
    }
    std::vector<CDBKeyValPair> vFound, vAggressive;
    if (nPlain == 0 || nPlain == DB_VERIFY_BAD) ParseSalvageDump(strPlainDump, vFound);
    ParseSalvageDump(strDump, vAggressive);
    std::set<std::vector<unsigned char>> setKeys;
    for (const CDBKeyValPair& pair : vResult) setKeys.insert(pair.first);
    AppendNewKeys(vFound, setKeys, vResult);
    if (pnFound != nullptr) *pnFound = vResult.size();
    AppendNewKeys(vAggressive, setKeys, vResult);
    return result == 0;
}

void CDBEnv::CloseDatabase(const std::string& strFile)
{
    LOCK(cs_dbEnv);
    Db*& pdb = mapOpenDb[strFile];
    if (pdb == nullptr) return;
    pdb->close(0);
    delete pdb;
    pdb = nullptr;
}

void CDBEnv::CheckpointFile(const std::string& strFile)
{
    env->txn_checkpoint(0, 0, 0);
    if (!fMockEnv) env->lsn_reset(strFile.c_str(), 0);
}

bool CDBEnv::RemoveDatabase(const std::string& strFile)
{
    CloseDatabase(strFile);
    LOCK(cs_dbEnv);
    const int ret = fMockEnv ? env->dbremove(nullptr, nullptr, strFile.c_str(), DB_AUTO_COMMIT)
                             : env->dbremove(nullptr, strFile.c_str(), nullptr, DB_AUTO_COMMIT);
    return ret == 0;
}

void CDBEnv::Flush(bool fShutdown)
{
    const int64_t nStart = GetTimeMilliseconds();
    const char* pszShutdown = fShutdown ? "true" : "false";
    const char* pszState = fEnvOpen ? "" : " database not started";
    LogForCategory("db", "CDBEnv::Flush : Flush(%s)%s\n", pszShutdown, pszState);
    if (!fEnvOpen) return;

    LOCK(cs_dbEnv);
    for (auto mi = mapFileUseCount.begin(); mi != mapFileUseCount.end();) {
        const std::string strFile = mi->first;
        LogForCategory("db", "CDBEnv::Flush : Flushing %s (refcount = %d)...\n", strFile, mi->second);
        if (mi->second != 0) {
            ++mi;
            continue;
        }
        CloseDatabase(strFile);
        LogForCategory("db", "CDBEnv::Flush : %s checkpoint\n", strFile);
        env->txn_checkpoint(0, 0, 0);
        LogForCategory("db", "CDBEnv::Flush : %s detach\n", strFile);
        if (!fMockEnv) env->lsn_reset(strFile.c_str(), 0);
        LogForCategory("db", "CDBEnv::Flush : %s closed\n", strFile);
        mi = mapFileUseCount.erase(mi);
    }
    LogForCategory("db", "CDBEnv::Flush : Flush(%s)%s took %15dms\n", pszShutdown, pszState,
                   GetTimeMilliseconds() - nStart);
    if (!fShutdown || !mapFileUseCount.empty()) return;
    char** listp = nullptr;
    env->log_archive(&listp, DB_ARCH_REMOVE);
    Close();
    if (!fMockEnv) {
        boost::system::error_code ec;
        fs::remove_all(fs::path(strHomeDir) / "database", ec);
    }
}

DbTxn* CDBEnv::BeginTransaction()
{
    DbTxn* ptxn = nullptr;
    const int ret = env->txn_begin(nullptr, &ptxn, DB_TXN_WRITE_NOSYNC);
    if (ret != 0 || ptxn == nullptr) return nullptr;
    return ptxn;
}

int CDBEnv::OpenDatabase(Db& db, const std::string& strFile, uint32_t nFlags, DbTxn* ptxn)
{
    if (!fMockEnv) return db.open(ptxn, strFile.c_str(), "main", DB_BTREE, nFlags, nFileMode);
    if (db.get_mpf()->set_flags(DB_MPOOL_NOFILE, 1) != 0)
        throw std::runtime_error(
            FormatString("CDB : Failed to configure for no temp file backing for database %s", strFile));
    return db.open(ptxn, nullptr, strFile.c_str(), DB_BTREE, nFlags, 0);
}

CDB::CDB(const std::string& strFilename, const char* pszMode)
{
    const std::string strMode = pszMode ? pszMode : "";
    fReadOnly = strMode.find('+') == std::string::npos && strMode.find('w') == std::string::npos;
    if (strFilename.empty()) return;
    const bool fCreate = strMode.find('c') != std::string::npos;
    const uint32_t nFlags = DB_THREAD | (fCreate ? DB_CREATE : 0);

    LOCK(walletDbEnv.cs_dbEnv);
    if (!walletDbEnv.Open(GetDataDirectory(true))) throw std::runtime_error("CDB : Failed to open database environment.");
    strFileName = strFilename;
    ++walletDbEnv.mapFileUseCount[strFileName];
    pDb = walletDbEnv.mapOpenDb[strFileName];
    if (pDb != nullptr) return;

    pDb = new Db(walletDbEnv.env.get(), 0);
    int ret;
    std::string strError;
    try {
        ret = walletDbEnv.OpenDatabase(*pDb, strFileName, nFlags);
        if (ret != 0) strError = FormatString("CDB : Error %d, can't open database %s", ret, strFileName);
    } catch (const std::runtime_error& e) {
        strError = e.what();
    }
    if (!strError.empty()) {
        pDb->close(0);
        delete pDb;
        pDb = nullptr;
        // A file that never attached leaves no entry behind, so it can still
        // be verified or salvaged.
        if (--walletDbEnv.mapFileUseCount[strFileName] == 0) walletDbEnv.mapFileUseCount.erase(strFileName);
        strFileName.clear();
        throw std::runtime_error(strError);
    }
    if (fCreate && !Exists(std::string("version"))) {
        const bool fTmp = fReadOnly;
        fReadOnly = false;
        Write(std::string("version"), CLIENT_VERSION_NUMBER);
        fReadOnly = fTmp;
    }
    walletDbEnv.mapOpenDb[strFileName] = pDb;
}

void CDB::FlushLog()
{
    if (pActiveTxn != nullptr) return;
    // A reader checkpoints only once enough log has built up or a minute
    // has passed; a writer always does, so its changes reach the file.
    uint32_t nKiloBytes = 0;
    uint32_t nMinutes = 0;
    if (fReadOnly) {
        nKiloBytes = static_cast<uint32_t>(GetOptionInt("-dblogsize", 100) * 1024);
        nMinutes = 1;
    }
    walletDbEnv.env->txn_checkpoint(nKiloBytes, nMinutes, 0);
}

void CDB::Close()
{
    if (pDb == nullptr) return;
    if (pActiveTxn != nullptr) pActiveTxn->abort();
    pActiveTxn = nullptr;
    pDb = nullptr;
    FlushLog();
    LOCK(walletDbEnv.cs_dbEnv);
    --walletDbEnv.mapFileUseCount[strFileName];
}

Dbc* CDB::OpenCursor()
{
    if (pDb == nullptr) return nullptr;
    Dbc* pcursor = nullptr;
    if (pDb->cursor(nullptr, &pcursor, 0) != 0) return nullptr;
    return pcursor;
}

namespace {

// Frees a buffer that Berkeley DB allocated for a returned key or value
// (not one the caller primed), wiping it first.
void ReleaseDbBuffer(Dbt& dat, const void* pPrimed)
{
    if (dat.get_data() == nullptr || dat.get_data() == pPrimed) return;
    OPENSSL_cleanse(dat.get_data(), dat.get_size());
    free(dat.get_data());
}

void RefillStream(CDataStream& ss, const Dbt& dat, const void* pPrimed)
{
    // A primed buffer that came back unchanged already is the stream's data.
    if (dat.get_data() == pPrimed) return;
    ss.SetType(SERTYPE_DISK);
    ss.clear();
    ss.write(static_cast<const char*>(dat.get_data()), dat.get_size());
}

} // namespace

int CDB::ReadCursorRecord(Dbc* pcursor, CDataStream& ssKey, CDataStream& ssValue, unsigned int fFlags)
{
    Dbt datKey;
    Dbt datValue;
    if (fFlags == DB_SET || fFlags == DB_SET_RANGE || fFlags == DB_GET_BOTH || fFlags == DB_GET_BOTH_RANGE) {
        datKey.set_data(ssKey.data());
        datKey.set_size(static_cast<uint32_t>(ssKey.size()));
    }
    if (fFlags == DB_GET_BOTH || fFlags == DB_GET_BOTH_RANGE) {
        datValue.set_data(ssValue.data());
        datValue.set_size(static_cast<uint32_t>(ssValue.size()));
    }
    const void* pKeyPrimed = datKey.get_data();
    const void* pValuePrimed = datValue.get_data();
    datKey.set_flags(DB_DBT_MALLOC);
    datValue.set_flags(DB_DBT_MALLOC);
    const int ret = pcursor->get(&datKey, &datValue, fFlags);
    if (ret != 0) return ret;
    int result = 0;
    if (datKey.get_data() == nullptr || datValue.get_data() == nullptr) {
        result = 99999;
    } else {
        RefillStream(ssKey, datKey, pKeyPrimed);
        RefillStream(ssValue, datValue, pValuePrimed);
    }
    ReleaseDbBuffer(datKey, pKeyPrimed);
    ReleaseDbBuffer(datValue, pValuePrimed);
    return result;
}

bool CDB::BeginTransaction()
{
    if (pDb == nullptr || pActiveTxn != nullptr) return false;
    DbTxn* ptxn = walletDbEnv.BeginTransaction();
    if (ptxn == nullptr) return false;
    pActiveTxn = ptxn;
    return true;
}

bool CDB::CommitTransaction()
{
    if (pDb == nullptr || pActiveTxn == nullptr) return false;
    const int ret = pActiveTxn->commit(0);
    pActiveTxn = nullptr;
    return ret == 0;
}

bool CDB::AbortTransaction()
{
    if (pDb == nullptr || pActiveTxn == nullptr) return false;
    const int ret = pActiveTxn->abort();
    pActiveTxn = nullptr;
    return ret == 0;
}

void RewriteStep(const char* pszStep)
{
    if (pfnRewriteStepHook != nullptr) pfnRewriteStepHook(pszStep);
}

namespace {

// A mock environment's files are in-memory databases of those names; it
// swaps them in one transaction.
bool SwapInMemory(CDBEnv& dbenv, const std::string& strFile, const std::string& strFileRes)
{
    DbTxn* ptxn = nullptr;
    if (dbenv.env->txn_begin(nullptr, &ptxn, 0) != 0 || ptxn == nullptr) return false;
    int ret = dbenv.env->dbremove(ptxn, nullptr, strFile.c_str(), 0);
    if (ret == 0) ret = dbenv.env->dbrename(ptxn, nullptr, strFileRes.c_str(), strFile.c_str(), 0);
    if (ret != 0) {
        ptxn->abort();
        return false;
    }
    return ptxn->commit(0) == 0;
}

// Flushes a file or directory to the disk.
bool SyncPath(const fs::path& path, int nFlags)
{
    const int fd = open(path.c_str(), nFlags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool fSynced = fsync(fd) == 0;
    return close(fd) == 0 && fSynced;
}

// Replaces strFile by the complete, closed copy strFileRes: one rename(2)
// puts the synced copy under the name, so a kill at any moment leaves one
// whole file there, the original or the copy. Berkeley DB's transactional
// remove is not used for this: until its commit it parks the original under
// a "__db." name in the data directory, and the environment's next open
// with DB_RECOVER deletes such files as stale regions before recovery could
// undo the remove.
bool SwapInCopy(CDBEnv& dbenv, const std::string& strFile, const std::string& strFileRes)
{
    if (dbenv.fMockEnv) return SwapInMemory(dbenv, strFile, strFileRes);
    const fs::path pathHome(dbenv.strHomeDir);
    if (!SyncPath(pathHome / strFileRes, O_RDONLY)) return false;
    RewriteStep("swap begun");
    if (rename((pathHome / strFileRes).c_str(), (pathHome / strFile).c_str()) != 0) return false;
    RewriteStep("swap made");
    // The swap is made either way; without the directory's sync a power
    // failure may still bring back the original, which is whole too.
    if (!SyncPath(pathHome, O_RDONLY | O_DIRECTORY))
        LogFormatted("CDB::Rewrite : Could not sync the directory of %s\n", strFile);
    RewriteStep("swap done");
    return true;
}

// Removes a copy left by an earlier failure (true when there is none).
bool RemoveLeftoverCopy(CDBEnv& dbenv, const std::string& strFileRes)
{
    if (dbenv.fMockEnv) {
        const int ret = dbenv.env->dbremove(nullptr, nullptr, strFileRes.c_str(), DB_AUTO_COMMIT);
        return ret == 0 || ret == ENOENT;
    }
    return unlink((fs::path(dbenv.strHomeDir) / strFileRes).c_str()) == 0 || errno == ENOENT;
}

// Where the copy is written. On disk that is an environment of its own,
// private and with a memory pool only: the wallet environment's logs and
// pool never see the copy, so once it is renamed over the file that
// environment opens it like any detached file (its pool would otherwise
// still tie the copy's pages to the temporary name).
class CRewriteCopy
{
public:
    explicit CRewriteCopy(CDBEnv& dbenvIn) : dbenv(dbenvIn) {}
    ~CRewriteCopy() { Close(); }
    CRewriteCopy(const CRewriteCopy&) = delete;
    CRewriteCopy& operator=(const CRewriteCopy&) = delete;

    // 0 when the copy is created, else a Berkeley DB or system code.
    int Create(const std::string& strFileRes)
    {
        DbEnv* penvCopy = dbenv.env.get();
        if (!dbenv.fMockEnv) {
            envOwn.reset(new DbEnv(DB_CXX_NO_EXCEPTIONS));
            FILE* fileErrors = nullptr;
            dbenv.env->get_errfile(&fileErrors);
            envOwn->set_errfile(fileErrors);
            envOwn->set_cachesize(0, 0x100000, 1);
            const int ret = envOwn->open(dbenv.strHomeDir.c_str(), DB_CREATE | DB_INIT_MPOOL | DB_PRIVATE, nFileMode);
            if (ret != 0) return ret;
            penvCopy = envOwn.get();
        }
        pdb.reset(new Db(penvCopy, 0));
        if (!dbenv.fMockEnv) return pdb->open(nullptr, strFileRes.c_str(), "main", DB_BTREE, DB_CREATE, nFileMode);
        try {
            return dbenv.OpenDatabase(*pdb, strFileRes, DB_CREATE);
        } catch (const std::runtime_error&) {
            return EINVAL;
        }
    }
    Db& Database() { return *pdb; }
    // Closes the copy (writing it out) and its environment; true when both
    // closed cleanly.
    bool Close()
    {
        bool fClosed = true;
        if (pdb) fClosed = pdb->close(0) == 0;
        pdb.reset();
        if (envOwn) fClosed = envOwn->close(0) == 0 && fClosed;
        envOwn.reset();
        return fClosed;
    }

private:
    CDBEnv& dbenv;
    std::unique_ptr<DbEnv> envOwn;
    std::unique_ptr<Db> pdb;
};

// Copies every record of the source handle into pdbCopy, leaving out the
// keys that start with pszSkip and setting "version" to the client version.
bool CopyRecords(CDB& db, Db& dbCopy, const char* pszSkip)
{
    Dbc* pcursor = db.OpenCursor();
    if (pcursor == nullptr) return false;
    CDBCursorScope cursorScope(pcursor);
    const size_t nSkipLength = pszSkip ? strlen(pszSkip) : 0;
    while (true) {
        CDataStream ssKey(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
        CDataStream ssValue(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
        const int ret = db.ReadCursorRecord(pcursor, ssKey, ssValue, DB_NEXT);
        if (ret == DB_NOTFOUND) {
            RewriteStep("records copied");
            return true;
        }
        if (ret != 0) return false;
        if (pszSkip && strncmp(ssKey.data(), pszSkip, std::min(ssKey.size(), nSkipLength)) == 0) continue;
        if (ssKey.size() >= 8 && memcmp(ssKey.data(), "\x07version", 8) == 0) {
            ssValue.clear();
            ssValue << CLIENT_VERSION_NUMBER;
        }
        Dbt datKey(ssKey.data(), static_cast<uint32_t>(ssKey.size()));
        Dbt datValue(ssValue.data(), static_cast<uint32_t>(ssValue.size()));
        const int nPut = dbCopy.put(nullptr, &datKey, &datValue, DB_NOOVERWRITE);
        if (nPut != 0 && nPut != DB_KEYEXIST) return false;
        RewriteStep("record copied");
    }
}

// The copy step of a rewrite, with the file detached and cs_dbEnv held.
bool RewriteDetached(const std::string& strFile, const std::string& strFileRes, const char* pszSkip)
{
    // A copy left by an earlier failure must not lend its records to this one.
    if (!RemoveLeftoverCopy(walletDbEnv, strFileRes)) return false;

    std::unique_ptr<CDB> pdbSource;
    try {
        pdbSource.reset(new CDB(strFile, "r"));
    } catch (const std::runtime_error& e) {
        LogFormatted("CDB::Rewrite : %s\n", e.what());
        return false;
    }
    CRewriteCopy copy(walletDbEnv);
    if (copy.Create(strFileRes) != 0) {
        LogFormatted("CDB::Rewrite : Can't create database file %s\n", strFileRes);
        return false;
    }
    RewriteStep("copy created");
    const bool fCopied = CopyRecords(*pdbSource, copy.Database(), pszSkip);
    pdbSource->Close();
    walletDbEnv.CloseDatabase(strFile);
    if (!copy.Close() || !fCopied) return false;
    RewriteStep("copy closed");
    return SwapInCopy(walletDbEnv, strFile, strFileRes);
}

} // namespace

bool CDB::Rewrite(const std::string& strFile, const char* pszSkip)
{
    while (true) {
        {
            LOCK(walletDbEnv.cs_dbEnv);
            auto it = walletDbEnv.mapFileUseCount.find(strFile);
            if (it == walletDbEnv.mapFileUseCount.end() || it->second == 0) {
                if (!walletDbEnv.Open(GetDataDirectory(true))) return false;
                walletDbEnv.CloseDatabase(strFile);
                walletDbEnv.CheckpointFile(strFile);
                walletDbEnv.mapFileUseCount.erase(strFile);

                LogFormatted("CDB::Rewrite : Rewriting %s...\n", strFile);
                const std::string strFileRes = strFile + ".rewrite";
                const bool fSuccess = RewriteDetached(strFile, strFileRes, pszSkip);
                if (!fSuccess) LogFormatted("CDB::Rewrite : Failed to rewrite database file %s\n", strFileRes);
                return fSuccess;
            }
        }
        SleepMilliseconds(100);
    }
}
