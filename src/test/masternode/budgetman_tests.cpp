// Tests of the budget manager's store and of the fee check: fee
// transactions on a real chain, adding proposals, votes for missing objects
// (with and without a peer), orphan votes, lookups by name, the vote
// synchronisation flags, clearing, and the selection without a tip.
#include "masternode/masternode-budget.h"

#include "masternode/masternode-sync.h"
#include "masternode/masternodeman.h"
#include "net/net.h"
#include "script/sign.h"
#include "test/util/chain_setup.h"
#include "test/util/datadir_setup.h"
#include "test/util/masternode_setup.h"
#include "test/util/script_keys.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Builds the output script that ties a fee to its object: OP_RETURN and one push of the 32 hash
// bytes in memory order, which is the reverse of the order ToString prints.
CScript FeeScript(const uint256& hash)
{
    return CScript() << OP_RETURN << std::vector<unsigned char>(hash.begin(), hash.end());
}

// Empties the store and, separately, the global record of objects already requested from peers. An
// entry left in that record would suppress the request that a later test expects.
void ResetBudgetGlobals()
{
    budgetManager.Clear();
    LOCK(budgetManager.cs);
    askedForSourceProposalOrBudget.clear();
}

// A regression-test chain with the test key's coins, for fee transactions.
class BudgetFeeTest : public ::testing::Test
{
protected:
    TestChainNode node;
    std::vector<TestCoin> vCoins;

    void SetUp() override
    {
        node.Start();
        // FeeTransactions spends one coin for each of its four transactions, so none of them
        // conflict within the block.
        vCoins = node.FundCoins(4);
    }
    void TearDown() override { ResetBudgetGlobals(); }

    // Spends coin i to the outputs given, the rest back to the test key.
    CTransaction FeeTx(size_t i, const std::vector<CTxOut>& vOut, uint32_t nLockTime = 0) const
    {
        CMutableTransaction mtx;
        mtx.vin.emplace_back(vCoins[i].outpoint);
        // The remainder starts at the coin's full value, loses each requested output and goes back
        // as the last output. Inputs and outputs are therefore equal, and the transaction pays
        // miners nothing.
        CAmount nRest = vCoins[i].txout.nValue;
        for (const CTxOut& txout : vOut) {
            mtx.vout.push_back(txout);
            nRest -= txout.nValue;
        }
        mtx.vout.emplace_back(nRest, node.scriptPayee);
        mtx.nLockTime = nLockTime;
        // Signing comes last because the signature has to cover the finished outputs and the lock
        // time; a change after it would make the input invalid.
        if (!SignSignature(node.keystore, vCoins[i].txout.scriptPubKey, mtx, 0))
            throw std::runtime_error("signing failed");
        return CTransaction(mtx);
    }

    // Takes the lock on cs_main for the call. The helper lists nConf before nTime, while
    // IsBudgetCollateralValid takes them the other way round.
    static bool Check(const uint256& txid, const uint256& hash, std::string& strError, int& nConf, int64_t& nTime)
    {
        LOCK(cs_main);
        return CBudgetProposalBroadcast::IsBudgetCollateralValid(txid, hash, strError, nTime, nConf);
    }
};

} // namespace

