// The JSON-RPC server over real loopback connections: authorization, access
// control, routing, JSON-RPC objects and batches, keep-alive, warm-up, TLS
// and stopping with connections still open.
#include "rpc/rpchttpserver.h"

#include "rpc/rpcprotocol.h"
#include "test/util/rpc_server_setup.h"
#include "util/utiltime.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Drives the RPC server as a client would: a test sets options, starts the server threads, sends
// requests to nPort through TestHTTPClient and compares the status, the body and whether the
// connection stays open. Options are set before StartRPCThreads, and a test that needs another
// setting stops the server, changes it and starts again. Tests that expect calls to be answered
// end the warm-up first. The option maps, the log and fShutdownRequested outlive a single start,
// so tests that start several times clear them or note the log's length. ReplyJSON serves the
// tests that look at one field instead of the whole text.
UniValue ReplyJSON(const TestHTTPReply& reply)
{
    UniValue value;
    // EXPECT_TRUE and not ASSERT_TRUE, because gtest's fatal assertions need a function that
    // returns void. After a failed parse the value is still returned and the caller's own checks
    // run on it.
    EXPECT_TRUE(value.read(reply.strBody)) << reply.strBody;
    return value;
}

} // namespace

// During warm-up the reply has a null id although the request carries id 3, so a client cannot
// match it by id. The same call gets its id back once the warm-up has ended.
TEST_F(RPCServerTest, WarmupAnswersMinus28WithTheStatusText)
{
    // Set before the start, so that the first request already meets this text and not an earlier
    // one.
    SetRPCWarmupMessage("Loading block index...");
    StartRPCThreads();
    TestHTTPClient client(nPort);
    const TestHTTPReply reply = client.Post("{\"method\":\"echo\",\"id\":3}");
    EXPECT_EQ(reply.nStatus, 500);
    EXPECT_EQ(reply.strBody, "{\"result\":null,\"error\":{\"code\":-28,\"message\":\"Loading block index...\"},"
                             "\"id\":null}\n");
    EXPECT_TRUE(client.ClosedByPeer());

    // The switch works on the running server: no restart is needed, only a new connection, because
    // the error reply closed the first one.
    SetRPCWarmupFinished();
    TestHTTPClient after(nPort);
    EXPECT_EQ(after.Post("{\"method\":\"echo\",\"params\":[1],\"id\":3}").strBody,
              "{\"result\":[1],\"error\":null,\"id\":3}\n");
}

// A refused call costs the client its connection and at least 250 ms, while an accepted one is
// answered normally. The header cases cover the scheme word, the password's length and the blanks
// around the encoded part.
TEST_F(RPCServerTest, Authorization)
{
    EndRPCWarmup();
    StartRPCThreads();
    const std::string strCall = "{\"method\":\"echo\",\"params\":[\"x\"],\"id\":1}";

    TestHTTPClient none(nPort);
    // The second argument replaces the default header, so the empty text sends the call without
    // any Authorization line.
    TestHTTPReply reply = none.Post(strCall, "");
    EXPECT_EQ(reply.nStatus, 401);
    EXPECT_EQ(reply.Header("www-authenticate"), "Basic realm=\"jsonrpc\"");
    EXPECT_TRUE(none.ClosedByPeer());

    // The scheme must be spelled "Basic" exactly. One character more ("secretx") or less ("secre")
    // fails, so a match on a common prefix is not enough. Spaces and tabs before and after the
    // encoded part are ignored.
    const struct {
        std::string strHeader;
        int nStatus;
    } cases[] = {
        {"Authorization: Basic " + Base64Encode("user:wrong") + "\r\n", 401},
        {"Authorization: basic " + Base64Encode("user:secret") + "\r\n", 401},
        {"Authorization: Basic " + Base64Encode("user:secretx") + "\r\n", 401},
        {"Authorization: Basic " + Base64Encode("user:secre") + "\r\n", 401},
        {"Authorization: Bearer " + Base64Encode("user:secret") + "\r\n", 401},
        {"Authorization: Basic  \t" + Base64Encode("user:secret") + " \r\n", 200},
        {AuthHeader(), 200},
    };
    for (const auto& c : cases) {
        TestHTTPClient client(nPort);
        // The clock runs over the whole exchange, connection set-up excluded. Only a lower bound
        // is checked, so a slow machine cannot make the case fail.
        const int64_t nStart = GetTimeMilliseconds();
        reply = client.Post(strCall, c.strHeader);
        EXPECT_EQ(reply.nStatus, c.nStatus) << c.strHeader;
        if (c.nStatus == 401) {
            EXPECT_GE(GetTimeMilliseconds() - nStart, 250) << c.strHeader;
            EXPECT_TRUE(client.ClosedByPeer()) << c.strHeader;
        } else {
            EXPECT_EQ(reply.strBody, "{\"result\":[\"x\"],\"error\":null,\"id\":1}\n");
        }
    }
    // The log line ends right after the address, so it names the peer without its port.
    EXPECT_TRUE(LogHas("ThreadRPCServer incorrect password attempt from 127.0.0.1\n"));
}

