// Budget test fixtures: a chain of coins on the unit-test network with
// listed masternodes as voters, fee transactions stored in blocks at chosen
// depths, proposals, finalized budgets and signed votes, peers whose sent
// messages and scores can be read, and the budget globals emptied around
// each test.
#ifndef KLQ_TEST_UTIL_BUDGET_SETUP_H
#define KLQ_TEST_UTIL_BUDGET_SETUP_H

#include "masternode/masternode-budget.h"
#include "net/netprocessing.h"
#include "net/peersync.h"
#include "test/util/masternode_setup.h"
#include "test/util/net_setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline void ResetBudgetState()
{
    budgetManager.Clear();
    LOCK(budgetManager.cs);
    askedForSourceProposalOrBudget.clear();
    vecImmatureBudgetProposals.clear();
    vecImmatureFinalizedBudgets.clear();
    budgetManager.mapFeeTxidByFinalBudget.clear();
    budgetManager.nSubmittedHeight = 0;
}

// Inventory items compared by type and hash.
inline bool operator==(const CInv& a, const CInv& b)
{
    return a.type == b.type && a.hash == b.hash;
}

inline CScript BudgetFeeScript(const uint256& hash)
{
    return CScript() << OP_RETURN << std::vector<unsigned char>(hash.begin(), hash.end());
}

// The first superblock of the unit-test network that may pay anything
// (cycles of 144 blocks; nothing is paid up to height 500).
static const int TEST_SUPERBLOCK = 576;

class BudgetChainTest : public MasternodeChainTest
{
protected:
    std::vector<TestMasternodeKeys> vVoterKeys;
    std::vector<CTxIn> vVoters;
    const CScript payee = PayToKeyHashScript(FixedKey(3).GetPubKey());
    uint32_t nNextFeeInput = 1;

    void SetUp() override
    {
        MasternodeChainTest::SetUp();
        ModifiableParams()->SetSkipProofOfWorkCheck(true);
        // Fee transactions are found in their blocks, as without -txindex.
        fTransactionIndex = false;
        ConnectPeerEventHandlers(GetPeerEventSignals());
        ResetBudgetState();
        ASSERT_TRUE(masternodeSync.IsBlockchainSynced());
    }
    void TearDown() override
    {
        ResetBudgetState();
        DisconnectPeerEventHandlers(GetPeerEventSignals());
        ModifiableParams()->SetSkipProofOfWorkCheck(false);
        fTransactionIndex = true;
        MasternodeChainTest::TearDown();
    }

    // Moves the tip to nHeight, the clock a minute past it.
    void GrowTo(int nHeight)
    {
        while (chainActive.Height() < nHeight)
            ExtendChain();
        nNow = chainActive.Tip()->nTime + 60;
        SetMockedTime(nNow);
    }

    // nCount more enabled masternodes in the list, usable as voters.
    void AddMasternodes(int nCount)
    {
        for (int i = 0; i < nCount; i++) {
            vVoterKeys.emplace_back(static_cast<unsigned char>(vVoterKeys.size() + 1));
            const CTxIn vin = AddCollateral(vVoterKeys.back(), 10);
            ASSERT_TRUE(masternodeManager.Add(EntryOf(vVoterKeys.back(), vin)));
            vVoters.push_back(vin);
        }
    }

    // A fee transaction for the object hash: 50 coins to OP_RETURN and the
    // hash, and change to a key.
    CTransaction FeeTx(const uint256& hash, CAmount nFee = BUDGET_FEE_AMOUNT)
    {
        CMutableTransaction mtx;
        mtx.vin.emplace_back(COutPoint(TestPoolChain::Tag(0x70000000u + nNextFeeInput++), 0));
        mtx.vout.emplace_back(nFee, BudgetFeeScript(hash));
        mtx.vout.emplace_back(COIN, chain->scriptKey);
        return CTransaction(mtx);
    }
    // The transaction in a block with nConf confirmations (none: nowhere).
    void Confirm(const CTransaction& tx, int nConf)
    {
        if (nConf > 0) chain->StoreBlockAt(chainActive.Height() - nConf + 1, {tx});
    }

