// The memory pool's entries, its add and remove operations, prioritisation,
// the pool-backed coins view, and the fee estimator with its file.
#include "chain/txmempool.h"

#include "chain/inputcheck.h"
#include "consensus/chainparams.h"
#include "consensus/validationstate.h"
#include "util/check.h"
#include "util/logging.h"
#include "util/serialize.h"
#include "util/streams.h"
#include "util/utilmoneystr.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <stdexcept>

// Versions at the head of "fee_estimates.dat": the oldest reader that
// understands the file, and the writer.
static const int FEE_FILE_VERSION_NEEDED = 120000;
// Goes into the second field of the file. ReadFeeEstimates reads that field but accepts or refuses
// the file by the first one alone.
static const int FEE_FILE_VERSION_WRITER = 3000000;
// A reader refuses files that need a newer version than this.
static const int FEE_FILE_VERSION_READER = 3000000;

// At most this many samples per bucket from one block.
static const size_t SAMPLES_PER_BLOCK = 10;
// An estimate needs more samples than this in all.
static const size_t MIN_ESTIMATE_SAMPLES = 10;
// Confirmation targets the estimator keeps statistics for, in blocks.
static const int FEE_ESTIMATE_BLOCKS = 25;

CTxMemPool mempool(CFeeRate(10000));

bool IsFreeByPriority(double dPriority) { return dPriority > FREE_PRIORITY_THRESHOLD; }

CTxPoolEntry::CTxPoolEntry()
    : nFeePaid(0), nSerializedSize(0), nPrioritySize(0), nEntryTime(0), dEntryPriority(0.0),
      nEntryHeight(POOL_COINS_HEIGHT)
{
}

// Both sizes are computed once from the stored copy. The pool adds GetSerializedSize to
// totalTxSize on entry and subtracts the same number on removal, so the size must not change in
// between.
CTxPoolEntry::CTxPoolEntry(const CTransaction& txIn, const CAmount& nFee, int64_t nTime, double dPriority,
                           unsigned int nHeight)
    : tx(txIn), nFeePaid(nFee), nEntryTime(nTime), dEntryPriority(dPriority), nEntryHeight(nHeight)
{
    nSerializedSize = ::GetSerializeSize(tx, SERTYPE_NETWORK, TX_HASH_SER_VERSION);
    nPrioritySize = tx.GetModifiedSize(static_cast<unsigned int>(nSerializedSize));
}

// The input value is rebuilt as outputs plus fee, so no coins need to be looked up. For example,
// an entry priority of 1000, outputs of 4900, a fee of 100 and a priority size of 250 give, 10
// blocks later, 1000 + 5000 * 10 / 250 = 1200.
double CTxPoolEntry::GetPriorityAt(unsigned int nHeight) const
{
    const CAmount nValueIn = tx.GetValueOut() + nFeePaid;
    // The subtraction is unsigned, so nHeight must not be below the entry height. Equal heights
    // give an age of 0 and so the entry priority itself.
    const double dAge = static_cast<double>(nHeight - nEntryHeight);
    return dEntryPriority + (static_cast<double>(nValueIn) * dAge) / static_cast<double>(nPrioritySize);
}

//
// Estimator
//

// A fee rate no sane transaction pays: above 10000 times the relay minimum.
static bool IsSaneFeeRate(const CFeeRate& feeRate, const CFeeRate& minRelayFee)
{
    // The upper bound scales with the relay minimum: at 10000 base units per 1000 bytes, a rate up
    // to 100000000 per 1000 bytes passes. The same test guards recording and reading, so a
    // recorded rate is accepted again from the file under the same minimum.
    return feeRate.GetFeePerK() >= 0 && feeRate.FeeForSize(1000) <= 10000 * minRelayFee.FeeForSize(1000);
}

// Writes the fee rates as plain amounts per 1000 bytes, then the priorities, each list oldest
// first. Read depends on this order, and pushing the values back in sequence restores the same age
// order.
void CFeeSampleBlock::Write(CAutoFile& fileout) const
{
    std::vector<CAmount> vFees;
    vFees.reserve(bufFees.size());
    for (const CFeeRate& feeRate : bufFees)
        vFees.push_back(feeRate.GetFeePerK());
    fileout << vFees;
    const std::vector<double> vPriorities(bufPriorities.begin(), bufPriorities.end());
    fileout << vPriorities;
}

