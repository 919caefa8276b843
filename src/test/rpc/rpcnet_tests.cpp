// The peer, traffic and ban commands called through the dispatcher, on peers
// put into the peer list by the test.
#include "chain/main.h"
#include "consensus/chainparams.h"
#include "net/net.h"
#include "net/netbase.h"
#include "net/netthreads.h"
#include "net/peersync.h"
#include "rpc/rpcserver.h"
#include "test/util/net_threads_setup.h"
#include "test/util/rpc_call.h"
#include "util/strformat.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

#include <limits>

#include <chrono>
#include <future>
#include <map>
#include <string>
#include <vector>

namespace {

// Drives the peer, traffic and ban commands through CallRPC and checks both the reply and the
// state behind it: peer flags, the ban list and its file, the added-node list. AddPeer puts a peer
// straight into the peer list, inbound unless its second argument is false, so most tests need no
// socket. The commands work on process-wide state, so tests start from an empty list and settings
// changed here are undone before the base class tears down. The last test calls getpeerinfo
// directly, because it needs the call to run on a second thread while a lock is held.
class RPCNetTest : public NetThreadsTest
{
protected:
    // Proxies are process-wide, and NetworkInfo sets one for IPv4. They are dropped here before
    // the base class takes down its own part.
    void TearDown() override
    {
        ClearProxies();
        NetThreadsTest::TearDown();
    }

    // Returns a copy made while cs_vAddedNodes is held, so callers can compare it without the
    // lock.
    static std::vector<std::string> AddedNodes()
    {
        LOCK(cs_vAddedNodes);
        return vAddedNodes;
    }

    // The order of the keys is kept, so comparing with a vector checks the order of the reply's
    // fields as well as their names.
    static std::vector<std::string> Keys(const UniValue& obj) { return obj.getKeys(); }

    static UniValue BanList() { return CallRPC("listbanned"); }

    // The addresses in the order listbanned gives them, so a comparison also checks the sorting.
    static std::vector<std::string> BannedAddresses()
    {
        std::vector<std::string> v;
        // Kept in a local because the loop reads entries inside it on every pass; one reply is
        // used for the size and for the entries.
        const UniValue list = BanList();
        for (size_t i = 0; i < list.size(); i++)
            v.push_back(find_value(list[i], "address").get_str());
        return v;
    }
};

} // namespace

TEST_F(RPCNetTest, ConnectionCountPingAndTotals)
{
    EXPECT_EQ(CallRPC("getconnectioncount").get_int(), 0);
    CNode* pnode1 = AddPeer("10.1.1.1:5000");
    CNode* pnode2 = AddPeer("10.1.1.2:5000", false);
    // One inbound and one outbound peer: the count covers both directions.
    EXPECT_EQ(CallRPC("getconnectioncount").get_int(), 2);

    // The command replies null at once. It only marks the peers, and the queued flag is what shows
    // that a ping is due.
    EXPECT_TRUE(CallRPC("ping").isNull());
    EXPECT_TRUE(pnode1->fPingQueued);
    EXPECT_TRUE(pnode2->fPingQueued);

    // The totals are compared as differences, 1234 received and 77 sent, so bytes counted earlier
    // in the process do not matter.
    const UniValue before = CallRPC("getnettotals");
    EXPECT_EQ(Keys(before), (std::vector<std::string>{"totalbytesrecv", "totalbytessent", "timemillis"}));
    CountBytesReceived(1234);
    CountBytesSent(77);
    const UniValue after = CallRPC("getnettotals");
    EXPECT_EQ(find_value(after, "totalbytesrecv").get_int64() - find_value(before, "totalbytesrecv").get_int64(), 1234);
    EXPECT_EQ(find_value(after, "totalbytessent").get_int64() - find_value(before, "totalbytessent").get_int64(), 77);
    // The reply is in milliseconds and GetTime() in whole seconds, hence the factor of 1000. The
    // 5000 allows five seconds of slack.
    EXPECT_GE(find_value(after, "timemillis").get_int64(), GetTime() * 1000 - 5000);

    // These commands take no parameters, so a single one is enough to get the usage line, which is
    // just the method name.
    for (const char* pszMethod : {"getconnectioncount", "ping", "getnettotals", "getnetworkinfo"})
        EXPECT_EQ(RPCUsageOf(pszMethod, "[1]"), pszMethod);
}

