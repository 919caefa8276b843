// ZeroMQ publishers: a real subscriber receives every topic from the
// validation signals, with its body and per-notifier sequence numbers.
#include "zmq/zmqnotificationinterface.h"

#include "chain/validationinterface.h"
#include "crypto/common.h"
#include "test/util/fixture_chain.h"
#include "util/logging.h"
#include "util/streams.h"
#include "util/utilstrencodings.h"
#include "util/version.h"
#include "zmq/zmqpublishnotifier.h"

#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>
#include <zmq.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

// Drives publisher notifiers through the chain's validation signals and checks what a real
// subscribing socket reads back. A test calls Create to build and attach an interface, then opens
// a Subscriber, then fires signals, then takes the messages one by one with Receive and compares
// them with bytes computed from the fixture's chain. That order matters, since nothing sent before
// the subscription is seen. Steps whose log lines are checked run through InFreshThread, and
// TearDown detaches and frees the interface before the chain fixture goes away.
struct ZMQMessage {
    std::string strTopic;
    std::string strBody;
    uint32_t nSequence = 0;
    // Stays 0 when a receive fails, even after some parts have arrived. With an unexpected shape
    // it holds the real count while the other fields keep their defaults.
    size_t nParts = 0;
};

// A SUB socket on every topic of one endpoint.
class Subscriber
{
public:
    explicit Subscriber(const std::string& strEndpoint)
    {
        pcontext = zmq_ctx_new();
        psocket = zmq_socket(pcontext, ZMQ_SUB);
        // Milliseconds. The bounded wait turns a missing message into a test failure instead of a
        // hang.
        int nTimeout = 10000;
        zmq_setsockopt(psocket, ZMQ_RCVTIMEO, &nTimeout, sizeof(nTimeout));
        zmq_setsockopt(psocket, ZMQ_SUBSCRIBE, "", 0);
        EXPECT_EQ(zmq_connect(psocket, strEndpoint.c_str()), 0);
        // A publisher drops what it sends before the subscription reaches it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ~Subscriber()
    {
        // With no linger, closing discards anything pending. The socket has to be closed first,
        // because zmq_ctx_term blocks while the context still has open sockets.
        int nLinger = 0;
        zmq_setsockopt(psocket, ZMQ_LINGER, &nLinger, sizeof(nLinger));
        zmq_close(psocket);
        zmq_ctx_term(pcontext);
    }

    ZMQMessage Receive()
    {
        ZMQMessage msg;
        std::vector<std::string> vParts;
        int nMore = 1;
        while (nMore) {
            zmq_msg_t part;
            zmq_msg_init(&part);
            if (zmq_msg_recv(&part, psocket, 0) < 0) {
                zmq_msg_close(&part);
                ADD_FAILURE() << "no message";
                return msg;
            }
            // The bytes are copied with an explicit size, so bodies holding zero bytes survive,
            // and the copy outlives the closing of the part.
            vParts.emplace_back(static_cast<const char*>(zmq_msg_data(&part)), zmq_msg_size(&part));
            zmq_msg_close(&part);
            size_t nSize = sizeof(nMore);
            zmq_getsockopt(psocket, ZMQ_RCVMORE, &nMore, &nSize);
        }
        msg.nParts = vParts.size();
        // The fields are filled only for the shape topic, body, four-byte counter. The counter is
        // little-endian: bytes 01 00 00 00 read as 1.
        if (vParts.size() == 3 && vParts[2].size() == 4) {
            msg.strTopic = vParts[0];
            msg.strBody = vParts[1];
            msg.nSequence = ReadLE32(reinterpret_cast<const unsigned char*>(vParts[2].data()));
        }
        return msg;
    }

private:
    void* pcontext;
    void* psocket;
};

// The hash bytes in the order of their hex text.
std::string WireHash(const uint256& hash)
{
    const std::vector<unsigned char> vch = HexToBytes(hash.GetHex());
    return std::string(vch.begin(), vch.end());
}

template <typename T> std::string NetworkBytes(const T& obj)
{
    // Stream type and version decide the bytes, so they must agree with what the raw topics are
    // serialized with, or equal objects would compare as different.
    CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    ss << obj;
    return ss.str();
}

int FreeTcpPort()
{
    boost::asio::io_context io;
    // Port 0 lets the system pick an unused port. The acceptor closes on return, which frees that
    // port for the test to bind.
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::address_v4::loopback(), 0});
    return acceptor.local_endpoint().port();
}

class ZMQTest : public FixtureChainTest
{
protected:
    std::unique_ptr<CZMQNotificationInterface> pInterface;

