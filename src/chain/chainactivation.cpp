// Chain activation: the best-chain loop, connecting and disconnecting the
// tip, invalid blocks, invalidation on request and replays.
#include "chain/chainactivation.h"

#include "chain/blockaccept.h"
#include "chain/blockfiles.h"
#include "chain/candidatetips.h"
#include "chain/chaintip.h"
#include "chain/connectblock.h"
#include "chain/main.h"
#include "chain/peerinterface.h"
#include "chain/txaccept.h"
#include "chain/txmempool.h"
#include "chain/validationinterface.h"
#include "consensus/block.h"
#include "consensus/chain.h"
#include "consensus/checkpoints.h"
#include "consensus/coins.h"
#include "consensus/validationstate.h"
#include "util/logging.h"
#include "util/shutdown.h"
#include "util/uiinterface.h"
#include "util/utiltime.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>
#include <vector>

namespace {

// Running totals in microseconds for the "bench" lines.
int64_t nTimeReadFromDisk = 0;
int64_t nTimeConnectTotal = 0;
int64_t nTimeFlush = 0;
int64_t nTimeChainState = 0;
int64_t nTimePostConnect = 0;
int64_t nTimeTotal = 0;

const int CONNECT_BATCH_SIZE = 32;

double Log2Work(const CBlockIndex* pindex)
{
    return std::log(pindex->nChainWork.ToDouble()) / std::log(2.0);
}

bool IsInvalid(const CValidationState& state)
{
    int nScore = 0;
    return state.IsInvalidWithScore(nScore);
}

// One step towards pindexMostWork: back to the fork point, then forward in
// batches until the tip has gained work. cs_main held.
bool ActivateBestChainStep(CValidationState& state, CBlockIndex* pindexMostWork, CBlock* pblock,
                           bool fAlreadyChecked)
{
    const CBlockIndex* pindexOldTip = chainActive.Tip();
    const CBlockIndex* pindexFork = chainActive.FindForkPoint(pindexMostWork);

    while (chainActive.Tip() != nullptr && chainActive.Tip() != pindexFork)
        if (!DisconnectTip(state)) return false;

    int nHeight = pindexFork ? pindexFork->nHeight : -1;
    std::vector<CBlockIndex*> vpindexToConnect;
    while (nHeight != pindexMostWork->nHeight) {
        const int nTargetHeight = std::min(nHeight + CONNECT_BATCH_SIZE, pindexMostWork->nHeight);
        vpindexToConnect.clear();
        for (CBlockIndex* pindexIter = pindexMostWork->GetAncestorAt(nTargetHeight);
             pindexIter != nullptr && pindexIter->nHeight != nHeight; pindexIter = pindexIter->pprev)
            vpindexToConnect.push_back(pindexIter);
        nHeight = nTargetHeight;

        for (auto it = vpindexToConnect.rbegin(); it != vpindexToConnect.rend(); ++it) {
            CBlockIndex* pindexConnect = *it;
            const bool fMostWork = pindexConnect == pindexMostWork;
            if (!ConnectTip(state, pindexConnect, fMostWork ? pblock : nullptr, fMostWork && fAlreadyChecked)) {
                if (!IsInvalid(state)) return false;
                // The failed block went through RecordInvalidBlock already.
                if (!state.IsCorruptionPossible()) InvalidChainFound(vpindexToConnect.back());
                state = CValidationState();
                RecordLargeWorkFork(vpindexToConnect.back());
                return true;
            }
            // A tip just connected is a candidate itself.
            const bool fCandidatesLeft = PruneBlockIndexCandidates();
            KLQ_CHECK(fCandidatesLeft);
            if (pindexOldTip == nullptr || chainActive.Tip()->nChainWork > pindexOldTip->nChainWork) {
                // Return so that the caller releases cs_main between steps.
                CheckForkWarningConditions();
                return true;
            }
        }
    }
    CheckForkWarningConditions();
    return true;
}

} // namespace

