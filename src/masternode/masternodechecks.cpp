// The checks of received pings and announcements, the collateral checks of
// a new masternode, and the refresh of a known entry.
//
// Locks: the manager's lock is taken after cs_main, so while it is held
// cs_main is only tried; relays asked for under it wait for the
// CRelayAfterLocks made before it (they take cs_vNodes).
#include "masternode/masternode.h"

#include "chain/main.h"
#include "chain/txaccept.h"
#include "chain/txmempool.h"
#include "consensus/chainparams.h"
#include "consensus/validationstate.h"
#include "masternode/activemasternode.h"
#include "masternode/masternode-payments.h"
#include "masternode/masternode-sync.h"
#include "masternode/masternodeman.h"
#include "masternode/signer.h"
#include "net/timedata.h"
#include "util/logging.h"
#include "util/util.h"

namespace {

// Whether a ping names the announcement's collateral and is signed with its
// masternode key: an announcement's hash does not cover its ping, so this
// keeps a copy with a forged ping from standing for the genuine one.
bool PingSignedByMasternode(const CMasternodeBroadcast& mnb)
{
    const CMasternodePing& ping = mnb.lastPing;
    if (ping.IsEmpty() || ping.vin.prevout != mnb.vin.prevout) return false;
    std::string strError;
    return masternodeSigner.VerifyMessage(mnb.pubKeyMasternode, ping.vchSig, ping.GetSignedText(), strError);
}

void SetRetry(bool* pfRetry)
{
    if (pfRetry) *pfRetry = true;
}

} // namespace

bool CMasternodePing::CheckAndUpdate(int& nDos, bool fRequireEnabled, bool* pfRetry) const
{
    const std::string strVin = vin.prevout.hash.ToString();
    if (sigTime > GetNetworkAdjustedTime() + MASTERNODE_MAX_SIGNATURE_AGE) {
        LogForCategory("masternode", "CMasternodePing::CheckAndUpdate - Signature rejected, too far into the future %s\n",
                       strVin);
        nDos = 1;
        return false;
    }
    const int64_t nNow = GetNetworkAdjustedTime();
    if (sigTime <= nNow - MASTERNODE_MAX_SIGNATURE_AGE) {
        LogForCategory("masternode",
                       "CMasternodePing::CheckAndUpdate - Signature rejected, too far into the past %s - %d %d \n",
                       strVin, sigTime, nNow);
        nDos = 1;
        return false;
    }
    LogForCategory("masternode", "CMasternodePing::CheckAndUpdate - New Ping - %s - %lli\n", blockHash.ToString(),
                   sigTime);

    CRelayAfterLocks relay;
    LOCK(masternodeManager.cs);
    CMasternode* pmn = masternodeManager.Find(vin);
    if (pmn == nullptr || pmn->protocolVersion < masternodePayments.GetMinMasternodeProtocol()) {
        LogForCategory("masternode",
                       "CMasternodePing::CheckAndUpdate - Couldn't find compatible Masternode entry, vin: %s\n",
                       strVin);
        return false;
    }
    if (fRequireEnabled && !pmn->IsEnabled()) return false;
    if (pmn->IsPingedWithin(MASTERNODE_MIN_MNP_SECONDS, sigTime)) {
        LogForCategory("masternode", "CMasternodePing::CheckAndUpdate - Masternode ping arrived too early, vin: %s\n",
                       strVin);
        return false;
    }
    std::string strError;
    if (!masternodeSigner.VerifyMessage(pmn->pubKeyMasternode, vchSig, GetSignedText(), strError)) {
        LogForCategory("masternode", "CMasternodePing::CheckAndUpdate - Got bad Masternode address signature %s\n",
                       strVin);
        nDos = 33;
        return false;
    }

    {
        TRY_LOCK(cs_main, lockMain);
        if (!lockMain) {
            SetRetry(pfRetry);
            return false;
        }
        const auto it = mapBlockIndex.find(blockHash);
        if (it == mapBlockIndex.end() || it->second == nullptr) {
            if (fDebug)
                LogForCategory("masternode", "CMasternodePing::CheckAndUpdate - Masternode %s block hash %s is unknown\n",
                               strVin, blockHash.ToString());
            return false;
        }
        if (it->second->nHeight < chainActive.Height() - MASTERNODE_MAX_PING_DEPTH) {
            LogForCategory("masternode", "CMasternodePing::CheckAndUpdate - Masternode %s block hash %s is too old\n",
                           strVin, blockHash.ToString());
            return false;
        }
    }

    pmn->lastPing = *this;
    const auto itSeen = masternodeManager.mapSeenBroadcasts.find(CMasternodeBroadcast(*pmn).GetHash());
    if (itSeen != masternodeManager.mapSeenBroadcasts.end()) itSeen->second.lastPing = *this;

    pmn->Check(true);
    if (!pmn->IsEnabled()) return false;

    LogForCategory("masternode", "CMasternodePing::CheckAndUpdate - Masternode ping accepted, vin: %s\n", strVin);
    Relay();
    return true;
}

