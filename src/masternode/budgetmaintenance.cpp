// The budget maintenance after each new tip: this node's own finalized
// budget in vote mode "suggest", and every 14th block the incremental vote
// sync, the revalidation pass, the expiry of object requests and the
// objects whose fee transactions have matured.
//
// Lock order cs_budget, cs_main, cs: chain look-ups and wallet calls are
// made before the store's lock is taken, never under it.
#include "masternode/masternode-budget.h"

#include "chain/main.h"
#include "chain/txaccept.h"
#include "chain/walletinterface.h"
#include "consensus/chainparams.h"
#include "masternode/masternode-sync.h"
#include "masternode/masternodeman.h"
#include "net/activeprotocol.h"
#include "net/net.h"
#include "util/logging.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <cstdlib>

namespace {

// Blocks between two maintenance passes.
const int BUDGET_MAINTENANCE_BLOCKS = 14;
// A request for a missing object is forgotten after a day.
const int64_t BUDGET_REQUEST_EXPIRY = 86400;
// The last blocks before a superblock in which the finalized budget is made.
int FinalizationWindow()
{
    return Params().NetworkID() == CBaseChainParams::MAIN ? 2880 : 8;
}

// Confirmations of a fee transaction: its instant-lock credit plus its depth
// in the active chain; -1 when it is nowhere to be found. cs_main held.
int FeeConfirmations(const uint256& txid)
{
    AssertLockHeld(cs_main);
    CTransaction tx;
    uint256 hashBlock;
    if (!GetTransaction(txid, tx, hashBlock, true)) return -1;
    int nConf = GetVelorTXConfirmations(txid);
    if (hashBlock != uint256()) {
        const auto it = mapBlockIndex.find(hashBlock);
        const CBlockIndex* pindex = it == mapBlockIndex.end() ? nullptr : it->second;
        if (pindex != nullptr && chainActive.Contains(pindex)) nConf += chainActive.Height() - pindex->nHeight + 1;
    }
    return nConf;
}

// The peers the incremental sync goes to, each with a reference held.
std::vector<CNode*> TakeSyncPeers()
{
    std::vector<CNode*> vPeers;
    LOCK(cs_vNodes);
    for (CNode* pnode : vNodes)
        if (pnode->nVersion >= GetActiveProtocolVersion()) vPeers.push_back(pnode->AddRef());
    return vPeers;
}

} // namespace

void CBudgetManager::NewBlock()
{
    // Blocks connected at once do not queue their maintenance.
    TRY_LOCK(cs_maintenance, lockMaintenance);
    if (!lockMaintenance) return;
    if (masternodeSync.RequestedMasternodeAssets <= SYNC_STAGE_BUDGET) return;
    if (strBudgetMode == "suggest") SubmitFinalBudget();

    int nHeight;
    {
        LOCK(cs_main);
        if (chainActive.Tip() == nullptr) return;
        nHeight = chainActive.Height();
    }
    if (nHeight % BUDGET_MAINTENANCE_BLOCKS != 0) return;

    if (masternodeSync.IsSynced()) {
        LogForCategory("masternode", "CBudgetManager::NewBlock - incremental sync started\n");
        if (nHeight % 1440 == std::rand() % 1440) ClearSeen();
        // Announced outside cs_vNodes: the store's lock is never taken under it.
        for (CNode* pnode : TakeSyncPeers()) {
            Sync(pnode, uint256(), true);
            pnode->Release();
        }
        MarkVotesSynced();
    }

    // The check pass may vote, and admitted objects are relayed: announced
    // once the locks below are released, as the peer list's lock, held by
    // the sync driver while it queues to a peer whose send step asks this
    // store what it has seen, comes before them.
    CRelayAfterLocks relay;
    LOCK(cs_budget);
    LOCK(cs_main);
    LOCK(cs);
    CheckAndRemove();
    ForgetOldRequests();

    LogForCategory("masternode", "CBudgetManager::NewBlock - mapProposals cleanup - size: %d\n", mapProposals.size());
    for (auto& entry : mapProposals)
        entry.second.RevalidateVotes(false);
    LogForCategory("masternode", "CBudgetManager::NewBlock - mapFinalizedBudgets cleanup - size: %d\n",
                   mapFinalizedBudgets.size());
    for (auto& entry : mapFinalizedBudgets)
        entry.second.RevalidateVotes(false);

    AdmitMatureObjects();
    LogForCategory("masternode", "CBudgetManager::NewBlock - PASSED\n");
}

