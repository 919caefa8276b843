// Peer message processing against peers on socket pairs: the framing checks
// and the version handshake, misbehaviour scores and the ban that follows,
// the limits on lists, filters and orphans, the transaction handler with
// orphan resolution, ping and pong, and "getblocks".
#include "net/netprocessing.h"

#include "chain/main.h"
#include "chain/validationinterface.h"
#include "chain/txmempool.h"
#include "consensus/chain.h"
#include "net/bloom.h"
#include "net/netmessages.h"
#include "net/orphantx.h"
#include "net/peersync.h"
#include "net/netthreads.h"
#include "net/protocol.h"
#include "test/util/chainstate_setup.h"
#include "test/util/lock_held.h"
#include "test/util/net_setup.h"
#include "test/util/net_threads_setup.h"
#include "test/util/pool_setup.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

template <typename... Args>
Bytes Payload(int nVersion, const Args&... args)
{
    CDataStream ss(SERTYPE_NETWORK, nVersion);
    ((ss << args), ...);
    return Bytes(ss.begin(), ss.end());
}

// One framed message; the checksum or the start bytes may be spoilt.
Bytes Frame(const std::string& strCommand, const Bytes& vPayload, bool fBadChecksum = false,
            bool fForeignMagic = false)
{
    CMessageHeader hdr(strCommand.c_str(), vPayload.size());
    hdr.nChecksum = ComputeMessageChecksum(reinterpret_cast<const char*>(vPayload.data()), vPayload.size());
    if (fBadChecksum) hdr.nChecksum ^= 1;
    if (fForeignMagic) hdr.pchMessageStart[0] ^= 0xFF;
    CDataStream ss(SERTYPE_NETWORK, INITIAL_PROTOCOL_VERSION);
    ss << hdr;
    Bytes vch(ss.begin(), ss.end());
    vch.insert(vch.end(), vPayload.begin(), vPayload.end());
    return vch;
}

// The "version" payload of a peer, cut after nFields of the optional fields
// (0: ends after the receiver's address, 4: complete).
Bytes VersionPayload(uint64_t nNonce, const std::string& strSubVer = "/peer:1.0/", int nFields = 4,
                     int nVersion = NODE_PROTOCOL_VERSION)
{
    CDataStream ss(SERTYPE_NETWORK, INITIAL_PROTOCOL_VERSION);
    ss << int32_t(nVersion) << uint64_t(NODE_NETWORK) << int64_t(GetTime())
       << CAddress(CService("10.1.1.1:62311"), NODE_NETWORK);
    if (nFields > 0) ss << CAddress(CService("10.2.2.2:62311"), NODE_NETWORK) << nNonce;
    if (nFields > 1) ss << strSubVer;
    if (nFields > 2) ss << int32_t(77);
    if (nFields > 3) ss << uint8_t(0);
    return Bytes(ss.begin(), ss.end());
}

struct CPeerLink {
    CNode* pnode;
    int fdRemote;
};

class MessageProcessingTest : public NetTest
{
protected:
    std::unique_ptr<TestPoolChain> chain;

    void SetUp() override
    {
        NetTest::SetUp();
        ResetChainStateGlobals();
        chain = std::make_unique<TestPoolChain>(600);
        ConnectPeerEventHandlers(GetPeerEventSignals());
        ClearOrphans();
        nLocalServices = NODE_NETWORK | NODE_BLOOM;
    }
    void TearDown() override
    {
        NetTest::TearDown();
        DisconnectPeerEventHandlers(GetPeerEventSignals());
        ClearOrphans();
        chain.reset();
        ResetChainStateGlobals();
    }

    static void ClearOrphans()
    {
        LOCK(cs_main);
        mapOrphanTx.clear();
        mapOrphanTxByPrev.clear();
    }

    CPeerLink Connect(const std::string& strAddr = "10.0.0.9:62311", bool fInbound = true)
    {
        const auto fds = SocketPair();
        return {AddPeer(strAddr, fInbound, fds.first), fds.second};
    }

    // A peer past the handshake.
    CPeerLink ConnectReady(const std::string& strAddr = "10.0.0.9:62311")
    {
        CPeerLink link = Connect(strAddr);
        link.pnode->nVersion = NODE_PROTOCOL_VERSION;
        link.pnode->nRecvVersion = NODE_PROTOCOL_VERSION;
        return link;
    }

    static void Deliver(CNode* pnode, const Bytes& vch)
    {
        LOCK(pnode->cs_vRecvMsg);
        ASSERT_TRUE(pnode->AppendReceivedBytes(reinterpret_cast<const char*>(vch.data()), vch.size()));
    }
    static bool Process(CNode* pnode)
    {
        LOCK(pnode->cs_vRecvMsg);
        return ProcessMessages(pnode);
    }
    // Delivers one message and processes it.
    static bool Handle(CNode* pnode, const std::string& strCommand, const Bytes& vPayload)
    {
        Deliver(pnode, Frame(strCommand, vPayload));
        return Process(pnode);
    }

