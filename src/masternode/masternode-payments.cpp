// The payee and block-value rules over an empty vote store.
#include "masternode/masternode-payments.h"

#include "chain/main.h"
#include "chain/masternodeinterface.h"
#include "consensus/block.h"
#include "consensus/chain.h"
#include "consensus/sporkvalues.h"
#include "masternode/masternode-budget.h"
#include "masternode/masternode-sync.h"
#include "net/activeprotocol.h"
#include "util/logging.h"

CMasternodePayments masternodePayments;

int CMasternodePayments::GetMinMasternodeProtocol() const
{
    return IsSporkOn(SPORK_10_MASTERNODE_PAY_UPDATED_NODES) ? GetActiveProtocolVersion() : 70949;
}

void CMasternodePayments::ProcessMessage(CNode*, const std::string&, CDataStream&) {}

void CMasternodePayments::CleanPaymentList() {}

std::string GetRequiredPaymentsString(int)
{
    return "Unknown";
}

bool CMasternodePayments::HaveSeenItem(int, const uint256&) const
{
    return false;
}

bool CMasternodePayments::WriteSeenItem(int, const uint256&, CDataStream&) const
{
    return false;
}

bool CMasternodePayments::IsTransactionValid(int nHeight) const
{
    // No payee list is known for any height.
    return true;
}

void CMasternodePayments::ProcessBlock(int nHeight)
{
    // No local masternode runs, so there is no vote to cast.
}

void CMasternodePayments::FillBlockPayee(CMutableTransaction& txNew, CAmount nFees, bool fProofOfStake) const
{
    // No payment vote names a payee and no masternode is known to score.
    LogForCategory("masternode", "CreateNewBlock: Failed to detect masternode to pay\n");
}

void FillBlockPayee(CMutableTransaction& txNew, CAmount nFees, bool fProofOfStake)
{
    const CBlockIndex* pindexTip = chainActive.Tip();
    if (pindexTip == nullptr) return;
    if (IsSporkOn(SPORK_13_ENABLE_SUPERBLOCKS) && budgetManager.IsBudgetPaymentBlock(pindexTip->nHeight + 1))
        budgetManager.FillBlockPayee(txNew, nFees, fProofOfStake);
    else
        masternodePayments.FillBlockPayee(txNew, nFees, fProofOfStake);
}

bool IsBlockValueValid(const CBlock& block, CAmount nExpectedValue, CAmount nMinted)
{
    const int nHeight = BlockValueHeight(block);
    if (nHeight < 0) return true;
    if (!masternodeSync.IsSynced()) return IsBlockValueValidUnsynced(nHeight, nExpectedValue, nMinted);
    if (IsSporkOn(SPORK_13_ENABLE_SUPERBLOCKS) && budgetManager.IsBudgetPaymentBlock(nHeight)) return true;
    return nMinted <= nExpectedValue;
}

bool IsBlockPayeeValid(const CBlock& block, int nHeight)
{
    if (!masternodeSync.IsSynced()) {
        LogForCategory("mnpayments", "Client not synced, skipping block payee checks\n");
        return true;
    }
    // With no budget and no payment votes known, every payment passes.
    if (IsSporkOn(SPORK_13_ENABLE_SUPERBLOCKS) && budgetManager.IsBudgetPaymentBlock(nHeight)) return true;
    return masternodePayments.IsTransactionValid(nHeight);
}
