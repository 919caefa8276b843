// The validity rules of a block that need no coins: the header's proof of
// work, the block's own structure, the instant-lock and payment rules, the
// difficulty or stake kernel of a new block, and the rules that depend on
// the block's predecessor.
#ifndef KLQ_BLOCKCHECK_H
#define KLQ_BLOCKCHECK_H

#include <cstdint>

class CBlock;
class CBlockHeader;
class CBlockIndex;
class CValidationState;

// Largest serialized block, in the network form.
static const unsigned int MAX_BLOCK_SIZE = 2000000;
// Most signature operations in a block.
static const unsigned int MAX_BLOCK_SIGOPS = 40000;
// Allowed future drift of a block's time over the network-adjusted time.
static const int64_t MAX_FUTURE_DRIFT_POS = 180;
static const int64_t MAX_FUTURE_DRIFT_POW = 7200;

// With fCheckPOW, the header hash against its own compact target.
bool CheckBlockHeader(const CBlockHeader& header, CValidationState& state, bool fCheckPOW);

// Seconds by which the block's time passes the latest time the clock allows
// a new block (network-adjusted time plus the drift); 0 or less within it.
int64_t SecondsPastAllowedDrift(const CBlock& block);

// The context-free checks. The header's proof of work is checked exactly
// when the block is a proof-of-work block, whatever fCheckPOW says, and
// fCheckSig is not consulted; fCheckMerkleRoot and fCheckTime change the
// checks. Without fCheckTime the block's time is not held against the clock,
// as for a stored block of the chain, which passed that rule when it was
// accepted. May run without cs_main: the rules that read the chain take it.
bool CheckBlock(const CBlock& block, CValidationState& state, bool fCheckPOW = true, bool fCheckMerkleRoot = true,
                bool fCheckSig = true, bool fCheckTime = true);

// The header's bits against the difficulty rule for the block after
// pindexPrev: within a tolerance band for a proof-of-work block in the
// proof-of-work phase, exactly otherwise. Only logs.
bool CheckBlockBits(const CBlockHeader& header, bool fProofOfStake, const CBlockIndex* pindexPrev);

// The block's bits against the difficulty rule for its predecessor, and for
// a proof-of-stake block its kernel, whose hash it then records in
// mapBlockProofOfStake. Only logs: the caller turns false into a rejection.
// cs_main held.
bool CheckWork(const CBlock& block, CBlockIndex* pindexPrev);

// Reorganisation depth, median time, checkpoints and version supermajority;
// pindexPrev may be null only for the genesis header. cs_main held.
bool ContextualCheckBlockHeader(const CBlockHeader& header, CValidationState& state, CBlockIndex* pindexPrev);

// Finality of every transaction and the height in the coinbase. cs_main held.
bool ContextualCheckBlock(const CBlock& block, CValidationState& state, CBlockIndex* pindexPrev);

#endif // KLQ_BLOCKCHECK_H
