// The masternode layer's collateral wallet over the node's wallet.
#include "wallet/collateralwallet.h"

#include "masternode/masternode.h"
#include "wallet/wallet.h"

namespace {

// Adapts the node's wallet to the interface the masternode layer calls, passing requests on to the
// one wallet pointer held by a single static instance. RegisterWalletCollaterals sets that pointer
// before it registers the instance, and registers null when there is no wallet. The methods use
// the pointer without a check, so they may run only while a wallet is registered.
class CWalletCollaterals : public CCollateralWallet
{
public:
    CWallet* pwallet = nullptr;

    bool GetMasternodeVinAndKeys(CTxIn& vinRet, CPubKey& pubKeyRet, CKey& keyRet, const std::string& strTxHash,
                                 const std::string& strOutputIndex) override
    {
        return pwallet->GetMasternodeVinAndKeys(vinRet, pubKeyRet, keyRet, strTxHash, strOutputIndex);
    }
    void ListConfirmedOutputs(std::vector<CCollateralOutput>& vOutputs) const override
    {
        std::vector<COutput> vCoins;
        pwallet->ListSpendableOutputs(vCoins, true, nullptr, false, COINS_ANY, false);
        // Entries the caller left in the vector are dropped, so the result holds this listing
        // alone.
        vOutputs.clear();
        for (const COutput& out : vCoins)
            vOutputs.push_back({COutPoint(out.pWalletTx->GetHash(), out.nOutputIndex),
                                out.pWalletTx->vout[out.nOutputIndex]});
    }
    void LockCoin(const COutPoint& outpoint) override { pwallet->LockCoin(outpoint); }
    void UnlockCoin(const COutPoint& outpoint) override { pwallet->UnlockCoin(outpoint); }
    void LockWallet() override { pwallet->Lock(); }
};

CWalletCollaterals walletCollaterals;

} // namespace

void RegisterWalletCollaterals(CWallet* pwallet)
{
    walletCollaterals.pwallet = pwallet;
    RegisterCollateralWallet(pwallet ? &walletCollaterals : nullptr);
}
