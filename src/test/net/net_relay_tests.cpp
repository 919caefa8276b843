// Relay: inventory broadcast by peer services and version, the transaction
// relay cache and its lazy expiry, and lock-request broadcast.
#include "net/net.h"

#include "consensus/transaction.h"
#include "net/bloom.h"
#include "script/script.h"
#include "test/util/net_setup.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class RelayTest : public NetTest
{
protected:
    // The value alone tells these transactions apart: there are no inputs and the script is fixed,
    // so equal values give equal hashes and a test can rebuild a transaction just to get its hash.
    static CTransaction MakeTx(int64_t nValue)
    {
        CMutableTransaction mtx;
        mtx.vout.emplace_back(nValue, CScript() << OP_1);
        return CTransaction(mtx);
    }

    // Sets by hand the fields by which the broadcasts choose peers; a test that wants a peer
    // without relay clears fRelayTxes afterwards.
    static CNode* AddRelayPeer(const std::string& strAddr, uint64_t nServices, int nVersion)
    {
        CNode* pnode = AddPeer(strAddr);
        pnode->nServices = nServices;
        pnode->nVersion = nVersion;
        pnode->fRelayTxes = true;
        return pnode;
    }

    // Type and hash must both match, since the first test uses items that share one hash and
    // differ in type alone.
    static bool Queued(const CNode* pnode, const CInv& inv)
    {
        return std::any_of(pnode->vInventoryToSend.begin(), pnode->vInventoryToSend.end(),
                           [&inv](const CInv& x) { return x.type == inv.type && x.hash == inv.hash; });
    }
};

// Far beyond the built-in activation time of the new-protocol spork.
const int64_t nSporkActiveTime = 4100000000;

} // namespace

TEST_F(RelayTest, InventoryFollowsServicesAndVersion)
{
    // 17 is 16 plus the lowest service bit. Both peers have the same version, so the missing bit
    // is what keeps the ping and the spork from p16; the vote gets there without it.
    CNode* p16 = AddRelayPeer("1.2.3.4:5", 16, 70950);
    CNode* p17 = AddRelayPeer("1.2.3.5:5", 17, 70950);
    CNode* pOld = AddRelayPeer("1.2.3.6:5", 17, 70948);

    const CInv ping(INV_MN_PING, uint256());
    const CInv spork(INV_SPORK, uint256());
    const CInv vote(INV_TX_LOCK_VOTE, uint256());
    for (const CInv& inv : {ping, spork, vote})
        BroadcastInventory(inv);

    EXPECT_FALSE(Queued(p16, ping));
    EXPECT_FALSE(Queued(p16, spork));
    EXPECT_TRUE(Queued(p16, vote));
    for (const CInv& inv : {ping, spork, vote}) {
        EXPECT_TRUE(Queued(p17, inv));
        EXPECT_FALSE(Queued(pOld, inv));
    }

    // 70949 passes until the spork raises the floor to 70950.
    CNode* p70949 = AddRelayPeer("1.2.3.7:5", 17, 70949);
    BroadcastInventory(vote);
    EXPECT_TRUE(Queued(p70949, vote));
    // The vote queued just before has to go, or the check after the time jump would find it and
    // fail.
    p70949->vInventoryToSend.clear();
    SetMockedTime(nSporkActiveTime);
    BroadcastInventory(vote);
    EXPECT_FALSE(Queued(p70949, vote));

    // An item the peer knows is not queued again.
    p17->vInventoryToSend.clear();
    // p17 is at 70950 and still passes the raised floor, so it is the known mark that keeps the
    // ping out.
    p17->MarkInventoryKnown(ping);
    BroadcastInventory(ping);
    EXPECT_FALSE(Queued(p17, ping));
}

