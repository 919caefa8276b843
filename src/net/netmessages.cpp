// Handlers of the core peer commands: addresses, inventory, data and block
// requests, transactions with orphan resolution, blocks, the memory-pool
// listing, ping and pong, alerts, rejects and the bloom-filter commands.
#include "net/messagehandler.h"
#include "net/netmessages.h"

#include "chain/alert.h"
#include "chain/blockaccept.h"
#include "chain/main.h"
#include "chain/txaccept.h"
#include "chain/txmempool.h"
#include "chain/validationinterface.h"
#include "consensus/block.h"
#include "consensus/chain.h"
#include "consensus/coins.h"
#include "consensus/transaction.h"
#include "consensus/validationstate.h"
#include "net/activeprotocol.h"
#include "net/bloom.h"
#include "net/netconnect.h"
#include "net/netprocessing.h"
#include "net/orphantx.h"
#include "net/peersync.h"
#include "net/timedata.h"
#include "util/hash.h"
#include "util/logging.h"
#include "util/random.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <vector>

namespace {

// Longest command named in a "reject".
const unsigned int MAX_REJECT_COMMAND_LENGTH = 12;
// Largest element "filteradd" may insert.
const unsigned int MAX_FILTER_ELEMENT_SIZE = 520;
// Most addresses taken from one "addr".
const unsigned int MAX_ADDR_ENTRIES = 1000;

// Mixed into the address-relay key; drawn at the first relay. Guarded by
// cs_vNodes.
uint256 hashAddrRelaySalt;

// Queues addr to the one or two peers chosen for it today.
void RelayAddress(const CAddress& addr, bool fReachable)
{
    LOCK(cs_vNodes);
    // Zero stands for "not drawn yet". Once drawn the salt stays, because a new one would change
    // which peers an address goes to.
    if (!hashAddrRelaySalt) hashAddrRelaySalt = GetRandomHash();

    const uint64_t hashAddr = addr.GetAddressHash();
    // The division gives a day number, and adding hashAddr first moves the changeover to a
    // different moment for different addresses. With a hashAddr of 3600 the number steps up at
    // 23:00 UTC instead of midnight. Within such a day the key is constant, so hearing the same
    // address again picks from the same ranking of peers and does not spread it wider.
    uint256 hashRand = hashAddrRelaySalt ^ uint256(hashAddr << 32) ^
                       uint256(static_cast<uint64_t>((GetTime() + hashAddr) / 86400));
    hashRand = DoubleSha256(hashRand.begin(), hashRand.end());

    // Equal keys keep the order of vNodes.
    std::multimap<uint256, CNode*> mapMix;
    for (CNode* pnode : vNodes) {
        if (pnode->nVersion < ADDRESS_TIME_VERSION) continue;
        // The object's address stands in for a peer identity: it stays the same while the peer is
        // connected, so the peer's rank for a given address holds too. The low 32 bits are enough,
        // as a clash only produces equal keys.
        const uint32_t nPointer = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pnode));
        const uint256 hashKey = hashRand ^ uint256(static_cast<uint64_t>(nPointer));
        mapMix.emplace(DoubleSha256(hashKey.begin(), hashKey.end()), pnode);
    }
    int nRelayNodes = fReachable ? 2 : 1;
    // The map is sorted by hash, so taking its first entries amounts to a salted draw. With fewer
    // eligible peers than nRelayNodes the loop simply ends early.
    for (auto it = mapMix.begin(); it != mapMix.end() && nRelayNodes-- > 0; ++it)
        it->second->QueueAddress(addr);
}

