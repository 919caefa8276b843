// Block assembly from the memory pool, the coinbase extra nonce and block
// time, and the proof-of-work and proof-of-stake production loop.
#include "chain/miner.h"

#include "chain/blockaccept.h"
#include "chain/blockreward.h"
#include "chain/inputcheck.h"
#include "chain/kernel.h"
#include "chain/main.h"
#include "chain/masternodeinterface.h"
#include "chain/peerinterface.h"
#include "chain/txcheck.h"
#include "chain/txmempool.h"
#include "chain/walletinterface.h"
#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "consensus/coins.h"
#include "consensus/pow.h"
#include "consensus/validationstate.h"
#include "script/script.h"
#include "util/adjustedtime.h"
#include "util/check.h"
#include "util/logging.h"
#include "util/threadutil.h"
#include "util/util.h"
#include "util/utilmoneystr.h"
#include "util/utiltime.h"
#include "util/version.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <list>
#include <map>
#include <mutex>
#include <set>

namespace {

// Largest serialized block and most signature operations in one block.
const unsigned int MAX_BLOCK_SIZE = 2000000;
const unsigned int MAX_BLOCK_SIGOPS = 40000;

// A pool transaction that spends outputs of other pool transactions: it
// joins the heap once every such parent is in the block.
struct CWaitingTx {
    const CTransaction* ptx;
    std::set<uint256> setWaitingFor;
    double dPriority = 0;
    CFeeRate feeRate;
    // Left out for a missing input: never released to the heap.
    bool fDropped = false;

    explicit CWaitingTx(const CTransaction* ptxIn) : ptx(ptxIn) {}
};

unsigned int ReadSizeOption(const char* pszName, unsigned int nDefault)
{
    // Taken as unsigned 32-bit, so a negative value reads as a huge one.
    return static_cast<unsigned int>(GetOptionInt(pszName, nDefault));
}

unsigned int NetworkSize(const CTransaction& tx)
{
    return static_cast<unsigned int>(GetSerializeSize(tx, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION));
}

// The previous-block hash the last IncrementExtraNonce saw.
std::mutex csExtraNonce;
uint256 hashExtraNoncePrevBlock;

} // namespace

std::atomic<uint64_t> nLastTemplateTxCount{0};
std::atomic<uint64_t> nLastTemplateSize{0};
std::atomic<int64_t> nLastStakeSearchTime{0};
std::atomic<int64_t> nLastStakeSearchInterval{0};

void UpdateBlockTime(CBlock* pblock, const CBlockIndex* pindexPrev)
{
    pblock->nTime = static_cast<uint32_t>(std::max(pindexPrev->GetMedianTimePast() + 1, GetNetworkAdjustedTime()));
    // The target of a minimum-difficulty network depends on the block time.
    if (Params().AllowMinDifficultyBlocks()) pblock->nBits = GetNextTargetBits(pindexPrev, pblock);
}

