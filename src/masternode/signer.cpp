// The masternode message signer and the collateral tests.
#include "masternode/signer.h"

#include "chain/main.h"
#include "consensus/transaction.h"
#include "script/base58.h"
#include "script/key.h"
#include "script/pubkey.h"
#include "script/standard.h"
#include "util/logging.h"
#include "util/uiinterface.h"

#include <cstring>

CMasternodeSigner masternodeSigner;

namespace {

// A compact signature is a header byte (27 + recovery id, + 4 for a
// compressed key) and the 32-byte r and s.
const size_t COMPACT_SIGNATURE_SIZE = 65;
const unsigned char COMPACT_HEADER_FIRST = 27;
const unsigned char COMPACT_HEADER_LAST = 34;

void KeysFromDecodedSecret(const CGorvaneSecret& secret, CKey& key, CPubKey& pubKey)
{
    key = secret.GetKey();
    pubKey = key.GetPubKey();
}

} // namespace

bool CMasternodeSigner::SetKey(const std::string& strSecret, std::string& errorMessage, CKey& key,
                               CPubKey& pubKey) const
{
    CGorvaneSecret secret;
    if (!secret.SetString(strSecret)) {
        errorMessage = TranslateString("Invalid private key.");
        return false;
    }
    KeysFromDecodedSecret(secret, key, pubKey);
    return true;
}

bool CMasternodeSigner::SetKey(const SecureString& strSecret, std::string& errorMessage, CKey& key,
                               CPubKey& pubKey) const
{
    // A NUL inside the text would cut it short; such a text is no key.
    CGorvaneSecret secret;
    if (std::strlen(strSecret.c_str()) != strSecret.size() || !secret.SetString(strSecret.c_str())) {
        errorMessage = TranslateString("Invalid private key.");
        return false;
    }
    KeysFromDecodedSecret(secret, key, pubKey);
    return true;
}

bool CMasternodeSigner::KeysFromSecret(const std::string& strSecret, CKey& key, CPubKey& pubKey) const
{
    std::string strUnused;
    return SetKey(strSecret, strUnused, key, pubKey);
}

bool CMasternodeSigner::SignMessage(const std::string& strMessage, std::string& errorMessage,
                                    std::vector<unsigned char>& vchSig, const CKey& key) const
{
    if (!key.SignCompact(SignedMessageHash(strMessage), vchSig)) {
        errorMessage = TranslateString("Signing failed.");
        return false;
    }
    return true;
}

bool CMasternodeSigner::VerifyMessage(const CPubKey& pubKey, const std::vector<unsigned char>& vchSig,
                                      const std::string& strMessage, std::string& errorMessage) const
{
    // Header bytes outside the range would otherwise wrap into a valid
    // recovery id and verify.
    CPubKey pubKeyRecovered;
    if (vchSig.size() != COMPACT_SIGNATURE_SIZE || vchSig[0] < COMPACT_HEADER_FIRST ||
        vchSig[0] > COMPACT_HEADER_LAST ||
        !pubKeyRecovered.RecoverFromCompactSig(SignedMessageHash(strMessage), vchSig)) {
        errorMessage = TranslateString("Error recovering public key.");
        return false;
    }
    const bool fMatch = pubKeyRecovered.GetID() == pubKey.GetID();
    if (!fMatch && fDebug)
        LogFormatted("CMasternodeSigner::VerifyMessage -- keys don't match: %s %s\n",
                     pubKeyRecovered.GetID().ToString(), pubKey.GetID().ToString());
    return fMatch;
}

bool CMasternodeSigner::SetCollateralAddress(const std::string& strAddress)
{
    CGorvaneAddress address;
    if (!address.SetString(strAddress)) {
        LogFormatted("CMasternodeSigner::SetCollateralAddress - Invalid collateral address\n");
        return false;
    }
    collateralScript = ScriptForDestination(address.Get());
    return true;
}

bool CMasternodeSigner::InputPaysToKey(const CTxIn& vin, const CPubKey& pubKey) const
{
    const CScript scriptKey = ScriptForDestination(pubKey.GetID());
    CTransaction txFunding;
    uint256 hashBlock;
    if (!GetTransaction(vin.prevout.hash, txFunding, hashBlock, true)) return false;
    for (const CTxOut& out : txFunding.vout)
        if (out.nValue == MASTERNODE_COLLATERAL && out.scriptPubKey == scriptKey) return true;
    return false;
}
