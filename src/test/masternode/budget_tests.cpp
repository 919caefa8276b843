// Tests of the budget objects: cycle arithmetic and limits, the frozen
// hashes and records of proposals, votes and finalized budgets, the stream
// limits, proposal and finalized-budget validation in their order, the vote
// rules, the ratio and counts, and the payment check of a finalized budget.
#include "masternode/budgetobjects.h"

#include "chain/main.h"
#include "consensus/chainparams.h"
#include "masternode/masternode-budget.h"
#include "test/util/datadir_setup.h"
#include "test/util/index_chain.h"
#include "test/util/script_keys.h"
#include "test/util/stream_failure.h"
#include "util/streams.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"
#include "util/version.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Vote times in the interval and clock tests are offsets from this value, which the fixture also
// sets as the mocked current time, so the limits can be hit to the second.
const int64_t TEST_NOW = 1700000000;

// A chain of index entries up to nHeight as the active chain (cs_main is
// held by the tests that read it).
class ActiveTestChain
{
public:
    // The argument of TestIndexChain is a number of entries: heights 0 to nHeight make nHeight + 1
    // of them, so ActiveTestChain(600) puts the tip at height 600.
    explicit ActiveTestChain(int nHeight) : chain(nHeight + 1)
    {
        // Many tests already hold cs_main when they build this object, so this relies on cs_main
        // being a recursive lock.
        LOCK(cs_main);
        chainActive.SetTip(chain.Tip());
    }
    ~ActiveTestChain()
    {
        // The destructor body runs before the member chain is destroyed, so chainActive lets go of
        // the index entries while they still exist. An object built inside a loop thus leaves no
        // tip behind for the next pass.
        LOCK(cs_main);
        chainActive.SetTip(nullptr);
    }

private:
    TestIndexChain chain;
};

// Fixture for the tests below. Network, clock, active tip and budgetManager are process-wide
// state, so the constructor sets the first two for each test and the destructor resets the clock,
// the manager and the tip. A test may leave another network selected, because gtest builds a new
// fixture for each test and the constructor picks REGTEST again.
class BudgetObjectsTest : public DataDirTest
{
protected:
    BudgetObjectsTest()
    {
        SelectNetwork(CBaseChainParams::REGTEST);
        SetMockedTime(TEST_NOW);
    }
    ~BudgetObjectsTest() override
    {
        SetMockedTime(0);
        // StatusNamesUnknownAndMismatchingProposals puts a proposal into the global manager;
        // without this it would still be there for later tests.
        budgetManager.Clear();
        LOCK(cs_main);
        chainActive.SetTip(nullptr);
    }

    // The same c gives the same script on every call, so tests can build a budget line and a
    // matching transaction output separately. Different values of c stand for different payees.
    static CScript Payee(unsigned char c = 1) { return PayToKeyHashScript(FixedKey(c).GetPubKey()); }

    // Builds an unsigned vote in which chVoter alone tells masternodes apart: the outpoint is
    // (uint256(chVoter), 1). Tests that need signature bytes fill in vchSignature themselves.
    static CBudgetVote Vote(unsigned char chVoter, const uint256& hashProposal, int nValue, int64_t nTime)
    {
        CBudgetVote vote(CTxIn(COutPoint(uint256(chVoter), 1)), hashProposal, nValue);
        // Overrides whatever time the constructor gave, so that hashes, records and interval
        // checks depend only on the argument.
        vote.nTime = nTime;
        return vote;
    }

    // The static type of the argument selects the format. A CBudgetProposalBroadcast is written as
    // a broadcast without votes, while the same object seen through a CBudgetProposal reference is
    // written as the full record with its votes.
    template <typename T> static std::string Hex(const T& obj)
    {
        CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
        ss << obj;
        return BytesToHex(ss.begin(), ss.end());
    }
    // A malformed or refused stream throws out of here and fails the test. Tests that expect a
    // refusal use StreamFailureText instead.
    template <typename T> static void ReadHex(const std::string& strHex, T& obj)
    {
        CDataStream ss(HexToBytes(strHex), SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
        ss >> obj;
    }
};

// A fixed proposal and finalized budget whose hashes and records are frozen.
CBudgetProposalBroadcast FixedProposal()
{
    // The block end is derived from the network's cycle length, so this must run with REGTEST
    // selected for the frozen bytes to match: 288 + 2 * (144 + 1) = 578. On MAIN, start 288 would
    // fall into the cycle that begins at 0.
    CBudgetProposalBroadcast proposal("test-proposal", "https://example.org/p", 2,
                                      PayToKeyHashScript(FixedKey(1).GetPubKey()), 100 * COIN, 288, uint256(0xfee));
    // The constructor leaves nTime at 0, as CycleArithmetic checks, so a fixed time is set by
    // hand.
    proposal.nTime = 1600000000;
    return proposal;
}

CFinalizedBudgetBroadcast FixedBudget()
{
    // The order of the lines matters: line i is the payment due at block start + i, here 288 and
    // 289.
    std::vector<CBudgetPayoutLine> vLines = {
        CBudgetPayoutLine(uint256(0xa1), PayToKeyHashScript(FixedKey(1).GetPubKey()), 100 * COIN),
        CBudgetPayoutLine(uint256(0xa2), PayToKeyHashScript(FixedKey(2).GetPubKey()), 25 * COIN),
    };
    CFinalizedBudgetBroadcast budget("main", 288, vLines, uint256(0xfee2));
    budget.nTime = 1600000100;
    return budget;
}

} // namespace

