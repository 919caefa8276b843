// Tests of the checks of received pings and announcements: their time
// windows, signatures and blocks, refreshes of known entries, the collateral
// checks of a new masternode, relaying, and the take-over of this node's
// identity.
#include "masternode/masternode.h"

#include "chain/main.h"
#include "test/util/masternode_setup.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Builds signed pings and announcements at chosen offsets from nNow, hands them straight to
// CheckAndUpdate or VerifyCollateralAndAdd, and compares the result, the misbehaviour score in
// nDos, the listed entry, the seen records and what was queued for a relay peer. CheckAndUpdate
// judges a message and may refresh a known entry; VerifyCollateralAndAdd is the later step that
// lists a new masternode. The tests share the global masternodeManager, masternodeSync and
// activeMasternode, so table cases that list an entry clear the manager first. Inventory is taken
// from the peer as well, so that a relay belongs to the case that caused it.
bool Contains(const std::vector<CInv>& vInv, int nType, const uint256& hash)
{
    return std::any_of(vInv.begin(), vInv.end(),
                       [&](const CInv& inv) { return inv.type == nType && inv.hash == hash; });
}

// Gives each test one collateral, its keys and one peer to watch. The listed entry is not added
// here, because several tests depend on the list being empty or on an entry of a chosen age.
class MasternodeCheckTest : public MasternodeChainTest
{
protected:
    // Holds two key pairs with separate duties: the collateral key signs announcements and the
    // masternode key signs pings. Cases with a wrong signer use one in place of the other, or take
    // a key from a second set.
    const TestMasternodeKeys keys{1};
    CTxIn vin;
    // Not deleted by this fixture. Its queued inventory is how the tests see whether something was
    // relayed.
    CNode* pPeer = nullptr;

    void SetUp() override
    {
        // The base goes first, since the collateral and the peer are added to the state it
        // prepares.
        MasternodeChainTest::SetUp();
        vin = AddCollateral(keys, 10);
        pPeer = AddRelayPeer();
    }

    // The listed entry of the collateral, copied.
    CMasternode Listed() const
    {
        // The copy is made under the lock, so callers can read it without holding cs. A missing
        // entry records a failure and yields a default one, which lets the test go on instead of
        // dereferencing null.
        LOCK(masternodeManager.cs);
        const CMasternode* pmn = masternodeManager.Find(vin);
        EXPECT_NE(pmn, nullptr);
        return pmn ? *pmn : CMasternode();
    }
};

} // namespace

