// Memory-pool acceptance and the confirmation counts seen through the pool.
#include "chain/txaccept.h"

#include "chain/blockreward.h"
#include "chain/inputcheck.h"
#include "chain/main.h"
#include "chain/masternodeinterface.h"
#include "chain/txcheck.h"
#include "chain/txmempool.h"
#include "chain/validationinterface.h"
#include "consensus/chainparams.h"
#include "consensus/coins.h"
#include "consensus/transaction.h"
#include "consensus/validationstate.h"
#include "script/interpreter.h"
#include "util/logging.h"
#include "util/sync.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <cmath>
#include <string>

namespace {

// A fee above this many times the minimum relay fee is absurd.
const CAmount ABSURD_FEE_FACTOR = 10000;

// Bytes of recent free transactions, decaying by 1 - 1/600 per second.
struct CFreeLimiter {
    // Guards the two fields below, which are read and rewritten as a pair when a free transaction
    // is counted.
    CLockableSection cs;
    // With no new free bytes, ten minutes leave (599/600)^600, about 37%, of this count: 100000
    // falls to roughly 36800.
    double dFreeCount = 0;
    // Starts at 0, so the first decay spans the whole clock value; that is harmless because the
    // count it shrinks is still 0.
    int64_t nLastFreeTime = 0;
};

// How the full acceptance and the inputs-only test differ.
struct CAcceptPolicy {
    const char* pszName;
    bool fRefuseCoinStake;
    // Governs both the form of the transaction and the form of its inputs, and has effect only
    // where the chain parameters require standardness.
    bool fCheckStandard;
    bool fVerifyScripts;
    // When false, acceptance ends after the first input check, with the pool and the listeners
    // untouched.
    bool fAddToPool;
    // Held by reference, so it must outlive the policy; both callers pass a function-local static.
    CFreeLimiter& limiter;
};

// The text of a log line: the function's name and the rest.
std::string Msg(const CAcceptPolicy& policy, const char* pszRest) { return std::string(policy.pszName) + pszRest; }

// Tests that need no coins run first, and the pool is not changed until the last test has passed.
// A false result does not imply a reason in state: a transaction already pooled or in the chain, a
// pool conflict and missing inputs return false without recording one here.
bool AcceptTransaction(const CAcceptPolicy& policy, CTxMemPool& pool, CValidationState& state, const CTransaction& tx,
                       bool fLimitFree, bool* pfMissingInputs, bool fRejectInsaneFee, bool ignoreFees)
{
    // The chain tip and the coins tip are read throughout.
    LOCK(cs_main);
    // Cleared before any test, so an early failure cannot leave the caller with a stale true.
    if (pfMissingInputs) *pfMissingInputs = false;

    // Later steps build on this: it guarantees at least one input and output, no duplicate inputs
    // and an output total within the money range.
    if (!CheckTransaction(tx, state)) return ReportError(Msg(policy, ": : CheckTransaction failed"));
    // A coinbase can pass CheckTransaction, but it belongs inside a block, so one arriving alone
    // draws the full score of 100.
    if (tx.IsCoinBase())
        return state.Punish(100, ReportError(Msg(policy, ": : coinbase as individual tx")), REJECT_INVALID, "coinbase");
    if (policy.fRefuseCoinStake && tx.IsCoinStake())
        return state.Punish(100, ReportError(Msg(policy, ": coinstake as individual tx")), REJECT_INVALID,
                            "coinstake");

    std::string reason;
    if (policy.fCheckStandard && Params().RequireStandard() && !IsStandardTransaction(tx, reason))
        return state.Reject(ReportError(Msg(policy, " : nonstandard transaction: %s"), reason), REJECT_NONSTANDARD,
                            reason);

    const uint256 hash = tx.GetHash();
    if (pool.HasTx(hash)) return false;

    uint256 hashLock;
    if (MasternodeInterface().FindLockConflict(tx, hashLock))
        return state.Reject(ReportError(Msg(policy, " : conflicts with existing transaction lock: %s"),
                                        hashLock.ToString()),
                            REJECT_INVALID, "tx-lock-conflict");

    {
        // No replacement: an outpoint a pool transaction spends stays its.
        LOCK(pool.cs);
        // mapNextTx is keyed by spent outpoint, so one lookup per input finds a conflicting pool
        // transaction.
        for (const CTxIn& txin : tx.vin)
            if (pool.mapNextTx.count(txin.prevout)) return false;
    }

    // A private cache of every coin the checks need; after the inputs are
    // pulled in it no longer reaches the pool, so the pool's lock is held
    // only while they are.
    CCoinsView dummy;
    CCoinsViewCache view(&dummy);
    CAmount nValueIn = 0;
    {
        // Taken while cs_main is held; GetInputConfirmationAge uses the same order, and reversing
        // it in one place could deadlock.
        LOCK(pool.cs);
        CCoinsViewMemPool viewMemPool(*pcoinsTip, pool);
        view.SetBackingView(viewMemPool);
        // Coins stored under the transaction's own hash mean that it is already known and still
        // has unspent outputs.
        const bool fInChain = view.HasCoins(hash);
        bool fMissing = false;
        for (const CTxIn& txin : tx.vin)
            if (!fInChain && !fMissing && !view.HasCoins(txin.prevout.hash)) fMissing = true;
        // Separates two failures: fMissing means an input's transaction is unknown, while a false
        // result from HasAllInputs means the transaction is known but the output wanted is gone.
        const bool fAllInputs = !fInChain && !fMissing && view.HasAllInputs(tx);
        if (fAllInputs) {
            // The result is dropped on purpose: the call makes the view remember the best block
            // while it can still reach the real coins.
            view.GetBestBlock();
            nValueIn = view.SumInputValues(tx);
        }
        // Must come before the returns below and the end of this scope, because viewMemPool is
        // destroyed there while view lives on. The later checks use what the cache already holds.
        view.SetBackingView(dummy);

        if (fInChain) return false;
        if (fMissing) {
            if (pfMissingInputs) *pfMissingInputs = true;
            return false;
        }
        if (!fAllInputs)
            return state.Reject(ReportError(Msg(policy, " : inputs already spent")), REJECT_DUPLICATE,
                                "bad-txns-inputs-spent");
    }

    if (policy.fCheckStandard && Params().RequireStandard() && !HasStandardInputs(tx, view))
        return ReportError(Msg(policy, ": : nonstandard transaction input"));

    // The pay-to-script-hash part needs the spent outputs, so this count has to wait until view is
    // filled. A sum of 8000 passes and 8001 is refused.
    const unsigned int nSigOps = CountLegacySigOps(tx) + CountP2SHSigOps(tx, view);
    if (nSigOps > MAX_TX_SIGOPS)
        return state.Reject(ReportError(Msg(policy, " : too many sigops %s, %d > %d"), hash.ToString(), nSigOps,
                                        MAX_TX_SIGOPS),
                            REJECT_NONSTANDARD, "bad-txns-too-many-sigops");

    const int nHeight = chainActive.Height();
    // Inputs of 1000000 and outputs of 990000 give a fee of 10000.
    const CAmount nFees = nValueIn - tx.GetValueOut();
    const double dPriority = view.GetPriority(tx, nHeight);
    // Built ahead of the fee rules because they use its serialized size; the same entry goes into
    // the pool at the end.
    const CTxPoolEntry entry(tx, nFees, GetTime(), dPriority, static_cast<unsigned int>(nHeight));
    const unsigned int nSize = static_cast<unsigned int>(entry.GetSerializedSize());
    const CAmount nRelayFee = ::minRelayFeeRate.FeeForSize(nSize);

    if (!ignoreFees) {
        // Free relay is allowed here, so below 49000 bytes the minimum is 0 and this test bites
        // only on larger transactions that are not prioritised.
        const CAmount txMinFee = ComputeMinRelayFee(tx, nSize, true);
        if (fLimitFree && nFees < txMinFee)
            return state.Reject(ReportError(Msg(policy, " : not enough fees %s, %d < %d"), hash.ToString(), nFees,
                                            txMinFee),
                                REJECT_INSUFFICIENTFEE, "insufficient fee");

        // Below the relay fee, only old enough coins may go.
        if (GetOptionBool("-relaypriority", true) && nFees < nRelayFee &&
            !IsFreeByPriority(view.GetPriority(tx, nHeight + 1)))
            return state.Reject(false, REJECT_INSUFFICIENTFEE, "insufficient priority");

        // Free transactions are rate-limited, so that nobody can flood the
        // network with them.
        if (fLimitFree && nFees < nRelayFee) {
            const int64_t nNow = GetTime();
            LOCK(policy.limiter.cs);
            // The exponent is the number of seconds since the last free transaction: after 60
            // seconds a count of 100000 has shrunk to about 90480.
            policy.limiter.dFreeCount *= std::pow(1.0 - 1.0 / 600.0, static_cast<double>(nNow - policy.limiter.nLastFreeTime));
            policy.limiter.nLastFreeTime = nNow;
            // The default limit is 15 * 10 * 1000 = 150000 bytes. It is compared before this
            // transaction is added, so a count of 149000 still admits 5000 bytes more, and the
            // next one is refused until the count has decayed below the limit.
            if (policy.limiter.dFreeCount >= GetOptionInt("-limitfreerelay", 15) * 10 * 1000)
                return state.Reject(ReportError(Msg(policy, " : free transaction rejected by rate limiter")),
                                    REJECT_INSUFFICIENTFEE, "rate limited free transaction");
            LogForCategory("mempool", "Rate limit dFreeCount: %g => %g\n", policy.limiter.dFreeCount,
                           policy.limiter.dFreeCount + nSize);
            // Charged before the script checks, so a transaction that fails them has still used up
            // part of the allowance.
            policy.limiter.dFreeCount += nSize;
        }
    }

    if (fRejectInsaneFee && nFees > nRelayFee * ABSURD_FEE_FACTOR)
        return ReportError(Msg(policy, ": : insane fees %s, %d > %d"), hash.ToString(), nFees,
                           nRelayFee * ABSURD_FEE_FACTOR);

    // Policy flags first, so that a transaction breaking only them is told
    // apart from an invalid one.
    if (!CheckInputs(tx, state, view, policy.fVerifyScripts, STANDARD_SCRIPT_FLAGS, true))
        return ReportError(Msg(policy, ": : ConnectInputs failed %s"), hash.ToString());
    if (!policy.fAddToPool) return true;
    // Scripts are verified again under the mandatory flags alone. Having passed the standard
    // flags, a transaction should not fail here unless the two flag sets disagree, hence the loud
    // message.
    if (!CheckInputs(tx, state, view, true, MANDATORY_SCRIPT_FLAGS, true))
        return ReportError(Msg(policy, ": : BUG! PLEASE REPORT THIS! ConnectInputs failed against MANDATORY but not "
                                       "STANDARD flags %s"),
                           hash.ToString());

    // The entry goes in before the listeners are told, so they hear only of transactions that
    // passed everything. The null pointer stands where a block would be given.
    pool.AddEntry(hash, entry);
    SyncTransactionToListeners(tx, nullptr);
    return true;
}

} // namespace

