// HTTP/1.x texts and readers for the JSON-RPC server and client, and the
// socket device under their streams.
#include "rpc/httpframing.h"

#include "util/clientversion.h"
#include "util/strformat.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"

#include <boost/algorithm/string.hpp>
#include <boost/asio/write.hpp>

#include <cerrno>
#include <limits>
#include <poll.h>
#include <vector>

std::string BuildHTTPPost(const std::string& strBody, const std::map<std::string, std::string>& mapExtraHeaders)
{
    std::string s = "POST / HTTP/1.1\r\n"
                    "User-Agent: KLQCOIN-json-rpc/" +
                    GetFullVersionString() +
                    "\r\n"
                    "Host: 127.0.0.1\r\n"
                    "Content-Type: application/json\r\n"
                    "Content-Length: " +
                    std::to_string(strBody.size()) +
                    "\r\n"
                    "Connection: close\r\n"
                    "Accept: application/json\r\n";
    for (const auto& header : mapExtraHeaders)
        s += header.first + ": " + header.second + "\r\n";
    s += "\r\n" + strBody;
    return s;
}

static std::string HTTPStatusText(int nStatus)
{
    switch (nStatus) {
    case HTTP_OK:
        return "OK";
    case HTTP_BAD_REQUEST:
        return "Bad Request";
    case HTTP_FORBIDDEN:
        return "Forbidden";
    case HTTP_NOT_FOUND:
        return "Not Found";
    case HTTP_INTERNAL_SERVER_ERROR:
        return "Internal Server Error";
    case HTTP_SERVICE_UNAVAILABLE:
        return "Service Unavailable";
    default:
        return "";
    }
}

static std::string HTTPDate()
{
    return FormatDateTime("%a, %d %b %Y %H:%M:%S +0000", GetTime());
}

std::string BuildHTTPReplyHeader(int nStatus, bool fKeepAlive, size_t nContentLength, const char* pszContentType)
{
    return FormatString("HTTP/1.1 %d %s\r\n"
                        "Date: %s\r\n"
                        "Connection: %s\r\n"
                        "Content-Length: %u\r\n"
                        "Content-Type: %s\r\n"
                        "Server: KLQCOIN-json-rpc/%s\r\n"
                        "\r\n",
                        nStatus, HTTPStatusText(nStatus), HTTPDate(), fKeepAlive ? "keep-alive" : "close",
                        nContentLength, pszContentType, GetFullVersionString());
}

std::string BuildHTTPReply(int nStatus, const std::string& strBody, bool fKeepAlive, bool fHeadersOnly,
                           const char* pszContentType)
{
    if (fHeadersOnly)
        return BuildHTTPReplyHeader(nStatus, fKeepAlive, 0, pszContentType);
    return BuildHTTPReplyHeader(nStatus, fKeepAlive, strBody.size(), pszContentType) + strBody;
}

std::string BuildHTTPError(int nStatus, bool fKeepAlive, bool fHeadersOnly)
{
    if (nStatus == HTTP_UNAUTHORIZED) {
        static const char* const pszPage =
            "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"\r\n"
            "\"http://www.w3.org/TR/1999/REC-html401-19991224/loose.dtd\">\r\n"
            "<HTML>\r\n"
            "<HEAD>\r\n"
            "<TITLE>Error</TITLE>\r\n"
            "<META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=ISO-8859-1'>\r\n"
            "</HEAD>\r\n"
            "<BODY><H1>401 Unauthorized.</H1></BODY>\r\n"
            "</HTML>\r\n";
        return FormatString("HTTP/1.0 401 Authorization Required\r\n"
                            "Date: %s\r\n"
                            "Server: KLQCOIN-json-rpc/%s\r\n"
                            "WWW-Authenticate: Basic realm=\"jsonrpc\"\r\n"
                            "Content-Type: text/html\r\n"
                            "Content-Length: 296\r\n"
                            "\r\n",
                            HTTPDate(), GetFullVersionString()) +
               pszPage;
    }
    return BuildHTTPReply(nStatus, HTTPStatusText(nStatus), fKeepAlive, fHeadersOnly, "text/plain");
}

// Reads up to "\n" (dropped; a "\r" before it stays). The end of the stream
// ends the line as well. False when the line exceeds MAX_HTTP_LINE_LENGTH,
// which is found without buffering more than that.
static bool ReadHTTPLine(std::istream& stream, std::string& strLine)
{
    strLine.clear();
    while (true) {
        int c = stream.get();
        if (c == std::char_traits<char>::eof() || c == '\n')
            return true;
        if (strLine.size() >= MAX_HTTP_LINE_LENGTH)
            return false;
        strLine.push_back(static_cast<char>(c));
    }
}