TEST_F(MasternodeCheckTest, PingWindowsSignaturesAndBlocks)
{
    const TestMasternodeKeys other(2);
    // Rows come in pairs one step apart on either side of a limit. The time window is not
    // symmetric: 3,600 s ahead passes, but 3,600 s ago fails and 3,599 s ago passes.
    const struct {
        const char* pszCase;
        // Sets the gap between the two pings. With an age of 600, an offset of -61 gives 539 s and
        // is refused, while -60 gives 540 s and is taken. The rows signed in the past use 5000, so
        // -3599 still leaves a gap of 1,401 s and only the age limit can decide.
        int64_t nLastPingAge; // of the listed entry's ping
        int64_t nSigOffset;   // the new ping's time from now
        int nDepth;           // of its block below the tip; -1 unknown
        bool fOtherKey;
        bool fAccepted;
        int nDos;
    } cases[] = {
        {"signed 3,600 s ahead", 600, 3600, 12, false, true, 0},
        {"signed 3,601 s ahead", 600, 3601, 12, false, false, 1},
        {"signed 3,599 s ago", 5000, -3599, 12, false, true, 0},
        {"signed 3,600 s ago", 5000, -3600, 12, false, false, 1},
        {"539 s after the last ping", 600, -61, 12, false, false, 0},
        {"540 s after the last ping", 600, -60, 12, false, true, 0},
        {"block 24 below the tip", 600, 0, 24, false, true, 0},
        {"block 25 below the tip", 600, 0, 25, false, false, 0},
        {"unknown block", 600, 0, -1, false, false, 0},
        {"signed with another key", 600, 0, 12, true, false, 33},
    };
    for (const auto& c : cases) {
        // All cases use the same vin, so the entry of the case before has to go before a new one
        // is added.
        masternodeManager.Clear();
        const CMasternode mn = EntryOf(keys, vin, c.nLastPingAge);
        ASSERT_TRUE(masternodeManager.Add(mn)) << c.pszCase;
        const CMasternodeBroadcast mnbSeen(mn);
        // Seeds the announcement under its hash, so the test can see that an accepted ping also
        // reaches the seen copy and not just the listed entry.
        masternodeManager.mapSeenBroadcasts.emplace(mnbSeen.GetHash(), mnbSeen);
        // Throws away what is already queued, so the check at the end of the case sees this ping's
        // relay alone.
        TakeInventory(pPeer);

        const uint256 blockHash = c.nDepth < 0 ? TestPoolChain::Tag(12345) : BlockBelowTip(c.nDepth);
        const CMasternodePing mnp = SignedPing(vin, blockHash, nNow + c.nSigOffset,
                                               c.fOtherKey ? other.keyMasternode : keys.keyMasternode);
        int nDos = 0;
        bool fRetry = false;
        EXPECT_EQ(mnp.CheckAndUpdate(nDos, true, &fRetry), c.fAccepted) << c.pszCase;
        EXPECT_EQ(nDos, c.nDos) << c.pszCase;
        // Even the refused rows leave fRetry false: they are verdicts on the ping itself, unlike
        // the busy cs_main case in the next test.
        EXPECT_FALSE(fRetry) << c.pszCase;
        // Taken: the entry's ping and the seen announcement's, and relayed.
        // Refused: nothing changes.
        const CMasternodePing& expected = c.fAccepted ? mnp : mn.lastPing;
        // Comparing times is enough to tell the pings apart, as no row gives the new ping the time
        // of the listed one.
        EXPECT_EQ(Listed().lastPing.sigTime, expected.sigTime) << c.pszCase;
        EXPECT_EQ(masternodeManager.mapSeenBroadcasts[mnbSeen.GetHash()].lastPing.sigTime, expected.sigTime)
            << c.pszCase;
        EXPECT_EQ(Contains(TakeInventory(pPeer), INV_MN_PING, mnp.GetHash()), c.fAccepted) << c.pszCase;
    }

    // An unknown block is logged only with "-debug"; an unknown masternode
    // is not checked further.
    masternodeManager.Clear();
    // A last ping 600 s old clears the 540 s gap, so the ping below gets as far as the lookup of
    // its block.
    ASSERT_TRUE(masternodeManager.Add(EntryOf(keys, vin, 600)));
    const CMasternodePing mnpUnknownBlock = SignedPing(vin, TestPoolChain::Tag(12345), nNow, keys.keyMasternode);
    WithMasternodeLog([&] {
        int nDos = 0;
        EXPECT_FALSE(mnpUnknownBlock.CheckAndUpdate(nDos));
        const CMasternodePing mnpStranger =
            SignedPing(CTxIn(COutPoint(TestPoolChain::Tag(777), 0)), BlockBelowTip(12), nNow, keys.keyMasternode);
        EXPECT_FALSE(mnpStranger.CheckAndUpdate(nDos));
        EXPECT_EQ(nDos, 0);
    });
    EXPECT_TRUE(LogHas("block hash " + TestPoolChain::Tag(12345).ToString() + " is unknown\n"));
    EXPECT_TRUE(LogHas("CMasternodePing::CheckAndUpdate - Couldn't find compatible Masternode entry, vin: " +
                       TestPoolChain::Tag(777).ToString() + "\n"));
}

