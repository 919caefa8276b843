// Test helper: fixed keys, their pushes and the pay-to-key-hash and
// pay-to-script-hash output scripts, and signing one input.
#ifndef KLQ_TEST_UTIL_SCRIPT_KEYS_H
#define KLQ_TEST_UTIL_SCRIPT_KEYS_H

#include "script/interpreter.h"
#include "script/key.h"
#include "script/pubkey.h"
#include "util/hash.h"

#include <vector>

// A valid key whose secret is fixed by c (and a tag byte, so that different
// callers can keep their keys apart).
inline CKey FixedKey(unsigned char c, bool fCompressed = true, unsigned char chTag = 0x5a)
{
    unsigned char secret[32] = {};
    secret[0] = chTag;
    secret[31] = c;
    CKey key;
    key.SetSecret(secret, fCompressed);
    return key;
}

inline std::vector<unsigned char> PubKeyBytes(const CPubKey& pubkey)
{
    return std::vector<unsigned char>(pubkey.begin(), pubkey.end());
}

inline CScript PayToKeyHashScript(const CPubKey& pubkey)
{
    const CKeyID id = pubkey.GetID();
    CScript s;
    s << OP_DUP << OP_HASH160 << std::vector<unsigned char>(id.begin(), id.end()) << OP_EQUALVERIFY << OP_CHECKSIG;
    return s;
}

inline CScript PayToScriptHashScript(const CScript& redeem)
{
    const uint160 id = Hash160(redeem.begin(), redeem.end());
    CScript s;
    s << OP_HASH160 << std::vector<unsigned char>(id.begin(), id.end()) << OP_EQUAL;
    return s;
}

// A signature of input nIn with its hash-type byte appended; empty when
// signing fails.
inline std::vector<unsigned char> SignInput(const CKey& key, const CScript& scriptCode, const CTransaction& tx,
                                            unsigned int nIn, int nHashType)
{
    std::vector<unsigned char> vchSig;
    if (!key.Sign(ComputeSigHash(scriptCode, tx, nIn, nHashType), vchSig))
        return {};
    vchSig.push_back(static_cast<unsigned char>(nHashType));
    return vchSig;
}

#endif // KLQ_TEST_UTIL_SCRIPT_KEYS_H
