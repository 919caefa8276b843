// The small HTTP/1.x layer under JSON-RPC and REST: request, reply and error
// texts, readers for request lines, status lines, headers and bodies with
// their size limits, and the byte device that carries them over a TCP socket
// with or without TLS and with optional read and write time-outs.
#ifndef KLQ_HTTPFRAMING_H
#define KLQ_HTTPFRAMING_H

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/iostreams/concepts.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <string>

enum HTTPStatusCode {
    HTTP_OK = 200,
    HTTP_BAD_REQUEST = 400,
    HTTP_UNAUTHORIZED = 401,
    HTTP_FORBIDDEN = 403,
    HTTP_NOT_FOUND = 404,
    HTTP_INTERNAL_SERVER_ERROR = 500,
    HTTP_SERVICE_UNAVAILABLE = 503,
};

// Largest body the JSON-RPC server accepts, and the step in which bodies are
// read, so that an announced length costs memory only as data arrives.
static const size_t MAX_HTTP_BODY_SIZE = 33554432;
static const size_t HTTP_BODY_READ_STEP = 262144;
// Bounds on what a peer may send before it has authenticated: the length of
// the request, status and header lines (without the line end), and the
// number of header lines.
static const size_t MAX_HTTP_LINE_LENGTH = 8192;
static const size_t MAX_HTTP_HEADER_LINES = 100;

// The whole request text of the command-line client; mapExtraHeaders (the
// "Authorization" header) follows the fixed headers in name order.
std::string BuildHTTPPost(const std::string& strBody, const std::map<std::string, std::string>& mapExtraHeaders);

std::string BuildHTTPReplyHeader(int nStatus, bool fKeepAlive, size_t nContentLength,
                                 const char* pszContentType = "application/json");
// With fHeadersOnly the reply announces a length of 0 and carries no body.
std::string BuildHTTPReply(int nStatus, const std::string& strBody, bool fKeepAlive, bool fHeadersOnly = false,
                           const char* pszContentType = "application/json");
// 401 gives the fixed HTTP/1.0 page with the Basic challenge whatever the
// flags; any other status a "text/plain" reply whose body is the status text.
std::string BuildHTTPError(int nStatus, bool fKeepAlive, bool fHeadersOnly = false);

// "GET" or "POST", a path beginning with "/", and the minor version of an
// optional "HTTP/1.x" word (else 0). False for anything else, including a
// line longer than MAX_HTTP_LINE_LENGTH. Method and path are stored as read,
// also when refused.
bool ParseHTTPRequestLine(std::istream& stream, int& nProto, std::string& strMethod, std::string& strPath);

// The status number of the reply's first line; 500 for a line of fewer than
// two words or one longer than MAX_HTTP_LINE_LENGTH (nProto then unchanged).
int ParseHTTPStatusLine(std::istream& stream, int& nProto);

// Reads header lines up to the empty line into the map (names trimmed and
// lower-cased, values trimmed, a repeated name replaces the earlier value)
// and returns "content-length" (0 when absent). Returns -1 when a line is
// longer than MAX_HTTP_LINE_LENGTH or there are more than
// MAX_HTTP_HEADER_LINES lines.
int ParseHTTPHeaders(std::istream& stream, std::map<std::string, std::string>& mapHeaders);

// Headers and body; 200, or 500 for a bad header block, a negative or
// oversized length, or a body cut short (strBody then stays empty). On 200
// the map holds "connection" as "close" or "keep-alive", defaulted from the
// peer's protocol version.
// fnAfterHeaders, when given, sees the headers before any body byte is read.
int ReadHTTPHeadersAndBody(
    std::istream& stream, std::map<std::string, std::string>& mapHeaders, std::string& strBody, int nProto,
    size_t nMaxBodySize,
    const std::function<void(const std::map<std::string, std::string>&)>& fnAfterHeaders = nullptr);

