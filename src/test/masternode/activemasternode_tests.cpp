// Tests of the local masternode: the steps of its state machine, its pings,
// the registration of announcements and the collateral search in the wallet.
#include "masternode/activemasternode.h"

#include "masternode/masternodeconfig.h"
#include "net/netbase.h"
#include "script/base58.h"
#include "test/util/masternode_setup.h"
#include "test/util/masternode_wallet.h"

#include <gtest/gtest.h>


namespace {

// Fixture that joins a mocked chain and clock from MasternodeChainTest with a fake wallet and the
// global activeMasternode. Most of what it sets up is process-wide state, so SetUp puts every
// piece it uses into a known form and TearDown takes it back. Tests then add collateral, addresses
// or list entries and drive ManageStatus, Register, SendMasternodePing or GetMasterNodeVin.
class ActiveMasternodeTest : public MasternodeChainTest
{
public:
    using MasternodeChainTest::nNow;
    const TestMasternodeKeys keys{3};
    TestMasternodeWallet wallet;

    // May run more than once on the same object, since ManageStatusSteps calls it again for each
    // case. That is why the wallet's outputs, locks and balance are reset here and not left to the
    // constructor.
    void SetUp() override
    {
        MasternodeChainTest::SetUp();
        wallet.vOutputs.clear();
        wallet.setLocked.clear();
        wallet.fLocked = false;
        wallet.nBalance = 1000 * COIN;
        // Both registrations keep a pointer to the member wallet, so TearDown has to withdraw them
        // before the fixture is destroyed.
        RegisterNodeWallet(&wallet);
        RegisterCollateralWallet(&wallet);
        fRunMasternode = true;
        strMasterNodeAddr.clear();
        activeMasternode.SetMasternodeKeyText(KeyText(keys.keyMasternode));
        LOCK(activeMasternode.cs);
        // Set to match the key text above, so that a list entry made from the same keys counts as
        // this node's own, as HotNodeFindsItsEnabledEntry needs.
        activeMasternode.pubKeyMasternode = keys.pubKeyMasternode;
    }
    void TearDown() override
    {
        RegisterNodeWallet(nullptr);
        RegisterCollateralWallet(nullptr);
        activeMasternode.SetMasternodeKeyText("");
        strMasterNodeAddr.clear();
        masternodeConfFile.vecEntries.clear();
        // Erased here as well as in CollateralSearch, so the option cannot leak into the next test
        // whichever way that one ends.
        mapOptions.erase("-mnconflock");
        {
            LOCK(cs_mapLocalHost);
            mapLocalHost.clear();
        }
        // The base goes last, the reverse of SetUp, while the wallets are already unregistered.
        MasternodeChainTest::TearDown();
    }

    static SecureString KeyText(const CKey& key) { return CGorvaneSecret(key).ToString(); }
    // Register takes plain strings, and SecureString is a different string type, so the characters
    // are copied across.
    static std::string KeyString(const CKey& key)
    {
        const SecureString str = KeyText(key);
        return std::string(str.begin(), str.end());
    }

    // A 50,000-coin collateral (or another value) of the keys at nHeight,
    // listed by the wallet, which holds its key.
    CTxIn AddWalletCollateral(int nHeight, CAmount nValue = MASTERNODE_COLLATERAL)
    {
        const CTxIn vin = AddCollateral(keys, nHeight, nValue);
        wallet.AddKey(keys.keyCollateral);
        // The output pays to the key hash of the same key that was just added. Both are needed for
        // a usable candidate: CollateralSearch shows that an output whose key the wallet lacks is
        // refused.
        wallet.vOutputs.push_back({vin.prevout, CTxOut(nValue, PayToKeyHashScript(keys.pubKeyCollateral))});
        return vin;
    }

    static int Status()
    {
        LOCK(activeMasternode.cs);
        return activeMasternode.status;
    }
    static void SetStatus(int nStatus)
    {
        LOCK(activeMasternode.cs);
        activeMasternode.status = nStatus;
    }
};

} // namespace