TEST_F(RPCNetTest, NetworkInfo)
{
    AddPeer("10.1.1.1:5000");
    // Only IPv4 gets a proxy, with random credentials on. The networks array below must show it
    // for ipv4 and an empty proxy for the other two.
    SetProxy(NET_IPV4, proxyType(CService("127.0.0.1:9050"), true));
    // Limited and reachable are separate flags: ipv6 ends up limited and not reachable, ipv4
    // reachable and not limited, and onion, which is left alone, neither.
    SetNetworkLimited(NET_IPV6);
    SetNetworkReachable(NET_IPV4);
    ASSERT_TRUE(AddLocal(CService("8.8.4.4:62311"), LOCAL_MANUAL));

    const UniValue info = CallRPC("getnetworkinfo");
    EXPECT_EQ(Keys(info), (std::vector<std::string>{"version", "subversion", "protocolversion", "localservices",
                                                     "timeoffset", "connections", "networks", "relayfee",
                                                     "localaddresses"}));
    EXPECT_EQ(find_value(info, "version").get_int(), 3000000);
    EXPECT_EQ(find_value(info, "subversion").get_str(), "/KLQCOIN:3.0.0/");
    EXPECT_EQ(find_value(info, "protocolversion").get_int(), 70950);
    // Service bits are printed as 16 hex digits with leading zeros, so the single bit 1 gives
    // fifteen zeros and a 1.
    EXPECT_EQ(find_value(info, "localservices").get_str(), "0000000000000001");
    EXPECT_EQ(find_value(info, "connections").get_int(), 1);
    // Compared as written text, because the eight decimals are part of the format and a numeric
    // comparison would not see them.
    EXPECT_EQ(find_value(info, "relayfee").write(), "0.00010000");
    EXPECT_EQ(find_value(info, "networks").write(),
              "[{\"name\":\"ipv4\",\"limited\":false,\"reachable\":true,\"proxy\":\"127.0.0.1:9050\","
              "\"proxy_randomize_credentials\":true},"
              "{\"name\":\"ipv6\",\"limited\":true,\"reachable\":false,\"proxy\":\"\","
              "\"proxy_randomize_credentials\":false},"
              "{\"name\":\"onion\",\"limited\":false,\"reachable\":false,\"proxy\":\"\","
              "\"proxy_randomize_credentials\":false}]");
    // The score of 4 is what one AddLocal call with LOCAL_MANUAL gives.
    EXPECT_EQ(find_value(info, "localaddresses").write(), "[{\"address\":\"8.8.4.4\",\"port\":62311,\"score\":4}]");
}

TEST_F(RPCNetTest, DisconnectNodeMatchesTheAddressNameExactly)
{
    CNode* pnode = AddPeer("10.1.1.1:5000");
    CNode* pnodeOther = AddPeer("10.1.1.2:5000");
    // The peer is named with its port, so the bare address finds nothing and the peer must stay
    // untouched.
    EXPECT_RPC_ERROR("disconnectnode", "[\"10.1.1.1\"]", -29, "Node not found in connected nodes");
    EXPECT_FALSE(pnode->fDisconnect);
    EXPECT_TRUE(CallRPC("disconnectnode", "[\"10.1.1.1:5000\"]").isNull());
    // The command only sets the flag; it does not close the socket or take the peer off the list
    // itself.
    EXPECT_TRUE(pnode->fDisconnect);
    EXPECT_FALSE(pnodeOther->fDisconnect);
    // Closed peers stay listed until the socket thread retires them.
    EXPECT_EQ(CallRPC("getconnectioncount").get_int(), 2);
    EXPECT_RPC_ERROR("disconnectnode", "[5]", -1, "JSON value is not a string as expected");
    EXPECT_EQ(RPCUsageOf("disconnectnode", "[]"), "disconnectnode \"node\" ");
}

