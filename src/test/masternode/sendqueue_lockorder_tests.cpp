// The lock order between a peer's send queue and the masternode and budget
// managers: the message handler's send step holds the peer's cs_vSend while
// it asks a manager what it has seen, so no manager may queue a message to a
// peer while it holds its own lock.
#include "masternode/masternode-budget.h"
#include "masternode/masternode-sync.h"
#include "masternode/masternodeman.h"

#include "test/util/budget_setup.h"
#include "test/util/masternode_setup.h"
#include "test/util/net_setup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using SendQueueLockOrderTest = BudgetChainTest;

// Whether another thread holds cs at this moment.
bool HeldElsewhere(CLockableSection& cs)
{
    if (!cs.try_lock()) return true;
    cs.unlock();
    return false;
}

TEST_F(SendQueueLockOrderTest, RequestsWhileTheSendStepAsksWhatWasSeen)
{
    // Orphan votes ask for their object only once the node is synchronised.
    masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_FINISHED;
    const struct {
        const char* pszName;
        CLockableSection& csManager;
        std::function<void(CNode*)> request;
        std::function<bool()> askSeen;
        std::vector<std::string> vExpected;
    } cases[] = {
        {"masternode list request", masternodeManager.cs,
         [](CNode* pnode) { masternodeManager.RecordListRequest(pnode); },
         [] { return masternodeManager.HaveSeenItem(INV_MN_ANNOUNCE, uint256(7)); }, {"dseg"}},
        {"budget sync", budgetManager.cs, [](CNode* pnode) { budgetManager.Sync(pnode, uint256(), false); },
         [] { return budgetManager.HaveSeenItem(INV_MN_BUDGET_PROPOSAL, uint256(7)); }, {"ssc", "ssc"}},
        {"proposal vote for a missing proposal", budgetManager.cs,
         [](CNode* pnode) {
             CBudgetVote vote;
             vote.hashProposal = uint256(11);
             std::string strError;
             budgetManager.UpdateProposal(vote, pnode, strError);
         },
         [] { return budgetManager.HaveSeenItem(INV_MN_BUDGET_VOTE, uint256(7)); }, {"mnvs"}},
        {"finalized budget vote for a missing budget", budgetManager.cs,
         [](CNode* pnode) {
             CFinalizedBudgetVote vote;
             vote.hashBudget = uint256(12);
             std::string strError;
             budgetManager.UpdateFinalizedBudget(vote, pnode, strError);
         },
         [] { return budgetManager.HaveSeenItem(INV_MN_BUDGET_FINALIZED_VOTE, uint256(7)); }, {"mnvs"}},
    };
    int nPort = 51478;
    for (const auto& c : cases) {
        CNode* pPeer = AddRelayPeer("10.0.0.9:" + std::to_string(nPort++));
        std::thread requester;
        std::future<bool> seen;
        {
            // The send step: the peer's queue is held ...
            LOCK(pPeer->cs_vSend);
            requester = std::thread([&] { c.request(pPeer); });
            // ... while another thread queues to that peer. Give it the time
            // to reach the queue (or to sit in the manager's lock).
            const auto tDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            while (!HeldElsewhere(c.csManager) && std::chrono::steady_clock::now() < tDeadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // The send step now asks the manager; with the manager's lock
            // held around the queueing, the two threads would wait for each
            // other.
            seen = std::async(std::launch::async, c.askSeen);
            EXPECT_EQ(seen.wait_for(std::chrono::seconds(3)), std::future_status::ready)
                << c.pszName << ": the manager's lock is held while a message waits for the peer's cs_vSend";
        }
        // Releasing cs_vSend lets a waiting requester go on, so the test
        // ends either way.
        requester.join();
        EXPECT_FALSE(seen.get()) << c.pszName;
        EXPECT_EQ(CommandsOf(TakeSentMessages(pPeer)), c.vExpected) << c.pszName;
    }
    masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_INITIAL;
}

} // namespace
