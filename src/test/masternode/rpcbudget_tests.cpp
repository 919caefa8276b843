// Tests of the budget proposal and vote commands: parameter and error rows,
// help texts, the fee payment through the wallet, the proposal lists, the
// next superblock, and the vote commands' answers.
#include "chain/main.h"
#include "consensus/chainparams.h"
#include "masternode/masternode-budget.h"
#include "rpc/rpcserver.h"
#include "script/base58.h"
#include "script/standard.h"
#include "test/util/datadir_setup.h"
#include "test/util/index_chain.h"
#include "test/util/rpc_call.h"
#include "test/util/script_keys.h"
#include "test/util/test_wallet.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the budget commands through the RPC call helpers against process-wide state: the active
// chain, `budgetManager`, the registered wallet and the mocked clock. The constructor picks the
// network, fixes the clock and empties the manager; a test then sets a tip, registers a wallet or
// stores proposals directly, and compares a command's reply or error with the expected text.
// `Params` and `Broadcast` describe the same proposal, once as JSON and once as an object, so a
// test can predict the hash a command works out. The destructor undoes wallet, tip, proposals and
// clock, so that nothing leaks into the next test.
class RPCBudgetTest : public DataDirTest
{
protected:
    // Owns the index entries `chainActive` points into while a tip is set, so it may be freed only
    // after the tip has been cleared.
    std::unique_ptr<TestIndexChain> chain;
    std::string strAddress;

    // The network comes first because the base58 text of an address carries a prefix taken from
    // the selected chain parameters.
    RPCBudgetTest()
    {
        SelectNetwork(CBaseChainParams::REGTEST);
        strAddress = CGorvaneAddress(FixedKey(1).GetPubKey().GetID()).ToString();
        SetMockedTime(1700000000);
        budgetManager.Clear();
    }
    // The wallets are locals of the test bodies and are already gone here, so the registered
    // pointer is dropped before anything else. The tip goes while `chain` still exists, since
    // members are destroyed after this body.
    ~RPCBudgetTest() override
    {
        RegisterNodeWallet(nullptr);
        SetTipHeight(-1);
        budgetManager.Clear();
        SetMockedTime(0);
    }

    // The active chain up to nHeight; none for -1.
    void SetTipHeight(int nHeight)
    {
        LOCK(cs_main);
        // Clearing the tip before the reset keeps `chainActive` from pointing at freed entries
        // when a test moves from one height to another.
        chainActive.SetTip(nullptr);
        chain.reset();
        if (nHeight < 0)
            return;
        // Heights start at 0, so a tip at 300 takes 301 entries.
        chain = std::make_unique<TestIndexChain>(nHeight + 1);
        chainActive.SetTip(chain->Tip());
    }

    // The six proposal parameters as JSON, with the given start, count,
    // amount and fee id (none when empty).
    std::string Params(const std::string& strName, int nStart, int nCount = 2, const std::string& strAmount = "100",
                       const std::string& strFee = "") const
    {
        // The amount goes in unquoted, which lets a row pass a JSON number such as -1. The fee id
        // becomes a seventh element when it is given, so one helper serves `preparebudget` with
        // six parameters and `submitbudget` with seven.
        return "[" + Quoted(strName) + ", \"https://example.org\", " + std::to_string(nCount) + ", " +
               std::to_string(nStart) + ", " + Quoted(strAddress) + ", " + strAmount +
               (strFee.empty() ? "" : ", " + Quoted(strFee)) + "]";
    }

    // Must stay in step with the defaults of `Params`, the URL and the amount of 100 coins
    // included: the expected hashes are taken from this object, and a difference in one hashed
    // field would change them.
    CBudgetProposalBroadcast Broadcast(const std::string& strName, int nStart, int nCount = 2) const
    {
        CGorvaneAddress address(strAddress);
        return CBudgetProposalBroadcast(strName, "https://example.org", nCount, ScriptForDestination(address.Get()),
                                        100 * COIN, nStart, uint256());
    }

