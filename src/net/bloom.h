// The transaction filter a light client installs on its connection: a bloom
// filter over hashes, outpoints and script data, with the rules that decide
// whether a transaction is relevant and how matches extend the filter.
#ifndef KLQ_BLOOM_H
#define KLQ_BLOOM_H

#include "util/serialize.h"
#include "util/uint256.h"

#include <cstdint>
#include <vector>

class COutPoint;
class CTransaction;

// The largest filter a peer may install, and its most hash functions.
static const unsigned int MAX_FILTER_BYTES = 36000;
static const unsigned int MAX_FILTER_HASH_FUNCS = 50;

// How a match on an output extends the filter (the low two bits of nFlags).
enum BloomUpdateFlags {
    BLOOM_UPDATE_NONE = 0,
    // Every output that matches adds its outpoint.
    BLOOM_UPDATE_ALL = 1,
    // Only pay-to-public-key and multisig outputs that match add their outpoint.
    BLOOM_UPDATE_P2PUBKEY_ONLY = 2,
    BLOOM_UPDATE_MASK = 3,
};

class CTxBloomFilter
{
private:
    std::vector<unsigned char> vFilterData;
    bool fAllSet;   // matches everything, ignores insertions
    bool fAllClear; // matches nothing
    unsigned int nHashFuncs;
    unsigned int nTweak;
    unsigned char nFlags;

    unsigned int BitPosition(unsigned int nHashNum, const std::vector<unsigned char>& vData) const;

public:
    // Sized for nElements (positive) at the false-positive rate, within the
    // limits above.
    CTxBloomFilter(unsigned int nElements, double nFPRate, unsigned int nTweakIn, unsigned char nFlagsIn);
    // The filter of a new connection: matches everything.
    CTxBloomFilter();

    ADD_SERIALIZE_METHODS;

    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(vFilterData);
        READWRITE(nHashFuncs);
        READWRITE(nTweak);
        READWRITE(nFlags);
    }

    void Insert(const std::vector<unsigned char>& vKey);
    void Insert(const COutPoint& outpoint);
    void Insert(const uint256& hash);

    bool Contains(const std::vector<unsigned char>& vKey) const;
    bool Contains(const COutPoint& outpoint) const;
    bool Contains(const uint256& hash) const;

    void Clear();
    bool IsWithinLimits() const;
    // Recomputes the all-set and all-clear shortcuts from the bits; run after
    // a filter arrives from a peer.
    void RefreshFullEmpty();
    // Whether the transaction matches; matching outputs may add their
    // outpoints, so that transactions spending them match too.
    bool IsRelevantAndUpdate(const CTransaction& tx);
};

#endif // KLQ_BLOOM_H
