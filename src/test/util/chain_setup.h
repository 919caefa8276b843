// A node's chain state on the regression-test network in a temporary data
// directory: real LevelDB databases and block files, start-up and shutdown
// as the node does them (clean or not), and a miner of proof-of-work blocks
// whose coinbases and spends pay a test key.
#ifndef KLQ_TEST_UTIL_CHAIN_SETUP_H
#define KLQ_TEST_UTIL_CHAIN_SETUP_H

#include "chain/blockaccept.h"
#include "chain/blockfiles.h"
#include "chain/blockreward.h"
#include "chain/chainactivation.h"
#include "chain/chainload.h"
#include "chain/chaintip.h"
#include "chain/main.h"
#include "chain/txdb.h"
#include "chain/txmempool.h"
#include "consensus/chainparams.h"
#include "consensus/coins.h"
#include "consensus/pow.h"
#include "consensus/validationstate.h"
#include "script/keystore.h"
#include "script/sign.h"
#include "test/util/datadir_setup.h"
#include "test/util/script_keys.h"
#include "util/logging.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Empties every chain-state global that a node run leaves behind.
inline void ResetChainEngineGlobals()
{
    ClearBlockIndex();
    LOCK(cs_main);
    mapBlockSourcePeer.clear();
    mapRejectedBlockTimes.clear();
    mapBlockProofOfStake.clear();
    fLargeForkWarning = false;
    fLongerInvalidChainWarning = false;
    fReindexing = false;
    fImportingBlocks = false;
    fTransactionIndex = true;
    // A fatal error of an earlier run (a refused write) leaves its warning.
    SetNodeWarning("");
    mempool.RemoveAll();
    LOCK(cs_LastBlockFile);
    vBlockFileInfo.clear();
    nLastBlockFile = 0;
    setDirtyBlockFileInfo.clear();
}

// One spendable output of the test key.
struct TestCoin {
    COutPoint outpoint;
    CTxOut txout;
};

class TestChainNode
{
    // A temporary data directory, unless the node runs in a given one.
    std::unique_ptr<TestDataDirectory> pDataDir;

public:
    CBasicKeyStore keystore;
    CScript scriptPayee;
    CCoinsViewDB* pcoinsdb = nullptr;
    // Spacing that keeps the proof-of-work target at its limit.
    static const uint32_t nBlockSpacing = 130;

    // In a temporary data directory, or in strDataDir (kept) when given.
    explicit TestChainNode(const std::string& strDataDir = "")
    {
        if (strDataDir.empty()) {
            pDataDir = std::make_unique<TestDataDirectory>(CBaseChainParams::REGTEST);
        } else {
            boost::filesystem::create_directories(strDataDir);
            mapOptions["-datadir"] = strDataDir;
            SelectBaseParams(CBaseChainParams::REGTEST);
            ClearDataDirectoryCache();
        }
        SelectNetwork(CBaseChainParams::REGTEST);
        ResetChainEngineGlobals();
        fCheckBlockIndex = true;
        const CKey key = FixedKey(7);
        keystore.AddKey(key);
        scriptPayee = PayToKeyHashScript(key.GetPubKey());
    }
    ~TestChainNode()
    {
        if (pcoinsTip != nullptr) Stop(true);
        ResetChainEngineGlobals();
        fCheckBlockIndex = false;
    }
    TestChainNode(const TestChainNode&) = delete;
    TestChainNode& operator=(const TestChainNode&) = delete;

    std::string ReadDebugLog() const
    {
        std::ifstream file((GetDataDirectory(true) / "debug.log").string(), std::ios::binary);
        std::ostringstream ss;
        ss << file.rdbuf();
        return ss.str();
    }

    // Rewrites pindex's stored block with its coinbase paying one unit more:
    // the block reads back with the header, and so the hash, that its entry
    // expects, but no longer matches what connecting it wrote.
    static void DamageStoredBody(const CBlockIndex* pindex)
    {
        CBlock block;
        if (!ReadBlockFromDisk(block, pindex)) throw std::runtime_error("cannot read the block to damage");
        CMutableTransaction coinbase(block.vtx[0]);
        coinbase.vout[0].nValue += 1;
        block.vtx[0] = CTransaction(coinbase);
        const CBlockFilePos pos = GetBlockPos(pindex);
        CAutoFile file(fopen(BlockFilePath(pos, "blk").string().c_str(), "r+b"), SERTYPE_DISK, CLIENT_VERSION_NUMBER);
        if (file.IsNull() || fseek(file.Get(), pos.nPos, SEEK_SET) != 0)
            throw std::runtime_error("cannot open the block file to damage");
        file << block;
    }

