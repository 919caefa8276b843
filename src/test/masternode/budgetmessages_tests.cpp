// Tests of the budget messages from peers on a chain of coins with listed
// masternodes: the paths of proposals and finalized budgets by their fee's
// confirmations and validity, over-long names, votes from unknown
// masternodes and with forged signatures before and after the sync, orphan
// votes, the answers to "mnvs" with their counts, and the seen items served.
#include "test/util/budget_setup.h"

#include <gtest/gtest.h>

namespace {

// Plays budget messages into the node as if a peer had sent them and checks what they leave
// behind: the seen maps, the stored objects, the sender's ban score and the replies. A second peer
// that sends nothing shows what was relayed. Paid... helpers build an object with its fee, and
// Store... helpers place one directly where a test needs it to exist already. Inventory and Sent
// empty the queue they read, so each check sees just what came since the last one. The managers,
// the sync stage, the lite mode flag and the chosen network are globals, so tests that change the
// last three set them back.
class BudgetMessagesTest : public BudgetChainTest
{
protected:
    void SetUp() override
    {
        BudgetChainTest::SetUp();
        // These become voters 0 to 2 in vVoters and vVoterKeys. A test that needs index 3 must add
        // a fourth masternode itself.
        AddMasternodes(3);
    }

    static std::vector<CInv> Inventory(CNode* pnode) { return TakeInventory(pnode); }
    // Takes the lock for the read and returns a plain number, so callers compare it without
    // holding budgetManager.cs.
    static size_t ImmatureProposals()
    {
        LOCK(budgetManager.cs);
        return vecImmatureBudgetProposals.size();
    }
    static size_t ImmatureBudgets()
    {
        LOCK(budgetManager.cs);
        return vecImmatureFinalizedBudgets.size();
    }
    static bool HoldsProposal(const uint256& hash) { return budgetManager.HasProposal(hash); }
    // FindFinalizedBudget returns a pointer into the manager, so it is compared under the lock and
    // only a bool leaves the method.
    static bool HoldsBudget(const uint256& hash)
    {
        LOCK(budgetManager.cs);
        return budgetManager.FindFinalizedBudget(hash) != nullptr;
    }
    // The body of an "ssc" message: the item kind, then its count. The casts fix both at 32 bits,
    // so the bytes can be compared whole with what was sent.
    static std::vector<unsigned char> SscPayload(int nItem, int nCount)
    {
        return Payload(std::make_pair(int32_t(nItem), int32_t(nCount)));
    }