// With no password configured, the start writes a cookie whose content works as "user:password"
// credentials. It exists only between start and stop.
TEST_F(RPCServerTest, CookieWhenNoPasswordIsSet)
{
    EndRPCWarmup();
    // The option is held in two maps, and both entries have to go before the start for the server
    // to see no password.
    mapOptions.erase("-rpcpassword");
    mapMultiOptions.erase("-rpcpassword");
    StartRPCThreads();
    std::string strCookie;
    ASSERT_TRUE(ReadRPCCookie(&strCookie));
    // 11 is the length of "__cookie__:", so this checks the fixed user name and the colon; what
    // follows differs and is not compared.
    EXPECT_EQ(strCookie.compare(0, 11, "__cookie__:"), 0);

    TestHTTPClient client(nPort);
    EXPECT_EQ(client.Post("{\"method\":\"echo\"}", AuthHeader(strCookie)).nStatus, 200);
    TestHTTPClient other(nPort);
    // A missing password setting must not turn into an accepted blank one.
    EXPECT_EQ(other.Post("{\"method\":\"echo\"}", AuthHeader("user:")).nStatus, 401);

    StopRPCThreads();
    // Without an argument ReadRPCCookie only reports whether a cookie can be read; after the stop
    // there is none.
    EXPECT_FALSE(ReadRPCCookie());
}

// Requests carry valid credentials, so that a 404 comes from the path and cannot be confused with
// a 401.
TEST_F(RPCServerTest, RoutingOfPaths)
{
    EndRPCWarmup();
    StartRPCThreads();
    // All three elements are std::string, since a braced list in a range-for needs a single type.
    // The middle path has the shape of a real transaction request, 64 hex digits and a format
    // suffix, and still gets the same 404 as "/x".
    for (const std::string& strPath : {std::string("/x"), "/rest/tx/" + std::string(64, 'a') + ".json",
                                       std::string("/rest")}) {
        TestHTTPClient client(nPort);
        EXPECT_EQ(client.Get(strPath, AuthHeader()).nStatus, 404) << strPath;
        EXPECT_TRUE(client.ClosedByPeer()) << strPath;
    }
    // A method other than GET or POST closes without a reply.
    TestHTTPClient put(nPort);
    // RequestText and Send are used because Post and Get fix the method. No reply is read: the
    // check is that the connection just ends.
    put.Send(TestHTTPClient::RequestText("PUT", "/", "{}", AuthHeader()));
    EXPECT_TRUE(put.ClosedByPeer());
}