    // A proposal for the test superblock whose fee has nConf confirmations.
    CBudgetProposalBroadcast PaidProposal(const std::string& strName, int nConf, CAmount nAmount = 100 * COIN,
                                          int nPayments = 2)
    {
        CBudgetProposalBroadcast proposal(strName, "https://example.org", nPayments, payee, nAmount, TEST_SUPERBLOCK,
                                          uint256());
        const CTransaction tx = FeeTx(proposal.GetHash());
        proposal.hashFeeTx = tx.GetHash();
        Confirm(tx, nConf);
        return proposal;
    }
    // A finalized budget of the test superblock paying the lines.
    CFinalizedBudgetBroadcast PaidBudget(const std::vector<CBudgetPayoutLine>& vLines, int nConf,
                                         int nStart = TEST_SUPERBLOCK, const std::string& strName = "main")
    {
        CFinalizedBudgetBroadcast budget(strName, nStart, vLines, uint256());
        const CTransaction tx = FeeTx(budget.GetHash());
        budget.hashFeeTx = tx.GetHash();
        Confirm(tx, nConf);
        return budget;
    }

    // Votes of listed masternode i, signed with its key or another's.
    CBudgetVote ProposalVote(size_t i, const uint256& hash, bool fForged = false) const
    {
        CBudgetVote vote(vVoters[i], hash, VOTE_YES);
        EXPECT_TRUE(vote.Sign(vVoterKeys[fForged ? i + 1 : i].keyMasternode, vVoterKeys[i].pubKeyMasternode) ||
                    fForged);
        return vote;
    }
    CFinalizedBudgetVote BudgetVote(size_t i, const uint256& hash, bool fForged = false) const
    {
        CFinalizedBudgetVote vote(vVoters[i], hash);
        EXPECT_TRUE(vote.Sign(vVoterKeys[fForged ? i + 1 : i].keyMasternode, vVoterKeys[i].pubKeyMasternode) ||
                    fForged);
        return vote;
    }

    // Stores the objects as if accepted, seen included.
    template <typename Broadcast, typename Object>
    static uint256 StoreObject(const Broadcast& broadcast, std::map<uint256, Broadcast>& mapSeen,
                               std::map<uint256, Object>& mapObjects)
    {
        const uint256 hash = broadcast.GetHash();
        LOCK(budgetManager.cs);
        mapSeen[hash] = broadcast;
        mapObjects[hash] = Object(broadcast);
        return hash;
    }
    static uint256 StoreProposal(const CBudgetProposalBroadcast& broadcast)
    {
        return StoreObject(broadcast, budgetManager.mapSeenProposals, budgetManager.mapProposals);
    }
    static uint256 StoreBudget(const CFinalizedBudgetBroadcast& broadcast)
    {
        return StoreObject(broadcast, budgetManager.mapSeenFinalBudgets, budgetManager.mapFinalizedBudgets);
    }

    // Hands a message to the budget manager.
    template <typename T>
    static void Receive(CNode* pfrom, const std::string& strCommand, const T& obj)
    {
        ReceiveBytes(pfrom, strCommand, Payload(obj));
    }
    static void ReceiveBytes(CNode* pfrom, const std::string& strCommand, const std::vector<unsigned char>& vPayload)
    {
        CDataStream ss(vPayload, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
        budgetManager.ProcessMessage(pfrom, strCommand, ss);
    }
    static std::vector<CWireMessage> Sent(CNode* pnode) { return TakeSentMessages(pnode); }
    static std::vector<std::string> Commands(const std::vector<CWireMessage>& vMsg) { return CommandsOf(vMsg); }
    static int BanScore(const CNode* pnode) { return PeerBanScore(pnode); }
    static bool Seen(int nInvType, const uint256& hash) { return budgetManager.HaveSeenItem(nInvType, hash); }
};

#endif // KLQ_TEST_UTIL_BUDGET_SETUP_H
