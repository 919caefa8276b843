// Where the learning of masternode data from peers stands. The stages are
// not driven yet, so the node stays at the initial stage and is never
// synchronised.
#ifndef KLQ_MASTERNODE_SYNC_H
#define KLQ_MASTERNODE_SYNC_H

static const int SYNC_STAGE_INITIAL = 0;
static const int SYNC_STAGE_SPORKS = 1;
static const int SYNC_STAGE_LIST = 2;
static const int SYNC_STAGE_WINNERS = 3;
static const int SYNC_STAGE_BUDGET = 4;
static const int SYNC_STAGE_FAILED = 998;
static const int SYNC_STAGE_FINISHED = 999;

class CMasternodeSync
{
public:
    int RequestedMasternodeAssets = SYNC_STAGE_INITIAL;

    // Every stage is done.
    bool IsSynced() const { return RequestedMasternodeAssets == SYNC_STAGE_FINISHED; }
};

extern CMasternodeSync masternodeSync;

#endif // KLQ_MASTERNODE_SYNC_H
