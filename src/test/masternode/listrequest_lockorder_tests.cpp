// The lock order between a peer's send queue and the masternode manager: the
// message handler's send step holds the peer's cs_vSend while it asks the
// manager what it has seen, so the manager must never queue a message to a
// peer while it holds its own lock.
#include "masternode/masternodeman.h"

#include "test/util/masternode_setup.h"
#include "test/util/net_setup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using MasternodeLockOrderTest = MasternodeChainTest;

// Whether another thread holds cs at this moment.
bool HeldElsewhere(CLockableSection& cs)
{
    if (!cs.try_lock()) return true;
    cs.unlock();
    return false;
}

TEST_F(MasternodeLockOrderTest, ListRequestWhileTheSendStepAsksWhatWasSeen)
{
    CNode* pPeer = AddRelayPeer("10.0.0.9:51478");
    std::thread requester;
    std::future<bool> seen;
    {
        // The send step: the peer's queue is held ...
        LOCK(pPeer->cs_vSend);
        requester = std::thread([&] { masternodeManager.RecordListRequest(pPeer); });
        // ... while the maintenance thread asks that peer for the list. Give
        // it the time to reach the queue (or to sit in the manager's lock).
        const auto tDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (!HeldElsewhere(masternodeManager.cs) && std::chrono::steady_clock::now() < tDeadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The send step now asks the manager; with the manager's lock held
        // around the queueing, the two threads would wait for each other.
        seen = std::async(std::launch::async, [] { return masternodeManager.HaveSeenItem(INV_MN_ANNOUNCE, uint256(7)); });
        EXPECT_EQ(seen.wait_for(std::chrono::seconds(3)), std::future_status::ready)
            << "the manager's lock is held while a message waits for the peer's cs_vSend";
    }
    // Releasing cs_vSend lets a waiting requester go on, so the test ends
    // either way.
    requester.join();
    EXPECT_FALSE(seen.get());
    const std::vector<CWireMessage> vSent = TakeSentMessages(pPeer);
    ASSERT_EQ(CommandsOf(vSent), std::vector<std::string>{"dseg"});
}

} // namespace