std::unique_ptr<CBlockTemplate> CreateNewBlock(const CScript& scriptPubKeyIn, CWalletInterface* pwallet, bool fProofOfStake)
{
    std::unique_ptr<CBlockTemplate> pblocktemplate(new CBlockTemplate());
    CBlock& block = pblocktemplate->block;
    block.nVersion = ASSEMBLED_BLOCK_VERSION;

    const CBlockIndex* pindexStart;
    {
        LOCK(cs_main);
        pindexStart = chainActive.Tip();
    }
    if (pindexStart == nullptr) return nullptr;

    // The coinbase pays the reward of the tip's height, not the new block's.
    CMutableTransaction txNew;
    txNew.vin.resize(1);
    txNew.vout.resize(1);
    txNew.vout[0].scriptPubKey = scriptPubKeyIn;
    {
        LOCK(cs_main);
        txNew.vout[0].nValue = GetBlockReward(pindexStart->nHeight);
    }
    block.vtx.push_back(CTransaction(txNew));
    pblocktemplate->vFees.push_back(-1);
    pblocktemplate->vSigOps.push_back(-1);

    int64_t nExpected = 0;
    nLastStakeSearchTime.compare_exchange_strong(nExpected, GetNetworkAdjustedTime());

    // The tip whose target the kernel was searched against.
    const CBlockIndex* pindexStakeTip = nullptr;
    if (fProofOfStake) {
        boost::this_thread::interruption_point();
        if (pwallet == nullptr) return nullptr;
        block.nTime = static_cast<uint32_t>(GetNetworkAdjustedTime());
        {
            LOCK(cs_main);
            pindexStakeTip = chainActive.Tip();
            block.nBits = GetNextTargetBits(pindexStakeTip, &block);
        }
        const int64_t nSearchTime = block.nTime;
        bool fStakeFound = false;
        if (nSearchTime >= nLastStakeSearchTime) {
            CMutableTransaction txCoinStake;
            unsigned int nTxNewTime = 0;
            const int64_t nSearchInterval = nSearchTime - nLastStakeSearchTime;
            if (pwallet->CreateCoinStake(pwallet->KeyStore(), block.nBits, nSearchInterval, txCoinStake, nTxNewTime)) {
                block.nTime = nTxNewTime;
                txNew.vout[0].SetEmpty();
                block.vtx[0] = CTransaction(txNew);
                block.vtx.push_back(CTransaction(txCoinStake));
                fStakeFound = true;
            }
            nLastStakeSearchInterval = nSearchInterval;
            nLastStakeSearchTime = nSearchTime;
        }
        if (!fStakeFound) return nullptr;
    }

    // Sizes: the largest block, the room kept for high priority whatever
    // the fee, and the size up to which free transactions are taken.
    const unsigned int nBlockMaxSize = std::max(
        BLOCK_MIN_SIZE_RESERVE,
        std::min(MAX_BLOCK_SIZE - BLOCK_MIN_SIZE_RESERVE, ReadSizeOption("-blockmaxsize", DEFAULT_BLOCK_MAX_SIZE)));
    const unsigned int nBlockPrioritySize =
        std::min(nBlockMaxSize, ReadSizeOption("-blockprioritysize", DEFAULT_BLOCK_PRIORITY_SIZE));
    const unsigned int nBlockMinSize =
        std::min(nBlockMaxSize, ReadSizeOption("-blockminsize", DEFAULT_BLOCK_MIN_SIZE));

    {
        LOCK(cs_main);
        // Released before the payee is asked for, below.
        std::unique_lock<CLockableSection> lockPool(mempool.cs);
        const CBlockIndex* pindexPrev = chainActive.Tip();
        // A stake found for another tip (the search may wait for the clock
        // while a block arrives) met that tip's target: unless this tip asks
        // the same, and the stake's time still comes after this tip's median
        // time, the block would be refused. The minter searches again.
        if (fProofOfStake && pindexPrev != pindexStakeTip &&
            (GetNextTargetBits(pindexPrev, &block) != block.nBits ||
             static_cast<int64_t>(block.nTime) <= pindexPrev->GetMedianTimePast())) {
            LogFormatted("CreateNewBlock(): the tip moved during the stake search, stake dropped\n");
            return nullptr;
        }
        const int nHeight = pindexPrev->nHeight + 1;
        CCoinsViewCache view(pcoinsTip);
        const bool fPrintPriority = GetOptionBool("-printpriority", false);

        // Gather the candidates; those spending pool outputs wait for them.
        std::list<CWaitingTx> lWaiting;
        std::map<uint256, std::vector<CWaitingTx*>> mapWaitingByParent;
        std::vector<CTxPriorityEntry> vecPriority;
        vecPriority.reserve(mempool.mapTx.size());
        for (const auto& entry : mempool.mapTx) {
            const CTransaction& tx = entry.second.GetTx();
            if (tx.IsCoinBase() || tx.IsCoinStake() || !IsTxFinal(tx, nHeight, 0)) continue;

            CWaitingTx* pWaiting = nullptr;
            double dPriority = 0;
            CAmount nTotalIn = 0;
            bool fMissingInputs = false;
            for (const CTxIn& txin : tx.vin) {
                const CCoins* pcoins = view.HasCoins(txin.prevout.hash) ? view.PeekCoins(txin.prevout.hash) : nullptr;
                if (pcoins != nullptr && pcoins->IsAvailable(txin.prevout.n)) {
                    const CAmount nValueIn = pcoins->vout[txin.prevout.n].nValue;
                    nTotalIn += nValueIn;
                    dPriority += static_cast<double>(nValueIn) * (nHeight - pcoins->nHeight);
                    continue;
                }
                const auto itParent = mempool.mapTx.find(txin.prevout.hash);
                if (pcoins != nullptr || itParent == mempool.mapTx.end() ||
                    txin.prevout.n >= itParent->second.GetTx().vout.size()) {
                    LogFormatted("ERROR: mempool transaction missing input\n");
                    if (pWaiting != nullptr) pWaiting->fDropped = true;
                    fMissingInputs = true;
                    break;
                }
                // No priority is earned on an unconfirmed parent's output.
                if (pWaiting == nullptr) {
                    lWaiting.emplace_back(&tx);
                    pWaiting = &lWaiting.back();
                }
                mapWaitingByParent[txin.prevout.hash].push_back(pWaiting);
                pWaiting->setWaitingFor.insert(txin.prevout.hash);
                nTotalIn += itParent->second.GetTx().vout[txin.prevout.n].nValue;
            }
            if (fMissingInputs) continue;

            const unsigned int nTxSize = NetworkSize(tx);
            dPriority = tx.ComputePriorityFromInputs(dPriority, nTxSize);
            mempool.AccumulateDeltas(tx.GetHash(), dPriority, nTotalIn);
            const CFeeRate feeRate(nTotalIn - tx.GetValueOut(), nTxSize);
            if (pWaiting != nullptr) {
                pWaiting->dPriority = dPriority;
                pWaiting->feeRate = feeRate;
            } else {
                vecPriority.emplace_back(dPriority, feeRate, &tx);
            }
        }

        // Select: high priority first while its room lasts, then by fee.
        uint64_t nBlockSize = BLOCK_MIN_SIZE_RESERVE;
        uint64_t nBlockTx = 0;
        unsigned int nBlockSigOps = BLOCK_COINBASE_SIGOPS_RESERVE;
        CAmount nFees = 0;
        bool fByFee = (nBlockPrioritySize == 0);
        BlockPriorityOrder order(fByFee);
        std::make_heap(vecPriority.begin(), vecPriority.end(), order);
        while (!vecPriority.empty()) {
            const double dPriority = vecPriority.front().dPriority;
            const CFeeRate feeRate = vecPriority.front().feeRate;
            const CTransaction& tx = *vecPriority.front().ptx;
            std::pop_heap(vecPriority.begin(), vecPriority.end(), order);
            vecPriority.pop_back();

            const unsigned int nTxSize = NetworkSize(tx);
            if (nBlockSize + nTxSize >= nBlockMaxSize) continue;
            unsigned int nTxSigOps = CountLegacySigOps(tx);
            if (nBlockSigOps + nTxSigOps >= MAX_BLOCK_SIGOPS) continue;

            const uint256& hash = tx.GetHash();
            double dPriorityDelta = 0;
            CAmount nFeeDelta = 0;
            mempool.AccumulateDeltas(hash, dPriorityDelta, nFeeDelta);
            if (fByFee) {
                // Free transactions only up to the minimum size.
                if (dPriorityDelta <= 0 && nFeeDelta <= 0 && feeRate < minRelayFeeRate &&
                    nBlockSize + nTxSize >= nBlockMinSize)
                    continue;
            } else if (nBlockSize + nTxSize >= nBlockPrioritySize || !IsFreeByPriority(dPriority)) {
                // The priority room is used up: the rest goes by fee, this
                // transaction included.
                fByFee = true;
                order = BlockPriorityOrder(true);
                std::make_heap(vecPriority.begin(), vecPriority.end(), order);
            }

            if (!view.HasAllInputs(tx)) continue;
            const CAmount nTxFees = view.SumInputValues(tx) - tx.GetValueOut();
            nTxSigOps += CountP2SHSigOps(tx, view);
            if (nBlockSigOps + nTxSigOps >= MAX_BLOCK_SIGOPS) continue;

            CValidationState state;
            if (!CheckInputs(tx, state, view, true, SCRIPT_FLAG_P2SH, true)) continue;
            CTxUndo txundo;
            UpdateCoins(tx, state, view, txundo, nHeight);

            block.vtx.push_back(tx);
            pblocktemplate->vFees.push_back(nTxFees);
            pblocktemplate->vSigOps.push_back(nTxSigOps);
            nBlockSize += nTxSize;
            ++nBlockTx;
            nBlockSigOps += nTxSigOps;
            nFees += nTxFees;

            if (fPrintPriority)
                LogFormatted("priority %.1f fee %s txid %s\n", dPriority, feeRate.ToString(), hash.ToString());

            // Release the children that waited for this transaction alone.
            const auto itWaiting = mapWaitingByParent.find(hash);
            if (itWaiting == mapWaitingByParent.end()) continue;
            for (CWaitingTx* pWaiting : itWaiting->second) {
                if (pWaiting->setWaitingFor.empty()) continue;
                pWaiting->setWaitingFor.erase(hash);
                if (pWaiting->setWaitingFor.empty() && !pWaiting->fDropped) {
                    vecPriority.emplace_back(pWaiting->dPriority, pWaiting->feeRate, pWaiting->ptx);
                    std::push_heap(vecPriority.begin(), vecPriority.end(), order);
                }
            }
        }

        // A proof-of-work coinbase also pays the masternode or the budget,
        // asked after the pool's lock is released: the masternode manager
        // takes its own lock before the pool's (its entries' collateral
        // checks ask the pool), so it is never waited for under the pool's.
        lockPool.unlock();
        if (!fProofOfStake) {
            MasternodeInterface().FillBlockPayee(txNew, nFees, false);
            if (txNew.vout.size() > 1) block.payee = txNew.vout[1].scriptPubKey;
        }

        nLastTemplateTxCount = nBlockTx;
        nLastTemplateSize = nBlockSize;
        LogFormatted("CreateNewBlock(): total size %u\n", nBlockSize);

        if (fProofOfStake) {
            CMutableTransaction txCoinbase(block.vtx[0]);
            txCoinbase.vin[0].scriptSig = CScript() << nHeight << OP_0;
            block.vtx[0] = CTransaction(txCoinbase);
        } else {
            // The input script stays empty until IncrementExtraNonce.
            block.vtx[0] = CTransaction(txNew);
            pblocktemplate->vFees[0] = -nFees;
        }

        block.hashPrevBlock = pindexPrev->GetBlockHash();
        if (!fProofOfStake) UpdateBlockTime(&block, pindexPrev);
        block.nBits = GetNextTargetBits(pindexPrev, &block);
        block.nNonce = 0;
        pblocktemplate->vSigOps[0] = CountLegacySigOps(block.vtx[0]);
    }
    return pblocktemplate;
}

