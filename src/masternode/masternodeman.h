// The masternode list: one entry per collateral, the announcements and pings
// seen, the throttles of list requests, lookups, counts, ranks, expiry, the
// list messages "mnb", "mnp" and "dseg", and its cache "mncache.dat".
#ifndef KLQ_MASTERNODE_MASTERNODEMAN_H
#define KLQ_MASTERNODE_MASTERNODEMAN_H

#include "masternode/cachefile.h"
#include "masternode/masternode.h"
#include "util/sync.h"

#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

class CDataStream;
class CNode;
class CScript;

// Whole-list requests are answered, and made, once per this many seconds
// per address; single entries are asked for once per MASTERNODE_ENTRY_ASK_SECONDS.
static const int MASTERNODE_LIST_ASK_SECONDS = 10800;
static const int MASTERNODE_ENTRY_ASK_SECONDS = 600;
// Bounds of the tables peers can grow: the request throttles and the
// messages that failed their checks (kept this long).
static const size_t MASTERNODE_MAX_THROTTLE_ENTRIES = 20000;
static const size_t MASTERNODE_MAX_REJECTED = 20000;
static const int MASTERNODE_REJECTED_SECONDS = 3600;

// Erases the elements of a map of times whose time is before nNow.
template <typename Map>
void EraseExpiredTimes(Map& map, int64_t nNow)
{
    for (auto it = map.begin(); it != map.end();)
        it = it->second < nNow ? map.erase(it) : std::next(it);
}

class CMasternodeMan
{
public:
    // Guards the list and every map; taken after cs_main and before an
    // entry's lock. Code holding it only tries cs_main and never relays
    // (relays wait for CRelayAfterLocks).
    mutable CLockableSection cs;
    // Held for the whole handling of one list message, before cs.
    mutable CLockableSection cs_process_message;

    std::vector<CMasternode> vMasternodeEntries;
    // Address -> time until which its next whole-list request is refused.
    std::map<CNetAddr, int64_t> mapPeerListRequests;
    // Address -> time until which we do not ask it for the list again.
    std::map<CNetAddr, int64_t> mapOwnListRequests;
    // Collateral -> time until which we do not ask for that entry again.
    std::map<COutPoint, int64_t> mapOwnEntryRequests;
    // Announcements and pings that passed their checks (or came from the
    // list itself), as getdata and "dseg" serve them.
    std::map<uint256, CMasternodeBroadcast> mapSeenBroadcasts;
    std::map<uint256, CMasternodePing> mapSeenPings;
    // Messages that failed their checks, by the hash of their whole content
    // (so a forged copy never stands for the genuine message), with the time
    // until which they are not checked again. Not stored.
    std::map<uint256, int64_t> mapRejectedMessages;

    ADD_SERIALIZE_METHODS;

    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        LOCK(cs);
        READWRITE(vMasternodeEntries);
        READWRITE(mapPeerListRequests);
        READWRITE(mapOwnListRequests);
        READWRITE(mapOwnEntryRequests);
        READWRITE(mapSeenBroadcasts);
        READWRITE(mapSeenPings);
    }

    void Clear();
    int size() const;
    std::string ToString() const;

    // Refuses an entry that is not ENABLED or whose collateral is listed.
    bool Add(const CMasternode& mn);
    // The first entry whose input equals vin in full.
    void Remove(const CTxIn& vin);
    // Pointers into the list: valid while the caller holds cs.
    CMasternode* Find(const CTxIn& vin);
    CMasternode* Find(const CPubKey& pubKeyMasternode);
    CMasternode* FindByPayeeScript(const CScript& payee);

    void Check();
    // Drops REMOVE and VIN_SPENT entries, EXPIRED ones when forced, entries
    // of an old protocol, expired throttles and old seen messages.
    void CheckAndRemove(bool fForceExpiredRemoval = false);

    // -1 stands for the masternode protocol floor.
    int CountActive(int protocolVersion = -1);
    int CountMature();
    void CountByNetwork(int protocolVersion, int& ipv4, int& ipv6, int& onion);

    CMasternode* GetTopScoringMasternode(int nMod, int64_t nBlockHeight, int minProtocol);
    // 1 for the best; -1 when not ranked.
    int RankOf(const CTxIn& vin, int64_t nBlockHeight, int minProtocol = 0, bool fOnlyActive = true);
    std::vector<std::pair<int, CMasternode>> RankAll(int64_t nBlockHeight, int minProtocol = 0);
    CMasternode* GetEntryByRank(int nRank, int64_t nBlockHeight, int minProtocol = 0, bool fOnlyActive = true);
    // The masternode to be paid at the height, with the number of candidates
    // in nCountRet; none, and 0, while no payee records are kept. Waits for
    // cs_main, then cs: a caller holding cs must already hold cs_main.
    CMasternode* SelectNextPayee(int64_t nBlockHeight, bool fFilterSigTime, int& nCountRet);
    CMasternode* FindRandomNotInVec(const std::vector<CTxIn>& vecToExclude, int protocolVersion = -1);
    void DropMasternodeConnections();

    // Applies a locally built announcement.
    void UpdateMasternodeList(CMasternodeBroadcast mnb);

    // "dseg" for one entry, at most once per 600 s per collateral.
    void AskForMN(CNode* pnode, const CTxIn& vin);
    // "dseg" for the whole list; throttled on the main network.
    void RecordListRequest(CNode* pnode);
    // Handles "mnb", "mnp" and "dseg"; leaves every other command, and the
    // stream, untouched.
    void ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv);

    // Whether an announcement (INV_MN_ANNOUNCE) or ping (INV_MN_PING) with
    // this hash passed its checks.
    bool HaveSeenItem(int nInvType, const uint256& hash) const;
    // Appends the network form of that item to ss; false when unknown.
    bool WriteSeenItem(int nInvType, const uint256& hash, CDataStream& ss) const;

    // Forgets a seen announcement here and in the sync's record, so that it
    // is judged again when it next arrives.
    void ForgetBroadcast(const uint256& hash);

