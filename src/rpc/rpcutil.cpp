// Value and parameter helpers shared by the command handlers.
#include "rpc/rpcutil.h"

#include "chain/walletinterface.h"

#include "chain/validation.h"
#include "rpc/rpcprotocol.h"
#include "util/strformat.h"
#include "util/utilstrencodings.h"

CAmount AmountFromJSON(const UniValue& value)
{
    double dAmount = value.get_real();
    // Written so that a NaN fails too.
    if (!(dAmount > 0.0 && dAmount <= 21000000.0))
        throw MakeRPCError(RPCERR_TYPE, "Invalid amount");
    CAmount nAmount = static_cast<CAmount>(dAmount * 100000000.0 + 0.5);
    // A positive number below half a base unit rounds to nothing: refused
    // like zero, since callers rely on a positive amount.
    if (nAmount <= 0 || !AmountInRange(nAmount))
        throw MakeRPCError(RPCERR_TYPE, "Invalid amount");
    return nAmount;
}

UniValue AmountToJSON(CAmount amount)
{
    // Unsigned, so that the most negative amount has an absolute value too.
    const bool fNegative = amount < 0;
    const uint64_t nAbs = fNegative ? 0 - static_cast<uint64_t>(amount) : static_cast<uint64_t>(amount);
    const uint64_t nCoins = nAbs / COIN;
    const uint64_t nRemainder = nAbs % COIN;
    return UniValue(UniValue::VNUM, FormatString("%s%d.%08d", fNegative ? "-" : "", nCoins, nRemainder));
}

static std::string HexParamText(const UniValue& value, const std::string& strName)
{
    std::string strHex;
    if (value.isStr())
        strHex = value.get_str();
    if (!IsHexString(strHex))
        throw MakeRPCError(RPCERR_INVALID_PARAMETER, strName + " must be hexadecimal string (not '" + strHex + "')");
    return strHex;
}

uint256 ParseHashParam(const UniValue& value, const std::string& strName)
{
    uint256 hash;
    hash.SetHex(HexParamText(value, strName));
    return hash;
}

uint256 ParseHashField(const UniValue& obj, const std::string& strKey)
{
    return ParseHashParam(find_value(obj, strKey), strKey);
}

std::vector<unsigned char> ParseHexParam(const UniValue& value, const std::string& strName)
{
    return HexToBytes(HexParamText(value, strName));
}

std::vector<unsigned char> ParseHexField(const UniValue& obj, const std::string& strKey)
{
    return ParseHexParam(find_value(obj, strKey), strKey);
}

void RPCCheckParamTypes(const UniValue& params, const std::list<UniValue::VType>& typesExpected, bool fAllowNull)
{
    size_t i = 0;
    for (UniValue::VType t : typesExpected) {
        if (params.size() <= i)
            break;
        const UniValue& v = params[i];
        if (v.type() != t && !(fAllowNull && v.isNull()))
            throw MakeRPCError(RPCERR_TYPE,
                               FormatString("Expected type %s, got %s", uvTypeName(t), uvTypeName(v.type())));
        i++;
    }
}

void RPCCheckObjectTypes(const UniValue& obj, const std::map<std::string, UniValue::VType>& typesExpected,
                         bool fAllowNull)
{
    for (const auto& t : typesExpected) {
        const UniValue& v = find_value(obj, t.first);
        if (!fAllowNull && v.isNull())
            throw MakeRPCError(RPCERR_TYPE, FormatString("Missing %s", t.first));
        if (v.type() != t.second && !(fAllowNull && v.isNull()))
            throw MakeRPCError(RPCERR_TYPE, FormatString("Expected type %s for %s, got %s", uvTypeName(t.second),
                                                         t.first, uvTypeName(v.type())));
    }
}

std::string HelpExampleCommandLine(const std::string& strMethod, const std::string& strArgs)
{
    return "> KLQCOIN-cli " + strMethod + " " + strArgs + "\n";
}

std::string HelpExampleCurl(const std::string& strMethod, const std::string& strArgs)
{
    return "> curl --user myusername --data-binary '{\"jsonrpc\": \"1.0\", \"id\":\"curltest\", "
           "\"method\": \"" +
           strMethod + "\", \"params\": [" + strArgs + "] }' -H 'content-type: text/plain;' http://127.0.0.1:62312/\n";
}

void RequireUnlockedWallet()
{
    NodeWallet()->RequireUnlocked();
}

std::string PassphraseHelpText()
{
    const CWalletInterface* pwallet = NodeWallet();
    return pwallet ? pwallet->PassphraseHelpText() : "";
}
