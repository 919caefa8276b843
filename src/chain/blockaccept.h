// Block index entries and block acceptance: creating entries with their
// stake data and chain work, accepting headers and whole blocks in the
// required order of checks, recording that a block's data arrived, clearing
// failure marks, the fork point of a locator, and the entry point through
// which every new block arrives.
#ifndef KLQ_BLOCKACCEPT_H
#define KLQ_BLOCKACCEPT_H

#include "chain/peerinterface.h"

class CBlock;
class CBlockIndex;
class CIndexedChain;
class CValidationState;
struct CBlockFilePos;
struct CBlockLocator;

// The entry of the block's hash, created (linked, with stake entropy bit,
// stake modifier and chain work) when new. cs_main held.
CBlockIndex* AddToBlockIndex(const CBlock& block);

// Enters the block's header into the index once its proof of work (for a
// proof-of-work block), its difficulty bits and its place in the chain pass.
// ppindex may be null. cs_main held.
bool AcceptBlockHeader(const CBlock& block, CValidationState& state, CBlockIndex** ppindex);

// Checks the block and stores it in the block files with its index entry.
// dbp, when given, is where a re-index found it; fAlreadyCheckedBlock skips
// CheckBlock. Connecting is left to ActivateBestChain. cs_main held.
bool AcceptBlock(CBlock& block, CValidationState& state, CBlockIndex** ppindex, CBlockFilePos* dbp,
                 bool fAlreadyCheckedBlock);

// Records the data of pindexNew at pos: counts, sequence ids and candidacy,
// for the entry and for the entries that waited for it. Always true.
bool ReceivedBlockTransactions(const CBlock& block, CValidationState& state, CBlockIndex* pindexNew,
                               const CBlockFilePos& pos);

// Clears the failure marks of pindex, its descendants and its ancestors, and
// makes the cleared entries candidates again. Always true. cs_main held.
bool ClearBlockInvalidity(CValidationState& state, CBlockIndex* pindex);

// The first locator entry that the chain contains, else its genesis entry.
CBlockIndex* FindLocatorFork(const CIndexedChain& chain, const CBlockLocator& locator);

// The source of a block that no peer delivered: this node's own, or one read
// from disk.
static const NodeId NO_PEER = -1;

// Checks, stores and activates a new block from any source, then gives the
// masternode layer and the wallet their per-block turn. nodeFrom is the
// delivering peer or NO_PEER; dbp the block's known position during an
// import.
bool ProcessNewBlock(CValidationState& state, NodeId nodeFrom, CBlock* pblock, CBlockFilePos* dbp = nullptr);

#endif // KLQ_BLOCKACCEPT_H
