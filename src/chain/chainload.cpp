// Loading, repairing, verifying and importing the stored chain.
#include "chain/chainload.h"

#include "chain/blockaccept.h"
#include "chain/blockcheck.h"
#include "chain/blockfiles.h"
#include "chain/candidatetips.h"
#include "chain/chainactivation.h"
#include "chain/chaintip.h"
#include "chain/connectblock.h"
#include "chain/fatalerror.h"
#include "chain/main.h"
#include "chain/txdb.h"
#include "consensus/block.h"
#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "consensus/checkpoints.h"
#include "consensus/coins.h"
#include "consensus/pow.h"
#include "consensus/validationstate.h"
#include "util/clientversion.h"
#include "util/logging.h"
#include "util/shutdown.h"
#include "util/streams.h"
#include "util/uiinterface.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// The two texts that RepairAfterUncleanShutdown hands back through strError: this one when the
// index has no entry for the coins' best block, the next one when replaying a stored block ends in
// a failed state.
const char* const pszUncleanOutOfSync =
    "The wallet has been not been closed gracefully, causing the transaction database to be out of sync with the "
    "block database";
const char* const pszUncleanCorrupt = "The wallet has been not been closed gracefully and has caused corruption of "
                                      "blocks stored to disk. Data directory is in an unusable state";

// Links the loaded entries in height order: chain work, transaction counts,
// candidates, the most-work entries and skip pointers.
void LinkLoadedEntries(const std::vector<std::pair<int, CBlockIndex*>>& vSortedByHeight)
{
    const CBlockIndexWorkOrder order;
    // Height order puts a parent before its children, so the parent's work, transaction count and
    // skip pointer are final when a child reads them. In any other order the sums would be built
    // on unfinished values.
    for (const auto& item : vSortedByHeight) {
        CBlockIndex* pindex = item.second;
        pindex->nChainWork = (pindex->pprev ? pindex->pprev->nChainWork : uint256()) + GetBlockWork(*pindex);
        // nChainTx is the running count over an ancestry whose data is complete: blocks of 1, 3
        // and 2 transactions get 1, 4 and 6. A parent at zero leaves its child at zero too, so one
        // gap spreads to the descendants in the same pass. Such a child is filed under the parent
        // it waits for.
        if (pindex->nStatus & BLOCK_HAVE_DATA) {
            if (pindex->pprev == nullptr) {
                pindex->nChainTx = pindex->nTx;
            } else if (pindex->pprev->nChainTx != 0) {
                pindex->nChainTx = pindex->pprev->nChainTx + pindex->nTx;
            } else {
                pindex->nChainTx = 0;
                mapBlocksUnlinked.insert(std::make_pair(pindex->pprev, pindex));
            }
        }
        const bool fFailed = pindex->nStatus & BLOCK_FAILED_MASK;
        const uint32_t nLevel = pindex->nStatus & BLOCK_VALID_MASK;
        // A zero count rules an entry out, as an ancestor's data is absent; only a root entry is
        // let through with it. Entries far below the coins' tip get in here as well, and
        // LoadBlockIndexDB prunes them once the tip is set.
        if (!fFailed && nLevel >= BLOCK_VALID_TRANSACTIONS && (pindex->nChainTx != 0 || pindex->pprev == nullptr))
            setBlockIndexCandidates.insert(pindex);
        if (fFailed && (pindexMostWorkInvalid == nullptr || pindex->nChainWork > pindexMostWorkInvalid->nChainWork))
            pindexMostWorkInvalid = pindex;
        if (pindex->pprev) pindex->BuildSkip();
        // The best header needs only a linked entry, not stored data, so it may be ahead of every
        // candidate tip.
        if (!fFailed && nLevel >= BLOCK_VALID_LINKED &&
            (pindexMostWorkHeader == nullptr || order(pindexMostWorkHeader, pindex)))
            pindexMostWorkHeader = pindex;
    }
}

