// An address book whose internals tests may inspect and set.
#ifndef KLQ_TEST_UTIL_ADDRMAN_TEST_H
#define KLQ_TEST_UTIL_ADDRMAN_TEST_H

#include "net/addrman.h"

#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// Opens the bookkeeping of CAddrMan to tests: they can set the key, work out where an address
// belongs, and compare that with the slots in use. The position helpers return (bucket, slot)
// pairs that depend on nKey, and NewAt takes such a pair.
class CAddrManTest : public CAddrMan
{
public:
    const uint256& Key() const { return nKey; }
    // Moves nothing: entries already placed keep slots worked out with the old key, so set it
    // before adding addresses.
    void SetKey(const uint256& key) { nKey = key; }
    int Tried() const { return nTried; }
    int New() const { return nNew; }
    CAddrInfo* Find(const CNetAddr& addr, int* pnId = nullptr) { return FindEntry(addr, pnId); }

    // The new-table position an entry takes for a source.
    std::pair<int, int> NewPosition(const CAddrInfo& info, const CNetAddr& source) const
    {
        // The bucket comes first because the slot within it depends on it.
        const int nBucket = info.GetNewBucket(nKey, source);
        return {nBucket, info.GetBucketPosition(nKey, true, nBucket)};
    }
    std::pair<int, int> TriedPosition(const CAddrInfo& info) const
    {
        const int nBucket = info.GetTriedBucket(nKey);
        return {nBucket, info.GetBucketPosition(nKey, false, nBucket)};
    }
    // Gives an entry id, or -1 for an empty slot; pos is not range-checked.
    int NewAt(std::pair<int, int> pos) const { return vvNew[pos.first][pos.second]; }

    // Every occupied position as (tried?, bucket, position) -> address with port.
    std::map<std::tuple<bool, int, int>, std::string> Placement() const
    {
        // at() throws if a slot names an id without an entry.
        std::map<std::tuple<bool, int, int>, std::string> mapPlaced;
        for (int b = 0; b < ADDRMAN_TRIED_BUCKET_COUNT; b++)
            for (int p = 0; p < ADDRMAN_BUCKET_SIZE; p++)
                if (vvTried[b][p] != -1) mapPlaced[{true, b, p}] = mapInfo.at(vvTried[b][p]).ToStringWithPort();
        for (int b = 0; b < ADDRMAN_NEW_BUCKET_COUNT; b++)
            for (int p = 0; p < ADDRMAN_BUCKET_SIZE; p++)
                if (vvNew[b][p] != -1) mapPlaced[{false, b, p}] = mapInfo.at(vvNew[b][p]).ToStringWithPort();
        return mapPlaced;
    }

    // Entries by id.
    const std::map<int, CAddrInfo>& Entries() const { return mapInfo; }
};

#endif // KLQ_TEST_UTIL_ADDRMAN_TEST_H
