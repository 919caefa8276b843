// The masternode this node operates ("-masternode"): its identity and
// status, the state machine that registers it and keeps it pinged, and the
// collateral search in the wallet that starts it and the masternodes of
// "masternode.conf".
#ifndef KLQ_MASTERNODE_ACTIVEMASTERNODE_H
#define KLQ_MASTERNODE_ACTIVEMASTERNODE_H

#include "consensus/transaction.h"
#include "net/netbase.h"
#include "script/pubkey.h"
#include "util/allocators.h"
#include "util/sync.h"

#include <string>
#include <vector>

class CKey;
struct CCollateralOutput;

enum LocalMasternodeStatus {
    LOCAL_MN_INITIAL = 0,
    LOCAL_MN_SYNC_IN_PROGRESS = 1,
    LOCAL_MN_INPUT_TOO_NEW = 2,
    LOCAL_MN_NOT_CAPABLE = 3,
    LOCAL_MN_STARTED = 4,
};

// A ping is sent at most this often.
static const int MASTERNODE_PING_SECONDS = 300;

class CActiveMasternode
{
public:
    // Guards the fields below; held only for a read or write of them, never
    // across a call into other code, so it nests inside every other lock.
    mutable CLockableSection cs;
    // Serialises the steps of the state machine (the maintenance thread and
    // "startmasternode local"); taken before every other lock.
    CLockableSection cs_manage;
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

    // The "-masternodeprivkey" text, kept in wiped memory and decoded only
    // when a message is signed.
    void SetMasternodeKeyText(const SecureString& strKey);
    // Decodes it; false with the signer's error text.
    bool DecodeMasternodeKey(CKey& key, CPubKey& pubKey, std::string& strError) const;

    // One step of the state machine: checks that the node can serve,
    // registers its masternode, then pings it.
    void ManageStatus();
    // Signs and relays a ping of the started masternode, at most one per
    // MASTERNODE_PING_SECONDS; false with the reason in errorMessage.
    bool SendMasternodePing(std::string& errorMessage);

    // Signs, records and relays the announcement of a masternode with its
    // first ping.
    bool Register(CTxIn vinIn, CService serviceIn, CKey keyCollateralAddress, CPubKey pubKeyCollateralAddress,
                  CKey keyMasternode, CPubKey pubKeyMasternodeIn, std::string& errorMessage);
    // The same from the texts of a "masternode.conf" line; the collateral
    // must be in this node's wallet.
    bool Register(const std::string& strService, const std::string& strKeyMasternode, const std::string& strTxHash,
                  const std::string& strOutputIndex, std::string& errorMessage);

    // A collateral of the wallet: the first candidate, or the one of the
    // transaction id and output index. Never waits: false while cs_main or
    // the wallet's lock is busy, and without a wallet.
    bool GetMasterNodeVin(CTxIn& vinRet, CPubKey& pubKeyRet, CKey& keyRet);
    bool GetMasterNodeVin(CTxIn& vinRet, CPubKey& pubKeyRet, CKey& keyRet, const std::string& strTxHash,
                          const std::string& strOutputIndex);
    // The input spending an output, with the key of its key-hash address.
    bool GetVinFromOutput(const CCollateralOutput& out, CTxIn& vinRet, CPubKey& pubKeyRet, CKey& keyRet);
    // The wallet's confirmed spendable outputs of exactly 50,000 coins, in
    // the wallet's order; with "-mnconflock" the collaterals of
    // "masternode.conf" are listed too and locked again afterwards. The
    // caller holds cs_main and the wallet's lock; none without a wallet.
    std::vector<CCollateralOutput> GetCollateralOutputs();

private:
    SecureString strMasternodeKey;
};

extern CActiveMasternode activeMasternode;

#endif // KLQ_MASTERNODE_ACTIVEMASTERNODE_H
