// Tests of the data directory rules and the file-system helpers.
#include "util/util.h"

#include "test/util/datadir_setup.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = boost::filesystem;

namespace {

// Sets an environment variable for its scope (unset when pszValue is null).
class ScopedEnv
{
public:
    ScopedEnv(const char* pszName, const char* pszValue) : strName(pszName)
    {
        const char* pszOld = getenv(pszName);
        fHadValue = pszOld != nullptr;
        if (fHadValue) strOld = pszOld;
        if (pszValue)
            setenv(pszName, pszValue, 1);
        else
            unsetenv(pszName);
    }
    ~ScopedEnv()
    {
        if (fHadValue)
            setenv(strName.c_str(), strOld.c_str(), 1);
        else
            unsetenv(strName.c_str());
    }

private:
    std::string strName, strOld;
    bool fHadValue;
};

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path.string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace

TEST(DataDirectoryTest, DefaultFollowsHome)
{
    struct Case {
        const char* pszHome;
        const char* pszExpected;
    } cases[] = {{"/home/user", "/home/user/.KLQCOIN"}, {nullptr, "/.KLQCOIN"}, {"", "/.KLQCOIN"}};
    for (const Case& c : cases) {
        ScopedEnv env("HOME", c.pszHome);
        EXPECT_EQ(GetDefaultDataDirectory(), fs::path(c.pszExpected)) << (c.pszHome ? c.pszHome : "(unset)");
    }
}

TEST(DataDirectoryTest, NetworkSubdirectories)
{
    struct Case {
        CBaseChainParams::Network network;
        const char* pszSubdir;
    } cases[] = {{CBaseChainParams::MAIN, ""},
                 {CBaseChainParams::TESTNET, "testnet4"},
                 {CBaseChainParams::REGTEST, "regtest"}};
    for (const Case& c : cases) {
        TestDataDirectory dataDir(c.network);
        fs::path pathExpected = c.pszSubdir[0] ? dataDir.Root() / c.pszSubdir : dataDir.Root();
        EXPECT_FALSE(c.pszSubdir[0] && fs::exists(pathExpected));
        EXPECT_EQ(GetDataDirectory(false), dataDir.Root());
        EXPECT_EQ(GetDataDirectory(true), pathExpected);
        EXPECT_TRUE(fs::is_directory(pathExpected)) << c.pszSubdir;
    }
}

TEST_F(DataDirTest, MissingOrEmptyDatadirGivesEmptyPath)
{
    fs::path pathMissing = dataDir.Root() / "missing";
    mapOptions["-datadir"] = pathMissing.string();
    ClearDataDirectoryCache();
    EXPECT_TRUE(GetDataDirectory(false).empty());
    EXPECT_TRUE(GetDataDirectory(true).empty());
    EXPECT_FALSE(fs::exists(pathMissing));

    // Not cached: once the directory exists, the next call finds it.
    fs::create_directory(pathMissing);
    EXPECT_EQ(GetDataDirectory(false), pathMissing);

    dataDir.WriteFile("plainfile", "x");
    mapOptions["-datadir"] = (dataDir.Root() / "plainfile").string();
    ClearDataDirectoryCache();
    EXPECT_TRUE(GetDataDirectory(false).empty());

    mapOptions["-datadir"] = "";
    ClearDataDirectoryCache();
    EXPECT_TRUE(GetDataDirectory(false).empty());
}

TEST_F(DataDirTest, RelativeDatadirIsFixedAtFirstUse)
{
    fs::create_directories(dataDir.Root() / "a" / "node");
    fs::path pathCwdOld = fs::current_path();
    fs::current_path(dataDir.Root() / "a");
    mapOptions["-datadir"] = "node";
    ClearDataDirectoryCache();
    fs::path pathFirst = GetDataDirectory(false);
    fs::current_path(dataDir.Root());
    fs::path pathSecond = GetDataDirectory(false);
    fs::current_path(pathCwdOld);
    EXPECT_TRUE(pathFirst.is_absolute());
    EXPECT_TRUE(fs::equivalent(pathFirst, dataDir.Root() / "a" / "node"));
    EXPECT_EQ(pathSecond, pathFirst);
}

TEST_F(DataDirTest, CacheHoldsUntilCleared)
{
    fs::path pathOther = dataDir.Root() / "other";
    fs::create_directory(pathOther);
    EXPECT_EQ(GetDataDirectory(false), dataDir.Root());
    EXPECT_EQ(GetDataDirectory(true), dataDir.Root() / "regtest");
    mapOptions["-datadir"] = pathOther.string();
    EXPECT_EQ(GetDataDirectory(false), dataDir.Root());
    EXPECT_EQ(GetDataDirectory(true), dataDir.Root() / "regtest");
    ClearDataDirectoryCache();
    EXPECT_EQ(GetDataDirectory(false), pathOther);
    EXPECT_EQ(GetDataDirectory(true), pathOther / "regtest");
}

TEST_F(DataDirTest, CreateDirectoryIfMissing)
{
    fs::path path = dataDir.Root() / "new";
    EXPECT_TRUE(CreateDirectoryIfMissing(path));
    EXPECT_FALSE(CreateDirectoryIfMissing(path));
    EXPECT_THROW(CreateDirectoryIfMissing(dataDir.Root() / "no" / "parent"), fs::filesystem_error);
    dataDir.WriteFile("file", "x");
    EXPECT_THROW(CreateDirectoryIfMissing(dataDir.Root() / "file"), fs::filesystem_error);
}

TEST_F(DataDirTest, PidFileAndRename)
{
    fs::path pathPid = dataDir.Root() / "KLQCOINd.pid";
    dataDir.WriteFile("KLQCOINd.pid", "old content that is longer\n");
    WritePidFile(pathPid, 4321);
    EXPECT_EQ(ReadFile(pathPid), "4321\n");

    dataDir.WriteFile("src", "new");
    dataDir.WriteFile("dest", "old");
    EXPECT_TRUE(RenameFileOver(dataDir.Root() / "src", dataDir.Root() / "dest"));
    EXPECT_EQ(ReadFile(dataDir.Root() / "dest"), "new");
    EXPECT_FALSE(fs::exists(dataDir.Root() / "src"));
    EXPECT_FALSE(RenameFileOver(dataDir.Root() / "src", dataDir.Root() / "dest"));
}

TEST_F(DataDirTest, OpenFileHelpers)
{
    fs::path path = dataDir.Root() / "blk00000.dat";
    FILE* file = fopen(path.c_str(), "w+b");
    ASSERT_NE(file, nullptr);
    // Buffered data reaches the file through the commit.
    fputs("0123456789", file);
    CommitFileToDisk(file);
    EXPECT_EQ(ReadFile(path), "0123456789");

    EXPECT_TRUE(TruncateOpenFile(file, 4));
    EXPECT_EQ(ReadFile(path), "0123");

    // The reservation is computed in 64 bits and starts at byte 0.
    PreallocateFileRange(file, 16777216, 1048576);
    struct stat st;
    ASSERT_EQ(fstat(fileno(file), &st), 0);
    EXPECT_EQ(st.st_size, 17825792);
    EXPECT_GE(static_cast<int64_t>(st.st_blocks) * 512, 17825792 - 4096);
    fclose(file);

    FILE* fileRead = fopen(path.c_str(), "rb");
    ASSERT_NE(fileRead, nullptr);
    EXPECT_FALSE(TruncateOpenFile(fileRead, 0));
    fclose(fileRead);
}

TEST(FileLimitTest, RaiseOpenFileLimit)
{
    struct rlimit limitOld;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limitOld), 0);
    ASSERT_GT(limitOld.rlim_cur, 16u);
    // Below the soft limit: unchanged.
    EXPECT_EQ(RaiseOpenFileLimit(8), static_cast<int>(limitOld.rlim_cur));

    // Above the hard limit: raised to the hard limit.
    if (limitOld.rlim_max != RLIM_INFINITY && limitOld.rlim_max < 1u << 30) {
        struct rlimit limitLow = limitOld;
        limitLow.rlim_cur = 16;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limitLow), 0);
        EXPECT_EQ(RaiseOpenFileLimit(static_cast<int>(limitOld.rlim_max) + 1000), static_cast<int>(limitOld.rlim_max));
        struct rlimit limitNow;
        getrlimit(RLIMIT_NOFILE, &limitNow);
        EXPECT_EQ(limitNow.rlim_cur, limitOld.rlim_max);
        // Between the two: exactly what was wanted.
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limitLow), 0);
        EXPECT_EQ(RaiseOpenFileLimit(20), 20);
    }
    setrlimit(RLIMIT_NOFILE, &limitOld);
}

TEST(ProcessLocaleTest, MissingLocaleFallsBackToC)
{
    ScopedEnv env("LC_ALL", "xx_XX.no-such-locale");
    SetupProcessLocale();
    ASSERT_NE(getenv("LC_ALL"), nullptr);
    EXPECT_STREQ(getenv("LC_ALL"), "C");

    ScopedEnv envGood("LC_ALL", "C.UTF-8");
    SetupProcessLocale();
    EXPECT_STREQ(getenv("LC_ALL"), "C.UTF-8");
}
