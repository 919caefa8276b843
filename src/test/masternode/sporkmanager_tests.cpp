// Tests of the spork manager: the signed text and the hash of a message,
// the signing key, the local update, "spork" and "getsporks" from a peer,
// loading the spork store, and the reconsideration of refused blocks.
#include "masternode/spork.h"

#include "chain/sporkdb.h"
#include "masternode/signer.h"
#include "net/netprocessing.h"
#include "net/peersync.h"
#include "net/protocol.h"
#include "script/base58.h"
#include "test/util/chain_setup.h"
#include "test/util/chainstate_setup.h"
#include "test/util/net_setup.h"
#include "test/util/pool_setup.h"
#include "test/util/regtest_signing_keys.h"
#include "test/util/script_keys.h"
#include "util/hashchain11.h"
#include "util/logging.h"
#include "util/streams.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Builds signed spork messages and hands their wire bytes straight to the global spork manager,
// then checks what came of it: the value in force, the inventory queued for the peer, the bytes on
// its socket, its ban score, the store and the debug log. The manager, the two spork maps, the
// store pointer and the mode flags are process-wide, so the fixture empties them both before and
// after a test. The message format test needs none of that state, and the reprocessing test runs
// on a chain node of its own. Log checks read from a movable mark, which has to be set before the
// step under test.
void ClearSporks()
{
    LOCK(cs_sporks);
    mapActiveSporks.clear();
    mapReceivedSporks.clear();
}

// Uses EXPECT, not ASSERT, because gtest's ASSERT macros return without a value and so do not
// compile in a function that returns one. The same holds for the other helpers here that return a
// result.
CKey SporkKey()
{
    CGorvaneSecret secret;
    EXPECT_TRUE(secret.SetString(REGTEST_SPORK_SECRET));
    return secret.GetKey();
}

// A spork message signed with the given key (the network's by default).
CSporkPacket SignedSpork(int nSporkID, int64_t nValue, int64_t nTimeSigned, const CKey& key = SporkKey())
{
    CSporkPacket spork;
    spork.nSporkID = nSporkID;
    spork.nValue = nValue;
    spork.nTimeSigned = nTimeSigned;
    std::string strError;
    // The signature covers the text built from number, value and time, so all three must be set
    // before this call; changing one afterwards leaves a message whose signature no longer fits.
    EXPECT_TRUE(masternodeSigner.SignMessage(spork.GetSignedText(), strError, spork.vchSignature, key));
    return spork;
}

// Comparing these bytes also compares the signature, which the hash leaves out, so the tests use
// this form to show that two messages are identical.
Bytes WireForm(const CSporkPacket& spork)
{
    CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    ss << spork;
    return Bytes(ss.begin(), ss.end());
}

// A peer past the handshake on a socket pair, with an in-memory spork store
// and a chain tip, on the regression-test network.
class SporkManagerTest : public NetTest
{
protected:
    // Built with 20, the height that the expected log lines show as "bestHeight 20" and "block
    // 20".
    std::unique_ptr<TestPoolChain> chain;
    CNode* pnode = nullptr;
    int fdRemote = -1;
    // Offset into the debug log where the text returned by Logged() begins.
    size_t nLogStart = 0;

    void SetUp() override
    {
        NetTest::SetUp();
        SelectNetwork(CBaseChainParams::REGTEST);
        ResetChainStateGlobals();
        ClearSporks();
        chain = std::make_unique<TestPoolChain>(20);
        // Connected before the peer is added and disconnected only after the base class teardown,
        // so the handlers are in place from the peer's first moment.
        ConnectPeerEventHandlers(GetPeerEventSignals());
        pSporkStore = new CSporkStore(0, true, false);
        const auto fds = SocketPair();
        // The node's side gets one end of the pair and the test keeps the other, so whatever is
        // sent to this peer can be read back from fdRemote.
        pnode = AddPeer("10.0.0.9:62311", true, fds.first);
        pnode->nVersion = NODE_PROTOCOL_VERSION;
        fdRemote = fds.second;
        fLogTimestamps = false;
        // Ends any line still open in the log; the mark taken next then starts at the test's own
        // output.
        WriteDebugLog("\n");
        nLogStart = dataDir.ReadDebugLog().size();
    }
    void TearDown() override
    {
        NetTest::TearDown();
        DisconnectPeerEventHandlers(GetPeerEventSignals());
        delete pSporkStore;
        pSporkStore = nullptr;
        // The manager outlives the test. A key left in it would let a later test sign, while
        // SigningKey begins by expecting an update to fail for want of one.
        sporkManager.SetPrivKey(SecureString());
        ClearSporks();
        chain.reset();
        ResetChainStateGlobals();
        fLiteMode = false;
        // ReceivedSporksNewerReplaceOlder turns this on and relies on the reset here.
        fDebug = false;
    }