void CFeeSampleBlock::Read(CAutoFile& filein, const CFeeRate& minRelayFee)
{
    std::vector<CAmount> vFees;
    filein >> vFees;
    // The whole list is checked before the first rate is stored, so a bad value throws without a
    // partial list of fees in the bucket.
    for (const CAmount nFeePerK : vFees)
        if (!IsSaneFeeRate(CFeeRate(nFeePerK), minRelayFee))
            throw std::runtime_error("Corrupt fee value in estimates file.");
    for (const CAmount nFeePerK : vFees)
        bufFees.push_back(CFeeRate(nFeePerK));

    std::vector<double> vPriorities;
    filein >> vPriorities;
    // The negated comparison also catches NaN, for which dPriority >= 0 is false; a plain
    // dPriority < 0 would let it through and upset the later sort.
    for (const double dPriority : vPriorities)
        if (!(dPriority >= 0)) throw std::runtime_error("Corrupt priority value in estimates file.");
    for (const double dPriority : vPriorities)
        bufPriorities.push_back(dPriority);

    if (FeeSampleCount() + PrioritySampleCount() > 0)
        LogForCategory("estimatefee", "Read %d fee samples and %d priority samples\n", FeeSampleCount(),
                       PrioritySampleCount());
}

CMinerPolicyEstimator::CMinerPolicyEstimator(int nEntries) : nLastSeenHeight(0)
{
    // At least one bucket must exist, since seenTxConfirm uses the last index as its upper limit
    // and would otherwise arrive at -1.
    history.resize(static_cast<size_t>(std::max(1, nEntries)));
}

// A sample is kept only when exactly one reason explains the confirmation. A transaction with both
// a high fee and a high priority, or with neither, says nothing about which of them got it in, so
// it is logged as unassigned and dropped.
void CMinerPolicyEstimator::seenTxConfirm(const CFeeRate& feeRate, const CFeeRate& minRelayFee, double dPriority,
                                          int nBlocksAgo)
{
    // Long waits share the last bucket: with 25 buckets, an nBlocksAgo of 30 becomes index 24. A
    // negative value is a caller's error and fails the check below.
    const int nBlocksTruncated = std::min(nBlocksAgo, static_cast<int>(history.size()) - 1);
    KLQ_CHECK(nBlocksTruncated >= 0);

    const bool fFeeDriven = feeRate > minRelayFee;
    const bool fPriorityDriven = IsFreeByPriority(dPriority);
    const char* pszClass = "unassigned";
    if (fFeeDriven && !fPriorityDriven && IsSaneFeeRate(feeRate, minRelayFee)) {
        history[nBlocksTruncated].RecordFee(feeRate);
        pszClass = "fee";
    } else if (fPriorityDriven && !fFeeDriven && dPriority >= 0) {
        history[nBlocksTruncated].RecordPriority(dPriority);
        pszClass = "priority";
    }
    LogForCategory("estimatefee", "Seen TX confirm: %s : %s fee/%g priority, took %d blocks\n", pszClass,
                   feeRate.ToString(), dPriority, nBlocksAgo);
}

