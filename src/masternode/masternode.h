// Masternode entries, their pings and their announcements: fields, wire and
// stored forms, hashes and signed texts, the entry's state check and score,
// the checks of received pings and announcements, and the cached lookup of
// the block hash a score rests on.
#ifndef KLQ_MASTERNODE_MASTERNODE_H
#define KLQ_MASTERNODE_MASTERNODE_H

#include "consensus/transaction.h"
#include "net/netbase.h"
#include "net/protocol.h"
#include "script/pubkey.h"
#include "script/script.h"
#include "util/serialize.h"
#include "util/sync.h"
#include "util/uint256.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CKey;
class CMasternodeBroadcast;

// Confirmations a collateral needs before its masternode is taken.
static const int MASTERNODE_MIN_CONFIRMATIONS = 15;
// A ping newer than the last by less than this is too early.
static const int MASTERNODE_MIN_MNP_SECONDS = 540;
// An enabled entry is refreshed by an announcement at most this often.
static const int MASTERNODE_MIN_MNB_SECONDS = 300;
// Without a ping for this long an entry expires, and then is removed.
static const int MASTERNODE_EXPIRATION_SECONDS = 7200;
static const int MASTERNODE_REMOVAL_SECONDS = 7800;
// Seen announcements and pings are forgotten once their ping is this old.
static const int MASTERNODE_SEEN_SECONDS = 15600;
// Pings and announcements signed further ahead, or this long ago, are refused.
static const int MASTERNODE_MAX_SIGNATURE_AGE = 3600;
// The oldest ping block, counted below the tip.
static const int MASTERNODE_MAX_PING_DEPTH = 24;
// The collateral test spend pays this much of the 50,000 coins.
static const int64_t MASTERNODE_TEST_SPEND_VALUE = 4999999000000;

// A masternode's proof that it is alive: its collateral input, a recent
// block hash and the signing time, signed with the masternode key.
class CMasternodePing
{
public:
    CTxIn vin;
    uint256 blockHash;
    int64_t sigTime = 0;
    std::vector<unsigned char> vchSig;

    CMasternodePing() = default;
    // Names the block 12 below the tip; with fewer than 13 blocks the block
    // hash stays zero, and Sign then refuses the ping.
    explicit CMasternodePing(const CTxIn& vinIn);

    ADD_SERIALIZE_METHODS;

    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(vin);
        READWRITE(blockHash);
        READWRITE(sigTime);
        READWRITE(vchSig);
    }

    // The input and the signing time; the block hash and signature do not enter.
    uint256 GetHash() const;
    std::string GetSignedText() const;
    // Sets the signing time and signs; false (logged) when signing or the
    // check of the signature against pubKey fails.
    bool Sign(const CKey& key, const CPubKey& pubKey);
    // Checks a received ping and applies it to its entry. nDos is set for
    // the failures that deserve a score; *pfRetry (when given) tells that
    // the ping could not be judged now (the chain lock was busy) and may be
    // judged when it arrives again. Takes the manager's lock; relays after
    // releasing it.
    bool CheckAndUpdate(int& nDos, bool fRequireEnabled = true, bool* pfRetry = nullptr) const;
    void Relay() const;

    bool IsEmpty() const;
    // The input and block hash; the time and signature are not compared.
    friend bool operator==(const CMasternodePing& a, const CMasternodePing& b)
    {
        return a.vin == b.vin && a.blockHash == b.blockHash;
    }
    friend bool operator!=(const CMasternodePing& a, const CMasternodePing& b) { return !(a == b); }
};

// One entry of the masternode list.
class CMasternode
{
private:
    // Held while the stored form is written or read.
    mutable CLockableSection cs;

public:
    enum MasternodeState {
        PRE_ENABLED = 0,
        ENABLED = 1,
        EXPIRED = 2,
        OUTPOINT_SPENT = 3,
        REMOVE = 4,
        WATCHDOG_EXPIRED = 5,
        POSE_BAN = 6,
        VIN_SPENT = 7,
        POS_ERROR = 8,
    };