// Reads the records up to the stored last file, then goes on until a number has no record. With a
// stored last file of 2, files 0 to 2 are read first; if 3 has a record and 4 has none, the vector
// ends with four entries while nLastBlockFile stays 2. The caller holds cs_main already, so the
// lock order here is cs_main, then cs_LastBlockFile.
void LoadBlockFileInfo()
{
    LOCK(cs_LastBlockFile);
    nLastBlockFile = 0;
    pBlockIndexDB->ReadLastBlockFile(nLastBlockFile);
    vBlockFileInfo.clear();
    vBlockFileInfo.resize(nLastBlockFile + 1);
    LogFormatted("%s: last block file = %i\n", "LoadBlockIndexDB", nLastBlockFile);
    for (int nFile = 0; nFile <= nLastBlockFile; nFile++)
        pBlockIndexDB->ReadBlockFileInfo(nFile, vBlockFileInfo[nFile]);
    LogFormatted("%s: last block file info: %s\n", "LoadBlockIndexDB", vBlockFileInfo[nLastBlockFile].ToString());
    for (int nFile = nLastBlockFile + 1;; nFile++) {
        CBlockFileInfo info;
        if (!pBlockIndexDB->ReadBlockFileInfo(nFile, info)) break;
        vBlockFileInfo.push_back(info);
    }
}

// Gathers the distinct file numbers first, so a file holding thousands of blocks is opened once.
// The numbers come from the index entries with data, not from vBlockFileInfo. Only opening is
// tried; the contents are not read.
bool AllBlockFilesPresent()
{
    LogFormatted("Checking all blk files are present...\n");
    std::set<int> setBlkDataFiles;
    for (const auto& entry : mapBlockIndex)
        if (entry.second->nStatus & BLOCK_HAVE_DATA) setBlkDataFiles.insert(entry.second->nFile);
    for (int nFile : setBlkDataFiles) {
        FILE* file = OpenBlockStoreFile(CBlockFilePos(nFile, 0), "blk", true);
        if (file == nullptr) return false;
        fclose(file);
    }
    return true;
}

// After an unclean shutdown the coins may lag behind the blocks the index
// knows. Only the path from the coins' best block up to the best stored
// chain is replayed, block by block through the normal connect logic, so no
// block of another branch ever touches the coins. Coins left on another
// branch (a reorganisation cut short) are not replayed over: activation
// later moves them across with their undo data. Coins whose best block the
// index does not know, or a block on the path that cannot be read, call for
// a re-index.
bool RepairAfterUncleanShutdown(std::string& strError)
{
    const uint256 hashCoinsBest = pcoinsTip->GetBestBlock();
    CBlockIndex* pindexCoins = nullptr;
    // Coins without a best block leave pindexCoins null, and the path below then reaches down to
    // the first block.
    if (!!hashCoinsBest) {
        const BlockMap::iterator it = mapBlockIndex.find(hashCoinsBest);
        if (it == mapBlockIndex.end()) {
            strError = pszUncleanOutOfSync;
            return false;
        }
        pindexCoins = it->second;
    }

    // ConnectTip insists that the new block's parent is the tip, so the chain must stand exactly
    // where the coins do before anything is replayed. LoadBlockIndexDB sets the tip again from the
    // coins afterwards.
    chainActive.SetTip(pindexCoins);
    CBlockIndex* pindexChosen = FindMostWorkChain();
    if (pindexChosen == nullptr || pindexChosen == pindexCoins) return true;
    // With the coins at height 100 and the chosen tip at 103, the chosen chain's block at height
    // 100 must be the coins' own block. If the two branches parted at 98, another block is found
    // there and nothing is replayed.
    if (pindexCoins != nullptr && pindexChosen->GetAncestorAt(pindexCoins->nHeight) != pindexCoins) {
        LogFormatted("%s : coins are at %s, off the best stored chain; left to activation\n", "LoadBlockIndexDB",
                     hashCoinsBest.ToString());
        return true;
    }

    LogFormatted("%s : pcoinstip synced to block height %d, block index height %d\n", "LoadBlockIndexDB",
                 pindexCoins ? pindexCoins->nHeight : -1, pindexChosen->nHeight);
    // Collected from the top down, without the coins' own block, and walked in reverse: 103, 102,
    // 101 are connected as 101, 102, 103.
    std::vector<CBlockIndex*> vPath;
    for (CBlockIndex* pindex = pindexChosen; pindex != pindexCoins; pindex = pindex->pprev)
        vPath.push_back(pindex);
    for (auto it = vPath.rbegin(); it != vPath.rend(); ++it) {
        CValidationState state;
        if (ConnectTip(state, *it, nullptr, false)) continue;
        // A failed state is the node's own trouble, such as a block that ConnectTip cannot read
        // back, and ends the start. A block that breaks the rules leaves the state invalid instead
        // and only ends the replay.
        if (state.IsFailed()) {
            strError = pszUncleanCorrupt;
            return false;
        }
        // An invalid block is marked as usual; activation picks the next
        // best chain later.
        break;
    }

    CValidationState stateFlush;
    if (!FlushChainState(stateFlush, FLUSH_ALWAYS)) LogFormatted("%s : failed to flush view\n", "LoadBlockIndexDB");
    // This names the block the replay aimed for; the next line gives where the coins really are.
    // The two differ when an invalid block ended the loop early.
    LogFormatted("%s: Last block properly recorded: #%d %s\n", "LoadBlockIndexDB", pindexChosen->nHeight,
                 pindexChosen->GetBlockHash().ToString());
    LogFormatted("%s : pcoinstip=%d %s\n", "LoadBlockIndexDB", chainActive.Height(),
                 pcoinsTip->GetBestBlock().ToString());
    return true;
}

} // namespace

