// Creating the lock of a locally originated instant-transaction request.
#include "masternode/instantx.h"

#include "test/util/chainstate_setup.h"
#include "test/util/pool_setup.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

namespace {

class CreateNewLockTest : public ChainStateTest
{
protected:
    TestPoolChain chain{20};

    void TearDown() override { SetMockedTime(0); }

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
