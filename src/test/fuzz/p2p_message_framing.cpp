// Received-byte assembly: arbitrary bytes, fed in pieces whose sizes the
// input chooses, must give complete messages of exactly the announced size,
// at most one unfinished message at the back, and a refusal rather than a
// payload above the peer limit. A message built from the input's tail is then
// sent through the same assembly and must come out unchanged.
// Input: one byte of piece-size seed, then the bytes to feed.
#include "consensus/chainparams.h"
#include "net/protocol.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

namespace {

void Check(bool f)
{
    if (!f) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fSelected = (SelectNetwork(CBaseChainParams::UNITTEST), true);
    (void)fSelected;
    if (size == 0) return 0;
    uint32_t nSeed = data[0] | 1;
    const char* pch = reinterpret_cast<const char*>(data + 1);
    size_t nLeft = size - 1;

    std::deque<CIncomingMessage> vRecvMsg;
    bool fOk = true;
    while (nLeft > 0 && fOk) {
        nSeed = nSeed * 1103515245 + 12345;
        const size_t nPiece = std::min<size_t>(nLeft, 1 + (nSeed >> 16) % 64);
        unsigned int nCompleted = 0;
        fOk = AppendReceivedBytes(vRecvMsg, INITIAL_PROTOCOL_VERSION, 0, pch, nPiece, nCompleted);
        pch += nPiece;
        nLeft -= nPiece;
    }
    for (size_t i = 0; i < vRecvMsg.size(); i++) {
        const CIncomingMessage& msg = vRecvMsg[i];
        if (msg.IsComplete()) {
            Check(msg.hdr.nMessageSize <= MAX_PROTOCOL_MESSAGE_LENGTH);
            Check(msg.vRecv.size() == msg.hdr.nMessageSize);
            Check(msg.nTime != 0);
            Check(msg.hdr.GetCommand().size() <= CMessageHeader::COMMAND_SIZE);
            msg.hdr.IsValid();
        } else {
            Check(i + 1 == vRecvMsg.size());
            Check(msg.nDataPos <= msg.hdr.nMessageSize || !msg.fInData);
            Check(msg.vRecv.size() <= MAX_PROTOCOL_MESSAGE_LENGTH);
        }
    }

    // Round trip of a message carrying the tail of the input.
    const size_t nPayload = std::min<size_t>(size - 1, 4096);
    CDataStream ss(SERTYPE_NETWORK, INITIAL_PROTOCOL_VERSION);
    ss << CMessageHeader("fuzz", 0);
    ss.write(reinterpret_cast<const char*>(data + size - nPayload), nPayload);
    unsigned int nSize = 0;
    Check(FinishOutgoingMessage(ss, nSize) && nSize == nPayload);
    std::deque<CIncomingMessage> vBack;
    unsigned int nCompleted = 0;
    Check(AppendReceivedBytes(vBack, INITIAL_PROTOCOL_VERSION, 0, ss.data(), ss.size(), nCompleted));
    Check(nCompleted == 1 && vBack.size() == 1 && vBack[0].IsComplete());
    Check(vBack[0].hdr.IsValid() && vBack[0].hdr.GetCommand() == "fuzz");
    Check(vBack[0].hdr.nChecksum == ComputeMessageChecksum(vBack[0].vRecv.data(), vBack[0].vRecv.size()));
    // An empty payload has no buffer: memcmp must not see its null pointer.
    Check(nPayload == 0 || std::memcmp(vBack[0].vRecv.data(), data + size - nPayload, nPayload) == 0);
    return 0;
}
