// The JSON-RPC HTTP(S) server: start-up of the listeners and workers, the
// accept loop with its subnet filter, the per-connection request loop with
// Basic authorization, and JSON-RPC requests and batches.
#include "rpc/rpchttpserver.h"

#include "net/netbase.h"
#include "rpc/httpframing.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcserver.h"
#include "util/chainparamsbase.h"
#include "util/check.h"
#include "util/logging.h"
#include "util/shutdown.h"
#include "util/uiinterface.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"

#include <boost/algorithm/string.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/iostreams/stream.hpp>

#include <openssl/ssl.h>

#include <cerrno>
#include <poll.h>

#include <memory>
#include <mutex>
#include <set>
#include <sys/socket.h>
#include <vector>

using boost::asio::ip::tcp;
namespace ssl = boost::asio::ssl;

const CRPCCommandTable* pRPCServerTable = &rpcCommandTable;

// Written by StartRPCThreads before the workers start, then only read.
static ssl::context* pRPCSSLContext = nullptr;
static std::vector<CNetSubnet> vRPCAllowedSubnets;
static std::string strRPCCredentials;
static bool fRPCKeepAliveOption = true;
static bool fRPCRestOption = false;

// The listeners; the lock orders the accept calls of the workers against
// the cancel of the stopping thread.
static std::mutex cs_rpcAcceptors;
static std::vector<std::shared_ptr<tcp::acceptor>> vRPCAcceptors;

class AcceptedConnectionImpl;

// Connections being served, one per busy worker, so that a stop can wake the
// workers that wait on them and a waiting client can have a worker let go;
// once interrupted, newly accepted connections are closed at once.
static std::mutex cs_rpcConnections;
static std::set<AcceptedConnectionImpl*> setRPCConnections;
static bool fRPCConnectionsInterrupted = false;
// Written before the workers start.
static size_t nRPCWorkers = 0;

// The listening sockets, to see whether a client waits to be accepted:
// while every worker serves a connection nobody accepts, and the listener
// stays readable.
static std::vector<int> vRPCListenSockets;

static bool IsRPCClientWaiting()
{
    std::vector<pollfd> vPoll;
    {
        std::lock_guard<std::mutex> lock(cs_rpcAcceptors);
        for (int fd : vRPCListenSockets)
            vPoll.push_back(pollfd{fd, POLLIN, 0});
    }
    if (vPoll.empty() || ::poll(vPoll.data(), vPoll.size(), 0) <= 0) return false;
    for (const pollfd& p : vPoll)
        if (p.revents & POLLIN) return true;
    return false;
}

void AcceptedConnection::WaitAfterWrongCredentials()
{
    SleepMilliseconds(RPC_WRONG_CREDENTIALS_DELAY_MS);
}

class AcceptedConnectionImpl : public AcceptedConnection
{
public:
    AcceptedConnectionImpl(boost::asio::io_context& io, ssl::context& context, bool fUseTLSIn)
        : fUseTLS(fUseTLSIn), sslStream(io, context), stream(SSLIOStreamDevice(sslStream, fUseTLSIn))
    {
        sslStream.next_layer().SetTimeout(RPC_CONNECTION_TIMEOUT_MS);
    }

    ~AcceptedConnectionImpl() override { Unregister(); }

    std::iostream& GetStream() override { return stream; }

    std::string GetPeerAddressText() override
    {
        boost::system::error_code ec;
        std::string strAddress = peer.address().to_string(ec);
        return ec ? std::string() : strAddress;
    }

    void Close() override
    {
        Unregister();
        try {
            stream.close();
        } catch (const std::exception&) {
            // The peer is gone; nothing is left to flush to.
        }
    }

    tcp::socket& Socket() { return sslStream.lowest_layer(); }

    // False when the server is stopping: the connection must not be served.
    bool Register()
    {
        std::lock_guard<std::mutex> lock(cs_rpcConnections);
        if (fRPCConnectionsInterrupted) return false;
        nAcceptedMs = nPhaseStartMs = GetTimeMilliseconds();
        setRPCConnections.insert(this);
        return true;
    }

