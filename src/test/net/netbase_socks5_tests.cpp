// Tests of the SOCKS5 client against a scripted stand-in proxy on loopback:
// greetings, authentication, every reply code, bound-address types,
// truncated answers, time-outs, and connections through the proxy table.
#include "net/netbase.h"

#include "test/util/log_capture.h"
#include "util/utilstrencodings.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

// Appending byte by byte keeps zeros, which would end a string made from a plain literal: {5, 1,
// 0} gives a string of size 3.
std::string Bytes(std::initializer_list<int> bytes)
{
    std::string str;
    for (int b : bytes)
        str.push_back(static_cast<char>(b));
    return str;
}

// Reads exactly n bytes, waiting at most 5 s in all; false on close or time-out.
bool ReadFor(int hSocket, size_t n, std::string& strOut)
{
    char buf[512];
    while (n > 0) {
        struct pollfd pfd = {hSocket, POLLIN, 0};
        if (poll(&pfd, 1, 5000) <= 0) return false;
        // Asking for no more than n leaves the bytes of the next message in the socket for the
        // next step.
        const ssize_t ret = recv(hSocket, buf, std::min(n, sizeof(buf)), 0);
        if (ret <= 0) return false;
        // Bytes are appended as they come, so after a failure strOut still holds the part that did
        // arrive.
        strOut.append(buf, ret);
        n -= ret;
    }
    return true;
}

// A stand-in SOCKS5 proxy on 127.0.0.1. It accepts one connection and plays a
// script: each step reads a number of bytes (or a whole username/password
// message) and then sends its answer. After the script it reads until the
// client closes. Everything it read is kept for the test.
class FakeSocks5Proxy
{
public:
    // A marker rather than a length: the size of a username/password message is known only once
    // its own length bytes have been read.
    static const size_t AUTH_MESSAGE = SIZE_MAX;
    struct Step
    {
        size_t nRead;
        // Empty means send nothing, which plays a proxy that falls silent while the connection
        // stays open.
        std::string strReply;
    };

    // The port is left at 0, so the system picks a free one and getsockname tells which. The
    // socket listens before the constructor returns, so a client can connect at once, even if the
    // thread has not run yet. The thread starts last because Serve uses the script and the
    // listening socket.
    explicit FakeSocks5Proxy(std::vector<Step> scriptIn) : script(std::move(scriptIn))
    {
        hListen = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        struct sockaddr_in sa = {};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(hListen, reinterpret_cast<struct sockaddr*>(&sa), sizeof(sa)), 0);
        EXPECT_EQ(listen(hListen, 1), 0);
        socklen_t len = sizeof(sa);
        getsockname(hListen, reinterpret_cast<struct sockaddr*>(&sa), &len);
        nPort = ntohs(sa.sin_port);
        thread = std::thread([this] { Serve(); });
    }
    ~FakeSocks5Proxy()
    {
        // The thread may still be polling or accepting on hListen, so it has to end before the
        // socket is closed. If no client ever came, this waits out the 5 s poll in Serve.
        Join();
        close(hListen);
    }

    CService Service() const { return CService("127.0.0.1", nPort); }

    // All bytes the client sent; waits for the client to close first.
    const std::string& Received()
    {
        // Joining first is what lets strReceived be read without a lock. The caller should have
        // closed its socket by then; otherwise the wait lasts until the proxy's own poll gives up.
        Join();
        return strReceived;
    }

