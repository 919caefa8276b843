// Tests of the start-up settings, the option help, the block-notify command,
// the wallet backups, the coins error catcher and the teardown.
#include "node/init.h"

#include "consensus/chainparams.h"
#include "masternode/activemasternode.h"
#include "node/noui.h"
#include "script/base58.h"
#include "util/shutdown.h"
#include "util/uiinterface.h"
#include "util/uint256.h"
#include "util/util.h"
#include "util/utiltime.h"
#include "wallet/walletdb.h"

#include "test/util/log_capture.h"
#include "test/util/script_keys.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>

namespace fs = boost::filesystem;

namespace {

struct CacheCase {
    int64_t nDbCache;
    bool fTxIndex;
    size_t nBlockIndex, nCoinsDB;
    unsigned int nEntries;
};

TEST(InitSettings, DatabaseCacheSplit)
{
    const CacheCase cases[] = {
        {1, true, 524288, 1835008, 6116},
        {100, true, 13107200, 45875200, 152917},
        {100, false, 2097152, 51380224, 171267},
        {-1, true, 536870912, 1879048192, 6263493},
        {5000, true, 536870912, 1879048192, 6263493},
    };
    for (const CacheCase& c : cases) {
        CDatabaseCacheSizes sizes = ComputeDatabaseCacheSizes(c.nDbCache, c.fTxIndex);
        EXPECT_EQ(sizes.nBlockIndex, c.nBlockIndex) << c.nDbCache;
        EXPECT_EQ(sizes.nCoinsDB, c.nCoinsDB) << c.nDbCache;
        EXPECT_EQ(sizes.nCoinsEntries, c.nEntries) << c.nDbCache;
    }
}

TEST(InitSettings, ScriptCheckThreadsAndConnectionLimit)
{
    const std::pair<int64_t, int> cases[] = {{0, 8}, {-2, 6}, {1, 0}, {2, 2}, {100, 16}, {-100, 0}, {-7, 0}};
    for (const auto& c : cases) EXPECT_EQ(ComputeScriptCheckThreads(c.first, 8), c.second) << c.first;

    EXPECT_EQ(ComputeConnectionLimit(2000, 2), 872);
    EXPECT_EQ(ComputeConnectionLimit(2000, 0), 873);
    EXPECT_EQ(ComputeConnectionLimit(125, 1), 125);
    EXPECT_EQ(ComputeConnectionLimit(-5, 0), 0);
}

class ParameterInteractionTest : public LogCaptureTest
{
};

TEST_F(ParameterInteractionTest, SoftSetRules)
{
    // -noproxy counts as -proxy present; an explicit -listen=1 stays.
    dataDir.SetCommandLine({"-noproxy", "-listen=1"});
    ApplyParameterInteraction();
    EXPECT_EQ(mapOptions["-listen"], "1");
    EXPECT_EQ(mapOptions["-upnp"], "0");
    EXPECT_EQ(mapOptions["-discover"], "0");
    EXPECT_FALSE(mapOptions.count("-listenonion"));
    std::string strLog = Logged();
    EXPECT_NE(strLog.find("AppInit2: parameter interaction: -proxy set -> setting -upnp=0\n"), std::string::npos);
    EXPECT_EQ(strLog.find("-proxy set -> setting -listen=0"), std::string::npos);

    // -noconnect is present with a value; its -listen=0 triggers the
    // -listen=0 rule.
    dataDir.SetCommandLine({"-noconnect"});
    ApplyParameterInteraction();
    EXPECT_EQ(mapOptions["-dnsseed"], "0");
    EXPECT_EQ(mapOptions["-listen"], "0");
    EXPECT_EQ(mapOptions["-listenonion"], "0");
    EXPECT_EQ(mapOptions["-discover"], "0");

    dataDir.SetCommandLine({"-enablevelortx=0", "-zapwallettxes=2"});
    Mark();
    ApplyParameterInteraction();
    EXPECT_EQ(mapOptions["-velortxdepth"], "0");
    EXPECT_EQ(mapOptions["-rescan"], "1");
    EXPECT_NE(Logged().find("-enablevelortx=false -> setting -nVelorTXDepth=0"), std::string::npos);

    dataDir.SetCommandLine({"-enablevelortx=0", "-velortxdepth=3", "-bind=127.0.0.1"});
    ApplyParameterInteraction();
    EXPECT_EQ(mapOptions["-velortxdepth"], "3");
    EXPECT_EQ(mapOptions["-listen"], "1");
}

TEST(InitHelp, EntryCountsAndModes)
{
    SelectNetwork(CBaseChainParams::REGTEST);
    auto CountEntries = [](const std::string& s) {
        size_t n = 0;
        for (size_t pos = 0; (pos = s.find("\n  -", pos)) != std::string::npos; ++pos) n++;
        return n + (s.compare(0, 3, "  -") == 0 ? 1 : 0);
    };
    mapOptions.clear();
    std::string strDaemon = BuildOptionsHelp(HMM_KLQCOIND);
    std::string strGui = BuildOptionsHelp(HMM_KLQCOIN_QT);
    EXPECT_EQ(CountEntries(strDaemon), 111u);
    EXPECT_EQ(CountEntries(strGui), 111u);
    EXPECT_NE(strDaemon.find("\n  -daemon\n"), std::string::npos);
    EXPECT_EQ(strDaemon.find("-windowtitle"), std::string::npos);
    EXPECT_NE(strGui.find("  -walletnotify=<cmd>\n"), std::string::npos);
    EXPECT_LT(strGui.find("-walletnotify=<cmd>"), strGui.find("-windowtitle=<name>"));
    EXPECT_NE(strGui.find("mnbudget), qt.\n"), std::string::npos);
    EXPECT_NE(strDaemon.find("mnbudget).\n"), std::string::npos);
    EXPECT_EQ(strDaemon.compare(0, 10, "Options:\n\n"), 0);

    mapOptions["-help-debug"] = "1";
    EXPECT_EQ(CountEntries(BuildOptionsHelp(HMM_KLQCOIND)), 134u);
    mapOptions.clear();

    // Continuation lines are indented by seven blanks; no line is wider than 79.
    std::istringstream lines(strDaemon);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 79u) << line;
        if (!line.empty() && line[0] == ' ' && line.compare(0, 3, "  -") != 0) EXPECT_EQ(line.compare(0, 7, "       "), 0);
    }
}

