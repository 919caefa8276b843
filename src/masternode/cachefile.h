// The frame shared by the masternode cache files: a magic text, the
// network's message-start bytes, the payload and a double SHA-256 of
// everything before it; and the texts that report a read.
#ifndef KLQ_MASTERNODE_CACHEFILE_H
#define KLQ_MASTERNODE_CACHEFILE_H

#include "util/streams.h"

#include <boost/filesystem/path.hpp>

#include <functional>
#include <string>

// The result of reading a cache file.
enum CacheReadResult {
    ReadOk = 0,
    ReadFileMissing = 1,      // the file could not be opened
    ReadDataError = 2,        // its data or checksum could not be read
    ReadChecksumMismatch = 3, // the checksum does not match
    ReadBadMagicText = 4,     // another magic text
    ReadBadNetworkMagic = 5,  // another network's message start
    ReadBadPayload = 6,       // the magic text or payload does not decode
};

// Whether the shutdown check lets a cache file be rewritten: a file whose
// frame is unknown (another network, another program, a damaged one) is
// never overwritten; a missing file or an undecodable payload is.
inline bool CacheFileMayBeRewritten(CacheReadResult nResult)
{
    return nResult == ReadOk || nResult == ReadFileMissing || nResult == ReadBadPayload;
}

static const int CACHE_FILE_SER_TYPE = SERTYPE_DISK;
static const int CACHE_FILE_SER_VERSION = 3000000;

// Writes the frame around what writePayload puts into its stream: to a
// temporary file beside the target, forced to disk and renamed over it, so
// the old file stays whole when anything fails. False, with an "ERROR: "
// line, on any failure.
bool WriteCacheFile(const boost::filesystem::path& path, const std::string& strMagicMessage,
                    const std::function<void(CDataStream&)>& writePayload);

// Reads and checks the frame, then hands the payload to readPayload. When
// readPayload (or the magic text) throws, onBadPayload runs and the result
// is ReadBadPayload. Every failure is reported with an "ERROR: " line; the
// magic error is pszMagicError with the operation's name.
CacheReadResult ReadCacheFile(const boost::filesystem::path& path, const std::string& strMagicMessage,
                              const char* pszMagicError, const std::function<void(CDataStream&)>& readPayload,
                              const std::function<void()>& onBadPayload);

// Logs what a read found, as start-up (always: pszCategory null) and the
// shutdown check (in a category) do; nothing for ReadOk. pszMissing is the
// text for a missing file.
void LogCacheReadResult(CacheReadResult nResult, const char* pszFile, const char* pszMissing,
                        const char* pszCategory = nullptr);

#endif // KLQ_MASTERNODE_CACHEFILE_H
