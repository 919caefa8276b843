// The peer messages of the masternode layer (masternodes, payments, budgets,
// instant locks, sporks and the masternode-data sync), as the core dispatcher
// and the inventory code hand them on. The masternode layer derives from
// CNetMessageHandler and registers its object at start-up; the base knows no
// such message and no such item.
#ifndef KLQ_MESSAGEHANDLER_H
#define KLQ_MESSAGEHANDLER_H

#include <string>

class CDataStream;
class CInv;
class CNode;

class CNetMessageHandler
{
public:
    virtual ~CNetMessageHandler() {}

    // Offered every command that no core handler took; leaves the commands
    // that are not the layer's own, and their stream, untouched.
    virtual void ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv);
    // Whether an announced item of the layer's inventory types (instant-lock
    // requests and votes, sporks, payment votes, budget items, masternode
    // announcements and pings) is known already, so that it is not asked for.
    virtual bool AlreadyHave(const CInv& inv);
    // Appends the network form of such an item to ss; false when unknown.
    virtual bool WriteInventoryItem(const CInv& inv, CDataStream& ss);
};

// The registered object; null restores the base.
void RegisterNetMessageHandler(CNetMessageHandler* pHandler);
CNetMessageHandler& NetMessageHandler();

#endif // KLQ_MESSAGEHANDLER_H
