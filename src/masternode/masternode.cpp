// Masternode entries, pings and announcements: building, signing, hashing,
// relaying, the entry's state check and score, and the block-hash cache.
#include "masternode/masternode.h"

#include "chain/main.h"
#include "chain/txaccept.h"
#include "chain/txmempool.h"
#include "consensus/validationstate.h"
#include "masternode/masternode-payments.h"
#include "masternode/masternode-sync.h"
#include "masternode/masternodeman.h"
#include "masternode/signer.h"
#include "net/net.h"
#include "net/timedata.h"
#include "script/base58.h"
#include "script/key.h"
#include "script/standard.h"
#include "util/adjustedtime.h"
#include "util/hash.h"
#include "util/logging.h"
#include "util/shutdown.h"
#include "util/strformat.h"
#include "util/utiltime.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>

namespace {

// The raw key bytes as they enter a signed text: nothing for an invalid key.
std::string KeyBytes(const CPubKey& pubKey)
{
    // Given with its length, so zero bytes inside the key do not cut the text short.
    return std::string(reinterpret_cast<const char*>(pubKey.begin()), pubKey.size());
}

// The rewind count lets GetBlockHash accept an entry without cs_main: an unchanged count means the
// chain has not been rewound since the hash was found on it.
struct CCachedBlockHash {
    uint256 hash;
    // chainActive's rewind count when the hash was last found on it.
    uint64_t nRewinds;
};

// Guards mapBlockHashCache; a leaf lock.
CLockableSection cs_mapBlockHashCache;
// Keyed by the height asked for, which is one above the block: key 101 holds the hash of block
// 100.
std::map<int64_t, CCachedBlockHash> mapBlockHashCache;

CCollateralWallet* pCollateralWallet = nullptr;

// Signs a text and checks the signature against pubKey; false, with the
// signer's error logged as pszWho's, when either fails.
bool SignAndCheck(const std::string& strMessage, const CKey& key, const CPubKey& pubKey,
                  std::vector<unsigned char>& vchSig, const char* pszWho)
{
    std::string strError;
    // Verifying at once catches a private key that does not belong to pubKey before the signature
    // leaves the node.
    if (masternodeSigner.SignMessage(strMessage, strError, vchSig, key) &&
        masternodeSigner.VerifyMessage(pubKey, vchSig, strMessage, strError))
        return true;
    LogForCategory("masternode", "%s::Sign() - Error: %s\n", pszWho, strError);
    return false;
}

} // namespace

//
// The block-hash cache.
//

bool GetBlockHash(uint256& hash, int nBlockHeight)
{
    TRY_LOCK(cs_main, lockMain);
    if (!lockMain) {
        // Without the chain only an answer still known to be on it will do.
        if (nBlockHeight <= 0) return false;
        LOCK(cs_mapBlockHashCache);
        const auto it = mapBlockHashCache.find(nBlockHeight);
        // A changed rewind count does not prove the entry wrong, so it is refused but kept; the
        // branch with cs_main can still compare it with the chain.
        if (it == mapBlockHashCache.end() || it->second.nRewinds != chainActive.GetRewindCount()) return false;
        hash = it->second.hash;
        return true;
    }

    const CBlockIndex* pindexTip = chainActive.Tip();
    if (pindexTip == nullptr) return false;
    // Zero stands for the tip's height, and the answer is the block below: with the tip at 500,
    // the hash of block 499.
    if (nBlockHeight == 0) nBlockHeight = pindexTip->nHeight;
    const uint64_t nRewinds = chainActive.GetRewindCount();
    if (nBlockHeight > 0) {
        LOCK(cs_mapBlockHashCache);
        const auto it = mapBlockHashCache.find(nBlockHeight);
        if (it != mapBlockHashCache.end()) {
            const CBlockIndex* pindex = chainActive[nBlockHeight - 1];
            // After a rewind the hash is compared with the chain. If the block is still there, the
            // entry gets the new count, which makes it usable again for callers without cs_main.
            if (it->second.nRewinds == nRewinds || (pindex && pindex->GetBlockHash() == it->second.hash)) {
                it->second.nRewinds = nRewinds;
                hash = it->second.hash;
                return true;
            }
            // A disconnected block's hash is never handed out again.
            mapBlockHashCache.erase(it);
        }
    }

    // One above the tip is allowed, as its answer is the tip itself: at tip 500, height 501 gives
    // block 500 and 502 fails.
    if (pindexTip->nHeight == 0 || nBlockHeight > pindexTip->nHeight + 1) return false;
    if (nBlockHeight < 0) {
        // Zero blocks back: the tip, which is not kept under the height.
        hash = pindexTip->GetBlockHash();
        return true;
    }
    // The genesis block is never the answer.
    if (nBlockHeight == 1) return false;
    // The height is now between 2 and the tip's plus one, so the index lies on the chain and needs
    // no null test.
    hash = chainActive[nBlockHeight - 1]->GetBlockHash();
    LOCK(cs_mapBlockHashCache);
    mapBlockHashCache[nBlockHeight] = CCachedBlockHash{hash, nRewinds};
    return true;
}