TEST_F(RPCNetTest, SetBanAddsListsAndWritesTheFile)
{
    // A fixed clock makes the end times exact. Without a ban time the default of 86400 seconds
    // applies: 1700000000 + 86400 = 1700086400.
    SetMockedTime(1700000000);
    EXPECT_TRUE(CallRPC("setban", "[\"1.2.3.4\",\"add\"]").isNull());
    EXPECT_EQ(BanList().write(), "[{\"address\":\"1.2.3.4/255.255.255.255\",\"banned_until\":1700086400,"
                                 "\"ban_created\":1700000000,\"ban_reason\":\"manually added\"}]");
    // Reading the file back straight after the command shows that setban saves the list itself and
    // does not wait for a later flush.
    BanMap banFile;
    ASSERT_TRUE(CBanListFile().Read(banFile));
    ASSERT_EQ(banFile.size(), 1u);
    EXPECT_EQ(banFile.begin()->first.ToString(), "1.2.3.4/255.255.255.255");

    // Five ways to give the time: relative, absolute, zero, null, and with a surplus fifth
    // parameter. Zero and null both fall back to the default length, even when absolute is true as
    // in the zero case.
    CallRPC("setban", "[\"5.5.5.5\",\"add\",1000]");
    CallRPC("setban", "[\"6.6.6.6\",\"add\",2000000000,true]");
    CallRPC("setban", "[\"7.7.7.7\",\"add\",0,true]");
    CallRPC("setban", "[\"8.8.8.8\",\"add\",null,false]");
    CallRPC("setban", "[\"9.9.9.9\",\"add\",50,true,\"ignored\"]");
    const UniValue list = BanList();
    ASSERT_EQ(list.size(), 6u);
    auto until = [&](size_t i) { return find_value(list[i], "banned_until").get_int64(); };
    EXPECT_EQ(until(1), 1700000000 + 1000);
    // The absolute flag makes 2000000000 the end time itself; nothing is added to it.
    EXPECT_EQ(until(2), 2000000000);
    EXPECT_EQ(until(3), 1700000000 + 86400);
    EXPECT_EQ(until(4), 1700000000 + 86400);
    // With five parameters the fourth is not read: relative time.
    EXPECT_EQ(until(5), 1700000000 + 50);

    // A ban in the past stays listed until the list is swept.
    Ban(CNetAddr("4.4.4.4"), BanReasonNodeMisbehaving, 1, true);
    EXPECT_EQ(find_value(BanList()[1], "ban_reason").get_str(), "node misbehabing");
    EXPECT_EQ(find_value(BanList()[1], "banned_until").get_int64(), 1);

    EXPECT_TRUE(CallRPC("clearbanned").isNull());
    EXPECT_EQ(BanList().size(), 0u);
    BanMap banMap;
    // The read must succeed with an empty map: clearbanned writes the emptied list out, so the old
    // bans do not come back from the file.
    ASSERT_TRUE(CBanListFile().Read(banMap));
    EXPECT_TRUE(banMap.empty());
}