TEST_F(BudgetFeeTest, FeeTransactions)
{
    const uint256 hash = uint256(0x1234);
    const CScript scriptHash = CScript() << OP_HASH160 << std::vector<unsigned char>(20, 1) << OP_EQUAL;
    const CTransaction txGood = FeeTx(0, {CTxOut(BUDGET_FEE_AMOUNT, FeeScript(hash))});
    const CTransaction txShort = FeeTx(1, {CTxOut(BUDGET_FEE_AMOUNT - 1, FeeScript(hash))});
    // The fee output is correct here, so a refusal can only come from the additional script-hash
    // output.
    const CTransaction txScriptHash = FeeTx(2, {CTxOut(BUDGET_FEE_AMOUNT, FeeScript(hash)), CTxOut(COIN, scriptHash)});
    // Differs from the good transaction in its lock time of 1, apart from the coin it spends.
    const CTransaction txLocked = FeeTx(3, {CTxOut(BUDGET_FEE_AMOUNT, FeeScript(hash))}, 1);
    // All four go into one block and so have the same depth in each check below: first 1
    // confirmation, then 3.
    node.Extend(1, {txGood, txShort, txScriptHash, txLocked});

    std::string strError;
    int nConf = -1;
    int64_t nTime = 0;
    EXPECT_FALSE(Check(txGood.GetHash(), hash, strError, nConf, nTime));
    EXPECT_EQ(strError, "Collateral requires at least 3 confirmations - 1 confirmations");
    // Depth and block time are filled in even though the check fails, so a caller can tell a fee
    // that is too young from one that is wrong.
    EXPECT_EQ(nConf, 1);
    EXPECT_EQ(nTime, node.Tip()->nTime);
    // Kept before the chain grows: the time reported later has to be that of the block holding the
    // fee, not that of the new tip.
    const int64_t nBlockTime = node.Tip()->nTime;

    // 1 + 2 = 3 confirmations, exactly the minimum, so the limit itself is accepted.
    node.Extend(2);
    strError.clear();
    EXPECT_TRUE(Check(txGood.GetHash(), hash, strError, nConf, nTime));
    EXPECT_EQ(strError, "");
    EXPECT_EQ(nConf, 3);
    EXPECT_EQ(nTime, nBlockTime);

    // Another object's hash, a fee one unit short, a script-hash output.
    EXPECT_FALSE(Check(txGood.GetHash(), uint256(7), strError, nConf, nTime));
    EXPECT_EQ(strError, "Couldn't find opReturn " + uint256(7).ToString() + " in " + txGood.ToString());
    EXPECT_FALSE(Check(txShort.GetHash(), hash, strError, nConf, nTime));
    // An output with the right script but one unit too little does not count as the fee, which is
    // why the text is the same as for a foreign hash.
    EXPECT_EQ(strError, "Couldn't find opReturn " + hash.ToString() + " in " + txShort.ToString());
    EXPECT_FALSE(Check(txScriptHash.GetHash(), hash, strError, nConf, nTime));
    EXPECT_EQ(strError, "Invalid Script " + txScriptHash.ToString());
    EXPECT_FALSE(Check(uint256(99), hash, strError, nConf, nTime));
    EXPECT_EQ(strError, "Can't find collateral tx " + uint256(99).ToString());
    // A lock time fails without a text.
    strError.clear();
    // The text was cleared just before, because this failure leaves strError untouched and the
    // message of the previous check would still be in it.
    EXPECT_FALSE(Check(txLocked.GetHash(), hash, strError, nConf, nTime));
    EXPECT_EQ(strError, "");
}

TEST_F(BudgetFeeTest, AddProposalNeedsItsFee)
{
    // Regression test: L = 144, proof of work up to 200, so the limit at
    // 144 is 0.
    CBudgetProposalBroadcast early("p", "", 2, node.scriptPayee, 10 * COIN, 144, uint256());
    // Starts at 288 (2 x 144), where the limit is no longer 0 and 10 coins can be asked for.
    CBudgetProposalBroadcast proposal("p", "", 2, node.scriptPayee, 10 * COIN, 288, uint256());
    // Only the name differs from the proposal above, which is enough to change the hash. Sharing
    // that proposal's fee transaction must then fail, as its OP_RETURN carries the other hash.
    CBudgetProposalBroadcast unpaid("q", "", 2, node.scriptPayee, 10 * COIN, 288, uint256());
    const CTransaction txEarly = FeeTx(0, {CTxOut(BUDGET_FEE_AMOUNT, FeeScript(early.GetHash()))});
    const CTransaction txFee = FeeTx(1, {CTxOut(BUDGET_FEE_AMOUNT, FeeScript(proposal.GetHash()))});
    // The fee transaction contains the object's hash, so its id can only be filled in afterwards.
    // This works because hashFeeTx does not enter GetHash; otherwise the fee would no longer
    // match.
    early.hashFeeTx = txEarly.GetHash();
    proposal.hashFeeTx = txFee.GetHash();
    unpaid.hashFeeTx = txFee.GetHash();
    // Three blocks with the fees in the first give the required 3 confirmations. The fee block is
    // then two before the tip, hence the two pprev steps below.
    node.Extend(3, {txEarly, txFee});

    LOCK(cs_main);
    // This fee is paid and deep enough; the proposal fails because 10 coins exceed the limit of 0
    // at block 144.
    EXPECT_FALSE(budgetManager.AddProposal(early));
    EXPECT_FALSE(budgetManager.AddProposal(unpaid));
    EXPECT_TRUE(budgetManager.AddProposal(proposal));
    // The same hash is already stored, so a second attempt reports false and the map keeps its
    // single entry.
    EXPECT_FALSE(budgetManager.AddProposal(proposal));
    // Taken after cs_main, the order LOCK2 uses elsewhere in these tests. Taking the two in
    // opposite orders on different threads could deadlock.
    LOCK(budgetManager.cs);
    ASSERT_EQ(budgetManager.mapProposals.size(), 1u);
    // The stored copy carries the time of the fee's block.
    EXPECT_EQ(budgetManager.mapProposals.begin()->second.nTime, chainActive.Tip()->pprev->pprev->nTime);
    EXPECT_TRUE(budgetManager.HasProposal(proposal.GetHash()));
}

