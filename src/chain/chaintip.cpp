// The tip bookkeeping, the chain-state flush, the fork warnings, the
// initial-sync test and the transaction lookup.
#include "chain/chaintip.h"

#include "chain/alert.h"
#include "chain/blockfiles.h"
#include "chain/fatalerror.h"
#include "chain/main.h"
#include "chain/txdb.h"
#include "chain/txmempool.h"
#include "chain/validationinterface.h"
#include "consensus/chain.h"
#include "consensus/checkpoints.h"
#include "consensus/coins.h"
#include "consensus/pow.h"
#include "consensus/validationstate.h"
#include "util/clientversion.h"
#include "util/logging.h"
#include "util/streams.h"
#include "util/uiinterface.h"
#include "util/utiltime.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// Guarded by cs_main.
int64_t nLastChainStateWrite = 0;
// Latched by WarnOfObsoleteVersion and tested by UpdateTip, so the warning is raised once until
// ResetChainTipLatches clears it.
bool fObsoleteVersionWarned = false;
// Once true, IsInitialSync skips its comparison with the best header, but importing, re-indexing
// and the checkpoint height are still tested before it.
bool fInitialSyncDone = false;

// Blocks above this version come from a newer client.
const int OBSOLETE_VERSION_LIMIT = 4;
// A fork tip this many blocks below the active height is dropped.
const int LARGE_FORK_DEPTH = 72;
// One hour in microseconds. The LL suffix matters because 3,600,000,000 does not fit a 32-bit int.
const int64_t CHAIN_STATE_WRITE_INTERVAL = 3600LL * 1000000;

// Changes the base of the natural logarithm, so work of 2^40 gives 40. The conversion to double
// loses precision, which suits the log line but not a comparison of chains.
double Log2Work(const CBlockIndex* pindex)
{
    return std::log(pindex->nChainWork.ToDouble()) / std::log(2.0);
}

// Walks back from the tip over at most 100 blocks, fewer on a short chain. One newer block is
// enough for the log line, but the node warning needs at least 51. Below that the latch stays
// unset and the next tip counts again.
void WarnOfObsoleteVersion()
{
    int nUpgraded = 0;
    const CBlockIndex* pindex = chainActive.Tip();
    for (int i = 0; i < 100 && pindex != nullptr; i++, pindex = pindex->pprev)
        if (pindex->nVersion > OBSOLETE_VERSION_LIMIT) ++nUpgraded;
    if (nUpgraded > 0)
        LogFormatted("SetBestChain: %d of last 100 blocks above version %d\n", nUpgraded, OBSOLETE_VERSION_LIMIT);
    if (nUpgraded > 50) {
        SetNodeWarning(TranslateString("Warning: This version is obsolete, upgrade required!"));
        CAlert::Notify(GetNodeWarning(), true);
        fObsoleteVersionWarned = true;
    }
}

// Steps 3 to 9 of the flush; storage failures end in the fatal error.
bool WriteChainState(CValidationState& state, FlushChainStateMode mode)
{
    const unsigned int nEntries = pcoinsTip->CountCachedEntries();
    // Tested before anything is written, so a refusal leaves the dirty sets intact for a later
    // flush.
    if (!HasEnoughDiskSpace(static_cast<uint32_t>(400u * nEntries))) return state.Fail("out of disk space");

    // Block and undo data reach the disk before anything refers to them.
    FlushBlockFile();
    // The statistics, the last file number and the records go in one
    // synchronous batch: a crash part way through a flush must not leave a
    // record whose predecessor's record is missing.
    CBlockIndexDB::Batch write;
    {
        LOCK(cs_LastBlockFile);
        for (int nFile : setDirtyBlockFileInfo)
            write.vFileInfo.emplace_back(nFile, vBlockFileInfo[nFile]);
        // The last file number goes into the batch only when some file's statistics changed.
        write.fLastFile = !setDirtyBlockFileInfo.empty();
        write.nLastFile = nLastBlockFile;
    }
    for (CBlockIndex* pindex : setDirtyBlockIndexEntries) {
        CBlockIndexRecord record(pindex);
        const uint256 hash = record.ComputeBlockHash();
        write.vRecords.emplace_back(hash, std::move(record));
    }
    // The dirty sets are cleared only after this write succeeds. Clearing them earlier would lose
    // the changes on a failure.
    if (!pBlockIndexDB->WriteBlockIndexBatch(write, true))
        return AbortNodeWithState(state, "Failed to write to block index");
    {
        LOCK(cs_LastBlockFile);
        setDirtyBlockFileInfo.clear();
    }
    setDirtyBlockIndexEntries.clear();
    // The coins go last. A crash before this point leaves them at an older block that the index
    // still knows, while the reverse order could leave them naming a block without a record.
    if (!pcoinsTip->FlushToBackend()) return AbortNodeWithState(state, "Failed to write to coin database");

    if (mode != FLUSH_IF_NEEDED) validationSignals.NotifyBestChain(chainActive.MakeLocator());
    // Set in every mode, so a flush caused by the cache size also puts off the next periodic one
    // by an hour.
    nLastChainStateWrite = GetTimeMicroseconds();
    return true;
}

} // namespace

