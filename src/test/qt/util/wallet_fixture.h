// A regression-test wallet for the GUI's wallet tests and benchmarks: a
// temporary data directory, the wallet's file in the in-memory database
// environment, an active chain of bare block-index entries, a fixed clock,
// and helpers that put received, sent, staked and coinbase transactions
// into the wallet as if they were in a block of that chain, in the memory
// pool, or in neither (conflicted).
#ifndef KLQ_TEST_QT_UTIL_WALLET_FIXTURE_H
#define KLQ_TEST_QT_UTIL_WALLET_FIXTURE_H

#include "chain/chainload.h"
#include "chain/main.h"
#include "chain/txmempool.h"
#include "consensus/chainparams.h"
#include "masternode/instantx.h"
#include "script/key.h"
#include "test/util/script_keys.h"
#include "test/util/walletdb_setup.h"
#include "util/utiltime.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <memory>
#include <stdexcept>
#include <vector>

class RegtestWalletFixture
{
public:
    // Where a transaction is: a height of the active chain, or one of these.
    static const int IN_POOL = -1;
    static const int NOWHERE = -2;
    // The fixed clock, and the default time the wallet received a transaction.
    static const int64_t NOW = 1600000000;

    explicit RegtestWalletFixture(int nChainHeight = 200)
    {
        SelectNetwork(CBaseChainParams::REGTEST);
        SetMockedTime(NOW);
        ClearBlockIndex();
        mempool.RemoveAll();
        ClearTransactionLocks();
        { CWalletDB create("wallet.dat", "cr+"); }
        wallet = std::make_unique<CWallet>("wallet.dat");
        ExtendChain(nChainHeight);
    }
    ~RegtestWalletFixture()
    {
        wallet.reset();
        mempool.RemoveAll();
        ClearTransactionLocks();
        ClearBlockIndex();
        SetMockedTime(0);
    }
    RegtestWalletFixture(const RegtestWalletFixture&) = delete;
    RegtestWalletFixture& operator=(const RegtestWalletFixture&) = delete;

    // A new key of the wallet and its pay-to-key-hash script.
    CScript NewScript()
    {
        CKey key;
        key.GenerateNew(true);
        LOCK(wallet->cs_wallet);
        if (!wallet->AddKeyWithPubKey(key, key.GetPubKey())) throw std::runtime_error("key not stored");
        return PayToKeyHashScript(key.GetPubKey());
    }
    // A script of a key the wallet does not hold.
    static CScript ForeignScript(unsigned char n) { return PayToKeyHashScript(FixedKey(n).GetPubKey()); }
    // A foreign script the wallet watches.
    CScript WatchOnlyScript(unsigned char n)
    {
        const CScript script = ForeignScript(n);
        LOCK(wallet->cs_wallet);
        wallet->AddWatchOnly(script);
        return script;
    }
    static CTxDestination DestinationOf(const CScript& script)
    {
        CTxDestination dest;
        DestinationFromScript(script, dest);
        return dest;
    }
    static std::string AddressOf(const CScript& script) { return CGorvaneAddress(DestinationOf(script)).ToString(); }
    void SetLabel(const CScript& script, const std::string& strLabel, const std::string& strPurpose = "receive")
    {
        wallet->SetAddressBook(DestinationOf(script), strLabel, strPurpose);
    }

    // Extends (or cuts back) the active chain to nHeight.
    void ExtendChain(int nHeight)
    {
        LOCK(cs_main);
        while (static_cast<int>(vActive.size()) <= nHeight)
            vActive.push_back(NewIndexEntry(static_cast<int>(vActive.size()), vActive.empty() ? nullptr : vActive.back()));
        chainActive.SetTip(vActive[nHeight]);
    }
    int Height() const
    {
        LOCK(cs_main);
        return chainActive.Height();
    }
    uint256 BlockHash(int nHeight) const { return vActive.at(nHeight)->GetBlockHash(); }
    // A block at nHeight on a branch off the active chain.
    uint256 SideBlock(int nHeight)
    {
        LOCK(cs_main);
        return NewIndexEntry(nHeight, vActive.at(nHeight - 1), 0x51de)->GetBlockHash();
    }

