// The stake modifier, its checksum and checkpoints, and the stake kernel
// check.
#include "chain/kernel.h"

#include "chain/blockfiles.h"
#include "chain/main.h"
#include "consensus/block.h"
#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "consensus/transaction.h"
#include "script/interpreter.h"
#include "util/check.h"
#include "util/hash.h"
#include "util/logging.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

// Derives the stake modifier for each new block-index entry and uses it to test whether a staked
// coin meets its target. ComputeNextStakeModifier builds a modifier from one entropy bit of each
// of up to 64 recent blocks, picked round by round by SelectBlockFromCandidates. CheckProofOfStake
// validates a finished block: it verifies the kernel input, loads the block holding the coin and
// calls CheckStakeKernelHash in check-only mode. The same function without that mode searches a
// span of times for a valid kernel. Both modes take the modifier from GetKernelStakeModifier,
// which reads the flags and modifiers stored in the index, so these must be in place first.
std::map<unsigned int, unsigned int> mapStakeSearchTimes;

// Expected checksums by height; the same table on every network.
static const std::map<int, unsigned int> mapStakeModifierCheckpoints = {
    {0, GENESIS_STAKE_MODIFIER_CHECKSUM},
};

// The rules the kernel input's signature is held to (0xD7). Fixed here, so
// that a change of relay policy cannot change which stakes are valid.
static const unsigned int KERNEL_SCRIPT_FLAGS = SCRIPT_FLAG_P2SH | SCRIPT_FLAG_STRICT_ENCODING |
                                                SCRIPT_FLAG_DER_SIGNATURES | SCRIPT_FLAG_NULL_DUMMY |
                                                SCRIPT_FLAG_MINIMAL_DATA | SCRIPT_FLAG_DISCOURAGE_NOPS;

static const char* const pszStakeTimeFormat = "%Y-%m-%d %H:%M:%S";

static bool PrintStakeModifier() { return GetOptionBool("-printstakemodifier", false); }

// Block times are widened to signed 64 bits so that subtracting an interval from a small time
// gives a negative number instead of wrapping around.
static int64_t BlockTime(const CBlockIndex* pindex) { return static_cast<int64_t>(pindex->nTime); }

unsigned int GetStakeEntropyBit(const CBlockIndex* pindex)
{
    const unsigned int nEntropyBit = pindex->GetBlockHash().GetLow64() & 1;
    if (fDebug || PrintStakeModifier())
        LogFormatted("GetStakeEntropyBit: nHeight=%u hashBlock=%s nEntropyBit=%u\n", pindex->nHeight,
                     pindex->GetBlockHash().ToString(), nEntropyBit);
    return nEntropyBit;
}

int64_t GetStakeModifierSelectionIntervalSection(int nSection)
{
    // The bound keeps the divisor below between 63 and 189. Section 0 gives 3780 / 189 = 20
    // seconds, section 32 gives 3780 / 125 = 30 after rounding down, and section 63 gives 3780 /
    // 63 = 60.
    KLQ_CHECK(nSection >= 0 && nSection < 64);
    // Sections grow from a third of the modifier interval to all of it.
    return (STAKE_MODIFIER_INTERVAL * 63) / (63 + ((63 - nSection) * 2));
}

int64_t GetStakeModifierSelectionIntervalTotal()
{
    int64_t nTotal = 0;
    for (int nSection = 0; nSection < 64; nSection++)
        nTotal += GetStakeModifierSelectionIntervalSection(nSection);
    return nTotal;
}

// The newest entry at or before pindex that generated a modifier.
static bool GetLastStakeModifier(const CBlockIndex* pindex, uint64_t& nStakeModifier, int64_t& nModifierTime)
{
    while (pindex->pprev && !(pindex->nIndexFlags & INDEX_FLAG_NEW_MODIFIER))
        pindex = pindex->pprev;
    // The walk also stops at the entry without a predecessor, whether or not that entry generated
    // a modifier, so the flag is tested once more.
    if (!(pindex->nIndexFlags & INDEX_FLAG_NEW_MODIFIER))
        return ReportError("GetLastStakeModifier: no generation at genesis block");
    nStakeModifier = pindex->nModifier;
    nModifierTime = BlockTime(pindex);
    return true;
}

typedef std::pair<int64_t, uint256> StakeCandidate;

