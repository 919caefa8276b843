// The node's wallet as the RPC dispatcher, start-up and block processing see
// it: the global wallet pointer, the wallet's lock, its per-block hooks and
// the settings start-up reads from the options. This build has no wallet:
// start-up runs as "-disablewallet".
#ifndef KLQ_WALLET_H
#define KLQ_WALLET_H

#include "amount.h"
#include "sync.h"

#include <string>

class CWallet
{
public:
    explicit CWallet(const std::string& strWalletFileIn) : strWalletFile(strWalletFileIn) {}
    virtual ~CWallet() {}

    // Taken after cs_main.
    mutable CLockableSection cs_wallet;
    std::string strWalletFile;

    // The per-block hooks of new-block processing. MultiSend and the
    // combining of small outputs are not built yet: the flags stay off and
    // the hooks have nothing to send or combine.
    bool fMultiSendOnStakes = false;
    bool fMultiSendOnMnRewards = false;
    bool fAutoCombineOn = false;
    void MultiSend() {}
    void AutoCombineDust() {}
};

// Whether this build can load a wallet at all.
static const bool fWalletSupported = false;

// The loaded wallet; null while the wallet is disabled or not loaded.
extern CWallet* pwalletMain;

// Settings from the options: fee rates for created transactions, the
// largest total fee, the confirmation target of fee estimates, and the
// spending and notification switches.
extern CFeeRate minWalletFeeRate;
extern CFeeRate walletPayFeeRate;
extern CAmount maxWalletTxFee;
extern unsigned int nFeeConfirmTarget;
extern bool bSpendZeroConfChange;
extern bool fSendFreeTransactions;
extern bool fNoSystemNotifications;

#endif // KLQ_WALLET_H
