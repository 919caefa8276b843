// Instant-transaction locks: creating a lock, the vote's hash, text and
// network form, which requests may be locked, votes of ranked, unranked,
// unknown and forged voters, completion at the required count with the
// inputs locked against the pool and blocks and the lock announced once to
// the validation listeners, requests the pool refused,
// conflicting locks, the vote spam guard and the expiry of every table.
#include "masternode/instantx.h"

#include "chain/blockcheck.h"
#include "chain/main.h"
#include "chain/masternodeinterface.h"
#include "chain/txaccept.h"
#include "chain/txmempool.h"
#include "chain/validationinterface.h"
#include "consensus/pow.h"
#include "consensus/sporkvalues.h"
#include "consensus/validationstate.h"
#include "net/messagehandler.h"
#include "net/net.h"
#include "net/netprocessing.h"
#include "net/peersync.h"
#include "net/protocol.h"
#include "script/base58.h"
#include "test/util/chainstate_setup.h"
#include "test/util/masternode_setup.h"
#include "test/util/pool_setup.h"
#include "test/util/test_wallet.h"
#include "util/streams.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

CTransaction SpendOf(const std::vector<COutPoint>& vPrevouts)
{
    CMutableTransaction mtx;
    for (const COutPoint& prevout : vPrevouts)
        mtx.vin.emplace_back(prevout);
    mtx.vout.emplace_back(COIN, CScript() << OP_1);
    return CTransaction(mtx);
}

class CreateNewLockTest : public ChainStateTest
{
protected:
    TestPoolChain chain{20};

    CreateNewLockTest() { ClearTransactionLocks(); }
    void TearDown() override
    {
        ClearTransactionLocks();
        SetMockedTime(0);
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
    // Four confirmations are too few, five are enough.
    EXPECT_EQ(CreateNewLock(SpendOf({COutPoint(chain.AddCoins(COIN, 17), 0)})), 0);
    EXPECT_EQ(CreateNewLock(SpendOf({COutPoint(chain.AddCoins(COIN, 16), 0)})), 20 - 5 + 4);
    for (const CTransaction& tx : {SpendOf({deep, COutPoint(chain.AddCoins(COIN, 17), 0)}),
                                   SpendOf({COutPoint(TestPoolChain::Tag(999), 0), deep})}) {
        EXPECT_EQ(CreateNewLock(tx), 0);
        LOCK(cs_instantx);
        EXPECT_EQ(mapTransactionLocks.count(tx.GetHash()), 0u);
    }
    // Without inputs the lock height is four above the tip.
    EXPECT_EQ(CreateNewLock(SpendOf({})), 24);

    // Without a tip no lock is made, whatever the inputs.
    CBlockIndex* pindexTip = chainActive.Tip();
    chainActive.SetTip(nullptr);
    EXPECT_EQ(CreateNewLock(SpendOf({})), 0);
    EXPECT_EQ(CreateNewLock(SpendOf({deep})), 0);
    chainActive.SetTip(pindexTip);
    LOCK(cs_instantx);
    EXPECT_EQ(mapTransactionLocks.count(SpendOf({deep}).GetHash()), 0u);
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
        EXPECT_EQ(lock.CountVotes(), 5);
        EXPECT_FALSE(HasCompleteLock(txid));
    }
    EXPECT_EQ(GetVelorTXConfirmations(txid), 0);
    {
        LOCK(cs_instantx);
        mapTransactionLocks[txid].vecVotes[6].nBlockHeight = 100;
        EXPECT_TRUE(HasCompleteLock(txid));
        // A lock without a height counts -1 whatever it holds.
        mapTransactionLocks[txid].nBlockHeight = 0;
        EXPECT_EQ(mapTransactionLocks[txid].CountVotes(), -1);
        mapTransactionLocks[txid].nBlockHeight = 100;
    }
    // Through the chain's question to the registered masternode layer.
    EXPECT_EQ(GetVelorTXConfirmations(txid), nVelorTXDepth);
    EXPECT_EQ(GetInputConfirmationAgeWithLock(txid, CTxIn(confirmedAtTip)), 1 + nVelorTXDepth);
}

TEST_F(CreateNewLockTest, LocalLockRequestIsTakenLockedAndSentToEveryPeer)
{
    TestPeerList peers;
    CNode* pnodePeer = peers.Add("10.0.0.7:62311");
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
    LOCK(cs_instantx);
    EXPECT_EQ(mapLockRequestsAccepted.count(tx.GetHash()), 1u);
    ASSERT_EQ(mapTransactionLocks.count(tx.GetHash()), 1u);
    EXPECT_EQ(mapTransactionLocks[tx.GetHash()].nBlockHeight, 20 - 20 + 4);
}

