// Budgets as block checks and block processing see them: the budget cycle
// and the manager's per-block turn. No budget is known yet, so no height is
// a budget payment block.
#ifndef KLQ_MASTERNODE_BUDGET_H
#define KLQ_MASTERNODE_BUDGET_H

#include "amount.h"
#include "masternodeman.h"

struct CMutableTransaction;

// Blocks per budget cycle: 43200 on the main network, 144 elsewhere.
int GetBudgetCycleLength();

class CBudgetManager
{
public:
    // Whether the best finalized budget covering nHeight has enough votes.
    bool IsBudgetPaymentBlock(int nHeight) const;
    // Per-block budget maintenance.
    void NewBlock();
    // Adds the budget payment of the block after the tip to its coinbase
    // (proof of work) or coinstake.
    void FillBlockPayee(CMutableTransaction& txNew, CAmount nFees, bool fProofOfStake) const;
};

extern CBudgetManager budgetManager;

// The budget cache "budget.dat": with no budgets known it is neither read
// nor rewritten, so a file of a fuller build stays as it is.
CacheReadResult ReadBudgetCache();
void SaveBudgetCache();

#endif // KLQ_MASTERNODE_BUDGET_H
