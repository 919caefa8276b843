// The local masternode: its status texts, the state machine that registers
// and pings it, and the collateral search in the wallet.
//
// Locks: cs_manage first; then cs_main, the wallet's lock, the manager's
// lock, and this object's cs innermost (held for field reads and writes only).
// cs_main is only tried where the wallet's lock may already be held by others.
#include "masternode/activemasternode.h"

#include "chain/main.h"
#include "chain/txaccept.h"
#include "chain/walletinterface.h"
#include "consensus/chainparams.h"
#include "masternode/masternode-sync.h"
#include "masternode/masternode.h"
#include "masternode/masternodeconfig.h"
#include "masternode/masternodeman.h"
#include "masternode/signer.h"
#include "net/net.h"
#include "net/netconnect.h"
#include "script/base58.h"
#include "script/key.h"
#include "script/keystore.h"
#include "script/standard.h"
#include "util/logging.h"
#include "util/strformat.h"
#include "util/util.h"

#include <stdexcept>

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

void CActiveMasternode::SetMasternodeKeyText(const SecureString& strKey)
{
    LOCK(cs);
    strMasternodeKey = strKey;
}

bool CActiveMasternode::DecodeMasternodeKey(CKey& key, CPubKey& pubKey, std::string& strError) const
{
    SecureString strKey;
    {
        LOCK(cs);
        strKey = strMasternodeKey;
    }
    return masternodeSigner.SetKey(strKey, strError, key, pubKey);
}

//
// The state machine.
//

namespace {

// Not capable, with the reason logged.
void SetNotCapable(CActiveMasternode& mn, const std::string& strReason, const char* pszLogFormat)
{
    {
        LOCK(mn.cs);
        mn.status = LOCAL_MN_NOT_CAPABLE;
        mn.strNotCapableReason = strReason;
    }
    LogFormatted(pszLogFormat, strReason);
}

const char* const NOT_CAPABLE_LOG = "CActiveMasternode::ManageStatus() - not capable: %s\n";

// The own entry found by its masternode key, when it is enabled and of the
// current protocol: its input and address.
bool FindOwnEnabledEntry(const CPubKey& pubKey, CTxIn& vinRet, CService& addrRet)
{
    LOCK(masternodeManager.cs);
    CMasternode* pmn = masternodeManager.Find(pubKey);
    if (pmn == nullptr) return false;
    pmn->Check();
    if (!pmn->IsEnabled() || pmn->protocolVersion != NODE_PROTOCOL_VERSION) return false;
    vinRet = pmn->vin;
    addrRet = pmn->addr;
    return true;
}

// The inbound test: whether a connection to the service can be opened. An
// address this node found for itself is one of its own, to which the
// network layer never connects, so it is not tested.
bool InboundConnectionWorks(const CService& service)
{
    LogFormatted("CActiveMasternode::ManageStatus() - Checking inbound connection to '%s'\n", service.ToString());
    CNode* pnode = ConnectToPeer(CAddress(service, NODE_NETWORK), nullptr);
    if (pnode == nullptr) return false;
    pnode->Release();
    return true;
}

} // namespace