    // Opens the databases and loads, initialises and activates the chain as
    // start-up does; false with the load error in strError.
    bool Start(std::string& strError, bool fWipe = false)
    {
        pBlockIndexDB = new CBlockIndexDB(1 << 20, false, fWipe);
        pcoinsdb = new CCoinsViewDB(1 << 22, false, fWipe);
        pcoinsTip = new CCoinsViewCache(pcoinsdb);
        if (fReindexing) pBlockIndexDB->WriteReindexing(true);
        if (!LoadBlockIndex(strError)) return false;
        if (!InitializeBlockDatabase()) {
            strError = "InitializeBlockDatabase failed";
            return false;
        }
        CValidationState state;
        return ActivateBestChainAtStartUp(state);
    }
    void Start()
    {
        std::string strError;
        if (!Start(strError)) throw std::runtime_error("start-up failed: " + strError);
    }

    // With fClean the chain state is written and the shutdown recorded, as
    // the prepared shutdown does; otherwise the process seems to vanish.
    void Stop(bool fClean)
    {
        if (fClean) {
            FlushChainStateNow();
            pBlockIndexDB->WriteFlag("shutdown", true);
        }
        delete pcoinsTip;
        pcoinsTip = nullptr;
        delete pcoinsdb;
        pcoinsdb = nullptr;
        delete pBlockIndexDB;
        pBlockIndexDB = nullptr;
        ResetChainEngineGlobals();
    }

    // Re-reads the block files into wiped databases, as "-reindex" does.
    void Reindex()
    {
        fReindexing = true;
        std::string strError;
        if (!Start(strError, true)) throw std::runtime_error("re-index start-up failed: " + strError);
        for (int nFile = 0;; nFile++) {
            CBlockFilePos pos(nFile, 0);
            if (!boost::filesystem::exists(BlockFilePath(pos, "blk"))) break;
            FILE* file = OpenBlockFile(pos, true);
            if (file == nullptr) break;
            LoadExternalBlockFile(file, &pos);
        }
        pBlockIndexDB->WriteReindexing(false);
        fReindexing = false;
        if (!InitializeBlockDatabase()) throw std::runtime_error("InitializeBlockDatabase failed");
    }

    CBlockIndex* Tip() const
    {
        LOCK(cs_main);
        return chainActive.Tip();
    }
    int Height() const
    {
        LOCK(cs_main);
        return chainActive.Height();
    }
    CBlockIndex* Lookup(const uint256& hash) const
    {
        LOCK(cs_main);
        const auto it = mapBlockIndex.find(hash);
        return it == mapBlockIndex.end() ? nullptr : it->second;
    }

    // A zero-fee spend of coin to nOutputs equal outputs of the test key.
    CTransaction Spend(const TestCoin& coin, int nOutputs = 1) const
    {
        CMutableTransaction mtx;
        mtx.vin.emplace_back(coin.outpoint);
        const CAmount nEach = coin.txout.nValue / nOutputs;
        for (int i = 0; i < nOutputs; i++)
            mtx.vout.emplace_back(i + 1 == nOutputs ? coin.txout.nValue - nEach * (nOutputs - 1) : nEach,
                                  scriptPayee);
        if (!SignSignature(keystore, coin.txout.scriptPubKey, mtx, 0)) throw std::runtime_error("signing failed");
        return CTransaction(mtx);
    }

    // A zero-fee spend of all the coins to one output of the test key.
    CTransaction SpendAll(const std::vector<TestCoin>& vCoins) const
    {
        CMutableTransaction mtx;
        CAmount nTotal = 0;
        for (const TestCoin& coin : vCoins) {
            mtx.vin.emplace_back(coin.outpoint);
            nTotal += coin.txout.nValue;
        }
        mtx.vout.emplace_back(nTotal, scriptPayee);
        for (size_t i = 0; i < vCoins.size(); i++)
            if (!SignSignature(keystore, vCoins[i].txout.scriptPubKey, mtx, static_cast<unsigned int>(i)))
                throw std::runtime_error("signing failed");
        return CTransaction(mtx);
    }