namespace {

class BudgetStoreTest : public DataDirTest
{
protected:
    BudgetStoreTest()
    {
        SelectNetwork(CBaseChainParams::REGTEST);
        // A fixed clock makes the age and future limits of votes exact; the vote times in these
        // tests are chosen relative to this value.
        SetMockedTime(1700000000);
        ResetBudgetGlobals();
    }
    ~BudgetStoreTest() override
    {
        // Zero returns to the real clock. The sync stage is reset as well, because one test sets
        // it to finished and the object is global.
        SetMockedTime(0);
        ResetBudgetGlobals();
        masternodeSync.Reset();
    }

    static CBudgetProposal StoredProposal(const std::string& strName, int nEnd)
    {
        CBudgetProposal proposal(strName, "", 288, nEnd, PayToKeyHashScript(FixedKey(1).GetPubKey()), 10 * COIN,
                                 uint256(5));
        // OrphanVotesAreAppliedOnceTheirProposalIsHeld calls this with the lock already held, so
        // the lock has to be recursive.
        LOCK(budgetManager.cs);
        budgetManager.mapProposals[proposal.GetHash()] = proposal;
        return proposal;
    }

    // The voter number becomes the hash of the input, so different numbers stand for different
    // voters. The vote is unsigned.
    static CBudgetVote Vote(unsigned char chVoter, const uint256& hashProposal, int64_t nTime)
    {
        CBudgetVote vote(CTxIn(COutPoint(uint256(chVoter), 0)), hashProposal, VOTE_YES);
        vote.nTime = nTime;
        return vote;
    }
};

} // namespace

TEST_F(BudgetStoreTest, VotesForMissingObjects)
{
    const uint256 hashMissing = uint256(0x77);
    // A marker text: finding it unchanged later proves that a call did not write an error.
    std::string strError = "kept";
    // No peer: not found, nothing parked.
    EXPECT_FALSE(budgetManager.UpdateProposal(Vote(1, hashMissing, 1699990000), nullptr, strError));
    EXPECT_EQ(strError, "Proposal not found!");
    CFinalizedBudgetVote budgetVote(CTxIn(COutPoint(uint256(1), 0)), hashMissing);
    EXPECT_FALSE(budgetManager.UpdateFinalizedBudget(budgetVote, nullptr, strError));
    EXPECT_EQ(strError, "Finalized Budget " + hashMissing.ToString() + " not found!");

    // From a peer before the node is synchronised: the text stays, nothing
    // is parked or asked for.
    CNode peer(INVALID_SOCKET_HANDLE, CAddress(CService("10.0.0.1:1"), NODE_NETWORK), "", true);
    // Taken as a baseline, so that only messages queued by the calls below are counted, whatever
    // the constructor may have queued.
    const size_t nQueued = peer.vSendMsg.size();
    strError = "kept";
    EXPECT_FALSE(budgetManager.UpdateProposal(Vote(1, hashMissing, 1699990000), &peer, strError));
    EXPECT_EQ(strError, "kept");
    EXPECT_FALSE(budgetManager.UpdateFinalizedBudget(budgetVote, &peer, strError));
    EXPECT_EQ(strError, "kept");
    // Both votes were refused without a request to the peer, since before the sync has finished a
    // missing object is to be expected.
    EXPECT_EQ(peer.vSendMsg.size(), nQueued);

    // Once synchronised: parked (the later replacing the earlier) and asked
    // for once.
    masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_FINISHED;
    EXPECT_FALSE(budgetManager.UpdateProposal(Vote(1, hashMissing, 1699990000), &peer, strError));
    EXPECT_EQ(strError, "Proposal not found!");
    // A different voter, but the same missing proposal. Orphans are keyed by the object they wait
    // for, so this vote takes the place of the first, and the request already made is not
    // repeated.
    EXPECT_FALSE(budgetManager.UpdateProposal(Vote(2, hashMissing, 1699995000), &peer, strError));
    EXPECT_EQ(peer.vSendMsg.size(), nQueued + 1);
    {
        LOCK(budgetManager.cs);
        ASSERT_EQ(budgetManager.mapOrphanProposalVotes.size(), 1u);
        // Input hash 2 belongs to the second vote, which confirms the replacement.
        EXPECT_EQ(budgetManager.mapOrphanProposalVotes[hashMissing].vin.prevout.hash, uint256(2));
        EXPECT_EQ(askedForSourceProposalOrBudget.count(hashMissing), 1u);
    }
    // A finalized-budget vote for the same hash asks no second time.
    EXPECT_FALSE(budgetManager.UpdateFinalizedBudget(budgetVote, &peer, strError));
    EXPECT_EQ(strError, "Finalized Budget " + hashMissing.ToString() + " not found!");
    // The record of requests is shared by proposals and finalized budgets, so an entry made for
    // one kind also holds back a request for the other.
    EXPECT_EQ(peer.vSendMsg.size(), nQueued + 1);
}