void UpdateTip(CBlockIndex* pindexNew)
{
    // Must come first, as the log line, the listeners and the initial-sync test below all read the
    // new tip from chainActive.
    chainActive.SetTip(pindexNew);
    nTipChangeTime = GetTime();
    mempool.AddToUpdateCounter(1);

    const CBlockIndex* pindexTip = chainActive.Tip();
    LogFormatted("UpdateTip: new best=%s  height=%d  log2_work=%.8g  tx=%lu  date=%s progress=%f  cache=%u\n",
                 pindexTip->GetBlockHash().ToString(), chainActive.Height(), Log2Work(pindexTip),
                 static_cast<unsigned long>(pindexTip->nChainTx),
                 FormatDateTime("%Y-%m-%d %H:%M:%S", pindexTip->nTime), EstimateVerificationProgress(pindexTip),
                 pcoinsTip->CountCachedEntries());

    // Long polls wait on the condition variable; the ZeroMQ publisher and
    // other listeners hear of the tip through the validation signals.
    cvTipChanged.notify_all();
    NotifyBlockTipToListeners(pindexTip);

    if (!IsInitialSync() && !fObsoleteVersionWarned) WarnOfObsoleteVersion();
}

// Decides whether a write is due and leaves the work to WriteChainState. When nothing is due it
// returns true, so success does not mean that data reached the disk.
bool FlushChainState(CValidationState& state, FlushChainStateMode mode)
{
    LOCK(cs_main);
    bool fFlush = false;
    if (mode == FLUSH_ALWAYS) {
        fFlush = true;
    } else if (mode == FLUSH_IF_NEEDED || mode == FLUSH_PERIODIC) {
        fFlush = pcoinsTip->CountCachedEntries() > nCoinCacheEntries;
        // The last write time starts at 0, so the first periodic call after start-up flushes
        // whatever the cache size.
        if (mode == FLUSH_PERIODIC && GetTimeMicroseconds() > nLastChainStateWrite + CHAIN_STATE_WRITE_INTERVAL)
            fFlush = true;
    }
    if (!fFlush) return true;

    try {
        return WriteChainState(state, mode);
    } catch (const std::runtime_error& e) {
        return AbortNodeWithState(state, std::string("System error while flushing: ") + e.what());
    }
}

void FlushChainStateNow()
{
    CValidationState state;
    FlushChainState(state, FLUSH_ALWAYS);
}

void ResetChainTipLatches()
{
    LOCK(cs_main);
    fInitialSyncDone = false;
    fObsoleteVersionWarned = false;
}

int64_t GetLastChainStateWriteTime()
{
    LOCK(cs_main);
    return nLastChainStateWrite;
}

void CheckForkWarningConditions()
{
    // During the initial sync the warning flags keep the values they had.
    if (IsInitialSync()) return;

    // With a fork tip at height 1000, the fork is forgotten once the active chain reaches 1072.
    if (pindexLargeForkTip != nullptr && chainActive.Height() - pindexLargeForkTip->nHeight >= LARGE_FORK_DEPTH)
        pindexLargeForkTip = nullptr;

    const CBlockIndex* pindexTip = chainActive.Tip();
    // The invalid chain must lead by more than six blocks of the tip's own work: with tip work
    // 1000 and block work 10, it needs more than 1060.
    const bool fInvalidLonger =
        pindexMostWorkInvalid != nullptr && pindexTip != nullptr &&
        pindexMostWorkInvalid->nChainWork > pindexTip->nChainWork + GetBlockWork(*pindexTip) * 6u;
    if (pindexLargeForkTip == nullptr && !fInvalidLonger) {
        fLargeForkWarning = false;
        fLongerInvalidChainWarning = false;
        return;
    }

    // Runs before the flag is set below, so a lasting fork notifies once. The flag must be cleared
    // before another notice can go out.
    if (!fLargeForkWarning && pindexLargeForkBase != nullptr && pindexLargeForkBase->pBlockHash != nullptr) {
        CAlert::Notify("'Warning: Large-work fork detected, forking after block " +
                           pindexLargeForkBase->GetBlockHash().ToString() + "'",
                       true);
    }
    // When a fork and a longer invalid chain are both present, the fork is the one reported.
    if (pindexLargeForkTip != nullptr && pindexLargeForkBase != nullptr) {
        if (pindexLargeForkBase->pBlockHash != nullptr) {
            LogFormatted("CheckForkWarningConditions: Warning: Large valid fork found\n  forking the chain at height "
                         "%d (%s)\n  lasting to height %d (%s).\nChain state database corruption likely.\n",
                         pindexLargeForkBase->nHeight, pindexLargeForkBase->GetBlockHash().ToString(),
                         pindexLargeForkTip->nHeight, pindexLargeForkTip->GetBlockHash().ToString());
            fLargeForkWarning = true;
        }
    } else {
        LogFormatted("CheckForkWarningConditions: Warning: Found invalid chain at least ~6 blocks longer than our "
                     "best chain.\nChain state database corruption likely.\n");
        fLongerInvalidChainWarning = true;
    }
}