bool CMasternode::UpdateFromBroadcast(const CMasternodeBroadcast& mnb)
{
    if (sigTime >= mnb.sigTime) return false;
    pubKeyMasternode = mnb.pubKeyMasternode;
    pubKeyCollateralAddress = mnb.pubKeyCollateralAddress;
    sigTime = mnb.sigTime;
    vchSig = mnb.vchSig;
    protocolVersion = mnb.protocolVersion;
    addr = mnb.addr;
    nLastChecked = 0;

    int nDosScratch = 0;
    if (mnb.lastPing.IsEmpty() || mnb.lastPing.CheckAndUpdate(nDosScratch, false)) {
        lastPing = mnb.lastPing;
        LOCK(masternodeManager.cs);
        masternodeManager.mapSeenPings.emplace(mnb.lastPing.GetHash(), mnb.lastPing);
    }
    return true;
}

bool CMasternodeBroadcast::CheckAndUpdate(int& nDos)
{
    const std::string strVin = vin.prevout.hash.ToString();
    if (sigTime > GetNetworkAdjustedTime() + MASTERNODE_MAX_SIGNATURE_AGE) {
        LogForCategory("masternode", "mnb - Signature rejected, too far into the future %s\n", strVin);
        nDos = 1;
        return false;
    }
    const std::string strMessage = GetSignedText();
    if (protocolVersion < masternodePayments.GetMinMasternodeProtocol()) {
        LogForCategory("masternode", "mnb - ignoring outdated Masternode %s protocol version %d\n", strVin,
                       protocolVersion);
        return false;
    }
    if (!vin.scriptSig.empty()) {
        LogForCategory("masternode", "mnb - Ignore Not Empty ScriptSig %s\n", strVin);
        return false;
    }
    std::string strError;
    if (!masternodeSigner.VerifyMessage(pubKeyCollateralAddress, vchSig, strMessage, strError)) {
        LogForCategory("masternode", "mnb - Got bad Masternode address signature\n");
        nDos = 100;
        return false;
    }
    if (!PingSignedByMasternode(*this)) {
        LogForCategory("masternode", "mnb - ping not signed by Masternode %s\n", strVin);
        return false;
    }

    CRelayAfterLocks relay;
    LOCK(masternodeManager.cs);
    CMasternode* pmn = masternodeManager.Find(vin);
    if (pmn == nullptr) return true;
    if (pmn->sigTime > sigTime) {
        LogForCategory("masternode", "mnb - Bad sigTime %d for Masternode %s (existing broadcast is at %d)\n", sigTime,
                       strVin, pmn->sigTime);
        return false;
    }
    if (pmn->IsEnabled() && pmn->pubKeyCollateralAddress == pubKeyCollateralAddress &&
        pmn->sigTime <= GetNetworkAdjustedTime() - MASTERNODE_MIN_MNB_SECONDS) {
        LogForCategory("masternode", "mnb - Got updated entry for %s\n", strVin);
        if (pmn->UpdateFromBroadcast(*this)) {
            pmn->Check();
            if (pmn->IsEnabled()) Relay();
        }
        masternodeSync.NoteMasternodeListItem(GetHash());
    }
    return true;
}

// Whether this node may take over the identity an announcement gives its
// masternode key: only while its own masternode is not started, or the
// entry of its collateral is gone or not enabled. A started masternode is
// never moved to another collateral by a stranger's announcement.
static bool MayTakeOverIdentity(const CTxIn& vinNew)
{
    int nStatus;
    CTxIn vinLocal;
    {
        LOCK(activeMasternode.cs);
        nStatus = activeMasternode.status;
        vinLocal = activeMasternode.vin;
    }
    if (nStatus != LOCAL_MN_STARTED || vinLocal.prevout == vinNew.prevout) return true;
    LOCK(masternodeManager.cs);
    const CMasternode* pmnLocal = masternodeManager.Find(vinLocal);
    return pmnLocal == nullptr || !pmnLocal->IsEnabled();
}