bool LoadBlockIndex(std::string& strError, bool* pfCorrupt)
{
    // While re-indexing, the stored index is not loaded at all; the entries come from importing
    // the block files.
    if (fReindexing) return true;
    return LoadBlockIndexDB(strError, pfCorrupt);
}

// The steps build on one another: entries are read, linked in height order and matched with their
// files before the repair may pick a chain and connect blocks, and the tip is taken from the coins
// only after that repair. On a false result strError is filled by the repair alone, and pfCorrupt
// is set only when the coins' best block is no usable tip.
bool LoadBlockIndexDB(std::string& strError, bool* pfCorrupt)
{
    LOCK(cs_main);
    if (!pBlockIndexDB->LoadBlockIndexGuts()) return false;
    boost::this_thread::interruption_point();

    std::vector<std::pair<int, CBlockIndex*>> vSortedByHeight;
    vSortedByHeight.reserve(mapBlockIndex.size());
    for (const auto& entry : mapBlockIndex)
        vSortedByHeight.push_back(std::make_pair(entry.second->nHeight, entry.second));
    // Pairs compare by height first and by pointer for equal heights. That second order is
    // arbitrary, but linking does not depend on it, since a parent is at a lower height than its
    // child.
    std::sort(vSortedByHeight.begin(), vSortedByHeight.end());
    LinkLoadedEntries(vSortedByHeight);

    LoadBlockFileInfo();
    if (!AllBlockFilesPresent()) return false;

    // Starts as true, so a database that never stored the flag does not count as uncleanly closed
    // and skips the repair.
    bool fLastShutdownPrepared = true;
    pBlockIndexDB->ReadFlag("shutdown", fLastShutdownPrepared);
    LogFormatted("%s: Last shutdown was prepared: %s\n", "LoadBlockIndexDB", fLastShutdownPrepared ? 1 : 0);
    if (!fLastShutdownPrepared && !GetOptionBool("-forcestart", false) && !GetOptionBool("-reindex", false) &&
        !RepairAfterUncleanShutdown(strError))
        return false;

    // The marker outlives a restart, so an interrupted re-index is taken up again. It can only
    // switch fReindexing on; a marker that is absent does not switch it off.
    bool fReindexMarker = false;
    pBlockIndexDB->ReadReindexing(fReindexMarker);
    if (fReindexMarker) fReindexing = true;

    // The stored value decides here, not the option: "-txindex" is read and stored only when
    // InitializeBlockDatabase sets up a chain that has no genesis block yet.
    pBlockIndexDB->ReadFlag("txindex", fTransactionIndex);
    LogFormatted("LoadBlockIndexDB(): transaction index %s\n", fTransactionIndex ? "enabled" : "disabled");

    // From now on the stored flag says that the node is running; a prepared
    // shutdown writes it true again.
    pBlockIndexDB->WriteFlag("shutdown", false);

    const BlockMap::iterator it = mapBlockIndex.find(pcoinsTip->GetBestBlock());
    // With no entry for the coins' best block, as in a new data directory, loading still succeeds
    // but leaves the chain without a tip. InitializeBlockDatabase then finds no genesis block and
    // goes on to create one.
    if (it == mapBlockIndex.end()) {
        chainActive.SetTip(nullptr);
        return true;
    }
    // The coins' tip must be linked to the genesis block with every block's
    // data: an entry left without its transaction count (a record lost on
    // the way) is no tip to activate from, whatever the candidates' order.
    bool fTipUsable = it->second->nChainTx != 0;
    // The tip has to be set before pruning, which drops the candidates that rank below it. A false
    // result means that not even the tip was a candidate.
    if (fTipUsable) {
        chainActive.SetTip(it->second);
        fTipUsable = PruneBlockIndexCandidates();
    }
    // The tip is taken back so that no caller works on a chain known to be unusable. pfCorrupt,
    // which may be null, tells this case from the other false results.
    if (!fTipUsable) {
        LogFormatted("LoadBlockIndexDB(): no candidate tip at or above the coins' best block %s\n",
                     it->second->GetBlockHash().ToString());
        chainActive.SetTip(nullptr);
        if (pfCorrupt != nullptr) *pfCorrupt = true;
        return false;
    }
    LogFormatted("LoadBlockIndexDB(): hashBestChain=%s height=%d date=%s progress=%f\n",
                 chainActive.Tip()->GetBlockHash().ToString(), chainActive.Height(),
                 FormatDateTime("%Y-%m-%d %H:%M:%S", chainActive.Tip()->nTime),
                 EstimateVerificationProgress(chainActive.Tip()));
    return true;
}

