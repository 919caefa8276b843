// A wallet file killed (SIGKILL) inside the rewrite that ends its encryption,
// or inside the keys-only salvage of start-up: a forked child encrypts (or
// salvages) a file-backed wallet and dies at one named step; the parent then
// starts on the data directory as the node does (environment opened with
// recovery, file verified, wallet loaded) and finds a whole wallet: every key
// there, with its secret (and, after encryption, the new pool).
#include "consensus/chainparams.h"
#include "test/util/walletdb_setup.h"
#include "wallet/crypter.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string WALLET_FILE = "wallet.dat";
const SecureString PASSPHRASE("kill words");
const int KEY_POOL_SIZE = 3;

// The step the child dies at, and the how-manieth time it is reached.
const char* pszKillStep = nullptr;
int nKillOccurrence = 0;

void KillAtStep(const char* pszStep)
{
    if (strcmp(pszStep, pszKillStep) == 0 && --nKillOccurrence == 0) raise(SIGKILL);
}

struct KillPoint {
    const char* pszStep;
    int nOccurrence;
};

void PrintTo(const KillPoint& point, std::ostream* os)
{
    *os << "\"" << point.pszStep << "\" #" << point.nOccurrence;
}

std::string KillPointName(const ::testing::TestParamInfo<KillPoint>& info)
{
    std::string strName;
    for (const char* p = info.param.pszStep; *p; p++)
        if (*p != ' ') strName += *p;
    return strName + std::to_string(info.param.nOccurrence);
}

class WalletRewriteCrashTest : public ::testing::TestWithParam<KillPoint>
{
protected:
    void SetUp() override
    {
        SelectNetwork(CBaseChainParams::REGTEST);
        ResetWalletDbEnv();
        mapOptions["-keypool"] = std::to_string(KEY_POOL_SIZE);
        pfnSavedClock = pfnDeriveClockMilliseconds;
        pfnDeriveClockMilliseconds = [] { return int64_t(0); };
        {
            CWallet wallet(WALLET_FILE);
            bool fFirstRun = false;
            ASSERT_EQ(wallet.LoadWallet(fFirstRun), WALLET_LOAD_OK);
            LOCK(wallet.cs_wallet);
            for (int i = 0; i < 4; i++) {
                const CPubKey pubkey = wallet.GenerateNewKey();
                CKey key;
                ASSERT_TRUE(wallet.GetKey(pubkey.GetID(), key));
                mapSecrets[pubkey.GetID()] = CPrivKey(key.begin(), key.end());
            }
            ASSERT_TRUE(wallet.TopUpKeyPool());
            std::set<CKeyID> setKeys;
            wallet.GetKeyIDs(setKeys);
            nKeysBefore = setKeys.size();
        }
        // The child starts as a process of its own would: nothing attached.
        ResetWalletDbEnv();
    }
    void TearDown() override
    {
        ResetWalletDbEnv();
        pfnDeriveClockMilliseconds = pfnSavedClock;
    }

    // Runs the child's part in a forked process, which must die at its step.
    void RunUntilKilled(const std::function<void()>& child)
    {
        fflush(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) child();
        int nStatus = 0;
        ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(nStatus) && WTERMSIG(nStatus) == SIGKILL)
            << "the child did not die at the step; exit code " << (WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1);
    }
    // Loads the wallet as the start-up does; the IDs of its keys.
    static std::set<CKeyID> LoadKeyIDs(CWallet& wallet)
    {
        bool fFirstRun = false;
        EXPECT_EQ(wallet.LoadWallet(fFirstRun), WALLET_LOAD_OK);
        LOCK(wallet.cs_wallet);
        std::set<CKeyID> setKeys;
        wallet.GetKeyIDs(setKeys);
        return setKeys;
    }
    // Every key made before the kill is there, with its secret.
    void ExpectEverySecret(const CWallet& wallet) const
    {
        for (const auto& entry : mapSecrets) {
            CKey key;
            ASSERT_TRUE(wallet.GetKey(entry.first, key));
            EXPECT_EQ(CPrivKey(key.begin(), key.end()), entry.second);
        }
    }

    TestDataDirectory dataDir;
    std::map<CKeyID, CPrivKey> mapSecrets;
    size_t nKeysBefore = 0;

private:
    int64_t (*pfnSavedClock)() = nullptr;
};

// The child's part: load the wallet and encrypt it. Its exit code says how
// it ended when the kill step was never reached.
[[noreturn]] void EncryptInChild(const KillPoint& point)
{
    pszKillStep = point.pszStep;
    nKillOccurrence = point.nOccurrence;
    pfnRewriteStepHook = KillAtStep;
    CWallet wallet(WALLET_FILE);
    bool fFirstRun = false;
    if (wallet.LoadWallet(fFirstRun) != WALLET_LOAD_OK) _exit(2);
    _exit(wallet.EncryptWallet(PASSPHRASE) ? 3 : 4);
}

} // namespace