void RecordLargeWorkFork(CBlockIndex* pindexNewForkTip)
{
    CBlockIndex* pfork = pindexNewForkTip;
    CBlockIndex* plonger = chainActive.Tip();
    // Finds the fork point by stepping back whichever side is higher. With the active tip at 100,
    // a fork tip at 98 and a split at 90, plonger drops to 98, then both descend until they meet
    // at 90. pfork ends null if there is no common block.
    while (pfork != nullptr && pfork != plonger) {
        while (plonger != nullptr && plonger->nHeight > pfork->nHeight)
            plonger = plonger->pprev;
        if (pfork == plonger) break;
        pfork = pfork->pprev;
    }

    // The fork must carry more than seven blocks of work since the split, measured by the block at
    // the split: at 10 per block, 70 is too little and 80 qualifies. A tip already on the active
    // chain is its own pfork, so its difference is zero.
    if (pfork != nullptr && (pindexLargeForkTip == nullptr || pindexNewForkTip->nHeight > pindexLargeForkTip->nHeight) &&
        pindexNewForkTip->nChainWork - pfork->nChainWork > GetBlockWork(*pfork) * 7u &&
        chainActive.Height() - pindexNewForkTip->nHeight < LARGE_FORK_DEPTH) {
        pindexLargeForkTip = pindexNewForkTip;
        pindexLargeForkBase = pfork;
    }
    // Called even when nothing was recorded, so that an old fork can expire.
    CheckForkWarningConditions();
}

bool IsInitialSync()
{
    LOCK(cs_main);
    if (fImportingBlocks || fReindexing) return true;
    if (chainActive.Height() < GetLastCheckpointHeight()) return true;
    if (fInitialSyncDone) return false;
    if (pindexMostWorkHeader == nullptr) return true;
    // With the best header at 1000, a tip at 855 is still syncing and one at 856 is not. The best
    // header must also be no more than six hours old.
    if (chainActive.Height() < pindexMostWorkHeader->nHeight - 144 ||
        static_cast<int64_t>(pindexMostWorkHeader->nTime) < GetTime() - 21600)
        return true;
    fInitialSyncDone = true;
    return false;
}

bool GetTransaction(const uint256& hash, CTransaction& txOut, uint256& hashBlock, bool fAllowSlow)
{
    CBlockFilePos posSlow;
    uint256 hashSlow;
    {
        LOCK(cs_main);
        // A mempool hit returns without touching hashBlock, as the transaction is in no block yet.
        if (mempool.Lookup(hash, txOut)) return true;

        // With the index enabled its answer is final: a miss returns false and does not fall
        // through to the coins lookup.
        if (fTransactionIndex) {
            CTxFilePos postx;
            if (pBlockIndexDB == nullptr || !pBlockIndexDB->ReadTxIndex(hash, postx)) return false;
            CAutoFile file(OpenBlockFile(postx, true), SERTYPE_DISK, CLIENT_VERSION_NUMBER);
            if (file.IsNull()) return ReportError("%s: OpenBlockFile failed", "GetTransaction");
            CBlockHeader header;
            try {
                file >> header;
                // The offset counts from the end of the header, so the header has to be read
                // first.
                if (fseek(file.Get(), postx.nTxOffset, SEEK_CUR) != 0)
                    throw std::ios_base::failure("fseek failed");
                file >> txOut;
            } catch (const std::exception& e) {
                return ReportError("%s : Deserialize or I/O error - %s", "GetTransaction", e.what());
            }
            hashBlock = header.GetHash();
            // Guards against an index entry that points at another transaction. txOut has been
            // overwritten by then, so callers must rely on the return value.
            if (txOut.GetHash() != hash) return ReportError("%s : txid mismatch", "GetTransaction");
            return true;
        }

        if (fAllowSlow && pcoinsTip != nullptr) {
            const CCoins* coins = pcoinsTip->PeekCoins(hash);
            // The upper bound keeps the chainActive lookups below from yielding null, which would
            // be dereferenced.
            if (coins != nullptr && coins->nHeight > 0 && coins->nHeight <= chainActive.Height()) {
                posSlow = GetBlockPos(chainActive[coins->nHeight]);
                hashSlow = chainActive[coins->nHeight]->GetBlockHash();
            }
        }
    }

    // The whole block is read without cs_main.
    CBlock block;
    // posSlow stays null when the coins gave no height. The hash comparison confirms that the
    // block read is the one chosen under the lock.
    if (posSlow.IsNull() || !ReadBlockFromDisk(block, posSlow) || block.GetHash() != hashSlow) return false;
    for (const CTransaction& tx : block.vtx) {
        if (tx.GetHash() == hash) {
            txOut = tx;
            hashBlock = hashSlow;
            return true;
        }
    }
    return false;
}