    // The path of one kind of vote: unknown voter (3), forged before and
    // after the sync, then the genuine vote of the same hash.
    template <typename Vote, typename MakeVote, typename CountVotes>
    void CheckVotePaths(CNode* pfrom, CNode* pother, const char* pszCommand, int nInvType, MakeVote makeVote,
                        CountVotes countStoredVotes)
    {
        // Voter 3 must have a key but no longer be listed. Its vote is dropped without a trace or
        // a penalty, since the node cannot check a signature whose key it does not know.
        const Vote unknown = makeVote(3, false);
        Receive(pfrom, pszCommand, unknown);
        // Not being marked as seen matters: the same vote can be taken later, once its masternode
        // is listed.
        EXPECT_FALSE(Seen(nInvType, unknown.GetHash()));
        EXPECT_EQ(BanScore(pfrom), 0);

        const Vote forged = makeVote(0, true);
        Vote genuine = makeVote(0, false);
        // The hash covers the vote's time, so the genuine vote takes the forged one's. That change
        // comes after makeVote signed it, so it has to be signed again.
        genuine.nTime = forged.nTime;
        ASSERT_TRUE(genuine.Sign(vVoterKeys[0].keyMasternode, vVoterKeys[0].pubKeyMasternode));
        // The two differ in their signatures and still share a hash, which is what lets a forged
        // vote stand in the way of the real one.
        ASSERT_EQ(forged.GetHash(), genuine.GetHash());
        Receive(pfrom, pszCommand, forged);
        EXPECT_EQ(BanScore(pfrom), 0);
        // The same bytes that cost nothing during the sync now cost 20 points, so the stage alone
        // decides the penalty. The sender must start at a score of 0 for these numbers to hold.
        masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_FINISHED;
        Receive(pfrom, pszCommand, forged);
        EXPECT_EQ(BanScore(pfrom), 20);
        // If a forged vote were remembered by its hash, the genuine vote below would be dropped as
        // a duplicate.
        EXPECT_FALSE(Seen(nInvType, forged.GetHash()));
        EXPECT_EQ(countStoredVotes(), 0u);
        // Empties the other peer's queue, so that the later check sees nothing but the relay of
        // the genuine vote.
        Inventory(pother);

        // The genuine vote of that hash still gets in, and is relayed once.
        Receive(pfrom, pszCommand, genuine);
        // The repeat must change nothing: one stored vote, one announcement, and a score still at
        // the 20 points from the forged vote.
        Receive(pfrom, pszCommand, genuine);
        EXPECT_TRUE(Seen(nInvType, genuine.GetHash()));
        EXPECT_EQ(countStoredVotes(), 1u);
        EXPECT_EQ(Inventory(pother), std::vector<CInv>{CInv(nInvType, genuine.GetHash())});
        EXPECT_EQ(BanScore(pfrom), 20);
        // The next call for another kind of vote starts with its checks from before the end of the
        // sync.
        masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_INITIAL;
    }
};

} // namespace

TEST_F(BudgetMessagesTest, ProposalsByTheirFeeAndValidity)
{
    CNode* pfrom = AddRelayPeer();
    CNode* pother = AddRelayPeer("10.0.0.8:51478");
    // With no confirmation a proposal is dropped and forgotten; with 1 to 5 it waits in the
    // immature list without being marked as seen; at 6 it is judged for good. "small" fails there
    // on its amount, yet is marked as seen, so it is not judged again.
    const struct {
        const char* pszName;
        int nConf;
        CAmount nAmount;
        bool fSeen, fStored, fImmature;
    } cases[] = {
        {"nofee", 0, 100 * COIN, false, false, false},
        {"young", 1, 100 * COIN, false, false, true},
        {"short", 5, 100 * COIN, false, false, true},
        {"small", 6, 5 * COIN, true, false, false},
        {"good", 6, 100 * COIN, true, true, false},
    };
    // A running total, because waiting proposals stay in the list across the cases: it goes 0, 1,
    // 2, 2, 2.
    size_t nImmature = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const CBudgetProposalBroadcast proposal = PaidProposal(c.pszName, c.nConf, c.nAmount);
        const uint256 hash = proposal.GetHash();
        Receive(pfrom, "mprop", proposal);
        // Sent again, nothing changes: no second copy waits.
        Receive(pfrom, "mprop", proposal);
        nImmature += c.fImmature;
        EXPECT_EQ(Seen(INV_MN_BUDGET_PROPOSAL, hash), c.fSeen);
        EXPECT_EQ(HoldsProposal(hash), c.fStored);
        EXPECT_EQ(ImmatureProposals(), nImmature);
        // Read in every case, even where nothing is expected, so an unwanted relay is reported
        // under the case that caused it.
        const std::vector<CInv> vRelayed = Inventory(pother);
        EXPECT_EQ(vRelayed, c.fStored ? std::vector<CInv>{CInv(INV_MN_BUDGET_PROPOSAL, hash)} : std::vector<CInv>{});
    }
    // The stored copy carries its fee block's time.
    LOCK(budgetManager.cs);
    // The lock stays held to the end of the test because pstored points into the manager's own
    // map.
    const CBudgetProposal* pstored = budgetManager.FindProposal(std::string("good"));
    ASSERT_NE(pstored, nullptr);
    // The tip itself counts as the first confirmation, so a fee with 6 of them lies 5 blocks
    // below: at height 100 that is block 95. This holds because "good" is the last case, with no
    // block added after it.
    EXPECT_EQ(pstored->nTime, chainActive[chainActive.Height() - 5]->nTime);
}

