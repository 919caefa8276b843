// The encryption commands through the dispatcher: the timed unlock and its
// relock, every parameter checked before an unlock, the lock, the
// passphrase change, the first encryption, a wallet whose file lost its
// master key; the key commands refused on a locked wallet and on one
// unlocked for staking only; getwalletinfo and listlockunspent.
#include "chain/main.h"
#include "rpc/rpchttpserver.h"
#include "rpc/rpcserver.h"
#include "script/base58.h"
#include "test/util/rpc_call.h"
#include "test/util/script_keys.h"
#include "test/util/test_wallet.h"
#include "test/util/wallet_chain_setup.h"
#include "test/util/wallet_rpc_setup.h"
#include "util/shutdown.h"
#include "util/utiltime.h"
#include "wallet/rpcwallet.h"
#include "wallet/wallet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Encrypt() sets this passphrase, and the tests hand it to the commands through Quoted() as a JSON
// string.
const char* const pszPass = "correct horse";

class RPCEncryptTest : public WalletChainTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because it creates the wallet that the next call hands to
        // the commands.
        WalletChainTest::SetUp();
        LoadWalletForCommands(wallet.get());
        // The timer thread carries out the timed relock. Without it a wallet unlocked for one
        // second would stay open and WaitForLock would give up.
        StartRPCTimerThread();
    }
    void TearDown() override
    {
        // The threads stop before the wallet is taken from the commands and destroyed, so a
        // pending relock cannot reach a wallet that is gone.
        StopRPCThreads();
        LoadWalletForCommands(nullptr);
        // The unlock time and the shutdown flag are globals that outlive the fixture. They are
        // reset so that the next test starts without them.
        nWalletUnlockTime = 0;
        fShutdownRequested = false;
        WalletChainTest::TearDown();
    }
    // Encrypts through the command and leaves the wallet locked, the state the tests start from. A
    // failed ASSERT returns from this helper, not from the test that called it.
    void Encrypt()
    {
        // rfind with position 0 tries a match at the start of the string and nowhere else, so this
        // is a prefix test; the rest of the reply is left open.
        ASSERT_EQ(CallRPC("encryptwallet", "[" + Quoted(pszPass) + "]").get_str().rfind("wallet encrypted;", 0), 0u);
        ASSERT_TRUE(IsShutdownRequested());
        // A successful encryptwallet asks the node to stop. The flag is cleared so that later
        // commands run as on a live node.
        fShutdownRequested = false;
        ASSERT_TRUE(wallet->IsLocked());
    }
    // Polls up to 100 times with 50 ms between, about five seconds at most, and returns as soon as
    // the lock is seen. The final IsLocked() makes a timeout come back as false.
    static bool WaitForLock(CWallet& w)
    {
        for (int i = 0; i < 100 && !w.IsLocked(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return w.IsLocked();
    }
};

} // namespace

TEST_F(RPCEncryptTest, UnencryptedWalletRefusesTheLockCommands)
{
    EXPECT_RPC_ERROR("walletpassphrase", "[\"x\", 1]", -15,
                     "Error: running with an unencrypted wallet, but walletpassphrase was called.");
    EXPECT_RPC_ERROR("walletpassphrasechange", "[\"x\", \"y\"]", -15,
                     "Error: running with an unencrypted wallet, but walletpassphrasechange was called.");
    EXPECT_RPC_ERROR("walletlock", "[]", -15, "Error: running with an unencrypted wallet, but walletlock was called.");
    // No help text: the commands leave the help listing.
    for (const char* psz : {"walletpassphrase", "walletpassphrasechange", "walletlock"})
        EXPECT_EQ(rpcCommandTable.Find(psz)->pfnHandler(RPCParams("[]"), true).write(), "true") << psz;
    // An unencrypted wallet has no unlocked_until field at all; an encrypted one reports it, as 0
    // while locked.
    EXPECT_EQ(CallRPC("getwalletinfo").getKeys(),
              (std::vector<std::string>{"walletversion", "balance", "txcount", "keypoololdest", "keypoolsize"}));
    // An empty passphrase gets the usage text rather than a passphrase error, and no shutdown is
    // requested, which a successful encryption would have done.
    EXPECT_RPC_ERROR("encryptwallet", "[\"\"]", -1, "encryptwallet <passphrase>\nEncrypts the wallet with <passphrase>.");
    EXPECT_FALSE(IsShutdownRequested());
}

