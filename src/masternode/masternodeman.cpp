// The masternode manager: its list and maps, lookups, counts, ranking,
// expiry, the deferred relays, and "mncache.dat".
#include "masternode/masternodeman.h"

#include "chain/main.h"
#include "consensus/chainparams.h"
#include "consensus/sporkvalues.h"
#include "masternode/masternode-payments.h"
#include "masternode/masternode-sync.h"
#include "net/activeprotocol.h"
#include "net/net.h"
#include "net/timedata.h"
#include "script/standard.h"
#include "util/adjustedtime.h"
#include "util/logging.h"
#include "util/random.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>

CMasternodeMan masternodeManager;

namespace {

// The key of an entry left in RankAll although it is not enabled: below the
// compact form of every score but zero.
const int64_t INACTIVE_RANK_KEY = 9999;

// Relays waiting for the end of this thread's outermost CRelayAfterLocks.
thread_local std::vector<CInv>* pvDeferredRelays = nullptr;

int MinProtocol(int protocolVersion)
{
    return protocolVersion == -1 ? masternodePayments.GetMinMasternodeProtocol() : protocolVersion;
}

} // namespace

CRelayAfterLocks::CRelayAfterLocks() : fOutermost(pvDeferredRelays == nullptr)
{
    if (fOutermost) pvDeferredRelays = &vInv;
}

CRelayAfterLocks::~CRelayAfterLocks()
{
    if (!fOutermost) return;
    pvDeferredRelays = nullptr;
    for (const CInv& inv : vInv)
        BroadcastInventory(inv);
}

void RelayMasternodeItem(const CInv& inv)
{
    if (pvDeferredRelays)
        pvDeferredRelays->push_back(inv);
    else
        BroadcastInventory(inv);
}

//
// The list.
//

void CMasternodeMan::Clear()
{
    LOCK(cs);
    vMasternodeEntries.clear();
    mapPeerListRequests.clear();
    mapOwnListRequests.clear();
    mapOwnEntryRequests.clear();
    mapSeenBroadcasts.clear();
    mapSeenPings.clear();
    mapRejectedMessages.clear();
    mapScoreKeys.clear();
}

int CMasternodeMan::size() const
{
    LOCK(cs);
    return static_cast<int>(vMasternodeEntries.size());
}

std::string CMasternodeMan::ToString() const
{
    LOCK(cs);
    return "Masternodes: " + std::to_string(vMasternodeEntries.size()) +
           ", peers who asked us for Masternode list: " + std::to_string(mapPeerListRequests.size()) +
           ", peers we asked for Masternode list: " + std::to_string(mapOwnListRequests.size()) +
           ", entries in Masternode list we asked for: " + std::to_string(mapOwnEntryRequests.size());
}

bool CMasternodeMan::Add(const CMasternode& mn)
{
    LOCK(cs);
    if (!mn.IsEnabled() || Find(mn.vin) != nullptr) return false;
    LogForCategory("masternode", "CMasternodeMan: Adding new Masternode %s - %i now\n", mn.vin.prevout.hash.ToString(),
                   vMasternodeEntries.size() + 1);
    vMasternodeEntries.push_back(mn);
    return true;
}

void CMasternodeMan::Remove(const CTxIn& vin)
{
    LOCK(cs);
    for (auto it = vMasternodeEntries.begin(); it != vMasternodeEntries.end(); ++it) {
        if (it->vin != vin) continue;
        LogForCategory("masternode", "CMasternodeMan: Removing Masternode %s - %i now\n", vin.prevout.hash.ToString(),
                       vMasternodeEntries.size() - 1);
        vMasternodeEntries.erase(it);
        return;
    }
}

CMasternode* CMasternodeMan::Find(const CTxIn& vin)
{
    LOCK(cs);
    for (CMasternode& mn : vMasternodeEntries)
        if (mn.vin.prevout == vin.prevout) return &mn;
    return nullptr;
}

CMasternode* CMasternodeMan::Find(const CPubKey& pubKeyMasternode)
{
    LOCK(cs);
    for (CMasternode& mn : vMasternodeEntries)
        if (mn.pubKeyMasternode == pubKeyMasternode) return &mn;
    return nullptr;
}

CMasternode* CMasternodeMan::FindByPayeeScript(const CScript& payee)
{
    LOCK(cs);
    for (CMasternode& mn : vMasternodeEntries)
        if (ScriptForDestination(mn.pubKeyCollateralAddress.GetID()) == payee) return &mn;
    return nullptr;
}