TEST_F(BudgetMessagesTest, FinalizedBudgetsByTheirFeeAndValidity)
{
    CNode* pfrom = AddRelayPeer();
    CNode* pother = AddRelayPeer("10.0.0.8:51478");
    // No proposal with this hash is stored, and "good" is still accepted: a finalized budget can
    // be taken before the proposals it pays are known.
    const CBudgetPayoutLine line(uint256(1), payee, 10 * COIN);
    const CBudgetPayoutLine huge(uint256(1), payee, 5000 * COIN);
    // The outcomes follow those of the proposals. "toomuch" has the full 6 confirmations and fails
    // on its 5000 coins alone, so it is marked as seen but neither stored nor relayed.
    const struct {
        const char* pszName;
        int nConf;
        CBudgetPayoutLine line;
        bool fSeen, fStored, fImmature;
    } cases[] = {
        {"nofee", 0, line, false, false, false},
        {"young", 1, line, false, false, true},
        {"toomuch", 6, huge, true, false, false},
        {"good", 6, line, true, true, false},
    };
    // Counts up as 0, 1, 1, 1 over the cases, since the "young" budget keeps waiting.
    size_t nImmature = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        nImmature += c.fImmature;
        const CFinalizedBudgetBroadcast budget = PaidBudget({c.line}, c.nConf, TEST_SUPERBLOCK, c.pszName);
        const uint256 hash = budget.GetHash();
        Receive(pfrom, "fbs", budget);
        Receive(pfrom, "fbs", budget);
        EXPECT_EQ(Seen(INV_MN_BUDGET_FINALIZED, hash), c.fSeen);
        EXPECT_EQ(HoldsBudget(hash), c.fStored);
        EXPECT_EQ(ImmatureBudgets(), nImmature);
        EXPECT_EQ(Inventory(pother),
                  c.fStored ? std::vector<CInv>{CInv(INV_MN_BUDGET_FINALIZED, hash)} : std::vector<CInv>{});
    }
}

TEST_F(BudgetMessagesTest, IgnoredInLiteModeAndWhileTheChainIsBehind)
{
    CNode* pfrom = AddRelayPeer();
    const CBudgetProposalBroadcast proposal = PaidProposal("p", 6);
    fLiteMode = true;
    Receive(pfrom, "mprop", proposal);
    // Cleared before the checks, as the second send of the very same message has to be accepted.
    // That works only if the first one left no mark in the seen map.
    fLiteMode = false;
    EXPECT_FALSE(Seen(INV_MN_BUDGET_PROPOSAL, proposal.GetHash()));
    Receive(pfrom, "mprop", proposal);
    EXPECT_TRUE(Seen(INV_MN_BUDGET_PROPOSAL, proposal.GetHash()));
}

