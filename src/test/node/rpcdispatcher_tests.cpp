// The node's whole command table as its dispatcher runs it: unknown names,
// wallet commands with and without a wallet, safe mode, "help" and "stop",
// the table's rows and the locks taken for handlers.
#include "chain/validation.h"
#include "consensus/chainparams.h"
#include "node/init.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcserver.h"
#include "test/util/datadir_setup.h"
#include "util/logging.h"
#include "util/shutdown.h"
#include "util/util.h"
#include "wallet/wallet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <iterator>
#include <mutex>
#include <regex>
#include <thread>

namespace {

// Runs commands by name through two dispatcher tables, the node's own and a small one of probe
// handlers, and checks results, error objects, help texts and locks. Failures arrive as thrown
// JSON objects, which the helpers catch and compare by code and message. The options, the shutdown
// flag and the wallet pointer are globals, so the fixture resets them around each test. The probe
// handlers report the locks they saw through two atomics, which a test reads once the call has
// ended.
UniValue Params(std::initializer_list<UniValue> values)
{
    UniValue params(UniValue::VARR);
    for (const UniValue& v : values)
        params.push_back(v);
    return params;
}

// The error object that the call throws; a null value when it returns.
UniValue ErrorOf(const CRPCCommandTable& table, const std::string& strMethod, const UniValue& params)
{
    // Only a thrown UniValue is caught. A standard exception that got past the dispatcher would
    // leave this function and fail the test, so a returned object also shows that the failure was
    // converted.
    try {
        table.Execute(strMethod, params);
    } catch (const UniValue& error) {
        return error;
    }
    return NullUniValue;
}

void ExpectError(const CRPCCommandTable& table, const std::string& strMethod, const UniValue& params, int nCode,
                 const std::string& strMessage)
{
    UniValue error = ErrorOf(table, strMethod, params);
    // The assertion leaves this helper only, before fields are looked up in a null value; the
    // calling test goes on with its next check.
    ASSERT_TRUE(error.isObject()) << strMethod << " did not fail";
    EXPECT_EQ(find_value(error, "code").get_int(), nCode) << strMethod;
    EXPECT_EQ(find_value(error, "message").get_str(), strMessage) << strMethod;
}

// The code of the error a call throws; a stand-in handler that was reached
// answers -1, a refusal by the dispatcher another code.
int ErrorCodeOf(const std::string& strMethod)
{
    UniValue error = ErrorOf(rpcCommandTable, strMethod, UniValue(UniValue::VARR));
    // Zero stands for a call that returned normally, whatever its result was.
    return error.isObject() ? find_value(error, "code").get_int() : 0;
}

// Gives each test empty options, no pending shutdown, the full command table and no wallet. A test
// that needs a wallet calls LoadWallet itself, and TearDown removes it.
class DispatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mapOptions.clear();
        fShutdownRequested = false;
        // Handlers such as getinfo read the chain parameters.
        SelectNetwork(CBaseChainParams::UNITTEST);
        // The whole table, with the masternode and wallet commands.
        RegisterUpperLayers();
    }
    void TearDown() override
    {
        // Also runs for tests that loaded no wallet or have already unloaded it; deleting a null
        // pointer does nothing.
        UnloadWallet();
        mapOptions.clear();
        fShutdownRequested = false;
    }
    // Overwrites pwalletMain without deleting what it held, so a second call needs an UnloadWallet
    // in between.
    void LoadWallet()
    {
        pwalletMain = new CWallet("wallet.dat");
        RegisterNodeWallet(pwalletMain);
    }
    void UnloadWallet()
    {
        // The registration is withdrawn first, so that it does not refer to a wallet already
        // deleted. The pointer is then nulled, which lets UnloadWallet run twice, as it does when
        // a test unloads before TearDown.
        RegisterNodeWallet(nullptr);
        delete pwalletMain;
        pwalletMain = nullptr;
    }
};

} // namespace

TEST_F(DispatcherTest, UnknownNamesAndWalletCommandsWithoutWallet)
{
    // Names are matched with their case: "getinfo" exists, "Getinfo" does not.
    ExpectError(rpcCommandTable, "Getinfo", UniValue(UniValue::VARR), RPCERR_METHOD_NOT_FOUND, "Method not found");
    // A wallet command without a wallet gets the same code as an unknown name; only the
    // "(disabled)" in the message tells them apart.
    ExpectError(rpcCommandTable, "sendtoaddress", UniValue(UniValue::VARR), RPCERR_METHOD_NOT_FOUND,
                "Method not found (disabled)");
    // In the mining category and needing no wallet: the handler is reached
    // and answers.
    EXPECT_EQ(ErrorCodeOf("reservebalance"), 0);

    // Help hides the command too while no wallet is loaded. Once one is, the same empty call gets
    // as far as the handler, which answers RPCERR_MISC.
    EXPECT_EQ(rpcCommandTable.Help("sendtoaddress"), "help: unknown command: sendtoaddress");
    LoadWallet();
    EXPECT_EQ(ErrorCodeOf("sendtoaddress"), RPCERR_MISC);
    EXPECT_EQ(rpcCommandTable.Help("sendtoaddress").substr(0, 14), "sendtoaddress ");
}