void CBudgetManager::ForgetOldRequests()
{
    AssertLockHeld(cs);
    LogForCategory("masternode", "CBudgetManager::NewBlock - askedForSourceProposalOrBudget cleanup - size: %d\n",
                   askedForSourceProposalOrBudget.size());
    const int64_t nNow = GetTime();
    for (auto it = askedForSourceProposalOrBudget.begin(); it != askedForSourceProposalOrBudget.end();)
        it = nNow - it->second >= BUDGET_REQUEST_EXPIRY ? askedForSourceProposalOrBudget.erase(it) : std::next(it);
}

// An entry stays while its fee transaction is sound but young; it leaves
// once the fee passes (admitted when the object is valid), or once the fee
// is missing or no fee for the object.
template <typename Broadcast, typename Admit>
void CBudgetManager::AdmitMature(std::vector<Broadcast>& vImmature, const char* pszCommand, const char* pszInvalid,
                                 Admit admit)
{
    AssertLockHeld(cs_main);
    AssertLockHeld(cs);
    for (auto it = vImmature.begin(); it != vImmature.end();) {
        std::string strError;
        int nConf = 0;
        if (!CBudgetProposalBroadcast::IsBudgetCollateralValid(it->hashFeeTx, it->GetHash(), strError, it->nTime,
                                                               nConf)) {
            if (nConf >= 1) {
                ++it;
                continue;
            }
            LogForCategory("masternode", "%s (immature) - fee transaction not valid - %s - %s\n", pszCommand,
                           it->hashFeeTx.ToString(), strError);
        } else if (!it->IsValid(strError)) {
            LogForCategory("masternode", "%s (immature) - invalid %s - %s\n", pszCommand, pszInvalid, strError);
        } else {
            admit(*it);
        }
        it = vImmature.erase(it);
    }
}

void CBudgetManager::AdmitMatureObjects()
{
    LogForCategory("masternode", "CBudgetManager::NewBlock - vecImmatureBudgetProposals cleanup - size: %d\n",
                   vecImmatureBudgetProposals.size());
    AdmitMature(vecImmatureBudgetProposals, "mprop", "budget proposal", [this](CBudgetProposalBroadcast& entry) {
        CBudgetProposal budgetProposal(entry);
        if (AddProposal(budgetProposal)) entry.Relay();
        LogForCategory("masternode", "mprop (immature) - new budget - %s\n", entry.GetHash().ToString());
    });
    LogForCategory("masternode", "CBudgetManager::NewBlock - vecImmatureFinalizedBudgets cleanup - size: %d\n",
                   vecImmatureFinalizedBudgets.size());
    AdmitMature(vecImmatureFinalizedBudgets, "fbs", "finalized budget", [this](CFinalizedBudgetBroadcast& entry) {
        LogForCategory("masternode", "fbs (immature) - new finalized budget - %s\n", entry.GetHash().ToString());
        CFinalizedBudget finalizedBudget(entry);
        if (AddFinalizedBudget(finalizedBudget)) entry.Relay();
    });
}

