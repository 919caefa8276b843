// Applying one block to a coins view and removing it again: the rules that
// need the spent outputs, script verification on the check queue, the money
// supply, the undo data and the transaction index; and the full test of a
// block template on top of the tip. The callers hold cs_main and pass a
// throw-away view of their own.
#ifndef KLQ_CONNECTBLOCK_H
#define KLQ_CONNECTBLOCK_H

class CBlock;
class CBlockIndex;
class CCoinsViewCache;
class CValidationState;

// Blocks from this time on have their pay-to-script-hash inputs evaluated.
static const unsigned int P2SH_ACTIVATION_TIME = 1333238400;

// With fJustCheck it stops after the checks: the view's coins are updated
// but its best block is not moved, and no undo data, block-index record or
// transaction index is written. The entry's record is left to the next
// flush, which writes it after the block-file statistics. With fAlreadyChecked CheckBlock is skipped.
// The view's best block must be the parent's hash; block is the block of
// pindex (or of a template's dummy entry, which carries no hash).
bool ConnectBlock(const CBlock& block, CValidationState& state, CBlockIndex* pindex, CCoinsViewCache& view,
                  bool fJustCheck = false, bool fAlreadyChecked = false);

// Reverses ConnectBlock on a view whose best block is the block. With
// pfClean the result is true unless a hard failure occurs and *pfClean
// tells whether the reversal was clean; without it, unclean is false.
// Failures are logged; the state is not touched.
bool DisconnectBlock(const CBlock& block, CValidationState& state, CBlockIndex* pindex, CCoinsViewCache& view,
                     bool* pfClean = nullptr);

// Every check of a candidate block on top of the tip, which pindexPrev must
// be, without changing the node's state.
bool TestBlockValidity(CValidationState& state, const CBlock& block, CBlockIndex* pindexPrev, bool fCheckPOW = true,
                       bool fCheckMerkleRoot = true);

#endif // KLQ_CONNECTBLOCK_H