// The help states the default that applies: a node keeps the transaction
// index unless told otherwise.
TEST(InitHelp, TxIndexDefaultIsOn)
{
    SelectNetwork(CBaseChainParams::REGTEST);
    mapOptions.clear();
    const std::string strHelp = BuildOptionsHelp(HMM_KLQCOIND);
    const size_t nEntry = strHelp.find("\n  -txindex\n");
    ASSERT_NE(nEntry, std::string::npos);
    std::string strEntry = strHelp.substr(nEntry + 1, strHelp.find("\n\n", nEntry + 1) - nEntry - 1);
    for (size_t pos; (pos = strEntry.find("\n       ")) != std::string::npos;)
        strEntry.replace(pos, 8, " ");
    EXPECT_EQ(strEntry,
              "  -txindex Maintain a full transaction index, used by the getrawtransaction rpc call (default: 1)");
}

// A failed salvage's refusal names its cause; only where nothing could be
// read does it advise moving the damaged file away for a new wallet, and
// where the file kept its name for any other cause it says that the file
// is untouched. After a salvage that left a backup it names the backup.
TEST(InitSalvageText, NamesTheCauseAndAdvisesNoLossOfTheWallet)
{
    const std::string strDir = "/data", strMoveAway = "Move it away to start with a new wallet.";
    struct Case {
        std::string strBackup;
        CSalvageFailure failure;
        std::vector<std::string> vSaid;
    };
    const std::vector<Case> vCases = {
        {"", {CSalvageFailure::NOTHING_READ, "/data/wallet.dat"}, {"no record could be read", strMoveAway}},
        {"",
         {CSalvageFailure::WRITE_FAILED, "/data/wallet.dat.salvaging", "No space left on device"},
         {"/data/wallet.dat.salvaging could not be written (No space left on device)", "untouched",
          "free space in /data, or make it writable, and start again"}},
        {"",
         {CSalvageFailure::READ_FAILED, "/data/wallet.dat", "Permission denied"},
         {"/data/wallet.dat could not be read (Permission denied)", "untouched", "make it readable"}},
        {"",
         {CSalvageFailure::DUMP_FAILED, "/data/wallet.dat", "Cannot allocate memory"},
         {"could not run (Cannot allocate memory)", "untouched"}},
        {"wallet.7.bak", {CSalvageFailure::RECORDS_LOST, "/data/wallet.dat"}, {"kept as wallet.7.bak in /data"}},
        {"wallet.7.bak",
         {CSalvageFailure::RECORDS_NOT_WRITTEN, "/data/wallet.dat", "No space left on device"},
         {"kept as wallet.7.bak in /data", "could be written into it (No space left on device)"}},
    };
    for (const Case& test : vCases) {
        CSalvageReport report;
        report.strBackup = test.strBackup;
        report.failure = test.failure;
        const std::string strText = SalvageFailedText(report, "wallet.dat", strDir);
        SCOPED_TRACE(strText);
        EXPECT_EQ(strText.find("wallet.dat corrupt, salvage failed: "), 0u);
        for (const std::string& strSaid : test.vSaid) EXPECT_NE(strText.find(strSaid), std::string::npos) << strSaid;
        if (test.failure.cause != CSalvageFailure::NOTHING_READ) {
            EXPECT_EQ(strText.find("new wallet"), std::string::npos);
        }
    }
}