std::unique_ptr<CBlockTemplate> CreateNewBlockForWallet(CReserveKey& reservekey, CWalletInterface* pwallet,
                                                        bool fProofOfStake)
{
    if (pwallet == nullptr) return nullptr;
    CPubKey pubkey;
    if (!reservekey.GetReservedKey(pubkey)) return nullptr;
    const CScript scriptPubKey = CScript() << std::vector<unsigned char>(pubkey.begin(), pubkey.end()) << OP_CHECKSIG;
    return CreateNewBlock(scriptPubKey, pwallet, fProofOfStake);
}

void IncrementExtraNonce(CBlock* pblock, const CBlockIndex* pindexPrev, unsigned int& nExtraNonce)
{
    {
        std::lock_guard<std::mutex> lock(csExtraNonce);
        if (hashExtraNoncePrevBlock != pblock->hashPrevBlock) {
            nExtraNonce = 0;
            hashExtraNoncePrevBlock = pblock->hashPrevBlock;
        }
    }
    ++nExtraNonce;

    // The template names its own parent: a stake search that slept while
    // the tip moved builds on a newer block than the caller saw, and a
    // coinbase with the older height would repeat the txid of that height's
    // coinbase, which a later disconnection cannot tell apart.
    int nHeight = pindexPrev->nHeight + 1;
    {
        LOCK(cs_main);
        const BlockMap::const_iterator it = mapBlockIndex.find(pblock->hashPrevBlock);
        if (it != mapBlockIndex.end() && it->second != nullptr) nHeight = it->second->nHeight + 1;
    }
    CMutableTransaction txCoinbase(pblock->vtx[0]);
    CScript& scriptSig = txCoinbase.vin[0].scriptSig;
    scriptSig = CScript() << nHeight << CScriptNum(nExtraNonce);
    scriptSig.insert(scriptSig.end(), coinbaseFlagsScript.begin(), coinbaseFlagsScript.end());
    KLQ_CHECK(scriptSig.size() <= 100);
    pblock->vtx[0] = CTransaction(txCoinbase);
    pblock->hashMerkleRoot = pblock->ComputeMerkleTree();
}

