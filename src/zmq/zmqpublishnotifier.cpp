// The PUB-socket notifiers: socket sharing by endpoint, multipart sends with
// per-notifier sequence numbers, and the six topics' bodies.
#include "zmq/zmqpublishnotifier.h"

#include "chain/blockfiles.h"
#include "chain/main.h"
#include "consensus/chain.h"
#include "consensus/transaction.h"
#include "crypto/common.h"
#include "util/check.h"
#include "util/logging.h"
#include "util/streams.h"
#include "util/version.h"

#include <zmq.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <map>
#include <string>

// Endpoint text to the notifiers that hold a socket for it; the first one
// that bound the endpoint owns the socket, the others share it.
static std::multimap<std::string, CZMQAbstractPublishNotifier*> mapPublishNotifiers;

void LogZMQError(const char* pszText)
{
    // Reads errno at the time of the call, so call it right after the failed ZeroMQ function,
    // before anything else can change errno.
    LogForCategory("zmq", "zmq: Error: %s, errno=%s\n", pszText, zmq_strerror(errno));
}

// Each turn of the loop sends one part, after reading ahead to learn whether another follows.
// Sizes must be passed as size_t and the terminator as a pointer, because va_arg reads exactly
// those types.
int ZMQSendMultipart(void* psocket, const void* pData, size_t nSize, ...)
{
    va_list args;
    va_start(args, nSize);
    while (true) {
        zmq_msg_t msg;
        if (zmq_msg_init_size(&msg, nSize) != 0) {
            LogZMQError("Unable to initialize ZMQ msg");
            va_end(args);
            return -1;
        }
        // An empty part is allowed and becomes an empty frame; the copy is skipped because there
        // is nothing to read.
        if (nSize > 0) std::memcpy(zmq_msg_data(&msg), pData, nSize);

        pData = va_arg(args, const void*);
        // The size is read only after a non-null pointer, since the terminator has no size behind
        // it.
        if (pData) nSize = va_arg(args, size_t);
        // ZMQ_SNDMORE marks every frame but the last, and ZeroMQ delivers the frames as one
        // message. For topic, body and sequence the flags are SNDMORE, SNDMORE, 0.
        if (zmq_msg_send(&msg, psocket, pData ? ZMQ_SNDMORE : 0) == -1) {
            LogZMQError("Unable to send ZMQ msg");
            // After a failed send the message still belongs to the caller and must be released
            // here.
            zmq_msg_close(&msg);
            va_end(args);
            return -1;
        }
        zmq_msg_close(&msg);
        if (!pData) break;
    }
    va_end(args);
    return 0;
}

bool CZMQAbstractPublishNotifier::Initialize(void* pcontext)
{
    KLQ_CHECK(!psocket);

    // The match is on the exact text, so two spellings of one endpoint count as different and each
    // tries its own bind. Any entry found will do, since all entries under a key hold the same
    // socket.
    auto it = mapPublishNotifiers.find(address);
    if (it != mapPublishNotifiers.end()) {
        LogForCategory("zmq", "zmq: Reusing socket for address %s\n", address);
        psocket = it->second->psocket;
        mapPublishNotifiers.emplace(address, this);
        return true;
    }

    void* pNewSocket = zmq_socket(pcontext, ZMQ_PUB);
    if (!pNewSocket) {
        LogZMQError("Failed to create socket");
        return false;
    }
    if (zmq_bind(pNewSocket, address.c_str()) != 0) {
        LogZMQError("Failed to bind address");
        // psocket is not set yet and the map has no entry, so Shutdown would not find this socket;
        // it has to be closed here.
        zmq_close(pNewSocket);
        return false;
    }
    psocket = pNewSocket;
    mapPublishNotifiers.emplace(address, this);
    return true;
}

