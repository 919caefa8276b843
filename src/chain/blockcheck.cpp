// Block checks that need no coins.
#include "chain/blockcheck.h"

#include "chain/blockreward.h"
#include "chain/chaintip.h"
#include "chain/kernel.h"
#include "chain/main.h"
#include "chain/masternodeinterface.h"
#include "chain/txcheck.h"
#include "consensus/block.h"
#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "consensus/checkpoints.h"
#include "consensus/pow.h"
#include "consensus/sporkvalues.h"
#include "consensus/validationstate.h"
#include "util/adjustedtime.h"
#include "util/check.h"
#include "util/logging.h"
#include "util/util.h"
#include "util/utiltime.h"
#include "util/version.h"

#include <cmath>

bool CheckBlockHeader(const CBlockHeader& header, CValidationState& state, bool fCheckPOW)
{
    if (fCheckPOW && !CheckProofOfWork(header.GetHash(), header.nBits))
        return state.Punish(50, ReportError("CheckBlockHeader() : proof of work failed"), REJECT_INVALID, "high-hash");
    return true;
}

namespace {

// Whether a transaction of the block spends an outpoint locked to another
// transaction; records the block as rejected when one does.
bool HasInstantLockConflict(const CBlock& block)
{
    if (!IsSporkOn(SPORK_3_VELORTX_BLOCK_FILTERING)) {
        LogFormatted("CheckBlock() : skipping transaction locking checks\n");
        return false;
    }
    LOCK(cs_main);
    for (const CTransaction& tx : block.vtx) {
        if (tx.IsCoinBase()) continue;
        uint256 hashLock;
        if (MasternodeInterface().FindLockConflict(tx, hashLock)) {
            mapRejectedBlockTimes[block.GetHash()] = GetTime();
            LogFormatted("CheckBlock() : found conflicting transaction with transaction lock %s %s\n",
                         hashLock.ToString(), tx.GetHash().ToString());
            return true;
        }
    }
    return false;
}

// Whether the block misses its masternode or budget payment; blocks whose
// height is not known yet, and all blocks during the initial sync, pass.
bool MissesPayment(const CBlock& block)
{
    LOCK(cs_main);
    const CBlockIndex* pindexTip = chainActive.Tip();
    if (pindexTip == nullptr) return false;

    int nHeight = 0;
    if (block.hashPrevBlock == pindexTip->GetBlockHash()) {
        nHeight = pindexTip->nHeight + 1;
    } else {
        const BlockMap::const_iterator it = mapBlockIndex.find(block.hashPrevBlock);
        if (it != mapBlockIndex.end() && it->second != nullptr) nHeight = it->second->nHeight + 1;
    }
    if (nHeight == 0 || IsInitialSync()) {
        if (fDebug)
            LogFormatted("CheckBlock(): Masternode payment check skipped on sync - skipping IsBlockPayeeValid()\n");
        return false;
    }
    if (MasternodeInterface().IsBlockPayeeValid(block, nHeight)) return false;
    mapRejectedBlockTimes[block.GetHash()] = GetTime();
    return true;
}

} // namespace

int64_t SecondsPastAllowedDrift(const CBlock& block)
{
    const int64_t nMaxDrift = block.IsProofOfStake() ? MAX_FUTURE_DRIFT_POS : MAX_FUTURE_DRIFT_POW;
    return static_cast<int64_t>(block.nTime) - (GetNetworkAdjustedTime() + nMaxDrift);
}