TEST(ConsensusVoteTest, HashTextAndNetworkForm)
{
    struct {
        uint256 hashOutpoint;
        uint32_t n;
        uint256 txid;
        uint256 hashExpected;
    } const cases[] = {
        {uint256(1), 2, uint256(3), uint256(6)},
        // Modulo 2^256.
        {~uint256(), 1, uint256(), uint256()},
        {~uint256(), 0, uint256(2), uint256(1)},
    };
    for (const auto& c : cases) {
        CConsensusVote vote;
        vote.vinVoter = CTxIn(COutPoint(c.hashOutpoint, c.n));
        vote.txHash = c.txid;
        EXPECT_EQ(vote.GetHash(), c.hashExpected);
        // Neither the height nor the signature counts.
        vote.nBlockHeight = 77;
        vote.vchSig.assign(65, 1);
        EXPECT_EQ(vote.GetHash(), c.hashExpected);
    }

    CConsensusVote vote;
    vote.txHash = uint256(0xabcdef);
    for (const auto& c : std::vector<std::pair<int, std::string>>{{1234, "1234"}, {-5, "-5"}, {0, "0"}}) {
        vote.nBlockHeight = c.first;
        EXPECT_EQ(vote.GetSignedText(), vote.txHash.ToString() + c.second);
    }
    EXPECT_EQ(vote.GetSignedText().substr(0, 64),
              "0000000000000000000000000000000000000000000000000000000000abcdef");

    // txid, outpoint hash, index, script, sequence, signature, height.
    vote.vinVoter = CTxIn(COutPoint(uint256(0x11), 0x22334455), CScript() << OP_1, 0x66778899);
    vote.vchSig = {0xaa, 0xbb};
    vote.nBlockHeight = 0x01020304;
    CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    ss << vote;
    const std::vector<unsigned char> vch(ss.begin(), ss.end());
    ASSERT_EQ(vch.size(), 32u + 32 + 4 + 2 + 4 + 3 + 4);
    EXPECT_EQ(vch[0], 0xef);
    EXPECT_EQ(vch[32], 0x11);
    EXPECT_EQ(std::vector<unsigned char>(vch.begin() + 64, vch.begin() + 74),
              (std::vector<unsigned char>{0x55, 0x44, 0x33, 0x22, 1, OP_1, 0x99, 0x88, 0x77, 0x66}));
    EXPECT_EQ(std::vector<unsigned char>(vch.begin() + 74, vch.end()),
              (std::vector<unsigned char>{2, 0xaa, 0xbb, 4, 3, 2, 1}));
    // Trailing bytes are left unread; a payload cut short throws.
    ss << static_cast<unsigned char>(9);
    CConsensusVote read;
    ss >> read;
    EXPECT_EQ(read.GetHash(), vote.GetHash());
    EXPECT_EQ(read.nBlockHeight, vote.nBlockHeight);
    EXPECT_EQ(read.vchSig, vote.vchSig);
    CDataStream ssShort(std::vector<unsigned char>(vch.begin(), vch.end() - 1), SERTYPE_NETWORK,
                        NODE_PROTOCOL_VERSION);
    EXPECT_THROW(ssShort >> read, std::ios_base::failure);
}

namespace {

// A wallet that holds some transactions and counts requests for others.
class LockWallet : public CTestWallet
{
public:
    std::set<uint256> setHeld;
    int nUpdates = 0;

    void CountLockVote(const uint256& txid) override
    {
        LOCK(cs_wallet);
        auto it = mapRequestCounts.find(txid);
        if (it != mapRequestCounts.end()) it->second++;
    }
    bool NoteCompletedLock(const uint256& txid) override
    {
        if (!setHeld.count(txid)) return false;
        nUpdates++;
        return true;
    }
};

// Records the locks announced to the validation listeners.
class LockListener : public CValidationInterface
{
public:
    std::vector<uint256> vLocked;
    void OnTransactionLock(const CTransaction& tx) override { vLocked.push_back(tx.GetHash()); }
};

// Twelve listed masternodes on a chain of 40 blocks, a peer that sends the
// lock messages and one that receives what is relayed; coins at height 30
// give locks of height 33.
class InstantLockTest : public MasternodeChainTest
{
protected:
    static const int LOCK_HEIGHT = 33;
    std::vector<TestMasternodeKeys> vKeys;
    std::vector<CTxIn> vVoters;
    // Voter indexes by rank at LOCK_HEIGHT, best first.
    std::vector<size_t> vByRank;
    CNode* pnodeFrom = nullptr;
    CNode* pnodeOther = nullptr;
    LockWallet wallet;
    LockListener listener;

    void SetUp() override
    {
        MasternodeChainTest::SetUp();
        ConnectPeerEventHandlers(GetPeerEventSignals());
        ClearTransactionLocks();
        for (unsigned char i = 1; i <= 12; i++) {
            vKeys.emplace_back(i);
            vVoters.push_back(AddCollateral(vKeys.back(), 10));
            ASSERT_TRUE(masternodeManager.Add(EntryOf(vKeys.back(), vVoters.back())));
        }
        vByRank.assign(12, 99);
        for (size_t i = 0; i < vVoters.size(); i++) {
            const int nRank = masternodeManager.RankOf(vVoters[i], LOCK_HEIGHT, VELORTX_MIN_PROTOCOL);
            ASSERT_GE(nRank, 1);
            vByRank[nRank - 1] = i;
        }
        pnodeFrom = AddRelayPeer("10.0.0.7:51478");
        pnodeOther = AddRelayPeer("10.0.0.8:51478");
        RegisterNodeWallet(&wallet);
        AttachValidationListener(&listener);
    }
    void TearDown() override
    {
        DetachValidationListener(&listener);
        RegisterNodeWallet(nullptr);
        activeMasternode.SetMasternodeKeyText("");
        ClearTransactionLocks();
        MasternodeChainTest::TearDown();
        DisconnectPeerEventHandlers(GetPeerEventSignals());
    }

    // The vote of voter i, signed by its own key or by voter iSigner's.
    CConsensusVote VoteOf(size_t i, const uint256& txid, int nHeight, size_t iSigner) const
    {
        CConsensusVote vote;
        vote.vinVoter = vVoters[i];
        vote.txHash = txid;
        vote.nBlockHeight = nHeight;
        EXPECT_TRUE(vote.Sign(vKeys[iSigner].keyMasternode, vKeys[iSigner].pubKeyMasternode));
        return vote;
    }
    // The same for the masternode of rank nRank at LOCK_HEIGHT.
    CConsensusVote VoteOfRank(int nRank, const uint256& txid, int nHeight = LOCK_HEIGHT, int nSignerRank = 0) const
    {
        return VoteOf(vByRank[nRank - 1], txid, nHeight, vByRank[(nSignerRank ? nSignerRank : nRank) - 1]);
    }