void ClearBlockHashCache()
{
    LOCK(cs_mapBlockHashCache);
    mapBlockHashCache.clear();
}

CMutableTransaction CollateralTestSpend(const CTxIn& vin)
{
    // A trial spend that Check hands to AcceptableInputs to learn whether the collateral can still
    // be spent; nothing is signed here.
    CMutableTransaction tx;
    tx.vin.push_back(vin);
    tx.vout.emplace_back(MASTERNODE_TEST_SPEND_VALUE, masternodeSigner.collateralScript);
    return tx;
}

void RegisterCollateralWallet(CCollateralWallet* pwallet)
{
    pCollateralWallet = pwallet;
}

CCollateralWallet* CollateralWallet()
{
    return pCollateralWallet;
}

//
// Pings.
//

CMasternodePing::CMasternodePing(const CTxIn& vinIn) : vin(vinIn), sigTime(GetNetworkAdjustedTime())
{
    LOCK(cs_main);
    // With the tip at 1000 this is block 988. On a chain too short for it the hash stays zero, and
    // Sign refuses the ping.
    const CBlockIndex* pindex = chainActive[chainActive.Height() - 12];
    if (pindex) blockHash = pindex->GetBlockHash();
}

uint256 CMasternodePing::GetHash() const
{
    CHashingWriter ss(SERTYPE_HASH, NODE_PROTOCOL_VERSION);
    // The id leaves out blockHash and the signature, so pings of one vin with the same sigTime
    // share it.
    ss << vin << sigTime;
    return ss.GetHash();
}

std::string CMasternodePing::GetSignedText() const
{
    return vin.ToString() + blockHash.ToString() + std::to_string(sigTime);
}

bool CMasternodePing::IsEmpty() const
{
    return *this == CMasternodePing();
}

bool CMasternodePing::Sign(const CKey& key, const CPubKey& pubKey)
{
    // Set before the text is built, since the text holds it. It also enters the hash, so Relay has
    // to come after Sign to name the right ping.
    sigTime = GetNetworkAdjustedTime();
    if (blockHash == 0) {
        LogForCategory("masternode", "CMasternodePing::Sign() - Error: %s\n", "no block 12 below the tip");
        return false;
    }
    return SignAndCheck(GetSignedText(), key, pubKey, vchSig, "CMasternodePing");
}

void CMasternodePing::Relay() const
{
    RelayMasternodeItem(CInv(INV_MN_PING, GetHash()));
}

//
// Entries.
//

CMasternode::CMasternode() : sigTime(GetNetworkAdjustedTime()) {}

