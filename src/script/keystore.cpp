// The key-store interface's shared operations and the in-memory store.
#include "script/keystore.h"

#include "util/logging.h"

// Answers lookups of keys, public keys and scripts from in-memory maps and sets, with each
// CBasicKeyStore operation taking cs_KeyStore itself. A key is filed under the id of the public
// key passed with it, while a public key is derived from the stored secret on first request and
// then served from mapDerivedPubKeys. Code that changes mapKeysById must keep that cache in step.
bool CKeyStore::AddKey(const CKey& key)
{
    return AddKeyWithPubKey(key, key.GetPubKey());
}

bool CKeyStore::GetPubKey(const CKeyID& address, CPubKey& vchPubKeyOut) const
{
    // This copy of the secret is wiped by CKey's destructor on return.
    CKey key;
    if (!GetKey(address, key))
        return false;
    vchPubKeyOut = key.GetPubKey();
    return true;
}

bool CBasicKeyStore::AddKeyWithPubKey(const CKey& key, const CPubKey& pubkey)
{
    LOCK(cs_KeyStore);
    const CKeyID keyID = pubkey.GetID();
    mapKeysById[keyID] = key;
    // A replacement under the same id may differ, for example in its compression flag, so a public
    // key derived from the old one must not survive.
    mapDerivedPubKeys.erase(keyID);
    return true;
}

void CBasicKeyStore::ClearKeys()
{
    LOCK(cs_KeyStore);
    mapKeysById.clear();
    // Otherwise GetPubKey would still answer for keys that GetKey no longer finds. Scripts and the
    // watch-only and multisig sets stay.
    mapDerivedPubKeys.clear();
}

bool CBasicKeyStore::GetPubKey(const CKeyID& address, CPubKey& vchPubKeyOut) const
{
    LOCK(cs_KeyStore);
    const auto it = mapDerivedPubKeys.find(address);
    if (it != mapDerivedPubKeys.end()) {
        vchPubKeyOut = it->second;
        return true;
    }
    // Reaches the virtual GetKey, which locks cs_KeyStore again, so the lock has to be recursive.
    // A failure is not cached, and a key added later is found.
    if (!CKeyStore::GetPubKey(address, vchPubKeyOut))
        return false;
    mapDerivedPubKeys[address] = vchPubKeyOut;
    return true;
}

bool CBasicKeyStore::HaveKey(const CKeyID& address) const
{
    LOCK(cs_KeyStore);
    return mapKeysById.count(address) > 0;
}

bool CBasicKeyStore::GetKey(const CKeyID& address, CKey& keyOut) const
{
    LOCK(cs_KeyStore);
    KeyMap::const_iterator mi = mapKeysById.find(address);
    if (mi == mapKeysById.end())
        return false;
    keyOut = mi->second;
    return true;
}

void CBasicKeyStore::GetKeyIDs(std::set<CKeyID>& setAddress) const
{
    LOCK(cs_KeyStore);
    // The result replaces the caller's set instead of merging into it.
    setAddress.clear();
    for (const auto& entry : mapKeysById)
        setAddress.insert(entry.first);
}

bool CBasicKeyStore::AddCScript(const CScript& redeemScript)
{
    // A script of exactly MAX_STACK_ELEMENT_BYTES still passes.
    if (redeemScript.size() > MAX_STACK_ELEMENT_BYTES)
        return ReportError("CBasicKeyStore::AddCScript() : redeemScripts > %i bytes are invalid",
                           MAX_STACK_ELEMENT_BYTES);
    LOCK(cs_KeyStore);
    mapScriptsById[CScriptID(redeemScript)] = redeemScript;
    return true;
}

bool CBasicKeyStore::HasScript(const CScriptID& hash) const
{
    LOCK(cs_KeyStore);
    return mapScriptsById.count(hash) > 0;
}

bool CBasicKeyStore::GetScript(const CScriptID& hash, CScript& redeemScriptOut) const
{
    LOCK(cs_KeyStore);
    ScriptMap::const_iterator mi = mapScriptsById.find(hash);
    if (mi == mapScriptsById.end())
        return false;
    redeemScriptOut = mi->second;
    return true;
}

bool CBasicKeyStore::AddWatchOnly(const CScript& dest)
{
    LOCK(cs_KeyStore);
    setWatchOnlyScripts.insert(dest);
    return true;
}

// Returns true even if the script was absent. Duplicates are stored once, so one removal undoes
// repeated adds.
bool CBasicKeyStore::RemoveWatchOnly(const CScript& dest)
{
    LOCK(cs_KeyStore);
    setWatchOnlyScripts.erase(dest);
    return true;
}

bool CBasicKeyStore::IsWatchOnly(const CScript& dest) const
{
    LOCK(cs_KeyStore);
    return setWatchOnlyScripts.count(dest) > 0;
}

bool CBasicKeyStore::HasAnyWatchOnly() const
{
    LOCK(cs_KeyStore);
    return !setWatchOnlyScripts.empty();
}

// This set is independent of the watch-only one; adding here leaves IsWatchOnly unchanged.
bool CBasicKeyStore::AddMultiSig(const CScript& dest)
{
    LOCK(cs_KeyStore);
    setMultiSigScripts.insert(dest);
    return true;
}

bool CBasicKeyStore::RemoveMultiSig(const CScript& dest)
{
    LOCK(cs_KeyStore);
    setMultiSigScripts.erase(dest);
    return true;
}

bool CBasicKeyStore::IsMultiSig(const CScript& dest) const
{
    LOCK(cs_KeyStore);
    return setMultiSigScripts.count(dest) > 0;
}

bool CBasicKeyStore::HasAnyMultiSig() const
{
    LOCK(cs_KeyStore);
    return !setMultiSigScripts.empty();
}
