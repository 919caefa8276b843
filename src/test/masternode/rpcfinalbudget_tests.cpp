// Tests of the finalized-budget command and the old budget multiplexer:
// help texts and usage rows, votes of every "masternode.conf" entry and of
// the local masternode, the finalized budgets and their votes listed with
// repeated keys, and the sub-commands handed to the proposal commands.
#include "masternode/masternodeconfig.h"
#include "script/base58.h"
#include "test/util/budget_setup.h"
#include "test/util/rpc_call.h"

#include <gtest/gtest.h>

namespace {

// Checks the finalized-budget command and the old budget multiplexer on a chain with three listed
// masternodes. A test stores budgets or proposals in `budgetManager`, fills `masternodeConfFile`
// or the key and input of `activeMasternode` as the voter, and calls the command. It then compares
// the reply as JSON text and, after voting, looks into the manager's maps for what was kept.
// Configuration and local key are process-wide, so `TearDown` clears them before the base class
// takes its own state down.
class RPCFinalBudgetTest : public BudgetChainTest
{
protected:
    void SetUp() override
    {
        BudgetChainTest::SetUp();
        // Gives `vVoters` and `vVoterKeys` the indices 0 to 2 that the tests use; it needs the
        // base set-up to have run.
        AddMasternodes(3);
    }
    void TearDown() override
    {
        masternodeConfFile.vecEntries.clear();
        activeMasternode.SetMasternodeKeyText("");
        BudgetChainTest::TearDown();
    }

    // `SecureString` is a different type from `std::string` because of its allocator, so the
    // characters are copied across by range.
    static std::string KeyText(const CKey& key)
    {
        const SecureString str = CGorvaneSecret(key).ToString();
        return std::string(str.begin(), str.end());
    }
    // The collateral hash is left empty: "vote-many" finds a masternode by its key, so alias and
    // key are what matter here. Entries go straight into the vector, and two may share an alias.
    void AddConfEntry(const std::string& strAlias, const std::string& strKey)
    {
        masternodeConfFile.vecEntries.emplace_back(strAlias, "8.8.8.8:51478", strKey, "", "0");
    }
    // Returns the reply as JSON text, so a string reply arrives with its quotes: success reads
    // "\"success\"".
    static std::string Call(const std::string& strCommand, const std::string& strHash)
    {
        return CallRPC("mnfinalbudget", "[" + Quoted(strCommand) + ", " + Quoted(strHash) + "]").write();
    }
};

// Compared as the whole message and not just its first line, so the spacing counts too: "getvotes"
// is followed by five spaces, which puts its dash one column further right than the others.
const char* const FINALBUDGET_HELP = "mnfinalbudget \"command\"... ( \"passphrase\" )\n"
                                     "Vote or show current budgets\n"
                                     "\n"
                                     "Available commands:\n"
                                     "  vote-many   - Vote on a finalized budget\n"
                                     "  vote        - Vote on a finalized budget\n"
                                     "  show        - Show existing finalized budgets\n"
                                     "  getvotes     - Get vote information for each finalized budget\n";

} // namespace

TEST_F(RPCFinalBudgetTest, UsageRows)
{
    const RPCErrorCase cases[] = {
        {"[]", -1, FINALBUDGET_HELP},
        {"[\"nope\"]", -1, FINALBUDGET_HELP},
        {"[\"vote-many\"]", -1, "Correct usage is 'mnfinalbudget vote-many BUDGET_HASH'"},
        {"[\"vote-many\", \"00\", \"00\"]", -1, "Correct usage is 'mnfinalbudget vote-many BUDGET_HASH'"},
        {"[\"vote\"]", -1, "Correct usage is 'mnfinalbudget vote BUDGET_HASH'"},
        {"[\"getvotes\", \"00\", 1]", -1, "Correct usage is 'mnbudget getvotes budget-hash'"},
    };
    for (const RPCErrorCase& c : cases)
        EXPECT_RPC_ERROR("mnfinalbudget", c.strParams, c.nCode, c.strMessage);
    // "suggest" is accepted though the help does not list it, and answers null with or without
    // further parameters.
    EXPECT_TRUE(CallRPC("mnfinalbudget", "[\"suggest\"]").isNull());
    EXPECT_TRUE(CallRPC("mnfinalbudget", "[\"suggest\", 1, 2]").isNull());
    EXPECT_EQ(CallRPC("mnfinalbudget", "[\"show\"]").write(), "{}");
    // An unknown hash is answered with a string instead of an RPC error.
    EXPECT_EQ(Call("getvotes", uint256(8).ToString()), "\"Unknown budget hash\"");
}

