// HTTP texts, readers and their limits, and the socket device with TLS and
// time-outs.
#include "rpc/httpframing.h"

#include "test/util/self_signed.h"
#include "util/clientversion.h"
#include "util/utiltime.h"

#include <boost/iostreams/stream.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <sstream>
#include <thread>

namespace {

// The readers fill this map with lower-case names, so lookups in these tests use keys such as
// "connection" and "authorization".
typedef std::map<std::string, std::string> HeaderMap;

// The node clock at 2009-02-13 23:31:30 UTC for reproducible Date headers.
class HTTPTextTest : public ::testing::Test
{
protected:
    void SetUp() override { SetMockedTime(1234567890); }
    // The mocked time is state of the whole process, so it is reset here; otherwise tests run
    // after this one would see the pinned clock.
    void TearDown() override { SetMockedTime(0); }
};

// The text form of 1234567890: 14288 whole days of 86400 s lead to 13 February 2009, and the
// remaining 84690 s are 23 h 31 min 30 s.
const std::string strDate = "Fri, 13 Feb 2009 23:31:30 +0000";

} // namespace

TEST_F(HTTPTextTest, ClientPost)
{
    // The whole text is compared, so the order of the headers counts too. The caller's headers
    // follow the fixed ones sorted by name: A-First is passed second but comes out before
    // Authorization. Content-Length is 2, the size of "{}".
    EXPECT_EQ(BuildHTTPPost("{}", {{"Authorization", "Basic eDp5"}, {"A-First", "1"}}),
              "POST / HTTP/1.1\r\n"
              "User-Agent: KLQCOIN-json-rpc/" +
                  GetFullVersionString() +
                  "\r\n"
                  "Host: 127.0.0.1\r\n"
                  "Content-Type: application/json\r\n"
                  "Content-Length: 2\r\n"
                  "Connection: close\r\n"
                  "Accept: application/json\r\n"
                  "A-First: 1\r\n"
                  "Authorization: Basic eDp5\r\n"
                  "\r\n{}");
}

TEST_F(HTTPTextTest, Replies)
{
    const std::string strServer = "Server: KLQCOIN-json-rpc/" + GetFullVersionString() + "\r\n";
    // The body {"a":1} has 7 bytes, and the third argument, true, becomes keep-alive.
    EXPECT_EQ(BuildHTTPReply(200, "{\"a\":1}", true),
              "HTTP/1.1 200 OK\r\nDate: " + strDate +
                  "\r\nConnection: keep-alive\r\nContent-Length: 7\r\nContent-Type: application/json\r\n" + strServer +
                  "\r\n{\"a\":1}");
    // An error takes its reason phrase as its body, here the 9 bytes of "Forbidden", and is sent
    // as plain text instead of JSON.
    EXPECT_EQ(BuildHTTPError(403, false, false),
              "HTTP/1.1 403 Forbidden\r\nDate: " + strDate +
                  "\r\nConnection: close\r\nContent-Length: 9\r\nContent-Type: text/plain\r\n" + strServer +
                  "\r\nForbidden");
    // Headers only: no body, length 0, whatever the body text.
    EXPECT_EQ(BuildHTTPReply(500, "ignored", false, true),
              "HTTP/1.1 500 Internal Server Error\r\nDate: " + strDate +
                  "\r\nConnection: close\r\nContent-Length: 0\r\nContent-Type: application/json\r\n" + strServer +
                  "\r\n");
    // A status outside the table has an empty text.
    EXPECT_EQ(BuildHTTPReply(401, "", false).substr(0, 15), "HTTP/1.1 401 \r\n");
    // The space after the number stays even when the text is empty, so 8 + 1 + 3 + 1 + 2 = 15
    // characters cover the whole line with its CR LF.
    EXPECT_EQ(BuildHTTPError(418, false).substr(0, 15), "HTTP/1.1 418 \r\n");
}

