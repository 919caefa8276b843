// The node's wallet pointer and the wallet settings.
#include "wallet.h"

CWallet* pwalletMain = nullptr;

CFeeRate minWalletFeeRate(10000);
CFeeRate walletPayFeeRate(0);
CAmount maxWalletTxFee = 100000000;
unsigned int nFeeConfirmTarget = 1;
bool bSpendZeroConfChange = false;
bool fSendFreeTransactions = false;
bool fNoSystemNotifications = false;