//
// The production loop.
//

std::atomic<bool> fGenerateBlocks{false};
std::atomic<double> dHashRate{0};
std::atomic<int64_t> nHashMeterStart{0};

namespace {

// Serialises starting and stopping the proof-of-work threads.
std::mutex csMinerThreads;
boost::thread_group* pMinerThreadGroup = nullptr;

// The rest of the hash meter shared by the miner threads: the hashes
// counted in the window and the last log line's time.
int64_t nHashMeterCount = 0;
int64_t nHashMeterLogTime = 0;
CLockableSection& HashMeterLock()
{
    static CLockableSection* pcs = new CLockableSection();
    return *pcs;
}

// The last answer of the wallet's MintableCoins and when it was asked.
std::atomic<bool> fStakingAllowedCoins{false};
std::atomic<int64_t> nMintableCheckTime{0};

CBlockIndex* ActiveTip()
{
    LOCK(cs_main);
    return chainActive.Tip();
}

void UpdateHashMeter(unsigned int nHashesDone)
{
    if (nHashMeterStart == 0) {
        LOCK(HashMeterLock());
        nHashMeterStart = GetTimeMilliseconds();
        nHashMeterCount = 0;
        return;
    }
    LOCK(HashMeterLock());
    nHashMeterCount += nHashesDone;
    const int64_t nNow = GetTimeMilliseconds();
    if (nNow - nHashMeterStart <= 4000) return;
    dHashRate = 1000.0 * nHashMeterCount / (nNow - nHashMeterStart);
    nHashMeterStart = nNow;
    nHashMeterCount = 0;
    if (GetTime() - nHashMeterLogTime > 30 * 60) {
        nHashMeterLogTime = GetTime();
        LogFormatted("hashmeter %6.0f khash/s\n", dHashRate / 1000.0);
    }
}

// Whether a stake attempt may run now; otherwise sleeps as long as the
// reason deserves. Without a wallet staking is impossible, as with no coins.
bool StakingGateOpen(CWalletInterface* pwallet)
{
    // A clock set back (the mock clock of tests, or the system's) asks again
    // at once rather than waiting for the old time to come round.
    const int64_t nNow = GetTime();
    if (pwallet != nullptr && (nNow - nMintableCheckTime > 5 * 60 || nNow < nMintableCheckTime)) {
        nMintableCheckTime = nNow;
        fStakingAllowedCoins = pwallet->MintableCoins();
    }

    int nTipHeight;
    int64_t nTipTime;
    {
        LOCK(cs_main);
        const CBlockIndex* pindexTip = chainActive.Tip();
        if (pindexTip == nullptr) {
            SleepMilliseconds(5000);
            return false;
        }
        nTipHeight = pindexTip->nHeight;
        nTipTime = pindexTip->nTime;
    }
    if (nTipHeight < Params().LastProofOfWorkHeight()) {
        SleepMilliseconds(5000);
        return false;
    }
    if (pwallet == nullptr || nTipTime < static_cast<int64_t>(Params().GenesisBlock().nTime) || !PeerInterface().HavePeers() ||
        pwallet->IsLocked() || !fStakingAllowedCoins || pwallet->GetBalance() <= nReserveBalance) {
        nLastStakeSearchInterval = 0;
        SleepMilliseconds(30000);
        return false;
    }
    bool fSearchedRecently;
    {
        LOCK(cs_main);
        const auto it = mapStakeSearchTimes.find(static_cast<unsigned int>(nTipHeight));
        fSearchedRecently = it != mapStakeSearchTimes.end() &&
                            GetTime() - it->second < std::max<int64_t>(pwallet->StakeHashInterval(), 1);
    }
    if (fSearchedRecently) {
        SleepMilliseconds(30000);
        return false;
    }
    return true;
}

} // namespace