// A new member has to be added here and in operator= by hand. nLastChecked is left out, so the
// five-second limit of Check is kept per object.
CMasternode::CMasternode(const CMasternode& other)
    : vin(other.vin), addr(other.addr), pubKeyCollateralAddress(other.pubKeyCollateralAddress),
      pubKeyMasternode(other.pubKeyMasternode), vchSig(other.vchSig), activeState(other.activeState),
      sigTime(other.sigTime), nCachedCollateralAge(other.nCachedCollateralAge),
      nCachedCollateralAgeHeight(other.nCachedCollateralAgeHeight), fSkipCollateralCheck(other.fSkipCollateralCheck),
      fReserved(other.fReserved), protocolVersion(other.protocolVersion), nReserved1(other.nReserved1),
      nReserved2(other.nReserved2), nReserved3(other.nReserved3), lastPing(other.lastPing)
{
}

CMasternode::CMasternode(const CMasternodeBroadcast& mnb)
    : vin(mnb.vin), addr(mnb.addr), pubKeyCollateralAddress(mnb.pubKeyCollateralAddress),
      pubKeyMasternode(mnb.pubKeyMasternode), vchSig(mnb.vchSig), sigTime(mnb.sigTime),
      protocolVersion(mnb.protocolVersion), nReserved1(mnb.nReserved1), lastPing(mnb.lastPing)
{
}

CMasternode& CMasternode::operator=(const CMasternode& from)
{
    if (this == &from) return *this;
    // The members are swapped one by one because std::swap on the whole objects would assign
    // through this operator again.
    CMasternode copy(from);
    std::swap(vin, copy.vin);
    std::swap(addr, copy.addr);
    std::swap(pubKeyCollateralAddress, copy.pubKeyCollateralAddress);
    std::swap(pubKeyMasternode, copy.pubKeyMasternode);
    std::swap(vchSig, copy.vchSig);
    std::swap(activeState, copy.activeState);
    std::swap(sigTime, copy.sigTime);
    std::swap(lastPing, copy.lastPing);
    std::swap(nCachedCollateralAge, copy.nCachedCollateralAge);
    std::swap(nCachedCollateralAgeHeight, copy.nCachedCollateralAgeHeight);
    std::swap(fSkipCollateralCheck, copy.fSkipCollateralCheck);
    std::swap(fReserved, copy.fReserved);
    std::swap(protocolVersion, copy.protocolVersion);
    std::swap(nReserved1, copy.nReserved1);
    std::swap(nReserved2, copy.nReserved2);
    std::swap(nReserved3, copy.nReserved3);
    return *this;
}

bool CMasternode::IsPingedWithin(int nSeconds, int64_t nTimeToCheckAt) const
{
    if (nTimeToCheckAt == -1) nTimeToCheckAt = GetNetworkAdjustedTime();
    if (lastPing.IsEmpty()) return false;
    return nTimeToCheckAt - lastPing.sigTime < nSeconds;
}

void CMasternode::Check(bool fForce)
{
    if (IsShutdownRequested()) return;
    // fForce lifts only this limit; shutdown and a spent collateral still end the check.
    if (!fForce && GetTime() - nLastChecked < 5) return;
    nLastChecked = GetTime();
    // Spent is final here, while the other states are worked out anew: a fresh ping can bring an
    // expired entry back to enabled.
    if (activeState == VIN_SPENT) return;

    // Tested before the expiry because an entry beyond both limits has to become REMOVE. One
    // without a ping fails whatever the limit and ends here as well.
    if (!IsPingedWithin(MASTERNODE_REMOVAL_SECONDS)) {
        activeState = REMOVE;
        return;
    }
    if (!IsPingedWithin(MASTERNODE_EXPIRATION_SECONDS)) {
        activeState = EXPIRED;
        return;
    }
    if (fSkipCollateralCheck) {
        activeState = ENABLED;
        return;
    }

    const CTransaction tx(CollateralTestSpend(vin));
    TRY_LOCK(cs_main, lockMain);
    // The old state stays, and nLastChecked has already moved, so an unforced retry waits five
    // seconds.
    if (!lockMain) return;
    CValidationState state;
    activeState = AcceptableInputs(mempool, state, tx, false, nullptr, false) ? ENABLED : VIN_SPENT;
}