// The error code decides the HTTP status: -32600 gives 400, -32601 gives 404, and the parse and
// command errors give 500. The id comes back as whatever JSON value was sent, and as null when it
// is absent or the body could not be read.
TEST_F(RPCServerTest, JSONRPCObjectsAndErrors)
{
    EndRPCWarmup();
    StartRPCThreads();
    // Replies are compared byte for byte, so key order and the final newline count. "result" and
    // "error" are both present even for a "2.0" request. Missing or null params act as an empty
    // array. Text that is no JSON gives "Parse error", while valid JSON of the wrong kind, such as
    // 5, gives "Top-level object parse error".
    const struct {
        std::string strBody;
        int nStatus;
        std::string strReply;
    } cases[] = {
        {"{\"method\":\"echo\",\"params\":[1,\"a\"],\"id\":\"q\",\"jsonrpc\":\"2.0\"}", 200,
         "{\"result\":[1,\"a\"],\"error\":null,\"id\":\"q\"}\n"},
        {"{\"method\":\"echo\",\"id\":[7]}", 200, "{\"result\":[],\"error\":null,\"id\":[7]}\n"},
        {"{\"method\":\"getblockcount\",\"params\":null}", 200, "{\"result\":-1,\"error\":null,\"id\":null}\n"},
        {"not json", 500, "{\"result\":null,\"error\":{\"code\":-32700,\"message\":\"Parse error\"},\"id\":null}\n"},
        {"", 500, "{\"result\":null,\"error\":{\"code\":-32700,\"message\":\"Parse error\"},\"id\":null}\n"},
        {"5", 500,
         "{\"result\":null,\"error\":{\"code\":-32700,\"message\":\"Top-level object parse error\"},\"id\":null}\n"},
        {"\"echo\"", 500,
         "{\"result\":null,\"error\":{\"code\":-32700,\"message\":\"Top-level object parse error\"},\"id\":null}\n"},
        {"{\"id\":4}", 400, "{\"result\":null,\"error\":{\"code\":-32600,\"message\":\"Missing method\"},\"id\":4}\n"},
        {"{\"method\":2,\"id\":4}", 400,
         "{\"result\":null,\"error\":{\"code\":-32600,\"message\":\"Method must be a string\"},\"id\":4}\n"},
        {"{\"method\":\"echo\",\"params\":{\"a\":1},\"id\":5}", 400,
         "{\"result\":null,\"error\":{\"code\":-32600,\"message\":\"Params must be an array\"},\"id\":5}\n"},
        {"{\"method\":\"nosuch\",\"id\":6}", 404,
         "{\"result\":null,\"error\":{\"code\":-32601,\"message\":\"Method not found\"},\"id\":6}\n"},
        {"{\"method\":\"fail\",\"id\":7}", 500,
         "{\"result\":null,\"error\":{\"code\":-1,\"message\":\"fail\\nalways fails\"},\"id\":7}\n"},
    };
    for (const auto& c : cases) {
        // Each case opens its own connection, because an error closes the one it was sent on.
        TestHTTPClient client(nPort);
        const TestHTTPReply reply = client.Post(c.strBody);
        EXPECT_EQ(reply.nStatus, c.nStatus) << c.strBody;
        EXPECT_EQ(reply.strBody, c.strReply) << c.strBody;
        EXPECT_EQ(reply.Header("content-type"), "application/json") << c.strBody;
        // Success keeps the connection open, every error closes it.
        EXPECT_EQ(client.ClosedByPeer(c.nStatus == 200 ? 300 : 5000), c.nStatus != 200) << c.strBody;
    }
}

// A batch is answered with 200 and keeps the connection open even when elements fail; the same
// failures sent alone would give 400, 404 or 500 and a close.
TEST_F(RPCServerTest, Batches)
{
    EndRPCWarmup();
    StartRPCThreads();
    TestHTTPClient client(nPort);
    TestHTTPReply reply = client.Post("[]");
    EXPECT_EQ(reply.nStatus, 200);
    EXPECT_EQ(reply.strBody, "[]\n");

    // Every element answered in order; failures do not stop the others.
    reply = client.Post("[{\"method\":\"echo\",\"params\":[1],\"id\":1},{\"id\":2},3,{\"method\":\"nosuch\",\"id\":4},"
                        "{\"method\":\"fail\",\"id\":5},{\"method\":\"getblockcount\",\"id\":6}]");
    EXPECT_EQ(reply.nStatus, 200);
    // An element that is an object keeps its id in the error, as with id 2. The bare 3 has no id
    // to give back, so its error carries null.
    EXPECT_EQ(reply.strBody,
              "[{\"result\":[1],\"error\":null,\"id\":1},"
              "{\"result\":null,\"error\":{\"code\":-32600,\"message\":\"Missing method\"},\"id\":2},"
              "{\"result\":null,\"error\":{\"code\":-32600,\"message\":\"Invalid Request object\"},\"id\":null},"
              "{\"result\":null,\"error\":{\"code\":-32601,\"message\":\"Method not found\"},\"id\":4},"
              "{\"result\":null,\"error\":{\"code\":-1,\"message\":\"fail\\nalways fails\"},\"id\":5},"
              "{\"result\":-1,\"error\":null,\"id\":6}]\n");
    // Waits 300 ms for a close that must not come.
    EXPECT_FALSE(client.ClosedByPeer(300));
}

