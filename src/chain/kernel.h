// Proof of stake: the stake modifier every block-index entry carries, its
// chained checksum with the checkpoint table, and the kernel check of a
// coinstake against its target. The callers hold cs_main.
#ifndef KLQ_KERNEL_H
#define KLQ_KERNEL_H

#include "util/uint256.h"

#include <cstdint>
#include <map>

class CBlock;
class CBlockIndex;
class COutPoint;
class CTransaction;

// A new modifier is generated at most once per period of this many seconds
// of block time.
static const int64_t STAKE_MODIFIER_INTERVAL = 60;

// The time of the last stake search per tip height: one row after every
// search. Guarded by cs_main.
extern std::map<unsigned int, unsigned int> mapStakeSearchTimes;

// The entropy bit of an entry: the lowest bit of its block hash.
unsigned int GetStakeEntropyBit(const CBlockIndex* pindex);

// Length in seconds of section nSection (0 to 63) of the selection interval.
int64_t GetStakeModifierSelectionIntervalSection(int nSection);
// Sum of the 64 sections: 2087 seconds.
int64_t GetStakeModifierSelectionIntervalTotal();

// The modifier of the entry that follows pindexPrev (null when the genesis
// entry is added) and whether it is newly generated. On failure the outputs
// hold what was known: the previous modifier at most, never generated.
bool ComputeNextStakeModifier(const CBlockIndex* pindexPrev, uint64_t& nStakeModifier,
                              bool& fGeneratedStakeModifier);

// The entry's checksum, chained onto its predecessor's. The entry's flags,
// modifier and proof hash must be final.
unsigned int GetStakeModifierChecksum(const CBlockIndex* pindex);
// True when no checkpoint exists for the height, else whether it matches.
bool MatchesStakeModifierCheckpoint(int nHeight, unsigned int nStakeModifierChecksum);

// The modifier that applies to a kernel whose coin is in the block
// hashBlockFrom: that of the first active-chain entry after it to generate
// one at least a selection interval later, with that entry's height and time.
bool GetKernelStakeModifier(const uint256& hashBlockFrom, uint64_t& nStakeModifier, int& nStakeModifierHeight,
                            int64_t& nStakeModifierTime);

// Double SHA-256 of the modifier, the coin's block time, the output index,
// the outpoint hash and the kernel time.
uint256 ComputeStakeKernelHash(unsigned int nTimeTx, uint64_t nStakeModifier, unsigned int nPrevoutN,
                               const uint256& hashPrevout, unsigned int nTimeBlockFrom);

// Whether the hash is below the target times the weight (value / 100),
// the product taken modulo 2^256.
bool StakeHashMeetsTarget(const uint256& hashProofOfStake, int64_t nValueIn, const uint256& bnTarget);

// With fCheckOnly tests nTimeTx alone; otherwise tries nTimeTx + span down
// to nTimeTx + 1 and, on success, sets nTimeTx to the time found.
bool CheckStakeKernelHash(unsigned int nBits, const CBlock& blockFrom, const CTransaction& txPrev,
                          const COutPoint& prevout, unsigned int& nTimeTx, unsigned int nTimeSearchSpan,
                          bool fCheckOnly, uint256& hashProofOfStake, bool fLogKernel = false);

// Checks the coinstake of a proof-of-stake block: the kernel input's
// signature, the block that holds the staked coin, and the kernel hash at
// the block's time. On success hashProofOfStake is the kernel hash.
bool CheckProofOfStake(const CBlock& block, uint256& hashProofOfStake);

#endif // KLQ_KERNEL_H
