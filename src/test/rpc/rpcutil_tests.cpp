// Amounts in JSON, hash and hex parameters, type checks and help examples.
#include "rpc/rpcutil.h"

#include "consensus/chainparams.h"
#include "rpc/rpcprotocol.h"

#include <gtest/gtest.h>

namespace {

// The code and message of the JSON error the call throws; {0, ""} when it
// returns, {1, text} for a standard exception.
template <typename F> std::pair<int, std::string> Failure(F f)
{
    // Command errors are thrown as UniValue objects, which need a handler of their own because
    // they are no std::exception.
    try {
        f();
    } catch (const UniValue& error) {
        // If the thrown object has no numeric code, get_int itself throws here. The handler below
        // does not cover this one, so the exception leaves Failure and the test fails.
        return {find_value(error, "code").get_int(), find_value(error, "message").get_str()};
    } catch (const std::exception& e) {
        return {1, e.what()};
    }
    return {0, ""};
}

UniValue Number(const std::string& strLiteral)
{
    // The literal is kept as text and does not pass through a double, so AmountFromJSON sees
    // exactly the digits of the table.
    UniValue v;
    v.setNumStr(strLiteral);
    return v;
}

class RPCUtilTest : public ::testing::Test
{
protected:
    // The selected network is process-wide state that other tests switch, so it is set again
    // before every test here.
    void SetUp() override { SelectNetwork(CBaseChainParams::MAIN); }
};

const std::pair<int, std::string> INVALID_AMOUNT{RPCERR_TYPE, "Invalid amount"};

} // namespace

TEST_F(RPCUtilTest, AmountFromJSON)
{
    // 0.29 has no exact double: times 100000000 it comes to just under 29000000, and cutting off
    // the fraction would give 28999999. Rounding to the nearest unit is what makes this row hold.
    const std::pair<const char*, CAmount> accepted[] = {
        {"0.00000001", 1},  {"0.000000005", 1}, // the half rounds up
        {"0.29", 29000000}, {"1", 100000000},   {"20999999.99999999", 2099999999999999}, {"21000000", 2100000000000000},
    };
    for (const auto& c : accepted)
        EXPECT_EQ(AmountFromJSON(Number(c.first)), c.second) << c.first;

    // The range is checked after rounding: 0.000000004 is 0.4 of a unit, becomes 0 and is refused
    // like a plain zero. 21000000.00000001 is one unit above the largest amount accepted above.
    for (const char* pszBad : {"0", "-1", "-0.00000001", "21000000.00000001", "1e300", "0.000000004", "1e-300"})
        EXPECT_EQ(Failure([&] { AmountFromJSON(Number(pszBad)); }), INVALID_AMOUNT) << pszBad;
    // A string is not converted even if it spells a number. The error is then a standard
    // exception, hence code 1 and not RPCERR_TYPE.
    EXPECT_EQ(Failure([] { AmountFromJSON(UniValue("1.0")); }),
              std::make_pair(1, std::string("JSON value is not a number as expected")));
}