// The candidate not selected yet with the lowest selection hash among those
// up to the stop; the first unselected candidate counts even past the stop.
static const CBlockIndex* SelectBlockFromCandidates(const std::vector<StakeCandidate>& vSortedByTimestamp,
                                                    const std::map<uint256, const CBlockIndex*>& mapSelectedBlocks,
                                                    int64_t nSelectionIntervalStop, uint64_t nStakeModifierPrev)
{
    const CBlockIndex* pindexSelected = nullptr;
    // Has no meaning until pindexSelected is set; the comparison below tests that pointer first.
    uint256 hashBest;
    bool fUpdatedRule = false;
    bool fFirst = true;
    for (const StakeCandidate& item : vSortedByTimestamp) {
        const BlockMap::const_iterator it = mapBlockIndex.find(item.second);
        if (it == mapBlockIndex.end()) {
            ReportError("SelectBlockFromCandidates: failed to find block index for candidate block %s",
                        item.second.ToString());
            // A candidate missing from the index fails the whole computation rather than being
            // skipped, since skipping it would quietly yield a different modifier.
            return nullptr;
        }
        const CBlockIndex* pindex = it->second;
        // The candidates are sorted by time, so once one lies past the stop the rest do too. The
        // test waits for a selection, so a round whose interval holds no unselected block still
        // yields one.
        if (pindexSelected && BlockTime(pindex) > nSelectionIntervalStop) break;
        // The oldest candidate decides the rule for the whole round, even if it was selected
        // earlier and is skipped below. Candidates on both sides of the update height are thus
        // hashed under one rule.
        if (fFirst) {
            fUpdatedRule = pindex->nHeight >= Params().StakeModifierUpdateHeight();
            fFirst = false;
        }
        if (mapSelectedBlocks.count(pindex->GetBlockHash())) continue;

        // Before the update height, proof-of-stake candidates contribute the same default value
        // instead of their block hash. Within a round they all get the same selection hash, and
        // the earliest unselected one in sorted order wins among them.
        const uint256 hashProof = (fUpdatedRule || !pindex->IsProofOfStake()) ? pindex->GetBlockHash() : uint256();
        CHashingWriter ss(SERTYPE_HASH, 0);
        ss << hashProof << nStakeModifierPrev;
        // The previous modifier is mixed in, so the choice depends on earlier selections as well
        // as on the candidate. The shift below divides a proof-of-stake hash by 2^32, which makes
        // it very likely to be lower than an unshifted one.
        uint256 hashSelection = ss.GetHash();
        // Proof-of-stake blocks are favoured over proof-of-work blocks.
        if (pindex->IsProofOfStake()) hashSelection >>= 32;

        // The strict comparison keeps the earlier candidate when two hashes are equal, so the sort
        // order is part of the result.
        if (!pindexSelected || hashSelection < hashBest) {
            hashBest = hashSelection;
            pindexSelected = pindex;
        }
    }
    if (PrintStakeModifier()) LogFormatted("SelectBlockFromCandidates: selection hash=%s\n", hashBest.ToString());
    return pindexSelected;
}

// One character per height of the candidates: "-" proof of work, "=" proof
// of stake, and "W" or "S" where a block was selected.
static std::string SelectionMap(const CBlockIndex* pindexPrev, int nHeightFirstCandidate,
                                const std::map<uint256, const CBlockIndex*>& mapSelectedBlocks)
{
    // One place per height, both ends included: candidates from height 101 to 105 give five
    // characters, and height 103 sits at index 2.
    std::string strSelectionMap(pindexPrev->nHeight - nHeightFirstCandidate + 1, '-');
    for (const CBlockIndex* pindex = pindexPrev; pindex && pindex->nHeight >= nHeightFirstCandidate;
         pindex = pindex->pprev)
        if (pindex->IsProofOfStake()) strSelectionMap[pindex->nHeight - nHeightFirstCandidate] = '=';
    // Runs last so that the selection marks overwrite the "=" and "-" marks. Selected blocks come
    // from the candidates, so their indexes fall inside the string.
    for (const auto& item : mapSelectedBlocks)
        strSelectionMap[item.second->nHeight - nHeightFirstCandidate] = item.second->IsProofOfStake() ? 'S' : 'W';
    return strSelectionMap;
}

