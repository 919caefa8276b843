// Proof of work: the compact target required of the next block (a moving
// average in the proof-of-work phase, a per-block adjustment towards 60 s in
// the proof-of-stake phase), the check of a hash against a target, and the
// work a block adds to its chain.
#ifndef KLQ_POW_H
#define KLQ_POW_H

#include "util/uint256.h"

#include <cstdint>

class CBlockHeader;
class CBlockIndex;

// The compact target for the block after pindexLast (null before genesis).
// The new block's header is not consulted.
uint32_t GetNextTargetBits(const CBlockIndex* pindexLast, const CBlockHeader* pblock);

// Whether hash meets the compact target nBits, which must itself be valid.
bool CheckProofOfWork(const uint256& hash, uint32_t nBits);

// 2^256 / (target + 1); 0 for an invalid compact target.
uint256 GetBlockWork(const CBlockIndex& block);

#endif // KLQ_POW_H
