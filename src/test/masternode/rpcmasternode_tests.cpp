// The masternode commands through the command table: their parameter and
// error rows, the list, count, winner, score and configuration replies, and
// starting masternodes.
#include "masternode/activemasternode.h"
#include "masternode/masternodeconfig.h"
#include "script/base58.h"
#include "test/util/masternode_setup.h"
#include "test/util/masternode_wallet.h"
#include "test/util/rpc_call.h"

#include <gtest/gtest.h>

namespace {

// Exercises the masternode commands against the shared masternode list, the configuration file
// object, the local masternode, the sync stage and a test wallet. Tests put collaterals on the
// chain and entries in the list, call a command, and compare replies field by field. The wallet is
// a member but can be reached by the commands only within a `CMasternodeWalletScope`, which lets a
// test see the refusals without a wallet first. Later calls in a test often build on what earlier
// ones left behind, such as a locked wallet or a started masternode, so their order matters.
class RPCMasternodeTest : public MasternodeChainTest
{
protected:
    // One set serves several collaterals; the outpoint tells entries apart, not the keys.
    const TestMasternodeKeys keys{4};
    TestMasternodeWallet wallet;

    // Entries and key text live in process-wide objects and would otherwise still be there for the
    // next test.
    void TearDown() override
    {
        masternodeConfFile.vecEntries.clear();
        activeMasternode.SetMasternodeKeyText("");
        MasternodeChainTest::TearDown();
    }

    // Copied by range because `SecureString` has its own allocator, while the configuration takes
    // a `std::string`.
    std::string KeyText() const
    {
        const SecureString str = CGorvaneSecret(keys.keyMasternode).ToString();
        return std::string(str.begin(), str.end());
    }
    // A collateral of the keys on the chain and in the wallet.
    CTxIn AddWalletCollateral(int nHeight)
    {
        const CTxIn vin = AddCollateral(keys, nHeight);
        wallet.AddKey(keys.keyCollateral);
        // Amount and script match a real collateral of these keys, so the wallet side can
        // recognise the output. Outputs keep the order of the calls, which
        // `OutputsAndConfiguration` relies on when it erases the first.
        wallet.vOutputs.push_back({vin.prevout, CTxOut(MASTERNODE_COLLATERAL, PayToKeyHashScript(keys.pubKeyCollateral))});
        return vin;
    }
    // `getValStr` reads strings and numbers alike. A key that is absent gives empty text, so an
    // expected "" does not tell a missing field from an empty one.
    static std::vector<std::string> Strings(const UniValue& arr, const std::string& strKey)
    {
        std::vector<std::string> v;
        for (size_t i = 0; i < arr.size(); i++) v.push_back(find_value(arr[i], strKey).getValStr());
        return v;
    }
};

} // namespace

