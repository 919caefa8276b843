// Fixture for tests of the peer layer: a temporary data directory on the
// unit-test network, and the peer list, local addresses, bans and relay cache
// emptied before and after each test, with the peers' clock samples and
// the proxies.
#ifndef KLQ_TEST_UTIL_NET_SETUP_H
#define KLQ_TEST_UTIL_NET_SETUP_H

#include "consensus/chainparams.h"
#include "net/net.h"
#include "net/peersync.h"
#include "net/timedata.h"
#include "test/util/datadir_setup.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

struct CWireMessage {
    std::string strCommand;
    uint32_t nSize;
    uint32_t nChecksum;
    std::vector<unsigned char> vPayload;
};

// Splits bytes sent to a peer into messages.
inline std::vector<CWireMessage> ParseWire(const std::vector<unsigned char>& vch)
{
    std::vector<CWireMessage> vMsg;
    size_t pos = 0;
    while (pos + 24 <= vch.size()) {
        EXPECT_EQ(0, memcmp(&vch[pos], Params().MessageStart(), 4));
        CWireMessage msg;
        msg.strCommand.assign(reinterpret_cast<const char*>(&vch[pos + 4]),
                              strnlen(reinterpret_cast<const char*>(&vch[pos + 4]), 12));
        memcpy(&msg.nSize, &vch[pos + 16], 4);
        memcpy(&msg.nChecksum, &vch[pos + 20], 4);
        pos += 24;
        EXPECT_LE(pos + msg.nSize, vch.size());
        msg.vPayload.assign(vch.begin() + pos, vch.begin() + pos + msg.nSize);
        pos += msg.nSize;
        vMsg.push_back(msg);
    }
    EXPECT_EQ(pos, vch.size());
    return vMsg;
}

// The messages queued for a peer without a socket since the last call, and
// their commands.
inline std::vector<CWireMessage> TakeSentMessages(CNode* pnode)
{
    LOCK(pnode->cs_vSend);
    std::vector<unsigned char> vch;
    for (const std::vector<char>& msg : pnode->vSendMsg)
        vch.insert(vch.end(), msg.begin(), msg.end());
    pnode->vSendMsg.clear();
    pnode->nSendSize = 0;
    return ParseWire(vch);
}

inline std::vector<std::string> CommandsOf(const std::vector<CWireMessage>& vMsg)
{
    std::vector<std::string> v;
    for (const CWireMessage& msg : vMsg)
        v.push_back(msg.strCommand);
    return v;
}

// Every inventory entry the "inv" messages among vMsg announce, in order.
inline std::vector<CInv> InvsOf(const std::vector<CWireMessage>& vMsg)
{
    std::vector<CInv> vInv;
    for (const CWireMessage& msg : vMsg) {
        if (msg.strCommand != "inv") continue;
        CDataStream ss(msg.vPayload, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
        std::vector<CInv> v;
        ss >> v;
        vInv.insert(vInv.end(), v.begin(), v.end());
    }
    return vInv;
}

// A peer's misbehaviour score as the peer layer keeps it.
inline int PeerBanScore(const CNode* pnode)
{
    CPeerSyncStats stats;
    EXPECT_TRUE(GetPeerSyncStats(pnode->id, stats));
    return stats.nBanScore;
}

class NetTest : public ::testing::Test
{
protected:
    TestDataDirectory dataDir;

    NetTest() { SelectNetwork(CBaseChainParams::UNITTEST); }

    void SetUp() override { ResetPeerLayer(); }
    void TearDown() override
    {
        ResetPeerLayer();
        for (int fd : vSockets)
            close(fd);
        SetMockedTime(0);
    }

    static void ResetPeerLayer()
    {
        // A peer's destructor takes cs_main, which ranks before cs_vNodes:
        // the peers are deleted after the list's lock is released.
        std::vector<CNode*> vOld;
        {
            LOCK(cs_vNodes);
            vOld.swap(vNodes);
        }
        for (CNode* pnode : vOld)
            delete pnode;
        {
            LOCK(cs_mapLocalHost);
            mapLocalHost.clear();
        }
        for (int n = 0; n < NET_MAX; n++) {
            SetNetworkReachable(static_cast<Network>(n), false);
            SetNetworkLimited(static_cast<Network>(n), false);
        }
        fListen = true;
        fDiscover = true;
        fLogIPs = false;
        nLocalServices = NODE_NETWORK;
        ClearBanList();
        SetBanListDirty(false);
        {
            LOCK(cs_mapRelay);
            mapRelay.clear();
            vRelayExpiration.clear();
        }
        mapRequestedAt.clear();
        nLastRequestTime = 0;
        addrman.Clear();
        ClearPeerTimeSamples();
        ClearProxies();
        GetPeerEventSignals().GetHeight.disconnect_all_slots();
        GetPeerEventSignals().OnPeerCreated.disconnect_all_slots();
        GetPeerEventSignals().OnPeerDestroyed.disconnect_all_slots();
    }

    // The one listed peer; null unless exactly one is listed.
    static CNode* OnlyPeer()
    {
        LOCK(cs_vNodes);
        return vNodes.size() == 1 ? vNodes[0] : nullptr;
    }

    // A peer in vNodes holding the list's reference, freed by the fixture.
    static CNode* AddPeer(const std::string& strAddr, bool fInbound = true, int hSocket = INVALID_SOCKET_HANDLE)
    {
        CNode* pnode = new CNode(hSocket, CAddress(CService(strAddr), NODE_NETWORK), "", fInbound);
        pnode->AddRef();
        LOCK(cs_vNodes);
        vNodes.push_back(pnode);
        return pnode;
    }

    // A connected pair of stream sockets: the first for a peer, the second
    // for the test to read what the peer sends. Both are closed at the end
    // unless a peer took the first.
    std::pair<int, int> SocketPair()
    {
        int fds[2] = {-1, -1};
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        vSockets.push_back(fds[1]);
        return {fds[0], fds[1]};
    }

    // Everything readable on fd now, without waiting.
    static std::vector<unsigned char> ReadAvailable(int fd)
    {
        std::vector<unsigned char> vch;
        unsigned char buf[65536];
        while (true) {
            const ssize_t n = recv(fd, buf, sizeof(buf), MSG_DONTWAIT);
            if (n <= 0) break;
            vch.insert(vch.end(), buf, buf + n);
        }
        return vch;
    }

private:
    std::vector<int> vSockets;
};

#endif // KLQ_TEST_UTIL_NET_SETUP_H
