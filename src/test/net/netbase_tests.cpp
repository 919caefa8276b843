// Tests of the address types: classification, group keys, reachability, text
// and wire forms, subnets, host:port splitting, local resolution, the proxy
// table and direct connections on loopback.
#include "net/netbase.h"

#include "test/util/log_capture.h"
#include "util/streams.h"
#include "util/utilstrencodings.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

// Parses through the text constructor, so every test using it also exercises that path. A text it
// can't parse gives an address whose IsValid() is false; OnionNames relies on this.
CNetAddr Addr(const std::string& str)
{
    CNetAddr addr(str);
    return addr;
}

// Builds an address from exact bytes, past the text parser. SetRaw gets only a pointer and no
// length, so the vector must hold at least 16 bytes.
CNetAddr Raw16(const std::vector<unsigned char>& v)
{
    CNetAddr addr;
    addr.SetRaw(NET_IPV6, v.data());
    return addr;
}

// The label has 16 base32 characters of 5 bits each, 80 bits or 10 bytes, which leaves 6 of an
// address's 16 bytes for the prefix that marks it as onion.
const char* const ONION = "5wyqrzbvrdsumnok.onion";

// The ids of this process's live threads, from /proc.
std::set<long> ThreadIds()
{
    std::set<long> setIds;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return setIds;
    // Skipping names that start with a dot drops "." and "..", on which std::stol would throw. The
    // other entries are decimal thread ids.
    while (const struct dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') setIds.insert(std::stol(entry->d_name));
    closedir(dir);
    return setIds;
}

// A listening TCP socket on 127.0.0.1 with a kernel-chosen port.
class LoopbackListener
{
public:
    // Nothing here ever calls accept(): the kernel completes handshakes into the backlog by
    // itself, so a client's connect succeeds while the queue has room. The backlog is a parameter
    // so that ConnectTimesOut can make that room as small as possible.
    explicit LoopbackListener(int nBacklog = 8)
    {
        hSocket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        struct sockaddr_in sa = {};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = 0;
        EXPECT_EQ(bind(hSocket, reinterpret_cast<struct sockaddr*>(&sa), sizeof(sa)), 0);
        EXPECT_EQ(listen(hSocket, nBacklog), 0);
        socklen_t len = sizeof(sa);
        // Port 0 in bind() let the kernel choose, so the real port has to be read back. It arrives
        // in network byte order, hence the ntohs below.
        getsockname(hSocket, reinterpret_cast<struct sockaddr*>(&sa), &len);
        nPort = ntohs(sa.sin_port);
    }
    // Closing frees the port, after which connections to it are refused.
    // ConnectsAndReportsFailures uses this to get a port without a listener.
    ~LoopbackListener() { close(hSocket); }
    CService Service() const { return CService("127.0.0.1", nPort); }

    // Owned by this object and closed once in the destructor, so a listener must not be copied.
    int hSocket;
    uint16_t nPort;
};

} // namespace