    void BeginRequest() override
    {
        {
            std::lock_guard<std::mutex> lock(cs_rpcConnections);
            // The first request counts from the accept, a later one from
            // its first byte (the end of the idle wait).
            if (phase != PHASE_IDLE) nPhaseStartMs = nAcceptedMs;
            phase = PHASE_REQUEST;
        }
        sslStream.next_layer().SetDeadline(nPhaseStartMs + RPC_REQUEST_HEAD_DEADLINE_MS);
        sslStream.next_layer().SetReadCheck([this] { return ShouldLetGo(); });
    }

    void BeginAuthorizedWork() override
    {
        {
            std::lock_guard<std::mutex> lock(cs_rpcConnections);
            phase = PHASE_AUTHORIZED;
        }
        sslStream.next_layer().SetDeadline(0);
        sslStream.next_layer().SetReadCheck(nullptr);
    }

    bool WaitForNextRequest() override
    {
        // Bytes of the next request already buffered need no wait.
        if (stream.rdbuf()->in_avail() > 0 || (fUseTLS && SSL_pending(sslStream.native_handle()) > 0)) return true;
        {
            std::lock_guard<std::mutex> lock(cs_rpcConnections);
            phase = PHASE_IDLE;
            nPhaseStartMs = GetTimeMilliseconds();
        }
        pollfd pfd{Socket().native_handle(), POLLIN, 0};
        while (GetTimeMilliseconds() - nPhaseStartMs < RPC_CONNECTION_TIMEOUT_MS) {
            const int n = ::poll(&pfd, 1, static_cast<int>(CTimedTcpSocket::READ_CHECK_INTERVAL_MS));
            if (n > 0) break; // data, or the end: the read tells which
            if (n < 0 && errno != EINTR) return false;
            if (ShouldLetGo()) return false;
        }
        std::lock_guard<std::mutex> lock(cs_rpcConnections);
        nPhaseStartMs = GetTimeMilliseconds();
        return true;
    }

    bool MayKeepAlive() override
    {
        if (!IsRPCClientWaiting()) return true;
        std::lock_guard<std::mutex> lock(cs_rpcConnections);
        return setRPCConnections.size() < nRPCWorkers;
    }

    // Makes a read or write that blocks on this connection return; called
    // with cs_rpcConnections held, so the socket is still open.
    void Interrupt() { ::shutdown(Socket().native_handle(), SHUT_RDWR); }

    tcp::endpoint peer;

private:
    enum Phase { PHASE_REQUEST, PHASE_AUTHORIZED, PHASE_IDLE };

    void Unregister()
    {
        std::lock_guard<std::mutex> lock(cs_rpcConnections);
        setRPCConnections.erase(this);
    }

    // True when this connection is to close for a client that waits while
    // every worker serves a connection: an idle one first, else one whose
    // request has been read for longer than the grace. It then no longer
    // counts as holding a worker, so that one waiting client frees one.
    bool ShouldLetGo()
    {
        if (!IsRPCClientWaiting()) return false;
        std::lock_guard<std::mutex> lock(cs_rpcConnections);
        if (!setRPCConnections.count(this) || setRPCConnections.size() < nRPCWorkers) return false;
        bool fLetGo = phase == PHASE_IDLE;
        if (phase == PHASE_REQUEST && GetTimeMilliseconds() - nPhaseStartMs >= RPC_SLOW_REQUEST_GRACE_MS) {
            fLetGo = true;
            for (const AcceptedConnectionImpl* other : setRPCConnections)
                if (other->phase == PHASE_IDLE) fLetGo = false;
        }
        if (!fLetGo) return false;
        setRPCConnections.erase(this);
        LogForCategory("rpc", "Closing %s RPC connection: every worker is busy and a client waits\n",
                       phase == PHASE_IDLE ? "an idle" : "a slow");
        return true;
    }

