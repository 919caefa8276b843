// The budget limits and the budget manager's store: adding
// objects, applying and parking votes, revalidation, the next superblock's
// selection, lookups, the vote synchronisation flags and "budget.dat".
#include "masternode/masternode-budget.h"

#include "chain/main.h"
#include "consensus/chainparams.h"
#include "masternode/masternode-sync.h"
#include "net/net.h"
#include "script/pubkey.h"
#include "util/logging.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <algorithm>

CBudgetManager budgetManager;
CLockableSection cs_budget;
std::map<uint256, int64_t> askedForSourceProposalOrBudget;
std::vector<CBudgetProposalBroadcast> vecImmatureBudgetProposals;
std::vector<CFinalizedBudgetBroadcast> vecImmatureFinalizedBudgets;

CAmount CBudgetManager::GetCycleBudgetLimit(int nHeight)
{
    AssertLockHeld(cs_main);
    if (chainActive.Tip() == nullptr) return 0;
    if (Params().NetworkID() == CBaseChainParams::TESTNET) return 7300 * COIN;
    if (nHeight <= Params().LastProofOfWorkHeight()) return 0;
    if (nHeight <= 5000) return 4536 * COIN;
    if (nHeight <= 25000) return 136080 * COIN;
    if (nHeight <= 100000) return 95256 * COIN;
    if (nHeight <= 1050000) return 45360 * COIN;
    if (nHeight <= 2100000) return 22680 * COIN;
    if (nHeight <= 3150000) return 1136160000000;
    return 565920000000;
}

bool CBudgetManager::AddProposal(CBudgetProposal& budgetProposal)
{
    AssertLockHeld(cs_main);
    LOCK(cs);
    std::string strError;
    if (!budgetProposal.IsValid(strError)) {
        LogForCategory("masternode", "CBudgetManager::AddProposal - invalid budget proposal - %s\n", strError);
        return false;
    }
    if (!mapProposals.emplace(budgetProposal.GetHash(), budgetProposal).second) return false;
    LogForCategory("masternode", "CBudgetManager::AddProposal - proposal %s added\n", budgetProposal.strName);
    return true;
}

bool CBudgetManager::AddFinalizedBudget(CFinalizedBudget& finalizedBudget)
{
    AssertLockHeld(cs_main);
    AssertLockHeld(cs);
    std::string strError;
    if (!finalizedBudget.IsValid(strError)) return false;
    return mapFinalizedBudgets.emplace(finalizedBudget.GetHash(), finalizedBudget).second;
}

template <typename Vote>
bool CBudgetManager::ParkOrphanVote(std::map<uint256, Vote>& mapOrphans, const Vote& vote, const uint256& hashObject)
{
    AssertLockHeld(cs);
    mapOrphans[hashObject] = vote;
    if (askedForSourceProposalOrBudget.count(hashObject)) return false;
    askedForSourceProposalOrBudget[hashObject] = GetTime();
    return true;
}

bool CBudgetManager::UpdateProposal(const CBudgetVote& vote, CNode* pfrom, std::string& strError)
{
    {
        LOCK(cs);
        const auto it = mapProposals.find(vote.hashProposal);
        if (it != mapProposals.end()) return it->second.AddOrUpdateVote(vote, strError);
        if (pfrom == nullptr) {
            strError = "Proposal not found!";
            return false;
        }
        // Missing objects are asked for only once the node's own sync is
        // done, so that the answers are not taken for sync progress.
        if (!masternodeSync.IsSynced()) return false;
        LogForCategory("masternode",
                       "CBudgetManager::UpdateProposal - Unknown proposal %d, asking for source proposal\n",
                       vote.hashProposal.ToString());
        strError = "Proposal not found!";
        if (!ParkOrphanVote(mapOrphanProposalVotes, vote, vote.hashProposal)) return false;
    }
    // Asked after cs is released, as in Sync.
    pfrom->QueueMessage("mnvs", vote.hashProposal);
    return false;
}

