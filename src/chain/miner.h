// Block production: assembly of candidate blocks from the memory pool (with
// the coinbase, the wallet's coinstake and the masternode payee), the
// coinbase extra nonce and block time, the proof-of-work miner threads and
// the proof-of-stake loop, and the hand-off of a found block.
#ifndef KLQ_MINER_H
#define KLQ_MINER_H

#include "consensus/amount.h"
#include "consensus/block.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class CBlockIndex;
class CReserveKey;
class CScript;
class CTransaction;
class CWalletInterface;

// A candidate block with the fee and signature-operation count of each of
// its transactions. Entry 0 is the coinbase's; the coinstake of a
// proof-of-stake block has no entry, so there the entries after 0 stand one
// place behind the transactions they describe.
struct CBlockTemplate {
    CBlock block;
    // Entry 0: minus the total fees (proof of work) or -1 (proof of stake).
    std::vector<CAmount> vFees;
    std::vector<int64_t> vSigOps;
};

// The size counter starts here, for the header and the coinbase.
static const unsigned int BLOCK_MIN_SIZE_RESERVE = 1000;
// The signature-operation counter starts here, for the coinbase.
static const unsigned int BLOCK_COINBASE_SIGOPS_RESERVE = 100;
static const int32_t ASSEMBLED_BLOCK_VERSION = 4;
// Defaults of "-blockmaxsize", "-blockprioritysize" and "-blockminsize".
static const unsigned int DEFAULT_BLOCK_MAX_SIZE = 750000;
static const unsigned int DEFAULT_BLOCK_PRIORITY_SIZE = 50000;
static const unsigned int DEFAULT_BLOCK_MIN_SIZE = 0;

// One candidate of the selection heap.
struct CTxPriorityEntry {
    double dPriority;
    CFeeRate feeRate;
    const CTransaction* ptx;

    CTxPriorityEntry(double dPriorityIn, const CFeeRate& feeRateIn, const CTransaction* ptxIn)
        : dPriority(dPriorityIn), feeRate(feeRateIn), ptx(ptxIn)
    {
    }
};

// The less-than order of the selection heap, by priority then fee rate, or
// with fByFee by fee rate then priority; the heap's top is the greatest.
class BlockPriorityOrder
{
private:
    bool fByFee;

public:
    explicit BlockPriorityOrder(bool fByFeeIn) : fByFee(fByFeeIn) {}
    bool operator()(const CTxPriorityEntry& a, const CTxPriorityEntry& b) const
    {
        if (fByFee) {
            if (a.feeRate == b.feeRate) return a.dPriority < b.dPriority;
            return a.feeRate < b.feeRate;
        }
        if (a.dPriority == b.dPriority) return a.feeRate < b.feeRate;
        return a.dPriority < b.dPriority;
    }
};

// Of the last block assembled: its pool transactions and its size counter.
extern std::atomic<uint64_t> nLastTemplateTxCount;
extern std::atomic<uint64_t> nLastTemplateSize;
// End and length of the last coinstake search window, in seconds.
extern std::atomic<int64_t> nLastStakeSearchTime;
extern std::atomic<int64_t> nLastStakeSearchInterval;

// A candidate block on the active tip paying scriptPubKeyIn: a proof-of-work
// template (coinbase input script left empty for IncrementExtraNonce), or,
// with fProofOfStake, a block carrying pwallet's coinstake. Null only for
// proof of stake, when no coinstake was found. Takes cs_main and the pool's
// lock; the coinstake search runs before, without them.
std::unique_ptr<CBlockTemplate> CreateNewBlock(const CScript& scriptPubKeyIn, CWalletInterface* pwallet, bool fProofOfStake);
// The same paying to a key reserved from pwallet's pool; null when no key
// can be reserved.
std::unique_ptr<CBlockTemplate> CreateNewBlockForWallet(CReserveKey& reservekey, CWalletInterface* pwallet,
                                                        bool fProofOfStake);

// Rewrites the coinbase input script (height, next extra nonce, flags) and
// the merkle root. The counter starts again whenever the previous-block
// hash differs from the one the last call saw.
void IncrementExtraNonce(CBlock* pblock, const CBlockIndex* pindexPrev, unsigned int& nExtraNonce);
// The block time becomes the later of the median time past + 1 and the
// adjusted time; on networks allowing minimum-difficulty blocks the bits
// follow it.
void UpdateBlockTime(CBlock* pblock, const CBlockIndex* pindexPrev);

// Proof-of-work generation is on; the miner threads poll it.
extern std::atomic<bool> fGenerateBlocks;
// Hashes per second last measured over all miner threads, and the start
// of the measuring window in milliseconds (0 before the first window).
extern std::atomic<double> dHashRate;
extern std::atomic<int64_t> nHashMeterStart;

// Tries the nonces from the block's own up to the next multiple of 256;
// true, with the nonce left at the winner, when a hash met the target.
// nHashesDone counts the hashes that missed.
bool SearchNonceBatch(CBlock* pblock, const uint256& hashTarget, unsigned int& nHashesDone);

// Stops the running proof-of-work threads (waiting until each has ended)
// and, when fGenerate and nThreads is not 0, starts nThreads new ones
// mining for pwallet; a negative count means the network's default, or
// one per hardware thread when that is 0. The caller holds neither cs_main
// nor the wallet's lock, which the stopping threads may be waiting for.
void StartMiningThreads(bool fGenerate, CWalletInterface* pwallet, int nThreads);
// Body of each proof-of-work thread.
void ThreadGorvaneMiner(CWalletInterface* pwallet);
// The block-production loop of the calling thread: proof of work while
// generation is on, else returns; with fProofOfStake it stakes with pwallet
// until interrupted.
void GorvaneMiner(CWalletInterface* pwallet, bool fProofOfStake);
// Hands a found block on the current tip to block processing and announces
// it to the peers; keeps the reserved key. False for a stale or refused
// block.
bool SubmitMinedBlock(CBlock* pblock, CWalletInterface& wallet, CReserveKey& reservekey);

#endif // KLQ_MINER_H