TEST_F(RPCEncryptTest, TimedUnlockAndItsErrors)
{
    Encrypt();
    EXPECT_RPC_ERROR("encryptwallet", "[\"again\"]", -15,
                     "Error: running with an encrypted wallet, but encryptwallet was called.");
    // One argument is too few and four are too many. Three are accepted, as the unlock with a
    // trailing true shows further down.
    EXPECT_EQ(RPCUsageOf("walletpassphrase", "[\"x\"]"), "walletpassphrase \"passphrase\" timeout");
    EXPECT_EQ(RPCUsageOf("walletpassphrase", "[\"x\", 1, 2, 3]"), "walletpassphrase \"passphrase\" timeout");
    EXPECT_RPC_ERROR("walletpassphrase", "[\"wrong\", 10]", -14, "Error: The wallet passphrase entered was incorrect.");
    EXPECT_TRUE(wallet->IsLocked());
    // A timeout of the wrong type fails before the unlock: the keys stay
    // encrypted.
    EXPECT_RPC_ERROR("walletpassphrase", "[" + Quoted(pszPass) + ", \"60\"]", -1,
                     "JSON value is not an integer as expected");
    EXPECT_TRUE(wallet->IsLocked());
    EXPECT_EQ(find_value(CallRPC("getwalletinfo"), "unlocked_until").get_int64(), 0);

    // The time is read before the call so that the bounds hold even if a second ticks over
    // meanwhile. If nBefore is 1000 and the reply is checked at 1001, any value from 1001 to 1002
    // passes.
    const int64_t nBefore = GetTime();
    EXPECT_TRUE(CallRPC("walletpassphrase", "[" + Quoted(pszPass) + ", 1, true]").isNull());
    EXPECT_FALSE(wallet->IsLocked());
    EXPECT_FALSE(wallet->fUnlockAnonymizeOnly) << "the third argument is not read";
    const int64_t nUntil = find_value(CallRPC("getwalletinfo"), "unlocked_until").get_int64();
    EXPECT_GE(nUntil, nBefore + 1);
    EXPECT_LE(nUntil, GetTime() + 1);
    // This has to run within the one second of the unlock above; after the relock the same call
    // would succeed instead of failing with -17.
    EXPECT_RPC_ERROR("walletpassphrase", "[" + Quoted(pszPass) + ", 10]", -17, "Error: Wallet is already unlocked.");
    ASSERT_TRUE(WaitForLock(*wallet)) << "relocked by the timer";
    // The timer clears the unlock time as well as locking the keys.
    EXPECT_EQ(nWalletUnlockTime, 0);

    // 0 arms nothing and sets the unlock time to now; walletlock ends it.
    EXPECT_TRUE(CallRPC("walletpassphrase", "[" + Quoted(pszPass) + ", 0]").isNull());
    EXPECT_LE(nWalletUnlockTime, GetTime());
    // nBefore dates from the earlier unlock, so this bound is loose; it still tells a time near
    // now from the 0 left by the relock.
    EXPECT_GE(nWalletUnlockTime, nBefore);
    // The wait is longer than the earlier one-second timeout, so a relock left over from that
    // unlock, or one armed by the 0, would have shown by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_FALSE(wallet->IsLocked());
    EXPECT_TRUE(CallRPC("walletlock").isNull());
    EXPECT_TRUE(wallet->IsLocked());
    EXPECT_EQ(nWalletUnlockTime, 0);
    EXPECT_EQ(RPCUsageOf("walletlock", "[1]"), "walletlock");
}

