// The node's wallet as the RPC dispatcher, start-up and block processing see
// it: the global wallet pointer, the wallet's lock and its per-block hooks.
#ifndef KLQ_WALLET_H
#define KLQ_WALLET_H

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

// The loaded wallet; null while the wallet is disabled or not loaded.
extern CWallet* pwalletMain;

#endif // KLQ_WALLET_H
