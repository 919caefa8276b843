// A data directory of its own on the unit-test network for a benchmark,
// removed at the end.
#ifndef KLQ_BENCH_BENCH_DATADIR_H
#define KLQ_BENCH_BENCH_DATADIR_H

#include "consensus/chainparams.h"
#include "util/util.h"

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

// Points the "-datadir" option at a fresh temporary directory for the object's lifetime, so it has
// to be created before the code that uses the data directory and destroyed after it.
class BenchDataDirectory
{
public:
    BenchDataDirectory()
    {
        namespace fs = boost::filesystem;
        path = fs::temp_directory_path() / fs::unique_path("klq-bench-%%%%-%%%%-%%%%");
        fs::create_directories(path);
        mapOptions["-datadir"] = path.string();
        SelectNetwork(CBaseChainParams::UNITTEST);
        ClearDataDirectoryCache();
    }
    ~BenchDataDirectory()
    {
        // The option and the cached path are dropped before the directory they name is removed.
        mapOptions.erase("-datadir");
        ClearDataDirectoryCache();
        // With ec, a failed removal is not thrown out of the destructor.
        boost::system::error_code ec;
        boost::filesystem::remove_all(path, ec);
    }
    BenchDataDirectory(const BenchDataDirectory&) = delete;
    BenchDataDirectory& operator=(const BenchDataDirectory&) = delete;

private:
    boost::filesystem::path path;
};

#endif // KLQ_BENCH_BENCH_DATADIR_H