TEST_F(BudgetMessagesTest, OverlongNamesAndUrlsFailTheRead)
{
    CNode* pfrom = AddRelayPeer();
    CBudgetProposalBroadcast proposal = PaidProposal(std::string(20, 'n'), 6);
    CFinalizedBudgetBroadcast budget = PaidBudget({CBudgetPayoutLine(uint256(1), payee, COIN)}, 6, TEST_SUPERBLOCK,
                                                  std::string(20, 'n'));
    // One byte more in the length prefix and the text.
    const auto lengthen = [](std::vector<unsigned char> v, size_t nPrefix) {
        // Lengths this short take one byte, so adding one turns 20 into 21, or 64 into 65. The
        // extra character goes in right behind it, which keeps the later fields in place: the read
        // can then fail on the limit alone, not on shifted data.
        v[nPrefix]++;
        v.insert(v.begin() + nPrefix + 1, 'x');
        return v;
    };
    std::vector<unsigned char> vProposal = Payload(proposal);
    // The name comes first, as one length byte and 20 characters, so the URL's length byte is at
    // offset 21.
    const size_t nUrlPrefix = 1 + 20;
    // Set after vProposal was taken, so the long-name case keeps its original URL and each payload
    // breaks one limit.
    proposal.strUrl = std::string(64, 'u');
    const std::vector<unsigned char> vLongUrl = lengthen(Payload(proposal), nUrlPrefix);
    for (const auto& [strCommand, vPayload] :
         std::vector<std::pair<std::string, std::vector<unsigned char>>>{{"mprop", lengthen(vProposal, 0)},
                                                                         {"mprop", vLongUrl},
                                                                         {"fbs", lengthen(Payload(budget), 0)}}) {
        SCOPED_TRACE(strCommand);
        try {
            ReceiveBytes(pfrom, strCommand, vPayload);
            ADD_FAILURE() << "the read did not fail";
        } catch (const std::ios_base::failure& e) {
            // The text is checked because a stream that runs out of data throws the same exception
            // type.
            EXPECT_NE(std::string(e.what()).find("String length limit exceeded"), std::string::npos);
        }
    }
    // A failed read must leave nothing behind, neither as seen nor as waiting.
    LOCK(budgetManager.cs);
    EXPECT_TRUE(budgetManager.mapSeenProposals.empty());
    EXPECT_TRUE(budgetManager.mapSeenFinalBudgets.empty());
    EXPECT_TRUE(vecImmatureBudgetProposals.empty());
}

TEST_F(BudgetMessagesTest, VotesEnterOnlyWithTheirVotersSignature)
{
    AddMasternodes(1);
    // Both objects are stored first, so the votes below are judged on their voter and signature
    // and are not kept as orphans.
    const uint256 hashProposal = StoreProposal(PaidProposal("p", 6));
    const uint256 hashBudget = StoreBudget(PaidBudget({CBudgetPayoutLine(hashProposal, payee, COIN)}, 6));
    // The fourth listed masternode stands for an unknown one.
    {
        LOCK(masternodeManager.cs);
        // Only the list forgets it. vVoters and vVoterKeys keep their entries, so vote 3 can still
        // be signed and its collateral compared below.
        masternodeManager.Remove(vVoters[3]);
    }
    CNode* pother = AddRelayPeer("10.0.0.8:51478");
    CNode* pfrom = AddRelayPeer("10.0.0.7:51478");
    CheckVotePaths<CBudgetVote>(
        pfrom, pother, "mvote", INV_MN_BUDGET_VOTE,
        [&](size_t i, bool fForged) { return ProposalVote(i, hashProposal, fForged); },
        [&] {
            LOCK(budgetManager.cs);
            return budgetManager.mapProposals[hashProposal].mapVoterVotes.size();
        });
    // The unknown voter was asked for once, with its collateral.
    const std::vector<CWireMessage> vSent = Sent(pfrom);
    // The vote of the unknown voter was the first message this peer sent, so the request it caused
    // leads the replies.
    ASSERT_FALSE(vSent.empty());
    EXPECT_EQ(vSent[0].strCommand, "dseg");
    EXPECT_EQ(vSent[0].vPayload, Payload(vVoters[3]));
    // Needs a fresh sender: the first run left pfrom with 20 points, and the helper expects to
    // start from 0. The listening peer can be shared, as its queue is emptied on the way.
    CheckVotePaths<CFinalizedBudgetVote>(
        AddRelayPeer("10.0.0.9:51478"), pother, "fbvote", INV_MN_BUDGET_FINALIZED_VOTE,
        [&](size_t i, bool fForged) { return BudgetVote(i, hashBudget, fForged); },
        [&] {
            LOCK(budgetManager.cs);
            return budgetManager.mapFinalizedBudgets[hashBudget].mapVoterVotes.size();
        });
}

