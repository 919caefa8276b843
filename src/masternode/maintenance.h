// The masternode maintenance thread: the sync tick every second and, while
// the chain is synchronised, the local masternode's step every five minutes
// and the clean-ups every minute.
#ifndef KLQ_MASTERNODE_MAINTENANCE_H
#define KLQ_MASTERNODE_MAINTENANCE_H

#include <cstdint>
#include <functional>

// The work of one tick; each member defaults to the node's own operation.
struct CMasternodeMaintenanceWork {
    std::function<void()> syncStep;
    std::function<bool()> isChainSynced;
    std::function<void()> localMasternodeStep;
    std::function<void()> cleanUp;

    CMasternodeMaintenanceWork();
};

// One tick after its sleep: the sync step, then, when the chain is synced,
// the counter moves on and the work due at it runs (the local masternode's
// step before the clean-ups when both are due).
void MasternodeMaintenanceTick(uint32_t& nTick, const CMasternodeMaintenanceWork& work);

// The thread's body ("KLQCOIN-mnpool"): returns at once in lite mode, else
// ticks once a second until interrupted in its sleep. A failing step is
// logged and does not end the thread.
void ThreadMasternodePool();

#endif // KLQ_MASTERNODE_MAINTENANCE_H