TEST_F(BudgetObjectsTest, CycleArithmetic)
{
    // The start is rounded down to a multiple of the cycle length L, and the end is that start
    // plus nCount * (L + 1). On MAIN with L = 43200, 90000 becomes 86400, and three payments end
    // at 86400 + 3 * 43201 = 216003. Start 86399 shows the last block of the previous cycle, which
    // rounds to 43200.
    const struct
    {
        CBaseChainParams::Network network;
        int nStart;
        int nCount;
        int nCycleStart;
        int nEnd;
    } cases[] = {
        {CBaseChainParams::MAIN, 86399, 1, 43200, 43200 + 43201},
        {CBaseChainParams::MAIN, 86400, 3, 86400, 216003},
        {CBaseChainParams::MAIN, 90000, 3, 86400, 216003},
        {CBaseChainParams::REGTEST, 145, 1, 144, 289},
        {CBaseChainParams::TESTNET, 288, 2, 288, 578},
    };
    for (const auto& c : cases) {
        SelectNetwork(c.network);
        const CBudgetProposalBroadcast proposal("p", "", c.nCount, Payee(), 10 * COIN, c.nStart, uint256());
        EXPECT_EQ(proposal.GetStartCycleHeight(), c.nCycleStart) << c.nStart;
        EXPECT_EQ(proposal.GetBlockEnd(), c.nEnd) << c.nStart;
        EXPECT_EQ(proposal.GetPaymentCount(), c.nCount) << c.nStart;
        EXPECT_EQ(proposal.nTime, 0);
    }
    SelectNetwork(CBaseChainParams::MAIN);
    EXPECT_EQ(GetBudgetCycleLength(), 43200);
    SelectNetwork(CBaseChainParams::REGTEST);
    EXPECT_EQ(GetBudgetCycleLength(), 144);

    // A count whose end leaves the 32-bit range stops at its top.
    const CBudgetProposalBroadcast huge("p", "", 0x7fffffff, Payee(), 10 * COIN, 288, uint256());
    EXPECT_EQ(huge.GetBlockEnd(), 0x7fffffff);
}

TEST_F(BudgetObjectsTest, PaymentsLeftFollowTheTip)
{
    SelectNetwork(CBaseChainParams::MAIN);
    // Unlike the broadcast constructor, which takes a payment count and derives the end, this one
    // takes start and end directly. The values are those of the three-payment MAIN case in
    // CycleArithmetic.
    CBudgetProposal proposal("p", "", 86400, 216003, Payee(), 10 * COIN, uint256());
    LOCK(cs_main);
    // Without a tip there is no current cycle, which is reported as -1.
    EXPECT_EQ(proposal.GetCurrentCycleHeight(), -1);
    ActiveTestChain chain(100000);
    // The tip at 100000 lies in the cycle that began at 2 * 43200 = 86400. Of the three payments,
    // the ones in the cycles from 129600 and 172800 are left.
    EXPECT_EQ(proposal.GetCurrentCycleHeight(), 86400);
    EXPECT_EQ(proposal.GetPaymentsLeft(), 2);
    // The end is exclusive: a tip exactly at nBlockEnd already counts as past the proposal.
    proposal.nBlockEnd = 100000;
    EXPECT_EQ(proposal.GetCurrentCycleHeight(), -1);
}

