// Peer connections: the bounded containers, the slot semaphore, peer ids and
// events, message framing and the write path, request scheduling, relay
// queues, statistics, and reference counting against the freeing thread.
#include "net/net.h"

#include "test/util/net_setup.h"
#include "util/hash.h"
#include "util/limitedmap.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

class PeerTest : public NetTest
{
};

// A payload argument whose serialization fails.
struct CThrowingItem {
    template <typename Stream>
    void Serialize(Stream& s, int, int) const
    {
        s.write("ab", 2);
        throw std::runtime_error("cannot serialize");
    }
};

uint32_t Checksum(const std::vector<unsigned char>& vch)
{
    const uint256 hash = DoubleSha256(vch.begin(), vch.end());
    uint32_t n;
    memcpy(&n, hash.begin(), 4);
    return n;
}

CInv MakeInv(int type, unsigned char c)
{
    uint256 hash;
    *hash.begin() = c;
    return CInv(type, hash);
}

} // namespace

TEST(RecentSetTest, ForgetsOldestAndIgnoresRepeats)
{
    CRecentSet<int> set(2);
    set.insert(1);
    set.insert(2);
    set.insert(3);
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(set.count(1), 0u);
    EXPECT_EQ(set.count(2), 1u);
    EXPECT_EQ(set.count(3), 1u);

    // A repeat neither grows the set nor makes the value younger.
    EXPECT_FALSE(set.insert(2).second);
    set.insert(4);
    EXPECT_EQ(set.count(2), 0u);
    EXPECT_EQ(set.count(3), 1u);
    EXPECT_EQ(set.count(4), 1u);

    set.insert(5);
    set.max_size(1);
    EXPECT_EQ(set.size(), 1u);
    EXPECT_EQ(set.count(5), 1u);

    CRecentSet<int> unlimited(0);
    for (int i = 0; i < 10000; i++)
        unlimited.insert(i);
    EXPECT_EQ(unlimited.size(), 10000u);
}

TEST(LimitedMapTest, EvictsSmallestValueAndTracksUpdates)
{
    limitedmap<int, int> map(4);
    map.insert(std::make_pair(1, 40));
    map.insert(std::make_pair(2, 10));
    map.insert(std::make_pair(3, 30));
    EXPECT_EQ(map.size(), 3u);

    // A present key changes nothing.
    map.insert(std::make_pair(1, 5));
    EXPECT_EQ(map.find(1)->second, 40);

    // Reaching the capacity evicts the smallest value, never the new entry,
    // even when the new entry's value is the smallest.
    map.insert(std::make_pair(4, 1));
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map.count(2), 0u);
    EXPECT_EQ(map.count(4), 1u);

    // After an update the order follows the new value.
    map.update(map.find(4), 100);
    map.insert(std::make_pair(5, 50));
    EXPECT_EQ(map.count(4), 1u);
    EXPECT_EQ(map.count(3), 0u);

    map.erase(4);
    EXPECT_EQ(map.count(4), 0u);
    map.insert(std::make_pair(6, 60));
    map.insert(std::make_pair(7, 70));
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map.count(1), 0u); // 40 was the smallest left
    EXPECT_EQ(map.count(5), 1u);
}

TEST(SemaphoreTest, SlotsAreTakenReleasedAndMoved)
{
    CCountingSemaphore sem(1);
    {
        CSemaphoreSlot slot(sem, true);
        EXPECT_TRUE(static_cast<bool>(slot));
        CSemaphoreSlot none(sem, true);
        EXPECT_FALSE(static_cast<bool>(none));

        CSemaphoreSlot target;
        slot.MoveTo(target);
        EXPECT_FALSE(static_cast<bool>(slot));
        EXPECT_TRUE(static_cast<bool>(target));
        EXPECT_FALSE(sem.TryWait());
    }
    // The moved slot went back when its holder ended.
    EXPECT_TRUE(sem.TryWait());
    sem.Post();

    // A blocked wait ends with the thread's interruption.
    CCountingSemaphore empty(0);
    std::atomic<bool> fInterrupted{false};
    boost::thread waiter([&] {
        try {
            CSemaphoreSlot slot(empty);
        } catch (const boost::thread_interrupted&) {
            fInterrupted = true;
        }
    });
    waiter.interrupt();
    waiter.join();
    EXPECT_TRUE(fInterrupted);

    // A post wakes a waiter.
    boost::thread taker([&] { CSemaphoreSlot slot(empty); });
    empty.Post();
    taker.join();
    // The taker gave its slot back when it ended.
    EXPECT_TRUE(empty.TryWait());
    EXPECT_FALSE(empty.TryWait());
}