bool CheckBlock(const CBlock& block, CValidationState& state, bool fCheckPOW, bool fCheckMerkleRoot, bool fCheckSig,
                bool fCheckTime)
{
    const bool fProofOfStake = block.IsProofOfStake();
    if (!CheckBlockHeader(block, state, !fProofOfStake))
        return state.Punish(100, ReportError("CheckBlock() : CheckBlockHeader failed"), REJECT_INVALID, "bad-header",
                            true);

    LogForCategory("debug", "%s: block=%s  is proof of stake=%d\n", "CheckBlock", block.GetHash().ToString(),
                   fProofOfStake ? 1 : 0);

    if (fCheckTime && SecondsPastAllowedDrift(block) > 0)
        return state.Reject(ReportError("CheckBlock() : block timestamp too far in the future"), REJECT_INVALID,
                            "time-too-new");

    if (fCheckMerkleRoot) {
        bool fMutated = false;
        const uint256 hashMerkleRoot = block.ComputeMerkleTree(&fMutated);
        if (block.hashMerkleRoot != hashMerkleRoot)
            return state.Punish(100, ReportError("CheckBlock() : hashMerkleRoot mismatch"), REJECT_INVALID,
                                "bad-txnmrklroot", true);
        // A duplicated last pair leaves the root unchanged: a malleated copy
        // of a valid block must not get the block marked failed.
        if (fMutated)
            return state.Punish(100, ReportError("CheckBlock() : duplicate transaction"), REJECT_INVALID,
                                "bad-txns-duplicate", true);
    }

    if (block.vtx.empty() || block.vtx.size() > MAX_BLOCK_SIZE ||
        block.GetSerializeSize(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION) > MAX_BLOCK_SIZE)
        return state.Punish(100, ReportError("CheckBlock() : size limits failed"), REJECT_INVALID, "bad-blk-length");

    if (!block.vtx[0].IsCoinBase())
        return state.Punish(100, ReportError("CheckBlock() : first tx is not coinbase"), REJECT_INVALID,
                            "bad-cb-missing");
    for (size_t i = 1; i < block.vtx.size(); i++)
        if (block.vtx[i].IsCoinBase())
            return state.Punish(100, ReportError("CheckBlock() : more than one coinbase"), REJECT_INVALID,
                                "bad-cb-multiple");

    if (fProofOfStake) {
        const CTransaction& coinbase = block.vtx[0];
        if (coinbase.vout.size() != 1 || !coinbase.vout[0].IsEmpty())
            return state.Punish(100, ReportError("CheckBlock() : coinbase output not empty for proof-of-stake block"));
        for (size_t i = 2; i < block.vtx.size(); i++)
            if (block.vtx[i].IsCoinStake())
                return state.Punish(100, ReportError("CheckBlock() : more than one coinstake"));
    }

    if (HasInstantLockConflict(block))
        return state.Reject(ReportError("CheckBlock() : found conflicting transaction with transaction lock"),
                            REJECT_INVALID, "conflicting-tx-ix");

    if (MissesPayment(block))
        return state.Reject(ReportError("CheckBlock() : Couldn't find masternode/budget payment"), REJECT_INVALID,
                            "bad-cb-payee");

    for (const CTransaction& tx : block.vtx)
        if (!CheckTransaction(tx, state)) return ReportError("CheckBlock() : CheckTransaction failed");

    uint32_t nSigOps = 0;
    for (const CTransaction& tx : block.vtx)
        nSigOps += CountLegacySigOps(tx);
    if (nSigOps > MAX_BLOCK_SIGOPS)
        return state.Punish(100, ReportError("CheckBlock() : out-of-bounds SigOpCount"), REJECT_INVALID,
                            "bad-blk-sigops", true);
    return true;
}

bool CheckBlockBits(const CBlockHeader& header, bool fProofOfStake, const CBlockIndex* pindexPrev)
{
    const uint32_t nBitsRequired = GetNextTargetBits(pindexPrev, &header);
    const int nHeight = pindexPrev->nHeight + 1;
    if (!fProofOfStake && pindexPrev->nHeight < Params().LastProofOfWorkHeight()) {
        // The proof-of-work phase tolerates a difficulty within half of the
        // block's own.
        const double dBlock = GetDifficultyFromBits(header.nBits);
        const double dRequired = GetDifficultyFromBits(nBitsRequired);
        if (std::fabs(dBlock - dRequired) > dBlock * 0.5)
            return ReportError("%s : incorrect proof of work (DGW pre-fork) - %f %f %f at %d", "CheckWork",
                               std::fabs(dBlock - dRequired), dBlock, dRequired, nHeight);
        return true;
    }
    if (header.nBits != nBitsRequired) return ReportError("%s : incorrect proof of work at %d", "CheckWork", nHeight);
    return true;
}

