// The budget messages from peers ("mnvs", "mprop", "mvote", "fbs",
// "fbvote"), the announcement of the store to a peer with its two counts,
// and the seen-map lookups behind inventory types 9 to 12.
//
// A vote enters its seen map only once its signature holds: the hash of a
// vote does not cover the signature, so a forged copy taken in first would
// shut out the genuine vote.
#include "masternode/masternode-budget.h"

#include "chain/main.h"
#include "consensus/chainparams.h"
#include "masternode/masternode-sync.h"
#include "masternode/masternodeman.h"
#include "net/net.h"
#include "net/peersync.h"
#include "net/protocol.h"
#include "util/logging.h"
#include "util/streams.h"
#include "util/util.h"

#include <algorithm>

namespace {

// Takes budget messages in under cs_budget, checks what they carry and files it in the seen maps.
// A proposal or finalized budget passes AcceptBroadcast, which tests fee and fields, before it
// goes to the store. A vote passes AcceptVoteFrom, which tests voter and signature, before it is
// applied to its object. Both paths ask HaveSeenItem first, so a repeat ends in a lookup and a
// note to masternodeSync. Where locks nest, the order is cs_budget, cs_main, cs, then an object's
// own cs.
const char* const WHOLE_LIST_TAG = "mnvs";

// Whether the peer asked for the whole list before; tags it when not. The
// tags are guarded by cs_vNodes, as for the sync driver's own.
bool AskedForWholeListBefore(CNode* pfrom)
{
    LOCK(cs_vNodes);
    const auto& vTags = pfrom->vAnsweredRequests;
    if (std::find(vTags.begin(), vTags.end(), WHOLE_LIST_TAG) != vTags.end()) return true;
    pfrom->HasAnsweredRequest(WHOLE_LIST_TAG);
    return false;
}

// Whether an entry of the immature list has the hash already: a peer
// sending one young object again and again adds it only once.
template <typename Broadcast>
bool HoldsImmature(const std::vector<Broadcast>& vImmature, const uint256& hash)
{
    return std::any_of(vImmature.begin(), vImmature.end(),
                       [&](const Broadcast& entry) { return entry.GetHash() == hash; });
}

} // namespace

void CBudgetManager::ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv)
{
    if (strCommand != "mnvs" && strCommand != "mprop" && strCommand != "mvote" && strCommand != "fbs" &&
        strCommand != "fbvote")
        return;
    if (fLiteMode) return;
    // The fee and height checks read the active chain, so a chain that lags behind would make them
    // turn down good objects; until then messages are dropped unread.
    if (!masternodeSync.IsBlockchainSynced()) return;

    LOCK(cs_budget);
    if (strCommand == "mnvs")
        ProcessSyncRequest(pfrom, vRecv);
    else if (strCommand == "mprop")
        ProcessProposal(pfrom, vRecv);
    else if (strCommand == "mvote")
        ProcessProposalVote(pfrom, vRecv);
    else if (strCommand == "fbs")
        ProcessFinalizedBudget(vRecv);
    else
        ProcessFinalizedBudgetVote(pfrom, vRecv);
}

void CBudgetManager::ProcessSyncRequest(CNode* pfrom, CDataStream& vRecv)
{
    uint256 nProp;
    vRecv >> nProp;
    // A null nProp asks for the whole list. AskedForWholeListBefore comes last because it tags the
    // peer as a side effect: a request for one object, or one on another network, must not leave
    // the tag. The first null request is answered, the second costs 20 points.
    if (Params().NetworkID() == CBaseChainParams::MAIN && nProp == uint256() && AskedForWholeListBefore(pfrom)) {
        LogForCategory("masternode", "mnvs - peer already asked me for the list\n");
        Misbehaving(pfrom->id, 20);
        return;
    }
    Sync(pfrom, nProp, false);
    LogForCategory("mnbudget", "mnvs - Sent Masternode votes to peer %i\n", pfrom->id);
}