TEST_F(RPCNetTest, SetBanSubnetsAndRemoval)
{
    CallRPC("setban", "[\"1.2.3.0/24\",\"add\"]");
    EXPECT_RPC_ERROR("setban", "[\"1.2.3.4\",\"add\"]", -23, "Error: IP/Subnet already banned");
    // Prefix length and dotted netmask are two spellings of one subnet and compare equal once
    // parsed.
    EXPECT_RPC_ERROR("setban", "[\"1.2.3.0/255.255.255.0\",\"add\"]", -23, "Error: IP/Subnet already banned");
    // A subnet is refused only when exactly it is banned.
    CallRPC("setban", "[\"5.6.7.8\",\"add\"]");
    EXPECT_TRUE(CallRPC("setban", "[\"5.6.7.0/24\",\"add\"]").isNull());
    EXPECT_EQ(BannedAddresses(), (std::vector<std::string>{"1.2.3.0/255.255.255.0", "5.6.7.0/255.255.255.0",
                                                            "5.6.7.8/255.255.255.255"}));

    EXPECT_RPC_ERROR("setban", "[\"1.2.3.5\",\"remove\"]", -1, "Error: Unban failed");
    EXPECT_TRUE(CallRPC("setban", "[\"5.6.7.8\",\"remove\"]").isNull());
    EXPECT_TRUE(CallRPC("setban", "[\"1.2.3.0/24\",\"remove\"]").isNull());
    EXPECT_EQ(BannedAddresses(), (std::vector<std::string>{"5.6.7.0/255.255.255.0"}));
    // An IPv6 subnet is accepted too. It brings the list to two entries, the number the last check
    // expects after all the refusals.
    CallRPC("setban", "[\"2a00:1450::/32\",\"add\"]");

    // The first four fail in parsing the address: a host name, a mask that is no number, an empty
    // mask and the null address, for "remove" as well as "add". The other four have a parameter of
    // the wrong JSON type and fail with -1.
    const RPCErrorCase cases[] = {
        {"[\"localhost\",\"add\"]", -23, "Error: Invalid IP/Subnet"},
        {"[\"1.2.3.4/abc\",\"add\"]", -23, "Error: Invalid IP/Subnet"},
        {"[\"1.2.3.4/\",\"remove\"]", -23, "Error: Invalid IP/Subnet"},
        {"[\"0.0.0.0\",\"add\"]", -23, "Error: Invalid IP/Subnet"},
        {"[\"9.9.9.9\",\"add\",\"long\"]", -1, "JSON value is not an integer as expected"},
        {"[\"9.9.9.9\",\"add\",10,\"yes\"]", -1, "JSON value is not a boolean as expected"},
        {"[7,\"add\"]", -1, "JSON value is not a string as expected"},
        {"[\"9.9.9.9\",7]", -1, "JSON value is not a string as expected"},
    };
    for (const RPCErrorCase& c : cases)
        EXPECT_RPC_ERROR("setban", c.strParams, c.nCode, c.strMessage);

    const std::string strUsage = "setban \"ip(/netmask)\" \"add|remove\" (bantime) (absolute)";
    // A missing or unknown action gives the usage line and not an address error, although the
    // address is valid.
    EXPECT_EQ(RPCUsageOf("setban", "[\"9.9.9.9\"]"), strUsage);
    EXPECT_EQ(RPCUsageOf("setban", "[\"9.9.9.9\",\"delete\"]"), strUsage);
    EXPECT_EQ(RPCUsageOf("listbanned", "[1]"), "listbanned");
    EXPECT_EQ(RPCUsageOf("clearbanned", "[1]"), "clearbanned");
    // Nothing changed by the refusals.
    EXPECT_EQ(BanList().size(), 2u);
}

// A relative ban time that cannot be added to now would wrap into a ban that
// has already ended: it is refused, and the largest that fits is taken.
TEST_F(RPCNetTest, SetBanTimeThatWouldWrapIsRefused)
{
    const int64_t nNow = 1700000000;
    SetMockedTime(nNow);
    const int64_t nMax = std::numeric_limits<int64_t>::max();
    // Both values overflow when added to now. The second is the smallest that does: now + (max -
    // now + 1) is one more than an int64 can hold.
    for (int64_t nBanTime : {nMax, nMax - nNow + 1})
        EXPECT_RPC_ERROR("setban", FormatString("[\"9.9.9.9\",\"add\",%d]", nBanTime), -8,
                         "Error: bantime out of range");
    EXPECT_EQ(BanList().size(), 0u);

    // One second less than the smallest refused value: now + (max - now) is exactly the maximum.
    CallRPC("setban", FormatString("[\"9.9.9.9\",\"add\",%d]", nMax - nNow));
    // An absolute time is not added to now, so even the maximum is accepted.
    CallRPC("setban", FormatString("[\"8.8.8.8\",\"add\",%d,true]", nMax));
    // A "-bantime" too large to add to now bans for good.
    mapOptions["-bantime"] = std::to_string(nMax);
    // No time is given, so the option supplies it. Here the overflow is capped at the maximum and
    // not refused, unlike a time given in the call.
    CallRPC("setban", "[\"7.7.7.7\",\"add\"]");
    // Erased at once, so that the option cannot change the default ban length for later calls.
    mapOptions.erase("-bantime");
    const UniValue list = BanList();
    ASSERT_EQ(list.size(), 3u);
    // An exact sum, an absolute time and a capped option all have to end at the same value.
    for (size_t i = 0; i < list.size(); i++)
        EXPECT_EQ(find_value(list[i], "banned_until").get_int64(), nMax) << list[i].write();
    // A ban that ends at the largest time has to be in force; an end time that had wrapped to a
    // negative number would count as over.
    EXPECT_TRUE(IsAddressBanned(CNetAddr("7.7.7.7")));
}