TEST_F(HTTPTextTest, UnauthorizedPageIsFixed)
{
    const std::string strPage = BuildHTTPError(401, true, true);
    // For 401 neither flag matters: asking for keep-alive and headers only gives the same page,
    // body included, as asking for neither.
    EXPECT_EQ(strPage, BuildHTTPError(401, false, false));
    // Unlike the other replies this one is marked HTTP/1.0, and its headers come in an order of
    // their own.
    const std::string strHead = "HTTP/1.0 401 Authorization Required\r\nDate: " + strDate +
                                "\r\nServer: KLQCOIN-json-rpc/" + GetFullVersionString() +
                                "\r\nWWW-Authenticate: Basic realm=\"jsonrpc\"\r\n"
                                "Content-Type: text/html\r\nContent-Length: 296\r\n\r\n";
    ASSERT_EQ(strPage.substr(0, strHead.size()), strHead);
    const std::string strBody = strPage.substr(strHead.size());
    // The real size is checked against the 296 announced in the header above, so an edit of the
    // page that changes its length has to change that number as well.
    EXPECT_EQ(strBody.size(), 296u);
    EXPECT_EQ(strBody.substr(0, 9), "<!DOCTYPE");
    EXPECT_NE(strBody.find("<BODY><H1>401 Unauthorized.</H1></BODY>\r\n</HTML>\r\n"), std::string::npos);
    EXPECT_EQ(strPage.find("Connection:"), std::string::npos);
}

// The version is the number after "HTTP/1.", and 0 when there is none, as in "GET /" or "POST /
// SPDY". It is not limited to one digit: "HTTP/1.12" gives 12. A missing line ending is accepted.
// Lower-case or other methods, a path without a leading slash, a doubled space and an overlong
// line are refused.
TEST(HTTPReaderTests, RequestLine)
{
    struct Case
    {
        std::string strLine;
        bool fOk;
        int nProto;
    };
    const Case cases[] = {
        {"POST / HTTP/1.1\r\n", true, 1},
        {"GET /rest/tx/ab.json HTTP/1.0\r\n", true, 0},
        {"GET /", true, 0},
        {"POST / HTTP/1.12", true, 12},
        {"POST / SPDY\r\n", true, 0},
        {"get / HTTP/1.1\r\n", false, -1},
        {"PUT / HTTP/1.1\r\n", false, -1},
        {"GET rest HTTP/1.1\r\n", false, -1},
        {"GET  / HTTP/1.1\r\n", false, -1},
        {"GET\r\n", false, -1},
        {"", false, -1},
        {"GET /" + std::string(MAX_HTTP_LINE_LENGTH, 'a') + "\r\n", false, -1},
    };
    for (const Case& c : cases) {
        std::istringstream stream(c.strLine);
        int nProto = -1;
        std::string strMethod, strPath;
        EXPECT_EQ(ParseHTTPRequestLine(stream, nProto, strMethod, strPath), c.fOk) << c.strLine;
        // The version is compared for accepted lines only; the -1 in the refused rows is a filler.
        if (c.fOk) {
            EXPECT_EQ(nProto, c.nProto) << c.strLine;
        }
    }

    // The table checks the result and the version; the method and path that come out are checked
    // here.
    std::istringstream stream("POST /x/y HTTP/1.1\r\n");
    int nProto;
    std::string strMethod, strPath;
    ASSERT_TRUE(ParseHTTPRequestLine(stream, nProto, strMethod, strPath));
    EXPECT_EQ(strMethod, "POST");
    EXPECT_EQ(strPath, "/x/y");
}

