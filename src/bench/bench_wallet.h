// Wallets for the wallet benchmarks: the wallet's key, payments to it, and a
// wallet without a file whose payments are linked to the blocks of a
// 100-block active chain, on a data directory of its own.
#ifndef KLQ_BENCH_BENCH_WALLET_H
#define KLQ_BENCH_BENCH_WALLET_H

#include "bench/bench_datadir.h"
#include "chain/chainload.h"
#include "chain/main.h"
#include "script/standard.h"
#include "test/util/pool_setup.h"
#include "test/util/script_keys.h"
#include "wallet/wallet.h"

#include <functional>

inline const CKey& WalletKey()
{
    static const CKey key = FixedKey(7);
    return key;
}

// A payment of the usual size to the wallet: one input of a stranger, nValue
// to the wallet's key and 500 units to another.
inline CTransaction BenchPayment(int i, CAmount nValue)
{
    const std::vector<unsigned char> vchSig(107, 0x51);
    CMutableTransaction mtx;
    mtx.vin.push_back(CTxIn(uint256(static_cast<uint64_t>(i) + 1), 0, CScript(vchSig.begin(), vchSig.end())));
    mtx.vout.push_back(CTxOut(nValue, PayToKeyHashScript(WalletKey().GetPubKey())));
    mtx.vout.push_back(CTxOut(500, PayToKeyHashScript(FixedKey(9).GetPubKey())));
    return CTransaction(mtx);
}

// nTxs payments of value(i), payment i linked to block i % 100.
class BenchLinkedWallet
{
public:
    BenchLinkedWallet(int nTxs, const std::function<CAmount(int)>& value) : chain(100)
    {
        LOCK(wallet.cs_wallet);
        wallet.CCryptoKeyStore::AddKeyWithPubKey(WalletKey(), WalletKey().GetPubKey());
        for (int i = 0; i < nTxs; i++) {
            CWalletTx wtx(&wallet, BenchPayment(i, value(i)));
            wtx.hashBlock = chainActive[i % 100]->GetBlockHash();
            wtx.nIndex = 1;
            wtx.fMerkleVerified = true;
            wallet.AddToWallet(wtx, true);
        }
    }
    ~BenchLinkedWallet()
    {
        LOCK(cs_main);
        chainActive.SetTip(nullptr);
        ClearBlockIndex();
    }

    BenchDataDirectory dataDir;
    TestPoolChain chain;
    CWallet wallet;
};

#endif // KLQ_BENCH_BENCH_WALLET_H