// Tests the fee, files the broadcast in mapSeen, then runs the object's own checks. pszFeeLog must
// take two strings and pszInvalidLog one.
template <typename Broadcast>
bool CBudgetManager::AcceptBroadcast(Broadcast& broadcast, const uint256& hash, std::map<uint256, Broadcast>& mapSeen,
                                     std::vector<Broadcast>& vImmature, const char* pszFeeLog,
                                     const char* pszInvalidLog)
{
    AssertLockHeld(cs_main);
    std::string strError;
    int nConf = 0;
    // This call also sets broadcast.nTime from the block holding the fee, so it has to come before
    // the copy into mapSeen. It is made apart from IsValid because IsValid keeps the confirmation
    // count to itself.
    if (!CBudgetProposalBroadcast::IsBudgetCollateralValid(broadcast.hashFeeTx, hash, strError, broadcast.nTime,
                                                           nConf)) {
        LogForCategory("masternode", pszFeeLog, broadcast.hashFeeTx.ToString(), strError);
        LOCK(cs);
        // nConf stays 0 unless the fee's outputs passed, so 1 or more means that just the
        // confirmations fall short. If 6 were required, a fee with 2 would put the broadcast on
        // the immature list and one with 0 would drop it. Neither enters mapSeen, so the object
        // can still be accepted later.
        if (nConf >= 1 && !HoldsImmature(vImmature, hash)) vImmature.push_back(broadcast);
        return false;
    }
    {
        LOCK(cs);
        // Filed before IsValid runs, so an object that fails there counts as seen and is not
        // examined again when another peer sends it.
        mapSeen.emplace(hash, broadcast);
    }
    if (broadcast.IsValid(strError)) return true;
    LogForCategory("masternode", pszInvalidLog, strError);
    return false;
}

void CBudgetManager::ProcessProposal(CNode*, CDataStream& vRecv)
{
    CBudgetProposalBroadcast budgetProposalBroadcast;
    vRecv >> budgetProposalBroadcast;
    const uint256 hash = budgetProposalBroadcast.GetHash();
    if (HaveSeenItem(INV_MN_BUDGET_PROPOSAL, hash)) {
        masternodeSync.NoteBudgetItem(hash);
        return;
    }
    bool fStored = false;
    {
        LOCK(cs_main);
        if (!AcceptBroadcast(budgetProposalBroadcast, hash, mapSeenProposals, vecImmatureBudgetProposals,
                             "Proposal FeeTX is not valid - %s - %s\n", "mprop - invalid budget proposal - %s\n"))
            return;
        CBudgetProposal budgetProposal(budgetProposalBroadcast);
        fStored = AddProposal(budgetProposal);
    }
    if (fStored) budgetProposalBroadcast.Relay();
    masternodeSync.NoteBudgetItem(hash);
    LogForCategory("masternode", "mprop - new budget - %s\n", hash.ToString());
    CheckOrphanVotes();
}

void CBudgetManager::ProcessFinalizedBudget(CDataStream& vRecv)
{
    CFinalizedBudgetBroadcast finalizedBudgetBroadcast;
    vRecv >> finalizedBudgetBroadcast;
    const uint256 hash = finalizedBudgetBroadcast.GetHash();
    if (HaveSeenItem(INV_MN_BUDGET_FINALIZED, hash)) {
        masternodeSync.NoteBudgetItem(hash);
        return;
    }
    bool fStored = false;
    {
        LOCK(cs_main);
        if (!AcceptBroadcast(finalizedBudgetBroadcast, hash, mapSeenFinalBudgets, vecImmatureFinalizedBudgets,
                             "Finalized Budget FeeTX is not valid - %s - %s\n",
                             "fbs - invalid finalized budget - %s\n"))
            return;
        LogForCategory("masternode", "fbs - new finalized budget - %s\n", hash.ToString());
        CFinalizedBudget finalizedBudget(finalizedBudgetBroadcast);
        LOCK(cs);
        fStored = AddFinalizedBudget(finalizedBudget);
    }
    if (fStored) finalizedBudgetBroadcast.Relay();
    masternodeSync.NoteBudgetItem(hash);
    CheckOrphanVotes();
}

