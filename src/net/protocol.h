// The peer-to-peer wire format: the 24-byte message header, assembly of
// received bytes into messages, completion of outgoing ones, inventory items
// and peer addresses with their serialized forms (the version numbers are in
// util/version.h).
#ifndef KLQ_PROTOCOL_H
#define KLQ_PROTOCOL_H

#include "net/netbase.h"
#include "util/serialize.h"
#include "util/streams.h"
#include "util/uint256.h"
#include "util/version.h"

#include <cstdint>
#include <deque>
#include <string>

// The largest payload accepted from a peer.
static const unsigned int MAX_PROTOCOL_MESSAGE_LENGTH = 2 * 1024 * 1024;

// Message header: start bytes, command, payload size, checksum.
class CMessageHeader
{
public:
    enum {
        MESSAGE_START_SIZE = 4,
        COMMAND_SIZE = 12,
        MESSAGE_SIZE_SIZE = 4,
        CHECKSUM_SIZE = 4,

        MESSAGE_SIZE_OFFSET = MESSAGE_START_SIZE + COMMAND_SIZE,
        CHECKSUM_OFFSET = MESSAGE_SIZE_OFFSET + MESSAGE_SIZE_SIZE,
        HEADER_SIZE = MESSAGE_START_SIZE + COMMAND_SIZE + MESSAGE_SIZE_SIZE + CHECKSUM_SIZE,
    };

    // The selected network's start bytes, an empty command, size 0xFFFFFFFF,
    // checksum 0.
    CMessageHeader();
    // The command cut at its first NUL or 12 characters; checksum 0.
    CMessageHeader(const char* pszCommand, unsigned int nMessageSizeIn);

    std::string GetCommand() const;
    // Start bytes of the selected network, a printable NUL-padded command, and
    // a size within MAX_SIZE. The checksum is checked against the payload
    // elsewhere.
    bool IsValid() const;

    ADD_SERIALIZE_METHODS;

    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(pchMessageStart);
        READWRITE(pchCommand);
        READWRITE(nMessageSize);
        READWRITE(nChecksum);
    }

    unsigned char pchMessageStart[MESSAGE_START_SIZE];
    char pchCommand[COMMAND_SIZE];
    uint32_t nMessageSize;
    uint32_t nChecksum; // the digest's first four bytes, read little-endian
};

// The first four bytes of the double SHA-256 of a payload, as the header holds them.
uint32_t ComputeMessageChecksum(const char* pch, size_t nBytes);

// One received message being assembled: header bytes first, then the payload.
class CIncomingMessage
{
public:
    bool fInData; // header complete, payload being read

    CDataStream hdrbuf; // exactly HEADER_SIZE bytes
    CMessageHeader hdr;
    unsigned int nHdrPos;

    CDataStream vRecv;
    unsigned int nDataPos;

    int64_t nTime; // microseconds at which the message became complete

    CIncomingMessage(int nTypeIn, int nVersionIn);

    bool IsComplete() const
    {
        if (!fInData) return false;
        return hdr.nMessageSize == nDataPos;
    }

    void SetVersion(int nVersionIn)
    {
        hdrbuf.SetVersion(nVersionIn);
        vRecv.SetVersion(nVersionIn);
    }

    // Both return the number of bytes taken; ReadHeader returns -1 for a
    // header that cannot be parsed or announces more than MAX_SIZE.
    int ReadHeader(const char* pch, unsigned int nBytes);
    int ReadPayload(const char* pch, unsigned int nBytes);
};

// Memory a queued message takes beside its payload buffer: the object in
// the queue's blocks, its header buffer and the allocator's bookkeeping. An
// empty message costs about ten times its 24 bytes on the wire.
static const unsigned int RECV_MESSAGE_OVERHEAD = 256;
static_assert(sizeof(CIncomingMessage) + 2 * CMessageHeader::HEADER_SIZE + 32 <= RECV_MESSAGE_OVERHEAD,
              "a queued message costs more than is counted");