bool ActivateBestChain(CValidationState& state, CBlock* pblock, bool fAlreadyChecked)
{
    // The first block that could not be taken off the chain: the branch
    // that needed it off is set aside, and the loop goes on to the best
    // chain still within reach before the failure is reported.
    CValidationState stateNotDisconnected;
    bool fNotDisconnected = false;
    while (true) {
        boost::this_thread::interruption_point();

        CBlockIndex* pindexNewTip = nullptr;
        int nNewHeight = -1;
        bool fInitial = false;
        bool fReached = false;
        {
            std::unique_lock<CLockableSection> lockMain(cs_main, std::defer_lock);
            while (!lockMain.try_lock())
                SleepMilliseconds(50);

            CBlockIndex* pindexMostWork = FindMostWorkChain();
            if (pindexMostWork == nullptr || pindexMostWork == chainActive.Tip()) {
                if (fNotDisconnected) state = stateNotDisconnected;
                return !fNotDisconnected;
            }

            const bool fHaveBlock = pblock != nullptr && pblock->GetHash() == pindexMostWork->GetBlockHash();
            const size_t nNotDisconnected = setBlocksNotDisconnected.size();
            if (!ActivateBestChainStep(state, pindexMostWork, fHaveBlock ? pblock : nullptr,
                                       fHaveBlock && fAlreadyChecked)) {
                // A step cut short may have taken valid blocks off the tip:
                // they stay candidates, so that a later activation can
                // return to them.
                AddCandidatesAboveTip();
                // Only a block newly found not to disconnect goes on: the
                // branch it stands in the way of is set aside now, and the
                // set only grows, so the loop ends.
                const bool fStuck = !IsShutdownRequested() && setBlocksNotDisconnected.size() > nNotDisconnected;
                if (!fStuck) return false;
                if (!fNotDisconnected) stateNotDisconnected = state;
                fNotDisconnected = true;
                state = CValidationState();
                continue;
            }

            pindexNewTip = chainActive.Tip();
            fInitial = IsInitialSync();
            // Read here, under cs_main: another thread may move the tip once
            // the lock is released.
            fReached = pindexNewTip == pindexMostWork;
            nNewHeight = chainActive.Height();
        }
        // Relaying and the notification run without cs_main.
        if (!fInitial && pindexNewTip != nullptr) {
            PeerInterface().RelayTip(pindexNewTip, nNewHeight);
            uiSignals.NotifyNewBlockTip(pindexNewTip->GetBlockHash());
        }
        if (fReached) break;
    }

    CheckBlockIndex();
    if (!FlushChainState(state, FLUSH_PERIODIC)) return false;
    if (fNotDisconnected) state = stateNotDisconnected;
    return !fNotDisconnected;
}

bool ActivateBestChainAtStartUp(CValidationState& state)
{
    if (ActivateBestChain(state)) return true;
    if (IsShutdownRequested()) return false;
    // The first activation set aside a branch it cannot reach and went on to
    // the best chain within reach; a second one finds nothing more to do.
    CValidationState stateAgain;
    if (!ActivateBestChain(stateAgain)) {
        state = stateAgain;
        return false;
    }
    LogFormatted("ActivateBestChainAtStartUp: starting on the best chain within reach: %s\n",
                 state.GetRejectReason());
    state = CValidationState();
    return true;
}

