// The chain-state unit: the lock of the chain state, the block index with
// the active chain, and the settings that validation reads.
#ifndef KLQ_MAIN_H
#define KLQ_MAIN_H

#include "amount.h"
#include "chain.h"
#include "sync.h"
#include "transaction.h"
#include "uint256.h"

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

// The entry of hash, created empty when it is not known yet; null for the
// zero hash.
CBlockIndex* InsertBlockIndex(const uint256& hash);

#endif // KLQ_MAIN_H