static std::vector<std::string> SplitAtBlanks(const std::string& strLine)
{
    std::vector<std::string> vWords;
    boost::split(vWords, strLine, boost::is_any_of(" "));
    return vWords;
}

// The decimal digits right after the first "HTTP/1." in the text; 0 when the
// text has none.
static int ProtocolMinorVersion(const std::string& str)
{
    size_t nPos = str.find("HTTP/1.");
    if (nPos == std::string::npos)
        return 0;
    int nVersion = 0;
    for (size_t i = nPos + 7; i < str.size() && IsDigitClassic(str[i]) && nVersion < 100000; ++i)
        nVersion = nVersion * 10 + (str[i] - '0');
    return nVersion;
}

bool ParseHTTPRequestLine(std::istream& stream, int& nProto, std::string& strMethod, std::string& strPath)
{
    std::string strLine;
    if (!ReadHTTPLine(stream, strLine))
        return false;
    std::vector<std::string> vWords = SplitAtBlanks(strLine);
    if (vWords.size() < 2)
        return false;

    strMethod = vWords[0];
    if (strMethod != "GET" && strMethod != "POST")
        return false;

    strPath = vWords[1];
    if (strPath.empty() || strPath[0] != '/')
        return false;

    nProto = 0;
    if (vWords.size() > 2)
        nProto = ProtocolMinorVersion(vWords[2]);
    return true;
}

int ParseHTTPStatusLine(std::istream& stream, int& nProto)
{
    std::string strLine;
    if (!ReadHTTPLine(stream, strLine))
        return HTTP_INTERNAL_SERVER_ERROR;
    std::vector<std::string> vWords = SplitAtBlanks(strLine);
    if (vWords.size() < 2)
        return HTTP_INTERNAL_SERVER_ERROR;
    nProto = ProtocolMinorVersion(strLine);
    return ParseIntLoose(vWords[1]);
}

static const char* const HTTP_WHITESPACE = " \t\r\n\v\f";

int ParseHTTPHeaders(std::istream& stream, std::map<std::string, std::string>& mapHeaders)
{
    int nContentLength = 0;
    std::string strLine;
    for (size_t nLines = 0;; ++nLines) {
        if (!ReadHTTPLine(stream, strLine))
            return -1;
        if (strLine.empty() || strLine == "\r")
            return nContentLength;
        if (nLines >= MAX_HTTP_HEADER_LINES)
            return -1;

        size_t nColon = strLine.find(':');
        if (nColon == std::string::npos)
            continue;
        std::string strName = strLine.substr(0, nColon);
        boost::trim_if(strName, boost::is_any_of(HTTP_WHITESPACE));
        boost::to_lower(strName, std::locale::classic());
        std::string strValue = strLine.substr(nColon + 1);
        boost::trim_if(strValue, boost::is_any_of(HTTP_WHITESPACE));
        mapHeaders[strName] = strValue;
        if (strName == "content-length")
            nContentLength = static_cast<int>(ParseInt64LooseString(strValue));
    }
}

int ReadHTTPHeadersAndBody(std::istream& stream, std::map<std::string, std::string>& mapHeaders, std::string& strBody,
                           int nProto, size_t nMaxBodySize,
                           const std::function<void(const std::map<std::string, std::string>&)>& fnAfterHeaders)
{
    mapHeaders.clear();
    strBody.clear();

    int nLen = ParseHTTPHeaders(stream, mapHeaders);
    if (fnAfterHeaders) fnAfterHeaders(mapHeaders);
    if (nLen < 0 || static_cast<size_t>(nLen) > nMaxBodySize)
        return HTTP_INTERNAL_SERVER_ERROR;

    if (nLen > 0) {
        // Grow only as data arrives: a peer announcing a large body must send it.
        std::string strData;
        const size_t nTotal = static_cast<size_t>(nLen);
        while (strData.size() < nTotal) {
            const size_t nPos = strData.size();
            const size_t nStep = std::min(HTTP_BODY_READ_STEP, nTotal - nPos);
            strData.resize(nPos + nStep);
            stream.read(&strData[nPos], static_cast<std::streamsize>(nStep));
            if (!stream || static_cast<size_t>(stream.gcount()) != nStep)
                return HTTP_INTERNAL_SERVER_ERROR;
        }
        strBody.swap(strData);
    }

    std::string& strConnection = mapHeaders["connection"];
    if (strConnection != "close" && strConnection != "keep-alive")
        strConnection = nProto >= 1 ? "keep-alive" : "close";
    return HTTP_OK;
}