TEST_F(RPCMasternodeTest, ParameterRows)
{
    // The help text (its first line) for every count a command refuses.
    const struct {
        // Besides plain wrong counts, the rows hold modes that disagree with their count ("alias"
        // without a name, "local" with one) and an unknown mode. For `masternode`, "List" shows
        // that sub-commands are case-sensitive, while "count" and "start" show that the usage text
        // comes from the command they are handed to.
        const char* pszMethod;
        const char* pszParams;
        const char* pszUsage;
    } rows[] = {
        {"listmasternodes", "[\"a\", \"b\"]", "listmasternodes ( \"filter\" )"},
        {"getmasternodecount", "[\"a\"]", "getmasternodecount"},
        {"masternodecurrent", "[\"a\"]", "masternodecurrent"},
        {"masternodedebug", "[\"a\"]", "masternodedebug"},
        {"getmasternodestatus", "[\"a\"]", "getmasternodestatus"},
        {"getmasternodeoutputs", "[\"a\"]", "getmasternodeoutputs"},
        {"listmasternodeconf", "[\"a\", \"b\"]", "listmasternodeconf ( \"filter\" )"},
        {"getmasternodewinners", "[\"1\", \"a\", \"b\", \"c\"]", "getmasternodewinners ( blocks \"filter\" )"},
        {"getmasternodescores", "[\"1\", \"2\"]", "getmasternodescores ( blocks )"},
        {"createmasternodekey", "[\"a\"]", "createmasternodekey"},
        {"masternodeconnect", "[]", "masternodeconnect \"address\""},
        {"startmasternode", "[]", "startmasternode \"local|all|many|missing|disabled|alias\" lockwallet ( \"alias\" )"},
        {"startmasternode", "[\"alias\", \"false\"]", "startmasternode \"local|all|many|missing|disabled|alias\" lockwallet ( \"alias\" )"},
        {"startmasternode", "[\"local\", \"false\", \"x\"]", "startmasternode \"local|all|many|missing|disabled|alias\" lockwallet ( \"alias\" )"},
        {"startmasternode", "[\"some\", \"false\"]", "startmasternode \"local|all|many|missing|disabled|alias\" lockwallet ( \"alias\" )"},
        {"masternode", "[]", "masternode \"command\"..."},
        {"masternode", "[\"help\"]", "masternode \"command\"..."},
        {"masternode", "[\"List\"]", "masternode \"command\"..."},
        {"masternode", "[\"count\", \"x\"]", "getmasternodecount"},
        {"masternode", "[\"start\"]", "startmasternode \"local|all|many|missing|disabled|alias\" lockwallet ( \"alias\" )"},
    };
    for (const auto& row : rows) EXPECT_EQ(RPCUsageOf(row.pszMethod, row.pszParams), row.pszUsage) << row.pszMethod << row.pszParams;

    const RPCErrorCase errors[] = {
        {"[1]", -1, "JSON value is not a string as expected"},
    };
    // These commands take text even where the value is a block count, so the number 1 is refused
    // and "1" would be right.
    for (const char* pszMethod : {"listmasternodes", "listmasternodeconf", "getmasternodewinners", "getmasternodescores",
                                  "masternodeconnect", "masternode"})
        for (const auto& e : errors) EXPECT_RPC_ERROR(pszMethod, e.strParams, e.nCode, e.strMessage);
    // The wallet-lock parameter is text as well: false without quotes is refused.
    EXPECT_RPC_ERROR("startmasternode", "[\"many\", false]", -1, "JSON value is not a string as expected");

    // "enforce" is still accepted as a sub-command and answers null, without the usage text.
    const std::string strMulti = CallRPC("masternode", "[\"enforce\"]").write();
    EXPECT_EQ(strMulti, "null");
}

