// A temporary data directory with a selected network, for tests that touch
// the options, the data directory or the debug log. The directory and the
// options are reset when the object ends; the debug log follows the
// directory (it is reopened there on its next write).
#ifndef KLQ_TEST_UTIL_DATADIR_SETUP_H
#define KLQ_TEST_UTIL_DATADIR_SETUP_H

#include "util/chainparamsbase.h"
#include "util/util.h"

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class TestDataDirectory
{
public:
    explicit TestDataDirectory(CBaseChainParams::Network network = CBaseChainParams::REGTEST)
    {
        namespace fs = boost::filesystem;
        pathRoot = fs::temp_directory_path() / fs::unique_path("klq-test-%%%%-%%%%-%%%%-%%%%");
        fs::create_directories(pathRoot);
        mapOptions.clear();
        mapMultiOptions.clear();
        mapOptions["-datadir"] = pathRoot.string();
        SelectBaseParams(network);
        ClearDataDirectoryCache();
        fPrintToConsole = false;
        fReopenDebugLog = true;
    }

    ~TestDataDirectory()
    {
        mapOptions.clear();
        mapMultiOptions.clear();
        ClearDataDirectoryCache();
        boost::system::error_code ec;
        boost::filesystem::remove_all(pathRoot, ec);
    }

    TestDataDirectory(const TestDataDirectory&) = delete;
    TestDataDirectory& operator=(const TestDataDirectory&) = delete;

    // The base data directory ("-datadir").
    const boost::filesystem::path& Root() const { return pathRoot; }

    // Replaces the options with those of a command line (program name first)
    // and keeps "-datadir" pointing here unless the line sets it.
    void SetCommandLine(const std::vector<const char*>& args) const
    {
        std::vector<const char*> argv{"klqcoind"};
        argv.insert(argv.end(), args.begin(), args.end());
        ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        if (!mapOptions.count("-datadir")) mapOptions["-datadir"] = pathRoot.string();
        ClearDataDirectoryCache();
    }

    // Writes a file below the base data directory.
    void WriteFile(const std::string& strName, const std::string& strContent) const
    {
        std::ofstream file((pathRoot / strName).string(), std::ios::binary | std::ios::trunc);
        file << strContent;
    }

    // The whole "debug.log" of the selected network, empty when there is none.
    std::string ReadDebugLog() const
    {
        std::ifstream file((GetDataDirectory(true) / "debug.log").string(), std::ios::binary);
        std::ostringstream ss;
        ss << file.rdbuf();
        return ss.str();
    }

private:
    boost::filesystem::path pathRoot;
};

// The whole content of a file, empty when there is none.
inline std::string FileContent(const boost::filesystem::path& path)
{
    std::ifstream file(path.string(), std::ios::binary);
    std::ostringstream ss;
    ss << file.rdbuf();
    return ss.str();
}

// GoogleTest fixture holding a TestDataDirectory on the regression-test network.
class DataDirTest : public ::testing::Test
{
protected:
    TestDataDirectory dataDir;
};

#endif // KLQ_TEST_UTIL_DATADIR_SETUP_H
