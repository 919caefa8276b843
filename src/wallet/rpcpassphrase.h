// Passphrase parameters of the wallet commands, copied straight into wiped
// memory.
#ifndef KLQ_WALLET_RPCPASSPHRASE_H
#define KLQ_WALLET_RPCPASSPHRASE_H

#include "util/allocators.h"

#include <univalue.h>

#include <cstring>

// The JSON string up to its first NUL character (a passphrase ends there).
inline SecureString PassphraseFromJSON(const UniValue& value)
{
    const std::string& str = value.get_str();
    SecureString strPassphrase;
    strPassphrase.reserve(100);
    strPassphrase.assign(str.c_str(), std::strlen(str.c_str()));
    return strPassphrase;
}

#endif // KLQ_WALLET_RPCPASSPHRASE_H