bool AcceptToMemoryPool(CTxMemPool& pool, CValidationState& state, const CTransaction& tx, bool fLimitFree,
                        bool* pfMissingInputs, bool fRejectInsaneFee, bool ignoreFees)
{
    // One limiter for the whole process, so all callers share the same allowance.
    static CFreeLimiter limiter;
    // The values follow the field order of CAcceptPolicy; four adjacent bools make a swapped pair
    // easy to miss.
    const CAcceptPolicy policy{"AcceptToMemoryPool", true, true, true, true, limiter};
    return AcceptTransaction(policy, pool, state, tx, fLimitFree, pfMissingInputs, fRejectInsaneFee, ignoreFees);
}

bool AcceptableInputs(CTxMemPool& pool, CValidationState& state, const CTransaction& tx, bool fLimitFree,
                      bool* pfMissingInputs, bool fRejectInsaneFee)
{
    // Its own limiter: free transactions tested here do not count against
    // relayed ones.
    static CFreeLimiter limiter;
    // The closing false in the call below is ignoreFees, so the fee rules do apply to this test.
    const CAcceptPolicy policy{"AcceptableInputs", false, false, false, false, limiter};
    return AcceptTransaction(policy, pool, state, tx, fLimitFree, pfMissingInputs, fRejectInsaneFee, false);
}

