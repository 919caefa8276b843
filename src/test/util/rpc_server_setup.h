// A JSON-RPC server started for real on a free loopback port of a test data
// directory, dispatching to a small command table, and a blocking HTTP(S)
// client to talk to it.
#ifndef KLQ_TEST_UTIL_RPC_SERVER_SETUP_H
#define KLQ_TEST_UTIL_RPC_SERVER_SETUP_H

#include "chain/main.h"
#include "rpc/httpframing.h"
#include "rpc/rpchttpserver.h"
#include "rpc/rpcserver.h"
#include "test/util/datadir_setup.h"
#include "test/util/self_signed.h"
#include "util/shutdown.h"
#include "util/uiinterface.h"
#include "util/util.h"
#include "util/utilstrencodings.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/iostreams/stream.hpp>
#include <boost/signals2/connection.hpp>
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstdio>
#include <ifaddrs.h>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <vector>

// A port that was free a moment ago.
inline uint16_t FreeTcpPort()
{
    boost::asio::io_context io;
    // Port 0 makes the kernel choose a free port. The acceptor closes when the function returns,
    // so the number is released for the server to bind.
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::address_v4::loopback(), 0});
    return acceptor.local_endpoint().port();
}

// The first IPv4 address of this host outside loopback, or empty.
inline std::string NonLoopbackIPv4Address()
{
    ifaddrs* pList = nullptr;
    if (getifaddrs(&pList) != 0) return "";
    std::string strAddress;
    for (ifaddrs* p = pList; p && strAddress.empty(); p = p->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test must come before the
        // family is read.
        if (!p->ifa_addr || p->ifa_addr->sa_family != AF_INET) continue;
        const in_addr addr = reinterpret_cast<const sockaddr_in*>(p->ifa_addr)->sin_addr;
        const boost::asio::ip::address_v4 v4(ntohl(addr.s_addr));
        if (!v4.is_loopback()) strAddress = v4.to_string();
    }
    freeifaddrs(pList);
    return strAddress;
}

// A self-signed certificate and its key as PEM files, made now.
inline void WriteSelfSignedCertificate(const boost::filesystem::path& pathCert, const boost::filesystem::path& pathKey)
{
    EVP_PKEY* pkey = nullptr;
    X509* cert = nullptr;
    MakeSelfSignedCertificate(pkey, cert);
    // A failed ASSERT only returns from this function; the calling test runs on unless it checks
    // for fatal failures itself.
    ASSERT_NE(cert, nullptr);
    FILE* file = std::fopen(pathCert.c_str(), "w");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(PEM_write_X509(file, cert), 1);
    std::fclose(file);
    file = std::fopen(pathKey.c_str(), "w");
    ASSERT_NE(file, nullptr);
    // The null cipher writes the key unencrypted, so loading it needs no passphrase.
    EXPECT_EQ(PEM_write_PrivateKey(file, pkey, nullptr, nullptr, 0, nullptr, nullptr), 1);
    std::fclose(file);
    X509_free(cert);
    EVP_PKEY_free(pkey);
}

struct TestHTTPReply {
    int nStatus = 0;
    std::map<std::string, std::string> mapHeaders;
    std::string strBody;

    // The lookup is exact, so strName must be spelled as ReadHTTPHeadersAndBody stores it. A
    // missing header and an empty one both give "".
    std::string Header(const std::string& strName) const
    {
        auto it = mapHeaders.find(strName);
        return it == mapHeaders.end() ? "" : it->second;
    }
};

// The Basic header of the fixture's configured credentials.
inline std::string AuthHeader(const std::string& strUserPass = "user:secret")
{
    // The closing CRLF lets the result be joined with other header lines and passed as
    // strExtraHeaders.
    return "Authorization: Basic " + Base64Encode(strUserPass) + "\r\n";
}

