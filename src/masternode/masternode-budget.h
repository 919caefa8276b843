// The budget manager: the node's one store of proposals, finalized budgets,
// the objects and votes seen on the network and the votes that arrived
// before their object; the vote bookkeeping, the revalidation pass, the
// choice of the proposals the next superblock funds, and the cache file
// "budget.dat"; the budget messages, the superblock payments and the
// per-block maintenance (in their own files).
//
// Lock order: cs_budget, cs_main, the manager's cs, an object's cs. Every
// operation that reads the chain needs cs_main held by its caller, taken
// before cs.
#ifndef KLQ_MASTERNODE_BUDGET_H
#define KLQ_MASTERNODE_BUDGET_H

#include "chain/masternodeinterface.h"
#include "consensus/amount.h"
#include "masternode/budgetobjects.h"
#include "masternode/cachefile.h"
#include "util/sync.h"
#include "util/uint256.h"

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CDataStream;
class CNode;
struct CMutableTransaction;


class CBudgetManager
{
public:
    // Fee transaction of each finalized budget this node paid for.
    std::map<uint256, uint256> mapFeeTxidByFinalBudget;
    // Guards every map here and every object in them.
    mutable CLockableSection cs;
    // Objects that passed validation, by their hash.
    std::map<uint256, CBudgetProposal> mapProposals;
    std::map<uint256, CFinalizedBudget> mapFinalizedBudgets;
    // Everything accepted from the network (and served to it): objects whose
    // fee was accepted, by their hash; votes of known masternodes, by the
    // vote's hash.
    std::map<uint256, CBudgetProposalBroadcast> mapSeenProposals;
    std::map<uint256, CBudgetVote> mapSeenProposalVotes;
    // Votes for objects not held, by the hash of the object voted on: one
    // per missing object, the later replacing the earlier.
    std::map<uint256, CBudgetVote> mapOrphanProposalVotes;
    std::map<uint256, CFinalizedBudgetBroadcast> mapSeenFinalBudgets;
    std::map<uint256, CFinalizedBudgetVote> mapSeenFinalBudgetVotes;
    std::map<uint256, CFinalizedBudgetVote> mapOrphanFinalBudgetVotes;

    // The most one cycle may pay, for the cycle's first block. Reads the tip:
    // cs_main held.
    static CAmount GetCycleBudgetLimit(int nHeight);

    // Stores a proposal that passes its full validation (cs_main held).
    bool AddProposal(CBudgetProposal& budgetProposal);
    // The same for a finalized budget; cs_main and cs held.
    bool AddFinalizedBudget(CFinalizedBudget& finalizedBudget);
    // Applies a vote; a vote from a peer for an object not held becomes an
    // orphan and the object is asked for (once the node is synchronised).
    bool UpdateProposal(const CBudgetVote& vote, CNode* pfrom, std::string& strError);
    // The same for a finalized budget; a held budget refuses a voter missing
    // from the masternode list.
    bool UpdateFinalizedBudget(const CFinalizedBudgetVote& vote, CNode* pfrom, std::string& strError);
    // Re-applies the orphan votes; those applied leave the orphan maps.
    void CheckOrphanVotes();
    // Revalidates every finalized budget and proposal (erasing nothing);
    // cs_main and cs held.
    void CheckAndRemove();

    // The proposals the next superblock funds, best first, each with its
    // allotment set (cs_main held). Pointers into the maps: valid while the
    // caller holds cs, as for every lookup below.
    std::vector<CBudgetProposal*> GetBudget();
    // Most votes first.
    std::vector<CFinalizedBudget*> GetFinalizedBudgets();
    // Every proposal, its votes revalidated (without signatures).
    std::vector<CBudgetProposal*> GetAllProposals();
    // Of the proposals named so, the one with most valid yes votes; cs held.
    CBudgetProposal* FindProposal(const std::string& strProposalName);
    CBudgetProposal* FindProposal(const uint256& nHash);
    // cs held.
    CFinalizedBudget* FindFinalizedBudget(const uint256& nHash);
    bool HasProposal(const uint256& nHash) const;

    // Clear, or set for the valid votes, the synchronisation flag of the
    // votes of every seen object still held and valid.
    void ResetSync();
    void MarkVotesSynced();
    // Empties the object, seen and orphan maps.
    void Clear();
    // Empties the four seen maps.
    void ClearSeen();
    std::string ToString() const;

    // Whether the best finalized budget covering nHeight has more votes than
    // a tenth of the enabled masternodes.
    bool IsBudgetPaymentBlock(int nBlockHeight) const;
    // Whether txNew pays the line of nBlockHeight of a covering budget whose
    // votes come within a tenth of the enabled masternodes of the best one
    // (which needs at least a twentieth).
    bool IsTransactionValid(const CTransaction& txNew, int nBlockHeight) const;
    // Adds the budget payment of the block after the tip to its coinbase
    // (proof of work: resized to the miner's and the budget's output) or
    // coinstake (appended); cs_main held.
    void FillBlockPayee(CMutableTransaction& txNew, CAmount nFees, bool fProofOfStake) const;
    // The proposal hashes due at nBlockHeight, comma-separated, or
    // "unknown-budget".
    std::string GetRequiredPaymentsString(int nBlockHeight) const;

