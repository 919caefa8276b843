// The Tor control-port client: line protocol, authentication (NULL,
// HASHEDPASSWORD, SAFECOOKIE), the onion service and its cached key, and the
// thread that runs the event loop.
#include "net/torcontrol.h"

#include "crypto/hmac_sha256.h"
#include "net/net.h"
#include "util/check.h"
#include "util/logging.h"
#include "util/random.h"
#include "util/threadutil.h"
#include "util/util.h"
#include "util/utilstrencodings.h"

#include <boost/filesystem/operations.hpp>
#include <boost/thread/thread.hpp>

#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>
#include <event2/thread.h>
#include <event2/util.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

const int TOR_COOKIE_LENGTH = 32;
const int TOR_NONCE_LENGTH = 32;
const size_t MAX_LINE_LENGTH = 100000;
const float RECONNECT_DELAY_START = 1.0f;
const float RECONNECT_DELAY_FACTOR = 1.5f;
const int TOR_ONION_PROXY_PORT = 9050;

const std::string TOR_SAFE_SERVERKEY = "Tor safe cookie authentication server-to-controller hash";
const std::string TOR_SAFE_CLIENTKEY = "Tor safe cookie authentication controller-to-server hash";

struct event_base* gBase = nullptr;
boost::thread torThread;

std::set<std::string> SplitMethods(const std::string& str)
{
    std::set<std::string> setOut;
    size_t nStart = 0;
    while (true) {
        const size_t nComma = str.find(',', nStart);
        setOut.insert(str.substr(nStart, nComma == std::string::npos ? std::string::npos : nComma - nStart));
        if (nComma == std::string::npos) break;
        nStart = nComma + 1;
    }
    return setOut;
}

// A reply line with the value of every PrivateKey= field replaced, so that a
// line logged for diagnosis never carries the service's secret key.
std::string RedactPrivateKey(const std::string& strLine)
{
    static const std::string strField = "PrivateKey=";
    std::string strOut = strLine;
    size_t nPos = 0;
    while ((nPos = strOut.find(strField, nPos)) != std::string::npos) {
        const size_t nValue = nPos + strField.size();
        const size_t nEnd = strOut.find(' ', nValue);
        strOut.replace(nValue, nEnd == std::string::npos ? std::string::npos : nEnd - nValue, "(redacted)");
        nPos = nValue;
    }
    return strOut;
}

} // namespace

//
// Line protocol.
//

TorControlConnection::TorControlConnection(struct event_base* base) : eventBase(base), bufferEvent(nullptr) {}

TorControlConnection::~TorControlConnection()
{
    if (bufferEvent) bufferevent_free(bufferEvent);
}

void TorControlConnection::readcb(struct bufferevent* bev, void* ctx)
{
    TorControlConnection* self = static_cast<TorControlConnection*>(ctx);
    struct evbuffer* input = bufferevent_get_input(bev);
    size_t nRead = 0;
    char* pszLine;
    while ((pszLine = evbuffer_readln(input, &nRead, EVBUFFER_EOL_CRLF)) != nullptr) {
        const std::string strLine(pszLine, nRead);
        free(pszLine);
        if (strLine.size() < 4) continue;
        self->message.nCode = ParseIntLoose(strLine.substr(0, 3));
        self->message.vLines.push_back(strLine.substr(4));
        if (strLine[3] != ' ') continue; // mid-reply or data line

        if (self->message.nCode >= 600) {
            self->asyncHandler(*self, self->message);
        } else if (!self->replyHandlers.empty()) {
            // Taken off first: the handler may send the next command.
            ReplyHandler handler = std::move(self->replyHandlers.front());
            self->replyHandlers.pop_front();
            handler(*self, self->message);
        } else {
            LogForCategory("tor", "tor: Received unexpected sync reply %i\n", self->message.nCode);
        }
        self->message.Clear();
    }
    if (evbuffer_get_length(input) > MAX_LINE_LENGTH) {
        LogFormatted("tor: Disconnecting because MAX_LINE_LENGTH exceeded\n");
        self->Close();
    }
}

