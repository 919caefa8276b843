// Budgets as block checks, block processing and the peer messages see them:
// the budget cycle, the manager's per-block turn and its messages. No budget
// is known yet, so no height is a budget payment block, and proposals,
// finalized budgets and votes from peers are not taken up.
#ifndef KLQ_MASTERNODE_BUDGET_H
#define KLQ_MASTERNODE_BUDGET_H

#include "chain/masternodeinterface.h"
#include "consensus/amount.h"
#include "masternode/cachefile.h"

#include <string>

class CDataStream;
class CNode;
class uint256;
struct CMutableTransaction;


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

    // Handles "mnvs", "mprop", "mvote", "fbs" and "fbvote"; leaves every
    // other command, and the stream, untouched.
    void ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv);
    // Whether a proposal vote, proposal, finalized budget or finalized-budget
    // vote (INV_MN_BUDGET_VOTE to INV_MN_BUDGET_FINALIZED_VOTE) with this hash
    // has been seen.
    bool HaveSeenItem(int nInvType, const uint256& hash) const;
    // Appends the network form of that seen item to ss; false when unknown.
    bool WriteSeenItem(int nInvType, const uint256& hash, CDataStream& ss) const;
};

extern CBudgetManager budgetManager;

// The budget cache "budget.dat": with no budgets known it is neither read
// nor rewritten, so a file of a fuller build stays as it is.
CacheReadResult ReadBudgetCache();
void SaveBudgetCache();

#endif // KLQ_MASTERNODE_BUDGET_H