TEST_F(MasternodeCheckTest, PingsOfEntriesThatAreNotEnabled)
{
    CMasternode mn = EntryOf(keys, vin, 600);
    ASSERT_TRUE(masternodeManager.Add(mn));
    {
        LOCK(masternodeManager.cs);
        // Changed in the list itself, because mn is only the local object the entry was added
        // from.
        masternodeManager.Find(vin)->activeState = CMasternode::VIN_SPENT;
    }
    const CMasternodePing mnp = SignedPing(vin, BlockBelowTip(12), nNow, keys.keyMasternode);
    int nDos = 0;
    // Required to be enabled: refused at once.
    EXPECT_FALSE(mnp.CheckAndUpdate(nDos, true));
    // The second call depends on this. Had the refused call stored the ping, the gap would now be
    // 0 s instead of 600 s and the spacing rule would stop the next one.
    EXPECT_EQ(Listed().lastPing.sigTime, mn.lastPing.sigTime);
    // Not required: stored, but the entry stays VIN_SPENT and nothing is relayed.
    EXPECT_FALSE(mnp.CheckAndUpdate(nDos, false));
    // The return value is false although the ping was stored, so false does not mean that the
    // entry is unchanged when enabling is not required.
    EXPECT_EQ(Listed().lastPing.sigTime, mnp.sigTime);
    EXPECT_EQ(Listed().activeState, CMasternode::VIN_SPENT);
    EXPECT_TRUE(TakeInventory(pPeer).empty());
    EXPECT_EQ(nDos, 0);

    // While cs_main is held elsewhere the ping cannot be judged: no score,
    // and the caller is told it may come again.
    masternodeManager.Clear();
    // Added afresh because the old entry now holds mnp's own time; this one brings back the 600 s
    // gap that mnp needs.
    ASSERT_TRUE(masternodeManager.Add(EntryOf(keys, vin, 600)));
    bool fRetry = false;
    {
        // The inner scope ends the hold on cs_main before the ping is tried again.
        OtherThreadHoldsMain holder;
        EXPECT_FALSE(mnp.CheckAndUpdate(nDos, true, &fRetry));
    }
    EXPECT_TRUE(fRetry);
    EXPECT_EQ(nDos, 0);
    // The very same ping passes once cs_main is free, so the attempt that could not be judged left
    // nothing behind that blocks it.
    EXPECT_TRUE(mnp.CheckAndUpdate(nDos, true, &fRetry));
}

// No entry is listed in this test, so a pass means only that the announcement is valid by itself.
// The list stays empty even for the passing rows, since adding is left to VerifyCollateralAndAdd.
TEST_F(MasternodeCheckTest, AnnouncementChecks)
{
    const TestMasternodeKeys other(2);
    const CMasternodePing ping = SignedPing(vin, BlockBelowTip(12), nNow - 60, keys.keyMasternode);
    // Each row departs from a good announcement in one respect. Protocol 70950 lies above the
    // floor, so the floor matters only in the rows with 70948, which fails, and 70949, which
    // passes. A time too far ahead scores 1 and a bad announcement signature 100; the other
    // refusals score nothing.
    const struct {
        const char* pszCase;
        int64_t nSigOffset;
        int nProtocol;
        bool fScriptSig;
        bool fSignWithMasternodeKey;
        int nPing; // 0 good, 1 signed with the collateral key, 2 none
        bool fPasses;
        int nDos;
    } cases[] = {
        {"signed 3,600 s ahead", 3600, 70950, false, false, 0, true, 0},
        {"signed 3,601 s ahead", 3601, 70950, false, false, 0, false, 1},
        {"input carries a script", 0, 70950, true, false, 0, false, 0},
        {"protocol below the floor", 0, 70948, false, false, 0, false, 0},
        {"protocol at the floor", 0, 70949, false, false, 0, true, 0},
        {"signed with the masternode key", 0, 70950, false, true, 0, false, 100},
        {"ping not signed by the masternode key", 0, 70950, false, false, 1, false, 0},
        {"no ping", 0, 70950, false, false, 2, false, 0},
    };
    for (const auto& c : cases) {
        CTxIn vinMnb = vin;
        // Only the announcement's input gets the script. The ping was signed for the plain vin, so
        // it stays good and cannot be the cause of the refusal.
        if (c.fScriptSig) vinMnb.scriptSig = CScript() << OP_1;
        CMasternodePing mnp = ping;
        if (c.nPing == 1) mnp = SignedPing(vin, BlockBelowTip(12), nNow - 60, keys.keyCollateral);
        if (c.nPing == 2) mnp = CMasternodePing();
        CMasternodeBroadcast mnb = SignedBroadcast(vinMnb, CService("8.8.8.8:51478"), keys, nNow + c.nSigOffset, mnp,
                                                   c.nProtocol);
        // Signs the same text again with the other key. The announcement still names the
        // collateral's public key, so the signature no longer matches it.
        if (c.fSignWithMasternodeKey) {
            std::string strError;
            ASSERT_TRUE(masternodeSigner.SignMessage(mnb.GetSignedText(), strError, mnb.vchSig, keys.keyMasternode));
        }
        int nDos = 0;
        EXPECT_EQ(mnb.CheckAndUpdate(nDos), c.fPasses) << c.pszCase;
        EXPECT_EQ(nDos, c.nDos) << c.pszCase;
        EXPECT_EQ(masternodeManager.size(), 0) << c.pszCase;
    }
}

