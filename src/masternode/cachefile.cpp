// Writing and reading the frame of the masternode cache files.
#include "masternode/cachefile.h"

#include "consensus/chainparams.h"
#include "util/hash.h"
#include "util/logging.h"
#include "util/util.h"

#include <boost/filesystem/operations.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace {

const size_t NETWORK_MAGIC_SIZE = 4;

// Writes the bytes, forces them to disk and closes the file; false with the
// reason on any failure.
bool WriteAndCommit(FILE* file, const CDataStream& ss, std::string& strError)
{
    bool fOk = true;
    if (fwrite(ss.data(), 1, ss.size(), file) != ss.size()) {
        strError = "CAutoFile::write : write failed";
        fOk = false;
    } else if (fflush(file) != 0 || fdatasync(fileno(file)) != 0) {
        strError = std::strerror(errno);
        fOk = false;
    }
    if (fclose(file) != 0 && fOk) {
        strError = std::strerror(errno);
        fOk = false;
    }
    return fOk;
}

} // namespace

bool WriteCacheFile(const boost::filesystem::path& path, const std::string& strMagicMessage,
                    const std::function<void(CDataStream&)>& writePayload)
{
    CDataStream ss(CACHE_FILE_SER_TYPE, CACHE_FILE_SER_VERSION);
    try {
        ss << strMagicMessage;
        ss.write(reinterpret_cast<const char*>(Params().MessageStart()), NETWORK_MAGIC_SIZE);
        writePayload(ss);
        const uint256 hash = DoubleSha256(ss.begin(), ss.end());
        ss << hash;
    } catch (const std::exception& e) {
        return ReportError("%s : Serialize or I/O error - %s", "Write", e.what());
    }

    const boost::filesystem::path pathTmp = path.string() + ".tmp";
    FILE* file = fopen(pathTmp.string().c_str(), "wb");
    if (file == nullptr) return ReportError("%s : Failed to open file %s", "Write", pathTmp.string());
    std::string strError;
    boost::system::error_code ec;
    if (!WriteAndCommit(file, ss, strError)) {
        boost::filesystem::remove(pathTmp, ec);
        return ReportError("%s : Serialize or I/O error - %s", "Write", strError);
    }
    if (!RenameFileOver(pathTmp, path)) {
        const std::string strReason = std::strerror(errno);
        boost::filesystem::remove(pathTmp, ec);
        return ReportError("%s : Failed to rename %s over %s - %s", "Write", pathTmp.string(), path.string(),
                           strReason);
    }
    return true;
}

CacheReadResult ReadCacheFile(const boost::filesystem::path& path, const std::string& strMagicMessage,
                              const char* pszMagicError, const std::function<void(CDataStream&)>& readPayload,
                              const std::function<void()>& onBadPayload)
{
    FILE* file = fopen(path.string().c_str(), "rb");
    CAutoFile filein(file, CACHE_FILE_SER_TYPE, CACHE_FILE_SER_VERSION);
    if (filein.IsNull()) {
        ReportError("%s : Failed to open file %s", "Read", path.string());
        return ReadFileMissing;
    }

    boost::system::error_code ec;
    const uintmax_t nFileSize = boost::filesystem::file_size(path, ec);
    std::vector<unsigned char> vchData;
    uint256 hashIn;
    try {
        ReadDataAndChecksum(filein, ec ? 0 : nFileSize, vchData, hashIn);
    } catch (const std::exception& e) {
        ReportError("%s : Deserialize or I/O error - %s", "Read", e.what());
        return ReadDataError;
    }
    filein.fclose();

    CDataStream ss(vchData, CACHE_FILE_SER_TYPE, CACHE_FILE_SER_VERSION);
    if (DoubleSha256(ss.begin(), ss.end()) != hashIn) {
        ReportError("%s : Checksum mismatch, data corrupted", "Read");
        return ReadChecksumMismatch;
    }

    try {
        std::string strMagicRead;
        ss >> strMagicRead;
        if (strMagicRead != strMagicMessage) {
            ReportError(pszMagicError, "Read");
            return ReadBadMagicText;
        }
        unsigned char pchNetwork[NETWORK_MAGIC_SIZE];
        ss.read(reinterpret_cast<char*>(pchNetwork), NETWORK_MAGIC_SIZE);
        if (std::memcmp(pchNetwork, Params().MessageStart(), NETWORK_MAGIC_SIZE) != 0) {
            ReportError("%s : Invalid network magic number", "Read");
            return ReadBadNetworkMagic;
        }
        readPayload(ss);
    } catch (const std::exception& e) {
        onBadPayload();
        ReportError("%s : Deserialize or I/O error - %s", "Read", e.what());
        return ReadBadPayload;
    }
    return ReadOk;
}

void LogCacheReadResult(CacheReadResult nResult, const char* pszFile, const char* pszMissing, const char* pszCategory)
{
    if (nResult == ReadOk) return;
    if (nResult == ReadFileMissing) {
        LogForCategory(pszCategory, "%s, will try to recreate\n", pszMissing);
        return;
    }
    LogForCategory(pszCategory, "Error reading %s: ", pszFile);
    if (nResult == ReadBadPayload)
        LogForCategory(pszCategory, "magic is ok but data has invalid format, will try to recreate\n");
    else
        LogForCategory(pszCategory, "file format is unknown or invalid, please fix it manually\n");
}
