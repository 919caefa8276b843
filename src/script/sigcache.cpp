// The signature cache: a set under a reader/writer lock, random eviction,
// and the caching checker.
#include "script/sigcache.h"

#include "util/random.h"
#include "util/util.h"

#include <algorithm>
#include <mutex>

bool CSigCache::CEntryOrder::operator()(const CEntry& a, const CEntry& b) const
{
    const int nHash = a.hash.Compare(b.hash);
    if (nHash != 0)
        return nHash < 0;
    if (a.vchSig != b.vchSig)
        return a.vchSig < b.vchSig;
    if (a.pubkey[0] != b.pubkey[0])
        return a.pubkey[0] < b.pubkey[0];
    return std::lexicographical_compare(a.pubkey.begin(), a.pubkey.end(), b.pubkey.begin(), b.pubkey.end());
}

bool CSigCache::Get(const uint256& hash, const std::vector<unsigned char>& vchSig, const CPubKey& pubkey) const
{
    std::shared_lock<std::shared_mutex> lock(cs_sigcache);
    return setValid.count(CEntry{hash, vchSig, pubkey}) != 0;
}

void CSigCache::Set(const uint256& hash, const std::vector<unsigned char>& vchSig, const CPubKey& pubkey)
{
    const int64_t nMaxCacheSize = GetOptionInt("-maxsigcachesize", DEFAULT_MAX_SIG_CACHE_SIZE);
    if (nMaxCacheSize <= 0)
        return;

    std::unique_lock<std::shared_mutex> lock(cs_sigcache);
    while (static_cast<int64_t>(setValid.size()) > nMaxCacheSize) {
        // The first entry at or above a random hash; an invalid key sorts
        // after every valid one at the same hash and signature.
        const CEntry probe{GetRandomHash(), std::vector<unsigned char>(), CPubKey()};
        auto it = setValid.lower_bound(probe);
        if (it == setValid.end())
            it = setValid.begin();
        setValid.erase(it);
    }
    setValid.insert(CEntry{hash, vchSig, pubkey});
}

size_t CSigCache::size() const
{
    std::shared_lock<std::shared_mutex> lock(cs_sigcache);
    return setValid.size();
}

CSigCache& GetSignatureCache()
{
    static CSigCache cache;
    return cache;
}

bool CachingTransactionSignatureChecker::VerifySignature(const std::vector<unsigned char>& vchSig,
                                                         const CPubKey& pubkey, const uint256& sighash) const
{
    CSigCache& cache = GetSignatureCache();
    if (cache.Get(sighash, vchSig, pubkey))
        return true;
    // Verified outside any lock of the cache.
    if (!TransactionSignatureChecker::VerifySignature(vchSig, pubkey, sighash))
        return false;
    if (storeResult)
        cache.Set(sighash, vchSig, pubkey);
    return true;
}