    // Guarded by cs_rpcConnections.
    Phase phase{PHASE_REQUEST};
    int64_t nAcceptedMs{0};
    int64_t nPhaseStartMs{0};

    bool fUseTLS;
    SSLStream sslStream;
    boost::iostreams::stream<SSLIOStreamDevice> stream;
};

static void ShowRPCStartError(const std::string& strMessage)
{
    uiSignals.ShowMessageBox(strMessage, "", CUIInterface::MB_ERROR);
    RequestShutdown();
}

// An IPv4-mapped or IPv4-compatible IPv6 address becomes its IPv4 address;
// :: and ::1 stay IPv6.
static CNetAddr AsioAddressToNetAddr(const boost::asio::ip::address& address)
{
    CNetAddr netaddr;
    if (address.is_v4()) {
        const boost::asio::ip::address_v4::bytes_type bytes = address.to_v4().to_bytes();
        netaddr.SetRaw(NET_IPV4, bytes.data());
        return netaddr;
    }
    const boost::asio::ip::address_v6::bytes_type bytes = address.to_v6().to_bytes();
    bool fFirst96Zero = true;
    for (size_t i = 0; i < 12; i++)
        fFirst96Zero = fFirst96Zero && bytes[i] == 0;
    const uint32_t nLast32 = (uint32_t(bytes[12]) << 24) | (uint32_t(bytes[13]) << 16) | (uint32_t(bytes[14]) << 8) |
                             uint32_t(bytes[15]);
    const bool fCompatible = fFirst96Zero && nLast32 != 0 && nLast32 != 1;
    if (address.to_v6().is_v4_mapped() || fCompatible)
        netaddr.SetRaw(NET_IPV4, &bytes[12]);
    else
        netaddr.SetRaw(NET_IPV6, bytes.data());
    return netaddr;
}

bool IsRPCClientAllowed(const boost::asio::ip::address& address)
{
    const CNetAddr netaddr = AsioAddressToNetAddr(address);
    for (const CNetSubnet& subnet : vRPCAllowedSubnets)
        if (subnet.Match(netaddr)) return true;
    return false;
}

// Whether any of the subnets lets in clients from outside 127.0.0.0/8 and
// ::1.
static bool AllowsBeyondLoopback(const std::vector<CNetSubnet>& vSubnets)
{
    const CNetSubnet loopbackIPv4(std::string("127.0.0.0/8"));
    const CNetSubnet loopbackIPv6(std::string("::1"));
    for (const CNetSubnet& subnet : vSubnets)
        if (!subnet.IsWithin(loopbackIPv4) && !subnet.IsWithin(loopbackIPv6)) return true;
    return false;
}

bool CheckHTTPBasicAuth(const std::map<std::string, std::string>& mapHeaders)
{
    auto it = mapHeaders.find("authorization");
    if (it == mapHeaders.end()) return false;
    const std::string& strAuth = it->second;
    if (strAuth.compare(0, 6, "Basic ") != 0) return false;
    std::string strUserPass64 = strAuth.substr(6);
    boost::trim_if(strUserPass64, boost::is_any_of(" \t\n\v\f\r"));
    return CredentialsMatch(Base64Decode(strUserPass64), strRPCCredentials);
}

void CRPCRequest::Parse(const UniValue& valRequest)
{
    if (!valRequest.isObject()) throw MakeRPCError(RPCERR_INVALID_REQUEST, "Invalid Request object");
    const UniValue& request = valRequest.get_obj();

    id = find_value(request, "id");

    const UniValue& valMethod = find_value(request, "method");
    if (valMethod.isNull()) throw MakeRPCError(RPCERR_INVALID_REQUEST, "Missing method");
    if (!valMethod.isStr()) throw MakeRPCError(RPCERR_INVALID_REQUEST, "Method must be a string");
    strMethodName = valMethod.get_str();
    if (strMethodName != "getblocktemplate")
        LogForCategory("rpc", "ThreadRPCServer method=%s\n", StripUnsafeCharacters(strMethodName));

    const UniValue& valParams = find_value(request, "params");
    if (valParams.isArray())
        params = valParams.get_array();
    else if (valParams.isNull())
        params = UniValue(UniValue::VARR);
    else
        throw MakeRPCError(RPCERR_INVALID_REQUEST, "Params must be an array");
}