    // Stores a proposal as if it had been accepted.
    static uint256 Store(CBudgetProposal proposal, bool fValid = true)
    {
        // Nothing is checked on this path, which is how a proposal without a fee transaction gets
        // into the map. The flag is set again on the stored entry, so the result does not depend
        // on whether the assignment carries it over.
        proposal.fValid = fValid;
        const uint256 hash = proposal.GetHash();
        LOCK(budgetManager.cs);
        budgetManager.mapProposals[hash] = proposal;
        budgetManager.mapProposals[hash].fValid = fValid;
        return hash;
    }
};

} // namespace

TEST_F(RPCBudgetTest, ProposalParameterRows)
{
    SetTipHeight(300); // L = 144: the next cycle block is 432.
    CTestWallet wallet;
    RegisterNodeWallet(&wallet);
    // Each row spoils one parameter, so the message tells which check answered. The name has 21
    // characters against a limit of 20 and the URL 65 against 64. With the tip at 300 the
    // remainder by 144 is 12, so the next cycle block is 300 - 12 + 144 = 432; 288 is 2 * 144, a
    // cycle block, but lies below the tip.
    const std::vector<RPCErrorCase> cases = {
        {Params(std::string(21, 'n'), 432), -1, "Invalid proposal name, limit of 20 characters."},
        {"[\"p\", " + Quoted(std::string(65, 'u')) + ", 2, 432, " + Quoted(strAddress) + ", 100]", -1,
         "Invalid url, limit of 64 characters."},
        {Params("p", 432, 0), -1, "Invalid payment count, must be more than zero."},
        {Params("p", 300), -1, "Invalid block start - must be a budget cycle block. Next valid block: 432"},
        {Params("p", 288), -1, "Invalid block start, must be more than current height."},
        {"[\"p\", \"u\", 2, 432, \"nonsense\", 100]", -5, "Invalid KLQ address"},
        {Params("p", 432, 2, "-1"), -3, "Invalid amount"},
        {"[\"p\", \"u\", \"2\", 432, " + Quoted(strAddress) + ", 100]", -1, "JSON value is not an integer as expected"},
    };
    for (const std::string strMethod : {"preparebudget", "submitbudget"}) {
        for (const RPCErrorCase& c : cases) {
            // `submitbudget` needs a seventh parameter, put in just before the closing bracket at
            // size() - 1: "[..., 100]" becomes "[..., 100, \"00\"]". The expected errors are the
            // same for both commands, so the added fee id must not be what gets refused.
            std::string strParams = c.strParams;
            if (strMethod == "submitbudget")
                strParams.insert(strParams.size() - 1, ", \"00\"");
            EXPECT_RPC_ERROR(strMethod, strParams, c.nCode, c.strMessage);
        }
    }
    // A count whose end leaves the 32-bit range passes the ending-block test.
    EXPECT_RPC_ERROR("submitbudget", Params("p", 432, 0x7fffffff, "100", "zz"), -8,
                     "parameter 1 must be hexadecimal string (not 'zz')");
    // A well-formed id gets past the hexadecimal test that stopped "zz", so this error comes from
    // looking for the fee transaction itself.
    const std::string strFee = uint256(0xfee).ToString();
    EXPECT_RPC_ERROR("submitbudget", Params("p", 432, 2, "100", strFee), -1,
                     "Proposal FeeTX is not valid - " + strFee + " - Can't find collateral tx " + strFee);
}

