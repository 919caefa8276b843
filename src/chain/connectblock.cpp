// Connecting and disconnecting blocks on a coins view.
#include "chain/connectblock.h"

#include "chain/blockcheck.h"
#include "chain/blockfiles.h"
#include "chain/blockreward.h"
#include "chain/inputcheck.h"
#include "chain/main.h"
#include "chain/masternodeinterface.h"
#include "chain/txcheck.h"
#include "chain/txdb.h"
#include "chain/validationinterface.h"
#include "consensus/block.h"
#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "consensus/checkpoints.h"
#include "consensus/coins.h"
#include "consensus/validationstate.h"
#include "util/clientversion.h"
#include "util/logging.h"
#include "util/serialize.h"
#include "util/utilmoneystr.h"
#include "util/utiltime.h"

#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace {

// Running totals in microseconds for the "bench" lines.
int64_t nTimeConnect = 0;
int64_t nTimeVerify = 0;
int64_t nTimeIndex = 0;
int64_t nTimeCallbacks = 0;

// The coinbase txid of the block connected last.
uint256 hashPrevTipCoinbase;

double PerItem(double dMillis, unsigned int nItems)
{
    return nItems <= 1 ? 0.0 : dMillis / (nItems - 1);
}

// Whether any spent output of the block reaches past the sig-op budget.
bool AddSigOps(uint32_t& nSigOps, unsigned int nMore, CValidationState& state)
{
    nSigOps += nMore;
    if (nSigOps > MAX_BLOCK_SIGOPS)
        return state.Punish(100, ReportError("ConnectBlock() : too many sigops"), REJECT_INVALID, "bad-blk-sigops");
    return true;
}

// Script checks go to the queue in groups of this many: each hand-over may
// wake a worker, a system call on the connecting thread. The block's first
// check goes alone, so that the workers start at once.
const size_t SCRIPT_CHECK_HANDOVER = 8;

void HandOver(CCheckQueueControl<CScriptCheck>& control, std::vector<CScriptCheck>& vChecks)
{
    control.Add(vChecks);
    vChecks.clear();
}

// The undo data goes beside the block, once (pundo holds its bytes when the
// entry has none yet); the entry is then connected.
bool WriteUndoData(const CUndoRecordBytes* pundo, CValidationState& state, CBlockIndex* pindex)
{
    if (GetUndoPos(pindex).IsNull() || !pindex->IsValid(BLOCK_VALID_CONNECTED)) {
        if (GetUndoPos(pindex).IsNull()) {
            KLQ_CHECK(pundo != nullptr);
            CBlockFilePos pos;
            if (!FindUndoPos(state, pindex->nFile, pos, pundo->Size() + 40))
                return ReportError("ConnectBlock() : FindUndoPos failed");
            if (!pundo->WriteToDisk(pos))
                return AbortNodeWithState(state, "Failed to write undo data");
            pindex->nRevPos = pos.nPos;
            pindex->nStatus |= BLOCK_HAVE_REVDATA;
        }
        pindex->RaiseValidity(BLOCK_VALID_CONNECTED);
        setDirtyBlockIndexEntries.insert(pindex);
    }
    return true;
}

// The entry's record, with the statistics of its block's file (and of any
// other file changed since the last flush) and the last file number in the
// same batch: after a crash the stored statistics cover every stored record,
// so no new block is ever written over a connected one.
bool WriteConnectedRecord(const CBlockIndex* pindex)
{
    CBlockIndexDB::Batch write;
    {
        LOCK(cs_LastBlockFile);
        std::set<int> setFiles = setDirtyBlockFileInfo;
        if (pindex->nFile >= 0 && static_cast<size_t>(pindex->nFile) < vBlockFileInfo.size())
            setFiles.insert(pindex->nFile);
        for (int nFile : setFiles)
            write.vFileInfo.emplace_back(nFile, vBlockFileInfo[nFile]);
        write.fLastFile = true;
        write.nLastFile = nLastBlockFile;
    }
    write.vRecords.emplace_back(pindex->GetBlockHash(), CBlockIndexRecord(pindex));
    return pBlockIndexDB->WriteBlockIndexBatch(write, false);
}

// Whether a block whose value exceeds what the masternode data known now
// allows was accepted already: a block of the active chain connected again
// (the start-up check) may have been a budget's superblock, which this node
// cannot tell before the data is synchronised again.
bool AcceptedBeforeSync(const CBlockIndex* pindex)
{
    if (!chainActive.Contains(pindex) || MasternodeInterface().IsSynced()) return false;
    LogFormatted("ConnectBlock() : value of accepted block %s at %d left unchecked until masternode sync\n",
                 pindex->GetBlockHash().ToString(), pindex->nHeight);
    return true;
}

} // namespace