// The orphans waiting for hashAccepted and, in turn, for each orphan this
// accepts: accepted ones are relayed, invalid ones punish their sender.
void ResolveOrphans(const uint256& hashAccepted)
{
    // Grows while it is walked: if orphan B spends the accepted A and orphan C spends B, it
    // becomes A, B, C and chains of orphans resolve without recursion.
    std::deque<uint256> vWorkQueue{hashAccepted};
    std::vector<uint256> vEraseQueue;
    std::set<NodeId> setMisbehaving;
    // An index is used because push_back on a deque invalidates iterators.
    for (size_t i = 0; i < vWorkQueue.size(); i++) {
        const auto itByPrev = mapOrphanTxByPrev.find(vWorkQueue[i]);
        if (itByPrev == mapOrphanTxByPrev.end()) continue;
        // A copy: the set may change while the orphans are tried.
        const std::set<uint256> setOrphans = itByPrev->second;
        for (const uint256& orphanHash : setOrphans) {
            const auto itOrphan = mapOrphanTx.find(orphanHash);
            if (itOrphan == mapOrphanTx.end()) continue;
            // Copied along with the sender's id, so nothing below depends on the pool entry
            // staying in place.
            const CTransaction orphanTx = itOrphan->second.tx;
            const NodeId fromPeer = itOrphan->second.nFromPeer;
            // One scored orphan is enough to stop trying this sender's others for the rest of the
            // call, so a peer is punished at most once here. The skipped orphans stay in the pool.
            if (setMisbehaving.count(fromPeer)) continue;

            // There are three outcomes. An accepted orphan is relayed and its hash queued, a
            // refused one with its inputs present is dropped, and one that still lacks another
            // parent matches neither branch and keeps waiting.
            bool fMissingInputs2 = false;
            CValidationState stateDummy;
            if (AcceptToMemoryPool(mempool, stateDummy, orphanTx, true, &fMissingInputs2)) {
                LogForCategory("mempool", "   accepted orphan tx %s\n", orphanHash.ToString());
                BroadcastTransaction(orphanTx);
                vWorkQueue.push_back(orphanHash);
                vEraseQueue.push_back(orphanHash);
            } else if (!fMissingInputs2) {
                int nDos = 0;
                // Only a positive score punishes. A transaction refused with score zero is still
                // removed below, since the parent it waited for will not change that result.
                if (stateDummy.IsInvalidWithScore(nDos) && nDos > 0) {
                    Misbehaving(fromPeer, nDos);
                    setMisbehaving.insert(fromPeer);
                    LogForCategory("mempool", "   invalid orphan tx %s\n", orphanHash.ToString());
                }
                LogForCategory("mempool", "   removed orphan tx %s\n", orphanHash.ToString());
                vEraseQueue.push_back(orphanHash);
            }
            mempool.check(pcoinsTip);
        }
    }
    // Removal waits until the walk is over, so the lookups above run against a pool that this
    // function has not yet thinned out.
    for (const uint256& hash : vEraseQueue)
        RemoveOrphanTransaction(hash);
}

} // namespace

// The optional hash goes last. ProcessRejectMessage expects one after "tx" and "block", so callers
// rejecting those commands must pass pHash.
void QueueReject(CNode* pnode, const std::string& strCommand, unsigned char nCode, const std::string& strReason,
                 const uint256* pHash)
{
    // The same limit bounds the reason when ProcessRejectMessage reads it, so both ends agree on
    // the longest text.
    const std::string strReasonCut = strReason.substr(0, MAX_REJECT_REASON_LENGTH);
    if (pHash)
        pnode->QueueMessage("reject", strCommand, nCode, strReasonCut, *pHash);
    else
        pnode->QueueMessage("reject", strCommand, nCode, strReasonCut);
}

bool ProcessAddrMessage(CNode* pfrom, CDataStream& vRecv)
{
    std::vector<CAddress> vAddr;
    vRecv >> vAddr;

    // Old peers are not listened to once the book is reasonably full.
    if (pfrom->nVersion < ADDRESS_TIME_VERSION && addrman.size() > 1000) return true;
    if (vAddr.size() > MAX_ADDR_ENTRIES) {
        Misbehaving(pfrom->id, 20);
        return ReportError("message addr size() = %u", vAddr.size());
    }

    const int64_t nNow = GetNetworkAdjustedTime();
    const int64_t nSince = nNow - 10 * 60;
    std::vector<CAddress> vAddrOk;
    for (CAddress& addr : vAddr) {
        boost::this_thread::interruption_point();

        // An implausible time is replaced, not refused: the address is kept but dated five days
        // back. A stamp one hour ahead therefore fails the freshness test below and is not
        // relayed, though it can still reach addrman.
        if (addr.nTime <= 100000000 || addr.nTime > nNow + 10 * 60) addr.nTime = nNow - 5 * 24 * 60 * 60;
        pfrom->setAddrKnown.insert(addr);
        const bool fReachable = IsNetworkReachable(addr);
        // Only small, fresh, unsolicited announcements are gossiped on. A list of 11 addresses is
        // relayed not at all, even if each is a minute old, and nothing is relayed while fGetAddr
        // is set, which keeps bulk answers from flooding other peers.
        if (addr.nTime > nSince && !pfrom->fGetAddr && vAddr.size() <= 10 && addr.IsRoutable())
            RelayAddress(addr, fReachable);
        // An address on a network we can't reach may still be relayed, to one peer instead of two,
        // but is not stored.
        if (fReachable) vAddrOk.push_back(addr);
    }
    addrman.Add(vAddrOk, pfrom->addr, 2 * 60 * 60);
    // A full list of 1000 suggests that more will follow, so the flag stays set; 999 or fewer end
    // the answer, and later lists from this peer can be relayed.
    if (vAddr.size() < MAX_ADDR_ENTRIES) pfrom->fGetAddr = false;
    // A one-shot connection ends once addresses have arrived.
    if (pfrom->fOneShot) pfrom->fDisconnect = true;
    return true;
}

