// Helpers of the fuzz targets: a hard failure check, and a scratch data
// directory that is removed when the process ends.
#ifndef KLQ_TEST_FUZZ_FUZZ_SCRATCH_H
#define KLQ_TEST_FUZZ_FUZZ_SCRATCH_H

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

#endif // KLQ_TEST_FUZZ_FUZZ_SCRATCH_H