void WriteRPCErrorReply(std::ostream& stream, const UniValue& objError, const UniValue& id)
{
    int nStatus = HTTP_INTERNAL_SERVER_ERROR;
    const UniValue& code = find_value(objError, "code");
    if (code.isNum()) {
        const int64_t nCode = code.get_int64();
        if (nCode == RPCERR_INVALID_REQUEST)
            nStatus = HTTP_BAD_REQUEST;
        else if (nCode == RPCERR_METHOD_NOT_FOUND)
            nStatus = HTTP_NOT_FOUND;
    }
    stream << BuildHTTPReply(nStatus, MakeRPCReplyText(NullUniValue, objError, id), false) << std::flush;
}

static UniValue ExecuteBatchElement(const UniValue& valRequest)
{
    CRPCRequest request;
    try {
        request.Parse(valRequest);
        UniValue result = pRPCServerTable->Execute(request.strMethodName, request.params);
        return MakeRPCReplyObject(result, NullUniValue, request.id);
    } catch (const UniValue& objError) {
        return MakeRPCReplyObject(NullUniValue, objError, request.id);
    } catch (const std::exception& e) {
        return MakeRPCReplyObject(NullUniValue, MakeRPCError(RPCERR_PARSE, e.what()), request.id);
    }
}

// Answers one authorized JSON-RPC body; false after an error reply.
static bool HandleJSONRPCBody(std::ostream& stream, const std::string& strBody, bool fKeepAlive)
{
    CRPCRequest request;
    try {
        UniValue valRequest;
        if (!valRequest.read(strBody)) throw MakeRPCError(RPCERR_PARSE, "Parse error");

        std::string strStatus;
        if (GetRPCWarmupState(&strStatus)) throw MakeRPCError(RPCERR_IN_WARMUP, strStatus);

        std::string strReply;
        if (valRequest.isObject()) {
            request.Parse(valRequest);
            UniValue result = pRPCServerTable->Execute(request.strMethodName, request.params);
            strReply = MakeRPCReplyText(result, NullUniValue, request.id);
        } else if (valRequest.isArray()) {
            UniValue replies(UniValue::VARR);
            for (size_t i = 0; i < valRequest.size(); i++)
                replies.push_back(ExecuteBatchElement(valRequest[i]));
            strReply = replies.write() + "\n";
        } else {
            throw MakeRPCError(RPCERR_PARSE, "Top-level object parse error");
        }

        stream << BuildHTTPReplyHeader(HTTP_OK, fKeepAlive, strReply.size(), "application/json") << strReply
               << std::flush;
    } catch (const UniValue& objError) {
        WriteRPCErrorReply(stream, objError, request.id);
        return false;
    } catch (const std::exception& e) {
        WriteRPCErrorReply(stream, MakeRPCError(RPCERR_PARSE, e.what()), request.id);
        return false;
    }
    return static_cast<bool>(stream);
}

