// Candidate tips and the block-index consistency check.
#include "chain/candidatetips.h"

#include "chain/main.h"
#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "util/check.h"
#include "util/logging.h"

#include <map>

namespace {

// Whether a branch whose last block in common with the active chain is
// pindexFork (null: none) needs a block of setBlocksNotDisconnected off the
// chain.
bool ForksBelowBlockNotDisconnected(const CBlockIndex* pindexFork)
{
    // Switching to the branch takes off the active blocks above the fork. With the fork at height
    // 100, a listed block at 105 is in the way, while one at 100 or below stays. Without a common
    // block, any listed block on the active chain is in the way.
    for (const CBlockIndex* pindex : setBlocksNotDisconnected)
        if (chainActive.Contains(pindex) && (pindexFork == nullptr || pindex->nHeight > pindexFork->nHeight))
            return true;
    return false;
}

// The last block that pindex has in common with the active chain.
const CBlockIndex* ActiveForkPoint(const CBlockIndex* pindex)
{
    // An entry on the active chain is its own fork point; a walk that runs past the root gives
    // null.
    while (pindex != nullptr && !chainActive.Contains(pindex))
        pindex = pindex->pprev;
    return pindex;
}

} // namespace

// The test for an empty set comes first, which saves the walk back to the active chain when no
// block is listed.
bool IsBeyondBlockNotDisconnected(const CBlockIndex* pindex)
{
    return !setBlocksNotDisconnected.empty() && ForksBelowBlockNotDisconnected(ActiveForkPoint(pindex));
}

// Tries the best candidate first and starts over after each one rejected. A rejected pass erases
// at least the candidate it tried, so the loop ends, at the latest with an empty set and null.
CBlockIndex* FindMostWorkChain()
{
    while (true) {
        if (setBlockIndexCandidates.empty()) return nullptr;
        CBlockIndex* pindexNew = *setBlockIndexCandidates.rbegin();

        // A branch that needs a block off the chain that cannot be taken off
        // is set aside for this run: the node stays on the best chain it can
        // reach and says so in its warnings.
        if (IsBeyondBlockNotDisconnected(pindexNew)) {
            // exchange returns the earlier value, so the message is logged only when the flag goes
            // from false to true.
            if (!fUnreachableChainWarning.exchange(true))
                LogFormatted("FindMostWorkChain: chain %s height=%d is set aside: reaching it needs a block of the "
                             "active chain off that cannot be disconnected\n",
                             pindexNew->GetBlockHash().ToString(), pindexNew->nHeight);
            // No failure mark is set, so AddCandidatesAboveTip can bring the entry back.
            setBlockIndexCandidates.erase(pindexNew);
            continue;
        }

        // Walk back to the active chain; every entry on the way must have its
        // data and be free of failures.
        bool fUsable = true;
        // A candidate already on the active chain takes no steps here and is returned as usable.
        for (CBlockIndex* pindexTest = pindexNew; pindexTest != nullptr && !chainActive.Contains(pindexTest);
             pindexTest = pindexTest->pprev) {
            KLQ_CHECK(pindexTest->nChainTx || pindexTest->nHeight == 0);
            const bool fFailed = pindexTest->nStatus & BLOCK_FAILED_MASK;
            const bool fMissing = !(pindexTest->nStatus & BLOCK_HAVE_DATA);
            if (!fFailed && !fMissing) continue;

            // Remembers the tip of the failed branch, not the failed entry itself, and only for a
            // failure: a branch that merely lacks data may still be good.
            if (fFailed && (pindexMostWorkInvalid == nullptr || pindexNew->nChainWork > pindexMostWorkInvalid->nChainWork))
                pindexMostWorkInvalid = pindexNew;
            // Covers the entries above pindexTest. In a branch A-B-C with B failed, C is marked as
            // having a failed ancestor. With B's data missing instead, C is filed under its parent
            // B in mapBlocksUnlinked and gets no failure mark. A stays untouched in both cases.
            for (CBlockIndex* pindexFailed = pindexNew; pindexFailed != pindexTest; pindexFailed = pindexFailed->pprev) {
                if (fFailed)
                    pindexFailed->nStatus |= BLOCK_FAILED_ANCESTOR;
                else
                    mapBlocksUnlinked.insert(std::make_pair(pindexFailed->pprev, pindexFailed));
                setBlockIndexCandidates.erase(pindexFailed);
            }
            // The loop above stops short of pindexTest, so it is erased separately; erasing an
            // entry that is not in the set does nothing.
            setBlockIndexCandidates.erase(pindexTest);
            fUsable = false;
            break;
        }
        if (fUsable) return pindexNew;
    }
}

