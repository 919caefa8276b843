// Tests of the per-block budget maintenance and of this node's own
// finalized budget: the pass every 14th block with the objects whose fees
// matured, the expiry of object requests and the incremental vote sync;
// the finalization window, the fee paid once (again after a refused
// commit, and outside the store's lock), its confirmations and the budget
// named "main".
#include "script/base58.h"
#include "test/util/budget_setup.h"
#include "test/util/rpc_call.h"
#include "test/util/test_wallet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {

class BudgetMaintenanceTest : public BudgetChainTest
{
protected:
    void TearDown() override
    {
        RegisterNodeWallet(nullptr);
        strBudgetMode = "auto";
        BudgetChainTest::TearDown();
    }

    static std::vector<uint256> ImmatureProposalHashes()
    {
        LOCK(budgetManager.cs);
        std::vector<uint256> v;
        for (const CBudgetProposalBroadcast& entry : vecImmatureBudgetProposals)
            v.push_back(entry.GetHash());
        return v;
    }
    // Seeds the random clearing of the seen maps so that it spares the
    // pass at nHeight.
    static void SpareSeenMapsAt(int nHeight)
    {
        for (unsigned int nSeed = 1;; nSeed++) {
            std::srand(nSeed);
            if (std::rand() % 1440 != nHeight % 1440) return std::srand(nSeed);
        }
    }
    // Stores the proposal as established, with a yes vote of the first
    // listed masternode: the coming superblock funds it.
    uint256 StoreFundedProposal(const CBudgetProposalBroadcast& proposal)
    {
        const uint256 hashProposal = StoreProposal(proposal);
        LOCK(budgetManager.cs);
        CBudgetProposal& stored = budgetManager.mapProposals[hashProposal];
        stored.nTime = nNow - 1000;
        const CBudgetVote vote = ProposalVote(0, hashProposal);
        stored.mapVoterVotes[vote.vin.prevout.GetHash()] = vote;
        return hashProposal;
    }
    void RunNewBlock() { WithMasternodeLog([] { budgetManager.NewBlock(); }); }
    void RunSubmit() { WithMasternodeLog([] { budgetManager.SubmitFinalBudget(); }); }
};

} // namespace

TEST_F(BudgetMaintenanceTest, EveryFourteenthBlockMatureObjectsAreAdmitted)
{
    CNode* pfrom = AddRelayPeer();
    GrowTo(41);
    const CBudgetProposalBroadcast mature = PaidProposal("mature", 1);
    const CBudgetProposalBroadcast invalid = PaidProposal("invalid", 1, 5 * COIN);
    Receive(pfrom, "mprop", mature);
    Receive(pfrom, "mprop", invalid);
    // A fee that is nowhere (the block holding it left the chain) leaves
    // its entry at the next pass; the Part's list would keep it for ever.
    const CBudgetProposalBroadcast gone = PaidProposal("gone", 0);
    {
        LOCK(budgetManager.cs);
        vecImmatureBudgetProposals.push_back(gone);
    }
    GrowTo(55);
    const CBudgetProposalBroadcast young = PaidProposal("young", 1);
    Receive(pfrom, "mprop", young);
    ASSERT_EQ(ImmatureProposalHashes().size(), 4u);

    // Not a multiple of 14, or the sync not past its budget stage: nothing.
    masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_FAILED;
    RunNewBlock();
    EXPECT_EQ(ImmatureProposalHashes().size(), 4u);
    GrowTo(56);
    const int64_t nNowAtPass = nNow;
    {
        LOCK(budgetManager.cs);
        askedForSourceProposalOrBudget[uint256(1)] = nNowAtPass - 86400;
        askedForSourceProposalOrBudget[uint256(2)] = nNowAtPass - 86399;
    }
    masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_BUDGET;
    RunNewBlock();
    EXPECT_EQ(ImmatureProposalHashes().size(), 4u);

    TakeInventory(pfrom);
    masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_FAILED;
    Mark();
    RunNewBlock();
    EXPECT_EQ(ImmatureProposalHashes(), std::vector<uint256>{young.GetHash()});
    EXPECT_TRUE(budgetManager.HasProposal(mature.GetHash()));
    EXPECT_FALSE(budgetManager.HasProposal(invalid.GetHash()));
    // Admitted objects are relayed but not seen.
    EXPECT_FALSE(Seen(INV_MN_BUDGET_PROPOSAL, mature.GetHash()));
    EXPECT_EQ(TakeInventory(pfrom), std::vector<CInv>{CInv(INV_MN_BUDGET_PROPOSAL, mature.GetHash())});
    const std::string strLog = Logged();
    EXPECT_NE(strLog.find("mprop (immature) - invalid budget proposal - Proposal invalid: Invalid nAmount"),
              std::string::npos)
        << strLog;
    EXPECT_NE(strLog.find("mprop (immature) - new budget - " + mature.GetHash().ToString()), std::string::npos);
    EXPECT_NE(strLog.find("CBudgetManager::NewBlock - PASSED"), std::string::npos);
    LOCK(budgetManager.cs);
    EXPECT_EQ(askedForSourceProposalOrBudget.size(), 1u);
    EXPECT_EQ(askedForSourceProposalOrBudget.count(uint256(2)), 1u);
}