// The first word is not checked, and the status is read up to the first character that is no
// digit: "XYZ 404x" gives 404, and "OK" in its place gives 0. A line without a second word, or one
// that is too long, gives 500.
TEST(HTTPReaderTests, StatusLine)
{
    struct Case
    {
        std::string strLine;
        int nStatus;
        int nProto; // -1: left unchanged
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\n", 200, 1},
        {"HTTP/1.0 401 Authorization Required\r\n", 401, 0},
        {"XYZ 404x", 404, 0},
        {"HTTP/1.1 OK", 0, 1},
        {"HTTP/1.1\r\n", 500, -1},
        {"HTTP/1.1 200 " + std::string(MAX_HTTP_LINE_LENGTH, 'K'), 500, -1},
    };
    for (const Case& c : cases) {
        std::istringstream stream(c.strLine);
        // Preset to a value that no accepted line yields, so that the rows expecting -1 show that
        // the reader did not touch it.
        int nProto = -1;
        EXPECT_EQ(ParseHTTPStatusLine(stream, nProto), c.nStatus) << c.strLine;
        EXPECT_EQ(nProto, c.nProto) << c.strLine;
    }
}

TEST(HTTPReaderTests, HeaderNamesValuesAndLength)
{
    // One header block for several rules: names are trimmed and put in lower case, a later header
    // replaces an earlier one of the same name, a line without a colon is skipped, and only the
    // first colon splits, so "Basic a:b:c" stays whole.
    std::istringstream stream(" Content-Type : text/plain\r\n"
                              "CONTENT-TYPE:application/json \r\n"
                              "no colon here\r\n"
                              "Authorization: Basic a:b:c\r\n"
                              "Content-Length: 12abc\r\n"
                              "\r\n"
                              "rest");
    HeaderMap mapHeaders;
    // The result is the content length, read from the leading digits: "12abc" counts as 12, while
    // the map keeps the text as it was sent.
    EXPECT_EQ(ParseHTTPHeaders(stream, mapHeaders), 12);
    // The parentheses keep the macro from splitting its argument at the commas inside the braces.
    EXPECT_EQ(mapHeaders, (HeaderMap{{"content-type", "application/json"},
                                     {"authorization", "Basic a:b:c"},
                                     {"content-length", "12abc"}}));
    // Reading stops just after the blank line, so the body is still in the stream.
    std::string strRest;
    stream >> strRest;
    EXPECT_EQ(strRest, "rest");

    // A length without leading digits counts as 0 and is no error. Lines that end in LF alone are
    // accepted too.
    std::istringstream streamNoDigits("Content-Length: abc\n\n");
    EXPECT_EQ(ParseHTTPHeaders(streamNoDigits, mapHeaders), 0);
}

TEST(HTTPReaderTests, HeaderLimits)
{
    HeaderMap mapHeaders;
    // "X: " takes 3 characters, so the line is exactly MAX_HTTP_LINE_LENGTH long without its line
    // ending and is the longest one accepted.
    std::string strLongest = "X: " + std::string(MAX_HTTP_LINE_LENGTH - 3, 'v');
    std::istringstream streamLongest(strLongest + "\n\n");
    EXPECT_EQ(ParseHTTPHeaders(streamLongest, mapHeaders), 0);

    // One character more makes the whole header block fail with -1, which differs from 0 for a
    // block without a length.
    std::istringstream streamTooLong(strLongest + "v\n\n");
    EXPECT_EQ(ParseHTTPHeaders(streamTooLong, mapHeaders), -1);

    std::string strMany;
    // Exactly as many lines as are allowed; the blank line that ends the block does not count
    // towards the limit.
    for (size_t i = 0; i < MAX_HTTP_HEADER_LINES; ++i)
        strMany += "H" + std::to_string(i) + ": v\r\n";
    std::istringstream streamMost(strMany + "\r\n");
    EXPECT_EQ(ParseHTTPHeaders(streamMost, mapHeaders), 0);
    std::istringstream streamTooMany(strMany + "Extra: v\r\n\r\n");
    EXPECT_EQ(ParseHTTPHeaders(streamTooMany, mapHeaders), -1);

    std::string strBody;
    std::istringstream streamMessage(strMany + "Extra: v\r\n\r\n");
    // The same block through the combined reader: the -1 of the header reader becomes status 500.
    EXPECT_EQ(ReadHTTPHeadersAndBody(streamMessage, mapHeaders, strBody, 1, MAX_HTTP_BODY_SIZE), 500);
}