TEST_F(BudgetStoreTest, OrphanVotesAreAppliedOnceTheirProposalIsHeld)
{
    const CBudgetProposal proposal = StoredProposal("p", 1000);
    const uint256 hashMissing = uint256(0x78);
    {
        LOCK(budgetManager.cs);
        // Three orphans cover the three outcomes: this one has its proposal in the store, the next
        // has none, and the last has one but carries a bad time.
        budgetManager.mapOrphanProposalVotes[proposal.GetHash()] = Vote(1, proposal.GetHash(), 1699990000);
        budgetManager.mapOrphanProposalVotes[hashMissing] = Vote(2, hashMissing, 1699990000);
        // Too far ahead: refused, so it stays an orphan.
        const CBudgetProposal other = StoredProposal("q", 1001);
        // 1700003601 is 3,601 seconds after the mocked time, one second more than an hour.
        budgetManager.mapOrphanProposalVotes[other.GetHash()] = Vote(3, other.GetHash(), 1700003601);
    }
    budgetManager.CheckOrphanVotes();
    LOCK(budgetManager.cs);
    // Of three orphans one was applied. The vote without a proposal and the refused one remain and
    // can be tried again.
    EXPECT_EQ(budgetManager.mapOrphanProposalVotes.size(), 2u);
    EXPECT_EQ(budgetManager.mapOrphanProposalVotes.count(proposal.GetHash()), 0u);
    EXPECT_EQ(budgetManager.mapProposals[proposal.GetHash()].mapVoterVotes.size(), 1u);
}

TEST_F(BudgetStoreTest, FindProposalByNameTakesMostValidYesVotes)
{
    const CBudgetProposal first = StoredProposal("same", 1000);
    // The same name with another end block gives another hash, so both can be stored under one
    // name.
    const CBudgetProposal second = StoredProposal("same", 1001);
    LOCK(budgetManager.cs);
    // Which of the two hashes is lower is not known beforehand, so the roles are assigned by
    // comparing them.
    const uint256 hashLowKey = std::min(first.GetHash(), second.GetHash());
    const uint256 hashHighKey = std::max(first.GetHash(), second.GetHash());
    // Neither has votes yet. The tie goes to the proposal with the lower key.
    EXPECT_EQ(budgetManager.FindProposal("same")->GetHash(), hashLowKey);
    CBudgetVote invalid = Vote(1, hashLowKey, 1699990000);
    invalid.fValid = false;
    // Two invalid votes against one valid vote: counted by number the low key would win 2 to 1,
    // but by valid yes votes it loses 0 to 1.
    budgetManager.mapProposals[hashLowKey].mapVoterVotes[uint256(1)] = invalid;
    budgetManager.mapProposals[hashLowKey].mapVoterVotes[uint256(2)] = invalid;
    budgetManager.mapProposals[hashHighKey].mapVoterVotes[uint256(3)] = Vote(3, hashHighKey, 1699990000);
    EXPECT_EQ(budgetManager.FindProposal("same")->GetHash(), hashHighKey);
    // An unknown name or hash gives a null pointer, which callers have to test before use.
    EXPECT_EQ(budgetManager.FindProposal("other"), nullptr);
    EXPECT_EQ(budgetManager.FindProposal(uint256(1)), nullptr);
}

