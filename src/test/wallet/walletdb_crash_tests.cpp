// Crash safety of the wallet file: a child process writing records is killed
// (SIGKILL) at random moments and started again on the same data directory.
// After every kill the reopened environment holds every record whose write
// had returned true, and the detached file verifies.
#include "test/util/walletdb_crash_records.h"
#include "test/util/walletdb_setup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

const char* const pszTool = KLQ_WALLETDB_CRASH_TOOL;

// Starts the writer with its standard output on a pipe.
pid_t SpawnWriter(const std::string& strDataDir, int nFirst, FILE*& pipeOut)
{
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string strFirst = std::to_string(nFirst);
    char* argv[] = {const_cast<char*>(pszTool), const_cast<char*>(strDataDir.c_str()),
                    const_cast<char*>(strFirst.c_str()), nullptr};
    pid_t pid = 0;
    const int ret = posix_spawn(&pid, pszTool, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (ret != 0) {
        close(fds[0]);
        return -1;
    }
    pipeOut = fdopen(fds[0], "r");
    return pid;
}

} // namespace

TEST(WalletDbCrashTest, KilledWritersLoseNoRecordTheyReported)
{
    TestDataDirectory dataDir;
    ResetWalletDbEnv();
    const std::string strDataDir = dataDir.Root().string();
    std::mt19937 rng(std::random_device{}());
    std::set<int> setReported;
    int nNext = 0;
    for (int nRound = 0; nRound < 20; nRound++) {
        SCOPED_TRACE("round " + std::to_string(nRound));
        FILE* pipeOut = nullptr;
        const pid_t pid = SpawnWriter(strDataDir, nNext, pipeOut);
        ASSERT_GT(pid, 0);
        // Kill after a random number of reported writes and a random moment
        // more, which lands inside a later write, commit or detach.
        const int nLines = std::uniform_int_distribution<int>(1, 120)(rng);
        char buf[64];
        int nRead = 0;
        while (nRead < nLines && fgets(buf, sizeof(buf), pipeOut) != nullptr) {
            int i = -1;
            if (sscanf(buf, "ok %d", &i) == 1) setReported.insert(i);
            nRead++;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(rng)));
        kill(pid, SIGKILL);
        // What the writer printed before it died was reported too.
        while (fgets(buf, sizeof(buf), pipeOut) != nullptr) {
            int i = -1;
            if (sscanf(buf, "ok %d", &i) == 1) setReported.insert(i);
        }
        fclose(pipeOut);
        int nStatus = 0;
        ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(nStatus)) << "the writer ended by itself: " << nStatus;
        ASSERT_EQ(nRead, nLines) << "the writer stopped reporting";

        // Recovery happens here; the file is then detached and verified, and
        // the environment is closed without removing its logs.
        ASSERT_TRUE(walletDbEnv.Open(GetDataDirectory(true)));
        {
            CWalletDB db("wallet.dat", "r");
            int nMissing = 0;
            for (const int i : setReported)
                if (!HasCrashRecord(db, i)) nMissing++;
            EXPECT_EQ(nMissing, 0) << "of " << setReported.size();
        }
        walletDbEnv.Flush(false);
        EXPECT_EQ(walletDbEnv.Verify("wallet.dat", nullptr), CDBEnv::DBVERIFY_OK);
        walletDbEnv.EnvShutdown();
        walletDbEnv.mapFileUseCount.clear();
        walletDbEnv.mapOpenDb.clear();
        if (HasFailure()) break;
        nNext = *setReported.rbegin() + 1;
    }
    EXPECT_GT(setReported.size(), 20u);
    ResetWalletDbEnv();
}
