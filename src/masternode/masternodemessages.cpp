// The masternode list messages: "mnb" announcements, "mnp" pings and "dseg"
// list requests from peers, and our own requests for one entry or the list.
//
// A received announcement or ping is held among the seen ones only while it
// is checked and after it passed: what fails is taken back out, so it is
// neither served nor taken for the genuine message of the same hash, and is
// remembered by its whole content so that it is not checked again for a
// while. Failures that may pass later (cs_main busy, too few confirmations)
// are not remembered.
#include "masternode/masternodeman.h"

#include "consensus/chainparams.h"
#include "masternode/masternode-sync.h"
#include "masternode/signer.h"
#include "net/net.h"
#include "net/peersync.h"
#include "util/hash.h"
#include "util/logging.h"
#include "util/streams.h"
#include "util/util.h"
#include "util/utiltime.h"

namespace {

// Whether the map may take one more key: expired elements make room when it
// is full. Keeps the throttles peers can grow bounded.
template <typename Map, typename Key>
bool HasRoomFor(Map& map, const Key& key, int64_t nNow)
{
    if (map.count(key) || map.size() < MASTERNODE_MAX_THROTTLE_ENTRIES) return true;
    EraseExpiredTimes(map, nNow);
    return map.size() < MASTERNODE_MAX_THROTTLE_ENTRIES;
}

bool IsPublicAddress(const CNetAddr& addr)
{
    return !addr.IsRFC1918() && !addr.IsLocal();
}

template <typename T>
uint256 ContentHash(const T& obj)
{
    return SerializeHash(obj, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
}

} // namespace

void CMasternodeMan::ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv)
{
    if (strCommand != "mnb" && strCommand != "mnp" && strCommand != "dseg") return;
    if (fLiteMode) return;
    if (!masternodeSync.IsBlockchainSynced()) return;

    LOCK(cs_process_message);
    if (strCommand == "mnb")
        ProcessBroadcast(pfrom, vRecv);
    else if (strCommand == "mnp")
        ProcessPing(pfrom, vRecv);
    else
        ProcessListRequest(pfrom, vRecv);
}

void CMasternodeMan::ProcessBroadcast(CNode* pfrom, CDataStream& vRecv)
{
    CMasternodeBroadcast mnb;
    vRecv >> mnb;
    const uint256 hash = mnb.GetHash();
    const uint256 hashContent = ContentHash(mnb);
    {
        LOCK(cs);
        if (mapSeenBroadcasts.count(hash)) {
            masternodeSync.NoteMasternodeListItem(hash);
            return;
        }
        if (IsRejected(hashContent)) return;
        mapSeenBroadcasts.emplace(hash, mnb);
    }

    // Takes the announcement back out; remembers a final failure; punishes.
    auto fail = [&](int nDos, bool fRetry) {
        {
            LOCK(cs);
            mapSeenBroadcasts.erase(hash);
        }
        if (!fRetry) NoteRejected(hashContent);
        if (nDos > 0) Misbehaving(pfrom->id, nDos);
    };

    int nDos = 0;
    if (!mnb.CheckAndUpdate(nDos)) return fail(nDos, false);
    if (!masternodeSigner.InputPaysToKey(mnb.vin, mnb.pubKeyCollateralAddress)) {
        LogForCategory("masternode", "mnb - Got mismatched pubkey and vin\n");
        return fail(33, false);
    }
    bool fRetry = false;
    if (mnb.VerifyCollateralAndAdd(nDos, &fRetry)) {
        addrman.Add(CAddress(mnb.addr, NODE_NETWORK), pfrom->addr, 2 * 60 * 60);
        masternodeSync.NoteMasternodeListItem(hash);
        return;
    }
    LogForCategory("masternode", "mnb - Rejected Masternode entry %s\n", mnb.vin.prevout.hash.ToString());
    fail(nDos, fRetry);
}

void CMasternodeMan::ProcessPing(CNode* pfrom, CDataStream& vRecv)
{
    CMasternodePing mnp;
    vRecv >> mnp;
    LogForCategory("masternode", "mnp - Masternode ping, vin: %s\n", mnp.vin.prevout.hash.ToString());
    const uint256 hash = mnp.GetHash();
    const uint256 hashContent = ContentHash(mnp);
    {
        LOCK(cs);
        if (mapSeenPings.count(hash) || IsRejected(hashContent)) return;
        mapSeenPings.emplace(hash, mnp);
    }

    int nDos = 0;
    bool fRetry = false;
    if (mnp.CheckAndUpdate(nDos, true, &fRetry)) return;
    {
        LOCK(cs);
        mapSeenPings.erase(hash);
    }
    if (!fRetry) NoteRejected(hashContent);
    if (nDos > 0) {
        Misbehaving(pfrom->id, nDos);
    } else {
        LOCK(cs);
        if (Find(mnp.vin) != nullptr) return;
    }
    AskForMN(pfrom, mnp.vin);
}