TEST_F(RPCBudgetTest, NamesAreStrippedBeforeTheirLimit)
{
    SetTipHeight(300);
    CTestWallet wallet;
    RegisterNodeWallet(&wallet);
    uint256 hashPaid;
    // Takes the place of the fee payment: it records which hash the command wants to pay for and
    // hands back a fixed transaction id, which the command must return as its answer.
    wallet.payBudgetFee = [&](const uint256& hashObject, const std::string& strCommand, uint256& txid) {
        EXPECT_EQ(strCommand, "tx");
        hashPaid = hashObject;
        txid = uint256(0xabc);
        return BudgetFeeResult::PAID;
    };
    // 25 characters, 6 of them outside the safe set.
    const std::string strName = "proposal<>{}|^-abcdefghi";
    ASSERT_EQ(StripUnsafeCharacters(strName).size(), 18u);
    // The raw name is longer than 20 characters and the stripped one is at most 19, so the call
    // succeeds only if stripping comes before the length check.
    EXPECT_EQ(CallRPC("preparebudget", Params(strName + "!", 432)).get_str(), uint256(0xabc).ToString());
    // The fee must be tied to the stripped name. A hash taken over the raw text would differ and
    // fail here.
    EXPECT_EQ(hashPaid, Broadcast(StripUnsafeCharacters(strName + "!"), 432).GetHash());
}

// Each step removes one obstacle and meets the next: no wallet, no tip, a locked wallet, an amount
// too small, then two ways the payment itself can fail. The order of the steps therefore follows
// the order of the command's own checks.
TEST_F(RPCBudgetTest, PrepareBudgetPaysTheFeeOrSaysWhyNot)
{
    const std::string strParams = Params("p", 432);
    // Neither a wallet nor a tip exists at this point, so the row also shows that the wallet is
    // asked for first.
    EXPECT_RPC_ERROR("preparebudget", strParams, -32601, "Method not found (disabled)");
    CTestWallet wallet;
    RegisterNodeWallet(&wallet);
    EXPECT_RPC_ERROR("preparebudget", strParams, -1, "The block chain has no tip yet.");
    EXPECT_RPC_ERROR("submitbudget", Params("p", 432, 2, "100", "00"), -1, "The block chain has no tip yet.");
    SetTipHeight(300);

    wallet.fLocked = true;
    EXPECT_RPC_ERROR("preparebudget", strParams, -13,
                     "Error: Please enter the wallet passphrase with walletpassphrase first.");
    wallet.fLocked = false;

    // Not valid without its fee: 5 coins, below the smallest payment.
    const CBudgetProposalBroadcast small = [&] {
        CBudgetProposalBroadcast b = Broadcast("p", 432);
        // `Broadcast` fixes the amount at 100 coins. It is changed before the hash is taken,
        // because the expected message contains the hash of the 5-coin proposal.
        b.nAmount = 5 * COIN;
        return b;
    }();
    EXPECT_RPC_ERROR("preparebudget", Params("p", 432, 2, "5"), -1,
                     "Proposal is not valid - " + small.GetHash().ToString() + " - Proposal p: Invalid nAmount");

    // No `payBudgetFee` is set yet; the test wallet's default result is the one reported as a
    // balance problem.
    EXPECT_RPC_ERROR("preparebudget", strParams, -1,
                     "Error making collateral transaction for proposal. Please check your wallet balance.");
    // A transaction id is filled in here, yet the command must go by the result and fail, with
    // code -4 instead of the -1 above.
    wallet.payBudgetFee = [](const uint256&, const std::string&, uint256& txid) {
        txid = uint256(1);
        return BudgetFeeResult::NOT_COMMITTED;
    };
    EXPECT_RPC_ERROR("preparebudget", strParams, -4,
                     "Collateral transaction for proposal was not committed: the wallet or the memory pool refused "
                     "it.");
}