// Does nothing on a chain that already has its genesis block. Otherwise that block takes the usual
// way of a new block: a position in the files, its body on disk, an index entry, its transactions,
// activation and a full write.
bool InitializeBlockDatabase()
{
    LOCK(cs_main);
    if (chainActive.Genesis() != nullptr) return true;

    fTransactionIndex = GetOptionBool("-txindex", DEFAULT_TXINDEX);
    pBlockIndexDB->WriteFlag("txindex", fTransactionIndex);
    LogFormatted("Initializing databases...\n");

    // The import re-reads the genesis block from the block files.
    if (fReindexing) return true;

    try {
        CBlock block = Params().GenesisBlock();
        const unsigned int nBlockSize =
            static_cast<unsigned int>(block.GetSerializeSize(SERTYPE_DISK, CLIENT_VERSION_NUMBER));
        CBlockFilePos blockPos;
        CValidationState state;
        // The 8 extra bytes are the record head in front of each block, four of message start and
        // four of size, which LoadExternalBlockFile searches for. A block of 300 bytes thus asks
        // for 308.
        if (!FindBlockPos(state, blockPos, nBlockSize + 8, 0, block.nTime))
            return ReportError("LoadBlockIndex() : FindBlockPos failed");
        if (!WriteBlockToDisk(block, blockPos))
            return ReportError("LoadBlockIndex() : writing genesis block to disk failed");
        CBlockIndex* pindex = AddToBlockIndex(block);
        if (!ReceivedBlockTransactions(block, state, pindex, blockPos))
            return ReportError("LoadBlockIndex() : genesis block not accepted");
        // cs_main is already held here and ActivateBestChain takes it again in a try_lock loop,
        // which ends only because the same thread may lock it twice. Passing the block spares
        // reading it back.
        if (!ActivateBestChain(state, &block, false))
            return ReportError("LoadBlockIndex() : genesis block cannot be activated");
        // The verification that follows reads a written chain state.
        return FlushChainState(state, FLUSH_ALWAYS);
    } catch (const std::runtime_error& e) {
        return ReportError("LoadBlockIndex() : failed to initialize block database: %s", e.what());
    }
}

CChainVerifier::CChainVerifier()
{
    uiSignals.ReportProgress(TranslateString("Verifying blocks..."), 0);
}

// Closing the progress display in the destructor covers each way out of VerifyDB, errors and
// shutdown included.
CChainVerifier::~CChainVerifier()
{
    uiSignals.ReportProgress("", 100);
}