TEST_F(PeerTest, IdsAndPeerEventsFollowCreationOrder)
{
    std::vector<NodeId> vCreated, vDestroyed;
    GetPeerEventSignals().OnPeerCreated.connect([&](NodeId id, const CNode* pnode) {
        EXPECT_EQ(pnode->id, id);
        vCreated.push_back(id);
    });
    GetPeerEventSignals().OnPeerDestroyed.connect([&](NodeId id) { vDestroyed.push_back(id); });

    CNode* a = new CNode(INVALID_SOCKET_HANDLE, CAddress(CService("1.2.3.4:1"), NODE_NETWORK));
    CNode* b = new CNode(INVALID_SOCKET_HANDLE, CAddress(CService("1.2.3.4:1"), NODE_NETWORK));
    EXPECT_EQ(b->id, a->id + 1);
    EXPECT_EQ(a->GetRefCount(), 0);
    EXPECT_EQ(a->addrName, "1.2.3.4:1");
    delete a;
    CNode* c = new CNode(INVALID_SOCKET_HANDLE, CAddress(CService("1.2.3.4:1"), NODE_NETWORK), "seed.example");
    EXPECT_EQ(c->id, b->id + 1); // a's id is not reused
    EXPECT_EQ(c->addrName, "seed.example");
    delete b;
    delete c;
    EXPECT_EQ(vCreated, (std::vector<NodeId>{vCreated[0], vCreated[0] + 1, vCreated[0] + 2}));
    EXPECT_EQ(vDestroyed, (std::vector<NodeId>{vCreated[0], vCreated[0] + 1, vCreated[0] + 2}));
}

TEST_F(PeerTest, OnlyOutboundPeersWithSocketSendVersionAtOnce)
{
    GetPeerEventSignals().GetHeight.connect([] { return 42; });

    auto fds = SocketPair();
    CNode* pnode = new CNode(fds.first, CAddress(CService("10.0.0.1:62311"), NODE_NETWORK), "", false);
    std::vector<CWireMessage> vMsg = ParseWire(ReadAvailable(fds.second));
    ASSERT_EQ(vMsg.size(), 1u);
    EXPECT_EQ(vMsg[0].strCommand, "version");
    EXPECT_EQ(vMsg[0].nChecksum, Checksum(vMsg[0].vPayload));

    CDataStream ss(vMsg[0].vPayload, SERTYPE_NETWORK, INITIAL_PROTOCOL_VERSION);
    int nVersion;
    uint64_t nServices, nNonce;
    int64_t nTime;
    CAddress addrYou, addrMe;
    std::string strSubVer;
    int nHeight;
    uint8_t fRelay;
    ss >> nVersion >> nServices >> nTime >> addrYou >> addrMe >> nNonce >> strSubVer >> nHeight >> fRelay;
    EXPECT_TRUE(ss.empty());
    EXPECT_EQ(vMsg[0].nSize, 4u + 8 + 8 + 26 + 26 + 8 + 1 + strSubVer.size() + 4 + 1);
    EXPECT_EQ(nVersion, 70950);
    EXPECT_EQ(nServices, nLocalServices);
    // A private peer address is replaced by 0.0.0.0:0.
    EXPECT_EQ(addrYou.ToStringWithPort(), "0.0.0.0:0");
    EXPECT_EQ(nNonce, nLocalHostNonce.load());
    EXPECT_NE(nNonce, 0u);
    EXPECT_EQ(strSubVer, "/KLQCOIN:3.0.0/");
    EXPECT_EQ(nHeight, 42);
    EXPECT_EQ(fRelay, 1);
    delete pnode;

    // Inbound: nothing until the peer's own version arrives.
    auto fdsIn = SocketPair();
    CNode* pin = new CNode(fdsIn.first, CAddress(CService("1.2.3.4:5"), NODE_NETWORK), "", true);
    EXPECT_TRUE(ReadAvailable(fdsIn.second).empty());
    EXPECT_TRUE(pin->vSendMsg.empty());
    delete pin;

    // No socket: nothing is queued either.
    CNode* pnone = new CNode(INVALID_SOCKET_HANDLE, CAddress(CService("1.2.3.4:5"), NODE_NETWORK), "", false);
    EXPECT_TRUE(pnone->vSendMsg.empty());
    EXPECT_EQ(pnone->nSendSize, 0u);
    delete pnone;
}

