// Tests of the wire format: header validity, outgoing completion and
// checksums, received-byte assembly at every split and at the size limits,
// inventory names and order, and the forms of a peer address.
#include "net/protocol.h"

#include "consensus/chainparams.h"
#include "test/util/log_capture.h"
#include "util/hash.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {


// Header and payload bytes of one complete message, as a peer would send it.
std::string WireMessage(const char* pszCommand, const std::string& strPayload)
{
    CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    ss << CMessageHeader(pszCommand, 0);
    ss.write(strPayload.data(), strPayload.size());
    unsigned int nSize = 0;
    EXPECT_TRUE(FinishOutgoingMessage(ss, nSize));
    EXPECT_EQ(nSize, strPayload.size());
    return ss.str();
}

// A header announcing nSize bytes, with no payload.
std::string HeaderAnnouncing(uint32_t nSize)
{
    CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    ss << CMessageHeader("block", nSize);
    return ss.str();
}

// Feeds bytes in the given pieces; false when the peer would be dropped.
bool Feed(std::deque<CIncomingMessage>& vRecv, const std::string& str, const std::vector<size_t>& vCuts,
          unsigned int& nCompleted)
{
    nCompleted = 0;
    size_t pos = 0;
    std::vector<size_t> vEnds = vCuts;
    vEnds.push_back(str.size());
    for (size_t end : vEnds) {
        unsigned int n = 0;
        if (!AppendReceivedBytes(vRecv, INITIAL_PROTOCOL_VERSION, 7, str.data() + pos,
                                 static_cast<unsigned int>(end - pos), n))
            return false;
        nCompleted += n;
        pos = end;
    }
    return true;
}

std::string Payload(const CIncomingMessage& msg)
{
    return std::string(msg.vRecv.begin(), msg.vRecv.end());
}

CMessageHeader HeaderWithCommand(const char* pchCommand12)
{
    CMessageHeader hdr("", 0);
    std::memcpy(hdr.pchCommand, pchCommand12, CMessageHeader::COMMAND_SIZE);
    return hdr;
}

// Headers carry the selected network's start bytes.
class ProtocolTest : public ::testing::Test
{
protected:
    void SetUp() override { SelectNetwork(CBaseChainParams::UNITTEST); }
};

class ProtocolLogTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        LogCaptureTest::SetUp();
        SelectNetwork(CBaseChainParams::UNITTEST);
    }
};

} // namespace

