// The registered wallet and key reservation over any wallet.
#include "chain/walletinterface.h"

#include "util/check.h"

#include <atomic>

namespace {

// Shares one wallet pointer between threads and lets a CReserveKey hold at most one pool key at a
// time, with nIndex -1 meaning none.
std::atomic<CWalletInterface*> pNodeWallet{nullptr};

} // namespace

void RegisterNodeWallet(CWalletInterface* pwallet)
{
    pNodeWallet = pwallet;
}

CWalletInterface* NodeWallet()
{
    return pNodeWallet.load();
}

bool CReserveKey::GetReservedKey(CPubKey& pubkey)
{
    // Repeated calls give the same key until it is committed or released.
    if (nIndex == -1) {
        pwallet->ReservePoolKey(nIndex, vchPubKey);
        if (nIndex == -1) {
            vchPubKey = CPubKey();
            return false;
        }
        // The pool holds only valid keys.
        KLQ_CHECK(vchPubKey.IsValid());
    }
    pubkey = vchPubKey;
    return true;
}

void CReserveKey::CommitKey()
{
    if (nIndex != -1) pwallet->RemovePoolKey(nIndex);
    // With -1 the destructor's ReleaseKey does nothing, so a committed key is not returned to the
    // pool.
    nIndex = -1;
    vchPubKey = CPubKey();
}

void CReserveKey::ReleaseKey()
{
    if (nIndex != -1) pwallet->ReturnPoolKey(nIndex);
    nIndex = -1;
    vchPubKey = CPubKey();
}
