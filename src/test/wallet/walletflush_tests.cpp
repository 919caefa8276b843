// The flush thread's turn (the two-second debounce, the pause while any
// handle is open or the environment is busy), the thread's start rules, and
// the backup copy of the wallet file.
#include "test/util/log_capture.h"
#include "test/util/walletdb_setup.h"
#include "util/util.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <boost/filesystem/operations.hpp>
#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = boost::filesystem;

namespace {

class WalletFlushTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        LogCaptureTest::SetUp();
        ResetWalletDbEnv();
        ASSERT_TRUE(walletDbEnv.Open(GetDataDirectory(true)));
        // The unnamed object creates the file and is destroyed at the end of the statement, so
        // each test starts with the file in place and no handle open on it.
        CWalletDB("wallet.dat", "cr+");
    }
    void TearDown() override
    {
        ResetWalletDbEnv();
        LogCaptureTest::TearDown();
    }

    // Writes the same record each time; the write itself counts as a change, even though the
    // contents stay the same. The handle closes on return, which matters because an open one would
    // hold the flush back.
    static void Change(const std::string& strName = "wallet.dat")
    {
        CWalletDB db(strName, "cr+");
        db.WriteName("addr", "label");
    }
    // The file counts as attached while it has an entry in mapFileUseCount, whatever the number in
    // it. After Change the handle is closed but the entry remains until a flush or a copy removes
    // it.
    static bool Attached(const std::string& strName = "wallet.dat")
    {
        return walletDbEnv.mapFileUseCount.count(strName) != 0;
    }
    static std::string ReadFileBytes(const fs::path& path)
    {
        std::ifstream file(path.string(), std::ios::binary);
        std::ostringstream ss;
        ss << file.rdbuf();
        return ss.str();
    }
    // Returns 0 when the file cannot be examined, so a missing file fails a comparison with 0600
    // and is not mistaken for a match.
    static unsigned int Mode(const fs::path& path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
    }
};

} // namespace

TEST_F(WalletFlushTest, FlushWaitsForTwoQuietSeconds)
{
    CWalletFlushState state("wallet.dat", 100);
    EXPECT_FALSE(state.Tick(110));
    // A change every second keeps the file attached.
    for (int64_t nNow = 111; nNow <= 115; nNow++) {
        Change();
        EXPECT_FALSE(state.Tick(nNow));
    }
    // The last change was seen at 115. At 116 only one second has been quiet, so the file stays
    // attached; at 117 the two seconds are complete and it is flushed.
    EXPECT_FALSE(state.Tick(116));
    EXPECT_TRUE(Attached());
    RunWithAllCategories([&] { EXPECT_TRUE(state.Tick(117)); });
    EXPECT_FALSE(Attached());
    EXPECT_NE(Logged().find("Flushing wallet.dat\nFlushed wallet.dat "), std::string::npos);
    // Nothing changed since: a reader's attachment stays.
    {
        CWalletDB db("wallet.dat", "r");
    }
    EXPECT_FALSE(state.Tick(130));
    EXPECT_TRUE(Attached());
}

