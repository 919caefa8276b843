// What surrounds every change of the active tip: the bookkeeping of the new
// tip, the writing of the chain state to the databases by its rules, the
// large-fork and long-invalid-chain warnings, and the initial-sync test.
#ifndef KLQ_CHAINTIP_H
#define KLQ_CHAINTIP_H

#include <cstdint>

class CBlockIndex;
class CValidationState;

enum FlushChainStateMode {
    FLUSH_IF_NEEDED = 0, // when the coins cache holds more than nCoinCacheEntries entries
    FLUSH_PERIODIC = 1,  // the same, or an hour after the last full write
    FLUSH_ALWAYS = 2,
};

// Makes pindexNew the tip of chainActive, logs it, wakes the tip waiters
// (cvTipChanged and the NotifyBlockTip listeners) and raises the
// obsolete-version warning. The caller holds cs_main.
void UpdateTip(CBlockIndex* pindexNew);

// Writes the block and undo files, the block-file statistics, the dirty
// index entries and the coins when mode asks for it; modes 1 and 2 then
// announce the best chain. False (state in error, fatal error raised) on a
// storage failure. Takes cs_main.
bool FlushChainState(CValidationState& state, FlushChainStateMode mode);
// FlushChainState with FLUSH_ALWAYS and a throw-away state, at shutdown.
void FlushChainStateNow();

// Recomputes the large-fork and invalid-chain warnings; cs_main held.
void CheckForkWarningConditions();
// Remembers pindexNewForkTip as the large fork when it qualifies; cs_main held.
void RecordLargeWorkFork(CBlockIndex* pindexNewForkTip);

// Whether the node is still catching up with the network. Latches false
// once the chain is recent; importing and re-indexing make it true again.
bool IsInitialSync();

// Forgets that the initial sync ended and that the obsolete-version warning
// was raised: a block index cleared for a reload is synchronised afresh.
void ResetChainTipLatches();

// Time of the last full write of the chain state, in microseconds.
int64_t GetLastChainStateWriteTime();

#endif // KLQ_CHAINTIP_H