// Walks down from the tip, then at level 4 back up. Level 0 only reads the blocks, 1 also checks
// them, 2 reads their undo data, 3 disconnects them in a temporary view and 4 connects them again.
// Each level includes the lower ones. A chain with no block above genesis passes at once.
bool CChainVerifier::VerifyDB(CCoinsView* coinsview, int nCheckLevel, int nCheckDepth)
{
    LOCK(cs_main);
    if (chainActive.Tip() == nullptr || chainActive.Tip()->pprev == nullptr) return true;

    // Zero or a negative depth means the whole chain: at height 500 it becomes 1000000000 and is
    // then cut to 500. The tip has a parent here, so the depth ends up at least 1 and can be
    // divided by. A level of 7 becomes 4, one of -1 becomes 0.
    if (nCheckDepth <= 0) nCheckDepth = 1000000000;
    nCheckDepth = std::min(nCheckDepth, chainActive.Height());
    nCheckLevel = std::max(0, std::min(4, nCheckLevel));
    LogFormatted("Verifying last %i blocks at level %i\n", nCheckDepth, nCheckLevel);

    // Every change stays in this view and is dropped at the end.
    CCoinsViewCache coins(coinsview);
    // Disconnecting from a view behind the tip would break its precondition.
    if (coins.GetBestBlock() != chainActive.Tip()->GetBlockHash())
        return ReportError("VerifyDB() : coins view at %s is not at the tip %s", coins.GetBestBlock().ToString(),
                           chainActive.Tip()->GetBlockHash().ToString());
    // pindexState is the block at which the temporary view stands and moves down with each
    // disconnected block. pindexFailure ends up as the lowest block that did not disconnect
    // cleanly.
    CBlockIndex* pindexState = chainActive.Tip();
    CBlockIndex* pindexFailure = nullptr;
    int nGoodTransactions = 0;
    const std::string strProgress = TranslateString("Verifying blocks...");
    const auto progress = [](int nPercent) { return std::max(1, std::min(99, nPercent)); };
    bool fClockBehind = false;

    for (CBlockIndex* pindex = chainActive.Tip(); pindex != nullptr && pindex->pprev != nullptr;
         pindex = pindex->pprev) {
        boost::this_thread::interruption_point();
        // At level 4 this walk fills the first half of the scale and reconnecting the second. With
        // the tip at 1000 and a depth of 100, block 950 shows 25 at level 4 and 50 below it. The
        // clamp to 1..99 keeps 0 and 100 for the constructor and destructor.
        uiSignals.ReportProgress(
            strProgress, progress(static_cast<int>(static_cast<double>(chainActive.Height() - pindex->nHeight) /
                                                   static_cast<double>(nCheckDepth) * (nCheckLevel >= 4 ? 50 : 100))));
        if (pindex->nHeight < chainActive.Height() - nCheckDepth) break;

        const std::string strHash = pindex->GetBlockHash().ToString();
        CBlock block;
        if (!ReadBlockFromDisk(block, pindex))
            return ReportError("VerifyDB() : *** ReadBlockFromDisk failed at %d, hash=%s", pindex->nHeight, strHash);
        // A clock behind the chain's last blocks is no sign of damage: the
        // times were held to the rule when the blocks were accepted.
        const int64_t nPastDrift = SecondsPastAllowedDrift(block);
        if (!fClockBehind && nPastDrift > 0) {
            fClockBehind = true;
            LogFormatted("VerifyDB() : block at %d, hash=%s is dated %d s later than this node's clock allows a new "
                         "block; the clock is behind the chain: check the computer's date and time\n",
                         pindex->nHeight, strHash, nPastDrift);
        }
        CValidationState state;
        if (nCheckLevel >= 1 && !CheckBlock(block, state, true, true, true, false))
            return ReportError("VerifyDB() : *** found bad block at %d, hash=%s\n", pindex->nHeight, strHash);
        if (nCheckLevel >= 2) {
            const CBlockFilePos pos = GetUndoPos(pindex);
            CBlockUndo undo;
            if (!pos.IsNull() && !undo.ReadFromDisk(pos, pindex->pprev->GetBlockHash()))
                return ReportError("VerifyDB() : *** found bad undo data at %d, hash=%s\n", pindex->nHeight, strHash);
        }
        // Disconnected blocks pile up in memory, so the coin cache limit ends this part. Once a
        // block is skipped, pindexState stays on it and no lower block can match, which keeps the
        // disconnected range without gaps. If the limit is met at 970, blocks from 969 down get
        // only the checks of levels 1 and 2, and level 4 starts again at 971.
        if (nCheckLevel >= 3 && pindex == pindexState &&
            coins.CountCachedEntries() + pcoinsTip->CountCachedEntries() <= nCoinCacheEntries) {
            bool fClean = true;
            if (!DisconnectBlock(block, state, pindex, coins, &fClean))
                return ReportError("VerifyDB() : *** irrecoverable inconsistency in block data at %d, hash=%s",
                                   pindex->nHeight, strHash);
            pindexState = pindex->pprev;
            // An unclean block does not stop the walk. The count starts over, so in the end it
            // covers only the transactions below the lowest unclean block. With the tip at 1000
            // and that block at 996, the report says the last 5 blocks.
            if (!fClean) {
                nGoodTransactions = 0;
                pindexFailure = pindex;
            } else {
                nGoodTransactions += static_cast<int>(block.vtx.size());
            }
        }
        // A shutdown request ends the check early with true: an unfinished check is not reported
        // as damage.
        if (IsShutdownRequested()) return true;
    }
    if (pindexFailure != nullptr)
        return ReportError("VerifyDB() : *** coin database inconsistencies found (last %i blocks, %i good "
                           "transactions before that)\n",
                           chainActive.Height() + 1 - pindexFailure->nHeight, nGoodTransactions);

    if (nCheckLevel >= 4) {
        for (CBlockIndex* pindex = pindexState; pindex != chainActive.Tip();) {
            boost::this_thread::interruption_point();
            uiSignals.ReportProgress(
                strProgress,
                progress(100 - static_cast<int>(static_cast<double>(chainActive.Height() - pindex->nHeight) /
                                                static_cast<double>(nCheckDepth) * 50)));
            // The step comes first because the view still contains pindexState itself; the first
            // block to connect is the one above it. When nothing was disconnected, pindexState is
            // the tip and the loop does not run.
            pindex = chainActive.Next(pindex);
            const std::string strHash = pindex->GetBlockHash().ToString();
            CBlock block;
            if (!ReadBlockFromDisk(block, pindex))
                return ReportError("VerifyDB() : *** ReadBlockFromDisk failed at %d, hash=%s", pindex->nHeight,
                                   strHash);
            // Checked at level 1 in the walk down, but for the clock.
            CValidationState state;
            if (!ConnectBlock(block, state, pindex, coins, false, true))
                return ReportError("VerifyDB() : *** found unconnectable block at %d, hash=%s", pindex->nHeight,
                                   strHash);
        }
    }

    // Counts only the blocks that were disconnected, so below level 3 it reports 0 blocks even
    // though blocks were read.
    LogFormatted("No coin database inconsistencies in last %i blocks (%i transactions)\n",
                 chainActive.Height() - pindexState->nHeight, nGoodTransactions);
    return true;
}

