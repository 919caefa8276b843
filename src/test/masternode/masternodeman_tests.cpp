// Tests of the masternode manager: adding, finding and removing entries,
// counts, ranks (ties among them), the random pick, expiry, connections
// and locally built announcements.
#include "masternode/masternodeman.h"

#include "consensus/sporkvalues.h"
#include "script/standard.h"
#include "test/util/masternode_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>

namespace {

// The tests work on the global masternodeManager and expect to find it empty: AnEmptyList checks
// it without clearing it first. Heights, collaterals and nNow come from the base fixture, so ages
// are given relative to nNow.
class MasternodeManTest : public MasternodeChainTest
{
protected:
    const TestMasternodeKeys keys{1};

    void TearDown() override
    {
        {
            // Sporks live in a process-wide map, so values set by CountsAndRanks would otherwise
            // change ranks and counts in later tests. The inner scope releases cs_sporks before
            // the base class tears down.
            LOCK(cs_sporks);
            mapActiveSporks.clear();
        }
        MasternodeChainTest::TearDown();
    }

    // A listed enabled entry of a new collateral, with a ping nPingAge old.
    CTxIn AddEntry(const std::string& strAddr = "8.8.8.8:51478", int64_t nPingAge = 60,
                   int nProtocol = NODE_PROTOCOL_VERSION)
    {
        // Every call makes a new collateral, so entries sharing the same keys and address still
        // differ by outpoint. The protocol has to be set before Add. EXPECT_TRUE is used because
        // the ASSERT macros return without a value and cannot stand in a function that returns
        // one.
        const CTxIn vin = AddCollateral(keys, 10);
        CMasternode mn = EntryOf(keys, vin, nPingAge, strAddr);
        mn.protocolVersion = nProtocol;
        EXPECT_TRUE(masternodeManager.Add(mn));
        return vin;
    }
    static void SetState(const CTxIn& vin, int nState)
    {
        // The lock is held for as long as the pointer from Find is used. The check time is set
        // along with the state, so the entry counts as checked now in its forced state. A failed
        // ASSERT_NE leaves just this helper; the calling test goes on.
        LOCK(masternodeManager.cs);
        CMasternode* pmn = masternodeManager.Find(vin);
        ASSERT_NE(pmn, nullptr);
        pmn->activeState = nState;
        pmn->nLastChecked = GetTime();
    }
    static void SetSpork(int nSporkID, int64_t nValue)
    {
        // Writes straight into the map of active sporks, with no message involved; operator[]
        // creates the record if it is not there yet, and a second call for the same spork replaces
        // its value.
        LOCK(cs_sporks);
        mapActiveSporks[nSporkID].nSporkID = nSporkID;
        mapActiveSporks[nSporkID].nValue = nValue;
    }
    // The collaterals in order of the compact score for the block below
    // nHeight, best first and ties by collateral.
    static std::vector<COutPoint> ExpectedOrder(const std::vector<CTxIn>& vVin, int nHeight)
    {
        // A rank at height h uses the hash of block h - 1: for nHeight 30 that is block 29, the
        // same block EqualScoresRankByCollateral takes its scores from.
        const uint256 blockHash = chainActive[nHeight - 1]->GetBlockHash();
        std::vector<std::pair<uint32_t, COutPoint>> v;
        for (const CTxIn& vin : vVin) v.emplace_back(MasternodeScore(blockHash, vin.prevout).GetCompact(), vin.prevout);
        // The compact form drops the low bits of a score, so different scores can compare equal
        // and need the second key. Compact values 5, 7 and 7 come out as 7, 7, 5, with the lower
        // outpoint first among the two sevens.
        std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        std::vector<COutPoint> vOrder;
        for (const auto& p : v) vOrder.push_back(p.second);
        return vOrder;
    }
};

} // namespace

