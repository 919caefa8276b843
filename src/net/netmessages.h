// The handlers of the core peer commands, called by the dispatcher with the
// peer, the command, the payload stream at the start of the payload and the
// receive time in microseconds. True means handled or ignored, false
// refused; stream failures reach the dispatcher.
#ifndef KLQ_NETMESSAGES_H
#define KLQ_NETMESSAGES_H

#include "net/net.h"
#include "util/streams.h"

#include <cstdint>
#include <string>

class CAlert;
class uint256;

// Queues a "reject" (BIP 61) with the reason cut to 111 characters and, for
// a rejected "block" or "tx", the object's hash.
void QueueReject(CNode* pnode, const std::string& strCommand, unsigned char nCode, const std::string& strReason,
                 const uint256* pHash = nullptr);

bool ProcessAddrMessage(CNode* pfrom, CDataStream& vRecv);
bool ProcessInvMessage(CNode* pfrom, CDataStream& vRecv);
bool ProcessGetDataMessage(CNode* pfrom, CDataStream& vRecv);
bool ProcessGetBlocksMessage(CNode* pfrom, CDataStream& vRecv);
bool ProcessTxMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv);
bool ProcessBlockMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv);
bool ProcessGetAddrMessage(CNode* pfrom);
bool ProcessMempoolMessage(CNode* pfrom);
bool ProcessPingMessage(CNode* pfrom, CDataStream& vRecv);
bool ProcessPongMessage(CNode* pfrom, CDataStream& vRecv, int64_t nTimeReceived);
bool ProcessAlertMessage(CNode* pfrom, CDataStream& vRecv);
// Sends the alert to the peer once while it is in force and concerns the
// peer, this node or is still being relayed; true when it was sent.
bool RelayAlert(const CAlert& alert, CNode* pnode);
bool ProcessRejectMessage(CNode* pfrom, CDataStream& vRecv);
bool ProcessFilterLoadMessage(CNode* pfrom, CDataStream& vRecv);
bool ProcessFilterAddMessage(CNode* pfrom, CDataStream& vRecv);
bool ProcessFilterClearMessage(CNode* pfrom);

#endif // KLQ_NETMESSAGES_H