namespace {

// Blocks read before their parent was known: parent hash -> position.
std::multimap<uint256, CBlockFilePos> mapBlocksUnknownParent;

// Hands the stored blocks that waited for hash (and then for those) on.
int ProcessWaitingChildren(const uint256& hash)
{
    // Works through the descendants level by level. If B waits for A and C waits for B, a call
    // with A's hash loads B, queues B's hash, then loads C and returns 2.
    int nLoaded = 0;
    std::deque<uint256> queue;
    queue.push_back(hash);
    while (!queue.empty()) {
        const uint256 head = queue.front();
        queue.pop_front();
        auto range = mapBlocksUnknownParent.equal_range(head);
        while (range.first != range.second) {
            // The iterator moves on before its entry is erased, since erasing from a multimap
            // invalidates only the erased position. The entry goes whether or not the block was
            // accepted, so it is tried once; only an accepted block has its own children looked
            // up.
            const auto it = range.first++;
            CBlock block;
            if (ReadBlockFromDisk(block, it->second)) {
                LogFormatted("%s: Processing out of order child %s of %s\n", "LoadExternalBlockFile",
                             block.GetHash().ToString(), head.ToString());
                CValidationState state;
                CBlockFilePos pos = it->second;
                if (ProcessNewBlock(state, NO_PEER, &block, &pos)) {
                    nLoaded++;
                    queue.push_back(block.GetHash());
                }
            }
            mapBlocksUnknownParent.erase(it);
        }
    }
    return nLoaded;
}

} // namespace