void CActiveMasternode::ManageStatus()
{
    if (!fRunMasternode) return;
    LOCK(cs_manage);
    if (fDebug) LogFormatted("CActiveMasternode::ManageStatus() - Begin\n");

    // Steps 3-4: the chain, then the hot/cold look-up of the own entry.
    if (Params().NetworkID() != CBaseChainParams::REGTEST && !masternodeSync.IsBlockchainSynced()) {
        {
            LOCK(cs);
            status = LOCAL_MN_SYNC_IN_PROGRESS;
        }
        LogFormatted("CActiveMasternode::ManageStatus() - %s\n",
                     "Sync in progress. Must wait until sync is complete to start Masternode");
        return;
    }
    int nStatus;
    CPubKey pubKeyOwn;
    {
        LOCK(cs);
        if (status == LOCAL_MN_SYNC_IN_PROGRESS) status = LOCAL_MN_INITIAL;
        nStatus = status;
        pubKeyOwn = pubKeyMasternode;
    }
    if (nStatus == LOCAL_MN_INITIAL) {
        CTxIn vinOwn;
        CService addrOwn;
        if (FindOwnEnabledEntry(pubKeyOwn, vinOwn, addrOwn)) {
            EnableHotColdMasterNode(vinOwn, addrOwn);
            nStatus = LOCAL_MN_STARTED;
        }
    }

    // Step 5: a started masternode pings.
    if (nStatus == LOCAL_MN_STARTED) {
        std::string strError;
        if (!SendMasternodePing(strError))
            LogFormatted("CActiveMasternode::ManageStatus() - Error on Ping: %s\n", strError);
        return;
    }

    // Steps 6-8: the wallet. A node without one is a hot node.
    {
        LOCK(cs);
        status = LOCAL_MN_NOT_CAPABLE;
        strNotCapableReason.clear();
    }
    CWalletInterface* pwallet = NodeWallet();
    if (pwallet != nullptr && pwallet->IsLocked())
        return SetNotCapable(*this, "Wallet is locked.", NOT_CAPABLE_LOG);
    if (pwallet == nullptr || pwallet->GetBalance() == 0)
        return SetNotCapable(*this, "Hot node, waiting for remote activation.", NOT_CAPABLE_LOG);

    // Steps 9-10: the external address and the inbound test.
    CService serviceOwn;
    const bool fAddressGiven = !strMasterNodeAddr.empty();
    if (fAddressGiven) {
        serviceOwn = CService(strMasterNodeAddr);
    } else if (!GetBestLocalAddress(serviceOwn)) {
        return SetNotCapable(*this,
                             "Can't detect external address. Please use the masternodeaddr configuration option.",
                             NOT_CAPABLE_LOG);
    }
    {
        LOCK(cs);
        service = serviceOwn;
    }
    if (fAddressGiven && !InboundConnectionWorks(serviceOwn))
        return SetNotCapable(*this, "Could not connect to " + serviceOwn.ToString(), NOT_CAPABLE_LOG);

    // Steps 11-12: the collateral and its confirmations.
    CTxIn vinOwn;
    CPubKey pubKeyCollateral;
    CKey keyCollateral;
    if (!GetMasterNodeVin(vinOwn, pubKeyCollateral, keyCollateral))
        return SetNotCapable(*this, "Could not find suitable coins!", "CActiveMasternode::ManageStatus() - %s\n");
    {
        LOCK(cs);
        vin = vinOwn;
    }
    if (GetInputConfirmationAge(vinOwn) < MASTERNODE_MIN_CONFIRMATIONS) {
        std::string strReason;
        {
            LOCK(cs);
            status = LOCAL_MN_INPUT_TOO_NEW;
        }
        strReason = FormatString("%s - %d confirmations", GetStatus(), GetInputConfirmationAge(vinOwn));
        {
            LOCK(cs);
            strNotCapableReason = strReason;
        }
        LogFormatted("CActiveMasternode::ManageStatus() - %s\n", strReason);
        return;
    }

    // Steps 13-15, under cs_main and the wallet's lock in that order.
    LOCK2(cs_main, pwallet->WalletLock());
    if (CCollateralWallet* pcollateral = CollateralWallet()) pcollateral->LockCoin(vinOwn.prevout);
    CKey keyMasternode;
    CPubKey pubKeyMasternodeOwn;
    std::string strError;
    if (!DecodeMasternodeKey(keyMasternode, pubKeyMasternodeOwn, strError))
        return SetNotCapable(*this, "Error upon calling SetKey: " + strError, "Register::ManageStatus() - %s\n");
    if (!Register(vinOwn, serviceOwn, keyCollateral, pubKeyCollateral, keyMasternode, pubKeyMasternodeOwn, strError))
        return SetNotCapable(*this, "Error on Register: " + strError, "Register::ManageStatus() - %s\n");

    LogFormatted("CActiveMasternode::ManageStatus() - Is capable master node!\n");
    LOCK(cs);
    status = LOCAL_MN_STARTED;
}

