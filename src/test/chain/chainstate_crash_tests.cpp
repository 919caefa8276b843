// Crash safety: a child process connecting a prepared set of blocks is
// killed (SIGKILL) at random moments and started again on the same data
// directory. After every kill, start-up on a copy must recover a consistent
// chain state which, once it is given the blocks its files hold, equals the
// state rebuilt from the block files alone; and the node that goes on after
// the kills ends in the same state as one that was never killed.
#include "test/util/datadir_setup.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include "util/strformat.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = boost::filesystem;

namespace {

const char* const pszTool = KLQ_CRASH_TOOL;

pid_t Spawn(const std::vector<std::string>& vArgs)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(pszTool));
    for (const std::string& str : vArgs)
        argv.push_back(const_cast<char*>(str.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, pszTool, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

int WaitFor(pid_t pid)
{
    int nStatus = 0;
    if (waitpid(pid, &nStatus, 0) != pid) return -1;
    return nStatus;
}

// Runs the tool to completion and returns what it printed; empty when it
// failed.
std::string RunTool(const std::string& strArgs)
{
    FILE* pipe = popen((std::string(pszTool) + " " + strArgs + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return "";
    std::string strOut;
    char buf[256];
    while (fgets(buf, sizeof(buf), pipe) != nullptr)
        strOut += buf;
    return pclose(pipe) == 0 ? strOut : "failed: " + strOut;
}

void CopyTree(const fs::path& from, const fs::path& to)
{
    fs::create_directories(to);
    for (fs::recursive_directory_iterator it(from), end; it != end; ++it) {
        const fs::path target = to / fs::relative(it->path(), from);
        if (fs::is_directory(it->path()))
            fs::create_directories(target);
        else
            fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing);
    }
}

TEST(ChainStateCrashTest, KilledWhileConnectingRecoversTheStateOfTheBlockFiles)
{
    TestDataDirectory scratch;
    const fs::path root = scratch.Root();
    const std::string strBlockSet = (root / "blockset.dat").string();
    const std::string strReference = RunTool("prepare " + (root / "prepare").string() + " " + strBlockSet);
    ASSERT_EQ(strReference.compare(0, 4, "tip="), 0) << strReference;

    const fs::path pathNode = root / "node";
    std::random_device rd;
    const unsigned int nSeed = rd();
    SCOPED_TRACE(::testing::Message() << "seed " << nSeed);
    std::mt19937 rng(nSeed);
    std::uniform_int_distribution<int> delay(1, 250);

    int nKilled = 0;
    for (int i = 0; i < 20; i++) {
        SCOPED_TRACE(::testing::Message() << "kill " << i);
        // A whole run takes a few hundred milliseconds: every fourth kill
        // starts over with an empty node, so that kills land all along it.
        if (i % 4 == 0) {
            fs::remove_all(pathNode);
            fs::create_directories(pathNode);
        }
        const pid_t pid = Spawn({"connect", pathNode.string(), strBlockSet});
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(rng)));
        kill(pid, SIGKILL);
        const int nStatus = WaitFor(pid);
        if (WIFSIGNALED(nStatus)) nKilled++;
        else ASSERT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0);

        // Start-up on a copy, given the blocks of the files afterwards; and a
        // re-index of a copy of the block files.
        const fs::path pathState = root / ("state" + std::to_string(i));
        const fs::path pathRebuilt = root / ("rebuilt" + std::to_string(i));
        const fs::path pathImport = root / ("import" + std::to_string(i) + ".dat");
        CopyTree(pathNode, pathState);
        fs::create_directories(pathRebuilt / "regtest" / "blocks");
        std::ofstream import(pathImport.string(), std::ios::binary);
        for (int nFile = 0;; nFile++) {
            const std::string strName = FormatString("blk%05u.dat", nFile);
            const fs::path pathFile = pathNode / "regtest" / "blocks" / strName;
            if (!fs::exists(pathFile)) break;
            fs::copy_file(pathFile, pathRebuilt / "regtest" / "blocks" / strName);
            import << std::ifstream(pathFile.string(), std::ios::binary).rdbuf();
        }
        import.close();
        const std::string strState = RunTool("recover " + pathState.string() + " " + pathImport.string());
        const std::string strRebuilt = RunTool("reindex " + pathRebuilt.string());
        ASSERT_EQ(strState.compare(0, 4, "tip="), 0) << strState;
        EXPECT_EQ(strState, strRebuilt);
        fs::remove_all(pathState);
        fs::remove_all(pathRebuilt);
        fs::remove(pathImport);
    }
    EXPECT_GT(nKilled, 0) << "no kill landed while the child ran";

    // Left to finish, the node ends where an uninterrupted one did, on the
    // tip of the fork.
    ASSERT_EQ(RunTool("connect " + pathNode.string() + " " + strBlockSet), "");
    EXPECT_EQ(RunTool("recover " + pathNode.string()), strReference);
    EXPECT_NE(strReference.find("height=39 "), std::string::npos) << strReference;
}

} // namespace
