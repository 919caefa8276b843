// Checks of a single transaction: the rule check of every transaction in a
// block or offered to the pool, lock-time finality, the relay policy of
// standard transactions and inputs, and the signature-operation counts.
#ifndef KLQ_TXCHECK_H
#define KLQ_TXCHECK_H

#include <cstdint>
#include <string>

class CCoinsViewCache;
class CTransaction;
class CValidationState;

// Largest serialized transaction that CheckTransaction accepts.
static const unsigned int MAX_TX_SIZE = 2000000;
// Lock times below this are block heights, from it on Unix times.
static const unsigned int LOCKTIME_THRESHOLD = 500000000;
// IsTxFinalForNextBlock: compare time lock times with the tip's median time.
static const int LOCKTIME_USE_MEDIAN_TIME = 2;
// A standard transaction serializes to fewer bytes than this.
static const unsigned int MAX_STANDARD_TX_SIZE = 100000;
static const unsigned int MAX_STANDARD_SCRIPTSIG_SIZE = 1650;
static const unsigned int MAX_P2SH_SIGOPS = 15;

// The consensus rules a transaction must meet on its own; failures record
// their score, code and reason in state.
bool CheckTransaction(const CTransaction& tx, CValidationState& state);

// Whether tx may be in a block at nBlockHeight with time nBlockTime; 0 means
// the active chain's height and the network-adjusted time.
bool IsTxFinal(const CTransaction& tx, int nBlockHeight = 0, int64_t nBlockTime = 0);
// The same for the block after the active tip, which must exist.
bool IsTxFinalForNextBlock(const CTransaction& tx, int flags);

// Relay policy; on false, reason names the failed rule.
bool IsStandardTransaction(const CTransaction& tx, std::string& reason);
// Whether every input's script has the form its output's template expects.
// Every spent output must be available in inputs.
bool HasStandardInputs(const CTransaction& tx, const CCoinsViewCache& inputs);

unsigned int CountLegacySigOps(const CTransaction& tx);
// The sig-ops of the redeem scripts of pay-to-script-hash inputs. Every
// spent output must be available in inputs.
unsigned int CountP2SHSigOps(const CTransaction& tx, const CCoinsViewCache& inputs);

#endif // KLQ_TXCHECK_H
