// Defaults of the notifier base: events a notifier does not serve succeed.
#include "zmq/zmqabstractnotifier.h"

#include "util/check.h"

CZMQAbstractNotifier::~CZMQAbstractNotifier()
{
    KLQ_CHECK(!psocket);
}

bool CZMQAbstractNotifier::PublishBlock(const CBlockIndex*)
{
    return true;
}

bool CZMQAbstractNotifier::PublishTransaction(const CTransaction&)
{
    return true;
}

bool CZMQAbstractNotifier::PublishTransactionLock(const CTransaction&)
{
    return true;
}
