// A straight chain of block index entries for tests, linked with skip
// pointers, chain work and hashes that the entries point at.
#ifndef KLQ_TEST_UTIL_INDEX_CHAIN_H
#define KLQ_TEST_UTIL_INDEX_CHAIN_H

#include "consensus/chain.h"
#include "consensus/pow.h"

#include <deque>
#include <memory>
#include <vector>

class TestIndexChain
{
public:
    // Entries at heights 0..nCount-1 with times nTimeStart + h * nSpacing.
    explicit TestIndexChain(int nCount, uint32_t nTimeStart = 1600000000, uint32_t nSpacing = 60,
                            uint32_t nBits = 0x1e0ffff0)
    {
        for (int h = 0; h < nCount; h++)
            Append(h == 0 ? nullptr : vEntries.back().get(), nTimeStart + h * nSpacing, nBits);
    }

    // A new entry on top of pprev (which may belong to another branch).
    CBlockIndex* Append(CBlockIndex* pprev, uint32_t nTime, uint32_t nBits)
    {
        vEntries.push_back(std::make_unique<CBlockIndex>());
        CBlockIndex* pindex = vEntries.back().get();
        vHashes.push_back(uint256(vEntries.size()));
        pindex->pBlockHash = &vHashes.back();
        pindex->pprev = pprev;
        pindex->nHeight = pprev ? pprev->nHeight + 1 : 0;
        pindex->nTime = nTime;
        pindex->nBits = nBits;
        pindex->BuildSkip();
        pindex->nChainWork = (pprev ? pprev->nChainWork : uint256()) + GetBlockWork(*pindex);
        return pindex;
    }

    CBlockIndex* operator[](size_t i) const { return vEntries[i].get(); }
    CBlockIndex* Tip() const { return vEntries.back().get(); }

private:
    std::vector<std::unique_ptr<CBlockIndex>> vEntries;
    std::deque<uint256> vHashes; // stable addresses
};

#endif // KLQ_TEST_UTIL_INDEX_CHAIN_H