TEST_F(RPCFinalBudgetTest, VoteManyReportsEveryEntryUnderItsAlias)
{
    const uint256 hashBudget = StoreBudget(PaidBudget({CBudgetPayoutLine(uint256(1), payee, COIN)}, 6));
    // Four entries cover the outcomes: two listed keys under one alias, a text that is no key, and
    // a valid key no listed masternode has. That gives two successes and two failures.
    AddConfEntry("twice", KeyText(vVoterKeys[0].keyMasternode));
    AddConfEntry("twice", KeyText(vVoterKeys[1].keyMasternode));
    AddConfEntry("badkey", "not a key");
    AddConfEntry("unlisted", KeyText(FixedKey(99)));
    // Added before the votes, so that their announcements can reach it; the two accepted votes
    // must leave two inventory items.
    CNode* ppeer = AddRelayPeer();

    const UniValue answer = CallRPC("mnfinalbudget", "[\"vote-many\", " + Quoted(hashBudget.ToString()) + "]");
    EXPECT_EQ(answer.getKeys(), (std::vector<std::string>{"overall", "detail"}));
    EXPECT_EQ(find_value(answer, "overall").get_str(), "Voted successfully 2 time(s) and failed 2 time(s).");
    const UniValue& detail = find_value(answer, "detail");
    // The detail object repeats the key "twice", once per entry. Its members are therefore read by
    // position; a lookup by name would stop at the first of them.
    EXPECT_EQ(detail.getKeys(), (std::vector<std::string>{"twice", "twice", "badkey", "unlisted"}));
    EXPECT_EQ(detail[0].write(), "{\"result\":\"success\"}");
    EXPECT_EQ(detail[1].write(), "{\"result\":\"success\"}");
    EXPECT_EQ(find_value(detail[2], "result").get_str(), "failed");
    // Finding the prefix with `rfind` at position 0 is a starts-with test; the rest of the message
    // is left open.
    EXPECT_EQ(find_value(detail[2], "errorMessage").get_str().rfind(
                  "Masternode signing error, could not set key correctly: ", 0),
              0u);
    EXPECT_EQ(detail[3].write(), "{\"result\":\"failed\",\"errorMessage\":\"Can't find masternode by pubkey\"}");
    {
        LOCK(budgetManager.cs);
        // The failed entries must leave no trace, neither with the budget nor among the votes
        // seen.
        EXPECT_EQ(budgetManager.mapFinalizedBudgets[hashBudget].mapVoterVotes.size(), 2u);
        EXPECT_EQ(budgetManager.mapSeenFinalBudgetVotes.size(), 2u);
    }
    EXPECT_EQ(TakeInventory(ppeer).size(), 2u);

    // A budget the manager does not hold: its text is each result.
    const uint256 hashMissing(77);
    const UniValue missing = CallRPC("mnfinalbudget", "[\"vote-many\", " + Quoted(hashMissing.ToString()) + "]");
    // The manager's refusal is put under "result" itself, not under "errorMessage" as the key and
    // lookup failures are.
    EXPECT_EQ(find_value(find_value(missing, "detail")[0], "result").get_str(),
              "Finalized Budget " + hashMissing.ToString() + " not found!");
}

