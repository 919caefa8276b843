// The address book's bucket placement, entry life cycle and selection.
#include "net/addrman.h"

#include "net/timedata.h"
#include "util/check.h"
#include "util/hash.h"
#include "util/logging.h"
#include "util/random.h"

#include <algorithm>

namespace {

// The first 8 bytes of a double SHA-256, little-endian.
uint64_t CheapHash(CHashingWriter& ss)
{
    return ss.GetHash().GetLow64();
}

} // namespace

//
// CAddrInfo
//

int CAddrInfo::GetTriedBucket(const uint256& nKey) const
{
    CHashingWriter ss1(SERTYPE_HASH, 0);
    ss1 << nKey << GetKeyBytes();
    const uint64_t hash1 = CheapHash(ss1);
    CHashingWriter ss2(SERTYPE_HASH, 0);
    ss2 << nKey << GetAddressGroup() << static_cast<uint64_t>(hash1 % ADDRMAN_TRIED_BUCKETS_PER_GROUP);
    const uint64_t hash2 = CheapHash(ss2);
    return static_cast<int>(hash2 % ADDRMAN_TRIED_BUCKET_COUNT);
}

int CAddrInfo::GetNewBucket(const uint256& nKey, const CNetAddr& src) const
{
    const std::vector<unsigned char> vchSourceGroupKey = src.GetAddressGroup();
    CHashingWriter ss1(SERTYPE_HASH, 0);
    ss1 << nKey << GetAddressGroup() << vchSourceGroupKey;
    const uint64_t hash1 = CheapHash(ss1);
    CHashingWriter ss2(SERTYPE_HASH, 0);
    ss2 << nKey << vchSourceGroupKey << static_cast<uint64_t>(hash1 % ADDRMAN_NEW_BUCKETS_PER_SOURCE_GROUP);
    const uint64_t hash2 = CheapHash(ss2);
    return static_cast<int>(hash2 % ADDRMAN_NEW_BUCKET_COUNT);
}

int CAddrInfo::GetBucketPosition(const uint256& nKey, bool fNew, int nBucket) const
{
    CHashingWriter ss(SERTYPE_HASH, 0);
    const unsigned char chTable = fNew ? 'N' : 'K';
    ss << nKey << chTable << static_cast<int32_t>(nBucket) << GetKeyBytes();
    return static_cast<int>(CheapHash(ss) % ADDRMAN_BUCKET_SIZE);
}

bool CAddrInfo::IsUnusable(int64_t nNow) const
{
    // Never judge an entry we are trying right now.
    if (nLastTry && nLastTry >= nNow - ADDRMAN_RECENT_TRY_SECONDS) return false;
    if (nTime > nNow + ADDRMAN_FUTURE_SECONDS) return true;
    if (nTime == 0 || nNow - nTime > ADDRMAN_HORIZON_SECONDS) return true;
    if (nLastSuccess == 0 && nAttempts >= ADDRMAN_RETRIES) return true;
    if (nNow - nLastSuccess > ADDRMAN_MIN_FAIL_SECONDS && nAttempts >= ADDRMAN_MAX_FAILURES) return true;
    return false;
}

double CAddrInfo::GetSelectionChance(int64_t nNow) const
{
    double fChance = 1.0;
    // A last try in the future counts as recent.
    if (nNow - nLastTry < ADDRMAN_FUTURE_SECONDS) fChance *= 0.01;
    for (int n = 0; n < std::min(nAttempts, 8); n++)
        fChance *= 0.66;
    return fChance;
}

//
// CAddrMan internals; the caller holds cs.
//

CAddrMan::CAddrMan()
{
    Clear();
}

void CAddrMan::Clear()
{
    LOCK(cs);
    nKey = GetRandomHash();
    nIdCount = 0;
    mapInfo.clear();
    mapAddr.clear();
    vRandom.clear();
    nSize = 0;
    nTried = 0;
    nNew = 0;
    for (auto& bucket : vvTried)
        std::fill(std::begin(bucket), std::end(bucket), -1);
    for (auto& bucket : vvNew)
        std::fill(std::begin(bucket), std::end(bucket), -1);
}