TEST_F(MasternodeManTest, AnEmptyList)
{
    const CTxIn vin(COutPoint(TestPoolChain::Tag(1), 0));
    EXPECT_EQ(masternodeManager.size(), 0);
    EXPECT_EQ(masternodeManager.CountActive(), 0);
    EXPECT_EQ(masternodeManager.CountMature(), 0);
    EXPECT_EQ(masternodeManager.Find(vin), nullptr);
    EXPECT_EQ(masternodeManager.Find(keys.pubKeyMasternode), nullptr);
    // Ranks start at 1, and -1 stands for an input that has no rank.
    EXPECT_EQ(masternodeManager.RankOf(vin, 30), -1);
    EXPECT_TRUE(masternodeManager.RankAll(30).empty());
    EXPECT_EQ(masternodeManager.GetEntryByRank(1, 30), nullptr);
    EXPECT_EQ(masternodeManager.GetTopScoringMasternode(1, 30, 0), nullptr);
    EXPECT_EQ(masternodeManager.FindRandomNotInVec({}), nullptr);
    EXPECT_EQ(masternodeManager.ToString(), "Masternodes: 0, peers who asked us for Masternode list: 0, peers we "
                                            "asked for Masternode list: 0, entries in Masternode list we asked for: 0");
}

TEST_F(MasternodeManTest, AddFindAndRemove)
{
    const CTxIn vin = AddEntry();
    // Another entry of the same collateral, even with another script, and
    // an entry that is not enabled are refused.
    CMasternode mnSame = EntryOf(keys, vin);
    mnSame.vin.scriptSig = CScript() << OP_1;
    EXPECT_FALSE(masternodeManager.Add(mnSame));
    // It gets a collateral of its own, so the duplicate check cannot be what refuses it and the
    // state is the reason left.
    CMasternode mnExpired = EntryOf(keys, AddCollateral(keys, 10));
    mnExpired.activeState = CMasternode::EXPIRED;
    EXPECT_FALSE(masternodeManager.Add(mnExpired));
    EXPECT_EQ(masternodeManager.size(), 1);

    // Find by the outpoint alone; Remove needs the whole input.
    CTxIn vinOtherSequence = vin;
    vinOtherSequence.nSequence = 1;
    EXPECT_NE(masternodeManager.Find(vinOtherSequence), nullptr);
    EXPECT_NE(masternodeManager.Find(keys.pubKeyMasternode), nullptr);
    // The entry holds both keys, but its payee script is the one of the collateral key; the script
    // of the masternode key finds nothing.
    EXPECT_NE(masternodeManager.FindByPayeeScript(ScriptForDestination(keys.pubKeyCollateral.GetID())), nullptr);
    EXPECT_EQ(masternodeManager.FindByPayeeScript(ScriptForDestination(keys.pubKeyMasternode.GetID())), nullptr);
    masternodeManager.Remove(vinOtherSequence);
    EXPECT_EQ(masternodeManager.size(), 1);
    masternodeManager.Remove(vin);
    EXPECT_EQ(masternodeManager.size(), 0);
}