class WalletBackupTest : public LogCaptureTest
{
};

TEST_F(WalletBackupTest, KeepsTheNewestAndOnlyCountsItsStem)
{
    fs::path pathData = dataDir.Root();
    fs::path pathBackups = pathData / "backups";
    fs::create_directories(pathBackups);
    std::time_t tOld = std::time(nullptr) - 100000;
    for (int i = 0; i < 12; i++) {
        fs::path p = pathBackups / FormatString("wallet.dat.2000-01-01-00-%02d", i);
        std::ofstream(p.string()) << i;
        fs::last_write_time(p, tOld + i * 60);
    }
    // "wallet.dat.bak" counts as a backup; a file named "wallet.dat" there
    // has the stem "wallet" and is never removed.
    std::ofstream((pathBackups / "wallet.dat.bak").string()) << "b";
    fs::last_write_time(pathBackups / "wallet.dat.bak", tOld - 60);
    std::ofstream((pathBackups / "wallet.dat").string()) << "w";
    fs::last_write_time(pathBackups / "wallet.dat", tOld - 120);
    std::ofstream((pathData / "wallet.dat").string()) << "current";

    CWalletStartBackup backup(pathData, "wallet.dat", 10);
    ASSERT_TRUE(backup.Take());
    // The copy waiting for the start's verdict is no backup yet.
    EXPECT_TRUE(fs::exists(backup.PendingPath()));
    EXPECT_TRUE(fs::exists(pathBackups / "wallet.dat.bak"));
    EXPECT_FALSE(backup.Keep().empty());

    size_t nLeft = 0;
    for (fs::directory_iterator it(pathBackups), end; it != end; ++it) nLeft++;
    // 10 kept, plus the file with the other stem.
    EXPECT_EQ(nLeft, 11u);
    EXPECT_TRUE(fs::exists(pathBackups / "wallet.dat"));
    EXPECT_FALSE(fs::exists(pathBackups / "wallet.dat.bak"));
    EXPECT_FALSE(fs::exists(pathBackups / "wallet.dat.2000-01-01-00-00"));
    EXPECT_FALSE(fs::exists(pathBackups / "wallet.dat.2000-01-01-00-02"));
    EXPECT_TRUE(fs::exists(pathBackups / "wallet.dat.2000-01-01-00-03"));
    EXPECT_FALSE(fs::exists(backup.PendingPath()));
    EXPECT_NE(Logged().find("Old backup deleted: \""), std::string::npos);

    // No backups kept: the directory exists, nothing is copied or removed.
    fs::remove_all(pathBackups);
    CWalletStartBackup none(pathData, "wallet.dat", 0);
    EXPECT_FALSE(none.Take());
    EXPECT_TRUE(none.Keep().empty());
    EXPECT_TRUE(fs::is_directory(pathBackups));
    EXPECT_TRUE(fs::is_empty(pathBackups));
}