    template <typename T>
    void Send(const std::string& strCommand, const T& obj)
    {
        CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
        ss << obj;
        ProcessMessageVelorTX(pnodeFrom, strCommand, ss);
    }
    void SendVotes(const uint256& txid, int nFirstRank, int nLastRank)
    {
        for (int nRank = nFirstRank; nRank <= nLastRank; nRank++)
            Send("txlvote", VoteOfRank(nRank, txid));
    }

    // A spend of a new coin at nHeight back to the chain's key, paying a fee
    // of 0.01 coin; unsigned when fSign is false.
    CTransaction NewSpend(int nHeight = 30, bool fSign = true, CAmount nFee = COIN / 100)
    {
        const COutPoint prevout(chain->AddCoins(10 * COIN, nHeight), 0);
        return SpendOfCoin(prevout, 10 * COIN - nFee, fSign);
    }
    CTransaction SpendOfCoin(const COutPoint& prevout, CAmount nValue, bool fSign = true) const
    {
        CMutableTransaction mtx;
        mtx.vin.emplace_back(prevout);
        mtx.vout.emplace_back(nValue, chain->scriptKey);
        return fSign ? chain->Sign(mtx, chain->key) : CTransaction(mtx);
    }

    static bool PoolTakes(const CTransaction& tx, std::string* pstrReason = nullptr)
    {
        CValidationState state;
        bool fMissingInputs = false;
        const bool fTaken = AcceptToMemoryPool(mempool, state, tx, true, &fMissingInputs, false, false);
        if (pstrReason) *pstrReason = state.GetRejectReason();
        return fTaken;
    }

    // The reason CheckBlock gives for a block holding tx; "" when it passes.
    static std::string BlockCheckReason(const CTransaction& tx)
    {
        CMutableTransaction mtxCoinbase;
        mtxCoinbase.vin.resize(1);
        mtxCoinbase.vin[0].scriptSig = CScript() << 41 << OP_0;
        mtxCoinbase.vout.emplace_back(0, CScript() << OP_1);
        CBlock block;
        block.nVersion = 4;
        block.hashPrevBlock = chainActive.Tip()->GetBlockHash();
        block.nTime = chainActive.Tip()->nTime + 60;
        block.nBits = 0x207fffff;
        block.vtx = {CTransaction(mtxCoinbase), tx};
        block.hashMerkleRoot = block.ComputeMerkleTree();
        while (!CheckProofOfWork(block.GetHash(), block.nBits)) block.nNonce++;
        CValidationState state;
        LOCK(cs_main);
        if (CheckBlock(block, state, true, true, false)) return "";
        return state.GetRejectReason();
    }

    static bool IsLockedTo(const COutPoint& prevout, const uint256& txid)
    {
        LOCK(cs_instantx);
        const auto it = mapLockedOutpoints.find(prevout);
        return it != mapLockedOutpoints.end() && it->second == txid;
    }
    static int CountOf(const uint256& txid)
    {
        LOCK(cs_instantx);
        const auto it = mapTransactionLocks.find(txid);
        return it == mapTransactionLocks.end() ? -2 : it->second.CountVotes();
    }
    static size_t LockedCount()
    {
        LOCK(cs_instantx);
        return mapLockedOutpoints.size();
    }
    static int BanScore(const CNode* pnode)
    {
        CPeerSyncStats stats;
        EXPECT_TRUE(GetPeerSyncStats(pnode->id, stats));
        return stats.nBanScore;
    }
    static bool Has(const std::vector<CInv>& vInv, int nType, const uint256& hash)
    {
        for (const CInv& inv : vInv)
            if (inv.type == nType && inv.hash == hash) return true;
        return false;
    }
    // The commands queued for the peer since the last call.
    static std::vector<std::string> TakeCommands(CNode* pnode)
    {
        LOCK(pnode->cs_vSend);
        std::vector<std::string> vCommands;
        for (const std::vector<char>& msg : pnode->vSendMsg)
            vCommands.emplace_back(msg.data() + 4, strnlen(msg.data() + 4, 12));
        pnode->vSendMsg.clear();
        return vCommands;
    }
};

} // namespace