private:
    void Join()
    {
        // The check allows repeated calls: a test calls Received, perhaps twice, and the
        // destructor joins again.
        if (thread.joinable()) thread.join();
    }

    void Serve()
    {
        struct pollfd pfd = {hListen, POLLIN, 0};
        if (poll(&pfd, 1, 5000) <= 0) return;
        const int hConn = accept(hListen, nullptr, nullptr);
        if (hConn < 0) return;
        for (const Step& step : script) {
            bool fRead;
            if (step.nRead == AUTH_MESSAGE) {
                std::string strHead;
                // The head is the version byte and the username length. It goes to its own string
                // because the length is needed for the next read; {1, 5} means that 5 name bytes
                // follow. For "alice" and "secret-pw" the whole message is 2 + 5 + 1 + 9 = 17
                // bytes.
                fRead = ReadFor(hConn, 2, strHead);
                strReceived += strHead;
                // The && keeps strHead[1] from being read when the head did not arrive in full.
                // The cast matters for lengths above 127, which a signed char would turn into a
                // huge size_t.
                fRead = fRead && ReadFor(hConn, static_cast<unsigned char>(strHead[1]), strReceived);
                std::string strPassLen;
                fRead = fRead && ReadFor(hConn, 1, strPassLen);
                strReceived += strPassLen;
                fRead = fRead && ReadFor(hConn, static_cast<unsigned char>(strPassLen[0]), strReceived);
            } else {
                fRead = ReadFor(hConn, step.nRead, strReceived);
            }
            // Leaves the script but not the connection: the loop below still collects until the
            // client closes.
            if (!fRead) break;
            // MSG_NOSIGNAL turns a send to a client that has already closed into an error instead
            // of a signal that would end the test program.
            if (!step.strReply.empty()) send(hConn, step.strReply.data(), step.strReply.size(), MSG_NOSIGNAL);
        }
        // Collect whatever else arrives until the client closes.
        char buf[512];
        // Holding the connection open makes a short or missing answer look like a time-out to the
        // client, not a close. Whatever the client sends beyond the script lands in strReceived
        // too, so comparing it exactly also catches extra bytes.
        while (true) {
            struct pollfd pfdConn = {hConn, POLLIN, 0};
            if (poll(&pfdConn, 1, 5000) <= 0) break;
            const ssize_t ret = recv(hConn, buf, sizeof(buf), 0);
            if (ret <= 0) break;
            strReceived.append(buf, ret);
        }
        close(hConn);
    }

    std::vector<Step> script;
    int hListen = -1;
    uint16_t nPort = 0;
    // Written by the serving thread alone and read by the test only after the join.
    std::string strReceived;
    std::thread thread;
};

const std::string DEST = "example.com";
const int DEST_PORT = 8333;
// Version 5, one method offered, method 0 (no authentication). The form with credentials offers
// two, 0 and 2, where 2 is username and password.
const std::string GREETING = Bytes({5, 1, 0});
const std::string GREETING_AUTH = Bytes({5, 2, 0, 2});
// Version 5, command 1 (connect), a reserved zero, address type 3 (domain name), the name's length
// 11, the name, then the port with its high byte first: 8333 is 0x208D. The constants it is built
// from must stand above it, since they are initialized in order.
const std::string REQUEST = Bytes({5, 1, 0, 3, 11}) + DEST + Bytes({0x20, 0x8D});
const size_t REQUEST_SIZE = 4 + 1 + 11 + 2;
const std::string BOUND_V4 = Bytes({5, 0, 0, 1, 1, 2, 3, 4, 0, 80});

class Socks5Test : public LogCaptureTest
{
protected:
    // Connects to the proxy and runs the handshake; the socket is closed
    // afterwards in every case.
    bool Handshake(FakeSocks5Proxy& proxy, const std::string& strDest, const SocksCredentials* auth, int& hSocketAfter)
    {
        int hSocket = -1;
        EXPECT_TRUE(ConnectSocketDirectly(proxy.Service(), hSocket, 1000));
        // The 300 ms limit keeps the cases with silent or cut answers short, and well below the 5
        // s the proxy waits, so it is the client that gives up first.
        const bool fResult = Socks5Handshake(strDest, DEST_PORT, auth, hSocket, 300);
        // Copied before the close below, so the caller sees the handle as the handshake itself
        // left it.
        hSocketAfter = hSocket;
        CloseSocketHandle(hSocket);
        return fResult;
    }
};

} // namespace