void ServeRPCConnection(AcceptedConnection* conn)
{
    std::iostream& stream = conn->GetStream();
    for (bool fFirst = true; !IsShutdownRequested(); fFirst = false) {
        if (!fFirst && !conn->WaitForNextRequest()) return;
        conn->BeginRequest();
        int nProto = 0;
        std::string strMethod, strURI, strBody;
        std::map<std::string, std::string> mapHeaders;
        if (!ParseHTTPRequestLine(stream, nProto, strMethod, strURI)) return;
        // The credentials are checked once the headers are in, so that only
        // an authorized body is read without the request deadline. A bad
        // header block or body leaves the body empty; the request then
        // fails as JSON once it is authorized.
        bool fAuthorized = false;
        ReadHTTPHeadersAndBody(stream, mapHeaders, strBody, nProto, MAX_HTTP_BODY_SIZE,
                               [&](const std::map<std::string, std::string>& mapRead) {
                                   fAuthorized = strURI == "/" && CheckHTTPBasicAuth(mapRead);
                                   if (fAuthorized) conn->BeginAuthorizedWork();
                               });

        const bool fKeepAlive = mapHeaders["connection"] != "close" && fRPCKeepAliveOption;

        if (strURI != "/") {
            if (fRPCRestOption && strURI.compare(0, 6, "/rest/") == 0) {
                const bool fKeep = fKeepAlive && conn->MayKeepAlive();
                if (!HandleRESTRequest(conn, strURI, mapHeaders, fKeep) || !fKeep) return;
                continue;
            }
            stream << BuildHTTPError(HTTP_NOT_FOUND, false) << std::flush;
            return;
        }

        if (mapHeaders.count("authorization") == 0) {
            stream << BuildHTTPError(HTTP_UNAUTHORIZED, false) << std::flush;
            return;
        }
        if (!fAuthorized) {
            LogFormatted("ThreadRPCServer incorrect password attempt from %s\n", conn->GetPeerAddressText());
            // Slows down guessing; blocks only this connection's worker.
            conn->WaitAfterWrongCredentials();
            stream << BuildHTTPError(HTTP_UNAUTHORIZED, false) << std::flush;
            return;
        }

        // A client waits and every worker is busy: this reply closes.
        const bool fKeep = fKeepAlive && conn->MayKeepAlive();
        if (!HandleJSONRPCBody(stream, strBody, fKeep) || !fKeep) return;
    }
}

static void StartRPCAccept(const std::shared_ptr<tcp::acceptor>& acceptor, ssl::context& context, bool fUseTLS);

static void RPCAcceptHandler(const std::shared_ptr<tcp::acceptor>& acceptor, ssl::context& context, bool fUseTLS,
                             const boost::system::error_code& errorWait)
{
    // The client is taken off the listener only now that a worker is free
    // to serve it: until then it waits in the listening queue, where the
    // busy workers see it (IsRPCClientWaiting).
    auto conn = std::make_shared<AcceptedConnectionImpl>(*rpc_io_service, context, fUseTLS);
    boost::system::error_code error = errorWait;
    {
        std::lock_guard<std::mutex> lock(cs_rpcAcceptors);
        if (!error && acceptor->is_open()) acceptor->accept(conn->Socket(), conn->peer, error);
        // Arm the next accept first, so that another worker takes the next client.
        if (errorWait != boost::asio::error::operation_aborted && acceptor->is_open())
            StartRPCAccept(acceptor, context, fUseTLS);
    }
    // Another worker took the client first.
    if (error == boost::asio::error::would_block || error == boost::asio::error::try_again) return;

    if (error) {
        LogFormatted("%s: Error: %s\n", "RPCAcceptHandler", error.message());
        return;
    }
    if (!conn->Register()) {
        conn->Close();
        return;
    }

    try {
        if (!IsRPCClientAllowed(conn->peer.address())) {
            // Over TLS nothing is written, so no handshake is made for the peer.
            if (!fUseTLS) conn->GetStream() << BuildHTTPError(HTTP_FORBIDDEN, false) << std::flush;
        } else {
            ServeRPCConnection(conn.get());
        }
    } catch (const std::exception& e) {
        LogFormatted("%s: Error: %s\n", "RPCAcceptHandler", e.what());
    }
    conn->Close();
}