TEST_F(RPCNetTest, SetBanClosesMatchingPeers)
{
    CNode* pnodeIn1 = AddPeer("1.2.3.7:5000");
    CNode* pnodeIn2 = AddPeer("1.2.3.8:6000", false);
    CNode* pnodeOut = AddPeer("1.2.4.7:5000");
    CNode* pnodeSingle = AddPeer("9.9.9.9:5000");
    CallRPC("setban", "[\"1.2.3.0/24\",\"add\"]");
    EXPECT_TRUE(pnodeIn1->fDisconnect);
    EXPECT_TRUE(pnodeIn2->fDisconnect);
    EXPECT_FALSE(pnodeOut->fDisconnect);
    // Checked before its own ban, so that the flag seen further down can only come from the second
    // setban.
    EXPECT_FALSE(pnodeSingle->fDisconnect);
    CallRPC("setban", "[\"9.9.9.9\",\"add\"]");
    EXPECT_TRUE(pnodeSingle->fDisconnect);
    EXPECT_FALSE(pnodeOut->fDisconnect);
    // No peer has this address: the ban holds for the whole subnet and not only for the peers it
    // closed.
    EXPECT_TRUE(IsAddressBanned(CNetAddr("1.2.3.200")));
}

TEST_F(RPCNetTest, AddNodeKeepsTheListAsTexts)
{
    // The list holds the text as given. Nothing is parsed or resolved when adding, so duplicates
    // are found by plain string comparison.
    EXPECT_TRUE(CallRPC("addnode", "[\"10.0.0.1\",\"add\"]").isNull());
    EXPECT_RPC_ERROR("addnode", "[\"10.0.0.1\",\"add\"]", -23, "Error: Node already added");
    // The same host with its port, and another letter case, are other entries.
    CallRPC("addnode", "[\"10.0.0.1:62311\",\"add\"]");
    CallRPC("addnode", "[\"Seed.example\",\"add\"]");
    CallRPC("addnode", "[\"seed.example\",\"add\"]");
    EXPECT_EQ(AddedNodes(), (std::vector<std::string>{"10.0.0.1", "10.0.0.1:62311", "Seed.example", "seed.example"}));
    // With false the reply has just the texts in list order, with no lookup and no connection
    // state.
    EXPECT_EQ(CallRPC("getaddednodeinfo", "[false]").write(),
              "[{\"addednode\":\"10.0.0.1\"},{\"addednode\":\"10.0.0.1:62311\"},{\"addednode\":\"Seed.example\"},"
              "{\"addednode\":\"seed.example\"}]");
    // The filter also compares exact text: "Seed.example" is not returned for "seed.example".
    EXPECT_EQ(CallRPC("getaddednodeinfo", "[false,\"seed.example\"]").write(), "[{\"addednode\":\"seed.example\"}]");

    EXPECT_TRUE(CallRPC("addnode", "[\"10.0.0.1:62311\",\"remove\"]").isNull());
    EXPECT_RPC_ERROR("addnode", "[\"10.0.0.1:62311\",\"remove\"]", -24, "Error: Node has not been added.");
    EXPECT_RPC_ERROR("getaddednodeinfo", "[false,\"10.0.0.1:62311\"]", -24, "Error: Node has not been added.");
    // The others keep their order.
    EXPECT_EQ(AddedNodes(), (std::vector<std::string>{"10.0.0.1", "Seed.example", "seed.example"}));
}

