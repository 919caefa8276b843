// Block index entries, header and block acceptance, and new-block processing.
#include "chain/blockaccept.h"

#include "chain/blockcheck.h"
#include "chain/blockfiles.h"
#include "chain/candidatetips.h"
#include "chain/chainactivation.h"
#include "chain/kernel.h"
#include "chain/main.h"
#include "chain/masternodeinterface.h"
#include "chain/peerinterface.h"
#include "chain/walletinterface.h"
#include "consensus/block.h"
#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "consensus/checkpoints.h"
#include "consensus/pow.h"
#include "consensus/validationstate.h"
#include "util/clientversion.h"
#include "util/logging.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <deque>
#include <stdexcept>

namespace {

// Links a new entry to its known predecessor and derives its stake data.
void LinkToPredecessor(CBlockIndex* pindexNew, CBlockIndex* pindexPrev)
{
    pindexNew->pprev = pindexPrev;
    pindexNew->nHeight = pindexPrev->nHeight + 1;
    pindexNew->BuildSkip();
    pindexNew->SetStakeEntropyBit(GetStakeEntropyBit(pindexNew));

    const uint256 hash = pindexNew->GetBlockHash();
    if (pindexNew->IsProofOfStake()) {
        if (!mapBlockProofOfStake.count(hash)) LogFormatted("AddToBlockIndex() : hashProofOfStake not found in map \n");
        pindexNew->hashProofOfStake = mapBlockProofOfStake[hash];
    }

    uint64_t nStakeModifier = 0;
    bool fGeneratedStakeModifier = false;
    if (!ComputeNextStakeModifier(pindexPrev, nStakeModifier, fGeneratedStakeModifier))
        LogFormatted("AddToBlockIndex() : ComputeNextStakeModifier() failed \n");
    pindexNew->nModifier = nStakeModifier;
    if (fGeneratedStakeModifier) pindexNew->nIndexFlags |= INDEX_FLAG_NEW_MODIFIER;

    // A checkpoint mismatch is only reported; the entry is kept.
    pindexNew->nModifierChecksum = GetStakeModifierChecksum(pindexNew);
    if (!MatchesStakeModifierCheckpoint(pindexNew->nHeight, pindexNew->nModifierChecksum))
        LogFormatted("AddToBlockIndex() : Rejected by stake modifier checkpoint height=%d, modifier=%s \n",
                     pindexNew->nHeight, std::to_string(nStakeModifier));
}

bool IsFailed(const CBlockIndex* pindex)
{
    return pindex->nStatus & BLOCK_FAILED_MASK;
}

} // namespace

CBlockIndex* AddToBlockIndex(const CBlock& block)
{
    const uint256 hash = block.GetHash();
    BlockMap::iterator it = mapBlockIndex.find(hash);
    if (it != mapBlockIndex.end()) return it->second;

    CBlockIndex* pindexNew = new CBlockIndex(block);
    // Sequence ids are handed out when the block's data arrives.
    pindexNew->nSequenceId = 0;
    it = mapBlockIndex.insert(std::make_pair(hash, pindexNew)).first;
    if (pindexNew->IsProofOfStake())
        setSeenStakes.insert(std::make_pair(pindexNew->prevoutStaked, pindexNew->nStakedTime));
    pindexNew->pBlockHash = &it->first;

    const BlockMap::iterator itPrev = mapBlockIndex.find(block.hashPrevBlock);
    if (itPrev != mapBlockIndex.end()) LinkToPredecessor(pindexNew, itPrev->second);

    pindexNew->nChainWork = (pindexNew->pprev ? pindexNew->pprev->nChainWork : uint256()) + GetBlockWork(*pindexNew);
    pindexNew->RaiseValidity(BLOCK_VALID_LINKED);
    if (pindexMostWorkHeader == nullptr || pindexMostWorkHeader->nChainWork < pindexNew->nChainWork)
        pindexMostWorkHeader = pindexNew;
    setDirtyBlockIndexEntries.insert(pindexNew);
    return pindexNew;
}

