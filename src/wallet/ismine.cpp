// The ownership test of output scripts.
#include "wallet/ismine.h"

#include "script/keystore.h"
#include "script/pubkey.h"

unsigned int CountKeysHeld(const std::vector<std::vector<unsigned char>>& vPubKeys, const CKeyStore& keystore)
{
    unsigned int nResult = 0;
    for (const std::vector<unsigned char>& vch : vPubKeys) {
        // A key whose length does not match its first byte has no bytes, and
        // its id is that of the empty string.
        if (keystore.HaveKey(CPubKey(vch).GetID()))
            ++nResult;
    }
    return nResult;
}

namespace {

// What the template match says, before the sets are asked a second time.
IsMineType IsMineByTemplate(const CKeyStore& keystore, const CScript& scriptPubKey)
{
    OutputScriptType whichType;
    ScriptSolutions vSolutions;
    if (!Solver(scriptPubKey, whichType, vSolutions))
        return MINE_NONE;

    switch (whichType) {
    case OUTPUT_PUBKEY:
        return keystore.HaveKey(CPubKey(vSolutions[0]).GetID()) ? MINE_SPENDABLE : MINE_NONE;
    case OUTPUT_PUBKEYHASH:
        return keystore.HaveKey(CKeyID(uint160(vSolutions[0]))) ? MINE_SPENDABLE : MINE_NONE;
    case OUTPUT_SCRIPTHASH: {
        CScript subscript;
        if (keystore.GetScript(CScriptID(uint160(vSolutions[0])), subscript))
            return IsMine(keystore, subscript);
        return MINE_NONE;
    }
    case OUTPUT_MULTISIG: {
        // Spendable only with every key of the script, not just the required
        // number.
        const std::vector<std::vector<unsigned char>> vKeys(vSolutions.begin() + 1, vSolutions.begin() +
                                                                                        vSolutions.size() - 1);
        return CountKeysHeld(vKeys, keystore) == vKeys.size() ? MINE_SPENDABLE : MINE_NONE;
    }
    default:
        return MINE_NONE;
    }
}

} // namespace

IsMineType IsMine(const CKeyStore& keystore, const CScript& scriptPubKey)
{
    if (keystore.IsWatchOnly(scriptPubKey))
        return MINE_WATCH_ONLY;
    if (keystore.IsMultiSig(scriptPubKey))
        return MINE_MULTISIG;
    // Both sets were asked above, so only the template's answer is left.
    return IsMineByTemplate(keystore, scriptPubKey);
}

IsMineType IsMine(const CKeyStore& keystore, const CTxDestination& dest)
{
    return IsMine(keystore, ScriptForDestination(dest));
}