TEST_F(MasternodeCheckTest, RefreshOfAKnownEntry)
{
    const TestMasternodeKeys other(2);
    // fPasses and fUpdated are separate because an announcement can pass without changing the
    // entry. That happens when the listed one is under 300 s old, when the collateral key differs,
    // or when both have the same time. Only one older than the listed announcement fails: an age
    // of 200 against 100 is 100 s older.
    const struct {
        const char* pszCase;
        int64_t nListedAge; // of the listed announcement
        int64_t nNewAge;    // of the new one
        bool fOtherCollateralKey;
        bool fPasses;
        bool fUpdated;
    } cases[] = {
        {"listed 299 s ago", 299, 0, false, true, false},
        {"listed 300 s ago", 300, 0, false, true, true},
        {"signed by another collateral key", 300, 0, true, true, false},
        {"signed at the same time", 400, 400, false, true, false},
        {"older than the listed one", 100, 200, false, false, false},
    };
    for (const auto& c : cases) {
        // Clear has to empty mapSeenPings too. The third row builds the same new ping as the
        // second, which was recorded as seen, and expects it to be absent.
        masternodeManager.Clear();
        // At 1,000 s old, this ping leaves gaps of 1,000, 600 and 800 s to new ones aged 0, 400
        // and 200 s. All exceed 540 s, so ping spacing never decides a row.
        const CMasternodePing pingOld = SignedPing(vin, BlockBelowTip(12), nNow - 1000, keys.keyMasternode);
        const CMasternodeBroadcast mnbOld =
            SignedBroadcast(vin, CService("8.8.8.8:51478"), keys, nNow - c.nListedAge, pingOld);
        ASSERT_TRUE(masternodeManager.Add(CMasternode(mnbOld))) << c.pszCase;
        TakeInventory(pPeer);

        const TestMasternodeKeys& signer = c.fOtherCollateralKey ? other : keys;
        // Only the collateral pair is exchanged. The masternode key stays, so the new ping still
        // verifies and the collateral key is the one difference.
        TestMasternodeKeys keysNew = keys;
        keysNew.keyCollateral = signer.keyCollateral;
        keysNew.pubKeyCollateral = signer.pubKeyCollateral;
        const CMasternodePing pingNew = SignedPing(vin, BlockBelowTip(12), nNow - c.nNewAge, keys.keyMasternode);
        CMasternodeBroadcast mnbNew =
            SignedBroadcast(vin, CService("9.9.9.9:51478"), keysNew, nNow - c.nNewAge, pingNew);
        int nDos = 0;
        EXPECT_EQ(mnbNew.CheckAndUpdate(nDos), c.fPasses) << c.pszCase;
        EXPECT_EQ(nDos, 0) << c.pszCase;
        const CMasternode listed = Listed();
        // The old and new announcements carry different addresses, so the address shows which is
        // listed. Address, signing time and ping must change together or not at all.
        EXPECT_EQ(listed.addr == mnbNew.addr, c.fUpdated) << c.pszCase;
        EXPECT_EQ(listed.sigTime, c.fUpdated ? mnbNew.sigTime : mnbOld.sigTime) << c.pszCase;
        EXPECT_EQ(listed.lastPing.sigTime, c.fUpdated ? pingNew.sigTime : pingOld.sigTime) << c.pszCase;
        const std::vector<CInv> vInv = TakeInventory(pPeer);
        EXPECT_EQ(Contains(vInv, INV_MN_ANNOUNCE, mnbNew.GetHash()), c.fUpdated) << c.pszCase;
        // The new ping enters the seen pings only along with an update; a row that passes without
        // one leaves no trace of it.
        EXPECT_EQ(masternodeManager.mapSeenPings.count(pingNew.GetHash()) > 0, c.fUpdated) << c.pszCase;
    }
}