bool AcceptBlockHeader(const CBlock& block, CValidationState& state, CBlockIndex** ppindex)
{
    const uint256 hash = block.GetHash();
    const BlockMap::iterator it = mapBlockIndex.find(hash);
    if (it != mapBlockIndex.end()) {
        if (ppindex) *ppindex = it->second;
        if (IsFailed(it->second))
            return state.Reject(ReportError("%s : block is marked invalid", "AcceptBlockHeader"), 0, "duplicate");
        return true;
    }

    CBlockIndex* pindexPrev = nullptr;
    if (hash != Params().HashGenesisBlock()) {
        const BlockMap::iterator itPrev = mapBlockIndex.find(block.hashPrevBlock);
        if (itPrev == mapBlockIndex.end())
            return state.Reject(
                ReportError("%s : prev block %s not found", "AcceptBlockHeader", block.hashPrevBlock.ToString()), 0,
                "bad-prevblk");
        pindexPrev = itPrev->second;
        if (IsFailed(pindexPrev))
            return state.Punish(100,
                                ReportError("%s : prev block height=%d hash=%s is invalid, unable to add block %s",
                                            "AcceptBlockHeader", pindexPrev->nHeight,
                                            block.hashPrevBlock.ToString(), hash.ToString()),
                                REJECT_INVALID, "bad-prevblk");

        // A header enters the index only with the work it claims: its hash
        // meets its own target (a stake's kernel is checked with its block)
        // and its target is the one the rule sets after its parent.
        const bool fProofOfStake = block.IsProofOfStake();
        if (!fProofOfStake && !CheckBlockHeader(block, state, true)) return false;
        if (!CheckBlockBits(block, fProofOfStake, pindexPrev))
            return state.Punish(
                100, ReportError("%s : incorrect difficulty bits for block %s", "AcceptBlockHeader", hash.ToString()),
                REJECT_INVALID, "bad-diffbits");
    }

    if (!ContextualCheckBlockHeader(block, state, pindexPrev)) return false;

    CBlockIndex* pindex = AddToBlockIndex(block);
    if (ppindex) *ppindex = pindex;
    return true;
}

