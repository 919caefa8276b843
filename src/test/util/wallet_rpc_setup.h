// The wallet commands in the node's table, run on a wallet of the test's
// choosing as the loaded one.
#ifndef KLQ_TEST_UTIL_WALLET_RPC_SETUP_H
#define KLQ_TEST_UTIL_WALLET_RPC_SETUP_H

#include "chain/walletinterface.h"
#include "rpc/rpcserver.h"
#include "wallet/rpcwallet.h"
#include "wallet/wallet.h"

// Makes pwallet the loaded wallet (null: none) for the wallet commands and
// the node's own.
inline void LoadWalletForCommands(CWallet* pwallet)
{
    RegisterWalletRPCCommands(rpcCommandTable);
    pwalletMain = pwallet;
    RegisterNodeWallet(pwallet);
}

#endif // KLQ_TEST_UTIL_WALLET_RPC_SETUP_H