void CMasternodeMan::Check()
{
    LOCK(cs);
    for (CMasternode& mn : vMasternodeEntries)
        mn.Check();
}

void CMasternodeMan::ForgetBroadcast(const uint256& hash)
{
    LOCK(cs);
    mapSeenBroadcasts.erase(hash);
    masternodeSync.ForgetMasternodeListItem(hash);
}

void CMasternodeMan::CheckAndRemove(bool fForceExpiredRemoval)
{
    Check();
    LOCK(cs);
    const int nMinProtocol = masternodePayments.GetMinMasternodeProtocol();
    for (auto it = vMasternodeEntries.begin(); it != vMasternodeEntries.end();) {
        const bool fRemove = it->activeState == CMasternode::REMOVE || it->activeState == CMasternode::VIN_SPENT ||
                             (fForceExpiredRemoval && it->activeState == CMasternode::EXPIRED) ||
                             it->protocolVersion < nMinProtocol;
        if (!fRemove) {
            ++it;
            continue;
        }
        LogForCategory("masternode", "CMasternodeMan: Removing inactive Masternode %s - %i now\n",
                       it->vin.prevout.hash.ToString(), vMasternodeEntries.size() - 1);
        for (auto itSeen = mapSeenBroadcasts.begin(); itSeen != mapSeenBroadcasts.end();) {
            if (itSeen->second.vin != it->vin) {
                ++itSeen;
                continue;
            }
            masternodeSync.ForgetMasternodeListItem(itSeen->first);
            itSeen = mapSeenBroadcasts.erase(itSeen);
        }
        mapOwnEntryRequests.erase(it->vin.prevout);
        it = vMasternodeEntries.erase(it);
    }

    const int64_t nNow = GetTime();
    EraseExpiredTimes(mapPeerListRequests, nNow);
    EraseExpiredTimes(mapOwnListRequests, nNow);
    EraseExpiredTimes(mapOwnEntryRequests, nNow);
    EraseExpiredTimes(mapRejectedMessages, nNow);
    for (auto it = mapSeenBroadcasts.begin(); it != mapSeenBroadcasts.end();) {
        if (it->second.lastPing.sigTime >= nNow - MASTERNODE_SEEN_SECONDS) {
            ++it;
            continue;
        }
        masternodeSync.ForgetMasternodeListItem(it->first);
        it = mapSeenBroadcasts.erase(it);
    }
    for (auto it = mapSeenPings.begin(); it != mapSeenPings.end();)
        it = it->second.sigTime < nNow - MASTERNODE_SEEN_SECONDS ? mapSeenPings.erase(it) : std::next(it);
}

int CMasternodeMan::CountActive(int protocolVersion)
{
    LOCK(cs);
    const int nMinProtocol = MinProtocol(protocolVersion);
    int nCount = 0;
    for (CMasternode& mn : vMasternodeEntries) {
        mn.Check();
        if (mn.IsEnabled() && mn.protocolVersion >= nMinProtocol) nCount++;
    }
    return nCount;
}

int CMasternodeMan::CountMature()
{
    LOCK(cs);
    const int nActiveProtocol = GetActiveProtocolVersion();
    const bool fAgeMatters = IsSporkOn(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT);
    const int64_t nMinAge = ReadSporkValue(SPORK_16_MN_WINNER_MINIMUM_AGE);
    int nCount = 0;
    for (CMasternode& mn : vMasternodeEntries) {
        if (mn.protocolVersion < nActiveProtocol) continue;
        if (fAgeMatters && GetNetworkAdjustedTime() - mn.sigTime < nMinAge) continue;
        mn.Check();
        if (mn.IsEnabled()) nCount++;
    }
    return nCount;
}

void CMasternodeMan::CountByNetwork(int protocolVersion, int& ipv4, int& ipv6, int& onion)
{
    LOCK(cs);
    const int nMinProtocol = MinProtocol(protocolVersion);
    for (CMasternode& mn : vMasternodeEntries) {
        mn.Check();
        if (mn.protocolVersion < nMinProtocol) continue;
        switch (mn.addr.GetNetwork()) {
        case NET_IPV4:
            ipv4++;
            break;
        case NET_IPV6:
            ipv6++;
            break;
        case NET_TOR:
            onion++;
            break;
        default:
            break;
        }
    }
}