TEST_P(WalletRewriteCrashTest, RestartFindsTheWholeWallet)
{
    const KillPoint point = GetParam();
    RunUntilKilled([point] { EncryptInChild(point); });
    if (HasFatalFailure()) return;

    // The start-up's order: recovery when the environment opens, then the
    // file's verification with the salvage as its remedy, then the load.
    ASSERT_TRUE(walletDbEnv.Open(GetDataDirectory(true)));
    EXPECT_EQ(walletDbEnv.Verify(WALLET_FILE, CWalletDB::Recover), CDBEnv::DBVERIFY_OK);
    CWallet wallet(WALLET_FILE);
    const std::set<CKeyID> setKeys = LoadKeyIDs(wallet);
    LOCK(wallet.cs_wallet);
    if (wallet.IsEncrypted()) {
        // Encrypted and whole: the old keys plus a fresh pool.
        ASSERT_TRUE(wallet.Unlock(PASSPHRASE));
        EXPECT_EQ(setKeys.size(), nKeysBefore + KEY_POOL_SIZE);
    } else {
        EXPECT_EQ(setKeys.size(), nKeysBefore);
    }
    EXPECT_EQ(wallet.setKeyPool.size(), static_cast<size_t>(KEY_POOL_SIZE));
    ExpectEverySecret(wallet);
}

INSTANTIATE_TEST_SUITE_P(Steps, WalletRewriteCrashTest,
                         ::testing::Values(KillPoint{"copy created", 1}, KillPoint{"record copied", 1},
                                           KillPoint{"record copied", 12}, KillPoint{"records copied", 1},
                                           KillPoint{"copy closed", 1}, KillPoint{"swap begun", 1},
                                           KillPoint{"swap made", 1}, KillPoint{"swap done", 1}),
                         KillPointName);

namespace {

class WalletSalvageCrashTest : public WalletRewriteCrashTest
{
};

// The child's part: the keys-only salvage of "-salvagewallet".
[[noreturn]] void SalvageInChild(const KillPoint& point)
{
    pszKillStep = point.pszStep;
    nKillOccurrence = point.nOccurrence;
    pfnRewriteStepHook = KillAtStep;
    if (!walletDbEnv.Open(GetDataDirectory(true))) _exit(2);
    _exit(CWalletDB::Recover(walletDbEnv, WALLET_FILE, true) ? 3 : 4);
}

// The backup files of the data directory.
std::vector<std::string> Backups()
{
    std::vector<std::string> v;
    for (boost::filesystem::directory_iterator it(GetDataDirectory(true)), end; it != end; ++it) {
        const std::string strName = it->path().filename().string();
        if (strName.compare(0, 7, "wallet.") == 0 && strName.size() > 11 &&
            strName.compare(strName.size() - 4, 4, ".bak") == 0)
            v.push_back(strName);
    }
    return v;
}

} // namespace

// A kill before the commit leaves the damaged file under its name (the
// recovery undoes the move), one after it the rebuilt file with the original
// kept as the backup; never no file, where the start would make a new wallet.
TEST_P(WalletSalvageCrashTest, RestartFindsTheWholeWallet)
{
    ASSERT_TRUE(walletDbEnv.Open(GetDataDirectory(true)));
    const std::map<std::string, std::string> mapOriginal = ReadRawRecords(WALLET_FILE);
    ResetWalletDbEnv();
    const KillPoint point = GetParam();
    RunUntilKilled([point] { SalvageInChild(point); });
    if (HasFatalFailure()) return;

    ASSERT_TRUE(walletDbEnv.Open(GetDataDirectory(true)));
    EXPECT_EQ(walletDbEnv.Verify(WALLET_FILE, nullptr), CDBEnv::DBVERIFY_OK);
    const std::vector<std::string> vBackups = Backups();
    ASSERT_LE(vBackups.size(), 1u);
    if (vBackups.empty()) {
        EXPECT_EQ(ReadRawRecords(WALLET_FILE), mapOriginal);
    } else {
        EXPECT_EQ(ReadRawRecords(vBackups[0]), mapOriginal);
    }
    // The rebuilt file, which holds no transaction, never stands without the
    // rescan it owes.
    EXPECT_EQ(CWalletDB(WALLET_FILE).IsRescanPending(), !vBackups.empty());
    walletDbEnv.Flush(false);
    CWallet wallet(WALLET_FILE);
    EXPECT_EQ(LoadKeyIDs(wallet).size(), nKeysBefore);
    LOCK(wallet.cs_wallet);
    ExpectEverySecret(wallet);
}

INSTANTIATE_TEST_SUITE_P(Steps, WalletSalvageCrashTest,
                         ::testing::Values(KillPoint{"salvage renamed", 1}, KillPoint{"salvage created", 1},
                                           KillPoint{"salvage record written", 1},
                                           KillPoint{"salvage record written", 5}, KillPoint{"salvage committed", 1}),
                         KillPointName);