TEST_F(BudgetStoreTest, SyncFlagsClearingAndCounts)
{
    EXPECT_EQ(budgetManager.ToString(), "Proposals: 0, Budgets: 0, Seen Budgets: 0, Seen Budget Votes: 0, Seen Final "
                                        "Budgets: 0, Seen Final Budget Votes: 0");
    const CBudgetProposal proposal = StoredProposal("p", 1000);
    {
        LOCK(budgetManager.cs);
        CBudgetProposal& stored = budgetManager.mapProposals[proposal.GetHash()];
        stored.mapVoterVotes[uint256(1)] = Vote(1, proposal.GetHash(), 1699990000);
        CBudgetVote invalid = Vote(2, proposal.GetHash(), 1699990000);
        invalid.fValid = false;
        stored.mapVoterVotes[uint256(2)] = invalid;
        // Only the seen map is filled by hand here; storing a proposal does not by itself mark it
        // as seen.
        budgetManager.mapSeenProposals[proposal.GetHash()] = CBudgetProposalBroadcast(proposal);
        budgetManager.mapOrphanProposalVotes[uint256(3)] = Vote(3, uint256(3), 1699990000);
    }
    // Marks only valid votes as sent. The invalid one keeps a clear flag.
    budgetManager.MarkVotesSynced();
    {
        LOCK(budgetManager.cs);
        const auto& votes = budgetManager.mapProposals[proposal.GetHash()].mapVoterVotes;
        EXPECT_TRUE(votes.at(uint256(1)).fSyncSent);
        EXPECT_FALSE(votes.at(uint256(2)).fSyncSent);
    }
    budgetManager.ResetSync();
    {
        LOCK(budgetManager.cs);
        EXPECT_FALSE(budgetManager.mapProposals[proposal.GetHash()].mapVoterVotes.at(uint256(1)).fSyncSent);
    }
    // "Seen Budgets" shows the size of mapSeenProposals. Votes inside a proposal are not counted
    // as seen, and the parked orphan vote does not appear at all.
    EXPECT_EQ(budgetManager.ToString(), "Proposals: 1, Budgets: 0, Seen Budgets: 1, Seen Budget Votes: 0, Seen Final "
                                        "Budgets: 0, Seen Final Budget Votes: 0");
    // Forgets which objects were seen but keeps the objects themselves and the orphan votes.
    // Clear, further down, removes those too.
    budgetManager.ClearSeen();
    {
        LOCK(budgetManager.cs);
        EXPECT_TRUE(budgetManager.mapSeenProposals.empty());
        EXPECT_EQ(budgetManager.mapOrphanProposalVotes.size(), 1u);
        EXPECT_EQ(budgetManager.mapProposals.size(), 1u);
    }
    budgetManager.Clear();
    LOCK(budgetManager.cs);
    EXPECT_TRUE(budgetManager.mapOrphanProposalVotes.empty());
    EXPECT_TRUE(budgetManager.mapProposals.empty());
}

TEST_F(BudgetStoreTest, WithoutATipNothingIsFundedOrAllotted)
{
    StoredProposal("p", 1000);
    LOCK2(cs_main, budgetManager.cs);
    // 123 is a marker: if the selection ran without a tip and reset the allotments, it would be
    // overwritten.
    budgetManager.mapProposals.begin()->second.nAllotted = 123;
    EXPECT_TRUE(budgetManager.GetBudget().empty());
    EXPECT_EQ(budgetManager.mapProposals.begin()->second.nAllotted, 123);
}

namespace {

// Ten enabled masternodes on a chain whose next superblock (576) may pay
// 4,536 coins.
class BudgetSelectionTest : public MasternodeChainTest
{
protected:
    // Inputs in the order they were added. Tests pick voters by index, so Store's first nYes
    // entries vote yes and the next nNo vote no.
    std::vector<CTxIn> vVoters;