TEST_F(BudgetObjectsTest, CycleBudgetLimits)
{
    // Each step of the MAIN schedule is tested on both sides, so a limit applies up to and
    // including its last height: 500 still gives 0 and 501 gives 4,536 coins. Beyond 2,100,000 the
    // limits are not whole coins, 11,361.6 and then 5,659.2, and are therefore written in base
    // units. TESTNET has one flat limit at both heights tried.
    const struct
    {
        CBaseChainParams::Network network;
        int nHeight;
        CAmount nLimit;
    } cases[] = {
        {CBaseChainParams::MAIN, 500, 0},
        {CBaseChainParams::MAIN, 501, 4536 * COIN},
        {CBaseChainParams::MAIN, 5000, 4536 * COIN},
        {CBaseChainParams::MAIN, 5001, 136080 * COIN},
        {CBaseChainParams::MAIN, 25000, 136080 * COIN},
        {CBaseChainParams::MAIN, 25001, 95256 * COIN},
        {CBaseChainParams::MAIN, 100000, 95256 * COIN},
        {CBaseChainParams::MAIN, 100001, 45360 * COIN},
        {CBaseChainParams::MAIN, 1050000, 45360 * COIN},
        {CBaseChainParams::MAIN, 1050001, 22680 * COIN},
        {CBaseChainParams::MAIN, 2100000, 22680 * COIN},
        {CBaseChainParams::MAIN, 2100001, 1136160000000},
        {CBaseChainParams::MAIN, 3150000, 1136160000000},
        {CBaseChainParams::MAIN, 3150001, 565920000000},
        {CBaseChainParams::TESTNET, 0, 7300 * COIN},
        {CBaseChainParams::TESTNET, 5000000, 7300 * COIN},
        {CBaseChainParams::REGTEST, 200, 0},
        {CBaseChainParams::REGTEST, 201, 4536 * COIN},
    };
    LOCK(cs_main);
    for (const auto& c : cases) {
        SelectNetwork(c.network);
        // Having no tip overrides the height asked for: the limit is 0 everywhere. This holds on
        // each pass because the chain of the previous pass has already cleared the tip.
        EXPECT_EQ(CBudgetManager::GetCycleBudgetLimit(c.nHeight), 0) << "no tip, " << c.nHeight;
        // A tip at height 1 is enough for all cases, which shows that the limit follows the height
        // passed in and not the height of the tip.
        ActiveTestChain chain(1);
        EXPECT_EQ(CBudgetManager::GetCycleBudgetLimit(c.nHeight), c.nLimit) << c.network << " " << c.nHeight;
    }
}

TEST_F(BudgetObjectsTest, FrozenHashesAndRecords)
{
    CBudgetProposalBroadcast proposal = FixedProposal();
    CBudgetVote vote = Vote(3, proposal.GetHash(), VOTE_YES, 1500000000);
    vote.vchSignature = {0x01, 0x02, 0x03};
    proposal.mapVoterVotes[vote.vin.prevout.GetHash()] = vote;
    // A reference to the base class over the same object, so that Hex(record) below writes the
    // stored record and Hex(proposal) the broadcast.
    const CBudgetProposal& record = proposal;
    const CFinalizedBudgetBroadcast budget = FixedBudget();
    CFinalizedBudgetVote budgetVote(CTxIn(COutPoint(uint256(4), 0)), budget.GetHash());
    budgetVote.nTime = 1500000001;
    budgetVote.vchSignature = {0x0a};
    CFinalizedBudget budgetRecord(budget);
    budgetRecord.mapVoterVotes[budgetVote.vin.prevout.GetHash()] = budgetVote;
    // Has to be set after the copy from the broadcast, since copying starts the flag at false
    // again. With true, the record shows that the flag is really stored.
    budgetRecord.fAutoCheckDone = true;

    // The hashes leave out the fee id, the time and the votes.
    CBudgetProposalBroadcast other = proposal;
    other.hashFeeTx = uint256(1);
    other.nTime = 7;
    other.mapVoterVotes.clear();
    EXPECT_EQ(other.GetHash(), proposal.GetHash());

    // The literals from here on pin the hash input and the byte layout. If one stops matching,
    // objects already stored or sent by other nodes would hash or parse differently, so a new
    // literal means a change of format.
    EXPECT_EQ(proposal.GetHash().ToString(), "cd9daf746f47216b533be9ce80f47d94dbf9897274713c2fb289fea4c5be4339");
    EXPECT_EQ(Hex(proposal),
              "0d746573742d70726f706f73616c1568747470733a2f2f6578616d706c652e6f72672f7000105e5f0000000020010000"
              "4202000000e40b54020000001976a9141cba997fc5c5c6adc32f77b3e44c0ea90c3ae6d288acee0f0000000000000000"
              "00000000000000000000000000000000000000000000");
    EXPECT_EQ(Hex(record),
              "0d746573742d70726f706f73616c1568747470733a2f2f6578616d706c652e6f72672f7000105e5f0000000020010000"
              "4202000000e40b54020000001976a9141cba997fc5c5c6adc32f77b3e44c0ea90c3ae6d288ac00105e5f00000000ee0f"
              "00000000000000000000000000000000000000000000000000000000000001af5f537746a716741ce282e95dbedf3c73"
              "5031f3fe3345d62164795eaeb00b3c030000000000000000000000000000000000000000000000000000000000000001"
              "00000000ffffffff3943bec5a4fe89b22f3c71747289f9db947df480cee93b536b21476f74af9dcd01000000002f6859"
              "0000000003010203");
    EXPECT_EQ(vote.GetHash().ToString(), "3569e41d154bbbec42af11a5737538a8f181af4edb14cb07cd7f75ec31ddab6c");
    EXPECT_EQ(Hex(vote),
              "03000000000000000000000000000000000000000000000000000000000000000100000000ffffffff3943bec5a4fe89"
              "b22f3c71747289f9db947df480cee93b536b21476f74af9dcd01000000002f68590000000003010203");
    EXPECT_EQ(budget.GetHash().ToString(), "6a1447cb939f6c5082cc8dfa92494bef1ee5f2291e1870d79bdab234ffb7ed3a");
    EXPECT_EQ(Hex(budget),
              "046d61696e20010000021976a9141cba997fc5c5c6adc32f77b3e44c0ea90c3ae6d288ac00e40b5402000000a1000000"
              "000000000000000000000000000000000000000000000000000000001976a914c8448c208e2c754ff3900a86e6c26d71"
              "e684da5388ac00f9029500000000a200000000000000000000000000000000000000000000000000000000000000e2fe"
              "000000000000000000000000000000000000000000000000000000000000");
    EXPECT_EQ(Hex(budgetRecord),
              "046d61696ee2fe00000000000000000000000000000000000000000000000000000000000064105e5f00000000200100"
              "00021976a9141cba997fc5c5c6adc32f77b3e44c0ea90c3ae6d288ac00e40b5402000000a10000000000000000000000"
              "00000000000000000000000000000000000000001976a914c8448c208e2c754ff3900a86e6c26d71e684da5388ac00f9"
              "029500000000a20000000000000000000000000000000000000000000000000000000000000001018cccb2871186e738"
              "f24c95e0884dc28cccef7f931d43aa0618f632c2d5ca6e64040000000000000000000000000000000000000000000000"
              "00000000000000000000000000ffffffff3aedb7ff34b2da9bd770181e29f2e51eef4b4992fa8dcc82506c9f93cb4714"
              "6a012f685900000000010a");
    EXPECT_EQ(budgetVote.GetHash().ToString(), "fb339e5340d9c2f48169fce2d7b7d5a368ad5c39aeab78a421be7fec950c00e4");
    EXPECT_EQ(Hex(budgetVote),
              "04000000000000000000000000000000000000000000000000000000000000000000000000ffffffff3aedb7ff34b2da"
              "9bd770181e29f2e51eef4b4992fa8dcc82506c9f93cb47146a012f685900000000010a");

    // Each record reads back to the same bytes; the proposal record keeps
    // the second of its two times.
    CBudgetProposal readRecord;
    ReadHex(Hex(record), readRecord);
    // Comparing the rewritten bytes covers every serialized field at once, including the votes
    // inside the map.
    EXPECT_EQ(Hex(readRecord), Hex(record));
    EXPECT_EQ(readRecord.mapVoterVotes.size(), 1u);
    CFinalizedBudget readBudget;
    ReadHex(Hex(budgetRecord), readBudget);
    EXPECT_EQ(Hex(readBudget), Hex(budgetRecord));
    EXPECT_TRUE(readBudget.fAutoCheckDone);
    // Copies start valid and unchecked.
    EXPECT_FALSE(CFinalizedBudget(readBudget).fAutoCheckDone);
}