TEST_F(MasternodeManTest, CountsAndRanks)
{
    // Five entries: three enabled ones at the current protocol, one whose ping of 7500 s ago makes
    // it expired, and one that is enabled but announces the older protocol 70948. The counts and
    // ranks below differ by which of the last two they let in.
    std::vector<CTxIn> vEnabled;
    vEnabled.push_back(AddEntry("8.8.8.8:51478"));
    vEnabled.push_back(AddEntry("[2a00:1450::1]:51478"));
    vEnabled.push_back(AddEntry("9.9.9.9:51478"));
    const CTxIn vinExpired = AddEntry("8.8.4.4:51478", 7500);
    const CTxIn vinOld = AddEntry("1.1.1.1:51478", 60, 70948);

    EXPECT_EQ(masternodeManager.CountActive(), 3);
    // Lowering the minimum protocol to 70948 lets vinOld in, 3 + 1 = 4, while the expired entry
    // stays out.
    EXPECT_EQ(masternodeManager.CountActive(70948), 4);
    EXPECT_EQ(masternodeManager.CountMature(), 3);
    int nIPv4 = 0, nIPv6 = 0, nOnion = 0;
    masternodeManager.CountByNetwork(-1, nIPv4, nIPv6, nOnion);
    // Four of the five addresses are IPv4, yet three are counted, so one entry is left out of
    // these totals even though no protocol was named.
    EXPECT_EQ(std::vector<int>({nIPv4, nIPv6, nOnion}), std::vector<int>({3, 1, 0}));

    // RankOf over the enabled entries of the protocol; RankAll over all,
    // those not enabled after every scored one.
    const std::vector<COutPoint> vOrder = ExpectedOrder(vEnabled, 30);
    for (const CTxIn& vin : vEnabled) {
        const int nRank = masternodeManager.RankOf(vin, 30, 70949);
        // Stops before a rank of -1 could be used as an index; rank 1 belongs to vOrder[0].
        ASSERT_GE(nRank, 1);
        EXPECT_EQ(vOrder[nRank - 1], vin.prevout);
    }
    EXPECT_EQ(masternodeManager.RankOf(vinExpired, 30, 70949), -1);
    EXPECT_EQ(masternodeManager.RankOf(vinOld, 30, 70949), -1);
    const auto vRanks = masternodeManager.RankAll(30, 70949);
    // Three enabled entries and the expired one make four: the entry of the older protocol is
    // missing here too, as the minimum protocol applies to RankAll as well.
    ASSERT_EQ(vRanks.size(), 4u);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(vRanks[i].first, static_cast<int>(i + 1));
        EXPECT_EQ(vRanks[i].second.vin.prevout, vOrder[i]);
    }
    EXPECT_EQ(vRanks[3].first, 4);
    EXPECT_EQ(vRanks[3].second.vin, vinExpired);

    EXPECT_EQ(masternodeManager.GetEntryByRank(1, 30, 70949)->vin.prevout, vOrder[0]);
    EXPECT_EQ(masternodeManager.GetEntryByRank(3, 30, 70949)->vin.prevout, vOrder[2]);
    // Valid ranks here run from 1 to 3. Rank 4 finds nothing although RankAll lists the expired
    // entry at 4, because GetEntryByRank, like RankOf, leaves out entries that are not enabled.
    EXPECT_EQ(masternodeManager.GetEntryByRank(0, 30, 70949), nullptr);
    EXPECT_EQ(masternodeManager.GetEntryByRank(4, 30, 70949), nullptr);
    EXPECT_EQ(masternodeManager.GetTopScoringMasternode(1, 30, 70949)->vin.prevout, vOrder[0]);

    // A height without a block hash ranks nothing.
    EXPECT_EQ(masternodeManager.RankOf(vEnabled[0], 42), -1);
    EXPECT_TRUE(masternodeManager.RankAll(42).empty());
    EXPECT_EQ(masternodeManager.GetTopScoringMasternode(1, 42, 0), nullptr);

    // With payments enforced, announcements younger than the minimum age
    // neither rank nor count as mature.
    SetSpork(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT, 1);
    // The announcements' age lies between the two limits tried: at 700 s none of the entries is
    // old enough, at 600 s all three are.
    SetSpork(SPORK_16_MN_WINNER_MINIMUM_AGE, 700);
    EXPECT_EQ(masternodeManager.RankOf(vEnabled[0], 30, 70949), -1);
    EXPECT_EQ(masternodeManager.CountMature(), 0);
    // Enforcement stays on and just the limit moves, so the ranks return because the age now
    // suffices and not because the check is off.
    SetSpork(SPORK_16_MN_WINNER_MINIMUM_AGE, 600);
    EXPECT_GE(masternodeManager.RankOf(vEnabled[0], 30, 70949), 1);
    EXPECT_EQ(masternodeManager.CountMature(), 3);
}