// Sorts the block's pool transactions by how long they waited, records a limited sample of each
// wait, then logs fresh estimates. The entries must be copied out of the pool before the block's
// transactions are removed, as RemoveBlockTxs does.
void CMinerPolicyEstimator::RecordBlock(const std::vector<CTxPoolEntry>& entries, int nBlockHeight,
                                        const CFeeRate& minRelayFee)
{
    // After a re-organisation the heights already seen are not counted twice.
    if (nBlockHeight <= nLastSeenHeight) return;
    nLastSeenHeight = nBlockHeight;

    const size_t nBuckets = history.size();
    std::vector<std::vector<const CTxPoolEntry*>> entriesByWait(nBuckets);
    for (const CTxPoolEntry& entry : entries) {
        // The difference is taken unsigned and then read as signed, so an entry height above the
        // block's comes out negative: block 100 and entry 102 give -2. Such entries, and those
        // with a wait of 0, are skipped because they have no bucket.
        const int nWaited = static_cast<int>(static_cast<uint32_t>(nBlockHeight) - entry.GetEntryHeight());
        if (nWaited <= 0) continue;
        // A wait of 1 goes to index 0; with 25 buckets a wait of 40 is capped at 25 and goes to
        // index 24.
        entriesByWait[std::min(static_cast<size_t>(nWaited), nBuckets) - 1].push_back(&entry);
    }
    for (size_t i = 0; i < nBuckets; i++) {
        std::vector<const CTxPoolEntry*>& vEntries = entriesByWait[i];
        if (vEntries.size() > SAMPLES_PER_BLOCK) {
            // A random choice, so that one block's many transactions do not
            // crowd out the older samples.
            for (size_t k = 1; k < vEntries.size(); k++)
                std::swap(vEntries[k], vEntries[static_cast<size_t>(rand()) % (k + 1)]);
            // The shuffle above has put the entries in random order, so cutting the tail leaves a
            // random selection rather than the first ones in block order.
            vEntries.resize(SAMPLES_PER_BLOCK);
        }
        for (const CTxPoolEntry* pentry : vEntries) {
            const CFeeRate feeRate(pentry->GetFeePaid(), pentry->GetSerializedSize());
            // Asked at the entry height the age is 0, so the sample is the priority the
            // transaction had on arrival. That is the figure someone asking for an estimate can
            // compare with, not the one it grew to while waiting.
            const double dPriority = pentry->GetPriorityAt(pentry->GetEntryHeight());
            seenTxConfirm(feeRate, minRelayFee, dPriority, static_cast<int>(i));
        }
    }

    // The samples have changed, so the sorted copies are stale. They must be emptied before the
    // estimates below, which rebuild them from the buckets.
    vSortedFees.clear();
    vSortedPriorities.clear();
    for (size_t i = 0; i < nBuckets; i++) {
        const CFeeSampleBlock& bucket = history[i];
        if (bucket.FeeSampleCount() + bucket.PrioritySampleCount() == 0) continue;
        const double dPriority = EstimatePriority(static_cast<int>(i) + 1);
        const CFeeRate feeRate = EstimateFee(static_cast<int>(i) + 1);
        LogForCategory("estimatefee", "estimates: for confirming within %d blocks based on %d/%d samples, fee=%s, prio=%g\n",
                       i + 1, bucket.FeeSampleCount(), bucket.PrioritySampleCount(), feeRate.ToString(), dPriority);
    }
}

// The sample at the middle of bucket i's share of the sorted samples; the
// caches are rebuilt when empty. Returns false when there is no estimate.
template <typename T>
static bool PickEstimate(const std::vector<CFeeSampleBlock>& history, int nBlocksToConfirm, std::vector<T>& vSorted,
                         void (CFeeSampleBlock::*append)(std::vector<T>&) const,
                         size_t (CFeeSampleBlock::*count)() const, T& result)
{
    // Targets count from 1 and buckets from 0. A target of 0, a negative one, or one beyond the
    // last bucket has no estimate.
    const int i = nBlocksToConfirm - 1;
    if (i < 0 || i >= static_cast<int>(history.size())) return false;
    if (vSorted.empty()) {
        for (const CFeeSampleBlock& bucket : history)
            (bucket.*append)(vSorted);
        // Highest first, to match the bucket order: the shortest wait is assumed to belong to the
        // highest fees or priorities, so bucket 0 takes its share from the front.
        std::sort(vSorted.begin(), vSorted.end(), std::greater<T>());
    }
    // Exactly 10 samples are still too few; the eleventh makes an estimate possible. This also
    // covers the empty list, so the index below always has an element to clamp to.
    if (vSorted.size() <= MIN_ESTIMATE_SAMPLES) return false;
    const int nBucketSize = static_cast<int>((history[i].*count)());
    size_t nPrevSize = 0;
    for (int j = 0; j < i; j++)
        nPrevSize += (history[j].*count)();
    // With 6 samples in bucket 0 and 8 in bucket 1, a target of 1 block picks index 0 + 3 and a
    // target of 2 picks 6 + 4 = 10 of 14. An empty third bucket would give 14 + 0, which the clamp
    // turns into 13, the lowest sample.
    result = vSorted[std::min(nPrevSize + static_cast<size_t>(nBucketSize / 2), vSorted.size() - 1)];
    return true;
}

CFeeRate CMinerPolicyEstimator::EstimateFee(int nBlocksToConfirm)
{
    CFeeRate result;
    if (!PickEstimate(history, nBlocksToConfirm, vSortedFees, &CFeeSampleBlock::AppendFeesTo,
                      &CFeeSampleBlock::FeeSampleCount, result))
        return CFeeRate(0);
    return result;
}

