// Network addresses (CNetAddr, CService, CNetSubnet) with their classification
// and text forms; name resolution, the proxy table, outbound TCP connections
// and the client side of SOCKS5.
#ifndef KLQ_NETBASE_H
#define KLQ_NETBASE_H

#include "util/chainparamsbase.h"
#include "util/serialize.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cstdint>
#include <string>
#include <vector>

extern int nConnectTimeout;
extern bool fAllowNameLookup;

// Connect time-out in milliseconds when "-timeout" is not given.
static const int DEFAULT_CONNECT_TIMEOUT = 5000;
// Every wait for a SOCKS5 proxy's answer ends after this many milliseconds.
static const int SOCKS5_RECV_TIMEOUT = 20 * 1000;

enum Network {
    NET_UNROUTABLE = 0,
    NET_IPV4,
    NET_IPV6,
    NET_TOR,

    NET_MAX,
};

// An IPv4, IPv6 or onion address held as 16 bytes in IPv6 form: IPv4 as
// ::ffff:a.b.c.d, onion names in the OnionCat range fd87:d87e:eb43::/48.
class CNetAddr
{
protected:
    unsigned char ip[16]; // network byte order

    friend class CNetSubnet;

public:
    CNetAddr();
    explicit CNetAddr(const struct in_addr& ipv4Addr);
    explicit CNetAddr(const struct in6_addr& ipv6Addr);
    // Resolves the text (a name only when fAllowLookup); all zero on failure.
    explicit CNetAddr(const char* pszIp, bool fAllowLookup = false);
    explicit CNetAddr(const std::string& strIp, bool fAllowLookup = false);

    // Writes 4 bytes as an IPv4-mapped address or 16 bytes as IPv6.
    void SetRaw(Network network, const uint8_t* data);
    void SetIP(const CNetAddr& ipIn);
    // Accepts "<16 base-32 digits>.onion" naming exactly 10 bytes.
    bool SetOnionName(const std::string& strName);

    bool IsIPv4() const;    // IPv4-mapped
    bool IsIPv6() const;    // neither IPv4 nor onion
    bool IsRFC1918() const; // 10/8, 192.168/16, 172.16/12
    bool IsRFC2544() const; // 198.18/15 (benchmarking)
    bool IsRFC6598() const; // 100.64/10 (carrier-grade NAT)
    bool IsRFC5737() const; // documentation ranges
    bool IsRFC3849() const; // 2001:db8::/32 (documentation)
    bool IsRFC3927() const; // 169.254/16 (link-local)
    bool IsRFC3964() const; // 2002::/16 (6to4)
    bool IsRFC4193() const; // fc00::/7 (unique local)
    bool IsRFC4380() const; // 2001::/32 (Teredo)
    bool IsRFC4843() const; // 2001:10::/28 (ORCHID)
    bool IsRFC4862() const; // fe80::/64 (link-local)
    bool IsRFC6052() const; // 64:ff9b::/96 (IPv4-embedded)
    bool IsRFC6145() const; // ::ffff:0:0:0/96 (IPv4-translated)
    bool IsTor() const;
    bool IsLocal() const;
    bool IsRoutable() const;
    bool IsValid() const;
    bool IsMulticast() const;
    enum Network GetNetwork() const;

    std::string ToString() const;
    std::string ToStringIP() const;
    uint64_t GetAddressHash() const;
    bool GetIPv4Bytes(struct in_addr* pipv4Addr) const;
    bool GetIPv6Bytes(struct in6_addr* pipv6Addr) const;
    // The key that puts addresses of one network operator into one group.
    std::vector<unsigned char> GetAddressGroup() const;
    // How well a peer at paddrPartner (null: unknown) can reach this address.
    int GetReachabilityScore(const CNetAddr* paddrPartner = nullptr) const;

    friend bool operator==(const CNetAddr& a, const CNetAddr& b);
    friend bool operator!=(const CNetAddr& a, const CNetAddr& b);
    friend bool operator<(const CNetAddr& a, const CNetAddr& b);

    ADD_SERIALIZE_METHODS;

    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(ip);
    }
};

// An address range: a masked network address and a 16-byte netmask (for IPv4
// only the last four mask bytes are meaningful; the others stay 0xFF).
class CNetSubnet
{
protected:
    CNetAddr network;
    uint8_t netmask[16];
    bool valid;

public:
    CNetSubnet();
    // "addr", "addr/bits" or "addr/mask"; invalid when any part fails.
    explicit CNetSubnet(const std::string& strSubnet, bool fAllowLookup = false);
    // The single address.
    explicit CNetSubnet(const CNetAddr& addr);

    bool Match(const CNetAddr& addr) const;
    // Whether other matches every address this subnet matches; an invalid
    // subnet lies within none.
    bool IsWithin(const CNetSubnet& other) const;
    std::string ToString() const;
    bool IsValid() const;

    friend bool operator==(const CNetSubnet& a, const CNetSubnet& b);
    friend bool operator!=(const CNetSubnet& a, const CNetSubnet& b);
    friend bool operator<(const CNetSubnet& a, const CNetSubnet& b);

    ADD_SERIALIZE_METHODS;

    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(network);
        READWRITE(netmask);
        READWRITE(valid);
    }
};