void TorControlConnection::statuscb(struct bufferevent* bev, short what, void* ctx)
{
    TorControlConnection* self = static_cast<TorControlConnection*>(ctx);
    if (what & BEV_EVENT_CONNECTED) {
        LogForCategory("tor", "tor: Successfully connected!\n");
        self->onConnected(*self);
    } else if (what & (BEV_EVENT_EOF | BEV_EVENT_ERROR)) {
        if (what & BEV_EVENT_ERROR)
            LogForCategory("tor", "tor: Error connecting to Tor control socket\n");
        else
            LogForCategory("tor", "tor: End of stream\n");
        self->Close();
        self->onDisconnected(*self);
    }
}

bool TorControlConnection::Open(const std::string& strTarget, const ConnectionHandler& connected,
                                const ConnectionHandler& disconnected)
{
    if (bufferEvent) Close();

    struct sockaddr_storage addrConnect;
    int nAddrLen = sizeof(addrConnect);
    if (evutil_parse_sockaddr_port(strTarget.c_str(), reinterpret_cast<struct sockaddr*>(&addrConnect), &nAddrLen) <
        0) {
        LogFormatted("tor: Error parsing socket address %s\n", strTarget);
        return false;
    }

    bufferEvent = bufferevent_socket_new(eventBase, -1, BEV_OPT_CLOSE_ON_FREE);
    if (!bufferEvent) return false;
    bufferevent_setcb(bufferEvent, TorControlConnection::readcb, nullptr, TorControlConnection::statuscb, this);
    bufferevent_enable(bufferEvent, EV_READ | EV_WRITE);
    onConnected = connected;
    onDisconnected = disconnected;

    if (bufferevent_socket_connect(bufferEvent, reinterpret_cast<struct sockaddr*>(&addrConnect), nAddrLen) < 0) {
        LogFormatted("tor: Error connecting to address %s\n", strTarget);
        Close();
        return false;
    }
    return true;
}

bool TorControlConnection::Close()
{
    if (bufferEvent) bufferevent_free(bufferEvent);
    bufferEvent = nullptr;
    // Commands of a closed connection get no replies; a handler left queued
    // would take the first reply of the next connection.
    replyHandlers.clear();
    message.Clear();
    return true;
}

bool TorControlConnection::SendCommand(const std::string& strCommand, const ReplyHandler& replyHandler)
{
    if (!bufferEvent) return false;
    struct evbuffer* output = bufferevent_get_output(bufferEvent);
    if (!output) return false;
    evbuffer_add(output, strCommand.data(), strCommand.size());
    evbuffer_add(output, "\r\n", 2);
    replyHandlers.push_back(replyHandler);
    return true;
}

//
// Helpers.
//

std::pair<std::string, std::string> SplitReplyLine(const std::string& strLine)
{
    const size_t nSpace = strLine.find(' ');
    if (nSpace == std::string::npos) return {strLine, ""};
    return {strLine.substr(0, nSpace), strLine.substr(nSpace + 1)};
}

namespace
{

// Resolves the escapes of a quoted value: \n \t \r, one to three octal
// digits (three only when the first is 0-3), and any other escaped character
// as itself.
std::string UnescapeQuoted(const std::string& str)
{
    std::string strOut;
    for (size_t i = 0; i < str.size(); ++i) {
        if (str[i] != '\\' || i + 1 >= str.size()) {
            strOut += str[i];
            continue;
        }
        const char ch = str[i + 1];
        if (ch == 'n') {
            strOut += '\n';
            ++i;
        } else if (ch == 't') {
            strOut += '\t';
            ++i;
        } else if (ch == 'r') {
            strOut += '\r';
            ++i;
        } else if (ch >= '0' && ch <= '7') {
            size_t nDigits = 1;
            while (nDigits < 3 && i + 1 + nDigits < str.size() && str[i + 1 + nDigits] >= '0' &&
                   str[i + 1 + nDigits] <= '7')
                ++nDigits;
            if (nDigits == 3 && ch > '3') nDigits = 2;
            int nValue = 0;
            for (size_t n = 0; n < nDigits; ++n)
                nValue = nValue * 8 + (str[i + 1 + n] - '0');
            strOut += static_cast<char>(nValue);
            i += nDigits;
        } else {
            strOut += ch;
            ++i;
        }
    }
    return strOut;
}

} // namespace

