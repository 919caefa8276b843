// The REST interface through the running server, on a fixture chain.
#include "rpc/rpchttpserver.h"

#include "consensus/core_io.h"
#include "net/protocol.h"
#include "test/util/fixture_chain.h"
#include "test/util/rpc_server_setup.h"
#include "util/streams.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

// Works on a chain of heights 0 to 3 plus one block on a side branch, with -rest switched on. The
// server threads are not started here: each test calls StartRPCThreads() itself, and so decides
// whether warm-up has ended by then.
class RESTTest : public RPCServerTest
{
protected:
    std::unique_ptr<FixtureChain> chain;

    void SetUp() override
    {
        RPCServerTest::SetUp();
        SelectNetwork(CBaseChainParams::UNITTEST);
        ClearDataDirectoryCache();
        ResetChainStateGlobals();
        chain = std::make_unique<FixtureChain>(3);
        SetOption("-rest", "1");
    }
    void TearDown() override
    {
        // The base class tears down first, while the chain's blocks and index entries still exist.
        // They are freed after it has returned, so nothing it does can meet a dangling entry.
        RPCServerTest::TearDown();
        chain.reset();
    }

    // The expected bytes come straight from the serializer, not from the server, so a .bin body is
    // compared as it is and a .hex body after hex encoding.
    template <typename T> static std::string NetworkBytes(const T& obj)
    {
        CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
        ss << obj;
        return ss.str();
    }
};

} // namespace

TEST_F(RESTTest, WarmupAnswers503)
{
    SetRPCWarmupMessage("Verifying blocks...");
    StartRPCThreads();
    TestHTTPClient client(nPort);
    // The hash names a block on the active chain, so the 503 comes from the warm-up state, which
    // this test never ends.
    const TestHTTPReply reply = client.Get("/rest/block/" + chain->vEntries[1]->GetBlockHash().GetHex() + ".hex");
    EXPECT_EQ(reply.nStatus, 503);
    EXPECT_EQ(reply.strBody, "Service temporarily unavailable: Verifying blocks...\r\n");
    EXPECT_EQ(reply.Header("content-type"), "text/plain");
    EXPECT_TRUE(client.ClosedByPeer());
}

TEST_F(RESTTest, BlocksInEveryFormat)
{
    EndRPCWarmup();
    StartRPCThreads();
    const CBlock& block = chain->vBlocks[2];
    const std::string strHash = chain->vEntries[2]->GetBlockHash().GetHex();
    const std::string strBytes = NetworkBytes(block);

    // One keep-alive connection, no credentials.
    TestHTTPClient client(nPort);
    TestHTTPReply reply = client.Get("/rest/block/" + strHash + ".bin");
    EXPECT_EQ(reply.nStatus, 200);
    EXPECT_EQ(reply.strBody, strBytes);
    EXPECT_EQ(reply.Header("content-length"), std::to_string(strBytes.size()));
    EXPECT_EQ(reply.Header("content-type"), "application/octet-stream");

    reply = client.Get("/rest/block/" + strHash + ".hex");
    EXPECT_EQ(reply.strBody, BytesToHex(strBytes.begin(), strBytes.end()) + "\n");
    EXPECT_EQ(reply.Header("content-type"), "text/plain");

    // Without details "tx" holds ids; with them, objects without block keys.
    reply = client.Post("", "");
    // The POST is refused on the same connection that has just served two GETs, so being let in
    // without credentials for REST paths does not carry over to it.
    EXPECT_EQ(reply.nStatus, 401);
    // A new connection keeps the JSON requests independent of what the 401 did to the first one.
    TestHTTPClient json(nPort);
    reply = json.Get("/rest/block/notxdetails/" + strHash + ".json");
    EXPECT_EQ(reply.Header("content-type"), "application/json");
    UniValue obj;
    ASSERT_TRUE(obj.read(reply.strBody));
    {
        // The lock is held for the direct call into chain state and dropped at the end of this
        // scope. Keeping it across the next Get would stall any server thread that needs cs_main
        // while this thread waits for the reply.
        LOCK(cs_main);
        EXPECT_EQ(reply.strBody, BlockAsJSON(block, chain->vEntries[2], false).write() + "\n");
    }
    EXPECT_EQ(obj["tx"][1].get_str(), block.vtx[1].GetHash().GetHex());
    // Confirmations count the block itself: tip height 3, block height 2, so 3 - 2 + 1 = 2.
    EXPECT_EQ(obj["confirmations"].get_int(), 2);

    // Pieces after the format are ignored.
    reply = json.Get("/rest/block/" + strHash + ".json.more");
    ASSERT_TRUE(obj.read(reply.strBody));
    EXPECT_EQ(obj["tx"][1]["txid"].get_str(), block.vtx[1].GetHash().GetHex());
    EXPECT_FALSE(obj["tx"][1].exists("blockhash"));
    // Successful replies leave the connection open, unlike the error replies in
    // ErrorsCloseTheConnection.
    EXPECT_FALSE(json.ClosedByPeer(300));

    // A block on the side branch is served as well.
    reply = json.Get("/rest/block/notxdetails/" + chain->pindexSide->GetBlockHash().GetHex() + ".json");
    ASSERT_TRUE(obj.read(reply.strBody));
    // Minus one marks a block that is stored but not on the active chain.
    EXPECT_EQ(obj["confirmations"].get_int(), -1);
}

