// Checkpoint tests over the selected network's table.
#include "consensus/checkpoints.h"

#include "consensus/chainparams.h"
#include "util/utiltime.h"

// Compares blocks with the selected network's table of fixed heights and hashes, and estimates how
// much of chain verification is done from the totals stored beside that table. Params() is asked
// on each call, so the results follow whichever network is selected. Turning fCheckpointsEnabled
// off short-circuits the checkpoint lookups but not the progress estimate, which uses the totals
// either way.
bool fCheckpointsEnabled = DEFAULT_CHECKPOINTS_ENABLED;

// Blocks past the last checkpoint cost this much more when their signatures
// are verified.
static const double SIGCHECK_VERIFICATION_FACTOR = 5.0;

bool MatchesCheckpoint(int nHeight, const uint256& hash, bool fExact)
{
    if (!fCheckpointsEnabled) return true;
    const MapCheckpoints& checkpoints = *Params().Checkpoints().checkpoints;
    const auto it = checkpoints.find(nHeight);
    // Nothing at this height can contradict the block, so the ordinary test passes and the exact
    // one fails.
    if (it == checkpoints.end()) return !fExact;
    return hash == it->second;
}

int GetLastCheckpointHeight()
{
    if (!fCheckpointsEnabled) return 0;
    return Params().Checkpoints().checkpoints->rbegin()->first;
}

CBlockIndex* FindLastCheckpointIndex(const BlockMap& mapBlockIndex)
{
    if (!fCheckpointsEnabled) return nullptr;
    const MapCheckpoints& checkpoints = *Params().Checkpoints().checkpoints;
    // Goes from the greatest height down, so the first hash present in the index belongs to the
    // highest known checkpoint.
    for (auto it = checkpoints.rbegin(); it != checkpoints.rend(); ++it) {
        const auto t = mapBlockIndex.find(it->second);
        if (t != mapBlockIndex.end()) return t->second;
    }
    return nullptr;
}

double EstimateVerificationProgress(const CBlockIndex* pindex, bool fSigChecks)
{
    if (pindex == nullptr) return 0.0;

    const CCheckpointTable& data = Params().Checkpoints();
    const int64_t nNow = GetTime();
    const double fSigcheckVerificationFactor = fSigChecks ? SIGCHECK_VERIFICATION_FACTOR : 1.0;
    const double nChainTx = static_cast<double>(pindex->nChainTx);

    // Work is counted in transactions, those after the last checkpoint
    // weighted by the factor.
    double fWorkBefore;
    double fWorkAfter;
    if (static_cast<int64_t>(pindex->nChainTx) <= data.transactionsAtLastCheckpoint) {
        const double nCheapBefore = nChainTx;
        // With 400 of 1000 checkpointed transactions done, one day since the checkpoint, 100
        // transactions a day and factor 5, the work is 400 before and 600 + 100 * 5 = 1100 after,
        // about 0.27.
        const double nCheapAfter = static_cast<double>(data.transactionsAtLastCheckpoint - pindex->nChainTx);
        const double nExpensiveAfter =
            static_cast<double>(nNow - data.lastCheckpointTime) / 86400.0 * data.transactionsPerDay;
        fWorkBefore = nCheapBefore;
        fWorkAfter = nCheapAfter + nExpensiveAfter * fSigcheckVerificationFactor;
    } else {
        const double nCheapBefore = static_cast<double>(data.transactionsAtLastCheckpoint);
        const double nExpensiveBefore = nChainTx - static_cast<double>(data.transactionsAtLastCheckpoint);
        // Past the checkpoint the daily rate runs from this block's own time, since the
        // transactions up to it are already counted.
        const double nExpensiveAfter =
            static_cast<double>(nNow - static_cast<int64_t>(pindex->nTime)) / 86400.0 * data.transactionsPerDay;
        fWorkBefore = nCheapBefore + nExpensiveBefore * fSigcheckVerificationFactor;
        fWorkAfter = nExpensiveAfter * fSigcheckVerificationFactor;
    }
    // A clock behind the last checkpoint could push the ratio outside [0, 1].
    const double fTotal = fWorkBefore + fWorkAfter;
    // Avoids dividing by zero or by a negative total; any work already done then counts as
    // complete.
    if (!(fTotal > 0.0)) return fWorkBefore > 0.0 ? 1.0 : 0.0;
    const double fProgress = fWorkBefore / fTotal;
    return fProgress < 0.0 ? 0.0 : (fProgress > 1.0 ? 1.0 : fProgress);
}