    void SetUp() override
    {
        MasternodeChainTest::SetUp();
        // Height 450 lies past the superblock at 432 (3 x 144), so the next one is 576 (4 x 144).
        while (chainActive.Height() < 450)
            ExtendChain();
        nNow = chainActive.Tip()->nTime + 60;
        SetMockedTime(nNow);
        AddMasternodes(10);
        // The reset comes after the chain and the masternodes are in place, so each test starts
        // with an empty store whatever the setup left there.
        ResetBudgetGlobals();
    }
    void TearDown() override
    {
        ResetBudgetGlobals();
        MasternodeChainTest::TearDown();
    }

    void AddMasternodes(int nCount)
    {
        for (int i = 0; i < nCount; i++) {
            // Numbering continues from the current list size, so a second call in the same test
            // adds new masternodes and does not repeat earlier keys.
            const TestMasternodeKeys keys(static_cast<unsigned char>(vVoters.size() + 1));
            const CTxIn vin = AddCollateral(keys, 10);
            ASSERT_TRUE(masternodeManager.Add(EntryOf(keys, vin)));
            vVoters.push_back(vin);
        }
    }

    // A stored, valid proposal with nYes yes votes of the listed
    // masternodes (and nNo no votes after them), its fee in a block
    // nAge seconds ago.
    uint256 Store(const std::string& strName, CAmount nAmount, int nYes, int nNo, const uint256& hashFee,
                  int64_t nAge = 1000)
    {
        CBudgetProposal proposal(strName, "", 576, 1000, PayToKeyHashScript(FixedKey(1).GetPubKey()),
                                 nAmount * COIN, hashFee);
        // nTime stands for the time of the fee's block, from which the selection measures the
        // proposal's age.
        proposal.nTime = nNow - nAge;
        for (int i = 0; i < nYes + nNo; i++) {
            CBudgetVote vote(vVoters[i], proposal.GetHash(), i < nYes ? VOTE_YES : VOTE_NO);
            proposal.mapVoterVotes[vote.vin.prevout.GetHash()] = vote;
        }
        LOCK(budgetManager.cs);
        budgetManager.mapProposals[proposal.GetHash()] = proposal;
        // 7 is a marker set before the selection runs. Afterwards 7 means the proposal was never a
        // candidate, while 0 means it was one but did not fit.
        budgetManager.mapProposals[proposal.GetHash()].nAllotted = 7;
        return proposal.GetHash();
    }

    static CAmount Allotted(const uint256& hash)
    {
        LOCK(budgetManager.cs);
        return budgetManager.mapProposals[hash].nAllotted;
    }
};

} // namespace