// Searches the file for record heads and hands each block on. With dbp the file is one of the
// node's own block files, and dbp->nPos is moved to each block so that its position can be passed
// along or remembered. Without dbp the blocks have no stored position. True means that at least
// one block was loaded.
bool LoadExternalBlockFile(FILE* fileIn, CBlockFilePos* dbp)
{
    const int64_t nStart = GetTimeMilliseconds();
    int nLoaded = 0;
    try {
        // The buffer lets the search go back by a whole record, head included, when what looked
        // like a block turns out not to be one.
        CBufferedFile blkdat(fileIn, 2 * MAX_BLOCK_SIZE, MAX_BLOCK_SIZE + 8, SERTYPE_DISK, CLIENT_VERSION_NUMBER);
        const unsigned char* pchMessageStart = Params().MessageStart();
        const uint256 hashGenesis = Params().HashGenesisBlock();
        uint64_t nRewind = blkdat.GetReadPosition();
        while (!blkdat.AtEnd()) {
            // The exception thrown on interruption does not derive from std::exception, so it
            // passes the handlers below and ends the import.
            boost::this_thread::interruption_point();
            blkdat.SetReadPosition(nRewind);
            nRewind++; // the next search starts one byte further
            // Lifts the limit set for the previous block; otherwise the search could not read
            // beyond that block's end.
            blkdat.SetReadLimit();
            unsigned int nSize = 0;
            try {
                unsigned char buf[4];
                blkdat.SeekToByte(pchMessageStart[0]);
                // Until a block is read in full, the next search starts one byte after this match.
                // A first byte found at offset 500 that opens no valid record leads to a new
                // search from 501.
                nRewind = blkdat.GetReadPosition() + 1;
                blkdat.read(reinterpret_cast<char*>(buf), 4);
                if (memcmp(buf, pchMessageStart, 4) != 0) continue;
                blkdat >> nSize;
                if (nSize < 80 || nSize > MAX_BLOCK_SIZE) continue;
            } catch (const std::exception&) {
                // No valid record head before the end of the file.
                break;
            }
            try {
                const uint64_t nBlockPos = blkdat.GetReadPosition();
                if (dbp) dbp->nPos = static_cast<unsigned int>(nBlockPos);
                // Keeps a damaged block from reading into what follows: going past its stated size
                // throws, and nRewind still points just behind the start of the head. Only after a
                // complete read does nRewind jump to the block's end.
                blkdat.SetReadLimit(nBlockPos + nSize);
                blkdat.SetReadPosition(nBlockPos);
                CBlock block;
                blkdat >> block;
                nRewind = blkdat.GetReadPosition();

                const uint256 hash = block.GetHash();
                bool fParentKnown;
                bool fHaveData;
                int nHeight = 0;
                {
                    LOCK(cs_main);
                    // The genesis block has no parent in the index and has to be let through by
                    // its hash.
                    fParentKnown = hash == hashGenesis || mapBlockIndex.count(block.hashPrevBlock) > 0;
                    const BlockMap::const_iterator it = mapBlockIndex.find(hash);
                    fHaveData = it != mapBlockIndex.end() && (it->second->nStatus & BLOCK_HAVE_DATA);
                    if (fHaveData) nHeight = it->second->nHeight;
                }
                if (!fParentKnown) {
                    LogForCategory("reindex", "%s: Out of order block %s, parent %s not known\n",
                                   "LoadExternalBlockFile", hash.ToString(), block.hashPrevBlock.ToString());
                    // Only a block with a stored position can be read again once its parent turns
                    // up, so nothing is remembered without dbp.
                    if (dbp) mapBlocksUnknownParent.insert(std::make_pair(block.hashPrevBlock, *dbp));
                    continue;
                }
                if (!fHaveData) {
                    CValidationState state;
                    if (ProcessNewBlock(state, NO_PEER, &block, dbp)) nLoaded++;
                    // A system error would hit the following blocks too and ends the import; a
                    // merely invalid block does not.
                    if (state.IsFailed()) break;
                } else if (hash != hashGenesis && nHeight % 1000 == 0) {
                    LogFormatted("Block Import: already had block %s at height %d\n", hash.ToString(), nHeight);
                }
                // Runs for a block that was already stored as well, since children read earlier
                // may still be waiting for it.
                nLoaded += ProcessWaitingChildren(hash);
            } catch (const std::exception& e) {
                // One bad record does not end the import: the loop goes on searching from nRewind.
                LogFormatted("%s : Deserialize or I/O error - %s\n", "LoadExternalBlockFile", e.what());
            }
        }
    } catch (const std::runtime_error& e) {
        FatalNodeError(std::string("System error: ") + e.what());
    }
    if (nLoaded > 0)
        LogFormatted("Loaded %i blocks from external file in %dms\n", nLoaded, GetTimeMilliseconds() - nStart);
    return nLoaded > 0;
}

// Drops the seen stakes and the tip latches together with the entries, all under one hold of
// cs_main, so that no other holder of the lock sees only part of it cleared.
void ClearBlockIndex()
{
    LOCK(cs_main);
    FreeBlockIndex();
    setSeenStakes.clear();
    ResetChainTipLatches();
}
