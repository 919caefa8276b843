// Tests of alerts between peers: the relay to one peer, the "alert" message
// with its misbehaviour score, and the relay of a new alert to every peer.
#include "chain/alert.h"

#include "net/netmessages.h"
#include "net/netprocessing.h"
#include "net/peersync.h"
#include "net/protocol.h"
#include "script/key.h"
#include "test/util/chainstate_setup.h"
#include "test/util/net_setup.h"
#include "test/util/regtest_signing_keys.h"
#include "test/util/script_keys.h"
#include "util/hash.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const int64_t NOW = 1700000000;

CAlert SignedAlert(int32_t nID, int64_t nRelayUntil, int32_t nMaxVer, bool fGoodKey = true)
{
    CAlertBody body;
    body.nRelayUntil = nRelayUntil;
    body.nExpiration = NOW + 2000;
    body.nID = nID;
    body.nMaxVer = nMaxVer;
    body.strStatusBar = "relay test";
    CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    ss << body;
    CAlert alert;
    alert.vchPayload.assign(ss.begin(), ss.end());
    const std::vector<unsigned char> vchSecret = HexToBytes(REGTEST_ALERT_SECRET_HEX);
    CKey key;
    key.Set(vchSecret.begin(), vchSecret.end(), false);
    EXPECT_TRUE((fGoodKey ? key : FixedKey(1)).Sign(DoubleSha256(alert.vchPayload), alert.vchSignature));
    return alert;
}

class AlertRelayTest : public NetTest
{
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        SelectNetwork(CBaseChainParams::REGTEST);
        ResetChainStateGlobals();
        ConnectPeerEventHandlers(GetPeerEventSignals());
        SetMockedTime(NOW);
    }
    void TearDown() override
    {
        NetTest::TearDown();
        DisconnectPeerEventHandlers(GetPeerEventSignals());
        ResetChainStateGlobals();
        LOCK(cs_mapAlerts);
        mapAlerts.clear();
    }

    struct Peer {
        CNode* pnode;
        int fd;
    };
    Peer ReadyPeer(const std::string& strAddr, int nVersion = NODE_PROTOCOL_VERSION)
    {
        const auto fds = SocketPair();
        CNode* pnode = AddPeer(strAddr, true, fds.first);
        pnode->nVersion = nVersion;
        pnode->strSubVer = "/peer:1/";
        return {pnode, fds.second};
    }
    static std::vector<std::string> Commands(int fd)
    {
        std::vector<std::string> v;
        for (const CWireMessage& msg : ParseWire(ReadAvailable(fd)))
            v.push_back(msg.strCommand);
        return v;
    }
    static int BanScore(const CNode* pnode) { return PeerBanScore(pnode); }
    static void Receive(CNode* pnode, const CAlert& alert)
    {
        CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
        ss << alert;
        ProcessMessage(pnode, "alert", ss, 0);
    }
};

} // namespace

TEST_F(AlertRelayTest, RelayToOnePeer)
{
    // Concerns peers up to 70950: us, and a peer of that version.
    CAlert concerns = SignedAlert(1, NOW - 1, 70950);
    ASSERT_TRUE(concerns.CheckSignature());
    Peer before = ReadyPeer("10.0.0.1:1", 0);
    EXPECT_FALSE(RelayAlert(concerns, before.pnode));
    EXPECT_TRUE(before.pnode->setAlertsKnown.empty());

    Peer peer = ReadyPeer("10.0.0.2:1");
    EXPECT_TRUE(RelayAlert(concerns, peer.pnode));
    EXPECT_FALSE(RelayAlert(concerns, peer.pnode));
    EXPECT_EQ(Commands(peer.fd), std::vector<std::string>{"alert"});

    // Concerns neither this node nor the peer, and no longer relayed: the
    // peer is not sent it, and it is not offered again.
    CAlert none = SignedAlert(2, NOW - 1, 70000);
    ASSERT_TRUE(none.CheckSignature());
    EXPECT_FALSE(RelayAlert(none, peer.pnode));
    EXPECT_EQ(peer.pnode->setAlertsKnown.count(none.GetHash()), 1u);
    // Still being relayed: sent to every peer.
    CAlert relayed = SignedAlert(3, NOW + 10, 70000);
    ASSERT_TRUE(relayed.CheckSignature());
    EXPECT_TRUE(RelayAlert(relayed, peer.pnode));

    // Expired alerts are never sent.
    SetMockedTime(NOW + 2000);
    Peer late = ReadyPeer("10.0.0.3:1");
    EXPECT_FALSE(RelayAlert(concerns, late.pnode));
}

TEST_F(AlertRelayTest, AlertMessageFromAPeer)
{
    Peer sender = ReadyPeer("10.0.0.4:1");
    Peer other = ReadyPeer("10.0.0.5:1");

    // A bad signature costs ten points; nothing is stored or relayed.
    Receive(sender.pnode, SignedAlert(1, NOW + 10, 999999, false));
    EXPECT_EQ(BanScore(sender.pnode), 10);

    // A good one is stored, and relayed to every peer but its sender.
    const CAlert alert = SignedAlert(2, NOW + 10, 999999);
    Receive(sender.pnode, alert);
    EXPECT_FALSE(CAlert::FindAlert(alert.GetHash()).IsNull());
    EXPECT_EQ(BanScore(sender.pnode), 10);
    EXPECT_EQ(Commands(other.fd), std::vector<std::string>{"alert"});
    EXPECT_TRUE(Commands(sender.fd).empty());

    // Repeated by the same peer: already known to it, not processed again.
    Receive(sender.pnode, alert);
    EXPECT_EQ(BanScore(sender.pnode), 10);

    // An expired one counts as a failure too.
    SetMockedTime(NOW + 2000);
    Receive(other.pnode, SignedAlert(3, NOW + 10, 999999));
    EXPECT_EQ(BanScore(other.pnode), 10);
}
