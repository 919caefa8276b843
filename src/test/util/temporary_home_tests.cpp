// Tests of the temporary HOME and TMPDIR every unit-test process runs with
// (test/util/temporary_home.cpp).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

// A forked child that exits runs the exit handlers of its copy of the
// process; the directory, which its parent goes on using, stays.
TEST(TemporaryHomeTest, ForkedChildThatExitsLeavesTheDirectory)
{
    const char* pszHome = getenv("HOME");
    ASSERT_NE(pszHome, nullptr);
    const std::filesystem::path home = pszHome;
    ASSERT_TRUE(std::filesystem::is_directory(home));
    fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) std::exit(0);
    int nStatus = 0;
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0);
    EXPECT_TRUE(std::filesystem::is_directory(home));
}