//
// Ranking.
//

namespace {

// Blocks whose scores are kept: the heights that votes arrive for at once.
const size_t SCORED_BLOCKS_KEPT = 8;

} // namespace

int64_t CMasternodeMan::ScoreKeyOf(const uint256& blockHash, const uint256& blockDigest, size_t i)
{
    auto it = mapScoreKeys.find(blockHash);
    if (it == mapScoreKeys.end()) {
        if (mapScoreKeys.size() >= SCORED_BLOCKS_KEPT) {
            const auto itOldest = std::min_element(mapScoreKeys.begin(), mapScoreKeys.end(),
                [](const auto& a, const auto& b) { return a.second.nLastUse < b.second.nLastUse; });
            mapScoreKeys.erase(itOldest);
        }
        it = mapScoreKeys.emplace(blockHash, CBlockScoreKeys()).first;
    }
    CBlockScoreKeys& keys = it->second;
    keys.nLastUse = ++nScoreKeyUses;
    if (keys.vKeys.size() < vMasternodeEntries.size()) keys.vKeys.resize(vMasternodeEntries.size());
    std::pair<COutPoint, int64_t>& key = keys.vKeys[i];
    const COutPoint& prevout = vMasternodeEntries[i].vin.prevout;
    if (key.first.IsNull() || !(key.first == prevout)) {
        key.first = prevout;
        key.second = MasternodeScore(blockHash, prevout, blockDigest).GetCompact(false);
    }
    return key.second;
}

std::vector<std::pair<int64_t, size_t>> CMasternodeMan::ScoredEntries(const uint256* pBlockHash, int64_t nBlockHeight,
                                                                      int minProtocol, bool fOnlyActive,
                                                                      bool fRankOf, bool fKeepInactive)
{
    const uint256 blockDigest = pBlockHash ? MasternodeBlockDigest(*pBlockHash) : uint256();
    const bool fAgeMatters = fRankOf && IsSporkOn(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT);
    const int64_t nMinAge = fAgeMatters ? ReadSporkValue(SPORK_16_MN_WINNER_MINIMUM_AGE) : 0;

    std::vector<std::pair<int64_t, size_t>> vRanked;
    for (size_t i = 0; i < vMasternodeEntries.size(); i++) {
        CMasternode& mn = vMasternodeEntries[i];
        if (mn.protocolVersion < minProtocol) {
            if (fRankOf) LogForCategory("masternode", "Skipping Masternode with obsolete version %d\n", mn.protocolVersion);
            continue;
        }
        if (fAgeMatters) {
            const int64_t nAge = GetNetworkAdjustedTime() - mn.sigTime;
            if (nAge < nMinAge) {
                LogForCategory("masternode", "Skipping just activated Masternode. Age: %ld\n", nAge);
                continue;
            }
        }
        if (fOnlyActive || fKeepInactive) mn.Check();
        if (fOnlyActive && !mn.IsEnabled()) continue;

        int64_t nKey = INACTIVE_RANK_KEY;
        if (!fKeepInactive || mn.IsEnabled()) {
            if (pBlockHash) {
                nKey = ScoreKeyOf(*pBlockHash, blockDigest, i);
            } else {
                LogForCategory("masternode", "CalculateScore ERROR - nHeight %d - Returned 0\n", nBlockHeight);
                nKey = 0;
            }
        }
        vRanked.emplace_back(nKey, i);
    }
    return vRanked;
}

std::vector<std::pair<int64_t, size_t>> CMasternodeMan::RankedEntries(const uint256* pBlockHash, int64_t nBlockHeight,
                                                                      int minProtocol, bool fOnlyActive,
                                                                      bool fRankOf, bool fKeepInactive)
{
    auto vRanked = ScoredEntries(pBlockHash, nBlockHeight, minProtocol, fOnlyActive, fRankOf, fKeepInactive);
    // Highest score first; equal scores by collateral, so that every node
    // ranks alike whatever the order of its list.
    std::sort(vRanked.begin(), vRanked.end(), [this](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first > b.first;
        return vMasternodeEntries[a.second].vin.prevout < vMasternodeEntries[b.second].vin.prevout;
    });
    return vRanked;
}