// A TCP socket for the TLS stream whose blocking reads and writes fail with
// "timed out" when the peer stays silent (or does not take data) for longer
// than the time-out, or when a deadline passes. A time-out of 0 waits for
// ever. A read that waits also asks a check every READ_CHECK_INTERVAL_MS and
// fails with "operation aborted" when it says so.
class CTimedTcpSocket
{
public:
    typedef boost::asio::ip::tcp::socket lowest_layer_type;
    typedef lowest_layer_type::executor_type executor_type;

    explicit CTimedTcpSocket(boost::asio::io_context& io) : socket(io) {}

    executor_type get_executor() { return socket.get_executor(); }
    lowest_layer_type& lowest_layer() { return socket; }
    const lowest_layer_type& lowest_layer() const { return socket; }

    static const int64_t READ_CHECK_INTERVAL_MS = 50;

    void SetTimeout(int64_t nMilliseconds) { nTimeoutMs = nMilliseconds; }
    int64_t GetTimeout() const { return nTimeoutMs; }
    // Wall-clock milliseconds (GetTimeMilliseconds) after which every wait
    // fails; 0 for none.
    void SetDeadline(int64_t nDeadlineMsIn) { nDeadlineMs = nDeadlineMsIn; }
    void SetReadCheck(std::function<bool()> fnAbortReadIn) { fnAbortRead = std::move(fnAbortReadIn); }

    size_t read_some(const boost::asio::mutable_buffer& buffer, boost::system::error_code& ec);
    size_t write_some(const boost::asio::const_buffer& buffer, boost::system::error_code& ec);

    template <typename MutableBufferSequence>
    size_t read_some(const MutableBufferSequence& buffers, boost::system::error_code& ec)
    {
        return read_some(FirstNonEmpty(boost::asio::buffer_sequence_begin(buffers),
                                       boost::asio::buffer_sequence_end(buffers), boost::asio::mutable_buffer()),
                         ec);
    }
    template <typename ConstBufferSequence>
    size_t write_some(const ConstBufferSequence& buffers, boost::system::error_code& ec)
    {
        return write_some(FirstNonEmpty(boost::asio::buffer_sequence_begin(buffers),
                                        boost::asio::buffer_sequence_end(buffers), boost::asio::const_buffer()),
                          ec);
    }

private:
    lowest_layer_type socket;
    int64_t nTimeoutMs{0};
    int64_t nDeadlineMs{0};
    std::function<bool()> fnAbortRead;

    template <typename Iterator, typename Buffer> static Buffer FirstNonEmpty(Iterator it, Iterator end, Buffer empty)
    {
        for (; it != end; ++it)
            if (Buffer(*it).size() > 0)
                return Buffer(*it);
        return empty;
    }
    // Waits until the socket is readable (or writable); false with ec set on
    // time-out or error.
    bool WaitReady(bool fWrite, boost::system::error_code& ec);
};

typedef boost::asio::ssl::stream<CTimedTcpSocket> SSLStream;

// Bidirectional device under the buffered stream of a connection. With TLS
// the first read makes the handshake as server, the first write as client.
// Failures throw boost::system::system_error naming "handshake", "read_some"
// or "write".
class SSLIOStreamDevice : public boost::iostreams::device<boost::iostreams::bidirectional>
{
public:
    SSLIOStreamDevice(SSLStream& streamIn, bool fUseTLSIn)
        : stream(streamIn), fUseTLS(fUseTLSIn), fNeedHandshake(fUseTLSIn)
    {
    }

    std::streamsize read(char* s, std::streamsize n);
    std::streamsize write(const char* s, std::streamsize n);

    // Connects the stream's socket to the first address of the host that
    // accepts, in the resolver's order, waiting without a time-out. The port
    // text goes to the resolver as it stands (a numeric one keeps its low 16
    // bits there). False when no address accepts; the resolver's error is
    // thrown when the host cannot be resolved at all.
    bool ConnectToServer(const std::string& strHost, const std::string& strPort);

private:
    void Handshake(boost::asio::ssl::stream_base::handshake_type role);

    SSLStream& stream;
    bool fUseTLS;
    bool fNeedHandshake;
};

#endif // KLQ_HTTPFRAMING_H
