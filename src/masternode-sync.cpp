// The node's one synchronisation object and the chain-recency question.
#include "masternode-sync.h"

#include "chain.h"
#include "main.h"
#include "utiltime.h"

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
