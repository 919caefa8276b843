// What the RPC layer uses of the chain state: the lock of the chain state
// (main.h), the money range (blockreward.h) and the warnings that put the
// RPC server into safe mode.
#ifndef KLQ_VALIDATION_H
#define KLQ_VALIDATION_H

#include "chain/blockreward.h"
#include "chain/main.h"

#include <string>

// "statusbar": the warning of the status line; "rpc": the warning that puts
// the RPC server into safe mode ("testsafemode enabled" with -testsafemode).
// Empty when there is none. Any other category aborts.
std::string GetWarnings(const std::string& strFor);

#endif // KLQ_VALIDATION_H