bool ProcessInvMessage(CNode* pfrom, CDataStream& vRecv)
{
    std::vector<CInv> vInv;
    vRecv >> vInv;
    if (vInv.size() > MAX_INV_ENTRIES) {
        Misbehaving(pfrom->id, 20);
        return ReportError("message inv size() = %u", vInv.size());
    }

    // Held over the whole list, since the lookups in the block index and mapInFlightBlocks, and
    // the decisions based on them, must agree.
    LOCK(cs_main);
    std::vector<CInv> vToFetch;
    // During an import or reindex nothing is requested, but the announcements are still recorded,
    // so what the peer has is known afterwards.
    const bool fBusyImporting = fImportingBlocks || fReindexing;
    for (const CInv& inv : vInv) {
        boost::this_thread::interruption_point();
        pfrom->MarkInventoryKnown(inv);

        const bool fAlreadyHave = HaveInventoryItem(inv);
        LogForCategory("net", "got inv: %s  %s peer=%d\n", inv.ToString(), fAlreadyHave ? "have" : "new", pfrom->id);

        // Items other than blocks go through RequestItem one at a time. Blocks are gathered in
        // vToFetch and asked for in a single "getdata" after the loop.
        if (!fAlreadyHave && !fBusyImporting && inv.type != INV_BLOCK) pfrom->RequestItem(inv);

        if (inv.type == INV_BLOCK) {
            // Done for blocks we already have as well: the point is what the peer holds, not what
            // we lack.
            UpdateBlockAvailability(pfrom->id, inv.hash);
            if (!fAlreadyHave && !fBusyImporting && !mapInFlightBlocks.count(inv.hash)) {
                vToFetch.push_back(inv);
                LogForCategory("net", "getblocks (%d) %s to peer=%d\n",
                               pindexMostWorkHeader ? pindexMostWorkHeader->nHeight : -1, inv.hash.ToString(),
                               pfrom->id);
            }
        }

        validationSignals.NotifyInventory(inv.hash);

        // Checked after each item, so a long list cannot run on once the peer's send queue is past
        // twice the limit. Returning here also drops the blocks gathered in vToFetch, as their
        // request is sent only after the loop.
        if (pfrom->nSendSize > 2 * static_cast<size_t>(GetSendBufferLimit())) {
            Misbehaving(pfrom->id, 50);
            return ReportError("send buffer size() = %u", pfrom->nSendSize.load());
        }
    }
    if (!vToFetch.empty()) pfrom->QueueMessage("getdata", vToFetch);
    return true;
}

bool ProcessGetDataMessage(CNode* pfrom, CDataStream& vRecv)
{
    std::vector<CInv> vInv;
    vRecv >> vInv;
    if (vInv.size() > MAX_INV_ENTRIES) {
        Misbehaving(pfrom->id, 20);
        return ReportError("message getdata size() = %u", vInv.size());
    }

    if (fDebug || vInv.size() != 1)
        LogForCategory("net", "received getdata (%u invsz) peer=%d\n", vInv.size(), pfrom->id);
    // The test for an empty list protects vInv[0]: in debug mode an empty request logs only the
    // count line above.
    if ((fDebug && !vInv.empty()) || vInv.size() == 1)
        LogForCategory("net", "received getdata for: %s peer=%d\n", vInv[0].ToString(), pfrom->id);

    // Appended behind requests still waiting from earlier messages, so these keep their place in
    // the queue.
    pfrom->vRecvGetData.insert(pfrom->vRecvGetData.end(), vInv.begin(), vInv.end());
    ProcessGetData(pfrom);
    return true;
}

