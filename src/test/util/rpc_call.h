// Calling commands of the node's table the way a client does, with the
// parameters written as JSON, and reading the error a call ends with.
#ifndef KLQ_TEST_UTIL_RPC_CALL_H
#define KLQ_TEST_UTIL_RPC_CALL_H

#include "rpc/rpcserver.h"

#include <gtest/gtest.h>
#include <univalue.h>

#include <string>

// The text in double quotes, for parameters written as JSON.
inline std::string Quoted(const std::string& str)
{
    return "\"" + str + "\"";
}

// The parameter array written as JSON text, such as "[1, \"a\"]".
inline UniValue RPCParams(const std::string& strJson)
{
    UniValue params;
    if (!params.read(strJson) || !params.isArray())
        throw std::runtime_error("bad test parameters: " + strJson);
    return params;
}

// Runs the command through the dispatcher, as a JSON-RPC request would.
inline UniValue CallRPC(const std::string& strMethod, const std::string& strParams = "[]")
{
    return rpcCommandTable.Execute(strMethod, RPCParams(strParams));
}

// The code and message of the error the call throws; code 0 when it returns.
struct RPCErrorResult {
    int nCode = 0;
    std::string strMessage;
};

inline RPCErrorResult RPCErrorOf(const std::string& strMethod, const std::string& strParams)
{
    RPCErrorResult result;
    try {
        CallRPC(strMethod, strParams);
    } catch (const UniValue& error) {
        result.nCode = find_value(error, "code").get_int();
        result.strMessage = find_value(error, "message").get_str();
    }
    return result;
}

// A call's parameters with the error it must end with, for tables of cases.
struct RPCErrorCase {
    std::string strParams;
    int nCode;
    std::string strMessage;
};

#define EXPECT_RPC_ERROR(method, params, code, message)                                                              \
    do {                                                                                                               \
        const RPCErrorResult err_ = RPCErrorOf(method, params);                                                        \
        EXPECT_EQ(err_.nCode, code) << method << " " << params;                                                      \
        EXPECT_EQ(err_.strMessage, message) << method << " " << params;                                              \
    } while (0)

// The first line of the help text a call answers with as error -1.
inline std::string RPCUsageOf(const std::string& strMethod, const std::string& strParams)
{
    const RPCErrorResult err = RPCErrorOf(strMethod, strParams);
    if (err.nCode != -1) return "<code " + std::to_string(err.nCode) + ">";
    return err.strMessage.substr(0, err.strMessage.find('\n'));
}

#endif // KLQ_TEST_UTIL_RPC_CALL_H