TEST_F(InstantLockTest, VotesFromRankedUnrankedUnknownAndForgedVoters)
{
    const uint256 txid = TestPoolChain::Tag(4242);
    CConsensusVote unlisted;
    unlisted.vinVoter = CTxIn(COutPoint(uint256(0x5eed), 0));
    unlisted.txHash = txid;
    unlisted.nBlockHeight = LOCK_HEIGHT;
    const TestMasternodeKeys keysOther(40);
    ASSERT_TRUE(unlisted.Sign(keysOther.keyMasternode, keysOther.pubKeyMasternode));
    CConsensusVote unsigned3 = VoteOfRank(3, txid);
    unsigned3.vchSig.clear();

    struct {
        const char* pszName;
        CConsensusVote vote;
        bool fTaken;
        bool fAsksForEntry;
    } const cases[] = {
        {"rank 1", VoteOfRank(1, txid), true, false},
        {"rank 10", VoteOfRank(10, txid), true, false},
        {"rank 11", VoteOfRank(11, txid), false, false},
        {"rank 12", VoteOfRank(12, txid), false, false},
        {"rank 2 signed by rank 4's key", VoteOfRank(2, txid, LOCK_HEIGHT, 4), false, true},
        {"rank 3 without a signature", unsigned3, false, true},
        {"not listed", unlisted, false, true},
        {"rank 5 at a height without a block", VoteOfRank(5, txid, 45), false, true},
    };
    int nTaken = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        TakeCommands(pnodeFrom);
        TakeInventory(pnodeOther);
        {
            LOCK(masternodeManager.cs);
            masternodeManager.mapOwnEntryRequests.clear();
        }
        Send("txlvote", c.vote);
        nTaken += c.fTaken;
        // Only a vote that passed is seen, counted and relayed.
        EXPECT_EQ(HaveSeenLockItem(INV_TX_LOCK_VOTE, c.vote.GetHash()), c.fTaken);
        EXPECT_EQ(Has(TakeInventory(pnodeOther), INV_TX_LOCK_VOTE, c.vote.GetHash()), c.fTaken);
        const std::vector<std::string> vCommands = TakeCommands(pnodeFrom);
        EXPECT_EQ(std::count(vCommands.begin(), vCommands.end(), "dseg"), c.fAsksForEntry ? 1 : 0);
        LOCK(cs_instantx);
        EXPECT_EQ(mapTransactionLocks.count(txid) ? mapTransactionLocks[txid].vecVotes.size() : 0u,
                  static_cast<size_t>(nTaken));
    }
    // The lock the votes made has no height yet: it cannot complete.
    EXPECT_EQ(CountOf(txid), -1);
}

TEST_F(InstantLockTest, ForgedVoteDoesNotShadowTheGenuineOne)
{
    const uint256 txid = TestPoolChain::Tag(77);
    const CConsensusVote forged = VoteOfRank(1, txid, LOCK_HEIGHT, 2);
    const CConsensusVote genuine = VoteOfRank(1, txid);
    ASSERT_EQ(forged.GetHash(), genuine.GetHash());
    Send("txlvote", forged);
    EXPECT_FALSE(NetMessageHandler().AlreadyHave(CInv(INV_TX_LOCK_VOTE, genuine.GetHash())));
    Send("txlvote", genuine);
    EXPECT_TRUE(NetMessageHandler().AlreadyHave(CInv(INV_TX_LOCK_VOTE, genuine.GetHash())));
    // The same voter again, at another height: its hash is known.
    Send("txlvote", VoteOfRank(1, txid, LOCK_HEIGHT - 1));
    LOCK(cs_instantx);
    ASSERT_EQ(mapTransactionLocks[txid].vecVotes.size(), 1u);
    EXPECT_EQ(mapTransactionLocks[txid].vecVotes[0].vchSig, genuine.vchSig);
}