    std::string Logged() const { return dataDir.ReadDebugLog().substr(nLogStart); }
    // Moves the start forward, so a later search cannot match a line written by an earlier step.
    void Mark() { nLogStart = dataDir.ReadDebugLog().size(); }

    void Receive(const std::string& strCommand, const Bytes& vPayload = Bytes())
    {
        CDataStream ss(vPayload, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
        // Calls the handler directly rather than through the socket, so an exception it throws
        // reaches the test itself.
        sporkManager.ProcessSpork(pnode, strCommand, ss);
    }
    void Receive(const CSporkPacket& spork) { Receive("spork", WireForm(spork)); }

    int BanScore() const
    {
        CPeerSyncStats stats;
        EXPECT_TRUE(GetPeerSyncStats(pnode->id, stats));
        return stats.nBanScore;
    }
    // The spork hashes queued for the peer as inventory since the last call.
    std::vector<uint256> TakeInventory()
    {
        LOCK(pnode->cs_inventory);
        std::vector<uint256> v;
        for (const CInv& inv : pnode->vInventoryToSend) {
            EXPECT_EQ(inv.type, INV_SPORK);
            v.push_back(inv.hash);
        }
        pnode->vInventoryToSend.clear();
        return v;
    }
    // The "spork" messages the peer was sent.
    std::vector<CSporkPacket> SentSporks()
    {
        std::vector<CSporkPacket> v;
        for (const CWireMessage& msg : ParseWire(ReadAvailable(fdRemote))) {
            EXPECT_EQ(msg.strCommand, "spork");
            CDataStream ss(msg.vPayload, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
            v.emplace_back();
            ss >> v.back();
        }
        return v;
    }
    static int64_t ActiveTime(int nSporkID)
    {
        LOCK(cs_sporks);
        auto it = mapActiveSporks.find(nSporkID);
        return it == mapActiveSporks.end() ? -1 : it->second.nTimeSigned;
    }
};

} // namespace

TEST(SporkMessage, SignedTextHashAndWireForm)
{
    const struct {
        int32_t nSporkID;
        int64_t nValue;
        int64_t nTimeSigned;
        // The three numbers in decimal, joined without a separator: 10015, -1 and 0 give
        // "10015-10".
        const char* pszText;
    } cases[] = {
        {10001, 4070908800, 1424217600, "1000140709088001424217600"},
        {10015, -1, 0, "10015-10"},
        {10004, 500, -7, "10004500-7"},
        {-3, std::numeric_limits<int64_t>::min(), 1, "-3-92233720368547758081"},
    };
    for (const auto& c : cases) {
        CSporkPacket spork;
        spork.nSporkID = c.nSporkID;
        spork.nValue = c.nValue;
        spork.nTimeSigned = c.nTimeSigned;
        EXPECT_EQ(spork.GetSignedText(), c.pszText);

        // The hash input: number, four zero bytes, value, time.
        CDataStream ss(SERTYPE_NETWORK, 0);
        // 4 + 4 + 8 + 8 = 24 bytes. The zero bytes belong to the hash input only; the wire form
        // below goes from the number straight to the value.
        ss << c.nSporkID << int32_t(0) << c.nValue << c.nTimeSigned;
        ASSERT_EQ(ss.size(), 24u);
        EXPECT_EQ(spork.GetHash(), HashChain11(ss.data(), ss.data() + ss.size()));
        const uint256 hash = spork.GetHash();
        // Filling in a signature must not change the hash: messages with equal fields share one
        // hash whatever their signatures.
        spork.vchSignature.assign(65, 0x1f);
        EXPECT_EQ(spork.GetHash(), hash);

        // Wire form: the fields in order, then the signature with its size.
        CDataStream ssFields(SERTYPE_NETWORK, 0);
        // 4 + 8 + 8 bytes of fields and one size byte make the 21 compared below; the 65 signature
        // bytes bring the message to 86.
        ssFields << c.nSporkID << c.nValue << c.nTimeSigned << uint8_t(65);
        const Bytes vch = WireForm(spork);
        ASSERT_EQ(vch.size(), 86u);
        EXPECT_EQ(Bytes(vch.begin(), vch.begin() + 21), Bytes(ssFields.begin(), ssFields.end()));
    }
}

TEST_F(SporkManagerTest, SigningKey)
{
    // Without a key nothing can be signed, and the update changes nothing.
    EXPECT_FALSE(sporkManager.UpdateSpork(SPORK_5_MAX_VALUE, 500));
    // 1000 is the value that applies while no spork message for this number is active.
    EXPECT_EQ(ReadSporkValue(SPORK_5_MAX_VALUE), 1000);
    EXPECT_NE(Logged().find("CMasternodePayments::Sign - ERROR: Invalid masternodeprivkey: 'Invalid private key.'\n"),
              std::string::npos);
    EXPECT_TRUE(TakeInventory().empty());

    // A key that decodes but is not the network's: signed, but no check.
    const std::string strOther = CGorvaneSecret(FixedKey(3, false)).ToString().c_str();
    Mark();
    EXPECT_FALSE(sporkManager.SetPrivKey(SecureString(strOther)));
    EXPECT_FALSE(sporkManager.SetPrivKey(SecureString("not a key")));
    EXPECT_EQ(Logged().find("Successfully initialized"), std::string::npos);
    // The secret itself must stay out of the log, whether the key is refused, as here, or
    // accepted, as below.
    EXPECT_EQ(Logged().find(strOther), std::string::npos);

    Mark();
    EXPECT_TRUE(sporkManager.SetPrivKey(SecureString(REGTEST_SPORK_SECRET)));
    EXPECT_NE(Logged().find("CSporkManager::SetPrivKey - Successfully initialized as spork signer\n"),
              std::string::npos);
    EXPECT_EQ(Logged().find(REGTEST_SPORK_SECRET), std::string::npos);
}

TEST_F(SporkManagerTest, LocalUpdateIsSignedRelayedAndNotStored)
{
    ASSERT_TRUE(sporkManager.SetPrivKey(SecureString(REGTEST_SPORK_SECRET)));
    // The mocked clock supplies the signing time, which is what allows the exact comparison
    // further down.
    SetMockedTime(1700000000);
    ASSERT_TRUE(sporkManager.UpdateSpork(SPORK_5_MAX_VALUE, 500));
    EXPECT_EQ(ReadSporkValue(SPORK_5_MAX_VALUE), 500);
    CSporkPacket spork;
    {
        LOCK(cs_sporks);
        // Copied under the lock, so the checks that follow can run without holding it.
        spork = mapActiveSporks.at(SPORK_5_MAX_VALUE);
    }
    EXPECT_EQ(spork.nTimeSigned, 1700000000);
    EXPECT_TRUE(sporkManager.CheckSignature(spork));
    EXPECT_TRUE(HaveSeenSpork(spork.GetHash()));
    EXPECT_EQ(TakeInventory(), std::vector<uint256>{spork.GetHash()});
    // A local update takes effect and is relayed but leaves the store untouched, unlike a spork
    // received from a peer, which is written there.
    EXPECT_FALSE(pSporkStore->SporkExists(SPORK_5_MAX_VALUE));

    // Served on request in its network form.
    CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    EXPECT_TRUE(WriteSeenSpork(spork.GetHash(), ss));
    EXPECT_EQ(Bytes(ss.begin(), ss.end()), WireForm(spork));
    // No spork has the zero hash, so the lookup reports failure.
    EXPECT_FALSE(WriteSeenSpork(uint256(), ss));
}

TEST_F(SporkManagerTest, ReceivedSporksNewerReplaceOlder)
{
    const CSporkPacket first = SignedSpork(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT, 1600000000, 1500000000);
    Receive(first);
    EXPECT_EQ(ReadSporkValue(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT), 1600000000);
    EXPECT_EQ(TakeInventory(), std::vector<uint256>{first.GetHash()});
    // The "Time" in this line is the spork's value, 1600000000, not its signing time, 1500000000.
    EXPECT_NE(Logged().find("spork - new " + first.GetHash().ToString() + " ID 10007 Time 1600000000 bestHeight 20\n"),
              std::string::npos);
    EXPECT_NE(Logged().find("Wrote spork SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT to database\n"), std::string::npos);

    // Equally old (another value, so another hash) and older: ignored.
    fDebug = true;
    // The first spork was signed at 1500000000, so these are the equal and the one-second-older
    // case; a replacement needs a strictly later time.
    for (int64_t nTime : {1500000000, 1499999999}) {
        Mark();
        const CSporkPacket stale = SignedSpork(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT, 7, nTime);
        Receive(stale);
        EXPECT_EQ(ReadSporkValue(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT), 1600000000);
        // An ignored message is not remembered either, so it cannot be served by its hash.
        EXPECT_FALSE(HaveSeenSpork(stale.GetHash()));
        EXPECT_NE(Logged().find("spork - seen " + stale.GetHash().ToString() + " block 20 \n"), std::string::npos);
    }
    EXPECT_TRUE(TakeInventory().empty());

    // One second newer: replaces it, relayed under its own hash and stored.
    Mark();
    const CSporkPacket newer = SignedSpork(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT, 7, 1500000001);
    Receive(newer);
    EXPECT_EQ(ReadSporkValue(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT), 7);
    EXPECT_NE(Logged().find("spork - got updated spork " + newer.GetHash().ToString() + " block 20 \n"),
              std::string::npos);
    EXPECT_EQ(TakeInventory(), std::vector<uint256>{newer.GetHash()});
    // Replacing the active spork does not forget the old message; it stays known under its own
    // hash.
    EXPECT_TRUE(HaveSeenSpork(first.GetHash()));
    CSporkPacket stored;
    // The store is read by spork number, so the newer message has taken the place of the first one
    // there.
    ASSERT_TRUE(pSporkStore->ReadSpork(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT, stored));
    EXPECT_EQ(WireForm(stored), WireForm(newer));
    EXPECT_EQ(BanScore(), 0);
}

TEST_F(SporkManagerTest, SporksThatAreIgnoredOrPunished)
{
    // Signed with another key: 100 points, nothing changes.
    const CSporkPacket forged = SignedSpork(SPORK_2_VELORTX, 5, 1500000000, FixedKey(4, false));
    Receive(forged);
    EXPECT_NE(Logged().find("spork - invalid signature\n"), std::string::npos);
    EXPECT_EQ(BanScore(), 100);
    EXPECT_EQ(ReadSporkValue(SPORK_2_VELORTX), 978307200);
    EXPECT_FALSE(HaveSeenSpork(forged.GetHash()));

    // Properly signed but not a spork of the table: quietly dropped.
    Mark();
    // Signed with the network's key, so the unknown number is the sole reason for dropping it. The
    // score check further down, still 100, shows that this costs the peer nothing.
    Receive(SignedSpork(10003, 5, 1500000000));
    EXPECT_FALSE(pSporkStore->SporkExists(10003));
    EXPECT_EQ(Logged(), "");

    // Lite mode, and a chain without tip, take nothing.
    const CSporkPacket good = SignedSpork(SPORK_2_VELORTX, 5, 1500000000);
    fLiteMode = true;
    Receive(good);
    Receive("getsporks");
    fLiteMode = false;
    // Lite mode is off again here, so the missing tip alone has to stop the same message.
    chainActive.SetTip(nullptr);
    Receive(good);
    EXPECT_EQ(ReadSporkValue(SPORK_2_VELORTX), 978307200);
    EXPECT_TRUE(TakeInventory().empty());
    EXPECT_EQ(BanScore(), 100);
    EXPECT_TRUE(ReadAvailable(fdRemote).empty());

    // A short payload is the caller's stream failure.
    Bytes vchShort = WireForm(good);
    // Keeps the 20 field bytes, the size byte and 9 of the 65 signature bytes, so reading fails
    // inside the signature. The tip is still missing, which shows that the message is decoded
    // before the tip is looked at.
    vchShort.resize(30);
    EXPECT_THROW(Receive("spork", vchShort), std::ios_base::failure);
}

TEST_F(SporkManagerTest, GetSporksSendsEveryActiveSporkInOrder)
{
    // Sporks that merely have their default value are not sent; nothing is active yet, so the
    // answer is empty.
    Receive("getsporks");
    EXPECT_TRUE(SentSporks().empty());

    const std::vector<CSporkPacket> vSporks{SignedSpork(SPORK_15_NEW_PROTOCOL_ENFORCEMENT_2, 1, 1500000000),
                                            SignedSpork(SPORK_2_VELORTX, 2, 1500000000),
                                            SignedSpork(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT, 3, 1500000000)};
    for (const CSporkPacket& spork : vSporks)
        Receive(spork);
    // A repeated request gets the full list again. The order follows the spork number, not
    // arrival: received as 15, 2, 8, sent as 2, 8, 15.
    for (int nTimes = 0; nTimes < 2; nTimes++) {
        Receive("getsporks");
        const std::vector<CSporkPacket> vSent = SentSporks();
        ASSERT_EQ(vSent.size(), 3u);
        EXPECT_EQ(WireForm(vSent[0]), WireForm(vSporks[1]));
        EXPECT_EQ(WireForm(vSent[1]), WireForm(vSporks[2]));
        EXPECT_EQ(WireForm(vSent[2]), WireForm(vSporks[0]));
    }
}

TEST_F(SporkManagerTest, LoadingTheStore)
{
    // The loader logs time-like values as local dates, so the zone is fixed to make the expected
    // text the same on every machine.
    setenv("TZ", "UTC", 1);
    tzset();
    LoadSporksFromDB();
    const std::string strFresh = Logged();
    size_t nLines = 0;
    for (size_t n = strFresh.find("no previous value"); n != std::string::npos;
         n = strFresh.find("no previous value", n + 1))
        nLines++;
    // One line for each spork the loader looks up, since the store is still empty.
    EXPECT_EQ(nLines, 13u);
    EXPECT_NE(strFresh.find("LoadSporksFromDB : no previous value for SPORK_2_VELORTX found in database\n"),
              std::string::npos);

    // Written straight to the store, past the manager, so the maps learn of these records only
    // through the load below.
    pSporkStore->WriteSpork(SPORK_15_NEW_PROTOCOL_ENFORCEMENT_2,
                            SignedSpork(SPORK_15_NEW_PROTOCOL_ENFORCEMENT_2, 1424217600, 1));
    pSporkStore->WriteSpork(SPORK_5_MAX_VALUE, SignedSpork(SPORK_5_MAX_VALUE, 500, 1));
    pSporkStore->WriteSpork(SPORK_13_ENABLE_SUPERBLOCKS,
                            SignedSpork(SPORK_13_ENABLE_SUPERBLOCKS, std::numeric_limits<int64_t>::max(), 1));
    // A record cut short reads as missing.
    Bytes vchCut = WireForm(SignedSpork(SPORK_7_MASTERNODE_SCANNING, 9, 1));
    vchCut.resize(40);
    CLevelDBWriteBatch batch;
    // Stores the first 40 of the 86 bytes under the spork's number, so the key exists but its
    // record cannot be decoded.
    batch.Write(int32_t(SPORK_7_MASTERNODE_SCANNING), RawBytes(vchCut.data(), vchCut.size()));
    pSporkStore->WriteBatch(batch);

    Mark();
    LoadSporksFromDB();
    const std::string strLoaded = Logged();
    EXPECT_NE(strLoaded.find("LoadSporksFromDB : loaded spork SPORK_15_NEW_PROTOCOL_ENFORCEMENT_2 with value "
                             "1424217600 : Wed Feb 18 00:00:00 2015\n"),
              std::string::npos);
    // A small value such as 500 is logged without a date.
    EXPECT_NE(strLoaded.find("LoadSporksFromDB : loaded spork SPORK_5_MAX_VALUE with value 500\n"), std::string::npos);
    // Beyond what ctime can show: the number itself.
    EXPECT_NE(strLoaded.find("LoadSporksFromDB : loaded spork SPORK_13_ENABLE_SUPERBLOCKS with value "
                             "9223372036854775807 : 9223372036854775807\n"),
              std::string::npos);
    EXPECT_NE(strLoaded.find("no previous value for SPORK_7_MASTERNODE_SCANNING"), std::string::npos);
    EXPECT_EQ(strLoaded.find("loaded spork SPORK_7"), std::string::npos);
    // The existence check looks at the key alone, so it still succeeds for the cut record, and
    // loading does not remove it.
    EXPECT_TRUE(pSporkStore->SporkExists(SPORK_7_MASTERNODE_SCANNING));

    // This spork's value is a time already past, so it counts as on.
    EXPECT_TRUE(IsSporkOn(SPORK_15_NEW_PROTOCOL_ENFORCEMENT_2));
    EXPECT_EQ(ReadSporkValue(SPORK_5_MAX_VALUE), 500);
    EXPECT_EQ(ReadSporkValue(SPORK_7_MASTERNODE_SCANNING), 978307200);
    {
        LOCK(cs_sporks);
        // Three of the four records written; the cut one is left out and its spork keeps the
        // default value.
        EXPECT_EQ(mapReceivedSporks.size(), 3u);
    }
    // Loading relays and writes nothing.
    EXPECT_TRUE(TakeInventory().empty());
    EXPECT_EQ(strLoaded.find("Wrote spork"), std::string::npos);
    unsetenv("TZ");
    tzset();
}

TEST(SporkReprocess, ReconsidersBlocksRefusedWithinTheWindow)
{
    TestChainNode node;
    node.Start();
    // A fixed clock makes the ages of 300 and 299 seconds below exact.
    SetMockedTime(1700000000);
    node.Extend(4);
    CBlockIndex* pindexLast = nullptr;
    {
        LOCK(cs_main);
        pindexLast = chainActive.Tip();
        CValidationState state;
        ASSERT_TRUE(MarkBlockAsInvalid(state, pindexLast));
    }
    CValidationState state;
    // Marking the tip invalid is followed by this call so that the chain settles on its parent,
    // one block lower, before the reprocessing starts.
    ASSERT_TRUE(ActivateBestChain(state));
    const int nHeight = pindexLast->nHeight;
    ASSERT_EQ(chainActive.Height(), nHeight - 1);

    // n = 1: a window of 300 seconds. Refused exactly 300 seconds ago is
    // outside it, and a hash without an index entry is skipped; the replay
    // still runs and the best valid chain comes back.
    {
        LOCK(cs_main);
        mapRejectedBlockTimes[pindexLast->GetBlockHash()] = GetTime() - 300;
        // Refused just now, so its age cannot be why it is skipped; the missing index entry is.
        mapRejectedBlockTimes[TestPoolChain::Tag(5)] = GetTime();
    }
    ReprocessBlocks(1);
    EXPECT_EQ(chainActive.Height(), nHeight - 1);
    EXPECT_FALSE(pindexLast->IsValid());
    std::string strLog = node.ReadDebugLog();
    EXPECT_NE(strLog.find("DisconnectBlocksAndReprocess: Got command to replay 1 blocks\n"), std::string::npos);
    // This line is logged for a block that is reconsidered, so its absence shows that neither
    // entry was.
    EXPECT_EQ(strLog.find("ReprocessBlocks - "), std::string::npos);

    {
        LOCK(cs_main);
        // One second younger, 299 against a window of 300, and the block now qualifies.
        mapRejectedBlockTimes[pindexLast->GetBlockHash()] = GetTime() - 299;
    }
    ReprocessBlocks(1);
    // The tip can return only if the block's invalid mark was lifted and the best chain was
    // activated again.
    EXPECT_EQ(chainActive.Tip(), pindexLast);
    EXPECT_NE(node.ReadDebugLog().find("ReprocessBlocks - " + pindexLast->GetBlockHash().ToString() + "\n"),
              std::string::npos);
    // Reprocessing does not erase entries: the reconsidered block and the unknown hash are both
    // still listed.
    EXPECT_EQ(mapRejectedBlockTimes.size(), 2u);
    SetMockedTime(0);
}