// The length limit is applied to the announced Content-Length. A server that waited for the
// 40,000,000 bytes would leave Receive without this reply.
TEST_F(RPCServerTest, BodyLimitBeforeParsing)
{
    EndRPCWarmup();
    StartRPCThreads();
    TestHTTPClient client(nPort);
    // Announced but never sent: nothing is read, the call fails as JSON.
    client.Send("POST / HTTP/1.1\r\nContent-Length: 40000000\r\n" + AuthHeader() + "\r\n");
    const TestHTTPReply reply = client.Receive();
    EXPECT_EQ(reply.nStatus, 500);
    // Only the code is compared, so the wording of the message is free to change.
    EXPECT_EQ(find_value(ReplyJSON(reply)["error"], "code").get_int(), RPCERR_PARSE);
    EXPECT_TRUE(client.ClosedByPeer());
}

// Connection reuse depends on three things: the request's Connection header, its HTTP version and
// the server option. The reply's own Connection header must agree with what the server then does.
TEST_F(RPCServerTest, KeepAlive)
{
    EndRPCWarmup();
    StartRPCThreads();
    TestHTTPClient client(nPort);
    for (int i = 0; i < 3; i++) {
        // The counter is echoed back, so a reply left over from the previous call on the same
        // connection would show up as a wrong number.
        const TestHTTPReply reply = client.Post("{\"method\":\"echo\",\"params\":[" + std::to_string(i) + "]}");
        EXPECT_EQ(reply.Header("connection"), "keep-alive");
        EXPECT_EQ(ReplyJSON(reply)["result"][0].get_int(), i);
    }
    // The client asks for close.
    TestHTTPReply reply = client.Post("{\"method\":\"echo\"}", AuthHeader() + "Connection: close\r\n");
    EXPECT_EQ(reply.nStatus, 200);
    EXPECT_EQ(reply.Header("connection"), "close");
    EXPECT_TRUE(client.ClosedByPeer());

    // HTTP/1.0 without a header means close.
    TestHTTPClient old(nPort);
    // Content-Length 17 is the exact length of {"method":"echo"}. A larger value would leave the
    // server waiting for more, a smaller one would cut the JSON.
    old.Send("POST / HTTP/1.0\r\nContent-Length: 17\r\n" + AuthHeader() + "\r\n{\"method\":\"echo\"}");
    EXPECT_EQ(old.Receive().mapHeaders["connection"], "close");
    EXPECT_TRUE(old.ClosedByPeer());

    // The server option turns it off.
    StopRPCThreads();
    // Set while the server is stopped, so that the next start picks it up.
    SetOption("-rpckeepalive", "0");
    StartRPCThreads();
    TestHTTPClient off(nPort);
    EXPECT_EQ(off.Post("{\"method\":\"echo\"}").mapHeaders["connection"], "close");
    EXPECT_TRUE(off.ClosedByPeer());
}

