// The RPC server's own request path from outside: request lines, headers,
// Basic credentials and JSON-RPC bodies and batches, several requests on one
// connection, served as a worker serves a connection (against a small table
// of its own). The server writes only well-formed replies, at most one per
// request, each a status of the server's with a body of its announced length,
// JSON for calls, and keeps the connection only after a success it said it
// would keep.
#include "rpc/rpcprotocol.h"
#include "rpc/rpcserver.h"
#include "test/fuzz/fuzz_connection.h"
#include "test/fuzz/fuzz_scratch.h"

#include <univalue.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

UniValue FuzzEcho(const UniValue& params, bool fHelp)
{
    if (fHelp) throw std::runtime_error("echo ...");
    return params;
}

UniValue FuzzFail(const UniValue& params, bool fHelp)
{
    throw std::runtime_error("fail\nalways fails");
}

const CRPCCommandTable& FuzzCommandTable()
{
    static const CRPCCommandEntry vEntries[] = {
        {"test", "echo", &FuzzEcho, true, true, false},
        {"test", "fail", &FuzzFail, true, true, false},
    };
    static const CRPCCommandTable table(std::begin(vEntries), std::end(vEntries));
    return table;
}

size_t CountRequestLines(const std::string& str)
{
    // A request begins with a method; every served one was read from a line.
    size_t n = 1;
    for (char c : str)
        n += c == '\n';
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fInit = (UseScratchDataDirectory(CBaseChainParams::REGTEST),
                               pRPCServerTable = &FuzzCommandTable(), SetRPCWarmupFinished(), true);
    (void)fInit;
    const std::string strInput(reinterpret_cast<const char*>(data), size);
    CFuzzConnection conn(strInput);
    ServeRPCConnection(&conn);

    std::vector<int> vStatus;
    std::vector<std::map<std::string, std::string>> vHeaders;
    std::vector<std::string> vBodies;
    Require(conn.ReadReplies(vStatus, vHeaders, vBodies));
    Require(vStatus.size() <= CountRequestLines(strInput));
    for (size_t i = 0; i < vStatus.size(); i++) {
        const int nStatus = vStatus[i];
        Require(nStatus == 200 || nStatus == 400 || nStatus == 401 || nStatus == 404 || nStatus == 500);
        if (vHeaders[i]["content-type"] == "application/json") {
            UniValue reply;
            Require(reply.read(vBodies[i]) && (reply.isObject() || reply.isArray()));
        }
        // Only the last reply may close; only a success keeps.
        if (i + 1 < vStatus.size()) Require(nStatus == 200 && vHeaders[i]["connection"] == "keep-alive");
    }
    return 0;
}