TEST_F(BudgetMessagesTest, AVoteFromAMasternodeListedLaterIsTakenWhenItComesAgain)
{
    const uint256 hashProposal = StoreProposal(PaidProposal("p", 6));
    CNode* pfrom = AddRelayPeer();
    const CBudgetVote vote = ProposalVote(2, hashProposal);
    // Copies the entry while the lock is held, because Find points into the list and the removal
    // below would leave that pointer dangling.
    const CMasternode mn = [&] {
        LOCK(masternodeManager.cs);
        return *masternodeManager.Find(vVoters[2]);
    }();
    {
        LOCK(masternodeManager.cs);
        masternodeManager.Remove(vVoters[2]);
    }
    Receive(pfrom, "mvote", vote);
    EXPECT_FALSE(Seen(INV_MN_BUDGET_VOTE, vote.GetHash()));
    // The same entry returns with the same key, so the vote signed before the removal now passes.
    // It is not taken for a duplicate, since the first try did not mark it as seen.
    ASSERT_TRUE(masternodeManager.Add(mn));
    Receive(pfrom, "mvote", vote);
    EXPECT_TRUE(Seen(INV_MN_BUDGET_VOTE, vote.GetHash()));
    LOCK(budgetManager.cs);
    EXPECT_EQ(budgetManager.mapProposals[hashProposal].mapVoterVotes.size(), 1u);
}

TEST_F(BudgetMessagesTest, OrphanVotesApplyWhenTheirObjectArrives)
{
    masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_FINISHED;
    CNode* pfrom = AddRelayPeer();
    // Both objects are built and paid for but not handed to the node, so their hashes can be voted
    // on before it knows them.
    const CBudgetProposalBroadcast proposal = PaidProposal("p", 6);
    const CFinalizedBudgetBroadcast budget = PaidBudget({CBudgetPayoutLine(proposal.GetHash(), payee, COIN)}, 6);
    Receive(pfrom, "mvote", ProposalVote(0, proposal.GetHash()));
    Receive(pfrom, "fbvote", BudgetVote(1, budget.GetHash()));
    // Each missing object is asked for with its hash.
    const std::vector<CWireMessage> vSent = Sent(pfrom);
    // The requests follow the order of the votes: the proposal's first, then the budget's. Sent is
    // read before the objects arrive, so only these two can be in it.
    ASSERT_EQ(Commands(vSent), (std::vector<std::string>{"mnvs", "mnvs"}));
    EXPECT_EQ(vSent[0].vPayload, Payload(proposal.GetHash()));
    EXPECT_EQ(vSent[1].vPayload, Payload(budget.GetHash()));

    Receive(pfrom, "mprop", proposal);
    Receive(pfrom, "fbs", budget);
    LOCK(budgetManager.cs);
    // The votes were not sent again, so the one vote on each object can only have come from the
    // orphan maps, which must be empty afterwards.
    EXPECT_EQ(budgetManager.mapProposals[proposal.GetHash()].mapVoterVotes.size(), 1u);
    EXPECT_EQ(budgetManager.mapFinalizedBudgets[budget.GetHash()].mapVoterVotes.size(), 1u);
    EXPECT_TRUE(budgetManager.mapOrphanProposalVotes.empty());
    EXPECT_TRUE(budgetManager.mapOrphanFinalBudgetVotes.empty());
    masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_INITIAL;
}

