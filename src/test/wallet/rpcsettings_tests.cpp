// The wallet settings commands through the dispatcher: the fee rate, the
// stake split threshold, combining, the staking reserve with its rounding,
// the backup copy and the key-pool refill, with their errors.
#include "chain/main.h"
#include "rpc/rpcserver.h"
#include "test/util/rpc_call.h"
#include "test/util/test_wallet.h"
#include "test/util/wallet_chain_setup.h"
#include "test/util/wallet_rpc_setup.h"
#include "wallet/rpcwallet.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Drives the wallet settings commands by name through the dispatcher and checks the JSON reply,
// the error code and message, or the wallet and file state behind them. The fixture takes a
// file-backed wallet from its base class and hands it to the commands in SetUp. TearDown takes it
// away again and clears the fee rate and the staking reserve, which are globals that outlive a
// test. Tests may swap in a memory-only wallet or none halfway, because the commands act on
// whichever wallet was registered last. Within a test the calls share state, so their order
// matters.
class RPCSettingsTest : public WalletChainDiskTest
{
protected:
    void SetUp() override
    {
        // The base runs first because it provides the wallet that the next line hands over.
        WalletChainDiskTest::SetUp();
        LoadWalletForCommands(wallet.get());
    }
    void TearDown() override
    {
        // Unregistering comes before the base teardown, so the commands do not keep a pointer to a
        // wallet that is going away. It also drops the pointer to a local memoryOnly wallet that a
        // test body left registered.
        LoadWalletForCommands(nullptr);
        payTxFee = CFeeRate(0);
        nReserveBalance = 0;
        WalletChainDiskTest::TearDown();
    }
};

} // namespace

TEST_F(RPCSettingsTest, FeeRateAndReserve)
{
    // The command takes whole coins, the fee rate holds base units: 0.0001 with eight decimals is
    // 10000.
    EXPECT_EQ(CallRPC("settxfee", "[0.0001]").write(), "true");
    EXPECT_EQ(payTxFee.load().GetFeePerK(), 10000);
    EXPECT_EQ(CallRPC("settxfee", "[0]").write(), "true");
    EXPECT_EQ(payTxFee.load().GetFeePerK(), 0);
    EXPECT_RPC_ERROR("settxfee", "[-1]", -3, "Invalid amount");
    // A quoted number fails the JSON type check, so the code is -1 and not the -3 of a bad amount.
    EXPECT_RPC_ERROR("settxfee", "[\"1\"]", -1, "JSON value is not a number as expected");
    EXPECT_EQ(RPCUsageOf("settxfee", "[]"), "settxfee amount");

    struct Case {
        std::string strParams, strReply;
    };
    // The rows run in order against one reserve, and a "[]" row after a change reads back what the
    // row before it set. Amounts are cut down to steps of 0.01: 0.015 gives 0.01 and 12.3456789
    // gives 12.34. 0.005 is cut to 0, which turns the reserve off even though the row says true.
    const Case cases[] = {
        {"[]", "{\"reserve\":false,\"amount\":0.00000000}"},
        {"[true, 0.015]", "{\"reserve\":true,\"amount\":0.01000000}"},
        {"[]", "{\"reserve\":true,\"amount\":0.01000000}"},
        {"[true, 0.005]", "{\"reserve\":false,\"amount\":0.00000000}"},
        {"[true, 12.3456789]", "{\"reserve\":true,\"amount\":12.34000000}"},
        {"[false]", "{\"reserve\":false,\"amount\":0.00000000}"},
    };
    for (const Case& c : cases) EXPECT_EQ(CallRPC("reservebalance", c.strParams).write(), c.strReply) << c.strParams;
    // A literal 0 is an error, unlike the 0.005 above that merely rounds to 0.
    const RPCErrorCase errors[] = {
        {"[true, 0]", -3, "Invalid amount"},
        {"[true]", -1, "must provide amount to reserve balance.\n"},
        {"[false, 1]", -1, "cannot specify amount to turn off reserve.\n"},
    };
    for (const RPCErrorCase& c : errors) EXPECT_RPC_ERROR("reservebalance", c.strParams, c.nCode, c.strMessage);
    // No wallet needed.
    LoadWalletForCommands(nullptr);
    // The reserve is a global and not part of a wallet. It still reads as off because the last
    // accepted row was "[false]" and the refused calls changed nothing.
    EXPECT_EQ(CallRPC("reservebalance").write(), "{\"reserve\":false,\"amount\":0.00000000}");
}