// On true the vote is in mapSeen but not yet in its object's vote map, which is left to the
// caller. nInvType must be the type under which HaveSeenItem searches this same mapSeen, or
// repeats would go unnoticed.
template <typename Vote>
bool CBudgetManager::AcceptVoteFrom(CNode* pfrom, Vote& vote, std::map<uint256, Vote>& mapSeen, int nInvType,
                                    const char* pszCommand, const char* pszUnknownCategory)
{
    vote.fValid = true;
    const uint256 hash = vote.GetHash();
    if (HaveSeenItem(nInvType, hash)) {
        masternodeSync.NoteBudgetItem(hash);
        return false;
    }
    CPubKey pubKeyVoter;
    // An unknown voter costs the peer nothing, since this node's own list may lack the entry. The
    // vote is not filed either, so the same vote can pass once the masternode is listed.
    if (!GetMasternodeVoterKey(vote.vin, pubKeyVoter)) {
        LogForCategory(pszUnknownCategory, "%s - unknown masternode - vin: %s\n", pszCommand,
                       vote.vin.prevout.hash.ToString());
        masternodeManager.AskForMN(pfrom, vote.vin);
        return false;
    }
    if (!vote.SignatureValid(true)) {
        LogForCategory("masternode", "%s - signature invalid\n", pszCommand);
        // Before the sync is finished a failed check may stem from an outdated key in this node's
        // list, so the penalty waits for IsSynced. AskForMN is called in both cases.
        if (masternodeSync.IsSynced()) Misbehaving(pfrom->id, 20);
        masternodeManager.AskForMN(pfrom, vote.vin);
        return false;
    }
    LOCK(cs);
    mapSeen.emplace(hash, vote);
    return true;
}

void CBudgetManager::ProcessProposalVote(CNode* pfrom, CDataStream& vRecv)
{
    CBudgetVote vote;
    vRecv >> vote;
    if (!AcceptVoteFrom(pfrom, vote, mapSeenProposalVotes, INV_MN_BUDGET_VOTE, "mvote", "masternode")) return;
    std::string strError;
    // UpdateProposal can still refuse the vote. It then stays in the seen map, so a repeat stops
    // in AcceptVoteFrom, and it is neither relayed nor noted.
    if (UpdateProposal(vote, pfrom, strError)) {
        vote.Relay();
        masternodeSync.NoteBudgetItem(vote.GetHash());
    }
    LogForCategory("masternode", "mvote - new budget vote for budget %s - %s\n", vote.hashProposal.ToString(),
                   vote.GetHash().ToString());
}

void CBudgetManager::ProcessFinalizedBudgetVote(CNode* pfrom, CDataStream& vRecv)
{
    CFinalizedBudgetVote vote;
    vRecv >> vote;
    if (!AcceptVoteFrom(pfrom, vote, mapSeenFinalBudgetVotes, INV_MN_BUDGET_FINALIZED_VOTE, "fbvote", "mnbudget"))
        return;
    std::string strError;
    if (UpdateFinalizedBudget(vote, pfrom, strError)) {
        vote.Relay();
        masternodeSync.NoteBudgetItem(vote.GetHash());
        LogForCategory("masternode", "fbvote - new finalized budget vote - %s\n", vote.GetHash().ToString());
    } else {
        LogForCategory("masternode", "fbvote - rejected finalized budget vote - %s - %s\n", vote.GetHash().ToString(),
                       strError);
    }
}