TEST_F(RelayTest, RelayCacheKeepsFirstStreamAndExpiresLazily)
{
    const int64_t T = 1600000000;
    SetMockedTime(T);
    const CTransaction tx = MakeTx(1);
    const CInv inv(INV_TX, tx.GetHash());

    BroadcastTransaction(tx);
    // The same item with different bytes, so that the stored stream shows which of the two relays
    // was kept.
    CDataStream ssOther(SERTYPE_NETWORK, 70950);
    ssOther << std::string("another serialization");
    BroadcastTransaction(tx, ssOther);
    {
        LOCK(cs_mapRelay);
        ASSERT_EQ(mapRelay.count(inv), 1u);
        CDataStream ssExpected(SERTYPE_NETWORK, 70950);
        ssExpected << tx;
        EXPECT_EQ(mapRelay.find(inv)->second.str(), ssExpected.str());
        // The repeat adds no map entry but does add an expiry entry, so one transaction now has
        // two, both due at T + 900.
        ASSERT_EQ(vRelayExpiration.size(), 2u);
        EXPECT_EQ(vRelayExpiration.front().first, T + 900);
    }

    // Still there at T + 900, even after another relay.
    SetMockedTime(T + 900);
    // Relaying is what runs the expiry. An entry due at T + 900 survives a relay in that very
    // second; its time must already be past.
    BroadcastTransaction(MakeTx(2));
    {
        LOCK(cs_mapRelay);
        EXPECT_EQ(mapRelay.count(inv), 1u);
    }

    // Past T + 900 nothing happens until the next relay.
    SetMockedTime(T + 901);
    {
        LOCK(cs_mapRelay);
        EXPECT_EQ(mapRelay.count(inv), 1u);
    }
    BroadcastTransaction(MakeTx(3));
    {
        LOCK(cs_mapRelay);
        // Both entries due at T + 900 are gone. What stays are the transactions of value 2 and 3,
        // due at T + 1800 and T + 1801.
        EXPECT_EQ(mapRelay.count(inv), 0u);
        EXPECT_EQ(mapRelay.size(), 2u);
        EXPECT_EQ(vRelayExpiration.size(), 2u);
    }
}

TEST_F(RelayTest, TransactionsGoToRelayingPeersThatMatch)
{
    CNode* pDefault = AddRelayPeer("1.2.3.4:5", 1, 70950);
    CNode* pNoFilter = AddRelayPeer("1.2.3.5:5", 1, 70950);
    {
        LOCK(pNoFilter->cs_filter);
        delete pNoFilter->pfilter;
        // Null stands for no filter, and such a peer still gets the transaction. Without the reset
        // the broadcast would follow a freed pointer.
        pNoFilter->pfilter = nullptr;
    }
    CNode* pNoRelay = AddRelayPeer("1.2.3.6:5", 1, 70950);
    pNoRelay->fRelayTxes = false;

    const CTransaction tx = MakeTx(5);
    const CInv inv(INV_TX, tx.GetHash());

    // A light client's filter that holds the transaction, and one that does not.
    CNode* pMatch = AddRelayPeer("1.2.3.7:5", 1, 70950);
    CNode* pMiss = AddRelayPeer("1.2.3.8:5", 1, 70950);
    for (CNode* pnode : {pMatch, pMiss}) {
        LOCK(pnode->cs_filter);
        delete pnode->pfilter;
        pnode->pfilter = new CTxBloomFilter(10, 0.000001, 5, BLOOM_UPDATE_NONE);
    }
    pMatch->pfilter->Insert(tx.GetHash());
    // Holding some other transaction makes this a real mismatch and not merely an empty filter.
    pMiss->pfilter->Insert(MakeTx(6).GetHash());

    BroadcastTransaction(tx);
    EXPECT_TRUE(Queued(pDefault, inv)); // the default filter matches everything
    EXPECT_TRUE(Queued(pNoFilter, inv));
    EXPECT_TRUE(Queued(pMatch, inv));
    EXPECT_FALSE(Queued(pMiss, inv));
    EXPECT_FALSE(Queued(pNoRelay, inv));
}

TEST_F(RelayTest, LockRequestsReachEveryPeer)
{
    auto fdsRelay = SocketPair();
    auto fdsQuiet = SocketPair();
    CNode* pRelay = AddPeer("1.2.3.4:5", true, fdsRelay.first);
    pRelay->fRelayTxes = true;
    CNode* pQuiet = AddPeer("1.2.3.5:5", true, fdsQuiet.first);
    pQuiet->fRelayTxes = false;

    const CTransaction tx = MakeTx(7);
    CDataStream ssTx(SERTYPE_NETWORK, INITIAL_PROTOCOL_VERSION);
    ssTx << tx;

    BroadcastTransactionLockRequest(tx, true);
    for (int fd : {fdsRelay.second, fdsQuiet.second}) {
        const std::vector<unsigned char> vch = ReadAvailable(fd);
        ASSERT_EQ(vch.size(), 24 + ssTx.size());
        // The command follows the 4 start bytes of the 24-byte header and is padded with zeros, so
        // the C string ends after "ix".
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&vch[4])), "ix");
        EXPECT_EQ(std::string(vch.begin() + 24, vch.end()), ssTx.str());
    }
    EXPECT_FALSE(Queued(pQuiet, CInv(INV_TX, tx.GetHash())));

    // The loop above drained both sockets, so the reads below see this call alone. With false the
    // request follows fRelayTxes and skips pQuiet.
    BroadcastTransactionLockRequest(tx, false);
    EXPECT_EQ(ReadAvailable(fdsRelay.second).size(), 24 + ssTx.size());
    EXPECT_TRUE(ReadAvailable(fdsQuiet.second).empty());
}