bool ConnectBlock(const CBlock& block, CValidationState& state, CBlockIndex* pindex, CCoinsViewCache& view,
                  bool fJustCheck, bool fAlreadyChecked)
{
    if (!fAlreadyChecked && !CheckBlock(block, state, !fJustCheck, !fJustCheck, true)) return false;

    const uint256 hashPrev = pindex->pprev ? pindex->pprev->GetBlockHash() : uint256();
    if (hashPrev != view.GetBestBlock()) {
        LogFormatted("%s: hashPrev=%s view=%s\n", "ConnectBlock", hashPrev.ToString(), view.GetBestBlock().ToString());
        KLQ_CHECK_FAIL("hashPrevBlock == view.GetBestBlock()");
    }

    const CChainParams& params = Params();
    // The entry holds its block's hash (every caller passes the block of the
    // entry); only a template's dummy entry has none. Hashing the header
    // again would cost the connecting thread a chained hash per block.
    const uint256 hashBlock = pindex->pBlockHash != nullptr ? pindex->GetBlockHash() : block.GetHash();
    if (hashBlock == params.HashGenesisBlock()) {
        view.SetBestBlockHash(pindex->GetBlockHash());
        return true;
    }

    if (pindex->nHeight <= params.LastProofOfWorkHeight() && block.IsProofOfStake())
        return state.Punish(100, ReportError("ConnectBlock() : PoS period not active"), REJECT_INVALID, "PoS-early");
    if (pindex->nHeight > params.LastProofOfWorkHeight() && block.IsProofOfWork())
        return state.Punish(100, ReportError("ConnectBlock() : PoW period ended"), REJECT_INVALID, "PoW-ended");

    const bool fScriptChecks = pindex->nHeight >= GetLastCheckpointHeight();

    // Only a template's dummy entry carries no hash; real blocks may repeat
    // a txid whose outputs are unspent.
    if (pindex->pBlockHash == nullptr) {
        for (const CTransaction& tx : block.vtx) {
            const CCoins* coins = view.PeekCoins(tx.GetHash());
            if (coins != nullptr && !coins->IsPruned())
                return state.Punish(100, ReportError("ConnectBlock() : tried to overwrite transaction"),
                                    REJECT_INVALID, "bad-txns-BIP30");
        }
    }

    unsigned int flags = pindex->nTime >= P2SH_ACTIVATION_TIME ? SCRIPT_FLAG_P2SH : SCRIPT_FLAG_NONE;
    if (block.nVersion > 2 &&
        IsVersionSuperMajority(3, pindex->pprev, static_cast<unsigned int>(params.BlockVersionEnforceCount())))
        flags |= SCRIPT_FLAG_DER_SIGNATURES;

    const bool fParallel = nScriptCheckThreadCount != 0;
    CCheckQueueControl<CScriptCheck> control(fScriptChecks && fParallel ? &scriptCheckQueue : nullptr);

    const int64_t nTimeStart = GetTimeMicroseconds();
    const CBlockFilePos posBlock = GetBlockPos(pindex);
    unsigned int nTxOffset = GetSizeOfCompactSize(block.vtx.size());
    std::vector<std::pair<uint256, CTxFilePos>> vPos;
    vPos.reserve(block.vtx.size());
    CBlockUndo blockundo;
    blockundo.vTxUndo.reserve(block.vtx.size() - 1);

    CAmount nFees = 0;
    CAmount nValueIn = 0;
    CAmount nValueOut = 0;
    unsigned int nInputs = 0;
    uint32_t nSigOps = 0;
    // Script checks gathered for the queue; their results are read only by
    // the wait below, so handing them over in groups changes no outcome.
    std::vector<CScriptCheck> vChecks;
    vChecks.reserve(4 * SCRIPT_CHECK_HANDOVER);
    size_t nHandOver = 1;
    for (size_t i = 0; i < block.vtx.size(); i++) {
        const CTransaction& tx = block.vtx[i];
        nInputs += tx.vin.size();
        if (!AddSigOps(nSigOps, CountLegacySigOps(tx), state)) return false;

        if (!tx.IsCoinBase()) {
            if (!view.HasAllInputs(tx))
                return state.Punish(100, ReportError("ConnectBlock() : inputs missing/spent"), REJECT_INVALID,
                                    "bad-txns-inputs-missingorspent");
            if ((flags & SCRIPT_FLAG_P2SH) && !AddSigOps(nSigOps, CountP2SHSigOps(tx, view), state)) return false;
            const CAmount nTxValueIn = view.SumInputValues(tx);
            if (!tx.IsCoinStake()) nFees += nTxValueIn - tx.GetValueOut();
            nValueIn += nTxValueIn;

            if (!CheckInputs(tx, state, view, fScriptChecks, flags, false, fParallel ? &vChecks : nullptr))
                return false;
            if (vChecks.size() >= nHandOver) {
                HandOver(control, vChecks);
                nHandOver = SCRIPT_CHECK_HANDOVER;
            }
        }
        nValueOut += tx.GetValueOut();

        CTxUndo undoDummy;
        if (i > 0) blockundo.vTxUndo.emplace_back();
        UpdateCoins(tx, state, view, i == 0 ? undoDummy : blockundo.vTxUndo.back(), pindex->nHeight);

        vPos.emplace_back(tx.GetHash(), CTxFilePos(posBlock, nTxOffset));
        nTxOffset += static_cast<unsigned int>(tx.GetSerializeSize(SERTYPE_DISK, CLIENT_VERSION_NUMBER));
    }

    HandOver(control, vChecks);

    pindex->nSupplyTotal = pindex->pprev->nSupplyTotal + nValueOut - nValueIn;
    pindex->nMinted = pindex->nSupplyTotal - pindex->pprev->nSupplyTotal + nFees;

    // A template's dummy entry is never written: it would load as a real
    // entry without data at the next start.
    if (!fJustCheck && !WriteConnectedRecord(pindex))
        return ReportError("Connect() : WriteBlockIndex for pindex failed");

    const int64_t nTimeConnected = GetTimeMicroseconds();
    nTimeConnect += nTimeConnected - nTimeStart;
    const double dConnectMs = 0.001 * (nTimeConnected - nTimeStart);
    LogForCategory("bench", "      - Connect %u transactions: %.2fms (%.3fms/tx, %.3fms/txin) [%.2fs]\n",
                   static_cast<unsigned int>(block.vtx.size()), dConnectMs, dConnectMs / block.vtx.size(),
                   PerItem(dConnectMs, nInputs), nTimeConnect * 0.000001);

    // The reward is capped by the parent's supply: the tip's when a new block
    // is connected, and still the one the block was accepted with when the
    // start-up check connects a block of the active chain again.
    CAmount nExpectedValue = GetBlockReward(pindex->pprev->nHeight, pindex->pprev->nSupplyTotal);
    if (block.IsProofOfWork()) nExpectedValue += nFees;
    if (!MasternodeInterface().IsBlockValueValid(block, nExpectedValue, pindex->nMinted) &&
        !AcceptedBeforeSync(pindex))
        return state.Punish(100,
                            ReportError("ConnectBlock() : reward pays too much (actual=%s vs limit=%s)",
                                        FormatAmountText(pindex->nMinted), FormatAmountText(nExpectedValue)),
                            REJECT_INVALID, "bad-cb-amount");

    // The undo record is serialized and summed while the workers check
    // scripts; it is written only once they have passed.
    std::optional<CUndoRecordBytes> undo;
    if (!fJustCheck && GetUndoPos(pindex).IsNull()) undo.emplace(blockundo, pindex->pprev->GetBlockHash());
    // So is the transaction index's batch.
    CLevelDBWriteBatch batchTxIndex;
    if (!fJustCheck && fTransactionIndex) CBlockIndexDB::AddTxIndex(batchTxIndex, vPos);


    if (!control.Wait()) return state.Punish(100, false);
    const int64_t nTimeVerified = GetTimeMicroseconds();
    nTimeVerify += nTimeVerified - nTimeStart;
    const double dVerifyMs = 0.001 * (nTimeVerified - nTimeStart);
    LogForCategory("bench", "    - Verify %u txins: %.2fms (%.3fms/txin) [%.2fs]\n", nInputs - 1, dVerifyMs,
                   PerItem(dVerifyMs, nInputs), nTimeVerify * 0.000001);

    if (fJustCheck) return true;

    if (!WriteUndoData(undo ? &*undo : nullptr, state, pindex)) return false;
    if (fTransactionIndex && !pBlockIndexDB->WriteBatch(batchTxIndex))
        return AbortNodeWithState(state, "Failed to write transaction index");
    view.SetBestBlockHash(pindex->GetBlockHash());

    const int64_t nTimeIndexed = GetTimeMicroseconds();
    nTimeIndex += nTimeIndexed - nTimeVerified;
    LogForCategory("bench", "    - Index writing: %.2fms [%.2fs]\n", 0.001 * (nTimeIndexed - nTimeVerified),
                   nTimeIndex * 0.000001);

    validationSignals.NotifyTransactionUpdated(hashPrevTipCoinbase);
    hashPrevTipCoinbase = block.vtx[0].GetHash();

    const int64_t nTimeDone = GetTimeMicroseconds();
    nTimeCallbacks += nTimeDone - nTimeIndexed;
    LogForCategory("bench", "    - Callbacks: %.2fms [%.2fs]\n", 0.001 * (nTimeDone - nTimeIndexed),
                   nTimeCallbacks * 0.000001);
    return true;
}