bool CBudgetManager::UpdateFinalizedBudget(const CFinalizedBudgetVote& vote, CNode* pfrom, std::string& strError)
{
    {
        LOCK(cs);
        const auto it = mapFinalizedBudgets.find(vote.hashBudget);
        if (it != mapFinalizedBudgets.end()) {
            // Only a listed masternode votes: a vote of this node's own
            // masternode before it has an input, or of a collateral that
            // left the list, is neither stored nor counted.
            CPubKey pubKeyVoter;
            if (!GetMasternodeVoterKey(vote.vin, pubKeyVoter)) {
                strError = "Unknown masternode " + vote.vin.prevout.ToString();
                LogForCategory("masternode", "CBudgetManager::UpdateFinalizedBudget - %s\n", strError);
                return false;
            }
            LogForCategory("masternode", "CBudgetManager::UpdateFinalizedBudget - Finalized Proposal %s added\n",
                           vote.hashBudget.ToString());
            return it->second.AddOrUpdateVote(vote, strError);
        }
        if (pfrom != nullptr && !masternodeSync.IsSynced()) return false;
        strError = "Finalized Budget " + vote.hashBudget.ToString() + " not found!";
        if (pfrom == nullptr) return false;
        LogForCategory("masternode",
                       "CBudgetManager::UpdateFinalizedBudget - Unknown Finalized Proposal %s, asking for source "
                       "budget\n",
                       vote.hashBudget.ToString());
        if (!ParkOrphanVote(mapOrphanFinalBudgetVotes, vote, vote.hashBudget)) return false;
    }
    // Asked after cs is released, as in Sync.
    pfrom->QueueMessage("mnvs", vote.hashBudget);
    return false;
}

void CBudgetManager::CheckOrphanVotes()
{
    LOCK(cs);
    std::string strError;
    for (auto it = mapOrphanProposalVotes.begin(); it != mapOrphanProposalVotes.end();) {
        if (UpdateProposal(it->second, nullptr, strError)) {
            LogForCategory("masternode", "CBudgetManager::CheckOrphanVotes - Proposal/Budget is known, activating "
                                         "and removing orphan vote\n");
            it = mapOrphanProposalVotes.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = mapOrphanFinalBudgetVotes.begin(); it != mapOrphanFinalBudgetVotes.end();) {
        if (UpdateFinalizedBudget(it->second, nullptr, strError)) {
            LogForCategory("masternode", "CBudgetManager::CheckOrphanVotes - Proposal/Budget is known, activating "
                                         "and removing orphan vote\n");
            it = mapOrphanFinalBudgetVotes.erase(it);
        } else {
            ++it;
        }
    }
    LogForCategory("masternode", "CBudgetManager::CheckOrphanVotes - Done\n");
}

void CBudgetManager::CheckAndRemove()
{
    AssertLockHeld(cs_main);
    AssertLockHeld(cs);
    LogForCategory("mnbudget", "CBudgetManager::CheckAndRemove\n");
    LogForCategory("mnbudget", "CBudgetManager::CheckAndRemove - mapFinalizedBudgets cleanup - size before: %d\n",
                   mapFinalizedBudgets.size());
    for (auto& entry : mapFinalizedBudgets) {
        CFinalizedBudget& budget = entry.second;
        std::string strError;
        budget.fValid = budget.IsValid(strError);
        if (!strError.empty())
            LogForCategory("masternode", "CBudgetManager::CheckAndRemove - Invalid finalized budget: %s\n", strError);
        else
            LogForCategory("masternode", "CBudgetManager::CheckAndRemove - Found valid finalized budget: %s %s\n",
                           budget.strName, budget.hashFeeTx.ToString());
        if (budget.fValid) budget.AutoCheck();
    }
    LogForCategory("mnbudget", "CBudgetManager::CheckAndRemove - mapProposals cleanup - size before: %d\n",
                   mapProposals.size());
    for (auto& entry : mapProposals) {
        CBudgetProposal& proposal = entry.second;
        std::string strError;
        proposal.fValid = proposal.IsValid(strError);
        if (!strError.empty())
            LogForCategory("masternode", "CBudgetManager::CheckAndRemove - Invalid budget proposal - %s\n", strError);
        else
            LogForCategory("masternode", "CBudgetManager::CheckAndRemove - Found valid budget proposal: %s %s\n",
                           proposal.strName, proposal.hashFeeTx.ToString());
    }
    LogForCategory("masternode", "CBudgetManager::CheckAndRemove - PASSED\n");
}

std::vector<CBudgetProposal*> CBudgetManager::GetBudget()
{
    AssertLockHeld(cs_main);
    LOCK(cs);
    std::vector<std::pair<CBudgetProposal*, int>> vScored;
    for (auto& entry : mapProposals) {
        entry.second.RevalidateVotes(false);
        vScored.emplace_back(&entry.second, entry.second.CountYesVotes() - entry.second.CountNoVotes());
    }
    std::sort(vScored.begin(), vScored.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second) return a.second > b.second;
        return a.first->hashFeeTx > b.first->hashFeeTx;
    });

    std::vector<CBudgetProposal*> vBudget;
    if (chainActive.Tip() == nullptr) return vBudget;
    const int nCycle = GetBudgetCycleLength();
    const int nHeight = chainActive.Height();
    const int nBlockStart = nHeight - nHeight % nCycle + nCycle;
    const int nBlockEnd = nBlockStart + nCycle - 1;
    const CAmount nTotalBudget = GetCycleBudgetLimit(nBlockStart);
    const int nThreshold = CountEnabledMasternodes() / 10;
    CAmount nBudgetAllocated = 0;

    for (const auto& [pproposal, nScore] : vScored) {
        LogForCategory("masternode", "CBudgetManager::GetBudget() - Processing Budget %s\n", pproposal->strName);
        const bool fPasses = pproposal->fValid && pproposal->nBlockStart <= nBlockStart &&
                             pproposal->nBlockEnd >= nBlockEnd && nScore > nThreshold &&
                             pproposal->IsEstablished();
        LogForCategory("masternode",
                       "CBudgetManager::GetBudget() -   Check 1 %s: valid=%d | %ld <= %ld | %ld >= %ld | Yeas=%d "
                       "Nays=%d Count=%d | established=%d\n",
                       fPasses ? "passed" : "failed", pproposal->fValid, pproposal->nBlockStart, nBlockStart,
                       pproposal->nBlockEnd, nBlockEnd, pproposal->CountYesVotes(), pproposal->CountNoVotes(),
                       nThreshold, pproposal->IsEstablished());
        if (!fPasses) continue;
        if (nBudgetAllocated + pproposal->nAmount <= nTotalBudget) {
            pproposal->nAllotted = pproposal->nAmount;
            nBudgetAllocated += pproposal->nAmount;
            vBudget.push_back(pproposal);
            LogForCategory("masternode", "CBudgetManager::GetBudget() -     Check 2 passed: Budget added\n");
        } else {
            pproposal->nAllotted = 0;
            LogForCategory("masternode", "CBudgetManager::GetBudget() -     Check 2 failed: no amount allotted\n");
        }
    }
    return vBudget;
}

