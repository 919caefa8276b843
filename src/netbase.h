// Network addresses: 16 address bytes (IPv4 in the IPv4-mapped IPv6 form)
// and, for a service, a port.
#ifndef KLQ_NETBASE_H
#define KLQ_NETBASE_H

#include <cstdint>
#include <cstring>

class CNetAddr
{
protected:
    // IPv6 byte order; IPv4 as ::ffff:a.b.c.d.
    uint8_t ip[16];

public:
    CNetAddr() { std::memset(ip, 0, sizeof(ip)); }
    explicit CNetAddr(const uint8_t (&ipIn)[16]) { std::memcpy(ip, ipIn, sizeof(ip)); }

    bool IsIPv4() const;
    const uint8_t* GetAddrBytes() const { return ip; }

    friend bool operator==(const CNetAddr& a, const CNetAddr& b) { return std::memcmp(a.ip, b.ip, 16) == 0; }
    friend bool operator!=(const CNetAddr& a, const CNetAddr& b) { return !(a == b); }
};

class CService : public CNetAddr
{
protected:
    uint16_t port; // host order

public:
    CService() : port(0) {}
    CService(const uint8_t (&ipIn)[16], uint16_t portIn) : CNetAddr(ipIn), port(portIn) {}

    uint16_t GetPort() const { return port; }

    friend bool operator==(const CService& a, const CService& b)
    {
        return static_cast<const CNetAddr&>(a) == static_cast<const CNetAddr&>(b) && a.port == b.port;
    }
    friend bool operator!=(const CService& a, const CService& b) { return !(a == b); }
};

#endif // KLQ_NETBASE_H