bool CMasternodeBroadcast::VerifyCollateralAndAdd(int& nDos, bool* pfRetry)
{
    CPubKey pubKeyLocal;
    CTxIn vinLocal;
    {
        LOCK(activeMasternode.cs);
        pubKeyLocal = activeMasternode.pubKeyMasternode;
        vinLocal = activeMasternode.vin;
    }
    if (fRunMasternode && vin.prevout == vinLocal.prevout && pubKeyMasternode == pubKeyLocal) return true;

    CRelayAfterLocks relay;
    {
        LOCK(masternodeManager.cs);
        CMasternode* pmn = masternodeManager.Find(vin);
        if (pmn != nullptr) {
            if (pmn->IsEnabled()) return true;
            // By the entry's own input: this announcement's may differ in its
            // sequence number, which the signature does not cover.
            const CTxIn vinOld = pmn->vin;
            masternodeManager.Remove(vinOld);
        }
    }

    const uint256 hash = GetHash();
    const std::string strVin = vin.prevout.hash.ToString();
    const CTransaction tx(CollateralTestSpend(vin));
    {
        TRY_LOCK(cs_main, lockMain);
        if (!lockMain) {
            masternodeManager.ForgetBroadcast(hash);
            SetRetry(pfRetry);
            return false;
        }
        CValidationState state;
        if (!AcceptableInputs(mempool, state, tx, false, nullptr, false)) {
            int nScore = 0;
            if (state.IsInvalidWithScore(nScore)) nDos = nScore;
            return false;
        }
        LogForCategory("masternode", "mnb - Accepted Masternode entry\n");

        // Still under the tried cs_main, so that nothing here waits for it.
        if (GetInputConfirmationAge(vin) < MASTERNODE_MIN_CONFIRMATIONS) {
            LogForCategory("masternode", "mnb - Input must have at least %d confirmations\n",
                           MASTERNODE_MIN_CONFIRMATIONS);
            masternodeManager.ForgetBroadcast(hash);
            SetRetry(pfRetry);
            return false;
        }
        CTransaction txCollateral;
        uint256 hashBlock;
        if (GetTransaction(vin.prevout.hash, txCollateral, hashBlock, true)) {
            const auto it = mapBlockIndex.find(hashBlock);
            if (it != mapBlockIndex.end() && it->second != nullptr) {
                const CBlockIndex* pConfIndex = chainActive[it->second->nHeight + MASTERNODE_MIN_CONFIRMATIONS - 1];
                if (pConfIndex == nullptr) {
                    // The collateral's block is not where the active chain
                    // confirms it: judged again when it next arrives.
                    LogForCategory("masternode", "mnb - No %dth confirmation of %s on the active chain\n",
                                   MASTERNODE_MIN_CONFIRMATIONS, strVin);
                    masternodeManager.ForgetBroadcast(hash);
                    SetRetry(pfRetry);
                    return false;
                }
                if (static_cast<int64_t>(pConfIndex->nTime) > sigTime) {
                    LogForCategory("masternode", "mnb - Bad sigTime %d for Masternode %s (%i conf block is at %d)\n",
                                   sigTime, strVin, MASTERNODE_MIN_CONFIRMATIONS, static_cast<int64_t>(pConfIndex->nTime));
                    return false;
                }
            }
        }
    }

    LogForCategory("masternode", "mnb - Got NEW Masternode entry - %s - %lli \n", strVin, sigTime);
    masternodeManager.Add(CMasternode(*this));

    if (pubKeyMasternode == pubKeyLocal && protocolVersion == NODE_PROTOCOL_VERSION) {
        if (MayTakeOverIdentity(vin))
            activeMasternode.EnableHotColdMasterNode(vin, addr);
        else
            LogFormatted("mnb - Masternode key of this node announced with collateral %s; kept collateral %s, "
                         "whose entry is enabled\n",
                         vin.prevout.ToCompactString(), vinLocal.prevout.ToCompactString());
    }

    const bool fPrivate = addr.IsRFC1918() || addr.IsLocal();
    if (!fPrivate || Params().NetworkID() == CBaseChainParams::REGTEST) Relay();
    return true;
}
