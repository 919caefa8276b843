// Where the learning of masternode data from peers stands, and the tick
// that moves it through its stages (sporks, the masternode list, payment
// votes, budgets) by asking one peer per tick.
//
// Lock order: cs_vNodes, then the owners' locks (the masternode manager's),
// then cs_sync; nothing is locked or called under cs_sync.
#ifndef KLQ_MASTERNODE_SYNC_H
#define KLQ_MASTERNODE_SYNC_H

#include "util/sync.h"

#include "util/uint256.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

class CDataStream;
class CNode;

static const int SYNC_STAGE_INITIAL = 0;
static const int SYNC_STAGE_SPORKS = 1;
static const int SYNC_STAGE_LIST = 2;
static const int SYNC_STAGE_WINNERS = 3;
static const int SYNC_STAGE_BUDGET = 4;
static const int SYNC_STAGE_FAILED = 998;
static const int SYNC_STAGE_FINISHED = 999;

// The tick's times: a stage ends when its items have been quiet this long
// after two requests, or with none at all after its time-out or the request
// limit; a failed sync is retried after the pause.
static const int MASTERNODE_SYNC_TIMEOUT = 5;
static const int MASTERNODE_SYNC_QUIET_SECONDS = 10;
static const int MASTERNODE_SYNC_STAGE_SECONDS = 25;
static const int MASTERNODE_SYNC_MAX_REQUESTS = 6;
static const int MASTERNODE_SYNC_FAILURE_PAUSE = 60;

// Item ids of "ssc": what a peer's count stands for.
static const int SYNC_ITEM_LIST = 2;
static const int SYNC_ITEM_WINNERS = 3;
static const int SYNC_ITEM_BUDGET_PROPOSALS = 10;
static const int SYNC_ITEM_BUDGET_FINALIZED = 11;

class CMasternodeSync
{
public:
    // Guards the times and counters below; RPC threads reset and read them.
    mutable CLockableSection cs_sync;

    int64_t lastMasternodeList = 0;
    int64_t lastMasternodeWinner = 0;
    int64_t lastBudgetItem = 0;
    int64_t lastFailure = 0;
    int nCountFailures = 0;
    int sumMasternodeList = 0;
    int sumMasternodeWinner = 0;
    int sumBudgetItemProp = 0;
    int sumBudgetItemFin = 0;
    int countMasternodeList = 0;
    int countMasternodeWinner = 0;
    int countBudgetItemProp = 0;
    int countBudgetItemFin = 0;
    std::atomic<int> RequestedMasternodeAssets{SYNC_STAGE_INITIAL};
    int RequestedMasternodeAttempt = 0;
    int64_t nTimeStageStarted = 0;

    // Hash -> how often an item its owner already held was noted.
    std::map<uint256, int> mapSyncSeenBroadcasts;
    std::map<uint256, int> mapSyncSeenPaymentVotes;
    std::map<uint256, int> mapSyncSeenBudgetItems;

    CMasternodeSync();

    // Every stage is done.
    bool IsSynced() const { return RequestedMasternodeAssets == SYNC_STAGE_FINISHED; }

    // Whether the chain tip is at most an hour old; once true it stays true
    // until two calls lie more than an hour apart, which also resets the
    // sync. Never waits for cs_main: false while it is busy.
    bool IsBlockchainSynced();

    // Back to the initial stage with every time and counter at zero.
    void Reset();

    // Handles "ssc" (item id, count); leaves every other command, and the
    // stream, untouched.
    void ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv);

    // An item of the kind was seen on the network: the stage's time moves
    // for an item its owner does not hold, and for one it holds only the
    // first two times.
    void NoteMasternodeListItem(const uint256& hash);
    void NotePaymentVote(const uint256& hash);
    void NoteBudgetItem(const uint256& hash);
    // An announcement its owner dropped or set aside: noted again, it counts
    // as new.
    void ForgetMasternodeListItem(const uint256& hash);

    // The text of the current stage, translated when a translator answers.
    std::string GetStageText() const;

    // Calls of Process so far; its body runs on every fifth, the first
    // included. Not touched by Reset.
    std::atomic<int> nSyncTick{0};

    // The tick, called once a second by the maintenance thread: at most one
    // request to one peer. Takes cs_vNodes by try-lock only; the local
    // masternode's step at the end of the sync runs after its release.
    void Process();
    // Moves to the next stage, with the attempts at 0.
    void GetNextAsset();
    // Takes the stages' tags off every peer; nothing while cs_vNodes is busy.
    void ForgetAnsweredRequests();

private:
    // The body of the tick; true when the local masternode's step is due.
    bool ProcessTick(int nTick);
    // The requests of stages 1-4 to one peer; true when the tick stops here.
    bool RequestFromPeer(CNode* pnode, int nStage, bool& fManageStatus);
    // A stage that got nothing: failed while spork 10007 is on, else skipped.
    void StageGotNothing();
};

extern CMasternodeSync masternodeSync;

#endif // KLQ_MASTERNODE_SYNC_H
