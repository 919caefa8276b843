// Key stores: the interface through which signing finds private keys,
// public keys and redeem scripts, and the in-memory store that the wallet's
// stores build on, with its watch-only and multisignature script sets.
#ifndef KLQ_KEYSTORE_H
#define KLQ_KEYSTORE_H

#include "script/key.h"
#include "script/pubkey.h"
#include "script/script.h"
#include "script/standard.h"
#include "util/sync.h"

#include <map>
#include <set>

class CKeyStore
{
protected:
    // Guards the containers of every derived store; recursive, so a derived
    // store may hold it around calls into these operations.
    mutable CLockableSection cs_KeyStore;

public:
    virtual ~CKeyStore() {}

    // Files the key under the id of the given public key.
    virtual bool AddKeyWithPubKey(const CKey& key, const CPubKey& pubkey) = 0;
    // Files the key under its own public key, through AddKeyWithPubKey.
    virtual bool AddKey(const CKey& key);
    virtual bool HaveKey(const CKeyID& address) const = 0;
    virtual bool GetKey(const CKeyID& address, CKey& keyOut) const = 0;
    virtual void GetKeyIDs(std::set<CKeyID>& setAddress) const = 0;
    // The public key of a stored key, through GetKey.
    virtual bool GetPubKey(const CKeyID& address, CPubKey& vchPubKeyOut) const;

    virtual bool AddCScript(const CScript& redeemScript) = 0;
    virtual bool HasScript(const CScriptID& hash) const = 0;
    virtual bool GetScript(const CScriptID& hash, CScript& redeemScriptOut) const = 0;

    virtual bool AddWatchOnly(const CScript& dest) = 0;
    virtual bool RemoveWatchOnly(const CScript& dest) = 0;
    virtual bool IsWatchOnly(const CScript& dest) const = 0;
    virtual bool HasAnyWatchOnly() const = 0;

    virtual bool AddMultiSig(const CScript& dest) = 0;
    virtual bool RemoveMultiSig(const CScript& dest) = 0;
    virtual bool IsMultiSig(const CScript& dest) const = 0;
    virtual bool HasAnyMultiSig() const = 0;
};

typedef std::map<CKeyID, CKey> KeyMap;
typedef std::map<CScriptID, CScript> ScriptMap;
typedef std::set<CScript> ScriptSet;

// Everything in memory. Results are copies taken under the lock.
class CBasicKeyStore : public CKeyStore
{
protected:
    KeyMap mapKeysById;
    ScriptMap mapScriptsById;
    ScriptSet setWatchOnlyScripts;
    ScriptSet setMultiSigScripts;
    // The public keys derived from the stored keys, filled on first asking:
    // signing asks for one per signature, and a derivation costs about as
    // much as the signature. An entry goes whenever its key is replaced.
    mutable std::map<CKeyID, CPubKey> mapDerivedPubKeys;

    // Empties the key map and the derived public keys with it.
    void ClearKeys();

public:
    bool AddKeyWithPubKey(const CKey& key, const CPubKey& pubkey) override;
    bool HaveKey(const CKeyID& address) const override;
    bool GetKey(const CKeyID& address, CKey& keyOut) const override;
    void GetKeyIDs(std::set<CKeyID>& setAddress) const override;
    // The key's own public key, as CKeyStore derives it, kept once derived.
    bool GetPubKey(const CKeyID& address, CPubKey& vchPubKeyOut) const override;

    // Refuses (with a log line) redeem scripts over MAX_STACK_ELEMENT_BYTES.
    bool AddCScript(const CScript& redeemScript) override;
    bool HasScript(const CScriptID& hash) const override;
    bool GetScript(const CScriptID& hash, CScript& redeemScriptOut) const override;

    bool AddWatchOnly(const CScript& dest) override;
    bool RemoveWatchOnly(const CScript& dest) override;
    bool IsWatchOnly(const CScript& dest) const override;
    bool HasAnyWatchOnly() const override;

    bool AddMultiSig(const CScript& dest) override;
    bool RemoveMultiSig(const CScript& dest) override;
    bool IsMultiSig(const CScript& dest) const override;
    bool HasAnyMultiSig() const override;
};

#endif // KLQ_KEYSTORE_H