TEST(HTTPReaderTests, Bodies)
{
    HeaderMap mapHeaders;
    // Filled beforehand to show that the reader clears the caller's string even when the message
    // has no body.
    std::string strBody = "stale";

    std::istringstream streamNoLength("Host: x\r\n\r\nnot a body");
    // Without a Content-Length the body is empty and the read succeeds; the bytes that follow are
    // not taken as a body.
    EXPECT_EQ(ReadHTTPHeadersAndBody(streamNoLength, mapHeaders, strBody, 1, 100), 200);
    EXPECT_EQ(strBody, "");

    std::istringstream streamNegative("Content-Length: -1\r\n\r\nx");
    EXPECT_EQ(ReadHTTPHeadersAndBody(streamNegative, mapHeaders, strBody, 1, 100), 500);

    // One byte above the maximum: refused before any body byte is read.
    std::istringstream streamTooLarge("Content-Length: 101\r\n\r\nBODY");
    EXPECT_EQ(ReadHTTPHeadersAndBody(streamTooLarge, mapHeaders, strBody, 1, 100), 500);
    std::string strLeft;
    streamTooLarge >> strLeft;
    EXPECT_EQ(strLeft, "BODY");

    std::istringstream streamShort("Content-Length: 10\r\n\r\n12345");
    // Ten bytes are promised and five arrive. The reader reports 500 and does not hand out the
    // partial body.
    EXPECT_EQ(ReadHTTPHeadersAndBody(streamShort, mapHeaders, strBody, 1, 100), 500);
    EXPECT_EQ(strBody, "");

    // Larger than one read step.
    const std::string strLarge(HTTP_BODY_READ_STEP * 2 + 17, 'z');
    // The length takes two full read steps and a last one of 17 bytes. The text after it must not
    // end up in the body, so the last step may not read past Content-Length.
    std::istringstream streamLarge("Content-Length: " + std::to_string(strLarge.size()) + "\r\n\r\n" + strLarge +
                                   "tail");
    EXPECT_EQ(ReadHTTPHeadersAndBody(streamLarge, mapHeaders, strBody, 1, MAX_HTTP_BODY_SIZE), 200);
    EXPECT_EQ(strBody, strLarge);
}

// The reader leaves "close" or "keep-alive" in the map for its caller. These two spellings are
// kept as sent; anything else, or no header, is replaced by the default of the version. The
// comparison is case-sensitive: "Keep-Alive" with version 0 becomes "close".
TEST(HTTPReaderTests, ConnectionDefaultsFromVersion)
{
    struct Case
    {
        std::string strHeader;
        int nProto;
        std::string strExpected;
    };
    const Case cases[] = {
        {"", 1, "keep-alive"},
        {"", 0, "close"},
        {"Connection: close\r\n", 1, "close"},
        {"Connection: keep-alive\r\n", 0, "keep-alive"},
        {"Connection: Keep-Alive\r\n", 1, "keep-alive"},
        {"Connection: Keep-Alive\r\n", 0, "close"},
        {"Connection: upgrade\r\n", 1, "keep-alive"},
    };
    for (const Case& c : cases) {
        std::istringstream stream(c.strHeader + "\r\n");
        HeaderMap mapHeaders;
        std::string strBody;
        ASSERT_EQ(ReadHTTPHeadersAndBody(stream, mapHeaders, strBody, c.nProto, 100), 200);
        EXPECT_EQ(mapHeaders["connection"], c.strExpected) << c.strHeader << " " << c.nProto;
    }
}

namespace {

// The stream buffers what is written to it, so a message reaches the socket for certain only after
// a flush.
typedef boost::iostreams::stream<SSLIOStreamDevice> DeviceStream;

// Two connected loopback sockets, each under a TLS stream.
class SocketPairTest : public ::testing::Test
{
protected:
    // The order of these members matters: they are destroyed from last to first, so the TLS
    // streams go before the contexts and the io_context they use.
    boost::asio::io_context io;
    boost::asio::ssl::context ctxServer{boost::asio::ssl::context::tls_server};
    boost::asio::ssl::context ctxClient{boost::asio::ssl::context::tls_client};
    std::unique_ptr<SSLStream> pServer, pClient;

