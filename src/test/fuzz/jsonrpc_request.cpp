// JSON-RPC request objects from untrusted bytes: each object (or each element
// of a batch) is dispatched to the node's commands on a regression-test chain
// in memory, and request and reply texts must read back as they were built.
// Commands that reach outside the process (connections, name lookups) or
// change the chain are not called; what the others change is undone after
// each input.
#include "chain/txmempool.h"
#include "net/net.h"
#include "rpc/rpcclient.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcserver.h"
#include "test/fuzz/fuzz_node.h"
#include "util/shutdown.h"
#include "util/utiltime.h"

#include <cstdint>
#include <cstdlib>

static void CheckRoundTrip(const std::string& strText, const UniValue& expected)
{
    UniValue parsed;
    if (!parsed.read(strText) || parsed.write() + "\n" != strText || parsed.write() != expected.write())
        std::abort();
}

static bool IsExcluded(const std::string& strMethod)
{
    for (const char* psz : {"addnode", "getaddednodeinfo", "invalidateblock", "reconsiderblock", "submitblock"})
        if (strMethod == psz) return true;
    return false;
}

static void HandleRequest(const UniValue& request)
{
    if (!request.isObject())
        return;
    const UniValue& method = find_value(request, "method");
    const UniValue& params = find_value(request, "params");
    const UniValue& id = find_value(request, "id");
    if (!method.isStr() || !(params.isArray() || params.isNull()) || IsExcluded(method.get_str()))
        return;
    const UniValue paramsArray = params.isArray() ? params : UniValue(UniValue::VARR);

    UniValue result, error;
    try {
        result = rpcCommandTable.Execute(method.get_str(), paramsArray);
    } catch (const UniValue& thrown) {
        // Errors leave the dispatcher only as {"code": int, "message": string}.
        if (!thrown.isObject() || !find_value(thrown, "code").isNum() || !find_value(thrown, "message").isStr())
            std::abort();
        error = thrown;
    }
    CheckRoundTrip(MakeRPCReplyText(result, error, id), MakeRPCReplyObject(result, error, id));
    CheckRoundTrip(MakeRPCRequestText(method.get_str(), paramsArray, id), [&] {
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("method", method);
        obj.pushKV("params", paramsArray);
        obj.pushKV("id", id);
        return obj;
    }());

    // The client side: the same words through the conversion table.
    std::vector<std::string> vWords;
    for (size_t i = 0; i < paramsArray.size(); ++i)
        vWords.push_back(paramsArray[i].isStr() ? paramsArray[i].get_str() : paramsArray[i].write());
    try {
        if (ConvertRPCParams(method.get_str(), vWords).size() != vWords.size())
            std::abort();
    } catch (const std::runtime_error&) {
    }
}

// Puts back what a command may have changed.
static void ResetNode()
{
    SetMockedTime(0);
    fShutdownRequested = false;
    mempool.RemoveAll();
    {
        LOCK(mempool.cs);
        mempool.mapPrioritisation.clear();
    }
    ClearBanList();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fInit = InitRegtestNodeInMemory();
    (void)fInit;
    struct Reset {
        ~Reset() { ResetNode(); }
    } reset;
    UniValue value;
    if (!value.read(std::string(reinterpret_cast<const char*>(data), size)))
        return 0;
    if (value.isArray()) {
        for (size_t i = 0; i < value.size(); ++i)
            HandleRequest(value[i]);
    } else {
        HandleRequest(value);
    }
    return 0;
}
