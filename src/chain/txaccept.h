// Memory-pool acceptance: the gate every loose transaction passes, its
// reduced form that only tests inputs, the minimum relay fee, and the
// confirmation counts seen through the pool and the instant locks.
#ifndef KLQ_TXACCEPT_H
#define KLQ_TXACCEPT_H

#include "consensus/amount.h"

class CTransaction;
class CTxIn;
class CTxMemPool;
class CValidationState;
class uint256;

// Most legacy plus pay-to-script-hash signature operations of a pool
// transaction.
static const unsigned int MAX_TX_SIGOPS = 8000;
// With free transactions allowed, one of fewer bytes needs no fee.
static const unsigned int FREE_AREA_SIZE = 49000;

// Checks tx and adds it to pool: the rules, standardness, instant-lock and
// pool conflicts, the inputs, fees and priority, the free-transaction rate
// limit (fLimitFree), the absurd-fee guard (fRejectInsaneFee) and both
// script passes; then tells the validation listeners. ignoreFees skips the
// fee, priority and rate-limit rules. *pfMissingInputs tells whether an
// input's transaction is unknown. Takes cs_main.
bool AcceptToMemoryPool(CTxMemPool& pool, CValidationState& state, const CTransaction& tx, bool fLimitFree,
                        bool* pfMissingInputs, bool fRejectInsaneFee = false, bool ignoreFees = false);

// The same checks without coinstake refusal, standardness and signature
// checks; adds nothing. For testing collateral transactions.
bool AcceptableInputs(CTxMemPool& pool, CValidationState& state, const CTransaction& tx, bool fLimitFree,
                      bool* pfMissingInputs, bool fRejectInsaneFee = false);

// The least fee tx of nBytes must pay to be relayed: 0 when prioritised in
// the global pool, or (fAllowFree) when small enough to go free.
CAmount ComputeMinRelayFee(const CTransaction& tx, unsigned int nBytes, bool fAllowFree);

// The instant-lock depth when txid holds a complete lock, else 0.
int GetVelorTXConfirmations(const uint256& txid);

// Confirmations of the transaction vin spends, seen through the pool:
// negative for a pool transaction, -1 when unknown. Takes cs_main, then the
// pool's lock.
int GetInputConfirmationAge(const CTxIn& vin);

// That age credited with the lock depth when txid holds a complete lock and
// the age is at most 5; -1 otherwise.
int GetInputConfirmationAgeWithLock(const uint256& txid, const CTxIn& vin);

#endif // KLQ_TXACCEPT_H
