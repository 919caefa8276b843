// Paying the fee of a budget object for the masternode layer: the budget
// collateral transaction, committed and relayed.
#include "wallet/wallet.h"

BudgetFeeResult CWallet::PayBudgetFee(const uint256& hashObject, const std::string& strCommand, uint256& txidOut)
{
    CWalletTx wtx;
    if (!GetBudgetSystemCollateralTX(wtx, hashObject, false)) return BudgetFeeResult::NOT_CREATED;
    txidOut = wtx.GetHash();
    CReserveKey reservekey(this);
    return CommitTransaction(wtx, reservekey, strCommand) ? BudgetFeeResult::PAID : BudgetFeeResult::NOT_COMMITTED;
}