    void SetUp() override
    {
        FixtureChainTest::SetUp();
        mapMultiOptions["-debug"] = {"zmq"};
        fDebug = true;
    }
    void TearDown() override
    {
        // Comes before the base teardown so that no listener outlives the chain, and while fDebug
        // is still on.
        Destroy();
        fDebug = false;
        FixtureChainTest::TearDown();
    }

    // Log categories are read once per thread: the "zmq" lines appear only
    // on a thread that starts after the option is set.
    static void InFreshThread(const std::function<void()>& func) { std::thread(func).join(); }

    void Destroy()
    {
        InFreshThread([&] {
            // Detaching precedes the reset, as the listener was registered by raw pointer and
            // would otherwise dangle. With no interface both steps do nothing, so repeated calls
            // are fine.
            if (pInterface) DetachValidationListener(pInterface.get());
            pInterface.reset();
        });
    }

    std::string IpcEndpoint(const std::string& strName) const
    {
        return "ipc://" + (dataDir.Root() / strName).string();
    }

    bool Create(const std::map<std::string, std::string>& mapArgs)
    {
        // An earlier interface must be detached before pInterface is overwritten, and its
        // endpoints released before they are bound again.
        Destroy();
        InFreshThread([&] { pInterface.reset(CZMQNotificationInterface::CreateFromOptions(mapArgs)); });
        if (pInterface) AttachValidationListener(pInterface.get());
        return pInterface != nullptr;
    }
};

} // namespace

TEST_F(ZMQTest, NoOptionNoInterface)
{
    EXPECT_FALSE(Create({{"-zmqpubunknown", IpcEndpoint("a")}, {"-rpcport", "1"}}));
}

TEST_F(ZMQTest, EveryTopicOnOneSharedSocket)
{
    const std::string strEndpoint = IpcEndpoint("all");
    ASSERT_TRUE(Create({{"-zmqpubhashblock", strEndpoint},
                        {"-zmqpubhashtx", strEndpoint},
                        {"-zmqpubhashtxlock", strEndpoint},
                        {"-zmqpubrawblock", strEndpoint},
                        {"-zmqpubrawtx", strEndpoint},
                        {"-zmqpubrawtxlock", strEndpoint}}));
    ASSERT_EQ(pInterface->GetNotifiers().size(), 6u);
    EXPECT_TRUE(LogHas("zmq: Reusing socket for address " + strEndpoint));
    EXPECT_TRUE(LogHas("  Notifier pubrawtxlock ready (address = " + strEndpoint + ")"));
    Subscriber sub(strEndpoint);

    const CTransaction& tx1 = chain->vBlocks[2].vtx[1];
    const CTransaction& tx2 = chain->vBlocks[2].vtx[2];
    // Both transaction calls publish, whether or not a block is passed. The fresh thread is what
    // makes the "Publish rawblock" line checked below appear.
    InFreshThread([&] {
        LOCK(cs_main);
        SyncTransactionToListeners(tx1, nullptr);
        SyncTransactionToListeners(tx2, &chain->vBlocks[2]);
        NotifyBlockTipToListeners(chain->vEntries[3]);
        NotifyTransactionLockToListeners(tx1);
    });

    // Rows follow the order of the signals, and within one signal the hash topic precedes the raw
    // one. Each topic counts for itself: the second transaction carries 1 on hashtx and rawtx,
    // while hashblock afterwards still starts at 0.
    const struct {
        const char* pszTopic;
        std::string strBody;
        uint32_t nSequence;
    } expected[] = {
        {"hashtx", WireHash(tx1.GetHash()), 0},
        {"rawtx", NetworkBytes(tx1), 0},
        {"hashtx", WireHash(tx2.GetHash()), 1},
        {"rawtx", NetworkBytes(tx2), 1},
        {"hashblock", WireHash(chain->vEntries[3]->GetBlockHash()), 0},
        {"rawblock", NetworkBytes(chain->vBlocks[3]), 0},
        {"hashtxlock", WireHash(tx1.GetHash()), 0},
        {"rawtxlock", NetworkBytes(tx1), 0},
    };
    for (const auto& e : expected) {
        const ZMQMessage msg = sub.Receive();
        EXPECT_EQ(msg.nParts, 3u);
        EXPECT_EQ(msg.strTopic, e.pszTopic);
        EXPECT_EQ(msg.strBody, e.strBody) << e.pszTopic;
        EXPECT_EQ(msg.nSequence, e.nSequence) << e.pszTopic;
    }
    EXPECT_TRUE(LogHas("zmq: Publish rawblock " + chain->vEntries[3]->GetBlockHash().GetHex()));

    // Shutting down closes the shared socket once.
    Destroy();
    const std::string strLog = dataDir.ReadDebugLog();
    size_t nCloses = 0;
    // Stepping one past each match keeps find from returning the same one again. Six notifiers on
    // one address must give a count of 1.
    for (size_t nPos = 0; (nPos = strLog.find("Close socket at address", nPos)) != std::string::npos; nPos++)
        nCloses++;
    EXPECT_EQ(nCloses, 1u);
}

