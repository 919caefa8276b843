// Keeping the active chain on the known chain with the most work: the loop
// that disconnects and connects blocks one at a time in batches, the
// handling of a block found invalid while connecting, invalidation on
// request and the replay of recent blocks.
#ifndef KLQ_CHAINACTIVATION_H
#define KLQ_CHAINACTIVATION_H

#include <vector>

class CBlock;
class CBlockIndex;
class CValidationState;

// Moves the tip to the best candidate, releasing cs_main between steps.
// pblock, when it is the best candidate's block, is used instead of reading
// it back; fAlreadyChecked then skips its CheckBlock. False only on a system
// error or a failed disconnect; invalid blocks are handled here. A block
// that cannot be disconnected makes the branch that needed it off
// unreachable: it is set aside for this run, and the tip moves on to the
// best chain within reach before the failure is reported.
bool ActivateBestChain(CValidationState& state, CBlock* pblock = nullptr, bool fAlreadyChecked = false);

// Start-up's activation: as ActivateBestChain, but true when the only
// failure was a branch found unreachable (a block of the chain that cannot
// be disconnected), which is set aside while the node starts on the best
// chain within reach.
bool ActivateBestChainAtStartUp(CValidationState& state);

// Connects pindexNew, whose parent must be the tip. cs_main held.
bool ConnectTip(CValidationState& state, CBlockIndex* pindexNew, CBlock* pblock, bool fAlreadyChecked);
// Disconnects the tip, which must exist. cs_main held.
bool DisconnectTip(CValidationState& state);

// Remembers and logs an invalid chain. cs_main held.
void InvalidChainFound(CBlockIndex* pindexNew);
// Reports an invalid block to the peer that sent it and marks it failed
// unless corruption is possible. cs_main held.
void RecordInvalidBlock(CBlockIndex* pindex, const CValidationState& state);

// Disconnects pindex with its descendants and then marks them failed; the
// caller runs ActivateBestChain next. When a block cannot be disconnected
// nothing is marked, the blocks already taken off stay candidates, and the
// result is false with the reason in state. cs_main held.
bool MarkBlockAsInvalid(CValidationState& state, CBlockIndex* pindex);

// Invalidation on request: MarkBlockAsInvalid, then activation of the best
// remaining chain. When the marking fails the chain returns to where it was;
// false then, with the first failure in state. Takes cs_main itself.
bool InvalidateBlock(CValidationState& state, CBlockIndex* pindex);

// Reconsideration on request: clears the failure marks of each entry (see
// ClearBlockInvalidity) and activates the best chain. When activation fails,
// the cleared marks of entries off the active chain come back and the chain
// returns to its best valid tip; false then, with the first failure in
// state. Takes cs_main itself.
bool ReconsiderBlocks(CValidationState& state, const std::vector<CBlockIndex*>& vpindex);

// Disconnects count + 1 blocks, never the genesis block, for the spork
// handling's reprocessing; stops at the first block that cannot be
// disconnected (false). The blocks taken off stay candidates.
bool DisconnectBlocksAndReprocess(int count);

#endif // KLQ_CHAINACTIVATION_H
