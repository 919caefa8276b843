// Text forms of scripts, transactions and blocks: hex and hash values (alone
// or inside JSON), the compact script language, and the JSON description of
// transactions and output scripts.
#ifndef KLQ_CORE_IO_H
#define KLQ_CORE_IO_H

#include "util/uint256.h"

#include <string>
#include <vector>

class CBlock;
class CScript;
class CTransaction;
class CTxIn;
class UniValue;

// Reading. The parsers throw std::runtime_error on bad input; the decoders
// return false (their output may then be partly overwritten).
uint256 ParseHashString(const std::string& strHex, const std::string& strName);
uint256 ParseHashValue(const UniValue& v, const std::string& strName);
std::vector<unsigned char> ParseHexValue(const UniValue& v, const std::string& strName);
CScript ParseScriptText(const std::string& str);
bool DecodeTransactionHex(CTransaction& tx, const std::string& strHexTx);
bool DecodeBlockHex(CBlock& block, const std::string& strHexBlk);

// Writing.
std::string EncodeTransactionHex(const CTransaction& tx);
std::string FormatScriptText(const CScript& script);
void ScriptPubKeyToJson(const CScript& scriptPubKey, UniValue& out, bool fIncludeHex);
// One input as JSON: "coinbase", or "txid", "vout" and "scriptSig"; then
// "sequence".
UniValue TransactionInputToJson(const CTransaction& tx, const CTxIn& txin);
// A zero hashBlock means the block is not known.
void TransactionToJson(const CTransaction& tx, const uint256& hashBlock, UniValue& entry);

#endif // KLQ_CORE_IO_H
