// Transaction checks, finality, standardness and sig-op counts.
#include "chain/txcheck.h"

#include "chain/blockreward.h"
#include "chain/main.h"
#include "consensus/chainparams.h"
#include "consensus/coins.h"
#include "consensus/transaction.h"
#include "consensus/validationstate.h"
#include "script/interpreter.h"
#include "script/standard.h"
#include "util/adjustedtime.h"
#include "util/logging.h"

#include <set>

// Shared by the consensus limit and the relay limit, so that both measure the same network
// encoding.
static uint64_t SerializedSize(const CTransaction& tx)
{
    return ::GetSerializeSize(tx, SERTYPE_NETWORK, TX_HASH_SER_VERSION);
}

// Uses nothing but the transaction and the chain parameters, so it can run before any coin is
// looked up. The first broken rule ends the check, and the order matters: the coinbase test
// further down indexes vin[0], which the empty-input test makes valid.
bool CheckTransaction(const CTransaction& tx, CValidationState& state)
{
    if (tx.vin.empty())
        return state.Punish(10, ReportError("CheckTransaction() : vin empty"), REJECT_INVALID, "bad-txns-vin-empty");
    if (tx.vout.empty())
        return state.Punish(10, ReportError("CheckTransaction() : vout empty"), REJECT_INVALID, "bad-txns-vout-empty");
    // Exactly 2000000 bytes still pass.
    if (SerializedSize(tx) > MAX_TX_SIZE)
        return state.Punish(100, ReportError("CheckTransaction() : size limits failed"), REJECT_INVALID,
                            "bad-txns-oversize");

    const CAmount nMaxMoney = Params().MaxMoneyOut();
    // Coinbase and coinstake transactions are exempt from the empty-output rule in the loop; the
    // other value rules bind them too.
    const bool fUserTransaction = !tx.IsCoinBase() && !tx.IsCoinStake();
    CAmount nValueOut = 0;
    for (const CTxOut& txout : tx.vout) {
        if (txout.nValue < 0)
            return state.Punish(100, ReportError("CheckTransaction() : txout.nValue negative"), REJECT_INVALID,
                                "bad-txns-vout-negative");
        if (txout.IsEmpty() && fUserTransaction)
            return state.Punish(100, ReportError("CheckTransaction(): txout empty for user transaction"));
        if (txout.nValue > nMaxMoney)
            return state.Punish(100, ReportError("CheckTransaction() : txout.nValue too high"), REJECT_INVALID,
                                "bad-txns-vout-toolarge");
        // The sum so far and the value are both in range: no overflow.
        nValueOut += txout.nValue;
        // Tested after each addition rather than once at the end, so every addition starts from a
        // total already known to be in range.
        if (!AmountInRange(nValueOut))
            return state.Punish(100, ReportError("CheckTransaction() : txout total out of range"), REJECT_INVALID,
                                "bad-txns-txouttotal-toolarge");
    }

    // insert reports false in second when the outpoint is already in the set. Without this, one
    // coin listed twice would count twice towards the input value.
    std::set<COutPoint> setInOutPoints;
    for (const CTxIn& txin : tx.vin)
        if (!setInOutPoints.insert(txin.prevout).second)
            return state.Punish(100, ReportError("CheckTransaction() : duplicate inputs"), REJECT_INVALID,
                                "bad-txns-inputs-duplicate");

    if (tx.IsCoinBase()) {
        // Both bounds are inclusive: 2 and 150 bytes pass, 1 and 151 fail.
        const size_t nSize = tx.vin[0].scriptSig.size();
        if (nSize < 2 || nSize > 150)
            return state.Punish(100, ReportError("CheckTransaction() : coinbase script size=%d", nSize),
                                REJECT_INVALID, "bad-cb-length");
    } else {
        // A null previous output is the mark of a coinbase, so no other transaction, a coinstake
        // included, may carry one.
        for (const CTxIn& txin : tx.vin)
            if (txin.prevout.IsNull())
                return state.Punish(10, ReportError("CheckTransaction() : prevout is null"), REJECT_INVALID,
                                    "bad-txns-prevout-null");
    }
    return true;
}

// Final means that there is no lock time, that the lock time has passed, or that every input has
// opted out of it.
bool IsTxFinal(const CTransaction& tx, int nBlockHeight, int64_t nBlockTime)
{
    if (tx.nLockTime == 0) return true;
    if (nBlockHeight == 0) nBlockHeight = chainActive.Height();
    if (nBlockTime == 0) nBlockTime = GetNetworkAdjustedTime();
    const int64_t nLockTime = static_cast<int64_t>(tx.nLockTime);
    // A lock time of 499999999 is compared with the height, one of 500000000 with the time.
    const int64_t nCompared = tx.nLockTime < LOCKTIME_THRESHOLD ? static_cast<int64_t>(nBlockHeight) : nBlockTime;
    // Strictly less: a lock time of 100 keeps the transaction out of block 100 and lets it into
    // block 101.
    if (nLockTime < nCompared) return true;
    // The lock time is still ahead, so it holds as soon as a single input is not final.
    for (const CTxIn& txin : tx.vin)
        if (!txin.IsFinal()) return false;
    return true;
}

bool IsTxFinalForNextBlock(const CTransaction& tx, int flags)
{
    // A negative value means no flags; left as it is, -1 would have every bit set and select the
    // median time.
    if (flags < 0) flags = 0;
    const CBlockIndex* pindexTip = chainActive.Tip();
    KLQ_CHECK(pindexTip != nullptr);
    // The candidate block sits one above the tip. This is at least 1, so IsTxFinal does not take
    // it for its 0 default.
    const int nBlockHeight = chainActive.Height() + 1;
    const int64_t nBlockTime =
        (flags & LOCKTIME_USE_MEDIAN_TIME) ? pindexTip->GetMedianTimePast() : GetNetworkAdjustedTime();
    return IsTxFinal(tx, nBlockHeight, nBlockTime);
}

