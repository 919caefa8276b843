// REST paths from outside, answered on a regression-test chain in memory:
// every path gets exactly one well-formed reply, a success only with 200 and
// its bytes, hex or JSON, a refusal with 400 or 404 and the connection
// closed. The first byte picks the route (and keep-alive); the rest is the
// path after it.
#include "rpc/rpcserver.h"
#include "test/fuzz/fuzz_connection.h"
#include "test/fuzz/fuzz_node.h"

#include <univalue.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fInit = (InitRegtestNodeInMemory(), SetRPCWarmupFinished(), true);
    (void)fInit;
    if (size == 0) return 0;
    static const char* const ROUTES[] = {"/rest/tx/", "/rest/block/", "/rest/block/notxdetails/", "/rest/"};
    const std::string strURI = ROUTES[data[0] % 4] + std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool fKeepAlive = (data[0] & 4) != 0;

    CFuzzConnection conn("");
    const bool fServed = HandleRESTRequest(&conn, strURI, {}, fKeepAlive);

    std::vector<int> vStatus;
    std::vector<std::map<std::string, std::string>> vHeaders;
    std::vector<std::string> vBodies;
    Require(conn.ReadReplies(vStatus, vHeaders, vBodies) && vStatus.size() == 1);
    const int nStatus = vStatus[0];
    Require(fServed == (nStatus == 200));
    if (fServed) {
        Require(vHeaders[0]["connection"] == (fKeepAlive ? "keep-alive" : "close"));
        const std::string& strType = vHeaders[0]["content-type"];
        if (strType == "application/json") {
            UniValue value;
            Require(value.read(vBodies[0]));
        } else if (strType == "text/plain") {
            Require(!vBodies[0].empty() && vBodies[0].back() == '\n');
        } else {
            Require(strType == "application/octet-stream" && !vBodies[0].empty());
        }
    } else {
        Require((nStatus == 400 || nStatus == 404) && vHeaders[0]["connection"] == "close");
    }
    return 0;
}