bool ComputeNextStakeModifier(const CBlockIndex* pindexPrev, uint64_t& nStakeModifier,
                              bool& fGeneratedStakeModifier)
{
    nStakeModifier = 0;
    fGeneratedStakeModifier = false;
    // The genesis entry counts as generated with modifier 0. GetLastStakeModifier relies on that
    // flag when it walks back to the start of the chain.
    if (!pindexPrev) {
        fGeneratedStakeModifier = true;
        return true;
    }
    if (pindexPrev->nHeight == 0) {
        fGeneratedStakeModifier = true;
        nStakeModifier = FIRST_BLOCK_STAKE_MODIFIER;
        return true;
    }

    int64_t nModifierTime = 0;
    if (!GetLastStakeModifier(pindexPrev, nStakeModifier, nModifierTime))
        return ReportError("ComputeNextStakeModifier: unable to get last modifier");
    const bool fLog = fDebug || PrintStakeModifier();
    if (PrintStakeModifier())
        LogFormatted("ComputeNextStakeModifier: prev modifier= %s time=%s\n", std::to_string(nStakeModifier),
                     FormatDateTime(pszStakeTimeFormat, nModifierTime));

    const int64_t nPrevTime = BlockTime(pindexPrev);
    // Compares whole periods, not elapsed seconds. A last modifier at time 119 and a previous
    // block at 120 fall in periods 1 and 2, so a new one is made; times 60 and 119 share period 1,
    // so the old modifier is carried on with the generated flag false. The comparison also covers
    // a previous block whose time lies before that of the modifier.
    if (nModifierTime / STAKE_MODIFIER_INTERVAL >= nPrevTime / STAKE_MODIFIER_INTERVAL) return true;

    // The blocks of one selection interval before the period of pindexPrev.
    const int64_t nSelectionIntervalStart =
        (nPrevTime / STAKE_MODIFIER_INTERVAL) * STAKE_MODIFIER_INTERVAL - GetStakeModifierSelectionIntervalTotal();
    std::vector<StakeCandidate> vSortedByTimestamp;
    vSortedByTimestamp.reserve(64);
    const CBlockIndex* pindex = pindexPrev;
    // For a previous block at time 10000 the period starts at 9960 and the interval at 9960 - 2087
    // = 7873. The walk stops at the first block older than that, and it takes in blocks after 9960
    // as well, pindexPrev included. Those lie past the stop of every round and can be picked only
    // when no unselected candidate comes before them.
    while (pindex && BlockTime(pindex) >= nSelectionIntervalStart) {
        vSortedByTimestamp.emplace_back(BlockTime(pindex), pindex->GetBlockHash());
        pindex = pindex->pprev;
    }
    // The walk leaves pindex on the first block not taken, or null after passing genesis. The
    // height is needed only for the log.
    const int nHeightFirstCandidate = pindex ? pindex->nHeight + 1 : 0;
    // Pairs sort by time and then by block hash, which gives blocks with equal times a fixed order
    // that does not depend on how they were collected.
    std::sort(vSortedByTimestamp.begin(), vSortedByTimestamp.end());

    uint64_t nStakeModifierNew = 0;
    int64_t nSelectionIntervalStop = nSelectionIntervalStart;
    std::map<uint256, const CBlockIndex*> mapSelectedBlocks;
    // A block is selected at most once, so there cannot be more rounds than candidates. With 40
    // candidates, bits 40 to 63 of the new modifier stay zero.
    const int nRounds = std::min(64, static_cast<int>(vSortedByTimestamp.size()));
    for (int nRound = 0; nRound < nRounds; nRound++) {
        // The stop only moves forward. Starting from 7873, round 0 ends at 7893, round 1 at 7913,
        // and round 63 reaches the period start, 9960.
        nSelectionIntervalStop += GetStakeModifierSelectionIntervalSection(nRound);
        // Passes the previous modifier, not the one being built, so nStakeModifier must keep its
        // old value until the rounds are over.
        const CBlockIndex* pindexSelected =
            SelectBlockFromCandidates(vSortedByTimestamp, mapSelectedBlocks, nSelectionIntervalStop, nStakeModifier);
        if (!pindexSelected) return ReportError("ComputeNextStakeModifier: unable to select block at round %d", nRound);
        // Round n supplies bit n. The cast comes before the shift because shifting a 32-bit value
        // by 32 or more is undefined.
        nStakeModifierNew |= static_cast<uint64_t>(GetStakeEntropyBit(pindexSelected)) << nRound;
        mapSelectedBlocks.emplace(pindexSelected->GetBlockHash(), pindexSelected);
        if (fLog)
            LogFormatted("ComputeNextStakeModifier: selected round %d stop=%s height=%d bit=%d\n", nRound,
                         FormatDateTime(pszStakeTimeFormat, nSelectionIntervalStop), pindexSelected->nHeight,
                         GetStakeEntropyBit(pindexSelected));
    }

    if (fLog) {
        LogFormatted("ComputeNextStakeModifier: selection height [%d, %d] map %s\n", nHeightFirstCandidate,
                     pindexPrev->nHeight, SelectionMap(pindexPrev, nHeightFirstCandidate, mapSelectedBlocks));
        LogFormatted("ComputeNextStakeModifier: new modifier=%s time=%s\n", std::to_string(nStakeModifierNew),
                     FormatDateTime(pszStakeTimeFormat, nPrevTime));
    }
    nStakeModifier = nStakeModifierNew;
    fGeneratedStakeModifier = true;
    return true;
}