double CMinerPolicyEstimator::EstimatePriority(int nBlocksToConfirm)
{
    double result = 0;
    // The -1 cannot be mistaken for a sample, since both seenTxConfirm and the file reader admit
    // only priorities of 0 or more.
    if (!PickEstimate(history, nBlocksToConfirm, vSortedPriorities, &CFeeSampleBlock::AppendPrioritiesTo,
                      &CFeeSampleBlock::PrioritySampleCount, result))
        return -1;
    return result;
}

// The sorted copies are not written, as they can be rebuilt from the buckets. The bucket count
// goes ahead of the buckets so that Read knows how many follow.
void CMinerPolicyEstimator::Write(CAutoFile& fileout) const
{
    fileout << static_cast<int32_t>(nLastSeenHeight);
    fileout << static_cast<uint64_t>(history.size());
    for (const CFeeSampleBlock& bucket : history)
        bucket.Write(fileout);
}

void CMinerPolicyEstimator::Read(CAutoFile& filein, const CFeeRate& minRelayFee, int nMaxHeight)
{
    int32_t nFileBestSeenHeight = 0;
    uint64_t nFileEntries = 0;
    filein >> nFileBestSeenHeight >> nFileEntries;
    if (nFileBestSeenHeight < 0 || nFileBestSeenHeight > nMaxHeight)
        throw std::runtime_error("Corrupt estimates file. Height out of range.");
    // The subtraction is unsigned, so a count of 0 wraps to the largest value and is refused by
    // the same comparison; 1 to 10000 pass. The limit is checked before the loop, so a damaged
    // count cannot drive it.
    if (nFileEntries - 1 > 9999)
        throw std::runtime_error("Corrupt estimates file. Must have between 1 and 10k entries.");

    // The buckets are read into a local list because any of them may throw halfway; until the swap
    // the estimator still has its old ones.
    std::vector<CFeeSampleBlock> fileHistory;
    for (uint64_t i = 0; i < nFileEntries; i++) {
        fileHistory.emplace_back();
        fileHistory.back().Read(filein, minRelayFee);
    }

    // Only a completely read file replaces what the estimator has.
    nLastSeenHeight = nFileBestSeenHeight;
    // The number of buckets now follows the file, not the constructor's argument, and with it the
    // longest target that can be answered.
    history.swap(fileHistory);
    KLQ_CHECK(history.size() > 0);
}

//
// Pool
//

CTxMemPool::CTxMemPool(const CFeeRate& minRelayFeeRateIn)
    : fConsistencyChecks(false), nUpdateCounter(0), pEstimator(new CMinerPolicyEstimator(FEE_ESTIMATE_BLOCKS)),
      minRelayFeeRate(minRelayFeeRateIn), totalTxSize(0)
{
}

CTxMemPool::~CTxMemPool() {}

// Keeps three things in step under the lock: the entry, one mapNextTx item per input, and the size
// total. RemoveTx undoes the same three, and check verifies them.
bool CTxMemPool::AddEntry(const uint256& hash, const CTxPoolEntry& entry)
{
    LOCK(cs);
    const std::map<uint256, CTxPoolEntry>::iterator it = mapTx.emplace(hash, entry).first;
    // The transaction is taken from the stored entry and not from the argument, because mapNextTx
    // keeps its address for as long as the entry is in the pool.
    const CTransaction& tx = it->second.GetTx();
    for (uint32_t i = 0; i < tx.vin.size(); i++)
        mapNextTx[tx.vin[i].prevout] = CPoolSpend(&tx, i);
    nUpdateCounter++;
    totalTxSize += entry.GetSerializedSize();
    return true;
}