// Stops at the first broken rule and writes a short tag to reason, which AcceptTransaction uses
// both in its log line and as the reject reason.
bool IsStandardTransaction(const CTransaction& tx, std::string& reason)
{
    if (tx.nVersion != CTransaction::CURRENT_VERSION) {
        reason = "version";
        return false;
    }
    // The time of 0 makes IsTxFinal use the network-adjusted time, while the height is given
    // explicitly as that of the next block.
    if (!IsTxFinal(tx, chainActive.Height() + 1, 0)) {
        reason = "non-final";
        return false;
    }
    // The limit itself is refused: 99999 bytes pass, 100000 do not.
    if (SerializedSize(tx) >= MAX_STANDARD_TX_SIZE) {
        reason = "tx-size";
        return false;
    }
    for (const CTxIn& txin : tx.vin) {
        if (txin.scriptSig.size() > MAX_STANDARD_SCRIPTSIG_SIZE) {
            reason = "scriptsig-size";
            return false;
        }
        if (!txin.scriptSig.IsPushOnly()) {
            reason = "scriptsig-not-pushonly";
            return false;
        }
    }

    unsigned int nDataOut = 0;
    for (const CTxOut& txout : tx.vout) {
        OutputScriptType whichType;
        if (!IsStandardOutputScript(txout.scriptPubKey, whichType)) {
            reason = "scriptpubkey";
            return false;
        }
        // The branches are exclusive: a data output is counted and skips the dust test, while a
        // permitted bare multisig output goes on to it.
        if (whichType == OUTPUT_NULLDATA) {
            nDataOut++;
        } else if (whichType == OUTPUT_MULTISIG && !fPermitBareMultisig) {
            reason = "bare-multisig";
            return false;
        } else if (txout.IsDust(minRelayFeeRate)) {
            reason = "dust";
            return false;
        }
    }
    if (nDataOut > 1) {
        reason = "multi-op-return";
        return false;
    }
    return true;
}

// Predicts from the spent output's template how many items the scriptSig must push, then runs the
// scriptSig and compares. A coinbase spends no output and passes at once.
bool HasStandardInputs(const CTransaction& tx, const CCoinsViewCache& inputs)
{
    if (tx.IsCoinBase()) return true;
    for (const CTxIn& txin : tx.vin) {
        const CTxOut& prev = inputs.GetOutputFor(txin);
        OutputScriptType whichType;
        ScriptSolutions vSolutions;
        if (!Solver(prev.scriptPubKey, whichType, vSolutions)) return false;
        int nArgsExpected = ExpectedScriptSigArgs(whichType, vSolutions);
        // A negative count means that the template gives no usable number of arguments.
        if (nArgsExpected < 0) return false;

        // The scriptSig alone, without signature checks, gives the pushed
        // items (the redeem script last).
        std::vector<valtype> stack;
        if (!EvalScript(stack, txin.scriptSig, SCRIPT_FLAG_NONE, BaseSignatureChecker())) return false;

        if (whichType == OUTPUT_SCRIPTHASH) {
            // The redeem script is the last item pushed, so an empty stack leaves nothing to
            // inspect.
            if (stack.empty()) return false;
            const CScript subscript(stack.back().data(), stack.back().data() + stack.back().size());
            OutputScriptType whichType2;
            ScriptSolutions vSolutions2;
            if (Solver(subscript, whichType2, vSolutions2)) {
                const int nArgsRedeem = ExpectedScriptSigArgs(whichType2, vSolutions2);
                if (nArgsRedeem < 0) return false;
                // The items for the redeem script come on top of those for the outer template: 1
                // outside and 3 inside require 4 on the stack.
                nArgsExpected += nArgsRedeem;
            } else {
                // Any other redeem script within the sig-op limit is
                // accepted, and the inputs after it are not looked at.
                return subscript.CountSigOps(true) <= MAX_P2SH_SIGOPS;
            }
        }
        // The match must be exact, so surplus items are refused as well as missing ones.
        if (stack.size() != static_cast<size_t>(nArgsExpected)) return false;
    }
    return true;
}

// Looks only at scripts carried by the transaction itself, including those of its new outputs; the
// spent outputs' scripts are not consulted, so no coins are needed.
unsigned int CountLegacySigOps(const CTransaction& tx)
{
    unsigned int nSigOps = 0;
    for (const CTxIn& txin : tx.vin)
        nSigOps += txin.scriptSig.CountSigOps(false);
    for (const CTxOut& txout : tx.vout)
        nSigOps += txout.scriptPubKey.CountSigOps(false);
    return nSigOps;
}

unsigned int CountP2SHSigOps(const CTransaction& tx, const CCoinsViewCache& inputs)
{
    // A coinbase input refers to no real output, so looking one up would find nothing.
    if (tx.IsCoinBase()) return 0;
    unsigned int nSigOps = 0;
    for (const CTxIn& txin : tx.vin) {
        const CTxOut& prevout = inputs.GetOutputFor(txin);
        // Other output types add nothing here. AcceptTransaction adds this result to the legacy
        // count before applying its limit.
        if (prevout.scriptPubKey.IsScriptHashOutput()) nSigOps += prevout.scriptPubKey.CountP2SHSigOps(txin.scriptSig);
    }
    return nSigOps;
}