bool AcceptBlock(CBlock& block, CValidationState& state, CBlockIndex** ppindex, CBlockFilePos* dbp,
                 bool fAlreadyCheckedBlock)
{
    const uint256 hash = block.GetHash();
    const bool fGenesis = hash == Params().HashGenesisBlock();
    CBlockIndex* pindexPrev = nullptr;
    if (!fGenesis) {
        const BlockMap::iterator itPrev = mapBlockIndex.find(block.hashPrevBlock);
        if (itPrev == mapBlockIndex.end())
            return state.Reject(
                ReportError("%s : prev block %s not found", "AcceptBlock", block.hashPrevBlock.ToString()), 0,
                "bad-prevblk");
        pindexPrev = itPrev->second;
    }

    if (pindexPrev != nullptr && IsFailed(pindexPrev)) {
        if (!MatchesCheckpoint(pindexPrev->nHeight, pindexPrev->GetBlockHash(), true))
            return state.Punish(100,
                                ReportError("%s : prev block %s is invalid, unable to add block %s", "AcceptBlock",
                                            block.hashPrevBlock.ToString(), hash.ToString()),
                                REJECT_INVALID, "bad-prevblk");
        // A checkpointed parent cannot be invalid: reconsider its branch,
        // then store this block as usual so that it is not lost.
        LogFormatted("%s : Reconsidering block %s height %d\n", "AcceptBlock", pindexPrev->GetBlockHash().ToString(),
                     pindexPrev->nHeight);
        CValidationState stateReconsider;
        if (!ReconsiderBlocks(stateReconsider, {pindexPrev})) {
            // The branch stays invalid: this node cannot move onto it now
            // (its own stored data is at fault, not the sender).
            state = stateReconsider;
            return ReportError("%s : reconsidering block %s failed: %s", "AcceptBlock",
                               pindexPrev->GetBlockHash().ToString(), stateReconsider.GetRejectReason());
        }
    }

    if (!fGenesis && !CheckWork(block, pindexPrev)) return false;

    CBlockIndex* pindexDummy = nullptr;
    CBlockIndex*& pindex = ppindex ? *ppindex : pindexDummy;
    if (!AcceptBlockHeader(block, state, &pindex)) return false;

    // A duplicate is neither stored again nor punished.
    if (pindex->nStatus & BLOCK_HAVE_DATA) return true;

    if ((!fAlreadyCheckedBlock && !CheckBlock(block, state)) || !ContextualCheckBlock(block, state, pindex->pprev)) {
        int nScore = 0;
        if (state.IsInvalidWithScore(nScore) && !state.IsCorruptionPossible()) {
            pindex->nStatus |= BLOCK_FAILED_SELF;
            setDirtyBlockIndexEntries.insert(pindex);
        }
        return false;
    }

    try {
        const unsigned int nBlockSize =
            static_cast<unsigned int>(block.GetSerializeSize(SERTYPE_DISK, CLIENT_VERSION_NUMBER));
        CBlockFilePos blockPos;
        if (dbp != nullptr) blockPos = *dbp;
        if (!FindBlockPos(state, blockPos, nBlockSize + 8, pindex->nHeight, block.nTime, dbp != nullptr))
            return ReportError("AcceptBlock() : FindBlockPos failed");
        if (dbp == nullptr && !WriteBlockToDisk(block, blockPos))
            return AbortNodeWithState(state, "Failed to write block");
        if (!ReceivedBlockTransactions(block, state, pindex, blockPos))
            return ReportError("AcceptBlock() : ReceivedBlockTransactions failed");
    } catch (const std::runtime_error& e) {
        return AbortNodeWithState(state, std::string("System error: ") + e.what());
    }
    return true;
}

bool ReceivedBlockTransactions(const CBlock& block, CValidationState& state, CBlockIndex* pindexNew,
                               const CBlockFilePos& pos)
{
    if (block.IsProofOfStake()) pindexNew->nIndexFlags |= INDEX_FLAG_PROOF_OF_STAKE;
    pindexNew->nTx = static_cast<uint32_t>(block.vtx.size());
    pindexNew->nChainTx = 0;
    pindexNew->nFile = pos.nFile;
    pindexNew->nBlockPos = pos.nPos;
    pindexNew->nRevPos = 0;
    pindexNew->nStatus |= BLOCK_HAVE_DATA;
    pindexNew->RaiseValidity(BLOCK_VALID_TRANSACTIONS);
    setDirtyBlockIndexEntries.insert(pindexNew);

    if (pindexNew->pprev == nullptr || pindexNew->pprev->nChainTx != 0) {
        // Every ancestor has its data: this entry and those that waited for
        // it can become candidates.
        std::deque<CBlockIndex*> queue;
        queue.push_back(pindexNew);
        const CBlockIndexWorkOrder order;
        while (!queue.empty()) {
            CBlockIndex* pindex = queue.front();
            queue.pop_front();
            pindex->nChainTx = (pindex->pprev ? pindex->pprev->nChainTx : 0) + pindex->nTx;
            {
                LOCK(cs_nBlockSequenceId);
                pindex->nSequenceId = static_cast<int32_t>(nNextBlockSequenceId++);
            }
            if (chainActive.Tip() == nullptr || !order(pindex, chainActive.Tip()))
                setBlockIndexCandidates.insert(pindex);
            auto range = mapBlocksUnlinked.equal_range(pindex);
            for (auto it = range.first; it != range.second; ++it)
                queue.push_back(it->second);
            mapBlocksUnlinked.erase(range.first, range.second);
        }
    } else if (pindexNew->pprev->IsValid(BLOCK_VALID_LINKED)) {
        mapBlocksUnlinked.insert(std::make_pair(pindexNew->pprev, pindexNew));
    }
    return true;
}

