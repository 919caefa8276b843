// The handler that knows no message, and the registered one.
#include "net/messagehandler.h"

#include <atomic>

namespace {

CNetMessageHandler baseHandler;
std::atomic<CNetMessageHandler*> pHandlerRegistered{nullptr};

} // namespace

void CNetMessageHandler::ProcessMessage(CNode*, const std::string&, CDataStream&) {}

bool CNetMessageHandler::AlreadyHave(const CInv&)
{
    return false;
}

bool CNetMessageHandler::WriteInventoryItem(const CInv&, CDataStream&)
{
    return false;
}

void RegisterNetMessageHandler(CNetMessageHandler* pHandler)
{
    pHandlerRegistered = pHandler;
}

CNetMessageHandler& NetMessageHandler()
{
    // Loaded once, so the null test and the dereference use the same pointer even when another
    // thread registers in between. The registered object is not owned here and must outlive the
    // references handed out.
    CNetMessageHandler* p = pHandlerRegistered.load();
    return p ? *p : baseHandler;
}