TEST_F(BudgetMaintenanceTest, MatureFinalizedBudgetsAreAdmittedToo)
{
    CNode* pfrom = AddRelayPeer();
    GrowTo(50);
    const CFinalizedBudgetBroadcast budget = PaidBudget({CBudgetPayoutLine(uint256(1), payee, COIN)}, 1);
    Receive(pfrom, "fbs", budget);
    GrowTo(56);
    masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_FINISHED;
    SpareSeenMapsAt(56);
    RunNewBlock();
    LOCK(budgetManager.cs);
    EXPECT_TRUE(vecImmatureFinalizedBudgets.empty());
    EXPECT_NE(budgetManager.FindFinalizedBudget(budget.GetHash()), nullptr);
    masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_INITIAL;
}

TEST_F(BudgetMaintenanceTest, TheIncrementalSyncAnnouncesOnlyVotesNotSentBefore)
{
    AddMasternodes(2);
    const uint256 hashProposal = StoreProposal(PaidProposal("p", 6));
    const auto addVote = [&](size_t i) {
        const CBudgetVote vote = ProposalVote(i, hashProposal);
        LOCK(budgetManager.cs);
        budgetManager.mapProposals[hashProposal].mapVoterVotes[vote.vin.prevout.GetHash()] = vote;
        return CInv(INV_MN_BUDGET_VOTE, vote.GetHash());
    };
    const CInv invFirst = addVote(0);
    CNode* ppeer = AddRelayPeer();
    CNode* pold = AddRelayPeer("10.0.0.8:51478");
    pold->nVersion = 70000;
    masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_FINISHED;

    GrowTo(42);
    SpareSeenMapsAt(42);
    RunNewBlock();
    const CInv invProposal(INV_MN_BUDGET_PROPOSAL, hashProposal);
    EXPECT_EQ(TakeInventory(ppeer), (std::vector<CInv>{invProposal, invFirst}));
    EXPECT_EQ(Commands(Sent(ppeer)), (std::vector<std::string>{"ssc", "ssc"}));
    // A peer below the active protocol is left out.
    EXPECT_TRUE(TakeInventory(pold).empty());

    const CInv invSecond = addVote(1);
    GrowTo(56);
    SpareSeenMapsAt(56);
    RunNewBlock();
    EXPECT_EQ(TakeInventory(ppeer), (std::vector<CInv>{invProposal, invSecond}));
    masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_INITIAL;
}