private:
    void ProcessBroadcast(CNode* pfrom, CDataStream& vRecv);
    void ProcessPing(CNode* pfrom, CDataStream& vRecv);
    void ProcessListRequest(CNode* pfrom, CDataStream& vRecv);
    // Whether a message with this content failed recently; remembers one.
    bool IsRejected(const uint256& hashContent);
    void NoteRejected(const uint256& hashContent);
    // The entries ranked for a block (scores 0 without its hash): pairs of
    // compact score and list index, best first, equal scores ordered by
    // collateral. fRankOf adds RankOf's age rule and logs; fKeepInactive
    // keeps entries that are not enabled, below every scored one. cs held.
    std::vector<std::pair<int64_t, size_t>> RankedEntries(const uint256* pBlockHash, int64_t nBlockHeight,
                                                          int minProtocol, bool fOnlyActive, bool fRankOf,
                                                          bool fKeepInactive);
    // The same pairs, not yet sorted.
    std::vector<std::pair<int64_t, size_t>> ScoredEntries(const uint256* pBlockHash, int64_t nBlockHeight,
                                                          int minProtocol, bool fOnlyActive, bool fRankOf,
                                                          bool fKeepInactive);
    // The compact score of entry i for a block, kept for the last few blocks
    // asked about (every vote of a height ranks its voter against the same
    // list): a score is a function of the block hash and the collateral
    // alone, and is taken again when the collateral at that position is
    // another one. cs held.
    int64_t ScoreKeyOf(const uint256& blockHash, const uint256& blockDigest, size_t i);
    struct CBlockScoreKeys {
        // By list position: the collateral scored (null: not yet) and its key.
        std::vector<std::pair<COutPoint, int64_t>> vKeys;
        uint64_t nLastUse = 0;
    };
    std::map<uint256, CBlockScoreKeys> mapScoreKeys;
    uint64_t nScoreKeyUses = 0;
};

extern CMasternodeMan masternodeManager;

// Relays asked for on this thread while an object of this class lives wait
// until the outermost one ends. Code that takes the masternode or budget
// manager's lock and may relay creates one first, so that the announcement
// (which takes cs_vNodes, held before the managers' locks by the sync
// driver) happens after those locks are released.
class CRelayAfterLocks
{
public:
    CRelayAfterLocks();
    ~CRelayAfterLocks();
    CRelayAfterLocks(const CRelayAfterLocks&) = delete;
    CRelayAfterLocks& operator=(const CRelayAfterLocks&) = delete;

private:
    bool fOutermost;
    std::vector<CInv> vInv;
};
// Announces a masternode or budget item now, or when this thread's
// outermost CRelayAfterLocks ends.
void RelayMasternodeItem(const CInv& inv);

// "mncache.dat": the whole manager in the shared cache-file frame.
class CMasternodeCacheFile
{
public:
    boost::filesystem::path pathCacheFile;
    std::string strMagicMessage;

    CMasternodeCacheFile();
    bool Write(const CMasternodeMan& mnodemanToSave);
    // Unless fDryRun, the list is cleaned after a successful read.
    CacheReadResult Read(CMasternodeMan& mnodemanToLoad, bool fDryRun = false);
};

// Start-up: loads and cleans the list, logging what it found.
CacheReadResult ReadMasternodeCache();
// Shutdown: checks the file and rewrites it unless its frame is unknown.
void SaveMasternodeCache();

#endif // KLQ_MASTERNODE_MASTERNODEMAN_H