std::vector<CFinalizedBudget*> CBudgetManager::GetFinalizedBudgets()
{
    LOCK(cs);
    std::vector<CFinalizedBudget*> vBudgets;
    for (auto& entry : mapFinalizedBudgets)
        vBudgets.push_back(&entry.second);
    std::stable_sort(vBudgets.begin(), vBudgets.end(), [](const CFinalizedBudget* a, const CFinalizedBudget* b) {
        return a->GetVoteCount() > b->GetVoteCount();
    });
    return vBudgets;
}

std::vector<CBudgetProposal*> CBudgetManager::GetAllProposals()
{
    LOCK(cs);
    std::vector<CBudgetProposal*> vProposals;
    for (auto& entry : mapProposals) {
        entry.second.RevalidateVotes(false);
        vProposals.push_back(&entry.second);
    }
    return vProposals;
}

CBudgetProposal* CBudgetManager::FindProposal(const std::string& strProposalName)
{
    AssertLockHeld(cs);
    int nYesCount = -99999;
    CBudgetProposal* pbestProposal = nullptr;
    for (auto& entry : mapProposals) {
        if (entry.second.strName == strProposalName && entry.second.CountYesVotes() > nYesCount) {
            pbestProposal = &entry.second;
            nYesCount = pbestProposal->CountYesVotes();
        }
    }
    return pbestProposal;
}

CBudgetProposal* CBudgetManager::FindProposal(const uint256& nHash)
{
    LOCK(cs);
    const auto it = mapProposals.find(nHash);
    return it == mapProposals.end() ? nullptr : &it->second;
}

CFinalizedBudget* CBudgetManager::FindFinalizedBudget(const uint256& nHash)
{
    AssertLockHeld(cs);
    const auto it = mapFinalizedBudgets.find(nHash);
    return it == mapFinalizedBudgets.end() ? nullptr : &it->second;
}

bool CBudgetManager::HasProposal(const uint256& nHash) const
{
    LOCK(cs);
    return mapProposals.count(nHash) != 0;
}

void CBudgetManager::ResetSync()
{
    LOCK(cs);
    for (const auto& entry : mapSeenProposals) {
        CBudgetProposal* pproposal = FindProposal(entry.first);
        if (pproposal == nullptr || !pproposal->fValid) continue;
        for (auto& vote : pproposal->mapVoterVotes)
            vote.second.fSyncSent = false;
    }
    for (const auto& entry : mapSeenFinalBudgets) {
        CFinalizedBudget* pbudget = FindFinalizedBudget(entry.first);
        if (pbudget == nullptr || !pbudget->fValid) continue;
        for (auto& vote : pbudget->mapVoterVotes)
            vote.second.fSyncSent = false;
    }
}

