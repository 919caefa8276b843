// Superblock payments: whether a height is paid by a finalized budget,
// whether a block's paying transaction pays one with enough votes, the
// budget payment added to a block being assembled, and the proposals due at
// a height. E is the number of enabled masternodes of the current protocol;
// every threshold is an integer division of it.
#include "masternode/masternode-budget.h"

#include "chain/blockreward.h"
#include "chain/main.h"
#include "script/base58.h"
#include "script/standard.h"
#include "util/logging.h"

namespace {

std::string AddressText(const CScript& payee)
{
    CTxDestination dest;
    DestinationFromScript(payee, dest);
    return CGorvaneAddress(dest).ToString();
}

bool Covers(const CFinalizedBudget& budget, int nHeight)
{
    return nHeight >= budget.GetBlockStart() && nHeight <= budget.GetBlockEnd();
}

// The most votes among the budgets covering nHeight, at least nFloor.
int HighestCoveringCount(const std::map<uint256, CFinalizedBudget>& mapBudgets, int nHeight, int nFloor)
{
    int nHighestCount = nFloor;
    for (const auto& entry : mapBudgets)
        if (entry.second.GetVoteCount() > nHighestCount && Covers(entry.second, nHeight))
            nHighestCount = entry.second.GetVoteCount();
    return nHighestCount;
}

} // namespace

bool CBudgetManager::IsBudgetPaymentBlock(int nBlockHeight) const
{
    // Counted before the store's lock: the list's lock comes after it.
    const int nFivePercent = CountEnabledMasternodes() / 10;
    LOCK(cs);
    const int nHighestCount = HighestCoveringCount(mapFinalizedBudgets, nBlockHeight, -1);
    LogForCategory("masternode",
                   "CBudgetManager::IsBudgetPaymentBlock() - nHighestCount: %lli, 5%% of Masternodes: %lli. Number of "
                   "budgets: %lli\n",
                   nHighestCount, nFivePercent, mapFinalizedBudgets.size());
    return nHighestCount > nFivePercent;
}

bool CBudgetManager::IsTransactionValid(const CTransaction& txNew, int nBlockHeight) const
{
    const int nEnabled = CountEnabledMasternodes();
    const int nFivePercent = nEnabled / 20;
    LOCK(cs);
    const int nHighestCount = HighestCoveringCount(mapFinalizedBudgets, nBlockHeight, 0);
    LogForCategory("masternode",
                   "CBudgetManager::IsTransactionValid() - nHighestCount: %lli, 5%% of Masternodes: %lli "
                   "mapFinalizedBudgets.size(): %ld\n",
                   nHighestCount, nFivePercent, mapFinalizedBudgets.size());
    if (nHighestCount < nFivePercent) return false;

    // Any covering budget within a tenth of E of the best one may be paid.
    for (const auto& entry : mapFinalizedBudgets) {
        const CFinalizedBudget& budget = entry.second;
        if (budget.GetVoteCount() > nHighestCount - nEnabled / 10 && Covers(budget, nBlockHeight)) {
            LOCK(budget.cs);
            if (budget.IsTransactionValid(txNew, nBlockHeight)) return true;
        }
    }
    return false;
}

void CBudgetManager::FillBlockPayee(CMutableTransaction& txNew, CAmount, bool fProofOfStake) const
{
    // Block assembly holds cs_main.
    const CBlockIndex* pindexPrev = chainActive.Tip();
    if (pindexPrev == nullptr) return;
    const int nHeight = pindexPrev->nHeight + 1;

    int nHighestCount = 0;
    CScript payee;
    CAmount nAmount = 0;
    {
        LOCK(cs);
        for (const auto& entry : mapFinalizedBudgets) {
            const CFinalizedBudget& budget = entry.second;
            if (budget.GetVoteCount() > nHighestCount && Covers(budget, nHeight)) {
                budget.GetPayeeAndAmountAtHeight(nHeight, payee, nAmount);
                nHighestCount = budget.GetVoteCount();
            }
        }
    }
    // The block value of the height before, as everywhere in assembly.
    const CAmount nBlockValue = GetBlockReward(pindexPrev->nHeight);

    if (fProofOfStake) {
        if (nHighestCount > 0) {
            txNew.vout.emplace_back(nAmount, payee);
            LogForCategory("masternode",
                           "CBudgetManager::FillBlockPayee - Budget payment to %s for %lld, nHighestCount = %d\n",
                           AddressText(payee), nAmount, nHighestCount);
        } else {
            LogForCategory("masternode", "CBudgetManager::FillBlockPayee - No Budget payment, nHighestCount = %d\n",
                           nHighestCount);
        }
        return;
    }
    // Block assembly always gives the miner's output.
    if (txNew.vout.empty()) return;
    txNew.vout[0].nValue = nBlockValue;
    if (nHighestCount > 0) {
        txNew.vout.resize(2);
        txNew.vout[1].scriptPubKey = payee;
        txNew.vout[1].nValue = nAmount;
        LogForCategory("masternode", "CBudgetManager::FillBlockPayee - Budget payment to %s for %lld\n",
                       AddressText(payee), nAmount);
    }
}

std::string CBudgetManager::GetRequiredPaymentsString(int nBlockHeight) const
{
    LOCK(cs);
    std::string strPayments = "unknown-budget";
    for (const auto& entry : mapFinalizedBudgets) {
        CBudgetPayoutLine line;
        if (!Covers(entry.second, nBlockHeight) || !entry.second.GetPayoutLineAtHeight(nBlockHeight, line)) continue;
        if (strPayments == "unknown-budget")
            strPayments = line.hashProposal.ToString();
        else
            strPayments += "," + line.hashProposal.ToString();
    }
    return strPayments;
}
