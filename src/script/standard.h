// Standard output scripts: classifying a script by template with the data
// that spending it needs, relay standardness, multisig scripts, and the
// conversion between scripts and destinations (key ids and script ids).
#ifndef KLQ_SCRIPT_STANDARD_H
#define KLQ_SCRIPT_STANDARD_H

#include "script/pubkey.h"
#include "script/script.h"
#include "util/uint256.h"

#include <cstdint>
#include <variant>
#include <vector>

// The Hash160 of a script's bytes.
class CScriptID : public uint160
{
public:
    CScriptID() : uint160() {}
    CScriptID(const uint160& in) : uint160(in) {}
    explicit CScriptID(const CScript& in);
};

// The size limit of a standard null-data output script; start-up sets it
// from "-datacarriersize" before any transaction is checked.
static const unsigned int DEFAULT_MAX_NULLDATA_BYTES = 83;
extern unsigned int nMaxNullDataBytes;

// Output kinds; the values are fixed.
enum OutputScriptType {
    OUTPUT_NONSTANDARD = 0,
    OUTPUT_PUBKEY = 1,
    OUTPUT_PUBKEYHASH = 2,
    OUTPUT_SCRIPTHASH = 3,
    OUTPUT_MULTISIG = 4,
    OUTPUT_NULLDATA = 5,
};

// Placeholders that occur only inside template scripts.
static const opcodetype OP_TPL_SMALLINTEGER = static_cast<opcodetype>(0xfa);
static const opcodetype OP_TPL_PUBKEYS = static_cast<opcodetype>(0xfb);
static const opcodetype OP_TPL_PUBKEYHASH = static_cast<opcodetype>(0xfd);
static const opcodetype OP_TPL_PUBKEY = static_cast<opcodetype>(0xfe);

// No destination: the empty script.
class CNoDestination
{
public:
    friend bool operator==(const CNoDestination&, const CNoDestination&) { return true; }
    friend bool operator<(const CNoDestination&, const CNoDestination&) { return false; }
};

// Tag 0 CNoDestination, 1 CKeyID (pay to key hash), 2 CScriptID (pay to
// script hash).
typedef std::variant<CNoDestination, CKeyID, CScriptID> CTxDestination;

typedef std::vector<std::vector<unsigned char>> ScriptSolutions;

// "nonstandard", "pubkey", ... for the six kinds; null for other values.
const char* GetOutputScriptTypeName(OutputScriptType t);

// The kind of a script and its solutions: the public key, the key or script
// hash, or for multisig the required count m, the keys and the key count n
// (m and n as one byte each). False when no template fits, and for a
// multisig with m or n zero, m above n or n not the number of keys (the
// type then says multisig).
bool Solver(const CScript& scriptPubKey, OutputScriptType& typeRet, ScriptSolutions& vSolutionsRet);

// The number of items a standard input script pushes; -1 when unknown.
int ExpectedScriptSigArgs(OutputScriptType t, const ScriptSolutions& vSolutions);

// Solved, at most 3-of-3 multisig, and null data only with "-datacarrier"
// and within nMaxNullDataBytes.
bool IsStandardOutputScript(const CScript& scriptPubKey, OutputScriptType& whichType);

// OP_m, each key as a push, OP_n, OP_CHECKMULTISIG; m and the key count must
// be 0 .. 16.
CScript BuildMultisigScript(int nRequired, const std::vector<CPubKey>& keys);

CScript ScriptForDestination(const CTxDestination& dest);

// The destination of a pubkey, pubkeyhash or scripthash output.
bool DestinationFromScript(const CScript& scriptPubKey, CTxDestination& addressRet);

// Every destination of an output: the valid keys of a multisig with its m,
// else the one destination with 1.
bool DestinationsFromScript(const CScript& scriptPubKey, OutputScriptType& typeRet,
                            std::vector<CTxDestination>& addressRet, int& nRequiredRet);

#endif // KLQ_SCRIPT_STANDARD_H
