// The address book: peer addresses in a "new" table (heard of) and a "tried"
// table (connected to), each an array of buckets placed by keyed hashes of
// the address, its group and the group of the peer that told us about it.
#ifndef KLQ_ADDRMAN_H
#define KLQ_ADDRMAN_H

#include "net/netbase.h"
#include "net/protocol.h"
#include "util/logging.h"
#include "util/serialize.h"
#include "util/sync.h"
#include "util/uint256.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

static const int ADDRMAN_TRIED_BUCKET_COUNT = 256;
static const int ADDRMAN_NEW_BUCKET_COUNT = 1024;
static const int ADDRMAN_BUCKET_SIZE = 64;
// Random positions tried in a selection before the occupied ones are listed.
static const int ADDRMAN_SELECT_PROBES = 64;
// Tried buckets the addresses of one network group can reach.
static const int ADDRMAN_TRIED_BUCKETS_PER_GROUP = 8;
// New buckets the addresses told by one source group can reach.
static const int ADDRMAN_NEW_BUCKETS_PER_SOURCE_GROUP = 64;
// Most new-table positions one entry may hold.
static const int ADDRMAN_NEW_BUCKETS_PER_ADDRESS = 8;
// An entry tried this recently is never judged unusable.
static const int64_t ADDRMAN_RECENT_TRY_SECONDS = 60;
// Tolerance for a last-seen time in the future, and the window in which
// selection counts an entry as recently tried.
static const int64_t ADDRMAN_FUTURE_SECONDS = 10 * 60;
static const int64_t ADDRMAN_HORIZON_SECONDS = 30 * 24 * 60 * 60;
// Attempts without ever a success after which an entry is unusable.
static const int ADDRMAN_RETRIES = 3;
// So many failures and no success for so long make an entry unusable.
static const int ADDRMAN_MAX_FAILURES = 10;
static const int64_t ADDRMAN_MIN_FAIL_SECONDS = 7 * 24 * 60 * 60;
// Share of the book (percent) and most addresses returned by GetAddr.
static const int ADDRMAN_GETADDR_MAX_PCT = 23;
static const int ADDRMAN_GETADDR_MAX = 2500;
// Least age of nTime before Connected refreshes it.
static const int64_t ADDRMAN_CONNECTED_REFRESH_SECONDS = 20 * 60;

// One address of the book with what we know of our connections to it.
class CAddrInfo : public CAddress
{
public:
    // The peer (or pseudo-source) that first told us of this address.
    CNetAddr source;
    int64_t nLastSuccess;
    // Attempts since the last success.
    int nAttempts;
    // Memory only: new-table positions holding this entry, whether it is in
    // the tried table, and its index in vRandom.
    int nRefCount;
    bool fInTried;
    int nRandomPos;

    CAddrInfo() : CAddress(), source() { InitInfo(); }
    CAddrInfo(const CAddress& addrIn, const CNetAddr& addrSource) : CAddress(addrIn), source(addrSource)
    {
        InitInfo();
    }

    ADD_SERIALIZE_METHODS;

    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(*static_cast<CAddress*>(this));
        READWRITE(source);
        READWRITE(nLastSuccess);
        READWRITE(nAttempts);
    }

    int GetTriedBucket(const uint256& nKey) const;
    int GetNewBucket(const uint256& nKey, const CNetAddr& src) const;
    int GetNewBucket(const uint256& nKey) const { return GetNewBucket(nKey, source); }
    int GetBucketPosition(const uint256& nKey, bool fNew, int nBucket) const;

    bool IsUnusable(int64_t nNow) const;
    double GetSelectionChance(int64_t nNow) const;

private:
    void InitInfo()
    {
        nLastTry = 0;
        nLastSuccess = 0;
        nAttempts = 0;
        nRefCount = 0;
        fInTried = false;
        nRandomPos = -1;
    }
};

class CAddrMan
{
protected:
    mutable CLockableSection cs;
    uint256 nKey;
    int nIdCount;
    std::map<int, CAddrInfo> mapInfo;
    std::map<CNetAddr, int> mapAddr;
    std::vector<int> vRandom;
    int nTried;
    int vvTried[ADDRMAN_TRIED_BUCKET_COUNT][ADDRMAN_BUCKET_SIZE];
    int nNew;
    int vvNew[ADDRMAN_NEW_BUCKET_COUNT][ADDRMAN_BUCKET_SIZE];
    // vRandom.size(), readable without the lock.
    std::atomic<int> nSize;