int CMasternodeMan::RankOf(const CTxIn& vin, int64_t nBlockHeight, int minProtocol, bool fOnlyActive)
{
    uint256 hash;
    if (!GetBlockHash(hash, static_cast<int>(nBlockHeight))) return -1;
    LOCK(cs);
    const auto vScored = ScoredEntries(&hash, nBlockHeight, minProtocol, fOnlyActive, true, false);
    // The position RankedEntries' order would give it: one more than the
    // entries ahead of it (higher score, or equal with a lower collateral).
    const auto itOwn = std::find_if(vScored.begin(), vScored.end(), [&](const auto& item) {
        return vMasternodeEntries[item.second].vin.prevout == vin.prevout;
    });
    if (itOwn == vScored.end()) return -1;
    const COutPoint& own = vin.prevout;
    int nRank = 1;
    for (const auto& item : vScored)
        if (item.first > itOwn->first ||
            (item.first == itOwn->first && vMasternodeEntries[item.second].vin.prevout < own))
            nRank++;
    return nRank;
}

std::vector<std::pair<int, CMasternode>> CMasternodeMan::RankAll(int64_t nBlockHeight, int minProtocol)
{
    std::vector<std::pair<int, CMasternode>> vRanks;
    uint256 hash;
    if (!GetBlockHash(hash, static_cast<int>(nBlockHeight))) return vRanks;
    LOCK(cs);
    const auto vRanked = RankedEntries(&hash, nBlockHeight, minProtocol, false, false, true);
    vRanks.reserve(vRanked.size());
    for (size_t i = 0; i < vRanked.size(); i++)
        vRanks.emplace_back(static_cast<int>(i + 1), vMasternodeEntries[vRanked[i].second]);
    return vRanks;
}

CMasternode* CMasternodeMan::GetEntryByRank(int nRank, int64_t nBlockHeight, int minProtocol, bool fOnlyActive)
{
    uint256 hash;
    const bool fHash = GetBlockHash(hash, static_cast<int>(nBlockHeight));
    LOCK(cs);
    const auto vRanked = RankedEntries(fHash ? &hash : nullptr, nBlockHeight, minProtocol, fOnlyActive, false, false);
    if (nRank < 1 || static_cast<size_t>(nRank) > vRanked.size()) return nullptr;
    return Find(vMasternodeEntries[vRanked[nRank - 1].second].vin);
}

CMasternode* CMasternodeMan::GetTopScoringMasternode(int nMod, int64_t nBlockHeight, int minProtocol)
{
    uint256 hash;
    const bool fHash = GetBlockHash(hash, static_cast<int>(nBlockHeight));
    const uint256 blockDigest = fHash ? MasternodeBlockDigest(hash) : uint256();
    LOCK(cs);
    CMasternode* pBest = nullptr;
    int64_t nBest = 0;
    for (CMasternode& mn : vMasternodeEntries) {
        mn.Check();
        if (mn.protocolVersion < minProtocol || !mn.IsEnabled()) continue;
        if (!fHash) {
            LogForCategory("masternode", "CalculateScore ERROR - nHeight %d - Returned 0\n", nBlockHeight);
            continue;
        }
        const int64_t nScore = MasternodeScore(hash, mn.vin.prevout, blockDigest).GetCompact(false);
        if (nScore > nBest) {
            nBest = nScore;
            pBest = &mn;
        }
    }
    return pBest;
}