bool ProcessGetBlocksMessage(CNode* pfrom, CDataStream& vRecv)
{
    CBlockLocator locator;
    uint256 hashStop;
    vRecv >> locator >> hashStop;

    LOCK(cs_main);
    CBlockIndex* pindex = FindLocatorFork(chainActive, locator);
    // The fork block is common to both sides, so the answer starts with its successor. A peer
    // already at our tip gets a null pindex here, and no "inv" is sent.
    if (pindex) pindex = chainActive.Next(pindex);

    int nLimit = 500;
    LogForCategory("net", "getblocks %d to %s limit %d from peer=%d\n", pindex ? pindex->nHeight : -1,
                   !hashStop ? "end" : hashStop.ToString(), nLimit, pfrom->id);
    // The answer goes out at once and lists every block, also those the peer
    // was told of before: a node keeps no blocks whose parent it lacks, so a
    // peer that dropped such a block must be able to ask for it again.
    std::vector<CInv> vInv;
    for (; pindex; pindex = chainActive.Next(pindex)) {
        // Tested before the block is added, so the stop block itself is not listed. A zero
        // hashStop matches no block and leaves only the limit or the tip to end the walk.
        if (pindex->GetBlockHash() == hashStop) {
            LogForCategory("net", "  getblocks stopping at %d %s\n", pindex->nHeight, pindex->GetBlockHash().ToString());
            break;
        }
        vInv.emplace_back(INV_BLOCK, pindex->GetBlockHash());
        // With the fork at height 100 and a tip at 1000, blocks 101 to 600 are listed and
        // hashContinue becomes the hash of block 600.
        if (--nLimit <= 0) {
            // The request of this block makes the peer ask for the next batch.
            LogForCategory("net", "  getblocks stopping at limit %d %s\n", pindex->nHeight,
                           pindex->GetBlockHash().ToString());
            pfrom->hashContinue = pindex->GetBlockHash();
            break;
        }
    }
    if (!vInv.empty()) {
        {
            LOCK(pfrom->cs_inventory);
            for (const CInv& inv : vInv)
                pfrom->setInventoryKnown.insert(inv);
        }
        pfrom->QueueMessage("inv", vInv);
    }
    return true;
}

bool ProcessTxMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv)
{
    CTransaction tx;
    vRecv >> tx;
    const CInv inv(INV_TX, tx.GetHash());
    pfrom->MarkInventoryKnown(inv);

    LOCK(cs_main);
    bool fMissingInputs = false;
    CValidationState state;
    // Erased before validation, so the request counts as answered whatever the verdict on the
    // transaction.
    mapRequestedAt.erase(inv);

    if (AcceptToMemoryPool(mempool, state, tx, true, &fMissingInputs)) {
        mempool.check(pcoinsTip);
        BroadcastTransaction(tx);
        LogForCategory("mempool", "AcceptToMemoryPool: peer=%d %s : accepted %s (poolsz %u)\n", pfrom->id,
                       pfrom->cleanSubVer, tx.GetHash().ToString(), mempool.TxCount());
        // The pool must already hold this transaction, because the orphans tried now spend its
        // outputs. cs_main is still held, as the orphan maps and the pool are worked on together.
        ResolveOrphans(inv.hash);
    } else if (fMissingInputs) {
        StoreOrphanTransaction(tx, pfrom->id);
        // Trimming follows storing, so the pool is back within its limit before the lock is
        // released.
        const unsigned int nEvicted = TrimOrphanPool(GetMaxOrphanTransactions());
        if (nEvicted > 0) LogForCategory("mempool", "mapOrphan overflow, removed %u tx\n", nEvicted);
    } else if (pfrom->fWhitelisted) {
        // A whitelisted peer's transaction goes out again even when we had it,
        // but never one refused as invalid: that would spread bad data.
        int nDosRefused = 0;
        // A refusal with score zero is still passed on for such a peer, whereas one with a score
        // of, say, 10 is not.
        if (!state.IsInvalidWithScore(nDosRefused) || nDosRefused == 0) BroadcastTransaction(tx);
    }

    int nDoS = 0;
    // Reached from each branch above. An invalid state with score zero still earns a "reject", but
    // no penalty.
    if (state.IsInvalidWithScore(nDoS)) {
        LogForCategory("mempool", "%s from peer=%d %s was not accepted into the memory pool: %s\n",
                       tx.GetHash().ToString(), pfrom->id, pfrom->cleanSubVer, state.GetRejectReason());
        QueueReject(pfrom, strCommand, state.GetRejectCode(), state.GetRejectReason(), &inv.hash);
        if (nDoS > 0) Misbehaving(pfrom->id, nDoS);
    }
    return true;
}