void CMasternodeMan::ProcessListRequest(CNode* pfrom, CDataStream& vRecv)
{
    CTxIn vin;
    vRecv >> vin;
    const bool fWholeList = vin == CTxIn();

    if (fWholeList && IsPublicAddress(pfrom->addr) && Params().NetworkID() == CBaseChainParams::MAIN) {
        bool fAskedAlready = false;
        {
            LOCK(cs);
            const int64_t nNow = GetTime();
            const CNetAddr addrPeer(pfrom->addr);
            const auto it = mapPeerListRequests.find(addrPeer);
            fAskedAlready = it != mapPeerListRequests.end() && it->second > nNow;
            if (!fAskedAlready && HasRoomFor(mapPeerListRequests, addrPeer, nNow))
                mapPeerListRequests[addrPeer] = nNow + MASTERNODE_LIST_ASK_SECONDS;
        }
        if (fAskedAlready) {
            Misbehaving(pfrom->id, 34);
            LogForCategory("masternode", "dseg - peer already asked me for the list\n");
            return;
        }
    }

    int nInvCount = 0;
    {
        LOCK(cs);
        for (const CMasternode& mn : vMasternodeEntries) {
            if (mn.addr.IsRFC1918() || !mn.IsEnabled()) continue;
            LogForCategory("masternode", "dseg - Sending Masternode entry - %s \n", mn.vin.prevout.hash.ToString());
            if (!fWholeList && mn.vin != vin) continue;
            const CMasternodeBroadcast mnb(mn);
            const uint256 hash = mnb.GetHash();
            pfrom->QueueInventory(CInv(INV_MN_ANNOUNCE, hash));
            nInvCount++;
            mapSeenBroadcasts.emplace(hash, mnb);
            if (!fWholeList) {
                LogForCategory("masternode", "dseg - Sent 1 Masternode entry to peer %i\n", pfrom->id);
                return;
            }
        }
    }
    if (!fWholeList) return;
    pfrom->QueueMessage("ssc", int32_t(SYNC_ITEM_LIST), int32_t(nInvCount));
    LogForCategory("masternode", "dseg - Sent %d Masternode entries to peer %i\n", nInvCount, pfrom->id);
}

void CMasternodeMan::AskForMN(CNode* pnode, const CTxIn& vin)
{
    {
        LOCK(cs);
        const int64_t nNow = GetTime();
        const auto it = mapOwnEntryRequests.find(vin.prevout);
        if (it != mapOwnEntryRequests.end() && it->second > nNow) return;
        if (!HasRoomFor(mapOwnEntryRequests, vin.prevout, nNow)) return;
    }
    LogForCategory("masternode", "CMasternodeMan::AskForMN - Asking node for missing entry, vin: %s\n",
                   vin.prevout.hash.ToString());
    pnode->QueueMessage("dseg", vin);
    LOCK(cs);
    mapOwnEntryRequests[vin.prevout] = GetTime() + MASTERNODE_ENTRY_ASK_SECONDS;
}

void CMasternodeMan::RecordListRequest(CNode* pnode)
{
    const CNetAddr addrPeer(pnode->addr);
    {
        LOCK(cs);
        if (Params().NetworkID() == CBaseChainParams::MAIN && IsPublicAddress(addrPeer)) {
            const auto it = mapOwnListRequests.find(addrPeer);
            if (it != mapOwnListRequests.end() && it->second > GetTime()) {
                LogForCategory("masternode", "dseg - we already asked peer %i for the list; skipping...\n",
                               pnode->id);
                return;
            }
        }
        if (HasRoomFor(mapOwnListRequests, addrPeer, GetTime()))
            mapOwnListRequests[addrPeer] = GetTime() + MASTERNODE_LIST_ASK_SECONDS;
    }
    // Queued after cs is released: the send step asks this manager what it
    // has seen while holding the peer's cs_vSend, so cs_vSend comes first.
    pnode->QueueMessage("dseg", CTxIn());
}