TEST(CNetAddr, Classification)
{
    struct Case
    {
        const char* text;
        bool fValid;
        bool fRoutable;
        Network net;
    };
    const Case cases[] = {
        {"0.0.0.0", false, false, NET_UNROUTABLE},
        {"255.255.255.255", false, false, NET_UNROUTABLE},
        {"::", false, false, NET_UNROUTABLE},
        {"2001:db8::1", false, false, NET_UNROUTABLE},
        {"2001:db8:ffff::1234", false, false, NET_UNROUTABLE},
        {"8.8.8.8", true, true, NET_IPV4},
        {"100.64.0.1", true, false, NET_UNROUTABLE},
        {"100.127.255.255", true, false, NET_UNROUTABLE},
        {"100.128.0.1", true, true, NET_IPV4},
        {"100.63.255.255", true, true, NET_IPV4},
        {"172.15.0.1", true, true, NET_IPV4},
        {"172.16.0.1", true, false, NET_UNROUTABLE},
        {"172.31.255.255", true, false, NET_UNROUTABLE},
        {"172.32.0.1", true, true, NET_IPV4},
        {"10.1.2.3", true, false, NET_UNROUTABLE},
        {"192.168.1.1", true, false, NET_UNROUTABLE},
        {"198.18.0.1", true, false, NET_UNROUTABLE},
        {"198.19.255.255", true, false, NET_UNROUTABLE},
        {"198.20.0.1", true, true, NET_IPV4},
        {"169.254.1.1", true, false, NET_UNROUTABLE},
        {"192.0.2.1", true, false, NET_UNROUTABLE},
        {"198.51.100.7", true, false, NET_UNROUTABLE},
        {"203.0.113.9", true, false, NET_UNROUTABLE},
        {"127.0.0.1", true, false, NET_UNROUTABLE},
        {"0.1.2.3", true, false, NET_UNROUTABLE},
        {"::1", true, false, NET_UNROUTABLE},
        {"224.0.0.1", true, true, NET_IPV4},
        {"fe80::1", true, false, NET_UNROUTABLE},
        {"fd00::1", true, false, NET_UNROUTABLE},
        {"fc00::1", true, false, NET_UNROUTABLE},
        {"2001:10::1", true, false, NET_UNROUTABLE},
        {"2001:20::1", true, true, NET_IPV6},
        {"2002:102:304::", true, true, NET_IPV6},
        {"2001::1", true, true, NET_IPV6},
        {"64:ff9b::102:304", true, true, NET_IPV6},
        {"::ffff:0:102:304", true, true, NET_IPV6},
        {"2a00:1:2:3::1", true, true, NET_IPV6},
        {ONION, true, true, NET_TOR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CNetAddr addr = Addr(c.text);
        EXPECT_EQ(addr.IsValid(), c.fValid);
        EXPECT_EQ(addr.IsRoutable(), c.fRoutable);
        EXPECT_EQ(addr.GetNetwork(), c.net);
    }

    // The predicates behind some of the rows.
    EXPECT_TRUE(Addr("100.64.0.1").IsRFC6598());
    EXPECT_FALSE(Addr("100.128.0.1").IsRFC6598());
    EXPECT_TRUE(Addr("2002:102:304::").IsRFC3964());
    EXPECT_TRUE(Addr("2001::1").IsRFC4380());
    EXPECT_TRUE(Addr("64:ff9b::102:304").IsRFC6052());
    EXPECT_TRUE(Addr("::ffff:0:102:304").IsRFC6145());
    EXPECT_TRUE(Addr("fe80::1").IsRFC4862());
    // The range is 2001:10::/28, which leaves the low four bits of the second group free: 0x10 to
    // 0x1f are inside and 0x20 is the first value outside.
    EXPECT_TRUE(Addr("2001:1f::1").IsRFC4843());
    EXPECT_FALSE(Addr("2001:20::1").IsRFC4843());
    EXPECT_TRUE(Addr("224.0.0.1").IsMulticast());
    EXPECT_TRUE(Addr("ff02::1").IsMulticast());
    EXPECT_FALSE(Addr("223.255.255.255").IsMulticast());
    EXPECT_TRUE(Addr("::1").IsLocal());
    EXPECT_FALSE(Addr("::2").IsLocal());

    // An onion address lies in fc00::/7 and is still routable.
    const CNetAddr onion = Addr(ONION);
    EXPECT_TRUE(onion.IsTor());
    EXPECT_TRUE(onion.IsRFC4193());
    // Onion addresses are stored in IPv6 shape, but the kinds exclude each other: code that asks
    // IsIPv6() must not treat one as a plain IPv6 address.
    EXPECT_FALSE(onion.IsIPv6());
    EXPECT_FALSE(onion.IsIPv4());

    // The mapped form and the dotted form have the same 16 bytes, so they compare equal and both
    // count as IPv4.
    EXPECT_EQ(Addr("::ffff:1.2.3.4"), Addr("1.2.3.4"));
    EXPECT_TRUE(Addr("::ffff:1.2.3.4").IsIPv4());

    // Three bytes out of step: 00 00 00 00 00 00 00 FF FF first is never valid.
    EXPECT_FALSE(Raw16({0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE}).IsValid());
    // One changed byte, FE for FF, makes the address valid again, so the check must match the
    // whole nine-byte pattern and not just the leading zeros.
    EXPECT_TRUE(Raw16({0, 0, 0, 0, 0, 0, 0, 0xFE, 0xFF, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE}).IsValid());
}

// A key starts with a class byte, 1 for IPv4, 2 for IPv6, 3 for onion and 0 for unroutable,
// followed by the leading address bytes that make up the group. All unroutable addresses share the
// one key {0}.
TEST(CNetAddr, GroupKeys)
{
    struct Case
    {
        std::string text;
        std::vector<unsigned char> group;
    };
    const CNetAddr onion = Addr(ONION);
    in6_addr onionBytes;
    onion.GetIPv6Bytes(&onionBytes);
    // Byte 6 is the first one after the onion prefix. It is read from the parsed address so that
    // the expected key below need not repeat the base32 decoding.
    const unsigned char onionByte6 = reinterpret_cast<const unsigned char*>(&onionBytes)[6];
    // IPv4 groups by its first two bytes. Most IPv6 rows use 32 bits, but 2001:470 uses 36: the
    // next byte keeps its high four bits and has the low four set, so 0xAB becomes 0xAF and 0x00
    // becomes 0x0F. Tunnel forms group by the embedded IPv4 address; 2001::b0b1:b2b3 holds it
    // inverted, so 0xB0 gives 0x4F. Onion keys keep only four bits of the name.
    const Case cases[] = {
        {"8.8.8.8", {1, 8, 8}},
        {"1.2.3.4", {1, 1, 2}},
        {"2001:db8::1", {0}},
        {"127.0.0.1", {0}},
        {"10.1.2.3", {0}},
        {"::1", {0}},
        {"2001:470:1:2::1", {2, 0x20, 0x01, 0x04, 0x70, 0x0F}},
        {"2001:470:ab12::1", {2, 0x20, 0x01, 0x04, 0x70, 0xAF}},
        {"2a00:1:2:3::1", {2, 0x2A, 0x00, 0x00, 0x01}},
        {"2001::b0b1:b2b3", {1, 0xB0 ^ 0xFF, 0xB1 ^ 0xFF}},
        {"2002:102:304::", {1, 1, 2}},
        {"64:ff9b::102:304", {1, 1, 2}},
        {"::ffff:0:102:304", {1, 1, 2}},
        {ONION, {3, static_cast<unsigned char>(onionByte6 | 0x0F)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Addr(c.text).GetAddressGroup(), c.group);
    }
}

// The score rates one of our addresses as seen by a given peer, higher being better. The same
// address scores differently by peer: ipv6 gets 5 from an IPv6 peer but 1 from an IPv4 one.
TEST(CNetAddr, ReachabilityScore)
{
    const CNetAddr ipv4 = Addr("8.8.8.8");
    const CNetAddr ipv6 = Addr("2a00:1::1");
    const CNetAddr sixToFour = Addr("2002:102:304::1");
    const CNetAddr teredo = Addr("2001::1");
    const CNetAddr onion = Addr(ONION);
    const CNetAddr priv = Addr("10.0.0.1");
    struct Case
    {
        // These point at the locals above, which outlive the table. A null theirs stands for an
        // unknown peer.
        const CNetAddr* ours;
        const CNetAddr* theirs;
        int score;
    };
    // An unroutable address of ours scores 0 whoever asks. An unroutable peer is rated like an
    // unknown one: {&ipv4, &priv} gives 4 and {&onion, &priv} gives 6, the same as with nullptr.
    const Case cases[] = {
        {&priv, nullptr, 0},    {&priv, &ipv4, 0},     {&ipv4, nullptr, 4}, {&onion, nullptr, 6},
        {&ipv6, nullptr, 3},    {&teredo, nullptr, 2}, {&ipv4, &ipv4, 4},   {&ipv6, &ipv4, 1},
        {&onion, &ipv4, 1},     {&teredo, &ipv4, 1},   {&ipv4, &ipv6, 4},   {&ipv6, &ipv6, 5},
        {&sixToFour, &ipv6, 3}, {&teredo, &ipv6, 2},   {&onion, &ipv6, 1},  {&ipv4, &onion, 4},
        {&onion, &onion, 6},    {&ipv6, &onion, 1},    {&ipv6, &teredo, 3}, {&teredo, &teredo, 2},
        {&ipv4, &teredo, 4},    {&onion, &teredo, 1},  {&ipv4, &priv, 4},   {&onion, &priv, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ours->ToString() + " from " + (c.theirs ? c.theirs->ToString() : "nobody"));
        EXPECT_EQ(c.ours->GetReachabilityScore(c.theirs), c.score);
    }
}

TEST(CNetAddr, TextForms)
{
    EXPECT_EQ(Addr("1.2.3.4").ToString(), "1.2.3.4");
    // Leading zeros go and the run of zero groups collapses to "::", so different spellings of one
    // address print alike.
    EXPECT_EQ(Addr("2001:0db8:0000:0000:0000:0000:0000:0001").ToString(), "2001:db8::1");
    EXPECT_EQ(Addr("::ffff:0:102:304").ToStringIP(), "::ffff:0:102:304");
    EXPECT_EQ(Addr(ONION).ToString(), ONION);
    // The name is decoded to bytes and encoded again on output, so the case of the input's label
    // is lost and lower case comes back.
    EXPECT_EQ(Addr("AAAAAAAAAAAAAAAA.onion").ToString(), "aaaaaaaaaaaaaaaa.onion");

    EXPECT_EQ(CService(Addr("1.2.3.4"), 62311).ToString(), "1.2.3.4:62311");
    // IPv6 needs the brackets, since its own colons would otherwise run into the port. IPv4 and
    // onion texts contain no colon and go without.
    EXPECT_EQ(CService(Addr("2001:db8::1"), 62311).ToStringWithPort(), "[2001:db8::1]:62311");
    EXPECT_EQ(CService(Addr("::ffff:0:102:304"), 8).ToString(), "[::ffff:0:102:304]:8");
    EXPECT_EQ(CService(Addr(ONION), 62311).ToString(), std::string(ONION) + ":62311");
    EXPECT_EQ(CService(Addr("1.2.3.4"), 7).PortToString(), "7");
}

TEST(CNetAddr, OnionNames)
{
    CNetAddr addr;
    EXPECT_TRUE(addr.SetOnionName(ONION));
    EXPECT_TRUE(addr.IsTor());

    const CNetAddr before = Addr("1.2.3.4");
    // The names fail in turn for an empty label, an upper-case suffix, 15 characters, 18
    // characters, a trailing dot and a missing dot. The suffix is case-sensitive although the
    // label is not.
    for (const char* name : {".onion", "5wyqrzbvrdsumnok.ONION", "5wyqrzbvrdsumno.onion", "5wyqrzbvrdsumnokqq.onion",
                             "5wyqrzbvrdsumnok.onion.", "onion"}) {
        SCOPED_TRACE(name);
        // A fresh copy for each name, so the comparison after the call shows that a refused name
        // leaves the address untouched.
        CNetAddr other = before;
        EXPECT_FALSE(other.SetOnionName(name));
        EXPECT_EQ(other, before);
        // Not an onion address, so resolved as a name: without lookups it fails.
        EXPECT_FALSE(Addr(name).IsValid());
    }
}

TEST(CService, WireFormsAndOrder)
{
    const CService service(Addr("1.2.3.4"), 62311);
    CDataStream ss(SERTYPE_NETWORK, 0);
    ss << service;
    // 16 address bytes, with IPv4 in its mapped form, then the port in network byte order: 62311
    // is 0xF367, hence the final f367. The key bytes are the same 18 bytes.
    EXPECT_EQ(BytesToHex(ss.begin(), ss.end()), "00000000000000000000ffff01020304f367");
    EXPECT_EQ(BytesToHex(service.GetKeyBytes()), "00000000000000000000ffff01020304f367");

    CService back;
    ss >> back;
    EXPECT_EQ(back, service);
    EXPECT_EQ(back.GetPort(), 62311);

    CDataStream ssAddr(SERTYPE_NETWORK, 0);
    // The cast picks the base class's serialization, which leaves out the port: 16 bytes instead
    // of 18.
    ssAddr << static_cast<const CNetAddr&>(service);
    EXPECT_EQ(ssAddr.size(), 16u);

    const CService lowPort(Addr("1.2.3.4"), 1);
    const CService otherAddr(Addr("1.2.3.5"), 1);
    EXPECT_TRUE(lowPort < service);
    EXPECT_FALSE(service < lowPort);
    EXPECT_TRUE(service < otherAddr);
    EXPECT_NE(lowPort, service);
    EXPECT_EQ(static_cast<const CNetAddr&>(lowPort), static_cast<const CNetAddr&>(service));
}

TEST(CService, SocketAddresses)
{
    struct sockaddr_storage ss;
    // The length works both ways: the caller passes the buffer's capacity and gets back the size
    // actually written.
    socklen_t len = sizeof(ss);
    const CService v4(Addr("1.2.3.4"), 80);
    ASSERT_TRUE(v4.ToSockAddr(reinterpret_cast<struct sockaddr*>(&ss), &len));
    EXPECT_EQ(len, sizeof(sockaddr_in));
    CService back;
    ASSERT_TRUE(back.FromSockAddr(reinterpret_cast<struct sockaddr*>(&ss)));
    EXPECT_EQ(back, v4);

    // The first call lowered len to sizeof(sockaddr_in), which is too small for an IPv6 address,
    // so the full capacity must be set again.
    len = sizeof(ss);
    const CService v6(Addr("2a00:1::5"), 443);
    ASSERT_TRUE(v6.ToSockAddr(reinterpret_cast<struct sockaddr*>(&ss), &len));
    EXPECT_EQ(len, sizeof(sockaddr_in6));
    ASSERT_TRUE(back.FromSockAddr(reinterpret_cast<struct sockaddr*>(&ss)));
    EXPECT_EQ(back, v6);

    // Too small a buffer, an onion address, another family.
    len = sizeof(sockaddr_in6) - 1;
    EXPECT_FALSE(v6.ToSockAddr(reinterpret_cast<struct sockaddr*>(&ss), &len));
    len = sizeof(ss);
    // An onion address has no socket address form, so it is refused however large the buffer is.
    EXPECT_FALSE(CService(Addr(ONION), 1).ToSockAddr(reinterpret_cast<struct sockaddr*>(&ss), &len));
    struct sockaddr unix = {};
    unix.sa_family = AF_UNIX;
    EXPECT_FALSE(back.FromSockAddr(&unix));
    // The refused family left the earlier value in place.
    EXPECT_EQ(back, v6);
}

TEST(CService, FromText)
{
    struct Case
    {
        const char* text;
        int portDefault;
        const char* expected; // ToString, or "" for the empty service
    };
    const Case cases[] = {
        {"1.2.3.4", 0, "1.2.3.4:0"},
        {"1.2.3.4:80", 9, "1.2.3.4:80"},
        {"1.2.3.4", 9, "1.2.3.4:9"},
        {"[2a00::1]:80", 9, "[2a00::1]:80"},
        {"2a00::1", 9, "[2a00::1]:9"},
        {"[1.2.3.4]:5", 9, "1.2.3.4:5"},
        // Ports that do not fit 16 bits contribute their low 16 bits.
        {"1.2.3.4", 162311, "1.2.3.4:31239"},
        {"1.2.3.4", 262311, "1.2.3.4:167"},
        {"1.2.3.4:0", 9, ""},
        {"not-numeric.example", 9, ""},
        {"", 9, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CService service(c.text, c.portDefault);
        // Tests the first character, so it is true just for the rows that expect the empty
        // service.
        if (*c.expected == 0) {
            EXPECT_EQ(service, CService());
        } else {
            EXPECT_EQ(service.ToString(), c.expected);
        }
    }
    CService numeric;
    EXPECT_TRUE(LookupNumeric("1.2.3.4:7", numeric));
    EXPECT_EQ(numeric.ToString(), "1.2.3.4:7");
    EXPECT_FALSE(LookupNumeric("", numeric));
    EXPECT_FALSE(LookupNumeric("localhost", numeric));
    // Both failed lookups left the output as the successful one had set it.
    EXPECT_EQ(numeric.ToString(), "1.2.3.4:7");
}

TEST(CNetSubnet, ParsingMatchingAndText)
{
    struct Case
    {
        const char* text;
        const char* str; // ToString, or nullptr for an invalid subnet
        std::vector<const char*> match;
        std::vector<const char*> noMatch;
    };
    const Case cases[] = {
        {"1.2.3.4/24", "1.2.3.0/255.255.255.0", {"1.2.3.200", "1.2.3.0"}, {"1.2.4.1", "1.2.2.255", "::1"}},
        {"192.168.1.0/24", "192.168.1.0/255.255.255.0", {"192.168.1.77"}, {"192.168.2.1"}},
        {"1.2.3.4/255.255.0.0", "1.2.0.0/255.255.0.0", {"1.2.200.1"}, {"1.3.0.0"}},
        {"1.2.3.4/255.0.255.0", "1.0.3.0/255.0.255.0", {"1.9.3.9"}, {"1.9.4.9"}},
        {"1.2.3.4", "1.2.3.4/255.255.255.255", {"1.2.3.4"}, {"1.2.3.5"}},
        {"1.2.3.4/32", "1.2.3.4/255.255.255.255", {"1.2.3.4"}, {"1.2.3.5"}},
        {"1.2.3.4/0", "0.0.0.0/0.0.0.0", {"8.8.8.8", "1.2.3.4"}, {"2a00::1"}},
        {"1.2.3.4/23", "1.2.2.0/255.255.254.0", {"1.2.2.1", "1.2.3.255"}, {"1.2.4.0"}},
        {"2a00:1::/32", "2a00:1::/ffff:ffff:0:0:0:0:0:0", {"2a00:1:ffff::1"}, {"2a00:2::1", "1.2.3.4"}},
        {"::1/128", "::1/ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", {"::1"}, {"::2"}},
        {"[2a00::1]/64", "2a00::/ffff:ffff:ffff:ffff:0:0:0:0", {"2a00::ffff"}, {"2a00:0:0:1::1"}},
        // A subnet of invalid addresses parses, but an invalid address matches nothing.
        {"2001:db8::/32", "2001:db8::/ffff:ffff:0:0:0:0:0:0", {}, {"2001:db8::1"}},
        {"1.2.3.4/33", nullptr, {}, {"1.2.3.4"}},
        {"1.2.3.4/-1", nullptr, {}, {"1.2.3.4"}},
        {"::1/129", nullptr, {}, {"::1"}},
        {"1.2.3.4/abc", nullptr, {}, {"1.2.3.4"}},
        {"1.2.3.4/", nullptr, {}, {"1.2.3.4"}},
        {"host.example/24", nullptr, {}, {"1.2.3.4"}},
        {"", nullptr, {}, {"1.2.3.4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CNetSubnet subnet(c.text);
        EXPECT_EQ(subnet.IsValid(), c.str != nullptr);
        if (c.str) {
            EXPECT_EQ(subnet.ToString(), c.str);
        }
        for (const char* m : c.match)
            EXPECT_TRUE(subnet.Match(Addr(m))) << m;
        for (const char* m : c.noMatch)
            EXPECT_FALSE(subnet.Match(Addr(m))) << m;
    }

    EXPECT_FALSE(CNetSubnet().IsValid());
    EXPECT_FALSE(CNetSubnet().Match(Addr("1.2.3.4")));
    // A single address makes a subnet with a full mask that matches only itself, the same as
    // parsing its text without a slash.
    EXPECT_EQ(CNetSubnet(Addr("1.2.3.4")), CNetSubnet("1.2.3.4"));
    EXPECT_FALSE(CNetSubnet(Addr("0.0.0.0")).IsValid());
    EXPECT_NE(CNetSubnet("1.2.3.4/24"), CNetSubnet("1.2.3.4/25"));
    EXPECT_TRUE(CNetSubnet("1.2.3.0/24") < CNetSubnet("1.2.3.0/25"));
    EXPECT_TRUE(CNetSubnet("1.2.3.0/25") < CNetSubnet("1.2.4.0/24"));

    // Stored as 16 network bytes, 16 mask bytes and the flag.
    CDataStream ss(SERTYPE_DISK, 0);
    ss << CNetSubnet("1.2.3.4/24");
    // The IPv4 mask is stored at its mapped position, so /24 becomes 96 + 24 = 120 one bits:
    // fifteen ff bytes and a 00. The last 01 is the valid flag.
    EXPECT_EQ(BytesToHex(ss.begin(), ss.end()), "00000000000000000000ffff01020300ffffffffffffffffffffffffffffff0001");
    CNetSubnet back;
    ss >> back;
    EXPECT_EQ(back, CNetSubnet("1.2.3.4/24"));
}

TEST(NetworkNames, SplitHostAndPort)
{
    struct Case
    {
        const char* in;
        const char* host;
        int port;
    };
    // A port is split off only if it is a plain number from 1 to 65535; otherwise the text stays
    // whole as the host and the port keeps its old value. More than one colon without brackets
    // means a bare IPv6 address, so the 1 in "2001:db8::1" is no port.
    const Case cases[] = {
        {"1.2.3.4:62311", "1.2.3.4", 62311},
        {"[2001:db8::1]:80", "2001:db8::1", 80},
        {"2001:db8::1", "2001:db8::1", 99},
        {"::1", "::1", 99},
        {"[::1]", "::1", 99},
        {"host:0", "host:0", 99},
        {"host:70000", "host:70000", 99},
        {"host:65536", "host:65536", 99},
        {"host:65535", "host", 65535},
        {"host:abc", "host:abc", 99},
        {"host: 80", "host: 80", 99},
        {"host:-1", "host:-1", 99},
        {":80", "", 80},
        {"host", "host", 99},
        {"", "", 99},
        {"[::1]:", "[::1]:", 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // The caller's value doubles as the default port, so 99 must survive when the text has
        // none. The host, in contrast, is written in every case, even if empty.
        int port = 99;
        std::string host = "unset";
        SplitHostAndPort(c.in, port, host);
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
    }

    // Names are read in any case, and "tor" and "onion" mean the same network. Output knows only
    // "onion", so a name need not come back as it was typed.
    EXPECT_EQ(ParseNetwork("Onion"), NET_TOR);
    EXPECT_EQ(ParseNetwork("TOR"), NET_TOR);
    EXPECT_EQ(ParseNetwork("IPv4"), NET_IPV4);
    EXPECT_EQ(ParseNetwork("ipv6"), NET_IPV6);
    EXPECT_EQ(ParseNetwork("ipv5"), NET_UNROUTABLE);
    EXPECT_EQ(GetNetworkName(NET_TOR), "onion");
    EXPECT_EQ(GetNetworkName(NET_IPV4), "ipv4");
    EXPECT_EQ(GetNetworkName(NET_UNROUTABLE), "");
    EXPECT_EQ(GetNetworkName(NET_MAX), "");
}

TEST(Resolution, NumericTextsAndLocalNames)
{
    std::vector<CNetAddr> vIP;
    // The third argument caps the number of results and the last one allows name lookups. Brackets
    // around a numeric host are removed first.
    EXPECT_TRUE(ResolveHost("[1.2.3.4]", vIP, 1, false));
    ASSERT_EQ(vIP.size(), 1u);
    EXPECT_EQ(vIP[0], Addr("1.2.3.4"));

    // Numeric texts never need DNS, whatever lookups allow.
    EXPECT_TRUE(LookupIntern("2a00::1", vIP, 0, true));
    EXPECT_EQ(vIP[0].ToString(), "2a00::1");
    EXPECT_TRUE(LookupIntern(ONION, vIP, 0, true));
    EXPECT_TRUE(vIP[0].IsTor());

    // With lookups off the resolver still reads its own numeric forms.
    ASSERT_TRUE(LookupIntern("127.1", vIP, 0, false));
    // In the short numeric form the last part fills all remaining bytes, so 127.1 is 127.0.0.1.
    EXPECT_EQ(vIP[0], Addr("127.0.0.1"));
    ASSERT_TRUE(LookupIntern("fe80::1%lo", vIP, 0, false));
    // The scope after the percent sign is accepted but not kept in the address.
    EXPECT_EQ(vIP[0].ToString(), "fe80::1");

    // A name with lookups off fails; the output is cleared.
    EXPECT_FALSE(ResolveHost("localhost", vIP, 0, false));
    EXPECT_TRUE(vIP.empty());
    EXPECT_FALSE(ResolveHost("", vIP, 0, true));

    // With lookups on, the hosts file answers for localhost.
    ASSERT_TRUE(ResolveHost("localhost", vIP, 0, true));
    for (const CNetAddr& addr : vIP)
        EXPECT_TRUE(addr.IsLocal()) << addr.ToString();
    ASSERT_TRUE(ResolveHost("localhost", vIP, 1, true));
    EXPECT_EQ(vIP.size(), 1u);

    std::vector<CService> vService;
    // The port in the text beats the default of 99 and is set on every resolved address.
    ASSERT_TRUE(ResolveService("localhost:1234", vService, 99, true, 0));
    for (const CService& service : vService)
        EXPECT_EQ(service.GetPort(), 1234);
    EXPECT_FALSE(ResolveService("", vService, 99, true, 0));
}

// Texts from peers and RPC callers are parsed with lookups off: a refused one
// must cost no resolver thread (a queued lookup starts one that lingers, and a
// completion thread that holds the request where the leak checker cannot see).
TEST(Resolution, NumericParseStartsNoThread)
{
    // In a process of its own, where no thread of an earlier test can start
    // or end meanwhile: only a thread that was not there before counts.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The body runs in the child process, so its findings travel as the exit status: 2 for an
    // accepted text, 1 for a new thread, 0 for neither. The lines on stderr tell which one it was.
    EXPECT_EXIT(
        {
            const std::set<long> setBefore = ThreadIds();
            int nCode = 0;
            for (const char* psz : {"localhost", ";.4444/44", "1.2.3.4x", "[::1"}) {
                std::vector<CNetAddr> vIP;
                // Covers three entry points: the plain lookup, the subnet parser and the service
                // constructor. As long as each refuses the text, the short-circuit never skips the
                // next, so all three have run before the threads are counted again.
                if (LookupIntern(psz, vIP, 0, false) || CNetSubnet(psz).IsValid() || CService(psz, 1234).IsValid()) {
                    fprintf(stderr, "accepted: %s\n", psz);
                    nCode = 2;
                }
            }
            for (long nId : ThreadIds()) {
                if (!setBefore.count(nId)) {
                    fprintf(stderr, "thread %ld started by a refused parse\n", nId);
                    nCode = 1;
                }
            }
            std::exit(nCode);
        },
        testing::ExitedWithCode(0), "");
}

// An interrupted lookup leaves while the resolver may still hold its request;
// the sanitizer build shows whether that storage is used after it is freed.
TEST(Resolution, InterruptedLookupLeavesCleanly)
{
    for (int i = 0; i < 20; i++) {
        // Holds the thread back until its interruption has been requested, so the request is
        // already pending when the lookup starts.
        std::atomic<bool> fGo{false};
        std::atomic<int> nResult{-1};
        boost::thread thread([&] {
            // yield() is not an interruption point, so the request is not used up here, outside
            // the try block, where the exception would escape the thread.
            while (!fGo)
                boost::this_thread::yield();
            std::vector<CNetAddr> vIP;
            try {
                nResult = LookupIntern("localhost", vIP, 0, true) ? 1 : 0;
            } catch (const boost::thread_interrupted&) {
                nResult = 2;
            }
        });
        // The order matters: raising fGo first would let the lookup finish before the interruption
        // arrives.
        thread.interrupt();
        fGo = true;
        // The thread uses fGo and nResult by reference, so it must end before they go out of
        // scope.
        thread.join();
        // 2 means that the lookup itself threw. 0 or 1 would mean it ran to its end without
        // noticing the interruption, and -1 that no result was stored.
        EXPECT_EQ(nResult, 2);
    }
}

// The proxy settings are not tied to an object, so what is set here stays for later tests in the
// same process. No NET_TOR entry is set, and ConnectsAndReportsFailures needs it so: it expects
// onion destinations to be unreachable.
TEST(ProxyTable, SetGetAndAddressTest)
{
    proxyType proxy;
    EXPECT_FALSE(proxyType().IsValid());
    // The all-zero address equals every entry that was never set.
    EXPECT_TRUE(IsProxyAddress(CNetAddr()));

    const proxyType v6Proxy(CService("127.0.0.1", 9050), true);
    ASSERT_TRUE(SetProxy(NET_IPV6, v6Proxy));
    // An invalid proxy is refused and does not clear the entry; the GetProxy below still returns
    // v6Proxy.
    EXPECT_FALSE(SetProxy(NET_IPV6, proxyType()));
    ASSERT_TRUE(GetProxy(NET_IPV6, proxy));
    EXPECT_EQ(proxy.addrProxy, v6Proxy.addrProxy);
    EXPECT_TRUE(proxy.fRandomizeCredentials);
    EXPECT_FALSE(GetProxy(NET_UNROUTABLE, proxy));

    // Ports play no part, and the name proxy is not consulted.
    EXPECT_TRUE(IsProxyAddress(Addr("127.0.0.1")));
    EXPECT_TRUE(IsProxyAddress(CService("127.0.0.1", 1)));
    EXPECT_FALSE(IsProxyAddress(Addr("127.0.0.2")));

    ASSERT_TRUE(SetNameResolutionProxy(proxyType(CService("127.0.0.3", 9050))));
    EXPECT_TRUE(HasNameResolutionProxy());
    ASSERT_TRUE(GetNameResolutionProxy(proxy));
    EXPECT_EQ(proxy.addrProxy.ToString(), "127.0.0.3:9050");
    // The name proxy is set at this point, so a false here shows that it is kept apart from the
    // per-network entries.
    EXPECT_FALSE(IsProxyAddress(Addr("127.0.0.3")));
    // An invalid name proxy is refused and the old one stays.
    EXPECT_FALSE(SetNameResolutionProxy(proxyType(CService("0.0.0.0", 9050))));
    ASSERT_TRUE(GetNameResolutionProxy(proxy));
    EXPECT_EQ(proxy.addrProxy.ToString(), "127.0.0.3:9050");
}

TEST(Sockets, SmallHelpers)
{
    // The system's text for the error plus its number, which is 111 on Linux.
    EXPECT_EQ(FormatSocketError(ECONNREFUSED), "Connection refused (111)");
    // 12345 ms splits into 12 whole seconds and 345 ms, the latter given as 345000 microseconds.
    const struct timeval tv = MillisecondsToTimeval(12345);
    EXPECT_EQ(tv.tv_sec, 12);
    EXPECT_EQ(tv.tv_usec, 345000);
    int hSocket = -1;
    EXPECT_FALSE(CloseSocketHandle(hSocket));
    hSocket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(hSocket, -1);
    EXPECT_TRUE(SetNonBlocking(hSocket, true));
    EXPECT_TRUE(CloseSocketHandle(hSocket));
    // The handle is passed by reference and reset, so a second call would take the -1 path tested
    // above instead of closing a descriptor number that may have been reused.
    EXPECT_EQ(hSocket, -1);
    EXPECT_EQ(PortFromInt(162311), 31239);
    EXPECT_EQ(PortFromInt(62311), 62311);
}

// Adds nothing to its base; it gives these tests their suite name and the log capture behind
// Logged().
class DirectConnectTest : public LogCaptureTest
{
};

TEST_F(DirectConnectTest, ConnectsAndReportsFailures)
{
    LoopbackListener listener;
    int hSocket = -1;
    // Succeeds without an accept() on the other side, because the handshake ends in the listener's
    // backlog.
    ASSERT_TRUE(ConnectSocketDirectly(listener.Service(), hSocket, 1000));
    EXPECT_NE(hSocket, -1);
    // Small messages are not held back for the peer's acknowledgement.
    int nNoDelay = 0;
    socklen_t nLen = sizeof(nNoDelay);
    ASSERT_EQ(getsockopt(hSocket, IPPROTO_TCP, TCP_NODELAY, &nNoDelay, &nLen), 0);
    // The option is only promised to be nonzero when set, so the test does not compare it with 1.
    EXPECT_NE(nNoDelay, 0);
    CloseSocketHandle(hSocket);

    ASSERT_TRUE(ConnectToService(listener.Service(), hSocket, 1000));
    CloseSocketHandle(hSocket);

    // A port nobody listens on: refused after the wait.
    CService closed;
    {
        // The inner scope closes the listener while its address lives on in closed. Taking a port
        // the kernel has just handed out makes it unlikely that something else listens there.
        LoopbackListener gone;
        closed = gone.Service();
    }
    EXPECT_FALSE(ConnectSocketDirectly(closed, hSocket, 1000));
    // A failed connect hands back no descriptor, so the caller has nothing to close.
    EXPECT_EQ(hSocket, -1);
    EXPECT_NE(Logged().find("connect() to " + closed.ToString() + " failed after select(): Connection refused (111)"),
              std::string::npos)
        << Logged();

    // No onion proxy: onion destinations cannot be reached directly.
    EXPECT_FALSE(ConnectToService(CService(Addr(ONION), 9), hSocket, 1000));
    EXPECT_NE(Logged().find(std::string("Cannot connect to ") + ONION + ":9: unsupported network\n"),
              std::string::npos);
}

TEST_F(DirectConnectTest, ConnectTimesOut)
{
    // A listener whose accept queue is full drops further connection attempts,
    // so they wait until the time-out.
    LoopbackListener listener(0);
    std::vector<int> vFill;
    // On Linux a backlog of 0 still queues one connection, so a single attempt would not be
    // enough; three fill the queue with some to spare.
    for (int i = 0; i < 3; i++) {
        int h = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // Without this, connect() below would block on the attempts that the full queue drops. Its
        // result is ignored, since an attempt still in progress is expected.
        SetNonBlocking(h, true);
        struct sockaddr_storage sa;
        socklen_t len = sizeof(sa);
        listener.Service().ToSockAddr(reinterpret_cast<struct sockaddr*>(&sa), &len);
        connect(h, reinterpret_cast<struct sockaddr*>(&sa), len);
        // The sockets stay open until the end, since the queue has to remain full during the timed
        // connect.
        vFill.push_back(h);
    }
    // Gives the kernel time to finish the handshakes that fill the queue before the measured
    // attempt starts.
    usleep(100 * 1000);
    bool fResult = true;
    // Starts at a value other than -1, so the check below proves that the failing call resets it.
    // No descriptor is opened for it here.
    int hSocket = 5;
    RunWithAllCategories([&] { fResult = ConnectSocketDirectly(listener.Service(), hSocket, 300); });
    EXPECT_FALSE(fResult);
    EXPECT_EQ(hSocket, -1);
    EXPECT_NE(Logged().find("connection to " + listener.Service().ToString() + " timeout\n"), std::string::npos)
        << Logged();
    for (int h : vFill)
        close(h);
}