    // Puts the transaction into the wallet (as the loader does, keeping the
    // time given) in the block at nWhere, in the pool or nowhere; with
    // fNotify the wallet announces it as new.
    const CWalletTx& Add(const CTransaction& tx, int nWhere, uint32_t nTimeReceived = NOW, bool fNotify = false)
    {
        return AddInBlock(tx, nWhere >= 0 ? BlockHash(nWhere) : uint256(), nWhere, nTimeReceived, fNotify);
    }
    const CWalletTx& AddInBlock(const CTransaction& tx, const uint256& hashBlock, int nWhere,
                                uint32_t nTimeReceived = NOW, bool fNotify = false)
    {
        CWalletTx wtx(wallet.get(), tx);
        if (hashBlock != 0) {
            wtx.hashBlock = hashBlock;
            wtx.nIndex = 1;
            wtx.fMerkleVerified = true;
        }
        wtx.nTimeReceived = nTimeReceived;
        wtx.nTimeSmart = nTimeReceived;
        if (nWhere == IN_POOL) mempool.AddEntry(tx.GetHash(), CTxPoolEntry(tx, 0, nTimeReceived, 0, Height()));
        LOCK2(cs_main, wallet->cs_wallet);
        wallet->AddToWallet(wtx, true);
        if (fNotify) wallet->TransactionChanged(wallet.get(), tx.GetHash(), CT_NEW);
        return wallet->mapWallet.at(tx.GetHash());
    }

    // A payment of each value to its script from a foreign coin.
    CTransaction Receive(const std::vector<std::pair<CScript, CAmount>>& vOut)
    {
        CMutableTransaction mtx;
        mtx.vin.emplace_back(COutPoint(NextForeignHash(), 0));
        for (const auto& out : vOut)
            mtx.vout.emplace_back(out.second, out.first);
        return CTransaction(mtx);
    }
    CTransaction Receive(const CScript& script, CAmount nValue) { return Receive({{script, nValue}}); }
    // A spend of the given coins (outputs of wallet transactions) to vOut.
    static CTransaction Spend(const std::vector<COutPoint>& vCoins, const std::vector<std::pair<CScript, CAmount>>& vOut)
    {
        CMutableTransaction mtx;
        for (const COutPoint& coin : vCoins)
            mtx.vin.emplace_back(coin);
        for (const auto& out : vOut)
            mtx.vout.emplace_back(out.second, out.first);
        return CTransaction(mtx);
    }
    // A coinstake spending prevout: the empty first output, then vOut.
    static CTransaction CoinStake(const COutPoint& prevout, const std::vector<std::pair<CScript, CAmount>>& vOut)
    {
        CMutableTransaction mtx;
        mtx.vin.emplace_back(prevout);
        mtx.vout.emplace_back(0, CScript());
        for (const auto& out : vOut)
            mtx.vout.emplace_back(out.second, out.first);
        return CTransaction(mtx);
    }
    // A coinbase paying vOut; nMarker makes its id unique.
    static CTransaction Coinbase(const std::vector<std::pair<CScript, CAmount>>& vOut, int nMarker)
    {
        CMutableTransaction mtx;
        mtx.vin.resize(1);
        mtx.vin[0].scriptSig = CScript() << nMarker << OP_0;
        for (const auto& out : vOut)
            mtx.vout.emplace_back(out.second, out.first);
        return CTransaction(mtx);
    }

    // How often peers asked for the hash.
    void SetRequestCount(const uint256& hash, int nCount)
    {
        LOCK(wallet->cs_wallet);
        wallet->mapRequestCounts[hash] = nCount;
    }
    // A lock of the transaction with nVotes votes at its height, timing out
    // at nTimeout.
    static void SetLockVotes(const uint256& txid, int nVotes, int64_t nTimeout = NOW + 3600)
    {
        LOCK(cs_instantx);
        CTransactionLock& lock = mapTransactionLocks[txid];
        lock.txHash = txid;
        lock.nBlockHeight = 100;
        lock.nTimeout = static_cast<int>(nTimeout);
        lock.vecVotes.clear();
        for (int i = 0; i < nVotes; i++) {
            CConsensusVote vote;
            vote.txHash = txid;
            vote.nBlockHeight = 100;
            lock.vecVotes.push_back(vote);
        }
    }
    // One more completed instant lock of a wallet transaction.
    static void CompleteLock()
    {
        LOCK(cs_instantx);
        nCompletedTxLocks++;
    }

    WalletDbEnvironment environment{WalletDbKind::MOCK};
    std::unique_ptr<CWallet> wallet;

private:
    std::vector<CBlockIndex*> vActive;
    uint32_t nForeign = 0;

    uint256 NextForeignHash() { return uint256(0xf0000000ULL + ++nForeign); }

    // An entry of mapBlockIndex (freed by ClearBlockIndex); cs_main held.
    static CBlockIndex* NewIndexEntry(int nHeight, CBlockIndex* pprev, uint64_t nBranch = 0)
    {
        CBlockIndex* pindex = new CBlockIndex();
        pindex->nHeight = nHeight;
        pindex->pprev = pprev;
        pindex->nTime = static_cast<uint32_t>(NOW - 60 * (10000 - nHeight));
        const uint256 hash = uint256((nBranch << 32) + 0xb10c0000ULL + static_cast<uint64_t>(nHeight));
        pindex->pBlockHash = &mapBlockIndex.emplace(hash, pindex).first->first;
        return pindex;
    }
};

#endif // KLQ_TEST_QT_UTIL_WALLET_FIXTURE_H
