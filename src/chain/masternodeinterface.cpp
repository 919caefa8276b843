// The answers of a node without masternode data, and the registered object.
#include "chain/masternodeinterface.h"

#include "chain/main.h"
#include "consensus/block.h"
#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "util/logging.h"

#include <atomic>

namespace {

CMasternodeInterface baseMasternodes;
std::atomic<CMasternodeInterface*> pMasternodesRegistered{nullptr};

} // namespace

bool CMasternodeInterface::IsBlockValueValid(const CBlock& block, CAmount nExpectedValue, CAmount nMinted)
{
    const int nHeight = BlockValueHeight(block);
    if (nHeight < 0) return true;
    return IsBlockValueValidUnsynced(nHeight, nExpectedValue, nMinted);
}

int BlockValueHeight(const CBlock& block)
{
    const CBlockIndex* pindexTip = chainActive.Tip();
    if (pindexTip == nullptr) return -1;

    int nHeight = 0;
    if (pindexTip->GetBlockHash() == block.hashPrevBlock) {
        nHeight = pindexTip->nHeight + 1;
    } else {
        const BlockMap::const_iterator it = mapBlockIndex.find(block.hashPrevBlock);
        if (it != mapBlockIndex.end() && it->second != nullptr) nHeight = it->second->nHeight + 1;
    }
    if (nHeight == 0) LogForCategory("masternode", "IsBlockValueValid() : WARNING: Couldn't find previous block\n");
    return nHeight;
}

bool IsBlockValueValidUnsynced(int nHeight, CAmount nExpectedValue, CAmount nMinted)
{
    // Budget data may still be missing: the start of each cycle may pay more.
    if (nHeight % GetBudgetCycleLength() < 100) return true;
    return nMinted <= nExpectedValue;
}

bool CMasternodeInterface::IsBlockPayeeValid(const CBlock&, int)
{
    LogForCategory("mnpayments", "Client not synced, skipping block payee checks\n");
    return true;
}

void CMasternodeInterface::FillBlockPayee(CMutableTransaction&, CAmount, bool)
{
    if (chainActive.Tip() == nullptr) return;
    LogForCategory("masternode", "CreateNewBlock: Failed to detect masternode to pay\n");
}

bool CMasternodeInterface::FindLockConflict(const CTransaction&, uint256&)
{
    return false;
}

bool CMasternodeInterface::HasCompleteLock(const uint256&)
{
    return false;
}

void CMasternodeInterface::RequestInstantLock(const CTransaction&) {}

bool CMasternodeInterface::IsSynced()
{
    return false;
}

void CMasternodeInterface::OnNewBlock() {}

int GetBudgetCycleLength()
{
    return Params().NetworkID() == CBaseChainParams::MAIN ? 43200 : 144;
}

void RegisterMasternodeInterface(CMasternodeInterface* pMasternodes)
{
    pMasternodesRegistered = pMasternodes;
}

CMasternodeInterface& MasternodeInterface()
{
    CMasternodeInterface* p = pMasternodesRegistered.load();
    return p ? *p : baseMasternodes;
}
