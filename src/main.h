// The chain-state unit: the lock of the chain state, the block index with
// the active chain, and the settings that validation reads.
#ifndef KLQ_MAIN_H
#define KLQ_MAIN_H

#include "amount.h"
#include "chain.h"
#include "sync.h"
#include "transaction.h"
#include "uint256.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <utility>

class CBlockIndexDB;

// Guards the block index, the active chain and the coins tip; taken before
// every other lock of the node.
extern CLockableSection cs_main;

// Every known header's entry, keyed by block hash.
extern BlockMap mapBlockIndex;
extern CIndexedChain chainActive;

// Stakes already used by a block: (staked outpoint, stake time).
extern std::set<std::pair<COutPoint, unsigned int>> setSeenStakes;

// Minimum relay fee rate; start-up sets it from "-minrelaytxfee".
extern CFeeRate minRelayFeeRate;
// "-permitbaremultisig": bare multisig outputs are standard.
extern bool fPermitBareMultisig;
// "-par": 0 makes block connection run every script check itself.
extern int nScriptCheckThreadCount;

// The block-index database; created by start-up.
extern CBlockIndexDB* pBlockIndexDB;
// Whether the transaction index is kept ("-txindex", then the stored flag).
extern bool fTransactionIndex;

// Notified (all waiters, without taking csTipChanged) after every change of
// the active tip and when the RPC server stops; long polls wait on it
// under csTipChanged and check the tip themselves after waking.
extern std::mutex csTipChanged;
extern std::condition_variable cvTipChanged;

// The entry of hash, created empty when it is not known yet; null for the
// zero hash.
CBlockIndex* InsertBlockIndex(const uint256& hash);

// Looks a transaction up by id in the transaction index and reads it from
// its block file; hashBlock becomes the hash of the block holding it. Takes
// cs_main. False when it is not found or cannot be read (logged). The
// memory pool and the search through the coins tip (fAllowSlow) are looked
// at once those exist.
bool GetTransaction(const uint256& hash, CTransaction& txOut, uint256& hashBlock, bool fAllowSlow);

#endif // KLQ_MAIN_H