// Connections that send a request a byte at a time hold the workers only
// until another client waits: with every worker held, the slow ones are let
// go, one per waiting client, and the call is answered.
TEST_F(RPCServerTest, SlowClientsCannotHoldEveryWorker)
{
    EndRPCWarmup();
    // The log line checked at the end belongs to the debug output, so the rpc category and fDebug
    // are switched on before the start.
    SetOption("-debug", "rpc");
    fDebug = true;
    StartRPCThreads(); // four workers by default
    std::vector<std::unique_ptr<TestHTTPClient>> vSlow;
    // Eight slow clients are twice the number of workers. The first byte "P" begins a request, so
    // these connections count as slow ones and not as idle ones.
    for (int i = 0; i < 8; i++) {
        vSlow.push_back(std::make_unique<TestHTTPClient>(nPort));
        vSlow.back()->Send("P");
    }
    std::atomic<bool> fDone{false};
    std::thread drip([&] {
        // Never silent long enough for the read time-out.
        const std::string strLine = "OST / HTTP/1.1\r\nX-Slow: ";
        // The index stops at the last character. The text has 24 characters, so after index 23 the
        // thread repeats the final space: the X-Slow header never ends and the request is never
        // complete.
        for (size_t i = 0; !fDone; i++) {
            for (auto& client : vSlow)
                client->SendIgnoringErrors(std::string(1, strLine[std::min(i, strLine.size() - 1)]));
            SleepMilliseconds(200);
        }
    });
    // Leaves time for the slow clients to occupy the workers before the first real call arrives.
    SleepMilliseconds(500);
    for (int i = 0; i < 3; i++) {
        TestHTTPClient client(nPort);
        const TestHTTPReply reply = client.Post("{\"method\":\"echo\",\"params\":[" + std::to_string(i) + "]}");
        EXPECT_EQ(reply.nStatus, 200) << i;
        EXPECT_EQ(reply.strBody, "{\"result\":[" + std::to_string(i) + "],\"error\":null,\"id\":null}\n");
    }
    // Has to come before the join, as the thread loops until it sees the flag. The thread uses
    // vSlow and fDone by reference, so it must be finished before they go out of scope.
    fDone = true;
    drip.join();
    EXPECT_TRUE(LogHas("Closing a slow RPC connection: every worker is busy and a client waits\n"));
    // A global that outlives the test, so it is put back for the tests that follow.
    fDebug = false;
}

// 64 clients that keep their connections between calls, against the four
// workers: a connection idle between calls is closed for a waiting client
// (the client reconnects), and a reply while clients wait says close, so
// every call is answered within a second.
TEST_F(RPCServerTest, ManyKeepAliveClientsShareTheWorkers)
{
    EndRPCWarmup();
    StartRPCThreads();
    // 64 clients with 5 calls each make 320 answers, all of which must arrive.
    const int nClients = 64, nCalls = 5;
    std::atomic<int> nAnswered{0};
    std::atomic<int64_t> nSlowestMs{0};
    std::vector<std::thread> vThreads;
    for (int c = 0; c < nClients; c++) {
        // c is captured by value because the loop changes it while the thread runs. Everything
        // else is shared by reference and stays alive until the joins below.
        vThreads.emplace_back([&, c] {
            const std::string strCall = "{\"method\":\"echo\",\"params\":[" + std::to_string(c) + "]}";
            std::unique_ptr<TestHTTPClient> client;
            for (int i = 0; i < nCalls; i++) {
                // Taken before the first attempt, so the time includes a failed try on a kept
                // connection and the reconnect.
                const int64_t nStart = GetTimeMilliseconds();
                TestHTTPReply reply;
                // A kept connection may have been closed while idle: the call
                // is made again on a new one.
                if (client) reply = client->Post(strCall);
                // Also true when there was no client to call with, as the default reply does not
                // have status 200. The first call of each thread therefore connects here.
                if (reply.nStatus != 200) {
                    client = std::make_unique<TestHTTPClient>(nPort);
                    reply = client->Post(strCall);
                }
                const int64_t nTook = GetTimeMilliseconds() - nStart;
                int64_t nPrev = nSlowestMs;
                // Keeps the maximum without a lock. With nTook 40 and nPrev 30, another thread may
                // store 50 first: the exchange then fails, loads 50 into nPrev, and 40 > 50 ends
                // the loop. Had it loaded 35, the loop would try again.
                while (nTook > nPrev && !nSlowestMs.compare_exchange_weak(nPrev, nTook)) {
                }
                // The brackets make the match exact: client 1 looks for "[1]", which does not
                // occur in client 12's "[12]".
                if (reply.nStatus == 200 && reply.strBody.find("[" + std::to_string(c) + "]") != std::string::npos)
                    nAnswered++;
                // After a reply that announces a close the connection is dropped here, so the next
                // call does not waste an attempt on it.
                if (reply.Header("connection") != "keep-alive") client.reset();
                // The pause leaves kept connections idle between calls, the state in which the
                // server may close them for others.
                SleepMilliseconds(100);
            }
        });
    }
    for (std::thread& t : vThreads)
        t.join();
    // The threads only update atomics; gtest checks run here, after every thread has been joined.
    EXPECT_EQ(nAnswered, nClients * nCalls);
    EXPECT_LT(nSlowestMs, 1000);
}