TEST_F(ActiveMasternodeTest, ManageStatusSteps)
{
    // Each case starts from the initial status with a wallet holding
    // 1,000 coins; the setup changes what the case is about.
    const struct {
        const char* pszCase;
        // Receives the fixture by reference so the table's lambdas need no capture. Members used
        // through it must be public: a TEST_F body is a class derived from the fixture, and
        // protected access through a base reference would not compile, hence the public using of
        // nNow.
        std::function<void(ActiveMasternodeTest&)> setup;
        int nStatus;
        std::string strStatusText;
    } cases[] = {
        {"not a masternode: nothing changes", [](ActiveMasternodeTest&) { fRunMasternode = false; },
         LOCAL_MN_INITIAL, "Node just started, not yet activated"},
        {"chain not synced",
         [](ActiveMasternodeTest& t) { SetMockedTime(t.nNow + 5 * 3600); },
         LOCAL_MN_SYNC_IN_PROGRESS, "Sync in progress. Must wait until sync is complete to start Masternode"},
        {"locked wallet", [](ActiveMasternodeTest& t) { t.wallet.fLocked = true; }, LOCAL_MN_NOT_CAPABLE,
         "Not capable masternode: Wallet is locked."},
        {"balance 0", [](ActiveMasternodeTest& t) { t.wallet.nBalance = 0; }, LOCAL_MN_NOT_CAPABLE,
         "Not capable masternode: Hot node, waiting for remote activation."},
        {"no wallet", [](ActiveMasternodeTest&) { RegisterNodeWallet(nullptr); }, LOCAL_MN_NOT_CAPABLE,
         "Not capable masternode: Hot node, waiting for remote activation."},
        {"no address", [](ActiveMasternodeTest&) {}, LOCAL_MN_NOT_CAPABLE,
         "Not capable masternode: Can't detect external address. Please use the masternodeaddr configuration "
         "option."},
        {"given address not reachable",
         [](ActiveMasternodeTest&) { strMasterNodeAddr = "127.0.0.1:1"; }, LOCAL_MN_NOT_CAPABLE,
         "Not capable masternode: Could not connect to 127.0.0.1:1"},
        {"no collateral",
         [](ActiveMasternodeTest&) { AddLocal(CService("8.8.4.4:51478"), LOCAL_MANUAL); }, LOCAL_MN_NOT_CAPABLE,
         "Not capable masternode: Could not find suitable coins!"},
        {"14 confirmations",
         [](ActiveMasternodeTest& t) {
             // An address is set first because the search for collateral comes after address
             // detection; without it the case would stop at the "no address" result. On this chain
             // the confirmations are 41 minus the height, so height 27 gives 14, one short of the
             // required 15.
             AddLocal(CService("8.8.4.4:51478"), LOCAL_MANUAL);
             t.AddWalletCollateral(27);
         },
         LOCAL_MN_INPUT_TOO_NEW,
         "Masternode input must have at least 15 confirmations"},
        {"bad masternode key",
         [](ActiveMasternodeTest& t) {
             AddLocal(CService("8.8.4.4:51478"), LOCAL_MANUAL);
             t.AddWalletCollateral(26);
             // Height 26 gives 41 - 26 = 15 confirmations, so every earlier step passes and only
             // the unreadable key can stop the start.
             activeMasternode.SetMasternodeKeyText("not a key");
         },
         LOCAL_MN_NOT_CAPABLE, "Not capable masternode: Error upon calling SetKey: Invalid private key."},
        {"15 confirmations: started", [](ActiveMasternodeTest& t) {
             AddLocal(CService("8.8.4.4:51478"), LOCAL_MANUAL);
             t.AddWalletCollateral(26);
         },
         LOCAL_MN_STARTED, "Masternode successfully started"},
    };
    for (const auto& c : cases) {
        // The framework has already run SetUp once, so each round first undoes the previous state
        // and then builds a fresh one. Nothing is undone after the last case, which is why the
        // checks below the loop see the started masternode; a case added after it would break
        // them.
        TearDown();
        SetUp();
        c.setup(*this);
        activeMasternode.ManageStatus();
        EXPECT_EQ(Status(), c.nStatus) << c.pszCase;
        EXPECT_EQ(activeMasternode.GetStatus(), c.strStatusText) << c.pszCase;
    }
    // The too-new reason carries the count; the started masternode is
    // listed, its collateral locked in the wallet.
    EXPECT_EQ(masternodeManager.size(), 1);
    EXPECT_EQ(wallet.setLocked.size(), 1u);
    LOCK(activeMasternode.cs);
    EXPECT_EQ(activeMasternode.service.ToString(), "8.8.4.4:51478");
}

