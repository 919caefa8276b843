// The identity of the masternode this node operates ("-masternode"): its
// masternode key, collateral input, service address and status.
#ifndef KLQ_MASTERNODE_ACTIVEMASTERNODE_H
#define KLQ_MASTERNODE_ACTIVEMASTERNODE_H

#include "consensus/transaction.h"
#include "net/netbase.h"
#include "script/pubkey.h"
#include "util/sync.h"

#include <string>

enum LocalMasternodeStatus {
    LOCAL_MN_INITIAL = 0,
    LOCAL_MN_SYNC_IN_PROGRESS = 1,
    LOCAL_MN_INPUT_TOO_NEW = 2,
    LOCAL_MN_NOT_CAPABLE = 3,
    LOCAL_MN_STARTED = 4,
};

class CActiveMasternode
{
public:
    // Guards the fields below; held only for a read or write of them, never
    // across a call into other code, so it nests inside every other lock.
    mutable CLockableSection cs;
    CPubKey pubKeyMasternode;
    CTxIn vin;
    CService service;
    int status = LOCAL_MN_INITIAL;
    std::string strNotCapableReason;

    std::string GetStatus() const;
    // Takes over an input and address that another wallet announced for
    // this node's key; false without "-masternode". Logs the collateral it
    // leaves and the one it takes.
    bool EnableHotColdMasterNode(const CTxIn& newVin, const CService& newService);
};

extern CActiveMasternode activeMasternode;

#endif // KLQ_MASTERNODE_ACTIVEMASTERNODE_H