TEST_F(RPCUtilTest, AmountToJSONAndBack)
{
    // Whole and fractional parts lose the sign of small negatives, as -1 / 100000000 is 0, so the
    // sign is written separately. The lowest CAmount has no positive counterpart in the type;
    // negating it as a signed value would overflow.
    const std::pair<CAmount, const char*> cases[] = {
        {0, "0.00000000"},
        {1, "0.00000001"},
        {-1, "-0.00000001"},
        {100000000, "1.00000000"},
        {-150000000, "-1.50000000"},
        {2100000000000000, "21000000.00000000"},
        {std::numeric_limits<CAmount>::min(), "-92233720368.54775808"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AmountToJSON(c.first).write(), c.second) << c.first;

    // The written number reads back to the same amount.
    for (CAmount n : {CAmount(1), CAmount(29000000), CAmount(123456789012345), CAmount(2099999999999999)}) {
        // The accepted amounts end at 2100000000000000, well below 2^53 (9007199254740992), so
        // even a double on the way keeps every unit.
        UniValue parsed;
        ASSERT_TRUE(parsed.read("[" + AmountToJSON(n).write() + "]"));
        EXPECT_EQ(AmountFromJSON(parsed[0]), n) << n;
    }
}

TEST_F(RPCUtilTest, HashAndHexParameters)
{
    // There is no length check: four digits are enough, and they are read as a number with the
    // highest digit first, so "00ff" is 255.
    EXPECT_EQ(ParseHashParam(UniValue("00ff"), "txid"), uint256(255));
    const std::string strHash = "00000000000000000000000000000000000000000000000000000000000000a1";
    EXPECT_EQ(ParseHashParam(UniValue(strHash), "txid").GetHex(), strHash);
    EXPECT_EQ(ParseHexParam(UniValue("0aFF"), "data"), (std::vector<unsigned char>{0x0a, 0xff}));

    // A value that is not a string is quoted as empty text, so the number 5 and "" give the same
    // message. The others fail on an odd digit count and on the 0x prefix.
    const std::pair<UniValue, std::string> bad[] = {
        {UniValue(5), ""},
        {UniValue("abc"), "abc"},
        {UniValue(""), ""},
        {UniValue("0x00"), "0x00"},
    };
    for (const auto& c : bad) {
        EXPECT_EQ(
            Failure([&] { ParseHashParam(c.first, "txid"); }),
            std::make_pair(int(RPCERR_INVALID_PARAMETER), "txid must be hexadecimal string (not '" + c.second + "')"));
        EXPECT_EQ(Failure([&] { ParseHexParam(c.first, "data"); }).second,
                  "data must be hexadecimal string (not '" + c.second + "')");
    }

    UniValue obj(UniValue::VOBJ);
    obj.pushKV("hash", "0100");
    EXPECT_EQ(ParseHashField(obj, "hash"), uint256(0x0100));
    EXPECT_EQ(ParseHexField(obj, "hash"), (std::vector<unsigned char>{0x01, 0x00}));
    // A missing member reads as null and so ends in the same message as a value of the wrong type,
    // with nothing between the quotes.
    EXPECT_EQ(Failure([&] { ParseHashField(obj, "txid"); }).second, "txid must be hexadecimal string (not '')");
}

TEST_F(RPCUtilTest, ParameterTypes)
{
    auto Params = [](const char* pszJSON) {
        UniValue v;
        v.read(pszJSON);
        return v;
    };
    // One expected type per position. Only positions present on both sides are compared, so too
    // few or too many parameters pass, and commands must check the count themselves.
    const std::list<UniValue::VType> types{UniValue::VSTR, UniValue::VARR};
    EXPECT_EQ(Failure([&] { RPCCheckParamTypes(Params("[1]"), types); }),
              std::make_pair(int(RPCERR_TYPE), std::string("Expected type string, got number")));
    EXPECT_EQ(Failure([&] { RPCCheckParamTypes(Params("[\"a\",{}]"), types); }).second,
              "Expected type array, got object");
    EXPECT_EQ(Failure([&] { RPCCheckParamTypes(Params("[]"), types); }).first, 0);
    EXPECT_EQ(Failure([&] { RPCCheckParamTypes(Params("[\"a\",[],5]"), types); }).first, 0);
    // The third argument lets null stand for any type; without it, null is a mismatch like any
    // other.
    EXPECT_EQ(Failure([&] { RPCCheckParamTypes(Params("[null,null]"), types, true); }).first, 0);
    EXPECT_EQ(Failure([&] { RPCCheckParamTypes(Params("[null]"), types); }).second, "Expected type string, got null");

    // The map is walked in key order, so txid comes before vout whatever the order here.
    // {"vout":"1"} therefore reports the missing txid first; once missing members are allowed, the
    // same object reports the type of vout.
    const std::map<std::string, UniValue::VType> members{{"vout", UniValue::VNUM}, {"txid", UniValue::VSTR}};
    EXPECT_EQ(Failure([&] { RPCCheckObjectTypes(Params("{\"vout\":\"1\"}"), members); }),
              std::make_pair(int(RPCERR_TYPE), std::string("Missing txid")));
    EXPECT_EQ(Failure([&] { RPCCheckObjectTypes(Params("{\"txid\":null,\"vout\":1}"), members); }).second,
              "Missing txid");
    EXPECT_EQ(Failure([&] { RPCCheckObjectTypes(Params("{\"txid\":\"a\",\"vout\":\"1\"}"), members); }).second,
              "Expected type number for vout, got string");
    EXPECT_EQ(Failure([&] { RPCCheckObjectTypes(Params("{\"vout\":\"1\"}"), members, true); }).second,
              "Expected type number for vout, got string");
    EXPECT_EQ(Failure([&] { RPCCheckObjectTypes(Params("{}"), members, true); }).first, 0);
}

TEST_F(RPCUtilTest, HelpExamples)
{
    // The space after the method name stays even when there are no arguments.
    EXPECT_EQ(HelpExampleCommandLine("getblockcount", ""), "> KLQCOIN-cli getblockcount \n");
    EXPECT_EQ(HelpExampleCommandLine("getblockhash", "1000"), "> KLQCOIN-cli getblockhash 1000\n");
    // The argument text is put between the brackets unchanged, so it has to be valid JSON there,
    // with commas between several values.
    EXPECT_EQ(HelpExampleCurl("getblockhash", "1000"),
              "> curl --user myusername --data-binary '{\"jsonrpc\": \"1.0\", \"id\":\"curltest\", \"method\": "
              "\"getblockhash\", \"params\": [1000] }' -H 'content-type: text/plain;' http://127.0.0.1:62312/\n");
}