TEST_F(RPCNetTest, AddedNodeInfoWithResolution)
{
    // Keeps the test off the network: numeric addresses still resolve, while "peer.invalid" yields
    // no address.
    fAllowNameLookup = false;
    {
        LOCK(cs_vAddedNodes);
        // Set directly, in an order that mixes the name that cannot resolve with numeric entries,
        // so the reply shows how they are rearranged.
        vAddedNodes = {"10.1.1.1:5000", "peer.invalid", "10.1.1.2", "10.1.1.3:7000"};
    }
    AddPeer("10.1.1.1:5000");
    AddPeer("10.1.1.3:7000", false);
    // Same address, other port: not the added node's peer.
    AddPeer("10.1.1.2:5000");

    // An added node without a port is looked up with the network's default port, which therefore
    // appears in the expected text for 10.1.1.2.
    const std::string strPort = std::to_string(Params().DefaultPort());
    EXPECT_EQ(CallRPC("getaddednodeinfo", "[true]").write(),
              "[{\"addednode\":\"peer.invalid\",\"connected\":false,\"addresses\":[]},"
              "{\"addednode\":\"10.1.1.1:5000\",\"connected\":true,"
              "\"addresses\":[{\"address\":\"10.1.1.1:5000\",\"connected\":\"inbound\"}]},"
              "{\"addednode\":\"10.1.1.2\",\"connected\":false,"
              "\"addresses\":[{\"address\":\"10.1.1.2:" + strPort + "\",\"connected\":\"false\"}]},"
              "{\"addednode\":\"10.1.1.3:7000\",\"connected\":true,"
              "\"addresses\":[{\"address\":\"10.1.1.3:7000\",\"connected\":\"outbound\"}]}]");
    EXPECT_EQ(CallRPC("getaddednodeinfo", "[true,\"10.1.1.3:7000\"]").write(),
              "[{\"addednode\":\"10.1.1.3:7000\",\"connected\":true,"
              "\"addresses\":[{\"address\":\"10.1.1.3:7000\",\"connected\":\"outbound\"}]}]");
    // Refused before any resolution.
    EXPECT_RPC_ERROR("getaddednodeinfo", "[true,\"10.1.1.9\"]", -24, "Error: Node has not been added.");
}

TEST_F(RPCNetTest, AddNodeOneTryConnectsOnceWithoutListing)
{
    // A real listening socket, because onetry opens a connection and does not look at the
    // added-node list.
    LoopbackListener listener;
    EXPECT_TRUE(CallRPC("addnode", "[" + Quoted(listener.Target()) + ",\"onetry\"]").isNull());
    // A descriptor of zero or more proves that a connection arrived at the listener.
    EXPECT_GE(listener.Accept(), 0);
    CNode* pnode = FindPeer(listener.Target());
    ASSERT_NE(pnode, nullptr);
    EXPECT_FALSE(pnode->fInbound);
    // The peer is an ordinary outbound one and is not marked as one-shot.
    EXPECT_FALSE(pnode->fOneShot);
    EXPECT_TRUE(AddedNodes().empty());

    // Already connected: no second connection.
    CallRPC("addnode", "[" + Quoted(listener.Target()) + ",\"onetry\"]");
    // The short wait of 100 is for a connection that must not come; -1 means none was accepted.
    EXPECT_EQ(listener.Accept(100), -1);
    EXPECT_EQ(CallRPC("getconnectioncount").get_int(), 1);

    // A failed attempt is not reported.
    uint16_t nClosed = 0;
    // Listening on port 0 lets the system choose a free port, stored in nClosed. Closing the
    // socket leaves a port where nobody listens, so the attempt below is turned down quickly.
    close(ListenLoopback(0, nClosed));
    EXPECT_TRUE(CallRPC("addnode", "[" + Quoted(FormatString("127.0.0.1:%u", nClosed)) + ",\"onetry\"]").isNull());
    EXPECT_EQ(CallRPC("getconnectioncount").get_int(), 1);
}