    void SetUp() override
    {
        // Before the streams: each takes the context's certificate when made.
        InstallServerCertificate();
        pServer = std::make_unique<SSLStream>(io, ctxServer);
        pClient = std::make_unique<SSLStream>(io, ctxClient);
        // Port 0 lets the system pick a free port, so that test runs do not collide.
        boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::address_v4::loopback(), 0});
        // Connecting before accepting works on one thread because the system completes the
        // connection for a listening socket and queues it until accept is called.
        pClient->lowest_layer().connect(acceptor.local_endpoint());
        acceptor.accept(pServer->lowest_layer());
    }

    // A throw-away self-signed certificate for the server side.
    void InstallServerCertificate()
    {
        EVP_PKEY* pkey = nullptr;
        X509* cert = nullptr;
        MakeSelfSignedCertificate(pkey, cert);
        ASSERT_NE(cert, nullptr);
        ASSERT_EQ(SSL_CTX_use_certificate(ctxServer.native_handle(), cert), 1);
        ASSERT_EQ(SSL_CTX_use_PrivateKey(ctxServer.native_handle(), pkey), 1);
        // The context holds its own references to the certificate and the key, so the ones
        // received here are released.
        X509_free(cert);
        EVP_PKEY_free(pkey);
    }

    // One request from the client and one reply from the server.
    static void Exchange(DeviceStream& client, DeviceStream& server)
    {
        // Both ends run on the calling thread, so each message must be flushed before the other
        // end reads, and must fit into the socket buffers. This works without TLS only, as a
        // handshake needs both ends to act in turn.
        client << BuildHTTPPost("{\"method\":\"x\"}", {{"Authorization", "Basic eDp5"}}) << std::flush;
        int nProto = -1;
        std::string strMethod, strPath, strBody;
        HeaderMap mapHeaders;
        ASSERT_TRUE(ParseHTTPRequestLine(server, nProto, strMethod, strPath));
        EXPECT_EQ(nProto, 1);
        // The version from the request line is passed on, because it decides the default for the
        // connection header.
        ASSERT_EQ(ReadHTTPHeadersAndBody(server, mapHeaders, strBody, nProto, MAX_HTTP_BODY_SIZE), 200);
        EXPECT_EQ(strBody, "{\"method\":\"x\"}");
        EXPECT_EQ(mapHeaders["authorization"], "Basic eDp5");

        server << BuildHTTPReply(200, "{\"result\":1}\n", false) << std::flush;
        ASSERT_EQ(ParseHTTPStatusLine(client, nProto), 200);
        ASSERT_EQ(ReadHTTPHeadersAndBody(client, mapHeaders, strBody, nProto, MAX_HTTP_BODY_SIZE), 200);
        EXPECT_EQ(strBody, "{\"result\":1}\n");
    }
};

} // namespace

TEST_F(SocketPairTest, PlainExchange)
{
    // The second argument turns TLS off: the same sockets then carry plain text.
    DeviceStream client(*pClient, false), server(*pServer, false);
    Exchange(client, server);
}