    int64_t nLastChecked = 0;
    CTxIn vin;
    CService addr;
    CPubKey pubKeyCollateralAddress;
    CPubKey pubKeyMasternode;
    std::vector<unsigned char> vchSig;
    int activeState = ENABLED;
    int64_t sigTime;
    int nCachedCollateralAge = 0;
    int nCachedCollateralAgeHeight = 0;
    bool fSkipCollateralCheck = false;
    bool fReserved = true;
    int protocolVersion = NODE_PROTOCOL_VERSION;
    int nStatusCode = ENABLED;
    int64_t nReserved1 = 0;
    int nReserved2 = 0;
    int nReserved3 = 0;
    CMasternodePing lastPing;

    CMasternode();
    CMasternode(const CMasternode& other);
    explicit CMasternode(const CMasternodeBroadcast& mnb);
    // Takes every member but the lock, nLastChecked and nStatusCode.
    CMasternode& operator=(const CMasternode& from);

    ADD_SERIALIZE_METHODS;

    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        LOCK(cs);
        READWRITE(vin);
        READWRITE(addr);
        READWRITE(pubKeyCollateralAddress);
        READWRITE(pubKeyMasternode);
        READWRITE(vchSig);
        READWRITE(sigTime);
        READWRITE(protocolVersion);
        READWRITE(activeState);
        READWRITE(lastPing);
        READWRITE(nCachedCollateralAge);
        READWRITE(nCachedCollateralAgeHeight);
        READWRITE(fSkipCollateralCheck);
        READWRITE(fReserved);
        READWRITE(nReserved1);
        READWRITE(nReserved2);
        READWRITE(nReserved3);
    }

    // Re-evaluates activeState: at most once every 5 s unless forced;
    // VIN_SPENT is final; the collateral test never waits for cs_main.
    void Check(bool fForce = false);
    // Whether the last ping is less than nSeconds older than the time (now
    // when -1).
    bool IsPingedWithin(int nSeconds, int64_t nTimeToCheckAt = -1) const;
    // The distance of this entry's digest from the block digest for the
    // height; 0 when the block hash is unknown. nMod is not used.
    uint256 CalculateScore(int nMod = 1, int64_t nBlockHeight = 0) const;
    // The name of nStatusCode, which is always 1: "ENABLED".
    std::string GetStatus() const;
    bool IsEnabled() const { return activeState == ENABLED; }
    // The time of the last block within 1.25 times the enabled count below
    // the tip whose payee list gives this collateral 2 or more votes, plus a
    // 0-149 s offset of the entry; 0 when there is none.
    int64_t GetLastPaid() const;
    // The same from the payment times of CMasternodePayments::RecentPaymentTimes
    // for PaymentSearchDepth: one walk of the chain for many entries.
    int64_t GetLastPaid(const std::map<CScript, int64_t>& mapPaymentTimes) const;
    // Seconds since GetLastPaid; past 30 days, 30 days plus the entry's
    // compact payment hash, so that entries never paid differ.
    int64_t SecondsSincePayment() const;
    int64_t SecondsSincePayment(const std::map<CScript, int64_t>& mapPaymentTimes) const;
    // Blocks below the tip searched for a payment: 1.25 times the enabled count.
    static int PaymentSearchDepth();
    // Confirmations of the collateral, measured once (again while 0) and
    // grown with the chain; 0 without a tip or while cs_main is busy.
    int GetCollateralAge();
    // The compact form of the hash of vin and sigTime.
    uint32_t PaymentHashCompact() const;

    // Takes the signed fields of a newer announcement and, when it checks,
    // its ping; false when the announcement is not newer.
    bool UpdateFromBroadcast(const CMasternodeBroadcast& mnb);
};

// An announcement: an entry as it travels in "mnb" and is kept among the
// seen announcements.
class CMasternodeBroadcast : public CMasternode
{
public:
    CMasternodeBroadcast() = default;
    CMasternodeBroadcast(const CService& addrNew, const CTxIn& vinNew, const CPubKey& pubKeyCollateralAddressNew,
                         const CPubKey& pubKeyMasternodeNew, int protocolVersionIn);
    explicit CMasternodeBroadcast(const CMasternode& mn);