TEST_F(MasternodeManTest, EqualScoresRankByCollateral)
{
    // Collaterals whose scores share the compact form, found by search.
    const uint256 blockHash = chainActive[29]->GetBlockHash();
    // Keeps the first outpoint found for each compact value, so one lookup compares a new outpoint
    // with all earlier ones. With scores spread evenly, a repeat turns up after far fewer tries
    // than there are compact values.
    std::map<uint32_t, COutPoint> mapSeen;
    COutPoint a, b;
    // A default COutPoint is null, so the search runs until the first collision fills in a.
    for (uint64_t n = 0; a.IsNull(); n++) {
        const COutPoint prevout(TestPoolChain::Tag(1000000 + n), 0);
        const uint32_t nCompact = MasternodeScore(blockHash, prevout).GetCompact();
        const auto it = mapSeen.find(nCompact);
        if (it == mapSeen.end()) {
            mapSeen.emplace(nCompact, prevout);
        } else {
            // Ordering the pair makes a the lower collateral whichever of the two was found first;
            // the expectations below rely on that.
            a = std::min(it->second, prevout);
            b = std::max(it->second, prevout);
        }
    }
    // In either list order all rank alike: the lower collateral first. The
    // top-scoring pick keeps the earlier entry.
    for (const bool fLowerFirst : {true, false}) {
        // Both rounds use the same two collaterals, so emptying the list makes the order of adding
        // the one thing that differs.
        masternodeManager.Clear();
        for (const COutPoint& prevout : fLowerFirst ? std::vector<COutPoint>{a, b} : std::vector<COutPoint>{b, a}) {
            const CTxIn vin(prevout);
            CMasternode mn = EntryOf(keys, vin);
            // These outpoints are mere tags and not coins made by AddCollateral, so the entry is
            // marked to go without the collateral check.
            mn.fSkipCollateralCheck = true;
            ASSERT_TRUE(masternodeManager.Add(mn));
        }
        const auto vRanks = masternodeManager.RankAll(30);
        ASSERT_EQ(vRanks.size(), 2u);
        EXPECT_EQ(vRanks[0].second.vin.prevout, a);
        EXPECT_EQ(masternodeManager.RankOf(CTxIn(a), 30), 1);
        EXPECT_EQ(masternodeManager.RankOf(CTxIn(b), 30), 2);
        EXPECT_EQ(masternodeManager.GetEntryByRank(1, 30)->vin.prevout, a);
        // When b is listed first, the pick is b although RankOf gives it rank 2: here a tie goes
        // by list position and not by outpoint.
        EXPECT_EQ(masternodeManager.GetTopScoringMasternode(1, 30, 0)->vin.prevout, fLowerFirst ? a : b);
    }
}

// Ranks for more blocks than the manager keeps scores of, before and after
// entries leave the list (the others move to new positions) and new ones
// are added at the end.
TEST_F(MasternodeManTest, RanksAcrossManyBlocksAndListChanges)
{
    std::vector<CTxIn> vListed;
    for (int i = 0; i < 12; i++) vListed.push_back(AddEntry());
    // Downwards after the change, so that the blocks asked about last come
    // first, while their scores are still kept.
    const auto ExpectRanks = [&](bool fDown) {
        for (int n = 0; n <= 20; n++) {
            // Both passes cover the same 21 heights: upwards from 15 to 35, downwards from 35 to
            // 15.
            const int nHeight = fDown ? 35 - n : 15 + n;
            const std::vector<COutPoint> vOrder = ExpectedOrder(vListed, nHeight);
            for (const CTxIn& vin : vListed) {
                const int nRank = masternodeManager.RankOf(vin, nHeight);
                // Inside a lambda ASSERT_GE returns from the lambda alone. It keeps a rank of -1
                // from being used as an index below.
                ASSERT_GE(nRank, 1) << nHeight;
                EXPECT_EQ(vOrder[nRank - 1], vin.prevout) << nHeight;
            }
        }
    };
    ExpectRanks(false);
    // The first entry, two neighbours and one near the end go, so the others shift by different
    // amounts: index 1 becomes 0, 5 becomes 2 and 11 becomes 7.
    for (int i : {0, 3, 4, 9}) SetState(vListed[i], CMasternode::REMOVE);
    masternodeManager.CheckAndRemove();
    // Erasing from the highest index down keeps the remaining indexes valid. Height 20 was ranked
    // in the first pass, so a score kept from then must not give a removed entry a rank.
    for (int i : {9, 4, 3, 0}) {
        EXPECT_EQ(masternodeManager.RankOf(vListed[i], 20), -1);
        vListed.erase(vListed.begin() + i);
    }
    // Eight entries are left, so the new ones take positions 8 to 12, of which 8 to 11 belonged to
    // others before. Scores still tied to the old positions would show up as wrong ranks in the
    // second pass.
    for (int i = 0; i < 5; i++) vListed.push_back(AddEntry());
    ASSERT_EQ(masternodeManager.size(), 13);
    ExpectRanks(true);
}

TEST_F(MasternodeManTest, RandomPickOutsideTheExclusions)
{
    const CTxIn vin1 = AddEntry(), vin2 = AddEntry(), vin3 = AddEntry();
    // A fourth entry that is listed but not enabled: with the other three excluded the answer has
    // to be null and not this one.
    SetState(AddEntry(), CMasternode::EXPIRED);
    EXPECT_EQ(masternodeManager.FindRandomNotInVec({vin1, vin2, vin3}), nullptr);
    // The repeated input makes four exclusions against three enabled entries, so a count of the
    // remaining choices taken as a plain difference would be -1 instead of 0.
    EXPECT_EQ(masternodeManager.FindRandomNotInVec({vin1, vin2, vin3, vin1}), nullptr);
    for (int i = 0; i < 10; i++) {
        // One choice left: the random start is 0, and the first eligible
        // entry is the answer.
        const CMasternode* pmn = masternodeManager.FindRandomNotInVec({vin1, vin3});
        ASSERT_NE(pmn, nullptr);
        EXPECT_EQ(pmn->vin, vin2);
    }
    const CMasternode* pmn = masternodeManager.FindRandomNotInVec({vin2});
    ASSERT_NE(pmn, nullptr);
    EXPECT_TRUE(pmn->vin == vin1 || pmn->vin == vin3);
}

