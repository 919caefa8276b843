// A file-backed wallet on a real regression-test chain for the wallet
// model's tests: the chain of TestChainNode in a temporary data directory
// (its blocks pay the wallet's key), the wallet database environment in
// memory, the wallet attached to the validation signals, a stopped
// derivation clock (encryption takes the floor of rounds), the wallet
// passphrase helpers and the loss of the master key.
#ifndef KLQ_TEST_QT_UTIL_WALLETMODEL_FIXTURE_H
#define KLQ_TEST_QT_UTIL_WALLETMODEL_FIXTURE_H

#include "chain/main.h"
#include "chain/validationinterface.h"
#include "test/util/chain_setup.h"
#include "test/util/script_keys.h"
#include "test/util/walletdb_setup.h"
#include "util/allocators.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <memory>
#include <stdexcept>
#include <string>

class WalletModelFixture
{
public:
    static const char* Passphrase() { return "correct horse"; }

    // With nBlocks > 0 the chain is mined that high: block 1 pays the
    // wallet's key 150,000,000 coins, spendable from height 16.
    explicit WalletModelFixture(int nBlocks = 0)
    {
        ResetWalletDbEnv();
        walletDbEnv.MakeMock();
        { CWalletDB create("wallet.dat", "cr+"); }
        pfnSavedClock = pfnDeriveClockMilliseconds;
        pfnDeriveClockMilliseconds = [] { return int64_t(0); };
        wallet = std::make_unique<CWallet>("wallet.dat");
        {
            LOCK(wallet->cs_wallet);
            wallet->CCryptoKeyStore::AddKeyWithPubKey(key, key.GetPubKey());
        }
        node.Start();
        AttachValidationListener(wallet.get());
        if (nBlocks > 0) node.Extend(nBlocks);
    }
    ~WalletModelFixture()
    {
        DetachAllValidationListeners();
        wallet.reset();
        pfnDeriveClockMilliseconds = pfnSavedClock;
        ResetWalletDbEnv();
    }
    WalletModelFixture(const WalletModelFixture&) = delete;
    WalletModelFixture& operator=(const WalletModelFixture&) = delete;

    void Encrypt()
    {
        if (!wallet->EncryptWallet(SecureString(Passphrase()))) throw std::runtime_error("encryption failed");
    }
    bool Unlock(bool fStakingOnly) { return wallet->Unlock(SecureString(Passphrase()), fStakingOnly); }

    // The wallet as a start finds it once its file has lost the master
    // key's record: encrypted keys that no passphrase opens.
    void LoseMasterKey()
    {
        DetachValidationListener(wallet.get());
        {
            LOCK(wallet->cs_wallet);
            CWalletDB db("wallet.dat");
            for (const auto& entry : wallet->mapMasterKeys)
                if (!db.Erase(std::make_pair(std::string("mkey"), entry.first)))
                    throw std::runtime_error("the master key's record stays");
        }
        wallet = std::make_unique<CWallet>("wallet.dat");
        bool fFirstRun;
        if (wallet->LoadWallet(fFirstRun) != WALLET_LOAD_OK) throw std::runtime_error("the wallet does not load");
        AttachValidationListener(wallet.get());
    }

    // Takes every key out of the pool, so the next receiving key needs an
    // unlocked wallet.
    void EmptyKeyPool()
    {
        LOCK(wallet->cs_wallet);
        for (const int64_t nIndex : std::set<int64_t>(wallet->setKeyPool))
            wallet->RemovePoolKey(nIndex);
        wallet->setKeyPool.clear();
    }

    // The test key's coin of block 1 split by a block into outputs of the
    // given values to the key, the rest to the key too; then nConfirm more
    // blocks. The outpoints of the values, in order.
    std::vector<COutPoint> FundOutputs(const std::vector<CAmount>& vValues, int nConfirm = 6)
    {
        if (node.Height() < 16) node.Extend(16 - node.Height());
        CBlock block1;
        {
            LOCK(cs_main);
            if (!ReadBlockFromDisk(block1, chainActive[1])) throw std::runtime_error("block 1 unreadable");
        }
        const TestCoin coin = TestChainNode::CoinsOf(block1.vtx[0])[0];
        CMutableTransaction mtx;
        mtx.vin.emplace_back(coin.outpoint);
        CAmount nRest = coin.txout.nValue;
        for (const CAmount nValue : vValues) {
            mtx.vout.emplace_back(nValue, node.scriptPayee);
            nRest -= nValue;
        }
        mtx.vout.emplace_back(nRest, node.scriptPayee);
        if (!SignSignature(node.keystore, coin.txout.scriptPubKey, mtx, 0)) throw std::runtime_error("signing failed");
        const CTransaction tx(mtx);
        node.Extend(1, {tx});
        if (nConfirm > 0) node.Extend(nConfirm);
        std::vector<COutPoint> vOut;
        for (uint32_t n = 0; n < vValues.size(); n++)
            vOut.emplace_back(tx.GetHash(), n);
        return vOut;
    }

    // A block with a spend of one of the test key's outputs paying vOut.
    CTransaction MineSpend(const COutPoint& outpoint, const std::vector<CTxOut>& vOut)
    {
        CMutableTransaction mtx;
        mtx.vin.emplace_back(outpoint);
        mtx.vout = vOut;
        if (!SignSignature(node.keystore, node.scriptPayee, mtx, 0)) throw std::runtime_error("signing failed");
        const CTransaction tx(mtx);
        node.Extend(1, {tx});
        return tx;
    }

    TestChainNode node;
    const CKey key = FixedKey(7);
    std::unique_ptr<CWallet> wallet;

private:
    int64_t (*pfnSavedClock)() = nullptr;
};

#endif // KLQ_TEST_QT_UTIL_WALLETMODEL_FIXTURE_H
