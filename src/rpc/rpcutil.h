// Helpers of the command handlers: amounts in their JSON form, hash and hex
// parameters, parameter type checks and the example lines of help texts.
#ifndef KLQ_RPCUTIL_H
#define KLQ_RPCUTIL_H

#include "consensus/amount.h"
#include "util/uint256.h"

#include <univalue.h>

#include <list>
#include <map>
#include <string>
#include <vector>

// A positive JSON number of coins, at most 21000000 and within the money
// range, rounded to the nearest base unit, which must leave at least one;
// error -3 "Invalid amount" else.
CAmount AmountFromJSON(const UniValue& value);
// A JSON number with exactly eight decimals: 150000000 is 1.50000000.
UniValue AmountToJSON(CAmount amount);

// A non-empty, even-length hex string, else error -8 "<name> must be
// hexadecimal string (not '<value>')". The hash is filled as SetHex does.
uint256 ParseHashParam(const UniValue& value, const std::string& strName);
uint256 ParseHashField(const UniValue& obj, const std::string& strKey);
std::vector<unsigned char> ParseHexParam(const UniValue& value, const std::string& strName);
std::vector<unsigned char> ParseHexField(const UniValue& obj, const std::string& strKey);

// Checks the given parameters against the expected types, position by
// position; missing trailing parameters pass. Error -3 on a mismatch.
void RPCCheckParamTypes(const UniValue& params, const std::list<UniValue::VType>& typesExpected,
                        bool fAllowNull = false);
// Checks members in ascending name order; a null or absent member is
// "Missing" unless fAllowNull. Error -3 for the first that fails.
void RPCCheckObjectTypes(const UniValue& obj, const std::map<std::string, UniValue::VType>& typesExpected,
                         bool fAllowNull = false);

// Error -13 while the loaded wallet is locked or unlocked for staking only;
// needs a wallet.
void RequireUnlockedWallet();
// The help line on the wallet passphrase while an encrypted wallet is
// loaded, else "".
std::string PassphraseHelpText();

// The two example lines of help texts: the command-line client and curl.
std::string HelpExampleCommandLine(const std::string& strMethod, const std::string& strArgs);
std::string HelpExampleCurl(const std::string& strMethod, const std::string& strArgs);

#endif // KLQ_RPCUTIL_H
