// PUB-socket notifiers: three-frame messages (topic, body, 4-byte
// little-endian sequence number) for the six topics. Notifiers with the
// same endpoint text share one socket.
#ifndef KLQ_ZMQ_ZMQPUBLISHNOTIFIER_H
#define KLQ_ZMQ_ZMQPUBLISHNOTIFIER_H

#include "zmq/zmqabstractnotifier.h"

#include <cstddef>
#include <cstdint>

class CZMQAbstractPublishNotifier : public CZMQAbstractNotifier
{
public:
    bool Initialize(void* pcontext) override;
    void Shutdown() override;

    // Sends topic, data and the sequence number; the number advances only
    // when the message went out.
    bool SendMessage(const char* pszTopic, const void* pData, size_t nSize);

    uint32_t nMessageSequence{0};
};

class CZMQPublishHashBlockNotifier : public CZMQAbstractPublishNotifier
{
public:
    bool PublishBlock(const CBlockIndex* pindex) override;
};

class CZMQPublishHashTransactionNotifier : public CZMQAbstractPublishNotifier
{
public:
    bool PublishTransaction(const CTransaction& tx) override;
};

class CZMQPublishHashTransactionLockNotifier : public CZMQAbstractPublishNotifier
{
public:
    bool PublishTransactionLock(const CTransaction& tx) override;
};

class CZMQPublishRawBlockNotifier : public CZMQAbstractPublishNotifier
{
public:
    bool PublishBlock(const CBlockIndex* pindex) override;
};

class CZMQPublishRawTransactionNotifier : public CZMQAbstractPublishNotifier
{
public:
    bool PublishTransaction(const CTransaction& tx) override;
};

class CZMQPublishRawTransactionLockNotifier : public CZMQAbstractPublishNotifier
{
public:
    bool PublishTransactionLock(const CTransaction& tx) override;
};

// Sends the parts given as (data, size) pairs ended by a null data pointer
// as one multipart message; 0 on success, -1 on failure.
int ZMQSendMultipart(void* psocket, const void* pData, size_t nSize, ...);

// Logs the text with ZeroMQ's text for the current error (category "zmq").
void LogZMQError(const char* pszText);

#endif // KLQ_ZMQ_ZMQPUBLISHNOTIFIER_H