TEST_F(RESTTest, TransactionsFromTheIndex)
{
    EndRPCWarmup();
    StartRPCThreads();
    const CTransaction& tx = chain->vBlocks[1].vtx[1];
    const std::string strTxid = tx.GetHash().GetHex();
    TestHTTPClient client(nPort);

    TestHTTPReply reply = client.Get("/rest/tx/" + strTxid + ".bin");
    EXPECT_EQ(reply.nStatus, 200);
    EXPECT_EQ(reply.strBody, NetworkBytes(tx));
    reply = client.Get("/rest/tx/" + strTxid + ".hex");
    EXPECT_EQ(reply.strBody, EncodeTransactionHex(tx) + "\n");

    // Upper-case digits name the same transaction; the JSON has block keys.
    std::string strUpper = strTxid;
    for (char& c : strUpper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    reply = client.Get("/rest/tx/" + strUpper + ".json");
    UniValue obj;
    ASSERT_TRUE(obj.read(reply.strBody));
    EXPECT_EQ(obj["txid"].get_str(), strTxid);
    EXPECT_EQ(obj["blockhash"].get_str(), chain->vEntries[1]->GetBlockHash().GetHex());
    // The transaction is in block 1 under a tip at height 3, so 3 - 1 + 1 = 3.
    EXPECT_EQ(obj["confirmations"].get_int(), 3);
    EXPECT_EQ(obj["time"].get_int64(), chain->vBlocks[1].nTime);

    // Without the transaction index there is nothing to find it by.
    fTransactionIndex = false;
    TestHTTPClient without(nPort);
    reply = without.Get("/rest/tx/" + strTxid + ".json");
    // The flag is a global, so it is put back as soon as the reply is in, before the checks.
    fTransactionIndex = true;
    EXPECT_EQ(reply.nStatus, 404);
    EXPECT_EQ(reply.strBody, strTxid + " not found\r\n");
}

TEST_F(RESTTest, ErrorsCloseTheConnection)
{
    EndRPCWarmup();
    StartRPCThreads();
    const std::string strBlock = chain->vEntries[1]->GetBlockHash().GetHex();
    const std::string strUnknown = uint256(0xabcd).GetHex();
    const std::string strFormats = "output format not found (available: .bin, .hex, .json)\r\n";
    // The rows also fix the order of the checks. A hash needs exactly 64 hex digits, so 63, 65, or
    // 64 with a "g" among them give 400. A well-formed hash is looked up before the format is
    // judged: an unknown block with .xml is "not found", a known one with .xml gets the list of
    // formats.
    const struct {
        std::string strPath;
        int nStatus;
        std::string strBody;
    } cases[] = {
        {"/rest/block/" + strBlock.substr(1) + ".hex", 400, "Invalid hash: " + strBlock.substr(1) + "\r\n"},
        {"/rest/block/" + strBlock + "0.hex", 400, "Invalid hash: " + strBlock + "0\r\n"},
        {"/rest/tx/" + strBlock.substr(1) + "g.json", 400, "Invalid hash: " + strBlock.substr(1) + "g\r\n"},
        {"/rest/block/" + strBlock, 404, strFormats},
        {"/rest/block/" + strBlock + ".xml", 404, strFormats},
        {"/rest/block/notxdetails/" + strBlock + ".", 404, strFormats},
        {"/rest/tx/" + chain->vBlocks[0].vtx[0].GetHash().GetHex() + ".txt", 404, strFormats},
        {"/rest/block/" + strUnknown + ".xml", 404, strUnknown + " not found\r\n"},
        {"/rest/tx/" + strUnknown + ".json", 404, strUnknown + " not found\r\n"},
        {"/rest/other/" + strBlock + ".json", 404, "Not Found"},
    };
    for (const auto& c : cases) {
        // Each row needs its own client, because the error reply ends the connection.
        TestHTTPClient client(nPort);
        const TestHTTPReply reply = client.Get(c.strPath);
        EXPECT_EQ(reply.nStatus, c.nStatus) << c.strPath;
        EXPECT_EQ(reply.strBody, c.strBody) << c.strPath;
        EXPECT_EQ(reply.Header("content-type"), "text/plain") << c.strPath;
        EXPECT_EQ(reply.Header("connection"), "close") << c.strPath;
        EXPECT_TRUE(client.ClosedByPeer()) << c.strPath;
    }

    // A block whose data cannot be read.
    chain->vEntries[1]->nStatus &= ~BLOCK_HAVE_DATA;
    TestHTTPClient client(nPort);
    EXPECT_EQ(client.Get("/rest/block/" + strBlock + ".bin").strBody, strBlock + " not found\r\n");
}
