// A wallet for tests of the local masternode and its commands: keys,
// balance and lock state of the test wallet, and outputs a test lists with
// the coin locks kept as the wallet keeps them.
#ifndef KLQ_TEST_UTIL_MASTERNODE_WALLET_H
#define KLQ_TEST_UTIL_MASTERNODE_WALLET_H

#include "masternode/masternode.h"
#include "test/util/test_wallet.h"

#include <set>
#include <string>
#include <vector>

class TestMasternodeWallet : public CTestWallet, public CCollateralWallet
{
public:
    std::vector<CCollateralOutput> vOutputs;
    std::set<COutPoint> setLocked;
    int nLockCalls = 0;

    bool GetMasternodeVinAndKeys(CTxIn&, CPubKey&, CKey&, const std::string&, const std::string&) override
    {
        return false;
    }
    void ListConfirmedOutputs(std::vector<CCollateralOutput>& vList) const override
    {
        vList.clear();
        for (const CCollateralOutput& out : vOutputs)
            if (!setLocked.count(out.outpoint)) vList.push_back(out);
    }
    void LockCoin(const COutPoint& outpoint) override { setLocked.insert(outpoint); }
    void UnlockCoin(const COutPoint& outpoint) override { setLocked.erase(outpoint); }
    void LockWallet() override
    {
        nLockCalls++;
        fLocked = true;
    }
};

// Registers the wallet as the node's and as the collateral wallet for as
// long as the object lives.
class CMasternodeWalletScope
{
public:
    explicit CMasternodeWalletScope(TestMasternodeWallet& wallet)
    {
        RegisterNodeWallet(&wallet);
        RegisterCollateralWallet(&wallet);
    }
    ~CMasternodeWalletScope()
    {
        RegisterNodeWallet(nullptr);
        RegisterCollateralWallet(nullptr);
    }
    CMasternodeWalletScope(const CMasternodeWalletScope&) = delete;
    CMasternodeWalletScope& operator=(const CMasternodeWalletScope&) = delete;
};

#endif // KLQ_TEST_UTIL_MASTERNODE_WALLET_H