bool DisconnectBlock(const CBlock& block, CValidationState& state, CBlockIndex* pindex, CCoinsViewCache& view,
                     bool* pfClean)
{
    if (pindex->GetBlockHash() != view.GetBestBlock()) {
        LogFormatted("%s : pindex=%s view=%s\n", "DisconnectBlock", pindex->GetBlockHash().ToString(),
                     view.GetBestBlock().ToString());
        KLQ_CHECK_FAIL("pindex->GetBlockHash() == view.GetBestBlock()");
    }
    if (pfClean) *pfClean = false;

    const CBlockFilePos pos = GetUndoPos(pindex);
    if (pos.IsNull()) return ReportError("DisconnectBlock() : no undo data available");
    CBlockUndo blockUndo;
    if (!blockUndo.ReadFromDisk(pos, pindex->pprev->GetBlockHash()))
        return ReportError("DisconnectBlock() : failure reading undo data");
    if (blockUndo.vTxUndo.size() + 1 != block.vtx.size())
        return ReportError("DisconnectBlock() : block and undo data inconsistent");

    // Only the first inconsistency is logged.
    bool fClean = true;
    auto record = [&fClean](const char* pszMessage) {
        if (fClean) fClean = ReportError(pszMessage);
    };

    for (size_t i = block.vtx.size(); i-- > 0;) {
        const CTransaction& tx = block.vtx[i];
        {
            CCoinsModifier outs = view.ModifyCoins(tx.GetHash());
            outs->ClearUnspendable();
            const CCoins outsBlock(tx, pindex->nHeight);
            // The stored coins form cannot keep a negative version.
            if (outsBlock.nVersion < 0) outs->nVersion = outsBlock.nVersion;
            if (*outs != outsBlock) record("DisconnectBlock() : added transaction mismatch? database corrupted");
            outs->Clear();
        }
        if (tx.IsCoinBase()) continue;

        const CTxUndo& txundo = blockUndo.vTxUndo[i - 1];
        if (txundo.vprevout.size() != tx.vin.size())
            return ReportError("DisconnectBlock() : transaction and undo data inconsistent - txundo.vprevout.siz=%d "
                               "tx.vin.siz=%d",
                               txundo.vprevout.size(), tx.vin.size());
        for (size_t j = tx.vin.size(); j-- > 0;) {
            const COutPoint& out = tx.vin[j].prevout;
            const CSpentOutputUndo& undo = txundo.vprevout[j];
            CCoinsModifier coins = view.ModifyCoins(out.hash);
            if (undo.nHeight != 0) {
                if (!coins->IsPruned()) record("DisconnectBlock() : undo data overwriting existing transaction");
                coins->Clear();
                coins->fFromCoinBase = undo.fCoinBase;
                coins->nHeight = undo.nHeight;
                coins->nVersion = undo.nVersion;
            } else if (coins->IsPruned()) {
                record("DisconnectBlock() : undo data adding output to missing transaction");
            }
            if (coins->IsAvailable(out.n)) record("DisconnectBlock() : undo data overwriting existing output");
            if (coins->vout.size() <= out.n) coins->vout.resize(static_cast<size_t>(out.n) + 1);
            coins->vout[out.n] = undo.txout;
        }
    }

    view.SetBestBlockHash(pindex->pprev->GetBlockHash());
    if (pfClean) {
        *pfClean = fClean;
        return true;
    }
    return fClean;
}

bool TestBlockValidity(CValidationState& state, const CBlock& block, CBlockIndex* pindexPrev, bool fCheckPOW,
                       bool fCheckMerkleRoot)
{
    if (pindexPrev != chainActive.Tip()) KLQ_CHECK_FAIL("pindexPrev == chainActive.Tip()");

    CCoinsViewCache viewNew(pcoinsTip);
    CBlockIndex indexDummy(block);
    indexDummy.pprev = pindexPrev;
    indexDummy.nHeight = pindexPrev->nHeight + 1;

    if (!ContextualCheckBlockHeader(block, state, pindexPrev)) return false;
    if (!CheckBlock(block, state, fCheckPOW, fCheckMerkleRoot, true)) return false;
    if (!ContextualCheckBlock(block, state, pindexPrev)) return false;
    if (!ConnectBlock(block, state, &indexDummy, viewNew, true)) return false;
    KLQ_CHECK(state.IsValid());
    return true;
}