bool ConnectTip(CValidationState& state, CBlockIndex* pindexNew, CBlock* pblock, bool fAlreadyChecked)
{
    if (pindexNew->pprev != chainActive.Tip()) KLQ_CHECK_FAIL("pindexNew->pprev == chainActive.Tip()");
    mempool.check(pcoinsTip);
    CCoinsViewCache view(pcoinsTip);
    const int64_t nTime1 = GetTimeMicroseconds();

    CBlock blockRead;
    if (pblock == nullptr) {
        if (!ReadBlockFromDisk(blockRead, pindexNew)) return AbortNodeWithState(state, "Failed to read block");
        pblock = &blockRead;
    }
    const int64_t nTime2 = GetTimeMicroseconds();
    nTimeReadFromDisk += nTime2 - nTime1;
    LogForCategory("bench", "  - Load block from disk: %.2fms [%.2fs]\n", (nTime2 - nTime1) * 0.001,
                   nTimeReadFromDisk * 0.000001);

    const bool fConnected = ConnectBlock(*pblock, state, pindexNew, view, false, fAlreadyChecked);
    // A failure that left the state valid (a failed index write) is the
    // node's own, never a success.
    if (!fConnected && state.IsValid()) state.Fail("Failed to connect block " + pindexNew->GetBlockHash().ToString());
    validationSignals.NotifyBlockChecked(*pblock, state);
    if (!fConnected) {
        // A block read back from our own files that now fails a check that
        // it passed when accepted is damaged on disk: retrying it would loop
        // for ever, and its sender is not at fault.
        if (pblock == &blockRead && IsInvalid(state) && state.IsCorruptionPossible())
            return AbortNodeWithState(state, "Failed to read block: stored block data is damaged");
        if (IsInvalid(state)) RecordInvalidBlock(pindexNew, state);
        return ReportError("ConnectTip() : ConnectBlock %s failed", pindexNew->GetBlockHash().ToString());
    }
    mapBlockSourcePeer.erase(pindexNew->GetBlockHash());
    const int64_t nTime3 = GetTimeMicroseconds();
    nTimeConnectTotal += nTime3 - nTime2;
    LogForCategory("bench", "  - Connect total: %.2fms [%.2fs]\n", (nTime3 - nTime2) * 0.001,
                   nTimeConnectTotal * 0.000001);

    const bool fFlushed = view.FlushToBackend();
    if (!fFlushed) KLQ_CHECK_FAIL("view.Flush()");
    const int64_t nTime4 = GetTimeMicroseconds();
    nTimeFlush += nTime4 - nTime3;
    LogForCategory("bench", "  - Flush: %.2fms [%.2fs]\n", (nTime4 - nTime3) * 0.001, nTimeFlush * 0.000001);

    // A block that opens a new block file writes everything.
    const bool fNewFile =
        pindexNew->pprev != nullptr && GetBlockPos(pindexNew).nFile != GetBlockPos(pindexNew->pprev).nFile;
    if (!FlushChainState(state, fNewFile ? FLUSH_ALWAYS : FLUSH_IF_NEEDED)) return false;
    const int64_t nTime5 = GetTimeMicroseconds();
    nTimeChainState += nTime5 - nTime4;
    LogForCategory("bench", "  - Writing chainstate: %.2fms [%.2fs]\n", (nTime5 - nTime4) * 0.001,
                   nTimeChainState * 0.000001);

    std::list<CTransaction> txConflicted;
    mempool.RemoveBlockTxs(pblock->vtx, pindexNew->nHeight, txConflicted);
    mempool.check(pcoinsTip);
    UpdateTip(pindexNew);

    for (const CTransaction& tx : txConflicted)
        SyncTransactionToListeners(tx, nullptr);
    for (const CTransaction& tx : pblock->vtx)
        SyncTransactionToListeners(tx, pblock);

    const int64_t nTime6 = GetTimeMicroseconds();
    nTimePostConnect += nTime6 - nTime5;
    nTimeTotal += nTime6 - nTime1;
    LogForCategory("bench", "  - Connect postprocess: %.2fms [%.2fs]\n", (nTime6 - nTime5) * 0.001,
                   nTimePostConnect * 0.000001);
    LogForCategory("bench", "- Connect block: %.2fms [%.2fs]\n", (nTime6 - nTime1) * 0.001, nTimeTotal * 0.000001);
    return true;
}

bool DisconnectTip(CValidationState& state)
{
    CBlockIndex* pindexDelete = chainActive.Tip();
    if (pindexDelete == nullptr) KLQ_CHECK_FAIL("pindexDelete");
    mempool.check(pcoinsTip);

    CBlock block;
    if (!ReadBlockFromDisk(block, pindexDelete)) return AbortNodeWithState(state, "Failed to read block");

    const int64_t nStart = GetTimeMicroseconds();
    {
        CCoinsViewCache view(pcoinsTip);
        if (!DisconnectBlock(block, state, pindexDelete, view)) {
            // Its stored body or undo data no longer undo what it applied:
            // the block stays the tip, and the state says so to the caller.
            // Branches that need it off are unreachable from now on.
            ReportError("DisconnectTip() : DisconnectBlock %s failed", pindexDelete->GetBlockHash().ToString());
            setBlocksNotDisconnected.insert(pindexDelete);
            return state.Fail("Failed to disconnect block " + pindexDelete->GetBlockHash().ToString());
        }
        const bool fFlushed = view.FlushToBackend();
        if (!fFlushed) KLQ_CHECK_FAIL("view.Flush()");
    }
    LogForCategory("bench", "- Disconnect block: %.2fms\n", (GetTimeMicroseconds() - nStart) * 0.001);

    if (!FlushChainState(state, FLUSH_ALWAYS)) return false;

    // The block's transactions go back to the pool when they still fit.
    for (const CTransaction& tx : block.vtx) {
        CValidationState stateDummy;
        if (tx.IsCoinBase() || tx.IsCoinStake() ||
            !AcceptToMemoryPool(mempool, stateDummy, tx, false, nullptr, false, false)) {
            std::list<CTransaction> removed;
            mempool.RemoveTx(tx, removed, true);
        }
    }
    mempool.removeCoinbaseSpends(pcoinsTip, pindexDelete->nHeight);
    mempool.check(pcoinsTip);

    UpdateTip(pindexDelete->pprev);
    for (const CTransaction& tx : block.vtx)
        SyncTransactionToListeners(tx, nullptr);
    return true;
}