TEST_F(DispatcherTest, SafeMode)
{
    LoadWallet();
    mapOptions["-testsafemode"] = "1";
    ExpectError(rpcCommandTable, "sendtoaddress", UniValue(UniValue::VARR), RPCERR_SAFE_MODE,
                "Safe mode: testsafemode enabled");
    // Not a wallet command, but its table row has fOkSafeMode false, and that alone decides the
    // refusal.
    ExpectError(rpcCommandTable, "getblockheader", UniValue(UniValue::VARR), RPCERR_SAFE_MODE,
                "Safe mode: testsafemode enabled");
    // These two may run in safe mode. Only the refusal is ruled out, so the check does not depend
    // on what the handlers answer.
    EXPECT_NE(ErrorCodeOf("getinfo"), RPCERR_SAFE_MODE);
    EXPECT_NE(ErrorCodeOf("getblockcount"), RPCERR_SAFE_MODE);
    EXPECT_TRUE(rpcCommandTable.Execute("help", Params({"stop"})).isStr());

    // -testsafemode is still set here, so this shows that -disablesafemode overrides it.
    // RPCERR_MISC then comes from the handlers, called without their arguments.
    mapOptions["-disablesafemode"] = "1";
    EXPECT_EQ(ErrorCodeOf("sendtoaddress"), RPCERR_MISC);
    EXPECT_EQ(ErrorCodeOf("getblockheader"), RPCERR_MISC);
}

TEST_F(DispatcherTest, HelpListing)
{
    const std::regex reHeader("== ([^=]+) ==");
    // Joins the section titles in listing order, each followed by a comma, so that one comparison
    // covers both the set of sections and their order.
    auto Headers = [&](const std::string& strListing) {
        std::string strHeaders;
        for (std::sregex_iterator it(strListing.begin(), strListing.end(), reHeader), end; it != end; ++it)
            strHeaders += (*it)[1].str() + ",";
        return strHeaders;
    };

    const std::string strListing = rpcCommandTable.Execute("help", UniValue(UniValue::VARR)).get_str();
    // Sorting goes by the raw category name, in which upper case precedes lower case: "KLQCOIN"
    // comes before "blockchain", which is shown as "Blockchain". No wallet is loaded, so there is
    // no Wallet section.
    EXPECT_EQ(Headers(strListing), "KLQCOIN,Blockchain,Control,Generating,Mining,Network,Rawtransactions,Util,");
    EXPECT_EQ(strListing.substr(0, 27), "== KLQCOIN ==\ncheckbudgets\n");
    EXPECT_NE(strListing.find("\nsubmitbudget \"proposal-name\" \"url\" payment-count block-start \"KLQ-address\" "
                              "monthy-payment \"fee-tx\"\n\n== Blockchain ==\ngetbestblockhash\n"),
              std::string::npos);
    EXPECT_NE(strListing.find("\n== Control ==\ngetinfo\nhelp ( \"command\" )\nstop\n\n"), std::string::npos);
    EXPECT_NE(strListing.back(), '\n');
    for (const char* pszHidden : {"invalidateblock", "reconsiderblock", "setmocktime"})
        EXPECT_EQ(strListing.find(pszHidden), std::string::npos) << pszHidden;

    LoadWallet();
    // An empty name asks for the whole listing, like "help" without arguments. The loaded wallet
    // adds its section at the end.
    const std::string strWithWallet = rpcCommandTable.Help("");
    EXPECT_EQ(Headers(strWithWallet),
              "KLQCOIN,Blockchain,Control,Generating,Mining,Network,Rawtransactions,Util,Wallet,");
    EXPECT_NE(strWithWallet.find("\n\n== Wallet ==\naddmultisigaddress nrequired "), std::string::npos);
}

TEST_F(DispatcherTest, HelpForOneCommand)
{
    auto Help = [](const UniValue& params) { return rpcCommandTable.Execute("help", params).get_str(); };
    // Hidden commands still have their full help.
    EXPECT_EQ(Help(Params({"setmocktime"})).substr(0, 22), "setmocktime timestamp\n");
    EXPECT_EQ(Help(Params({"invalidateblock"})).substr(0, 24), "invalidateblock \"hash\"\n\n");
    // An unknown name is answered with an ordinary string result, not an error.
    EXPECT_EQ(Help(Params({"nosuch"})), "help: unknown command: nosuch");
    EXPECT_EQ(Help(Params({"stop"})), "stop\n\nStop KLQCOIN server.");
    EXPECT_EQ(Help(Params({"help"})).substr(0, 41), "help ( \"command\" )\n\nList all commands, or");

    // A wrong argument type and a wrong argument count both give RPCERR_MISC; for the count, the
    // message is the help text of "help" itself.
    ExpectError(rpcCommandTable, "help", Params({5}), RPCERR_MISC, "JSON value is not a string as expected");
    ExpectError(rpcCommandTable, "help", Params({"a", "b"}), RPCERR_MISC, rpcCommandTable.Help("help"));
}