CAmount ComputeMinRelayFee(const CTransaction& tx, unsigned int nBytes, bool fAllowFree)
{
    double dPriorityDelta = 0;
    CAmount nFeeDelta = 0;
    // The deltas come from the global mempool, even when the caller is accepting into another pool
    // object.
    mempool.AccumulateDeltas(tx.GetHash(), dPriorityDelta, nFeeDelta);
    if (dPriorityDelta > 0 || nFeeDelta > 0) return 0;

    CAmount nMinFee = ::minRelayFeeRate.FeeForSize(nBytes);
    // 48999 bytes go free, while 49000 bytes pay the rate for their size.
    if (fAllowFree && nBytes < FREE_AREA_SIZE) nMinFee = 0;
    if (!AmountInRange(nMinFee)) nMinFee = Params().MaxMoneyOut();
    return nMinFee;
}

int GetVelorTXConfirmations(const uint256& txid)
{
    return MasternodeInterface().HasCompleteLock(txid) ? nVelorTXDepth : 0;
}

int GetInputConfirmationAge(const CTxIn& vin)
{
    // The tip is read under cs_main, which comes before the pool's lock.
    LOCK2(cs_main, mempool.cs);
    CCoinsView dummy;
    CCoinsViewCache view(&dummy);
    CCoinsViewMemPool viewMemPool(*pcoinsTip, mempool);
    view.SetBackingView(viewMemPool);
    // The pointer refers to an entry inside view, so the age is worked out before anything about
    // the view changes.
    const CCoins* coins = view.PeekCoins(vin.prevout.hash);
    int nAge = -1;
    // A coin in the tip block has age 1: with the tip at 100, height 100 gives 1 and height 95
    // gives 6.
    if (coins) nAge = coins->nHeight < 0 ? 0 : chainActive.Height() + 1 - coins->nHeight;
    // viewMemPool was declared after view and is destroyed first, so view is detached from it
    // before returning.
    view.SetBackingView(dummy);
    return nAge;
}

int GetInputConfirmationAgeWithLock(const uint256& txid, const CTxIn& vin)
{
    int nAge = GetInputConfirmationAge(vin);
    // An unknown input counts as age 0, so a complete lock alone can still give it nVelorTXDepth
    // confirmations.
    if (nAge < 0) nAge = 0;
    if (nAge > 5) return -1;
    return MasternodeInterface().HasCompleteLock(txid) ? nAge + nVelorTXDepth : -1;
}
