// Input checks, deferred script checks and the coins update.
#include "chain/inputcheck.h"

#include "chain/blockreward.h"
#include "chain/main.h"
#include "consensus/chainparams.h"
#include "consensus/coins.h"
#include "consensus/transaction.h"
#include "consensus/validationstate.h"
#include "script/sigcache.h"
#include "util/logging.h"
#include "util/threadutil.h"
#include "util/utilmoneystr.h"

// Decides whether a transaction may spend its coins, and applies the spend to a coins view.
// CheckInputs tests existence, maturity and amounts first and leaves the scripts to the end, where
// it either runs each one at once or hands it to the caller as a CScriptCheck. Checks handed over
// can be run by the ScriptCheckWorker threads through this queue, so a true result then covers
// only the tests that are not scripts. UpdateCoins comes after a successful CheckInputs on the
// same view, since it treats a failed spend as a broken invariant.
CCheckQueue<CScriptCheck> scriptCheckQueue(128);

CScriptCheck::CScriptCheck(const CCoins& coins, const CTransaction& txToIn, unsigned int nInIn, unsigned int nFlagsIn,
                           bool cacheStoreIn)
    : scriptPubKey(coins.vout[txToIn.vin[nInIn].prevout.n].scriptPubKey), ptxTo(&txToIn), nIn(nInIn),
      nFlags(nFlagsIn), cacheStore(cacheStoreIn), error(SE_UNKNOWN)
{
}

bool CScriptCheck::operator()()
{
    const CScript& scriptSig = ptxTo->vin[nIn].scriptSig;
    // VerifyScript leaves its reason in the error member, which CheckInputs reads through
    // GetScriptError after a failure to build the reject text.
    if (!VerifyScript(scriptSig, scriptPubKey, nFlags, CachingTransactionSignatureChecker(ptxTo, nIn, cacheStore),
                      &error))
        return ReportError("CScriptCheck(): %s:%d VerifySignature failed: %s", ptxTo->GetHash().ToString(), nIn,
                           ScriptErrorText(error));
    return true;
}

bool CheckInputs(const CTransaction& tx, CValidationState& state, const CCoinsViewCache& inputs, bool fScriptChecks,
                 unsigned int flags, bool cacheStore, std::vector<CScriptCheck>* pvChecks)
{
    if (tx.IsCoinBase()) return true;
    if (pvChecks) pvChecks->reserve(pvChecks->size() + tx.vin.size());

    // This test has to come first: both loops below dereference the result of PeekCoins and index
    // vout without looking for a missing coin.
    if (!inputs.HasAllInputs(tx))
        return state.Reject(ReportError("CheckInputs() : %s inputs unavailable", tx.GetHash().ToString()));

    BlockMap::const_iterator itBest = mapBlockIndex.find(inputs.GetBestBlock());
    const bool fBestBlockIndexed = itBest != mapBlockIndex.end() && itBest->second != nullptr;
    KLQ_CHECK(fBestBlockIndexed);
    // The transaction is judged as part of the block after the view's best block. With the best
    // block at height 999 the spend height is 1000, so a coinbase from height 901 has depth 99 and
    // fails a maturity of 100, while one from height 900 passes.
    const int nSpendHeight = itBest->second->nHeight + 1;
    const int nMaturity = Params().CoinbaseMaturity();

    CAmount nValueIn = 0;
    for (const CTxIn& txin : tx.vin) {
        const CCoins* coins = inputs.PeekCoins(txin.prevout.hash);
        if (coins->fFromCoinBase || coins->fFromCoinStake) {
            const int nDepth = nSpendHeight - coins->nHeight;
            if (nDepth < nMaturity)
                return state.Reject(ReportError("CheckInputs() : tried to spend coinbase at depth %d, coinstake=%d",
                                                nDepth, coins->fFromCoinStake ? 1 : 0),
                                    REJECT_INVALID, "bad-txns-premature-spend-of-coinbase");
        }
        const CAmount nValue = coins->vout[txin.prevout.n].nValue;
        // Both operands lie in range before the sum is taken.
        if (!AmountInRange(nValue) || !AmountInRange(nValueIn + nValue))
            return state.Punish(100, ReportError("CheckInputs() : txin values out of range"), REJECT_INVALID,
                                "bad-txns-inputvalues-outofrange");
        nValueIn += nValue;
    }

    // A coinstake creates its reward; block connection judges its total.
    if (!tx.IsCoinStake()) {
        const CAmount nValueOut = tx.GetValueOut();
        if (nValueIn < nValueOut)
            return state.Punish(100,
                                ReportError("CheckInputs() : %s value in (%s) < value out (%s)", tx.GetHash().ToString(),
                                            FormatAmountText(nValueIn), FormatAmountText(nValueOut)),
                                REJECT_INVALID, "bad-txns-in-belowout");
    }

    if (!fScriptChecks) return true;
    for (unsigned int i = 0; i < tx.vin.size(); i++) {
        const CCoins* coins = inputs.PeekCoins(tx.vin[i].prevout.hash);
        CScriptCheck check(*coins, tx, i, flags, cacheStore);
        if (pvChecks) {
            // Swapping into an empty element avoids copying the script. The check keeps a pointer
            // to tx, so the caller must keep tx alive until the check has run.
            pvChecks->emplace_back();
            check.swap(pvChecks->back());
            continue;
        }
        if (check()) continue;
        // Tell a policy failure from a consensus failure: the same script
        // under the mandatory rules alone.
        if (flags & STANDARD_NOT_MANDATORY_FLAGS) {
            // Runs the input again without the optional rules. If it passes now, only a rule that
            // blocks are not held to was broken, and the transaction is rejected without a
            // penalty; if it fails again, the penalty of 100 below applies. Both texts quote the
            // error of the first run.
            CScriptCheck checkMandatory(*coins, tx, i, flags & ~STANDARD_NOT_MANDATORY_FLAGS, cacheStore);
            if (checkMandatory())
                return state.Reject(false, REJECT_NONSTANDARD,
                                    FormatString("non-mandatory-script-verify-flag (%s)",
                                                 ScriptErrorText(check.GetScriptError())));
        }
        return state.Punish(100, false, REJECT_INVALID,
                            FormatString("mandatory-script-verify-flag-failed (%s)",
                                         ScriptErrorText(check.GetScriptError())));
    }
    return true;
}

void UpdateCoins(const CTransaction& tx, CValidationState& state, CCoinsViewCache& inputs, CTxUndo& txundo,
                 int nHeight)
{
    if (!tx.IsCoinBase()) {
        txundo.vprevout.reserve(txundo.vprevout.size() + tx.vin.size());
        for (const CTxIn& txin : tx.vin) {
            // The undo entry is added before the spend so that SpendOutput can fill it in place.
            // Entries therefore follow the order of tx.vin.
            txundo.vprevout.emplace_back();
            CCoinsModifier coins = inputs.ModifyCoins(txin.prevout.hash);
            const bool ret = coins->SpendOutput(txin.prevout, txundo.vprevout.back());
            KLQ_CHECK(ret);
        }
    }
    // Reached for a coinbase too, which spends nothing but still adds outputs.
    CCoinsModifier coins = inputs.ModifyCoins(tx.GetHash());
    coins->FromTx(tx, nHeight);
}

void ScriptCheckWorker()
{
    SetThreadName("KLQCOIN-scriptch");
    scriptCheckQueue.Loop(false);
}
