// The network time offset, written by the peer-to-peer layer and read by all.
#include "util/adjustedtime.h"

#include "util/utiltime.h"

#include <atomic>

namespace {

std::atomic<int64_t> nNetworkTimeOffset{0};

} // namespace

int64_t GetNetworkTimeOffset()
{
    return nNetworkTimeOffset.load();
}

int64_t GetNetworkAdjustedTime()
{
    return GetTime() + GetNetworkTimeOffset();
}

void SetNetworkTimeOffset(int64_t nOffset)
{
    nNetworkTimeOffset = nOffset;
}