    CAddrInfo* FindEntry(const CNetAddr& addr, int* pnId = nullptr);
    CAddrInfo* CreateEntry(const CAddress& addr, const CNetAddr& addrSource, int* pnId = nullptr);
    void SwapRandom(unsigned int nRndPos1, unsigned int nRndPos2);
    void Delete(int nId);
    void ClearNew(int nUBucket, int nUBucketPos);
    void MakeTried(CAddrInfo& info, int nId);
    // Appends nId to vRandom and records its position.
    void PushRandom(CAddrInfo& info, int nId);
    void PopRandom();

    bool Add_(const CAddress& addr, const CNetAddr& source, int64_t nTimePenalty);
    void Good_(const CService& addr, int64_t nTime);
    void Attempt_(const CService& addr, int64_t nTime);
    void Connected_(const CService& addr, int64_t nTime);
    CAddress Select_();
    void GetAddr_(std::vector<CAddress>& vAddr);

public:
    CAddrMan();
    virtual ~CAddrMan() = default;

    CAddrMan(const CAddrMan&) = delete;
    CAddrMan& operator=(const CAddrMan&) = delete;

    // Back to the empty book with a fresh random key.
    void Clear();

    int size() const { return nSize.load(); }

    bool Add(const CAddress& addr, const CNetAddr& source, int64_t nTimePenalty = 0);
    bool Add(const std::vector<CAddress>& vAddr, const CNetAddr& source, int64_t nTimePenalty = 0);
    void Good(const CService& addr, int64_t nTime);
    void Attempt(const CService& addr, int64_t nTime);
    void Connected(const CService& addr);
    // A random usable-weighted entry; an invalid address when the book is empty.
    CAddress Select();
    std::vector<CAddress> GetAddr();

    // 0 when the tables, counts and indexes agree; otherwise a negative code
    // naming the first inconsistency found.
    int CheckConsistency() const;

    // The body of "peers.dat".
    template <typename Stream>
    void Serialize(Stream& s, int nSerType, int nSerVersion) const;
    // On a failure the book is emptied and the stream failure passed on.
    template <typename Stream>
    void Unserialize(Stream& s, int nSerType, int nSerVersion);

private:
    template <typename Stream>
    void UnserializeBody(Stream& s, int nSerType, int nSerVersion);
};

template <typename Stream>
void CAddrMan::Serialize(Stream& s, int nSerType, int nSerVersion) const
{
    LOCK(cs);

    const unsigned char nVersion = 1;
    const unsigned char nKeySize = 32;
    ::Serialize(s, nVersion, nSerType, nSerVersion);
    ::Serialize(s, nKeySize, nSerType, nSerVersion);
    ::Serialize(s, nKey, nSerType, nSerVersion);
    ::Serialize(s, nNew, nSerType, nSerVersion);
    ::Serialize(s, nTried, nSerType, nSerVersion);
    const int nUBuckets = ADDRMAN_NEW_BUCKET_COUNT ^ (1 << 30);
    ::Serialize(s, nUBuckets, nSerType, nSerVersion);

    // New entries first, numbered by their place in the file.
    std::map<int, int> mapUnkIds;
    int nIds = 0;
    for (const auto& entry : mapInfo) {
        const CAddrInfo& info = entry.second;
        if (info.nRefCount) {
            mapUnkIds[entry.first] = nIds++;
            ::Serialize(s, info, nSerType, nSerVersion);
        }
    }
    for (const auto& entry : mapInfo) {
        const CAddrInfo& info = entry.second;
        if (info.fInTried) ::Serialize(s, info, nSerType, nSerVersion);
    }
    // Positions are not stored: a reader recomputes them from the key.
    for (int bucket = 0; bucket < ADDRMAN_NEW_BUCKET_COUNT; bucket++) {
        int nBucketSize = 0;
        for (int i = 0; i < ADDRMAN_BUCKET_SIZE; i++)
            if (vvNew[bucket][i] != -1) nBucketSize++;
        ::Serialize(s, nBucketSize, nSerType, nSerVersion);
        for (int i = 0; i < ADDRMAN_BUCKET_SIZE; i++) {
            if (vvNew[bucket][i] != -1) {
                const int nIndex = mapUnkIds[vvNew[bucket][i]];
                ::Serialize(s, nIndex, nSerType, nSerVersion);
            }
        }
    }
}

template <typename Stream>
void CAddrMan::Unserialize(Stream& s, int nSerType, int nSerVersion)
{
    LOCK(cs);
    try {
        UnserializeBody(s, nSerType, nSerVersion);
    } catch (...) {
        // Entries read so far would leave counts that disagree with the
        // tables, and selection draws until it finds an occupied position.
        Clear();
        throw;
    }
}