TEST_F(ActiveMasternodeTest, TooNewCollateralReason)
{
    AddLocal(CService("8.8.4.4:51478"), LOCAL_MANUAL);
    // 41 - 28 = 13 confirmations. GetStatus gives only the general sentence for this state, while
    // strNotCapableReason also holds the count.
    AddWalletCollateral(28);
    activeMasternode.ManageStatus();
    LOCK(activeMasternode.cs);
    EXPECT_EQ(activeMasternode.strNotCapableReason,
              "Masternode input must have at least 15 confirmations - 13 confirmations");
}

TEST_F(ActiveMasternodeTest, RegtestSkipsTheChainTest)
{
    SelectNetwork(CBaseChainParams::REGTEST);
    // The same five-hour jump yields "Sync in progress" on the unit test network. Here the state
    // machine gets past that step and stops at the next thing lacking, the external address.
    SetMockedTime(nNow + 5 * 3600);
    activeMasternode.ManageStatus();
    SelectNetwork(CBaseChainParams::UNITTEST);
    EXPECT_EQ(activeMasternode.GetStatus(), "Not capable masternode: Can't detect external address. Please use the "
                                            "masternodeaddr configuration option.");
}

TEST_F(ActiveMasternodeTest, GivenAddressIsTestedInbound)
{
    // A peer already connected at the address answers the inbound test.
    AddRelayPeer("8.8.4.4:51478");
    strMasterNodeAddr = "8.8.4.4:51478";
    AddWalletCollateral(10);
    // No local address was added, so the start rests on strMasterNodeAddr alone.
    activeMasternode.ManageStatus();
    EXPECT_EQ(Status(), LOCAL_MN_STARTED);
}

TEST_F(ActiveMasternodeTest, PingsOfTheStartedMasternode)
{
    AddLocal(CService("8.8.4.4:51478"), LOCAL_MANUAL);
    const CTxIn vin = AddWalletCollateral(10);
    activeMasternode.ManageStatus();
    ASSERT_EQ(Status(), LOCAL_MN_STARTED);

    // Offsets in seconds from nNow. Starting already recorded a ping at nNow, so 299 is too early
    // and 300 is due. The next interval counts from that ping: 599 is only 299 later and 600 is
    // due again. The refused attempt at 299 does not push the due time back.
    const struct {
        int64_t nAfter;
        bool fSent;
        const char* pszError;
    } steps[] = {
        {299, false, "Too early to send Masternode Ping"},
        {300, true, ""},
        {300 + 299, false, "Too early to send Masternode Ping"},
        {600, true, ""},
    };
    for (const auto& s : steps) {
        SetMockedTime(nNow + s.nAfter);
        std::string strError;
        EXPECT_EQ(activeMasternode.SendMasternodePing(strError), s.fSent) << s.nAfter;
        EXPECT_EQ(strError, s.pszError) << s.nAfter;
        // A refused ping leaves nothing new to look at.
        if (!s.fSent) continue;
        LOCK(masternodeManager.cs);
        // The pointer leads into the manager's own list, so the lock taken above is held for as
        // long as it is used.
        const CMasternode* pmn = masternodeManager.Find(vin);
        ASSERT_NE(pmn, nullptr);
        EXPECT_EQ(pmn->lastPing.sigTime, nNow + s.nAfter);
        EXPECT_TRUE(masternodeManager.mapSeenPings.count(pmn->lastPing.GetHash()));
        // The stored announcement carries the fresh ping.
        const auto it = masternodeManager.mapSeenBroadcasts.find(CMasternodeBroadcast(*pmn).GetHash());
        ASSERT_NE(it, masternodeManager.mapSeenBroadcasts.end());
        EXPECT_EQ(it->second.lastPing.sigTime, nNow + s.nAfter);
    }

    // Its entry gone, the masternode stops pinging.
    masternodeManager.Clear();
    // The last ping went out at 600, so another is due by now and the failure can come only from
    // the missing entry, not from the interval.
    SetMockedTime(nNow + 1200);
    activeMasternode.ManageStatus();
    EXPECT_EQ(Status(), LOCAL_MN_NOT_CAPABLE);
    EXPECT_EQ(activeMasternode.GetStatus(),
              "Not capable masternode: Masternode List doesn't include our Masternode, shutting down Masternode "
              "pinging service! " +
                  vin.ToString());

    // The list is still empty, yet the error below speaks of the status: SendMasternodePing tests
    // the status before it looks for the entry.
    SetStatus(LOCAL_MN_INITIAL);
    std::string strError;
    EXPECT_FALSE(activeMasternode.SendMasternodePing(strError));
    EXPECT_EQ(strError, "Masternode is not in a running status");
}