uint256 CMasternode::CalculateScore(int nMod, int64_t nBlockHeight) const
{
    {
        TRY_LOCK(cs_main, lockMain);
        // Only a chain known to be empty stops here; with cs_main busy, GetBlockHash may still
        // have a cached answer.
        if (lockMain && chainActive.Tip() == nullptr) return uint256();
    }
    uint256 hash;
    if (!GetBlockHash(hash, static_cast<int>(nBlockHeight))) {
        LogForCategory("masternode", "CalculateScore ERROR - nHeight %d - Returned 0\n", nBlockHeight);
        return uint256();
    }
    return MasternodeScore(hash, vin.prevout);
}

uint256 MasternodeBlockDigest(const uint256& blockHash)
{
    // Depends on the block alone, so a caller scoring many entries can compute it once and pass it
    // to the three-argument MasternodeScore.
    CHashingWriter ss(SERTYPE_HASH, NODE_PROTOCOL_VERSION);
    ss << blockHash;
    return ss.GetHash();
}

uint256 MasternodeScore(const uint256& blockHash, const COutPoint& collateral, const uint256& blockDigest)
{
    // Adding the output index tells apart collaterals in one transaction: outputs 0 and 1 give
    // sums that differ by one.
    const uint256 aux = uint256(collateral.hash + uint256(collateral.n));
    CHashingWriter ss(SERTYPE_HASH, NODE_PROTOCOL_VERSION);
    ss << blockHash << aux;
    const uint256 entryDigest = ss.GetHash();
    // The distance between the two digests. The values are unsigned, so the smaller is taken from
    // the larger: 5 and 9 give 4 either way round.
    return entryDigest > blockDigest ? uint256(entryDigest - blockDigest) : uint256(blockDigest - entryDigest);
}

uint256 MasternodeScore(const uint256& blockHash, const COutPoint& collateral)
{
    return MasternodeScore(blockHash, collateral, MasternodeBlockDigest(blockHash));
}

uint32_t CMasternode::PaymentHashCompact() const
{
    CHashingWriter ss(SERTYPE_HASH, NODE_PROTOCOL_VERSION);
    ss << vin;
    ss << sigTime;
    // Only vin and sigTime enter, so the number stays the same until the entry gets another
    // sigTime.
    return ss.GetHash().GetCompact(false);
}

namespace {

// A payment found at a block time, with the entry's 0-149 s offset; 0 stays
// "not found".
int64_t WithPaymentOffset(const CMasternode& mn, int64_t nBlockTime)
{
    // Block time 1000000 and a compact hash of 503 give 1000053, as 503 % 150 is 53.
    return nBlockTime == 0 ? 0 : nBlockTime + mn.PaymentHashCompact() % 150;
}

CScript PaymentScript(const CMasternode& mn)
{
    return ScriptForDestination(mn.pubKeyCollateralAddress.GetID());
}

int64_t SecondsSince(const CMasternode& mn, int64_t nLastPaid)
{
    const int64_t nSeconds = GetNetworkAdjustedTime() - nLastPaid;
    static const int64_t nMonth = 2592000;
    // Below 30 days the real time counts. From there on, and for a payment not found, the hash
    // takes its place: entries long unpaid get larger values than the recent ones, in an order
    // that does not shift with the clock. A compact hash of 7 gives 2592007.
    if (nSeconds < nMonth) return nSeconds;
    return nMonth + mn.PaymentHashCompact();
}

} // namespace

int CMasternode::PaymentSearchDepth()
{
    return static_cast<int>(masternodeManager.CountActive() * 1.25);
}

// Never waits for cs_main (callers may hold the manager's lock); a busy chain
// reads as no payment found.
int64_t CMasternode::GetLastPaid() const
{
    return WithPaymentOffset(*this, masternodePayments.LastPaymentTime(PaymentScript(*this), PaymentSearchDepth()));
}