TEST_F(RPCEncryptTest, PassphraseChange)
{
    Encrypt();
    const std::string strUsage = "walletpassphrasechange <oldpassphrase> <newpassphrase>\n"
                                 "Changes the wallet passphrase from <oldpassphrase> to <newpassphrase>.";
    // An empty old or new passphrase is answered with the usage text, even though the wallet is
    // locked at this point.
    EXPECT_RPC_ERROR("walletpassphrasechange", "[\"\", \"new\"]", -1, strUsage);
    EXPECT_RPC_ERROR("walletpassphrasechange", "[\"old\", \"\"]", -1, strUsage);
    // The wallet is unlocked first so that the locking effect of a wrong old passphrase can be
    // seen: on a locked wallet the check below would prove nothing.
    ASSERT_TRUE(CallRPC("walletpassphrase", "[" + Quoted(pszPass) + ", 0]").isNull());
    EXPECT_RPC_ERROR("walletpassphrasechange", "[\"wrong\", \"new\"]", -14,
                     "Error: The wallet passphrase entered was incorrect.");
    EXPECT_TRUE(wallet->IsLocked()) << "a wrong old passphrase locks";
    // The change succeeds on the wallet that was just locked, so it needs the old passphrase but
    // no unlock beforehand.
    EXPECT_TRUE(CallRPC("walletpassphrasechange", "[" + Quoted(pszPass) + ", \"new words\"]").isNull());
    EXPECT_RPC_ERROR("walletpassphrase", "[" + Quoted(pszPass) + ", 0]", -14,
                     "Error: The wallet passphrase entered was incorrect.");
    // A passphrase ends at an embedded NUL.
    EXPECT_TRUE(CallRPC("walletpassphrase", "[\"new words\\u0000tail\", 0]").isNull());
}

TEST_F(RPCEncryptTest, KeyCommandsNeedAFullUnlock)
{
    node.Extend(1);
    // This is the address of a key the wallet holds, so that a refusal comes from the lock and not
    // from an unknown address.
    const std::string strAddress = CGorvaneAddress(key.GetPubKey().GetID()).ToString();
    const SecureString strSecret = CGorvaneSecret(FixedKey(30)).ToString();
    const std::string strDump = (GetDataDirectory(true) / "dump.txt").string();
    Encrypt();
    const std::string strLocked = "Error: Please enter the wallet passphrase with walletpassphrase first.";
    // Runs the same refusals for two wallet states; the trace names the state in a failure. Some
    // arguments are unusable by themselves: 6Pxx is far too short for an encrypted key, and the
    // dump file was never written. Getting -13 for them shows that the unlock is checked before
    // the argument is used.
    auto expectRefused = [&](const char* pszWhen) {
        SCOPED_TRACE(pszWhen);
        EXPECT_RPC_ERROR("dumpprivkey", "[" + Quoted(strAddress) + "]", -13, strLocked);
        EXPECT_RPC_ERROR("bip38encrypt", "[" + Quoted(strAddress) + ", \"p\"]", -13, strLocked);
        EXPECT_RPC_ERROR("bip38decrypt", "[\"6Pxx\", \"p\"]", -13, strLocked);
        // A SecureString has its own allocator and does not convert to std::string, so the text is
        // copied by pointer and length.
        EXPECT_RPC_ERROR("importprivkey", "[" + Quoted(std::string(strSecret.data(), strSecret.size())) + "]", -13,
                         strLocked);
        EXPECT_RPC_ERROR("dumpwallet", "[" + Quoted(strDump) + "]", -13, strLocked);
        EXPECT_RPC_ERROR("importwallet", "[" + Quoted(strDump) + "]", -13, strLocked);
        EXPECT_RPC_ERROR("keypoolrefill", "[]", -13, strLocked);
        // The proposal fee is a payment too.
        EXPECT_RPC_ERROR("preparebudget", "[\"p\", \"http://x.y\", 1, 432, " + Quoted(strAddress) + ", 100]", -13,
                         strLocked);
    };
    expectRefused("locked");
    // This command has its own wording for the refusal, so it stands outside the shared list and
    // is tried on the locked wallet alone.
    EXPECT_RPC_ERROR("setstakesplitthreshold", "[1]", -13, "Error: Unlock wallet to use this feature");

    // Unlocked for staking only (as the GUI does): still refused.
    ASSERT_TRUE(wallet->Unlock(SecureString(pszPass), true));
    expectRefused("unlocked for staking only");
    // A staking-only unlock counts as unlocked here too, so walletpassphrase cannot widen it. The
    // wallet has to be locked first, as the next line does.
    EXPECT_RPC_ERROR("walletpassphrase", "[" + Quoted(pszPass) + ", 0]", -17, "Error: Wallet is already unlocked.");
    wallet->Lock();

    // After a full unlock the command refused twice above returns the key, which shows that the
    // earlier refusals were due to the lock state.
    ASSERT_TRUE(CallRPC("walletpassphrase", "[" + Quoted(pszPass) + ", 0]").isNull());
    const SecureString strKey = CGorvaneSecret(key).ToString();
    EXPECT_EQ(CallRPC("dumpprivkey", "[" + Quoted(strAddress) + "]").get_str(), std::string(strKey.data(), strKey.size()));
}

