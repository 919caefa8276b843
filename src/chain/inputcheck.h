// Checks of a transaction against the coins it spends, the deferred script
// checks that block connection runs on the script-check queue, and the
// coins update that applies a transaction while recording its undo data.
#ifndef KLQ_INPUTCHECK_H
#define KLQ_INPUTCHECK_H

#include "chain/blockfiles.h"
#include "chain/checkqueue.h"
#include "script/interpreter.h"
#include "script/script.h"
#include "script/script_error.h"

#include <vector>

class CCoins;
class CCoinsViewCache;
class CTransaction;
class CValidationState;

// The bits of the standard flags that blocks are not held to.
static const unsigned int STANDARD_NOT_MANDATORY_FLAGS = STANDARD_SCRIPT_FLAGS & ~MANDATORY_SCRIPT_FLAGS;

// One deferred verification of one input. Moved with swap, never copied.
class CScriptCheck
{
private:
    CScript scriptPubKey;
    const CTransaction* ptxTo;
    unsigned int nIn;
    unsigned int nFlags;
    bool cacheStore;
    ScriptError error;

public:
    CScriptCheck() : ptxTo(nullptr), nIn(0), nFlags(0), cacheStore(false), error(SE_UNKNOWN) {}
    // Takes its own copy of the script of the output that input nInIn of
    // txToIn spends; txToIn must outlive the check.
    CScriptCheck(const CCoins& coins, const CTransaction& txToIn, unsigned int nInIn, unsigned int nFlagsIn,
                 bool cacheStoreIn);

    bool operator()();

    void swap(CScriptCheck& check)
    {
        scriptPubKey.swap(check.scriptPubKey);
        std::swap(ptxTo, check.ptxTo);
        std::swap(nIn, check.nIn);
        std::swap(nFlags, check.nFlags);
        std::swap(cacheStore, check.cacheStore);
        std::swap(error, check.error);
    }

    ScriptError GetScriptError() const { return error; }
};

// The queue that block connection (the master) and the script-check threads
// share; batches of at most 128 checks.
extern CCheckQueue<CScriptCheck> scriptCheckQueue;

// Whether tx may spend what it spends in inputs: the inputs exist, mature,
// in range and pay for the outputs, and (with fScriptChecks) every script
// verifies under flags. With pvChecks the script checks are appended there
// instead of run. The caller holds cs_main; the view's best block must have
// an entry in mapBlockIndex.
bool CheckInputs(const CTransaction& tx, CValidationState& state, const CCoinsViewCache& inputs, bool fScriptChecks,
                 unsigned int flags, bool cacheStore, std::vector<CScriptCheck>* pvChecks = nullptr);

// Spends tx's inputs in inputs, recording them in txundo, and adds tx's
// outputs at nHeight. Only for a transaction CheckInputs accepted against
// the same view.
void UpdateCoins(const CTransaction& tx, CValidationState& state, CCoinsViewCache& inputs, CTxUndo& txundo,
                 int nHeight);

// Body of each script-check thread; ends by thread interruption.
void ScriptCheckWorker();

#endif // KLQ_INPUTCHECK_H