bool ProcessBlockMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv)
{
    CBlock block;
    vRecv >> block;
    const uint256 hashBlock = block.GetHash();
    const CInv inv(INV_BLOCK, hashBlock);
    LogForCategory("net", "received block %s peer=%d\n", hashBlock.ToString(), pfrom->id);

    bool fParentKnown = false;
    bool fKnown = false;
    {
        // The lock covers just the two lookups and is released before ProcessNewBlock, which is
        // called without this function holding cs_main.
        LOCK(cs_main);
        fParentKnown = mapBlockIndex.count(block.hashPrevBlock) > 0;
        fKnown = mapBlockIndex.count(hashBlock) > 0;
    }

    if (fParentKnown) {
        pfrom->MarkInventoryKnown(inv);
        if (fKnown) {
            LogForCategory("net", "%s : Already processed block %s, skipping ProcessNewBlock()\n", "ProcessMessage",
                           hashBlock.ToString());
            return true;
        }
        CValidationState state;
        ProcessNewBlock(state, pfrom->id, &block);
        int nDoS = 0;
        if (state.IsInvalidWithScore(nDoS)) {
            QueueReject(pfrom, strCommand, state.GetRejectCode(), state.GetRejectReason(), &hashBlock);
            if (nDoS > 0) {
                // The penalty is skipped rather than waited for.
                TRY_LOCK(cs_main, lockMain);
                if (lockMain) Misbehaving(pfrom->id, nDoS);
            }
        }
        // Reached once a new block with a known parent has been processed, whether or not it was
        // valid. The repeated-block return above skips it.
        DisconnectOldProtocol(pfrom, GetActiveProtocolVersion(), strCommand);
    } else {
        // A block whose parent is unknown is not kept: ask for everything
        // after our chain's fork with the peer, which includes this block
        // again, so nothing between it and the peer's tip is left out. A
        // parent already asked for from the same tip is not asked for again
        // within the interval, so a stream of such blocks draws no stream of
        // requests.
        CBlockLocator locator;
        // Stays zero when the chain has no tip yet, and is compared like any other value.
        uint256 hashTip;
        {
            LOCK(cs_main);
            locator = chainActive.MakeLocator();
            if (chainActive.Tip()) hashTip = chainActive.Tip()->GetBlockHash();
        }
        const int64_t nNow = GetTimeMicroseconds();
        const int64_t nSince = nNow - pfrom->nOrphanAskedMicros;
        // A new asking window opens when our tip has moved, when the clock was set back so that
        // nSince is negative, or when the interval has run out. The time is stored only here, so
        // further requests within a window do not prolong it.
        if (hashTip != pfrom->hashOrphanTipAsked || nSince < 0 || nSince >= ORPHAN_GETBLOCKS_INTERVAL_MICROS) {
            pfrom->setOrphanParentsAsked.clear();
            pfrom->hashOrphanTipAsked = hashTip;
            pfrom->nOrphanAskedMicros = nNow;
        }
        // The insert both tests and records. Two blocks with parent P inside one window draw one
        // "getblocks", while a block with another parent Q still draws its own.
        if (!pfrom->setOrphanParentsAsked.insert(block.hashPrevBlock).second) return true;
        pfrom->QueueMessage("getblocks", locator, uint256());
    }
    return true;
}

bool ProcessGetAddrMessage(CNode* pfrom)
{
    // Whatever still waited to be sent is dropped, so the answer starts from a fresh selection.
    pfrom->vAddrToSend.clear();
    for (const CAddress& addr : addrman.GetAddr())
        pfrom->QueueAddress(addr);
    return true;
}

