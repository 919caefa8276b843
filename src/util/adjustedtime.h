// Network-adjusted time: the node's clock corrected by the offset the
// peer-to-peer layer chooses from its peers' clocks (net/timedata.h). Block
// checks and block production read it, so it sits below the network code.
#ifndef KLQ_ADJUSTEDTIME_H
#define KLQ_ADJUSTEDTIME_H

#include <cstdint>

// The offset in seconds; 0 until one has been chosen.
int64_t GetNetworkTimeOffset();
// GetTime() plus that offset.
int64_t GetNetworkAdjustedTime();
// Called by the peer-to-peer layer whenever it may have chosen a new offset.
void SetNetworkTimeOffset(int64_t nOffset);

#endif // KLQ_ADJUSTEDTIME_H
