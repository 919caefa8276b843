// The JSON-RPC HTTP(S) server: listening endpoints, the allowed subnets,
// Basic authorization against the configured credentials or the cookie, the
// per-connection request loop with keep-alive, and JSON-RPC request objects
// and batches. REST requests are handed to rest.cpp.
#ifndef KLQ_RPCHTTPSERVER_H
#define KLQ_RPCHTTPSERVER_H

#include <boost/asio/ip/address.hpp>
#include <univalue.h>

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

class CRPCCommandTable;

// Longest silence on a served connection (while reading a request, during
// the TLS handshake or while the peer does not take a reply) before the
// server closes it.
static const int64_t RPC_CONNECTION_TIMEOUT_MS = 30000;
// A request must be read whole in this time: the first from the accept on,
// a later one from its first byte; until the credentials are checked that
// takes in the body and, for REST, the reply.
static const int64_t RPC_REQUEST_HEAD_DEADLINE_MS = 30000;
// While every worker serves a connection and another client waits, a
// connection idle between requests is closed at once, and one whose
// request is still being read after this long is closed too.
static const int64_t RPC_SLOW_REQUEST_GRACE_MS = 1000;
// The wait before a reply to wrong credentials, against guessing.
static const int64_t RPC_WRONG_CREDENTIALS_DELAY_MS = 250;

// An accepted connection, shared by the accept handler and the worker that
// serves it; the socket closes when the last reference goes.
class AcceptedConnection
{
public:
    virtual ~AcceptedConnection() {}
    // The HTTP text in both directions.
    virtual std::iostream& GetStream() = 0;
    // The peer's address: dotted IPv4, or compressed IPv6 with "%" and the
    // scope (interface name for link-local addresses) when it has one.
    virtual std::string GetPeerAddressText() = 0;
    virtual void Close() = 0;

    // Steps of the request loop, through which the server keeps slow and
    // idle clients from holding every worker. A request is being read
    // (until its credentials are checked): the request deadline applies.
    virtual void BeginRequest() {}
    // Credentials checked: the body and the reply have the plain time-out.
    virtual void BeginAuthorizedWork() {}
    // Between requests of a kept connection: false when it is to close.
    virtual bool WaitForNextRequest() { return true; }
    // Whether the reply may keep the connection open.
    virtual bool MayKeepAlive() { return true; }
    virtual void WaitAfterWrongCredentials();
};

// One JSON-RPC call as read from a request object.
class CRPCRequest
{
public:
    UniValue id;
    std::string strMethodName;
    UniValue params;

    CRPCRequest() : id(NullUniValue), params(UniValue::VARR) {}

    // Throws error -32600 for a malformed request object.
    void Parse(const UniValue& valRequest);
};

// Starts the listeners and the worker threads. A configuration error is
// shown as an error message, requests shutdown and leaves the server
// stopped.
void StartRPCThreads();

// Whether the peer lies in one of the allowed subnets (loopback always);
// IPv4-mapped and IPv4-compatible IPv6 addresses count as their IPv4 one.
bool IsRPCClientAllowed(const boost::asio::ip::address& address);

// Whether the "authorization" header carries the expected Basic credentials.
bool CheckHTTPBasicAuth(const std::map<std::string, std::string>& mapHeaders);

// Serves requests on the connection until it closes, fails or is not kept
// alive.
void ServeRPCConnection(AcceptedConnection* conn);

// The error reply (status from the code: 400, 404 or 500), connection close.
void WriteRPCErrorReply(std::ostream& stream, const UniValue& objError, const UniValue& id);

// The table the server dispatches calls to (rpcCommandTable unless a test
// sets its own before the server starts).
extern const CRPCCommandTable* pRPCServerTable;

// Stops the server and the event loop: cancels the listeners, wakes the
// workers waiting on served connections, cancels and forgets every timer,
// removes the cookie, wakes long polls, joins the threads and frees the event
// loop and the TLS context. Nothing when none exists.
void StopRPCThreads();

// The REST interface (rest.cpp): true when a reply was written and the
// connection may serve another request.
bool HandleRESTRequest(AcceptedConnection* conn, const std::string& strURI,
                       const std::map<std::string, std::string>& mapHeaders, bool fKeepAlive);

#endif // KLQ_RPCHTTPSERVER_H