TEST_F(InstantLockTest, LockCompletesAtTheRequiredCountAndGuardsItsInputs)
{
    const CTransaction tx = NewSpend();
    const uint256 txid = tx.GetHash();
    {
        LOCK(wallet.cs_wallet);
        wallet.mapRequestCounts[txid] = 0;
    }
    wallet.setHeld.insert(txid);

    Send("ix", tx);
    EXPECT_TRUE(mempool.HasTx(txid));
    EXPECT_TRUE(Has(TakeInventory(pnodeOther), INV_TX_LOCK_REQUEST, txid));
    EXPECT_EQ(CountOf(txid), 0);
    // The request is known and served as "ix".
    EXPECT_TRUE(NetMessageHandler().AlreadyHave(CInv(INV_TX_LOCK_REQUEST, txid)));
    CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    ASSERT_TRUE(NetMessageHandler().WriteInventoryItem(CInv(INV_TX_LOCK_REQUEST, txid), ss));
    CTransaction txServed;
    ss >> txServed;
    EXPECT_EQ(txServed.GetHash(), txid);

    // Five votes at the lock height and two of voters ranked at other
    // heights: not complete.
    SendVotes(txid, 1, 5);
    std::vector<size_t> vSpare = {vByRank[5], vByRank[6], vByRank[10], vByRank[11]};
    for (int nHeight : {LOCK_HEIGHT - 1, LOCK_HEIGHT + 1}) {
        const auto it = std::find_if(vSpare.begin(), vSpare.end(), [&](size_t i) {
            return masternodeManager.RankOf(vVoters[i], nHeight, VELORTX_MIN_PROTOCOL) <= LOCK_VOTERS_TOTAL;
        });
        ASSERT_NE(it, vSpare.end());
        Send("txlvote", VoteOf(*it, txid, nHeight, *it));
        vSpare.erase(it);
    }
    EXPECT_EQ(CountOf(txid), 5);
    EXPECT_EQ(LockedCount(), 0u);
    EXPECT_EQ(GetVelorTXConfirmations(txid), 0);
    EXPECT_TRUE(listener.vLocked.empty());
    EXPECT_TRUE(Has(TakeInventory(pnodeOther), INV_TX_LOCK_VOTE, VoteOfRank(5, txid).GetHash()));
    CDataStream ssVote(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    EXPECT_TRUE(NetMessageHandler().WriteInventoryItem(CInv(INV_TX_LOCK_VOTE, VoteOfRank(5, txid).GetHash()), ssVote));

    // The sixth completes it and announces it; each later vote repeats the
    // completion, but the lock is announced once.
    SendVotes(txid, 8, 8);
    EXPECT_EQ(CountOf(txid), 6);
    EXPECT_TRUE(IsLockedTo(tx.vin[0].prevout, txid));
    EXPECT_EQ(GetVelorTXConfirmations(txid), nVelorTXDepth);
    EXPECT_EQ(listener.vLocked, std::vector<uint256>{txid});
    SendVotes(txid, 9, 10);
    EXPECT_EQ(listener.vLocked, std::vector<uint256>{txid});
    {
        LOCK(cs_instantx);
        EXPECT_EQ(nCompletedTxLocks, 3);
    }
    EXPECT_EQ(wallet.nUpdates, 3);
    {
        LOCK(wallet.cs_wallet);
        EXPECT_EQ(wallet.mapRequestCounts[txid], 10);
    }

    // Another spend of the input is refused by the pool, even with the
    // locked transaction gone from it, and by block checks.
    TestPoolChain::ClearPool();
    const CTransaction txDouble = SpendOfCoin(tx.vin[0].prevout, 9 * COIN);
    std::string strReason;
    EXPECT_FALSE(PoolTakes(txDouble, &strReason));
    EXPECT_EQ(strReason, "tx-lock-conflict");
    EXPECT_EQ(BlockCheckReason(txDouble), "conflicting-tx-ix");
    EXPECT_NE(BlockCheckReason(tx), "conflicting-tx-ix");
    EXPECT_TRUE(PoolTakes(tx));
}

TEST_F(InstantLockTest, VotesBeforeTheRequestCountOnceItsHeightIsSet)
{
    const CTransaction tx = NewSpend();
    SendVotes(tx.GetHash(), 1, 6);
    EXPECT_EQ(CountOf(tx.GetHash()), -1);
    EXPECT_EQ(LockedCount(), 0u);
    // The pool takes the request: its lock, complete at once, holds the input.
    EXPECT_TRUE(listener.vLocked.empty());
    Send("ix", tx);
    EXPECT_EQ(CountOf(tx.GetHash()), 6);
    EXPECT_TRUE(IsLockedTo(tx.vin[0].prevout, tx.GetHash()));
    EXPECT_EQ(listener.vLocked, std::vector<uint256>{tx.GetHash()});
}

// A request the pool refuses is recorded once, makes no lock and locks
// nothing; its sender is scored as the sender of the same "tx" would be,
// and the pool's reasons are logged only for "-debug=velortx".
TEST_F(InstantLockTest, RefusedRequestLocksNothingAndScoresItsSender)
{
    // Badly signed: the pool refuses it, though it names a real coin.
    CMutableTransaction mtxForged(NewSpend());
    mtxForged.vin[0].scriptSig = CScript() << std::vector<unsigned char>(71, 0x30)
                                           << std::vector<unsigned char>(33, 0x02);
    const CTransaction txForged(mtxForged);
    const uint256 txid = txForged.GetHash();
    CValidationState stateTx;
    bool fMissing = false;
    {
        LOCK(cs_main);
        ASSERT_FALSE(AcceptToMemoryPool(mempool, stateTx, txForged, true, &fMissing));
    }
    int nScoreTx = 0;
    ASSERT_TRUE(stateTx.IsInvalidWithScore(nScoreTx));
    ASSERT_GT(nScoreTx, 0);

    Mark();
    Send("ix", txForged);
    EXPECT_EQ(BanScore(pnodeFrom), nScoreTx);
    EXPECT_EQ(Logged(), "");
    RunWithMasternodeLog([&] { Send("ix", txForged); }, "velortx");
    // Handled once: the second is known.
    EXPECT_EQ(BanScore(pnodeFrom), nScoreTx);
    EXPECT_EQ(Logged(), "");
    EXPECT_FALSE(mempool.HasTx(txid));
    EXPECT_TRUE(TakeInventory(pnodeOther).empty());
    EXPECT_TRUE(HaveSeenLockItem(INV_TX_LOCK_REQUEST, txid));
    CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    EXPECT_FALSE(WriteSeenLockItem(INV_TX_LOCK_REQUEST, txid, ss));
    EXPECT_EQ(CountOf(txid), -2);
    EXPECT_EQ(LockedCount(), 0u);

    // With "-debug=velortx" the refusal and the pool's reasons are logged,
    // still without a lock.
    CMutableTransaction mtxForged2(mtxForged);
    mtxForged2.vout[0].nValue -= 1;
    const CTransaction txForged2(mtxForged2);
    Mark();
    RunWithMasternodeLog([&] { Send("ix", txForged2); }, "velortx");
    const std::string strLog = Logged();
    EXPECT_NE(strLog.find("rejected " + txForged2.GetHash().ToString()), std::string::npos);
    EXPECT_NE(strLog.find("ERROR: AcceptToMemoryPool"), std::string::npos);
    EXPECT_EQ(strLog.find("New Transaction Lock"), std::string::npos);
    EXPECT_EQ(CountOf(txForged2.GetHash()), -2);

    // Votes that came first give their lock the refused request's height;
    // even complete, that lock holds no input: the genuine spend still
    // enters the pool and blocks holding it pass.
    const CTransaction txForged3 = NewSpend(30, false);
    SendVotes(txForged3.GetHash(), 1, 6);
    Send("ix", txForged3);
    SendVotes(txForged3.GetHash(), 7, 7);
    EXPECT_EQ(CountOf(txForged3.GetHash()), 7);
    EXPECT_EQ(LockedCount(), 0u);
    EXPECT_TRUE(listener.vLocked.empty());
    const CTransaction txGenuine = SpendOfCoin(txForged3.vin[0].prevout, 9 * COIN);
    EXPECT_NE(BlockCheckReason(txGenuine), "conflicting-tx-ix");
    EXPECT_TRUE(PoolTakes(txGenuine));
}

TEST_F(InstantLockTest, RequestsTheNodeDoesNotLock)
{
    const CTransaction txTaken = NewSpend();
    CMutableTransaction mtxLockTime(NewSpend());
    mtxLockTime.nLockTime = 1;
    CMutableTransaction mtxNoOutputs(NewSpend());
    mtxNoOutputs.vout.clear();
    CMutableTransaction mtxScriptHash(NewSpend());
    mtxScriptHash.vout[0].scriptPubKey = CScript() << OP_HASH160 << std::vector<unsigned char>(20, 1) << OP_EQUAL;
    CMutableTransaction mtxEmptyScript(NewSpend());
    mtxEmptyScript.vout[0].scriptPubKey = CScript();
    CMutableTransaction mtxDataOutput(NewSpend());
    mtxDataOutput.vout.emplace_back(0, CScript() << OP_RETURN << std::vector<unsigned char>(4, 7));

    struct {
        const char* pszName;
        CTransaction tx;
        bool fKnown;
        bool fInvalidScript;
    } const cases[] = {
        {"lock time 1", CTransaction(mtxLockTime), false, false},
        {"no outputs", CTransaction(mtxNoOutputs), false, false},
        {"script-hash output", CTransaction(mtxScriptHash), false, true},
        {"empty output script", CTransaction(mtxEmptyScript), false, true},
        {"data output", CTransaction(mtxDataOutput), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        Mark();
        RunWithMasternodeLog([&] { Send("ix", c.tx); }, "velortx");
        EXPECT_EQ(HaveSeenLockItem(INV_TX_LOCK_REQUEST, c.tx.GetHash()), c.fKnown);
        EXPECT_EQ(Logged().find("Invalid Script") != std::string::npos, c.fInvalidScript);
        if (!c.fKnown) {
            EXPECT_EQ(CountOf(c.tx.GetHash()), -2);
        }
    }

    // Lite mode and an inactive switch ignore both messages.
    fLiteMode = true;
    Send("ix", txTaken);
    fLiteMode = false;
    {
        LOCK(cs_sporks);
        mapActiveSporks[SPORK_2_VELORTX].nSporkID = SPORK_2_VELORTX;
        mapActiveSporks[SPORK_2_VELORTX].nValue = 4070908800;
    }
    Send("ix", txTaken);
    {
        LOCK(cs_sporks);
        mapActiveSporks.erase(SPORK_2_VELORTX);
    }
    EXPECT_FALSE(HaveSeenLockItem(INV_TX_LOCK_REQUEST, txTaken.GetHash()));
    Send("ix", txTaken);
    EXPECT_TRUE(HaveSeenLockItem(INV_TX_LOCK_REQUEST, txTaken.GetHash()));
}

TEST_F(InstantLockTest, LockableValueAndFee)
{
    // Parents in the pool, so that the inputs of their spends are known.
    const CTransaction txLarge = SpendOfCoin(COutPoint(chain->AddCoins(2000 * COIN, 20), 0), 1999 * COIN);
    const CTransaction txSmall = SpendOfCoin(COutPoint(chain->AddCoins(11 * COIN, 20), 0), 10 * COIN);
    ASSERT_TRUE(PoolTakes(txLarge));
    ASSERT_TRUE(PoolTakes(txSmall));
    const CAmount nLimit = ReadSporkValue(SPORK_5_MAX_VALUE) * COIN;
    struct {
        const CTransaction& txParent;
        std::vector<CAmount> vOut;
        bool fUnknownInput;
        bool fValid;
    } const cases[] = {
        {txLarge, {nLimit}, false, true},
        {txLarge, {nLimit - COIN, COIN + 1}, false, false},
        {txSmall, {10 * COIN - 1000000}, false, true},
        {txSmall, {10 * COIN - 999999}, false, false},
        // An unknown input skips the fee test, not the value test.
        {txSmall, {10 * COIN}, true, true},
        {txLarge, {nLimit + 1}, true, false},
        // Sums that overflow, and negative values, are too high.
        {txSmall, {std::numeric_limits<CAmount>::max(), 2}, false, false},
        {txSmall, {-COIN, COIN}, false, false},
    };
    for (const auto& c : cases) {
        CMutableTransaction mtx;
        mtx.vin.emplace_back(COutPoint(c.txParent.GetHash(), 0));
        if (c.fUnknownInput) mtx.vin.emplace_back(COutPoint(TestPoolChain::Tag(31337), 0));
        for (CAmount nValue : c.vOut)
            mtx.vout.emplace_back(nValue, chain->scriptKey);
        EXPECT_EQ(IsIXTXValid(CTransaction(mtx)), c.fValid) << c.vOut[0];
    }
}

TEST_F(InstantLockTest, ConflictingCompleteLocksAreCutShortAndPurged)
{
    const CTransaction txA = NewSpend();
    const CTransaction txB = SpendOfCoin(txA.vin[0].prevout, 9 * COIN);
    RequestTransactionLock(txA);
    RequestTransactionLock(txB);
    SendVotes(txA.GetHash(), 1, 6);
    EXPECT_TRUE(IsLockedTo(txA.vin[0].prevout, txA.GetHash()));
    SendVotes(txB.GetHash(), 1, 6);
    // Only the lock that took the outpoint is announced.
    EXPECT_EQ(listener.vLocked, std::vector<uint256>{txA.GetHash()});
    {
        LOCK(cs_instantx);
        EXPECT_EQ(mapTransactionLocks[txA.GetHash()].nExpiration, nNow);
        EXPECT_EQ(mapTransactionLocks[txB.GetHash()].nExpiration, nNow);
    }
    // The first holder keeps the outpoint until the purge.
    EXPECT_TRUE(IsLockedTo(txA.vin[0].prevout, txA.GetHash()));
    PurgeExpiredTransactionLocks();
    EXPECT_EQ(CountOf(txA.GetHash()), 6);
    SetMockedTime(nNow + 1);
    PurgeExpiredTransactionLocks();
    EXPECT_EQ(CountOf(txA.GetHash()), -2);
    EXPECT_EQ(CountOf(txB.GetHash()), -2);
    EXPECT_EQ(LockedCount(), 0u);
    LOCK(cs_instantx);
    EXPECT_TRUE(mapLockRequestsAccepted.empty());
    EXPECT_TRUE(mapLockVotes.empty());
}

TEST_F(InstantLockTest, EveryTableExpiresWithTheLockLifetime)
{
    // This node's masternode, of rank 10, votes on requests the pool took.
    fRunMasternode = true;
    const TestMasternodeKeys& keysOwn = vKeys[vByRank[9]];
    activeMasternode.SetMasternodeKeyText(CGorvaneSecret(keysOwn.keyMasternode).ToString());
    {
        LOCK(activeMasternode.cs);
        activeMasternode.vin = vVoters[vByRank[9]];
    }
    const CTransaction txComplete = NewSpend();
    Send("ix", txComplete);
    SendVotes(txComplete.GetHash(), 1, 6);
    ASSERT_TRUE(IsLockedTo(txComplete.vin[0].prevout, txComplete.GetHash()));
    CConsensusVote voteOwn = VoteOfRank(10, txComplete.GetHash());
    {
        LOCK(cs_instantx);
        ASSERT_EQ(mapLockVotes.count(voteOwn.GetHash()), 1u);
        EXPECT_EQ(mapTransactionLocks[txComplete.GetHash()].vecVotes.size(), 6u);
    }
    // A refused request with inputs too new for a lock, and a vote on a
    // transaction the node does not know, from the spam guard's view.
    const CTransaction txRefused = NewSpend(38, false);
    Send("ix", txRefused);
    const uint256 txidUnknown = TestPoolChain::Tag(999);
    const CConsensusVote voteUnknown = VoteOfRank(7, txidUnknown);
    SetMockedTime(nNow + 1000);
    Send("txlvote", voteUnknown);
    {
        LOCK(cs_instantx);
        ASSERT_EQ(mapLockRequestsRejected.count(txRefused.GetHash()), 1u);
        ASSERT_EQ(mapTransactionLocks.count(txRefused.GetHash()), 0u);
        ASSERT_EQ(mapUnknownTxVoters.size(), 1u);
    }

    // At the end of the lifetime everything is kept; a second later the
    // first entries go (this node's vote, in no lock, with them), and those
    // of the vote a thousand seconds after them.
    SetMockedTime(nNow + 3600);
    PurgeExpiredTransactionLocks();
    EXPECT_TRUE(HaveSeenLockItem(INV_TX_LOCK_REQUEST, txRefused.GetHash()));
    EXPECT_TRUE(HaveSeenLockItem(INV_TX_LOCK_VOTE, voteOwn.GetHash()));
    SetMockedTime(nNow + 3601);
    PurgeExpiredTransactionLocks();
    {
        LOCK(cs_instantx);
        EXPECT_TRUE(mapLockRequestsAccepted.empty());
        EXPECT_TRUE(mapLockRequestsRejected.empty());
        EXPECT_TRUE(mapLockedOutpoints.empty());
        EXPECT_EQ(mapLockVotes.size(), 1u);
        EXPECT_EQ(mapUnknownTxVoters.size(), 1u);
        EXPECT_EQ(mapTransactionLocks.count(txidUnknown), 1u);
        EXPECT_EQ(mapLockRequestTimes.size(), 0u);
    }
    SetMockedTime(nNow + 4601);
    PurgeExpiredTransactionLocks();
    LOCK(cs_instantx);
    EXPECT_TRUE(mapLockVotes.empty());
    EXPECT_TRUE(mapLockVoteTimes.empty());
    EXPECT_TRUE(mapUnknownTxVoters.empty());
    EXPECT_TRUE(mapTransactionLocks.empty());
}

TEST_F(InstantLockTest, SpamGuardOnVotesForUnknownTransactions)
{
    // Another voter's older deadline pulls the mean below the new one,
    // now + 600: more than 600 s below, the vote is kept but not relayed.
    struct {
        int64_t nOtherDeadline; // 0: none
        bool fRelayed;
    } const cases[] = {{0, true}, {nNow + 600 - 1200, true}, {nNow + 600 - 1201, false}};
    int n = 0;
    for (const auto& c : cases) {
        {
            LOCK(cs_instantx);
            mapUnknownTxVoters.clear();
            if (c.nOtherDeadline) mapUnknownTxVoters[uint256(0x600)] = c.nOtherDeadline;
        }
        TakeInventory(pnodeOther);
        const CConsensusVote vote = VoteOfRank(1, TestPoolChain::Tag(700 + n++));
        Send("txlvote", vote);
        EXPECT_TRUE(HaveSeenLockItem(INV_TX_LOCK_VOTE, vote.GetHash()));
        EXPECT_EQ(Has(TakeInventory(pnodeOther), INV_TX_LOCK_VOTE, vote.GetHash()), c.fRelayed) << c.nOtherDeadline - nNow;
    }
}

// One peer floods lock requests: those spending unknown coins are not kept
// and each scores the sender; refused ones of known coins make no lock and
// stay within the table's count and size, the oldest going first. Without
// "-debug=velortx" no refusal is logged, nor the pool's reasons.
TEST_F(InstantLockTest, FloodOfRefusedRequestsStaysWithinTheBoundsAndScoresTheSender)
{
    const auto UnknownSpend = [&](uint32_t n) {
        CMutableTransaction mtx;
        mtx.vin.emplace_back(COutPoint(TestPoolChain::Tag(0x4000000 + n), 0));
        mtx.vout.emplace_back(COIN, chain->scriptKey);
        return CTransaction(mtx);
    };
    const int nFlood = 100000;
    Mark();
    std::thread([&] {
        CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
        for (int i = 0; i < nFlood; i++) {
            ss << UnknownSpend(i);
            ProcessMessageVelorTX(pnodeFrom, "ix", ss);
        }
    }).join();
    EXPECT_EQ(BanScore(pnodeFrom), nFlood * LOCK_REQUEST_MISBEHAVIOUR);
    {
        LOCK(cs_instantx);
        EXPECT_TRUE(mapLockRequestsRejected.empty());
        EXPECT_TRUE(mapLockRequestTimes.empty());
        EXPECT_TRUE(mapTransactionLocks.empty());
    }
    EXPECT_FALSE(HaveSeenLockItem(INV_TX_LOCK_REQUEST, UnknownSpend(0).GetHash()));
    const std::string strLog = Logged();
    EXPECT_EQ(strLog.find("Transaction Lock Request"), std::string::npos);
    EXPECT_EQ(strLog.find("CreateNewLock"), std::string::npos);

    // Unsigned spends of one known coin: refused as nonstandard, kept, not
    // scored (nor would they be as "tx"). Small ones fill the count, then
    // large ones the size.
    const int nScore = BanScore(pnodeFrom);
    const COutPoint prevout(chain->AddCoins(10 * COIN, 30), 0);
    const auto KnownSpend = [&](int n, size_t nOutputs) {
        CMutableTransaction mtx;
        mtx.vin.emplace_back(prevout);
        for (size_t i = 0; i < nOutputs; i++)
            mtx.vout.emplace_back(COIN / 100 + n, chain->scriptKey);
        return CTransaction(mtx);
    };
    std::vector<uint256> vSmall, vLarge;
    for (size_t i = 0; i < MAX_REJECTED_LOCK_REQUESTS + 100; i++) {
        const CTransaction tx = KnownSpend(i, 1);
        vSmall.push_back(tx.GetHash());
        Send("ix", tx);
    }
    const auto ExpectWithinBounds = [&] {
        LOCK(cs_instantx);
        EXPECT_LE(mapLockRequestsRejected.size(), MAX_REJECTED_LOCK_REQUESTS);
        EXPECT_LE(mapLockRequestsRejected.Bytes(), MAX_REJECTED_LOCK_REQUEST_BYTES);
        EXPECT_EQ(mapLockRequestTimes.size(), mapLockRequestsRejected.size());
        EXPECT_TRUE(mapTransactionLocks.empty());
    };
    ExpectWithinBounds();
    {
        LOCK(cs_instantx);
        EXPECT_EQ(mapLockRequestsRejected.size(), MAX_REJECTED_LOCK_REQUESTS);
        EXPECT_EQ(mapLockRequestsRejected.count(vSmall[99]), 0u);
        EXPECT_EQ(mapLockRequestsRejected.count(vSmall[100]), 1u);
        EXPECT_EQ(mapLockRequestsRejected.count(vSmall.back()), 1u);
    }
    const size_t nLargeSize = GetSerializeSize(KnownSpend(0, 100), SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    const size_t nLargeFit = MAX_REJECTED_LOCK_REQUEST_BYTES / nLargeSize;
    ASSERT_LT(nLargeFit, MAX_REJECTED_LOCK_REQUESTS);
    for (size_t i = 0; i < nLargeFit + 10; i++) {
        const CTransaction tx = KnownSpend(i, 100);
        vLarge.push_back(tx.GetHash());
        Send("ix", tx);
    }
    ExpectWithinBounds();
    {
        LOCK(cs_instantx);
        EXPECT_EQ(mapLockRequestsRejected.size(), nLargeFit);
        EXPECT_EQ(mapLockRequestsRejected.count(vSmall.back()), 0u);
        EXPECT_EQ(mapLockRequestsRejected.count(vLarge[9]), 0u);
        EXPECT_EQ(mapLockRequestsRejected.count(vLarge[10]), 1u);
        EXPECT_EQ(mapLockRequestsRejected.count(vLarge.back()), 1u);
    }
    EXPECT_EQ(BanScore(pnodeFrom), nScore);
    const std::string strLogKnown = Logged();
    EXPECT_EQ(strLogKnown.find("ERROR"), std::string::npos);
    EXPECT_EQ(strLogKnown.find("CreateNewLock"), std::string::npos);
}

// A request that spends a coin another complete lock holds is refused,
// kept and scored; the pool names the lock it conflicts with.
TEST_F(InstantLockTest, RequestSpendingALockedCoinScoresTheSender)
{
    const CTransaction tx = NewSpend();
    Send("ix", tx);
    SendVotes(tx.GetHash(), 1, 6);
    ASSERT_TRUE(IsLockedTo(tx.vin[0].prevout, tx.GetHash()));
    EXPECT_EQ(BanScore(pnodeFrom), 0);

    const CTransaction txDouble = SpendOfCoin(tx.vin[0].prevout, 9 * COIN);
    Mark();
    RunWithMasternodeLog([&] { Send("ix", txDouble); }, "velortx");
    EXPECT_EQ(BanScore(pnodeFrom), LOCK_REQUEST_MISBEHAVIOUR);
    EXPECT_TRUE(HaveSeenLockItem(INV_TX_LOCK_REQUEST, txDouble.GetHash()));
    EXPECT_FALSE(mempool.HasTx(txDouble.GetHash()));
    EXPECT_NE(Logged().find("conflicts with existing transaction lock: " + tx.GetHash().ToString() + "\n"),
              std::string::npos);
}
