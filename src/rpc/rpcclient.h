// Conversion of command words typed by a user (command-line client, GUI
// console) into the JSON-RPC parameter array that the commands expect.
#ifndef KLQ_RPCCLIENT_H
#define KLQ_RPCCLIENT_H

#include <univalue.h>

#include <string>
#include <vector>

// One JSON value per word: the positions that the conversion table lists for
// the command are parsed as JSON, every other word is sent as a JSON string.
// Throws the error of ParseJSONFragment for the first word that fails.
UniValue ConvertRPCParams(const std::string& strMethod, const std::vector<std::string>& vstrParams);

// The single JSON value of the text (a number, string, literal, array or
// object); std::runtime_error "Error parsing JSON:<text>" otherwise.
UniValue ParseJSONFragment(const std::string& strVal);

#endif // KLQ_RPCCLIENT_H