// Works through a queue of txids instead of calling itself, so a long chain of dependent
// transactions does not deepen the stack. Without fRecursive the children stay, which suits a
// confirmed transaction: its outputs are then found in the chain's coins.
void CTxMemPool::RemoveTx(const CTransaction& origTx, std::list<CTransaction>& removed, bool fRecursive)
{
    LOCK(cs);
    std::deque<uint256> txToRemove;
    txToRemove.push_back(origTx.GetHash());
    if (fRecursive && !mapTx.count(origTx.GetHash())) {
        // Not in the pool (a block confirmed it, or it was refused): its
        // in-pool children still go.
        for (uint32_t i = 0; i < origTx.vout.size(); i++) {
            const std::map<COutPoint, CPoolSpend>::const_iterator it = mapNextTx.find(COutPoint(origTx.GetHash(), i));
            if (it != mapNextTx.end()) txToRemove.push_back(it->second.ptx->GetHash());
        }
    }
    while (!txToRemove.empty()) {
        const uint256 hash = txToRemove.front();
        txToRemove.pop_front();
        const std::map<uint256, CTxPoolEntry>::iterator itEntry = mapTx.find(hash);
        // A child that spends two outputs of one parent is queued twice; the second time it is
        // already gone and is skipped. A starting transaction that is not in the pool also ends
        // here.
        if (itEntry == mapTx.end()) continue;
        const CTransaction& tx = itEntry->second.GetTx();
        // The children are looked up while this entry still exists. They are found by outpoint
        // through mapNextTx, whose items for them stay until each child is itself taken from the
        // queue.
        if (fRecursive) {
            for (uint32_t i = 0; i < tx.vout.size(); i++) {
                const std::map<COutPoint, CPoolSpend>::const_iterator it = mapNextTx.find(COutPoint(hash, i));
                if (it != mapNextTx.end()) txToRemove.push_back(it->second.ptx->GetHash());
            }
        }
        for (const CTxIn& txin : tx.vin)
            mapNextTx.erase(txin.prevout);
        // tx refers into the map entry, so it has to be copied out, and its inputs and size used,
        // before the erase destroys it.
        removed.push_back(tx);
        totalTxSize -= itEntry->second.GetSerializedSize();
        mapTx.erase(itEntry);
        nUpdateCounter++;
    }
}

void CTxMemPool::RemoveInputConflicts(const CTransaction& tx, std::list<CTransaction>& removed)
{
    LOCK(cs);
    for (const CTxIn& txin : tx.vin) {
        const std::map<COutPoint, CPoolSpend>::const_iterator it = mapNextTx.find(txin.prevout);
        if (it == mapNextTx.end()) continue;
        // A copy: the removal frees the transaction the item points at.
        const CTransaction txConflict = *it->second.ptx;
        // A transaction that is itself in the pool is found as the spender of its own inputs and
        // must not count as a conflict. If one conflict shares several inputs with tx, the first
        // removal clears its index items and the later lookups find nothing.
        if (txConflict != tx) RemoveTx(txConflict, removed, true);
    }
}

// The order matters: the estimator needs the entries before they are removed, and each confirmed
// transaction leaves the pool before its conflicts are sought. The lock is held throughout and
// taken again by the methods called here.
void CTxMemPool::RemoveBlockTxs(const std::vector<CTransaction>& vtx, unsigned int nBlockHeight,
                                std::list<CTransaction>& conflicts)
{
    LOCK(cs);
    std::vector<CTxPoolEntry> entries;
    for (const CTransaction& tx : vtx) {
        const std::map<uint256, CTxPoolEntry>::const_iterator it = mapTx.find(tx.GetHash());
        if (it != mapTx.end()) entries.push_back(it->second);
    }
    pEstimator->RecordBlock(entries, static_cast<int>(nBlockHeight), minRelayFeeRate);
    for (const CTransaction& tx : vtx) {
        // Without recursion the removal only touches a pooled transaction;
        // most of a block's never were in the pool.
        if (mapTx.count(tx.GetHash()) != 0) {
            // Confirmed transactions are not conflicts, so what RemoveTx reports is discarded and
            // only real double spends and their descendants reach the caller's list.
            std::list<CTransaction> dummy;
            RemoveTx(tx, dummy, false);
        }
        RemoveInputConflicts(tx, conflicts);
        ForgetPrioritisation(tx.GetHash());
    }
}

// Judges each transaction only by inputs from outside the pool; one that depends on a removed pool
// transaction goes with it through the recursive removal.
void CTxMemPool::removeCoinbaseSpends(const CCoinsViewCache* pcoins, unsigned int nPoolHeight)
{
    LOCK(cs);
    std::list<CTransaction> transactionsToRemove;
    for (const auto& item : mapTx) {
        const CTransaction& tx = item.second.GetTx();
        for (const CTxIn& txin : tx.vin) {
            if (mapTx.count(txin.prevout.hash)) continue;
            const CCoins* coins = pcoins->PeekCoins(txin.prevout.hash);
            if (fConsistencyChecks && !coins) KLQ_CHECK_FAIL("coins");
            // If the maturity were 100, a coinbase output from height 1000 would be too young at
            // pool height 1050, because 50 < 100, and usable from 1100 on.
            if (!coins || ((coins->fFromCoinBase || coins->fFromCoinStake) &&
                           nPoolHeight - static_cast<unsigned int>(coins->nHeight) <
                               static_cast<unsigned int>(Params().CoinbaseMaturity()))) {
                // Only collected here, as a copy, because RemoveTx erases from the map this loop
                // walks. A transaction already removed as a descendant of an earlier one is
                // harmless in the second loop: nothing is found for it.
                transactionsToRemove.push_back(tx);
                break;
            }
        }
    }
    for (const CTransaction& tx : transactionsToRemove) {
        std::list<CTransaction> removed;
        RemoveTx(tx, removed, true);
    }
}