TEST_F(RPCMasternodeTest, ListsAndCounts)
{
    const TestMasternodeKeys keys2(5);
    const CTxIn vinEnabled = AddCollateral(keys, 10);
    const CTxIn vinExpired = AddCollateral(keys2, 11);
    masternodeManager.Add(EntryOf(keys, vinEnabled));
    // Has its own keys and an IPv6 address, so the two entries differ in network as well as in
    // state.
    CMasternode mnExpired = EntryOf(keys2, vinExpired, 60, "[2001:4860::8888]:51478");
    masternodeManager.Add(mnExpired);
    {
        LOCK(masternodeManager.cs);
        // The state is forced after adding. Recording a check as just made keeps it in place,
        // since a fresh check would work the state out anew. The lock covers both lines because
        // `Find` returns an entry inside the list.
        masternodeManager.Find(vinExpired)->activeState = CMasternode::EXPIRED;
        masternodeManager.Find(vinExpired)->nLastChecked = GetTime();
    }

    const UniValue list = CallRPC("listmasternodes");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].getKeys(), (std::vector<std::string>{"rank", "network", "txhash", "outidx", "status", "addr",
                                                           "version", "lastseen", "activetime", "lastpaid"}));
    for (size_t i = 0; i < list.size(); i++) {
        // Entries are told apart by transaction hash, so the loop does not depend on their order.
        // The expired one has rank 0, meaning it has no place in the ranking.
        const bool fEnabled = find_value(list[i], "txhash").get_str() == vinEnabled.prevout.hash.ToString();
        EXPECT_EQ(find_value(list[i], "status").get_str(), fEnabled ? "ENABLED" : "EXPIRED");
        EXPECT_EQ(find_value(list[i], "network").get_str(), fEnabled ? "ipv4" : "ipv6");
        EXPECT_EQ(find_value(list[i], "rank").get_int(), fEnabled ? 1 : 0);
        EXPECT_EQ(find_value(list[i], "lastseen").get_int64(), nNow - 60);
        EXPECT_EQ(find_value(list[i], "activetime").get_int64(), 600);
    }
    // Filters are case-sensitive substrings of hash, state and address.
    EXPECT_EQ(CallRPC("listmasternodes", "[\"enabled\"]").size(), 0u);
    EXPECT_EQ(Strings(CallRPC("listmasternodes", "[\"ENABLED\"]"), "txhash"),
              std::vector<std::string>{vinEnabled.prevout.hash.ToString()});
    // A piece from the middle of the hash shows that the filter matches at other places than the
    // start.
    const std::string strPart = vinExpired.prevout.hash.ToString().substr(3, 20);
    EXPECT_EQ(CallRPC("listmasternodes", "[" + Quoted(strPart) + "]").size(), 1u);

    const UniValue count = CallRPC("getmasternodecount");
    EXPECT_EQ(count.getKeys(),
              (std::vector<std::string>{"total", "stable", "enabled", "inqueue", "ipv4", "ipv6", "onion"}));
    EXPECT_EQ(find_value(count, "total").get_int(), 2);
    EXPECT_EQ(find_value(count, "enabled").get_int(), 1);
    EXPECT_EQ(find_value(count, "ipv4").get_int(), 1);
    // Counted whatever their state.
    EXPECT_EQ(find_value(count, "ipv6").get_int(), 1);

    const UniValue current = CallRPC("masternodecurrent");
    EXPECT_EQ(current.getKeys(),
              (std::vector<std::string>{"protocol", "txhash", "pubkey", "lastseen", "activeseconds"}));
    EXPECT_EQ(find_value(current, "activeseconds").get_int64(), 600);

    // A score for every height from 5 below the tip to 19 above it.
    EXPECT_EQ(CallRPC("getmasternodescores", "[\"5\"]").size(), 25u);
    // The leading digits count: "12abc" is read as 12, giving 12 + 20 = 32. With "-30" the walk
    // would begin at tip + 30, beyond its end at tip + 19, so nothing is listed.
    EXPECT_EQ(CallRPC("getmasternodescores", "[\"12abc\"]").size(), 32u);
    EXPECT_EQ(CallRPC("getmasternodescores", "[\"-30\"]").size(), 0u);
    // Text without leading digits and a value one above the largest 32-bit integer end in the same
    // error.
    EXPECT_RPC_ERROR("getmasternodescores", "[\"abc\"]", -1, "Exception on param 2");
    EXPECT_RPC_ERROR("getmasternodescores", "[\"2147483648\"]", -1, "Exception on param 2");
    // A count near the limit walks the heights of the chain only.
    EXPECT_EQ(CallRPC("getmasternodescores", "[\"2147483647\"]").size(), size_t(chainActive.Height() + 20));

    // An empty list makes `masternodecurrent` raise an error, not return an empty object.
    masternodeManager.Clear();
    EXPECT_RPC_ERROR("masternodecurrent", "[]", -1, "unknown");
}