// Waits for the next client on the listener; called with cs_rpcAcceptors
// held.
static void StartRPCAccept(const std::shared_ptr<tcp::acceptor>& acceptor, ssl::context& context, bool fUseTLS)
{
    acceptor->async_wait(tcp::acceptor::wait_read,
                         [acceptor, &context, fUseTLS](const boost::system::error_code& error) {
                             RPCAcceptHandler(acceptor, context, fUseTLS, error);
                         });
}

// A relative path lies in the network's data directory.
static boost::filesystem::path RPCTLSFilePath(const std::string& strOption, const std::string& strDefault)
{
    boost::filesystem::path path(GetOptionString(strOption, strDefault));
    if (!path.is_absolute()) path = GetDataDirectory(true) / path;
    return path;
}

// With "-rpcssl" the server does not start without its certificate and key:
// a server without them could never complete a handshake.
static bool ConfigureRPCTLS(ssl::context& context)
{
    context.set_options(ssl::context::no_sslv2 | ssl::context::no_sslv3);
    SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION);

    const boost::filesystem::path pathCert = RPCTLSFilePath("-rpcsslcertificatechainfile", "server.cert");
    const boost::filesystem::path pathKey = RPCTLSFilePath("-rpcsslprivatekeyfile", "server.pem");
    if (!boost::filesystem::exists(pathCert)) {
        LogFormatted("ThreadRPCServer ERROR: missing server certificate file %s\n", pathCert);
        ShowRPCStartError(FormatString(TranslateString("Error: -rpcssl is set but the RPC server certificate file "
                                                       "%s is missing"),
                                       pathCert.string()));
        return false;
    }
    if (!boost::filesystem::exists(pathKey)) {
        LogFormatted("ThreadRPCServer ERROR: missing server private key file %s\n", pathKey);
        ShowRPCStartError(FormatString(TranslateString("Error: -rpcssl is set but the RPC server private key file "
                                                       "%s is missing"),
                                       pathKey.string()));
        return false;
    }
    try {
        context.use_certificate_chain_file(pathCert.string());
        context.use_private_key_file(pathKey.string(), ssl::context::pem);
    } catch (const boost::system::system_error& e) {
        LogFormatted("ThreadRPCServer ERROR: %s\n", e.what());
        ShowRPCStartError(FormatString(TranslateString("Error: the RPC server certificate or private key could not "
                                                       "be loaded: %s"),
                                       e.what()));
        return false;
    }
    SSL_CTX_set_cipher_list(context.native_handle(),
                            GetOptionString("-rpcsslciphers",
                                            "TLSv1.2+HIGH:TLSv1+HIGH:!SSLv2:!aNULL:!eNULL:!3DES:@STRENGTH")
                                .c_str());
    return true;
}

// The endpoints to listen on; false after reporting an unparsable
// "-rpcbind".
static bool GetRPCEndpoints(uint16_t nPort, std::vector<tcp::endpoint>& vEndpoints, bool& fBindAny)
{
    using boost::asio::ip::address_v4;
    using boost::asio::ip::address_v6;
    fBindAny = false;
    if (!mapOptions.count("-rpcallowip")) {
        vEndpoints.emplace_back(address_v6::loopback(), nPort);
        vEndpoints.emplace_back(address_v4::loopback(), nPort);
        if (mapOptions.count("-rpcbind"))
            LogFormatted("WARNING: option -rpcbind was ignored because -rpcallowip was not specified, refusing to "
                         "allow everyone to connect\n");
        return true;
    }
    if (!mapOptions.count("-rpcbind")) {
        vEndpoints.emplace_back(address_v6::any(), nPort);
        vEndpoints.emplace_back(address_v4::any(), nPort);
        fBindAny = true;
        return true;
    }
    for (const std::string& strBind : mapMultiOptions["-rpcbind"]) {
        int nBindPort = nPort;
        std::string strHost;
        SplitHostAndPort(strBind, nBindPort, strHost);
        // Numeric addresses only (an IPv6 one may carry a scope); no lookup.
        boost::system::error_code ec;
        const boost::asio::ip::address address = boost::asio::ip::make_address(strHost, ec);
        if (ec) {
            ShowRPCStartError(
                FormatString(TranslateString("Could not parse -rpcbind value %s as network address"), strBind));
            return false;
        }
        vEndpoints.emplace_back(address, static_cast<uint16_t>(nBindPort));
    }
    return true;
}