    static int BanScore(const CNode* pnode)
    {
        CPeerSyncStats stats;
        EXPECT_TRUE(GetPeerSyncStats(pnode->id, stats));
        return stats.nBanScore;
    }
    static bool BanPending(const CNode* pnode)
    {
        LOCK(cs_main);
        return GetPeerSyncState(pnode->id)->fBanPending;
    }
    static std::vector<std::string> Commands(const std::vector<CWireMessage>& vMsg)
    {
        std::vector<std::string> v;
        for (const CWireMessage& msg : vMsg)
            v.push_back(msg.strCommand);
        return v;
    }
    static const CWireMessage* Find(const std::vector<CWireMessage>& vMsg, const std::string& strCommand)
    {
        for (const CWireMessage& msg : vMsg)
            if (msg.strCommand == strCommand) return &msg;
        return nullptr;
    }
    // The code and reason of a "reject".
    static std::pair<int, std::string> RejectOf(const CWireMessage& msg)
    {
        CDataStream ss(msg.vPayload, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
        std::string strCommand, strReason;
        unsigned char nCode = 0;
        ss >> strCommand >> nCode >> strReason;
        return {nCode, strReason};
    }
};

} // namespace

TEST_F(MessageProcessingTest, CommandsBeforeVersionAreRefusedWithOnePoint)
{
    const CPeerLink link = Connect();
    int nExpected = 0;
    for (const char* pszCommand : {"verack", "ping", "inv", "nosuchcommand"}) {
        CDataStream ss(SERTYPE_NETWORK, INITIAL_PROTOCOL_VERSION);
        EXPECT_FALSE(ProcessMessage(link.pnode, pszCommand, ss, 0)) << pszCommand;
        EXPECT_EQ(BanScore(link.pnode), ++nExpected) << pszCommand;
    }
    EXPECT_TRUE(ReadAvailable(link.fdRemote).empty());
}

TEST_F(MessageProcessingTest, VersionHandshakeOfAnInboundPeer)
{
    const CPeerLink link = Connect();
    EXPECT_TRUE(Handle(link.pnode, "version", VersionPayload(12345)));
    CNode* pnode = link.pnode;
    EXPECT_EQ(pnode->nVersion, NODE_PROTOCOL_VERSION);
    EXPECT_EQ(pnode->strSubVer, "/peer:1.0/");
    EXPECT_EQ(pnode->nStartingHeight, 77);
    EXPECT_FALSE(pnode->fRelayTxes);
    EXPECT_TRUE(pnode->fSuccessfullyConnected);
    EXPECT_EQ(pnode->ssSend.GetVersion(), NODE_PROTOCOL_VERSION);
    // Our version first: the peer refuses anything before it.
    EXPECT_EQ(Commands(ParseWire(ReadAvailable(link.fdRemote))),
              (std::vector<std::string>{"version", "getsporks", "verack"}));

    EXPECT_TRUE(Handle(pnode, "verack", {}));
    EXPECT_EQ(pnode->nRecvVersion, NODE_PROTOCOL_VERSION);

    // A second version is a duplicate.
    EXPECT_TRUE(Handle(pnode, "version", VersionPayload(12345)));
    const std::vector<CWireMessage> vMsg = ParseWire(ReadAvailable(link.fdRemote));
    ASSERT_EQ(vMsg.size(), 1u);
    EXPECT_EQ(vMsg[0].strCommand, "reject");
    EXPECT_EQ(RejectOf(vMsg[0]), std::make_pair(0x12, std::string("Duplicate version message")));
    EXPECT_EQ(BanScore(pnode), 1);
}

TEST_F(MessageProcessingTest, VersionWithoutOptionalFieldsKeepsDefaults)
{
    const CPeerLink link = Connect();
    link.pnode->fRelayTxes = false;
    EXPECT_TRUE(Handle(link.pnode, "version", VersionPayload(0, "", 0)));
    EXPECT_TRUE(link.pnode->fRelayTxes);
    EXPECT_TRUE(link.pnode->strSubVer.empty());
    EXPECT_TRUE(link.pnode->fSuccessfullyConnected);
    EXPECT_FALSE(link.pnode->fDisconnect);
}