std::map<std::string, std::string> ParseReplyMapping(const std::string& strText)
{
    std::map<std::string, std::string> mapping;
    size_t ptr = 0;
    while (ptr < strText.size()) {
        std::string strKey;
        while (ptr < strText.size() && strText[ptr] != '=' && strText[ptr] != ' ')
            strKey += strText[ptr++];
        if (ptr == strText.size()) return {};
        if (strText[ptr] == ' ') break; // the rest are plain arguments
        ++ptr;                          // '='

        std::string strValue;
        if (ptr < strText.size() && strText[ptr] == '"') {
            ++ptr;
            bool fEscapeNext = false;
            while (ptr < strText.size() && (fEscapeNext || strText[ptr] != '"')) {
                fEscapeNext = !fEscapeNext && strText[ptr] == '\\';
                strValue += strText[ptr++];
            }
            if (ptr == strText.size()) return {}; // never closed
            ++ptr;                                // closing quote
            strValue = UnescapeQuoted(strValue);
        } else {
            while (ptr < strText.size() && strText[ptr] != ' ')
                strValue += strText[ptr++];
        }
        if (ptr < strText.size() && strText[ptr] == ' ') ++ptr;
        mapping[strKey] = strValue;
    }
    return mapping;
}

std::vector<uint8_t> ComputeCookieHash(const std::string& strKey, const std::vector<uint8_t>& vchCookie,
                                       const std::vector<uint8_t>& vchClientNonce,
                                       const std::vector<uint8_t>& vchServerNonce)
{
    CHmacSha256 hmac(reinterpret_cast<const unsigned char*>(strKey.data()), strKey.size());
    std::vector<uint8_t> vchHash(CHmacSha256::OUTPUT_SIZE, 0);
    hmac.Write(vchCookie.data(), vchCookie.size());
    hmac.Write(vchClientNonce.data(), vchClientNonce.size());
    hmac.Write(vchServerNonce.data(), vchServerNonce.size());
    hmac.Finalize(vchHash.data());
    return vchHash;
}

bool QuoteTorPassword(const std::string& strPassword, std::string& strQuotedOut)
{
    if (strPassword.find_first_of("\r\n") != std::string::npos) return false;
    strQuotedOut = "\"";
    for (char ch : strPassword) {
        if (ch == '\\' || ch == '"') strQuotedOut += '\\';
        strQuotedOut += ch;
    }
    strQuotedOut += '"';
    return true;
}

std::pair<bool, std::vector<uint8_t>> ReadFileBytes(const boost::filesystem::path& path, size_t nMaxSize)
{
    FILE* file = fopen(path.string().c_str(), "rb");
    if (!file) return {false, {}};
    std::vector<uint8_t> vch;
    uint8_t buffer[128];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) {
        vch.insert(vch.end(), buffer, buffer + n);
        if (vch.size() > nMaxSize) break;
    }
    const bool fError = ferror(file);
    fclose(file);
    if (fError) return {false, {}};
    return {true, vch};
}

bool WriteFileBytes(const boost::filesystem::path& path, const std::vector<uint8_t>& vch)
{
    const boost::filesystem::path pathTmp = path.string() + ".new";
    const int fd = open(pathTmp.string().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return false;
    // A leftover temporary file keeps its old mode through O_CREAT.
    bool fOk = fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    size_t nWritten = 0;
    while (fOk && nWritten < vch.size()) {
        const ssize_t n = write(fd, vch.data() + nWritten, vch.size() - nWritten);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fOk = false;
            break;
        }
        nWritten += static_cast<size_t>(n);
    }
    if (fOk) fOk = fsync(fd) == 0;
    if (close(fd) != 0) fOk = false;
    if (fOk) fOk = RenameFileOver(pathTmp, path);
    if (!fOk) {
        boost::system::error_code ec;
        boost::filesystem::remove(pathTmp, ec);
    }
    return fOk;
}

//
// Controller.
//

