// The transaction memory pool: its entries, the index of spent outpoints,
// operator prioritisation, the coins view that shows pool transactions as
// coins, and the fee and priority estimator fed by connected blocks.
#ifndef KLQ_TXMEMPOOL_H
#define KLQ_TXMEMPOOL_H

#include "consensus/amount.h"
#include "consensus/coins.h"
#include "consensus/transaction.h"
#include "util/sync.h"
#include "util/uint256.h"

#include <boost/circular_buffer.hpp>

#include <cstdint>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CAutoFile;

// Height of the coins that the pool view builds from pool transactions.
static const unsigned int POOL_COINS_HEIGHT = 0x7FFFFFFF;

// Priority strictly above this lets a transaction go without the minimum fee
// (one coin a day old per 250 bytes).
static const double FREE_PRIORITY_THRESHOLD = COIN * 1440 / 250.0;

bool IsFreeByPriority(double dPriority);

// One pool transaction with what the acceptance code computed when it entered.
class CTxPoolEntry
{
private:
    CTransaction tx;
    CAmount nFeePaid;
    uint64_t nSerializedSize;
    uint64_t nPrioritySize;
    int64_t nEntryTime;
    double dEntryPriority;
    unsigned int nEntryHeight;

public:
    CTxPoolEntry();
    CTxPoolEntry(const CTransaction& txIn, const CAmount& nFee, int64_t nTime, double dPriority,
                 unsigned int nHeight);

    const CTransaction& GetTx() const { return tx; }
    CAmount GetFeePaid() const { return nFeePaid; }
    uint64_t GetSerializedSize() const { return nSerializedSize; }
    uint64_t GetPrioritySize() const { return nPrioritySize; }
    int64_t GetEntryTime() const { return nEntryTime; }
    unsigned int GetEntryHeight() const { return nEntryHeight; }
    double GetEntryPriority() const { return dEntryPriority; }

    // The entry priority plus what the inputs gained since the entry height;
    // throws what CTransaction::GetValueOut throws.
    double GetPriorityAt(unsigned int nHeight) const;
};

// The samples of one waiting time: the newest 100 of each kind, oldest first.
class CFeeSampleBlock
{
private:
    boost::circular_buffer<CFeeRate> bufFees;
    boost::circular_buffer<double> bufPriorities;

public:
    CFeeSampleBlock() : bufFees(100), bufPriorities(100) {}

    void RecordFee(const CFeeRate& feeRate) { bufFees.push_back(feeRate); }
    void RecordPriority(double dPriority) { bufPriorities.push_back(dPriority); }
    size_t FeeSampleCount() const { return bufFees.size(); }
    size_t PrioritySampleCount() const { return bufPriorities.size(); }
    void AppendFeesTo(std::vector<CFeeRate>& vFees) const { vFees.insert(vFees.end(), bufFees.begin(), bufFees.end()); }
    void AppendPrioritiesTo(std::vector<double>& vPriorities) const
    {
        vPriorities.insert(vPriorities.end(), bufPriorities.begin(), bufPriorities.end());
    }

    void Write(CAutoFile& fileout) const;
    // Throws std::runtime_error on a value no sane node would have written.
    void Read(CAutoFile& filein, const CFeeRate& minRelayFee);
};

// Learns from connected blocks how long pool transactions waited and answers
// what fee rate or priority gets a transaction in within a number of blocks.
// No lock of its own: the pool calls it under its lock.
class CMinerPolicyEstimator
{
private:
    // Bucket i: transactions that waited i + 1 blocks; the last takes every
    // longer wait.
    std::vector<CFeeSampleBlock> history;
    // Every sample of every bucket sorted from highest to lowest; empty
    // until an estimate rebuilds it.
    std::vector<CFeeRate> vSortedFees;
    std::vector<double> vSortedPriorities;
    int nLastSeenHeight;

public:
    explicit CMinerPolicyEstimator(int nEntries);

    void RecordBlock(const std::vector<CTxPoolEntry>& entries, int nBlockHeight, const CFeeRate& minRelayFee);
    // Classifies one confirmed transaction as fee- or priority-driven and
    // records its sample; nBlocksAgo is the wait minus one.
    void seenTxConfirm(const CFeeRate& feeRate, const CFeeRate& minRelayFee, double dPriority, int nBlocksAgo);

    // 0 when there is no estimate.
    CFeeRate EstimateFee(int nBlocksToConfirm);
    // -1 when there is no estimate.
    double EstimatePriority(int nBlocksToConfirm);

    void Write(CAutoFile& fileout) const;
    // Replaces the buckets and the height only when the whole body was read;
    // throws on a bad count or value, and on a last seen height below 0 or
    // above nMaxHeight (a damaged height would make the estimator ignore
    // every block up to it).
    void Read(CAutoFile& filein, const CFeeRate& minRelayFee,
              int nMaxHeight = std::numeric_limits<int>::max());

    size_t BucketCount() const { return history.size(); }
    const CFeeSampleBlock& Bucket(size_t i) const { return history[i]; }
    int LastSeenHeight() const { return nLastSeenHeight; }
};

