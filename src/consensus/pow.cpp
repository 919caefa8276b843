// Difficulty retarget, the proof-of-work check and block work.
#include "consensus/pow.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "util/logging.h"

namespace {

// Proof-of-stake phase: the same on every network.
const int64_t nStakeTargetSpacing = 60;
const int64_t nStakeTargetTimespan = 40 * 60;
// Proof-of-work phase: the average runs over at most this many blocks, and
// below this height the limit itself is required.
const int nPowAveragingWindow = 24;

uint256 ProofOfStakeLimit() { return ~uint256() >> 24; }

uint32_t NextProofOfStakeBits(const CBlockIndex* pindexLast)
{
    int64_t nActualSpacing = static_cast<int64_t>(pindexLast->nTime) - static_cast<int64_t>(pindexLast->pprev->nTime);
    if (nActualSpacing < 0) nActualSpacing = 1;

    // An exponential moving adjustment over the timespan's block count: a
    // block exactly one spacing after its parent keeps the target.
    const int64_t nInterval = nStakeTargetTimespan / nStakeTargetSpacing;
    uint256 bnNew;
    bnNew.SetCompact(pindexLast->nBits);
    bnNew *= static_cast<uint32_t>((nInterval - 1) * nStakeTargetSpacing + nActualSpacing + nActualSpacing);
    bnNew /= uint256(static_cast<uint64_t>((nInterval + 1) * nStakeTargetSpacing));

    const uint256 bnLimit = ProofOfStakeLimit();
    if (!bnNew || bnNew > bnLimit) bnNew = bnLimit;
    return bnNew.GetCompact();
}

uint32_t NextProofOfWorkBits(const CBlockIndex* pindexLast, const CChainParams& params)
{
    // Weighted towards the newest block, computed exactly as the network
    // always has, including the (count + 1) divisor.
    uint32_t nCount = 0;
    uint256 bnAverage;
    int64_t nActualTimespan = 0;
    int64_t nLastTime = 0;
    for (const CBlockIndex* pindex = pindexLast; pindex && pindex->nHeight > 0 && nCount < nPowAveragingWindow;
         pindex = pindex->pprev) {
        nCount++;
        uint256 bnTarget;
        bnTarget.SetCompact(pindex->nBits);
        if (nCount == 1)
            bnAverage = bnTarget;
        else
            bnAverage = (bnAverage * nCount + bnTarget) / uint256(nCount + 1);

        if (nLastTime > 0) nActualTimespan += nLastTime - static_cast<int64_t>(pindex->nTime);
        nLastTime = static_cast<int64_t>(pindex->nTime);
    }

    const int64_t nTargetTimespan = static_cast<int64_t>(nCount) * params.TargetSpacing();
    if (nActualTimespan < nTargetTimespan / 3) nActualTimespan = nTargetTimespan / 3;
    if (nActualTimespan > nTargetTimespan * 3) nActualTimespan = nTargetTimespan * 3;

    uint256 bnNew = bnAverage * static_cast<uint32_t>(nActualTimespan);
    bnNew /= uint256(static_cast<uint64_t>(nTargetTimespan));

    if (bnNew > params.ProofOfWorkLimit()) bnNew = params.ProofOfWorkLimit();
    return bnNew.GetCompact();
}

} // namespace

uint32_t GetNextTargetBits(const CBlockIndex* pindexLast, const CBlockHeader* /*pblock*/)
{
    const CChainParams& params = Params();
    if (pindexLast == nullptr || pindexLast->nHeight < nPowAveragingWindow)
        return params.ProofOfWorkLimit().GetCompact();
    if (pindexLast->nHeight > params.LastProofOfWorkHeight()) return NextProofOfStakeBits(pindexLast);
    return NextProofOfWorkBits(pindexLast, params);
}

bool CheckProofOfWork(const uint256& hash, uint32_t nBits)
{
    const CChainParams& params = Params();
    if (params.SkipProofOfWorkCheck()) return true;

    bool fNegative;
    bool fOverflow;
    uint256 bnTarget;
    bnTarget.SetCompact(nBits, &fNegative, &fOverflow);
    if (fNegative || !bnTarget || fOverflow || bnTarget > params.ProofOfWorkLimit())
        return ReportError("CheckProofOfWork() : nBits below minimum work");
    if (hash > bnTarget) return ReportError("CheckProofOfWork() : hash doesn't match nBits");
    return true;
}

uint256 GetBlockWork(const CBlockIndex& block)
{
    bool fNegative;
    bool fOverflow;
    uint256 bnTarget;
    bnTarget.SetCompact(block.nBits, &fNegative, &fOverflow);
    if (fNegative || fOverflow || !bnTarget) return uint256();
    // 2^256 / (target + 1) does not fit 256 bits itself; this equals it.
    return (~bnTarget / (bnTarget + 1)) + 1;
}