TEST_F(RPCBudgetTest, HelpTextsAndParameterCounts)
{
    // Rows hold counts a command refuses, or a count that does not fit the mode: "vote-alias"
    // lacks its alias, while "local" does not take one. Numbers in place of strings still bring
    // the usage text, so the count is tested before the types.
    const struct
    {
        const char* pszMethod;
        const char* pszParams;
        const char* pszUsage;
    } cases[] = {
        {"preparebudget", "[]",
         "preparebudget \"proposal-name\" \"url\" payment-count block-start \"KLQ-address\" monthy-payment"},
        {"submitbudget", "[1,2,3,4,5,6]",
         "submitbudget \"proposal-name\" \"url\" payment-count block-start \"KLQ-address\" monthy-payment "
         "\"fee-tx\""},
        {"getbudgetinfo", "[\"a\",\"b\"]", "getbudgetinfo ( \"proposal\" )"},
        {"getbudgetprojection", "[1]", "getbudgetprojection"},
        {"getbudgetvotes", "[]", "getbudgetvotes \"proposal-name\""},
        {"getnextsuperblock", "[1]", "getnextsuperblock"},
        {"checkbudgets", "[1]", "checkbudgets"},
        {"mnbudgetvote", "[\"vote-alias\", \"00\", \"yes\"]",
         "mnbudgetvote \"local|many|alias\" \"votehash\" \"yes|no\" ( \"alias\" )"},
        {"mnbudgetvote", "[\"local\", \"00\", \"yes\", \"a\"]",
         "mnbudgetvote \"local|many|alias\" \"votehash\" \"yes|no\" ( \"alias\" )"},
        {"mnbudgetrawvote", "[1,2,3,4,5]",
         "mnbudgetrawvote \"masternode-tx-hash\" masternode-tx-index \"proposal-hash\" yes|no time \"vote-sig\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RPCUsageOf(c.pszMethod, c.pszParams), c.pszUsage) << c.pszMethod << " " << c.pszParams;

    // The annotations of a listing start in one column.
    const std::string strHelp = RPCErrorOf("getbudgetinfo", "[1,2]").strMessage;
    // The spacing is part of the test. `"Name": "xxxx",` is 15 characters long and gets 15 spaces,
    // `"RemainingPaymentCount": n,` is 27 long and gets 3, so both annotations start 30 characters
    // after the indent.
    EXPECT_NE(strHelp.find("\n    \"Name\": \"xxxx\",               (string) Proposal Name\n"), std::string::npos);
    EXPECT_NE(strHelp.find("\n    \"RemainingPaymentCount\": n,   (numeric) Number of remaining payments\n"),
              std::string::npos);
    const std::string strProjection = RPCErrorOf("getbudgetprojection", "[1]").strMessage;
    EXPECT_NE(strProjection.find("\n    \"TotalBudgetAlloted\": xxx.xxx (numeric) Total alloted\n  }\n"),
              std::string::npos);
    EXPECT_NE(RPCErrorOf("checkbudgets", "[1]").strMessage.find("Initiates a buddget check cycle manually"),
              std::string::npos);
}

TEST_F(RPCBudgetTest, NextSuperblock)
{
    // Without a tip the answer is a string, with one it is a number, so callers must expect both
    // types.
    EXPECT_EQ(CallRPC("getnextsuperblock").get_str(), "unknown");
    SetTipHeight(145);
    // 145 is one past the cycle block 144, so the next one is 145 - 1 + 144 = 288.
    EXPECT_EQ(CallRPC("getnextsuperblock").get_int(), 288);
    SetTipHeight(300);
    EXPECT_EQ(CallRPC("getnextsuperblock").get_int(), 432);
    // The cycle length follows the selected network, not the chain: the tip is still 300, and 300
    // - 300 + 43200 = 43200. The fixture's constructor selects regtest again for the next test.
    SelectNetwork(CBaseChainParams::MAIN);
    EXPECT_EQ(CallRPC("getnextsuperblock").get_int(), 43200);
}

TEST_F(RPCBudgetTest, ProposalListsAndVotes)
{
    SetTipHeight(300);
    EXPECT_RPC_ERROR("getbudgetinfo", "[\"p\"]", -1, "Unknown proposal name");
    EXPECT_RPC_ERROR("getbudgetvotes", "[\"p\"]", -1, "Unknown proposal name");

    const uint256 hashValid = Store(Broadcast("shown", 432));
    // Differs from the first in name and flag. Without a name the list leaves it out, so one entry
    // is expected below.
    const uint256 hashInvalid = Store(Broadcast("hidden", 432), false);
    const UniValue list = CallRPC("getbudgetinfo");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].getKeys(),
              (std::vector<std::string>{"Name", "URL", "Hash", "FeeHash", "BlockStart", "BlockEnd", "TotalPaymentCount",
                                        "RemainingPaymentCount", "PaymentAddress", "Ratio", "Yeas", "Nays", "Abstains",
                                        "TotalPayment", "MonthlyPayment", "IsEstablished", "IsValid", "IsValidReason",
                                        "fValid"}));
    EXPECT_EQ(find_value(list[0], "Hash").get_str(), hashValid.ToString());
    EXPECT_EQ(find_value(list[0], "PaymentAddress").get_str(), strAddress);
    EXPECT_EQ(find_value(list[0], "TotalPaymentCount").get_int(), 2);
    // 2 payments of 100 coins. The number's own text is compared, because reading it as a
    // floating-point value would not show the eight decimals.
    EXPECT_EQ(find_value(list[0], "TotalPayment").getValStr(), "200.00000000");
    // `IsValid` is judged during the call and fails for want of a fee transaction, while the
    // proposal is listed because its stored flag is set. The two can disagree, as they do here.
    EXPECT_FALSE(find_value(list[0], "IsValid").get_bool());
    EXPECT_EQ(find_value(list[0], "IsValidReason").get_str(), "Proposal shown: Invalid collateral");
    // By name, a proposal whose stored flag is clear is shown.
    const UniValue hidden = CallRPC("getbudgetinfo", "[\"hidden\"]");
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(find_value(hidden[0], "Hash").get_str(), hashInvalid.ToString());
    EXPECT_FALSE(find_value(hidden[0], "fValid").get_bool());

    {
        LOCK(budgetManager.cs);
        auto& votes = budgetManager.mapProposals[hashValid].mapVoterVotes;
        // The outpoint hash 10 + nValue differs per vote; equal outpoints would share a map key
        // and overwrite one another. 7 is none of the three vote values and must be shown as
        // "ABSTAIN", which is why that word is expected twice.
        for (int nValue : {int(VOTE_YES), int(VOTE_NO), int(VOTE_ABSTAIN), 7}) {
            CBudgetVote vote(CTxIn(COutPoint(uint256(10 + nValue), 0)), hashValid, nValue);
            votes[vote.vin.prevout.GetHash()] = vote;
        }
    }
    const UniValue votes = CallRPC("getbudgetvotes", "[\"shown\"]");
    ASSERT_EQ(votes.size(), 4u);
    std::vector<std::string> vShown;
    for (size_t i = 0; i < votes.size(); i++) {
        EXPECT_EQ(votes[i].getKeys(), (std::vector<std::string>{"mnId", "nHash", "Vote", "nTime", "fValid"}));
        vShown.push_back(find_value(votes[i], "Vote").get_str());
        const uint256 hashKey = uint256(find_value(votes[i], "nHash").get_str());
        // Hashing the outpoint rebuilt from `mnId` must give `nHash`, which ties both fields to
        // the same masternode.
        EXPECT_EQ(COutPoint(uint256(find_value(votes[i], "mnId").get_str()), 0).GetHash(), hashKey);
    }
    // The votes come back in the order of their map keys, which are hashes, so the words are
    // sorted before comparing.
    std::sort(vShown.begin(), vShown.end());
    EXPECT_EQ(vShown, (std::vector<std::string>{"ABSTAIN", "ABSTAIN", "NO", "YES"}));

    // Nothing is funded: the votes' masternodes are unknown.
    EXPECT_EQ(CallRPC("getbudgetprojection").size(), 0u);
    EXPECT_TRUE(CallRPC("checkbudgets").isNull());
    LOCK(budgetManager.cs);
    // The command answers null but has an effect: the flag `Store` had set is clear after the
    // proposal was judged again.
    EXPECT_FALSE(budgetManager.mapProposals[hashValid].fValid);
}