void CBudgetManager::MarkVotesSynced()
{
    LOCK(cs);
    for (const auto& entry : mapSeenProposals) {
        CBudgetProposal* pproposal = FindProposal(entry.first);
        if (pproposal == nullptr || !pproposal->fValid) continue;
        for (auto& vote : pproposal->mapVoterVotes)
            if (vote.second.fValid) vote.second.fSyncSent = true;
    }
    for (const auto& entry : mapSeenFinalBudgets) {
        CFinalizedBudget* pbudget = FindFinalizedBudget(entry.first);
        if (pbudget == nullptr || !pbudget->fValid) continue;
        for (auto& vote : pbudget->mapVoterVotes)
            if (vote.second.fValid) vote.second.fSyncSent = true;
    }
}

void CBudgetManager::Clear()
{
    LOCK(cs);
    LogFormatted("Budget object cleared\n");
    mapProposals.clear();
    mapFinalizedBudgets.clear();
    mapSeenProposals.clear();
    mapSeenProposalVotes.clear();
    mapSeenFinalBudgets.clear();
    mapSeenFinalBudgetVotes.clear();
    mapOrphanProposalVotes.clear();
    mapOrphanFinalBudgetVotes.clear();
}

void CBudgetManager::ClearSeen()
{
    LOCK(cs);
    mapSeenProposals.clear();
    mapSeenProposalVotes.clear();
    mapSeenFinalBudgets.clear();
    mapSeenFinalBudgetVotes.clear();
}

std::string CBudgetManager::ToString() const
{
    LOCK(cs);
    return "Proposals: " + std::to_string(mapProposals.size()) +
           ", Budgets: " + std::to_string(mapFinalizedBudgets.size()) +
           ", Seen Budgets: " + std::to_string(mapSeenProposals.size()) +
           ", Seen Budget Votes: " + std::to_string(mapSeenProposalVotes.size()) +
           ", Seen Final Budgets: " + std::to_string(mapSeenFinalBudgets.size()) +
           ", Seen Final Budget Votes: " + std::to_string(mapSeenFinalBudgetVotes.size());
}

CBudgetCacheFile::CBudgetCacheFile()
    : pathCacheFile(GetDataDirectory(true) / "budget.dat"), strMagicMessage("MasternodeBudget")
{
}

bool CBudgetCacheFile::Write(const CBudgetManager& objToSave)
{
    const int64_t nStart = GetTimeMilliseconds();
    LOCK(objToSave.cs);
    if (!WriteCacheFile(pathCacheFile, strMagicMessage, [&](CDataStream& ss) { ss << objToSave; })) return false;
    LogForCategory("masternode", "Written info to budget.dat  %dms\n", GetTimeMilliseconds() - nStart);
    return true;
}

CacheReadResult CBudgetCacheFile::Read(CBudgetManager& objToLoad, bool fDryRun)
{
    const int64_t nStart = GetTimeMilliseconds();
    LOCK(objToLoad.cs);
    const CacheReadResult nResult = ReadCacheFile(
        pathCacheFile, strMagicMessage, "%s : Invalid masternode cache magic message",
        [&](CDataStream& ss) { ss >> objToLoad; }, [&]() { objToLoad.Clear(); });
    if (nResult != ReadOk) return nResult;

    LogForCategory("masternode", "Loaded info from budget.dat  %dms\n", GetTimeMilliseconds() - nStart);
    LogForCategory("masternode", "  %s\n", objToLoad.ToString());
    if (!fDryRun) {
        LogForCategory("masternode", "Budget manager - cleaning....\n");
        objToLoad.CheckAndRemove();
        LogForCategory("masternode", "Budget manager - result:\n");
        LogForCategory("masternode", "  %s\n", objToLoad.ToString());
    }
    return ReadOk;
}

CacheReadResult ReadBudgetCache()
{
    CacheReadResult nResult;
    {
        LOCK(cs_main);
        nResult = CBudgetCacheFile().Read(budgetManager);
    }
    LogCacheReadResult(nResult, "budget.dat", "Missing budget cache - budget.dat");
    budgetManager.ResetSync();
    budgetManager.ClearSeen();
    return nResult;
}

void SaveBudgetCache()
{
    const int64_t nStart = GetTimeMilliseconds();
    CBudgetCacheFile file;
    CBudgetManager objCheck;
    LogForCategory("masternode", "Verifying budget.dat format...\n");
    const CacheReadResult nResult = file.Read(objCheck, true);
    LogCacheReadResult(nResult, "budget.dat", "Missing budgets file - budget.dat", "masternode");
    if (!CacheFileMayBeRewritten(nResult)) return;
    LogForCategory("masternode", "Writting info to budget.dat...\n");
    file.Write(budgetManager);
    LogForCategory("masternode", "Budget dump finished  %dms\n", GetTimeMilliseconds() - nStart);
}