    // Per-block maintenance, called after a new tip without cs_main held.
    void NewBlock();
    // This node's own finalized budget near the end of a cycle: built, its
    // fee paid once, stored and relayed once the fee is deep enough.
    void SubmitFinalBudget();
    // The height at which the own finalized budget was last submitted or
    // found present; under the maintenance lock.
    int nSubmittedHeight = 0;

    // Handles "mnvs", "mprop", "mvote", "fbs" and "fbvote"; leaves every
    // other command, and the stream, untouched.
    void ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv);
    // Announces the valid objects (all, or the one of hash nProp) and their
    // valid votes (with fPartial only those not synced yet) as inventory,
    // each half ended by "ssc" with its count.
    void Sync(CNode* pfrom, const uint256& nProp, bool fPartial);
    // Whether a proposal vote, proposal, finalized budget or finalized-budget
    // vote (INV_MN_BUDGET_VOTE to INV_MN_BUDGET_FINALIZED_VOTE) with this hash
    // has been seen.
    bool HaveSeenItem(int nInvType, const uint256& hash) const;
    // Appends the network form of that seen item to ss; false when unknown.
    bool WriteSeenItem(int nInvType, const uint256& hash, CDataStream& ss) const;

    // The eight object maps in the order of "budget.dat".
    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        LOCK(cs);
        READWRITE(mapSeenProposals);
        READWRITE(mapSeenProposalVotes);
        READWRITE(mapSeenFinalBudgets);
        READWRITE(mapSeenFinalBudgetVotes);
        READWRITE(mapOrphanProposalVotes);
        READWRITE(mapOrphanFinalBudgetVotes);
        READWRITE(mapProposals);
        READWRITE(mapFinalizedBudgets);
    }

private:
    // Held by one maintenance pass; a block connected meanwhile skips its own.
    CLockableSection cs_maintenance;

    void ProcessSyncRequest(CNode* pfrom, CDataStream& vRecv);
    void ProcessProposal(CNode* pfrom, CDataStream& vRecv);
    void ProcessProposalVote(CNode* pfrom, CDataStream& vRecv);
    void ProcessFinalizedBudget(CDataStream& vRecv);
    void ProcessFinalizedBudgetVote(CNode* pfrom, CDataStream& vRecv);
    // The fee test (a young fee sets the object aside), the seen map and
    // the validation of a received object; true when it is valid. cs_main
    // held.
    template <typename Broadcast>
    bool AcceptBroadcast(Broadcast& broadcast, const uint256& hash, std::map<uint256, Broadcast>& mapSeen,
                         std::vector<Broadcast>& vImmature, const char* pszFeeLog, const char* pszInvalidLog);
    // The checks a vote passes before it is seen: not seen yet, from a
    // listed masternode, signed by it. cs_budget held.
    template <typename Vote>
    bool AcceptVoteFrom(CNode* pfrom, Vote& vote, std::map<uint256, Vote>& mapSeen, int nInvType,
                        const char* pszCommand, const char* pszUnknownCategory);
    // Announces one half of Sync as inventory; returns the count. cs held.
    template <typename Broadcast, typename Object>
    int AnnounceObjects(CNode* pfrom, const uint256& nProp, bool fPartial, const std::map<uint256, Broadcast>& mapSeen,
                        std::map<uint256, Object>& mapObjects, int nObjectType, int nVoteType);

    // Steps of the maintenance pass; cs_budget, cs_main and cs held.
    void ForgetOldRequests();
    template <typename Broadcast, typename Admit>
    void AdmitMature(std::vector<Broadcast>& vImmature, const char* pszCommand, const char* pszInvalid, Admit admit);
    void AdmitMatureObjects();
    // Has the wallet pay and commit the fee of the own finalized budget and
    // records it; false (nothing recorded) when it was not committed.
    bool PayFinalBudgetFee(const uint256& hashBudget, uint256& txidFee);

    // Parks a peer's vote for an object not held; true when the peer is to
    // be asked for the object (once per object while its request is
    // remembered), which the caller does after releasing cs. cs held.
    template <typename Vote>
    bool ParkOrphanVote(std::map<uint256, Vote>& mapOrphans, const Vote& vote, const uint256& hashObject);
};

extern CBudgetManager budgetManager;

// Held by the budget message handler for the whole of one message.
extern CLockableSection cs_budget;
// Object hash -> when a peer was asked for it; under budgetManager.cs.
extern std::map<uint256, int64_t> askedForSourceProposalOrBudget;
// Objects whose fee transaction has some, but not enough, confirmations.
extern std::vector<CBudgetProposalBroadcast> vecImmatureBudgetProposals;
extern std::vector<CFinalizedBudgetBroadcast> vecImmatureFinalizedBudgets;

// The budget cache "budget.dat": the eight object maps in the cache frame.
class CBudgetCacheFile
{
public:
    boost::filesystem::path pathCacheFile;
    std::string strMagicMessage;

    CBudgetCacheFile();
    bool Write(const CBudgetManager& objToSave);
    // Unless fDryRun the store is revalidated after a successful read, so
    // the caller holds cs_main. A payload that does not decode empties it.
    CacheReadResult Read(CBudgetManager& objToLoad, bool fDryRun = false);
};

// Start-up: loads and revalidates the store, logging what it found, then
// clears the votes' sync flags and the seen maps.
CacheReadResult ReadBudgetCache();
// Shutdown: checks the file and rewrites it unless its frame is unknown.
void SaveBudgetCache();

#endif // KLQ_MASTERNODE_BUDGET_H
