// Peer addresses as the peer layer keeps them: a service with its service
// bits and the time it was last seen.
#ifndef KLQ_PROTOCOL_H
#define KLQ_PROTOCOL_H

#include "netbase.h"

#include <cstdint>

// Service bits a node announces.
enum {
    NODE_NETWORK = (1 << 0), // a full node
};

class CAddress : public CService
{
public:
    uint64_t nServices;
    // Seconds since 1970.
    uint32_t nTime;
    // Last connection attempt; never serialized.
    int64_t nLastTry;

    CAddress() : nServices(NODE_NETWORK), nTime(100000000), nLastTry(0) {}
    explicit CAddress(CService ipIn, uint64_t nServicesIn = NODE_NETWORK)
        : CService(ipIn), nServices(nServicesIn), nTime(100000000), nLastTry(0)
    {
    }
};

#endif // KLQ_PROTOCOL_H