TEST_F(RPCNetTest, BadParametersOfThePeerCommands)
{
    // Two kinds of failure share code -1: a wrong number of parameters or an unknown action gives
    // the usage text, a wrong JSON type gives a type message. An explicit null still counts as a
    // parameter, as "ping" shows, and actions are case-sensitive, so "Add" is unknown.
    const struct {
        const char* pszMethod;
        std::string strParams;
        int nCode;
        std::string strMessage; // the usage line when the code is -1 and the text is empty
    } cases[] = {
        {"getpeerinfo", "[1]", -1, ""},
        {"getconnectioncount", "[1]", -1, ""},
        {"ping", "[null]", -1, ""},
        {"getnettotals", "[1]", -1, ""},
        {"getnetworkinfo", "[1]", -1, ""},
        {"addnode", "[]", -1, ""},
        {"addnode", "[\"10.0.0.1\"]", -1, ""},
        {"addnode", "[\"10.0.0.1\",\"add\",1]", -1, ""},
        {"addnode", "[\"10.0.0.1\",\"Add\"]", -1, ""},
        {"addnode", "[\"10.0.0.1\",1]", -1, "JSON value is not a string as expected"},
        {"addnode", "[1,\"add\"]", -1, "JSON value is not a string as expected"},
        {"getaddednodeinfo", "[]", -1, ""},
        {"getaddednodeinfo", "[true,\"a\",\"b\"]", -1, ""},
        {"getaddednodeinfo", "[\"true\"]", -1, "JSON value is not a boolean as expected"},
        {"getaddednodeinfo", "[1]", -1, "JSON value is not a boolean as expected"},
        {"getaddednodeinfo", "[true,5]", -1, "JSON value is not a string as expected"},
        {"disconnectnode", "[]", -1, ""},
        {"disconnectnode", "[\"a\",\"b\"]", -1, ""},
        {"disconnectnode", "[null]", -1, "JSON value is not a string as expected"},
        {"setban", "[]", -1, ""},
        {"setban", "[\"1.2.3.4\",\"add\",[]]", -1, "JSON value is not an integer as expected"},
        {"listbanned", "[\"x\"]", -1, ""},
        {"clearbanned", "[\"x\"]", -1, ""},
    };
    // The usage line per method. The loop reads it with at(), which throws on a missing key, so a
    // method that gets a row with an empty message needs an entry here too.
    const std::map<std::string, std::string> mapUsage = {
        {"getpeerinfo", "getpeerinfo"},
        {"getconnectioncount", "getconnectioncount"},
        {"ping", "ping"},
        {"getnettotals", "getnettotals"},
        {"getnetworkinfo", "getnetworkinfo"},
        {"addnode", "addnode \"node\" \"add|remove|onetry\""},
        {"getaddednodeinfo", "getaddednodeinfo dns ( \"node\" )"},
        {"disconnectnode", "disconnectnode \"node\" "},
        {"setban", "setban \"ip(/netmask)\" \"add|remove\" (bantime) (absolute)"},
        {"listbanned", "listbanned"},
        {"clearbanned", "clearbanned"},
    };
    for (const auto& c : cases) {
        if (c.strMessage.empty()) {
            // The method and parameters are added to the failure text, since all rows share this
            // one line.
            EXPECT_EQ(RPCUsageOf(c.pszMethod, c.strParams), mapUsage.at(c.pszMethod)) << c.pszMethod << c.strParams;
        } else {
            EXPECT_RPC_ERROR(c.pszMethod, c.strParams, c.nCode, c.strMessage);
        }
    }
    // Nothing was changed by the refusals.
    EXPECT_TRUE(AddedNodes().empty());
    EXPECT_TRUE(BanList().empty());
}