bool ProcessMempoolMessage(CNode* pfrom)
{
    // Taken in this order because cs_main comes before cs_filter everywhere. The filter lock is
    // held throughout since the filter commands delete and replace pfilter.
    LOCK2(cs_main, pfrom->cs_filter);
    std::vector<uint256> vtxid;
    mempool.ListTxHashes(vtxid);
    std::vector<CInv> vInv;
    for (const uint256& hash : vtxid) {
        CTransaction tx;
        // The hashes were listed beforehand, so one that can no longer be looked up is passed
        // over.
        if (!mempool.Lookup(hash, tx)) continue;
        if (!pfrom->pfilter || pfrom->pfilter->IsRelevantAndUpdate(tx)) vInv.emplace_back(INV_TX, hash);
        // Full batches go out at once to respect the limit that receivers enforce in
        // ProcessInvMessage. One match more than the limit gives a second message with a single
        // entry, and an exact multiple leaves nothing for the send after the loop.
        if (vInv.size() == MAX_INV_ENTRIES) {
            pfrom->QueueMessage("inv", vInv);
            vInv.clear();
        }
    }
    if (!vInv.empty()) pfrom->QueueMessage("inv", vInv);
    return true;
}

bool ProcessPingMessage(CNode* pfrom, CDataStream& vRecv)
{
    // An older peer's ping has no nonce to echo, so nothing is read and no "pong" is sent.
    if (pfrom->nVersion >= PING_NONCE_VERSION) {
        uint64_t nonce = 0;
        vRecv >> nonce;
        pfrom->QueueMessage("pong", nonce);
    }
    return true;
}

bool ProcessPongMessage(CNode* pfrom, CDataStream& vRecv, int64_t nTimeReceived)
{
    const size_t nAvail = vRecv.size();
    uint64_t nonce = 0;
    bool fFinished = false;
    std::string strProblem;

    // The size is tested first so that a short payload ends the ping through the last branch
    // instead of failing inside the stream read.
    if (nAvail >= sizeof(nonce)) {
        vRecv >> nonce;
        // Zero means that no ping is outstanding, which is also why line of state is reset to zero
        // once a ping is finished.
        if (pfrom->nPingNonceSent == 0) {
            strProblem = "Unsolicited pong without ping";
        } else if (nonce == pfrom->nPingNonceSent) {
            fFinished = true;
            // In microseconds: a ping started at 5,000,000 and answered at 5,080,000 took 80,000.
            // A zero or negative result keeps the previous measurement, yet the ping still counts
            // as finished.
            const int64_t nPingUsecTime = nTimeReceived - pfrom->nPingUsecStart;
            if (nPingUsecTime > 0)
                pfrom->nPingUsecTime = nPingUsecTime;
            else
                strProblem = "Timing mishap";
        } else {
            // The ping stays outstanding after a wrong nonce, so the matching answer can still
            // arrive and be measured.
            strProblem = "Nonce mismatch";
            if (nonce == 0) {
                // A zero nonce cancels the ping.
                fFinished = true;
                strProblem = "Nonce zero";
            }
        }
    } else {
        fFinished = true;
        strProblem = "Short payload";
    }

    if (!strProblem.empty())
        LogForCategory("net", "pong peer=%d %s: %s, %x expected, %x received, %u bytes\n", pfrom->id,
                       pfrom->cleanSubVer, strProblem, pfrom->nPingNonceSent.load(), nonce, nAvail);
    if (fFinished) pfrom->nPingNonceSent = 0;
    return true;
}

bool RelayAlert(const CAlert& alert, CNode* pnode)
{
    if (!alert.IsInForce()) return false;
    // Must come before the insert below: a peer whose version is still 0 is not marked, so the
    // alert can be offered to it later.
    if (pnode->nVersion == 0) return false;
    // Offered once per peer, whether or not it is sent.
    if (!pnode->setAlertsKnown.insert(alert.GetHash()).second) return false;
    // One reason suffices. An alert that concerns neither the peer nor us is still passed on until
    // nRelayUntil, so that it can reach nodes it does concern.
    if (alert.AppliesToVersion(pnode->nVersion, pnode->strSubVer) || alert.AppliesToMe() ||
        GetNetworkAdjustedTime() < alert.nRelayUntil) {
        pnode->QueueMessage("alert", alert);
        return true;
    }
    return false;
}