CAddrInfo* CAddrMan::FindEntry(const CNetAddr& addr, int* pnId)
{
    auto it = mapAddr.find(addr);
    if (it == mapAddr.end()) return nullptr;
    if (pnId) *pnId = it->second;
    auto it2 = mapInfo.find(it->second);
    if (it2 != mapInfo.end()) return &it2->second;
    return nullptr;
}

void CAddrMan::PushRandom(CAddrInfo& info, int nId)
{
    info.nRandomPos = static_cast<int>(vRandom.size());
    vRandom.push_back(nId);
    nSize = static_cast<int>(vRandom.size());
}

void CAddrMan::PopRandom()
{
    vRandom.pop_back();
    nSize = static_cast<int>(vRandom.size());
}

CAddrInfo* CAddrMan::CreateEntry(const CAddress& addr, const CNetAddr& addrSource, int* pnId)
{
    const int nId = nIdCount++;
    CAddrInfo& info = mapInfo[nId] = CAddrInfo(addr, addrSource);
    mapAddr[addr] = nId;
    PushRandom(info, nId);
    if (pnId) *pnId = nId;
    return &info;
}

void CAddrMan::SwapRandom(unsigned int nRndPos1, unsigned int nRndPos2)
{
    if (nRndPos1 == nRndPos2) return;
    KLQ_CHECK(nRndPos1 < vRandom.size() && nRndPos2 < vRandom.size());

    const int nId1 = vRandom[nRndPos1];
    const int nId2 = vRandom[nRndPos2];
    KLQ_CHECK(mapInfo.count(nId1) == 1);
    KLQ_CHECK(mapInfo.count(nId2) == 1);

    mapInfo[nId1].nRandomPos = static_cast<int>(nRndPos2);
    mapInfo[nId2].nRandomPos = static_cast<int>(nRndPos1);
    vRandom[nRndPos1] = nId2;
    vRandom[nRndPos2] = nId1;
}

void CAddrMan::Delete(int nId)
{
    KLQ_CHECK(mapInfo.count(nId) != 0);
    CAddrInfo& info = mapInfo[nId];
    KLQ_CHECK(!info.fInTried);
    KLQ_CHECK(info.nRefCount == 0);

    SwapRandom(static_cast<unsigned int>(info.nRandomPos), static_cast<unsigned int>(vRandom.size() - 1));
    PopRandom();
    // A duplicate read from "peers.dat" never owned the address's entry.
    auto it = mapAddr.find(info);
    if (it != mapAddr.end() && it->second == nId) mapAddr.erase(it);
    mapInfo.erase(nId);
    nNew--;
}

void CAddrMan::ClearNew(int nUBucket, int nUBucketPos)
{
    if (vvNew[nUBucket][nUBucketPos] == -1) return;
    const int nIdDelete = vvNew[nUBucket][nUBucketPos];
    CAddrInfo& infoDelete = mapInfo[nIdDelete];
    KLQ_CHECK(infoDelete.nRefCount > 0);
    infoDelete.nRefCount--;
    vvNew[nUBucket][nUBucketPos] = -1;
    if (infoDelete.nRefCount == 0) Delete(nIdDelete);
}

void CAddrMan::MakeTried(CAddrInfo& info, int nId)
{
    for (int bucket = 0; bucket < ADDRMAN_NEW_BUCKET_COUNT; bucket++) {
        const int pos = info.GetBucketPosition(nKey, true, bucket);
        if (vvNew[bucket][pos] == nId) {
            vvNew[bucket][pos] = -1;
            info.nRefCount--;
        }
    }
    nNew--;
    KLQ_CHECK(info.nRefCount == 0);

    const int nKBucket = info.GetTriedBucket(nKey);
    const int nKBucketPos = info.GetBucketPosition(nKey, false, nKBucket);

    // The entry at our tried position goes back to the new table.
    if (vvTried[nKBucket][nKBucketPos] != -1) {
        const int nIdEvict = vvTried[nKBucket][nKBucketPos];
        KLQ_CHECK(mapInfo.count(nIdEvict) == 1);
        CAddrInfo& infoOld = mapInfo[nIdEvict];

        infoOld.fInTried = false;
        vvTried[nKBucket][nKBucketPos] = -1;
        nTried--;

        const int nUBucket = infoOld.GetNewBucket(nKey);
        const int nUBucketPos = infoOld.GetBucketPosition(nKey, true, nUBucket);
        ClearNew(nUBucket, nUBucketPos);
        KLQ_CHECK(vvNew[nUBucket][nUBucketPos] == -1);

        infoOld.nRefCount = 1;
        vvNew[nUBucket][nUBucketPos] = nIdEvict;
        nNew++;
    }
    KLQ_CHECK(vvTried[nKBucket][nKBucketPos] == -1);

    vvTried[nKBucket][nKBucketPos] = nId;
    nTried++;
    info.fInTried = true;
}

