// Creation of the notifiers from the options, their start and shutdown, and
// the walk that hands each event to every notifier.
#include "zmq/zmqnotificationinterface.h"

#include "util/check.h"
#include "util/logging.h"
#include "zmq/zmqpublishnotifier.h"

#include <zmq.h>

#include <memory>

namespace {

// Ties an option name to the factory for its notifier. CreateFromOptions also copies pszType into
// the notifier's type.
struct NotifierKind {
    const char* pszType;
    CZMQAbstractNotifier* (*create)();
};

// Each instantiation is a plain function with the same signature, so notifiers of different
// classes can share one table column.
template <typename T> CZMQAbstractNotifier* Create()
{
    return new T();
}

// In ascending order of type: the order of creation, notification and shutdown.
const NotifierKind vNotifierKinds[] = {
    {"pubhashblock", Create<CZMQPublishHashBlockNotifier>},
    {"pubhashtx", Create<CZMQPublishHashTransactionNotifier>},
    {"pubhashtxlock", Create<CZMQPublishHashTransactionLockNotifier>},
    {"pubrawblock", Create<CZMQPublishRawBlockNotifier>},
    {"pubrawtx", Create<CZMQPublishRawTransactionNotifier>},
    {"pubrawtxlock", Create<CZMQPublishRawTransactionLockNotifier>},
};

} // namespace

CZMQNotificationInterface::~CZMQNotificationInterface()
{
    // Shutdown comes first because the base destructor of a notifier checks that its socket
    // pointer is already null. Notifiers dropped by NotifyAll have left the list, so none is
    // deleted twice.
    Shutdown();
    for (CZMQAbstractNotifier* pNotifier : notifierList)
        delete pNotifier;
}

// A non-null result belongs to the caller, and its destructor closes the sockets and the context.
CZMQNotificationInterface* CZMQNotificationInterface::CreateFromOptions(
    const std::map<std::string, std::string>& mapArgs)
{
    std::list<CZMQAbstractNotifier*> notifiers;
    for (const NotifierKind& kind : vNotifierKinds) {
        // The key for "pubhashtx" is "-zmqpubhashtx". Only presence counts here, so an option with
        // an empty value still creates a notifier.
        auto it = mapArgs.find(std::string("-zmq") + kind.pszType);
        if (it == mapArgs.end()) continue;
        CZMQAbstractNotifier* pNotifier = kind.create();
        pNotifier->type = kind.pszType;
        pNotifier->address = it->second;
        notifiers.push_back(pNotifier);
    }
    if (notifiers.empty()) return nullptr;

    std::unique_ptr<CZMQNotificationInterface> pInterface(new CZMQNotificationInterface());
    // From here the interface owns the raw pointers. If Initialize fails, unique_ptr runs the
    // destructor, which shuts down the notifiers already started and deletes them all.
    pInterface->notifierList = notifiers;
    if (!pInterface->Initialize()) return nullptr;
    return pInterface.release();
}

bool CZMQNotificationInterface::Initialize()
{
    LogForCategory("zmq", "zmq: Initialize notification interface\n");
    // A context may exist only between Initialize and Shutdown, so a second start without a
    // Shutdown fails this check.
    KLQ_CHECK(!pcontext);

    pcontext = zmq_ctx_new(); // one I/O thread
    if (!pcontext) {
        LogZMQError("Unable to initialize context");
        return false;
    }

    for (CZMQAbstractNotifier* pNotifier : notifierList) {
        if (!pNotifier->Initialize(pcontext)) {
            LogForCategory("zmq", "  Notifier %s failed (address = %s)\n", pNotifier->type, pNotifier->address);
            // The first failure stops the whole start. Earlier notifiers keep their sockets, and
            // the context stays set, until Shutdown releases them.
            return false;
        }
        LogForCategory("zmq", "  Notifier %s ready (address = %s)\n", pNotifier->type, pNotifier->address);
    }
    return true;
}

void CZMQNotificationInterface::Shutdown()
{
    LogForCategory("zmq", "zmq: Shutdown notification interface\n");
    // Makes a repeated call harmless, such as an explicit Shutdown followed by the destructor, and
    // covers a context that was never created.
    if (!pcontext) return;
    for (CZMQAbstractNotifier* pNotifier : notifierList) {
        LogForCategory("zmq", "   Shutdown notifier %s at %s\n", pNotifier->type, pNotifier->address);
        pNotifier->Shutdown();
    }
    // zmq_ctx_term blocks until every socket of the context is closed, so the notifiers must have
    // been shut down before it.
    zmq_ctx_term(pcontext);
    pcontext = nullptr;
}

// Hands the event to every notifier in order; one that fails is shut down
// and dropped for good, and the walk goes on.
template <typename Publish> static void NotifyAll(std::list<CZMQAbstractNotifier*>& notifiers, Publish publish)
{
    for (auto it = notifiers.begin(); it != notifiers.end();) {
        CZMQAbstractNotifier* pNotifier = *it;
        if (publish(*pNotifier)) {
            ++it;
        } else {
            // Shutdown must precede delete, as the destructor checks for a null socket. erase
            // returns the next element, so the walk continues without touching the removed node.
            pNotifier->Shutdown();
            delete pNotifier;
            it = notifiers.erase(it);
        }
    }
}

void CZMQNotificationInterface::OnBlockTip(const CBlockIndex* pindexNew)
{
    // Notifiers for other topics inherit a default that returns true, so they pass through this
    // walk unchanged and stay in the list.
    NotifyAll(notifierList, [&](CZMQAbstractNotifier& n) { return n.PublishBlock(pindexNew); });
}

void CZMQNotificationInterface::OnTransaction(const CTransaction& tx, const CBlock*)
{
    NotifyAll(notifierList, [&](CZMQAbstractNotifier& n) { return n.PublishTransaction(tx); });
}

void CZMQNotificationInterface::OnTransactionLock(const CTransaction& tx)
{
    NotifyAll(notifierList, [&](CZMQAbstractNotifier& n) { return n.PublishTransactionLock(tx); });
}