TEST_F(ProtocolTest, HeaderValidity)
{
    struct Case
    {
        const char* name;
        const char command[12];
        bool fValid;
    };
    const Case cases[] = {
        {"ping and eight NULs", {'p', 'i', 'n', 'g', 0, 0, 0, 0, 0, 0, 0, 0}, true},
        {"NUL then a letter", {'p', 'i', 'n', 'g', 0, 'x', 0, 0, 0, 0, 0, 0}, false},
        {"byte 0x7F", {'p', 'i', 'n', 0x7F, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"byte 0x80", {'p', 'i', 'n', static_cast<char>(0x80), 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"byte 0x1F", {'p', 'i', 'n', 0x1F, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"space and tilde", {' ', '~', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
        {"twelve letters", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'}, true},
        {"empty", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HeaderWithCommand(c.command).IsValid(), c.fValid);
    }
    EXPECT_EQ(HeaderWithCommand("abcdefghijkl").GetCommand(), "abcdefghijkl");

    CMessageHeader hdr("ping", 0);
    EXPECT_TRUE(hdr.IsValid());
    EXPECT_EQ(std::memcmp(hdr.pchMessageStart, Params().MessageStart(), 4), 0);
    hdr.pchMessageStart[3] ^= 1;
    EXPECT_FALSE(hdr.IsValid());
    hdr.pchMessageStart[3] ^= 1;
    hdr.nMessageSize = MAX_SIZE;
    EXPECT_TRUE(hdr.IsValid());
    hdr.nMessageSize = MAX_SIZE + 1;
    EXPECT_FALSE(hdr.IsValid());

    // Commands are cut at 12 characters; the default header announces 0xFFFFFFFF.
    EXPECT_EQ(CMessageHeader("abcdefghijklmnop", 1).GetCommand(), "abcdefghijkl");
    EXPECT_EQ(CMessageHeader().nMessageSize, 0xFFFFFFFFu);
    EXPECT_EQ(CMessageHeader().GetCommand(), "");
}

TEST_F(ProtocolLogTest, HeaderOversizeIsLogged)
{
    CMessageHeader hdr("blk", MAX_SIZE + 1);
    EXPECT_FALSE(hdr.IsValid());
    EXPECT_EQ(Logged(), "CMessageHeader::IsValid() : (blk, 33554433 bytes) nMessageSize > MAX_SIZE\n");
}

TEST_F(ProtocolTest, OutgoingSizeAndChecksum)
{
    // Empty payload: size 0 and the first four bytes of the double SHA-256 of nothing.
    const std::string strEmpty = WireMessage("verack", "");
    // The unit-test network shares the main network's start bytes.
    EXPECT_EQ(BytesToHex(strEmpty), "aed5e21e"
                                    "76657261636b000000000000"
                                    "00000000"
                                    "5df6e0e2");

    const std::string strPayload = "\x01\x02\x03hello";
    const std::string strMsg = WireMessage("ping", strPayload);
    ASSERT_EQ(strMsg.size(), 24u + strPayload.size());
    EXPECT_EQ(BytesToHex(strMsg.substr(16, 4)), "08000000");
    const uint256 hash = DoubleSha256(strPayload.begin(), strPayload.end());
    EXPECT_EQ(BytesToHex(strMsg.substr(20, 4)), BytesToHex(hash.begin(), hash.begin() + 4));
    EXPECT_EQ(ComputeMessageChecksum(strPayload.data(), strPayload.size()), ReadLE32(hash.begin()));

    // Shorter than a header: nothing written, the message is refused.
    CDataStream ss(SERTYPE_NETWORK, 0);
    ss.write("abc", 3);
    unsigned int nSize = 99;
    EXPECT_FALSE(FinishOutgoingMessage(ss, nSize));
    EXPECT_EQ(ss.str(), "abc");
}

TEST_F(ProtocolTest, OutgoingCorruptionStaysInsideTheMessage)
{
    // Always-on corruption shrinks, grows and flips; completing the result
    // must never touch bytes outside it (the sanitizer build checks this).
    for (int i = 0; i < 2000; i++) {
        CDataStream ss(SERTYPE_NETWORK, 0);
        ss << CMessageHeader("x", 0);
        if (i % 2) ss.resize(i % 30);
        FuzzOutgoingMessage(ss, 0);
        unsigned int nSize = 0;
        const size_t nBefore = ss.size();
        EXPECT_EQ(FinishOutgoingMessage(ss, nSize), nBefore >= 24);
        EXPECT_EQ(ss.size(), nBefore);
    }
    // A chance of 1 in 2^62 leaves the message alone.
    CDataStream ss(SERTYPE_NETWORK, 0);
    ss << CMessageHeader("x", 0);
    const std::string strBefore = ss.str();
    FuzzOutgoingMessage(ss, int64_t{1} << 62);
    EXPECT_EQ(ss.str(), strBefore);
}

TEST_F(ProtocolTest, IncomingEverySplitOfTwoMessages)
{
    const std::string strA = WireMessage("ping", "12345678");
    const std::string strB = WireMessage("verack", "");
    const std::string strBoth = strA + strB;
    // One cut anywhere, including inside either header.
    for (size_t cut = 0; cut <= strBoth.size(); cut++) {
        SCOPED_TRACE(cut);
        std::deque<CIncomingMessage> vRecv;
        unsigned int nCompleted = 0;
        ASSERT_TRUE(Feed(vRecv, strBoth, {cut}, nCompleted));
        EXPECT_EQ(nCompleted, 2u);
        ASSERT_EQ(vRecv.size(), 2u);
        EXPECT_TRUE(vRecv[0].IsComplete());
        EXPECT_EQ(vRecv[0].hdr.GetCommand(), "ping");
        EXPECT_EQ(Payload(vRecv[0]), "12345678");
        EXPECT_EQ(vRecv[0].hdr.nChecksum, ComputeMessageChecksum("12345678", 8));
        EXPECT_TRUE(vRecv[0].hdr.IsValid());
        EXPECT_NE(vRecv[0].nTime, 0);
        EXPECT_TRUE(vRecv[1].IsComplete());
        EXPECT_EQ(vRecv[1].hdr.GetCommand(), "verack");
        EXPECT_EQ(Payload(vRecv[1]), "");
    }
    // Byte by byte.
    std::vector<size_t> vCuts;
    for (size_t i = 1; i < strBoth.size(); i++)
        vCuts.push_back(i);
    std::deque<CIncomingMessage> vRecv;
    unsigned int nCompleted = 0;
    ASSERT_TRUE(Feed(vRecv, strBoth, vCuts, nCompleted));
    EXPECT_EQ(nCompleted, 2u);
    EXPECT_EQ(Payload(vRecv[0]), "12345678");
}

TEST_F(ProtocolTest, IncomingEmptyPayloadCompletesWithItsHeader)
{
    const std::string strMsg = WireMessage("verack", "");
    std::deque<CIncomingMessage> vRecv;
    unsigned int nCompleted = 0;
    ASSERT_TRUE(Feed(vRecv, strMsg.substr(0, 23), {}, nCompleted));
    EXPECT_EQ(nCompleted, 0u);
    ASSERT_EQ(vRecv.size(), 1u);
    EXPECT_FALSE(vRecv[0].IsComplete());
    EXPECT_EQ(vRecv[0].nTime, 0);
    ASSERT_TRUE(Feed(vRecv, strMsg.substr(23), {}, nCompleted));
    EXPECT_EQ(nCompleted, 1u);
    EXPECT_TRUE(vRecv[0].IsComplete());
    // A zero-byte read changes nothing.
    ASSERT_TRUE(Feed(vRecv, "", {}, nCompleted));
    EXPECT_EQ(vRecv.size(), 1u);
}

TEST_F(ProtocolLogTest, IncomingSizeLimits)
{
    unsigned int nCompleted = 0;
    {
        // Exactly 2 MiB is accepted, and the buffer grows only with the data.
        std::deque<CIncomingMessage> vRecv;
        ASSERT_TRUE(Feed(vRecv, HeaderAnnouncing(MAX_PROTOCOL_MESSAGE_LENGTH) + "x", {}, nCompleted));
        ASSERT_EQ(vRecv.size(), 1u);
        EXPECT_TRUE(vRecv[0].fInData);
        EXPECT_LE(vRecv[0].vRecv.size(), 256u * 1024 + 1);
        EXPECT_EQ(vRecv[0].nDataPos, 1u);
        // The rest, in pieces, completes it exactly.
        const std::string strRest(MAX_PROTOCOL_MESSAGE_LENGTH - 1, 'y');
        ASSERT_TRUE(Feed(vRecv, strRest, {100000, 700000, 1500000}, nCompleted));
        EXPECT_EQ(nCompleted, 1u);
        EXPECT_TRUE(vRecv[0].IsComplete());
        EXPECT_EQ(vRecv[0].vRecv.size(), MAX_PROTOCOL_MESSAGE_LENGTH);
    }
    {
        // One byte more is oversized, caught before any payload is read.
        std::deque<CIncomingMessage> vRecv;
        RunWithAllCategories(
            [&] { EXPECT_FALSE(Feed(vRecv, HeaderAnnouncing(MAX_PROTOCOL_MESSAGE_LENGTH + 1), {}, nCompleted)); });
        EXPECT_EQ(Logged(), "Oversized message from peer=7, disconnecting");
        ASSERT_EQ(vRecv.size(), 1u);
        EXPECT_EQ(vRecv[0].vRecv.size(), 0u);
    }
    // MAX_SIZE passes the header checks but not the peer limit; one more
    // fails the header itself.
    for (uint32_t nSize : {MAX_SIZE, MAX_SIZE + 1}) {
        SCOPED_TRACE(nSize);
        const std::string strHeader = HeaderAnnouncing(nSize);
        CIncomingMessage msg(SERTYPE_NETWORK, INITIAL_PROTOCOL_VERSION);
        EXPECT_EQ(msg.ReadHeader(strHeader.data(), 24), nSize == MAX_SIZE ? 24 : -1);
        std::deque<CIncomingMessage> vRecv;
        EXPECT_FALSE(Feed(vRecv, strHeader, {}, nCompleted));
    }
}

TEST_F(ProtocolTest, IncomingStreamsCarryTheVersion)
{
    CIncomingMessage msg(SERTYPE_NETWORK, INITIAL_PROTOCOL_VERSION);
    EXPECT_EQ(msg.vRecv.GetVersion(), INITIAL_PROTOCOL_VERSION);
    EXPECT_EQ(msg.vRecv.GetType(), SERTYPE_NETWORK);
    EXPECT_EQ(msg.hdrbuf.size(), 24u);
    msg.SetVersion(NODE_PROTOCOL_VERSION);
    EXPECT_EQ(msg.vRecv.GetVersion(), NODE_PROTOCOL_VERSION);
    EXPECT_EQ(msg.hdrbuf.GetVersion(), NODE_PROTOCOL_VERSION);
}

class CInvTest : public LogCaptureTest
{
};

TEST_F(CInvTest, NamesTypesAndOrder)
{
    const char* const names[] = {"tx",
                                 "block",
                                 "filtered block",
                                 "tx lock request",
                                 "tx lock vote",
                                 "spork",
                                 "mn winner",
                                 "mn scan error",
                                 "mn budget vote",
                                 "mn budget proposal",
                                 "mn budget finalized",
                                 "mn budget finalized vote",
                                 "mn quorum",
                                 "mn announce",
                                 "mn ping"};
    for (int type = 1; type <= 15; type++) {
        SCOPED_TRACE(type);
        const CInv inv(type, uint256());
        EXPECT_TRUE(inv.IsKnownType());
        EXPECT_STREQ(inv.GetCommand(), names[type - 1]);
        EXPECT_EQ(CInv(names[type - 1], uint256()).type, type);
        EXPECT_EQ(inv.IsMasterNodeType(), type >= 6);
    }
    EXPECT_EQ(INV_MN_PING, 15);
    EXPECT_FALSE(CInv(INV_TX_LOCK_VOTE, uint256()).IsMasterNodeType());
    EXPECT_TRUE(CInv(INV_SPORK, uint256()).IsMasterNodeType());

    // Types from peers outside the table: one fixed name, never out of bounds.
    for (int type : {0, 16, -1, 1000000, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(type);
        Mark();
        std::string strCommand;
        RunWithAllCategories([&] { strCommand = CInv(type, uint256()).GetCommand(); });
        EXPECT_EQ(strCommand, "ERROR");
        EXPECT_FALSE(CInv(type, uint256()).IsKnownType());
        EXPECT_EQ(Logged(), FormatString("CInv::GetCommand() : type=%d unknown type", type));
    }

    Mark();
    int nType = -1;
    RunWithAllCategories([&] { nType = CInv("mn pong", uint256()).type; });
    EXPECT_EQ(nType, 0);
    EXPECT_EQ(Logged(), "CInv::CInv(string, uint256) : unknown type 'mn pong'");

    const uint256 hash = uint256(std::string("00000000000000000000000000000000000000000000000000000000000000ab"));
    EXPECT_EQ(CInv(INV_BLOCK, hash).ToString(), "block " + hash.ToString());

    // Ordered by type, then by the hash as a number.
    const uint256 hashHigh = uint256(std::string("0100000000000000000000000000000000000000000000000000000000000000"));
    const uint256 hashLow = uint256(std::string("00000000000000000000000000000000000000000000000000000000000000ff"));
    EXPECT_TRUE(CInv(INV_TX, hashHigh) < CInv(INV_BLOCK, hashLow));
    EXPECT_TRUE(CInv(INV_TX, hashLow) < CInv(INV_TX, hashHigh));
    EXPECT_FALSE(CInv(INV_TX, hashHigh) < CInv(INV_TX, hashLow));
    EXPECT_FALSE(CInv(INV_TX, hashLow) < CInv(INV_TX, hashLow));

    CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    ss << CInv(INV_MN_PING, hash);
    EXPECT_EQ(BytesToHex(ss.begin(), ss.end()), "0f000000"
                                                "ab" +
                                                    std::string(62, '0'));
    CInv back;
    ss >> back;
    EXPECT_EQ(back.type, INV_MN_PING);
    EXPECT_EQ(back.hash, hash);
}

TEST(CAddress, SerializedForms)
{
    CAddress addr(CService(CNetAddr("1.2.3.4"), 62311), NODE_NETWORK | NODE_BLOOM);
    addr.nTime = 0x11223344;
    addr.nLastTry = 77;
    const std::string strService = "00000000000000000000ffff01020304f367";
    const std::string strServices = "0500000000000000";

    struct Case
    {
        int nType;
        int nVersion;
        std::string hex;
    };
    const Case cases[] = {
        {SERTYPE_NETWORK, INITIAL_PROTOCOL_VERSION, strServices + strService},
        {SERTYPE_NETWORK, ADDRESS_TIME_VERSION - 1, strServices + strService},
        {SERTYPE_NETWORK, ADDRESS_TIME_VERSION, "44332211" + strServices + strService},
        {SERTYPE_NETWORK, NODE_PROTOCOL_VERSION, "44332211" + strServices + strService},
        {SERTYPE_HASH, NODE_PROTOCOL_VERSION, strServices + strService},
        {SERTYPE_DISK, NODE_PROTOCOL_VERSION,
         "26150100"
         "44332211" +
             strServices + strService},
        {SERTYPE_DISK, INITIAL_PROTOCOL_VERSION,
         "d1000000"
         "44332211" +
             strServices + strService},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nType * 1000000 + c.nVersion);
        CDataStream ss(c.nType, c.nVersion);
        ss << addr;
        EXPECT_EQ(BytesToHex(ss.begin(), ss.end()), c.hex);
        EXPECT_EQ(GetSerializeSize(addr, c.nType, c.nVersion), c.hex.size() / 2);

        // Reading resets the fields that are not present.
        CAddress back;
        back.nTime = 5;
        back.nServices = 0;
        back.nLastTry = 9;
        ss >> back;
        EXPECT_TRUE(ss.empty());
        EXPECT_EQ(static_cast<const CService&>(back), static_cast<const CService&>(addr));
        EXPECT_EQ(back.nServices, addr.nServices);
        EXPECT_EQ(back.nTime, c.hex.size() / 2 >= 30 ? 0x11223344u : 100000000u);
        EXPECT_EQ(back.nLastTry, 0);
    }

    // Sizes: 26 in a version message, 30 in "addr", 34 on disk.
    EXPECT_EQ(GetSerializeSize(CAddress(), SERTYPE_NETWORK, INITIAL_PROTOCOL_VERSION), 26u);
    EXPECT_EQ(GetSerializeSize(CAddress(), SERTYPE_NETWORK, NODE_PROTOCOL_VERSION), 30u);
    EXPECT_EQ(GetSerializeSize(CAddress(), SERTYPE_DISK, NODE_PROTOCOL_VERSION), 34u);

    const CAddress empty;
    EXPECT_EQ(empty.nServices, static_cast<uint64_t>(NODE_NETWORK));
    EXPECT_EQ(empty.nTime, 100000000u);
    EXPECT_EQ(empty.nLastTry, 0);
    EXPECT_EQ(static_cast<const CService&>(empty), CService());

    // A short record fails as a stream error.
    CDataStream ssShort(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    ssShort.write("\x01\x02\x03", 3);
    CAddress partial;
    EXPECT_THROW(ssShort >> partial, std::ios_base::failure);
}