TEST_F(MasternodeCheckTest, CollateralChecksOfANewMasternode)
{
    // 14 confirmations: refused, forgotten by the seen records, and taken
    // when the same announcement comes again a block later.
    const CTxIn vin14 = AddCollateral(keys, 27);
    const CMasternodeBroadcast mnb14 = SignedBroadcast(
        vin14, CService("8.8.8.8:51478"), keys, nNow - 60, SignedPing(vin14, BlockBelowTip(12), nNow - 60, keys.keyMasternode));
    // Both seen records are filled as if the announcement had come from a peer. The refusal must
    // erase both, or the same announcement sent again later would count as already seen and not be
    // checked.
    masternodeManager.mapSeenBroadcasts.emplace(mnb14.GetHash(), mnb14);
    masternodeSync.NoteMasternodeListItem(mnb14.GetHash());
    int nDos = 0;
    bool fRetry = false;
    // Works on a temporary copy, so mnb14 keeps its hash and contents for the comparisons that
    // follow.
    EXPECT_FALSE(CMasternodeBroadcast(mnb14).VerifyCollateralAndAdd(nDos, &fRetry));
    EXPECT_TRUE(fRetry);
    EXPECT_EQ(nDos, 0);
    EXPECT_EQ(masternodeManager.mapSeenBroadcasts.count(mnb14.GetHash()), 0u);
    {
        LOCK(masternodeSync.cs_sync);
        EXPECT_EQ(masternodeSync.mapSyncSeenBroadcasts.count(mnb14.GetHash()), 0u);
    }
    // Adds the 15th confirmation. The announcement is not signed again, so its hash stays the one
    // that was refused.
    ExtendChain();
    fRetry = false;
    EXPECT_TRUE(CMasternodeBroadcast(mnb14).VerifyCollateralAndAdd(nDos, &fRetry));
    EXPECT_FALSE(fRetry);
    EXPECT_EQ(masternodeManager.size(), 1);
    EXPECT_TRUE(Contains(TakeInventory(pPeer), INV_MN_ANNOUNCE, mnb14.GetHash()));

    // A collateral that is gone: refused for good, nothing added.
    const CTxIn vinGone(COutPoint(TestPoolChain::Tag(4242), 0));
    const CMasternodeBroadcast mnbGone = SignedBroadcast(
        vinGone, CService("8.8.8.8:51478"), keys, nNow - 60, SignedPing(vinGone, BlockBelowTip(12), nNow - 60, keys.keyMasternode));
    // Reset so the check below shows this call's answer: a missing collateral does not ask for a
    // retry, whereas one short of confirmations does.
    fRetry = false;
    EXPECT_FALSE(CMasternodeBroadcast(mnbGone).VerifyCollateralAndAdd(nDos, &fRetry));
    EXPECT_FALSE(fRetry);
    EXPECT_EQ(masternodeManager.size(), 1);

    // A listed enabled entry is kept; one that is not is replaced.
    const CMasternodeBroadcast mnbNewer = SignedBroadcast(
        vin14, CService("8.8.8.8:51478"), keys, nNow - 30, SignedPing(vin14, BlockBelowTip(12), nNow - 30, keys.keyMasternode));
    // Returns true although nothing is replaced. The announcement is 30 s newer, but the listed
    // entry is enabled, so its old sigTime stays.
    EXPECT_TRUE(CMasternodeBroadcast(mnbNewer).VerifyCollateralAndAdd(nDos));
    {
        LOCK(masternodeManager.cs);
        EXPECT_EQ(masternodeManager.Find(vin14)->sigTime, mnb14.sigTime);
        masternodeManager.Find(vin14)->activeState = CMasternode::EXPIRED;
        // Makes the listed input differ from the announced one in its sequence while the outpoint
        // stays the same. The single entry expected below shows that the old one is found and
        // removed by outpoint; a comparison of whole inputs would leave two.
        masternodeManager.Find(vin14)->vin.nSequence = 5;
    }
    EXPECT_TRUE(CMasternodeBroadcast(mnbNewer).VerifyCollateralAndAdd(nDos));
    LOCK(masternodeManager.cs);
    ASSERT_EQ(masternodeManager.size(), 1);
    EXPECT_EQ(masternodeManager.Find(vin14)->sigTime, mnbNewer.sigTime);
    EXPECT_EQ(masternodeManager.Find(vin14)->activeState, CMasternode::ENABLED);
}

