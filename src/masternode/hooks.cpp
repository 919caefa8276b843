// The masternode layer as chain state and the message dispatcher see it.
#include "masternode/hooks.h"

#include "masternode/instantx.h"
#include "masternode/masternode-budget.h"
#include "masternode/masternode-payments.h"
#include "masternode/masternode-sync.h"
#include "masternode/masternodeman.h"
#include "masternode/spork.h"
#include "net/net.h"
#include "net/peersync.h"
#include "net/protocol.h"
#include "util/util.h"

namespace {

CMasternodeChainHooks chainHooks;
CMasternodeMessages messageHooks;

} // namespace

bool CMasternodeChainHooks::IsBlockValueValid(const CBlock& block, CAmount nExpectedValue, CAmount nMinted)
{
    return ::IsBlockValueValid(block, nExpectedValue, nMinted);
}

bool CMasternodeChainHooks::IsBlockPayeeValid(const CBlock& block, int nHeight)
{
    return ::IsBlockPayeeValid(block, nHeight);
}

void CMasternodeChainHooks::FillBlockPayee(CMutableTransaction& txNew, CAmount nFees, bool fProofOfStake)
{
    ::FillBlockPayee(txNew, nFees, fProofOfStake);
}

bool CMasternodeChainHooks::FindLockConflict(const CTransaction& tx, uint256& hashLockOut)
{
    // Instant locks change on other threads: read them under their lock.
    LOCK(cs_instantx);
    return FindOtherLockOnInputs(tx, hashLockOut);
}

bool CMasternodeChainHooks::HasCompleteLock(const uint256& txid)
{
    LOCK(cs_instantx);
    return ::HasCompleteLock(txid);
}

void CMasternodeChainHooks::RequestInstantLock(const CTransaction& tx)
{
    RequestTransactionLock(tx);
}

bool CMasternodeChainHooks::IsSynced()
{
    return masternodeSync.IsSynced();
}

void CMasternodeChainHooks::OnNewBlock()
{
    if (!fLiteMode && masternodeSync.RequestedMasternodeAssets > SYNC_STAGE_LIST) {
        masternodePayments.ProcessBlock(QueryChainHeight() + 10);
        budgetManager.NewBlock();
    }
}

void CMasternodeMessages::ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv)
{
    masternodeManager.ProcessMessage(pfrom, strCommand, vRecv);
    budgetManager.ProcessMessage(pfrom, strCommand, vRecv);
    masternodePayments.ProcessMessage(pfrom, strCommand, vRecv);
    ProcessMessageVelorTX(pfrom, strCommand, vRecv);
    sporkManager.ProcessSpork(pfrom, strCommand, vRecv);
    masternodeSync.ProcessMessage(pfrom, strCommand, vRecv);
}

bool CMasternodeMessages::AlreadyHave(const CInv& inv)
{
    switch (inv.type) {
    case INV_TX_LOCK_REQUEST:
    case INV_TX_LOCK_VOTE:
        return HaveSeenLockItem(inv.type, inv.hash);
    case INV_SPORK:
        return HaveSeenSpork(inv.hash);
    case INV_MN_WINNER:
        if (!masternodePayments.HaveSeenItem(inv.type, inv.hash)) return false;
        masternodeSync.NotePaymentVote(inv.hash);
        return true;
    case INV_MN_BUDGET_VOTE:
    case INV_MN_BUDGET_PROPOSAL:
    case INV_MN_BUDGET_FINALIZED:
    case INV_MN_BUDGET_FINALIZED_VOTE:
        if (!budgetManager.HaveSeenItem(inv.type, inv.hash)) return false;
        masternodeSync.NoteBudgetItem(inv.hash);
        return true;
    case INV_MN_ANNOUNCE:
        if (!masternodeManager.HaveSeenItem(inv.type, inv.hash)) return false;
        masternodeSync.NoteMasternodeListItem(inv.hash);
        return true;
    case INV_MN_PING:
        return masternodeManager.HaveSeenItem(inv.type, inv.hash);
    default:
        return false;
    }
}

bool CMasternodeMessages::WriteInventoryItem(const CInv& inv, CDataStream& ss)
{
    switch (inv.type) {
    case INV_TX_LOCK_REQUEST:
    case INV_TX_LOCK_VOTE:
        return WriteSeenLockItem(inv.type, inv.hash, ss);
    case INV_SPORK:
        return WriteSeenSpork(inv.hash, ss);
    case INV_MN_WINNER:
        return masternodePayments.WriteSeenItem(inv.type, inv.hash, ss);
    case INV_MN_BUDGET_VOTE:
    case INV_MN_BUDGET_PROPOSAL:
    case INV_MN_BUDGET_FINALIZED:
    case INV_MN_BUDGET_FINALIZED_VOTE:
        return budgetManager.WriteSeenItem(inv.type, inv.hash, ss);
    case INV_MN_ANNOUNCE:
    case INV_MN_PING:
        return masternodeManager.WriteSeenItem(inv.type, inv.hash, ss);
    default:
        return false;
    }
}

void RegisterMasternodeHooks()
{
    RegisterMasternodeInterface(&chainHooks);
    RegisterNetMessageHandler(&messageHooks);
}

void UnregisterMasternodeHooks()
{
    RegisterNetMessageHandler(nullptr);
    RegisterMasternodeInterface(nullptr);
}