// One client connection; every read and write gives up after ten seconds.
class TestHTTPClient
{
public:
    // A refused connection doesn't throw; it shows in Connected(). A malformed address or a failed
    // bind does throw.
    explicit TestHTTPClient(uint16_t nPort, bool fTLS = false, const std::string& strLocalAddress = "",
                            const std::string& strServer = "127.0.0.1")
        : ctx(boost::asio::ssl::context::tls_client), sslStream(io, ctx),
          stream(SSLIOStreamDevice(sslStream, fTLS))
    {
        const boost::asio::ip::address addrServer = boost::asio::ip::make_address(strServer);
        auto& socket = sslStream.lowest_layer();
        // The socket is opened by hand because bind needs an open one, and its family must match
        // the server's address.
        socket.open(addrServer.is_v4() ? boost::asio::ip::tcp::v4() : boost::asio::ip::tcp::v6());
        if (!strLocalAddress.empty())
            socket.bind(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address(strLocalAddress), 0));
        boost::system::error_code ec;
        socket.connect(boost::asio::ip::tcp::endpoint(addrServer, nPort), ec);
        fConnected = !ec;
        // The limit is in milliseconds and is set after connect, which it therefore doesn't cover.
        sslStream.next_layer().SetTimeout(10000);
    }

    bool Connected() const { return fConnected; }

    // Without the flush a short request could stay in the stream's buffer while Receive waits for
    // its answer.
    void Send(const std::string& strRaw) { stream << strRaw << std::flush; }
    // For a client the server may have closed: a failed write is no error.
    void SendIgnoringErrors(const std::string& strRaw)
    {
        try {
            Send(strRaw);
        } catch (const std::exception&) {
        }
        // A failed write leaves error bits that would make every later read fail; clearing them
        // lets a test still read a reply sent before the close.
        stream.clear();
    }

    TestHTTPReply Receive()
    {
        TestHTTPReply reply;
        int nProto = 0;
        // The status line has to be read first: it yields the protocol version that the header and
        // body reader is given.
        reply.nStatus = ParseHTTPStatusLine(stream, nProto);
        ReadHTTPHeadersAndBody(stream, reply.mapHeaders, reply.strBody, nProto, MAX_HTTP_BODY_SIZE);
        return reply;
    }

    static std::string RequestText(const std::string& strMethod, const std::string& strPath,
                                   const std::string& strBody, const std::string& strExtraHeaders)
    {
        // The empty line after the extra headers ends the head, so each extra header must bring
        // its own CRLF. A body of "[]" gives "Content-Length: 2".
        return strMethod + " " + strPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
               std::to_string(strBody.size()) + "\r\n" + strExtraHeaders + "\r\n" + strBody;
    }

    // Credentials are sent by default; pass "" to post without them. Get has the opposite default.
    TestHTTPReply Post(const std::string& strBody, const std::string& strExtraHeaders = AuthHeader())
    {
        Send(RequestText("POST", "/", strBody, strExtraHeaders));
        return Receive();
    }

    TestHTTPReply Get(const std::string& strPath, const std::string& strExtraHeaders = "")
    {
        Send(RequestText("GET", strPath, "", strExtraHeaders));
        return Receive();
    }

    // Whether the server closed the connection (waits up to five seconds
    // for it); nothing may be left unread.
    bool ClosedByPeer(int nWaitMs = 5000)
    {
        pollfd pfd{};
        pfd.fd = sslStream.lowest_layer().native_handle();
        pfd.events = POLLIN;
        // End of stream also counts as readable, so poll wakes for a close as well as for data; a
        // timeout means the connection is still open.
        if (::poll(&pfd, 1, nWaitMs) <= 0) return false;
        // A reset (unread request bytes at the server's close) counts too.
        char c;
        // Peeking leaves any byte in place for a later Receive. A result of 0 is an orderly close,
        // 1 is unread data and so not closed, and -1 with ECONNRESET is a reset.
        const ssize_t n = ::recv(pfd.fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

private:
    // The order of these members matters: sslStream is built from io and ctx, and stream from
    // sslStream, and they are destroyed in reverse.
    boost::asio::io_context io;
    boost::asio::ssl::context ctx;
    SSLStream sslStream;
    boost::iostreams::stream<SSLIOStreamDevice> stream;
    bool fConnected = false;
};

// The commands of the test table.
inline UniValue TestEcho(const UniValue& params, bool fHelp)
{
    if (fHelp) throw std::runtime_error("echo ...");
    return params;
}

// Not thread-safe, so the dispatcher runs it under cs_main.
inline UniValue TestBlockCount(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0) throw std::runtime_error("getblockcount");
    return chainActive.Height();
}

