// Requests per second and latency of the JSON-RPC server on loopback: four
// workers, keep-alive clients each sending a block-count call after the
// previous reply. The call is a table row of its own that reads the chain
// height under cs_main, as a not thread-safe command does.
#include "chain/main.h"
#include "rpc/rpchttpserver.h"
#include "rpc/rpcserver.h"
#include "util/chainparamsbase.h"
#include "util/logging.h"
#include "util/util.h"
#include "util/utilstrencodings.h"

#include <benchmark/benchmark.h>
#include <boost/asio/ip/tcp.hpp>
#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

UniValue BenchBlockCount(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0) throw std::runtime_error("getblockcount");
    return chainActive.Height();
}

const CRPCCommandEntry vBenchEntries[] = {
    {"blockchain", "getblockcount", &BenchBlockCount, true, false, false},
};
const CRPCCommandTable benchTable(std::begin(vBenchEntries), std::end(vBenchEntries));

uint16_t FreePort()
{
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::address_v4::loopback(), 0});
    return acceptor.local_endpoint().port();
}

// A blocking keep-alive connection that sends one request and reads one
// reply at a time. The server closes idle kept connections when more are
// open than it has workers; a call that finds its connection closed before
// any reply byte opens a new one and sends again (the call is idempotent).
// Failures are values: no exception leaves a client thread.
class BenchClient
{
public:
    explicit BenchClient(uint16_t nPortIn) : nPort(nPortIn)
    {
        const std::string strBody = "{\"method\":\"getblockcount\",\"params\":[],\"id\":1}";
        strRequest = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nAuthorization: Basic " +
                     Base64Encode("bench:password") + "\r\nContent-Length: " + std::to_string(strBody.size()) +
                     "\r\n\r\n" + strBody;
    }
    ~BenchClient() { Disconnect(); }
    BenchClient(const BenchClient&) = delete;
    BenchClient& operator=(const BenchClient&) = delete;

    // Connections opened again after the server closed one.
    int nReconnects = 0;

    // One call and its reply; false with the reason in strError.
    bool Call(std::string& strError)
    {
        for (int nTry = 0; nTry < MAX_TRIES; nTry++) {
            if (fd < 0 && !Connect(strError)) return false;
            if (nTry > 0) nReconnects++;
            bool fClosedBeforeReply = false;
            if (CallOnce(fClosedBeforeReply, strError)) return true;
            Disconnect();
            if (!fClosedBeforeReply) return false;
        }
        strError = "connection closed " + std::to_string(MAX_TRIES) + " times in a row";
        return false;
    }

private:
    static const int MAX_TRIES = 5;
    uint16_t nPort;
    int fd = -1;
    std::string strRequest;

    bool Connect(std::string& strError)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) {
            strError = "socket failed";
            return false;
        }
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(nPort);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
            Disconnect();
            strError = "connect failed";
            return false;
        }
        int nOne = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &nOne, sizeof(nOne));
        return true;
    }

    void Disconnect()
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    // fClosedBeforeReply: the server had closed the connection (a failed
    // send, a reset, or the end of the stream before any reply byte).
    bool CallOnce(bool& fClosedBeforeReply, std::string& strError)
    {
        // MSG_NOSIGNAL: a closed connection is an error value, not SIGPIPE.
        if (::send(fd, strRequest.data(), strRequest.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(strRequest.size())) {
            fClosedBeforeReply = true;
            strError = "send failed";
            return false;
        }
        std::string strReply;
        size_t nHeaderEnd = std::string::npos;
        size_t nTotal = 0;
        char buf[4096];
        while (nHeaderEnd == std::string::npos || strReply.size() < nTotal) {
            const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
            if (n <= 0) {
                fClosedBeforeReply = strReply.empty();
                strError = "connection closed";
                return false;
            }
            strReply.append(buf, static_cast<size_t>(n));
            if (nHeaderEnd == std::string::npos) {
                nHeaderEnd = strReply.find("\r\n\r\n");
                if (nHeaderEnd == std::string::npos) continue;
                const size_t nLen = strReply.find("Content-Length: ");
                if (nLen == std::string::npos || nLen > nHeaderEnd) {
                    strError = "reply without Content-Length";
                    return false;
                }
                nTotal = nHeaderEnd + 4 + std::strtoul(strReply.c_str() + nLen + 16, nullptr, 10);
            }
        }
        if (strReply.compare(0, 12, "HTTP/1.1 200") != 0) {
            strError = "bad reply";
            return false;
        }
        return true;
    }
};