bool CheckWork(const CBlock& block, CBlockIndex* pindexPrev)
{
    if (pindexPrev == nullptr)
        return ReportError("%s : null pindexPrev for block %s", "CheckWork", block.GetHash().ToString());

    const bool fProofOfStake = block.IsProofOfStake();
    if (!CheckBlockBits(block, fProofOfStake, pindexPrev)) return false;
    if (!fProofOfStake) return true;

    uint256 hashProofOfStake;
    if (!CheckProofOfStake(block, hashProofOfStake)) {
        LogFormatted("WARNING: ProcessBlock(): check proof-of-stake failed for block %s\n", block.GetHash().ToString());
        return false;
    }
    mapBlockProofOfStake.insert(std::make_pair(block.GetHash(), hashProofOfStake));
    return true;
}

bool ContextualCheckBlockHeader(const CBlockHeader& header, CValidationState& state, CBlockIndex* pindexPrev)
{
    const CChainParams& params = Params();
    const uint256 hash = header.GetHash();
    if (hash == params.HashGenesisBlock()) return true;
    KLQ_CHECK(pindexPrev != nullptr);

    const int nHeight = pindexPrev->nHeight + 1;
    const int nMaxReorg = static_cast<int>(GetOptionInt("-maxreorg", params.MaxReorgDepth()));
    if (chainActive.Height() - nHeight >= nMaxReorg)
        return state.Punish(1, ReportError("%s: forked chain older than max reorganization depth (height %d)",
                                           "ContextualCheckBlockHeader", nHeight));

    const int64_t nMedianTimePast = pindexPrev->GetMedianTimePast();
    if (static_cast<int64_t>(header.nTime) <= nMedianTimePast) {
        LogFormatted("Block time = %d , GetMedianTimePast = %d \n", header.nTime, nMedianTimePast);
        return state.Reject(ReportError("%s : block's timestamp is too early", "ContextualCheckBlockHeader"),
                            REJECT_INVALID, "time-too-old");
    }

    if (!MatchesCheckpoint(nHeight, hash))
        return state.Punish(100,
                            ReportError("%s : rejected by checkpoint lock-in at %d", "ContextualCheckBlockHeader",
                                        nHeight),
                            REJECT_CHECKPOINT, "checkpoint mismatch");

    const CBlockIndex* pcheckpoint = FindLastCheckpointIndex(mapBlockIndex);
    if (pcheckpoint != nullptr && nHeight < pcheckpoint->nHeight)
        return state.Reject(ReportError("%s : forked chain older than last checkpoint (height %d)",
                                        "ContextualCheckBlockHeader", nHeight));

    const unsigned int nRejectCount = static_cast<unsigned int>(params.BlockVersionRejectCount());
    if (header.nVersion <= 1 && IsVersionSuperMajority(2, pindexPrev, nRejectCount))
        return state.Reject(ReportError("%s : rejected nVersion=1 block", "ContextualCheckBlockHeader"),
                            REJECT_OBSOLETE, "bad-version");
    if (header.nVersion <= 2 && IsVersionSuperMajority(3, pindexPrev, nRejectCount))
        return state.Reject(ReportError("%s : rejected nVersion=2 block", "ContextualCheckBlockHeader"),
                            REJECT_OBSOLETE, "bad-version");
    return true;
}

bool ContextualCheckBlock(const CBlock& block, CValidationState& state, CBlockIndex* pindexPrev)
{
    const int nHeight = pindexPrev ? pindexPrev->nHeight + 1 : 0;
    for (const CTransaction& tx : block.vtx)
        if (!IsTxFinal(tx, nHeight, block.nTime))
            return state.Punish(10, ReportError("%s : contains a non-final transaction", "ContextualCheckBlock"),
                                REJECT_INVALID, "bad-txns-nonfinal");

    const unsigned int nEnforceCount = static_cast<unsigned int>(Params().BlockVersionEnforceCount());
    if (block.nVersion >= 2 && IsVersionSuperMajority(2, pindexPrev, nEnforceCount)) {
        const CScript expect = CScript() << static_cast<int64_t>(nHeight);
        const CScript& scriptSig = block.vtx[0].vin[0].scriptSig;
        if (scriptSig.size() < expect.size() || !std::equal(expect.begin(), expect.end(), scriptSig.begin()))
            return state.Punish(100, ReportError("%s : block height mismatch in coinbase", "ContextualCheckBlock"),
                                REJECT_INVALID, "bad-cb-height");
    }
    return true;
}
