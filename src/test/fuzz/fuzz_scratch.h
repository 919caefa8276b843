// Helpers of the fuzz targets: a hard failure check, text trimmed as the
// parsers trim it, and a scratch data directory that is removed when the
// process ends.
#ifndef KLQ_TEST_FUZZ_FUZZ_SCRATCH_H
#define KLQ_TEST_FUZZ_FUZZ_SCRATCH_H

#include "consensus/chainparams.h"
#include "util/util.h"
#include "util/utilstrencodings.h"

#include <boost/filesystem/operations.hpp>

#include <cstdlib>
#include <string>

inline void Require(bool f)
{
    if (!f) std::abort();
}

// The text without the white space around it.
inline std::string Trimmed(const std::string& str)
{
    size_t b = 0, e = str.size();
    while (b < e && IsSpaceClassic(str[b]))
        b++;
    while (e > b && IsSpaceClassic(str[e - 1]))
        e--;
    return str.substr(b, e - b);
}

struct CScratchDirectory {
    boost::filesystem::path path;
    ~CScratchDirectory()
    {
        boost::system::error_code ec;
        boost::filesystem::remove_all(path, ec);
    }
};

// Points the data directory at a fresh scratch directory on the network,
// whose debug log goes nowhere (every failed read logs a line; the log must
// not grow run after run). The directory goes when the process ends.
inline void UseScratchDataDirectory(CBaseChainParams::Network network)
{
    static CScratchDirectory scratch;
    scratch.path = boost::filesystem::temp_directory_path() /
                   boost::filesystem::unique_path("klq-fuzz-%%%%-%%%%-%%%%");
    boost::filesystem::create_directories(scratch.path);
    mapOptions["-datadir"] = scratch.path.string();
    SelectNetwork(network);
    ClearDataDirectoryCache();
    boost::filesystem::create_directories(GetDataDirectory());
    boost::filesystem::create_symlink("/dev/null", GetDataDirectory() / "debug.log");
}

#endif // KLQ_TEST_FUZZ_FUZZ_SCRATCH_H
