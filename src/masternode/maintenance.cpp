// The masternode maintenance thread and the cadence of its work.
#include "masternode/maintenance.h"

#include "masternode/activemasternode.h"
#include "masternode/instantx.h"
#include "masternode/masternode-payments.h"
#include "masternode/masternode-sync.h"
#include "masternode/masternodeman.h"
#include "util/logging.h"
#include "util/threadutil.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <exception>

static const uint32_t LOCAL_MASTERNODE_STEP_TICKS = 300;
static const uint32_t CLEAN_UP_TICKS = 60;

CMasternodeMaintenanceWork::CMasternodeMaintenanceWork()
    : syncStep([] { masternodeSync.Process(); }), isChainSynced([] { return masternodeSync.IsBlockchainSynced(); }),
      localMasternodeStep([] { activeMasternode.ManageStatus(); }), cleanUp([] {
          masternodeManager.CheckAndRemove(false);
          masternodeManager.DropMasternodeConnections();
          masternodePayments.CleanPaymentList();
          PurgeExpiredTransactionLocks();
      })
{
}

void MasternodeMaintenanceTick(uint32_t& nTick, const CMasternodeMaintenanceWork& work)
{
    work.syncStep();
    if (!work.isChainSynced()) return;
    nTick++;
    if (nTick % LOCAL_MASTERNODE_STEP_TICKS == 0) work.localMasternodeStep();
    if (nTick % CLEAN_UP_TICKS == 0) work.cleanUp();
}

void ThreadMasternodePool()
{
    if (fLiteMode) return;
    SetThreadName("KLQCOIN-mnpool");
    const CMasternodeMaintenanceWork work;
    uint32_t nTick = 0;
    while (true) {
        SleepMilliseconds(1000);
        try {
            MasternodeMaintenanceTick(nTick, work);
        } catch (const std::exception& e) {
            LogFormatted("ThreadMasternodePool: %s\n", e.what());
        }
    }
}