// A version that fails to parse, wherever it ends, is a malformed message
// (reject, no points) and leaves the peer before the handshake: nothing of
// it is stored, no verack goes out, and a good version is still taken.
TEST_F(MessageProcessingTest, VersionThatFailsToParseLeavesThePeerBeforeTheHandshake)
{
    const Bytes vFull = VersionPayload(5);
    const struct {
        const char* name;
        Bytes vPayload;
    } cases[] = {
        {"version number only", Payload(INITIAL_PROTOCOL_VERSION, int32_t(NODE_PROTOCOL_VERSION))},
        {"protocol 1, version number only", Payload(INITIAL_PROTOCOL_VERSION, int32_t(1))},
        {"cut inside the receiver's address", Bytes(vFull.begin(), vFull.begin() + 30)},
        {"cut inside the nonce", Bytes(vFull.begin(), vFull.begin() + 76)},
        {"user agent of 257 bytes", VersionPayload(5, std::string(257, 'a'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CPeerLink link = Connect();
        CNode* pnode = link.pnode;
        EXPECT_TRUE(Handle(pnode, "version", c.vPayload));
        const std::vector<CWireMessage> vMsg = ParseWire(ReadAvailable(link.fdRemote));
        const CWireMessage* pReject = Find(vMsg, "reject");
        ASSERT_NE(pReject, nullptr);
        EXPECT_EQ(RejectOf(*pReject), std::make_pair(0x01, std::string("error parsing message")));
        EXPECT_EQ(Find(vMsg, "verack"), nullptr);
        EXPECT_EQ(pnode->nVersion, 0);
        EXPECT_EQ(pnode->nServices, 0u);
        EXPECT_TRUE(pnode->strSubVer.empty());
        EXPECT_FALSE(pnode->fSuccessfullyConnected);
        EXPECT_FALSE(pnode->fDisconnect);
        EXPECT_EQ(BanScore(pnode), 0);

        // Still before the handshake: a ping costs a point, a good version
        // is taken.
        CDataStream ss(SERTYPE_NETWORK, INITIAL_PROTOCOL_VERSION);
        EXPECT_FALSE(ProcessMessage(pnode, "ping", ss, 0));
        EXPECT_EQ(BanScore(pnode), 1);
        EXPECT_TRUE(Handle(pnode, "version", VersionPayload(6)));
        EXPECT_EQ(pnode->nVersion, NODE_PROTOCOL_VERSION);
        EXPECT_TRUE(pnode->fSuccessfullyConnected);
        EXPECT_NE(Find(ParseWire(ReadAvailable(link.fdRemote)), "verack"), nullptr);
    }

    // A complete version of protocol 1 is too old: the peer is dropped.
    const CPeerLink old = Connect("10.0.0.10:62311");
    EXPECT_TRUE(Handle(old.pnode, "version", VersionPayload(7, "/old/", 4, 1)));
    EXPECT_TRUE(old.pnode->fDisconnect);
    EXPECT_EQ(Find(ParseWire(ReadAvailable(old.fdRemote)), "verack"), nullptr);
}

TEST_F(MessageProcessingTest, ConnectionToSelfIsDropped)
{
    const CPeerLink link = Connect();
    nLocalHostNonce = 0x1122334455667788ULL;
    EXPECT_TRUE(Handle(link.pnode, "version", VersionPayload(0x1122334455667788ULL)));
    EXPECT_TRUE(link.pnode->fDisconnect);
    EXPECT_EQ(Find(ParseWire(ReadAvailable(link.fdRemote)), "verack"), nullptr);
    nLocalHostNonce = 0;
}

TEST_F(MessageProcessingTest, FramingChecks)
{
    // A bad checksum drops that message; the next one is handled in the same call.
    CPeerLink link = ConnectReady();
    Bytes vch = Frame("ping", Payload(NODE_PROTOCOL_VERSION, uint64_t(1)), true);
    const Bytes vGood = Frame("ping", Payload(NODE_PROTOCOL_VERSION, uint64_t(2)));
    vch.insert(vch.end(), vGood.begin(), vGood.end());
    Deliver(link.pnode, vch);
    EXPECT_TRUE(Process(link.pnode));
    std::vector<CWireMessage> vMsg = ParseWire(ReadAvailable(link.fdRemote));
    ASSERT_EQ(vMsg.size(), 1u);
    EXPECT_EQ(vMsg[0].vPayload, Payload(NODE_PROTOCOL_VERSION, uint64_t(2)));
    {
        LOCK(link.pnode->cs_vRecvMsg);
        EXPECT_TRUE(link.pnode->vRecvMsg.empty());
    }

    // While the send queue is full nothing is read.
    link.pnode->nSendSize = GetSendBufferLimit();
    Deliver(link.pnode, vGood);
    EXPECT_TRUE(Process(link.pnode));
    EXPECT_TRUE(ReadAvailable(link.fdRemote).empty());
    link.pnode->nSendSize = 0;
    EXPECT_TRUE(Process(link.pnode));
    EXPECT_EQ(ParseWire(ReadAvailable(link.fdRemote)).size(), 1u);

    // Foreign start bytes end the connection.
    Deliver(link.pnode, Frame("ping", Payload(NODE_PROTOCOL_VERSION, uint64_t(3)), false, true));
    EXPECT_FALSE(Process(link.pnode));
}

TEST_F(MessageProcessingTest, OversizedListsAreRefusedWithTwentyPoints)
{
    struct Case {
        const char* pszCommand;
        Bytes vPayload;
    };
    const std::vector<Case> vCases = {
        {"addr", Payload(NODE_PROTOCOL_VERSION, std::vector<CAddress>(1001, CAddress(CService("10.3.3.3:62311"))))},
        {"inv", Payload(NODE_PROTOCOL_VERSION, std::vector<CInv>(50001, CInv(INV_TX, uint256(7))))},
        {"getdata", Payload(NODE_PROTOCOL_VERSION, std::vector<CInv>(50001, CInv(INV_TX, uint256(7))))},
    };
    for (const Case& c : vCases) {
        const CPeerLink link = ConnectReady();
        CDataStream ss(c.vPayload, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
        EXPECT_FALSE(ProcessMessage(link.pnode, c.pszCommand, ss, 0)) << c.pszCommand;
        EXPECT_EQ(BanScore(link.pnode), 20) << c.pszCommand;
        {
            LOCK(link.pnode->cs_inventory);
            EXPECT_TRUE(link.pnode->mapAskFor.empty()) << c.pszCommand;
        }
        EXPECT_TRUE(link.pnode->vRecvGetData.empty()) << c.pszCommand;
    }

    // The largest allowed "addr" is taken and keeps the peer asking.
    const CPeerLink link = ConnectReady();
    link.pnode->fGetAddr = true;
    EXPECT_TRUE(Handle(link.pnode, "addr",
                       Payload(NODE_PROTOCOL_VERSION,
                               std::vector<CAddress>(1000, CAddress(CService("10.3.3.3:62311"))))));
    EXPECT_EQ(BanScore(link.pnode), 0);
    EXPECT_TRUE(link.pnode->fGetAddr);
}

TEST_F(MessageProcessingTest, BloomFilterLimits)
{
    struct Case {
        const char* pszCommand;
        Bytes vPayload;
        int nPoints;
    };
    auto filter = [](size_t nBytes, unsigned int nHashFuncs) {
        return Payload(NODE_PROTOCOL_VERSION, std::vector<unsigned char>(nBytes, 0x5a), nHashFuncs, uint32_t(0),
                       uint8_t(0));
    };
    const std::vector<Case> vCases = {
        {"filterload", filter(36000, 50), 0},
        {"filterload", filter(36001, 50), 100},
        {"filterload", filter(100, 51), 100},
        {"filteradd", Payload(NODE_PROTOCOL_VERSION, std::vector<unsigned char>(520, 1)), 0},
        {"filteradd", Payload(NODE_PROTOCOL_VERSION, std::vector<unsigned char>(521, 1)), 100},
    };
    for (const Case& c : vCases) {
        const CPeerLink link = ConnectReady();
        link.pnode->fRelayTxes = false;
        EXPECT_TRUE(Handle(link.pnode, c.pszCommand, c.vPayload)) << c.pszCommand;
        EXPECT_EQ(BanScore(link.pnode), c.nPoints) << c.pszCommand << " " << c.vPayload.size();
        EXPECT_EQ(BanPending(link.pnode), c.nPoints >= 100) << c.pszCommand;
        if (std::string(c.pszCommand) == "filterload") EXPECT_TRUE(link.pnode->fRelayTxes);
    }

    // "filteradd" without a filter, and any filter command while the
    // service is off.
    const CPeerLink link = ConnectReady();
    {
        LOCK(link.pnode->cs_filter);
        delete link.pnode->pfilter;
        link.pnode->pfilter = nullptr;
    }
    EXPECT_TRUE(Handle(link.pnode, "filteradd", Payload(NODE_PROTOCOL_VERSION, std::vector<unsigned char>(4, 1))));
    EXPECT_EQ(BanScore(link.pnode), 100);

    nLocalServices = NODE_NETWORK;
    const CPeerLink link2 = ConnectReady();
    EXPECT_TRUE(Handle(link2.pnode, "filterclear", {}));
    EXPECT_EQ(BanScore(link2.pnode), 100);
}

TEST_F(MessageProcessingTest, MisbehaviourThresholdAndTheBan)
{
    const CPeerLink link = ConnectReady("8.8.4.4:62311");
    Misbehaving(link.pnode->id, 0);
    Misbehaving(link.pnode->id, 99);
    EXPECT_FALSE(BanPending(link.pnode));
    Misbehaving(link.pnode->id, 1);
    EXPECT_TRUE(BanPending(link.pnode));
    EXPECT_EQ(BanScore(link.pnode), 100);

    EXPECT_TRUE(SendPeerMessages(link.pnode, false));
    EXPECT_TRUE(link.pnode->fDisconnect);
    EXPECT_TRUE(IsAddressBanned(link.pnode->addr));
    EXPECT_FALSE(BanPending(link.pnode));

    // A whitelisted peer stays; a local one goes without a ban.
    const CPeerLink white = ConnectReady("8.8.8.8:62311");
    white.pnode->fWhitelisted = true;
    Misbehaving(white.pnode->id, 100);
    SendPeerMessages(white.pnode, false);
    EXPECT_FALSE(white.pnode->fDisconnect);
    EXPECT_FALSE(IsAddressBanned(white.pnode->addr));
    EXPECT_FALSE(BanPending(white.pnode));

    const CPeerLink local = ConnectReady("127.0.0.1:62311");
    Misbehaving(local.pnode->id, 100);
    SendPeerMessages(local.pnode, false);
    EXPECT_TRUE(local.pnode->fDisconnect);
    EXPECT_FALSE(IsAddressBanned(local.pnode->addr));

    // With "-banscore" 0 the first point crosses the threshold.
    mapOptions["-banscore"] = "0";
    const CPeerLink strict = ConnectReady("8.8.8.9:62311");
    Misbehaving(strict.pnode->id, 1);
    EXPECT_TRUE(BanPending(strict.pnode));
    mapOptions.erase("-banscore");
}

// Announcements need no chain state: they leave while another thread holds
// cs_main, and the rest of the send step waits for a round that gets it.
TEST_F(MessageProcessingTest, AnnouncementsLeaveWhileValidationIsBusy)
{
    const CPeerLink link = ConnectReady();
    const std::vector<CInv> vQueued = {CInv(INV_BLOCK, uint256(71)), CInv(INV_TX, uint256(72))};
    std::vector<std::string> vQueuedText;
    for (const CInv& inv : vQueued) {
        link.pnode->QueueInventory(inv);
        vQueuedText.push_back(inv.ToString());
    }
    const auto Sent = [&] {
        const std::vector<CWireMessage> vMsg = ParseWire(ReadAvailable(link.fdRemote));
        std::vector<std::string> vInv;
        for (const CInv& inv : InvsOf(vMsg))
            vInv.push_back(inv.ToString());
        return std::make_pair(CommandsOf(vMsg), vInv);
    };
    const auto Has = [](const std::vector<std::string>& v, const char* psz) {
        return std::find(v.begin(), v.end(), psz) != v.end();
    };
    {
        LockHeldElsewhere busy(cs_main);
        EXPECT_TRUE(SendPeerMessages(link.pnode, true));
    }
    const auto sentBusy = Sent();
    EXPECT_EQ(sentBusy.second, vQueuedText);
    EXPECT_FALSE(Has(sentBusy.first, "getblocks"));

    EXPECT_TRUE(SendPeerMessages(link.pnode, true));
    const auto sentFree = Sent();
    EXPECT_TRUE(sentFree.second.empty());
    EXPECT_TRUE(Has(sentFree.first, "getblocks"));
}

TEST_F(MessageProcessingTest, OrphanPoolLimits)
{
    LOCK(cs_main);
    // A transaction of exactly nSize serialized bytes spending parent:0.
    auto sized = [](const uint256& parent, size_t nSize) {
        CMutableTransaction mtx;
        mtx.vin.emplace_back(COutPoint(parent, 0));
        for (size_t nScript = nSize - 70;; nScript++) {
            const std::vector<unsigned char> vScript(nScript, 0x51);
            mtx.vout.assign(1, CTxOut(COIN, CScript(vScript.begin(), vScript.end())));
            const size_t n = GetSerializeSize(CTransaction(mtx), SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
            if (n >= nSize) {
                EXPECT_EQ(n, nSize);
                return CTransaction(mtx);
            }
        }
    };
    const uint256 parent = TestPoolChain::Tag(901);
    EXPECT_FALSE(StoreOrphanTransaction(sized(parent, 5001), 1));
    const CTransaction tx5000 = sized(parent, 5000);
    EXPECT_TRUE(StoreOrphanTransaction(tx5000, 1));
    EXPECT_FALSE(StoreOrphanTransaction(tx5000, 2));

    // Two orphans of one parent share its entry.
    const CTransaction tx = sized(parent, 300);
    EXPECT_TRUE(StoreOrphanTransaction(tx, 2));
    EXPECT_EQ(mapOrphanTxByPrev.size(), 1u);
    EXPECT_EQ(mapOrphanTxByPrev[parent].size(), 2u);
    RemoveOrphanTransaction(tx5000.GetHash());
    EXPECT_EQ(mapOrphanTxByPrev[parent], std::set<uint256>{tx.GetHash()});

    // A peer's orphans leave with it, and both maps stay consistent.
    for (int i = 0; i < 3; i++)
        StoreOrphanTransaction(sized(TestPoolChain::Tag(910 + i), 200), 5);
    RemoveOrphansOfPeer(5);
    EXPECT_EQ(mapOrphanTx.size(), 1u);
    EXPECT_EQ(mapOrphanTxByPrev.size(), 1u);

    for (int i = 0; i < 10; i++)
        StoreOrphanTransaction(sized(TestPoolChain::Tag(920 + i), 200), 6);
    EXPECT_EQ(TrimOrphanPool(4), 7u);
    EXPECT_EQ(mapOrphanTx.size(), 4u);
    size_t nByPrev = 0;
    for (const auto& entry : mapOrphanTxByPrev) {
        EXPECT_FALSE(entry.second.empty());
        nByPrev += entry.second.size();
    }
    EXPECT_EQ(nByPrev, 4u);
    EXPECT_EQ(TrimOrphanPool(0), 4u);
    EXPECT_TRUE(mapOrphanTxByPrev.empty());
}

TEST_F(MessageProcessingTest, OrphanIsResolvedByItsParentFromAnotherPeer)
{
    const CPeerLink peerA = ConnectReady("10.0.0.1:62311");
    const CPeerLink peerB = ConnectReady("10.0.0.2:62311");
    const CTransaction parent = chain->Spend({COutPoint(chain->AddCoins(2 * COIN, 1), 0)}, 2 * COIN - 10000);
    const CTransaction child = chain->Spend({COutPoint(parent.GetHash(), 0)}, 2 * COIN - 20000);

    EXPECT_TRUE(Handle(peerA.pnode, "tx", Payload(NODE_PROTOCOL_VERSION, child)));
    {
        LOCK(cs_main);
        EXPECT_EQ(mapOrphanTx.count(child.GetHash()), 1u);
        EXPECT_TRUE(HaveInventoryItem(CInv(INV_TX, child.GetHash())));
        EXPECT_FALSE(mempool.HasTx(child.GetHash()));
    }
    EXPECT_TRUE(Handle(peerB.pnode, "tx", Payload(NODE_PROTOCOL_VERSION, parent)));
    {
        LOCK(cs_main);
        EXPECT_TRUE(mempool.HasTx(parent.GetHash()));
        EXPECT_TRUE(mempool.HasTx(child.GetHash()));
        EXPECT_TRUE(mapOrphanTx.empty());
        EXPECT_TRUE(mapOrphanTxByPrev.empty());
    }
    EXPECT_EQ(BanScore(peerA.pnode), 0);

    // "-maxorphantx" 0 evicts every orphan at once.
    mapOptions["-maxorphantx"] = "0";
    const CTransaction orphan = chain->Spend({COutPoint(TestPoolChain::Tag(999), 0)}, COIN);
    EXPECT_TRUE(Handle(peerA.pnode, "tx", Payload(NODE_PROTOCOL_VERSION, orphan)));
    {
        LOCK(cs_main);
        EXPECT_TRUE(mapOrphanTx.empty());
    }
    mapOptions.erase("-maxorphantx");
}

TEST_F(MessageProcessingTest, InvalidTransactionIsRejectedAndNotRelayedForAWhitelistedPeer)
{
    const CPeerLink link = ConnectReady("10.0.0.3:62311");
    link.pnode->fWhitelisted = true;
    // No outputs at all.
    CMutableTransaction mtx;
    mtx.vin.emplace_back(COutPoint(chain->AddCoins(COIN, 1), 0));
    const CTransaction tx(mtx);
    EXPECT_TRUE(Handle(link.pnode, "tx", Payload(NODE_PROTOCOL_VERSION, tx)));
    const std::vector<CWireMessage> vMsg = ParseWire(ReadAvailable(link.fdRemote));
    const CWireMessage* pReject = Find(vMsg, "reject");
    ASSERT_NE(pReject, nullptr);
    EXPECT_GT(BanScore(link.pnode), 0) << RejectOf(*pReject).second;
    LOCK(cs_mapRelay);
    EXPECT_EQ(mapRelay.count(CInv(INV_TX, tx.GetHash())), 0u);
}

TEST_F(MessageProcessingTest, PingAndPong)
{
    // Peers above version 60000 get their nonce back.
    for (int nVersion : {60000, 60001}) {
        CPeerLink link = ConnectReady();
        link.pnode->nVersion = nVersion;
        EXPECT_TRUE(Handle(link.pnode, "ping", Payload(NODE_PROTOCOL_VERSION, uint64_t(42))));
        const std::vector<CWireMessage> vMsg = ParseWire(ReadAvailable(link.fdRemote));
        if (nVersion == 60000) {
            EXPECT_TRUE(vMsg.empty());
        } else {
            ASSERT_EQ(vMsg.size(), 1u);
            EXPECT_EQ(vMsg[0].strCommand, "pong");
            EXPECT_EQ(vMsg[0].vPayload, Payload(NODE_PROTOCOL_VERSION, uint64_t(42)));
        }
    }

    struct Case {
        Bytes vPayload;
        bool fCancelled;
    };
    const std::vector<Case> vCases = {
        {Payload(NODE_PROTOCOL_VERSION, uint64_t(99)), true}, // the nonce sent
        {Bytes(7, 0), true},                                  // short
        {Payload(NODE_PROTOCOL_VERSION, uint64_t(0)), true},  // zero
        {Payload(NODE_PROTOCOL_VERSION, uint64_t(98)), false}, // another nonce
    };
    for (const Case& c : vCases) {
        CPeerLink link = ConnectReady();
        link.pnode->nPingNonceSent = 99;
        link.pnode->nPingUsecStart = GetTimeMicroseconds() - 5000;
        link.pnode->nPingUsecTime = 0;
        EXPECT_TRUE(Handle(link.pnode, "pong", c.vPayload));
        EXPECT_EQ(link.pnode->nPingNonceSent, c.fCancelled ? 0u : 99u) << c.vPayload.size();
        if (c.vPayload == Payload(NODE_PROTOCOL_VERSION, uint64_t(99))) EXPECT_GT(link.pnode->nPingUsecTime, 0);
    }
}

// The message handler sends pings and takes their pongs while the socket
// thread's inactivity check reads the outstanding ping, RPC "ping" asks for
// the next one and "getpeerinfo" reads the statistics, each on its own
// thread. A peer that answers every ping stays, with its time measured.
TEST_F(MessageProcessingTest, PingsMeetTheSocketThreadsTimeOutAndTheStatistics)
{
    const CPeerLink link = ConnectReady();
    CNode* pnode = link.pnode;
    pnode->nTimeConnected = GetTime() - 100;
    pnode->nLastRecv = GetTime();
    pnode->nLastSend = GetTime();

    std::atomic<bool> fDone{false};
    std::thread socketThread([&] {
        unsigned int nPrevNodeCount = 0;
        while (!fDone)
            ServiceSocketsOnce(nPrevNodeCount);
    });
    std::thread handlerThread([&] {
        while (!fDone)
            if (HandlePeerMessagesOnce()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });

    const int nPings = 40;
    int nPongs = 0;
    Bytes vBuffer;
    // A ping queued before the last pong came makes that pong stale, so
    // once enough were asked for, the pings still sent are answered until
    // one of them is measured.
    const auto tGiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((nPongs < nPings || pnode->nPingUsecTime == 0) && std::chrono::steady_clock::now() < tGiveUp) {
        if (nPongs < nPings) pnode->fPingQueued = true;
        CPeerStats stats;
        pnode->FillStats(stats);
        const Bytes vRead = ReadAvailable(link.fdRemote);
        vBuffer.insert(vBuffer.end(), vRead.begin(), vRead.end());
        // Answers each complete "ping" with its nonce.
        size_t nPos = 0;
        while (vBuffer.size() - nPos >= 24) {
            uint32_t nSize;
            memcpy(&nSize, &vBuffer[nPos + 16], 4);
            if (vBuffer.size() - nPos - 24 < nSize) break;
            const std::string strCommand(reinterpret_cast<const char*>(&vBuffer[nPos + 4]),
                                         strnlen(reinterpret_cast<const char*>(&vBuffer[nPos + 4]), 12));
            if (strCommand == "ping" && nSize == 8) {
                const Bytes vPong = Frame("pong", Bytes(vBuffer.begin() + nPos + 24, vBuffer.begin() + nPos + 32));
                ASSERT_EQ(send(link.fdRemote, vPong.data(), vPong.size(), MSG_NOSIGNAL),
                          static_cast<ssize_t>(vPong.size()));
                nPongs++;
            }
            nPos += 24 + nSize;
        }
        vBuffer.erase(vBuffer.begin(), vBuffer.begin() + nPos);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    fDone = true;
    socketThread.join();
    handlerThread.join();

    EXPECT_GE(nPongs, nPings);
    EXPECT_FALSE(pnode->fDisconnect);
    EXPECT_GT(pnode->nPingUsecTime, 0);
}

// The peer's "version" arrives on the message handler's thread while
// "getpeerinfo" and a transaction relay read what it sets on others. What
// they read during the handshake may be a partly set peer, so each thread
// reads once more after the handler has returned, and the checks take those
// last reads.
TEST_F(MessageProcessingTest, TheHandshakeMeetsTheStatisticsAndTheRelayOnOtherThreads)
{
    const CPeerLink link = Connect();
    CNode* pnode = link.pnode;
    std::atomic<bool> fHandled{false};
    CPeerStats stats;
    std::thread statsThread([&] {
        do {
            pnode->FillStats(stats);
        } while (!fHandled);
        pnode->FillStats(stats);
    });
    // Stored, so that the reads are not optimised away.
    bool fRelay = true;
    bool fConnected = false;
    std::thread relayThread([&] {
        auto read = [&] {
            fRelay = pnode->fRelayTxes;
            fConnected = pnode->fSuccessfullyConnected;
        };
        do {
            read();
            std::this_thread::yield();
        } while (!fHandled);
        read();
    });
    EXPECT_TRUE(Handle(pnode, "version", VersionPayload(4242, "/peer:2.0/")));
    fHandled = true;
    statsThread.join();
    relayThread.join();

    EXPECT_FALSE(fRelay);
    EXPECT_TRUE(fConnected);
    EXPECT_EQ(stats.nVersion, NODE_PROTOCOL_VERSION);
    EXPECT_EQ(stats.nServices, NODE_NETWORK);
    EXPECT_EQ(stats.cleanSubVer, "/peer:2.0/");
    EXPECT_EQ(stats.nStartingHeight, 77);
    EXPECT_EQ(stats.addrLocal, "10.1.1.1:62311");
}

TEST_F(MessageProcessingTest, GetBlocksAnnouncesFiveHundredAndSetsTheContinuation)
{
    auto announced = [](int fd) { return InvsOf(ParseWire(ReadAvailable(fd))); };
    const CPeerLink link = ConnectReady();
    const Bytes vRequest = Payload(NODE_PROTOCOL_VERSION, CBlockLocator(), uint256());
    EXPECT_TRUE(Handle(link.pnode, "getblocks", vRequest));
    std::vector<CInv> vInv = announced(link.fdRemote);
    ASSERT_EQ(vInv.size(), 500u);
    {
        LOCK(cs_main);
        EXPECT_EQ(vInv.front().hash, chainActive[1]->GetBlockHash());
        EXPECT_EQ(link.pnode->hashContinue, chainActive[500]->GetBlockHash());
    }
    // Asked again, the blocks are listed again although the peer was told.
    EXPECT_TRUE(Handle(link.pnode, "getblocks", vRequest));
    EXPECT_EQ(announced(link.fdRemote).size(), 500u);

    // A stop hash at the first candidate announces nothing.
    const CPeerLink link2 = ConnectReady();
    uint256 hashStop;
    CBlockLocator locator;
    {
        LOCK(cs_main);
        hashStop = chainActive[11]->GetBlockHash();
        locator = chainActive.MakeLocator(chainActive[10]);
    }
    EXPECT_TRUE(Handle(link2.pnode, "getblocks", Payload(NODE_PROTOCOL_VERSION, locator, hashStop)));
    EXPECT_TRUE(announced(link2.fdRemote).empty());
}

// Header-only blocks whose parent is unknown: each asks for the blocks after
// our tip's fork, but the same parent from the same tip only once per
// interval, however many arrive.
TEST_F(MessageProcessingTest, BlocksWithAnUnknownParentDrawThrottledGetblocks)
{
    auto getblocks = [](int fd) {
        int n = 0;
        for (const CWireMessage& msg : ParseWire(ReadAvailable(fd)))
            n += msg.strCommand == "getblocks";
        return n;
    };
    auto orphan = [](uint32_t nParent, uint32_t nNonce) {
        CBlock block;
        block.nVersion = 1;
        block.hashPrevBlock = uint256(0xdead0000ULL + nParent);
        block.nNonce = nNonce;
        return Payload(NODE_PROTOCOL_VERSION, block);
    };
    const CPeerLink link = ConnectReady();
    for (uint32_t i = 0; i < 1000; i++)
        EXPECT_TRUE(Handle(link.pnode, "block", orphan(1, i)));
    EXPECT_EQ(getblocks(link.fdRemote), 1);

    // Another parent is asked for at once, but parents taking turns are not
    // asked for again; the first is after a new tip, or once the interval
    // has passed.
    EXPECT_TRUE(Handle(link.pnode, "block", orphan(2, 0)));
    EXPECT_EQ(getblocks(link.fdRemote), 1);
    for (uint32_t i = 0; i < 100; i++)
        EXPECT_TRUE(Handle(link.pnode, "block", orphan(1 + i % 2, i)));
    EXPECT_EQ(getblocks(link.fdRemote), 0);
    {
        LOCK(cs_main);
        chainActive.SetTip(chainActive[599]);
    }
    EXPECT_TRUE(Handle(link.pnode, "block", orphan(1, 1)));
    EXPECT_TRUE(Handle(link.pnode, "block", orphan(1, 2)));
    EXPECT_EQ(getblocks(link.fdRemote), 1);
    link.pnode->nOrphanAskedMicros -= ORPHAN_GETBLOCKS_INTERVAL_MICROS;
    EXPECT_TRUE(Handle(link.pnode, "block", orphan(1, 3)));
    EXPECT_EQ(getblocks(link.fdRemote), 1);
    EXPECT_EQ(BanScore(link.pnode), 0);
}

TEST_F(MessageProcessingTest, PeerEventWiring)
{
    CPeerEventSignals& signals = GetPeerEventSignals();
    EXPECT_EQ(signals.GetHeight().value_or(-2), 600);
    const CPeerLink link = Connect();
    {
        LOCK(cs_main);
        EXPECT_NE(GetPeerSyncState(link.pnode->id), nullptr);
    }
    DisconnectPeerEventHandlers(signals);
    EXPECT_FALSE(signals.GetHeight().has_value());
    {
        LOCK(link.pnode->cs_vRecvMsg);
        EXPECT_FALSE(signals.ProcessMessages(link.pnode).has_value());
    }
    ConnectPeerEventHandlers(signals);
}

// An outbound connection is marked as the connection thread's before the
// message handler can see it. The connecting thread is interrupted (as at
// shutdown) the moment the peer exists, so nothing after the listing runs:
// the verack handler still finds the peer marked and makes it fully
// connected, and the list, not the interrupted caller, holds its reference.
TEST_F(MessageProcessingTest, OutboundPeerIsMarkedBeforeItIsListed)
{
    LoopbackListener listener;
    std::mutex mutex;
    std::condition_variable cond;
    bool fCreated = false, fInterrupted = false;
    boost::signals2::scoped_connection created =
        GetPeerEventSignals().OnPeerCreated.connect([&](NodeId, const CNode*) {
            std::unique_lock<std::mutex> lock(mutex);
            fCreated = true;
            cond.notify_all();
            cond.wait(lock, [&] { return fInterrupted; });
        });
    boost::thread opener([&] { OpenOutboundConnection(CAddress(CService("127.0.0.1", listener.nPort), NODE_NETWORK),
                                                      nullptr, nullptr, true); });
    {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(cond.wait_for(lock, std::chrono::seconds(10), [&] { return fCreated; }));
        opener.interrupt();
        fInterrupted = true;
        cond.notify_all();
    }
    opener.join();
    ASSERT_TRUE(fCreated);

    CNode* pnode = OnlyPeer();
    ASSERT_NE(pnode, nullptr);
    pnode->nVersion = NODE_PROTOCOL_VERSION;
    EXPECT_TRUE(Handle(pnode, "verack", {}));
    {
        LOCK(cs_main);
        EXPECT_TRUE(GetPeerSyncState(pnode->id)->fFullyConnected);
    }
    EXPECT_TRUE(pnode->fOneShot);
    EXPECT_TRUE(pnode->fNetworkNode);
    EXPECT_EQ(pnode->GetRefCount(), 1);
}

// The wallet's resend takes the wallet's lock and relays, while the wallet's
// own relay holds that lock and queues to peers; so the message handler must
// never ask for the resend while it holds a peer's cs_vSend.
TEST_F(MessageProcessingTest, WalletResendRunsOutsideEveryPeerSendLock)
{
    const CPeerLink link = ConnectReady();
    std::mutex mutexWallet;
    struct CResendListener : CValidationInterface {
        std::mutex& mutexWallet;
        std::atomic<int> nResends{0};
        explicit CResendListener(std::mutex& m) : mutexWallet(m) {}
        void ResendWalletTransactions() override
        {
            std::lock_guard<std::mutex> lock(mutexWallet);
            nResends++;
        }
    } listener(mutexWallet);
    AttachValidationListener(&listener);
    struct Detach {
        CValidationInterface* p;
        ~Detach() { DetachValidationListener(p); }
    } detach{&listener};

    std::atomic<bool> fWalletLocked{false}, fQueued{false};
    std::future<bool> pass;
    // The wallet's relay holds its lock and waits for the peer's queue once
    // the message handler is in its send step (or after a while). The lock
    // is taken and released on the relay's own thread.
    std::thread relay([&]() {
        std::unique_lock<std::mutex> lockWallet(mutexWallet);
        fWalletLocked = true;
        const auto tSeen = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (link.pnode->cs_vSend.try_lock()) {
            link.pnode->cs_vSend.unlock();
            if (std::chrono::steady_clock::now() > tSeen) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A bounded wait, so that a cycle ends the test instead of hanging it.
        const auto tGiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(6);
        while (!fQueued && std::chrono::steady_clock::now() < tGiveUp) {
            if (link.pnode->cs_vSend.try_lock()) {
                fQueued = true;
                link.pnode->cs_vSend.unlock();
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        lockWallet.unlock();
    });
    while (!fWalletLocked)
        std::this_thread::yield();
    pass = std::async(std::launch::async, [] { return HandlePeerMessagesOnce(); });
    EXPECT_EQ(pass.wait_for(std::chrono::seconds(3)), std::future_status::ready)
        << "the wallet's resend waits for the wallet's lock under a peer's cs_vSend";
    relay.join();
    pass.get();
    EXPECT_TRUE(fQueued);
    // One resend per pass, as long as cs_main was free in the send step.
    EXPECT_EQ(listener.nResends, 1);
    {
        LockHeldElsewhere holder(cs_main);
        HandlePeerMessagesOnce();
    }
    EXPECT_EQ(listener.nResends, 1);
    HandlePeerMessagesOnce();
    EXPECT_EQ(listener.nResends, 2);
}
