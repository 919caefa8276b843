// JSON-RPC request, reply and error objects with the numeric error codes, and
// the random cookie credential of the RPC server. Shared by the node and the
// command-line client.
#ifndef KLQ_RPCPROTOCOL_H
#define KLQ_RPCPROTOCOL_H

#include <boost/filesystem/path.hpp>
#include <univalue.h>

#include <string>

// Error codes of JSON-RPC replies; the numbers are part of the wire protocol.
enum RPCErrorCode {
    // Standard JSON-RPC 2.0 codes
    RPCERR_INVALID_REQUEST = -32600,
    RPCERR_METHOD_NOT_FOUND = -32601,
    RPCERR_INTERNAL = -32603,
    RPCERR_PARSE = -32700,

    // General application errors
    RPCERR_MISC = -1,
    RPCERR_SAFE_MODE = -2,
    RPCERR_TYPE = -3,
    RPCERR_INVALID_ADDRESS_OR_KEY = -5,
    RPCERR_OUT_OF_MEMORY = -7,
    RPCERR_INVALID_PARAMETER = -8,
    RPCERR_DATABASE = -20,
    RPCERR_DESERIALIZATION = -22,
    RPCERR_VERIFY = -25,
    RPCERR_VERIFY_REJECTED = -26,
    RPCERR_ALREADY_IN_CHAIN = -27,
    RPCERR_IN_WARMUP = -28,

    // Peer-to-peer client errors
    RPCERR_NOT_CONNECTED = -9,
    RPCERR_IN_INITIAL_DOWNLOAD = -10,
    RPCERR_NODE_ALREADY_ADDED = -23,
    RPCERR_NODE_NOT_ADDED = -24,
    RPCERR_NODE_NOT_CONNECTED = -29,

    // Wallet errors
    RPCERR_WALLET = -4,
    RPCERR_INSUFFICIENT_FUNDS = -6,
    RPCERR_INVALID_ACCOUNT_NAME = -11,
    RPCERR_KEYPOOL_EMPTY = -12,
    RPCERR_UNLOCK_NEEDED = -13,
    RPCERR_WRONG_PASSPHRASE = -14,
    RPCERR_WRONG_ENCRYPTION_STATE = -15,
    RPCERR_ENCRYPTION_FAILED = -16,
    RPCERR_ALREADY_UNLOCKED = -17,
};

// {"code": nCode, "message": strMessage}. Commands throw this object itself
// to report an error.
UniValue MakeRPCError(int nCode, const std::string& strMessage);

// {"result", "error", "id"}; the result is replaced by null whenever the
// error is not null.
UniValue MakeRPCReplyObject(const UniValue& result, const UniValue& error, const UniValue& id);

// The reply or request object written compactly and ended by "\n".
std::string MakeRPCReplyText(const UniValue& result, const UniValue& error, const UniValue& id);
std::string MakeRPCRequestText(const std::string& strMethod, const UniValue& params, const UniValue& id);

// Cookie authentication: a random secret in a file of the data directory is
// the only accepted Basic credential while no "-rpcpassword" is set.
extern const char* const RPC_COOKIE_USER;
extern const char* const RPC_COOKIE_FILE;

// "-rpccookiefile" (default ".cookie"); a relative path lies in the
// network-specific data directory. Worked out anew on every call.
boost::filesystem::path GetRPCCookiePath();

// Writes a fresh "__cookie__:<base64 of 32 random bytes>" (no line end) to the
// cookie path. The file is readable by its owner only, whatever the process
// umask; it is written under a temporary name and renamed into place, so a
// reader never sees a partial cookie. The secret itself is never logged.
bool CreateRPCCookie(std::string* pstrCookie = nullptr);

// Reads the first line of the cookie file; false (and *pstrCookie unchanged)
// when it cannot be opened.
bool ReadRPCCookie(std::string* pstrCookie = nullptr);

// Removes the cookie file; a missing file is fine, other failures are logged.
void DeleteAuthCookie();

// Whether the decoded "user:password" of a Basic authorization equals the
// expected credential. Without an early exit: the time taken depends only on
// the length of strGiven, not on where the texts differ.
bool CredentialsMatch(const std::string& strGiven, const std::string& strExpected);

#endif // KLQ_RPCPROTOCOL_H
