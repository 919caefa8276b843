// The node's wallet pointer and the wallet settings.
#include "wallet/wallet.h"

#include "util/check.h"

CWallet* pwalletMain = nullptr;

CFeeRate minWalletFeeRate(10000);
CFeeRate walletPayFeeRate(0);
CAmount maxWalletTxFee = 100000000;
unsigned int nFeeConfirmTarget = 1;
bool bSpendZeroConfChange = false;
bool fSendFreeTransactions = false;
bool fNoSystemNotifications = false;

bool CReserveKey::GetReservedKey(CPubKey& pubkey)
{
    if (nIndex == -1) {
        CKeyPool keypool;
        pwallet->ReserveKeyFromKeyPool(nIndex, keypool);
        if (nIndex == -1) return false;
        vchPubKey = keypool.vchPubKey;
        // The pool holds only valid keys.
        KLQ_CHECK(vchPubKey.IsValid());
    }
    pubkey = vchPubKey;
    return true;
}

void CReserveKey::CommitKey()
{
    if (nIndex != -1) pwallet->RemovePoolKey(nIndex);
    nIndex = -1;
    vchPubKey = CPubKey();
}

void CReserveKey::ReleaseKey()
{
    if (nIndex != -1) pwallet->ReturnPoolKey(nIndex);
    nIndex = -1;
    vchPubKey = CPubKey();
}