bool ClearBlockInvalidity(CValidationState& state, CBlockIndex* pindex)
{
    const int nHeight = pindex->nHeight;
    const CBlockIndexWorkOrder order;
    for (const auto& entry : mapBlockIndex) {
        CBlockIndex* pindexIt = entry.second;
        if (pindexIt->IsValid() || pindexIt->GetAncestorAt(nHeight) != pindex) continue;
        pindexIt->nStatus &= ~static_cast<uint32_t>(BLOCK_FAILED_MASK);
        setDirtyBlockIndexEntries.insert(pindexIt);
        if (pindexIt->IsValid(BLOCK_VALID_TRANSACTIONS) && pindexIt->nChainTx &&
            (chainActive.Tip() == nullptr || order(chainActive.Tip(), pindexIt)))
            setBlockIndexCandidates.insert(pindexIt);
        if (pindexIt == pindexMostWorkInvalid) pindexMostWorkInvalid = nullptr;
    }
    for (CBlockIndex* pindexWalk = pindex; pindexWalk != nullptr; pindexWalk = pindexWalk->pprev) {
        if (IsFailed(pindexWalk)) {
            pindexWalk->nStatus &= ~static_cast<uint32_t>(BLOCK_FAILED_MASK);
            setDirtyBlockIndexEntries.insert(pindexWalk);
        }
    }
    return true;
}

CBlockIndex* FindLocatorFork(const CIndexedChain& chain, const CBlockLocator& locator)
{
    for (const uint256& hash : locator.vHashes) {
        const BlockMap::const_iterator it = mapBlockIndex.find(hash);
        if (it != mapBlockIndex.end() && it->second->nHeight >= 0 && chain.Contains(it->second)) return it->second;
    }
    return chain.Genesis();
}

bool ProcessNewBlock(CValidationState& state, NodeId nodeFrom, CBlock* pblock, CBlockFilePos* dbp)
{
    const int64_t nStartTime = GetTimeMilliseconds();
    const uint256 hash = pblock->GetHash();

    const bool fChecked = CheckBlock(*pblock, state);
    if (!pblock->VerifyBlockSignature()) return ReportError("ProcessNewBlock() : bad proof-of-stake block signature");

    if (hash != Params().HashGenesisBlock() && nodeFrom != NO_PEER) {
        bool fHavePrev;
        CBlockLocator locator;
        {
            LOCK(cs_main);
            fHavePrev = mapBlockIndex.count(pblock->hashPrevBlock) > 0;
            if (!fHavePrev) locator = chainActive.MakeLocator();
        }
        if (!fHavePrev) {
            // Not an error: the peer is asked for what lies in between.
            PeerInterface().AskForBlocksAfter(nodeFrom, locator);
            return false;
        }
    }

    {
        LOCK(cs_main);
        PeerInterface().MarkBlockReceived(hash);
        if (!fChecked) return ReportError("%s : CheckBlock FAILED for block %s", "ProcessNewBlock", hash.ToString());

        CBlockIndex* pindex = nullptr;
        const bool fAccepted = AcceptBlock(*pblock, state, &pindex, dbp, true);
        if (pindex != nullptr && nodeFrom != NO_PEER) mapBlockSourcePeer[pindex->GetBlockHash()] = nodeFrom;
        CheckBlockIndex();
        if (!fAccepted) return ReportError("%s : AcceptBlock FAILED", "ProcessNewBlock");
    }

    if (!ActivateBestChain(state, pblock, true)) return ReportError("%s : ActivateBestChain failed", "ProcessNewBlock");

    MasternodeInterface().OnNewBlock();
    if (CWalletInterface* pwallet = NodeWallet()) pwallet->OnNewBlock();

    LogFormatted("%s : ACCEPTED in %ld milliseconds with size=%d\n", "ProcessNewBlock",
                 GetTimeMilliseconds() - nStartTime,
                 static_cast<int>(pblock->GetSerializeSize(SERTYPE_DISK, CLIENT_VERSION_NUMBER)));
    return true;
}
