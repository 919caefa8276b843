// The masternode message signer: compact signatures over the signed-message
// hash of a text, keys from their import form, and the collateral tests.
#ifndef KLQ_MASTERNODE_SIGNER_H
#define KLQ_MASTERNODE_SIGNER_H

#include "consensus/amount.h"
#include "script/script.h"
#include "util/allocators.h"

#include <string>
#include <vector>

class CKey;
class CPubKey;
class CTxIn;

// The collateral every masternode locks: exactly this amount.
static const CAmount MASTERNODE_COLLATERAL = 50000 * COIN;

class CMasternodeSigner
{
public:
    // The dummy address's output script, spent into by the collateral test;
    // empty until SetCollateralAddress succeeds. Written once at start-up.
    CScript collateralScript;

    // Decodes a private key in import form. False with "Invalid private key."
    // (translated) in errorMessage, key and pubKey untouched, when it does
    // not decode. The decoded bytes live only in wiped memory.
    bool SetKey(const std::string& strSecret, std::string& errorMessage, CKey& key, CPubKey& pubKey) const;
    bool SetKey(const SecureString& strSecret, std::string& errorMessage, CKey& key, CPubKey& pubKey) const;
    // SetKey without the error text.
    bool KeysFromSecret(const std::string& strSecret, CKey& key, CPubKey& pubKey) const;

    // A 65-byte compact signature of the text's signed-message hash.
    bool SignMessage(const std::string& strMessage, std::string& errorMessage, std::vector<unsigned char>& vchSig,
                     const CKey& key) const;
    // True exactly when the signature recovers to pubKey's key id. A
    // signature that yields no key (its length is not 65 or its header lies
    // outside 27..34) sets "Error recovering public key."; a different key
    // sets no text.
    bool VerifyMessage(const CPubKey& pubKey, const std::vector<unsigned char>& vchSig, const std::string& strMessage,
                       std::string& errorMessage) const;

    // False, script unchanged, for a text that is not base58 with checksum.
    bool SetCollateralAddress(const std::string& strAddress);

    // Whether the transaction that vin spends has an output of exactly
    // 50,000 coins paying pubKey's key hash (any output, not only vin's).
    bool InputPaysToKey(const CTxIn& vin, const CPubKey& pubKey) const;
};

extern CMasternodeSigner masternodeSigner;

#endif // KLQ_MASTERNODE_SIGNER_H
