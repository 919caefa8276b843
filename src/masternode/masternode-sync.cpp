// The node's one synchronisation object and the chain-recency question.
#include "masternode/masternode-sync.h"

#include "chain/main.h"
#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "consensus/sporkvalues.h"
#include "masternode/activemasternode.h"
#include "masternode/masternode-budget.h"
#include "masternode/masternode-payments.h"
#include "masternode/masternodeman.h"
#include "net/activeprotocol.h"
#include "net/net.h"
#include "net/protocol.h"
#include "util/logging.h"
#include "util/streams.h"
#include "util/uiinterface.h"
#include "util/utiltime.h"

#include <algorithm>
#include <limits>

// Moves the node through the stages of learning masternode data, from sporks over the masternode
// list and payment votes to the budgets. Process runs the tick; ProcessTick deals with finished
// and failed syncs, then offers the peers one after another to RequestFromPeer, which sends a
// request or ends the stage. The Note methods stamp the time of the latest new item, and
// RequestFromPeer reads it to tell a quiet stage from an empty one. Times, counters and maps are
// shared under cs_sync, while the stage itself is atomic and read without it.
CMasternodeSync masternodeSync;

// The latch of IsBlockchainSynced and the time of its previous call; -1
// until the first call.
static std::atomic<bool> fChainSyncLatched{false};
static std::atomic<int64_t> nTimeLastChainCheck{-1};

CMasternodeSync::CMasternodeSync()
{
    Reset();
}

// Leaves the chain latch and the tags on the peers alone: IsBlockchainSynced clears the first
// itself, and GetNextAsset has the second taken off when it leaves the initial stage.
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

// Adds a number a peer sent to a 32-bit sum, held at the bound instead of
// overflowing: peers choose the counts, and the sums are only shown.
static void AddPeerCount(int& nSum, int32_t nAdd)
{
    // The builtin stores the wrapped sum and reports the overflow, so the wrapped value is
    // replaced at once. An overflow needs both numbers to have one sign, so the sign of nAdd names
    // the bound: 2147483600 plus 100 is held at 2147483647.
    if (__builtin_add_overflow(nSum, nAdd, &nSum))
        nSum = nAdd > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
}

