// The choice of the best candidate tip, the pruning of candidates that fell
// below the tip, and the optional consistency check of the whole block index.
// All run with cs_main held.
#ifndef KLQ_CANDIDATETIPS_H
#define KLQ_CANDIDATETIPS_H

class CBlockIndex;

// The best candidate whose whole ancestry has stored data and no failure;
// drops the candidates found unusable on the way, and those that need a
// block of setBlocksNotDisconnected off the chain. Null when none is left.
CBlockIndex* FindMostWorkChain();

// Whether reaching pindex needs a block of setBlocksNotDisconnected off the
// active chain.
bool IsBeyondBlockNotDisconnected(const CBlockIndex* pindex);

// Drops the candidates that rank below the tip; the tip itself stays. False
// when no candidate is left: the tip was never a candidate, which a loaded
// index with lost entries shows.
bool PruneBlockIndexCandidates();

// Puts back among the candidates every entry that may become the tip again:
// valid with all its ancestors' data, not ranking below the tip, and with no
// failed entry between it and the active chain. Taking blocks off the tip
// needs it, as pruning dropped the blocks below the tip it started from.
void AddCandidatesAboveTip();

// With "-checkblockindex" on, walks the whole block index and stops the
// program at the first broken invariant; otherwise returns at once.
void CheckBlockIndex();

#endif // KLQ_CANDIDATETIPS_H
