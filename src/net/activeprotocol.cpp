// The active protocol version, switched by a spork.
#include "net/activeprotocol.h"

#include "consensus/sporkvalues.h"

int GetActiveProtocolVersion()
{
    if (IsSporkOn(SPORK_15_NEW_PROTOCOL_ENFORCEMENT_2)) return 70950;
    return 70949;
}