// Drops the candidates that sort below the active tip, which must exist. This relies on the set
// being sorted by the same order: the worse ones stand at the front and the loop can stop at the
// first that is not worse. The tip does not sort below itself, so it stays if present.
bool PruneBlockIndexCandidates()
{
    const CBlockIndexWorkOrder order;
    auto it = setBlockIndexCandidates.begin();
    while (it != setBlockIndexCandidates.end() && order(*it, chainActive.Tip()))
        it = setBlockIndexCandidates.erase(it);
    return !setBlockIndexCandidates.empty();
}

namespace {

// Whether an entry between pindex and the active chain carries a failure
// mark (the active chain itself carries none).
bool HasFailedBranch(const CBlockIndex* pindex)
{
    // Starts at pindex itself and looks at the ancestors too, so a failure is found even where the
    // entries above it have not been marked yet.
    for (; pindex != nullptr && !chainActive.Contains(pindex); pindex = pindex->pprev)
        if (pindex->nStatus & BLOCK_FAILED_MASK) return true;
    return false;
}

} // namespace

// Refills the candidates from the whole index. It only adds, and inserting an entry already
// present changes nothing, so it can be called at any time; PruneBlockIndexCandidates does the
// removing.
void AddCandidatesAboveTip()
{
    const CBlockIndexWorkOrder order;
    const CBlockIndex* pindexTip = chainActive.Tip();
    for (const auto& entry : mapBlockIndex) {
        CBlockIndex* pindex = entry.second;
        // A nonzero nChainTx means that the entry and its ancestors have their data, as
        // CheckBlockIndex demands.
        if (!pindex->IsValid(BLOCK_VALID_TRANSACTIONS) || pindex->nChainTx == 0) continue;
        // The tip itself passes this test, and without a tip no entry is skipped. The walk along
        // the branch comes last, as the costliest test.
        if (pindexTip != nullptr && order(pindex, pindexTip)) continue;
        if (!HasFailedBranch(pindex)) setBlockIndexCandidates.insert(pindex);
    }
}

namespace {

// Aborts quoting the invariant as written.
#define KLQ_CHECK_INDEX(cond, text) ((cond) ? (void)0 : CheckFailed(text, __FILE__, __LINE__, __func__))

// Whether the pair (pprev, pindex) is among the unlinked entries.
bool IsUnlinked(CBlockIndex* pindex)
{
    // A parent can have several children waiting under it, so the matching pair has to be searched
    // for among them.
    auto range = mapBlocksUnlinked.equal_range(pindex->pprev);
    for (auto it = range.first; it != range.second; ++it) {
        KLQ_CHECK_INDEX(it->first == pindex->pprev, "rangeUnlinked.first->first == pindex->pprev");
        if (it->second == pindex) return true;
    }
    return false;
}

} // namespace

