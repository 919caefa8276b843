// The ZeroMQ publishers as one validation listener: built from the
// "-zmqpub<topic>" options, it passes each new tip, transaction and
// transaction lock to its notifiers in order.
#ifndef KLQ_ZMQ_ZMQNOTIFICATIONINTERFACE_H
#define KLQ_ZMQ_ZMQNOTIFICATIONINTERFACE_H

#include "chain/validationinterface.h"

#include <list>
#include <map>
#include <string>

class CZMQAbstractNotifier;

class CZMQNotificationInterface : public CValidationInterface
{
public:
    virtual ~CZMQNotificationInterface();

    // Null when no topic is enabled or initialisation failed (the node then
    // runs without ZeroMQ).
    static CZMQNotificationInterface* CreateFromOptions(const std::map<std::string, std::string>& mapArgs);

    bool Initialize();
    void Shutdown();

    void OnBlockTip(const CBlockIndex* pindexNew) override;
    void OnTransaction(const CTransaction& tx, const CBlock* pblock) override;
    void OnTransactionLock(const CTransaction& tx) override;

    const std::list<CZMQAbstractNotifier*>& GetNotifiers() const { return notifierList; }

private:
    CZMQNotificationInterface() : pcontext(nullptr) {}

    void* pcontext;
    std::list<CZMQAbstractNotifier*> notifierList;
};

#endif // KLQ_ZMQ_ZMQNOTIFICATIONINTERFACE_H
