// Client of a local Tor daemon's control port: authenticates, publishes the
// peer-to-peer port as an onion service, keeps its key across restarts and
// advertises the onion address; runs in its own thread on an event loop.
#ifndef KLQ_TORCONTROL_H
#define KLQ_TORCONTROL_H

#include "net/netbase.h"

#include <boost/filesystem/path.hpp>
#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace boost
{
class thread_group;
}
struct bufferevent;
struct event;
struct event_base;

static const char* const DEFAULT_TOR_CONTROL_TARGET = "127.0.0.1:9051";
static const bool DEFAULT_LISTEN_ONION = true;

// One reply of the control protocol: its status code and the text of each
// line after the four-character prefix.
class TorControlReply
{
public:
    TorControlReply() { Clear(); }

    int nCode;
    std::vector<std::string> vLines;

    void Clear()
    {
        nCode = 0;
        vLines.clear();
    }
};

// The line protocol over one control connection: commands go out in order,
// and each synchronous reply goes to the handler of the oldest command still
// waiting for one.
class TorControlConnection
{
public:
    typedef std::function<void(TorControlConnection&)> ConnectionHandler;
    typedef std::function<void(TorControlConnection&, const TorControlReply&)> ReplyHandler;

    explicit TorControlConnection(struct event_base* base);
    ~TorControlConnection();

    TorControlConnection(const TorControlConnection&) = delete;
    TorControlConnection& operator=(const TorControlConnection&) = delete;

    // Starts connecting to "host:port"; the outcome arrives through the
    // handlers. False when the target does not parse or the connect fails
    // at once.
    bool Open(const std::string& strTarget, const ConnectionHandler& connected, const ConnectionHandler& disconnected);
    bool Close();
    // Sends the command with its line end; false when not connected.
    bool SendCommand(const std::string& strCommand, const ReplyHandler& replyHandler);

    // Asynchronous event replies (codes 600 and up).
    boost::signals2::signal<void(TorControlConnection&, const TorControlReply&)> asyncHandler;

private:
    struct event_base* eventBase;
    struct bufferevent* bufferEvent;
    ConnectionHandler onConnected;
    ConnectionHandler onDisconnected;
    TorControlReply message;
    std::deque<ReplyHandler> replyHandlers;

    static void readcb(struct bufferevent* bev, void* ctx);
    static void statuscb(struct bufferevent* bev, short what, void* ctx);
};

// Drives the command sequence on one connection: PROTOCOLINFO, the chosen
// authentication, ADD_ONION; reconnects with growing delays after every
// disconnect.
class TorController
{
public:
    TorController(struct event_base* base, const std::string& strTarget);
    ~TorController();

    TorController(const TorController&) = delete;
    TorController& operator=(const TorController&) = delete;

    // The published onion service; invalid until ADD_ONION succeeded.
    const CService& GetService() const { return service; }
    // Seconds until the next reconnect attempt that a disconnect schedules.
    float GetReconnectDelay() const { return reconnectDelay; }

    boost::filesystem::path PrivateKeyPath() const;

private:
    struct event_base* eventBase;
    const std::string strTarget;
    TorControlConnection conn;
    std::string strPrivateKey;
    std::string strServiceId;
    bool fReconnect;
    struct event* reconnectEvent;
    float reconnectDelay;
    CService service;
    std::vector<uint8_t> vchCookie;
    std::vector<uint8_t> vchClientNonce;

    void protocol_info_cb(TorControlConnection& conn, const TorControlReply& reply);
    void challenge_cb(TorControlConnection& conn, const TorControlReply& reply);
    void auth_cb(TorControlConnection& conn, const TorControlReply& reply);
    void onion_cb(TorControlConnection& conn, const TorControlReply& reply);
    void connect_cb(TorControlConnection& conn);
    void disconnect_cb(TorControlConnection& conn);
    static void reconnect_cb(int fd, short what, void* arg);
    void Redial();
};

// "TYPE rest": the text before the first space and the text after it.
std::pair<std::string, std::string> SplitReplyLine(const std::string& strLine);

// Parses `KEY=VALUE KEY="quoted value" ...`, stopping at the first bare word.
// An empty map means a parse error.
std::map<std::string, std::string> ParseReplyMapping(const std::string& strText);

// HMAC-SHA256 keyed with the key string over cookie, client nonce and server
// nonce, as SAFECOOKIE authentication defines it.
std::vector<uint8_t> ComputeCookieHash(const std::string& strKey, const std::vector<uint8_t>& vchCookie,
                                       const std::vector<uint8_t>& vchClientNonce,
                                       const std::vector<uint8_t>& vchServerNonce);

// The password as a quoted string of the control protocol, with backslash
// and double quote escaped; false for a password holding CR or LF, which
// would end the command line early.
bool QuoteTorPassword(const std::string& strPassword, std::string& strQuotedOut);

// Reads a whole file; gives up once more than nMaxSize bytes are held.
std::pair<bool, std::vector<uint8_t>> ReadFileBytes(const boost::filesystem::path& path,
                                                    size_t nMaxSize = SIZE_MAX);
// Replaces the file by one that only its owner can read and write, written
// to a temporary file first and renamed over the old one.
bool WriteFileBytes(const boost::filesystem::path& path, const std::vector<uint8_t>& vch);

void StartTorControl(boost::thread_group& threadGroup);
void InterruptTorControl();
void StopTorControl();

#endif // KLQ_TORCONTROL_H