bool CActiveMasternode::SendMasternodePing(std::string& errorMessage)
{
    CTxIn vinOwn;
    {
        LOCK(cs);
        if (status != LOCAL_MN_STARTED) {
            errorMessage = "Masternode is not in a running status";
            return false;
        }
        vinOwn = vin;
    }
    CKey keyMasternode;
    CPubKey pubKeyMasternodeOwn;
    std::string strError;
    if (!DecodeMasternodeKey(keyMasternode, pubKeyMasternodeOwn, strError)) {
        errorMessage = FormatString("Error upon calling SetKey: %s\n", strError);
        return false;
    }

    LogFormatted("CActiveMasternode::SendMasternodePing() - Relay Masternode Ping vin = %s\n", vinOwn.ToString());
    CMasternodePing mnp(vinOwn);
    if (!mnp.Sign(keyMasternode, pubKeyMasternodeOwn)) {
        errorMessage = "Couldn't sign Masternode Ping";
        return false;
    }

    {
        LOCK(masternodeManager.cs);
        CMasternode* pmn = masternodeManager.Find(vinOwn);
        if (pmn == nullptr) {
            errorMessage = "Masternode List doesn't include our Masternode, shutting down Masternode pinging service! " +
                           vinOwn.ToString();
            LOCK(cs);
            status = LOCAL_MN_NOT_CAPABLE;
            strNotCapableReason = errorMessage;
            return false;
        }
        if (pmn->IsPingedWithin(MASTERNODE_PING_SECONDS, mnp.sigTime)) {
            errorMessage = "Too early to send Masternode Ping";
            return false;
        }
        pmn->lastPing = mnp;
        masternodeManager.mapSeenPings.emplace(mnp.GetHash(), mnp);
        const auto it = masternodeManager.mapSeenBroadcasts.find(CMasternodeBroadcast(*pmn).GetHash());
        if (it != masternodeManager.mapSeenBroadcasts.end()) it->second.lastPing = mnp;
    }
    mnp.Relay();
    return true;
}

//
// Registration.
//

bool CActiveMasternode::Register(CTxIn vinIn, CService serviceIn, CKey keyCollateralAddress,
                                 CPubKey pubKeyCollateralAddress, CKey keyMasternode, CPubKey pubKeyMasternodeIn,
                                 std::string& errorMessage)
{
    CMasternodePing mnp(vinIn);
    if (!mnp.Sign(keyMasternode, pubKeyMasternodeIn)) {
        errorMessage = FormatString("Failed to sign ping, vin: %s", vinIn.ToString());
        LogFormatted("CActiveMasternode::Register() -  %s\n", errorMessage);
        return false;
    }
    CRelayAfterLocks relay;
    {
        LOCK(masternodeManager.cs);
        masternodeManager.mapSeenPings.emplace(mnp.GetHash(), mnp);
    }

    LogFormatted("CActiveMasternode::Register() - Adding to Masternode list\n    service: %s\n    vin: %s\n",
                 serviceIn.ToString(), vinIn.ToString());
    CMasternodeBroadcast mnb(serviceIn, vinIn, pubKeyCollateralAddress, pubKeyMasternodeIn, NODE_PROTOCOL_VERSION);
    mnb.lastPing = mnp;
    if (!mnb.Sign(keyCollateralAddress)) {
        errorMessage = FormatString("Failed to sign broadcast, vin: %s", vinIn.ToString());
        LogFormatted("CActiveMasternode::Register() - %s\n", errorMessage);
        return false;
    }

    {
        LOCK(masternodeManager.cs);
        masternodeManager.mapSeenBroadcasts.emplace(mnb.GetHash(), mnb);
        masternodeSync.NoteMasternodeListItem(mnb.GetHash());
        CMasternode* pmn = masternodeManager.Find(vinIn);
        if (pmn == nullptr)
            masternodeManager.Add(CMasternode(mnb));
        else
            pmn->UpdateFromBroadcast(mnb);
    }

    LogFormatted("CActiveMasternode::Register() - RelayElectionEntry vin = %s\n", vinIn.ToString());
    mnb.Relay();
    return true;
}

bool CActiveMasternode::Register(const std::string& strService, const std::string& strKeyMasternode,
                                 const std::string& strTxHash, const std::string& strOutputIndex,
                                 std::string& errorMessage)
{
    const auto fail = [&errorMessage](const std::string& strError) {
        errorMessage = strError;
        LogFormatted("CActiveMasternode::Register() - %s\n", errorMessage);
        return false;
    };
    if (!masternodeSync.IsBlockchainSynced()) return fail(GetStatus());

    CKey keyMasternode;
    CPubKey pubKeyMasternodeNew;
    std::string strError;
    if (!masternodeSigner.SetKey(strKeyMasternode, strError, keyMasternode, pubKeyMasternodeNew))
        return fail(FormatString("Can't find keys for masternode %s - %s", strService, strError));

    CTxIn vinNew;
    CPubKey pubKeyCollateral;
    CKey keyCollateral;
    if (!GetMasterNodeVin(vinNew, pubKeyCollateral, keyCollateral, strTxHash, strOutputIndex))
        return fail(FormatString("Could not allocate vin %s:%s for masternode %s", strTxHash, strOutputIndex,
                                 strService));

    CService serviceOwn;
    {
        LOCK(cs);
        serviceOwn = service;
    }
    addrman.Add(CAddress(serviceOwn, NODE_NETWORK), CNetAddr("127.0.0.1"), 2 * 60 * 60);

    return Register(vinNew, CService(strService), keyCollateral, pubKeyCollateral, keyMasternode, pubKeyMasternodeNew,
                    errorMessage);
}

