// A coins view held in memory, standing in for the database at the bottom of
// a stack of caches: it stores unpruned records and erases pruned ones.
#ifndef KLQ_TEST_UTIL_COINS_MEMORY_VIEW_H
#define KLQ_TEST_UTIL_COINS_MEMORY_VIEW_H

#include "consensus/coins.h"

#include <map>

class CCoinsViewMemory : public CCoinsView
{
public:
    std::map<uint256, CCoins> mapCoins;
    uint256 hashBestBlock;
    bool fFailWrites = false;

    bool ReadCoins(const uint256& txid, CCoins& coins) const override
    {
        const auto it = mapCoins.find(txid);
        if (it == mapCoins.end()) return false;
        coins = it->second;
        return true;
    }
    bool HasCoins(const uint256& txid) const override { return mapCoins.count(txid) != 0; }
    uint256 GetBestBlock() const override { return hashBestBlock; }
    bool BatchWrite(CCoinsMap& entries, const uint256& hashBlock) override
    {
        if (fFailWrites) return false;
        for (CCoinsMap::iterator it = entries.begin(); it != entries.end(); it = entries.erase(it)) {
            if (!(it->second.flags & CCoinsCacheEntry::CHANGED)) continue;
            if (it->second.coins.IsPruned())
                mapCoins.erase(it->first);
            else
                mapCoins[it->first] = it->second.coins;
        }
        if (!!hashBlock) hashBestBlock = hashBlock;
        return true;
    }
};

#endif // KLQ_TEST_UTIL_COINS_MEMORY_VIEW_H