unsigned int GetStakeModifierChecksum(const CBlockIndex* pindex)
{
    // Only the genesis block may lack a predecessor; any other entry without one would start a
    // checksum chain of its own.
    KLQ_CHECK(pindex->pprev || pindex->GetBlockHash() == Params().HashGenesisBlock());
    CHashingWriter ss(SERTYPE_HASH, 0);
    // Including the predecessor's checksum makes each value depend on the whole history before it,
    // so a difference in one entry carries on into the later ones.
    if (pindex->pprev) ss << pindex->pprev->nModifierChecksum;
    ss << pindex->nIndexFlags << pindex->hashProofOfStake << pindex->nModifier;
    const uint256 hashChecksum = ss.GetHash();
    // Shifting by 224 leaves the top 32 of the 256 bits, which fit the return type.
    return static_cast<unsigned int>((hashChecksum >> 224).GetLow64());
}

// Looks up the exact height only, so a height between two checkpoints passes unchecked. Because
// the checksums are chained, a match at one height also speaks for the entries before it.
bool MatchesStakeModifierCheckpoint(int nHeight, unsigned int nStakeModifierChecksum)
{
    const std::map<int, unsigned int>::const_iterator it = mapStakeModifierCheckpoints.find(nHeight);
    if (it == mapStakeModifierCheckpoints.end()) return true;
    return nStakeModifierChecksum == it->second;
}

bool GetKernelStakeModifier(const uint256& hashBlockFrom, uint64_t& nStakeModifier, int& nStakeModifierHeight,
                            int64_t& nStakeModifierTime)
{
    // On failure the modifier stays 0, but the height and time may already be set, so callers must
    // go by the return value.
    nStakeModifier = 0;
    const BlockMap::const_iterator it = mapBlockIndex.find(hashBlockFrom);
    if (it == mapBlockIndex.end()) return ReportError("GetKernelStakeModifier() : block not indexed");
    const CBlockIndex* pindexFrom = it->second;
    nStakeModifierHeight = pindexFrom->nHeight;
    nStakeModifierTime = BlockTime(pindexFrom);
    const int64_t nStakeModifierSelectionInterval = GetStakeModifierSelectionIntervalTotal();

    // Follows the active chain by height, also when pindexFrom is not on it.
    const CBlockIndex* pindex = pindexFrom;
    const CBlockIndex* pindexNext = chainActive[pindexFrom->nHeight + 1];
    // The time advances only at entries that generated a modifier. For a coin in a block at time
    // 10000 the loop needs such an entry at 12087 or later; one at 12080 is recorded but does not
    // end the search.
    while (nStakeModifierTime < BlockTime(pindexFrom) + nStakeModifierSelectionInterval) {
        // The active chain ended before the interval had passed. A coin therefore cannot stake
        // until the chain has grown far enough beyond its block.
        if (!pindexNext) return ReportError("Null pindexNext\n");
        pindex = pindexNext;
        pindexNext = chainActive[pindex->nHeight + 1];
        if (pindex->nIndexFlags & INDEX_FLAG_NEW_MODIFIER) {
            nStakeModifierHeight = pindex->nHeight;
            nStakeModifierTime = BlockTime(pindex);
        }
    }
    // The loop runs at least once and can end only just after a generating entry, so pindex is
    // that entry and matches the height and time returned.
    nStakeModifier = pindex->nModifier;
    return true;
}

