// The message header and its validity test, received-message assembly,
// outgoing-message completion, inventory names and peer addresses.
#include "net/protocol.h"

#include "consensus/chainparams.h"
#include "util/hash.h"
#include "util/logging.h"
#include "util/random.h"
#include "util/utiltime.h"

#include <algorithm>
#include <cstring>

namespace {

// Entry 0 stands for every type outside the table.
const char* const ppszTypeName[] = {
    "ERROR",
    "tx",
    "block",
    "filtered block",
    "tx lock request",
    "tx lock vote",
    "spork",
    "mn winner",
    "mn scan error",
    "mn budget vote",
    "mn budget proposal",
    "mn budget finalized",
    "mn budget finalized vote",
    "mn quorum",
    "mn announce",
    "mn ping",
};
const int LAST_INV_TYPE = static_cast<int>(sizeof(ppszTypeName) / sizeof(ppszTypeName[0])) - 1;

// Payload buffers grow at most this far ahead of the bytes received.
const unsigned int RECV_ALLOCATE_STEP = 256 * 1024;

} // namespace

//
// CMessageHeader
//

CMessageHeader::CMessageHeader()
{
    std::memcpy(pchMessageStart, Params().MessageStart(), MESSAGE_START_SIZE);
    std::memset(pchCommand, 0, sizeof(pchCommand));
    nMessageSize = 0xFFFFFFFFu;
    nChecksum = 0;
}

CMessageHeader::CMessageHeader(const char* pszCommand, unsigned int nMessageSizeIn)
{
    std::memcpy(pchMessageStart, Params().MessageStart(), MESSAGE_START_SIZE);
    std::memset(pchCommand, 0, sizeof(pchCommand));
    for (size_t i = 0; i < COMMAND_SIZE && pszCommand[i] != '\0'; i++)
        pchCommand[i] = pszCommand[i];
    nMessageSize = nMessageSizeIn;
    nChecksum = 0;
}

std::string CMessageHeader::GetCommand() const
{
    return std::string(pchCommand, std::find(pchCommand, pchCommand + COMMAND_SIZE, '\0'));
}

bool CMessageHeader::IsValid() const
{
    if (std::memcmp(pchMessageStart, Params().MessageStart(), MESSAGE_START_SIZE) != 0) return false;

    // Printable characters up to the first NUL, then only NULs.
    for (const char* p1 = pchCommand; p1 < pchCommand + COMMAND_SIZE; p1++) {
        if (*p1 == 0) {
            for (; p1 < pchCommand + COMMAND_SIZE; p1++)
                if (*p1 != 0) return false;
        } else if (*p1 < ' ' || *p1 > 0x7E) {
            return false;
        }
    }

    if (nMessageSize > MAX_SIZE) {
        LogFormatted("CMessageHeader::IsValid() : (%s, %u bytes) nMessageSize > MAX_SIZE\n", GetCommand(),
                     nMessageSize);
        return false;
    }
    return true;
}

uint32_t ComputeMessageChecksum(const char* pch, size_t nBytes)
{
    const uint256 hash = DoubleSha256(pch, pch + nBytes);
    uint32_t nChecksum;
    std::memcpy(&nChecksum, hash.begin(), sizeof(nChecksum));
    return nChecksum;
}

//
// Received messages
//

CIncomingMessage::CIncomingMessage(int nTypeIn, int nVersionIn)
    : hdrbuf(nTypeIn, nVersionIn), vRecv(nTypeIn, nVersionIn)
{
    hdrbuf.resize(CMessageHeader::HEADER_SIZE);
    fInData = false;
    nHdrPos = 0;
    nDataPos = 0;
    nTime = 0;
}

int CIncomingMessage::ReadHeader(const char* pch, unsigned int nBytes)
{
    const unsigned int nRemaining = CMessageHeader::HEADER_SIZE - nHdrPos;
    const unsigned int nCopy = std::min(nRemaining, nBytes);

    std::memcpy(&hdrbuf[nHdrPos], pch, nCopy);
    nHdrPos += nCopy;

    if (nHdrPos < CMessageHeader::HEADER_SIZE) return nCopy;

    try {
        hdrbuf >> hdr;
    } catch (const std::exception&) {
        return -1;
    }

    if (hdr.nMessageSize > MAX_SIZE) return -1;

    fInData = true;
    return nCopy;
}

int CIncomingMessage::ReadPayload(const char* pch, unsigned int nBytes)
{
    const unsigned int nRemaining = hdr.nMessageSize - nDataPos;
    const unsigned int nCopy = std::min(nRemaining, nBytes);

    if (vRecv.size() < nDataPos + nCopy) {
        // Grow in steps, never past the announced size, so that a large
        // announcement reserves nothing before its bytes arrive.
        vRecv.resize(std::min(hdr.nMessageSize, nDataPos + nCopy + RECV_ALLOCATE_STEP));
    }

    std::memcpy(&vRecv[nDataPos], pch, nCopy);
    nDataPos += nCopy;
    return nCopy;
}