void InvalidChainFound(CBlockIndex* pindexNew)
{
    if (pindexMostWorkInvalid == nullptr || pindexNew->nChainWork > pindexMostWorkInvalid->nChainWork)
        pindexMostWorkInvalid = pindexNew;

    LogFormatted("InvalidChainFound: invalid block=%s  height=%d  log2_work=%.8g  date=%s\n",
                 pindexNew->GetBlockHash().ToString(), pindexNew->nHeight, Log2Work(pindexNew),
                 FormatDateTime("%Y-%m-%d %H:%M:%S", pindexNew->nTime));
    const CBlockIndex* pindexTip = chainActive.Tip();
    if (pindexTip != nullptr)
        LogFormatted("InvalidChainFound:  current best=%s  height=%d  log2_work=%.8g  date=%s\n",
                     pindexTip->GetBlockHash().ToString(), chainActive.Height(), Log2Work(pindexTip),
                     FormatDateTime("%Y-%m-%d %H:%M:%S", pindexTip->nTime));
    CheckForkWarningConditions();
}

void RecordInvalidBlock(CBlockIndex* pindex, const CValidationState& state)
{
    int nScore = 0;
    if (!state.IsInvalidWithScore(nScore)) return;

    const auto itSource = mapBlockSourcePeer.find(pindex->GetBlockHash());
    if (itSource != mapBlockSourcePeer.end())
        PeerInterface().BlockRejected(itSource->second, pindex->GetBlockHash(), state, nScore);
    if (!state.IsCorruptionPossible()) {
        pindex->nStatus |= BLOCK_FAILED_SELF;
        setDirtyBlockIndexEntries.insert(pindex);
        setBlockIndexCandidates.erase(pindex);
        InvalidChainFound(pindex);
    }
}

bool MarkBlockAsInvalid(CValidationState& state, CBlockIndex* pindex)
{
    // Blocks are taken off first and marked afterwards: one that cannot be
    // disconnected leaves no failure mark on the active chain, neither here
    // nor in what a flush writes.
    std::vector<CBlockIndex*> vDisconnected;
    while (chainActive.Contains(pindex)) {
        CBlockIndex* pindexWalk = chainActive.Tip();
        if (!DisconnectTip(state)) {
            AddCandidatesAboveTip();
            return false;
        }
        vDisconnected.push_back(pindexWalk);
    }

    pindex->nStatus |= BLOCK_FAILED_SELF;
    setDirtyBlockIndexEntries.insert(pindex);
    setBlockIndexCandidates.erase(pindex);
    for (CBlockIndex* pindexWalk : vDisconnected) {
        pindexWalk->nStatus |= BLOCK_FAILED_ANCESTOR;
        setDirtyBlockIndexEntries.insert(pindexWalk);
        setBlockIndexCandidates.erase(pindexWalk);
    }
    // The disconnected blocks' parents may be candidates again.
    AddCandidatesAboveTip();
    InvalidChainFound(pindex);
    return true;
}

namespace {

// After a request that failed part way: the chain goes back to the best tip
// within reach. The request's answer keeps its own first failure; one met
// on the way back is logged.
void ReturnToBestChain(const char* pszCaller)
{
    CValidationState stateReturn;
    if (!ActivateBestChain(stateReturn))
        ReportError("%s() : cannot return to the best chain: %s", pszCaller, stateReturn.GetRejectReason());
}

} // namespace

bool InvalidateBlock(CValidationState& state, CBlockIndex* pindex)
{
    bool fMarked;
    {
        LOCK(cs_main);
        fMarked = MarkBlockAsInvalid(state, pindex);
    }
    if (fMarked) return ActivateBestChain(state);
    // Nothing was marked: the chain goes back onto the blocks taken off.
    ReturnToBestChain("InvalidateBlock");
    return false;
}

