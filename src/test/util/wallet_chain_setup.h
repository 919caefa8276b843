// A file-backed wallet on a regression-test chain whose blocks pay the
// wallet's key: the chain of TestChainNode, the wallet database environment
// in memory or in the chain's data directory, the wallet attached to the
// validation signals, and helpers that build the wallet's own transactions.
#ifndef KLQ_TEST_UTIL_WALLET_CHAIN_SETUP_H
#define KLQ_TEST_UTIL_WALLET_CHAIN_SETUP_H

#include "chain/main.h"
#include "chain/txaccept.h"
#include "chain/validationinterface.h"
#include "consensus/validationstate.h"
#include "script/sign.h"
#include "test/util/chain_setup.h"
#include "test/util/script_keys.h"
#include "test/util/walletdb_setup.h"
#include "util/utiltime.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

class WalletChainTest : public ::testing::Test
{
protected:
    explicit WalletChainTest(WalletDbKind kind = WalletDbKind::MOCK) : kind(kind) {}

    void SetUp() override
    {
        ResetWalletDbEnv();
        if (kind == WalletDbKind::MOCK)
            walletDbEnv.MakeMock();
        else
            walletDbEnv.Open(GetDataDirectory(true));
        // Start-up opens the file with "cr+", which creates it.
        { CWalletDB create(strWalletFile, "cr+"); }
        wallet = NewWallet();
        node.Start();
        AttachValidationListener(wallet.get());
    }
    void TearDown() override
    {
        DetachAllValidationListeners();
        wallet.reset();
        SetMockedTime(0);
        ResetWalletDbEnv();
    }

    // A wallet on the file that holds the chain's payee key.
    std::unique_ptr<CWallet> NewWallet() const
    {
        auto pwallet = std::make_unique<CWallet>(strWalletFile);
        LOCK(pwallet->cs_wallet);
        pwallet->CCryptoKeyStore::AddKeyWithPubKey(key, key.GetPubKey());
        return pwallet;
    }

    const CWalletTx& Wtx(const uint256& hash) const
    {
        LOCK(wallet->cs_wallet);
        auto it = wallet->mapWallet.find(hash);
        if (it == wallet->mapWallet.end()) throw std::runtime_error("not in the wallet: " + hash.ToString());
        return it->second;
    }

    // The coinbase of the block at nHeight of the active chain.
    CTransaction CoinbaseAt(int nHeight) const
    {
        CBlock block;
        LOCK(cs_main);
        if (!ReadBlockFromDisk(block, chainActive[nHeight])) throw std::runtime_error("cannot read block");
        return block.vtx[0];
    }

    // Spends the outputs to the given outputs, signed with the payee key.
    CTransaction Pay(const std::vector<TestCoin>& vCoins, const std::vector<CTxOut>& vOut) const
    {
        CMutableTransaction mtx;
        for (const TestCoin& coin : vCoins) mtx.vin.emplace_back(coin.outpoint);
        mtx.vout = vOut;
        for (unsigned int i = 0; i < vCoins.size(); i++)
            if (!SignSignature(node.keystore, vCoins[i].txout.scriptPubKey, mtx, i))
                throw std::runtime_error("signing failed");
        return CTransaction(mtx);
    }

    bool AcceptToPool(const CTransaction& tx) const
    {
        CValidationState state;
        const bool fAccepted = AcceptToMemoryPool(mempool, state, tx, false, nullptr);
        EXPECT_TRUE(fAccepted) << state.GetRejectReason();
        return fAccepted;
    }

    // A coinbase (no coinstake) paying nValue to the wallet, or a coinstake
    // spending prevout, with a marker that makes its id unique. Only block 1
    // of this network pays a reward, so rewards of other values are made
    // here and linked to a block with LinkToBlock.
    static CTransaction RewardTx(bool fCoinStake, CAmount nValue, const CScript& scriptPayee, int nMarker,
                                 const COutPoint& prevout = COutPoint(uint256(77), 0))
    {
        CMutableTransaction mtx;
        if (fCoinStake) {
            mtx.vin.emplace_back(prevout);
            mtx.vout.emplace_back(0, CScript());
        } else {
            mtx.vin.resize(1);
            mtx.vin[0].scriptSig = CScript() << nMarker << OP_0;
        }
        mtx.vout.emplace_back(nValue, scriptPayee);
        if (fCoinStake) mtx.nLockTime = static_cast<uint32_t>(nMarker);
        return CTransaction(mtx);
    }

    // Puts tx into the wallet as if it had been seen in the active chain's
    // block at nHeight (its merkle branch taken as checked).
    uint256 LinkToBlock(const CTransaction& tx, int nHeight)
    {
        CWalletTx wtx(wallet.get(), tx);
        {
            LOCK(cs_main);
            wtx.hashBlock = chainActive[nHeight]->GetBlockHash();
        }
        wtx.nIndex = 1;
        wtx.fMerkleVerified = true;
        LOCK(wallet->cs_wallet);
        wallet->AddToWallet(wtx, true);
        return tx.GetHash();
    }

    int Depth(const uint256& hash, bool fEnableIX = true) const
    {
        LOCK2(cs_main, wallet->cs_wallet);
        return Wtx(hash).GetConfirmationDepth(fEnableIX);
    }

    WalletDbKind kind;
    const std::string strWalletFile = "wallet.dat";
    TestChainNode node;
    const CKey key = FixedKey(7);
    std::unique_ptr<CWallet> wallet;
};

// The same on a database environment in the data directory.
class WalletChainDiskTest : public WalletChainTest
{
protected:
    WalletChainDiskTest() : WalletChainTest(WalletDbKind::DISK) {}
};

#endif // KLQ_TEST_UTIL_WALLET_CHAIN_SETUP_H