bool SearchNonceBatch(CBlock* pblock, const uint256& hashTarget, unsigned int& nHashesDone)
{
    nHashesDone = 0;
    while (true) {
        if (pblock->GetHash() <= hashTarget) return true;
        ++pblock->nNonce;
        ++nHashesDone;
        if ((pblock->nNonce & 0xFF) == 0) return false;
    }
}

bool SubmitMinedBlock(CBlock* pblock, CWalletInterface& wallet, CReserveKey& reservekey)
{
    LogFormatted("%s\n", pblock->ToString());
    LogFormatted("generated %s\n", FormatAmountText(pblock->vtx[0].vout[0].nValue));

    {
        LOCK(cs_main);
        const CBlockIndex* pindexTip = chainActive.Tip();
        if (pindexTip == nullptr || pblock->hashPrevBlock != pindexTip->GetBlockHash())
            return ReportError("KLQcoinMiner : generated block is stale");
    }

    reservekey.CommitKey();
    wallet.BlockSubmitted(pblock->GetHash());

    CValidationState state;
    if (!ProcessNewBlock(state, NO_PEER, pblock)) return ReportError("KLQcoinMiner : ProcessNewBlock, block not accepted");

    PeerInterface().RelayNewBlock(pblock->GetHash());
    return true;
}

