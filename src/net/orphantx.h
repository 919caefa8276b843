// The orphan pool: transactions from peers whose inputs spend outputs not
// known yet, kept (bounded in count and size) until their parents arrive,
// their sender goes away or random eviction makes room.
#ifndef KLQ_ORPHANTX_H
#define KLQ_ORPHANTX_H

#include "consensus/transaction.h"
#include "net/net.h"
#include "util/uint256.h"

#include <map>
#include <set>

// Larger orphans are not kept.
static const unsigned int MAX_ORPHAN_TX_SIZE = 5000;
// Default "-maxorphantx": the most orphans kept.
static const unsigned int DEFAULT_MAX_ORPHAN_TRANSACTIONS = 100;

struct COrphanEntry {
    CTransaction tx;
    NodeId nFromPeer;
};

// Both guarded by cs_main. Every orphan is in the set of each of its
// inputs' previous hashes, and no set is empty.
extern std::map<uint256, COrphanEntry> mapOrphanTx;
extern std::map<uint256, std::set<uint256>> mapOrphanTxByPrev;

// Keeps tx as sent by nFromPeer; false for a duplicate or an oversized
// transaction. cs_main held by the caller, as for every call below.
bool StoreOrphanTransaction(const CTransaction& tx, NodeId nFromPeer);
void RemoveOrphanTransaction(const uint256& hash);
void RemoveOrphansOfPeer(NodeId nodeid);
// Evicts random orphans until at most nMaxOrphans remain; the number evicted.
unsigned int TrimOrphanPool(unsigned int nMaxOrphans);
// "-maxorphantx", negative values counting as 0.
unsigned int GetMaxOrphanTransactions();

#endif // KLQ_ORPHANTX_H