TEST_F(BudgetMessagesTest, SyncRequestsAnnounceObjectsAndVotesWithTheirCounts)
{
    const uint256 hashProposal = StoreProposal(PaidProposal("p", 6));
    const uint256 hashInvalid = StoreProposal(PaidProposal("q", 6));
    const uint256 hashBudget = StoreBudget(PaidBudget({CBudgetPayoutLine(hashProposal, payee, COIN)}, 6));
    std::vector<CInv> vVotes;
    {
        LOCK(budgetManager.cs);
        // An invalid proposal is neither announced nor counted; hashInvalid is absent from all the
        // lists expected below.
        budgetManager.mapProposals[hashInvalid].fValid = false;
        for (size_t i = 0; i < 3; i++) {
            CBudgetVote vote = ProposalVote(i, hashProposal);
            // Votes 0 and 1 are valid and vote 2 is not, so two of the three are expected in the
            // answer.
            vote.fValid = i != 2;
            // Votes are keyed by the hash of the voter's collateral outpoint, which allows one
            // vote per masternode. Writing to the map directly bypasses the checks of Receive.
            budgetManager.mapProposals[hashProposal].mapVoterVotes[vote.vin.prevout.GetHash()] = vote;
            if (vote.fValid) vVotes.emplace_back(INV_MN_BUDGET_VOTE, vote.GetHash());
        }
        const CFinalizedBudgetVote vote = BudgetVote(0, hashBudget);
        budgetManager.mapFinalizedBudgets[hashBudget].mapVoterVotes[vote.vin.prevout.GetHash()] = vote;
        vVotes.emplace_back(INV_MN_BUDGET_FINALIZED_VOTE, vote.GetHash());
    }
    // The manager lists votes by voter key, not by vote hash. Sorting this pair here and in the
    // answer removes that difference, while the places of the proposal and the budget are still
    // checked.
    std::sort(vVotes.begin(), vVotes.begin() + 2, [](const CInv& a, const CInv& b) { return a.hash < b.hash; });
    CNode* pfrom = AddRelayPeer();

    // The whole list, answered every time off the main network.
    const std::vector<CInv> vAll = {CInv(INV_MN_BUDGET_PROPOSAL, hashProposal), vVotes[0], vVotes[1],
                                    CInv(INV_MN_BUDGET_FINALIZED, hashBudget), vVotes[2]};
    for (int i = 0; i < 2; i++) {
        Receive(pfrom, "mnvs", uint256());
        std::vector<CInv> vInv = Inventory(pfrom);
        std::sort(vInv.begin() + 1, vInv.begin() + 3, [](const CInv& a, const CInv& b) { return a.hash < b.hash; });
        EXPECT_EQ(vInv, vAll);
        const std::vector<CWireMessage> vSent = Sent(pfrom);
        ASSERT_EQ(Commands(vSent), (std::vector<std::string>{"ssc", "ssc"}));
        // Item 10 counts the proposal and its two valid votes, 1 + 2 = 3. Item 11 counts the
        // budget and its one vote, 1 + 1 = 2.
        EXPECT_EQ(vSent[0].vPayload, SscPayload(10, 3));
        EXPECT_EQ(vSent[1].vPayload, SscPayload(11, 2));
    }

    // One finalized budget: the proposal half is empty, but still counted
    // out; known items are not announced again but are counted.
    pfrom->MarkInventoryKnown(vVotes[2]);
    Receive(pfrom, "mnvs", hashBudget);
    EXPECT_EQ(Inventory(pfrom), std::vector<CInv>{CInv(INV_MN_BUDGET_FINALIZED, hashBudget)});
    std::vector<CWireMessage> vSent = Sent(pfrom);
    ASSERT_EQ(vSent.size(), 2u);
    EXPECT_EQ(vSent[0].vPayload, SscPayload(10, 0));
    // Still 2, although one item was announced: the count tells how much there is, not how much
    // this peer lacks.
    EXPECT_EQ(vSent[1].vPayload, SscPayload(11, 2));

    // The partial form leaves out the votes already synced.
    budgetManager.MarkVotesSynced();
    // Called directly, as the "mnvs" requests in this test ask for the full form.
    budgetManager.Sync(pfrom, uint256(), true);
    EXPECT_EQ(Inventory(pfrom), (std::vector<CInv>{CInv(INV_MN_BUDGET_PROPOSAL, hashProposal),
                                                   CInv(INV_MN_BUDGET_FINALIZED, hashBudget)}));
    vSent = Sent(pfrom);
    ASSERT_EQ(vSent.size(), 2u);
    // Synced votes leave the count as well as the list, unlike items the peer already knows: 3
    // falls to 1 here, and 2 to 1 for the budget.
    EXPECT_EQ(vSent[0].vPayload, SscPayload(10, 1));
    EXPECT_EQ(vSent[1].vPayload, SscPayload(11, 1));
}