void CZMQAbstractPublishNotifier::Shutdown()
{
    // A notifier whose Initialize failed, or which is already shut down, has no map entry to
    // remove.
    if (!psocket) return;

    // Counted before the erase, so it includes this notifier. With two sharers the first Shutdown
    // sees 2 and leaves the socket open; the second sees 1 and closes it.
    size_t nUsers = mapPublishNotifiers.count(address);
    for (auto it = mapPublishNotifiers.lower_bound(address); it != mapPublishNotifiers.upper_bound(address); ++it) {
        if (it->second == this) {
            mapPublishNotifiers.erase(it);
            // The erased iterator must not be advanced, so the loop ends at once.
            break;
        }
    }

    if (nUsers == 1) {
        LogForCategory("zmq", "Close socket at address %s\n", address);
        // A linger of zero discards unsent messages on close, so the later zmq_ctx_term does not
        // wait for slow subscribers.
        int nLinger = 0;
        zmq_setsockopt(psocket, ZMQ_LINGER, &nLinger, sizeof(nLinger));
        zmq_close(psocket);
    }
    // Cleared even when others still use the socket, as the base destructor requires.
    psocket = nullptr;
}

bool CZMQAbstractPublishNotifier::SendMessage(const char* pszTopic, const void* pData, size_t nSize)
{
    KLQ_CHECK(psocket);

    // The number is written low byte first: 258 goes out as 02 01 00 00. Each notifier counts its
    // own messages from 0, even on a shared socket, and the count wraps to 0 after 4294967295.
    unsigned char vSequence[4];
    WriteLE32(vSequence, nMessageSequence);
    // The topic goes without its terminating zero. The cast null pointer ends the variadic list.
    if (ZMQSendMultipart(psocket, pszTopic, std::strlen(pszTopic), pData, nSize, vSequence, sizeof(vSequence),
                         static_cast<const void*>(nullptr)) == -1)
        return false;
    nMessageSequence++;
    return true;
}

// The 32 bytes in the order of the hash's hex text: most significant first.
static void HashBytesForWire(const uint256& hash, unsigned char* pOut)
{
    for (unsigned int i = 0; i < 32; i++)
        pOut[i] = hash.begin()[31 - i];
}

// Shared by the three hash topics. The body is always 32 bytes, and a false result from
// SendMessage makes NotifyAll drop the notifier.
static bool PublishHash(CZMQAbstractPublishNotifier& notifier, const char* pszTopic, const uint256& hash)
{
    LogForCategory("zmq", "zmq: Publish %s %s\n", pszTopic, hash.GetHex());
    unsigned char vData[32];
    HashBytesForWire(hash, vData);
    return notifier.SendMessage(pszTopic, vData, sizeof(vData));
}

static bool PublishRawTransaction(CZMQAbstractPublishNotifier& notifier, const char* pszTopic, const CTransaction& tx)
{
    LogForCategory("zmq", "zmq: Publish %s %s\n", pszTopic, tx.GetHash().GetHex());
    // Serializes in the network format, so the body has the transaction's encoding as sent between
    // peers.
    CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    ss << tx;
    return notifier.SendMessage(pszTopic, ss.data(), ss.size());
}

bool CZMQPublishHashBlockNotifier::PublishBlock(const CBlockIndex* pindex)
{
    return PublishHash(*this, "hashblock", pindex->GetBlockHash());
}

bool CZMQPublishHashTransactionNotifier::PublishTransaction(const CTransaction& tx)
{
    return PublishHash(*this, "hashtx", tx.GetHash());
}

bool CZMQPublishHashTransactionLockNotifier::PublishTransactionLock(const CTransaction& tx)
{
    return PublishHash(*this, "hashtxlock", tx.GetHash());
}

bool CZMQPublishRawBlockNotifier::PublishBlock(const CBlockIndex* pindex)
{
    LogForCategory("zmq", "zmq: Publish rawblock %s\n", pindex->GetBlockHash().GetHex());

    // Declared outside the locked block so that the bytes outlive the lock and the send runs
    // without holding cs_main.
    CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    {
        // Only the read and the serialization need the chain state.
        LOCK(cs_main);
        CBlock block;
        if (!ReadBlockFromDisk(block, pindex)) {
            LogZMQError("Can't read block from disk");
            // Returning false makes NotifyAll drop this notifier, so one failed read ends the
            // topic for this interface.
            return false;
        }
        ss << block;
    }
    return SendMessage("rawblock", ss.data(), ss.size());
}

bool CZMQPublishRawTransactionNotifier::PublishTransaction(const CTransaction& tx)
{
    return PublishRawTransaction(*this, "rawtx", tx);
}

bool CZMQPublishRawTransactionLockNotifier::PublishTransactionLock(const CTransaction& tx)
{
    return PublishRawTransaction(*this, "rawtxlock", tx);
}