uint256 ComputeStakeKernelHash(unsigned int nTimeTx, uint64_t nStakeModifier, unsigned int nPrevoutN,
                               const uint256& hashPrevout, unsigned int nTimeBlockFrom)
{
    CHashingWriter ss(SERTYPE_HASH, 0);
    // The order and integer type of each field fix the bytes that are hashed. Changing either
    // would change every kernel hash and with it which stakes are valid.
    ss << nStakeModifier << nTimeBlockFrom << nPrevoutN << hashPrevout << nTimeTx;
    return ss.GetHash();
}

// The division drops the remainder, so a value of 12345 weighs 123. A value below 100 weighs 0 and
// can never pass, because no hash is below a product of 0.
bool StakeHashMeetsTarget(const uint256& hashProofOfStake, int64_t nValueIn, const uint256& bnTarget)
{
    // The weight is the value alone: the coin's age does not enter.
    const uint256 bnWeight = uint256(static_cast<uint64_t>(nValueIn)) / uint256(100);
    return hashProofOfStake < bnWeight * bnTarget;
}

bool CheckStakeKernelHash(unsigned int nBits, const CBlock& blockFrom, const CTransaction& txPrev,
                          const COutPoint& prevout, unsigned int& nTimeTx, unsigned int nTimeSearchSpan,
                          bool fCheckOnly, uint256& hashProofOfStake, bool fLogKernel)
{
    // The index comes from the caller's outpoint and must be checked before the output is read.
    if (prevout.n >= txPrev.vout.size())
        return ReportError("CheckStakeKernelHash() : prevout index %u beyond the %u outputs of %s", prevout.n,
                           txPrev.vout.size(), prevout.hash.ToString());
    const int64_t nValueIn = txPrev.vout[prevout.n].nValue;
    const unsigned int nTimeBlockFrom = blockFrom.nTime;
    // The kernel may not be older than the block holding its coin. In a search this tests the
    // starting time, and the times tried all lie after it.
    if (nTimeTx < nTimeBlockFrom) return ReportError("CheckStakeKernelHash() : nTime violation");

    uint256 bnTarget;
    bnTarget.SetCompact(nBits);

    const uint256 hashBlockFrom = blockFrom.GetHash();
    uint64_t nStakeModifier = 0;
    int nStakeModifierHeight = 0;
    int64_t nStakeModifierTime = 0;
    // The modifier depends on the coin's block and the active chain but not on the kernel time, so
    // one lookup serves all the times tried below.
    if (!GetKernelStakeModifier(hashBlockFrom, nStakeModifier, nStakeModifierHeight, nStakeModifierTime)) {
        LogFormatted("CheckStakeKernelHash(): failed to get kernel stake modifier \n");
        return false;
    }

    // Validation must judge the block's own time, so this path ignores the span, leaves nTimeTx
    // alone and does not touch the record of searches.
    if (fCheckOnly) {
        hashProofOfStake = ComputeStakeKernelHash(nTimeTx, nStakeModifier, prevout.n, prevout.hash, nTimeBlockFrom);
        return StakeHashMeetsTarget(hashProofOfStake, nValueIn, bnTarget);
    }

    // Latest time first; a new tip ends the search, since the caller then
    // stakes on another block.
    bool fSuccess = false;
    const int nHeightStart = chainActive.Height();
    for (unsigned int i = 0; i < nTimeSearchSpan; i++) {
        // With nTimeTx at 1000 and a span of 30, this tries 1030 first and 1001 last; 1000 itself
        // is not tried.
        const unsigned int nTryTime = nTimeTx + nTimeSearchSpan - i;
        // Overwritten on each attempt, so after an unsuccessful search it holds the hash of the
        // last time tried, not a proof.
        hashProofOfStake = ComputeStakeKernelHash(nTryTime, nStakeModifier, prevout.n, prevout.hash, nTimeBlockFrom);
        if (StakeHashMeetsTarget(hashProofOfStake, nValueIn, bnTarget)) {
            nTimeTx = nTryTime;
            fSuccess = true;
            if (fDebug || fLogKernel) {
                // The index entry is known to exist here, because GetKernelStakeModifier found it
                // under the same hash; otherwise operator[] would insert a null one.
                LogFormatted("CheckStakeKernelHash() : using modifier %s at height=%d timestamp=%s for block from "
                             "height=%d timestamp=%s\n",
                             std::to_string(nStakeModifier), nStakeModifierHeight,
                             FormatDateTime(pszStakeTimeFormat, nStakeModifierTime),
                             mapBlockIndex[hashBlockFrom]->nHeight, FormatDateTime(pszStakeTimeFormat, nTimeBlockFrom));
                LogFormatted("CheckStakeKernelHash() : pass protocol=%s modifier=%s nTimeBlockFrom=%u prevoutHash=%s "
                             "nTimeTxPrev=%u nPrevout=%u nTimeTx=%u hashProof=%s\n",
                             "0.3", std::to_string(nStakeModifier), nTimeBlockFrom, prevout.hash.ToString(),
                             nTimeBlockFrom, prevout.n, nTimeTx, hashProofOfStake.ToString());
            }
            break;
        }
        if (chainActive.Height() != nHeightStart) break;
    }

    // Clearing first keeps the map at a single row. It is written whether or not a kernel was
    // found, under the height at the end of the search, but not when the function returned early
    // with an error.
    mapStakeSearchTimes.clear();
    mapStakeSearchTimes[static_cast<unsigned int>(chainActive.Height())] = static_cast<unsigned int>(GetTime());
    return fSuccess;
}