// A file that lost its master key's record: every passphrase, the right
// one too, gets the missing master key as the answer, and the wallet keeps
// its addresses, history and balance.
TEST_F(RPCEncryptTest, AWalletWithoutItsMasterKeySaysSo)
{
    // The blocks give the wallet the balance and history that are compared after its master key is
    // gone.
    node.Extend(16);
    Encrypt();
    const std::string strSaved = CallRPC("getnewaddress", "[\"saved\"]").get_str();
    // Loads a second wallet object from the same file while the fixture's wallet stays alive. The
    // flush comes first so that the file holds what the first object has written.
    auto reload = [this] {
        walletDbEnv.Flush(false);
        auto pwallet = std::make_unique<CWallet>(strWalletFile);
        bool fFirstRun;
        EXPECT_EQ(pwallet->LoadWallet(fFirstRun), WALLET_LOAD_OK);
        return pwallet;
    };
    // Loading the untouched file first is the control: the mark set below is then due to the
    // erased record and not to the reload itself.
    EXPECT_FALSE(reload()->fMasterKeyMissing) << "the whole file";
    // The record key is the name together with the number 1 as an unsigned int. The type matters
    // because the key is matched in its serialized form.
    ASSERT_TRUE(CWalletDB(strWalletFile).Erase(std::make_pair(std::string("mkey"), 1u)));
    const std::unique_ptr<CWallet> lost = reload();
    EXPECT_TRUE(lost->fMasterKeyMissing);
    // The balance and the history are read while the commands still use the intact wallet; they
    // have to be taken before the switch to the lost one.
    const UniValue balance = CallRPC("getbalance");
    ASSERT_GT(balance.get_real(), 0);
    const std::string strHistory = CallRPC("listtransactions", "[\"*\", 100]").write();
    LoadWalletForCommands(lost.get());

    const std::string strMissing = "Error: The wallet's master key is missing: its keys cannot be decrypted without a "
                                   "backup that holds the master key.";
    // Right and wrong passphrases get the same answer, because without the master key record there
    // is nothing to test either of them against.
    const std::pair<const char*, std::string> attempts[] = {
        {"walletpassphrase", "[" + Quoted(pszPass) + ", 0]"},
        {"walletpassphrase", "[\"wrong\", 0]"},
        {"walletpassphrasechange", "[" + Quoted(pszPass) + ", \"new words\"]"},
        {"walletpassphrasechange", "[\"wrong\", \"new words\"]"},
    };
    for (const auto& attempt : attempts) EXPECT_RPC_ERROR(attempt.first, attempt.second, -4, strMissing);
    EXPECT_TRUE(lost->IsLocked());
    // The wallet still counts as encrypted without its master key, so it cannot be encrypted a
    // second time under a new passphrase.
    EXPECT_RPC_ERROR("encryptwallet", "[\"new words\"]", -15,
                     "Error: running with an encrypted wallet, but encryptwallet was called.");

    EXPECT_EQ(CallRPC("getaddressesbyaccount", "[\"saved\"]").write(), "[" + Quoted(strSaved) + "]");
    // HaveKey asks whether the key is held, which needs no decryption.
    EXPECT_TRUE(lost->HaveKey(key.GetPubKey().GetID()));
    EXPECT_EQ(CallRPC("getbalance").write(), balance.write());
    EXPECT_EQ(CallRPC("listtransactions", "[\"*\", 100]").write(), strHistory);
    // The lost wallet is destroyed when this test returns, before TearDown runs, so the commands
    // must be given the fixture's wallet again.
    LoadWalletForCommands(wallet.get());
}

TEST_F(RPCEncryptTest, RelockWaitsForTheRunningCommand)
{
    Encrypt();
    ASSERT_TRUE(wallet->Unlock(SecureString(pszPass)));
    std::atomic<bool> fDone{false};
    // The thread object is declared outside the locked block so that it can be joined after the
    // lock is released. A join inside the block would deadlock, since the relock waits for that
    // lock.
    std::thread relock;
    {
        // A command holds cs_wallet: the relock waits until it is done.
        LOCK(wallet->cs_wallet);
        relock = std::thread([&] {
            RelockWallet(wallet.get());
            fDone = true;
        });
        // The pause gives the new thread time to reach the lock; without it the two checks could
        // pass before the relock had even been tried.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(fDone);
        EXPECT_FALSE(wallet->IsLocked());
    }
    relock.join();
    EXPECT_TRUE(wallet->IsLocked());
}