TEST_F(BudgetMaintenanceTest, TheOwnFinalizedBudgetIsPaidOnceAndBroadcastWhenItsFeeIsDeepEnough)
{
    AddMasternodes(1);
    CNode* ppeer = AddRelayPeer();
    CBudgetProposalBroadcast proposal = PaidProposal("p", 6);
    const uint256 hashProposal = StoreFundedProposal(proposal);

    CTestWallet wallet;
    RegisterNodeWallet(&wallet);
    int nPaid = 0;
    BudgetFeeResult nAnswer = BudgetFeeResult::NOT_COMMITTED;
    std::vector<CTransaction> vFees;
    bool fStoreLockFree = false;
    wallet.payBudgetFee = [&](const uint256& hashObject, const std::string& strCommand, uint256& txid) {
        nPaid++;
        EXPECT_EQ(strCommand, "NO-ix");
        // The wallet is called with neither the store's lock nor cs_main held.
        std::thread([&] {
            TRY_LOCK(budgetManager.cs, lockStore);
            TRY_LOCK(cs_main, lockMain);
            fStoreLockFree = lockStore && lockMain;
        }).join();
        vFees.push_back(FeeTx(hashObject));
        txid = vFees.back().GetHash();
        return nAnswer;
    };

    // Nine blocks before the superblock: too early.
    GrowTo(TEST_SUPERBLOCK - 9);
    Mark();
    RunSubmit();
    EXPECT_EQ(nPaid, 0);
    EXPECT_NE(Logged().find("First possible block for finalization: 568. Last possible block for finalization: 576. "
                            "You have to wait for 1 block(s)"),
              std::string::npos);

    // In the window: a refused commit is not recorded and is paid again.
    GrowTo(TEST_SUPERBLOCK - 8);
    RunSubmit();
    EXPECT_EQ(nPaid, 1);
    EXPECT_TRUE(fStoreLockFree);
    {
        LOCK(budgetManager.cs);
        EXPECT_TRUE(budgetManager.mapFeeTxidByFinalBudget.empty());
    }
    nAnswer = BudgetFeeResult::PAID;
    Mark();
    RunSubmit();
    EXPECT_EQ(nPaid, 2);
    EXPECT_NE(Logged().find("Can't find collateral tx " + vFees.back().GetHash().ToString()), std::string::npos);

    // One confirmation, then six: not enough; seven: broadcast.
    Confirm(vFees.back(), 1);
    for (int nHeight : {TEST_SUPERBLOCK - 8, TEST_SUPERBLOCK - 3}) {
        GrowTo(nHeight);
        Mark();
        RunSubmit();
        EXPECT_NE(Logged().find("Collateral requires at least 7 confirmations"), std::string::npos) << nHeight;
    }
    GrowTo(TEST_SUPERBLOCK - 2);
    TakeInventory(ppeer);
    RunSubmit();
    EXPECT_EQ(nPaid, 2);
    uint256 hashBudget;
    {
        LOCK(budgetManager.cs);
        ASSERT_EQ(budgetManager.mapFinalizedBudgets.size(), 1u);
        const CFinalizedBudget& budget = budgetManager.mapFinalizedBudgets.begin()->second;
        hashBudget = budget.GetHash();
        EXPECT_EQ(budget.strName, "main");
        EXPECT_EQ(budget.nBlockStart, TEST_SUPERBLOCK);
        EXPECT_EQ(budget.hashFeeTx, vFees.back().GetHash());
        ASSERT_EQ(budget.vecBudgetPayments.size(), 1u);
        EXPECT_EQ(budget.vecBudgetPayments[0].hashProposal, hashProposal);
        EXPECT_EQ(budget.vecBudgetPayments[0].nAmount, proposal.nAmount);
        EXPECT_EQ(budgetManager.nSubmittedHeight, TEST_SUPERBLOCK - 2);
    }
    EXPECT_TRUE(Seen(INV_MN_BUDGET_FINALIZED, hashBudget));
    EXPECT_EQ(TakeInventory(ppeer), std::vector<CInv>{CInv(INV_MN_BUDGET_FINALIZED, hashBudget)});

    // Seen already: not paid or sent again.
    GrowTo(TEST_SUPERBLOCK - 1);
    RunSubmit();
    EXPECT_EQ(nPaid, 2);
    EXPECT_TRUE(TakeInventory(ppeer).empty());
    EXPECT_EQ(budgetManager.nSubmittedHeight, TEST_SUPERBLOCK - 1);
}

TEST_F(BudgetMaintenanceTest, NothingIsSubmittedWithoutFundedProposalsOrAWallet)
{
    GrowTo(TEST_SUPERBLOCK - 5);
    Mark();
    RunSubmit();
    EXPECT_NE(Logged().find("Found No Proposals For Period"), std::string::npos);

    AddMasternodes(1);
    const uint256 hashProposal = StoreFundedProposal(PaidProposal("p", 6));
    Mark();
    RunSubmit();
    EXPECT_NE(Logged().find("Can't make collateral transaction"), std::string::npos);
    LOCK(budgetManager.cs);
    EXPECT_TRUE(budgetManager.mapFinalizedBudgets.empty());
    EXPECT_TRUE(budgetManager.mapFeeTxidByFinalBudget.empty());
}