// Where mapNextTx records an outpoint as spent: the spending transaction,
// held inside its mapTx entry, and the index of the spending input.
struct CPoolSpend {
    const CTransaction* ptx;
    uint32_t n;

    CPoolSpend() : ptx(nullptr), n(0) {}
    CPoolSpend(const CTransaction* ptxIn, uint32_t nIn) : ptx(ptxIn), n(nIn) {}
};

// The unconfirmed transactions the node accepted. It decides nothing about
// what may enter: the acceptance code checks a transaction before AddEntry.
class CTxMemPool
{
private:
    // Read without the lock; set once at start-up.
    bool fConsistencyChecks;
    unsigned int nUpdateCounter;
    std::unique_ptr<CMinerPolicyEstimator> pEstimator;
    // The rate the estimator classifies and checks samples with.
    CFeeRate minRelayFeeRate;
    uint64_t totalTxSize;

public:
    // Taken after cs_main.
    mutable CLockableSection cs;
    // A node-based map: mapNextTx points at the transactions stored here, so
    // entries must not move while they are in the pool.
    std::map<uint256, CTxPoolEntry> mapTx;
    std::map<COutPoint, CPoolSpend> mapNextTx;
    // Operator adjustments by txid: (priority delta, fee delta).
    std::map<uint256, std::pair<double, CAmount>> mapPrioritisation;

    explicit CTxMemPool(const CFeeRate& minRelayFeeRateIn);
    ~CTxMemPool();

    CTxMemPool(const CTxMemPool&) = delete;
    CTxMemPool& operator=(const CTxMemPool&) = delete;

    void SetConsistencyChecks(bool fEnable) { fConsistencyChecks = fEnable; }

    // Stores the entry; the caller has checked that the txid is absent and
    // that no input is spent by a pool transaction.
    bool AddEntry(const uint256& hash, const CTxPoolEntry& entry);
    // Removes tx and, with fRecursive, everything that spends its outputs
    // (also when tx itself is not in the pool), breadth first.
    void RemoveTx(const CTransaction& tx, std::list<CTransaction>& removed, bool fRecursive = false);
    // Removes every other pool transaction spending what tx spends, with
    // everything depending on it.
    void RemoveInputConflicts(const CTransaction& tx, std::list<CTransaction>& removed);
    // Feeds the estimator and removes what a connected block confirms;
    // double spends of the block's inputs go to conflicts.
    void RemoveBlockTxs(const std::vector<CTransaction>& vtx, unsigned int nBlockHeight,
                        std::list<CTransaction>& conflicts);
    // Removes what spends missing coins or coinbase and coinstake outputs
    // that are immature at nPoolHeight.
    void removeCoinbaseSpends(const CCoinsViewCache* pcoins, unsigned int nPoolHeight);
    void RemoveAll();
    // With consistency checks on, verifies the index and re-checks every
    // pool transaction's inputs on top of pcoins; a broken rule is fatal.
    void check(const CCoinsViewCache* pcoins) const;
    void PruneSpentOutputs(const uint256& hash, CCoins& coins);

    unsigned int GetUpdateCounter() const;
    void AddToUpdateCounter(unsigned int n);

    bool Lookup(const uint256& hash, CTransaction& result) const;
    bool HasTx(const uint256& hash) const;
    void ListTxHashes(std::vector<uint256>& vtxid) const;
    uint64_t TxCount() const;
    uint64_t TotalSerializedSize() const;

    // False, with nothing changed, when a sum would leave its range: the fee
    // delta beyond the network's money supply either way, the priority not
    // finite.
    bool PrioritiseTransaction(const uint256& hash, const std::string& strHash, double dPriorityDelta,
                               const CAmount& nFeeDelta);
    void AccumulateDeltas(const uint256& hash, double& dPriorityDelta, CAmount& nFeeDelta) const;
    void ForgetPrioritisation(const uint256& hash);

    CFeeRate EstimateFee(int nBlocks) const;
    double EstimatePriority(int nBlocks) const;
    bool WriteFeeEstimates(CAutoFile& fileout) const;
    // False, with the estimator unchanged, for a file refused or damaged;
    // nMaxHeight bounds the height the file may have seen.
    bool ReadFeeEstimates(CAutoFile& filein, int nMaxHeight = std::numeric_limits<int>::max());
    // Starts the estimator afresh, as a new pool has it.
    void ForgetFeeEstimates();
};

// The node's one pool, with the relay minimum of 10000 base units per 1000
// bytes for the estimator.
extern CTxMemPool mempool;

// Pool transactions as coins on top of another view. It holds the pool's
// lock only while it asks the pool.
class CCoinsViewMemPool : public CCoinsViewBacked
{
protected:
    CTxMemPool& pool;

public:
    CCoinsViewMemPool(CCoinsView& baseIn, CTxMemPool& poolIn);
    bool ReadCoins(const uint256& txid, CCoins& coins) const override;
    bool HasCoins(const uint256& txid) const override;
};

#endif // KLQ_TXMEMPOOL_H