TEST_F(RPCBudgetTest, VoteCommandAnswers)
{
    const std::string strHash = uint256(0x55).ToString();
    // A wrong vote word is an ordinary string reply, not an RPC error, unlike the malformed hash
    // below.
    for (const std::string strMode : {"local", "many", "vote"})
        EXPECT_EQ(CallRPC("mnbudgetvote", "[" + Quoted(strMode) + ", " + Quoted(strHash) + ", \"maybe\"]").get_str(),
                  "You can only vote 'yes' or 'no'");
    EXPECT_RPC_ERROR("mnbudgetvote", "[\"local\", \"xyz\", \"yes\"]", -8,
                     "parameter 1 must be hexadecimal string (not 'xyz')");

    // "vote" acts as "local" does, and the node is reported under that name. A missing masternode
    // key counts as one failed vote with its reason in the detail; the call itself succeeds.
    const UniValue local = CallRPC("mnbudgetvote", "[\"vote\", " + Quoted(strHash) + ", \"yes\"]");
    EXPECT_EQ(find_value(local, "overall").get_str(), "Voted successfully 0 time(s) and failed 1 time(s).");
    const UniValue& detail = find_value(local, "detail");
    ASSERT_EQ(detail.size(), 1u);
    EXPECT_EQ(detail[0].getKeys(), (std::vector<std::string>{"node", "result", "error"}));
    EXPECT_EQ(find_value(detail[0], "node").get_str(), "local");
    EXPECT_EQ(find_value(detail[0], "result").get_str(), "failed");
    EXPECT_EQ(find_value(detail[0], "error").get_str(),
              "Masternode signing error, could not set key correctly: Invalid private key.");

    // No configured entry has this alias, so nothing is tried and both counts stay 0. An unknown
    // alias is not counted as a failure.
    const UniValue alias = CallRPC("mnbudgetvote", "[\"alias\", " + Quoted(strHash) + ", \"no\", \"none\"]");
    EXPECT_EQ(find_value(alias, "overall").get_str(), "Voted successfully 0 time(s) and failed 0 time(s).");
    EXPECT_EQ(find_value(alias, "detail").size(), 0u);

    const std::string strTx = Quoted(uint256(0x66).ToString());
    // "abstain" is refused although such votes exist in the map, and it is refused before the
    // signature text "!!" is looked at.
    EXPECT_EQ(
        CallRPC("mnbudgetrawvote", "[" + strTx + ", 0, " + Quoted(strHash) + ", \"abstain\", 1, \"!!\"]").get_str(),
        "You can only vote 'yes' or 'no'");
    EXPECT_RPC_ERROR("mnbudgetrawvote", "[" + strTx + ", 0, " + Quoted(strHash) + ", \"no\", 1, \"a!bc\"]", -5,
                     "Malformed base64 encoding");
    // The place of the bad character matters: "a!bc" above is refused as base64, while "!abc" gets
    // through decoding and the call goes on to the masternode lookup, which fails.
    EXPECT_EQ(CallRPC("mnbudgetrawvote", "[" + strTx + ", 1, " + Quoted(strHash) + ", \"yes\", 1, \"!abc\"]").get_str(),
              "Failure to find masternode in list : " + CTxIn(uint256(0x66), 1).ToString());
    EXPECT_RPC_ERROR("mnbudgetrawvote", "[" + strTx + ", \"1\", " + Quoted(strHash) + ", \"yes\", 1, \"\"]", -1,
                     "JSON value is not an integer as expected");
}
