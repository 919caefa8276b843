// The orphan pool and its limits.
#include "net/orphantx.h"

#include "net/protocol.h"
#include "util/clientversion.h"
#include "util/logging.h"
#include "util/random.h"
#include "util/serialize.h"
#include "util/util.h"

#include <algorithm>
#include <limits>

std::map<uint256, COrphanEntry> mapOrphanTx;
std::map<uint256, std::set<uint256>> mapOrphanTxByPrev;

bool StoreOrphanTransaction(const CTransaction& tx, NodeId nFromPeer)
{
    const uint256 hash = tx.GetHash();
    if (mapOrphanTx.count(hash)) return false;

    // The size limit bounds what one peer can make us hold: at most the
    // pool's count of transactions of this size each.
    const uint64_t nSize = GetSerializeSize(tx, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    if (nSize > MAX_ORPHAN_TX_SIZE) {
        LogForCategory("mempool", "ignoring large orphan tx (size: %u, hash: %s)\n", nSize, hash.ToString());
        return false;
    }

    mapOrphanTx[hash] = COrphanEntry{tx, nFromPeer};
    for (const CTxIn& txin : tx.vin)
        mapOrphanTxByPrev[txin.prevout.hash].insert(hash);

    LogForCategory("mempool", "stored orphan tx %s (mapsz %u prevsz %u)\n", hash.ToString(), mapOrphanTx.size(),
                   mapOrphanTxByPrev.size());
    return true;
}

void RemoveOrphanTransaction(const uint256& hash)
{
    auto it = mapOrphanTx.find(hash);
    if (it == mapOrphanTx.end()) return;
    for (const CTxIn& txin : it->second.tx.vin) {
        auto itPrev = mapOrphanTxByPrev.find(txin.prevout.hash);
        if (itPrev == mapOrphanTxByPrev.end()) continue;
        itPrev->second.erase(hash);
        if (itPrev->second.empty()) mapOrphanTxByPrev.erase(itPrev);
    }
    mapOrphanTx.erase(it);
}

void RemoveOrphansOfPeer(NodeId nodeid)
{
    int nErased = 0;
    auto it = mapOrphanTx.begin();
    while (it != mapOrphanTx.end()) {
        auto itThis = it++; // step past the entry before it is erased
        if (itThis->second.nFromPeer == nodeid) {
            RemoveOrphanTransaction(itThis->first);
            ++nErased;
        }
    }
    if (nErased > 0) LogForCategory("mempool", "Erased %d orphan tx from peer %d\n", nErased, nodeid);
}

unsigned int TrimOrphanPool(unsigned int nMaxOrphans)
{
    unsigned int nEvicted = 0;
    while (mapOrphanTx.size() > nMaxOrphans) {
        auto it = mapOrphanTx.lower_bound(GetRandomHash());
        if (it == mapOrphanTx.end()) it = mapOrphanTx.begin();
        RemoveOrphanTransaction(it->first);
        ++nEvicted;
    }
    return nEvicted;
}

unsigned int GetMaxOrphanTransactions()
{
    const int64_t nMax = GetOptionInt("-maxorphantx", DEFAULT_MAX_ORPHAN_TRANSACTIONS);
    return static_cast<unsigned int>(std::clamp<int64_t>(nMax, 0, std::numeric_limits<unsigned int>::max()));
}