TEST_F(WalletFlushTest, FlushPausesWhileAnyHandleIsOpenOrTheEnvironmentIsBusy)
{
    CWalletFlushState state("wallet.dat", 100);
    Change();
    // This turn notices the change and starts the wait at 101, so by 105 the two quiet seconds are
    // long over and only the open handle can hold the flush back, although it belongs to another
    // file.
    EXPECT_FALSE(state.Tick(101));
    {
        CWalletDB db("other.dat", "cr+");
        EXPECT_FALSE(state.Tick(105));
        EXPECT_TRUE(Attached());
    }

    // Another thread holding the environment's lock postpones the turn.
    std::mutex mutex;
    std::condition_variable cv;
    bool fHeld = false, fRelease = false;
    std::thread holder([&] {
        LOCK(walletDbEnv.cs_dbEnv);
        std::unique_lock<std::mutex> lock(mutex);
        fHeld = true;
        cv.notify_all();
        cv.wait(lock, [&] { return fRelease; });
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Waits until the other thread really has the environment's lock; without this the turn
        // below could run first and flush.
        cv.wait(lock, [&] { return fHeld; });
    }
    // The turn has to give up at once and not wait for the lock. The holder lets go only after
    // fRelease is set further down, so a blocking turn would hang the test.
    EXPECT_FALSE(state.Tick(106));
    {
        std::lock_guard<std::mutex> lock(mutex);
        fRelease = true;
    }
    cv.notify_all();
    holder.join();
    EXPECT_TRUE(Attached());

    // The postponed turns did not restart the wait: the first free turn after them flushes the
    // change seen at 101.
    EXPECT_TRUE(state.Tick(107));
    EXPECT_FALSE(Attached());
}

TEST_F(WalletFlushTest, DetachedFileIsFlushedOnceItIsAttachedAgain)
{
    CWalletFlushState state("wallet.dat", 100);
    Change();
    EXPECT_FALSE(state.Tick(101));
    // Flushing the environment directly detaches the file behind the state's back. The turn at 110
    // then has nothing to flush, but the change stays pending, so the turn at 111 flushes as soon
    // as a reader has attached the file again, without another two seconds of waiting.
    walletDbEnv.Flush(false);
    EXPECT_FALSE(state.Tick(110));
    {
        CWalletDB db("wallet.dat", "r");
    }
    EXPECT_TRUE(state.Tick(111));
}

TEST_F(WalletFlushTest, ThreadStartsOnceAndHonoursTheOption)
{
    for (const char* pszOption : {"0", "1"}) {
        // The first run ends at once for the option, every later one because
        // a flush thread has started.
        mapOptions["-flushwallet"] = pszOption;
        boost::thread thread(WalletFlushThread, std::string("wallet.dat"));
        // The join has a time limit, so a thread that wrongly keeps running fails the check
        // instead of hanging the test. It is then interrupted and joined, so that it does not run
        // on into the next round or the teardown.
        const bool fJoined = thread.try_join_for(boost::chrono::seconds(10));
        EXPECT_TRUE(fJoined) << pszOption;
        if (!fJoined) {
            thread.interrupt();
            thread.join();
        }
    }
}

TEST_F(WalletFlushTest, BackupCopiesTheDetachedFileReadableByItsOwnerOnly)
{
    CWallet wallet("wallet.dat");
    Change();
    const fs::path pathRoot = dataDir.Root();
    fs::create_directories(pathRoot / "backups");
    std::ofstream(pathRoot / "old.dat") << "an older and longer file of someone else's";
    // The existing destination starts out readable by others, so the 0600 checked below has to
    // come from the copy.
    fs::permissions(pathRoot / "old.dat", fs::perms(0644));

    struct Case {
        const char* pszName;
        fs::path pathDest;
        fs::path pathWritten;
    };
    // A directory as destination receives the wallet under its own file name; any other path is
    // used as given, whether or not a file is there already.
    const std::vector<Case> vCases = {
        {"directory", pathRoot / "backups", pathRoot / "backups" / "wallet.dat"},
        {"existing file", pathRoot / "old.dat", pathRoot / "old.dat"},
        {"new file", pathRoot / "new.dat", pathRoot / "new.dat"},
    };
    for (const Case& test : vCases) {
        SCOPED_TRACE(test.pszName);
        // A new write attaches the file again in each round, so finding it detached after the copy
        // is the work of that copy and not left over from the round before.
        Change();
        Mark();
        ASSERT_TRUE(CopyWalletFile(wallet, test.pathDest.string()));
        EXPECT_FALSE(Attached());
        EXPECT_EQ(ReadFileBytes(test.pathWritten), ReadFileBytes(GetDataDirectory(true) / "wallet.dat"));
        EXPECT_EQ(Mode(test.pathWritten), 0600u);
        EXPECT_EQ(Logged(), "copied wallet.dat to " + test.pathWritten.string() + "\n");
    }

    Mark();
    const fs::path pathMissing = pathRoot / "missing" / "w.dat";
    EXPECT_FALSE(CopyWalletFile(wallet, pathMissing.string()));
    // Only the beginning of the message is compared, because the reason after the dash is left
    // open.
    EXPECT_EQ(Logged().rfind("error copying wallet.dat to " + pathMissing.string() + " - ", 0), 0u) << Logged();
    EXPECT_FALSE(fs::exists(pathMissing));

    // A write that fails midway is a failure, and leaves no partial copy.
    Mark();
    struct rlimit limitOld;
    getrlimit(RLIMIT_FSIZE, &limitOld);
    const struct rlimit limitSmall = {4096, limitOld.rlim_max};
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limitSmall);
    const bool fCopied = CopyWalletFile(wallet, (pathRoot / "big.dat").string());
    // The old limit is restored before the result is checked, since it would also apply to
    // anything else the process writes.
    setrlimit(RLIMIT_FSIZE, &limitOld);
    EXPECT_FALSE(fCopied);
    EXPECT_NE(Logged().find("error copying wallet.dat to " + (pathRoot / "big.dat").string() + " - "), std::string::npos);
    EXPECT_FALSE(fs::exists(pathRoot / "big.dat"));

    // A wallet made without a file name has nothing to copy: the call fails and must not create
    // the destination.
    CWallet walletNoFile;
    EXPECT_FALSE(CopyWalletFile(walletNoFile, (pathRoot / "none.dat").string()));
    EXPECT_FALSE(fs::exists(pathRoot / "none.dat"));
}

TEST_F(WalletFlushTest, BackupWaitsUntilTheFileIsIdle)
{
    CWallet wallet("wallet.dat");
    // The handle is held through a pointer so that the other thread can close it while this one is
    // inside the copy.
    auto pdb = std::make_unique<CWalletDB>("wallet.dat");
    pdb->WriteName("addr", "label");
    const auto tStart = std::chrono::steady_clock::now();
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pdb.reset();
    });
    // The handle is still open when the other thread starts its 300 ms sleep. The copy is expected
    // to wait for it to close and then succeed, not to fail because the file is in use.
    EXPECT_TRUE(CopyWalletFile(wallet, (dataDir.Root() / "copy.dat").string()));
    closer.join();
    EXPECT_GE(std::chrono::steady_clock::now() - tStart, std::chrono::milliseconds(300));
    EXPECT_EQ(ReadFileBytes(dataDir.Root() / "copy.dat"), ReadFileBytes(GetDataDirectory(true) / "wallet.dat"));
}
