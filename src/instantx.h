// Instant-transaction locks as block checks and pool acceptance read them:
// the outpoints claimed by lock requests. Lock requests and votes are not
// processed yet, so the table stays empty.
#ifndef KLQ_INSTANTX_H
#define KLQ_INSTANTX_H

#include "sync.h"
#include "transaction.h"
#include "uint256.h"

#include <map>

// Guards every instant-lock table; taken after cs_main.
extern CLockableSection cs_instantx;
// Outpoint -> the transaction that holds its lock.
extern std::map<COutPoint, uint256> mapLockedOutpoints;

#endif // KLQ_INSTANTX_H
