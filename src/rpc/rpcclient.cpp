// The client-side parameter-conversion table.
#include "rpc/rpcclient.h"

#include <set>
#include <stdexcept>
#include <utility>

namespace {

struct CRPCConvertParam
{
    const char* pszMethod;
    int nParamIdx;
};

// Parameter positions (from 0) whose text is parsed as JSON.
const CRPCConvertParam vRPCConvertParams[] = {
    {"stop", 0},
    {"setmocktime", 0},
    {"getaddednodeinfo", 0},
    {"setgenerate", 0},
    {"setgenerate", 1},
    {"getnetworkhashps", 0},
    {"getnetworkhashps", 1},
    {"sendtoaddress", 1},
    {"sendtoaddressix", 1},
    {"settxfee", 0},
    {"getreceivedbyaddress", 1},
    {"getreceivedbyaccount", 1},
    {"listreceivedbyaddress", 0},
    {"listreceivedbyaddress", 1},
    {"listreceivedbyaddress", 2},
    {"listreceivedbyaccount", 0},
    {"listreceivedbyaccount", 1},
    {"listreceivedbyaccount", 2},
    {"getbalance", 1},
    {"getbalance", 2},
    {"getblockhash", 0},
    {"move", 2},
    {"move", 3},
    {"sendfrom", 2},
    {"sendfrom", 3},
    {"listtransactions", 1},
    {"listtransactions", 2},
    {"listtransactions", 3},
    {"listaccounts", 0},
    {"listaccounts", 1},
    {"walletpassphrase", 1},
    {"walletpassphrase", 2},
    {"getblocktemplate", 0},
    {"listsinceblock", 1},
    {"listsinceblock", 2},
    {"sendmany", 1},
    {"sendmany", 2},
    {"addmultisigaddress", 0},
    {"addmultisigaddress", 1},
    {"createmultisig", 0},
    {"createmultisig", 1},
    {"listunspent", 0},
    {"listunspent", 1},
    {"listunspent", 2},
    {"getblock", 1},
    {"getblockheader", 1},
    {"gettransaction", 1},
    {"getrawtransaction", 1},
    {"createrawtransaction", 0},
    {"createrawtransaction", 1},
    {"signrawtransaction", 1},
    {"signrawtransaction", 2},
    {"sendrawtransaction", 1},
    {"sendrawtransaction", 2},
    {"gettxout", 1},
    {"gettxout", 2},
    {"lockunspent", 0},
    {"lockunspent", 1},
    {"importprivkey", 2},
    {"importaddress", 2},
    {"verifychain", 0},
    {"verifychain", 1},
    {"keypoolrefill", 0},
    {"getrawmempool", 0},
    {"estimatefee", 0},
    {"estimatepriority", 0},
    {"prioritisetransaction", 1},
    {"prioritisetransaction", 2},
    {"setban", 2},
    {"setban", 3},
    {"spork", 1},
    {"mnbudget", 3},
    {"mnbudget", 4},
    {"mnbudget", 6},
    {"mnbudget", 8},
    {"preparebudget", 2},
    {"preparebudget", 3},
    {"preparebudget", 5},
    {"submitbudget", 2},
    {"submitbudget", 3},
    {"submitbudget", 5},
    {"submitbudget", 7},
    {"mnbudgetrawvote", 1},
    {"mnbudgetrawvote", 4},
    {"reservebalance", 0},
    {"reservebalance", 1},
    {"setstakesplitthreshold", 0},
    {"autocombinerewards", 0},
    {"autocombinerewards", 1},
    {"getfeeinfo", 0},
};

class CRPCConvertTable
{
public:
    CRPCConvertTable()
    {
        for (const CRPCConvertParam& row : vRPCConvertParams)
            setMembers.emplace(row.pszMethod, row.nParamIdx);
    }

    bool Converts(const std::string& strMethod, int nIdx) const
    {
        return setMembers.count(std::make_pair(strMethod, nIdx)) != 0;
    }

private:
    std::set<std::pair<std::string, int>> setMembers;
};

const CRPCConvertTable rpcConvertTable;

} // namespace

UniValue ParseJSONFragment(const std::string& strVal)
{
    // Wrapped in an array so that a bare number, string or literal parses too.
    UniValue jVal;
    if (!jVal.read(std::string("[") + strVal + std::string("]")) || !jVal.isArray() || jVal.size() != 1)
        throw std::runtime_error(std::string("Error parsing JSON:") + strVal);
    return jVal[0];
}

UniValue ConvertRPCParams(const std::string& strMethod, const std::vector<std::string>& vstrParams)
{
    UniValue params(UniValue::VARR);
    for (size_t idx = 0; idx < vstrParams.size(); idx++) {
        const std::string& strVal = vstrParams[idx];
        if (rpcConvertTable.Converts(strMethod, static_cast<int>(idx)))
            params.push_back(ParseJSONFragment(strVal));
        else
            params.push_back(strVal);
    }
    return params;
}
