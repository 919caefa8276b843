// Answers to a peer's data requests: blocks, filtered blocks with their
// matched transactions, transactions and the items of the masternode,
// budget, spork and instant-transaction code, with one "notfound" for the
// rest.
#include "net/messagehandler.h"
#include "net/netprocessing.h"

#include "chain/blockfiles.h"
#include "chain/fatalerror.h"
#include "chain/main.h"
#include "chain/txmempool.h"
#include "chain/validationinterface.h"
#include "consensus/block.h"
#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "net/bloom.h"
#include "net/merkleblock.h"

#include <boost/thread/thread.hpp>

namespace {

// Whether a block may be served: on the active chain, or a recent, fully
// valid block of a side branch. Logs a refusal. cs_main held.
bool MayServeBlock(const CNode* pfrom, const CBlockIndex* pindex)
{
    if (chainActive.Contains(pindex)) return true;
    if (pindex->IsValid(BLOCK_VALID_CONNECTED) && pindexMostWorkHeader != nullptr &&
        chainActive.Height() - pindex->nHeight < Params().MaxReorgDepth())
        return true;
    LogFormatted("ProcessGetData(): ignoring request from peer=%i for old block that isn't in the main chain\n",
                 pfrom->id);
    return false;
}

// Answers a "block" or filtered-block request. False when the node's own
// block storage failed and the node is stopping.
bool AnswerBlockRequest(CNode* pfrom, const CInv& inv)
{
    const auto it = mapBlockIndex.find(inv.hash);
    if (it == mapBlockIndex.end()) return true;
    CBlockIndex* pindex = it->second;
    if (!MayServeBlock(pfrom, pindex)) return true;
    if (!(pindex->nStatus & BLOCK_HAVE_DATA)) return true;

    CBlock block;
    if (!ReadBlockFromDisk(block, pindex)) {
        // The index says the data is there: a partial answer would be wrong.
        FatalNodeError("cannot load block from disk");
        return false;
    }

    if (inv.type == INV_BLOCK) {
        pfrom->QueueMessage("block", block);
    } else {
        LOCK(pfrom->cs_filter);
        if (pfrom->pfilter) {
            CFilteredBlock merkleBlock(block, *pfrom->pfilter);
            pfrom->QueueMessage("merkleblock", merkleBlock);
            // Matched transactions the peer already knows are not sent again.
            for (const auto& match : merkleBlock.vMatched) {
                bool fKnown = false;
                {
                    LOCK(pfrom->cs_inventory);
                    fKnown = pfrom->setInventoryKnown.count(CInv(INV_TX, match.second)) > 0;
                }
                if (!fKnown) pfrom->QueueMessage("tx", block.vtx[match.first]);
            }
        }
    }

    if (inv.hash == pfrom->hashContinue) {
        // The peer asks for the next batch when it sees our tip.
        std::vector<CInv> vInv{CInv(INV_BLOCK, chainActive.Tip()->GetBlockHash())};
        pfrom->QueueMessage("inv", vInv);
        pfrom->hashContinue = uint256();
    }
    return true;
}

// The command of the message that carries an item found by its owner's
// lookup: the inventory type names ("mn announce", ...) are not commands.
const char* AnswerCommand(int nType)
{
    switch (nType) {
    case INV_TX_LOCK_REQUEST:
        return "ix";
    case INV_TX_LOCK_VOTE:
        return "txlvote";
    case INV_MN_WINNER:
        return "mnw";
    case INV_MN_BUDGET_VOTE:
        return "mvote";
    case INV_MN_BUDGET_PROPOSAL:
        return "mprop";
    case INV_MN_BUDGET_FINALIZED:
        return "fbs";
    case INV_MN_BUDGET_FINALIZED_VOTE:
        return "fbvote";
    case INV_MN_ANNOUNCE:
        return "mnb";
    case INV_MN_PING:
        return "mnp";
    default:
        return CInv(nType, uint256()).GetCommand();
    }
}

// Appends the item's network form, looked up under its owner's lock, to ss.
bool WriteNonBlockItem(const CInv& inv, CDataStream& ss)
{
    switch (inv.type) {
    case INV_TX: {
        CTransaction tx;
        if (!mempool.Lookup(inv.hash, tx)) return false;
        ss << tx;
        return true;
    }
    case INV_TX_LOCK_REQUEST:
    case INV_TX_LOCK_VOTE:
    case INV_SPORK:
    case INV_MN_WINNER:
    case INV_MN_BUDGET_VOTE:
    case INV_MN_BUDGET_PROPOSAL:
    case INV_MN_BUDGET_FINALIZED:
    case INV_MN_BUDGET_FINALIZED_VOTE:
    case INV_MN_ANNOUNCE:
    case INV_MN_PING:
        return NetMessageHandler().WriteInventoryItem(inv, ss);
    default:
        // Scan errors and quorums are only ever served from the relay cache.
        return false;
    }
}

} // namespace

void ProcessGetData(CNode* pfrom)
{
    LOCK(cs_main);
    std::vector<CInv> vNotFound;
    auto it = pfrom->vRecvGetData.begin();
    while (it != pfrom->vRecvGetData.end()) {
        if (pfrom->nSendSize >= GetSendBufferLimit()) break;
        boost::this_thread::interruption_point();

        const CInv inv = *it;
        ++it;
        const bool fBlock = inv.type == INV_BLOCK || inv.type == INV_FILTERED_BLOCK;
        if (fBlock) {
            if (!AnswerBlockRequest(pfrom, inv)) break;
        } else if (inv.IsKnownType()) {
            bool fPushed = false;
            {
                LOCK(cs_mapRelay);
                const auto itRelay = mapRelay.find(inv);
                if (itRelay != mapRelay.end()) {
                    // A stream is written as its bytes, with no length prefix.
                    pfrom->QueueMessage(inv.GetCommand(), itRelay->second);
                    fPushed = true;
                }
            }
            if (!fPushed) {
                CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
                ss.reserve(1000);
                if (WriteNonBlockItem(inv, ss)) {
                    pfrom->QueueMessage(AnswerCommand(inv.type), ss);
                    fPushed = true;
                }
            }
            if (!fPushed) vNotFound.push_back(inv);
        }

        validationSignals.NotifyInventory(inv.hash);
        // At most one block per call keeps the peer from monopolising us.
        if (fBlock) break;
    }
    pfrom->vRecvGetData.erase(pfrom->vRecvGetData.begin(), it);

    if (!vNotFound.empty()) pfrom->QueueMessage("notfound", vNotFound);
}