TEST_F(RPCMasternodeTest, Winners)
{
    const int nTip = chainActive.Height();
    const UniValue winners = CallRPC("getmasternodewinners");
    // The default count is 10, so the heights run from tip - 10 to tip + 19, which is 30 entries.
    ASSERT_EQ(winners.size(), 30u);
    EXPECT_EQ(find_value(winners[0], "nHeight").get_int(), nTip - 10);
    // No winner has been voted for, so each height falls back to this placeholder with 0 votes.
    // That is also why the filter "Unknown" below keeps all 23 entries and "XYZ" none.
    EXPECT_EQ(find_value(find_value(winners[0], "winner"), "address").get_str(), "Unknown");
    EXPECT_EQ(find_value(find_value(winners[0], "winner"), "nVotes").get_int(), 0);
    // Unlike `getmasternodescores`, this command takes text without digits as 0 and lists the 20
    // heights from the tip on.
    EXPECT_EQ(CallRPC("getmasternodewinners", "[\"abc\"]").size(), 20u);
    EXPECT_EQ(CallRPC("getmasternodewinners", "[\"3\", \"Unknown\"]").size(), 23u);
    EXPECT_EQ(CallRPC("getmasternodewinners", "[\"3\", \"XYZ\"]").size(), 0u);
    // A third parameter: no filter.
    EXPECT_EQ(CallRPC("getmasternodewinners", "[\"3\", \"XYZ\", \"z\"]").size(), 23u);
    EXPECT_EQ(CallRPC("getmasternodewinners", "[\"2147483647\"]").size(), size_t(nTip + 20));

    // Without a tip two of the commands answer the number 0 instead of an array, while the scores
    // are an empty collection; a caller has to expect either form.
    chainActive.SetTip(nullptr);
    EXPECT_EQ(CallRPC("getmasternodewinners").write(), "0");
    EXPECT_EQ(CallRPC("listmasternodes").write(), "0");
    EXPECT_EQ(CallRPC("getmasternodescores").size(), 0u);
    EXPECT_EQ(find_value(CallRPC("getmasternodecount"), "inqueue").get_int(), 0);
}

TEST_F(RPCMasternodeTest, LocalMasternodeStatus)
{
    EXPECT_RPC_ERROR("getmasternodestatus", "[]", -1, "This is not a masternode");
    // Gets past the first refusal. The next one comes because no input is set yet, and it carries
    // the same status text that `masternodedebug` returns.
    fRunMasternode = true;
    EXPECT_RPC_ERROR("getmasternodestatus", "[]", -1,
                     "Masternode not found in the list of available masternodes. Current status: Node just started, "
                     "not yet activated");
    EXPECT_EQ(CallRPC("masternodedebug").get_str(), "Node just started, not yet activated");

    const CTxIn vin = AddCollateral(keys, 10);
    // The status command looks the local input up in the list, so the entry must be there under
    // the same `vin` that is activated next.
    masternodeManager.Add(EntryOf(keys, vin));
    activeMasternode.EnableHotColdMasterNode(vin, CService("8.8.8.8:51478"));
    const UniValue status = CallRPC("getmasternodestatus");
    EXPECT_EQ(status.getKeys(),
              (std::vector<std::string>{"txhash", "outputidx", "netaddr", "addr", "status", "message"}));
    EXPECT_EQ(find_value(status, "status").get_int(), 4);
    EXPECT_EQ(find_value(status, "message").get_str(), "Masternode successfully started");
    EXPECT_EQ(find_value(status, "netaddr").get_str(), "8.8.8.8:51478");
    // The address belongs to the collateral key, not to the key the masternode signs with.
    EXPECT_EQ(find_value(status, "addr").get_str(), CGorvaneAddress(keys.pubKeyCollateral.GetID()).ToString());

    // Initial and synced: the collateral is looked for.
    {
        LOCK(activeMasternode.cs);
        activeMasternode.status = LOCAL_MN_INITIAL;
    }
    // Once syncing is finished, the initial state no longer explains why the node is not running,
    // so the command goes looking for a collateral. No wallet is in scope here, and the failure is
    // raised as an error.
    masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_FINISHED;
    EXPECT_RPC_ERROR("masternodedebug", "[]", -1,
                     "Missing masternode input, please look at the documentation for instructions on masternode "
                     "creation\n");
}