TEST_F(MasternodeManTest, ExpiryOfEntriesThrottlesAndSeenMessages)
{
    const CTxIn vinEnabled = AddEntry();
    const CTxIn vinExpired = AddEntry("8.8.8.8:51478", 7500);
    const CTxIn vinSpent = AddEntry();
    SetState(vinSpent, CMasternode::VIN_SPENT);
    const CTxIn vinOld = AddEntry("8.8.8.8:51478", 60, 70948);
    CMasternodeBroadcast mnbExpired;
    {
        LOCK(masternodeManager.cs);
        // The announcement is built from the listed entry, and its hash is the key in both the
        // manager's and the sync's map; the later checks look for this same hash in both.
        mnbExpired = CMasternodeBroadcast(*masternodeManager.Find(vinExpired));
        masternodeManager.mapSeenBroadcasts.emplace(mnbExpired.GetHash(), mnbExpired);
        // The values are the times at which the requests lapse. The one for vinExpired is still
        // running and the one for vinEnabled is over, so the first pass drops the latter even
        // though its entry stays listed.
        masternodeManager.mapOwnEntryRequests[vinExpired.prevout] = nNow + 600;
        masternodeManager.mapOwnEntryRequests[vinEnabled.prevout] = nNow - 1;
        masternodeManager.mapPeerListRequests[CNetAddr("8.8.8.8")] = nNow + 1;
        masternodeManager.mapOwnListRequests[CNetAddr("8.8.8.8")] = nNow - 1;
    }
    masternodeSync.NoteMasternodeListItem(mnbExpired.GetHash());

    // The unforced pass drops the entry with the spent collateral and the one of the older
    // protocol, and keeps the enabled and the expired one.
    masternodeManager.CheckAndRemove();
    {
        LOCK(masternodeManager.cs);
        EXPECT_NE(masternodeManager.Find(vinEnabled), nullptr);
        EXPECT_NE(masternodeManager.Find(vinExpired), nullptr) << "kept without forced removal";
        EXPECT_EQ(masternodeManager.Find(vinSpent), nullptr);
        EXPECT_EQ(masternodeManager.Find(vinOld), nullptr);
        EXPECT_EQ(masternodeManager.mapOwnEntryRequests.count(vinEnabled.prevout), 0u);
        EXPECT_EQ(masternodeManager.mapPeerListRequests.size(), 1u);
        EXPECT_TRUE(masternodeManager.mapOwnListRequests.empty());
    }
    masternodeManager.CheckAndRemove(true);
    {
        LOCK(masternodeManager.cs);
        EXPECT_EQ(masternodeManager.size(), 1);
        EXPECT_EQ(masternodeManager.mapSeenBroadcasts.count(mnbExpired.GetHash()), 0u);
        // This request would have run until nNow + 600, so it is gone because its entry was
        // removed and not because its time was up.
        EXPECT_EQ(masternodeManager.mapOwnEntryRequests.count(vinExpired.prevout), 0u);
    }
    {
        // The sync's map has a lock of its own, taken here after the manager's has been released.
        LOCK(masternodeSync.cs_sync);
        EXPECT_EQ(masternodeSync.mapSyncSeenBroadcasts.count(mnbExpired.GetHash()), 0u);
    }

    // Seen pings and announcements are forgotten once their ping is more
    // than 15,600 s old.
    const struct {
        int64_t nAge;
        bool fKept;
    } cases[] = {{15599, true}, {15600, true}, {15601, false}};
    for (const auto& c : cases) {
        CMasternodePing mnp = SignedPing(vinEnabled, BlockBelowTip(12), nNow - c.nAge, keys.keyMasternode);
        CMasternodeBroadcast mnb(EntryOf(keys, vinEnabled));
        mnb.lastPing = mnp;
        {
            LOCK(masternodeManager.cs);
            masternodeManager.mapSeenPings[mnp.GetHash()] = mnp;
            // Assigned and not emplaced, so an announcement with the same hash as in an earlier
            // case is replaced and carries the ping of this case.
            masternodeManager.mapSeenBroadcasts[mnb.GetHash()] = mnb;
        }
        masternodeManager.CheckAndRemove();
        LOCK(masternodeManager.cs);
        EXPECT_EQ(masternodeManager.mapSeenPings.count(mnp.GetHash()) > 0, c.fKept) << c.nAge;
        EXPECT_EQ(masternodeManager.mapSeenBroadcasts.count(mnb.GetHash()) > 0, c.fKept) << c.nAge;
    }
}