TEST_F(DispatcherTest, Stop)
{
    // Too many arguments bring the usage text, and the next check shows that such a call does not
    // request a shutdown.
    ExpectError(rpcCommandTable, "stop", Params({1, 2}), RPCERR_MISC, "stop\n\nStop KLQCOIN server.");
    EXPECT_FALSE(IsShutdownRequested());
    UniValue obj(UniValue::VOBJ);
    // One argument is accepted, even an empty object. The call sets the global shutdown flag,
    // which TearDown clears for the tests that follow.
    EXPECT_EQ(rpcCommandTable.Execute("stop", Params({obj})).get_str(), "KLQCOIN server stopping");
    EXPECT_TRUE(IsShutdownRequested());
}

TEST_F(DispatcherTest, TableContents)
{
    const std::vector<std::string> vNames = rpcCommandTable.ListCommands();
    EXPECT_EQ(vNames.size(), 124u);
    EXPECT_TRUE(std::is_sorted(vNames.begin(), vNames.end()));

    struct Row
    {
        const char* pszName;
        const char* pszCategory;
        bool fOkSafeMode, fThreadSafe, fRequiresWallet;
    };
    // No wallet is loaded, yet Find must return the wallet rows, and the hidden row as well:
    // refusing or hiding a command happens in Execute and Help, not in the lookup.
    const Row rows[] = {
        {"invalidateblock", "hidden", true, true, false},
        {"reservebalance", "mining", true, true, false},
        {"getblockheader", "blockchain", false, false, false},
        {"spork", "KLQCOIN", true, true, false},
        {"listunspent", "wallet", false, false, true},
        {"walletpassphrase", "wallet", true, false, true},
        {"help", "control", true, true, false},
        {"getinfo", "control", true, false, false},
    };
    for (const Row& row : rows) {
        const CRPCCommandEntry* pcmd = rpcCommandTable.Find(row.pszName);
        // Stops the test before a null row is dereferenced below.
        ASSERT_NE(pcmd, nullptr) << row.pszName;
        EXPECT_EQ(pcmd->strCategory, row.pszCategory) << row.pszName;
        EXPECT_EQ(pcmd->fOkSafeMode, row.fOkSafeMode) << row.pszName;
        EXPECT_EQ(pcmd->fThreadSafe, row.fThreadSafe) << row.pszName;
        EXPECT_EQ(pcmd->fRequiresWallet, row.fRequiresWallet) << row.pszName;
    }
}

namespace {

// What the probe handler saw of the two dispatcher locks.
std::atomic<bool> fMainHeld{false};
std::atomic<bool> fWalletHeld{false};

// Tries the lock from a new thread, because a try by the holder itself proves nothing: a recursive
// mutex would grant it. The result is therefore true when the calling thread holds the section as
// well.
bool HeldElsewhere(CLockableSection& cs)
{
    bool fLocked = false;
    std::thread t([&] {
        // A lock obtained here is released when the lambda ends, so the test leaves the section as
        // it found it.
        TRY_LOCK(cs, lock);
        fLocked = static_cast<bool>(lock);
    });
    t.join();
    return !fLocked;
}

UniValue Probe(const UniValue&, bool fHelp)
{
    // Handlers deliver their help by throwing it as a runtime_error; the table's Help collects the
    // text from there.
    if (fHelp)
        throw std::runtime_error("probe\n\nLooks at the locks.");
    fMainHeld = HeldElsewhere(cs_main);
    // Without a wallet there is no section to try, and the result is false.
    fWalletHeld = pwalletMain && HeldElsewhere(pwalletMain->cs_wallet);
    return "probed";
}

UniValue ThrowStandard(const UniValue&, bool fHelp)
{
    throw std::runtime_error(fHelp ? "throwstd" : "plain failure");
}

UniValue ThrowJSON(const UniValue&, bool fHelp)
{
    // The two lines separate the uses of help: the listing shows "throwjson" only, help for the
    // command shows both lines.
    if (fHelp)
        throw std::runtime_error("throwjson\nmore text");
    throw MakeRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Block not found");
}

// Returns even when asked for help, so the table gets no help text from it.
UniValue Quiet(const UniValue&, bool)
{
    return NullUniValue;
}

// The flags are, in order, fOkSafeMode, fThreadSafe and fRequiresWallet. "threadsafe" and "locked"
// share one handler and differ in fThreadSafe only, so a difference in what it sees comes from the
// dispatcher.
const CRPCCommandEntry vTestEntries[] = {
    {"test", "threadsafe", &Probe, true, true, false},
    {"test", "locked", &Probe, true, false, false},
    {"test", "throwstd", &ThrowStandard, true, true, false},
    {"test", "throwjson", &ThrowJSON, true, true, false},
    {"test", "quiet", &Quiet, true, true, false},
};
const CRPCCommandTable testTable(std::begin(vTestEntries), std::end(vTestEntries));

} // namespace