TEST_F(ZMQTest, FailedNotifierIsDroppedAndOthersGoOn)
{
    const std::string strBlocks = IpcEndpoint("blocks");
    ASSERT_TRUE(Create({{"-zmqpubhashblock", strBlocks}, {"-zmqpubrawblock", strBlocks}}));
    Subscriber sub(strBlocks);

    // A tip whose block cannot be read: the raw-block notifier fails.
    CBlockIndex* pindexMissing = chain->vEntries[2];
    // The entry belongs to the fixture's chain, so its status is saved and put back once the
    // signal has run.
    const uint32_t nStatus = pindexMissing->nStatus;
    pindexMissing->nStatus &= ~BLOCK_HAVE_DATA;
    InFreshThread([&] { NotifyBlockTipToListeners(pindexMissing); });
    pindexMissing->nStatus = nStatus;
    EXPECT_EQ(pInterface->GetNotifiers().size(), 1u);
    EXPECT_TRUE(LogHas("zmq: Error: Can't read block from disk"));

    NotifyBlockTipToListeners(chain->vEntries[3]);
    // This is the hash of the unreadable tip, sent with number 0 although the raw notifier failed
    // on the same signal. The next tip then carries 1.
    ZMQMessage msg = sub.Receive();
    EXPECT_EQ(msg.strTopic, "hashblock");
    EXPECT_EQ(msg.nSequence, 0u);
    msg = sub.Receive();
    EXPECT_EQ(msg.strTopic, "hashblock");
    EXPECT_EQ(msg.strBody, WireHash(chain->vEntries[3]->GetBlockHash()));
    EXPECT_EQ(msg.nSequence, 1u);

    // The remaining notifier still closes the socket it shared.
    InFreshThread([&] { pInterface->Shutdown(); });
    EXPECT_TRUE(LogHas("Close socket at address " + strBlocks));
}

TEST_F(ZMQTest, SequenceWrapsAndEachNotifierCountsAlone)
{
    const std::string strEndpoint = IpcEndpoint("tx");
    ASSERT_TRUE(Create({{"-zmqpubhashtx", strEndpoint}, {"-zmqpubrawtx", strEndpoint}}));
    Subscriber sub(strEndpoint);
    auto* pHashTx = static_cast<CZMQAbstractPublishNotifier*>(pInterface->GetNotifiers().front());
    // The next message goes out with this value and the unsigned counter then wraps, so hashtx
    // sends 0xffffffff and 0 while rawtx sends 0 and 1. Each row below is one signal, hashtx
    // first.
    pHashTx->nMessageSequence = 0xffffffff;

    const CTransaction& tx = chain->vBlocks[1].vtx[0];
    SyncTransactionToListeners(tx, nullptr);
    SyncTransactionToListeners(tx, nullptr);
    const uint32_t vExpected[][2] = {{0xffffffff, 0}, {0, 1}};
    for (const auto& pair : vExpected) {
        EXPECT_EQ(sub.Receive().nSequence, pair[0]);
        EXPECT_EQ(sub.Receive().nSequence, pair[1]);
    }
}

TEST_F(ZMQTest, SamePortUnderAnotherTextFailsTheStart)
{
    const int nPort = FreeTcpPort();
    const std::string strPort = std::to_string(nPort);
    // Sockets are shared by address text. These two texts differ, so a second bind is tried and
    // meets the port already held by the first, which makes the whole creation fail.
    EXPECT_FALSE(Create({{"-zmqpubhashblock", "tcp://127.0.0.1:" + strPort},
                         {"-zmqpubhashtx", "tcp://0.0.0.0:" + strPort}}));
    EXPECT_TRUE(LogHas("zmq: Error: Failed to bind address"));
    EXPECT_TRUE(LogHas("  Notifier pubhashtx failed (address = tcp://0.0.0.0:" + strPort + ")"));

    // The failed start released the first socket: the port binds again.
    ASSERT_TRUE(Create({{"-zmqpubhashblock", "tcp://127.0.0.1:" + strPort}}));
    EXPECT_EQ(pInterface->GetNotifiers().front()->address, "tcp://127.0.0.1:" + strPort);
    // An empty endpoint does not bind.
    EXPECT_FALSE(Create({{"-zmqpubrawtx", ""}}));
}