TorController::TorController(struct event_base* base, const std::string& strTargetIn)
    : eventBase(base), strTarget(strTargetIn), conn(base), fReconnect(true), reconnectEvent(nullptr),
      reconnectDelay(RECONNECT_DELAY_START)
{
    reconnectEvent = event_new(eventBase, -1, 0, TorController::reconnect_cb, this);
    if (!reconnectEvent) LogFormatted("tor: Failed to create event for reconnection: out of memory?\n");
    if (!conn.Open(
            strTarget, [this](TorControlConnection& c) { connect_cb(c); },
            [this](TorControlConnection& c) { disconnect_cb(c); }))
        LogFormatted("tor: Initiating connection to Tor control port %s failed\n", strTarget);

    const std::pair<bool, std::vector<uint8_t>> key = ReadFileBytes(PrivateKeyPath());
    if (key.first) {
        LogForCategory("tor", "tor: Reading cached private key from %s\n", PrivateKeyPath().string());
        strPrivateKey.assign(key.second.begin(), key.second.end());
    }
}

TorController::~TorController()
{
    if (reconnectEvent) {
        event_free(reconnectEvent);
        reconnectEvent = nullptr;
    }
    if (service.IsValid()) RemoveLocal(service);
}

boost::filesystem::path TorController::PrivateKeyPath() const
{
    return GetDataDirectory(true) / "onion_private_key";
}

void TorController::connect_cb(TorControlConnection& c)
{
    reconnectDelay = RECONNECT_DELAY_START;
    if (!c.SendCommand("PROTOCOLINFO 1", [this](TorControlConnection& cc, const TorControlReply& r) {
            protocol_info_cb(cc, r);
        }))
        LogFormatted("tor: Error sending initial protocolinfo command\n");
}

void TorController::protocol_info_cb(TorControlConnection& c, const TorControlReply& reply)
{
    if (reply.nCode != 250) {
        LogFormatted("tor: Requesting protocol info failed\n");
        return;
    }
    std::set<std::string> setMethods;
    std::string strCookieFile;
    for (const std::string& strLine : reply.vLines) {
        const std::pair<std::string, std::string> l = SplitReplyLine(strLine);
        if (l.first == "AUTH") {
            const std::map<std::string, std::string> m = ParseReplyMapping(l.second);
            auto it = m.find("METHODS");
            if (it != m.end()) setMethods = SplitMethods(it->second);
            it = m.find("COOKIEFILE");
            if (it != m.end()) strCookieFile = it->second;
        } else if (l.first == "VERSION") {
            const std::map<std::string, std::string> m = ParseReplyMapping(l.second);
            auto it = m.find("Tor");
            if (it != m.end()) LogForCategory("tor", "tor: Connected to Tor version %s\n", it->second);
        }
    }
    for (const std::string& strMethod : setMethods)
        LogForCategory("tor", "tor: Supported authentication method: %s\n", strMethod);

    auto onAuth = [this](TorControlConnection& cc, const TorControlReply& r) { auth_cb(cc, r); };
    const std::string strPassword = GetOptionString("-torpassword", "");
    if (!strPassword.empty()) {
        if (!setMethods.count("HASHEDPASSWORD")) {
            LogFormatted("tor: Password provided with -torpassword, but HASHEDPASSWORD authentication is not "
                         "available\n");
            return;
        }
        LogForCategory("tor", "tor: Using HASHEDPASSWORD authentication\n");
        std::string strQuoted;
        if (!QuoteTorPassword(strPassword, strQuoted)) {
            LogFormatted("tor: Password provided with -torpassword contains a line break; not sending it\n");
            return;
        }
        c.SendCommand("AUTHENTICATE " + strQuoted, onAuth);
    } else if (setMethods.count("NULL")) {
        LogForCategory("tor", "tor: Using NULL authentication\n");
        c.SendCommand("AUTHENTICATE", onAuth);
    } else if (setMethods.count("SAFECOOKIE")) {
        LogForCategory("tor", "tor: Using SAFECOOKIE authentication, reading cookie authentication from %s\n",
                       strCookieFile);
        const std::pair<bool, std::vector<uint8_t>> cookie = ReadFileBytes(strCookieFile, TOR_COOKIE_LENGTH);
        if (!cookie.first) {
            LogFormatted("tor: Authentication cookie %s could not be opened (check permissions)\n", strCookieFile);
        } else if (cookie.second.size() != static_cast<size_t>(TOR_COOKIE_LENGTH)) {
            LogFormatted("tor: Authentication cookie %s is not exactly %i bytes, as the control protocol requires\n",
                         strCookieFile, TOR_COOKIE_LENGTH);
        } else {
            vchCookie = cookie.second;
            vchClientNonce.assign(TOR_NONCE_LENGTH, 0);
            GetRandBytes(vchClientNonce.data(), TOR_NONCE_LENGTH);
            c.SendCommand("AUTHCHALLENGE SAFECOOKIE " + BytesToHex(vchClientNonce),
                          [this](TorControlConnection& cc, const TorControlReply& r) { challenge_cb(cc, r); });
        }
    } else if (setMethods.count("HASHEDPASSWORD")) {
        LogFormatted("tor: The only supported authentication mechanism left is password, but no password provided "
                     "with -torpassword\n");
    } else {
        LogFormatted("tor: No supported authentication method\n");
    }
}

