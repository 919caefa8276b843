// Checkpoints: block hashes fixed at given heights in the chain parameters,
// the test of a block against them, and an estimate of how far chain
// verification has progressed.
#ifndef KLQ_CHECKPOINTS_H
#define KLQ_CHECKPOINTS_H

#include "consensus/chain.h"
#include "util/uint256.h"

// Off turns every checkpoint test off; set at start-up from "-checkpoints".
extern bool fCheckpointsEnabled;
static const bool DEFAULT_CHECKPOINTS_ENABLED = true;

// Whether hash agrees with the checkpoint at nHeight. A height without one
// passes unless fExact asks whether the block is exactly a checkpoint.
bool MatchesCheckpoint(int nHeight, const uint256& hash, bool fExact = false);

// The highest checkpoint height; 0 when checkpoints are off.
int GetLastCheckpointHeight();

// The entry of the highest checkpoint that mapBlockIndex holds, or null.
// The caller holds the lock that guards the map.
CBlockIndex* FindLastCheckpointIndex(const BlockMap& mapBlockIndex);

// Fraction in [0, 1] of the verification work done at pindex, counting
// blocks past the last checkpoint five times when signatures are checked.
double EstimateVerificationProgress(const CBlockIndex* pindex, bool fSigChecks = true);

#endif // KLQ_CHECKPOINTS_H