    // The outputs of tx, as coins to spend later.
    static std::vector<TestCoin> CoinsOf(const CTransaction& tx)
    {
        std::vector<TestCoin> vCoins;
        for (uint32_t n = 0; n < tx.vout.size(); n++)
            vCoins.push_back(TestCoin{COutPoint(tx.GetHash(), n), tx.vout[n]});
        return vCoins;
    }

    // A block on pprev with a coinbase paying the block reward to the test
    // key (nExtraValue more, to make it overpay), the given transactions
    // (zero fee) and a proof of work that meets the rule's target.
    CBlock CreateBlock(const CBlockIndex* pprev, const std::vector<CTransaction>& vtx = {}, uint32_t nTime = 0,
                       CAmount nExtraValue = 0) const
    {
        CBlock block;
        block.hashPrevBlock = pprev->GetBlockHash();
        block.nTime = nTime ? nTime : pprev->nTime + nBlockSpacing;
        {
            LOCK(cs_main);
            block.nBits = GetNextTargetBits(pprev, &block);
            CMutableTransaction coinbase;
            coinbase.vin.resize(1);
            coinbase.vin[0].scriptSig = CScript() << static_cast<int64_t>(pprev->nHeight + 1) << OP_0;
            coinbase.vout.emplace_back(GetBlockReward(pprev->nHeight) + nExtraValue, scriptPayee);
            block.vtx.push_back(CTransaction(coinbase));
        }
        block.vtx.insert(block.vtx.end(), vtx.begin(), vtx.end());
        block.hashMerkleRoot = block.ComputeMerkleTree();
        Mine(block);
        return block;
    }

    // Finds the lowest nonce from the current one that meets the target, on
    // a few threads (targets past height 24 of this network take thousands
    // of hashes), so the result is the same whatever the threads do. The
    // hash is compared directly: CheckProofOfWork logs every miss.
    static void Mine(CBlock& block)
    {
        uint256 bnTarget;
        bnTarget.SetCompact(block.nBits);
        const CBlockHeader header = block.GetBlockHeader();
        const uint32_t nThreads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
        std::atomic<uint64_t> nBest{UINT64_MAX};
        std::vector<std::thread> vThreads;
        for (uint32_t t = 0; t < nThreads; t++) {
            vThreads.emplace_back([&, t]() {
                CBlockHeader candidate = header;
                for (uint64_t n = uint64_t(header.nNonce) + t; n < nBest; n += nThreads) {
                    candidate.nNonce = static_cast<uint32_t>(n);
                    if (candidate.GetHash() > bnTarget) continue;
                    uint64_t nPrev = nBest;
                    while (n < nPrev && !nBest.compare_exchange_weak(nPrev, n)) {
                    }
                    break;
                }
            });
        }
        for (std::thread& thread : vThreads)
            thread.join();
        block.nNonce = static_cast<uint32_t>(nBest.load());
    }

    // Hands the block to ProcessNewBlock; true when it was accepted.
    bool Process(CBlock block, CValidationState* pstate = nullptr)
    {
        CValidationState state;
        const bool fAccepted = ProcessNewBlock(state, NO_PEER, &block);
        if (pstate) *pstate = state;
        return fAccepted;
    }

    // Mines and processes n blocks on the tip; returns the last one.
    CBlock Extend(int n, const std::vector<CTransaction>& vtxFirst = {})
    {
        CBlock block;
        for (int i = 0; i < n; i++) {
            block = CreateBlock(Tip(), i == 0 ? vtxFirst : std::vector<CTransaction>());
            if (!Process(block)) throw std::runtime_error("a mined block was refused");
        }
        return block;
    }

    // Block 1's coinbase (the chain's only large coin) split into n coins
    // in a block mined on the tip; the first 16 blocks mature it.
    std::vector<TestCoin> FundCoins(int n)
    {
        if (Height() < 16) Extend(16 - Height());
        CBlock block1;
        if (!ReadBlockFromDisk(block1, Tip()->GetAncestorAt(1))) throw std::runtime_error("block 1 unreadable");
        const CTransaction txFund = Spend(CoinsOf(block1.vtx[0])[0], n);
        Extend(1, {txFund});
        return CoinsOf(txFund);
    }
};

#endif // KLQ_TEST_UTIL_CHAIN_SETUP_H