TEST_F(RPCFinalBudgetTest, VoteOfTheLocalMasternode)
{
    const uint256 hashBudget = StoreBudget(PaidBudget({CBudgetPayoutLine(uint256(1), payee, COIN)}, 6));
    const std::string strHash = hashBudget.ToString();
    // The three calls go one stage further each time: no key, then a key without an input, then
    // both. The first two must not store a vote, since a single one is counted at the end.
    EXPECT_EQ(Call("vote", strHash), "\"Error upon calling SetKey\"");
    activeMasternode.SetMasternodeKeyText(CGorvaneSecret(vVoterKeys[2].keyMasternode).ToString());
    EXPECT_EQ(Call("vote", strHash), "\"Failure to find masternode in list : " + CTxIn().ToString() + "\"");
    {
        LOCK(activeMasternode.cs);
        // Has to be the input belonging to the key set above, index 2 in both arrays, for the vote
        // to count as this masternode's.
        activeMasternode.vin = vVoters[2];
    }
    EXPECT_EQ(Call("vote", strHash), "\"success\"");
    {
        LOCK(budgetManager.cs);
        EXPECT_EQ(budgetManager.mapFinalizedBudgets[hashBudget].mapVoterVotes.size(), 1u);
        EXPECT_EQ(budgetManager.mapSeenFinalBudgetVotes.size(), 1u);
    }
    // Any text is taken as a hash; the manager's answer decides.
    EXPECT_EQ(Call("vote", "xyz"), "\"Error voting : Finalized Budget " + uint256("xyz").ToString() + " not found!\"");
}

TEST_F(RPCFinalBudgetTest, ShowListsBudgetsSharingANameAndGetVotesTheirVotes)
{
    const uint256 hashFirst = StoreBudget(PaidBudget({CBudgetPayoutLine(uint256(1), payee, COIN)}, 6));
    // The second payout line gives this budget another hash than the first while the name stays
    // the same, so both are held and "show" must repeat the key "main".
    const uint256 hashSecond = StoreBudget(
        PaidBudget({CBudgetPayoutLine(uint256(1), payee, COIN), CBudgetPayoutLine(uint256(2), payee, COIN)}, 6));
    const CFinalizedBudgetVote vote = BudgetVote(0, hashSecond);
    {
        LOCK(budgetManager.cs);
        // Placed directly under the hash of the voter's outpoint, the key the map is ordered by,
        // without passing through the manager's own vote handling.
        budgetManager.mapFinalizedBudgets[hashSecond].mapVoterVotes[vote.vin.prevout.GetHash()] = vote;
    }
    const UniValue shown = CallRPC("mnfinalbudget", "[\"show\"]");
    ASSERT_EQ(shown.getKeys(), (std::vector<std::string>{"main", "main"}));
    // Most votes first.
    const UniValue& second = shown[0];
    EXPECT_EQ(second.getKeys(), (std::vector<std::string>{"FeeTX", "Hash", "BlockStart", "BlockEnd", "Proposals",
                                                          "VoteCount", "Status", "IsValid", "IsValidReason"}));
    EXPECT_EQ(find_value(second, "Hash").get_str(), hashSecond.ToString());
    EXPECT_EQ(find_value(second, "BlockStart").get_int(), TEST_SUPERBLOCK);
    // One block is paid per payout line, so two lines end at start + 2 - 1.
    EXPECT_EQ(find_value(second, "BlockEnd").get_int(), TEST_SUPERBLOCK + 1);
    EXPECT_EQ(find_value(second, "VoteCount").get_int(), 1);
    EXPECT_EQ(find_value(second, "Proposals").get_str(), uint256(1).ToString() + "," + uint256(2).ToString());
    EXPECT_TRUE(find_value(second, "IsValid").get_bool());
    EXPECT_EQ(find_value(second, "IsValidReason").get_str(), "");
    EXPECT_EQ(find_value(shown[1], "Hash").get_str(), hashFirst.ToString());
    {
        LOCK(budgetManager.cs);
        EXPECT_EQ(find_value(shown[1], "FeeTX").get_str(),
                  budgetManager.mapFinalizedBudgets[hashFirst].hashFeeTx.ToString());
    }

    const UniValue votes = CallRPC("mnfinalbudget", "[\"getvotes\", " + Quoted(hashSecond.ToString()) + "]");
    // Votes are keyed by the short text of the voter's outpoint, while `nHash` inside holds the
    // hash of that same outpoint.
    ASSERT_EQ(votes.getKeys(), std::vector<std::string>{vote.vin.prevout.ToCompactString()});
    EXPECT_EQ(votes[0].write(), "{\"nHash\":\"" + vote.vin.prevout.GetHash().ToString() +
                                    "\",\"nTime\":" + std::to_string(vote.nTime) + ",\"fValid\":true}");
    // A held budget without votes gives an empty object, which sets it apart from a hash that is
    // not held.
    EXPECT_EQ(CallRPC("mnfinalbudget", "[\"getvotes\", " + Quoted(hashFirst.ToString()) + "]").write(), "{}");
}

