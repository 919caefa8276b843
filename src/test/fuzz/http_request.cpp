// HTTP request parsing as the RPC server does it: request line, then headers
// and body, all from untrusted bytes.
#include "rpc/httpframing.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string strInput(reinterpret_cast<const char*>(data), size);
    const size_t nMaxBody = 4096;

    std::istringstream stream(strInput);
    // Starts negative so that the check after a successful parse also catches a parser that never
    // set the protocol number.
    int nProto = -1;
    std::string strMethod, strPath;
    if (ParseHTTPRequestLine(stream, nProto, strMethod, strPath)) {
        if (strMethod != "GET" && strMethod != "POST")
            std::abort();
        if (strPath.empty() || strPath[0] != '/' || nProto < 0)
            std::abort();
    }

    std::map<std::string, std::string> mapHeaders;
    std::string strBody;
    // Runs even when the request line was refused, so the reader must cope with a protocol of -1
    // and a stream left wherever that parse stopped.
    int nStatus = ReadHTTPHeadersAndBody(stream, mapHeaders, strBody, nProto, nMaxBody);
    if (nStatus == 200) {
        // A missing entry makes at() throw, and since nothing here catches it, that ends the run
        // like an abort.
        const std::string& strConnection = mapHeaders.at("connection");
        if (strConnection != "close" && strConnection != "keep-alive")
            std::abort();
        if (strBody.size() > nMaxBody)
            std::abort();
    } else if (nStatus != 500 || !strBody.empty()) {
        std::abort();
    }
    // The one extra entry leaves room for a "connection" value that no header line supplied.
    if (mapHeaders.size() > MAX_HTTP_HEADER_LINES + 1)
        std::abort();
    for (const auto& header : mapHeaders)
        if (header.first.size() > MAX_HTTP_LINE_LENGTH || header.second.size() > MAX_HTTP_LINE_LENGTH)
            std::abort();

    // The same bytes read as a reply, as the client does.
    std::istringstream streamReply(strInput);
    ParseHTTPStatusLine(streamReply, nProto);
    // The map, body and protocol carry over from the first pass, and results go unchecked: only a
    // crash counts here.
    ReadHTTPHeadersAndBody(streamReply, mapHeaders, strBody, nProto, nMaxBody);
    return 0;
}