TEST_F(SocketPairTest, TLSExchangeTakesRolesFromFirstOperation)
{
    // The server reads first and so shakes hands as server; the client
    // writes first and shakes hands as client.
    std::thread threadClient([this] {
        // The client needs a thread of its own, since during the handshake each end waits for the
        // other.
        DeviceStream client(*pClient, true);
        client << BuildHTTPPost("{}", {}) << std::flush;
        int nProto;
        HeaderMap mapHeaders;
        std::string strBody;
        EXPECT_EQ(ParseHTTPStatusLine(client, nProto), 200);
        EXPECT_EQ(ReadHTTPHeadersAndBody(client, mapHeaders, strBody, nProto, 100), 200);
        EXPECT_EQ(strBody, "ok");
    });
    DeviceStream server(*pServer, true);
    int nProto;
    std::string strMethod, strPath, strBody;
    HeaderMap mapHeaders;
    // These checks are of the kind that goes on after a failure, so the join below is reached;
    // destroying a thread that was not joined would end the process.
    EXPECT_TRUE(ParseHTTPRequestLine(server, nProto, strMethod, strPath));
    EXPECT_EQ(ReadHTTPHeadersAndBody(server, mapHeaders, strBody, nProto, 100), 200);
    EXPECT_EQ(strBody, "{}");
    server << BuildHTTPReply(200, "ok", false) << std::flush;
    threadClient.join();
}

TEST_F(SocketPairTest, SilentPeerTimesOut)
{
    pServer->next_layer().SetTimeout(100);
    // The device is used directly here because a stream around it would catch the exception and
    // only set its error state.
    SSLIOStreamDevice device(*pServer, false);
    char buf[16];
    try {
        device.read(buf, sizeof(buf));
        ADD_FAILURE() << "read returned without data";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(e.code(), boost::asio::error::timed_out);
        // The message starts with the name of the operation that failed, which tells a time-out in
        // a read from one in the handshake or in a write.
        EXPECT_EQ(std::string(e.what()).substr(0, 9), "read_some");
    }

    // Through the stream the reader simply fails.
    {
        DeviceStream server(*pServer, false);
        int nProto;
        std::string strMethod, strPath;
        EXPECT_FALSE(ParseHTTPRequestLine(server, nProto, strMethod, strPath));
    }

    // Data that arrives within the time-out is read normally.
    DeviceStream client(*pClient, false), server(*pServer, false);
    // The two time-outs before have left the connection open, so a full exchange still works on
    // the same sockets.
    Exchange(client, server);
}

// A peer that sends a byte now and then, each well within the time-out,
// still fails at the deadline; the read check stops a wait as well.
TEST_F(SocketPairTest, DripFeedingPeerFailsAtTheDeadline)
{
    // The time-out is longer than the whole deadline and far longer than the gap between two
    // bytes, so it cannot be what ends the read.
    pServer->next_layer().SetTimeout(1000);
    const int64_t nStart = GetTimeMilliseconds();
    pServer->next_layer().SetDeadline(nStart + 300);
    std::atomic<bool> fDone{false};
    std::thread drip([&] {
        // The count limits the thread to about 200 * 50 ms = 10 s, should the deadline fail to end
        // the read.
        for (int i = 0; i < 200 && !fDone; i++) {
            boost::system::error_code ec;
            // The bytes never include a line ending, so the request line stays incomplete. The
            // error code keeps a failed write from throwing, which would end the process from this
            // thread.
            boost::asio::write(pClient->next_layer().lowest_layer(), boost::asio::buffer("G", 1), ec);
            SleepMilliseconds(50);
        }
    });
    {
        DeviceStream server(*pServer, false);
        int nProto;
        std::string strMethod, strPath;
        EXPECT_FALSE(ParseHTTPRequestLine(server, nProto, strMethod, strPath));
    }
    // Taken before the join, so that the last sleep of the other thread is not counted.
    const int64_t nTook = GetTimeMilliseconds() - nStart;
    fDone = true;
    drip.join();
    // The lower bound shows that the read lasted until the deadline and did not fail early for
    // some other reason.
    EXPECT_GE(nTook, 300);
    EXPECT_LT(nTook, 5000); // the bytes would keep coming for 10 s (more on a loaded machine)

    // Without a deadline the check ends the wait: the bytes left over are
    // read, then the third check says stop.
    pServer->next_layer().SetDeadline(0);
    int nChecks = 0;
    // The check returns true to stop. It refers to a local variable, so nothing may read from this
    // socket once the test body has ended.
    pServer->next_layer().SetReadCheck([&] { return ++nChecks == 3; });
    SSLIOStreamDevice device(*pServer, false);
    char buf[1];
    try {
        while (true)
            device.read(buf, 1);
    } catch (const boost::system::system_error& e) {
        // A stop by the check has an error code of its own, so a caller can tell it from a
        // time-out.
        EXPECT_EQ(e.code(), boost::asio::error::operation_aborted);
    }
    // An exact count: once the check has said stop, it is not asked again.
    EXPECT_EQ(nChecks, 3);
}

