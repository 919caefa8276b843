// The local masternode's identity and status texts.
#include "masternode/activemasternode.h"

#include "masternode/masternode.h"
#include "util/logging.h"
#include "util/strformat.h"
#include "util/util.h"

CActiveMasternode activeMasternode;

std::string CActiveMasternode::GetStatus() const
{
    LOCK(cs);
    switch (static_cast<unsigned int>(status)) {
    case LOCAL_MN_INITIAL:
        return "Node just started, not yet activated";
    case LOCAL_MN_SYNC_IN_PROGRESS:
        return "Sync in progress. Must wait until sync is complete to start Masternode";
    case LOCAL_MN_INPUT_TOO_NEW:
        return FormatString("Masternode input must have at least %d confirmations", MASTERNODE_MIN_CONFIRMATIONS);
    case LOCAL_MN_NOT_CAPABLE:
        return "Not capable masternode: " + strNotCapableReason;
    case LOCAL_MN_STARTED:
        return "Masternode successfully started";
    default:
        return "unknown";
    }
}

bool CActiveMasternode::EnableHotColdMasterNode(const CTxIn& newVin, const CService& newService)
{
    if (!fRunMasternode) return false;
    COutPoint prevoutOld;
    {
        LOCK(cs);
        prevoutOld = vin.prevout;
        status = LOCAL_MN_STARTED;
        vin = newVin;
        service = newService;
    }
    LogFormatted("CActiveMasternode::EnableHotColdMasterNode() - collateral %s taken over, replacing %s\n",
                 newVin.prevout.ToCompactString(), prevoutOld.ToCompactString());
    LogFormatted("CActiveMasternode::EnableHotColdMasterNode() - Enabled! You may shut down the cold daemon.\n");
    return true;
}