TEST_F(ActiveMasternodeTest, HotNodeFindsItsEnabledEntry)
{
    // Another wallet announced this node's key: the initial step takes the
    // entry over without a wallet balance.
    wallet.nBalance = 0;
    // AddCollateral and not AddWalletCollateral: the coin is on the chain but the wallet does not
    // list it. With a zero balance and no entry the result would be "Hot node, waiting for remote
    // activation", so a start proves the entry was used.
    const CTxIn vin = AddCollateral(keys, 10);
    masternodeManager.Add(EntryOf(keys, vin));
    SetStatus(LOCAL_MN_SYNC_IN_PROGRESS);
    activeMasternode.ManageStatus();
    EXPECT_EQ(Status(), LOCAL_MN_STARTED);
    LOCK(activeMasternode.cs);
    EXPECT_EQ(activeMasternode.vin.prevout, vin.prevout);
    // This test sets no address of its own, so the service must have been taken from the list
    // entry.
    EXPECT_EQ(activeMasternode.service.ToString(), "8.8.8.8:51478");
}

TEST_F(ActiveMasternodeTest, RegisterFailures)
{
    const CTxIn vin = AddWalletCollateral(10);
    const CService service("8.8.4.4:51478");
    std::string strError;
    // An empty masternode key makes the ping signature fail, which comes first and leaves no ping
    // behind.
    EXPECT_FALSE(activeMasternode.Register(vin, service, keys.keyCollateral, keys.pubKeyCollateral, CKey(),
                                           keys.pubKeyMasternode, strError));
    EXPECT_EQ(strError, "Failed to sign ping, vin: " + vin.ToString());
    // Now the ping signs and is recorded, and the empty collateral key fails at the broadcast
    // signature. This accounts for the single seen ping below.
    EXPECT_FALSE(activeMasternode.Register(vin, service, CKey(), keys.pubKeyCollateral, keys.keyMasternode,
                                           keys.pubKeyMasternode, strError));
    EXPECT_EQ(strError, "Failed to sign broadcast, vin: " + vin.ToString());
    // The failed broadcast's ping stays recorded; nothing is listed.
    EXPECT_EQ(masternodeManager.size(), 0);
    EXPECT_EQ(masternodeManager.mapSeenPings.size(), 1u);

    const std::string strTx = vin.prevout.hash.ToString();
    const std::string strKey = KeyString(keys.keyMasternode);
    // Rows for the overload that takes text, as a configuration entry would give it. An empty
    // strError means success is expected. The successful row stays last because it lists the
    // masternode.
    const struct {
        const char* pszCase;
        std::string strKey, strTx, strIndex;
        std::string strError;
    } cases[] = {
        {"bad key", "xyz", strTx, "0", "Can't find keys for masternode 8.8.4.4:51478 - Invalid private key."},
        {"no such collateral", strKey, strTx, "1", "Could not allocate vin " + strTx + ":1 for masternode 8.8.4.4:51478"},
        {"started", strKey, strTx, "0", ""},
    };
    for (const auto& c : cases) {
        strError.clear();
        EXPECT_EQ(activeMasternode.Register("8.8.4.4:51478", c.strKey, c.strTx, c.strIndex, strError),
                  c.strError.empty())
            << c.pszCase;
        EXPECT_EQ(strError, c.strError) << c.pszCase;
    }
    EXPECT_EQ(masternodeManager.size(), 1);
    // A second announcement updates the entry instead of adding one.
    SetMockedTime(nNow + 10);
    EXPECT_TRUE(activeMasternode.Register("8.8.4.4:51479", strKey, strTx, "0", strError));
    EXPECT_EQ(masternodeManager.size(), 1);
    LOCK(masternodeManager.cs);
    EXPECT_EQ(masternodeManager.Find(vin)->addr.ToString(), "8.8.4.4:51479");

    // Unsynced: the local status text.
    SetMockedTime(nNow + 5 * 3600);
    // ManageStatus never ran in this test and Register leaves the status alone, so the text is
    // still that of the initial status.
    EXPECT_FALSE(activeMasternode.Register("8.8.4.4:51478", strKey, strTx, "0", strError));
    EXPECT_EQ(strError, "Node just started, not yet activated");
}