// An address with a TCP port (host byte order in memory, big-endian on the wire).
class CService : public CNetAddr
{
protected:
    unsigned short port;

public:
    CService();
    CService(const CNetAddr& ip, unsigned short port);
    CService(const struct in_addr& ipv4Addr, unsigned short port);
    CService(const struct in6_addr& ipv6Addr, unsigned short port);
    explicit CService(const struct sockaddr_in& addr);
    explicit CService(const struct sockaddr_in6& addr);
    // Resolved from "host", "host:port" or "[v6]:port"; all zero on failure.
    explicit CService(const char* pszIpPort, bool fAllowLookup = false);
    CService(const char* pszIpPort, int portDefault, bool fAllowLookup = false);
    explicit CService(const std::string& strIpPort, bool fAllowLookup = false);
    CService(const std::string& strIpPort, int portDefault, bool fAllowLookup = false);

    void SetPort(unsigned short portIn);
    unsigned short GetPort() const;
    bool ToSockAddr(struct sockaddr* paddr, socklen_t* addrlen) const;
    // Only AF_INET and AF_INET6 are taken; anything else leaves this unchanged.
    bool FromSockAddr(const struct sockaddr* paddr);
    // The 16 address bytes, then the port big-endian.
    std::vector<unsigned char> GetKeyBytes() const;
    std::string ToString() const;
    std::string PortToString() const;
    std::string ToStringWithPort() const;

    friend bool operator==(const CService& a, const CService& b);
    friend bool operator!=(const CService& a, const CService& b);
    friend bool operator<(const CService& a, const CService& b);

    ADD_SERIALIZE_METHODS;

    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(ip);
        unsigned char portBytes[2] = {static_cast<unsigned char>(port >> 8), static_cast<unsigned char>(port & 0xFF)};
        READWRITE(portBytes);
        if (ser_action.ForRead()) port = static_cast<unsigned short>((portBytes[0] << 8) | portBytes[1]);
    }
};

// A proxy: valid when its address is; fRandomizeCredentials asks for fresh
// SOCKS5 credentials per connection so each gets its own proxy circuit.
class proxyType
{
public:
    proxyType() : fRandomizeCredentials(false) {}
    explicit proxyType(const CService& addrProxyIn, bool fRandomizeCredentialsIn = false)
        : addrProxy(addrProxyIn), fRandomizeCredentials(fRandomizeCredentialsIn)
    {
    }

    bool IsValid() const { return addrProxy.IsValid(); }

    CService addrProxy;
    bool fRandomizeCredentials;
};

// Username and password offered to a SOCKS5 proxy (at most 255 bytes each).
struct SocksCredentials
{
    std::string strUsername;
    std::string strPassword;
};

// "ipv4", "ipv6", "tor"/"onion" (any case); NET_UNROUTABLE for anything else.
enum Network ParseNetwork(std::string strNet);
std::string GetNetworkName(enum Network net);
// Splits "host:port", "[v6]:port" or ":port"; the port is written only when a
// valid one (1-65535) is found, so callers preset it with their default.
void SplitHostAndPort(std::string strIn, int& portOut, std::string& hostOut);

bool SetProxy(enum Network net, const proxyType& addrProxy);
bool GetProxy(enum Network net, proxyType& proxyInfoOut);
bool IsProxyAddress(const CNetAddr& addr);
bool SetNameResolutionProxy(const proxyType& addrProxy);
bool HasNameResolutionProxy();
bool GetNameResolutionProxy(proxyType& proxyInfoOut);
// Forgets every proxy and the name proxy (tests start from none).
void ClearProxies();

// Resolution: true when at least one address came out. nMaxSolutions 0 means
// no limit. Numeric and onion texts never consult DNS.
bool LookupIntern(const char* pszName, std::vector<CNetAddr>& vIP, unsigned int nMaxSolutions, bool fAllowLookup);
bool ResolveHost(const char* pszName, std::vector<CNetAddr>& vIP, unsigned int nMaxSolutions, bool fAllowLookup);
bool ResolveService(const char* pszName, std::vector<CService>& vAddr, int portDefault, bool fAllowLookup,
                    unsigned int nMaxSolutions);
bool ResolveService(const char* pszName, CService& addr, int portDefault, bool fAllowLookup);
bool LookupNumeric(const char* pszName, CService& addr, int portDefault = 0);

// Connections: the socket out is -1 unless the call succeeds; timeouts in ms.
bool ConnectSocketDirectly(const CService& addrConnect, int& hSocketRet, int nTimeout);
bool ConnectToService(const CService& addr, int& hSocketRet, int nTimeout, bool* outProxyConnectionFailed = nullptr);
bool ConnectToName(CService& addr, int& hSocketRet, const char* pszDest, int portDefault, int nTimeout,
                   bool* outProxyConnectionFailed = nullptr);
bool ConnectViaProxy(const proxyType& proxy, const std::string& strDest, int port, int& hSocketRet, int nTimeout,
                     bool* outProxyConnectionFailed = nullptr);
// Asks the proxy on hSocket to connect to strDest:port; closes the socket on
// failure. nRecvTimeout bounds each wait for the proxy's answer.
bool Socks5Handshake(const std::string& strDest, int port, const SocksCredentials* auth, int& hSocket,
                     int nRecvTimeout = SOCKS5_RECV_TIMEOUT);
// Receives exactly len bytes within nTimeout ms; false when the peer closes,
// on an error, or at the deadline.
bool ReceiveExact(char* data, size_t len, int hSocket, int nTimeout = SOCKS5_RECV_TIMEOUT);

std::string FormatSocketError(int err);
bool CloseSocketHandle(int& hSocket);
bool SetNonBlocking(int& hSocket, bool fNonBlocking);
// Small messages leave at once instead of waiting for the peer's
// acknowledgement of the last one (Nagle's algorithm off).
bool SetNoDelay(int hSocket);
struct timeval MillisecondsToTimeval(int64_t nTimeout);

#endif // KLQ_NETBASE_H