// Checks the address rule directly first, then through real connections from loopback and from
// this machine's own outside address.
TEST_F(RPCServerTest, ClientAddressFilter)
{
    EndRPCWarmup();
    SetOption("-rpcallowip", "10.0.0.0/8");
    SetOption("-rpcallowip", "fd12::/16");
    StartRPCThreads();
    const struct {
        const char* pszAddress;
        bool fAllowed;
    } cases[] = {
        {"10.1.2.3", true},      {"192.168.1.5", false},   {"127.0.0.1", true},       {"127.9.9.9", true},
        {"::1", true},           {"::ffff:10.1.2.3", true}, {"::ffff:192.168.1.5", false},
        {"::10.1.2.3", true},    {"::", false},            {"fd12::5", true},        {"fd13::5", false},
        {"fe80::1", false},
    };
    // Asking the function directly allows addresses that this machine could not connect from.
    for (const auto& c : cases)
        EXPECT_EQ(IsRPCClientAllowed(boost::asio::ip::make_address(c.pszAddress)), c.fAllowed) << c.pszAddress;

    // Bound to the any addresses: IPv4 loopback is served through the
    // dual-stack socket, which is the only listener.
    EXPECT_TRUE(LogHas("Binding RPC on address :: port " + std::to_string(nPort) + " (IPv4+IPv6 bind any: 1)"));
    EXPECT_FALSE(LogHas("Binding RPC on address 0.0.0.0"));
    TestHTTPClient local(nPort);
    EXPECT_EQ(local.Post("{\"method\":\"echo\"}").nStatus, 200);

    // A real peer outside the allowed subnets.
    const std::string strOwnAddress = NonLoopbackIPv4Address();
    // Skips only the rest: the checks above have already run and a failure there still counts.
    if (strOwnAddress.empty()) GTEST_SKIP() << "no address outside loopback";
    TestHTTPClient outside(nPort, false, strOwnAddress, strOwnAddress);
    // The TCP connection itself is accepted. The refusal comes as an HTTP reply with 403, although
    // the credentials are right.
    ASSERT_TRUE(outside.Connected());
    EXPECT_EQ(outside.Post("{\"method\":\"echo\"}").nStatus, 403);
    EXPECT_TRUE(outside.ClosedByPeer());

    StopRPCThreads();
    // A single address without a mask is a valid entry and admits the same peer that was refused
    // before.
    SetOption("-rpcallowip", strOwnAddress);
    StartRPCThreads();
    TestHTTPClient allowed(nPort, false, strOwnAddress, strOwnAddress);
    EXPECT_EQ(allowed.Post("{\"method\":\"echo\"}").nStatus, 200);
}

// Plain HTTP is warned of only when an allowed subnet reaches beyond
// loopback, although any "-rpcallowip" makes the server listen on every
// interface.
TEST_F(RPCServerTest, PlainHTTPWarningOnlyBeyondLoopback)
{
    // No call is sent in this test, so the warm-up is left as it is; only the start and its log
    // output matter.
    const std::string strWarning = "WARNING: RPC connections from beyond loopback are allowed without -rpcssl";
    const struct {
        std::vector<std::string> vAllowed;
        bool fWarns;
    } cases[] = {
        {{}, false},
        {{"127.0.0.1"}, false},
        {{"127.0.0.0/8", "::1"}, false},
        {{"127.0.0.1/255.0.0.255"}, false},
        {{"::ffff:127.0.0.1"}, false},
        {{"127.0.0.0/7"}, true},
        {{"127.0.0.0/0.255.255.255"}, true},
        {{"10.0.0.0/8"}, true},
        {{"::/0"}, true},
        {{"::1/127"}, true},
        {{"127.0.0.1", "192.168.1.5"}, true},
    };
    for (const auto& c : cases) {
        // The label for failure messages is the last entry; back() needs a non-empty vector, hence
        // "none".
        const std::string strCase = c.vAllowed.empty() ? "none" : c.vAllowed.back();
        // SetOption adds to the values already there, so the previous case's subnets have to be
        // removed first.
        mapOptions.erase("-rpcallowip");
        mapMultiOptions.erase("-rpcallowip");
        for (const std::string& strAllow : c.vAllowed)
            SetOption("-rpcallowip", strAllow);
        // The log grows across the cases. Searching from its present length keeps a warning of an
        // earlier case from counting for this one.
        const size_t nLogStart = dataDir.ReadDebugLog().size();
        StartRPCThreads();
        EXPECT_TRUE(IsRPCServerRunning()) << strCase;
        EXPECT_EQ(dataDir.ReadDebugLog().find(strWarning, nLogStart) != std::string::npos, c.fWarns) << strCase;
        StopRPCThreads();
    }
}