// Opens, binds and arms one listener; false with strError set on failure.
// fDualStack tells whether an IPv6 any-address listener also takes IPv4.
static bool BindRPCEndpoint(const tcp::endpoint& endpoint, bool fBindAny, bool fUseTLS, bool& fDualStack,
                            std::string& strError)
{
    const std::string strAddress = endpoint.address().to_string();
    LogFormatted("Binding RPC on address %s port %i (IPv4+IPv6 bind any: %i)\n", strAddress, endpoint.port(),
                 fBindAny ? 1 : 0);
    const bool fAnyV6 = endpoint.address() == boost::asio::ip::address(boost::asio::ip::address_v6::any());
    auto acceptor = std::make_shared<tcp::acceptor>(*rpc_io_service);
    try {
        acceptor->open(endpoint.protocol());
        acceptor->set_option(tcp::acceptor::reuse_address(true));
        boost::system::error_code v6OnlyError;
        acceptor->set_option(boost::asio::ip::v6_only(!(fBindAny && fAnyV6)), v6OnlyError);
        acceptor->bind(endpoint);
        acceptor->listen(128);
        // Accepts follow a readiness wait and must never block the worker.
        acceptor->non_blocking(true);
        fDualStack = fBindAny && fAnyV6 && !v6OnlyError;
    } catch (const boost::system::system_error& e) {
        LogFormatted("ERROR: Binding RPC on address %s port %i failed: %s\n", strAddress, endpoint.port(), e.what());
        strError = FormatString(TranslateString("An error occurred while setting up the RPC address %s port %u for "
                                                "listening: %s"),
                                strAddress, endpoint.port(), e.what());
        return false;
    }
    std::lock_guard<std::mutex> lock(cs_rpcAcceptors);
    StartRPCAccept(acceptor, *pRPCSSLContext, fUseTLS);
    vRPCAcceptors.push_back(acceptor);
    vRPCListenSockets.push_back(acceptor->native_handle());
    return true;
}