// A start whose wallet did not load drops its copy and leaves every backup
// as it was, however many such starts come; starts in the same minute keep
// a backup each, under names of their own.
TEST_F(WalletBackupTest, NeverReplacesOrPushesOutABackupForAFileThatDidNotLoad)
{
    const fs::path pathData = dataDir.Root();
    const fs::path pathBackups = pathData / "backups";
    const auto Contents = [&] {
        std::map<std::string, std::string> mapFiles;
        for (fs::directory_iterator it(pathBackups), end; it != end; ++it) {
            std::ifstream file(it->path().string(), std::ios::binary);
            mapFiles[it->path().filename().string()] = std::string(std::istreambuf_iterator<char>(file), {});
        }
        return mapFiles;
    };
    const auto Start = [&](const std::string& strWallet, bool fLoaded) {
        std::ofstream(pathData / "wallet.dat", std::ios::binary | std::ios::trunc) << strWallet;
        CWalletStartBackup backup(pathData, "wallet.dat", 3);
        EXPECT_TRUE(backup.Take());
        return fLoaded ? backup.Keep() : (backup.Drop(), fs::path());
    };

    // Three good starts in one minute: three backups, the first under the
    // minute's own name.
    SetMockedTime(1766956980); // 2025-12-28 21:23:00
    EXPECT_EQ(Start("good 1", true).filename().string(), "wallet.dat.2025-12-28-21-23");
    EXPECT_EQ(Start("good 2", true).filename().string(), "wallet.dat.2025-12-28-21-23-2");
    EXPECT_EQ(Start("good 3", true).filename().string(), "wallet.dat.2025-12-28-21-23-3");
    const std::map<std::string, std::string> mapGood = Contents();
    ASSERT_EQ(mapGood.size(), 3u);
    EXPECT_EQ(mapGood.at("wallet.dat.2025-12-28-21-23-2"), "good 2");

    // Damaged files, in the same minute and in later ones.
    for (int64_t nTime : {1766956981, 1766957040, 1766957100}) {
        SetMockedTime(nTime);
        Start("damaged", false);
        EXPECT_EQ(Contents(), mapGood);
    }
    EXPECT_EQ(Logged().find("Old backup deleted"), std::string::npos);
    SetMockedTime(0);
}

