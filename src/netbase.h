// Network addresses: 16 address bytes (IPv4 in the IPv4-mapped IPv6 form)
// and, for a service, a port.
#ifndef KLQ_NETBASE_H
#define KLQ_NETBASE_H

#include <netinet/in.h>

#include <cstdint>
#include <cstring>

// Holds addresses and services as plain values that own no resources and compare by content. A
// CService is a CNetAddr plus a port, and its equality needs both parts to match.
class CNetAddr
{
protected:
    unsigned char ip[16]; // network byte order

public:
    CNetAddr() { std::memset(ip, 0, sizeof(ip)); }
    explicit CNetAddr(const struct in6_addr& ipv6Addr) { std::memcpy(ip, &ipv6Addr, sizeof(ip)); }

    bool IsIPv4() const; // IPv4-mapped

    friend bool operator==(const CNetAddr& a, const CNetAddr& b) { return std::memcmp(a.ip, b.ip, 16) == 0; }
    friend bool operator!=(const CNetAddr& a, const CNetAddr& b) { return !(a == b); }
};

class CService : public CNetAddr
{
protected:
    // The constructors store the port unconverted, so one taken from a sockaddr needs ntohs first.
    unsigned short port; // host order

public:
    CService() : port(0) {}
    CService(const CNetAddr& ipIn, unsigned short portIn) : CNetAddr(ipIn), port(portIn) {}
    CService(const struct in6_addr& ipv6Addr, unsigned short portIn) : CNetAddr(ipv6Addr), port(portIn) {}

    unsigned short GetPort() const { return port; }

    friend bool operator==(const CService& a, const CService& b)
    {
        // The casts pick the address comparison of CNetAddr; without them this operator would call
        // itself endlessly.
        return static_cast<const CNetAddr&>(a) == static_cast<const CNetAddr&>(b) && a.port == b.port;
    }
    friend bool operator!=(const CService& a, const CService& b) { return !(a == b); }
};

#endif // KLQ_NETBASE_H