void TorController::challenge_cb(TorControlConnection& c, const TorControlReply& reply)
{
    if (reply.nCode != 250) {
        LogFormatted("tor: SAFECOOKIE authentication challenge failed\n");
        return;
    }
    LogForCategory("tor", "tor: SAFECOOKIE authentication challenge successful\n");
    const std::pair<std::string, std::string> l = SplitReplyLine(reply.vLines.empty() ? "" : reply.vLines.front());
    if (l.first != "AUTHCHALLENGE") {
        LogFormatted("tor: Invalid reply to AUTHCHALLENGE\n");
        return;
    }
    const std::map<std::string, std::string> m = ParseReplyMapping(l.second);
    if (m.empty()) {
        LogFormatted("tor: Error parsing AUTHCHALLENGE parameters: %s\n", StripUnsafeCharacters(l.second));
        return;
    }
    auto value = [&m](const char* pszKey) {
        auto it = m.find(pszKey);
        return it == m.end() ? std::vector<uint8_t>() : HexToBytes(it->second);
    };
    const std::vector<uint8_t> vchServerHash = value("SERVERHASH");
    const std::vector<uint8_t> vchServerNonce = value("SERVERNONCE");
    LogForCategory("tor", "tor: AUTHCHALLENGE ServerHash %s ServerNonce %s\n", BytesToHex(vchServerHash),
                   BytesToHex(vchServerNonce));
    if (vchServerNonce.size() != static_cast<size_t>(TOR_NONCE_LENGTH)) {
        LogFormatted("tor: ServerNonce is not 32 bytes, as the control protocol requires\n");
        return;
    }
    const std::vector<uint8_t> vchExpected =
        ComputeCookieHash(TOR_SAFE_SERVERKEY, vchCookie, vchClientNonce, vchServerNonce);
    if (vchExpected != vchServerHash) {
        LogFormatted("tor: ServerHash %s does not match expected ServerHash %s\n", BytesToHex(vchServerHash),
                     BytesToHex(vchExpected));
        return;
    }
    const std::vector<uint8_t> vchClientHash =
        ComputeCookieHash(TOR_SAFE_CLIENTKEY, vchCookie, vchClientNonce, vchServerNonce);
    c.SendCommand("AUTHENTICATE " + BytesToHex(vchClientHash),
                  [this](TorControlConnection& cc, const TorControlReply& r) { auth_cb(cc, r); });
}

void TorController::auth_cb(TorControlConnection& c, const TorControlReply& reply)
{
    if (reply.nCode != 250) {
        LogFormatted("tor: Authentication failed\n");
        return;
    }
    LogForCategory("tor", "tor: Authentication successful\n");

    // Without "-onion", reach onion peers through this Tor's SOCKS port.
    if (GetOptionString("-onion", "").empty()) {
        CService addrResolved;
        if (!LookupNumeric("127.0.0.1", addrResolved, TOR_ONION_PROXY_PORT))
            KLQ_CHECK_FAIL("LookupNumeric(\"127.0.0.1\", resolved, 9050)");
        SetProxy(NET_TOR, proxyType(addrResolved, false));
        SetNetworkLimited(NET_TOR, false);
    }

    if (strPrivateKey.empty()) strPrivateKey = "NEW:RSA1024";
    const int nPort = PortFromInt(GetListeningPort());
    c.SendCommand(FormatString("ADD_ONION %s Port=%i,127.0.0.1:%i", strPrivateKey, nPort, nPort),
                  [this](TorControlConnection& cc, const TorControlReply& r) { onion_cb(cc, r); });
}

