// Block index entries: construction, skip pointers, ancestor search and median
// time past; indexed chains: tip changes, locators and fork points.
#include "consensus/chain.h"

#include "util/strformat.h"

#include <algorithm>

void CBlockIndex::SetNull()
{
    pBlockHash = nullptr;
    pprev = nullptr;
    pskip = nullptr;
    nHeight = 0;
    nFile = 0;
    nBlockPos = 0;
    nRevPos = 0;
    nChainWork = uint256();
    nTx = 0;
    nChainTx = 0;
    nStatus = 0;
    nIndexFlags = 0;
    nModifier = 0;
    nModifierChecksum = 0;
    prevoutStaked.SetNull();
    nStakedTime = 0;
    hashProofOfStake = uint256();
    nMinted = 0;
    nSupplyTotal = 0;
    nVersion = 0;
    hashMerkleRoot = uint256();
    nTime = 0;
    nBits = 0;
    nNonce = 0;
    nSequenceId = 0;
}

CBlockIndex::CBlockIndex(const CBlock& block)
{
    SetNull();
    nVersion = block.nVersion;
    hashMerkleRoot = block.hashMerkleRoot;
    nTime = block.nTime;
    nBits = block.nBits;
    nNonce = block.nNonce;
    if (block.IsProofOfStake()) {
        nIndexFlags |= INDEX_FLAG_PROOF_OF_STAKE;
        prevoutStaked = block.vtx[1].vin[0].prevout;
        nStakedTime = block.nTime;
    }
}

bool CBlockIndex::SetStakeEntropyBit(unsigned int nEntropyBit)
{
    if (nEntropyBit > 1) return false;
    if (nEntropyBit) nIndexFlags |= INDEX_FLAG_ENTROPY_BIT;
    return true;
}

// n with its lowest set bit cleared.
static inline int ClearLowestBit(int n) { return n & (n - 1); }

int GetSkipHeight(int nHeight)
{
    if (nHeight < 2) return 0;
    // Any height below nHeight would do; this choice keeps every search down
    // the skip pointers logarithmic.
    return (nHeight & 1) ? ClearLowestBit(ClearLowestBit(nHeight - 1)) + 1 : ClearLowestBit(nHeight);
}

const CBlockIndex* CBlockIndex::GetAncestorAt(int nTargetHeight) const
{
    if (nTargetHeight < 0 || nTargetHeight > nHeight) return nullptr;
    const CBlockIndex* pwalk = this;
    int nHeightWalk = nHeight;
    while (pwalk && nHeightWalk > nTargetHeight) {
        const int nSkip = GetSkipHeight(nHeightWalk);
        const int nSkipPrev = GetSkipHeight(nHeightWalk - 1);
        if (pwalk->pskip != nullptr &&
            (nSkip == nTargetHeight ||
             (nSkip > nTargetHeight && !(nSkipPrev < nSkip - 2 && nSkipPrev >= nTargetHeight)))) {
            // Jumping is better than one step back followed by the skip of
            // the parent.
            pwalk = pwalk->pskip;
            nHeightWalk = nSkip;
        } else {
            pwalk = pwalk->pprev;
            nHeightWalk--;
        }
    }
    return pwalk;
}

CBlockIndex* CBlockIndex::GetAncestorAt(int nTargetHeight)
{
    return const_cast<CBlockIndex*>(static_cast<const CBlockIndex*>(this)->GetAncestorAt(nTargetHeight));
}

void CBlockIndex::BuildSkip()
{
    if (pprev) pskip = pprev->GetAncestorAt(GetSkipHeight(nHeight));
}

int64_t CBlockIndex::GetMedianTimePast() const
{
    static const int nMedianTimeSpan = 11;
    int64_t pmedian[nMedianTimeSpan];
    int64_t* pbegin = &pmedian[nMedianTimeSpan];
    int64_t* pend = &pmedian[nMedianTimeSpan];
    const CBlockIndex* pindex = this;
    for (int i = 0; i < nMedianTimeSpan && pindex; i++, pindex = pindex->pprev)
        *(--pbegin) = static_cast<int64_t>(pindex->nTime);
    std::sort(pbegin, pend);
    return pbegin[(pend - pbegin) / 2];
}

std::string CBlockIndex::ToString() const
{
    return FormatString("CBlockIndex(pprev=%p, nHeight=%d, merkle=%s, hashBlock=%s)", static_cast<const void*>(pprev),
                        nHeight, hashMerkleRoot.ToString(), GetBlockHash().ToString());
}

void CIndexedChain::SetTip(CBlockIndex* pindex)
{
    if (pindex == nullptr) {
        if (!vChain.empty()) nRewinds++;
        vChain.clear();
        return;
    }
    bool fRewound = vChain.size() > static_cast<size_t>(pindex->nHeight + 1);
    vChain.resize(pindex->nHeight + 1);
    while (pindex && vChain[pindex->nHeight] != pindex) {
        if (vChain[pindex->nHeight] != nullptr) fRewound = true;
        vChain[pindex->nHeight] = pindex;
        pindex = pindex->pprev;
    }
    if (fRewound) nRewinds++;
}

CBlockLocator CIndexedChain::MakeLocator(const CBlockIndex* pindex) const
{
    int nStep = 1;
    std::vector<uint256> vHave;
    vHave.reserve(32);

    if (!pindex) pindex = Tip();
    while (pindex) {
        vHave.push_back(pindex->GetBlockHash());
        if (pindex->nHeight == 0) break;
        const int nHeight = std::max(pindex->nHeight - nStep, 0);
        if (Contains(pindex))
            pindex = (*this)[nHeight];
        else
            pindex = pindex->GetAncestorAt(nHeight);
        if (vHave.size() > 10) nStep *= 2;
    }
    return CBlockLocator(vHave);
}

const CBlockIndex* CIndexedChain::FindForkPoint(const CBlockIndex* pindex) const
{
    if (pindex->nHeight > Height()) pindex = pindex->GetAncestorAt(Height());
    while (pindex && !Contains(pindex))
        pindex = pindex->pprev;
    return pindex;
}