bool ProcessAlertMessage(CNode* pfrom, CDataStream& vRecv)
{
    CAlert alert;
    vRecv >> alert;
    const uint256 alertHash = alert.GetHash();
    if (pfrom->setAlertsKnown.count(alertHash)) return true;

    if (alert.ProcessAlert(true)) {
        // Marked before the loop, which also visits the sender: RelayAlert then finds the hash
        // known and does not send the alert back.
        pfrom->setAlertsKnown.insert(alertHash);
        LOCK(cs_vNodes);
        for (CNode* pnode : vNodes)
            RelayAlert(alert, pnode);
    } else {
        // A refused alert is not recorded as known, so sending it again costs the peer another 10
        // points.
        Misbehaving(pfrom->id, 10);
    }
    return true;
}

bool ProcessRejectMessage(CNode* pfrom, CDataStream& vRecv)
{
    // The content serves only the debug log, so otherwise the payload is left unread.
    if (!fDebug) return true;
    try {
        std::string strMsg;
        unsigned char ccode = 0;
        std::string strReason;
        vRecv >> BoundedString(strMsg, MAX_REJECT_COMMAND_LENGTH) >> ccode >>
            BoundedString(strReason, MAX_REJECT_REASON_LENGTH);

        // std::to_string prints the code as a number; appending the unsigned char directly would
        // add a raw character.
        std::string strText = strMsg + " code " + std::to_string(ccode) + ": " + strReason;
        if (strMsg == "block" || strMsg == "tx") {
            uint256 hash;
            vRecv >> hash;
            strText += ": hash " + hash.ToString();
        }
        LogForCategory("net", "Reject %s\n", StripUnsafeCharacters(strText));
    } catch (const std::ios_base::failure&) {
        // No "reject" answers a "reject".
        LogForCategory("net", "Unparseable reject message received\n");
    }
    return true;
}

bool ProcessFilterLoadMessage(CNode* pfrom, CDataStream& vRecv)
{
    // Read into a local first, so the peer's current filter is replaced only after the new one has
    // passed the size check.
    CTxBloomFilter filter;
    vRecv >> filter;
    if (!filter.IsWithinLimits()) {
        // The old filter stays.
        Misbehaving(pfrom->id, 100);
    } else {
        // ProcessMempoolMessage uses pfilter under this same lock, so it cannot meet a deleted
        // filter between the two steps.
        LOCK(pfrom->cs_filter);
        delete pfrom->pfilter;
        pfrom->pfilter = new CTxBloomFilter(filter);
        pfrom->pfilter->RefreshFullEmpty();
    }
    pfrom->fRelayTxes = true;
    return true;
}

bool ProcessFilterAddMessage(CNode* pfrom, CDataStream& vRecv)
{
    std::vector<unsigned char> vData;
    vRecv >> vData;
    // An element of 520 bytes is accepted and one of 521 is punished, before any lock is taken.
    if (vData.size() > MAX_FILTER_ELEMENT_SIZE) {
        Misbehaving(pfrom->id, 100);
        return true;
    }
    bool fHaveFilter = false;
    {
        LOCK(pfrom->cs_filter);
        if (pfrom->pfilter) {
            pfrom->pfilter->Insert(vData);
            fHaveFilter = true;
        }
    }
    // Outside cs_filter: Misbehaving takes cs_main, which comes first.
    if (!fHaveFilter) Misbehaving(pfrom->id, 100);
    return true;
}

bool ProcessFilterClearMessage(CNode* pfrom)
{
    LOCK(pfrom->cs_filter);
    delete pfrom->pfilter;
    // A default filter takes the old one's place, not a null pointer, so a later "filteradd" finds
    // a filter and is not punished.
    pfrom->pfilter = new CTxBloomFilter();
    pfrom->fRelayTxes = true;
    return true;
}

// A true result means "do not ask for it", which is broader than having the item.
// ProcessInvMessage calls this with cs_main held, which the maps read here rely on.
bool HaveInventoryItem(const CInv& inv)
{
    switch (inv.type) {
    case INV_TX:
        // An orphan counts as held, so a transaction waiting for its parent is not requested again
        // from each peer that announces it.
        return mempool.HasTx(inv.hash) || mapOrphanTx.count(inv.hash) || pcoinsTip->HasCoins(inv.hash);
    case INV_BLOCK:
        // An index entry is enough; whether the block's data is stored is not checked here.
        return mapBlockIndex.count(inv.hash) > 0;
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
        return NetMessageHandler().AlreadyHave(inv);
    default:
        // Filtered blocks, scan errors, quorums and unknown types are never
        // asked for.
        return true;
    }
}