TEST_F(MasternodeManTest, DroppingConnectionsOnTheRegressionTestNetworkLeavesThePeerListAlone)
{
    for (const bool fRegTest : {true, false}) {
        SelectNetwork(fRegTest ? CBaseChainParams::REGTEST : CBaseChainParams::UNITTEST);
        // A promise can be fulfilled once, so each round needs new ones.
        std::promise<void> release;
        std::promise<void> held;
        std::thread holder([&] {
            LOCK(cs_vNodes);
            // Signalled after the lock is taken: the call under test starts when cs_vNodes is
            // surely held by this other thread.
            held.set_value();
            release.get_future().wait();
        });
        held.get_future().wait();
        // The async policy forces a separate thread. A deferred call would not start until waited
        // for, and wait_for would report it as deferred, not as ready.
        auto done = std::async(std::launch::async, [] { masternodeManager.DropMasternodeConnections(); });
        // On regtest the call has to return while the lock is held; 5000 ms is just an upper
        // limit. On the other network it has to be stuck waiting for cs_vNodes, so the 200 ms pass
        // in full. EXPECT is needed, as leaving the test here would destroy a joinable thread and
        // end the process.
        EXPECT_EQ(done.wait_for(std::chrono::milliseconds(fRegTest ? 5000 : 200)) == std::future_status::ready,
                  fRegTest);
        // Must come before done.wait(): a call blocked on cs_vNodes cannot finish until the holder
        // lets go.
        release.set_value();
        done.wait();
        holder.join();
    }
    SelectNetwork(CBaseChainParams::UNITTEST);
}

TEST_F(MasternodeManTest, LocallyBuiltAnnouncements)
{
    const CTxIn vin = AddCollateral(keys, 10);
    const CMasternodePing ping = SignedPing(vin, BlockBelowTip(12), nNow - 1000, keys.keyMasternode);
    const CMasternodeBroadcast mnb = SignedBroadcast(vin, CService("8.8.8.8:51478"), keys, nNow - 1000, ping);
    // For a collateral not listed yet, this one call adds the entry, records both the announcement
    // and its ping as seen, and sets the time of the last list change.
    masternodeManager.UpdateMasternodeList(mnb);
    EXPECT_EQ(masternodeManager.size(), 1);
    EXPECT_TRUE(masternodeManager.HaveSeenItem(INV_MN_ANNOUNCE, mnb.GetHash()));
    EXPECT_TRUE(masternodeManager.HaveSeenItem(INV_MN_PING, ping.GetHash()));
    EXPECT_EQ(masternodeSync.lastMasternodeList, nNow);

    // A newer one refreshes the entry.
    SetMockedTime(nNow + 10);
    const CMasternodePing pingNew = SignedPing(vin, BlockBelowTip(12), nNow, keys.keyMasternode);
    // Signed 1000 s after the first one and with another address, so a refreshed entry can be told
    // from the old one.
    const CMasternodeBroadcast mnbNew = SignedBroadcast(vin, CService("9.9.9.9:51478"), keys, nNow, pingNew);
    masternodeManager.UpdateMasternodeList(mnbNew);
    LOCK(masternodeManager.cs);
    EXPECT_EQ(masternodeManager.Find(vin)->addr, mnbNew.addr);
    // The clock stands at nNow + 10 while the ping was signed at nNow, so the entry is seen to
    // keep the signing time and the sync the time of arrival.
    EXPECT_EQ(masternodeManager.Find(vin)->lastPing.sigTime, nNow);
    EXPECT_EQ(masternodeSync.lastMasternodeList, nNow + 10);
}