// Operator prioritisation and the estimator's samples are kept; only the transactions, their index
// and the size total go.
void CTxMemPool::RemoveAll()
{
    LOCK(cs);
    mapTx.clear();
    mapNextTx.clear();
    totalTxSize = 0;
    ++nUpdateCounter;
}

// Replays the pool into a scratch view, parents before children, so that each transaction is
// checked against the coins it would really see. Along the way it compares mapTx and mapNextTx in
// both directions and adds up the sizes.
void CTxMemPool::check(const CCoinsViewCache* pcoins) const
{
    if (!fConsistencyChecks) return;
    size_t nTransactions = 0, nInputs = 0;
    {
        // The counts are read under a short lock of their own, before the log call; the lock for
        // the checks is taken afterwards.
        LOCK(cs);
        nTransactions = mapTx.size();
        nInputs = mapNextTx.size();
    }
    LogForCategory("mempool", "Checking mempool with %u transactions and %u inputs\n", nTransactions, nInputs);

    uint64_t checkTotal = 0;
    // Only read through: nothing is flushed into the view below.
    CCoinsViewCache mempoolDuplicate(const_cast<CCoinsViewCache*>(pcoins));
    LOCK(cs);
    std::list<const CTxPoolEntry*> waitingOnDependants;
    for (const auto& item : mapTx) {
        const CTxPoolEntry& entry = item.second;
        const CTransaction& tx = entry.GetTx();
        checkTotal += entry.GetSerializedSize();
        bool fDependsWait = false;
        for (unsigned int i = 0; i < tx.vin.size(); i++) {
            const CTxIn& txin = tx.vin[i];
            const std::map<uint256, CTxPoolEntry>::const_iterator it2 = mapTx.find(txin.prevout.hash);
            if (it2 != mapTx.end()) {
                const CTransaction& tx2 = it2->second.GetTx();
                KLQ_CHECK(tx2.vout.size() > txin.prevout.n && !tx2.vout[txin.prevout.n].IsNull());
                fDependsWait = true;
            } else {
                const CCoins* coins = pcoins->PeekCoins(txin.prevout.hash);
                KLQ_CHECK(coins && coins->IsAvailable(txin.prevout.n));
            }
            const std::map<COutPoint, CPoolSpend>::const_iterator it3 = mapNextTx.find(txin.prevout);
            KLQ_CHECK(it3 != mapNextTx.end());
            // Compares addresses, not contents: the index must point at the transaction inside
            // this very entry, since a pointer to an equal copy elsewhere could dangle.
            KLQ_CHECK(it3->second.ptx == &tx);
            KLQ_CHECK(it3->second.n == i);
        }
        if (fDependsWait) {
            waitingOnDependants.push_back(&entry);
        } else {
            CValidationState state;
            KLQ_CHECK(CheckInputs(tx, state, mempoolDuplicate, false, 0, false, NULL));
            CTxUndo undo;
            // Applies the transaction to the scratch view, so its outputs become available to
            // waiting children and a second spend of the same coin would be noticed.
            UpdateCoins(tx, state, mempoolDuplicate, undo, 1000000);
        }
    }
    // Transactions on top of pool transactions, once their parents are in.
    unsigned int stepsSinceLastRemove = 0;
    while (!waitingOnDependants.empty()) {
        const CTxPoolEntry* entry = waitingOnDependants.front();
        waitingOnDependants.pop_front();
        CValidationState state;
        if (!mempoolDuplicate.HasAllInputs(entry->GetTx())) {
            waitingOnDependants.push_back(entry);
            stepsSinceLastRemove++;
            // Fails once a whole round has passed without progress. With 3 waiting, two misses in
            // a row are allowed and the third gives 3 < 3, which is false: none of them can ever
            // get its inputs. Any success resets the count.
            KLQ_CHECK(stepsSinceLastRemove < waitingOnDependants.size());
        } else {
            KLQ_CHECK(CheckInputs(entry->GetTx(), state, mempoolDuplicate, false, 0, false, NULL));
            CTxUndo undo;
            UpdateCoins(entry->GetTx(), state, mempoolDuplicate, undo, 1000000);
            stepsSinceLastRemove = 0;
        }
    }
    // The loop over mapTx proved that every input has its index item; this one proves that no item
    // is left over from a removed transaction or filed under the wrong outpoint.
    for (std::map<COutPoint, CPoolSpend>::const_iterator it = mapNextTx.begin(); it != mapNextTx.end(); ++it) {
        const uint256 hash = it->second.ptx->GetHash();
        const std::map<uint256, CTxPoolEntry>::const_iterator it2 = mapTx.find(hash);
        KLQ_CHECK(it2 != mapTx.end());
        const CTransaction& tx = it2->second.GetTx();
        KLQ_CHECK(&tx == it->second.ptx);
        KLQ_CHECK(tx.vin.size() > it->second.n);
        KLQ_CHECK(it->first == it->second.ptx->vin[it->second.n].prevout);
    }
    KLQ_CHECK(totalTxSize == checkTotal);
}