//
// The collateral search.
//

bool CActiveMasternode::GetMasterNodeVin(CTxIn& vinRet, CPubKey& pubKeyRet, CKey& keyRet)
{
    return GetMasterNodeVin(vinRet, pubKeyRet, keyRet, "", "");
}

bool CActiveMasternode::GetMasterNodeVin(CTxIn& vinRet, CPubKey& pubKeyRet, CKey& keyRet, const std::string& strTxHash,
                                         const std::string& strOutputIndex)
{
    // cs_main before the wallet's lock, as everywhere; both only tried.
    CWalletInterface* pwallet = NodeWallet();
    if (pwallet == nullptr) return false;
    TRY_LOCK(cs_main, lockMain);
    if (!lockMain) return false;
    TRY_LOCK(pwallet->WalletLock(), lockWallet);
    if (!lockWallet) return false;

    const std::vector<CCollateralOutput> vCandidates = GetCollateralOutputs();
    const CCollateralOutput* pChosen = nullptr;
    if (strTxHash.empty()) {
        if (vCandidates.empty()) {
            LogFormatted("CActiveMasternode::GetMasterNodeVin - Could not locate specified vin from possible list\n");
            return false;
        }
        pChosen = &vCandidates.front();
    } else {
        const uint256 hash(strTxHash);
        int nIndex;
        try {
            nIndex = std::stoi(strOutputIndex);
        } catch (const std::exception& e) {
            LogFormatted("%s: %s on strOutputIndex\n", "GetMasterNodeVin", e.what());
            return false;
        }
        for (const CCollateralOutput& out : vCandidates) {
            if (out.outpoint.hash == hash && static_cast<int64_t>(out.outpoint.n) == nIndex) {
                pChosen = &out;
                break;
            }
        }
        if (pChosen == nullptr) {
            LogFormatted("CActiveMasternode::GetMasterNodeVin - Could not locate valid vin\n");
            return false;
        }
    }
    return GetVinFromOutput(*pChosen, vinRet, pubKeyRet, keyRet);
}

bool CActiveMasternode::GetVinFromOutput(const CCollateralOutput& out, CTxIn& vinRet, CPubKey& pubKeyRet, CKey& keyRet)
{
    vinRet = CTxIn(out.outpoint.hash, out.outpoint.n);
    CTxDestination dest;
    DestinationFromScript(out.txout.scriptPubKey, dest);
    CKeyID keyID;
    if (!CGorvaneAddress(dest).GetKeyID(keyID)) {
        LogFormatted("CActiveMasternode::GetMasterNodeVin - Address does not refer to a key\n");
        return false;
    }
    CWalletInterface* pwallet = NodeWallet();
    if (pwallet == nullptr || !pwallet->KeyStore().GetKey(keyID, keyRet)) {
        LogFormatted("CActiveMasternode::GetMasterNodeVin - Private key for address is not known\n");
        return false;
    }
    pubKeyRet = keyRet.GetPubKey();
    return true;
}

std::vector<CCollateralOutput> CActiveMasternode::GetCollateralOutputs()
{
    std::vector<CCollateralOutput> vCandidates;
    CCollateralWallet* pwallet = CollateralWallet();
    if (pwallet == nullptr) return vCandidates;

    std::vector<COutPoint> vConfLocked;
    if (GetOptionBool("-mnconflock", true)) {
        for (const CMasternodeConfEntry& entry : masternodeConfFile.vecEntries) {
            int nIndex;
            if (!entry.castOutputIndex(nIndex)) continue;
            vConfLocked.emplace_back(uint256(entry.strTxHash), static_cast<uint32_t>(nIndex));
            pwallet->UnlockCoin(vConfLocked.back());
        }
    }
    std::vector<CCollateralOutput> vOutputs;
    pwallet->ListConfirmedOutputs(vOutputs);
    for (const COutPoint& outpoint : vConfLocked) pwallet->LockCoin(outpoint);

    for (const CCollateralOutput& out : vOutputs)
        if (out.txout.nValue == MASTERNODE_COLLATERAL) vCandidates.push_back(out);
    return vCandidates;
}
