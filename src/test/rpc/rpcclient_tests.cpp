// The client-side parameter-conversion table.
#include "rpc/rpcclient.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Converts and writes the result compactly, so that types show in the text.
std::string Converted(const std::string& strMethod, const std::vector<std::string>& vArgs)
{
    return ConvertRPCParams(strMethod, vArgs).write();
}

} // namespace

TEST(RPCClientTests, ConvertsListedPositionsOnly)
{
    struct Case
    {
        std::string strMethod;
        std::vector<std::string> vArgs;
        std::string strExpected;
    };
    const Case cases[] = {
        {"getblockcount", {}, "[]"},
        {"getblockhash", {"100"}, "[100]"},
        {"getblock", {"00ff", "false"}, "[\"00ff\",false]"},
        {"sendtoaddress", {"Kaddr", "1.5", "note", "to"}, "[\"Kaddr\",1.5,\"note\",\"to\"]"},
        // Not in the table, beyond the listed positions, or another letter case.
        {"getinfo", {"1", "true"}, "[\"1\",\"true\"]"},
        {"getblockhash", {"1", "2"}, "[1,\"2\"]"},
        {"GetBlockHash", {"100"}, "[\"100\"]"},
        // Any JSON value at a converted position.
        {"getblockhash", {"\"abc\""}, "[\"abc\"]"},
        {"getblockhash", {"null"}, "[null]"},
        {"createrawtransaction",
         {"[{\"txid\":\"aa\",\"vout\":0}]", "{\"K\":1}"},
         "[[{\"txid\":\"aa\",\"vout\":0}],{\"K\":1}]"},
        // The longest row and the last one of the table.
        {"mnbudget", {"a", "b", "c", "3", "4", "e", "6", "f", "8"}, "[\"a\",\"b\",\"c\",3,4,\"e\",6,\"f\",8]"},
        {"getfeeinfo", {"5"}, "[5]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Converted(c.strMethod, c.vArgs), c.strExpected) << c.strMethod;
}

TEST(RPCClientTests, BadFragmentFailsWholeConversion)
{
    for (const std::string strBad : {"abc", "", "1,2", "[1", "{\"a\":}"}) {
        try {
            ConvertRPCParams("setgenerate", {"true", strBad});
            ADD_FAILURE() << "accepted " << strBad;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Error parsing JSON:" + strBad);
        }
    }
}