void GorvaneMiner(CWalletInterface* pwallet, bool fProofOfStake)
{
    LogFormatted("KLQcoinMiner started\n");
    SetThreadPriorityLevel(20);
    SetThreadName("KLQCOIN-miner");

    // Every template pays a key of the wallet; with no wallet the staker
    // waits at its gate and proof of work finds no key.
    CReserveKey reservekey(pwallet);
    unsigned int nExtraNonce = 0;

    while (true) {
        boost::this_thread::interruption_point();
        if (!fProofOfStake) {
            if (!fGenerateBlocks) return;
        } else if (!StakingGateOpen(pwallet)) {
            continue;
        }

        const unsigned int nUpdatesLast = mempool.GetUpdateCounter();
        CBlockIndex* pindexPrev = ActiveTip();
        std::unique_ptr<CBlockTemplate> pblocktemplate;
        if (pindexPrev != nullptr) pblocktemplate = CreateNewBlockForWallet(reservekey, pwallet, fProofOfStake);
        if (!pblocktemplate) {
            // Proof of stake found no kernel and the gate paces the next
            // try; proof of work waits for a tip or a key.
            if (!fProofOfStake) SleepMilliseconds(1000);
            continue;
        }
        CBlock* pblock = &pblocktemplate->block;
        IncrementExtraNonce(pblock, pindexPrev, nExtraNonce);

        if (fProofOfStake) {
            LogFormatted("CPUMiner : proof-of-stake block found %s \n", pblock->GetHash().ToString());
            if (!pblock->SignWithStakeKey(pwallet->KeyStore())) {
                LogFormatted("GorvaneMiner(): Signing new block failed \n");
                continue;
            }
            LogFormatted("CPUMiner : proof-of-stake block was signed %s \n", pblock->GetHash().ToString());
            SetThreadPriorityLevel(0);
            SubmitMinedBlock(pblock, *pwallet, reservekey);
            SetThreadPriorityLevel(20);
            continue;
        }

        LogFormatted("Running KLQcoinMiner with %u transactions in block (%u bytes)\n", pblock->vtx.size(),
                     GetSerializeSize(*pblock, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION));
        const int64_t nStart = GetTime();
        uint256 hashTarget;
        hashTarget.SetCompact(pblock->nBits);
        while (true) {
            unsigned int nHashesDone = 0;
            if (SearchNonceBatch(pblock, hashTarget, nHashesDone)) {
                SetThreadPriorityLevel(0);
                LogFormatted("GorvaneMiner:\n");
                LogFormatted("proof-of-work found  \n  hash: %s  \ntarget: %s\n", pblock->GetHash().GetHex(),
                             hashTarget.GetHex());
                SubmitMinedBlock(pblock, *pwallet, reservekey);
                SetThreadPriorityLevel(20);
                // On demand: one block per thread.
                if (Params().MineBlocksOnDemand()) throw boost::thread_interrupted();
            }
            UpdateHashMeter(nHashesDone);

            boost::this_thread::interruption_point();
            if (Params().MiningRequiresPeers() && !PeerInterface().HavePeers()) break;
            if (pblock->nNonce >= 0xffff0000) break;
            if (mempool.GetUpdateCounter() != nUpdatesLast && GetTime() - nStart > 60) break;
            if (ActiveTip() != pindexPrev) break;

            UpdateBlockTime(pblock, pindexPrev);
            if (Params().AllowMinDifficultyBlocks()) hashTarget.SetCompact(pblock->nBits);
        }
    }
}