TEST_F(RPCMasternodeTest, OutputsAndConfiguration)
{
    // Must come before the scope below, which makes the wallet available for the rest of the test.
    EXPECT_RPC_ERROR("getmasternodeoutputs", "[]", -4, "This command needs the wallet, which is not loaded");
    EXPECT_RPC_ERROR("startmasternode", "[\"many\", \"false\"]", -4,
                     "This command needs the wallet, which is not loaded");

    CMasternodeWalletScope scope(wallet);
    const CTxIn vinListed = AddWalletCollateral(10);
    const CTxIn vinConf = AddWalletCollateral(11);
    wallet.LockCoin(vinConf.prevout);
    // One collateral is in the list and the other is not, which makes "mn1" show as enabled and
    // "mn2" as missing. The index "x0" of "bad" does not convert to a number, so that entry is
    // left out of the listing and of the start totals.
    masternodeManager.Add(EntryOf(keys, vinListed));
    const std::string strListed = vinListed.prevout.hash.ToString();
    const std::string strConf = vinConf.prevout.hash.ToString();
    masternodeConfFile.Add("mn1", "8.8.4.4:51478", KeyText(), strListed, "0");
    masternodeConfFile.Add("mn2", "8.8.4.5:51478", KeyText(), strConf, "0");
    masternodeConfFile.Add("bad", "8.8.4.6:51478", KeyText(), strConf, "x0");

    // The configured collateral is listed, and locked again afterwards.
    EXPECT_EQ(Strings(CallRPC("getmasternodeoutputs"), "txhash"), (std::vector<std::string>{strListed, strConf}));
    // To be offered, a locked output has to be unlocked for a moment. Left unlocked, the
    // collateral could be spent by an ordinary payment.
    EXPECT_TRUE(wallet.setLocked.count(vinConf.prevout));

    const UniValue conf = CallRPC("listmasternodeconf");
    EXPECT_EQ(Strings(conf, "alias"), (std::vector<std::string>{"mn1", "mn2"}));
    EXPECT_EQ(Strings(conf, "status"), (std::vector<std::string>{"ENABLED", "MISSING"}));
    // The configured keys are masked in the reply; showing them would give away the masternode's
    // signing key.
    EXPECT_EQ(Strings(conf, "privateKey"), (std::vector<std::string>{"***", "***"}));
    EXPECT_TRUE(find_value(conf[0], "outputIndex").isStr());
    EXPECT_EQ(Strings(CallRPC("listmasternodeconf", "[\"MISSING\"]"), "alias"), std::vector<std::string>{"mn2"});

    // "missing" and "disabled" wait for the list.
    masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_LIST;
    EXPECT_RPC_ERROR("startmasternode", "[\"missing\", \"false\"]", -1,
                     "You can't use this command until masternode list is synced\n");
    // One stage past the list is enough; the sync need not be finished.
    masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_WINNERS;
    // The older spelling "start-missing" works as "missing" does. Of the configured entries just
    // "mn2" qualifies, hence a total of 1.
    const UniValue missing = CallRPC("startmasternode", "[\"start-missing\", \"false\"]");
    EXPECT_EQ(find_value(missing, "overall").get_str(),
              "Successfully started 1 masternodes, failed to start 0, total 1");
    EXPECT_EQ(Strings(find_value(missing, "detail"), "alias"), std::vector<std::string>{"mn2"});
    EXPECT_EQ(Strings(find_value(missing, "detail"), "result"), std::vector<std::string>{"success"});
    // "false" leaves the wallet as it was; this count is the base for the later checks.
    EXPECT_EQ(wallet.nLockCalls, 0);

    // "many" starts every entry whose index converts; "true" locks after.
    wallet.vOutputs.erase(wallet.vOutputs.begin());
    // The mocked clock stands still by itself. Moving it gives the second start of "mn2" a later
    // time than the first.
    SetMockedTime(nNow + 10);
    const UniValue many = CallRPC("startmasternode", "[\"many\", \"true\"]");
    EXPECT_EQ(find_value(many, "overall").get_str(),
              "Successfully started 1 masternodes, failed to start 1, total 2");
    EXPECT_EQ(Strings(find_value(many, "detail"), "error"),
              (std::vector<std::string>{"Could not allocate vin " + strListed + ":0 for masternode 8.8.4.4:51478",
                                        ""}));
    // One lock after the whole run, not one per entry, and a failed entry does not prevent it.
    EXPECT_EQ(wallet.nLockCalls, 1);

    // The wallet is still locked by the "true" of the call before, so this start is refused.
    EXPECT_RPC_ERROR("startmasternode", "[\"alias\", \"false\", \"mn2\"]", -13,
                     "Error: Please enter the wallet passphrase with walletpassphrase first.");
    wallet.fLocked = false;
    // An alias that is not configured counts as one failure, unlike in `mnbudgetvote`. "True" with
    // a capital does not lock the wallet: the count stays at 1.
    const UniValue alias = CallRPC("masternode", "[\"start-alias\", \"True\", \"nope\"]");
    EXPECT_EQ(find_value(alias, "overall").get_str(),
              "Successfully started 0 masternodes, failed to start 1, total 1");
    EXPECT_EQ(find_value(find_value(alias, "detail")[0], "error").get_str(),
              "could not find alias in config. Verify with list-conf.");
    EXPECT_EQ(wallet.nLockCalls, 1);
    SetMockedTime(nNow + 20);
    const UniValue aliasStarted = CallRPC("startmasternode", "[\"alias\", \"false\", \"mn2\"]");
    // The wording depends on the mode: "successful" for a single alias, "success" for the missing
    // ones above.
    EXPECT_EQ(Strings(find_value(aliasStarted, "detail"), "result"), std::vector<std::string>{"successful"});

    EXPECT_RPC_ERROR("startmasternode", "[\"local\", \"false\"]", -1,
                     "you must set masternode=1 in the configuration\n");
}