    ADD_SERIALIZE_METHODS;

    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(vin);
        READWRITE(addr);
        READWRITE(pubKeyCollateralAddress);
        READWRITE(pubKeyMasternode);
        READWRITE(vchSig);
        READWRITE(sigTime);
        READWRITE(protocolVersion);
        READWRITE(lastPing);
        READWRITE(nReserved1);
    }

    // The signing time and the collateral key.
    uint256 GetHash() const;
    std::string GetSignedText() const;
    bool Sign(const CKey& keyCollateralAddress);

    static bool Create(const CTxIn& vin, const CService& service, const CKey& keyCollateralAddressNew,
                       const CPubKey& pubKeyCollateralAddressNew, const CKey& keyMasternodeNew,
                       const CPubKey& pubKeyMasternodeNew, std::string& strErrorRet, CMasternodeBroadcast& mnbRet);
    // From the texts of a "masternode.conf" line; the collateral comes from
    // the wallet registered with RegisterCollateralWallet.
    static bool Create(const std::string& strService, const std::string& strKeyMasternode,
                       const std::string& strTxHash, const std::string& strOutputIndex, std::string& strErrorRet,
                       CMasternodeBroadcast& mnbRet, bool fOffline = false);

    // The checks of a received announcement before its collateral; refreshes
    // a known enabled entry. Takes the manager's lock; relays after it.
    bool CheckAndUpdate(int& nDos);
    // The collateral checks, then the new entry. *pfRetry (when given) tells
    // that the announcement may be judged again when it next arrives
    // (cs_main busy, too few confirmations).
    bool VerifyCollateralAndAdd(int& nDos, bool* pfRetry = nullptr);
    void Relay() const;
};

// A wallet output as the collateral search sees it.
struct CCollateralOutput {
    COutPoint outpoint;
    CTxOut txout;
};

// The wallet that holds masternode collaterals, as the announcement's
// creation and the local masternode need it. Filled in by the wallet at
// start-up; until then no collateral is found, no coin is locked and the
// wallet's state comes from NodeWallet() alone.
class CCollateralWallet
{
public:
    virtual ~CCollateralWallet() = default;
    // The input spending a 50,000-coin output of the wallet with its key pair.
    virtual bool GetMasternodeVinAndKeys(CTxIn& vinRet, CPubKey& pubKeyRet, CKey& keyRet, const std::string& strTxHash,
                                         const std::string& strOutputIndex) = 0;
    // The spendable outputs of confirmed transactions, of positive value and
    // not locked, in the wallet's listing order. Takes cs_main, then the
    // wallet's lock.
    virtual void ListConfirmedOutputs(std::vector<CCollateralOutput>& vOutputs) const { vOutputs.clear(); }
    // Locked outputs are left out by the listing and by spending; the caller
    // holds the wallet's lock.
    virtual void LockCoin(const COutPoint&) {}
    virtual void UnlockCoin(const COutPoint&) {}
    // Drops the master key of an encrypted wallet; nothing for another.
    virtual void LockWallet() {}
};
void RegisterCollateralWallet(CCollateralWallet* pwallet);
// The registered wallet, or null.
CCollateralWallet* CollateralWallet();

// The hash of the active-chain block one below nBlockHeight (the tip's
// height for 0). Answers are cached, and a cached answer is given only while
// no block has been disconnected since it was checked against the active
// chain. Never waits for cs_main: a height not cached fails while another
// thread holds it.
bool GetBlockHash(uint256& hash, int nBlockHeight);
// Empties the cache (tests and benchmarks).
void ClearBlockHashCache();

// The double SHA-256 of a block hash, against which entries are scored.
uint256 MasternodeBlockDigest(const uint256& blockHash);
// The score of a collateral for a block: the distance between the double
// SHA-256 of the block hash followed by the collateral's hash plus its index
// and the block digest.
uint256 MasternodeScore(const uint256& blockHash, const COutPoint& collateral, const uint256& blockDigest);
uint256 MasternodeScore(const uint256& blockHash, const COutPoint& collateral);

// The collateral test spend of an input: it pays 49,999.99 coins to the
// signer's collateral script.
CMutableTransaction CollateralTestSpend(const CTxIn& vin);

#endif // KLQ_MASTERNODE_MASTERNODE_H