inline UniValue TestFail(const UniValue& params, bool fHelp)
{
    // Thrown whether or not help was asked for, with a two-line message.
    throw std::runtime_error("fail\nalways fails");
}

inline const CRPCCommandTable& TestCommandTable()
{
    // Both statics last until the process ends, so pRPCServerTable can point at the table across
    // tests. "stop" is the node's own handler, not a stub.
    static const CRPCCommandEntry vEntries[] = {
        {"test", "echo", &TestEcho, true, true, false},
        {"test", "getblockcount", &TestBlockCount, true, false, false},
        {"test", "fail", &TestFail, true, true, false},
        {"control", "stop", &stop, true, true, false},
    };
    static const CRPCCommandTable table(std::begin(vEntries), std::end(vEntries));
    return table;
}

// Ends the process-wide warm-up, which each test starts in.
inline void EndRPCWarmup()
{
    // The check allows repeated calls in one test.
    if (GetRPCWarmupState()) SetRPCWarmupFinished();
}

// SetUp only prepares options, command table, warm-up and message capture; the test starts the
// server itself, after any further SetOption calls, and TearDown stops it.
class RPCServerTest : public ::testing::Test
{
protected:
    TestDataDirectory dataDir;
    uint16_t nPort = 0;

    void SetUp() override
    {
        nPort = FreeTcpPort();
        SetOption("-rpcport", std::to_string(nPort));
        SetOption("-rpcuser", "user");
        SetOption("-rpcpassword", "secret");
        pRPCServerTable = &TestCommandTable();
        fShutdownRequested = false;
        ResetRPCWarmup();
        connMessageBox = uiSignals.ShowMessageBox.connect(
            [this](const std::string& strMessage, const std::string&, unsigned int nStyle) {
                // The signal may fire on a server thread while the test reads vMessages, hence the
                // lock.
                std::lock_guard<std::mutex> lock(csMessages);
                vMessages.push_back(strMessage);
                EXPECT_EQ(nStyle, static_cast<unsigned int>(CUIInterface::MB_ERROR));
                return false;
            });
    }

    void TearDown() override
    {
        // The threads stop first, since a request still running could use the table and flag that
        // are reset next.
        StopRPCThreads();
        pRPCServerTable = &rpcCommandTable;
        fShutdownRequested = false;
        // Done here rather than left to the destructor: connMessageBox is declared first and so
        // destroyed last, after the mutex and vector its slot uses.
        connMessageBox.disconnect();
    }

    // Adds a value, as the command line does for a repeated option.
    static void SetOption(const std::string& strName, const std::string& strValue)
    {
        // Setting "-rpcport" again replaces the value in mapOptions, but mapMultiOptions then
        // holds both.
        mapOptions[strName] = strValue;
        mapMultiOptions[strName].push_back(strValue);
    }

    std::vector<std::string> Messages()
    {
        std::lock_guard<std::mutex> lock(csMessages);
        // Returns a copy made under the lock, so the caller can inspect it while more messages
        // arrive.
        return vMessages;
    }

    bool LogHas(const std::string& strText) const { return dataDir.ReadDebugLog().find(strText) != std::string::npos; }

private:
    boost::signals2::scoped_connection connMessageBox;
    std::mutex csMessages;
    std::vector<std::string> vMessages;
};

#endif // KLQ_TEST_UTIL_RPC_SERVER_SETUP_H