CMasternode* CMasternodeMan::SelectNextPayee(int64_t nBlockHeight, bool fFilterSigTime, int& nCountRet)
{
    // The coming payees, the recent payments, the collateral ages and the
    // scores all read the chain, which their own lookups only try to lock:
    // waiting for cs_main here, before cs, keeps a busy chain from reading
    // as "not paid" and turning the choice into another than the peers'.
    LOCK2(cs_main, cs);
    const int nMnCount = CountActive();
    const int64_t nNow = GetNetworkAdjustedTime();
    // The coming blocks' payees and the recent payments, each found once for
    // all entries rather than once per entry.
    const std::set<CScript> setScheduled = masternodePayments.ScheduledPayees(static_cast<int>(nBlockHeight));
    const std::map<CScript, int64_t> mapPaymentTimes =
        masternodePayments.RecentPaymentTimes(CMasternode::PaymentSearchDepth());
    // The entries stay where they are while cs is held.
    std::vector<std::pair<int64_t, CMasternode*>> vecLastPaid;
    for (CMasternode& mn : vMasternodeEntries) {
        mn.Check();
        if (!mn.IsEnabled()) continue;
        if (mn.protocolVersion < masternodePayments.GetMinMasternodeProtocol()) continue;
        // Already the voted payee of one of the coming blocks.
        if (setScheduled.count(ScriptForDestination(mn.pubKeyCollateralAddress.GetID()))) continue;
        // Too recently announced to be paid yet.
        if (fFilterSigTime && mn.sigTime + nMnCount * 2.6 * 60 > nNow) continue;
        if (mn.GetCollateralAge() < nMnCount) continue;
        vecLastPaid.emplace_back(mn.SecondsSincePayment(mapPaymentTimes), &mn);
    }
    nCountRet = static_cast<int>(vecLastPaid.size());
    // Too few pass the announcement-age filter: choose without it.
    if (fFilterSigTime && nCountRet < nMnCount / 3) return SelectNextPayee(nBlockHeight, false, nCountRet);

    // Longest unpaid first; equal waits by collateral, so every node agrees.
    std::sort(vecLastPaid.begin(), vecLastPaid.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first > b.first;
        return a.second->vin.prevout < b.second->vin.prevout;
    });

    const int nTenth = CountActive() / 10;
    int nChecked = 0;
    uint256 nHigh;
    CMasternode* pBestMasternode = nullptr;
    for (const auto& item : vecLastPaid) {
        CMasternode* pmn = item.second;
        const uint256 n = pmn->CalculateScore(1, nBlockHeight - 100);
        if (n > nHigh) {
            nHigh = n;
            pBestMasternode = pmn;
        }
        nChecked++;
        if (nChecked >= nTenth) break;
    }
    return pBestMasternode;
}

CMasternode* CMasternodeMan::FindRandomNotInVec(const std::vector<CTxIn>& vecToExclude, int protocolVersion)
{
    LOCK(cs);
    const int nMinProtocol = MinProtocol(protocolVersion);
    const int nCountEnabled = CountActive(nMinProtocol);
    const int nChoices = nCountEnabled - static_cast<int>(vecToExclude.size());
    LogForCategory("masternode", "CMasternodeMan::FindRandomNotInVec - nCountEnabled - vecToExclude.size() %d\n",
                   nChoices);
    if (nChoices < 1) return nullptr;
    int nRand = GetRandomIntBelow(nChoices);
    LogForCategory("masternode", "CMasternodeMan::FindRandomNotInVec - rand %d\n", nRand);
    for (CMasternode& mn : vMasternodeEntries) {
        if (mn.protocolVersion < nMinProtocol || !mn.IsEnabled()) continue;
        const bool fExcluded = std::any_of(vecToExclude.begin(), vecToExclude.end(),
                                           [&mn](const CTxIn& vin) { return vin.prevout == mn.vin.prevout; });
        if (fExcluded) continue;
        if (--nRand <= 0) return &mn;
    }
    return nullptr;
}

void CMasternodeMan::DropMasternodeConnections()
{
    if (Params().NetworkID() == CBaseChainParams::REGTEST) return;
    LOCK(cs_vNodes);
}

void CMasternodeMan::UpdateMasternodeList(CMasternodeBroadcast mnb)
{
    CRelayAfterLocks relay;
    LOCK(cs);
    mapSeenPings.emplace(mnb.lastPing.GetHash(), mnb.lastPing);
    mapSeenBroadcasts.emplace(mnb.GetHash(), mnb);
    LogForCategory("masternode", "CMasternodeMan::UpdateMasternodeList -- masternode=%s\n",
                   mnb.vin.prevout.ToCompactString());
    CMasternode* pmn = Find(mnb.vin);
    if (pmn == nullptr) {
        if (Add(CMasternode(mnb))) masternodeSync.NoteMasternodeListItem(mnb.GetHash());
    } else if (pmn->UpdateFromBroadcast(mnb)) {
        masternodeSync.NoteMasternodeListItem(mnb.GetHash());
    }
}

bool CMasternodeMan::HaveSeenItem(int nInvType, const uint256& hash) const
{
    LOCK(cs);
    if (nInvType == INV_MN_ANNOUNCE) return mapSeenBroadcasts.count(hash) > 0;
    if (nInvType == INV_MN_PING) return mapSeenPings.count(hash) > 0;
    return false;
}