void CMasternodeSync::ProcessMessage(CNode*, const std::string& strCommand, CDataStream& vRecv)
{
    if (strCommand != "ssc") return;

    int32_t nItemID = 0;
    int32_t nCount = 0;
    vRecv >> nItemID >> nCount;

    // Read once, so that a tick moving the stage meanwhile cannot change the answer between the
    // tests below.
    const int nStage = RequestedMasternodeAssets;
    if (nStage > 998) return;
    {
        LOCK(cs_sync);
        switch (nItemID) {
        case SYNC_ITEM_LIST:
            if (nStage != SYNC_STAGE_LIST) return;
            AddPeerCount(countMasternodeList, 1);
            AddPeerCount(sumMasternodeList, nCount);
            break;
        case SYNC_ITEM_WINNERS:
            if (nStage != SYNC_STAGE_WINNERS) return;
            AddPeerCount(countMasternodeWinner, 1);
            AddPeerCount(sumMasternodeWinner, nCount);
            break;
        case SYNC_ITEM_BUDGET_PROPOSALS:
            if (nStage != SYNC_STAGE_BUDGET) return;
            AddPeerCount(countBudgetItemProp, 1);
            AddPeerCount(sumBudgetItemProp, nCount);
            break;
        case SYNC_ITEM_BUDGET_FINALIZED:
            if (nStage != SYNC_STAGE_BUDGET) return;
            AddPeerCount(countBudgetItemFin, 1);
            AddPeerCount(sumBudgetItemFin, nCount);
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
    // An item noted while unheld enters the map at 1, so once its owner holds it, one more
    // sighting moves the time and later ones do not. Without this limit, peers repeating known
    // items could keep a stage from ever falling quiet.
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
    // Asked before cs_sync is taken, since the owner's lock comes first in the lock order.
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
    // Swapping in one step gives each caller the time of the call just before it, so two threads
    // cannot both see the same long gap and reset twice.
    int64_t nLast = nTimeLastChainCheck.exchange(nNow);
    if (nLast < 0) nLast = nNow;
    // The gap is between calls, not blocks: after a call at 1000, one at 4600 keeps the latch and
    // one at 4601 drops it.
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

    // A tip dated 10000 gets here up to nNow 13600 and is too old at 13601. The returns of false
    // above latch nothing, so the next call asks anew.
    fChainSyncLatched = true;
    return true;
}

//
// The tick.
//

void CMasternodeSync::GetNextAsset()
{
    switch (RequestedMasternodeAssets.load()) {
    case SYNC_STAGE_INITIAL:
    case SYNC_STAGE_FAILED:
        // TagPeer marks each peer asked in a stage; with the marks of an earlier round still on,
        // those peers would be passed over in the new one.
        ForgetAnsweredRequests();
        RequestedMasternodeAssets = SYNC_STAGE_SPORKS;
        break;
    case SYNC_STAGE_SPORKS:
        RequestedMasternodeAssets = SYNC_STAGE_LIST;
        break;
    case SYNC_STAGE_LIST:
        RequestedMasternodeAssets = SYNC_STAGE_WINNERS;
        break;
    case SYNC_STAGE_WINNERS:
        RequestedMasternodeAssets = SYNC_STAGE_BUDGET;
        break;
    case SYNC_STAGE_BUDGET:
        LogFormatted("CMasternodeSync::GetNextAsset - Sync has finished\n");
        RequestedMasternodeAssets = SYNC_STAGE_FINISHED;
        break;
    default:
        break;
    }
    // Taken after the switch because ForgetAnsweredRequests takes cs_vNodes, which may not be
    // locked under cs_sync.
    LOCK(cs_sync);
    RequestedMasternodeAttempt = 0;
    nTimeStageStarted = GetTime();
}

void CMasternodeSync::ForgetAnsweredRequests()
{
    TRY_LOCK(cs_vNodes, lockNodes);
    if (!lockNodes) return;
    for (CNode* pnode : vNodes) {
        // These are the tags RequestFromPeer gives out; a stage with a new tag needs it added
        // here.
        for (const char* pszTag : {"getspork", "mnsync", "mnwsync", "busync"}) {
            auto& vTags = pnode->vAnsweredRequests;
            const auto it = std::find(vTags.begin(), vTags.end(), pszTag);
            if (it != vTags.end()) vTags.erase(it);
        }
    }
}

void CMasternodeSync::Process()
{
    // The calls numbered 0, 5 and 10 run the body, so at one call a second the stages advance in
    // steps of about five seconds.
    const int nTick = nSyncTick++;
    if (nTick % 5 != 0) return;
    // The local masternode's step takes the wallet's lock, under which the
    // wallet relays (cs_vNodes): it never runs under cs_vNodes.
    if (ProcessTick(nTick + 1)) activeMasternode.ManageStatus();
}

namespace {

// Whether the peer carries the tag; adds it when it does not. cs_vNodes held.
bool TagPeer(CNode* pnode, const char* pszTag)
{
    const auto& vTags = pnode->vAnsweredRequests;
    if (std::find(vTags.begin(), vTags.end(), pszTag) != vTags.end()) return true;
    pnode->HasAnsweredRequest(pszTag);
    return false;
}

bool HasChainTipNow()
{
    TRY_LOCK(cs_main, lockMain);
    // A busy chain reads as no tip. The try-lock matters because the caller holds cs_vNodes and
    // must not wait for cs_main there.
    return lockMain && chainActive.Tip() != nullptr;
}

} // namespace

bool CMasternodeSync::ProcessTick(int nTick)
{
    const int64_t nNow = GetTime();
    if (RequestedMasternodeAssets == SYNC_STAGE_FINISHED) {
        if (masternodeManager.CountActive() != 0) return false;
        Reset();
    }
    if (RequestedMasternodeAssets == SYNC_STAGE_FAILED) {
        int64_t nLastFailure;
        {
            LOCK(cs_sync);
            nLastFailure = lastFailure;
        }
        // With a pause of 60, a failure at 1000 still holds the tick back at 1060 and lets it go
        // on at 1061.
        if (nLastFailure + MASTERNODE_SYNC_FAILURE_PAUSE >= nNow) return false;
        Reset();
    }
    LogForCategory("masternode", "CMasternodeSync::Process() - tick %d RequestedMasternodeAssets %d\n", nTick,
                   RequestedMasternodeAssets.load());
    if (RequestedMasternodeAssets == SYNC_STAGE_INITIAL) GetNextAsset();

    const bool fRegTest = Params().NetworkID() == CBaseChainParams::REGTEST;
    // Sporks are asked for before the chain is recent; the later stages wait. The stage is
    // compared after the call because IsBlockchainSynced may itself reset it to the initial one.
    if (!fRegTest && !IsBlockchainSynced() && RequestedMasternodeAssets > SYNC_STAGE_SPORKS) return false;

    TRY_LOCK(cs_vNodes, lockNodes);
    if (!lockNodes) return false;
    bool fManageStatus = false;
    for (CNode* pnode : vNodes) {
        if (fRegTest) {
            // Regtest goes by the attempt number alone, without tags or timing, and asks just the
            // first peer: attempts 0 to 2 send getsporks, 3 makes the list request, 4 and 5 ask
            // for votes and budgets, and 6 finishes.
            int nAttempt;
            {
                LOCK(cs_sync);
                nAttempt = RequestedMasternodeAttempt;
            }
            if (nAttempt <= 2) {
                pnode->QueueMessage("getsporks");
            } else if (nAttempt == 3) {
                masternodeManager.RecordListRequest(pnode);
            } else if (nAttempt <= 5) {
                pnode->QueueMessage("mnget", static_cast<int32_t>(masternodeManager.CountActive()));
                pnode->QueueMessage("mnvs", uint256());
            } else {
                RequestedMasternodeAssets = SYNC_STAGE_FINISHED;
            }
            LOCK(cs_sync);
            RequestedMasternodeAttempt++;
            return false;
        }
        if (RequestFromPeer(pnode, RequestedMasternodeAssets, fManageStatus)) break;
    }
    return fManageStatus;
}

void CMasternodeSync::StageGotNothing()
{
    if (!IsSporkOn(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT)) return GetNextAsset();
    LogFormatted("CMasternodeSync::Process - ERROR - Sync has failed, will retry later\n");
    RequestedMasternodeAssets = SYNC_STAGE_FAILED;
    LOCK(cs_sync);
    RequestedMasternodeAttempt = 0;
    lastFailure = GetTime();
    nCountFailures++;
}

bool CMasternodeSync::RequestFromPeer(CNode* pnode, int nStage, bool& fManageStatus)
{
    const int64_t nNow = GetTime();
    int nAttempt;
    int64_t nLastItem = 0;
    int64_t nStageStarted;
    {
        LOCK(cs_sync);
        nAttempt = RequestedMasternodeAttempt;
        nStageStarted = nTimeStageStarted;
        if (nStage == SYNC_STAGE_LIST) nLastItem = lastMasternodeList;
        if (nStage == SYNC_STAGE_WINNERS) nLastItem = lastMasternodeWinner;
        if (nStage == SYNC_STAGE_BUDGET) nLastItem = lastBudgetItem;
    }
    const auto countRequest = [this] {
        LOCK(cs_sync);
        RequestedMasternodeAttempt++;
    };
    // An item last noted at 1000 makes the stage quiet from 1011 on, given two counted requests.
    const bool fQuiet = nLastItem > 0 && nLastItem < nNow - MASTERNODE_SYNC_QUIET_SECONDS && nAttempt >= 2;
    // An empty stage is given up at six counted requests or once 26 seconds have passed, whichever
    // comes first.
    const bool fNothing = nLastItem == 0 && (nAttempt >= MASTERNODE_SYNC_MAX_REQUESTS ||
                                             nNow - nStageStarted > MASTERNODE_SYNC_STAGE_SECONDS);

    switch (nStage) {
    case SYNC_STAGE_SPORKS:
        if (TagPeer(pnode, "getspork")) return false;
        pnode->QueueMessage("getsporks");
        // The third request ends the stage, whether or not the peers answered. As a tagged peer is
        // skipped, that takes three different peers.
        if (nAttempt >= 2) GetNextAsset();
        countRequest();
        return true;

    case SYNC_STAGE_LIST:
    case SYNC_STAGE_WINNERS: {
        if (pnode->nVersion < masternodePayments.GetMinMasternodeProtocol()) return false;
        const bool fList = nStage == SYNC_STAGE_LIST;
        if (fList)
            LogForCategory("masternode",
                           "CMasternodeSync::Process() - lastMasternodeList %lld (GetTime() - MASTERNODE_SYNC_TIMEOUT) "
                           "%lld\n",
                           nLastItem, nNow - MASTERNODE_SYNC_TIMEOUT);
        // Tested before the tag, so a stage whose items have stopped can end on a peer that was
        // already asked.
        if (fQuiet) {
            GetNextAsset();
            return true;
        }
        if (TagPeer(pnode, fList ? "mnsync" : "mnwsync")) return false;
        // Tested after the tag, so an empty stage ends at a peer not yet tagged for it.
        if (fNothing) {
            StageGotNothing();
            return true;
        }
        // Items are still arriving here, or fNothing would have been true: no more requests, just
        // waiting for the quiet.
        if (nAttempt >= MASTERNODE_SYNC_MAX_REQUESTS) return true;
        if (fList) {
            masternodeManager.RecordListRequest(pnode);
        } else {
            if (!HasChainTipNow()) return true;
            pnode->QueueMessage("mnget", static_cast<int32_t>(masternodeManager.CountActive()));
        }
        countRequest();
        return true;
    }

    case SYNC_STAGE_BUDGET:
        if (pnode->nVersion < GetActiveProtocolVersion()) return false;
        // Unlike with the list and the votes, having received no budget items is no failure, so
        // both ends lead to the finished stage.
        if (fQuiet || fNothing) {
            GetNextAsset();
            fManageStatus = true;
            return true;
        }
        if (TagPeer(pnode, "busync")) return false;
        if (nAttempt >= MASTERNODE_SYNC_MAX_REQUESTS) return true;
        pnode->QueueMessage("mnvs", uint256());
        countRequest();
        return true;

    default:
        return true;
    }
}