TEST_F(BudgetObjectsTest, SignedTextsOfVotes)
{
    const uint256 hashProposal = uint256(0xabc);
    const CBudgetVote vote = Vote(9, hashProposal, VOTE_YES, 1500000000);
    // The text joins the masternode outpoint as hash-index, the proposal hash, the vote value and
    // the time in decimal, with no separator between these parts. A signature covers exactly this
    // text, so any change in it would invalidate existing signatures.
    EXPECT_EQ(vote.GetSignedText(), uint256(9).ToString() + "-1" + hashProposal.ToString() + "1" + "1500000000");
    CFinalizedBudgetVote budgetVote(CTxIn(COutPoint(uint256(9), 0)), hashProposal);
    // A negative time shows that the number is printed signed. A vote on a finalized budget has no
    // value field, so the time follows the budget hash directly.
    budgetVote.nTime = -5;
    EXPECT_EQ(budgetVote.GetSignedText(), uint256(9).ToString() + "-0" + hashProposal.ToString() + "-5");
}

TEST_F(BudgetObjectsTest, StreamsRefuseOverlongFieldsAndTooManyLines)
{
    // Takes obj by value as a scratch target of the wanted type. Only the start of the failure
    // text is compared, so whatever the stream library appends to it does not matter.
    const auto readFails = [](const std::string& strHex, auto obj, const std::string& strError) {
        CDataStream ss(HexToBytes(strHex), SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
        EXPECT_TRUE(StartsWith(StreamFailureText([&]() { ss >> obj; }), strError)) << strError;
    };
    CBudgetProposalBroadcast proposal = FixedProposal();
    // One character over the limit of 20. Writing does not enforce the limit, so Hex can produce
    // the overlong stream that reading must refuse.
    proposal.strName = std::string(21, 'n');
    readFails(Hex(proposal), CBudgetProposalBroadcast(), "String length limit exceeded");
    // The cast selects the record format, which has to apply the same limit as the broadcast.
    readFails(Hex(static_cast<const CBudgetProposal&>(proposal)), CBudgetProposal(), "String length limit exceeded");
    // The name goes back to its longest allowed length, so that the 65-character URL is the only
    // reason left for the refusal.
    proposal.strName = std::string(20, 'n');
    proposal.strUrl = std::string(65, 'u');
    readFails(Hex(proposal), CBudgetProposalBroadcast(), "String length limit exceeded");
    // Name and URL are now exactly at their limits of 20 and 64, and both must be read back
    // unchanged.
    proposal.strUrl = std::string(64, 'u');
    CBudgetProposalBroadcast readBack;
    ReadHex(Hex(proposal), readBack);
    EXPECT_EQ(readBack.GetHash(), proposal.GetHash());

    CFinalizedBudgetBroadcast budget = FixedBudget();
    budget.vecBudgetPayments.assign(101, budget.vecBudgetPayments[0]);
    readFails(Hex(budget), CFinalizedBudgetBroadcast(), "Payout line limit exceeded");
    // 100 lines are allowed, so the refusal below comes from the name alone.
    budget.vecBudgetPayments.resize(100);
    budget.strName = std::string(21, 'n');
    readFails(Hex(budget), CFinalizedBudgetBroadcast(), "String length limit exceeded");
}

TEST_F(BudgetObjectsTest, AVoteFiledUnderAnotherVoterIsDroppedOnReading)
{
    // Copying into the base type makes Hex write the stored record; the broadcast format would
    // leave out the votes this test is about.
    CBudgetProposal proposal = FixedProposal();
    const CBudgetVote vote = Vote(3, proposal.GetHash(), VOTE_YES, 1500000000);
    proposal.mapVoterVotes[vote.vin.prevout.GetHash()] = vote;
    // The map key must be the hash of the voter's outpoint. Here one vote is filed a second time
    // under a key that is not, and reading skips that entry without refusing the whole record.
    proposal.mapVoterVotes[uint256(77)] = vote;
    CBudgetProposal readBack;
    ReadHex(Hex(proposal), readBack);
    // Must be an ASSERT, because the next line dereferences begin().
    ASSERT_EQ(readBack.mapVoterVotes.size(), 1u);
    EXPECT_EQ(readBack.mapVoterVotes.begin()->first, vote.vin.prevout.GetHash());
}

TEST_F(BudgetObjectsTest, ProposalValidationInItsOrder)
{
    // L = 144; the tip at 600, start 288 (limit 4,536 coins).
    const CScript scriptHash = CScript() << OP_HASH160 << std::vector<unsigned char>(20, 1) << OP_EQUAL;
    // The first failing check decides the text, and callers see only that one. The limit for start
    // 288 is 4,536 coins, so 4,537 is the smallest whole amount that is too much. An end equal to
    // the start passes the end check, and fCollateral false skips the fee check so that the later
    // ones are reached.
    const struct
    {
        const char* pszCase;
        int nStart;
        int nEnd;
        CAmount nAmount;
        CScript payee;
        int nNoVotes;
        bool fCollateral;
        std::string strError;
    } cases[] = {
        // Each case also breaks every later test, so the order shows.
        {"removal", -1, -2, 1, CScript(), 1, true, "Proposal p: Active removal"},
        {"start", -1, -2, 1, CScript(), 0, true, "Invalid Proposal"},
        {"end", 288, 287, 1, CScript(), 0, true, "Proposal p: Invalid nBlockEnd (end before start)"},
        {"amount", 288, 288, BUDGET_PROPOSAL_MIN_AMOUNT - 1, CScript(), 0, true, "Proposal p: Invalid nAmount"},
        {"payee", 288, 288, BUDGET_PROPOSAL_MIN_AMOUNT, CScript(), 0, true, "Proposal p: Invalid Payment Address"},
        {"fee", 288, 288, 4537 * COIN, scriptHash, 0, true, "Proposal p: Invalid collateral"},
        {"multisig", 288, 288, 4537 * COIN, scriptHash, 0, false, "Proposal p: Multisig is not currently supported."},
        {"max", 288, 288, 4537 * COIN, Payee(), 0, false, "Proposal p: Payment more than max"},
        {"ended", 288, 432, 4536 * COIN, Payee(), 0, false,
         "Proposal p: Invalid nBlockEnd (432) < current height (600)"},
    };
    LOCK(cs_main);
    ActiveTestChain chain(600);
    for (const auto& c : cases) {
        CBudgetProposal proposal("p", "", c.nStart, c.nEnd, c.payee, c.nAmount, uint256(5));
        for (int i = 0; i < c.nNoVotes; i++) {
            // A new voter number for each vote gives each one its own map key. Adding votes does
            // not change the proposal's hash, so GetHash() can be called inside the loop.
            const CBudgetVote vote = Vote(10 + i, proposal.GetHash(), VOTE_NO, TEST_NOW);
            proposal.mapVoterVotes[vote.vin.prevout.GetHash()] = vote;
        }
        std::string strError;
        EXPECT_FALSE(proposal.IsValid(strError, c.fCollateral)) << c.pszCase;
        EXPECT_EQ(strError, c.strError) << c.pszCase;
    }

    // Passing every test leaves the error text alone.
    CBudgetProposal proposal("p", "", 288, 1000, Payee(), 4536 * COIN, uint256(5));
    std::string strError = "untouched";
    EXPECT_TRUE(proposal.IsValid(strError, false));
    EXPECT_EQ(strError, "untouched");
    // A yes vote beside the no vote: no net removal.
    proposal.mapVoterVotes[uint256(1)] = Vote(1, proposal.GetHash(), VOTE_NO, TEST_NOW);
    proposal.mapVoterVotes[uint256(2)] = Vote(2, proposal.GetHash(), VOTE_YES, TEST_NOW);
    EXPECT_TRUE(proposal.IsValid(strError, false));
}

TEST_F(BudgetObjectsTest, WithoutATipEveryProposalPaysMoreThanMax)
{
    // With a tip, 10 coins would fit easily under the 4,536 coins for height 288. Without one the
    // cycle limit is 0, so any amount that passes the minimum is over it.
    CBudgetProposal proposal("p", "", 288, 1000, Payee(), 10 * COIN, uint256(5));
    std::string strError;
    LOCK(cs_main);
    EXPECT_FALSE(proposal.IsValid(strError, false));
    EXPECT_EQ(strError, "Proposal p: Payment more than max");
}

TEST_F(BudgetObjectsTest, VoteRules)
{
    CBudgetProposal proposal = FixedProposal();
    const uint256 hash = proposal.GetHash();
    // Returns the error text and also checks that the result and the text agree: an accepted vote
    // leaves the text empty, a refused one always gives a reason.
    const auto add = [&](const CBudgetVote& vote) {
        std::string strError;
        const bool fAdded = proposal.AddOrUpdateVote(vote, strError);
        EXPECT_EQ(fAdded, strError.empty());
        return strError;
    };
    // Lies 10000 seconds back, so that a second vote 3600 seconds later is still in the past and
    // the clock rule stays out of these cases.
    const CBudgetVote first = Vote(1, hash, VOTE_YES, TEST_NOW - 10000);
    EXPECT_EQ(add(first), "");

    CBudgetVote tooSoon = Vote(1, hash, VOTE_NO, TEST_NOW - 10000 + 3599);
    EXPECT_EQ(add(tooSoon),
              "time between votes is too soon - " + tooSoon.GetHash().ToString() + " - 3599 sec < 3600 sec\n");
    // One second older than the stored vote. Its distance of -1 is also below 3600, so the text
    // shows that age is tested before the interval.
    const CBudgetVote older = Vote(1, hash, VOTE_NO, TEST_NOW - 10001);
    EXPECT_EQ(add(older), "new vote older than existing vote - " + older.GetHash().ToString() + "\n");
    // Neither refusal has touched the stored vote.
    EXPECT_EQ(proposal.mapVoterVotes.begin()->second.nVoteValue, VOTE_YES);

    // Exactly 3600 seconds is enough. The new vote replaces the old one of the same masternode,
    // with value and signature, and is not added beside it.
    CBudgetVote later = Vote(1, hash, VOTE_NO, TEST_NOW - 10000 + 3600);
    later.vchSignature = {0x42};
    EXPECT_EQ(add(later), "");
    ASSERT_EQ(proposal.mapVoterVotes.size(), 1u);
    EXPECT_EQ(proposal.mapVoterVotes.begin()->second.nVoteValue, VOTE_NO);
    EXPECT_EQ(proposal.mapVoterVotes.begin()->second.vchSignature, later.vchSignature);

    // Ahead of the clock: refused even with no vote of that masternode.
    const CBudgetVote ahead = Vote(2, hash, VOTE_YES, TEST_NOW + 3601);
    EXPECT_EQ(add(ahead), "new vote is too far ahead of current time - " + ahead.GetHash().ToString() + " - nTime " +
                              std::to_string(TEST_NOW + 3601) + " - Max Time " + std::to_string(TEST_NOW + 3600) +
                              "\n");
    // The bound is inclusive: 3600 seconds ahead is accepted, 3601 is not.
    EXPECT_EQ(add(Vote(2, hash, VOTE_YES, TEST_NOW + 3600)), "");

    // The same rules for finalized budgets.
    CFinalizedBudget budget = FixedBudget();
    CFinalizedBudgetVote vote1(CTxIn(COutPoint(uint256(1), 0)), budget.GetHash());
    vote1.nTime = TEST_NOW - 5000;
    CFinalizedBudgetVote vote2 = vote1;
    vote2.nTime += 3599;
    std::string strError;
    EXPECT_TRUE(budget.AddOrUpdateVote(vote1, strError));
    EXPECT_FALSE(budget.AddOrUpdateVote(vote2, strError));
    EXPECT_EQ(strError, "time between votes is too soon - " + vote2.GetHash().ToString() + " - 3599 sec < 3600 sec\n");
    // Brings the distance to 3600 seconds, so the vote now replaces vote1 and the count stays at
    // 1.
    vote2.nTime += 1;
    EXPECT_TRUE(budget.AddOrUpdateVote(vote2, strError));
    EXPECT_EQ(budget.GetVoteCount(), 1);
}

TEST_F(BudgetObjectsTest, CountsAndRatio)
{
    CBudgetProposal proposal = FixedProposal();
    const uint256 hash = proposal.GetHash();
    // With no votes the ratio is defined as 0, so nothing is divided by zero.
    EXPECT_EQ(proposal.GetYesRatio(), 0.0);
    CBudgetVote invalidYes = Vote(1, hash, VOTE_YES, TEST_NOW);
    invalidYes.fValid = false;
    proposal.mapVoterVotes[uint256(1)] = invalidYes;
    proposal.mapVoterVotes[uint256(2)] = Vote(2, hash, VOTE_NO, TEST_NOW);
    proposal.mapVoterVotes[uint256(3)] = Vote(3, hash, VOTE_ABSTAIN, TEST_NOW);
    // The ratio is yes / (yes + no) over the votes in the map, whether fValid is set or not: 1 /
    // (1 + 1) = 0.5. Counting the abstention would give a third. The three counts below do skip
    // invalid votes, which is why the yes count is 0.
    EXPECT_EQ(proposal.GetYesRatio(), 0.5);
    EXPECT_EQ(proposal.CountYesVotes(), 0);
    EXPECT_EQ(proposal.CountNoVotes(), 1);
    EXPECT_EQ(proposal.CountAbstainVotes(), 1);
}

TEST_F(BudgetObjectsTest, FinalizedBudgetValidationInItsOrder)
{
    SelectNetwork(CBaseChainParams::MAIN);
    const CBudgetPayoutLine line(uint256(1), Payee(), 10 * COIN);
    // A budget of n lines ends at start + n - 1, so 102 lines span 101 blocks and fail the block
    // end check, while 101 lines span 100, pass it and fail on the count. Start 0 is a multiple of
    // the cycle and passes the first check; it is refused only after the name check, by a test of
    // its own.
    const struct
    {
        const char* pszCase;
        std::string strName;
        int nStart;
        size_t nLines;
        uint256 hashFee;
        std::string strError;
    } cases[] = {
        {"start", "", 86401, 102, uint256(), "Invalid BlockStart"},
        {"102 lines", "", 86400, 102, uint256(), "Invalid BlockEnd"},
        {"101 lines", "", 86400, 101, uint256(), "Invalid budget payments count (too many)"},
        {"name", "", 0, 100, uint256(), "Invalid Budget Name"},
        {"zero start", "b", 0, 1, uint256(), "Budget b Invalid BlockStart == 0"},
        {"fee", "b", 86400, 100, uint256(), "Budget b Invalid FeeTx == 0"},
        // 100 lines of 10 coins fit the 95,256 coins of the cycle.
        {"collateral", "b", 86400, 100, uint256(9),
         "Budget b Invalid Collateral : Can't find collateral tx " + uint256(9).ToString()},
    };
    LOCK(cs_main);
    ActiveTestChain chain(1);
    for (const auto& c : cases) {
        CFinalizedBudgetBroadcast budget(c.strName, c.nStart, std::vector<CBudgetPayoutLine>(c.nLines, line),
                                         c.hashFee);
        std::string strError;
        EXPECT_FALSE(budget.IsValid(strError)) << c.pszCase;
        EXPECT_EQ(strError, c.strError) << c.pszCase;
    }
    CFinalizedBudgetBroadcast budget("b", 86400, std::vector<CBudgetPayoutLine>(100, line), uint256(9));
    std::string strError;
    // The same budget as the last case above, now valid because false skips the collateral lookup.
    EXPECT_TRUE(budget.IsValid(strError, false));
    // The changed line is exactly at the limit and so in range by itself, but the other 99 lines
    // add 990 coins and push the sum over.
    budget.vecBudgetPayments[0].nAmount = 95256 * COIN;
    EXPECT_FALSE(budget.IsValid(strError, false));
    EXPECT_EQ(strError, "Budget b Invalid Payout (more than max)");
    // Every line pays more than 0 and at most the cycle's limit, and so does
    // the sum: lines of +X and -Y would otherwise pay X beyond the limit.
    const CAmount nLimit = CBudgetManager::GetCycleBudgetLimit(86400);
    const auto LineError = [](unsigned int i, CAmount nAmount) {
        return "Budget b Invalid Payout (line " + std::to_string(i) + ": " + std::to_string(nAmount) +
               " out of range)";
    };
    // The fourth case sums to one coin below the limit and is still refused, since its first line
    // alone is too large. The third has two lines in range whose sum is one base unit over. Line
    // numbers in the errors count from 0.
    const struct {
        std::vector<CAmount> vAmounts;
        std::string strError; // "" when valid
    } payouts[] = {
        {{nLimit}, ""},
        {{nLimit - 1, 1}, ""},
        {{nLimit, 1}, "Budget b Invalid Payout (more than max)"},
        {{nLimit + COIN, -2 * COIN}, LineError(0, nLimit + COIN)},
        {{10 * COIN, -COIN}, LineError(1, -COIN)},
        {{10 * COIN, 0}, LineError(1, 0)},
        // Amounts a peer chose whose sum would leave int64 stop at their line.
        {{INT64_MAX, INT64_MAX}, LineError(0, INT64_MAX)},
        {{10 * COIN, INT64_MIN, INT64_MAX, INT64_MAX}, LineError(1, INT64_MIN)},
    };
    for (const auto& c : payouts) {
        budget.vecBudgetPayments.assign(c.vAmounts.size(), line);
        for (size_t i = 0; i < c.vAmounts.size(); i++)
            budget.vecBudgetPayments[i].nAmount = c.vAmounts[i];
        // A valid budget leaves the error text alone, so text from the previous case would
        // otherwise remain and fail the comparison.
        strError.clear();
        EXPECT_EQ(budget.IsValid(strError, false), c.strError.empty()) << c.vAmounts[0];
        EXPECT_EQ(strError, c.strError);
    }
}

TEST_F(BudgetObjectsTest, PaymentCheckOfAFinalizedBudget)
{
    SelectNetwork(CBaseChainParams::MAIN);
    std::vector<CBudgetPayoutLine> vLines;
    // Line c pays 10 + c coins to Payee(c + 1) and is due at block 86400 + c.
    for (unsigned char c = 0; c < 3; c++)
        vLines.emplace_back(uint256(c), Payee(c + 1), (10 + c) * COIN);
    const CFinalizedBudgetBroadcast budget("b", 86400, vLines, uint256(9));
    // Unlike a proposal's end, this one is inclusive: 86400 + 3 - 1 is the block of the last
    // payment.
    EXPECT_EQ(budget.GetBlockEnd(), 86402);

    CMutableTransaction mtx;
    // One base unit too much is no match: the amount must be exact.
    mtx.vout.emplace_back(12 * COIN + 1, Payee(3));
    EXPECT_FALSE(budget.IsTransactionValid(CTransaction(mtx), 86402));
    // The wrong output stays in place, so the check has to look beyond the first output and accept
    // the transaction once one of them matches.
    mtx.vout.emplace_back(12 * COIN, Payee(3));
    EXPECT_TRUE(budget.IsTransactionValid(CTransaction(mtx), 86402));
    // The payment belongs to one block only: at 86401 the budget expects 11 coins to Payee(2).
    // Heights before the start or after the end have no line, so nothing can match there.
    EXPECT_FALSE(budget.IsTransactionValid(CTransaction(mtx), 86401));
    EXPECT_FALSE(budget.IsTransactionValid(CTransaction(mtx), 86399));
    EXPECT_FALSE(budget.IsTransactionValid(CTransaction(mtx), 86403));

    CBudgetPayoutLine line;
    EXPECT_FALSE(budget.GetPayoutLineAtHeight(86399, line));
    // An ASSERT because line is read next. Height 86401 is one past the start and gives the second
    // line, whose proposal hash is 1.
    ASSERT_TRUE(budget.GetPayoutLineAtHeight(86401, line));
    EXPECT_EQ(line.hashProposal, uint256(1));
    EXPECT_FALSE(budget.GetPayoutLineAtHeight(86403, line));
}

TEST_F(BudgetObjectsTest, StatusNamesUnknownAndMismatchingProposals)
{
    LOCK(cs_main);
    ActiveTestChain chain(1);
    CBudgetProposal proposal("p", "", 288, 1000, Payee(), 10 * COIN, uint256(5));
    {
        // The inner scope releases budgetManager.cs before GetStatus() and GetProposals() are
        // called. cs_main is taken first, and that order should be kept.
        LOCK(budgetManager.cs);
        budgetManager.mapProposals[proposal.GetHash()] = proposal;
    }
    const uint256 h1 = uint256(0x11);
    const uint256 h2 = uint256(0x12);
    const uint256 h3 = proposal.GetHash();
    // The known proposal stands between the two unknown ones, and its line pays 11 coins where the
    // proposal asks for 10.
    const CFinalizedBudgetBroadcast budget("b", 288,
                                           {CBudgetPayoutLine(h1, Payee(), 1),
                                            CBudgetPayoutLine(h3, Payee(), 11 * COIN),
                                            CBudgetPayoutLine(h2, Payee(), 1)},
                                           uint256(9));
    // Unknown hashes are collected first, in line order and joined by commas, and the mismatches
    // follow as a second text, although h3 comes before h2 in the budget.
    EXPECT_EQ(budget.GetStatus(), "Unknown proposal hash! Check this proposal before voting" + h1.ToString() + "," +
                                      h2.ToString() + "Budget payee/nAmount doesn't match our proposal! " +
                                      h3.ToString());
    // Keeps the order of the lines: a known proposal appears by its name, an unknown one by its
    // hash.
    EXPECT_EQ(budget.GetProposals(), h1.ToString() + ",p," + h2.ToString());
    const CFinalizedBudgetBroadcast matching("b", 288, {CBudgetPayoutLine(h3, Payee(), 10 * COIN)}, uint256(9));
    EXPECT_EQ(matching.GetStatus(), "OK");
}
