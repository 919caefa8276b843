// The editing language of the transaction tool: key=value commands that change
// one transaction in place or fill named JSON registers, and offline signing
// with the keys and previous outputs given in those registers.
#ifndef KLQ_TXCOMMANDS_H
#define KLQ_TXCOMMANDS_H

#include "util/serialize.h"

#include <univalue.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

struct CMutableTransaction;

// Largest output index an added input may name.
static const int64_t MAX_TX_INPUT_VOUT = 222222;

// Most bytes read from a file or standard input: the hex text of the largest
// object the serializer reads. Anything longer is refused as a read error.
static const size_t MAX_TX_TOOL_READ_SIZE = 2 * static_cast<size_t>(MAX_SIZE);

// Register name to JSON value; "set" and "load" fill it, "sign" reads the
// registers "privatekeys" and "prevtxs". Empty at start.
extern std::map<std::string, UniValue> registers;

// Applies one command (the key and the value cut at the argument's first
// '='). Every failure is a std::runtime_error whose text the tool prints.
void ApplyTxCommand(CMutableTransaction& tx, const std::string& strCommand, const std::string& strCommandVal);

// Stores the parsed JSON text under the name, replacing an earlier value.
void SetRegisterJson(const std::string& strKey, const std::string& strJson);

// Signs every input whose previous output "prevtxs" gives, with the keys of
// "privatekeys", and merges the signatures the inputs already carried.
void ApplySignCommand(CMutableTransaction& tx, const std::string& strFlags);

// Appends the rest of the stream to strOut in blocks of 4096 bytes until a
// short block. False when the stream reports a read error or holds more than
// MAX_TX_TOOL_READ_SIZE bytes (reading then stops).
bool ReadWholeStream(FILE* file, std::string& strOut);

#endif // KLQ_TXCOMMANDS_H