bool CAddrMan::Add_(const CAddress& addr, const CNetAddr& source, int64_t nTimePenalty)
{
    if (!addr.IsRoutable()) return false;

    bool fNew = false;
    int nId = -1;
    CAddrInfo* pinfo = FindEntry(addr, &nId);

    if (pinfo) {
        const int64_t nReported = addr.nTime;
        const bool fCurrentlyOnline = GetNetworkAdjustedTime() - nReported < 24 * 60 * 60;
        const int64_t nUpdateInterval = fCurrentlyOnline ? 60 * 60 : 24 * 60 * 60;
        if (nReported && (!pinfo->nTime || pinfo->nTime < nReported - nUpdateInterval - nTimePenalty))
            pinfo->nTime = static_cast<unsigned int>(std::max<int64_t>(0, nReported - nTimePenalty));

        pinfo->nServices |= addr.nServices;

        if (!nReported || (pinfo->nTime && nReported <= pinfo->nTime)) return false;
        if (pinfo->fInTried) return false;
        if (pinfo->nRefCount == ADDRMAN_NEW_BUCKETS_PER_ADDRESS) return false;

        // Each further reference is twice as hard to get.
        if (pinfo->nRefCount > 0 && GetRandomIntBelow(1 << pinfo->nRefCount) != 0) return false;
    } else {
        pinfo = CreateEntry(addr, source, &nId);
        pinfo->nTime = static_cast<unsigned int>(std::max<int64_t>(0, static_cast<int64_t>(pinfo->nTime) - nTimePenalty));
        nNew++;
        fNew = true;
    }

    const int nUBucket = pinfo->GetNewBucket(nKey, source);
    const int nUBucketPos = pinfo->GetBucketPosition(nKey, true, nUBucket);
    if (vvNew[nUBucket][nUBucketPos] == nId) return fNew;

    bool fInsert = vvNew[nUBucket][nUBucketPos] == -1;
    if (!fInsert) {
        const CAddrInfo& infoExisting = mapInfo[vvNew[nUBucket][nUBucketPos]];
        // Overwrite an unusable entry, or one with references elsewhere when
        // ours has none yet.
        if (infoExisting.IsUnusable(GetNetworkAdjustedTime()) ||
            (infoExisting.nRefCount > 1 && pinfo->nRefCount == 0))
            fInsert = true;
    }
    if (fInsert) {
        ClearNew(nUBucket, nUBucketPos);
        pinfo->nRefCount++;
        vvNew[nUBucket][nUBucketPos] = nId;
    } else if (pinfo->nRefCount == 0) {
        // A brand-new entry that found no place is gone again: not added.
        Delete(nId);
        fNew = false;
    }
    return fNew;
}

void CAddrMan::Good_(const CService& addr, int64_t nTime)
{
    int nId = -1;
    CAddrInfo* pinfo = FindEntry(addr, &nId);
    if (!pinfo || static_cast<const CService&>(*pinfo) != addr) return;
    CAddrInfo& info = *pinfo;

    // nTime (last seen) stays: it is what peers tell each other.
    info.nLastSuccess = nTime;
    info.nLastTry = nTime;
    info.nAttempts = 0;

    if (info.fInTried) return;

    const int nRnd = GetRandomIntBelow(ADDRMAN_NEW_BUCKET_COUNT);
    int nUBucket = -1;
    for (int n = 0; n < ADDRMAN_NEW_BUCKET_COUNT; n++) {
        const int nB = (n + nRnd) % ADDRMAN_NEW_BUCKET_COUNT;
        const int nBpos = info.GetBucketPosition(nKey, true, nB);
        if (vvNew[nB][nBpos] == nId) {
            nUBucket = nB;
            break;
        }
    }
    if (nUBucket == -1) return;

    LogForCategory("addrman", "Moving %s to tried\n", addr.ToString());
    MakeTried(info, nId);
}