TEST_F(RPCNetTest, PeerInfoKeysFollowWhatIsKnown)
{
    SetMockedTime(1700000000);
    CNode* pnode = AddPeer("10.1.1.1:5000");
    pnode->addrName = "10.1.1.1:5000";
    pnode->nVersion = 70950;
    // Holds a control character and angle brackets. The reply must drop these three and keep the
    // rest, leaving "/KLQCOIN:3.0.0/b".
    pnode->cleanSubVer = "/KLQCOIN:3.0.0/\x07<b>";
    pnode->nServices = 5;
    pnode->addrLocal = CService("8.8.8.8:62311");
    // Microseconds here, seconds in the reply: 250000 becomes 0.25, which a double holds exactly,
    // so it can be compared with EXPECT_EQ.
    pnode->nPingUsecTime = 250000;
    // A nonzero nonce marks a ping in flight. Together with a start 1.5 seconds ago it makes
    // "pingwait" appear.
    pnode->nPingNonceSent = 99;
    pnode->nPingUsecStart = GetTimeMicroseconds() - 1500000;
    pnode->nStartingHeight = 12;
    CNode* pnodeOut = AddPeer("10.1.1.2:6000", false);
    pnodeOut->addrName = "10.1.1.2:6000";
    {
        LOCK(cs_main);
        // Indexing creates the sync state of this peer alone, with defaults for all but the score.
        // That is why the second reply has the sync keys and the first has not.
        mapPeerSyncState[pnodeOut->id].nBanScore = 7;
    }

    const UniValue peers = CallRPC("getpeerinfo");
    {
        LOCK(cs_main);
        // Cleared before the first ASSERT, which would leave the test on failure and let the entry
        // reach later tests.
        mapPeerSyncState.clear();
    }
    ASSERT_EQ(peers.size(), 2u);
    EXPECT_EQ(static_cast<int>(peers.size()), CallRPC("getconnectioncount").get_int());

    // No sync state: no ban score, sync heights or in-flight list.
    const UniValue& in = peers[0];
    // "addrlocal" and "pingwait" are present because they were set above; the four sync keys are
    // left out, not given as null.
    EXPECT_EQ(in.getKeys(),
              (std::vector<std::string>{"id", "addr", "addrlocal", "services", "lastsend", "lastrecv", "bytessent",
                                        "bytesrecv", "conntime", "pingtime", "pingwait", "version", "subver",
                                        "inbound", "startingheight", "whitelisted"}));
    EXPECT_EQ(find_value(in, "id").get_int(), pnode->id);
    EXPECT_EQ(find_value(in, "addr").get_str(), "10.1.1.1:5000");
    EXPECT_EQ(find_value(in, "addrlocal").get_str(), "8.8.8.8:62311");
    EXPECT_EQ(find_value(in, "services").get_str(), "0000000000000005");
    EXPECT_EQ(find_value(in, "pingtime").get_real(), 0.25);
    // At least 1.5, because time passes between setting the start and the call.
    EXPECT_GE(find_value(in, "pingwait").get_real(), 1.5);
    EXPECT_EQ(find_value(in, "subver").get_str(), "/KLQCOIN:3.0.0/b");
    EXPECT_TRUE(find_value(in, "inbound").get_bool());
    EXPECT_EQ(find_value(in, "startingheight").get_int(), 12);

    // Sync state known; no local address and no ping in flight.
    const UniValue& out = peers[1];
    EXPECT_EQ(out.getKeys(),
              (std::vector<std::string>{"id", "addr", "services", "lastsend", "lastrecv", "bytessent", "bytesrecv",
                                        "conntime", "pingtime", "version", "subver", "inbound", "startingheight",
                                        "banscore", "synced_headers", "synced_blocks", "inflight", "whitelisted"}));
    EXPECT_EQ(find_value(out, "banscore").get_int(), 7);
    // Heights of -1 stand for no known block, as the fresh sync state has none.
    EXPECT_EQ(find_value(out, "synced_headers").get_int(), -1);
    EXPECT_EQ(find_value(out, "synced_blocks").get_int(), -1);
    EXPECT_EQ(find_value(out, "inflight").write(), "[]");
    EXPECT_FALSE(find_value(out, "inbound").get_bool());
}

TEST_F(RPCNetTest, PeerInfoLeavesThePeerListFreeWhileItWaitsForTheChainLock)
{
    AddPeer("10.1.1.1:5000");
    AddPeer("10.1.1.2:5000");
    // Declared outside the block on purpose. The future of std::async waits for its task when
    // destroyed, and the task cannot finish until holdMain has gone.
    std::future<UniValue> reply;
    bool fListFree = false;
    {
        // Another thread holds cs_main, so the sync-state lookups wait.
        LockHeldElsewhere holdMain(cs_main);
        reply = std::async(std::launch::async, [] { return getpeerinfo(UniValue(UniValue::VARR), false); });
        // A timeout shows that the call is still waiting for cs_main, so the next check looks at
        // it in the blocked state.
        EXPECT_EQ(reply.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
        // Tried and not waited for: if getpeerinfo kept cs_vNodes while blocked, a plain lock
        // would hang the test instead of failing it.
        TRY_LOCK(cs_vNodes, lockNodes);
        fListFree = static_cast<bool>(lockNodes);
    }
    // Checked only after the block has released both locks, so a failure cannot leave the other
    // thread stuck.
    EXPECT_TRUE(fListFree);
    // Once cs_main is free the call completes and must still report both peers.
    EXPECT_EQ(reply.get().size(), 2u);
}