TEST_F(RPCSettingsTest, StakeSplitThresholdAndCombiningAreStored)
{
    struct Case {
        std::string strParams;
        int nCode; // 0: set
    };
    // Both ends of the range 0 to 999999 are accepted and both neighbours outside it are refused.
    // The quoted 5 fails on its type, with the same code.
    const Case cases[] = {{"[0]", 0}, {"[999999]", 0}, {"[1000000]", -1}, {"[-1]", -1}, {"[\"5\"]", -1}};
    for (const Case& c : cases) {
        const RPCErrorResult err = RPCErrorOf("setstakesplitthreshold", c.strParams);
        EXPECT_EQ(err.nCode, c.nCode) << c.strParams << " " << err.strMessage;
    }
    EXPECT_RPC_ERROR("setstakesplitthreshold", "[1000000]", -1, "Value out of range, max allowed is 999999");
    // "saved" is a string, not a JSON boolean, and tells whether the value reached the wallet
    // file.
    EXPECT_EQ(CallRPC("setstakesplitthreshold", "[5000]").write(), "{\"threshold\":5000,\"saved\":\"true\"}");
    EXPECT_EQ(CallRPC("getstakesplitthreshold").get_int(), 5000);

    EXPECT_TRUE(CallRPC("autocombinerewards", "[true, 30]").isNull());
    EXPECT_EQ(RPCUsageOf("autocombinerewards", "[true]"), "autocombinerewards enable ( threshold )");
    EXPECT_EQ(RPCUsageOf("autocombinerewards", "[false, 1, 2]"), "autocombinerewards enable ( threshold )");
    EXPECT_RPC_ERROR("autocombinerewards", "[\"yes\", 1]", -1, "JSON value is not a boolean as expected");

    // Both survive a reload of the file.
    {
        // A second wallet object on the same file has nothing in memory to begin with, so the
        // values below can only come from stored records.
        std::unique_ptr<CWallet> reloaded = std::make_unique<CWallet>(strWalletFile);
        bool fFirstRun = false;
        ASSERT_EQ(reloaded->LoadWallet(fFirstRun), WALLET_LOAD_OK);
        EXPECT_EQ(reloaded->nStakeSplitThreshold, 5000u);
        EXPECT_TRUE(reloaded->fAutoCombineEnabled);
        EXPECT_EQ(reloaded->nAutoCombineThreshold, 30);
    }
    // Disabling stores the threshold 0 whatever is given.
    EXPECT_TRUE(CallRPC("autocombinerewards", "[false, 500]").isNull());
    EXPECT_FALSE(wallet->fAutoCombineEnabled);
    EXPECT_EQ(wallet->nAutoCombineThreshold, 0);

    // A wallet without a file keeps the threshold in memory only.
    CWallet memoryOnly;
    LoadWalletForCommands(&memoryOnly);
    EXPECT_EQ(CallRPC("setstakesplitthreshold", "[5000]").write(), "{\"threshold\":5000,\"saved\":\"false\"}");
    EXPECT_EQ(memoryOnly.nStakeSplitThreshold, 5000u);
}

TEST_F(RPCSettingsTest, BackupIsTheOwnersAloneAndFailuresSaySo)
{
    // The destination is a directory, so the backup adds the wallet's file name and the copy is
    // looked up as wallet.dat.
    const boost::filesystem::path pathDir = GetDataDirectory(true) / "backups-test";
    boost::filesystem::create_directories(pathDir);
    EXPECT_TRUE(CallRPC("backupwallet", "[" + Quoted(pathDir.string()) + "]").isNull());
    struct stat st;
    ASSERT_EQ(stat((pathDir / "wallet.dat").c_str(), &st), 0);
    // The copy holds keys, so the permission bits must be exactly read and write for the owner.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_RPC_ERROR("backupwallet", "[" + Quoted((pathDir / "missing" / "copy.dat").string()) + "]", -4,
                     "Error: Wallet backup failed!");
    CWallet memoryOnly;
    LoadWalletForCommands(&memoryOnly);
    // The destination is usable here; the failure comes from a wallet that has no file to copy.
    EXPECT_RPC_ERROR("backupwallet", "[" + Quoted((pathDir / "copy.dat").string()) + "]", -4,
                     "Error: Wallet backup failed!");
}