// A start that fails requests a shutdown, shows a message and leaves no server running, yet
// StopRPCThreads must still clean up after it.
TEST_F(RPCServerTest, StartErrors)
{
    const struct {
        std::vector<std::pair<std::string, std::string>> vOptions;
        std::string strMessage;
    } cases[] = {
        {{{"-rpcallowip", "localhost"}},
         "Invalid -rpcallowip subnet specification: localhost. Valid are a single IP (e.g. 1.2.3.4), a "
         "network/netmask (e.g. 1.2.3.4/255.255.255.0) or a network/CIDR (e.g. 1.2.3.4/24)."},
        {{{"-rpcallowip", "10.0.0.0/8"}, {"-rpcbind", "localhost"}},
         "Could not parse -rpcbind value localhost as network address"},
        {{{"-rpcallowip", "10.0.0.0/8"}, {"-rpcbind", "192.0.2.77"}},
         "An error occurred while setting up the RPC address 192.0.2.77 port "},
    };
    for (const auto& c : cases) {
        for (const auto& option : c.vOptions)
            SetOption(option.first, option.second);
        // A failed start sets this flag. Without the reset, the check below would pass on the
        // previous case's failure.
        fShutdownRequested = false;
        StartRPCThreads();
        EXPECT_TRUE(IsShutdownRequested()) << c.strMessage;
        EXPECT_FALSE(IsRPCServerRunning()) << c.strMessage;
        // Fatal on failure, because back() on an empty list is undefined.
        ASSERT_FALSE(Messages().empty());
        // Compared as a prefix, since the port and the system's error text follow in the last
        // case.
        EXPECT_EQ(Messages().back().substr(0, c.strMessage.size()), c.strMessage);
        StopRPCThreads();
        EXPECT_EQ(rpc_io_service, nullptr);
        for (const auto& option : c.vOptions) {
            mapOptions.erase(option.first);
            mapMultiOptions.erase(option.first);
        }
    }
    EXPECT_TRUE(LogHas("ERROR: Binding RPC on address 192.0.2.77 port "));

    // "-rpcbind" alone is ignored: loopback only.
    fShutdownRequested = false;
    // The loop above removed "-rpcallowip", so this option stands alone. The wildcard address is
    // not used; the two loopback listeners are opened instead.
    SetOption("-rpcbind", "0.0.0.0");
    StartRPCThreads();
    EXPECT_TRUE(IsRPCServerRunning());
    EXPECT_TRUE(LogHas("WARNING: option -rpcbind was ignored because -rpcallowip was not specified"));
    EXPECT_TRUE(LogHas("Binding RPC on address ::1 port "));
    EXPECT_TRUE(LogHas("Binding RPC on address 127.0.0.1 port "));
}