TEST_F(MasternodeCheckTest, PrivateAddressesAreRelayedOnTheRegressionTestNetworkOnly)
{
    const struct {
        const char* pszAddr;
        bool fRegTest;
        bool fRelayed;
    } cases[] = {
        {"8.8.8.8:51478", false, true},    {"10.1.2.3:51478", false, false}, {"172.16.0.1:51478", false, false},
        {"192.168.1.1:51478", false, false}, {"127.0.0.1:51478", false, false}, {"0.1.2.3:51478", false, false},
        {"10.1.2.3:51478", true, true},    {"127.0.0.1:51478", true, true},
    };
    for (const auto& c : cases) {
        masternodeManager.Clear();
        SelectNetwork(c.fRegTest ? CBaseChainParams::REGTEST : CBaseChainParams::UNITTEST);
        const CMasternodeBroadcast mnb = SignedBroadcast(vin, CService(c.pszAddr), keys, nNow - 60,
                                                         SignedPing(vin, BlockBelowTip(12), nNow - 60, keys.keyMasternode));
        int nDos = 0;
        EXPECT_TRUE(CMasternodeBroadcast(mnb).VerifyCollateralAndAdd(nDos)) << c.pszAddr;
        EXPECT_EQ(masternodeManager.size(), 1) << c.pszAddr;
        // Taking the inventory here also empties it for the next row, which matters because an
        // address can appear twice.
        EXPECT_EQ(Contains(TakeInventory(pPeer), INV_MN_ANNOUNCE, mnb.GetHash()), c.fRelayed) << c.pszAddr;
    }
    // The selected network is global, so it is put back for the tests that run afterwards.
    SelectNetwork(CBaseChainParams::UNITTEST);
}