// Walks the whole block tree depth first from the genesis entry, checks each entry against its
// ancestors' state, and aborts on the first broken invariant. The cost grows with the index, so it
// does nothing unless fCheckBlockIndex is set.
void CheckBlockIndex()
{
    if (!fCheckBlockIndex) return;
    LOCK(cs_main);

    if (chainActive.Height() < 0) {
        // With no active chain yet, the index may hold at most one entry.
        KLQ_CHECK_INDEX(mapBlockIndex.size() <= 1, "mapBlockIndex.size() <= 1");
        return;
    }

    // The tree as parent -> children, the genesis entry under null.
    std::multimap<CBlockIndex*, CBlockIndex*> forward;
    for (const auto& entry : mapBlockIndex)
        forward.insert(std::make_pair(entry.second->pprev, entry.second));
    KLQ_CHECK_INDEX(forward.size() == mapBlockIndex.size(), "forward.size() == mapBlockIndex.size()");

    auto rangeGenesis = forward.equal_range(nullptr);
    KLQ_CHECK_INDEX(rangeGenesis.first != rangeGenesis.second, "rangeGenesis.first != rangeGenesis.second");
    CBlockIndex* pindex = rangeGenesis.first->second;
    // Stepping past the first parentless entry must reach the end of the range: a second root
    // would mean a detached tree.
    rangeGenesis.first++;
    KLQ_CHECK_INDEX(rangeGenesis.first == rangeGenesis.second, "rangeGenesis.first == rangeGenesis.second");

    const CBlockIndexWorkOrder order;
    size_t nNodes = 0;
    int nHeight = 0;
    // The first entry on the path from the genesis entry with each defect.
    CBlockIndex* pindexFirstInvalid = nullptr;
    CBlockIndex* pindexFirstMissing = nullptr;
    CBlockIndex* pindexFirstNotTreeValid = nullptr;
    CBlockIndex* pindexFirstNotChainValid = nullptr;
    CBlockIndex* pindexFirstNotScriptsValid = nullptr;
    while (pindex != nullptr) {
        nNodes++;
        const uint32_t nLevel = pindex->nStatus & BLOCK_VALID_MASK;
        // Only an entry's own failure starts an invalid stretch. An ancestor mark with no failed
        // entry above it is therefore caught by the mask check further down.
        if (pindexFirstInvalid == nullptr && (pindex->nStatus & BLOCK_FAILED_SELF)) pindexFirstInvalid = pindex;
        if (pindexFirstMissing == nullptr && !(pindex->nStatus & BLOCK_HAVE_DATA)) pindexFirstMissing = pindex;
        if (pindex->pprev != nullptr && pindexFirstNotTreeValid == nullptr && nLevel < BLOCK_VALID_LINKED)
            pindexFirstNotTreeValid = pindex;
        if (pindex->pprev != nullptr && pindexFirstNotChainValid == nullptr && nLevel < 4)
            pindexFirstNotChainValid = pindex;
        if (pindex->pprev != nullptr && pindexFirstNotScriptsValid == nullptr && nLevel < BLOCK_VALID_CONNECTED)
            pindexFirstNotScriptsValid = pindex;

        if (pindex->pprev == nullptr) {
            KLQ_CHECK_INDEX(pindex->GetBlockHash() == Params().HashGenesisBlock(),
                            "pindex->GetBlockHash() == Params().HashGenesisBlock()");
            KLQ_CHECK_INDEX(pindex == chainActive.Genesis(), "pindex == chainActive.Genesis()");
        }
        // Together with the next check, this ties three things: a block has data exactly when its
        // transaction count is nonzero and its validity level has reached
        // BLOCK_VALID_TRANSACTIONS.
        KLQ_CHECK_INDEX(!(pindex->nStatus & BLOCK_HAVE_DATA) == (pindex->nTx == 0),
                        "!(pindex->nStatus & BLOCK_HAVE_DATA) == (pindex->nTx == 0)");
        KLQ_CHECK_INDEX((nLevel >= BLOCK_VALID_TRANSACTIONS) == (pindex->nTx > 0),
                        "((pindex->nStatus & BLOCK_VALID_MASK) >= BLOCK_VALID_TRANSACTIONS) == (pindex->nTx > 0)");
        if (pindex->nChainTx == 0) KLQ_CHECK_INDEX(pindex->nSequenceId == 0, "pindex->nSequenceId == 0");
        // One missing block on the path makes nChainTx zero for itself and everything built on it.
        KLQ_CHECK_INDEX((pindexFirstMissing != nullptr) == (pindex->nChainTx == 0),
                        "(pindexFirstMissing != NULL) == (pindex->nChainTx == 0)");
        KLQ_CHECK_INDEX(pindex->nHeight == nHeight, "pindex->nHeight == nHeight");
        KLQ_CHECK_INDEX(pindex->pprev == nullptr || pindex->nChainWork >= pindex->pprev->nChainWork,
                        "pindex->pprev == NULL || pindex->nChainWork >= pindex->pprev->nChainWork");
        KLQ_CHECK_INDEX(nHeight < 2 || (pindex->pskip && (pindex->pskip->nHeight < nHeight)),
                        "nHeight < 2 || (pindex->pskip && (pindex->pskip->nHeight < nHeight))");
        KLQ_CHECK_INDEX(pindexFirstNotTreeValid == nullptr, "pindexFirstNotTreeValid == NULL");
        if (nLevel >= 4) KLQ_CHECK_INDEX(pindexFirstNotChainValid == nullptr, "pindexFirstNotChainValid == NULL");
        if (nLevel >= BLOCK_VALID_CONNECTED)
            KLQ_CHECK_INDEX(pindexFirstNotScriptsValid == nullptr, "pindexFirstNotScriptsValid == NULL");
        if (pindexFirstInvalid == nullptr)
            KLQ_CHECK_INDEX((pindex->nStatus & BLOCK_FAILED_MASK) == 0, "(pindex->nStatus & BLOCK_FAILED_MASK) == 0");
        // Entries not sorting below the tip, the tip included, must be candidates if their path is
        // complete and without failures, and must not be if it has a failed entry.
        if (!order(pindex, chainActive.Tip()) && pindexFirstMissing == nullptr) {
            // A branch set aside as unreachable may have left the candidates.
            if (pindexFirstInvalid == nullptr) {
                if (!IsBeyondBlockNotDisconnected(pindex))
                    KLQ_CHECK_INDEX(setBlockIndexCandidates.count(pindex), "setBlockIndexCandidates.count(pindex)");
            } else
                KLQ_CHECK_INDEX(setBlockIndexCandidates.count(pindex) == 0,
                                "setBlockIndexCandidates.count(pindex) == 0");
        }
        const bool foundInUnlinked = IsUnlinked(pindex);
        // An entry with data but a gap among its ancestors has to wait in mapBlocksUnlinked. With
        // a failed entry on the path, either state is accepted. Entries without data or without a
        // gap must not be there.
        if (pindex->pprev != nullptr && (pindex->nStatus & BLOCK_HAVE_DATA) && pindexFirstMissing != nullptr) {
            if (pindexFirstInvalid == nullptr) KLQ_CHECK_INDEX(foundInUnlinked, "foundInUnlinked");
        } else {
            KLQ_CHECK_INDEX(!foundInUnlinked, "!foundInUnlinked");
        }

        // Descend to the first child, if any.
        auto range = forward.equal_range(pindex);
        if (range.first != range.second) {
            pindex = range.first->second;
            nHeight++;
            continue;
        }
        // Otherwise climb until a parent has a next child.
        while (pindex != nullptr) {
            // Leaving an entry upwards ends the stretch it started, so a tracker that is set means
            // the defect lies on the current path, not in a sibling branch.
            if (pindex == pindexFirstInvalid) pindexFirstInvalid = nullptr;
            if (pindex == pindexFirstMissing) pindexFirstMissing = nullptr;
            if (pindex == pindexFirstNotTreeValid) pindexFirstNotTreeValid = nullptr;
            if (pindex == pindexFirstNotChainValid) pindexFirstNotChainValid = nullptr;
            if (pindex == pindexFirstNotScriptsValid) pindexFirstNotScriptsValid = nullptr;
            CBlockIndex* pindexPar = pindex->pprev;
            auto rangePar = forward.equal_range(pindexPar);
            // Finds this entry among its siblings, so that the step after it gives the next one,
            // at the same height.
            while (rangePar.first != rangePar.second && rangePar.first->second != pindex)
                rangePar.first++;
            KLQ_CHECK_INDEX(rangePar.first != rangePar.second, "rangePar.first != rangePar.second");
            rangePar.first++;
            if (rangePar.first != rangePar.second) {
                pindex = rangePar.first->second;
                break;
            }
            // No sibling is left, so the walk goes up one level. From the genesis entry this gives
            // null, which ends both loops.
            pindex = pindexPar;
            nHeight--;
        }
    }
    // Catches entries not reachable from the genesis entry, such as a group whose parent links
    // form a ring.
    KLQ_CHECK_INDEX(nNodes == forward.size(), "nNodes == forward.size()");
}
