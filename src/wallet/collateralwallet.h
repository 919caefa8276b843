// The wallet as the masternode layer asks it for collaterals: its spendable
// outputs, coin locks and lock.
#ifndef KLQ_WALLET_COLLATERALWALLET_H
#define KLQ_WALLET_COLLATERALWALLET_H

class CWallet;

// Makes the wallet (or, with null, none) the one the masternode layer finds
// collaterals in; start-up registers the loaded wallet and unregisters it
// before freeing it.
void RegisterWalletCollaterals(CWallet* pwallet);

#endif // KLQ_WALLET_COLLATERALWALLET_H