TEST_F(ActiveMasternodeTest, CollateralSearch)
{
    const CTxIn vinFirst = AddWalletCollateral(10);
    const CTxIn vinConf = AddWalletCollateral(11);
    // One unit below and one above the collateral value: only an exact match makes an output a
    // candidate.
    AddWalletCollateral(12, MASTERNODE_COLLATERAL - 1);
    AddWalletCollateral(13, MASTERNODE_COLLATERAL + 1);
    const std::string strConfTx = vinConf.prevout.hash.ToString();
    masternodeConfFile.Add("mn1", "8.8.4.4:51478", "key", strConfTx, "0");
    // The index "x1" is not a number; the searches below must get past this entry and still handle
    // mn1.
    masternodeConfFile.Add("mn2", "8.8.4.5:51478", "key", strConfTx, "x1");
    wallet.LockCoin(vinConf.prevout);

    // Copies the outpoint out even when the search fails, so callers compare it only after a true
    // result. Each hit must also return the collateral's public key.
    const auto vinFound = [this](const std::string& strTx, const std::string& strIndex, COutPoint& outpoint) {
        CTxIn vin;
        CPubKey pubKey;
        CKey key;
        const bool fFound = activeMasternode.GetMasterNodeVin(vin, pubKey, key, strTx, strIndex);
        outpoint = vin.prevout;
        if (fFound) {
            EXPECT_EQ(pubKey, keys.pubKeyCollateral);
        }
        return fFound;
    };
    // Empty id and index ask for the first candidate. Otherwise the index is read as a leading
    // number: "0x" gives 0 and "7x" gives 7, which the transaction lacks. 2147483648 is one more
    // than a 32-bit signed integer holds and is refused, not wrapped.
    const struct {
        const char* pszCase;
        std::string strTx, strIndex;
        bool fFound;
        COutPoint outpoint;
    } cases[] = {
        {"first candidate", "", "", true, vinFirst.prevout},
        {"by id and index", strConfTx, "0", true, vinConf.prevout},
        {"index read up to its letters", strConfTx, "0x", true, vinConf.prevout},
        {"index with leading blanks", strConfTx, "  0", true, vinConf.prevout},
        {"index not a number", strConfTx, "abc", false, COutPoint()},
        {"index out of range", strConfTx, "2147483648", false, COutPoint()},
        {"no such output", strConfTx, "7x", false, COutPoint()},
    };
    for (const auto& c : cases) {
        COutPoint outpoint;
        EXPECT_EQ(vinFound(c.strTx, c.strIndex, outpoint), c.fFound) << c.pszCase;
        if (c.fFound) {
            EXPECT_EQ(outpoint, c.outpoint) << c.pszCase;
        }
        // The configured collateral is locked again after every search.
        EXPECT_TRUE(wallet.setLocked.count(vinConf.prevout)) << c.pszCase;
    }

    // Without "-mnconflock" a locked collateral is no candidate.
    mapOptions["-mnconflock"] = "0";
    COutPoint outpoint;
    EXPECT_FALSE(vinFound(strConfTx, "0", outpoint));
    {
        LOCK2(cs_main, wallet.cs_wallet);
        // Only vinFirst remains: vinConf is locked and the other two outputs have the wrong value.
        // With the option erased, vinConf counts again and the result is 2.
        EXPECT_EQ(activeMasternode.GetCollateralOutputs().size(), 1u);
    }
    mapOptions.erase("-mnconflock");
    {
        LOCK2(cs_main, wallet.cs_wallet);
        EXPECT_EQ(activeMasternode.GetCollateralOutputs().size(), 2u);
    }

    // A script-hash collateral, and one whose key the wallet lacks.
    wallet.vOutputs.clear();
    const CScript scriptHash = ScriptForDestination(CScriptID(PayToKeyHashScript(keys.pubKeyCollateral)));
    wallet.vOutputs.push_back({vinFirst.prevout, CTxOut(MASTERNODE_COLLATERAL, scriptHash)});
    Mark();
    EXPECT_FALSE(vinFound("", "", outpoint));
    EXPECT_NE(Logged().find("Address does not refer to a key"), std::string::npos);
    // Keys from another seed, so the output is an ordinary key-hash payment whose private key was
    // never added to the wallet.
    wallet.vOutputs.front().txout.scriptPubKey = PayToKeyHashScript(TestMasternodeKeys(9).pubKeyCollateral);
    EXPECT_FALSE(vinFound("", "", outpoint));
    EXPECT_NE(Logged().find("Private key for address is not known"), std::string::npos);
}