TEST_F(BudgetSelectionTest, TheNextSuperblockFundsTheBestThatFit)
{
    // The limit for funding follows from this count: a tenth of 10 is 1, so a proposal needs more
    // than 1 net yes vote.
    ASSERT_EQ(CountEnabledMasternodes(), 10);
    const uint256 big = Store("big", 4000, 3, 0, uint256(5));
    const uint256 tieHigh = Store("tie-high", 500, 2, 0, uint256(9));
    const uint256 tieLow = Store("tie-low", 500, 2, 0, uint256(8));
    // Net score 3 - 1 = 2, equal to the two ties, and the lowest fee id of the three, so it is
    // considered last.
    const uint256 small = Store("small", 36, 3, 1, uint256(1));
    // A score of exactly a tenth of the enabled masternodes, a proposal
    // exactly 300 s old, and one whose stored flag is clear: not funded.
    const uint256 threshold = Store("threshold", 10, 2, 1, uint256(20));
    // Five yes votes would place this proposal and the next ahead of all the others, so only age
    // and the cleared flag can keep them out.
    const uint256 young = Store("young", 10, 5, 0, uint256(21), 300);
    const uint256 invalid = Store("invalid", 10, 5, 0, uint256(22));
    {
        LOCK(budgetManager.cs);
        budgetManager.mapProposals[invalid].fValid = false;
    }

    std::vector<uint256> vFunded;
    {
        // The hashes are copied while both locks are held, so that no returned pointer is used
        // after the store is released.
        LOCK2(cs_main, budgetManager.cs);
        for (const CBudgetProposal* pproposal : budgetManager.GetBudget())
            vFunded.push_back(pproposal->GetHash());
    }
    // Of 4,536 coins, big takes 4,000 and leaves 536. tie-high has the higher fee id and takes
    // 500, leaving 36. tie-low no longer fits and is skipped, not treated as the end, so small
    // takes exactly the last 36.
    EXPECT_EQ(vFunded, (std::vector<uint256>{big, tieHigh, small}));
    EXPECT_EQ(Allotted(big), 4000 * COIN);
    EXPECT_EQ(Allotted(tieHigh), 500 * COIN);
    EXPECT_EQ(Allotted(tieLow), 0);
    EXPECT_EQ(Allotted(small), 36 * COIN);
    for (const uint256& hash : {threshold, young, invalid})
        EXPECT_EQ(Allotted(hash), 7);

    // One more net yes vote funds the proposal at the threshold.
    {
        LOCK(budgetManager.cs);
        // Voters 0 and 1 said yes and voter 2 said no, so voter 3 has not voted yet. The net score
        // becomes 3 - 1 = 2, above the limit of 1.
        CBudgetVote vote(vVoters[3], threshold, VOTE_YES);
        budgetManager.mapProposals[threshold].mapVoterVotes[vote.vin.prevout.GetHash()] = vote;
    }
    // Its higher fee id puts it first of the score-2 proposals: small no
    // longer fits.
    vFunded.clear();
    LOCK2(cs_main, budgetManager.cs);
    for (const CBudgetProposal* pproposal : budgetManager.GetBudget())
        vFunded.push_back(pproposal->GetHash());
    // 4,536 - 4,000 - 10 - 500 leaves 26 coins, too few for the 36 of small.
    EXPECT_EQ(vFunded, (std::vector<uint256>{big, threshold, tieHigh}));
    EXPECT_EQ(budgetManager.mapProposals[threshold].nAllotted, 10 * COIN);
    // Its 36 coins from the first run are gone, so each selection writes the allotment of its
    // candidates anew.
    EXPECT_EQ(budgetManager.mapProposals[small].nAllotted, 0);
}

TEST_F(BudgetSelectionTest, VotesOfMasternodesThatLeftNoLongerCount)
{
    const uint256 hash = Store("p", 10, 2, 0, uint256(5));
    {
        LOCK2(cs_main, budgetManager.cs);
        // Two yes votes among ten enabled masternodes are above the limit of 1, so the proposal is
        // funded before its voters leave.
        EXPECT_EQ(budgetManager.GetBudget().size(), 1u);
    }
    masternodeManager.Remove(vVoters[0]);
    masternodeManager.Remove(vVoters[1]);
    LOCK2(cs_main, budgetManager.cs);
    EXPECT_TRUE(budgetManager.GetBudget().empty());
    CBudgetProposal& proposal = budgetManager.mapProposals[hash];
    // The two votes are still stored, but their masternodes are no longer listed, so the count is
    // 0 and the proposal drops out of the selection.
    EXPECT_EQ(proposal.CountYesVotes(), 0);
    // The ratio counts every stored vote.
    EXPECT_EQ(proposal.GetYesRatio(), 1.0);
}

TEST_F(BudgetSelectionTest, ActiveRemovalAgainstATenthOfTheEnabledMasternodes)
{
    AddMasternodes(50); // 60 enabled: removal when no - yes > 6
    // Stays a local object: validity is judged from its own votes and the masternode list, without
    // putting it in the store.
    CBudgetProposal proposal("p", "", 576, 1000, PayToKeyHashScript(FixedKey(1).GetPubKey()), 10 * COIN, uint256(5));
    for (int i = 0; i < 13; i++) {
        // Three yes and ten no votes give a difference of 7, one more than the 6 allowed with 60
        // masternodes.
        CBudgetVote vote(vVoters[i], proposal.GetHash(), i < 3 ? VOTE_YES : VOTE_NO);
        proposal.mapVoterVotes[vote.vin.prevout.GetHash()] = vote;
    }
    LOCK(cs_main);
    std::string strError;
    // The false argument leaves the fee unchecked. Fee id 5 names no real transaction, so the
    // second call could not succeed otherwise.
    EXPECT_FALSE(proposal.IsValid(strError, false));
    EXPECT_EQ(strError, "Proposal p: Active removal");
    // With 70 masternodes a tenth is 7. The difference of 7 is no longer greater, so the same
    // votes leave the proposal valid again.
    AddMasternodes(10);
    strError.clear();
    EXPECT_TRUE(proposal.IsValid(strError, false)) << strError;
}
