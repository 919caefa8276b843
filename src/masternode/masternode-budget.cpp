// The budget cycle and the budget manager while no budget is known.
#include "masternode/masternode-budget.h"

#include "util/util.h"

#include <boost/filesystem/operations.hpp>

CBudgetManager budgetManager;

void CBudgetManager::ProcessMessage(CNode*, const std::string&, CDataStream&) {}

bool CBudgetManager::HaveSeenItem(int, const uint256&) const
{
    return false;
}

bool CBudgetManager::WriteSeenItem(int, const uint256&, CDataStream&) const
{
    return false;
}

bool CBudgetManager::IsBudgetPaymentBlock(int nHeight) const
{
    // No finalized budget is known.
    return false;
}

void CBudgetManager::NewBlock()
{
    // No proposals or budgets to maintain.
}

void CBudgetManager::FillBlockPayee(CMutableTransaction& txNew, CAmount nFees, bool fProofOfStake) const
{
    // No finalized budget names a payment.
}

CacheReadResult ReadBudgetCache()
{
    return boost::filesystem::exists(GetDataDirectory(true) / "budget.dat") ? ReadOk : ReadFileMissing;
}

void SaveBudgetCache() {}
