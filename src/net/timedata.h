// The peers' clocks: the median of the clock differences they report, within
// 70 minutes, chosen as the network time offset (util/adjustedtime.h).
#ifndef KLQ_TIMEDATA_H
#define KLQ_TIMEDATA_H

#include "net/netbase.h"
#include "util/adjustedtime.h"
#include "util/sync.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

// The median of the last nMaxSize values put in (the mean of the middle two
// for an even count). Starts with one initial value.
template <typename T> class CMedianFilter
{
private:
    std::vector<T> vValues;
    std::vector<T> vSorted;
    unsigned int nMaxSize;

public:
    CMedianFilter(unsigned int nMaxSizeIn, T initialValue) : nMaxSize(nMaxSizeIn)
    {
        vValues.reserve(nMaxSize);
        vValues.push_back(initialValue);
        vSorted = vValues;
    }

    void input(T value)
    {
        if (vValues.size() == nMaxSize) vValues.erase(vValues.begin());
        vValues.push_back(value);
        vSorted = vValues;
        std::sort(vSorted.begin(), vSorted.end());
    }

    T median() const
    {
        const size_t nSize = vSorted.size();
        if (nSize & 1) return vSorted[nSize / 2];
        return (vSorted[nSize / 2 - 1] + vSorted[nSize / 2]) / 2;
    }

    int size() const { return static_cast<int>(vValues.size()); }

    const std::vector<T>& sorted() const { return vSorted; }
};

// Peers' clock samples and the offset chosen from them. The node keeps one
// (behind AddPeerTimeSample); every peer address gives at most one sample.
class CPeerClockSamples
{
public:
    CPeerClockSamples();

    // Takes the sample of a peer (its time minus ours). True when the clock
    // warning is due now (once per object), with its text in strWarningOut;
    // the caller shows it after this returns, outside the lock.
    bool AddSample(const CNetAddr& addr, int64_t nOffsetSample, std::string& strWarningOut);
    int64_t GetOffset() const;
    // Forgets every sample, the offset and the warning, as when made.
    void Clear();

private:
    mutable CLockableSection cs_nTimeOffset;
    int64_t nTimeOffset;
    std::set<CNetAddr> setKnown;
    CMedianFilter<int64_t> vTimeOffsets;
    bool fWarned;
};

// Takes the time from a peer's "version" message; may warn the user, through
// the front end, that the local clock seems wrong.
void AddPeerTimeSample(const CNetAddr& addr, int64_t nTime);
// Empties the node's samples (tests start from none).
void ClearPeerTimeSamples();

#endif // KLQ_TIMEDATA_H