template <typename Stream>
void CAddrMan::UnserializeBody(Stream& s, int nSerType, int nSerVersion)
{
    Clear();

    unsigned char nVersion;
    unsigned char nKeySize;
    ::Unserialize(s, nVersion, nSerType, nSerVersion);
    ::Unserialize(s, nKeySize, nSerType, nSerVersion);
    if (nKeySize != 32) ThrowStreamFailure("Incorrect keysize in addrman deserialization");
    ::Unserialize(s, nKey, nSerType, nSerVersion);
    int nNewStored = 0, nTriedStored = 0, nUBuckets = 0;
    ::Unserialize(s, nNewStored, nSerType, nSerVersion);
    ::Unserialize(s, nTriedStored, nSerType, nSerVersion);
    ::Unserialize(s, nUBuckets, nSerType, nSerVersion);
    if (nVersion != 0) nUBuckets ^= (1 << 30);
    // Negative counts would hand out negative ids, and -1 marks a free position.
    if (nNewStored < 0 || nTriedStored < 0) ThrowStreamFailure("Corrupt counts in addrman deserialization");

    const bool fPositionsUsable = nVersion == 1 && nUBuckets == ADDRMAN_NEW_BUCKET_COUNT;

    // An address stored twice keeps its first entry; a later new entry with
    // the same address is read (bucket lists count it) but never placed.
    std::vector<bool> vNewDuplicate;
    for (int n = 0; n < nNewStored; n++) {
        CAddrInfo info;
        ::Unserialize(s, info, nSerType, nSerVersion);
        const bool fDuplicate = mapAddr.count(info) != 0;
        vNewDuplicate.push_back(fDuplicate);
        CAddrInfo& stored = mapInfo[n] = info;
        if (!fDuplicate) mapAddr[info] = n;
        PushRandom(stored, n);
        nNew++;
        if (!fPositionsUsable && !fDuplicate) {
            const int nUBucket = stored.GetNewBucket(nKey);
            const int nUBucketPos = stored.GetBucketPosition(nKey, true, nUBucket);
            if (vvNew[nUBucket][nUBucketPos] == -1) {
                vvNew[nUBucket][nUBucketPos] = n;
                stored.nRefCount++;
            }
        }
    }
    nIdCount = nNewStored;

    int nLostTried = 0;
    for (int n = 0; n < nTriedStored; n++) {
        CAddrInfo info;
        ::Unserialize(s, info, nSerType, nSerVersion);
        const int nKBucket = info.GetTriedBucket(nKey);
        const int nKBucketPos = info.GetBucketPosition(nKey, false, nKBucket);
        if (vvTried[nKBucket][nKBucketPos] == -1 && mapAddr.count(info) == 0) {
            const int nId = nIdCount++;
            CAddrInfo& stored = mapInfo[nId] = info;
            stored.fInTried = true;
            PushRandom(stored, nId);
            mapAddr[info] = nId;
            vvTried[nKBucket][nKBucketPos] = nId;
            nTried++;
        } else {
            nLostTried++;
        }
    }

    for (int bucket = 0; bucket < nUBuckets; bucket++) {
        int nBucketSize = 0;
        ::Unserialize(s, nBucketSize, nSerType, nSerVersion);
        for (int n = 0; n < nBucketSize; n++) {
            int nIndex = 0;
            ::Unserialize(s, nIndex, nSerType, nSerVersion);
            if (!fPositionsUsable || nIndex < 0 || nIndex >= nNewStored || vNewDuplicate[nIndex]) continue;
            CAddrInfo& info = mapInfo[nIndex];
            const int nUBucketPos = info.GetBucketPosition(nKey, true, bucket);
            if (vvNew[bucket][nUBucketPos] == -1 && info.nRefCount < ADDRMAN_NEW_BUCKETS_PER_ADDRESS) {
                info.nRefCount++;
                vvNew[bucket][nUBucketPos] = nIndex;
            }
        }
    }

    // Entries that found no position are dropped.
    int nLostUnk = 0;
    for (auto it = mapInfo.begin(); it != mapInfo.end();) {
        if (!it->second.fInTried && it->second.nRefCount == 0) {
            const int nId = it->first;
            ++it;
            Delete(nId);
            nLostUnk++;
        } else {
            ++it;
        }
    }
    if (nLostUnk > 0 || nLostTried > 0)
        LogForCategory("addrman", "addrman lost %i new and %i tried addresses due to collisions\n", nLostUnk,
                       nLostTried);
}

#endif // KLQ_ADDRMAN_H