TEST_F(ActiveMasternodeTest, CollateralSearchNeverWaits)
{
    AddWalletCollateral(10);
    CTxIn vin;
    CPubKey pubKey;
    CKey key;
    {
        // The search must give up at once when cs_main is taken; if it waited, the test would hang
        // here, as the lock is released only at the end of this scope.
        OtherThreadHoldsMain busy;
        EXPECT_FALSE(activeMasternode.GetMasterNodeVin(vin, pubKey, key));
    }
    std::thread holder;
    {
        std::mutex mutex;
        std::condition_variable cond;
        bool fHeld = false, fRelease = false;
        // The wallet lock has to be held by a different thread to be contended. The thread
        // announces that it holds the lock, then sleeps until told to release it.
        holder = std::thread([&] {
            LOCK(wallet.cs_wallet);
            std::unique_lock<std::mutex> lock(mutex);
            fHeld = true;
            cond.notify_all();
            cond.wait(lock, [&] { return fRelease; });
        });
        {
            std::unique_lock<std::mutex> lock(mutex);
            // Searching before the thread really has the lock could succeed by chance. The
            // predicate also covers a notification sent before this wait began and wakeups without
            // cause.
            cond.wait(lock, [&] { return fHeld; });
        }
        EXPECT_FALSE(activeMasternode.GetMasterNodeVin(vin, pubKey, key));
        {
            std::lock_guard<std::mutex> lock(mutex);
            fRelease = true;
        }
        cond.notify_all();
        // Joined inside the block because the thread uses mutex, cond and both flags by reference.
        // After the join the wallet lock is free too, so the next search must succeed.
        holder.join();
    }
    EXPECT_TRUE(activeMasternode.GetMasterNodeVin(vin, pubKey, key));
    // With no wallet registered the search reports failure, although the collateral is still on
    // the chain.
    RegisterNodeWallet(nullptr);
    EXPECT_FALSE(activeMasternode.GetMasterNodeVin(vin, pubKey, key));
}