TEST_F(RPCEncryptTest, ListLockUnspent)
{
    EXPECT_EQ(CallRPC("listlockunspent").write(), "[]");
    {
        LOCK(wallet->cs_wallet);
        // The outpoint belongs to no transaction made here: the list shows what was locked,
        // whether or not such a coin exists.
        wallet->LockCoin(COutPoint(uint256(5), 1));
    }
    EXPECT_EQ(CallRPC("listlockunspent").write(),
              "[{\"txid\":\"" + uint256(5).GetHex() + "\",\"vout\":1}]");
}

TEST_F(RPCEncryptTest, HugeTimeoutUnlocksUntilTheNodeStops)
{
    Encrypt();
    // now + N, and the timer's deadline in the clock's units, would overflow:
    // both saturate, and the wallet stays unlocked.
    const int64_t nMax = std::numeric_limits<int64_t>::max();
    // Adding the present time to 2^62 still fits in 64 bits, but 2^62 seconds in a finer clock
    // unit do not: in milliseconds it is already about a thousand times 2^62. Adding the time to
    // nMax overflows at once. The pairs thus test the two limits separately, with the lowest
    // unlock time expected for each.
    const int64_t n62 = int64_t(1) << 62;
    const std::vector<std::pair<int64_t, int64_t>> vCases = {{n62, GetTime() + n62}, {nMax, nMax}};
    for (const auto& c : vCases) {
        SCOPED_TRACE(c.first);
        ASSERT_TRUE(CallRPC("walletpassphrase", "[" + Quoted(pszPass) + ", " + std::to_string(c.first) + "]").isNull());
        // A deadline that had wrapped into the past would fire almost at once; the pause gives it
        // time to do so.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(wallet->IsLocked()) << "relocked at once by an overflowed deadline";
        EXPECT_GE(nWalletUnlockTime, c.second);
        // Locking between the rounds is required, since a second walletpassphrase on an unlocked
        // wallet fails with -17.
        EXPECT_TRUE(CallRPC("walletlock").isNull());
    }
    // A huge negative timeout arms nothing.
    const int64_t nMin = std::numeric_limits<int64_t>::min();
    // The sum of the present time and the smallest int64_t cannot overflow, as the time is
    // positive. It stays far below zero, and the wallet remains unlocked.
    ASSERT_TRUE(CallRPC("walletpassphrase", "[" + Quoted(pszPass) + ", " + std::to_string(nMin) + "]").isNull());
    EXPECT_LT(nWalletUnlockTime, 0);
    EXPECT_FALSE(wallet->IsLocked());
}

TEST_F(RPCEncryptTest, KeyPoolRefillIsBoundedAndGivesWayToShutdown)
{
    // The size is refused before anything else, the unlock included: a
    // locked wallet answers -8 too, and nothing is written.
    Encrypt();
    // The size is kept so that the refused calls can be shown to have added no key.
    const size_t nBefore = wallet->setKeyPool.size();
    const std::string strTooBig = "Invalid parameter, the key pool size may be at most 1000000.";
    EXPECT_RPC_ERROR("keypoolrefill", "[2147483647]", -8, strTooBig);
    // 1000001 is the first size refused; 1000000 is accepted by the refill further down.
    EXPECT_RPC_ERROR("keypoolrefill", "[1000001]", -8, strTooBig);
    EXPECT_EQ(wallet->setKeyPool.size(), nBefore);

    // A refill of a million keys stops soon once a shutdown is asked.
    ASSERT_TRUE(CallRPC("walletpassphrase", "[" + Quoted(pszPass) + ", 0]").isNull());
    std::atomic<bool> fDone{false};
    // The refill runs in its own thread because this one has to request the shutdown meanwhile. An
    // exception leaving a thread function would end the process, so whatever the interrupted
    // command throws is caught, and fDone is set either way.
    std::thread refill([&] {
        try {
            CallRPC("keypoolrefill", "[1000000]");
        } catch (...) {
        }
        fDone = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    RequestShutdown();
    // Waits about five seconds at most for the refill to give way.
    for (int i = 0; i < 100 && !fDone; i++) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(fDone) << "the refill went on after the shutdown request";
    refill.join();
    // A pool short of the requested size shows that the refill was cut off and had not simply
    // finished before the request.
    EXPECT_LT(wallet->setKeyPool.size(), 1000000u);
}