TEST_F(RPCMasternodeTest, LocalStartAndKeys)
{
    CMasternodeWalletScope scope(wallet);
    fRunMasternode = true;
    // With no balance the node cannot start from its own wallet and settles for waiting to be
    // activated from outside.
    wallet.nBalance = 0;
    EXPECT_EQ(CallRPC("startmasternode", "[\"local\", \"true\"]").get_str(),
              "Not capable masternode: Hot node, waiting for remote activation.");
    // The lock follows the parameter, not the outcome: the start did not succeed, yet the wallet
    // is locked.
    EXPECT_EQ(wallet.nLockCalls, 1);
    // Already started: nothing runs and the wallet stays unlocked.
    wallet.fLocked = false;
    {
        LOCK(activeMasternode.cs);
        // Forcing the state is enough, because the command answers from it before doing any work.
        // "start" is taken as another name for "local".
        activeMasternode.status = LOCAL_MN_STARTED;
    }
    EXPECT_EQ(CallRPC("startmasternode", "[\"start\", \"true\"]").get_str(), "Masternode successfully started");
    EXPECT_EQ(wallet.nLockCalls, 1);

    const std::string strKey1 = CallRPC("createmasternodekey").get_str();
    const std::string strKey2 = CallRPC("masternode", "[\"genkey\"]").get_str();
    // Both ways of asking must make a new key per call; equal texts would mean that a key was
    // reused.
    EXPECT_NE(strKey1, strKey2);
    for (const std::string& strKey : {strKey1, strKey2}) {
        CGorvaneSecret secret;
        ASSERT_TRUE(secret.SetString(strKey));
        EXPECT_TRUE(secret.GetKey().IsValid());
        // The text form of a private key records whether its public key is compressed. Masternode
        // keys are made uncompressed, and this flag must survive the round trip through text.
        EXPECT_FALSE(secret.GetKey().IsCompressed());
    }

    // Relies on nothing listening on port 1 of the local machine; a failed connection is an error,
    // not a reply.
    EXPECT_RPC_ERROR("masternodeconnect", "[\"localhost:1\"]", -1, "error connecting\n");
}