// Returns the number of inventory entries queued: two matching proposals with three valid votes
// each give 2 + 6 = 8 on a full sync. With fPartial, votes marked fSyncSent are left out but their
// objects are still announced; the mark is read here, not set.
template <typename Broadcast, typename Object>
int CBudgetManager::AnnounceObjects(CNode* pfrom, const uint256& nProp, bool fPartial,
                                    const std::map<uint256, Broadcast>& mapSeen, std::map<uint256, Object>& mapObjects,
                                    int nObjectType, int nVoteType)
{
    AssertLockHeld(cs);
    int nInvCount = 0;
    for (const auto& entry : mapSeen) {
        const auto it = mapObjects.find(entry.first);
        // A seen hash need not have a stored object, as it may have failed IsValid. Such entries
        // are passed over, like stored objects flagged invalid.
        if (it == mapObjects.end() || !it->second.fValid) continue;
        if (nProp != uint256() && nProp != entry.first) continue;
        pfrom->QueueInventory(CInv(nObjectType, entry.second.GetHash()));
        nInvCount++;
        LOCK(it->second.cs);
        for (const auto& vote : it->second.mapVoterVotes) {
            if (!vote.second.fValid || (fPartial && vote.second.fSyncSent)) continue;
            pfrom->QueueInventory(CInv(nVoteType, vote.second.GetHash()));
            nInvCount++;
        }
    }
    return nInvCount;
}

void CBudgetManager::Sync(CNode* pfrom, const uint256& nProp, bool fPartial)
{
    int nProposalCount, nFinalizedCount;
    {
        // One hold of cs spans both passes, so the two counts describe the same state of the
        // store.
        LOCK(cs);
        nProposalCount = AnnounceObjects(pfrom, nProp, fPartial, mapSeenProposals, mapProposals,
                                         INV_MN_BUDGET_PROPOSAL, INV_MN_BUDGET_VOTE);
        nFinalizedCount = AnnounceObjects(pfrom, nProp, fPartial, mapSeenFinalBudgets, mapFinalizedBudgets,
                                          INV_MN_BUDGET_FINALIZED, INV_MN_BUDGET_FINALIZED_VOTE);
    }
    // Queued after cs is released: the send step asks this manager what it
    // has seen while holding the peer's cs_vSend, so cs_vSend comes first.
    pfrom->QueueMessage("ssc", int32_t(SYNC_ITEM_BUDGET_PROPOSALS), int32_t(nProposalCount));
    LogForCategory("mnbudget", "CBudgetManager::Sync - sent %d items\n", nProposalCount);
    pfrom->QueueMessage("ssc", int32_t(SYNC_ITEM_BUDGET_FINALIZED), int32_t(nFinalizedCount));
    LogForCategory("mnbudget", "CBudgetManager::Sync - sent %d items\n", nFinalizedCount);
}

// Seen is not the same as stored: the answer is also true for an object that failed IsValid and
// for a vote that was refused after its signature held.
bool CBudgetManager::HaveSeenItem(int nInvType, const uint256& hash) const
{
    LOCK(cs);
    switch (nInvType) {
    case INV_MN_BUDGET_VOTE:
        return mapSeenProposalVotes.count(hash) != 0;
    case INV_MN_BUDGET_PROPOSAL:
        return mapSeenProposals.count(hash) != 0;
    case INV_MN_BUDGET_FINALIZED:
        return mapSeenFinalBudgets.count(hash) != 0;
    case INV_MN_BUDGET_FINALIZED_VOTE:
        return mapSeenFinalBudgetVotes.count(hash) != 0;
    default:
        return false;
    }
}

namespace {

// Leaves ss untouched when the hash is absent. The map's value type picks the format: a broadcast
// type writes its message payload, without votes.
template <typename Map>
bool WriteFound(const Map& map, const uint256& hash, CDataStream& ss)
{
    const auto it = map.find(hash);
    if (it == map.end()) return false;
    ss << it->second;
    return true;
}

} // namespace

bool CBudgetManager::WriteSeenItem(int nInvType, const uint256& hash, CDataStream& ss) const
{
    LOCK(cs);
    switch (nInvType) {
    case INV_MN_BUDGET_VOTE:
        return WriteFound(mapSeenProposalVotes, hash, ss);
    case INV_MN_BUDGET_PROPOSAL:
        return WriteFound(mapSeenProposals, hash, ss);
    case INV_MN_BUDGET_FINALIZED:
        return WriteFound(mapSeenFinalBudgets, hash, ss);
    case INV_MN_BUDGET_FINALIZED_VOTE:
        return WriteFound(mapSeenFinalBudgetVotes, hash, ss);
    default:
        return false;
    }
}