void RPCServerRequests(benchmark::State& state)
{
    const int nClients = static_cast<int>(state.range(0));
    const int nCallsPerClient = 2000;

    namespace fs = boost::filesystem;
    const fs::path pathRoot = fs::temp_directory_path() / fs::unique_path("klq-bench-%%%%-%%%%");
    fs::create_directories(pathRoot);
    mapOptions.clear();
    mapMultiOptions.clear();
    mapOptions["-datadir"] = pathRoot.string();
    SelectBaseParams(CBaseChainParams::REGTEST);
    ClearDataDirectoryCache();
    const uint16_t nPort = FreePort();
    mapOptions["-rpcport"] = std::to_string(nPort);
    mapOptions["-rpcuser"] = "bench";
    mapOptions["-rpcpassword"] = "password";
    mapOptions["-rpcthreads"] = "4";
    if (GetRPCWarmupState()) SetRPCWarmupFinished();
    pRPCServerTable = &benchTable;
    StartRPCThreads();
    if (!IsRPCServerRunning()) {
        state.SkipWithError("server did not start");
        return;
    }

    std::vector<double> vLatencyUs;
    int nReconnects = 0;
    std::string strFailure;
    for (auto _ : state) {
        std::vector<std::vector<double>> vPerClient(nClients);
        std::vector<int> vReconnects(nClients, 0);
        std::vector<std::string> vErrors(nClients);
        std::vector<std::thread> vThreads;
        const auto tStart = std::chrono::steady_clock::now();
        for (int c = 0; c < nClients; c++) {
            vThreads.emplace_back([&, c] {
                BenchClient client(nPort);
                vPerClient[c].reserve(nCallsPerClient);
                for (int i = 0; i < nCallsPerClient; i++) {
                    const auto t0 = std::chrono::steady_clock::now();
                    std::string strError;
                    if (!client.Call(strError)) {
                        vErrors[c] = strError.empty() ? "call failed" : strError;
                        break;
                    }
                    vPerClient[c].push_back(
                        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
                }
                vReconnects[c] = client.nReconnects;
            });
        }
        for (std::thread& t : vThreads)
            t.join();
        const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
        size_t nCalls = 0;
        for (int c = 0; c < nClients; c++) {
            vLatencyUs.insert(vLatencyUs.end(), vPerClient[c].begin(), vPerClient[c].end());
            nCalls += vPerClient[c].size();
            nReconnects += vReconnects[c];
            if (strFailure.empty() && !vErrors[c].empty()) strFailure = "client " + std::to_string(c) + ": " + vErrors[c];
        }
        state.counters["req/s"] = static_cast<double>(nCalls) / dSeconds;
    }
    state.counters["reconnects"] = nReconnects;
    if (!strFailure.empty()) {
        state.SkipWithError(strFailure.c_str());
    } else {
        std::sort(vLatencyUs.begin(), vLatencyUs.end());
        state.counters["p50_us"] = vLatencyUs[vLatencyUs.size() / 2];
        state.counters["p99_us"] = vLatencyUs[vLatencyUs.size() * 99 / 100];
        state.counters["max_us"] = vLatencyUs.back();
    }

    StopRPCThreads();
    pRPCServerTable = &rpcCommandTable;
    mapOptions.clear();
    ClearDataDirectoryCache();
    fs::remove_all(pathRoot);
}

} // namespace

// Four workers serve four keep-alive connections at a time: with sixteen
// clients the server closes idle kept connections, and their clients
// reconnect ("reconnects" counts them).
BENCHMARK(RPCServerRequests)->Arg(4)->Arg(16)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