namespace {

// The failure marks of an entry before a reconsideration cleared them.
struct CClearedMarks {
    CBlockIndex* pindex;
    uint32_t nFailed;
};

// Puts back the cleared marks of the entries off the active chain, keeping
// the index consistent: a failed-ancestor mark needs a failed block above
// it, and failed entries are no candidates. True when a mark came back.
// cs_main held.
bool RestoreClearedMarks(const std::vector<CClearedMarks>& vCleared, CBlockIndex* pindexMostWorkInvalidBefore)
{
    std::vector<CBlockIndex*> vRestored;
    for (const CClearedMarks& cleared : vCleared) {
        CBlockIndex* pindex = cleared.pindex;
        if (chainActive.Contains(pindex) || (pindex->nStatus & cleared.nFailed) == cleared.nFailed) continue;
        pindex->nStatus |= cleared.nFailed;
        setDirtyBlockIndexEntries.insert(pindex);
        setBlockIndexCandidates.erase(pindex);
        vRestored.push_back(pindex);
    }
    for (CBlockIndex* pindex : vRestored) {
        if (pindex->nStatus & BLOCK_FAILED_SELF) continue;
        const CBlockIndex* pindexWalk = pindex->pprev;
        while (pindexWalk != nullptr && !chainActive.Contains(pindexWalk) && !(pindexWalk->nStatus & BLOCK_FAILED_SELF))
            pindexWalk = pindexWalk->pprev;
        if (pindexWalk == nullptr || chainActive.Contains(pindexWalk))
            pindex->nStatus &= ~static_cast<uint32_t>(BLOCK_FAILED_ANCESTOR);
    }
    if (pindexMostWorkInvalid == nullptr && pindexMostWorkInvalidBefore != nullptr &&
        (pindexMostWorkInvalidBefore->nStatus & BLOCK_FAILED_MASK))
        pindexMostWorkInvalid = pindexMostWorkInvalidBefore;
    AddCandidatesAboveTip();
    return !vRestored.empty();
}

} // namespace

bool ReconsiderBlocks(CValidationState& state, const std::vector<CBlockIndex*>& vpindex)
{
    std::vector<CClearedMarks> vCleared;
    CBlockIndex* pindexMostWorkInvalidBefore;
    {
        LOCK(cs_main);
        for (const auto& entry : mapBlockIndex)
            if (entry.second->nStatus & BLOCK_FAILED_MASK)
                vCleared.push_back(CClearedMarks{entry.second, entry.second->nStatus & BLOCK_FAILED_MASK});
        pindexMostWorkInvalidBefore = pindexMostWorkInvalid;
        // Asked again: a block that could not be disconnected is tried once
        // more, so that the answer says what stands in the way.
        setBlocksNotDisconnected.clear();
        fUnreachableChainWarning = false;
        for (CBlockIndex* pindex : vpindex)
            ClearBlockInvalidity(state, pindex);
        vCleared.erase(std::remove_if(vCleared.begin(), vCleared.end(),
                                      [](const CClearedMarks& c) { return c.pindex->nStatus & BLOCK_FAILED_MASK; }),
                       vCleared.end());
    }
    if (ActivateBestChain(state)) return true;

    // The chain could not move onto what was reconsidered: it stays as
    // invalid as it was, and the chain returns to the best valid tip. The
    // answer keeps the first failure.
    bool fRestored;
    {
        LOCK(cs_main);
        fRestored = RestoreClearedMarks(vCleared, pindexMostWorkInvalidBefore);
    }
    if (fRestored) ReturnToBestChain("ReconsiderBlocks");
    return false;
}

bool DisconnectBlocksAndReprocess(int count)
{
    LOCK(cs_main);
    LogFormatted("DisconnectBlocksAndReprocess: Got command to replay %d blocks\n", count);
    CValidationState state;
    bool fDisconnected = true;
    // The genesis block is never disconnected.
    for (int i = 0; i <= count && chainActive.Tip() != nullptr && chainActive.Tip()->pprev != nullptr; i++) {
        if (!DisconnectTip(state)) {
            fDisconnected = ReportError("DisconnectBlocksAndReprocess() : %s", state.GetRejectReason());
            break;
        }
    }
    // The blocks taken off stay valid: activation takes the chain back.
    AddCandidatesAboveTip();
    return fDisconnected;
}
