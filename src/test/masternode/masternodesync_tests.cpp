// Tests of the masternode sync state ("ssc" counts, the sighting rule, the
// chain-recency latch, the stage texts) and of the local masternode's status
// texts and take-over.
#include "masternode/masternode-sync.h"

#include "masternode/activemasternode.h"
#include "test/util/masternode_setup.h"
#include "util/uiinterface.h"

#include <gtest/gtest.h>

namespace {

// Works on the global masternodeSync and activeMasternode, so state outlives a test: each test
// sets the stage or status it depends on before it checks anything.
class MasternodeSyncTest : public MasternodeChainTest
{
protected:
    // Passes one "ssc" payload, the item and then its count, to the message handler without a
    // peer. The return value is the number of bytes left unread, so 0 means that both integers
    // were consumed.
    static size_t ReceiveCount(int32_t nItem, int32_t nCount)
    {
        CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
        ss << nItem << nCount;
        masternodeSync.ProcessMessage(nullptr, "ssc", ss);
        return ss.size();
    }
};

} // namespace

TEST_F(MasternodeSyncTest, CountsOfTheStageBeingSynchronised)
{
    // Being counted and being logged are separate outcomes: a winners count in the list stage is
    // dropped silently, while the unknown item 7 is logged and still changes no counter.
    const struct {
        const char* pszCase;
        int nStage;
        int32_t nItem;
        bool fCounted;
        bool fLogged;
    } cases[] = {
        {"list count in the list stage", SYNC_STAGE_LIST, SYNC_ITEM_LIST, true, true},
        {"winners count in the list stage", SYNC_STAGE_LIST, SYNC_ITEM_WINNERS, false, false},
        {"unknown item in the list stage", SYNC_STAGE_LIST, 7, false, true},
        {"list count once finished", SYNC_STAGE_FINISHED, SYNC_ITEM_LIST, false, false},
    };
    for (const auto& c : cases) {
        masternodeSync.Reset();
        // The stage has to be set after Reset(), which puts it back to SYNC_STAGE_INITIAL.
        masternodeSync.RequestedMasternodeAssets = c.nStage;
        Mark();
        // A count that is ignored must still be read to its end, hence 0 bytes left in every case.
        WithMasternodeLog([&] { EXPECT_EQ(ReceiveCount(c.nItem, 5), 0u) << c.pszCase; });
        LOCK(masternodeSync.cs_sync);
        EXPECT_EQ(masternodeSync.countMasternodeList, c.fCounted ? 1 : 0) << c.pszCase;
        EXPECT_EQ(masternodeSync.sumMasternodeList, c.fCounted ? 5 : 0) << c.pszCase;
        EXPECT_EQ(masternodeSync.countMasternodeWinner, 0) << c.pszCase;
        EXPECT_EQ(Logged().find("ssc - got inventory count") != std::string::npos, c.fLogged) << c.pszCase;
    }
    // Counts a peer chooses cannot overflow the sums: held at the bounds.
    masternodeSync.Reset();
    masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_LIST;
    // The bound applies at each addition, not to the final total: INT32_MAX + INT32_MAX is held at
    // INT32_MAX, and -1 then gives INT32_MAX - 1. Clamping the exact total once would give
    // INT32_MAX. The message counter goes up by one each time, whatever the value.
    for (int32_t nCount : {INT32_MAX, INT32_MAX, -1})
        ReceiveCount(SYNC_ITEM_LIST, nCount);
    EXPECT_EQ(masternodeSync.sumMasternodeList, INT32_MAX - 1);
    EXPECT_EQ(masternodeSync.countMasternodeList, 3);
    masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_BUDGET;
    // The same at the lower bound: INT32_MIN - 5 stays at INT32_MIN, and adding 7 gives INT32_MIN
    // + 7, where the exact total would be INT32_MIN + 2.
    for (int32_t nCount : {INT32_MIN, -5, 7})
        ReceiveCount(SYNC_ITEM_BUDGET_FINALIZED, nCount);
    EXPECT_EQ(masternodeSync.sumBudgetItemFin, INT32_MIN + 7);

    // A short payload is left to the dispatcher's stream error.
    CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    // Holds the item but not the count, so the second read runs out of data and the exception has
    // to leave ProcessMessage.
    ss << int32_t(2);
    EXPECT_THROW(masternodeSync.ProcessMessage(nullptr, "ssc", ss), std::ios_base::failure);
}