TEST_F(SocketPairTest, SilentTLSPeerTimesOutInHandshake)
{
    pServer->next_layer().SetTimeout(100);
    // A first read makes this end the TLS server, which then waits for the client's opening
    // message; the client here never sends one.
    SSLIOStreamDevice device(*pServer, true);
    char buf[16];
    try {
        device.read(buf, sizeof(buf));
        ADD_FAILURE() << "handshake completed without a peer";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(e.code(), boost::asio::error::timed_out);
        EXPECT_EQ(std::string(e.what()).substr(0, 9), "handshake");
    }
}

TEST_F(SocketPairTest, PeerThatDoesNotReadTimesOutWrites)
{
    // Small buffers at both ends fill up quickly, after which a write has to wait for the peer.
    pServer->lowest_layer().set_option(boost::asio::socket_base::send_buffer_size(4096));
    pClient->lowest_layer().set_option(boost::asio::socket_base::receive_buffer_size(4096));
    pServer->next_layer().SetTimeout(100);
    SSLIOStreamDevice device(*pServer, false);
    // 1024 chunks of 65536 bytes make 64 MiB, far more than the two buffers take, so the loop is
    // expected to end by the exception.
    const std::string strChunk(1 << 16, 'x');
    try {
        for (int i = 0; i < 1024; ++i)
            device.write(strChunk.data(), strChunk.size());
        ADD_FAILURE() << "64 MiB written to a peer that reads nothing";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(e.code(), boost::asio::error::timed_out);
        EXPECT_EQ(std::string(e.what()).substr(0, 5), "write");
    }
}

TEST(ConnectToServerTests, ConnectsRefusesAndThrowsOnLookup)
{
    boost::asio::io_context io;
    boost::asio::ssl::context ctx{boost::asio::ssl::context::tls_client};
    SSLStream stream(io, ctx);
    SSLIOStreamDevice device(stream, false);

    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::address_v4::loopback(), 0});
    const unsigned short nPort = acceptor.local_endpoint().port();
    // This succeeds before accept is called, because the system queues the connection for the
    // listening socket.
    ASSERT_TRUE(device.ConnectToServer("127.0.0.1", std::to_string(nPort)));
    boost::asio::ip::tcp::socket accepted(io);
    acceptor.accept(accepted);
    // The accepted socket's far end is this stream's near end, which proves that the connection
    // came from this device.
    EXPECT_EQ(accepted.remote_endpoint(), stream.lowest_layer().local_endpoint());

    // A numeric port above 65535 reaches the port of its low 16 bits, as the
    // node's listener does with the same number.
    ASSERT_TRUE(device.ConnectToServer("127.0.0.1", std::to_string(nPort + 65536)));
    // A fresh socket, since accept needs one that is not open yet. The device has connected a
    // second time on the same stream: with port 40000, for example, 105536 is asked for and 105536
    // - 65536 = 40000 is reached.
    boost::asio::ip::tcp::socket accepted2(io);
    acceptor.accept(accepted2);
    EXPECT_EQ(accepted2.remote_endpoint(), stream.lowest_layer().local_endpoint());

    // Nobody listens any more: every address refuses.
    acceptor.close();
    // A refused connection is an ordinary result, false, whereas a failed lookup throws.
    EXPECT_FALSE(device.ConnectToServer("127.0.0.1", std::to_string(nPort)));

    // A service name the resolver does not know is the resolver's error.
    EXPECT_THROW(device.ConnectToServer("127.0.0.1", "no-such-service-name"), boost::system::system_error);
}