bool CheckProofOfStake(const CBlock& block, uint256& hashProofOfStake)
{
    // The size test comes first in both the condition and the message, so vtx[1] is read only when
    // it exists.
    if (block.vtx.size() < 2 || !block.vtx[1].IsCoinStake())
        return ReportError("CheckProofOfStake() : called on non-coinstake %s",
                           block.vtx.size() < 2 ? uint256().ToString() : block.vtx[1].GetHash().ToString());
    const CTransaction& tx = block.vtx[1];
    const CTxIn& txin = tx.vin[0];

    CTransaction txPrev;
    uint256 hashBlock;
    if (!GetTransaction(txin.prevout.hash, txPrev, hashBlock, true))
        return ReportError("CheckProofOfStake() : INFO: read txPrev failed");
    // Must come before VerifyScript, whose arguments index the outputs with this number.
    if (txin.prevout.n >= txPrev.vout.size())
        return ReportError("CheckProofOfStake() : kernel spends output %u of %s, which has %u outputs", txin.prevout.n,
                           txin.prevout.hash.ToString(), txPrev.vout.size());

    // Covers only input 0, the kernel; the signatures of further coinstake inputs are not looked
    // at here.
    if (!VerifyScript(txin.scriptSig, txPrev.vout[txin.prevout.n].scriptPubKey, KERNEL_SCRIPT_FLAGS,
                      TransactionSignatureChecker(&tx, 0)))
        return ReportError("CheckProofOfStake() : VerifySignature failed on coinstake %s", tx.GetHash().ToString());

    // A kernel found only in the memory pool has no block.
    const BlockMap::const_iterator it = mapBlockIndex.find(hashBlock);
    if (it == mapBlockIndex.end()) return ReportError("CheckProofOfStake() : read block failed");
    CBlock blockFrom;
    // The kernel hash includes the time of the block that holds the coin, and CheckStakeKernelHash
    // takes that block whole, so it is read from disk.
    if (!ReadBlockFromDisk(blockFrom, GetBlockPos(it->second)))
        return ReportError("CheckProofOfStake(): INFO: failed to find block");

    // CheckStakeKernelHash takes the time by non-const reference, while the block is const, so it
    // gets a copy. In check-only mode the copy keeps its value and the span of 0 has no effect.
    unsigned int nTimeTx = block.nTime;
    if (!CheckStakeKernelHash(block.nBits, blockFrom, txPrev, txin.prevout, nTimeTx, 0, true, hashProofOfStake, fDebug))
        return ReportError("CheckProofOfStake() : INFO: check kernel failed on coinstake %s, hashProof=%s \n",
                           tx.GetHash().ToString(), hashProofOfStake.ToString());
    return true;
}