TEST_F(MasternodeSyncTest, SightingsOfAnnouncements)
{
    const TestMasternodeKeys keys(1);
    const CMasternodeBroadcast mnb(EntryOf(keys, AddCollateral(keys, 10)));
    const uint256 hashKnown = mnb.GetHash();
    // Presence in the manager's mapSeenBroadcasts is what makes a hash known; hashUnknown is never
    // put there.
    masternodeManager.mapSeenBroadcasts.emplace(hashKnown, mnb);
    const uint256 hashUnknown = TestPoolChain::Tag(77);

    // A known item moves the time on its first two sightings only; an
    // unknown one every time.
    for (int i = 0; i < 4; i++) {
        SetMockedTime(nNow + 10 * i);
        masternodeSync.NoteMasternodeListItem(hashKnown);
        // Expected offsets for i = 0 to 3 are 0, 10, 10 and 10: the third and fourth sightings
        // leave the time of the second in place.
        EXPECT_EQ(masternodeSync.lastMasternodeList, nNow + 10 * std::min(i, 1)) << i;
    }
    // The index carries on from 4, so the clock moves on to nNow + 40 and nNow + 50 and cannot
    // match the nNow + 10 left by the known item.
    for (int i = 4; i < 6; i++) {
        SetMockedTime(nNow + 10 * i);
        masternodeSync.NoteMasternodeListItem(hashUnknown);
        EXPECT_EQ(masternodeSync.lastMasternodeList, nNow + 10 * i) << i;
    }
    // Forgotten, a known item counts as new again.
    masternodeSync.ForgetMasternodeListItem(hashKnown);
    SetMockedTime(nNow + 100);
    // This hash already has four sightings, so without the call to forget it the time would stay
    // at nNow + 50.
    masternodeSync.NoteMasternodeListItem(hashKnown);
    EXPECT_EQ(masternodeSync.lastMasternodeList, nNow + 100);

    // A stage other than the initial one is set first, so that the return to SYNC_STAGE_INITIAL
    // comes from Reset().
    masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_WINNERS;
    masternodeSync.Reset();
    LOCK(masternodeSync.cs_sync);
    EXPECT_EQ(masternodeSync.lastMasternodeList, 0);
    EXPECT_EQ(masternodeSync.RequestedMasternodeAssets, SYNC_STAGE_INITIAL);
    EXPECT_TRUE(masternodeSync.mapSyncSeenBroadcasts.empty());
    // Unlike the other fields, the start of the stage is not zeroed but set to the current mocked
    // time.
    EXPECT_EQ(masternodeSync.nTimeStageStarted, nNow + 100);
}

TEST_F(MasternodeSyncTest, ChainRecencyLatch)
{
    // Each step: the clock, then the expected answer.
    const struct {
        int64_t nOffset; // from the tip's time
        bool fImporting;
        bool fSynced;
    } steps[] = {
        {5 * 3600, false, false}, // an old tip (and, after earlier tests, the idle gap)
        {3600, false, true},      // an hour: recent enough, latched
        {2 * 3600, false, true},  // latched although the tip is older now
        {3 * 3600, false, true},  // calls an hour apart keep the latch
        {4 * 3600 + 1, false, false}, // more than an hour apart: reset, and the tip is old
        {3600, true, false},      // never while importing
        {3600, false, true},
    };
    const int64_t nTipTime = chainActive.Tip()->nTime;
    for (const auto& s : steps) {
        SetMockedTime(nTipTime + s.nOffset);
        fImportingBlocks = s.fImporting;
        EXPECT_EQ(masternodeSync.IsBlockchainSynced(), s.fSynced) << s.nOffset << " " << s.fImporting;
    }
    // The flag is global and must end up false for the tests that follow.
    fImportingBlocks = false;
}