// In vote mode "auto" the matching finalized budget gets this node's vote
// only once its masternode is started with its input: before that the check
// is left due (its flag unset), and a vote of an input not in the list is
// refused wherever it comes from.
TEST_F(BudgetMaintenanceTest, TheAutomaticVoteWaitsForTheStartedMasternode)
{
    AddMasternodes(1);
    const uint256 hashProposal = StoreFundedProposal(PaidProposal("p", 6));
    GrowTo(TEST_SUPERBLOCK - 8);
    const uint256 hashBudget = StoreBudget(PaidBudget({CBudgetPayoutLine(hashProposal, payee, 100 * COIN)}, 1));
    const auto AutoCheck = [&] {
        LOCK2(cs_main, budgetManager.cs);
        CFinalizedBudget& budget = budgetManager.mapFinalizedBudgets[hashBudget];
        budget.AutoCheck();
        return std::make_pair(budget.fAutoCheckDone, budget.GetVoteCount());
    };
    fRunMasternode = true;
    strBudgetMode = "auto";
    activeMasternode.SetMasternodeKeyText(CGorvaneSecret(vVoterKeys[0].keyMasternode).ToString());

    // Not started, then started without an input: no vote, still due.
    EXPECT_EQ(AutoCheck(), std::make_pair(false, 0));
    {
        LOCK(activeMasternode.cs);
        activeMasternode.status = LOCAL_MN_STARTED;
    }
    EXPECT_EQ(AutoCheck(), std::make_pair(false, 0));

    // The null input's vote, as the check used to cast it, is refused too.
    std::string strError;
    CFinalizedBudgetVote voteNull(CTxIn(), hashBudget);
    ASSERT_TRUE(voteNull.Sign(vVoterKeys[0].keyMasternode, vVoterKeys[0].pubKeyMasternode));
    EXPECT_FALSE(budgetManager.UpdateFinalizedBudget(voteNull, nullptr, strError));
    EXPECT_EQ(strError, "Unknown masternode " + COutPoint().ToString());

    // Started with its input: the vote is cast once.
    {
        LOCK(activeMasternode.cs);
        activeMasternode.vin = vVoters[0];
    }
    EXPECT_EQ(AutoCheck(), std::make_pair(true, 1));
    {
        LOCK2(cs_main, budgetManager.cs);
        const CFinalizedBudget& budget = budgetManager.mapFinalizedBudgets[hashBudget];
        EXPECT_EQ(budget.mapVoterVotes.begin()->second.vin, vVoters[0]);
    }
    EXPECT_EQ(AutoCheck(), std::make_pair(true, 1));
    activeMasternode.SetMasternodeKeyText("");
}

// The automatic vote is relayed once the budget locks are released: the
// relay waits for the peer list's lock, under which the sync driver queues
// to a peer whose send step asks this store what it has seen. Both callers
// of the check pass, the maintenance of a 14th block and "checkbudgets",
// leave the store free while their relay waits.
TEST_F(BudgetMaintenanceTest, TheAutomaticVoteIsRelayedOutsideTheBudgetLocks)
{
    CNode* ppeer = AddRelayPeer();
    AddMasternodes(1);
    const uint256 hashProposal = StoreFundedProposal(PaidProposal("p", 6));
    GrowTo(TEST_SUPERBLOCK - 2);
    const uint256 hashBudget = StoreBudget(PaidBudget({CBudgetPayoutLine(hashProposal, payee, 100 * COIN)}, 6));
    fRunMasternode = true;
    strBudgetMode = "auto";
    activeMasternode.SetMasternodeKeyText(CGorvaneSecret(vVoterKeys[0].keyMasternode).ToString());
    {
        LOCK(activeMasternode.cs);
        activeMasternode.status = LOCAL_MN_STARTED;
        activeMasternode.vin = vVoters[0];
    }
    // Past the budget stage but not finished: the pass sends no vote sync.
    masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_FAILED;
    const struct {
        const char* pszName;
        std::function<void()> check;
    } cases[] = {
        {"maintenance", [] { budgetManager.NewBlock(); }},
        {"checkbudgets",
         [] {
             try {
                 CallRPC("checkbudgets");
             } catch (...) {
                 ADD_FAILURE() << "checkbudgets failed";
             }
         }},
    };
    for (const auto& c : cases) {
        {
            LOCK2(cs_main, budgetManager.cs);
            CFinalizedBudget& budget = budgetManager.mapFinalizedBudgets[hashBudget];
            budget.fAutoCheckDone = false;
            budget.mapVoterVotes.clear();
            budgetManager.mapSeenFinalBudgetVotes.clear();
        }
        bool fStoreFree = false;
        std::thread checker;
        {
            // The peer list is held, as by the sync driver while it queues.
            LOCK(cs_vNodes);
            checker = std::thread(c.check);
            const auto tGiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!fStoreFree && std::chrono::steady_clock::now() < tGiveUp) {
                if (budgetManager.cs.try_lock()) {
                    fStoreFree = !budgetManager.mapSeenFinalBudgetVotes.empty();
                    budgetManager.cs.unlock();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        // Released either way, so a relay under the store's lock ends too.
        checker.join();
        EXPECT_TRUE(fStoreFree) << c.pszName << ": the vote waits for the peer list under the budget's lock";
        std::vector<CInv> vVotes;
        {
            LOCK(budgetManager.cs);
            for (const auto& entry : budgetManager.mapSeenFinalBudgetVotes)
                vVotes.emplace_back(INV_MN_BUDGET_FINALIZED_VOTE, entry.first);
        }
        EXPECT_EQ(vVotes.size(), 1u) << c.pszName;
        EXPECT_EQ(TakeInventory(ppeer), vVotes) << c.pszName;
    }
    masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_INITIAL;
    activeMasternode.SetMasternodeKeyText("");
}