// Cuts received bytes into messages at the back of a peer's receive queue.
// False means the peer must be disconnected: a header that cannot be parsed,
// or a payload above MAX_PROTOCOL_MESSAGE_LENGTH. nCompletedOut counts the
// messages these bytes completed (each stamped with the time), so that the
// caller knows to wake the message handler.
bool AppendReceivedBytes(std::deque<CIncomingMessage>& vRecvMsg, int nRecvVersion, int nPeerId, const char* pch,
                         unsigned int nBytes, unsigned int& nCompletedOut);

// Completes a message built in ssSend as header (with size and checksum 0)
// followed by the payload: writes the payload size and checksum into the
// header. False when ssSend holds less than a header, which only the outgoing
// corruption test can cause; such a message cannot be sent.
bool FinishOutgoingMessage(CDataStream& ssSend, unsigned int& nPayloadSizeOut);

// Test switch: with chance 1 in nChance (always for 0 or 1) flips, deletes or
// inserts one random byte of the message in ssSend, then tries again with
// chance 1 in 2.
void FuzzOutgoingMessage(CDataStream& ssSend, int64_t nChance);

// Service bits a node announces.
enum {
    NODE_NETWORK = (1 << 0), // a full node
    NODE_BLOOM = (1 << 2),   // serves bloom-filtered connections
};

// A peer address as exchanged and stored: a service with its service bits and
// the time it was last seen.
class CAddress : public CService
{
public:
    CAddress();
    explicit CAddress(CService ipIn, uint64_t nServicesIn = NODE_NETWORK);

    // Resets the fields beyond the service to their defaults.
    void Init();

    ADD_SERIALIZE_METHODS;

    // Disk: version, time, services, address. Network: the time only from
    // ADDRESS_TIME_VERSION on, and never in a hash.
    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        if (ser_action.ForRead()) Init();
        int nStoredVersion = nSerVersion;
        if (nSerType & SERTYPE_DISK) READWRITE(nStoredVersion);
        if ((nSerType & SERTYPE_DISK) || (nSerVersion >= ADDRESS_TIME_VERSION && !(nSerType & SERTYPE_HASH)))
            READWRITE(nTime);
        READWRITE(nServices);
        READWRITE(*static_cast<CService*>(this));
    }

    uint64_t nServices;
    unsigned int nTime; // seconds
    int64_t nLastTry;   // seconds; memory only
};

// Inventory types. Those above INV_TX_LOCK_VOTE are the masternode types.
enum {
    INV_TX = 1,
    INV_BLOCK,
    INV_FILTERED_BLOCK,
    INV_TX_LOCK_REQUEST,
    INV_TX_LOCK_VOTE,
    INV_SPORK,
    INV_MN_WINNER,
    INV_MN_SCAN_ERROR,
    INV_MN_BUDGET_VOTE,
    INV_MN_BUDGET_PROPOSAL,
    INV_MN_BUDGET_FINALIZED,
    INV_MN_BUDGET_FINALIZED_VOTE,
    INV_MN_QUORUM,
    INV_MN_ANNOUNCE,
    INV_MN_PING,
};

// An inventory item: a type and a hash.
class CInv
{
public:
    CInv();
    CInv(int typeIn, const uint256& hashIn);
    // Looks the type name up; an unknown name gives type 0, an unknown type.
    CInv(const std::string& strType, const uint256& hashIn);

    ADD_SERIALIZE_METHODS;

    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(type);
        READWRITE(hash);
    }

    friend bool operator<(const CInv& a, const CInv& b);

    bool IsKnownType() const;
    bool IsMasterNodeType() const;
    // The type's name; "ERROR" (after a log line) for any type outside 1-15.
    const char* GetCommand() const;
    std::string ToString() const;

    int type;
    uint256 hash;
};

#endif // KLQ_PROTOCOL_H