TEST_F(RPCFinalBudgetTest, TheMultiplexerHandsSubCommandsOn)
{
    EXPECT_EQ(RPCUsageOf("mnbudget", "[]"), "mnbudget \"command\"... ( \"passphrase\" )");
    EXPECT_EQ(RPCUsageOf("mnbudget", "[\"nope\"]"), "mnbudget \"command\"... ( \"passphrase\" )");
    for (const std::string strParams : {"[\"vote-alias\"]", "[\"vote-alias\", \"a\", \"b\", \"c\"]"})
        EXPECT_RPC_ERROR("mnbudget", strParams, -1,
                         "vote-alias is not supported with this command\nPlease use mnbudgetvote instead.\n");

    // With a proposal stored, the rows for "show" and "getvotes" compare real answers instead of
    // an unknown-name error.
    const uint256 hashProposal = StoreProposal(PaidProposal("p", 6));
    const struct {
        std::string strMultiplexed;
        std::string strMethod;
        std::string strParams;
    } forwarded[] = {
        {"[\"show\", \"p\"]", "getbudgetinfo", "[\"p\"]"},
        {"[\"getinfo\"]", "getbudgetinfo", "[]"},
        {"[\"getvotes\", \"p\"]", "getbudgetvotes", "[\"p\"]"},
        {"[\"projection\"]", "getbudgetprojection", "[]"},
        {"[\"nextblock\"]", "getnextsuperblock", "[]"},
        {"[\"check\"]", "checkbudgets", "[]"},
        {"[\"vote-many\", " + Quoted(hashProposal.ToString()) + ", \"yes\"]", "mnbudgetvote",
         "[\"many\", " + Quoted(hashProposal.ToString()) + ", \"yes\"]"},
    };
    // Both ways must give the same JSON, so the expected replies need not be spelled out.
    // "vote-many" is turned into the mode "many" in front of the remaining parameters; without
    // configured entries it casts no vote, so neither call disturbs the other.
    for (const auto& c : forwarded)
        EXPECT_EQ(CallRPC("mnbudget", c.strMultiplexed).write(), CallRPC(c.strMethod, c.strParams).write())
            << c.strMultiplexed;
    // The handler's own help for its wrong counts.
    EXPECT_EQ(RPCUsageOf("mnbudget", "[\"nextblock\", 1]"), RPCUsageOf("getnextsuperblock", "[1]"));
    // The sub-command's name is dropped and the rest passed on unchecked, so the counts are
    // refused by the handler itself: "getinfo" with two names becomes `getbudgetinfo` with two.
    EXPECT_EQ(RPCUsageOf("mnbudget", "[\"getinfo\", \"a\", \"b\"]"), RPCUsageOf("getbudgetinfo", "[\"a\", \"b\"]"));
    EXPECT_EQ(RPCUsageOf("mnbudget", "[\"prepare\"]"), RPCUsageOf("preparebudget", "[]"));
}
