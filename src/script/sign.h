// Signing transaction inputs: the unlocking script of one input for every
// standard output kind from the keys and redeem scripts of a key store, and
// the merging of two partial unlocking scripts of the same input.
#ifndef KLQ_SCRIPT_SIGN_H
#define KLQ_SCRIPT_SIGN_H

#include "script/interpreter.h"
#include "script/standard.h"

#include <string>
#include <vector>

class CKeyStore;

// Pushes the signature of hash by the store's key for address, with the
// hash type's low byte appended.
bool Sign1(const CKeyID& address, const CKeyStore& keystore, const uint256& hash, int nHashType, CScript& scriptSigRet);

// Pushes up to m signatures of a multisig output's keys, in key order,
// skipping keys the store lacks; true when all m were made.
bool SignMultisig(const ScriptSolutions& multisigdata, const CKeyStore& keystore, const uint256& hash, int nHashType,
                  CScript& scriptSigRet);

// The unlocking script of scriptPubKey for hash. For a script-hash output
// it is the redeem script itself, still to be solved by the caller.
bool SolveAndSign(const CKeyStore& keystore, const CScript& scriptPubKey, const uint256& hash, int nHashType,
                  CScript& scriptSigRet, OutputScriptType& whichTypeRet);

// Signs input nIn of txTo, which spends fromPubKey, and verifies the result
// with the standard flags. A partly signed input keeps what was made.
// The signature-hash type named "ALL", "NONE" or "SINGLE", optionally with
// "|ANYONECANPAY"; matched exactly. False for any other name.
bool SigHashTypeFromName(const std::string& strName, int& nHashTypeRet);

bool SignSignature(const CKeyStore& keystore, const CScript& fromPubKey, CMutableTransaction& txTo, unsigned int nIn,
                   int nHashType = HASHTYPE_ALL);
// The same for the output of txFrom that the input spends.
bool SignSignature(const CKeyStore& keystore, const CTransaction& txFrom, CMutableTransaction& txTo, unsigned int nIn,
                   int nHashType = HASHTYPE_ALL);

// Merges two unlocking scripts of input nIn of txTo that spends
// scriptPubKey into the most complete one; never fails.
CScript CombineSignatures(const CScript& scriptPubKey, const CTransaction& txTo, unsigned int nIn,
                          const CScript& scriptSig1, const CScript& scriptSig2);
// The same on the stacks the two scripts leave, for a solved output.
CScript CombineSignatures(const CScript& scriptPubKey, const CTransaction& txTo, unsigned int nIn,
                          OutputScriptType txType, const ScriptSolutions& vSolutions, std::vector<valtype>& sigs1,
                          std::vector<valtype>& sigs2);
// Places every signature of either stack that verifies against a key of
// the multisig output, in key order, padding with OP_0 up to m.
CScript CombineMultisig(const CScript& scriptPubKey, const CTransaction& txTo, unsigned int nIn,
                        const ScriptSolutions& vSolutions, const std::vector<valtype>& sigs1,
                        const std::vector<valtype>& sigs2);

// Each item as a push, in order.
CScript PushAllItems(const std::vector<valtype>& values);

#endif // KLQ_SCRIPT_SIGN_H