TEST_F(DispatcherTest, LocksTakenForHandlers)
{
    struct Case
    {
        const char* pszMethod;
        bool fWallet;
        bool fMain, fWalletLock;
    };
    // A thread-safe row runs without either lock. The other row takes cs_main, and the wallet's
    // lock too when a wallet is loaded, although it does not require one.
    const Case cases[] = {
        {"threadsafe", false, false, false},
        {"threadsafe", true, false, false},
        {"locked", false, true, false},
        {"locked", true, true, true},
    };
    for (const Case& c : cases) {
        if (c.fWallet)
            LoadWallet();
        EXPECT_EQ(testTable.Execute(c.pszMethod, UniValue(UniValue::VARR)).get_str(), "probed");
        EXPECT_EQ(fMainHeld, c.fMain) << c.pszMethod << c.fWallet;
        EXPECT_EQ(fWalletHeld, c.fWalletLock) << c.pszMethod << c.fWallet;
        UnloadWallet();
    }
    // Neither lock is left held.
    EXPECT_FALSE(HeldElsewhere(cs_main));
}

TEST_F(DispatcherTest, BusyLocksArePolledUntilFree)
{
    LoadWallet();
    // Each lock is held in turn while the other is free, so waiting is checked for both.
    for (CLockableSection* pcs : {&cs_main, &pwalletMain->cs_wallet}) {
        std::promise<void> held, release;
        std::thread holder([&] {
            LOCK(*pcs);
            held.set_value();
            release.get_future().wait();
        });
        // Makes sure that the lock is taken before the caller starts; otherwise the call could
        // finish first.
        held.get_future().wait();

        // Clears what earlier calls left, so that the values checked below come from this round.
        fMainHeld = fWalletHeld = false;
        std::atomic<bool> fDone{false};
        std::thread caller([&] {
            testTable.Execute("locked", UniValue(UniValue::VARR));
            fDone = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // An expectation, not an assertion: returning here would destroy threads not yet joined,
        // which ends the process.
        EXPECT_FALSE(fDone) << "ran while the other thread held the lock";
        release.set_value();
        holder.join();
        // Both threads use locals of this round by reference, so they are joined before those go
        // out of scope and before the results are read.
        caller.join();
        EXPECT_TRUE(fDone);
        EXPECT_TRUE(fMainHeld);
        EXPECT_TRUE(fWalletHeld);
    }
}

TEST_F(DispatcherTest, HandlerFailures)
{
    // A standard exception becomes an RPCERR_MISC error with its text as the message, while a
    // thrown error object keeps its own code and message.
    ExpectError(testTable, "throwstd", UniValue(UniValue::VARR), RPCERR_MISC, "plain failure");
    ExpectError(testTable, "throwjson", UniValue(UniValue::VARR), RPCERR_INVALID_ADDRESS_OR_KEY, "Block not found");
}

TEST_F(DispatcherTest, HelpFormatAndOrdering)
{
    // Upper-case categories sort first; each handler is asked once; a handler
    // that returns instead of throwing adds nothing.
    static const CRPCCommandEntry vEntries[] = {
        {"beta", "two", &ThrowStandard, true, true, false}, {"Alpha", "one", &ThrowJSON, true, true, false},
        {"alpha", "three", &Probe, true, true, false},      {"alpha", "again", &Probe, true, true, false},
        {"alpha", "silent", &Quiet, true, true, false},     {"hidden", "secret", &Quiet, true, true, false},
    };
    const CRPCCommandTable table(std::begin(vEntries), std::end(vEntries));
    // "Alpha" and "alpha" stay separate categories under the same heading. In the second, "again"
    // and "three" share Probe, so "probe" appears once, and "silent" adds nothing. The hidden
    // category has no section.
    EXPECT_EQ(table.Help(""), "== Alpha ==\nthrowjson\n\n== Alpha ==\nprobe\n\n== Beta ==\nthrowstd");
    EXPECT_EQ(table.Help("one"), "throwjson\nmore text");
    EXPECT_EQ(table.Help("silent"), "help: unknown command: silent");
}
