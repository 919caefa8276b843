// Fuzz target: arbitrary parameter arrays to the masternode commands, on a
// node without a chain tip or wallet and with two "masternode.conf" entries.
// Every call answers or fails with an error object; nothing may crash. The
// connect command is given no single address, so no connection is opened.
#include "masternode/masternodeconfig.h"
#include "masternode/rpcmasternode.h"
#include "rpc/rpcserver.h"
#include "test/fuzz/fuzz_scratch.h"

#include <cstdint>
#include <string>

namespace {

const char* const COMMANDS[] = {"masternode",          "listmasternodes",      "getmasternodecount",
                                "masternodeconnect",   "masternodecurrent",    "masternodedebug",
                                "startmasternode",     "createmasternodekey",  "getmasternodeoutputs",
                                "listmasternodeconf",  "getmasternodestatus",  "getmasternodewinners",
                                "getmasternodescores"};

bool Init()
{
    UseScratchDataDirectory(CBaseChainParams::REGTEST);
    RegisterMasternodeRPCCommands(rpcCommandTable);
    masternodeConfFile.Add("mn1", "127.0.0.2:51476", "key", std::string(64, '1'), "0");
    masternodeConfFile.Add("mn2", "127.0.0.3:51476", "key", std::string(64, '2'), "x1");
    return true;
}

bool OpensConnection(const std::string& strMethod, const UniValue& params)
{
    const bool fConnect = strMethod == "masternodeconnect" ||
                          (strMethod == "masternode" && params.size() >= 1 && params[0].isStr() &&
                           params[0].get_str() == "connect");
    const size_t nAddressParams = strMethod == "masternode" ? params.size() - 1 : params.size();
    return fConnect && nAddressParams == 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fInit = Init();
    Require(fInit);
    if (size == 0) return 0;
    const std::string strMethod = COMMANDS[data[0] % (sizeof(COMMANDS) / sizeof(COMMANDS[0]))];
    const std::string strText(reinterpret_cast<const char*>(data + 1), size - 1);
    UniValue params(UniValue::VARR);
    if (!params.read(strText) || !params.isArray()) {
        params = UniValue(UniValue::VARR);
        params.push_back(strText);
    }
    if (OpensConnection(strMethod, params)) return 0;
    try {
        rpcCommandTable.Execute(strMethod, params);
    } catch (const UniValue& error) {
        Require(error.isObject() && find_value(error, "code").isNum() && find_value(error, "message").isStr());
    }
    return 0;
}