int64_t CMasternode::GetLastPaid(const std::map<CScript, int64_t>& mapPaymentTimes) const
{
    // The map lets many entries share one search; a script missing from it means no payment found,
    // like the 0 of the other form.
    const auto it = mapPaymentTimes.find(PaymentScript(*this));
    return it == mapPaymentTimes.end() ? 0 : WithPaymentOffset(*this, it->second);
}

int64_t CMasternode::SecondsSincePayment() const
{
    return SecondsSince(*this, GetLastPaid());
}

int64_t CMasternode::SecondsSincePayment(const std::map<CScript, int64_t>& mapPaymentTimes) const
{
    return SecondsSince(*this, GetLastPaid(mapPaymentTimes));
}

int CMasternode::GetCollateralAge()
{
    int nTipHeight = 0;
    {
        TRY_LOCK(cs_main, lockMain);
        if (!lockMain || chainActive.Tip() == nullptr) return 0;
        nTipHeight = chainActive.Tip()->nHeight;
        // Zero also marks an age not looked up yet, so the lookup runs again until it gives
        // another value.
        if (nCachedCollateralAge == 0) {
            nCachedCollateralAge = GetInputConfirmationAge(vin);
            // From here the age grows with the tip without a new lookup: 15 found at height 1000
            // reads as 25 at height 1010.
            nCachedCollateralAgeHeight = nTipHeight;
        }
    }
    // In 64 bits and held at the int bounds: both cached values may come from
    // a damaged mncache.dat.
    const int64_t nAge = int64_t(nCachedCollateralAge) + (int64_t(nTipHeight) - nCachedCollateralAgeHeight);
    return static_cast<int>(std::clamp<int64_t>(nAge, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::string CMasternode::GetStatus() const
{
    static const char* const pszNames[] = {"PRE_ENABLED", "ENABLED", "EXPIRED", "OUTPOINT_SPENT",
                                           "REMOVE", "WATCHDOG_EXPIRED", "POSE_BAN"};
    // As unsigned, a negative code becomes a large number, so one comparison covers both ends of
    // the table.
    const unsigned int nCode = static_cast<unsigned int>(nStatusCode);
    return nCode < sizeof(pszNames) / sizeof(pszNames[0]) ? pszNames[nCode] : "UNKNOWN";
}

//
// Announcements.
//

CMasternodeBroadcast::CMasternodeBroadcast(const CService& addrNew, const CTxIn& vinNew,
                                           const CPubKey& pubKeyCollateralAddressNew,
                                           const CPubKey& pubKeyMasternodeNew, int protocolVersionIn)
{
    // Assigned in the body because an initialiser list cannot set members of the base class.
    // Create adds the ping and the signature afterwards.
    vin = vinNew;
    addr = addrNew;
    pubKeyCollateralAddress = pubKeyCollateralAddressNew;
    pubKeyMasternode = pubKeyMasternodeNew;
    protocolVersion = protocolVersionIn;
}

CMasternodeBroadcast::CMasternodeBroadcast(const CMasternode& mn) : CMasternode(mn) {}

uint256 CMasternodeBroadcast::GetHash() const
{
    CHashingWriter ss(SERTYPE_HASH, NODE_PROTOCOL_VERSION);
    ss << sigTime << pubKeyCollateralAddress;
    return ss.GetHash();
}

std::string CMasternodeBroadcast::GetSignedText() const
{
    // lastPing is not part of the text; it carries its own signature. The fields follow one
    // another without separators, in an order the verifier has to repeat.
    return addr.ToString() + std::to_string(sigTime) + KeyBytes(pubKeyCollateralAddress) +
           KeyBytes(pubKeyMasternode) + std::to_string(protocolVersion);
}

bool CMasternodeBroadcast::Sign(const CKey& keyCollateralAddress)
{
    sigTime = GetNetworkAdjustedTime();
    return SignAndCheck(GetSignedText(), keyCollateralAddress, pubKeyCollateralAddress, vchSig, "CMasternodeBroadcast");
}

void CMasternodeBroadcast::Relay() const
{
    RelayMasternodeItem(CInv(INV_MN_ANNOUNCE, GetHash()));
}

// A failure of Create: the error text, its log line and an empty result.
static bool CreateFailed(const std::string& strError, std::string& strErrorRet, CMasternodeBroadcast& mnbRet)
{
    strErrorRet = strError;
    LogForCategory("masternode", "CMasternodeBroadcast::Create -- %s\n", strErrorRet);
    mnbRet = CMasternodeBroadcast();
    return false;
}

bool CMasternodeBroadcast::Create(const CTxIn& vin, const CService& service, const CKey& keyCollateralAddressNew,
                                  const CPubKey& pubKeyCollateralAddressNew, const CKey& keyMasternodeNew,
                                  const CPubKey& pubKeyMasternodeNew, std::string& strErrorRet,
                                  CMasternodeBroadcast& mnbRet)
{
    // This return leaves strErrorRet and mnbRet as the caller passed them; the failures below go
    // through CreateFailed, which sets both.
    if (fImportingBlocks || fReindexing) return false;
    LogForCategory("masternode",
                   "CMasternodeBroadcast::Create -- pubKeyCollateralAddressNew = %s, pubKeyMasternodeNew.GetID() = %s\n",
                   CGorvaneAddress(pubKeyCollateralAddressNew.GetID()).ToString(),
                   pubKeyMasternodeNew.GetID().ToString());

    // The ping is signed with the masternode key, the announcement further down with the
    // collateral key.
    CMasternodePing mnp(vin);
    if (!mnp.Sign(keyMasternodeNew, pubKeyMasternodeNew))
        return CreateFailed(FormatString("Failed to sign ping, masternode=%s", vin.prevout.hash.ToString()),
                            strErrorRet, mnbRet);

    mnbRet = CMasternodeBroadcast(service, vin, pubKeyCollateralAddressNew, pubKeyMasternodeNew, NODE_PROTOCOL_VERSION);
    // Without a ping, Check would set the entry to REMOVE.
    mnbRet.lastPing = mnp;
    if (!mnbRet.Sign(keyCollateralAddressNew))
        return CreateFailed(FormatString("Failed to sign broadcast, masternode=%s", vin.prevout.hash.ToString()),
                            strErrorRet, mnbRet);
    return true;
}

bool CMasternodeBroadcast::Create(const std::string& strService, const std::string& strKeyMasternode,
                                  const std::string& strTxHash, const std::string& strOutputIndex,
                                  std::string& strErrorRet, CMasternodeBroadcast& mnbRet, bool fOffline)
{
    // fOffline skips this question only; the Create called at the end still refuses during an
    // import or a reindex.
    if (!fOffline && !masternodeSync.IsBlockchainSynced())
        return CreateFailed("Sync in progress. Must wait until sync is complete to start Masternode", strErrorRet,
                            mnbRet);

    CKey keyMasternodeNew;
    CPubKey pubKeyMasternodeNew;
    if (!masternodeSigner.KeysFromSecret(strKeyMasternode, keyMasternodeNew, pubKeyMasternodeNew))
        return CreateFailed("Invalid masternode key", strErrorRet, mnbRet);

    CTxIn vin;
    CPubKey pubKeyCollateralAddressNew;
    CKey keyCollateralAddressNew;
    if (pCollateralWallet == nullptr ||
        !pCollateralWallet->GetMasternodeVinAndKeys(vin, pubKeyCollateralAddressNew, keyCollateralAddressNew,
                                                    strTxHash, strOutputIndex))
        return CreateFailed(
            FormatString("Could not allocate txin %s:%s for masternode %s", strTxHash, strOutputIndex, strService),
            strErrorRet, mnbRet);

    return Create(vin, CService(strService), keyCollateralAddressNew, pubKeyCollateralAddressNew, keyMasternodeNew,
                  pubKeyMasternodeNew, strErrorRet, mnbRet);
}
