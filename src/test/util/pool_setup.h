// A coins tip over memory on a straight indexed chain, with the global pool
// emptied, and helpers that fund and sign pay-to-key-hash spends, for tests
// and benchmarks of memory-pool acceptance.
#ifndef KLQ_TEST_UTIL_POOL_SETUP_H
#define KLQ_TEST_UTIL_POOL_SETUP_H

#include "chain/blockfiles.h"
#include "chain/main.h"
#include "chain/txmempool.h"
#include "consensus/coins.h"
#include "script/key.h"
#include "test/util/coins_memory_view.h"
#include "test/util/script_keys.h"
#include "util/hash.h"
#include "util/clientversion.h"
#include "util/util.h"

#include <boost/filesystem/operations.hpp>

#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

class TestPoolChain
{
public:
    CCoinsViewMemory base;
    std::unique_ptr<CCoinsViewCache> tip;
    const CKey key;
    const CScript scriptKey;

    // Entries 0..nHeight in mapBlockIndex, the active chain on them, and
    // pcoinsTip at the tip. The caller clears mapBlockIndex afterwards.
    explicit TestPoolChain(int nHeight, unsigned char chKey = 7)
        : key(FixedKey(chKey)), scriptKey(PayToKeyHashScript(key.GetPubKey()))
    {
        CBlockIndex* pprev = nullptr;
        for (int h = 0; h <= nHeight; h++) {
            CBlockIndex* pindex = InsertBlockIndex(Tag(0x10000000u + h));
            pindex->pprev = pprev;
            pindex->nHeight = h;
            pindex->nTime = 1600000000 + 60 * h;
            pindex->BuildSkip();
            pprev = pindex;
        }
        chainActive.SetTip(pprev);
        base.hashBestBlock = pprev->GetBlockHash();
        tip.reset(new CCoinsViewCache(&base));
        pcoinsTip = tip.get();
        ClearPool();
    }

    ~TestPoolChain()
    {
        ClearPool();
        pcoinsTip = nullptr;
    }

    TestPoolChain(const TestPoolChain&) = delete;
    TestPoolChain& operator=(const TestPoolChain&) = delete;

    static void ClearPool()
    {
        mempool.RemoveAll();
        {
            LOCK(mempool.cs);
            mempool.mapPrioritisation.clear();
        }
    }

    static uint256 Tag(uint64_t n)
    {
        CHashingWriter ss(SERTYPE_HASH, 0);
        ss << n;
        return ss.GetHash();
    }

    // A coins record of nOutputs outputs of nValue at nHeight, paying to
    // script (the key when empty); returns its txid.
    uint256 AddCoins(CAmount nValue, int nHeight, int nOutputs = 1, const CScript& script = CScript())
    {
        const uint256 txid = Tag(nNextCoins++);
        CCoinsModifier coins = tip->ModifyCoins(txid);
        coins->nHeight = nHeight;
        coins->nVersion = 1;
        coins->vout.assign(nOutputs, CTxOut(nValue, script.empty() ? scriptKey : script));
        return txid;
    }

    // Signs every input of mtx against the output script it spends, as the
    // tip or the given parent shows it.
    CTransaction Sign(CMutableTransaction mtx, const CKey& signer, int nHashType = HASHTYPE_ALL) const
    {
        const CTransaction txUnsigned(mtx);
        for (unsigned int i = 0; i < mtx.vin.size(); i++) {
            const std::vector<unsigned char> vchSig = SignInput(signer, scriptKey, txUnsigned, i, nHashType);
            mtx.vin[i].scriptSig = CScript() << vchSig << PubKeyBytes(signer.GetPubKey());
        }
        return CTransaction(mtx);
    }

    // A spend of the outpoints into one output of nValueOut to the key.
    CTransaction Spend(const std::vector<COutPoint>& vPrevouts, CAmount nValueOut) const
    {
        CMutableTransaction mtx;
        for (const COutPoint& prevout : vPrevouts)
            mtx.vin.emplace_back(prevout);
        mtx.vout.emplace_back(nValueOut, scriptKey);
        return Sign(mtx, key);
    }

    // A block holding the transactions stored at nHeight so far and vtx
    // after a coinbase, written to the block files of
    // the data directory, replaces the chain's entry at nHeight (below or at
    // the tip), and the transactions' coins are added at that height: the
    // transactions are then found in their block as the node looks them up
    // without a transaction index (off the regression-test network, with
    // the proof-of-work check skipped). Returns the block's hash.
    uint256 StoreBlockAt(int nHeight, const std::vector<CTransaction>& vtx)
    {
        CMutableTransaction mtxCoinbase;
        mtxCoinbase.vin.resize(1);
        mtxCoinbase.vin[0].scriptSig = CScript() << static_cast<int64_t>(nHeight) << OP_0;
        mtxCoinbase.vout.emplace_back(0, CScript() << OP_1);
        CBlock block;
        block.nVersion = 4;
        block.hashPrevBlock = chainActive[nHeight - 1]->GetBlockHash();
        block.nTime = chainActive[nHeight]->nTime;
        block.nBits = 0x207fffff;
        block.vtx.push_back(CTransaction(mtxCoinbase));
        std::vector<CTransaction>& vStored = mapStoredTransactions[nHeight];
        vStored.insert(vStored.end(), vtx.begin(), vtx.end());
        block.vtx.insert(block.vtx.end(), vStored.begin(), vStored.end());
        block.hashMerkleRoot = block.ComputeMerkleTree();
        uint256 bnTarget;
        bnTarget.SetCompact(block.nBits);
        while (block.GetHash() > bnTarget)
            block.nNonce++;
        boost::filesystem::create_directories(GetDataDirectory() / "blocks");
        CBlockFilePos pos(0, nNextBlockFilePos);
        if (!WriteBlockToDisk(block, pos)) throw std::runtime_error("block write failed");
        nNextBlockFilePos = pos.nPos + static_cast<unsigned int>(block.GetSerializeSize(SERTYPE_DISK,
                                                                                          CLIENT_VERSION_NUMBER));

        CBlockIndex* pindexOld = chainActive[nHeight];
        CBlockIndex* pindex = InsertBlockIndex(block.GetHash());
        pindex->pprev = pindexOld->pprev;
        pindex->nHeight = nHeight;
        pindex->nTime = block.nTime;
        pindex->nFile = pos.nFile;
        pindex->nBlockPos = pos.nPos;
        pindex->nStatus |= BLOCK_HAVE_DATA;
        pindex->BuildSkip();
        CBlockIndex* pindexTip = chainActive.Tip();
        if (pindexTip == pindexOld) pindexTip = pindex;
        else chainActive[nHeight + 1]->pprev = pindex;
        chainActive.SetTip(pindex);
        chainActive.SetTip(pindexTip);
        for (const CTransaction& tx : vtx) {
            CCoinsModifier coins = tip->ModifyCoins(tx.GetHash());
            coins->nHeight = nHeight;
            coins->nVersion = 1;
            coins->vout = tx.vout;
        }
        return block.GetHash();
    }

private:
    uint64_t nNextCoins = 1;
    unsigned int nNextBlockFilePos = 0;
    std::map<int, std::vector<CTransaction>> mapStoredTransactions;
};

#endif // KLQ_TEST_UTIL_POOL_SETUP_H
