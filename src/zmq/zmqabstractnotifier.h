// The base of the ZeroMQ notifiers: one topic published on one endpoint.
#ifndef KLQ_ZMQ_ZMQABSTRACTNOTIFIER_H
#define KLQ_ZMQ_ZMQABSTRACTNOTIFIER_H

#include <string>

class CBlockIndex;
class CTransaction;

class CZMQAbstractNotifier
{
public:
    CZMQAbstractNotifier() : psocket(nullptr) {}
    // The notifier must have released its socket (Shutdown) by then.
    virtual ~CZMQAbstractNotifier();

    // Opens or shares the socket of address in the given ZeroMQ context.
    virtual bool Initialize(void* pcontext) = 0;
    virtual void Shutdown() = 0;

    // Each returns false when the notifier failed and must be dropped; a
    // notifier that does not serve the event returns true.
    virtual bool PublishBlock(const CBlockIndex* pindex);
    virtual bool PublishTransaction(const CTransaction& tx);
    virtual bool PublishTransactionLock(const CTransaction& tx);

    void* psocket;       // the ZeroMQ socket in use, null when none
    std::string type;    // the option name without "-zmq", e.g. "pubhashtx"
    std::string address; // the endpoint text
};

#endif // KLQ_ZMQ_ZMQABSTRACTNOTIFIER_H