void CAddrMan::Attempt_(const CService& addr, int64_t nTime)
{
    CAddrInfo* pinfo = FindEntry(addr);
    if (!pinfo || static_cast<const CService&>(*pinfo) != addr) return;
    pinfo->nLastTry = nTime;
    pinfo->nAttempts++;
}

void CAddrMan::Connected_(const CService& addr, int64_t nTime)
{
    CAddrInfo* pinfo = FindEntry(addr);
    if (!pinfo || static_cast<const CService&>(*pinfo) != addr) return;
    if (nTime - pinfo->nTime > ADDRMAN_CONNECTED_REFRESH_SECONDS) pinfo->nTime = static_cast<unsigned int>(nTime);
}

CAddress CAddrMan::Select_()
{
    // With both counts 0 no draw could ever end.
    if (vRandom.empty() || (nTried == 0 && nNew == 0)) return CAddress();

    const int64_t nNow = GetNetworkAdjustedTime();
    const bool fTried = nTried > 0 && (nNew == 0 || GetRandomIntBelow(2) == 0);
    const int nBuckets = fTried ? ADDRMAN_TRIED_BUCKET_COUNT : ADDRMAN_NEW_BUCKET_COUNT;
    int(*const vvTable)[ADDRMAN_BUCKET_SIZE] = fTried ? vvTried : vvNew;

    // Drawing positions until one is occupied gives every occupied position
    // the same chance. In a sparse table that takes thousands of draws, so
    // after a few misses the occupied positions are listed once (an entry
    // as often as it is placed) and drawn from: the same chance again.
    std::vector<int> vOccupied;
    auto drawEntry = [&]() {
        if (vOccupied.empty()) {
            for (int i = 0; i < ADDRMAN_SELECT_PROBES; i++) {
                const int nId = vvTable[GetRandomIntBelow(nBuckets)][GetRandomIntBelow(ADDRMAN_BUCKET_SIZE)];
                if (nId != -1) return nId;
            }
            for (int nBucket = 0; nBucket < nBuckets; nBucket++)
                for (int nBucketPos = 0; nBucketPos < ADDRMAN_BUCKET_SIZE; nBucketPos++)
                    if (vvTable[nBucket][nBucketPos] != -1) vOccupied.push_back(vvTable[nBucket][nBucketPos]);
            KLQ_CHECK(!vOccupied.empty());
        }
        return vOccupied[GetRandomIntBelow(static_cast<int>(vOccupied.size()))];
    };

    double fChanceFactor = 1.0;
    while (true) {
        const int nId = drawEntry();
        KLQ_CHECK(mapInfo.count(nId) == 1);
        const CAddrInfo& info = mapInfo[nId];
        if (GetRandomIntBelow(1 << 30) < fChanceFactor * info.GetSelectionChance(nNow) * (1 << 30))
            return static_cast<const CAddress&>(info);
        fChanceFactor *= 1.2;
    }
}

void CAddrMan::GetAddr_(std::vector<CAddress>& vAddr)
{
    unsigned int nNodes = ADDRMAN_GETADDR_MAX_PCT * static_cast<unsigned int>(vRandom.size()) / 100;
    if (nNodes > ADDRMAN_GETADDR_MAX) nNodes = ADDRMAN_GETADDR_MAX;

    const int64_t nNow = GetNetworkAdjustedTime();
    // A partial shuffle of vRandom; the order it leaves is kept.
    for (unsigned int n = 0; n < vRandom.size(); n++) {
        if (vAddr.size() >= nNodes) break;
        const unsigned int nRndPos = GetRandomIntBelow(static_cast<int>(vRandom.size() - n)) + n;
        SwapRandom(n, nRndPos);
        KLQ_CHECK(mapInfo.count(vRandom[n]) == 1);
        const CAddrInfo& ai = mapInfo[vRandom[n]];
        if (!ai.IsUnusable(nNow)) vAddr.push_back(ai);
    }
}

//
// Public operations.
//

bool CAddrMan::Add(const CAddress& addr, const CNetAddr& source, int64_t nTimePenalty)
{
    bool fRet = false;
    int nTriedNow = 0, nNewNow = 0;
    {
        LOCK(cs);
        fRet = Add_(addr, source, nTimePenalty);
        nTriedNow = nTried;
        nNewNow = nNew;
    }
    if (fRet)
        LogForCategory("addrman", "Added %s from %s: %i tried, %i new\n", addr.ToStringWithPort(), source.ToString(),
                       nTriedNow, nNewNow);
    return fRet;
}

