// An RPC connection for the fuzz targets: requests come from a string, the
// replies collect in another, and the penalty wait is skipped.
#ifndef KLQ_TEST_FUZZ_FUZZ_CONNECTION_H
#define KLQ_TEST_FUZZ_FUZZ_CONNECTION_H

#include "rpc/httpframing.h"
#include "rpc/rpchttpserver.h"

#include <istream>
#include <map>
#include <sstream>
#include <streambuf>
#include <string>

class CFuzzConnection : public AcceptedConnection
{
public:
    explicit CFuzzConnection(const std::string& strInput) : buffer(strInput), stream(&buffer) {}

    std::iostream& GetStream() override { return stream; }
    std::string GetPeerAddressText() override { return "127.0.0.1"; }
    void Close() override {}
    void WaitAfterWrongCredentials() override {}

    const std::string& Output() const { return buffer.strOut; }

    // Reads the replies written: each a status line, headers and a body of
    // the announced length. False when one is malformed; the statuses go to
    // vStatus.
    bool ReadReplies(std::vector<int>& vStatus, std::vector<std::map<std::string, std::string>>& vHeaders,
                     std::vector<std::string>& vBodies) const
    {
        std::istringstream replies(buffer.strOut);
        while (replies.peek() != std::char_traits<char>::eof()) {
            int nProto = 0;
            vStatus.push_back(ParseHTTPStatusLine(replies, nProto));
            vHeaders.emplace_back();
            vBodies.emplace_back();
            if (ReadHTTPHeadersAndBody(replies, vHeaders.back(), vBodies.back(), nProto, MAX_HTTP_BODY_SIZE) != 200)
                return false;
        }
        return true;
    }

private:
    // Reads from the input, writes to a string of its own.
    class CSplitBuffer : public std::streambuf
    {
    public:
        explicit CSplitBuffer(const std::string& strIn) : strInput(strIn)
        {
            char* p = strInput.empty() ? nullptr : &strInput[0];
            setg(p, p, p + strInput.size());
        }
        std::string strOut;

    protected:
        int_type overflow(int_type c) override
        {
            if (c != traits_type::eof()) strOut.push_back(static_cast<char>(c));
            return traits_type::not_eof(c);
        }
        std::streamsize xsputn(const char* s, std::streamsize n) override
        {
            strOut.append(s, static_cast<size_t>(n));
            return n;
        }

    private:
        std::string strInput;
    };

    CSplitBuffer buffer;
    std::iostream stream;
};

#endif // KLQ_TEST_FUZZ_FUZZ_CONNECTION_H
