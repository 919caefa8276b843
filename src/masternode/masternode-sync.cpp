// The node's one synchronisation object and the chain-recency question.
#include "masternode/masternode-sync.h"

#include "chain/main.h"
#include "consensus/chain.h"
#include "masternode/masternode-budget.h"
#include "masternode/masternode-payments.h"
#include "masternode/masternodeman.h"
#include "net/protocol.h"
#include "util/logging.h"
#include "util/streams.h"
#include "util/uiinterface.h"
#include "util/utiltime.h"

CMasternodeSync masternodeSync;

// The latch of IsBlockchainSynced and the time of its previous call; -1
// until the first call.
static std::atomic<bool> fChainSyncLatched{false};
static std::atomic<int64_t> nTimeLastChainCheck{-1};

CMasternodeSync::CMasternodeSync()
{
    Reset();
}

void CMasternodeSync::Reset()
{
    LOCK(cs_sync);
    lastMasternodeList = 0;
    lastMasternodeWinner = 0;
    lastBudgetItem = 0;
    lastFailure = 0;
    nCountFailures = 0;
    sumMasternodeList = 0;
    sumMasternodeWinner = 0;
    sumBudgetItemProp = 0;
    sumBudgetItemFin = 0;
    countMasternodeList = 0;
    countMasternodeWinner = 0;
    countBudgetItemProp = 0;
    countBudgetItemFin = 0;
    RequestedMasternodeAssets = SYNC_STAGE_INITIAL;
    RequestedMasternodeAttempt = 0;
    nTimeStageStarted = GetTime();
    mapSyncSeenBroadcasts.clear();
    mapSyncSeenPaymentVotes.clear();
    mapSyncSeenBudgetItems.clear();
}

void CMasternodeSync::ProcessMessage(CNode*, const std::string& strCommand, CDataStream& vRecv)
{
    if (strCommand != "ssc") return;

    int32_t nItemID = 0;
    int32_t nCount = 0;
    vRecv >> nItemID >> nCount;

    const int nStage = RequestedMasternodeAssets;
    if (nStage > 998) return;
    {
        LOCK(cs_sync);
        switch (nItemID) {
        case SYNC_ITEM_LIST:
            if (nStage != SYNC_STAGE_LIST) return;
            countMasternodeList++;
            sumMasternodeList += nCount;
            break;
        case SYNC_ITEM_WINNERS:
            if (nStage != SYNC_STAGE_WINNERS) return;
            countMasternodeWinner++;
            sumMasternodeWinner += nCount;
            break;
        case SYNC_ITEM_BUDGET_PROPOSALS:
            if (nStage != SYNC_STAGE_BUDGET) return;
            countBudgetItemProp++;
            sumBudgetItemProp += nCount;
            break;
        case SYNC_ITEM_BUDGET_FINALIZED:
            if (nStage != SYNC_STAGE_BUDGET) return;
            countBudgetItemFin++;
            sumBudgetItemFin += nCount;
            break;
        default:
            break;
        }
    }
    LogForCategory("masternode", "CMasternodeSync:ProcessMessage - ssc - got inventory count %d %d\n", nItemID, nCount);
}

// The sighting rule shared by the three notes; cs_sync held.
static void NoteSighting(bool fOwnerHolds, const uint256& hash, std::map<uint256, int>& mapSeen, int64_t& nLastTime)
{
    if (fOwnerHolds) {
        int& nSeen = mapSeen[hash];
        if (nSeen < 2) {
            nLastTime = GetTime();
            nSeen++;
        }
    } else {
        nLastTime = GetTime();
        mapSeen.emplace(hash, 1);
    }
}

void CMasternodeSync::NoteMasternodeListItem(const uint256& hash)
{
    const bool fHeld = masternodeManager.HaveSeenItem(INV_MN_ANNOUNCE, hash);
    LOCK(cs_sync);
    NoteSighting(fHeld, hash, mapSyncSeenBroadcasts, lastMasternodeList);
}

void CMasternodeSync::ForgetMasternodeListItem(const uint256& hash)
{
    LOCK(cs_sync);
    mapSyncSeenBroadcasts.erase(hash);
}

std::string CMasternodeSync::GetStageText() const
{
    switch (RequestedMasternodeAssets.load()) {
    case SYNC_STAGE_INITIAL:
        return TranslateString("Synchronization pending...");
    case SYNC_STAGE_SPORKS:
        return TranslateString("Synchronizing sporks...");
    case SYNC_STAGE_LIST:
        return TranslateString("Synchronizing masternodes...");
    case SYNC_STAGE_WINNERS:
        return TranslateString("Synchronizing masternode winners...");
    case SYNC_STAGE_BUDGET:
        return TranslateString("Synchronizing budgets...");
    case SYNC_STAGE_FAILED:
        return TranslateString("Synchronization failed");
    case SYNC_STAGE_FINISHED:
        return TranslateString("Synchronization finished");
    default:
        return "";
    }
}

void CMasternodeSync::NotePaymentVote(const uint256& hash)
{
    const bool fHeld = masternodePayments.HaveSeenItem(INV_MN_WINNER, hash);
    LOCK(cs_sync);
    NoteSighting(fHeld, hash, mapSyncSeenPaymentVotes, lastMasternodeWinner);
}

void CMasternodeSync::NoteBudgetItem(const uint256& hash)
{
    bool fHeld = false;
    for (int nType : {INV_MN_BUDGET_PROPOSAL, INV_MN_BUDGET_VOTE, INV_MN_BUDGET_FINALIZED, INV_MN_BUDGET_FINALIZED_VOTE})
        fHeld = fHeld || budgetManager.HaveSeenItem(nType, hash);
    LOCK(cs_sync);
    NoteSighting(fHeld, hash, mapSyncSeenBudgetItems, lastBudgetItem);
}

bool CMasternodeSync::IsBlockchainSynced()
{
    const int64_t nNow = GetTime();
    int64_t nLast = nTimeLastChainCheck.exchange(nNow);
    if (nLast < 0) nLast = nNow;
    if (nNow - nLast > 60 * 60) {
        Reset();
        fChainSyncLatched = false;
    }

    if (fChainSyncLatched) return true;
    if (fImportingBlocks || fReindexing) return false;

    TRY_LOCK(cs_main, lockMain);
    if (!lockMain) return false;
    const CBlockIndex* pindex = chainActive.Tip();
    if (!pindex) return false;
    // Summed in the header time's 32 bits.
    if (static_cast<int64_t>(static_cast<uint32_t>(pindex->nTime + 60 * 60)) < nNow) return false;

    fChainSyncLatched = true;
    return true;
}