void StartRPCThreads()
{
    // 1. Allowed subnets: loopback always, then each "-rpcallowip".
    vRPCAllowedSubnets.clear();
    vRPCAllowedSubnets.emplace_back(std::string("127.0.0.0/8"));
    vRPCAllowedSubnets.emplace_back(std::string("::1"));
    if (mapMultiOptions.count("-rpcallowip")) {
        for (const std::string& strAllow : mapMultiOptions["-rpcallowip"]) {
            CNetSubnet subnet(strAllow);
            if (!subnet.IsValid()) {
                ShowRPCStartError(FormatString(
                    "Invalid -rpcallowip subnet specification: %s. Valid are a single IP (e.g. 1.2.3.4), a "
                    "network/netmask (e.g. 1.2.3.4/255.255.255.0) or a network/CIDR (e.g. 1.2.3.4/24).",
                    strAllow));
                return;
            }
            vRPCAllowedSubnets.push_back(subnet);
        }
    }

    // 2.
    std::string strAllowed;
    for (const CNetSubnet& subnet : vRPCAllowedSubnets)
        strAllowed += subnet.ToString() + " ";
    LogForCategory("rpc", "Allowing RPC connections from: %s\n", strAllowed);

    // 3. Credentials: the configured pair, or the cookie without a password.
    if (GetOptionString("-rpcpassword", "").empty()) {
        LogFormatted("No rpcpassword set - using random cookie authentication\n");
        if (!CreateRPCCookie(&strRPCCredentials)) {
            ShowRPCStartError(TranslateString("Error: A fatal internal error occured, see debug.log for details"));
            return;
        }
    } else {
        strRPCCredentials = GetOptionString("-rpcuser", "") + ":" + GetOptionString("-rpcpassword", "");
    }

    fRPCKeepAliveOption = GetOptionBool("-rpckeepalive", true);
    fRPCRestOption = GetOptionBool("-rest", false);
    const bool fUseTLS = GetOptionBool("-rpcssl", false);
    if (AllowsBeyondLoopback(vRPCAllowedSubnets) && !fUseTLS)
        LogFormatted("WARNING: RPC connections from beyond loopback are allowed without -rpcssl: credentials and "
                     "commands travel in the clear\n");

    // 4. The event loop and the TLS context.
    KLQ_CHECK(rpc_io_service == nullptr);
    rpc_io_service = new boost::asio::io_context();
    pRPCSSLContext = new ssl::context(ssl::context::tls_server);
    pRPCSSLContext->set_options(ssl::context::no_compression);
    {
        std::lock_guard<std::mutex> lock(cs_rpcConnections);
        fRPCConnectionsInterrupted = false;
    }

    // 5.
    if (fUseTLS && !ConfigureRPCTLS(*pRPCSSLContext)) return;

    // 6. The port counts by its low 16 bits.
    const uint16_t nPort = static_cast<uint16_t>(GetOptionInt("-rpcport", BaseParams().RPCPort()));
    std::vector<tcp::endpoint> vEndpoints;
    bool fBindAny = false;
    if (!GetRPCEndpoints(nPort, vEndpoints, fBindAny)) return;

    // 7.
    bool fListening = false;
    std::string strError;
    for (const tcp::endpoint& endpoint : vEndpoints) {
        bool fDualStack = false;
        if (!BindRPCEndpoint(endpoint, fBindAny, fUseTLS, fDualStack, strError)) continue;
        fListening = true;
        if (fDualStack) break;
    }

    // 8.
    if (!fListening) {
        ShowRPCStartError(strError);
        return;
    }

    // 9.
    const int64_t nThreads = std::max<int64_t>(GetOptionInt("-rpcthreads", 4), 1);
    nRPCWorkers = static_cast<size_t>(nThreads);
    rpcWorkerThreads = new boost::thread_group();
    boost::asio::io_context* io = rpc_io_service;
    for (int64_t i = 0; i < nThreads; i++)
        rpcWorkerThreads->create_thread([io] { RunRPCEventLoop(io); });
    fRPCServerRunning = true;
}

namespace {

// Cancels and closes the listeners.
void CancelRPCAcceptors()
{
    std::lock_guard<std::mutex> lock(cs_rpcAcceptors);
    for (const std::shared_ptr<tcp::acceptor>& acceptor : vRPCAcceptors) {
        boost::system::error_code ec;
        acceptor->cancel(ec);
        if (ec) LogFormatted("%s: Warning: %s when cancelling acceptor", "StopRPCThreads", ec.message());
        // Closed as well, so that an accept completing now does not re-arm.
        acceptor->close(ec);
    }
    vRPCAcceptors.clear();
    vRPCListenSockets.clear();
}

// Wakes every worker that waits on a served connection: an idle keep-alive
// client must not hold up the stop.
void InterruptRPCConnections()
{
    std::lock_guard<std::mutex> lock(cs_rpcConnections);
    fRPCConnectionsInterrupted = true;
    for (AcceptedConnectionImpl* conn : setRPCConnections)
        conn->Interrupt();
}

void FreeRPCServerContext()
{
    delete pRPCSSLContext;
    pRPCSSLContext = nullptr;
}

} // namespace

void StopRPCThreads()
{
    if (!rpc_io_service)
        return;
    // First, so that long-polling handlers leave their wait when woken.
    fRPCServerRunning = false;

    CancelRPCAcceptors();
    // A worker waiting on an idle connection would hold up the join below.
    InterruptRPCConnections();
    StopRPCEventLoop();
    // Pending accepts still hold connections made with the TLS context.
    FreeRPCServerContext();
}