// Relies on outpoints being ordered by hash first and index second, so all spends of one
// transaction lie together from index 0 on and the walk can stop at the first other hash.
void CTxMemPool::PruneSpentOutputs(const uint256& hash, CCoins& coins)
{
    LOCK(cs);
    std::map<COutPoint, CPoolSpend>::const_iterator it = mapNextTx.lower_bound(COutPoint(hash, 0));
    for (; it != mapNextTx.end() && it->first.hash == hash; ++it)
        coins.SpendOutputIndex(it->first.n);
}

// The counter moves when entries are added or removed, so a caller can tell that the pool changed.
// It is unsigned and may wrap: compare it for being different, not for being larger.
unsigned int CTxMemPool::GetUpdateCounter() const
{
    LOCK(cs);
    return nUpdateCounter;
}

void CTxMemPool::AddToUpdateCounter(unsigned int n)
{
    LOCK(cs);
    nUpdateCounter += n;
}

bool CTxMemPool::Lookup(const uint256& hash, CTransaction& result) const
{
    LOCK(cs);
    const std::map<uint256, CTxPoolEntry>::const_iterator it = mapTx.find(hash);
    if (it == mapTx.end()) return false;
    // Hands out a copy, which stays valid after the lock is released even if the entry is removed.
    result = it->second.GetTx();
    return true;
}

bool CTxMemPool::HasTx(const uint256& hash) const
{
    LOCK(cs);
    return mapTx.count(hash) != 0;
}

void CTxMemPool::ListTxHashes(std::vector<uint256>& vtxid) const
{
    vtxid.clear();
    LOCK(cs);
    vtxid.reserve(mapTx.size());
    for (const auto& item : mapTx)
        vtxid.push_back(item.first);
}

uint64_t CTxMemPool::TxCount() const
{
    LOCK(cs);
    return mapTx.size();
}

uint64_t CTxMemPool::TotalSerializedSize() const
{
    LOCK(cs);
    return totalTxSize;
}

bool CTxMemPool::PrioritiseTransaction(const uint256& hash, const std::string& strHash, double dPriorityDelta,
                                       const CAmount& nFeeDelta)
{
    const CAmount nMaxDelta = Params().MaxMoneyOut();
    // The delta is bounded on its own before it is added, which is what keeps the sum below from
    // overflowing.
    if (nFeeDelta < -nMaxDelta || nFeeDelta > nMaxDelta) return false;
    {
        LOCK(cs);
        const auto it = mapPrioritisation.find(hash);
        const std::pair<double, CAmount> old = it == mapPrioritisation.end() ? std::pair<double, CAmount>(0, 0)
                                                                             : it->second;
        // Both fee deltas are within the supply, so their sum cannot wrap.
        const CAmount nFeeSum = old.second + nFeeDelta;
        const double dPrioritySum = old.first + dPriorityDelta;
        // The test comes before the store, so a refused call leaves the old adjustment in place.
        // It also refuses an infinite or NaN priority.
        if (nFeeSum < -nMaxDelta || nFeeSum > nMaxDelta || !std::isfinite(dPrioritySum)) return false;
        // Stores the running totals, so repeated calls add up: fee deltas of 500 and then -200
        // leave 300. Deltas that cancel out leave an item with zeros until ForgetPrioritisation
        // erases it.
        mapPrioritisation[hash] = std::make_pair(dPrioritySum, nFeeSum);
    }
    LogFormatted("PrioritiseTransaction: %s priority += %f, fee += %d\n", strHash, dPriorityDelta,
                 FormatAmountText(nFeeDelta));
    return true;
}

