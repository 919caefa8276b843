// Creating the lock of a locally originated instant-transaction request, and
// when a lock is complete.
#include "masternode/instantx.h"

#include "chain/main.h"
#include "chain/masternodeinterface.h"
#include "chain/txaccept.h"
#include "net/net.h"
#include "net/protocol.h"
#include "test/util/chainstate_setup.h"
#include "test/util/pool_setup.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

namespace {

class CreateNewLockTest : public ChainStateTest
{
protected:
    TestPoolChain chain{20};

    CreateNewLockTest() { ClearLocks(); }
    void TearDown() override
    {
        ClearLocks();
        SetMockedTime(0);
    }
    static void ClearLocks()
    {
        LOCK(cs_instantx);
        mapLockedOutpoints.clear();
        mapTransactionLocks.clear();
    }

    static CTransaction SpendOf(const std::vector<COutPoint>& vPrevouts)
    {
        CMutableTransaction mtx;
        for (const COutPoint& prevout : vPrevouts)
            mtx.vin.emplace_back(prevout);
        mtx.vout.emplace_back(COIN, CScript() << OP_1);
        return CTransaction(mtx);
    }
};

} // namespace

TEST_F(CreateNewLockTest, LockHeightFollowsTheFirstInput)
{
    SetMockedTime(1700000000);
    // Depths 11 (first input) and 5 at a tip of height 20.
    const CTransaction tx = SpendOf({COutPoint(chain.AddCoins(COIN, 10), 0), COutPoint(chain.AddCoins(COIN, 16), 0)});
    EXPECT_EQ(CreateNewLock(tx), 20 - 11 + 4);

    LOCK(cs_instantx);
    const auto it = mapTransactionLocks.find(tx.GetHash());
    ASSERT_NE(it, mapTransactionLocks.end());
    EXPECT_EQ(it->second.nBlockHeight, 13);
    EXPECT_EQ(it->second.txHash, tx.GetHash());
    EXPECT_TRUE(it->second.vecVotes.empty());
    EXPECT_EQ(it->second.nExpiration, 1700000000 + 3600);
    EXPECT_EQ(it->second.nTimeout, 1700000000 + 300);
}

TEST_F(CreateNewLockTest, ExistingLockKeepsVotesAndTimes)
{
    const CTransaction tx = SpendOf({COutPoint(chain.AddCoins(COIN, 1), 0)});
    {
        LOCK(cs_instantx);
        CTransactionLock& lock = mapTransactionLocks[tx.GetHash()];
        lock.nBlockHeight = 3;
        lock.nExpiration = 99;
        lock.vecVotes.resize(2);
    }
    EXPECT_EQ(CreateNewLock(tx), 20 - 20 + 4);
    LOCK(cs_instantx);
    const CTransactionLock& lock = mapTransactionLocks[tx.GetHash()];
    EXPECT_EQ(lock.nBlockHeight, 4);
    EXPECT_EQ(lock.nExpiration, 99);
    EXPECT_EQ(lock.vecVotes.size(), 2u);
}

TEST_F(CreateNewLockTest, NewOrUnknownInputsMakeNoLock)
{
    const COutPoint deep(chain.AddCoins(COIN, 2), 0);
    for (const CTransaction& tx : {SpendOf({deep, COutPoint(chain.AddCoins(COIN, 17), 0)}),
                                   SpendOf({COutPoint(TestPoolChain::Tag(999), 0), deep})}) {
        EXPECT_EQ(CreateNewLock(tx), 0);
        LOCK(cs_instantx);
        EXPECT_EQ(mapTransactionLocks.count(tx.GetHash()), 0u);
    }
    // Without inputs the lock height is four above the tip.
    EXPECT_EQ(CreateNewLock(SpendOf({})), 24);
}

TEST_F(CreateNewLockTest, LockCountsOnceSixOfItsVotesAreAtItsHeight)
{
    const COutPoint confirmedAtTip(chain.AddCoins(COIN, 20), 0);
    const uint256 txid = TestPoolChain::Tag(880);
    EXPECT_EQ(GetVelorTXConfirmations(txid), 0);
    {
        LOCK(cs_instantx);
        CTransactionLock& lock = mapTransactionLocks[txid];
        lock.nBlockHeight = 100;
        lock.vecVotes.resize(5);
        for (CConsensusVote& vote : lock.vecVotes)
            vote.nBlockHeight = 100;
        lock.vecVotes.resize(8); // three at height 0: not counted
        EXPECT_FALSE(HasCompleteLock(txid));
    }
    EXPECT_EQ(GetVelorTXConfirmations(txid), 0);
    {
        LOCK(cs_instantx);
        mapTransactionLocks[txid].vecVotes[6].nBlockHeight = 100;
        EXPECT_TRUE(HasCompleteLock(txid));
    }
    // Through the chain's question to the registered masternode layer.
    EXPECT_EQ(GetVelorTXConfirmations(txid), nVelorTXDepth);
    EXPECT_EQ(GetInputConfirmationAgeWithLock(txid, CTxIn(confirmedAtTip)), 1 + nVelorTXDepth);
}

TEST_F(CreateNewLockTest, LocalLockRequestIsTakenLockedAndSentToEveryPeer)
{
    CNode* pnodePeer = new CNode(INVALID_SOCKET_HANDLE, CAddress(CService("10.0.0.7:62311"), NODE_NETWORK), "", true);
    pnodePeer->AddRef();
    {
        LOCK(cs_vNodes);
        vNodes.push_back(pnodePeer);
    }
    const CTransaction tx = SpendOf({COutPoint(chain.AddCoins(COIN, 1), 0)});
    MasternodeInterface().RequestInstantLock(tx);
    {
        // The "ix" message went to the peer, which did not ask for it.
        LOCK(pnodePeer->cs_vSend);
        ASSERT_EQ(pnodePeer->vSendMsg.size(), 1u);
        const std::vector<char>& msg = pnodePeer->vSendMsg.front();
        ASSERT_GE(msg.size(), 16u);
        EXPECT_EQ(std::string(msg.data() + 4, msg.data() + 7), std::string("ix\0", 3));
    }
    {
        LOCK(cs_instantx);
        EXPECT_EQ(mapLockRequestsAccepted.count(tx.GetHash()), 1u);
        mapLockRequestsAccepted.clear();
        ASSERT_EQ(mapTransactionLocks.count(tx.GetHash()), 1u);
        EXPECT_EQ(mapTransactionLocks[tx.GetHash()].nBlockHeight, 20 - 20 + 4);
    }
    {
        LOCK(cs_vNodes);
        vNodes.clear();
    }
    delete pnodePeer;
}