// Sets a file's modification time to the nanosecond.
void SetFileTime(const fs::path& path, int64_t nSeconds, long nNanoseconds)
{
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(nSeconds);
    times[0].tv_nsec = times[1].tv_nsec = nNanoseconds;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::pair<int64_t, long> FileTime(const fs::path& path)
{
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return {static_cast<int64_t>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec};
}

// Backups made within one second, in either order, and one whose time lies
// ahead of the clock (set back since): the rotation keeps the newest by when
// they were made, to the nanosecond, and always the backup just made, which
// ranks newest at the next start too.
TEST_F(WalletBackupTest, KeepsTheNewestToTheNanosecond)
{
    const int64_t nSecond = std::time(nullptr) - 1000;
    struct Case {
        const char* pszName;
        std::vector<std::pair<int64_t, long>> vTimes; // of wallet.dat.old-0, -1, ...
        int nKeep;
        std::vector<int> vKept; // the old backups still there
    };
    const std::vector<Case> vCases = {
        {"the first older", {{nSecond, 100}, {nSecond, 900}}, 2, {1}},
        {"the second older", {{nSecond, 900}, {nSecond, 100}}, 2, {0}},
        {"one ahead of the clock", {{nSecond + 3600 * 24, 0}}, 1, {}},
        {"two ahead, one kept", {{nSecond + 7200, 5}, {nSecond + 7200, 6}}, 2, {1}},
    };
    const fs::path pathData = dataDir.Root();
    const fs::path pathBackups = pathData / "backups";
    for (const Case& c : vCases) {
        SCOPED_TRACE(c.pszName);
        fs::remove_all(pathBackups);
        fs::create_directories(pathBackups);
        std::vector<fs::path> vOld;
        for (size_t i = 0; i < c.vTimes.size(); i++) {
            vOld.push_back(pathBackups / FormatString("wallet.dat.old-%d", i));
            std::ofstream(vOld.back().string()) << i;
            SetFileTime(vOld.back(), c.vTimes[i].first, c.vTimes[i].second);
        }
        std::ofstream((pathData / "wallet.dat").string(), std::ios::trunc) << "current";
        CWalletStartBackup backup(pathData, "wallet.dat", c.nKeep);
        ASSERT_TRUE(backup.Take());
        const fs::path pathKept = backup.Keep();
        ASSERT_FALSE(pathKept.empty());
        EXPECT_TRUE(fs::exists(pathKept)) << "the backup just made";
        for (size_t i = 0; i < vOld.size(); i++) {
            const bool fKept = std::count(c.vKept.begin(), c.vKept.end(), static_cast<int>(i)) > 0;
            EXPECT_EQ(fs::exists(vOld[i]), fKept) << vOld[i].filename().string();
            if (fKept) {
                EXPECT_GT(FileTime(pathKept), FileTime(vOld[i])) << "the new backup ranks newest";
            }
        }
    }
}

// Three good backups, then a salvage and four starts of what it left: the
// good ones, set apart, stay byte for byte while the salvaged file's backups
// rotate among themselves. A wallet that lost keys sets apart the backups
// that do not share its loss, each time the loss grows; one that lost
// nothing forgets the loss.
TEST_F(WalletBackupTest, BackupsFromBeforeASalvageOrAKeyLossAreSetApart)
{
    const fs::path pathData = dataDir.Root();
    const fs::path pathBackups = pathData / "backups";
    const auto Contents = [](const fs::path& pathDir) {
        std::map<std::string, std::string> mapFiles;
        for (fs::directory_iterator it(pathDir), end; it != end; ++it) {
            if (!fs::is_regular_file(it->status()) || it->path().filename().string()[0] == '.') continue;
            std::ifstream file(it->path().string(), std::ios::binary);
            mapFiles[it->path().filename().string()] = std::string(std::istreambuf_iterator<char>(file), {});
        }
        return mapFiles;
    };
    const auto Start = [&](const std::string& strWallet) {
        std::ofstream(pathData / "wallet.dat", std::ios::binary | std::ios::trunc) << strWallet;
        CWalletStartBackup backup(pathData, "wallet.dat", 3);
        EXPECT_TRUE(backup.Take());
        return backup.Keep();
    };
    SetMockedTime(1766956980); // 2025-12-28 21:23:00
    for (const char* psz : {"good 1", "good 2", "good 3"}) Start(psz);
    const std::map<std::string, std::string> mapGood = Contents(pathBackups);
    ASSERT_EQ(mapGood.size(), 3u);

    fs::path pathFolder;
    ASSERT_TRUE(CWalletStartBackup(pathData, "wallet.dat", 0).SetApart("before-salvage", pathFolder));
    EXPECT_EQ(pathFolder.filename().string(), "wallet.dat.before-salvage.2025-12-28-21-23-00");
    EXPECT_TRUE(Contents(pathBackups).empty());
    fs::path pathKept;
    for (int i = 1; i <= 4; i++) pathKept = Start(FormatString("salvaged %d", i));
    EXPECT_EQ(Contents(pathFolder), mapGood);
    std::map<std::string, std::string> mapRotation = Contents(pathBackups);
    EXPECT_EQ(mapRotation.size(), 3u);
    EXPECT_EQ(mapRotation.at(pathKept.filename().string()), "salvaged 4");
    EXPECT_EQ(mapRotation.count("wallet.dat.2025-12-28-21-23"), 0u) << "the oldest salvaged one rotated out";

    struct Step {
        unsigned int nKeysLost;
        bool fMasterKeyLost;
        bool fSetApart;
    };
    const Step steps[] = {{0, false, false}, {2, false, true}, {2, false, false}, {1, false, false},
                          {3, false, true},  {3, true, true},  {1, true, false},  {0, false, false},
                          {1, false, true}};
    int nStep = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(nStep++);
        Start(FormatString("step %d", nStep));
        mapRotation = Contents(pathBackups);
        CWalletStartBackup backup(pathData, "wallet.dat", 3);
        ASSERT_TRUE(backup.SetApartBeforeLoss(step.nKeysLost, step.fMasterKeyLost, pathFolder));
        EXPECT_EQ(!pathFolder.empty(), step.fSetApart);
        if (step.fSetApart) {
            EXPECT_EQ(Contents(pathFolder), mapRotation);
            EXPECT_TRUE(Contents(pathBackups).empty());
        } else {
            EXPECT_EQ(Contents(pathBackups), mapRotation);
        }
        EXPECT_EQ(fs::exists(backup.LossPath()), step.nKeysLost > 0 || step.fMasterKeyLost);
    }
    SetMockedTime(0);
}