bool AppendReceivedBytes(std::deque<CIncomingMessage>& vRecvMsg, int nRecvVersion, int nPeerId, const char* pch,
                         unsigned int nBytes, unsigned int& nCompletedOut)
{
    nCompletedOut = 0;
    while (nBytes > 0) {
        if (vRecvMsg.empty() || vRecvMsg.back().IsComplete())
            vRecvMsg.emplace_back(SERTYPE_NETWORK, nRecvVersion);

        CIncomingMessage& msg = vRecvMsg.back();

        const int handled = msg.fInData ? msg.ReadPayload(pch, nBytes) : msg.ReadHeader(pch, nBytes);
        if (handled < 0) return false;

        if (msg.fInData && msg.hdr.nMessageSize > MAX_PROTOCOL_MESSAGE_LENGTH) {
            LogForCategory("net", "Oversized message from peer=%i, disconnecting", nPeerId);
            return false;
        }

        pch += handled;
        nBytes -= handled;

        if (msg.IsComplete()) {
            msg.nTime = GetTimeMicroseconds();
            nCompletedOut++;
        }
    }
    return true;
}

//
// Outgoing messages
//

bool FinishOutgoingMessage(CDataStream& ssSend, unsigned int& nPayloadSizeOut)
{
    if (ssSend.size() < CMessageHeader::HEADER_SIZE) return false;

    const unsigned int nSize = ssSend.size() - CMessageHeader::HEADER_SIZE;
    WriteLE32(reinterpret_cast<unsigned char*>(&ssSend[CMessageHeader::MESSAGE_SIZE_OFFSET]), nSize);

    const uint32_t nChecksum = ComputeMessageChecksum(ssSend.data() + CMessageHeader::HEADER_SIZE, nSize);
    std::memcpy(&ssSend[CMessageHeader::CHECKSUM_OFFSET], &nChecksum, sizeof(nChecksum));

    nPayloadSizeOut = nSize;
    return true;
}

void FuzzOutgoingMessage(CDataStream& ssSend, int64_t nChance)
{
    // Each further change happens with probability one half.
    for (; GetRandomBelow(static_cast<uint64_t>(std::max<int64_t>(nChance, 0))) == 0; nChance = 2) {
        switch (GetRandomBelow(3)) {
        case 0:
            if (!ssSend.empty()) ssSend[GetRandomBelow(ssSend.size())] ^= static_cast<char>(GetRandomBelow(256));
            break;
        case 1:
            if (!ssSend.empty()) ssSend.erase(ssSend.begin() + GetRandomBelow(ssSend.size()));
            break;
        case 2: {
            const char ch = static_cast<char>(GetRandomBelow(256));
            const uint64_t nPos = ssSend.empty() ? 0 : GetRandomBelow(ssSend.size());
            ssSend.insert(ssSend.begin() + nPos, &ch, &ch + 1);
            break;
        }
        }
    }
}

//
// CAddress
//

CAddress::CAddress() : CService()
{
    Init();
}

CAddress::CAddress(CService ipIn, uint64_t nServicesIn) : CService(ipIn)
{
    Init();
    nServices = nServicesIn;
}

void CAddress::Init()
{
    nServices = NODE_NETWORK;
    nTime = 100000000;
    nLastTry = 0;
}

//
// CInv
//

CInv::CInv() : type(0) {}

CInv::CInv(int typeIn, const uint256& hashIn) : type(typeIn), hash(hashIn) {}

CInv::CInv(const std::string& strType, const uint256& hashIn) : type(0), hash(hashIn)
{
    for (int i = 1; i <= LAST_INV_TYPE; i++) {
        if (strType == ppszTypeName[i]) {
            type = i;
            return;
        }
    }
    LogForCategory("net", "CInv::CInv(string, uint256) : unknown type '%s'", strType);
}

bool operator<(const CInv& a, const CInv& b)
{
    return a.type < b.type || (a.type == b.type && a.hash.Compare(b.hash) < 0);
}

bool CInv::IsKnownType() const
{
    return type >= 1 && type <= LAST_INV_TYPE;
}

bool CInv::IsMasterNodeType() const
{
    return type > INV_TX_LOCK_VOTE;
}

const char* CInv::GetCommand() const
{
    if (!IsKnownType()) {
        // Types come from peers: anything outside the table has one fixed name.
        LogForCategory("net", "CInv::GetCommand() : type=%d unknown type", type);
        return ppszTypeName[0];
    }
    return ppszTypeName[type];
}

std::string CInv::ToString() const
{
    return FormatString("%s %s", GetCommand(), hash.ToString());
}