bool CTimedTcpSocket::WaitReady(bool fWrite, boost::system::error_code& ec)
{
    pollfd pfd{};
    pfd.fd = socket.native_handle();
    pfd.events = fWrite ? POLLOUT : POLLIN;
    int64_t nDeadline = nTimeoutMs > 0 ? GetTimeMilliseconds() + nTimeoutMs : std::numeric_limits<int64_t>::max();
    if (nDeadlineMs > 0) nDeadline = std::min(nDeadline, nDeadlineMs);
    const bool fCheck = !fWrite && fnAbortRead;
    while (true) {
        const int64_t nLeft = nDeadline - GetTimeMilliseconds();
        if (nLeft <= 0) {
            ec = boost::asio::error::timed_out;
            return false;
        }
        const int64_t nWait = std::min<int64_t>(nLeft, fCheck ? READ_CHECK_INTERVAL_MS : 1000000);
        int n = ::poll(&pfd, 1, static_cast<int>(nWait));
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR) {
            ec = boost::system::error_code(errno, boost::system::system_category());
            return false;
        }
        if (fCheck && fnAbortRead()) {
            ec = boost::asio::error::operation_aborted;
            return false;
        }
    }
}

size_t CTimedTcpSocket::read_some(const boost::asio::mutable_buffer& buffer, boost::system::error_code& ec)
{
    if (nTimeoutMs <= 0 && nDeadlineMs <= 0 && !fnAbortRead) {
        if (socket.non_blocking())
            socket.non_blocking(false, ec);
        return ec ? 0 : socket.read_some(buffer, ec);
    }
    if (!socket.non_blocking())
        socket.non_blocking(true, ec);
    while (!ec) {
        size_t n = socket.read_some(buffer, ec);
        if (ec != boost::asio::error::would_block)
            return n;
        ec.clear();
        WaitReady(false, ec);
    }
    return 0;
}

size_t CTimedTcpSocket::write_some(const boost::asio::const_buffer& buffer, boost::system::error_code& ec)
{
    if (nTimeoutMs <= 0 && nDeadlineMs <= 0 && !fnAbortRead) {
        if (socket.non_blocking())
            socket.non_blocking(false, ec);
        return ec ? 0 : socket.write_some(buffer, ec);
    }
    if (!socket.non_blocking())
        socket.non_blocking(true, ec);
    while (!ec) {
        size_t n = socket.write_some(buffer, ec);
        if (ec != boost::asio::error::would_block)
            return n;
        ec.clear();
        WaitReady(true, ec);
    }
    return 0;
}

void SSLIOStreamDevice::Handshake(boost::asio::ssl::stream_base::handshake_type role)
{
    fNeedHandshake = false;
    boost::system::error_code ec;
    stream.handshake(role, ec);
    if (ec)
        throw boost::system::system_error(ec, "handshake");
}

std::streamsize SSLIOStreamDevice::read(char* s, std::streamsize n)
{
    if (fNeedHandshake)
        Handshake(boost::asio::ssl::stream_base::server);
    boost::system::error_code ec;
    size_t nRead = fUseTLS ? stream.read_some(boost::asio::buffer(s, n), ec)
                           : stream.next_layer().read_some(boost::asio::buffer(s, n), ec);
    if (ec)
        throw boost::system::system_error(ec, "read_some");
    return static_cast<std::streamsize>(nRead);
}

std::streamsize SSLIOStreamDevice::write(const char* s, std::streamsize n)
{
    if (fNeedHandshake)
        Handshake(boost::asio::ssl::stream_base::client);
    boost::system::error_code ec;
    if (fUseTLS)
        boost::asio::write(stream, boost::asio::buffer(s, n), ec);
    else
        boost::asio::write(stream.next_layer(), boost::asio::buffer(s, n), ec);
    if (ec)
        throw boost::system::system_error(ec, "write");
    return n;
}

bool SSLIOStreamDevice::ConnectToServer(const std::string& strHost, const std::string& strPort)
{
    using boost::asio::ip::tcp;
    tcp::resolver resolver(stream.get_executor());
    boost::system::error_code ec;
    // Only families the machine has an address of; a machine with nothing
    // but loopback refuses that, so the plain lookup follows (and may throw).
    tcp::resolver::results_type endpoints = resolver.resolve(strHost, strPort, tcp::resolver::address_configured, ec);
    if (ec)
        endpoints = resolver.resolve(strHost, strPort);

    tcp::socket& socket = stream.lowest_layer();
    for (const auto& entry : endpoints) {
        socket.close(ec);
        socket.open(entry.endpoint().protocol(), ec);
        if (ec)
            continue;
        socket.connect(entry.endpoint(), ec);
        if (!ec)
            return true;
    }
    return false;
}