// Adds to what the caller passes in and leaves it untouched when there is no adjustment, so the
// arguments must be initialised. The txid need not be in the pool.
void CTxMemPool::AccumulateDeltas(const uint256& hash, double& dPriorityDelta, CAmount& nFeeDelta) const
{
    LOCK(cs);
    const std::map<uint256, std::pair<double, CAmount>>::const_iterator it = mapPrioritisation.find(hash);
    if (it == mapPrioritisation.end()) return;
    dPriorityDelta += it->second.first;
    nFeeDelta += it->second.second;
}

void CTxMemPool::ForgetPrioritisation(const uint256& hash)
{
    LOCK(cs);
    mapPrioritisation.erase(hash);
}

CFeeRate CTxMemPool::EstimateFee(int nBlocks) const
{
    LOCK(cs);
    // Although this method is const, the estimator may rebuild its sorted samples during the call,
    // so the lock is needed even for asking.
    return pEstimator->EstimateFee(nBlocks);
}

double CTxMemPool::EstimatePriority(int nBlocks) const
{
    LOCK(cs);
    return pEstimator->EstimatePriority(nBlocks);
}

// Writes the two version numbers and then the estimator's body, in the order ReadFeeEstimates
// expects. An exception is logged and turned into false, so a failure may leave the file partly
// written.
bool CTxMemPool::WriteFeeEstimates(CAutoFile& fileout) const
{
    try {
        LOCK(cs);
        fileout << static_cast<int32_t>(FEE_FILE_VERSION_NEEDED);
        fileout << static_cast<int32_t>(FEE_FILE_VERSION_WRITER);
        pEstimator->Write(fileout);
    } catch (const std::exception&) {
        LogFormatted("CTxMemPool::WriteFeeEstimates() : unable to write policy estimator data (non-fatal)");
        return false;
    }
    return true;
}

bool CTxMemPool::ReadFeeEstimates(CAutoFile& filein, int nMaxHeight)
{
    try {
        int32_t nVersionRequired = 0, nVersionThatWrote = 0;
        filein >> nVersionRequired >> nVersionThatWrote;
        // The version is judged before the body is touched, because a newer layout could not be
        // parsed reliably.
        if (nVersionRequired > FEE_FILE_VERSION_READER)
            return ReportError("CTxMemPool::ReadFeeEstimates() : up-version (%d) fee estimate file", nVersionRequired);
        LOCK(cs);
        pEstimator->Read(filein, minRelayFeeRate, nMaxHeight);
    } catch (const std::exception&) {
        LogFormatted("CTxMemPool::ReadFeeEstimates() : unable to read policy estimator data (non-fatal)\n");
        return false;
    }
    return true;
}

// The new estimator has a last seen height of 0, so it learns again from the next connected block
// above that, even one whose height the old estimator had already counted.
void CTxMemPool::ForgetFeeEstimates()
{
    LOCK(cs);
    pEstimator.reset(new CMinerPolicyEstimator(FEE_ESTIMATE_BLOCKS));
}

//
// Pool-backed coins view
//

CCoinsViewMemPool::CCoinsViewMemPool(CCoinsView& baseIn, CTxMemPool& poolIn) : CCoinsViewBacked(&baseIn), pool(poolIn)
{
}

bool CCoinsViewMemPool::ReadCoins(const uint256& txid, CCoins& coins) const
{
    // The pool first: a pool transaction's outputs are not in the base view.
    CTransaction tx;
    if (pool.Lookup(txid, tx)) {
        // The artificial height marks the coins as unconfirmed. Spends by other pool transactions
        // are not applied here; PruneSpentOutputs does that for a caller who needs it.
        coins = CCoins(tx, POOL_COINS_HEIGHT);
        return true;
    }
    // A record without unspent outputs counts as absent. On false, coins may still have been
    // written to, so the caller must go by the return value.
    return pBacking->ReadCoins(txid, coins) && !coins.IsPruned();
}

bool CCoinsViewMemPool::HasCoins(const uint256& txid) const { return pool.HasTx(txid) || pBacking->HasCoins(txid); }