bool CMasternodeMan::WriteSeenItem(int nInvType, const uint256& hash, CDataStream& ss) const
{
    LOCK(cs);
    if (nInvType == INV_MN_ANNOUNCE) {
        const auto it = mapSeenBroadcasts.find(hash);
        if (it == mapSeenBroadcasts.end()) return false;
        ss << it->second;
        return true;
    }
    if (nInvType == INV_MN_PING) {
        const auto it = mapSeenPings.find(hash);
        if (it == mapSeenPings.end()) return false;
        ss << it->second;
        return true;
    }
    return false;
}

bool CMasternodeMan::IsRejected(const uint256& hashContent)
{
    LOCK(cs);
    const auto it = mapRejectedMessages.find(hashContent);
    return it != mapRejectedMessages.end() && it->second >= GetTime();
}

void CMasternodeMan::NoteRejected(const uint256& hashContent)
{
    LOCK(cs);
    const int64_t nNow = GetTime();
    if (mapRejectedMessages.size() >= MASTERNODE_MAX_REJECTED) EraseExpiredTimes(mapRejectedMessages, nNow);
    // Still full: the oldest knowledge is the least useful, but any element
    // will do; forgetting one only means checking it again.
    if (mapRejectedMessages.size() >= MASTERNODE_MAX_REJECTED) mapRejectedMessages.erase(mapRejectedMessages.begin());
    mapRejectedMessages[hashContent] = nNow + MASTERNODE_REJECTED_SECONDS;
}

//
// "mncache.dat".
//

CMasternodeCacheFile::CMasternodeCacheFile()
    : pathCacheFile(GetDataDirectory(true) / "mncache.dat"), strMagicMessage("MasternodeCache")
{
}

bool CMasternodeCacheFile::Write(const CMasternodeMan& mnodemanToSave)
{
    const int64_t nStart = GetTimeMilliseconds();
    if (!WriteCacheFile(pathCacheFile, strMagicMessage, [&](CDataStream& ss) { ss << mnodemanToSave; })) return false;
    LogForCategory("masternode", "Written info to mncache.dat  %dms\n", GetTimeMilliseconds() - nStart);
    LogForCategory("masternode", "  %s\n", mnodemanToSave.ToString());
    return true;
}

CacheReadResult CMasternodeCacheFile::Read(CMasternodeMan& mnodemanToLoad, bool fDryRun)
{
    const int64_t nStart = GetTimeMilliseconds();
    const CacheReadResult nResult = ReadCacheFile(
        pathCacheFile, strMagicMessage, "%s : Invalid masternode cache magic message",
        [&](CDataStream& ss) { ss >> mnodemanToLoad; }, [&]() { mnodemanToLoad.Clear(); });
    if (nResult != ReadOk) return nResult;

    LogForCategory("masternode", "Loaded info from mncache.dat  %dms\n", GetTimeMilliseconds() - nStart);
    LogForCategory("masternode", "  %s\n", mnodemanToLoad.ToString());
    if (!fDryRun) {
        LogForCategory("masternode", "Masternode manager - cleaning....\n");
        mnodemanToLoad.CheckAndRemove(true);
        LogForCategory("masternode", "Masternode manager - result:\n");
        LogForCategory("masternode", "  %s\n", mnodemanToLoad.ToString());
    }
    return ReadOk;
}

static const char* const MISSING_MNCACHE_TEXT = "Missing masternode cache file - mncache.dat";

CacheReadResult ReadMasternodeCache()
{
    CMasternodeCacheFile file;
    const CacheReadResult nResult = file.Read(masternodeManager);
    LogCacheReadResult(nResult, "mncache.dat", MISSING_MNCACHE_TEXT);
    return nResult;
}

void SaveMasternodeCache()
{
    const int64_t nStart = GetTimeMilliseconds();
    CMasternodeCacheFile file;
    CMasternodeMan mnodemanCheck;
    LogForCategory("masternode", "Verifying mncache.dat format...\n");
    const CacheReadResult nResult = file.Read(mnodemanCheck, true);
    LogCacheReadResult(nResult, "mncache.dat", MISSING_MNCACHE_TEXT, "masternode");
    if (!CacheFileMayBeRewritten(nResult)) return;
    LogForCategory("masternode", "Writting info to mncache.dat...\n");
    file.Write(masternodeManager);
    LogForCategory("masternode", "Masternode dump finished  %dms\n", GetTimeMilliseconds() - nStart);
}

