// The frame of the masternode cache files around a payload, for fuzz targets
// that reach a cache reader's payload decoder past the checksum.
#ifndef KLQ_TEST_FUZZ_FUZZ_CACHEFILE_H
#define KLQ_TEST_FUZZ_FUZZ_CACHEFILE_H

#include "consensus/chainparams.h"
#include "masternode/cachefile.h"
#include "util/hash.h"

#include <string>
#include <vector>

inline std::vector<unsigned char> FramedCacheFile(const std::string& strMagic,
                                                  const std::vector<unsigned char>& vchPayload)
{
    CDataStream ss(CACHE_FILE_SER_TYPE, CACHE_FILE_SER_VERSION);
    ss << strMagic;
    ss.write(reinterpret_cast<const char*>(Params().MessageStart()), 4);
    ss.write(reinterpret_cast<const char*>(vchPayload.data()), vchPayload.size());
    const uint256 hash = DoubleSha256(ss.begin(), ss.end());
    ss << hash;
    return std::vector<unsigned char>(ss.begin(), ss.end());
}

#endif // KLQ_TEST_FUZZ_FUZZ_CACHEFILE_H