// The backup and the dump share one check: no destination that is, or
// resolves to, a file of the wallet's database environment is written, so
// the environment never goes on writing to a file unlinked or truncated
// under it.
TEST_F(RPCSettingsTest, BackupAndDumpRefuseTheWalletsDatabaseFiles)
{
    namespace fs = boost::filesystem;
    const fs::path pathData = GetDataDirectory(true);
    const fs::path pathWallet = pathData / wallet->strWalletFileName;
    const fs::path pathLogDir = pathData / "database";
    {
        LOCK(wallet->cs_wallet);
        wallet->TopUpKeyPool(3);
    }
    std::vector<fs::path> vLogs;
    for (fs::directory_iterator it(pathLogDir), end; it != end; ++it) vLogs.push_back(it->path());
    ASSERT_FALSE(vLogs.empty()) << "the environment keeps logs";
    fs::create_directories(pathData / "sub");
    // These are three ways to reach the wallet file under another name: a link to the file, a link
    // to its folder, and a hard link. Comparing path text would miss them, and a hard link does
    // not even show up when links are resolved.
    fs::create_symlink(pathWallet, pathData / "link.dat");
    fs::create_directory_symlink(pathData, pathData / "sub" / "up");
    ASSERT_EQ(link(pathWallet.c_str(), (pathData / "hard.dat").c_str()), 0);

    struct Case {
        fs::path path;
        bool fDump; // also given to dumpwallet (a directory is never a dump's name)
    };
    // A directory row stands for the wallet's file name inside it, so pathData and sub/up both
    // lead to the wallet file. The new.txt rows name files that do not exist yet, which must be
    // refused for their folder alone.
    const Case cases[] = {
        {pathData, false},
        {pathWallet, true},
        {pathData / "sub" / ".." / wallet->strWalletFileName, true},
        {pathData / "link.dat", true},
        {pathData / "sub" / "up", false},
        {pathData / "sub" / "up" / wallet->strWalletFileName, true},
        {pathData / "hard.dat", true},
        {pathData / "db.log", true},
        {pathLogDir, true},
        {vLogs[0], true},
        {pathLogDir / "new.txt", true},
        {pathData / "sub" / "up" / "database" / "new.txt", true},
    };
    const std::string strBackupError = "Error: Wallet backup failed! The destination is the wallet file or a file of "
                                       "its database environment (database/, db.log)";
    const std::string strDumpError = "Cannot write wallet dump file: the destination is the wallet file or a file of "
                                     "its database environment (database/, db.log)";
    struct stat stWallet;
    ASSERT_EQ(stat(pathWallet.c_str(), &stWallet), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        struct stat stBefore;
        const bool fExisted = stat(c.path.c_str(), &stBefore) == 0;
        EXPECT_RPC_ERROR("backupwallet", "[" + Quoted(c.path.string()) + "]", -4, strBackupError);
        if (c.fDump) {
            EXPECT_RPC_ERROR("dumpwallet", "[" + Quoted(c.path.string()) + "]", -8, strDumpError);
        }
        struct stat stAfter;
        EXPECT_EQ(stat(c.path.c_str(), &stAfter) == 0, fExisted);
        // stBefore is filled only when the first stat succeeded, hence the order of the two
        // conditions. An unchanged inode rules out a replaced file, an unchanged size a truncated
        // one.
        if (fExisted && S_ISREG(stBefore.st_mode)) {
            EXPECT_EQ(stAfter.st_ino, stBefore.st_ino) << "replaced";
            EXPECT_EQ(stAfter.st_size, stBefore.st_size) << "written";
        }
    }
    // The wallet file is the one the environment has open, and it still
    // writes; no temporary file of a dump is left in the log folder.
    struct stat st;
    ASSERT_EQ(stat(pathWallet.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, stWallet.st_ino);
    EXPECT_TRUE(CWalletDB(wallet->strWalletFileName).WriteName("addr", "after the refusals"));
    // rfind with position 0 tests the prefix only: it yields 0 when the name starts with "log."
    // and npos otherwise.
    for (fs::directory_iterator it(pathLogDir), end; it != end; ++it)
        EXPECT_EQ(it->path().filename().string().rfind("log.", 0), 0u) << it->path();
    // A name of its own beside the wallet is written as ever.
    EXPECT_TRUE(CallRPC("backupwallet", "[" + Quoted((pathData / "copy.dat").string()) + "]").isNull());
    EXPECT_TRUE(CallRPC("dumpwallet", "[" + Quoted((pathData / "dump.txt").string()) + "]").isNull());

    // A device under the destination's name is neither written, chmodded nor
    // removed (a device node of one's own needs root).
    if (geteuid() == 0) {
        const fs::path pathDevice = pathData / "null-device";
        ASSERT_EQ(mknod(pathDevice.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        // mknod applies the umask, so a mask of 022 would leave 0644 and spoil the mode check
        // below; chmod sets the bits exactly.
        ASSERT_EQ(chmod(pathDevice.c_str(), 0666), 0);
        EXPECT_RPC_ERROR("backupwallet", "[" + Quoted(pathDevice.string()) + "]", -4, "Error: Wallet backup failed!");
        struct stat st;
        ASSERT_EQ(lstat(pathDevice.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0666u);
    }
}

TEST_F(RPCSettingsTest, KeyPoolRefill)
{
    EXPECT_TRUE(CallRPC("keypoolrefill", "[7]").isNull());
    // The pool may hold more keys than were asked for, so this is a lower bound.
    EXPECT_GE(wallet->setKeyPool.size(), 7u);
    EXPECT_TRUE(CallRPC("keypoolrefill", "[0]").isNull());
    EXPECT_RPC_ERROR("keypoolrefill", "[-1]", -8, "Invalid parameter, expected valid size.");
    EXPECT_EQ(CallRPC("getunconfirmedbalance").write(), "0.00000000");
}