TEST_F(PeerTest, QueuedMessagesAreFramedAndFailedOnesDiscarded)
{
    auto fds = SocketPair();
    CNode* pnode = AddPeer("1.2.3.4:5", true, fds.first);

    pnode->QueueMessage("verack");
    pnode->QueueMessage("ping", uint64_t{0x0102030405060708});
    EXPECT_THROW(pnode->QueueMessage("tx", CThrowingItem()), std::runtime_error);
    // The failed message left nothing behind and released the send lock.
    EXPECT_TRUE(pnode->ssSend.empty());
    std::thread([&] {
        TRY_LOCK(pnode->cs_vSend, lockSend);
        EXPECT_TRUE(static_cast<bool>(lockSend));
    }).join();
    pnode->QueueMessage("getaddr");

    std::vector<CWireMessage> vMsg = ParseWire(ReadAvailable(fds.second));
    ASSERT_EQ(vMsg.size(), 3u);
    EXPECT_EQ(vMsg[0].strCommand, "verack");
    EXPECT_EQ(vMsg[0].nSize, 0u);
    // The checksum of an empty payload is that of the empty byte string.
    EXPECT_EQ(vMsg[0].nChecksum, 0xe2e0f65dU);
    EXPECT_EQ(vMsg[1].strCommand, "ping");
    EXPECT_EQ(vMsg[1].vPayload, (std::vector<unsigned char>{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(vMsg[1].nChecksum, Checksum(vMsg[1].vPayload));
    EXPECT_EQ(vMsg[2].strCommand, "getaddr");
    EXPECT_EQ(pnode->nSendBytes, 3u * 24 + 8);
    EXPECT_EQ(pnode->nSendSize, 0u);
}

TEST_F(PeerTest, PartialWritesResumeWhereTheyStopped)
{
    auto fds = SocketPair();
    const int nBuf = 4096;
    setsockopt(fds.first, SOL_SOCKET, SO_SNDBUF, &nBuf, sizeof(nBuf));
    CNode* pnode = AddPeer("1.2.3.4:5", true, fds.first);

    std::vector<unsigned char> vBlob(300000);
    for (size_t i = 0; i < vBlob.size(); i++)
        vBlob[i] = static_cast<unsigned char>(i * 7);
    const uint64_t nSentBefore = GetBytesSentTotal();
    pnode->QueueMessage("block", vBlob);
    pnode->QueueMessage("verack");

    // The socket took only part; the rest waits, nothing is lost or doubled.
    ASSERT_FALSE(pnode->vSendMsg.empty());
    EXPECT_GT(pnode->nSendSize, 0u);
    std::vector<unsigned char> vReceived = ReadAvailable(fds.second);
    for (int n = 0; n < 10000 && !pnode->vSendMsg.empty(); n++) {
        LOCK(pnode->cs_vSend);
        SocketSendData(pnode);
        std::vector<unsigned char> vMore = ReadAvailable(fds.second);
        vReceived.insert(vReceived.end(), vMore.begin(), vMore.end());
    }
    EXPECT_TRUE(pnode->vSendMsg.empty());
    EXPECT_EQ(pnode->nSendSize, 0u);
    EXPECT_EQ(pnode->nSendOffset, 0u);

    std::vector<CWireMessage> vMsg = ParseWire(vReceived);
    ASSERT_EQ(vMsg.size(), 2u);
    CDataStream ss(vMsg[0].vPayload, SERTYPE_NETWORK, INITIAL_PROTOCOL_VERSION);
    std::vector<unsigned char> vBlobOut;
    ss >> vBlobOut;
    EXPECT_EQ(vBlobOut, vBlob);
    EXPECT_EQ(vMsg[1].strCommand, "verack");
    EXPECT_EQ(pnode->nSendBytes, vReceived.size());
    EXPECT_EQ(GetBytesSentTotal() - nSentBefore, vReceived.size());
}

TEST_F(PeerTest, SendErrorClosesTheConnection)
{
    auto fds = SocketPair();
    CNode* pnode = AddPeer("1.2.3.4:5", true, fds.first);
    shutdown(fds.second, SHUT_RDWR);
    pnode->QueueMessage("verack");
    EXPECT_TRUE(pnode->fDisconnect);
    EXPECT_EQ(pnode->hSocket, INVALID_SOCKET_HANDLE);
    EXPECT_NE(dataDir.ReadDebugLog().find("socket send error "), std::string::npos);
}

TEST_F(PeerTest, CloseConnectionDropsReceivedMessages)
{
    auto fds = SocketPair();
    CNode* pnode = AddPeer("1.2.3.4:5", true, fds.first);

    CDataStream ss(SERTYPE_NETWORK, INITIAL_PROTOCOL_VERSION);
    ss << CMessageHeader("ping", 8) << uint64_t{1};
    {
        LOCK(pnode->cs_vRecvMsg);
        ASSERT_TRUE(pnode->AppendReceivedBytes(ss.data(), ss.size()));
        ASSERT_EQ(pnode->vRecvMsg.size(), 1u);
        EXPECT_TRUE(pnode->vRecvMsg.front().IsComplete());
        EXPECT_EQ(pnode->GetTotalRecvSize(), 8u + RECV_MESSAGE_OVERHEAD);
    }

    pnode->CloseConnection();
    EXPECT_TRUE(pnode->fDisconnect);
    EXPECT_EQ(pnode->hSocket, INVALID_SOCKET_HANDLE);
    EXPECT_TRUE(pnode->vRecvMsg.empty());
    EXPECT_EQ(pnode->GetTotalRecvSize(), 0u);
}

TEST_F(PeerTest, RepeatedRequestsAreSpacedTwoMinutes)
{
    CNode* a = AddPeer("1.2.3.4:5");
    CNode* b = AddPeer("1.2.3.5:5");
    const CInv inv = MakeInv(INV_TX, 1);
    const CInv other = MakeInv(INV_TX, 2);

    const int64_t nStart = GetTimeMicroseconds();
    a->RequestItem(inv);
    b->RequestItem(inv);
    a->RequestItem(other);
    ASSERT_EQ(a->mapAskFor.size(), 2u);
    ASSERT_EQ(b->mapAskFor.size(), 1u);

    const int64_t tA = a->mapAskFor.begin()->first;
    const int64_t tB = b->mapAskFor.begin()->first;
    const int64_t tOther = a->mapAskFor.rbegin()->first;
    // The first request may be due up to a second in the past.
    EXPECT_GE(tA, nStart - 1000000);
    EXPECT_LE(tA, GetTimeMicroseconds());
    EXPECT_GE(tB, tA + 120000000);
    // Another item is not held back, but request times never repeat.
    EXPECT_LT(tOther, tB);
    EXPECT_GT(tOther, tA);
    EXPECT_EQ(mapRequestedAt.find(inv)->second, tB);

    // A full schedule takes no more requests.
    for (int i = 0; i <= 50000; i++)
        b->mapAskFor.insert(std::make_pair(int64_t{i}, other));
    const size_t nBefore = b->mapAskFor.size();
    b->RequestItem(MakeInv(INV_BLOCK, 3));
    EXPECT_EQ(b->mapAskFor.size(), nBefore);
    EXPECT_EQ(mapRequestedAt.count(MakeInv(INV_BLOCK, 3)), 0u);
}

TEST_F(PeerTest, AddressAndInventoryQueues)
{
    CNode* pnode = AddPeer("1.2.3.4:5");

    pnode->QueueAddress(CAddress(CService("0.0.0.0:62311"), NODE_NETWORK));
    EXPECT_TRUE(pnode->vAddrToSend.empty());

    const CAddress known(CService("5.6.7.8:62311"), NODE_NETWORK);
    pnode->setAddrKnown.insert(known);
    pnode->QueueAddress(known);
    EXPECT_TRUE(pnode->vAddrToSend.empty());

    for (int i = 0; i < 1000; i++)
        pnode->QueueAddress(CAddress(CService(FormatString("8.8.%d.%d:62311", i / 256, i % 256)), NODE_NETWORK));
    ASSERT_EQ(pnode->vAddrToSend.size(), 1000u);
    const CAddress extra(CService("9.9.9.9:62311"), NODE_NETWORK);
    pnode->QueueAddress(extra);
    EXPECT_EQ(pnode->vAddrToSend.size(), 1000u);
    EXPECT_EQ(std::count(pnode->vAddrToSend.begin(), pnode->vAddrToSend.end(), extra), 1);

    const CInv inv = MakeInv(INV_TX, 7);
    pnode->QueueInventory(inv);
    pnode->QueueInventory(inv); // not yet known: queued twice
    EXPECT_EQ(pnode->vInventoryToSend.size(), 2u);
    pnode->MarkInventoryKnown(inv);
    pnode->QueueInventory(inv);
    EXPECT_EQ(pnode->vInventoryToSend.size(), 2u);

    pnode->HasAnsweredRequest("mnsync");
    pnode->HasAnsweredRequest("mnsync");
    pnode->HasAnsweredRequest("budget");
    EXPECT_EQ(pnode->vAnsweredRequests, (std::vector<std::string>{"mnsync", "budget"}));
}

TEST_F(PeerTest, StatsAndBufferLimits)
{
    CNode* pnode = AddPeer("1.2.3.4:5");
    CPeerStats stats;
    pnode->nPingUsecTime = 250000;
    pnode->FillStats(stats);
    EXPECT_EQ(stats.nodeid, pnode->id);
    EXPECT_DOUBLE_EQ(stats.dPingTime, 0.25);
    EXPECT_EQ(stats.dPingWait, 0.0);
    EXPECT_EQ(stats.addrLocal, "");
    EXPECT_EQ(stats.addrName, "1.2.3.4:5");

    pnode->nPingNonceSent = 9;
    pnode->nPingUsecStart = GetTimeMicroseconds() - 2000000;
    pnode->addrLocal = CService("5.6.7.8:62311");
    pnode->FillStats(stats);
    EXPECT_GE(stats.dPingWait, 2.0);
    EXPECT_LT(stats.dPingWait, 60.0);
    EXPECT_EQ(stats.addrLocal, "5.6.7.8:62311");

    EXPECT_EQ(GetSendBufferLimit(), 1000000u);
    EXPECT_EQ(GetReceiveFloodLimit(), 5000000u);
    mapOptions["-maxsendbuffer"] = "3";
    mapOptions["-maxreceivebuffer"] = "7";
    EXPECT_EQ(GetSendBufferLimit(), 3000u);
    EXPECT_EQ(GetReceiveFloodLimit(), 7000u);
    CNode* small = AddPeer("1.2.3.6:5");
    for (unsigned char c = 0; c < 10; c++)
        small->MarkInventoryKnown(MakeInv(INV_TX, c));
    EXPECT_EQ(small->setInventoryKnown.size(), 3u);
}

TEST_F(PeerTest, FindPeerMatchesEachKey)
{
    CNode* a = AddPeer("1.2.3.4:5");
    CNode* b = AddPeer("1.2.3.4:6");
    b->addrName = "seed.example";

    EXPECT_EQ(FindPeer(CNetAddr("1.2.3.4")), a);
    EXPECT_EQ(FindPeer(CService("1.2.3.4:6")), b);
    EXPECT_EQ(FindPeer(CService("1.2.3.4:7")), nullptr);
    EXPECT_EQ(FindPeer(CNetSubnet("1.2.0.0/16")), a);
    EXPECT_EQ(FindPeer(CNetSubnet("1.3.0.0/16")), nullptr);
    EXPECT_EQ(FindPeer(std::string("seed.example")), b);
    EXPECT_EQ(FindPeer(std::string("1.2.3.4:5")), a);

    CNode* pref = FindAndReferencePeer(CService("1.2.3.4:6"));
    ASSERT_EQ(pref, b);
    EXPECT_EQ(b->GetRefCount(), 2);
    pref->Release();
    EXPECT_EQ(FindAndReferencePeer(CNetAddr("9.9.9.9")), nullptr);

    // The regression-test network compares addresses alone.
    SelectNetwork(CBaseChainParams::REGTEST);
    EXPECT_EQ(FindPeer(CService("1.2.3.4:7")), a);
    SelectNetwork(CBaseChainParams::UNITTEST);
}

// Peers are found and referenced on some threads while another retires and
// frees every unreferenced peer, as the socket thread does. Taking the
// reference inside the lookup's hold of cs_vNodes keeps each peer alive for
// its user; under the address sanitizer a gap would show as a use after free.
TEST_F(PeerTest, ReferencesTakenAtLookupKeepPeersAlive)
{
    const CService addr("1.2.3.4:5");
    std::atomic<bool> fStop{false};
    std::atomic<int> nFound{0};

    // The freer goes on until the users found the peer many times, however
    // the threads are scheduled: started first, it could otherwise finish
    // before any user ran. The deadline only bounds a lookup that never finds.
    const int nFindsWanted = 3000;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::thread freer([&] {
        for (int round = 0; round < 3000 || (nFound < nFindsWanted && std::chrono::steady_clock::now() < deadline);
             round++) {
            CNode* pnew = new CNode(INVALID_SOCKET_HANDLE, CAddress(addr, NODE_NETWORK), "", true);
            {
                LOCK(cs_vNodes);
                vNodes.push_back(pnew);
            }
            std::vector<CNode*> vFree;
            {
                LOCK(cs_vNodes);
                for (auto it = vNodes.begin(); it != vNodes.end();) {
                    if ((*it)->GetRefCount() == 0 && *it != pnew) {
                        vFree.push_back(*it);
                        it = vNodes.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
            for (CNode* pnode : vFree)
                delete pnode;
        }
        fStop = true;
    });

    std::vector<std::thread> vUsers;
    for (int t = 0; t < 3; t++) {
        vUsers.emplace_back([&] {
            while (!fStop) {
                CNode* pnode = FindAndReferencePeer(addr);
                if (!pnode) continue;
                // Use the peer after the lock is gone.
                EXPECT_EQ(static_cast<const CService&>(pnode->addr), addr);
                pnode->MarkInventoryKnown(MakeInv(INV_TX, 1));
                nFound++;
                pnode->Release();
            }
        });
    }
    for (std::thread& t : vUsers)
        t.join();
    freer.join();
    EXPECT_GE(nFound.load(), nFindsWanted);

    // Concurrent references never lose a count.
    CNode* pnode = AddPeer("1.2.3.9:5");
    std::vector<std::thread> vRef;
    for (int t = 0; t < 4; t++) {
        vRef.emplace_back([pnode] {
            for (int i = 0; i < 100000; i++) {
                // The barriers keep the compiler from folding the steps into
                // one addition, so a non-atomic count would lose some.
                pnode->AddRef();
                asm volatile("" ::: "memory");
                pnode->Release();
                asm volatile("" ::: "memory");
                pnode->AddRef();
                asm volatile("" ::: "memory");
            }
        });
    }
    for (std::thread& t : vRef)
        t.join();
    EXPECT_EQ(pnode->GetRefCount(), 1 + 4 * 100000);
}

// Version messages are sent from several threads at once; the nonce they
// leave behind is read by the message handler without a lock. Every value a
// reader sees is the one from before or one a version message carried.
TEST_F(PeerTest, VersionNonceIsSharedSafely)
{
    const uint64_t nBefore = nLocalHostNonce.load();
    std::atomic<bool> fStarted{false};
    std::atomic<bool> fStop{false};
    std::set<uint64_t> setSeen;
    std::thread reader([&] {
        setSeen.insert(nLocalHostNonce.load());
        fStarted = true;
        while (!fStop)
            setSeen.insert(nLocalHostNonce.load());
    });
    // The senders start once the reader runs, so it reads during the sends
    // however the threads are scheduled.
    while (!fStarted)
        std::this_thread::yield();

    const int nSenders = 4, nPerSender = 25;
    std::vector<std::set<uint64_t>> vSent(nSenders);
    std::vector<std::thread> vSenders;
    for (int t = 0; t < nSenders; t++) {
        vSenders.emplace_back([&setSent = vSent[t]] {
            for (int i = 0; i < nPerSender; i++) {
                int fds[2];
                ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
                CNode* pnode = new CNode(fds[0], CAddress(CService("8.8.8.8:62311"), NODE_NETWORK), "", false);
                const std::vector<CWireMessage> vMsg = ParseWire(ReadAvailable(fds[1]));
                delete pnode;
                close(fds[1]);
                ASSERT_EQ(vMsg.size(), 1u);
                // The nonce follows version, services, time and both addresses.
                ASSERT_GE(vMsg[0].vPayload.size(), 80u);
                uint64_t nNonce;
                memcpy(&nNonce, &vMsg[0].vPayload[72], 8);
                setSent.insert(nNonce);
            }
        });
    }
    for (std::thread& t : vSenders)
        t.join();
    fStop = true;
    reader.join();

    std::set<uint64_t> setSent;
    for (const std::set<uint64_t>& s : vSent)
        setSent.insert(s.begin(), s.end());
    EXPECT_EQ(setSent.size(), static_cast<size_t>(nSenders * nPerSender));
    // What is left is the nonce of one of the messages.
    EXPECT_EQ(setSent.count(nLocalHostNonce.load()), 1u);
    for (uint64_t n : setSeen)
        EXPECT_TRUE(n == nBefore || setSent.count(n)) << n;
}

// A close from one thread races sends from another and a second close; the
// number freed is taken at once by a new socket pair, which must see neither
// a byte sent nor a close meant for the old one.
TEST_F(PeerTest, ClosedSocketNumberIsNeverReused)
{
    int nWrongSocket = 0;
    int nReused = 0;
    for (int i = 0; i < 2000; i++) {
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        CNode* pnode = new CNode(fds[0], CAddress(CService("8.8.8.8:62311"), NODE_NETWORK), "", true);

        std::atomic<bool> fStop{false};
        std::atomic<bool> fGo{false};
        std::atomic<int> nQueued{0};
        std::thread sender([&] {
            while (!fStop) {
                pnode->QueueMessage("ping", uint64_t(i));
                nQueued++;
            }
        });
        std::thread closer([&] {
            while (!fGo) {
            }
            pnode->CloseConnection();
        });
        // Vary how far the sender has got so the close lands at different points.
        while (nQueued < 1 + i % 32) {
        }
        fGo = true;
        pnode->CloseConnection();
        int q[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, q), 0);
        if (q[0] == fds[0] || q[1] == fds[0]) nReused++;
        closer.join();
        fStop = true;
        sender.join();

        char ch;
        const bool fClosed = fcntl(q[0], F_GETFD) == -1 || fcntl(q[1], F_GETFD) == -1;
        const bool fReceived = recv(q[0], &ch, 1, MSG_DONTWAIT) > 0 || recv(q[1], &ch, 1, MSG_DONTWAIT) > 0;
        if (fClosed || fReceived) nWrongSocket++;
        EXPECT_EQ(pnode->hSocket, INVALID_SOCKET_HANDLE);
        close(q[0]);
        close(q[1]);
        close(fds[1]);
        delete pnode;
    }
    EXPECT_EQ(nWrongSocket, 0);
    EXPECT_GT(nReused, 0);
}