// Starts three times: without a certificate, with an unusable key and with a valid pair. Both
// failures must stop the start instead of falling back to plain HTTP.
TEST_F(RPCServerTest, TLS)
{
    EndRPCWarmup();
    SetOption("-rpcssl", "1");

    // Without the certificate the server does not start at all.
    StartRPCThreads();
    EXPECT_TRUE(IsShutdownRequested());
    EXPECT_FALSE(IsRPCServerRunning());
    EXPECT_TRUE(LogHas("ThreadRPCServer ERROR: missing server certificate file "));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find("server.cert"), std::string::npos);
    // Nothing listens on the port after the failed start, so even the TCP connection fails.
    EXPECT_FALSE(TestHTTPClient(nPort).Connected());
    StopRPCThreads();

    // A key file that is not a key.
    const boost::filesystem::path pathDir = GetDataDirectory(true);
    // Written under the default file names, so the later start finds them without further options.
    WriteSelfSignedCertificate(pathDir / "server.cert", pathDir / "server.pem");
    dataDir.WriteFile("other.pem", "not a key");
    SetOption("-rpcsslprivatekeyfile", (dataDir.Root() / "other.pem").string());
    fShutdownRequested = false;
    StartRPCThreads();
    EXPECT_TRUE(IsShutdownRequested());
    EXPECT_FALSE(IsRPCServerRunning());
    // Messages are collected over the whole test: the first is from the missing certificate, the
    // second from the bad key.
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_NE(Messages()[1].find("could not be loaded"), std::string::npos);
    StopRPCThreads();

    // Without the option the server goes back to server.pem, the key that matches the certificate.
    mapOptions.erase("-rpcsslprivatekeyfile");
    fShutdownRequested = false;
    StartRPCThreads();
    ASSERT_TRUE(IsRPCServerRunning());
    TestHTTPClient client(nPort, true);
    // Two calls on one client show that the TLS session is kept between requests.
    for (int i = 0; i < 2; i++) {
        const TestHTTPReply reply = client.Post("{\"method\":\"echo\",\"params\":[\"tls\"]}");
        EXPECT_EQ(reply.nStatus, 200);
        EXPECT_EQ(ReplyJSON(reply)["result"][0].get_str(), "tls");
    }

    // Plain HTTP to the TLS server gets no HTTP reply.
    TestHTTPClient plain(nPort);
    plain.Send(TestHTTPClient::RequestText("POST", "/", "{}", AuthHeader()));
    EXPECT_NE(plain.Receive().nStatus, 200);
}

// With TLS a peer outside the allowed subnets is dropped before the handshake, so it gets no 403
// as it would over plain HTTP.
TEST_F(RPCServerTest, RefusedPeerGetsNoTLSHandshake)
{
    const std::string strOwnAddress = NonLoopbackIPv4Address();
    if (strOwnAddress.empty()) GTEST_SKIP() << "no address outside loopback";
    EndRPCWarmup();
    const boost::filesystem::path pathDir = GetDataDirectory(true);
    WriteSelfSignedCertificate(pathDir / "server.cert", pathDir / "server.pem");
    SetOption("-rpcssl", "1");
    // Any allowed subnet makes the server listen beyond loopback; otherwise the connection below
    // would not reach it.
    SetOption("-rpcallowip", "10.0.0.0/8");
    StartRPCThreads();
    TestHTTPClient outside(nPort, true, strOwnAddress, strOwnAddress);
    ASSERT_TRUE(outside.Connected());
    // The client's handshake finds the connection closed.
    EXPECT_NE(outside.Post("{\"method\":\"echo\"}").nStatus, 200);
}

TEST_F(RPCServerTest, StopWithIdleConnectionsOpen)
{
    EndRPCWarmup();
    // Two workers match the two connections opened below, so the stop has to work while both may
    // be held.
    SetOption("-rpcthreads", "2");
    StartRPCThreads();
    // One keep-alive client between calls, one that never sends.
    TestHTTPClient idle(nPort);
    EXPECT_EQ(idle.Post("{\"method\":\"echo\"}").nStatus, 200);
    TestHTTPClient silent(nPort);
    // Gives the server time to take the silent connection before the stop begins.
    SleepMilliseconds(200);

    // Runs on its own thread so that the wait can be timed: the stop must return within 20 seconds
    // although neither client closes.
    auto stopped = std::async(std::launch::async, [] { StopRPCThreads(); });
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(rpc_io_service, nullptr);
    EXPECT_TRUE(idle.ClosedByPeer());
    EXPECT_TRUE(silent.ClosedByPeer());
}

// The command only requests the shutdown. Its reply is still delivered with status 200, and the
// connection closes after that.
TEST_F(RPCServerTest, StopCommandRepliesBeforeTheStop)
{
    EndRPCWarmup();
    StartRPCThreads();
    TestHTTPClient client(nPort);
    const TestHTTPReply reply = client.Post("{\"method\":\"stop\",\"id\":1}");
    EXPECT_EQ(reply.nStatus, 200);
    EXPECT_EQ(reply.strBody, "{\"result\":\"KLQCOIN server stopping\",\"error\":null,\"id\":1}\n");
    EXPECT_TRUE(IsShutdownRequested());
    // The loop sees the request before it reads again.
    EXPECT_TRUE(client.ClosedByPeer());
}