bool CAddrMan::Add(const std::vector<CAddress>& vAddr, const CNetAddr& source, int64_t nTimePenalty)
{
    int nAdd = 0;
    int nTriedNow = 0, nNewNow = 0;
    {
        LOCK(cs);
        for (const CAddress& addr : vAddr)
            nAdd += Add_(addr, source, nTimePenalty) ? 1 : 0;
        nTriedNow = nTried;
        nNewNow = nNew;
    }
    if (nAdd)
        LogForCategory("addrman", "Added %i addresses from %s: %i tried, %i new\n", nAdd, source.ToString(),
                       nTriedNow, nNewNow);
    return nAdd > 0;
}

void CAddrMan::Good(const CService& addr, int64_t nTime)
{
    LOCK(cs);
    Good_(addr, nTime);
}

void CAddrMan::Attempt(const CService& addr, int64_t nTime)
{
    LOCK(cs);
    Attempt_(addr, nTime);
}

void CAddrMan::Connected(const CService& addr)
{
    const int64_t nTime = GetNetworkAdjustedTime();
    LOCK(cs);
    Connected_(addr, nTime);
}

CAddress CAddrMan::Select()
{
    LOCK(cs);
    return Select_();
}

std::vector<CAddress> CAddrMan::GetAddr()
{
    std::vector<CAddress> vAddr;
    LOCK(cs);
    GetAddr_(vAddr);
    return vAddr;
}

int CAddrMan::CheckConsistency() const
{
    LOCK(cs);
    if (vRandom.size() != mapInfo.size() || nSize.load() != static_cast<int>(vRandom.size())) return -1;
    if (mapAddr.size() != mapInfo.size()) return -2;

    int nCountTried = 0, nCountNew = 0;
    std::map<int, int> mapNewRefs;
    for (const auto& entry : mapInfo) {
        const int nId = entry.first;
        const CAddrInfo& info = entry.second;
        if (nId < 0 || nId >= nIdCount) return -3;
        if (info.nRandomPos < 0 || static_cast<size_t>(info.nRandomPos) >= vRandom.size() ||
            vRandom[info.nRandomPos] != nId)
            return -4;
        auto it = mapAddr.find(info);
        if (it == mapAddr.end() || it->second != nId) return -5;
        if (info.fInTried) {
            if (info.nRefCount != 0) return -6;
            nCountTried++;
        } else {
            if (info.nRefCount < 1 || info.nRefCount > ADDRMAN_NEW_BUCKETS_PER_ADDRESS) return -7;
            nCountNew++;
        }
    }
    if (nCountTried != nTried || nCountNew != nNew) return -8;

    for (int bucket = 0; bucket < ADDRMAN_TRIED_BUCKET_COUNT; bucket++) {
        for (int pos = 0; pos < ADDRMAN_BUCKET_SIZE; pos++) {
            const int nId = vvTried[bucket][pos];
            if (nId == -1) continue;
            auto it = mapInfo.find(nId);
            if (it == mapInfo.end() || !it->second.fInTried) return -9;
            if (it->second.GetTriedBucket(nKey) != bucket) return -10;
            if (it->second.GetBucketPosition(nKey, false, bucket) != pos) return -11;
            nCountTried--;
        }
    }
    if (nCountTried != 0) return -12;

    for (int bucket = 0; bucket < ADDRMAN_NEW_BUCKET_COUNT; bucket++) {
        for (int pos = 0; pos < ADDRMAN_BUCKET_SIZE; pos++) {
            const int nId = vvNew[bucket][pos];
            if (nId == -1) continue;
            auto it = mapInfo.find(nId);
            if (it == mapInfo.end() || it->second.fInTried) return -13;
            if (it->second.GetBucketPosition(nKey, true, bucket) != pos) return -14;
            mapNewRefs[nId]++;
        }
    }
    for (const auto& entry : mapInfo) {
        if (entry.second.fInTried) continue;
        auto it = mapNewRefs.find(entry.first);
        if (it == mapNewRefs.end() || it->second != entry.second.nRefCount) return -15;
    }
    return 0;
}
