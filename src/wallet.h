// The node's wallet as the RPC dispatcher and start-up see it: the global
// wallet pointer and the wallet's lock.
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
};

// The loaded wallet; null while the wallet is disabled or not loaded.
extern CWallet* pwalletMain;

#endif // KLQ_WALLET_H
