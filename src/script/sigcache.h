// The process-wide cache of verified signatures and the signature checker
// that consults it, so that a signature checked on entry to the memory pool
// is not verified again when its block is connected.
#ifndef KLQ_SCRIPT_SIGCACHE_H
#define KLQ_SCRIPT_SIGCACHE_H

#include "script/interpreter.h"
#include "script/pubkey.h"
#include "util/uint256.h"

#include <cstddef>
#include <set>
#include <shared_mutex>
#include <tuple>
#include <vector>

// Entries in the cache when "-maxsigcachesize" is not given.
static const int64_t DEFAULT_MAX_SIG_CACHE_SIZE = 50000;

// Triples (signature hash, DER signature, public key) that verified.
class CSigCache
{
public:
    struct CEntry
    {
        uint256 hash;
        std::vector<unsigned char> vchSig;
        CPubKey pubkey;
    };

    // By hash as a number, then the signature bytes, then the key: its
    // header byte (0xff for an invalid key), then its bytes.
    struct CEntryOrder
    {
        bool operator()(const CEntry& a, const CEntry& b) const;
    };

private:
    std::set<CEntry, CEntryOrder> setValid;
    mutable std::shared_mutex cs_sigcache;

public:
    bool Get(const uint256& hash, const std::vector<unsigned char>& vchSig, const CPubKey& pubkey) const;
    // Adds the triple after evicting random entries while the cache holds
    // more than "-maxsigcachesize"; stores nothing when that is 0 or less.
    void Set(const uint256& hash, const std::vector<unsigned char>& vchSig, const CPubKey& pubkey);
    size_t size() const;
};

// The one cache of the process, created on first use.
CSigCache& GetSignatureCache();

// Answers from the cache where it can; verifies otherwise and, with
// fStoreResult, remembers what verified.
class CachingTransactionSignatureChecker : public TransactionSignatureChecker
{
private:
    bool storeResult;

public:
    CachingTransactionSignatureChecker(const CTransaction* txIn, unsigned int nInputIndexIn, bool fStoreResultIn)
        : TransactionSignatureChecker(txIn, nInputIndexIn), storeResult(fStoreResultIn)
    {
    }

    bool VerifySignature(const std::vector<unsigned char>& vchSig, const CPubKey& pubkey,
                         const uint256& sighash) const override;
};

#endif // KLQ_SCRIPT_SIGCACHE_H