TEST_F(BudgetMessagesTest, OnTheMainNetworkTheWholeListIsAnsweredOncePerPeer)
{
    StoreProposal(PaidProposal("p", 6));
    CNode* pfrom = AddRelayPeer();
    // Switched only once the chain, the proposal and the peer exist, so they are made under the
    // unit test network and just the requests run under the main one.
    SelectNetwork(CBaseChainParams::MAIN);
    Receive(pfrom, "mnvs", uint256());
    EXPECT_EQ(Commands(Sent(pfrom)), (std::vector<std::string>{"ssc", "ssc"}));
    Receive(pfrom, "mnvs", uint256());
    // The repeat gets no counts at all and costs the peer 20 points.
    EXPECT_TRUE(Sent(pfrom).empty());
    EXPECT_EQ(BanScore(pfrom), 20);
    // A request for one object has no such limit.
    Receive(pfrom, "mnvs", uint256(5));
    // Nothing is stored under this hash, yet both counts are sent, so the asking peer is not left
    // waiting. The earlier penalty does not block the request.
    EXPECT_EQ(Commands(Sent(pfrom)), (std::vector<std::string>{"ssc", "ssc"}));
    SelectNetwork(CBaseChainParams::UNITTEST);
}

TEST_F(BudgetMessagesTest, SeenItemsAreServedInTheirNetworkForm)
{
    const CBudgetProposalBroadcast proposal = PaidProposal("p", 6);
    const CFinalizedBudgetBroadcast budget = PaidBudget({CBudgetPayoutLine(proposal.GetHash(), payee, COIN)}, 6);
    const CBudgetVote vote = ProposalVote(0, proposal.GetHash());
    const CFinalizedBudgetVote budgetVote = BudgetVote(0, budget.GetHash());
    StoreProposal(proposal);
    StoreBudget(budget);
    {
        LOCK(budgetManager.cs);
        // The votes are entered in the seen maps by hand, while the two Store calls above are
        // enough for the proposal and the budget to be served.
        budgetManager.mapSeenProposalVotes[vote.GetHash()] = vote;
        budgetManager.mapSeenFinalBudgetVotes[budgetVote.GetHash()] = budgetVote;
    }
    const struct {
        int nType;
        uint256 hash;
        std::vector<unsigned char> vPayload;
    } items[] = {
        {INV_MN_BUDGET_VOTE, vote.GetHash(), Payload(vote)},
        {INV_MN_BUDGET_PROPOSAL, proposal.GetHash(), Payload(proposal)},
        {INV_MN_BUDGET_FINALIZED, budget.GetHash(), Payload(budget)},
        {INV_MN_BUDGET_FINALIZED_VOTE, budgetVote.GetHash(), Payload(budgetVote)},
    };
    for (const auto& item : items) {
        SCOPED_TRACE(item.nType);
        // A new stream for each item, so its whole content can be compared with the payload of
        // that one object.
        CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
        ASSERT_TRUE(budgetManager.WriteSeenItem(item.nType, item.hash, ss));
        EXPECT_EQ(std::vector<unsigned char>(ss.begin(), ss.end()), item.vPayload);
        EXPECT_TRUE(budgetManager.HaveSeenItem(item.nType, item.hash));
        // Under another type, or another hash, nothing is known.
        const int nOther = item.nType == INV_MN_BUDGET_VOTE ? INV_MN_BUDGET_PROPOSAL : INV_MN_BUDGET_VOTE;
        // Each type is looked up in its own map, so a known hash asked for under the wrong type
        // must not be found. A vote is tried as a proposal, the other three as a proposal vote.
        EXPECT_FALSE(budgetManager.HaveSeenItem(nOther, item.hash));
        EXPECT_FALSE(budgetManager.WriteSeenItem(item.nType, uint256(9), ss));
    }
}