TEST_F(MasternodeSyncTest, StageTexts)
{
    const struct {
        int nStage;
        const char* pszText;
    } cases[] = {
        {SYNC_STAGE_INITIAL, "Synchronization pending..."}, {SYNC_STAGE_SPORKS, "Synchronizing sporks..."},
        {SYNC_STAGE_LIST, "Synchronizing masternodes..."},  {SYNC_STAGE_WINNERS, "Synchronizing masternode winners..."},
        {SYNC_STAGE_BUDGET, "Synchronizing budgets..."},    {SYNC_STAGE_FAILED, "Synchronization failed"},
        {SYNC_STAGE_FINISHED, "Synchronization finished"},  {5, ""},
    };
    for (const auto& c : cases) {
        masternodeSync.RequestedMasternodeAssets = c.nStage;
        EXPECT_EQ(masternodeSync.GetStageText(), c.pszText) << c.nStage;
    }
    masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_LIST;
    // A connected slot supplies the text that GetStageText() returns; the loop above ran without
    // this one and got the plain text. The scoped connection removes the slot when the test ends,
    // so the brackets don't reach other tests.
    boost::signals2::scoped_connection connection =
        uiSignals.TranslateText.connect([](const char* psz) { return std::string("[") + psz + "]"; });
    EXPECT_EQ(masternodeSync.GetStageText(), "[Synchronizing masternodes...]");
}

TEST_F(MasternodeSyncTest, LocalMasternodeStatusAndTakeOver)
{
    const struct {
        int nStatus;
        const char* pszText;
    } cases[] = {
        {LOCAL_MN_INITIAL, "Node just started, not yet activated"},
        {LOCAL_MN_SYNC_IN_PROGRESS, "Sync in progress. Must wait until sync is complete to start Masternode"},
        {LOCAL_MN_INPUT_TOO_NEW, "Masternode input must have at least 15 confirmations"},
        {LOCAL_MN_NOT_CAPABLE, "Not capable masternode: no collateral"},
        {LOCAL_MN_STARTED, "Masternode successfully started"},
        {5, "unknown"},
        {-1, "unknown"},
    };
    // Set once for all cases: the reason may appear only in the text for LOCAL_MN_NOT_CAPABLE, and
    // the exact comparisons would show it anywhere else.
    activeMasternode.strNotCapableReason = "no collateral";
    for (const auto& c : cases) {
        activeMasternode.status = c.nStatus;
        EXPECT_EQ(activeMasternode.GetStatus(), c.pszText) << c.nStatus;
    }

    const CTxIn vin(COutPoint(TestPoolChain::Tag(3), 1));
    const CService service("8.8.8.8:51478");
    // The loop left the status at -1; a known value here lets the refused call be seen to change
    // nothing.
    activeMasternode.status = LOCAL_MN_NOT_CAPABLE;
    EXPECT_FALSE(activeMasternode.EnableHotColdMasterNode(vin, service));
    EXPECT_EQ(activeMasternode.status, LOCAL_MN_NOT_CAPABLE);
    EXPECT_EQ(activeMasternode.vin, CTxIn());
    // This flag alone decides between the two calls, which have the same arguments: without it the
    // take-over returns false and keeps the old status and vin, with it the input and service are
    // stored and the status becomes started.
    fRunMasternode = true;
    EXPECT_TRUE(activeMasternode.EnableHotColdMasterNode(vin, service));
    EXPECT_EQ(activeMasternode.status, LOCAL_MN_STARTED);
    EXPECT_EQ(activeMasternode.vin, vin);
    EXPECT_EQ(activeMasternode.service, service);
    EXPECT_TRUE(LogHas("CActiveMasternode::EnableHotColdMasterNode() - Enabled! You may shut down the cold daemon.\n"));
}
