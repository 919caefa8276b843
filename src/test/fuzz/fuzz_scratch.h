// Helpers of the fuzz targets: a hard failure check, and a scratch data
// directory that is removed when the process ends.
#ifndef KLQ_TEST_FUZZ_FUZZ_SCRATCH_H
#define KLQ_TEST_FUZZ_FUZZ_SCRATCH_H

#include "consensus/chainparams.h"
#include "util/util.h"

#include <boost/filesystem/operations.hpp>

#include <cstdlib>

inline void Require(bool f)
{
    if (!f) std::abort();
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