void ThreadGorvaneMiner(CWalletInterface* pwallet)
{
    boost::this_thread::interruption_point();
    try {
        GorvaneMiner(pwallet, false);
        boost::this_thread::interruption_point();
    } catch (...) {
        // Interruption included: the thread ends here either way.
        LogFormatted("ThreadGorvaneMiner() exception");
    }
    LogFormatted("ThreadGorvaneMiner exiting\n");
}

void StartMiningThreads(bool fGenerate, CWalletInterface* pwallet, int nThreads)
{
    std::lock_guard<std::mutex> lock(csMinerThreads);
    fGenerateBlocks = fGenerate;

    if (nThreads < 0) {
        nThreads = Params().DefaultMinerThreads();
        if (nThreads == 0) nThreads = static_cast<int>(boost::thread::hardware_concurrency());
    }

    // Wait for the old threads: each ends at its next interruption point,
    // and none may go on using a wallet the caller is about to delete.
    if (pMinerThreadGroup != nullptr) {
        pMinerThreadGroup->interrupt_all();
        pMinerThreadGroup->join_all();
        delete pMinerThreadGroup;
        pMinerThreadGroup = nullptr;
    }

    if (nThreads == 0 || !fGenerate) return;
    pMinerThreadGroup = new boost::thread_group();
    for (int i = 0; i < nThreads; i++)
        pMinerThreadGroup->create_thread([pwallet]() { ThreadGorvaneMiner(pwallet); });
}
