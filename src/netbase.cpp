// Network address classification.
#include "netbase.h"

bool CNetAddr::IsIPv4() const
{
    static const uint8_t pchIPv4[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(ip, pchIPv4, sizeof(pchIPv4)) == 0;
}