TEST_F(Socks5Test, Handshakes)
{
    SocksCredentials alice{"alice", "secret-pw"};
    const std::string strAuthMessage = Bytes({1, 5}) + "alice" + Bytes({9}) + "secret-pw";
    struct Case
    {
        const char* name;
        std::vector<FakeSocks5Proxy::Step> script;
        const SocksCredentials* auth;
        // The text as logged after "ERROR: ", without the line end.
        const char* error; // nullptr for success
        // The exact bytes the proxy must have got. For a failure this also shows at which message
        // the client stopped.
        std::string expectSent;
    };
    const std::string pad16(16, '\x01');
    // The first step reads 3 bytes for a greeting without credentials and 4 with them, so no
    // answer goes out before the whole message is in. The bound address in a successful answer
    // must be read to its end whatever its type: for the domain "abcde" that is 4 + 1 + 5 + 2 = 12
    // bytes.
    const Case cases[] = {
        {"bound IPv4", {{3, Bytes({5, 0})}, {REQUEST_SIZE, BOUND_V4}}, nullptr, nullptr, GREETING + REQUEST},
        {"bound IPv6",
         {{3, Bytes({5, 0})}, {REQUEST_SIZE, Bytes({5, 0, 0, 4}) + pad16 + Bytes({0, 80})}},
         nullptr,
         nullptr,
         GREETING + REQUEST},
        {"bound domain of length 0",
         {{3, Bytes({5, 0})}, {REQUEST_SIZE, Bytes({5, 0, 0, 3, 0, 0, 80})}},
         nullptr,
         nullptr,
         GREETING + REQUEST},
        {"bound domain",
         {{3, Bytes({5, 0})}, {REQUEST_SIZE, Bytes({5, 0, 0, 3, 5}) + "abcde" + Bytes({0, 80})}},
         nullptr,
         nullptr,
         GREETING + REQUEST},
        {"authenticated",
         {{4, Bytes({5, 2})}, {FakeSocks5Proxy::AUTH_MESSAGE, Bytes({1, 0})}, {REQUEST_SIZE, BOUND_V4}},
         &alice,
         nullptr,
         GREETING_AUTH + strAuthMessage + REQUEST},
        {"credentials offered, none asked",
         {{4, Bytes({5, 0})}, {REQUEST_SIZE, BOUND_V4}},
         &alice,
         nullptr,
         GREETING_AUTH + REQUEST},
        {"authentication refused",
         {{4, Bytes({5, 2})}, {FakeSocks5Proxy::AUTH_MESSAGE, Bytes({1, 1})}},
         &alice,
         "Proxy authentication unsuccesful",
         GREETING_AUTH + strAuthMessage},
        {"authentication answer missing",
         {{4, Bytes({5, 2})}, {FakeSocks5Proxy::AUTH_MESSAGE, ""}},
         &alice,
         "Error reading proxy authentication response",
         GREETING_AUTH + strAuthMessage},
        {"password asked without credentials",
         {{3, Bytes({5, 2})}},
         nullptr,
         "Proxy requested wrong authentication method 02",
         GREETING},
        {"no acceptable method",
         {{3, Bytes({5, 0xFF})}},
         nullptr,
         "Proxy requested wrong authentication method ff",
         GREETING},
        {"not SOCKS5", {{3, Bytes({4, 0})}}, nullptr, "Proxy failed to initialize", GREETING},
        {"greeting answer cut short", {{3, Bytes({5})}}, nullptr, "Error reading proxy response", GREETING},
        {"greeting answer times out", {{3, ""}}, nullptr, "Error reading proxy response", GREETING},
        {"request answer times out",
         {{3, Bytes({5, 0})}, {REQUEST_SIZE, ""}},
         nullptr,
         "Error reading proxy response",
         GREETING + REQUEST},
        {"request answer not SOCKS5",
         {{3, Bytes({5, 0})}, {REQUEST_SIZE, Bytes({4, 0, 0, 1})}},
         nullptr,
         "Proxy failed to accept request",
         GREETING + REQUEST},
        {"reserved byte set",
         {{3, Bytes({5, 0})}, {REQUEST_SIZE, Bytes({5, 0, 1, 1})}},
         nullptr,
         "Error: malformed proxy response",
         GREETING + REQUEST},
        {"unknown bound address type",
         {{3, Bytes({5, 0})}, {REQUEST_SIZE, Bytes({5, 0, 0, 2, 1, 2, 3, 4, 0, 80})}},
         nullptr,
         "Error: malformed proxy response",
         GREETING + REQUEST},
        {"bound address cut short",
         {{3, Bytes({5, 0})}, {REQUEST_SIZE, Bytes({5, 0, 0, 1, 1, 2})}},
         nullptr,
         "Error reading from proxy",
         GREETING + REQUEST},
        {"bound domain cut short",
         {{3, Bytes({5, 0})}, {REQUEST_SIZE, Bytes({5, 0, 0, 3, 5, 'a'})}},
         nullptr,
         "Error reading from proxy",
         GREETING + REQUEST},
        {"bound port cut short",
         {{3, Bytes({5, 0})}, {REQUEST_SIZE, Bytes({5, 0, 0, 1, 1, 2, 3, 4, 0})}},
         nullptr,
         "Error reading from proxy",
         GREETING + REQUEST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mark();
        FakeSocks5Proxy proxy(c.script);
        int hSocketAfter = -1;
        const bool fResult = Handshake(proxy, DEST, c.auth, hSocketAfter);
        EXPECT_EQ(fResult, c.error == nullptr);
        // Handshake has closed the client's socket by now, so Received returns soon. Hex keeps a
        // mismatch in binary data readable.
        EXPECT_EQ(BytesToHex(proxy.Received()), BytesToHex(c.expectSent));
        const std::string strLog = Logged();
        EXPECT_NE(strLog.find("SOCKS5 connecting example.com\n"), std::string::npos);
        if (c.error) {
            // On failure the handshake has to give up the socket itself and reset the handle; on
            // success it leaves it open for the caller.
            EXPECT_EQ(hSocketAfter, -1);
            EXPECT_NE(strLog.find(std::string("ERROR: ") + c.error + "\n"), std::string::npos) << strLog;
            EXPECT_EQ(strLog.find("SOCKS5 connected"), std::string::npos);
        } else {
            EXPECT_NE(hSocketAfter, -1);
            EXPECT_NE(strLog.find("SOCKS5 connected example.com\n"), std::string::npos);
            EXPECT_EQ(strLog.find("ERROR"), std::string::npos) << strLog;
        }
    }
}

TEST_F(Socks5Test, ReplyCodes)
{
    // Codes 1 to 8 have their own texts. 9, the first beyond them, and 0xFF, the largest a byte
    // holds, check both ends of the unknown range.
    const std::pair<int, const char*> codes[] = {
        {1, "Proxy error: general failure"},
        {2, "Proxy error: connection not allowed"},
        {3, "Proxy error: network unreachable"},
        {4, "Proxy error: host unreachable"},
        {5, "Proxy error: connection refused"},
        {6, "Proxy error: TTL expired"},
        {7, "Proxy error: protocol error"},
        {8, "Proxy error: address type not supported"},
        {9, "Proxy error: unknown"},
        {0xFF, "Proxy error: unknown"},
    };
    for (const auto& code : codes) {
        SCOPED_TRACE(code.first);
        Mark();
        // Apart from the code in its second byte the answer is complete and well formed, so the
        // code alone causes the failure.
        FakeSocks5Proxy proxy({{3, Bytes({5, 0})}, {REQUEST_SIZE, Bytes({5, code.first, 0, 1, 1, 2, 3, 4, 0, 80})}});
        int hSocketAfter = 0;
        EXPECT_FALSE(Handshake(proxy, DEST, nullptr, hSocketAfter));
        EXPECT_EQ(hSocketAfter, -1);
        EXPECT_NE(Logged().find(std::string("ERROR: ") + code.second + "\n"), std::string::npos);
    }
}

TEST_F(Socks5Test, OverlongNamesAndCredentials)
{
    {
        // Refused before anything is sent.
        FakeSocks5Proxy proxy({});
        int hSocketAfter = 0;
        // The request gives the name's length in one byte, so 256 is the first length that does
        // not fit.
        EXPECT_FALSE(Handshake(proxy, std::string(256, 'a'), nullptr, hSocketAfter));
        EXPECT_EQ(hSocketAfter, -1);
        EXPECT_EQ(proxy.Received(), "");
        EXPECT_NE(Logged().find("ERROR: Hostname too long\n"), std::string::npos);
    }
    // Username and password have a length byte each, so each is tried one byte over the limit
    // while the other is short.
    const SocksCredentials longUser{std::string(256, 'u'), "pw"};
    const SocksCredentials longPass{"user", std::string(256, 'p')};
    for (const SocksCredentials* auth : {&longUser, &longPass}) {
        Mark();
        FakeSocks5Proxy proxy({{4, Bytes({5, 2})}});
        int hSocketAfter = 0;
        EXPECT_FALSE(Handshake(proxy, DEST, auth, hSocketAfter));
        EXPECT_EQ(hSocketAfter, -1);
        // The proxy did ask for the password, yet nothing follows the greeting: the lengths are
        // checked before any part of the credentials is sent.
        EXPECT_EQ(BytesToHex(proxy.Received()), BytesToHex(GREETING_AUTH));
        EXPECT_NE(Logged().find("ERROR: Proxy username or password too long\n"), std::string::npos);
    }
    {
        // A 255-byte name is the longest that goes.
        Mark();
        const std::string strName(255, 'n');
        // The longest request has 4 + 1 + 255 + 2 = 262 bytes, with 255 filling the length byte.
        FakeSocks5Proxy proxy({{3, Bytes({5, 0})}, {4 + 1 + 255 + 2, BOUND_V4}});
        int hSocketAfter = -1;
        EXPECT_TRUE(Handshake(proxy, strName, nullptr, hSocketAfter));
        EXPECT_EQ(BytesToHex(proxy.Received()),
                  BytesToHex(GREETING + Bytes({5, 1, 0, 3, 255}) + strName + Bytes({0x20, 0x8D})));
    }
}

TEST_F(Socks5Test, PasswordStaysOutOfTheLog)
{
    FakeSocks5Proxy proxy(
        {{4, Bytes({5, 2})}, {FakeSocks5Proxy::AUTH_MESSAGE, Bytes({1, 0})}, {REQUEST_SIZE, BOUND_V4}});
    SocksCredentials auth{"alice", "secret-pw"};
    bool fResult = false;
    RunWithAllCategories([&] {
        int hSocket = -1;
        // A failed ASSERT here leaves just the lambda. fResult then stays false, and the check
        // after the run fails as well.
        ASSERT_TRUE(ConnectSocketDirectly(proxy.Service(), hSocket, 1000));
        fResult = Socks5Handshake(DEST, DEST_PORT, &auth, hSocket, 1000);
        CloseSocketHandle(hSocket);
    });
    EXPECT_TRUE(fResult);
    // Called for its wait alone: the proxy's thread has ended before the log is read.
    proxy.Received();
    const std::string strLog = Logged();
    // The name in the log proves that the authentication step was logged at all; without it the
    // missing password would show nothing.
    EXPECT_NE(strLog.find("SOCKS5 sending proxy authentication alice\n"), std::string::npos) << strLog;
    EXPECT_EQ(strLog.find("secret-pw"), std::string::npos) << strLog;
}

TEST(ReceiveExact, PartsClosesAndTimeOut)
{
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    int hRead = fds[0];
    // On a blocking socket a receive could wait past the deadline that these calls are meant to
    // test.
    ASSERT_TRUE(SetNonBlocking(hRead, true));

    char buf[8] = {};
    // Zero bytes succeed at once, although nothing has been sent yet.
    EXPECT_TRUE(ReceiveExact(buf, 0, hRead, 100));

    // Bytes arriving in two parts are collected.
    std::thread writer([&] {
        send(fds[1], "abc", 3, 0);
        // The pause lets the reader take "abc" first, so it has to go on waiting for the other 5
        // of its 8 bytes.
        usleep(50 * 1000);
        send(fds[1], "defgh", 5, 0);
    });
    EXPECT_TRUE(ReceiveExact(buf, 8, hRead, 2000));
    writer.join();
    EXPECT_EQ(std::string(buf, 8), "abcdefgh");

    // Too few bytes before the deadline.
    send(fds[1], "xy", 2, 0);
    EXPECT_FALSE(ReceiveExact(buf, 3, hRead, 200));

    // The other side closes.
    close(fds[1]);
    // The timed-out call before has already taken "xy" out of the socket. Had it left them there,
    // this one-byte read would succeed instead of seeing the close.
    EXPECT_FALSE(ReceiveExact(buf, 1, hRead, 2000));
    close(hRead);
}

TEST_F(Socks5Test, ConnectViaProxyTable)
{
    {
        // Fresh decimal credentials per connection; the port keeps its low 16 bits.
        FakeSocks5Proxy proxy(
            {{4, Bytes({5, 2})}, {FakeSocks5Proxy::AUTH_MESSAGE, Bytes({1, 0})}, {4 + 1 + 7 + 2, BOUND_V4}});
        int hSocket = -1;
        bool fProxyFailed = true;
        // 162311 is 0x27A07; its low 16 bits, 0x7A07, are the port bytes expected at the end. The
        // numeric destination goes out as a name of 7 characters (type 3), not as an IPv4 address.
        ASSERT_TRUE(ConnectViaProxy(proxyType(proxy.Service(), true), "1.2.3.4", 162311, hSocket, 1000, &fProxyFailed));
        CloseSocketHandle(hSocket);
        const std::string strSent = proxy.Received();
        ASSERT_GE(strSent.size(), 4u + 2u);
        EXPECT_EQ(strSent.substr(0, 4), GREETING_AUTH);
        // Skips the 4 greeting bytes and the version byte of the authentication message, which
        // puts pos on the username length. The size check above makes sure this index exists.
        size_t pos = 5;
        const size_t nUserLen = static_cast<unsigned char>(strSent[pos]);
        const std::string strUser = strSent.substr(pos + 1, nUserLen);
        pos += 1 + nUserLen;
        const size_t nPassLen = static_cast<unsigned char>(strSent[pos]);
        const std::string strPass = strSent.substr(pos + 1, nPassLen);
        pos += 1 + nPassLen;
        for (const std::string& str : {strUser, strPass}) {
            int64_t n = -1;
            EXPECT_TRUE(ParseInt64Strict(str, &n)) << str;
            // Both must be decimal numbers that fit in 32 unsigned bits, up to 2^32 - 1. As n
            // starts at -1, text that does not parse fails here too.
            EXPECT_GE(n, 0);
            EXPECT_LE(n, 4294967295LL);
        }
        EXPECT_EQ(BytesToHex(strSent.substr(pos)),
                  BytesToHex(Bytes({5, 1, 0, 3, 7}) + "1.2.3.4" + Bytes({0x7A, 0x07})));
    }
    {
        // A proxy that is not there: the flag says so.
        CService gone;
        {
            // Borrows a port that was free a moment ago. When the scope ends the listener is
            // closed, and a connection to that port should be refused.
            FakeSocks5Proxy proxy({});
            gone = proxy.Service();
            int h = -1;
            // Without a client the destructor would sit out the 5 s wait for a connection.
            ConnectSocketDirectly(gone, h, 1000); // let the stand-in finish
            CloseSocketHandle(h);
        }
        int hSocket = -1;
        bool fProxyFailed = false;
        EXPECT_FALSE(ConnectViaProxy(proxyType(gone), DEST, DEST_PORT, hSocket, 1000, &fProxyFailed));
        EXPECT_TRUE(fProxyFailed);
        EXPECT_EQ(hSocket, -1);
    }
    {
        // A proxy that refuses: not a proxy connection failure.
        FakeSocks5Proxy proxy({{3, Bytes({5, 0})}, {REQUEST_SIZE, Bytes({5, 5, 0, 1, 1, 2, 3, 4, 0, 80})}});
        int hSocket = -1;
        bool fProxyFailed = false;
        EXPECT_FALSE(ConnectViaProxy(proxyType(proxy.Service()), DEST, DEST_PORT, hSocket, 1000, &fProxyFailed));
        // The proxy was reached and answered with code 5; the flag tells such a refusal by the
        // destination from a proxy that cannot be reached.
        EXPECT_FALSE(fProxyFailed);
        EXPECT_EQ(hSocket, -1);
    }
    {
        // A routable IPv4 destination goes through the IPv4 proxy, by its text.
        FakeSocks5Proxy proxy({{3, Bytes({5, 0})}, {4 + 1 + 7 + 2, BOUND_V4}});
        ASSERT_TRUE(SetProxy(NET_IPV4, proxyType(proxy.Service())));
        int hSocket = -1;
        // No proxy is passed in: the table entry set above for IPv4 has to be found from the
        // address. The connection itself stays on loopback.
        ASSERT_TRUE(ConnectToService(CService("8.8.8.8", 8333), hSocket, 1000));
        CloseSocketHandle(hSocket);
        EXPECT_EQ(BytesToHex(proxy.Received()),
                  BytesToHex(GREETING + Bytes({5, 1, 0, 3, 7}) + "8.8.8.8" + Bytes({0x20, 0x8D})));
    }
}

TEST_F(Socks5Test, ConnectToNameHandsNamesToTheNameProxy)
{
    FakeSocks5Proxy proxy({{3, Bytes({5, 0})}, {4 + 1 + 12 + 2, BOUND_V4}});
    ASSERT_TRUE(SetNameResolutionProxy(proxyType(proxy.Service())));
    // Starts as a valid address, so the checks below show that the call cleared it.
    CService addr(CNetAddr("1.2.3.4"), 1);
    int hSocket = -1;
    bool fProxyFailed = true;
    // The port in the text wins over the default 8333: 9999 is 0x270F, the last two bytes expected
    // by the proxy.
    ASSERT_TRUE(ConnectToName(addr, hSocket, "seed.example:9999", 8333, 1000, &fProxyFailed));
    CloseSocketHandle(hSocket);
    EXPECT_FALSE(fProxyFailed);
    // The proxy resolves the name, so the client never learns an address and reports an invalid
    // one.
    EXPECT_FALSE(addr.IsValid());
    EXPECT_EQ(addr.ToString(), "0.0.0.0:0");
    EXPECT_EQ(BytesToHex(proxy.Received()),
              BytesToHex(GREETING + Bytes({5, 1, 0, 3, 12}) + "seed.example" + Bytes({0x27, 0x0F})));

    // A numeric destination is connected to itself, not through the name proxy.
    FakeSocks5Proxy direct({});
    // The name proxy is still set, so its being passed over is due to the numeric text. Here addr
    // does get the real address, and the empty Received below shows that no SOCKS5 greeting was
    // sent.
    ASSERT_TRUE(ConnectToName(addr, hSocket, direct.Service().ToString().c_str(), 8333, 1000));
    CloseSocketHandle(hSocket);
    EXPECT_EQ(addr, direct.Service());
    EXPECT_EQ(direct.Received(), "");
}
