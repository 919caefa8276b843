// Network addresses, their classification and text forms; name resolution
// through the asynchronous resolver, the proxy table, direct and SOCKS5
// connections.
#include "net/netbase.h"

#include "util/check.h"
#include "util/hash.h"
#include "util/logging.h"
#include "util/random.h"
#include "util/strformat.h"
#include "util/sync.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/select.h>
#include <unistd.h>

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

int nConnectTimeout = DEFAULT_CONNECT_TIMEOUT;
// While this is false, ConnectToName never looks a name up locally: it passes false to the
// resolving constructor, so just numeric and onion texts become addresses there. A name resolution
// proxy has the same effect even when this flag is true.
bool fAllowNameLookup = true;

namespace {

// An IPv4 address is kept in the 16-byte array behind this 12-byte prefix, with its four bytes in
// network order at positions 12 to 15. This is why the IPv4 tests below index from 12, and why
// each of them asks IsIPv4 first.
const unsigned char pchIPv4[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
// Six prefix bytes leave ten for the onion service itself, which is exactly what a 16-character
// base32 name decodes to.
const unsigned char pchOnionCat[6] = {0xFD, 0x87, 0xD8, 0x7E, 0xEB, 0x43};
const unsigned char pchLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
const unsigned char pchRFC6145[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0};
const unsigned char pchRFC4862[8] = {0xFE, 0x80, 0, 0, 0, 0, 0, 0};
const unsigned char pchRFC6052[12] = {0, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0};
// The IPv4-mapped prefix without its first three bytes: an address read out of step.
const unsigned char pchShiftedIPv4[9] = {0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

// Extra network values of the reachability score only.
const int NET_UNKNOWN = NET_MAX + 0;
// Both values lie at or above NET_MAX, so they cannot collide with a real network. They must not
// be used as an index into proxyInfo, which has NET_MAX entries.
const int NET_TEREDO = NET_MAX + 1;

// Scores grow with preference, so the order of the enumerators is the result: callers compare the
// plain integers returned by GetReachabilityScore. Inserting or moving a value changes which
// address wins.
enum Reachability {
    REACH_UNREACHABLE,
    REACH_DEFAULT,
    REACH_TEREDO,
    REACH_IPV6_WEAK,
    REACH_IPV4,
    REACH_IPV6_STRONG,
    REACH_PRIVATE,
};

// Teredo has to be tested before GetNetwork, which knows no such class and reports a routable
// Teredo address as NET_IPV6. A null address is allowed and means that the partner is unknown.
int GetExtNetwork(const CNetAddr* addr)
{
    if (addr == nullptr) return NET_UNKNOWN;
    if (addr->IsRFC4380()) return NET_TEREDO;
    return addr->GetNetwork();
}

// The eight big-endian 16-bit words of 16 bytes, uncompressed.
std::string FormatWords(const unsigned char* p)
{
    // The shift binds tighter than the bitwise or, so bytes 0x20 and 0x01 give 0x2001, printed as
    // "2001". Leading zeros are dropped, so 0x00 and 0x64 print as "64", but a run of zero words
    // is not shortened to "::".
    return FormatString("%x:%x:%x:%x:%x:%x:%x:%x", p[0] << 8 | p[1], p[2] << 8 | p[3], p[4] << 8 | p[5],
                        p[6] << 8 | p[7], p[8] << 8 | p[9], p[10] << 8 | p[11], p[12] << 8 | p[13], p[14] << 8 | p[15]);
}

// Guards proxyInfo and nameProxy. The accessors below copy whole entries in and out under it, so
// no caller holds a reference into the table and no lock is kept during a connection attempt.
CLockableSection cs_proxyTable;
proxyType proxyInfo[NET_MAX];
proxyType nameProxy;

} // namespace

//
// CNetAddr
//

CNetAddr::CNetAddr()
{
    std::memset(ip, 0, sizeof(ip));
}

CNetAddr::CNetAddr(const struct in_addr& ipv4Addr)
{
    SetRaw(NET_IPV4, reinterpret_cast<const uint8_t*>(&ipv4Addr));
}

CNetAddr::CNetAddr(const struct in6_addr& ipv6Addr)
{
    SetRaw(NET_IPV6, reinterpret_cast<const uint8_t*>(&ipv6Addr));
}

// A text that does not resolve leaves the address all zero, which IsValid rejects, so callers test
// IsValid to learn of failure. The pointer must not be null. When a name has several addresses,
// the first one is taken.
CNetAddr::CNetAddr(const char* pszIp, bool fAllowLookup)
{
    std::memset(ip, 0, sizeof(ip));
    std::vector<CNetAddr> vIP;
    if (ResolveHost(pszIp, vIP, 1, fAllowLookup)) *this = vIP[0];
}

CNetAddr::CNetAddr(const std::string& strIp, bool fAllowLookup) : CNetAddr(strIp.c_str(), fAllowLookup) {}

// The data is in network byte order: four bytes for NET_IPV4, sixteen for NET_IPV6. Other networks
// are a programming error here; onion addresses are set through SetOnionName instead.
void CNetAddr::SetRaw(Network network, const uint8_t* data)
{
    switch (network) {
    case NET_IPV4:
        std::memcpy(ip, pchIPv4, 12);
        std::memcpy(ip + 12, data, 4);
        break;
    case NET_IPV6:
        std::memcpy(ip, data, 16);
        break;
    default:
        KLQ_CHECK_FAIL("!\"invalid network\"");
    }
}

void CNetAddr::SetIP(const CNetAddr& ipIn)
{
    std::memcpy(ip, ipIn.ip, sizeof(ip));
}

// Accepts a name only when its label decodes to exactly ten bytes, that is 80 bits or 16 base32
// characters. A 56-character label would decode to 35 bytes and is refused. The address is written
// after all the tests, so a false result leaves it unchanged.
bool CNetAddr::SetOnionName(const std::string& strName)
{
    const std::string strSuffix = ".onion";
    // The length test comes first: it refuses a bare ".onion" and keeps the subtraction of the
    // unsigned sizes from wrapping around for shorter texts. The suffix comparison is
    // case-sensitive.
    if (strName.size() <= strSuffix.size() ||
        strName.compare(strName.size() - strSuffix.size(), strSuffix.size(), strSuffix) != 0)
        return false;
    const std::vector<unsigned char> vchAddr =
        Base32Decode(strName.substr(0, strName.size() - strSuffix.size()).c_str());
    if (vchAddr.size() != 16 - sizeof(pchOnionCat)) return false;
    std::memcpy(ip, pchOnionCat, sizeof(pchOnionCat));
    std::memcpy(ip + sizeof(pchOnionCat), vchAddr.data(), vchAddr.size());
    return true;
}

bool CNetAddr::IsIPv4() const
{
    return std::memcmp(ip, pchIPv4, sizeof(pchIPv4)) == 0;
}

// Defined by exclusion, so everything that is neither mapped IPv4 nor onion counts, including the
// all-zero address and tunnel forms. It says nothing about validity.
bool CNetAddr::IsIPv6() const
{
    return !IsIPv4() && !IsTor();
}

bool CNetAddr::IsRFC1918() const
{
    return IsIPv4() &&
           (ip[12] == 10 || (ip[12] == 192 && ip[13] == 168) || (ip[12] == 172 && ip[13] >= 16 && ip[13] <= 31));
}

bool CNetAddr::IsRFC2544() const
{
    return IsIPv4() && ip[12] == 198 && (ip[13] == 18 || ip[13] == 19);
}

bool CNetAddr::IsRFC3927() const
{
    return IsIPv4() && ip[12] == 169 && ip[13] == 254;
}

bool CNetAddr::IsRFC6598() const
{
    return IsIPv4() && ip[12] == 100 && ip[13] >= 64 && ip[13] <= 127;
}

bool CNetAddr::IsRFC5737() const
{
    return IsIPv4() &&
           ((ip[12] == 192 && ip[13] == 0 && ip[14] == 2) || (ip[12] == 198 && ip[13] == 51 && ip[14] == 100) ||
            (ip[12] == 203 && ip[13] == 0 && ip[14] == 113));
}

bool CNetAddr::IsRFC3849() const
{
    return ip[0] == 0x20 && ip[1] == 0x01 && ip[2] == 0x0D && ip[3] == 0xB8;
}

bool CNetAddr::IsRFC3964() const
{
    return ip[0] == 0x20 && ip[1] == 0x02;
}

bool CNetAddr::IsRFC6052() const
{
    return std::memcmp(ip, pchRFC6052, sizeof(pchRFC6052)) == 0;
}

bool CNetAddr::IsRFC4380() const
{
    return ip[0] == 0x20 && ip[1] == 0x01 && ip[2] == 0 && ip[3] == 0;
}

bool CNetAddr::IsRFC4862() const
{
    return std::memcmp(ip, pchRFC4862, sizeof(pchRFC4862)) == 0;
}

// The mask drops the lowest bit, so first bytes 0xFC and 0xFD both match. The onion prefix starts
// with 0xFD, so each onion address matches as well; IsRoutable therefore has to exempt Tor from
// this test.
bool CNetAddr::IsRFC4193() const
{
    return (ip[0] & 0xFE) == 0xFC;
}

bool CNetAddr::IsRFC6145() const
{
    return std::memcmp(ip, pchRFC6145, sizeof(pchRFC6145)) == 0;
}

// A 28-bit prefix: three whole bytes and the upper half of the fourth. A fourth byte of 0x1F
// matches and 0x20 does not. With a fourth byte of 0 the address is Teredo instead.
bool CNetAddr::IsRFC4843() const
{
    return ip[0] == 0x20 && ip[1] == 0x01 && ip[2] == 0x00 && (ip[3] & 0xF0) == 0x10;
}

bool CNetAddr::IsTor() const
{
    return std::memcmp(ip, pchOnionCat, sizeof(pchOnionCat)) == 0;
}

bool CNetAddr::IsLocal() const
{
    if (IsIPv4() && (ip[12] == 127 || ip[12] == 0)) return true;
    return std::memcmp(ip, pchLoopback, sizeof(pchLoopback)) == 0;
}

// For IPv4 the upper half of the first byte decides, so 224.x.x.x to 239.x.x.x match. The 0xFF
// test is for IPv6; a mapped IPv4 address starts with a zero byte and cannot meet it.
bool CNetAddr::IsMulticast() const
{
    return (IsIPv4() && (ip[12] & 0xF0) == 0xE0) || ip[0] == 0xFF;
}

bool CNetAddr::IsValid() const
{
    if (std::memcmp(ip, pchShiftedIPv4, sizeof(pchShiftedIPv4)) == 0) return false;

    const unsigned char ipNone[16] = {};
    if (std::memcmp(ip, ipNone, 16) == 0) return false;

    if (IsRFC3849()) return false;

    if (IsIPv4()) {
        // Both values compared against read the same in either byte order, so the little-endian
        // read gives the right answer for these network-order bytes.
        const uint32_t n = ReadLE32(ip + 12);
        if (n == 0xFFFFFFFFu || n == 0) return false;
    }
    return true;
}

// Valid and outside the private, benchmark, link-local, shared, documentation, unique-local and
// loopback ranges. GetNetwork, the address groups and the reachability score all build on this, so
// a range added here changes them too.
bool CNetAddr::IsRoutable() const
{
    return IsValid() && !(IsRFC1918() || IsRFC2544() || IsRFC3927() || IsRFC4862() || IsRFC6598() || IsRFC5737() ||
                          (IsRFC4193() && !IsTor()) || IsRFC4843() || IsLocal());
}

enum Network CNetAddr::GetNetwork() const
{
    if (!IsRoutable()) return NET_UNROUTABLE;
    if (IsIPv4()) return NET_IPV4;
    if (IsTor()) return NET_TOR;
    return NET_IPV6;
}

// An onion address is encoded back to its name first, since ToSockAddr has no socket form for it.
// For the others getnameinfo only formats, as NI_NUMERICHOST keeps it from querying names; it also
// shortens IPv6 zero runs. The manual formats below are the fallback when it fails.
std::string CNetAddr::ToStringIP() const
{
    if (IsTor()) return Base32Encode(&ip[6], 10) + ".onion";
    CService serv(*this, 0);
    struct sockaddr_storage sockaddr;
    socklen_t socklen = sizeof(sockaddr);
    if (serv.ToSockAddr(reinterpret_cast<struct sockaddr*>(&sockaddr), &socklen)) {
        char name[1025] = "";
        if (getnameinfo(reinterpret_cast<const struct sockaddr*>(&sockaddr), socklen, name, sizeof(name), nullptr, 0,
                        NI_NUMERICHOST) == 0)
            return std::string(name);
    }
    if (IsIPv4()) return FormatString("%u.%u.%u.%u", ip[12], ip[13], ip[14], ip[15]);
    return FormatWords(ip);
}

std::string CNetAddr::ToString() const
{
    return ToStringIP();
}

bool operator==(const CNetAddr& a, const CNetAddr& b)
{
    return std::memcmp(a.ip, b.ip, 16) == 0;
}

bool operator!=(const CNetAddr& a, const CNetAddr& b)
{
    return std::memcmp(a.ip, b.ip, 16) != 0;
}

bool operator<(const CNetAddr& a, const CNetAddr& b)
{
    return std::memcmp(a.ip, b.ip, 16) < 0;
}

bool CNetAddr::GetIPv4Bytes(struct in_addr* pipv4Addr) const
{
    if (!IsIPv4()) return false;
    std::memcpy(pipv4Addr, ip + 12, 4);
    return true;
}

// Succeeds for any address, copying the raw 16 bytes; a mapped IPv4 address comes out in its
// mapped form. Callers who need real IPv6 check IsIPv6 first, as ToSockAddr does.
bool CNetAddr::GetIPv6Bytes(struct in6_addr* pipv6Addr) const
{
    std::memcpy(pipv6Addr, ip, 16);
    return true;
}

std::vector<unsigned char> CNetAddr::GetAddressGroup() const
{
    std::vector<unsigned char> vchRet;
    int nClass = NET_IPV6;
    int nStartByte = 0;
    int nBits = 16;

    // With no bits taken, all unroutable addresses share one group made of the class byte alone.
    // This test must come first, since private IPv4 addresses would otherwise get groups of their
    // own.
    if (!IsRoutable()) {
        nClass = NET_UNROUTABLE;
        nBits = 0;
    } else if (IsIPv4() || IsRFC6145() || IsRFC6052()) {
        nClass = NET_IPV4;
        nStartByte = 12;
    } else if (IsRFC3964()) {
        // 6to4: the embedded IPv4 address follows the prefix.
        nClass = NET_IPV4;
        // In 2002:0102:0304:: bytes 2 and 3 are 1 and 2, so the group equals that of 1.2.3.4.
        nStartByte = 2;
    } else if (IsRFC4380()) {
        // Teredo keeps the client's IPv4 address inverted in the last four bytes.
        vchRet.push_back(NET_IPV4);
        // The stored bytes are flipped back: 0xFE becomes 1 and 0xFD becomes 2, the same group as
        // 1.2.x.x. The key is finished here because the general loop below copies bytes without
        // inverting them.
        vchRet.push_back(ip[12] ^ 0xFF);
        vchRet.push_back(ip[13] ^ 0xFF);
        return vchRet;
    } else if (IsTor()) {
        nClass = NET_TOR;
        nStartByte = 6;
        // The name starts after the six prefix bytes, and only its first four bits count, so onion
        // addresses fall into at most 16 groups.
        nBits = 4;
    } else if (ip[0] == 0x20 && ip[1] == 0x01 && ip[2] == 0x04 && ip[3] == 0x70) {
        // One tunnel broker hands out /48s from this /32: group them finer.
        nBits = 36;
    } else {
        nBits = 32;
    }

    vchRet.push_back(static_cast<unsigned char>(nClass));
    while (nBits >= 8) {
        vchRet.push_back(ip[nStartByte]);
        nStartByte++;
        nBits -= 8;
    }
    // Just the 4-bit and 36-bit cases reach this with bits left, four each time. The upper half of
    // the byte is kept and the lower half is set to ones: 0x12 and 0x1A both give 0x1F.
    if (nBits > 0) vchRet.push_back(ip[nStartByte] | ((1 << nBits) - 1));
    return vchRet;
}

// The first eight bytes of the double SHA-256 over all 16 address bytes, read as little-endian so
// that the value does not depend on the machine. A CService has the same hash whatever its port.
uint64_t CNetAddr::GetAddressHash() const
{
    const uint256 hash = DoubleSha256(&ip[0], &ip[16]);
    return ReadLE64(hash.begin());
}

// Rates how well this address, taken as ours, can be reached by the partner; a null partner means
// the peer's network is not known. The outer switch picks the partner's network and the inner one
// ours. For an onion partner our onion address scores REACH_PRIVATE, above our IPv4 address at
// REACH_IPV4.
int CNetAddr::GetReachabilityScore(const CNetAddr* paddrPartner) const
{
    if (!IsRoutable()) return REACH_UNREACHABLE;

    const int ourNet = GetExtNetwork(this);
    const int theirNet = GetExtNetwork(paddrPartner);
    // Used only for an IPv6 partner, where a native address of ours must outrank a tunnelled one:
    // REACH_IPV6_STRONG lies above REACH_IPV4 and REACH_IPV6_WEAK below it. Teredo is not listed
    // because GetExtNetwork already separates it.
    const bool fTunnel = IsRFC3964() || IsRFC6052() || IsRFC6145();

    switch (theirNet) {
    case NET_IPV4:
        return ourNet == NET_IPV4 ? REACH_IPV4 : REACH_DEFAULT;
    case NET_IPV6:
        switch (ourNet) {
        case NET_TEREDO:
            return REACH_TEREDO;
        case NET_IPV4:
            return REACH_IPV4;
        case NET_IPV6:
            return fTunnel ? REACH_IPV6_WEAK : REACH_IPV6_STRONG;
        default:
            return REACH_DEFAULT;
        }
    case NET_TOR:
        switch (ourNet) {
        case NET_IPV4:
            return REACH_IPV4;
        case NET_TOR:
            return REACH_PRIVATE;
        default:
            return REACH_DEFAULT;
        }
    case NET_TEREDO:
        switch (ourNet) {
        case NET_TEREDO:
            return REACH_TEREDO;
        case NET_IPV6:
            return REACH_IPV6_WEAK;
        case NET_IPV4:
            return REACH_IPV4;
        default:
            return REACH_DEFAULT;
        }
    default: // unroutable or unknown partner
        switch (ourNet) {
        case NET_TEREDO:
            return REACH_TEREDO;
        case NET_IPV6:
            return REACH_IPV6_WEAK;
        case NET_IPV4:
            return REACH_IPV4;
        case NET_TOR:
            return REACH_PRIVATE;
        default:
            return REACH_DEFAULT;
        }
    }
}

//
// CService
//

CService::CService() : port(0) {}

CService::CService(const CNetAddr& cip, unsigned short portIn) : CNetAddr(cip), port(portIn) {}

CService::CService(const struct in_addr& ipv4Addr, unsigned short portIn) : CNetAddr(ipv4Addr), port(portIn) {}

CService::CService(const struct in6_addr& ipv6Addr, unsigned short portIn) : CNetAddr(ipv6Addr), port(portIn) {}

// The port is kept in host byte order, so it is converted here and converted back in ToSockAddr.
// The family is checked only in the body, after the members have been read from the structure.
CService::CService(const struct sockaddr_in& addr) : CNetAddr(addr.sin_addr), port(ntohs(addr.sin_port))
{
    KLQ_CHECK(addr.sin_family == AF_INET);
}

CService::CService(const struct sockaddr_in6& addr) : CNetAddr(addr.sin6_addr), port(ntohs(addr.sin6_port))
{
    KLQ_CHECK(addr.sin6_family == AF_INET6);
}

CService::CService(const char* pszIpPort, bool fAllowLookup) : CService(pszIpPort, 0, fAllowLookup) {}

// Starts as the default address with port 0 and is replaced only when resolution succeeds, so
// failure shows as IsValid being false. portDefault applies when the text carries no usable port.
CService::CService(const char* pszIpPort, int portDefault, bool fAllowLookup) : port(0)
{
    CService ip;
    if (ResolveService(pszIpPort, ip, portDefault, fAllowLookup)) *this = ip;
}

CService::CService(const std::string& strIpPort, bool fAllowLookup) : CService(strIpPort.c_str(), 0, fAllowLookup) {}

CService::CService(const std::string& strIpPort, int portDefault, bool fAllowLookup)
    : CService(strIpPort.c_str(), portDefault, fAllowLookup)
{
}

// The family field decides how the memory is read, so the caller must pass storage that is large
// enough for that family. Any other family returns false and leaves this object unchanged.
bool CService::FromSockAddr(const struct sockaddr* paddr)
{
    switch (paddr->sa_family) {
    case AF_INET:
        *this = CService(*reinterpret_cast<const struct sockaddr_in*>(paddr));
        return true;
    case AF_INET6:
        *this = CService(*reinterpret_cast<const struct sockaddr_in6*>(paddr));
        return true;
    default:
        return false;
    }
}

unsigned short CService::GetPort() const
{
    return port;
}

void CService::SetPort(unsigned short portIn)
{
    port = portIn;
}

bool operator==(const CService& a, const CService& b)
{
    // The casts select the CNetAddr comparison; without them the operator would call itself
    // without end.
    return static_cast<const CNetAddr&>(a) == static_cast<const CNetAddr&>(b) && a.port == b.port;
}

bool operator!=(const CService& a, const CService& b)
{
    return !(a == b);
}

// Orders by address first and by port only between equal addresses. The base-class references make
// the address comparisons use the CNetAddr operators.
bool operator<(const CService& a, const CService& b)
{
    const CNetAddr& na = a;
    const CNetAddr& nb = b;
    return na < nb || (na == nb && a.port < b.port);
}

// addrlen is the capacity of paddr on entry and the size actually used on return. Returns false
// when the buffer is too small or the address is an onion one, which has no socket form;
// ConnectSocketDirectly then reports an unsupported network.
bool CService::ToSockAddr(struct sockaddr* paddr, socklen_t* addrlen) const
{
    if (IsIPv4()) {
        if (*addrlen < static_cast<socklen_t>(sizeof(struct sockaddr_in))) return false;
        *addrlen = sizeof(struct sockaddr_in);
        struct sockaddr_in* paddrin = reinterpret_cast<struct sockaddr_in*>(paddr);
        // Cleared before any field is set, so that padding and fields not filled below, such as
        // the IPv6 scope and flow label, are zero.
        std::memset(paddrin, 0, *addrlen);
        if (!GetIPv4Bytes(&paddrin->sin_addr)) return false;
        paddrin->sin_family = AF_INET;
        paddrin->sin_port = htons(port);
        return true;
    }
    if (IsIPv6()) {
        if (*addrlen < static_cast<socklen_t>(sizeof(struct sockaddr_in6))) return false;
        *addrlen = sizeof(struct sockaddr_in6);
        struct sockaddr_in6* paddrin6 = reinterpret_cast<struct sockaddr_in6*>(paddr);
        std::memset(paddrin6, 0, *addrlen);
        if (!GetIPv6Bytes(&paddrin6->sin6_addr)) return false;
        paddrin6->sin6_family = AF_INET6;
        paddrin6->sin6_port = htons(port);
        return true;
    }
    return false;
}

// A fixed 18-byte key: the 16 address bytes, then the port with its high byte first. Port 8080 is
// 0x1F90 and gives 0x1F, 0x90.
std::vector<unsigned char> CService::GetKeyBytes() const
{
    std::vector<unsigned char> vKey(18);
    std::memcpy(vKey.data(), ip, 16);
    vKey[16] = static_cast<unsigned char>(port / 0x100);
    vKey[17] = static_cast<unsigned char>(port & 0x0FF);
    return vKey;
}

std::string CService::PortToString() const
{
    return FormatString("%u", port);
}

// IPv6 texts contain colons themselves, so they are bracketed to keep the port separable;
// SplitHostAndPort reads both forms back.
std::string CService::ToStringWithPort() const
{
    if (IsIPv4() || IsTor()) return ToStringIP() + ":" + PortToString();
    return "[" + ToStringIP() + "]:" + PortToString();
}

std::string CService::ToString() const
{
    return ToStringWithPort();
}

//
// CNetSubnet
//

CNetSubnet::CNetSubnet() : valid(false)
{
    std::memset(netmask, 0, sizeof(netmask));
}

// Accepts an address alone, an address with a prefix length, or an address with a mask text. The
// mask starts as all ones, so a text without a slash covers a single address. Any part that fails
// to parse makes the subnet invalid, and the other methods then match nothing with it.
CNetSubnet::CNetSubnet(const std::string& strSubnet, bool fAllowLookup)
{
    const size_t slash = strSubnet.find_last_of('/');
    std::vector<CNetAddr> vIP;

    valid = true;
    std::memset(netmask, 255, sizeof(netmask));

    const std::string strAddress = strSubnet.substr(0, slash);
    if (ResolveHost(strAddress.c_str(), vIP, 1, fAllowLookup)) {
        // Copied out before the mask is parsed, because ResolveHost clears and refills the same
        // vector.
        network = vIP[0];
        if (slash != strSubnet.npos) {
            const std::string strNetmask = strSubnet.substr(slash + 1);
            int32_t n;
            // IPv4 prefix lengths count from the start of the mapped address.
            const int astartofs = network.IsIPv4() ? 12 : 0;
            if (ParseInt32Strict(strNetmask, &n)) {
                if (n >= 0 && n <= (128 - astartofs * 8)) {
                    // An IPv4 length is moved behind the 96 prefix bits. "/20" becomes 116, and
                    // clearing bits 116 to 127 leaves byte 14 as 0xF0 and byte 15 as 0, that is
                    // 255.255.240.0. The upper limit was tested before the shift, so "/33" is
                    // refused for IPv4.
                    n += astartofs * 8;
                    // Mask bit i is bit 7 - i % 8 of byte i / 8.
                    for (; n < 128; ++n)
                        netmask[n >> 3] &= ~(1 << (7 - (n & 7)));
                } else {
                    valid = false;
                }
            } else if (ResolveHost(strNetmask.c_str(), vIP, 1, false)) {
                // A mask text is used as it stands, even one that is not a run of ones.
                for (int x = astartofs; x < 16; ++x)
                    netmask[x] = vIP[0].ip[x];
            } else {
                valid = false;
            }
        }
    } else {
        valid = false;
    }

    // Keep the network in canonical, masked form.
    for (int x = 0; x < 16; ++x)
        network.ip[x] &= netmask[x];
}

// Covers exactly one address. With an all-ones mask the network is already in masked form, and the
// subnet is valid only if the address is.
CNetSubnet::CNetSubnet(const CNetAddr& addr) : network(addr), valid(addr.IsValid())
{
    std::memset(netmask, 255, sizeof(netmask));
}

bool CNetSubnet::Match(const CNetAddr& addr) const
{
    if (!valid || !addr.IsValid()) return false;
    for (int x = 0; x < 16; ++x)
        if ((addr.ip[x] & netmask[x]) != network.ip[x]) return false;
    return true;
}

bool CNetSubnet::IsWithin(const CNetSubnet& other) const
{
    if (!valid || !other.valid) return false;
    // Every bit other fixes must be fixed here too, to the same value.
    for (int x = 0; x < 16; ++x)
        if ((other.netmask[x] & ~netmask[x]) != 0 || (network.ip[x] & other.netmask[x]) != other.network.ip[x])
            return false;
    return true;
}

std::string CNetSubnet::ToString() const
{
    std::string strNetmask;
    if (network.IsIPv4())
        strNetmask = FormatString("%u.%u.%u.%u", netmask[12], netmask[13], netmask[14], netmask[15]);
    else
        strNetmask = FormatWords(netmask);
    return network.ToString() + "/" + strNetmask;
}

bool CNetSubnet::IsValid() const
{
    return valid;
}

bool operator==(const CNetSubnet& a, const CNetSubnet& b)
{
    return a.valid == b.valid && a.network == b.network && std::memcmp(a.netmask, b.netmask, 16) == 0;
}

bool operator!=(const CNetSubnet& a, const CNetSubnet& b)
{
    return !(a == b);
}

bool operator<(const CNetSubnet& a, const CNetSubnet& b)
{
    return a.network < b.network || (a.network == b.network && std::memcmp(a.netmask, b.netmask, 16) < 0);
}

//
// Networks and host texts
//

enum Network ParseNetwork(std::string strNet)
{
    // Lowercases ASCII letters by hand, so the result does not depend on the process locale.
    std::transform(strNet.begin(), strNet.end(), strNet.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    if (strNet == "ipv4") return NET_IPV4;
    if (strNet == "ipv6") return NET_IPV6;
    if (strNet == "tor" || strNet == "onion") return NET_TOR;
    return NET_UNROUTABLE;
}

// The non-empty names are ones ParseNetwork reads back to the same network; Tor is written as
// "onion". Other values give an empty text.
std::string GetNetworkName(enum Network net)
{
    switch (net) {
    case NET_IPV4:
        return "ipv4";
    case NET_IPV6:
        return "ipv6";
    case NET_TOR:
        return "onion";
    default:
        return "";
    }
}

// The caller sets portOut to its default beforehand, since it is written only when a port is
// found. "[::1]:8080" gives host "::1" and port 8080, while "::1" stays whole. A port outside 1 to
// 65535 is not split off, so "host:0" remains the host text with its colon.
void SplitHostAndPort(std::string in, int& portOut, std::string& hostOut)
{
    const size_t colon = in.find_last_of(':');
    if (colon != in.npos) {
        // A bare IPv6 text has several colons and no brackets: no port in it.
        const bool fBracketed = colon > 0 && in[0] == '[' && in[colon - 1] == ']';
        const bool fMultiColon = colon > 0 && in.find_last_of(':', colon - 1) != in.npos;
        if (colon == 0 || fBracketed || !fMultiColon) {
            int32_t n;
            if (ParseInt32Strict(in.substr(colon + 1), &n) && n > 0 && n < 0x10000) {
                in = in.substr(0, colon);
                portOut = n;
            }
        }
    }
    if (in.size() > 0 && in[0] == '[' && in[in.size() - 1] == ']')
        hostOut = in.substr(1, in.size() - 2);
    else
        hostOut = in;
}

//
// Resolution
//

namespace {

// One queued asynchronous lookup. The resolver reads the name and hints and
// writes the result list for as long as the request runs, and the completion
// callback runs after that on a thread of its own; both the caller and the
// callback hold a reference, so the storage lives until the later of the two
// lets go, even when the caller leaves early because its thread is interrupted.
struct CLookupRequest
{
    std::string strName;
    struct addrinfo hints;
    struct gaicb request;

    // The request holds raw pointers into this object, to the characters of strName and to hints.
    // Copying is therefore deleted: a copy would point into the original and would free the same
    // result list twice.
    CLookupRequest(const char* pszName, bool fAllowLookup) : strName(pszName)
    {
        std::memset(&hints, 0, sizeof(hints));
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        hints.ai_family = AF_UNSPEC;
        hints.ai_flags = fAllowLookup ? AI_ADDRCONFIG : AI_NUMERICHOST;
        std::memset(&request, 0, sizeof(request));
        request.ar_name = strName.c_str();
        request.ar_request = &hints;
    }
    ~CLookupRequest()
    {
        // The result is null when the lookup failed or never ran. Since the list is freed here,
        // addresses must be copied out of it while a reference is still held.
        if (request.ar_result) freeaddrinfo(request.ar_result);
    }
    CLookupRequest(const CLookupRequest&) = delete;
    CLookupRequest& operator=(const CLookupRequest&) = delete;
};

typedef std::shared_ptr<CLookupRequest> LookupRequestRef;

// Completion callback: drops the reference handed to the resolver.
void LookupCompleted(union sigval sv)
{
    // The pointer is a heap-allocated shared_ptr, not the request itself. Deleting it drops one
    // reference, and the request goes too if LookupIntern has already let go of its own.
    delete static_cast<LookupRequestRef*>(sv.sival_ptr);
}

// Appends the IPv4 and IPv6 addresses of a resolver's result list, up to
// nMaxSolutions in all (0: no limit).
void AppendLookupResults(const struct addrinfo* aiList, std::vector<CNetAddr>& vIP, unsigned int nMaxSolutions)
{
    // The limit counts what is already in vIP as well as what is appended here. Entries of other
    // families are skipped and do not use it up.
    for (const struct addrinfo* aiTrav = aiList;
         aiTrav != nullptr && (nMaxSolutions == 0 || vIP.size() < nMaxSolutions); aiTrav = aiTrav->ai_next) {
        if (aiTrav->ai_family == AF_INET) {
            KLQ_CHECK(aiTrav->ai_addrlen >= sizeof(sockaddr_in));
            vIP.push_back(CNetAddr(reinterpret_cast<const struct sockaddr_in*>(aiTrav->ai_addr)->sin_addr));
        }
        if (aiTrav->ai_family == AF_INET6) {
            KLQ_CHECK(aiTrav->ai_addrlen >= sizeof(sockaddr_in6));
            vIP.push_back(CNetAddr(reinterpret_cast<const struct sockaddr_in6*>(aiTrav->ai_addr)->sin6_addr));
        }
    }
}

// The thread sanitizer cannot follow the threads that the C library starts
// for queued lookups (they are not made through pthread_create) and crashes
// in them; a build with it resolves names in the calling thread.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KLQ_LOOKUP_IN_CALLER
#endif
#endif
#ifdef KLQ_LOOKUP_IN_CALLER
constexpr bool fLookupInCaller = true;
#else
constexpr bool fLookupInCaller = false;
#endif

} // namespace

// Tries the cheap answers first: an onion name, then a numeric address, and only then the
// resolver. vIP is emptied at the start, and true is returned only with at least one address in
// it, so callers may read element 0 after success.
bool LookupIntern(const char* pszName, std::vector<CNetAddr>& vIP, unsigned int nMaxSolutions, bool fAllowLookup)
{
    vIP.clear();

    {
        CNetAddr addr;
        if (addr.SetOnionName(std::string(pszName))) {
            vIP.push_back(addr);
            return true;
        }
    }

    // Numeric texts never reach the resolver.
    {
        struct in_addr ipv4Addr;
        struct in6_addr ipv6Addr;
        // inet_pton takes only the full four-part form. Shorthand such as "127.1" passes on to
        // getaddrinfo, which accepts it as numeric even when lookups are not allowed.
        if (inet_pton(AF_INET, pszName, &ipv4Addr) == 1) {
            vIP.push_back(CNetAddr(ipv4Addr));
            return true;
        }
        if (inet_pton(AF_INET6, pszName, &ipv6Addr) == 1) {
            vIP.push_back(CNetAddr(ipv6Addr));
            return true;
        }
    }

    // A numeric parse never touches the network: the resolver answers at once,
    // so it runs here rather than as a queued lookup with a completion thread
    // (as every lookup does in a thread-sanitizer build).
    if (!fAllowLookup || fLookupInCaller) {
        // The lookup in this thread cannot be interrupted once it has begun.
        if (fAllowLookup) boost::this_thread::interruption_point();
        // A local object is enough here, because getaddrinfo finishes before returning and no
        // callback is involved. The result pointer is stored inside it so that its destructor
        // frees the list on each way out.
        CLookupRequest req(pszName, fAllowLookup);
        if (getaddrinfo(req.strName.c_str(), nullptr, &req.hints, &req.request.ar_result) != 0) return false;
        AppendLookupResults(req.request.ar_result, vIP, nMaxSolutions);
        return vIP.size() > 0;
    }

    LookupRequestRef req = std::make_shared<CLookupRequest>(pszName, fAllowLookup);
    struct gaicb* list[1] = {&req->request};
    struct sigevent sev;
    std::memset(&sev, 0, sizeof(sev));
    sev.sigev_notify = SIGEV_THREAD;
    sev.sigev_notify_function = LookupCompleted;
    // The callback's reference must exist before the lookup is queued, since the callback may run
    // on its thread before getaddrinfo_a has even returned here.
    LookupRequestRef* pCallbackRef = new LookupRequestRef(req);
    sev.sigev_value.sival_ptr = pCallbackRef;
    if (getaddrinfo_a(GAI_NOWAIT, list, 1, &sev) != 0) {
        delete pCallbackRef; // never queued: no callback will come
        return false;
    }

    int nErr;
    do {
        // Wake every 2 seconds so that an interruption ends the wait.
        struct timespec ts = {2, 0};
        // Its return value is ignored on purpose: completion, time-out and signal are all sorted
        // out by gai_error below, which keeps the loop going while the lookup is in progress. An
        // interruption throws from the next line, and the callback's reference then keeps the
        // request alive.
        gai_suspend(list, 1, &ts);
        boost::this_thread::interruption_point();
        nErr = gai_error(&req->request);
    } while (nErr == EAI_INPROGRESS);

    if (nErr != 0) return false;
    AppendLookupResults(req->request.ar_result, vIP, nMaxSolutions);
    return vIP.size() > 0;
}

// Handles a host text without a port and strips one pair of brackets, so "[::1]" and "::1" are
// equal. An empty text fails before its first character is looked at.
bool ResolveHost(const char* pszName, std::vector<CNetAddr>& vIP, unsigned int nMaxSolutions, bool fAllowLookup)
{
    std::string strHost(pszName);
    if (strHost.empty()) return false;
    if (strHost[0] == '[' && strHost[strHost.size() - 1] == ']') strHost = strHost.substr(1, strHost.size() - 2);
    return LookupIntern(strHost.c_str(), vIP, nMaxSolutions, fAllowLookup);
}

// Splits off the port first, then gives each resolved address the same one, either from the text
// or portDefault. vAddr is changed only on success.
bool ResolveService(const char* pszName, std::vector<CService>& vAddr, int portDefault, bool fAllowLookup,
                    unsigned int nMaxSolutions)
{
    if (pszName[0] == 0) return false;
    int port = portDefault;
    std::string hostname;
    SplitHostAndPort(std::string(pszName), port, hostname);

    std::vector<CNetAddr> vIP;
    if (!LookupIntern(hostname.c_str(), vIP, nMaxSolutions, fAllowLookup)) return false;
    vAddr.resize(vIP.size());
    for (size_t i = 0; i < vIP.size(); i++)
        vAddr[i] = CService(vIP[i], PortFromInt(port));
    return true;
}

bool ResolveService(const char* pszName, CService& addr, int portDefault, bool fAllowLookup)
{
    std::vector<CService> vService;
    if (!ResolveService(pszName, vService, portDefault, fAllowLookup, 1)) return false;
    addr = vService[0];
    return true;
}

// Never sends a name query: lookups are disallowed, so a host name simply fails, while numeric
// addresses and decodable onion names succeed.
bool LookupNumeric(const char* pszName, CService& addr, int portDefault)
{
    return ResolveService(pszName, addr, portDefault, false);
}

//
// Proxy table
//

bool SetProxy(enum Network net, const proxyType& addrProxy)
{
    KLQ_CHECK(net >= 0 && net < NET_MAX);
    // An invalid proxy is refused and the old entry stays, so this cannot be used to remove one;
    // ClearProxies does that. An entry is thus either a valid proxy or the default value, which
    // the getters report as no proxy.
    if (!addrProxy.IsValid()) return false;
    LOCK(cs_proxyTable);
    proxyInfo[net] = addrProxy;
    return true;
}

bool GetProxy(enum Network net, proxyType& proxyInfoOut)
{
    KLQ_CHECK(net >= 0 && net < NET_MAX);
    LOCK(cs_proxyTable);
    if (!proxyInfo[net].IsValid()) return false;
    proxyInfoOut = proxyInfo[net];
    return true;
}

bool SetNameResolutionProxy(const proxyType& addrProxy)
{
    if (!addrProxy.IsValid()) return false;
    LOCK(cs_proxyTable);
    nameProxy = addrProxy;
    return true;
}

// Tests and copies in a single hold of the lock. ConnectToName relies on this, as asking
// HasNameResolutionProxy first and fetching afterwards would let the table change in between.
bool GetNameResolutionProxy(proxyType& proxyInfoOut)
{
    LOCK(cs_proxyTable);
    if (!nameProxy.IsValid()) return false;
    proxyInfoOut = nameProxy;
    return true;
}

void ClearProxies()
{
    LOCK(cs_proxyTable);
    for (proxyType& proxy : proxyInfo)
        proxy = proxyType();
    nameProxy = proxyType();
}

bool HasNameResolutionProxy()
{
    LOCK(cs_proxyTable);
    return nameProxy.IsValid();
}

// Compares the address alone and ignores the port. The name resolution proxy is not consulted,
// just the per-network entries.
bool IsProxyAddress(const CNetAddr& addr)
{
    LOCK(cs_proxyTable);
    for (int i = 0; i < NET_MAX; i++) {
        if (addr == static_cast<const CNetAddr&>(proxyInfo[i].addrProxy)) return true;
    }
    return false;
}

//
// Sockets
//

std::string FormatSocketError(int err)
{
    char buf[256];
    buf[0] = 0;
    // The GNU strerror_r may return a static text instead of filling buf.
    const char* s = strerror_r(err, buf, sizeof(buf));
    return FormatString("%s (%d)", s, err);
}

// Takes the handle by reference and sets it to -1, so a second call does nothing but return false.
// The handle is given up even when close fails, because the system may already have handed the
// number to another socket.
bool CloseSocketHandle(int& hSocket)
{
    if (hSocket == -1) return false;
    const int ret = close(hSocket);
    hSocket = -1;
    return ret == 0;
}

// On failure the socket is closed and the caller's handle becomes -1, so the caller must not go on
// using it or close it itself.
bool SetNonBlocking(int& hSocket, bool fNonBlocking)
{
    const int fFlags = fcntl(hSocket, F_GETFL, 0);
    if (fFlags == -1 || fcntl(hSocket, F_SETFL, fNonBlocking ? (fFlags | O_NONBLOCK) : (fFlags & ~O_NONBLOCK)) == -1) {
        CloseSocketHandle(hSocket);
        return false;
    }
    return true;
}

// Turns off the delay that gathers small writes, so short messages leave at once. Returns false on
// failure and leaves the socket open.
bool SetNoDelay(int hSocket)
{
    const int nOne = 1;
    return setsockopt(hSocket, IPPROTO_TCP, TCP_NODELAY, &nOne, sizeof(nOne)) == 0;
}

// 1500 milliseconds become 1 second and 500000 microseconds.
struct timeval MillisecondsToTimeval(int64_t nTimeout)
{
    struct timeval timeout;
    timeout.tv_sec = nTimeout / 1000;
    timeout.tv_usec = (nTimeout % 1000) * 1000;
    return timeout;
}

// Reads exactly len bytes or returns false; nTimeout is in milliseconds and covers the whole read,
// not each piece. The socket must be non-blocking, as recv is tried first and only an empty socket
// leads to a wait. After a failure an unknown part of data may already be filled, so the stream
// cannot be resumed.
bool ReceiveExact(char* data, size_t len, int hSocket, int nTimeout)
{
    if (len == 0) return true;
    int64_t curTime = GetTimeMilliseconds();
    const int64_t endTime = curTime + nTimeout;
    // Wait at most this long at a time, so an interruption is noticed.
    const int64_t maxWait = 1000;
    while (len > 0 && curTime < endTime) {
        const ssize_t ret = recv(hSocket, data, len, 0);
        if (ret > 0) {
            len -= ret;
            data += ret;
        } else if (ret == 0) {
            return false; // closed by the other side
        } else {
            const int nErr = errno;
            if (nErr != EINPROGRESS && nErr != EAGAIN && nErr != EWOULDBLOCK && nErr != EINVAL) return false;
            // FD_SET on a descriptor at or above FD_SETSIZE would write outside the set, so such a
            // socket fails here as soon as it would have to wait.
            if (hSocket >= FD_SETSIZE) return false;
            struct timeval tval = MillisecondsToTimeval(std::min(endTime - curTime, maxWait));
            fd_set fdset;
            FD_ZERO(&fdset);
            FD_SET(hSocket, &fdset);
            if (select(hSocket + 1, &fdset, nullptr, nullptr, &tval) == -1) return false;
        }
        boost::this_thread::interruption_point();
        curTime = GetTimeMilliseconds();
    }
    return len == 0;
}

// hSocketRet is -1 unless the connection was made. On success the caller owns the socket, which is
// still non-blocking, as ReceiveExact needs it.
bool ConnectSocketDirectly(const CService& addrConnect, int& hSocketRet, int nTimeout)
{
    hSocketRet = -1;

    struct sockaddr_storage sockaddr;
    socklen_t len = sizeof(sockaddr);
    if (!addrConnect.ToSockAddr(reinterpret_cast<struct sockaddr*>(&sockaddr), &len)) {
        LogFormatted("Cannot connect to %s: unsupported network\n", addrConnect.ToString());
        return false;
    }

    int hSocket = socket(reinterpret_cast<struct sockaddr*>(&sockaddr)->sa_family, SOCK_STREAM, IPPROTO_TCP);
    if (hSocket == -1) return false;

    // This has to precede connect: a blocking connect would wait for the system's own time-out
    // instead of nTimeout. When it fails, SetNonBlocking has already closed the socket.
    if (!SetNonBlocking(hSocket, true))
        return ReportError("ConnectSocketDirectly: Setting socket to non-blocking failed, error %s\n",
                           FormatSocketError(errno));
    if (!SetNoDelay(hSocket))
        LogFormatted("ConnectSocketDirectly: Setting TCP_NODELAY on socket failed, error %s\n", FormatSocketError(errno));

    if (connect(hSocket, reinterpret_cast<struct sockaddr*>(&sockaddr), len) == -1) {
        const int nErr = errno;
        if (nErr == EINPROGRESS || nErr == EAGAIN || nErr == EWOULDBLOCK || nErr == EINVAL) {
            // poll rather than select: a descriptor above FD_SETSIZE must not
            // go into an fd_set.
            struct pollfd pfd;
            pfd.fd = hSocket;
            pfd.events = POLLOUT;
            pfd.revents = 0;
            int nRet;
            // A signal restarts the wait with the full nTimeout, so the total can exceed it when
            // signals arrive.
            do {
                nRet = poll(&pfd, 1, nTimeout);
            } while (nRet == -1 && errno == EINTR);
            if (nRet == 0) {
                LogForCategory("net", "connection to %s timeout\n", addrConnect.ToString());
                CloseSocketHandle(hSocket);
                return false;
            }
            if (nRet == -1) {
                LogFormatted("select() for %s failed: %s\n", addrConnect.ToString(), FormatSocketError(errno));
                CloseSocketHandle(hSocket);
                return false;
            }
            // A socket also becomes writable when the connection was refused, so readiness alone
            // proves nothing. SO_ERROR holds the outcome of the pending connect, with 0 meaning
            // connected.
            int nRetError = 0;
            socklen_t nRetSize = sizeof(nRetError);
            if (getsockopt(hSocket, SOL_SOCKET, SO_ERROR, &nRetError, &nRetSize) == -1) {
                LogFormatted("getsockopt() for %s failed: %s\n", addrConnect.ToString(), FormatSocketError(errno));
                CloseSocketHandle(hSocket);
                return false;
            }
            if (nRetError != 0) {
                LogFormatted("connect() to %s failed after select(): %s\n", addrConnect.ToString(),
                             FormatSocketError(nRetError));
                CloseSocketHandle(hSocket);
                return false;
            }
        } else {
            LogFormatted("connect() to %s failed: %s\n", addrConnect.ToString(), FormatSocketError(nErr));
            CloseSocketHandle(hSocket);
            return false;
        }
    }

    hSocketRet = hSocket;
    return true;
}

namespace {

// Sends the whole buffer in one call; false when that did not happen.
bool SendAll(int hSocket, const std::string& strBuf)
{
    // MSG_NOSIGNAL turns a connection closed by the other side into an error return instead of a
    // SIGPIPE that could end the process. A partial send counts as failure, since the rest is not
    // retried.
    const ssize_t ret = send(hSocket, strBuf.data(), strBuf.size(), MSG_NOSIGNAL);
    return ret == static_cast<ssize_t>(strBuf.size());
}

// Closes the socket and reports the failure; always false.
bool Socks5Fail(int& hSocket, const std::string& strError)
{
    CloseSocketHandle(hSocket);
    return ReportError("%s", strError);
}

std::string Socks5ReplyText(unsigned char code)
{
    switch (code) {
    case 0x01:
        return "Proxy error: general failure";
    case 0x02:
        return "Proxy error: connection not allowed";
    case 0x03:
        return "Proxy error: network unreachable";
    case 0x04:
        return "Proxy error: host unreachable";
    case 0x05:
        return "Proxy error: connection refused";
    case 0x06:
        return "Proxy error: TTL expired";
    case 0x07:
        return "Proxy error: protocol error";
    case 0x08:
        return "Proxy error: address type not supported";
    default:
        return "Proxy error: unknown";
    }
}

} // namespace

// Runs the client side of SOCKS5 in order: greeting, optional password exchange, CONNECT request,
// reply. Each reply is read to its exact length, so after success the next byte on the socket
// belongs to the destination. Each return of false goes through Socks5Fail, which closes the
// socket and sets the caller's handle to -1.
bool Socks5Handshake(const std::string& strDest, int port, const SocksCredentials* auth, int& hSocket, int nRecvTimeout)
{
    LogFormatted("SOCKS5 connecting %s\n", strDest);
    // The protocol gives the name a single length byte, so 255 is the most it can describe; a
    // longer one would be sent with a truncated length.
    if (strDest.size() > 255) return Socks5Fail(hSocket, "Hostname too long");

    // Greeting: no authentication, plus username/password when we have some.
    std::string strGreeting = auth ? std::string("\x05\x02\x00\x02", 4) : std::string("\x05\x01\x00", 3);
    if (!SendAll(hSocket, strGreeting)) return Socks5Fail(hSocket, "Error sending to proxy");

    char pchRet1[2];
    if (!ReceiveExact(pchRet1, 2, hSocket, nRecvTimeout)) return Socks5Fail(hSocket, "Error reading proxy response");
    if (pchRet1[0] != 0x05) return Socks5Fail(hSocket, "Proxy failed to initialize");

    // Password authentication is done only if the proxy picked it and we offered it. A proxy that
    // asks for it without credentials on our side falls into the branch below and fails.
    if (pchRet1[1] == 0x02 && auth) {
        if (auth->strUsername.size() > 255 || auth->strPassword.size() > 255)
            return Socks5Fail(hSocket, "Proxy username or password too long");
        std::string strAuth;
        strAuth.push_back(0x01);
        strAuth.push_back(static_cast<char>(auth->strUsername.size()));
        strAuth += auth->strUsername;
        strAuth.push_back(static_cast<char>(auth->strPassword.size()));
        strAuth += auth->strPassword;
        if (!SendAll(hSocket, strAuth)) return Socks5Fail(hSocket, "Error sending authentication to proxy");
        // The password stays out of the log.
        LogForCategory("proxy", "SOCKS5 sending proxy authentication %s\n", auth->strUsername);
        char pchRetA[2];
        if (!ReceiveExact(pchRetA, 2, hSocket, nRecvTimeout))
            return Socks5Fail(hSocket, "Error reading proxy authentication response");
        if (pchRetA[0] != 0x01 || pchRetA[1] != 0x00) return Socks5Fail(hSocket, "Proxy authentication unsuccesful");
    } else if (pchRet1[1] != 0x00) {
        return Socks5Fail(hSocket, FormatString("Proxy requested wrong authentication method %02x",
                                                static_cast<unsigned int>(static_cast<unsigned char>(pchRet1[1]))));
    }

    // CONNECT, always naming the destination as a domain; the proxy resolves it.
    const uint16_t nPort = PortFromInt(port);
    // The explicit length is needed because the text contains a zero byte, at which a plain C
    // string would end.
    std::string strRequest("\x05\x01\x00\x03", 4);
    strRequest.push_back(static_cast<char>(strDest.size()));
    strRequest += strDest;
    // Network byte order, high byte first: port 8080 goes out as 0x1F, 0x90.
    strRequest.push_back(static_cast<char>(nPort >> 8));
    strRequest.push_back(static_cast<char>(nPort & 0xFF));
    if (!SendAll(hSocket, strRequest)) return Socks5Fail(hSocket, "Error sending to proxy");

    unsigned char pchRet2[4];
    if (!ReceiveExact(reinterpret_cast<char*>(pchRet2), 4, hSocket, nRecvTimeout))
        return Socks5Fail(hSocket, "Error reading proxy response");
    if (pchRet2[0] != 0x05) return Socks5Fail(hSocket, "Proxy failed to accept request");
    if (pchRet2[1] != 0x00) return Socks5Fail(hSocket, Socks5ReplyText(pchRet2[1]));
    if (pchRet2[2] != 0x00) return Socks5Fail(hSocket, "Error: malformed proxy response");

    // The bound address and port are read and discarded.
    char pchRet3[256];
    bool fRead;
    // The address type sets how many bytes follow: 4, 16, or a length byte and that many more. The
    // length byte is read as unsigned, so at most 255 bytes are stored and pchRet3 always holds
    // them.
    switch (pchRet2[3]) {
    case 0x01:
        fRead = ReceiveExact(pchRet3, 4, hSocket, nRecvTimeout);
        break;
    case 0x04:
        fRead = ReceiveExact(pchRet3, 16, hSocket, nRecvTimeout);
        break;
    case 0x03:
        fRead = ReceiveExact(pchRet3, 1, hSocket, nRecvTimeout);
        if (fRead) fRead = ReceiveExact(pchRet3, static_cast<unsigned char>(pchRet3[0]), hSocket, nRecvTimeout);
        break;
    default:
        return Socks5Fail(hSocket, "Error: malformed proxy response");
    }
    if (!fRead) return Socks5Fail(hSocket, "Error reading from proxy");
    // The two port bytes must be consumed as well, or they would be taken for the first data from
    // the destination.
    if (!ReceiveExact(pchRet3, 2, hSocket, nRecvTimeout)) return Socks5Fail(hSocket, "Error reading from proxy");

    LogFormatted("SOCKS5 connected %s\n", strDest);
    return true;
}

// outProxyConnectionFailed is set only when the proxy itself could not be reached, not when it
// refused the destination, so a caller can tell the two apart. It is never cleared here; the
// callers in this document do that first. hSocketRet is written only on success.
bool ConnectViaProxy(const proxyType& proxy, const std::string& strDest, int port, int& hSocketRet, int nTimeout,
                     bool* outProxyConnectionFailed)
{
    int hSocket = -1;
    if (!ConnectSocketDirectly(proxy.addrProxy, hSocket, nTimeout)) {
        if (outProxyConnectionFailed) *outProxyConnectionFailed = true;
        return false;
    }
    if (proxy.fRandomizeCredentials) {
        // Fresh credentials give each connection a proxy circuit of its own;
        // they guard nothing.
        SocksCredentials randomAuth;
        randomAuth.strUsername = std::to_string(FastRandom());
        randomAuth.strPassword = std::to_string(FastRandom());
        // The handshake has already closed the socket on failure, so nothing is left to release
        // here.
        if (!Socks5Handshake(strDest, port, &randomAuth, hSocket)) return false;
    } else {
        if (!Socks5Handshake(strDest, port, nullptr, hSocket)) return false;
    }
    hSocketRet = hSocket;
    return true;
}

// The destination's network selects the proxy; without one the connection is direct. An onion
// destination without a proxy ends in ConnectSocketDirectly, which refuses it as an unsupported
// network.
bool ConnectToService(const CService& addrDest, int& hSocketRet, int nTimeout, bool* outProxyConnectionFailed)
{
    proxyType proxy;
    if (outProxyConnectionFailed) *outProxyConnectionFailed = false;
    if (GetProxy(addrDest.GetNetwork(), proxy))
        return ConnectViaProxy(proxy, addrDest.ToStringIP(), addrDest.GetPort(), hSocketRet, nTimeout,
                               outProxyConnectionFailed);
    return ConnectSocketDirectly(addrDest, hSocketRet, nTimeout);
}

bool ConnectToName(CService& addr, int& hSocketRet, const char* pszDest, int portDefault, int nTimeout,
                   bool* outProxyConnectionFailed)
{
    std::string strDest;
    int port = portDefault;
    if (outProxyConnectionFailed) *outProxyConnectionFailed = false;
    SplitHostAndPort(std::string(pszDest), port, strDest);

    proxyType proxy;
    const bool fNameProxy = GetNameResolutionProxy(proxy);

    // With a name resolution proxy set, local lookup is turned off, so an ordinary host name is
    // not sent to the local resolver and stays invalid here. Numeric and decodable onion texts
    // still become addresses.
    CService addrResolved(CNetAddr(strDest, fAllowNameLookup && !fNameProxy), PortFromInt(port));
    if (addrResolved.IsValid()) {
        addr = addrResolved;
        return ConnectToService(addr, hSocketRet, nTimeout);
    }

    struct in_addr any;
    any.s_addr = INADDR_ANY;
    addr = CService(any, 0); // 0.0.0.0:0: the proxy resolves the name
    if (!fNameProxy) return false;
    return ConnectViaProxy(proxy, strDest, port, hSocketRet, nTimeout, outProxyConnectionFailed);
}
