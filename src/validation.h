// Chain state and validation: the lock of the chain state, the warnings that
// put the RPC server into safe mode, and the money range.
#ifndef KLQ_VALIDATION_H
#define KLQ_VALIDATION_H

#include "amount.h"
#include "sync.h"

#include <string>

// Guards the active chain, the block index and the coins tip. Taken before
// the memory pool's lock and before cs_wallet.
extern CLockableSection cs_main;

// "statusbar": the warning of the status line; "rpc": the warning that puts
// the RPC server into safe mode ("testsafemode enabled" with -testsafemode).
// Empty when there is none. Any other category aborts.
std::string GetWarnings(const std::string& strFor);

// 0 <= nValue <= the selected network's maximum money.
bool AmountInRange(CAmount nValue);

#endif // KLQ_VALIDATION_H