TEST_F(MasternodeCheckTest, TakeOverOfThisNodesIdentity)
{
    const TestMasternodeKeys keysOwn(3);
    const CTxIn vinOwn = AddCollateral(keysOwn, 11);
    const CTxIn vinOther = AddCollateral(keys, 12);
    // A take-over needs -masternode and an identity not in working use: either the node has not
    // started, or its own entry is gone or expired. A started node with an enabled entry keeps its
    // collateral.
    const struct {
        const char* pszCase;
        bool fRunMasternode;
        int nStatus;
        int nOwnEntry; // 0 none, 1 enabled, 2 expired
        bool fTaken;
    } cases[] = {
        {"not started", true, LOCAL_MN_INITIAL, 1, true},
        {"started, its entry enabled", true, LOCAL_MN_STARTED, 1, false},
        {"started, its entry gone", true, LOCAL_MN_STARTED, 0, true},
        {"started, its entry expired", true, LOCAL_MN_STARTED, 2, true},
        {"without -masternode", false, LOCAL_MN_INITIAL, 0, false},
    };
    for (const auto& c : cases) {
        masternodeManager.Clear();
        fRunMasternode = c.fRunMasternode;
        {
            LOCK(activeMasternode.cs);
            // Taken from keys, not keysOwn, because the announcement below is signed with keys and
            // must carry this node's masternode key. Only the collateral differs, vinOwn here
            // against vinOther there.
            activeMasternode.pubKeyMasternode = keys.pubKeyMasternode;
            activeMasternode.vin = vinOwn;
            activeMasternode.status = c.nStatus;
        }
        if (c.nOwnEntry) {
            ASSERT_TRUE(masternodeManager.Add(EntryOf(keys, vinOwn)));
            if (c.nOwnEntry == 2) {
                LOCK(masternodeManager.cs);
                masternodeManager.Find(vinOwn)->activeState = CMasternode::EXPIRED;
                masternodeManager.Find(vinOwn)->nLastChecked = nNow;
            }
        }
        // Another collateral announced with this node's masternode key.
        const CMasternodeBroadcast mnb = SignedBroadcast(vinOther, CService("8.8.4.4:51478"), keys, nNow - 60,
                                                         SignedPing(vinOther, BlockBelowTip(12), nNow - 60, keys.keyMasternode));
        int nDos = 0;
        // Limits Logged() to this case, so a message from an earlier row cannot satisfy the checks
        // below.
        Mark();
        // True in every row: keeping the old identity does not refuse the other announcement.
        EXPECT_TRUE(CMasternodeBroadcast(mnb).VerifyCollateralAndAdd(nDos)) << c.pszCase;
        LOCK(activeMasternode.cs);
        EXPECT_EQ(activeMasternode.vin == vinOther, c.fTaken) << c.pszCase;
        // A take-over also starts the node. Without one the status stays as it was, so only the
        // row that was already started still reads LOCAL_MN_STARTED.
        EXPECT_EQ(activeMasternode.status == LOCAL_MN_STARTED, c.fTaken || c.nStatus == LOCAL_MN_STARTED) << c.pszCase;
        if (c.fTaken) {
            EXPECT_NE(Logged().find("collateral " + vinOther.prevout.ToCompactString() + " taken over, replacing " +
                                    vinOwn.prevout.ToCompactString()),
                      std::string::npos)
                << c.pszCase;
        } else if (c.fRunMasternode) {
            EXPECT_NE(Logged().find("kept collateral " + vinOwn.prevout.ToCompactString()), std::string::npos)
                << c.pszCase;
        }
    }

    // This node's own announcement is taken as it is, not added again.
    masternodeManager.Clear();
    // Relies on the last row, which took nothing over and so left activeMasternode on vinOwn with
    // the key announced here.
    fRunMasternode = true;
    const CMasternodeBroadcast mnbOwn = SignedBroadcast(vinOwn, CService("8.8.4.4:51478"), keys, nNow - 60,
                                                        SignedPing(vinOwn, BlockBelowTip(12), nNow - 60, keys.keyMasternode));
    int nDos = 0;
    EXPECT_TRUE(CMasternodeBroadcast(mnbOwn).VerifyCollateralAndAdd(nDos));
    EXPECT_EQ(masternodeManager.size(), 0);
}
