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

    // Kills are spread over the time an uninterrupted run from an empty node
    // takes on this machine, so that they land all along it however fast the
    // machine is.
    const fs::path pathNode = root / "node";
    fs::create_directories(pathNode);
    const auto timeStart = std::chrono::steady_clock::now();
    const int nTimedStatus = WaitFor(Spawn({"connect", pathNode.string(), strBlockSet}));
    const long nRunMicros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - timeStart).count();
    ASSERT_TRUE(WIFEXITED(nTimedStatus) && WEXITSTATUS(nTimedStatus) == 0);
    std::random_device rd;
    const unsigned int nSeed = rd();
    SCOPED_TRACE(::testing::Message() << "seed " << nSeed << ", run " << nRunMicros << " us");
    std::mt19937 rng(nSeed);
    std::uniform_int_distribution<long> delay(0, nRunMicros);

    // A child that finished before its kill leaves nothing to check that the
    // end of the test does not, and nothing to interrupt: the next child
    // starts over with an empty node, as does every fourth. The runs go on
    // until enough kills landed, since the machine's speed varies.
    const int nKillsWanted = 20;
    int nKilled = 0;
    bool fFinished = true;
    for (int i = 0; i < 10 * nKillsWanted && nKilled < nKillsWanted; i++) {
        SCOPED_TRACE(::testing::Message() << "run " << i);
        if (fFinished || i % 4 == 0) {
            fs::remove_all(pathNode);
            fs::create_directories(pathNode);
        }
        const pid_t pid = Spawn({"connect", pathNode.string(), strBlockSet});
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
        kill(pid, SIGKILL);
        const int nStatus = WaitFor(pid);
        fFinished = !WIFSIGNALED(nStatus);
        if (fFinished) {
            ASSERT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0);
            continue;
        }
        nKilled++;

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