void CBudgetManager::SubmitFinalBudget()
{
    int nCurrentHeight;
    {
        TRY_LOCK(cs_main, lockMain);
        if (!lockMain || chainActive.Tip() == nullptr) return;
        nCurrentHeight = chainActive.Height();
    }
    const int nCycle = GetBudgetCycleLength();
    const int nBlockStart = nCurrentHeight - nCurrentHeight % nCycle + nCycle;
    if (nSubmittedHeight >= nBlockStart) {
        LogForCategory("masternode",
                       "CBudgetManager::SubmitFinalBudget - nSubmittedHeight(=%ld) < nBlockStart(=%ld) condition not "
                       "fulfilled.\n",
                       nSubmittedHeight, nBlockStart);
        return;
    }
    const int nWindow = FinalizationWindow();
    if (nBlockStart - nCurrentHeight > nWindow) {
        LogForCategory("masternode",
                       "CBudgetManager::SubmitFinalBudget - Too early for finalization. Current block is %ld, next "
                       "Superblock is %ld.\n",
                       nCurrentHeight, nBlockStart);
        LogForCategory("masternode",
                       "CBudgetManager::SubmitFinalBudget - First possible block for finalization: %ld. Last possible "
                       "block for finalization: %ld. You have to wait for %ld block(s) until Budget finalization will "
                       "be possible\n",
                       nBlockStart - nWindow, nBlockStart, nBlockStart - nWindow - nCurrentHeight);
        return;
    }

    std::vector<CBudgetPayoutLine> vecTxBudgetPayments;
    {
        LOCK2(cs_main, cs);
        for (const CBudgetProposal* pproposal : GetBudget())
            vecTxBudgetPayments.emplace_back(pproposal->GetHash(), pproposal->GetPayee(), pproposal->nAllotted);
    }
    if (vecTxBudgetPayments.empty()) {
        LogForCategory("masternode", "CBudgetManager::SubmitFinalBudget - Found No Proposals For Period\n");
        return;
    }

    const CFinalizedBudgetBroadcast tempBudget("main", nBlockStart, vecTxBudgetPayments, uint256());
    const uint256 hashBudget = tempBudget.GetHash();
    uint256 txidFee;
    {
        LOCK(cs);
        if (mapSeenFinalBudgets.count(hashBudget)) {
            LogForCategory("masternode", "CBudgetManager::SubmitFinalBudget - Budget already exists - %s\n",
                           hashBudget.ToString());
            nSubmittedHeight = nCurrentHeight;
            return;
        }
        const auto it = mapFeeTxidByFinalBudget.find(hashBudget);
        if (it != mapFeeTxidByFinalBudget.end()) txidFee = it->second;
    }
    if (txidFee == uint256() && !PayFinalBudgetFee(hashBudget, txidFee)) return;

    LOCK(cs_main);
    const int nConf = FeeConfirmations(txidFee);
    if (nConf < 0) {
        LogForCategory("masternode", "CBudgetManager::SubmitFinalBudget - Can't find collateral tx %s",
                       txidFee.ToString());
        return;
    }
    if (nConf <= Params().BudgetFeeConfirmations()) {
        LogForCategory("masternode",
                       "CBudgetManager::SubmitFinalBudget - Collateral requires at least %d confirmations - %s - %d "
                       "confirmations\n",
                       Params().BudgetFeeConfirmations() + 1, txidFee.ToString(), nConf);
        return;
    }

    CFinalizedBudgetBroadcast finalizedBudgetBroadcast("main", nBlockStart, vecTxBudgetPayments, txidFee);
    std::string strError;
    if (!finalizedBudgetBroadcast.IsValid(strError)) {
        LogForCategory("masternode", "CBudgetManager::SubmitFinalBudget - Invalid finalized budget - %s \n",
                       strError);
        return;
    }
    {
        LOCK(cs);
        mapSeenFinalBudgets.emplace(finalizedBudgetBroadcast.GetHash(), finalizedBudgetBroadcast);
        CFinalizedBudget finalizedBudget(finalizedBudgetBroadcast);
        AddFinalizedBudget(finalizedBudget);
        nSubmittedHeight = nCurrentHeight;
    }
    finalizedBudgetBroadcast.Relay();
    LogForCategory("masternode", "CBudgetManager::SubmitFinalBudget - Done! %s\n",
                   finalizedBudgetBroadcast.GetHash().ToString());
}

bool CBudgetManager::PayFinalBudgetFee(const uint256& hashBudget, uint256& txidFee)
{
    CWalletInterface* pwallet = NodeWallet();
    const BudgetFeeResult nResult =
        pwallet == nullptr ? BudgetFeeResult::NOT_CREATED : pwallet->PayBudgetFee(hashBudget, "NO-ix", txidFee);
    if (nResult == BudgetFeeResult::NOT_CREATED) {
        LogForCategory("masternode", "CBudgetManager::SubmitFinalBudget - Can't make collateral transaction\n");
        return false;
    }
    // A refused commit is not recorded, so the next block pays again.
    if (nResult == BudgetFeeResult::NOT_COMMITTED) {
        LogForCategory("masternode",
                       "CBudgetManager::SubmitFinalBudget - Collateral transaction %s was not committed\n",
                       txidFee.ToString());
        return false;
    }
    LOCK(cs);
    mapFeeTxidByFinalBudget[hashBudget] = txidFee;
    return true;
}