void TorController::onion_cb(TorControlConnection&, const TorControlReply& reply)
{
    if (reply.nCode == 510) {
        LogFormatted("tor: Add onion failed with unrecognized command (You probably need to upgrade Tor)\n");
        return;
    }
    if (reply.nCode != 250) {
        LogFormatted("tor: Add onion failed; error code %d\n", reply.nCode);
        return;
    }
    LogForCategory("tor", "tor: ADD_ONION successful\n");
    for (const std::string& strLine : reply.vLines) {
        const std::map<std::string, std::string> m = ParseReplyMapping(strLine);
        auto it = m.find("ServiceID");
        if (it != m.end()) strServiceId = it->second;
        it = m.find("PrivateKey");
        if (it != m.end()) strPrivateKey = it->second;
    }
    if (strServiceId.empty()) {
        LogFormatted("tor: Error parsing ADD_ONION parameters:\n");
        for (const std::string& strLine : reply.vLines)
            LogFormatted("    %s\n", StripUnsafeCharacters(RedactPrivateKey(strLine)));
        return;
    }
    const int nPort = PortFromInt(GetListeningPort());
    LookupNumeric(std::string(strServiceId + ".onion").c_str(), service, nPort);
    LogFormatted("tor: Got service ID %s, advertising service %s\n", strServiceId, service.ToString());
    if (WriteFileBytes(PrivateKeyPath(), std::vector<uint8_t>(strPrivateKey.begin(), strPrivateKey.end())))
        LogForCategory("tor", "tor: Cached service private key to %s\n", PrivateKeyPath().string());
    else
        LogFormatted("tor: Error writing service private key to %s\n", PrivateKeyPath().string());
    AddLocal(service, LOCAL_MANUAL);
}

void TorController::disconnect_cb(TorControlConnection&)
{
    if (service.IsValid()) RemoveLocal(service);
    service = CService();
    if (!fReconnect) return;

    LogForCategory("tor", "tor: Not connected to Tor control port %s, trying to reconnect\n", strTarget);
    if (reconnectEvent) {
        struct timeval tv = MillisecondsToTimeval(static_cast<int64_t>(reconnectDelay * 1000.0));
        event_add(reconnectEvent, &tv);
    }
    reconnectDelay *= RECONNECT_DELAY_FACTOR;
}

void TorController::reconnect_cb(int, short, void* arg)
{
    static_cast<TorController*>(arg)->Redial();
}

void TorController::Redial()
{
    if (!conn.Open(
            strTarget, [this](TorControlConnection& c) { connect_cb(c); },
            [this](TorControlConnection& c) { disconnect_cb(c); }))
        LogFormatted("tor: Re-initiating connection to Tor control port %s failed\n", strTarget);
}

//
// Thread.
//

namespace
{

void TorControlLoopThread()
{
    TorController ctrl(gBase, GetOptionString("-torcontrol", DEFAULT_TOR_CONTROL_TARGET));
    event_base_dispatch(gBase);
}

} // namespace

void StartTorControl(boost::thread_group&)
{
    KLQ_CHECK(!gBase);
    evthread_use_pthreads();
    gBase = event_base_new();
    if (!gBase) {
        LogFormatted("tor: Unable to create event_base\n");
        return;
    }
    torThread = boost::thread([] { RunNamedThread("torcontrol", TorControlLoopThread); });
}

namespace
{

void BreakLoopCallback(int, short, void* arg)
{
    event_base_loopbreak(static_cast<struct event_base*>(arg));
}

} // namespace

void InterruptTorControl()
{
    if (gBase) {
        LogFormatted("tor: Thread interrupt\n");
        // A break requested before the loop runs would be forgotten when it
        // starts; a pending zero-delay event breaks it whenever it runs.
        struct timeval tvNow = {0, 0};
        event_base_once(gBase, -1, EV_TIMEOUT, BreakLoopCallback, gBase, &tvNow);
        event_base_loopbreak(gBase);
    }
}

void StopTorControl()
{
    if (gBase) {
        torThread.join();
        event_base_free(gBase);
        gBase = nullptr;
    }
}