class ThrowingCoinsView : public CCoinsView
{
public:
    bool ReadCoins(const uint256&, CCoins&) const override { throw std::runtime_error("Database I/O error"); }
};

TEST(InitCoinsErrorCatcher, ReadErrorStopsTheProcess)
{
    ThrowingCoinsView viewBroken;
    CCoinsViewErrorCatcher catcher(&viewBroken);
    CCoins coins;
    // The user is told on the console before the process ends.
    EXPECT_DEATH(
        {
            uiSignals.ShowMessageBox.connect(ConsoleMessageBox);
            catcher.ReadCoins(uint256(), coins);
        },
        "Error: Error reading from database, shutting down.");

    CCoinsView viewEmpty;
    CCoinsViewErrorCatcher catcherEmpty(&viewEmpty);
    EXPECT_FALSE(catcherEmpty.ReadCoins(uint256(), coins));
}

class TeardownTest : public LogCaptureTest
{
};

TEST_F(TeardownTest, PidFileThatCannotBeRemovedDoesNotStopTheTeardown)
{
    // A non-empty directory in the pid file's place cannot be removed.
    fs::path pathPid = GetPidFilePath();
    fs::create_directories(pathPid / "inside");
    fShutdownPrepared = false;
    EXPECT_NO_THROW(Shutdown());
    EXPECT_TRUE(fShutdownPrepared);
    std::string strLog = Logged();
    EXPECT_NE(strLog.find("PrepareShutdown: Unable to remove pid file"), std::string::npos);
    EXPECT_NE(strLog.find("Shutdown: done"), std::string::npos);

    // A second Shutdown after the teardown does not run it again.
    Mark();
    Shutdown();
    EXPECT_EQ(Logged().find("In progress"), std::string::npos);
    fShutdownPrepared = false;
    fShutdownRequested = false;
}

// The masternode key is kept in wiped memory only: its option text, from the
// command line or the configuration file, leaves both option maps once read.
TEST(InitLocalMasternode, KeyOptionTextLeavesTheOptionMaps)
{
    SelectNetwork(CBaseChainParams::REGTEST);
    ConnectConsoleUi();
    const CKey key = FixedKey(7);
    const SecureString strSecret = CGorvaneSecret(key).ToString();
    const std::string strKey(strSecret.begin(), strSecret.end());
    mapOptions["-masternodeprivkey"] = strKey;
    mapMultiOptions["-masternodeprivkey"] = {strKey};
    ASSERT_TRUE(InitLocalMasternode());
    EXPECT_EQ(mapOptions.count("-masternodeprivkey"), 0u);
    EXPECT_EQ(mapMultiOptions.count("-masternodeprivkey"), 0u);
    CKey keyKept;
    CPubKey pubKeyKept;
    std::string strError;
    ASSERT_TRUE(activeMasternode.DecodeMasternodeKey(keyKept, pubKeyKept, strError)) << strError;
    EXPECT_EQ(pubKeyKept, key.GetPubKey());
    {
        LOCK(activeMasternode.cs);
        EXPECT_EQ(activeMasternode.pubKeyMasternode, key.GetPubKey());
        activeMasternode.pubKeyMasternode = CPubKey();
    }
    activeMasternode.SetMasternodeKeyText("");

    // Without the option start-up stops, and the maps gain no entry.
    EXPECT_FALSE(InitLocalMasternode());
    EXPECT_EQ(mapOptions.count("-masternodeprivkey"), 0u);
    mapOptions.erase("-masternodeaddr");
}

} // namespace
