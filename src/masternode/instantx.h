// Instant-transaction locks: the masternode vote on a lock ("txlvote"), the
// lock with its votes, the lock tables, and the protocol run on them: lock
// requests ("ix") offered to the pool and relayed, votes checked, counted
// and relayed, complete locks enforced on their inputs, and the expiry of
// every table entry.
#ifndef KLQ_INSTANTX_H
#define KLQ_INSTANTX_H

#include "consensus/transaction.h"
#include "util/serialize.h"
#include "util/sync.h"
#include "util/uint256.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

class CDataStream;
class CKey;
class CNode;
class CPubKey;

// Masternodes below this protocol get no rank for lock votes.
static const int VELORTX_MIN_PROTOCOL = 70103;
// The worst rank (1 is the best) whose votes count.
static const int LOCK_VOTERS_TOTAL = 10;
// Votes at the lock height that complete a lock.
static const int LOCK_VOTES_REQUIRED = 6;
// How long a lock, a request, a vote and a voter's spam deadline are kept.
static const int64_t LOCK_LIFETIME_SECONDS = 60 * 60;
// After this the wallet treats a lock attempt as failed.
static const int64_t LOCK_TIMEOUT_SECONDS = 5 * 60;
// Least fee of a lockable transaction, in base units.
static const int64_t LOCK_MIN_FEE = 1000000;
// The most refused lock requests kept, by count and by their size in network
// form; the oldest make room for newer ones.
static const size_t MAX_REJECTED_LOCK_REQUESTS = 1000;
static const size_t MAX_REJECTED_LOCK_REQUEST_BYTES = 1000000;
// The misbehaviour score of a peer's lock request that spends unknown coins
// or coins a complete lock holds for another transaction.
static const int LOCK_REQUEST_MISBEHAVIOUR = 10;

// A masternode's vote to lock a transaction at a block height.
class CConsensusVote
{
public:
    CTxIn vinVoter;
    uint256 txHash;
    int nBlockHeight = 0;
    std::vector<unsigned char> vchSig;

    // The voter's outpoint hash plus its index plus the txid, as 256-bit
    // numbers modulo 2^256: neither the height nor the signature counts.
    uint256 GetHash() const;
    // The signed text: the txid's hex and the height in decimal.
    std::string GetSignedText() const;
    // Signs with this node's masternode key ("-masternodeprivkey").
    bool Sign();
    // Signs with key and checks the signature against pubKey.
    bool Sign(const CKey& key, const CPubKey& pubKey);
    // Whether the listed masternode of the voter's outpoint signed the vote.
    bool SignatureValid() const;
    // Announces the vote to every peer.
    void Relay() const;

    ADD_SERIALIZE_METHODS;

    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(txHash);
        READWRITE(vinVoter);
        READWRITE(vchSig);
        READWRITE(nBlockHeight);
    }
};

// The votes collected for one transaction.
class CTransactionLock
{
public:
    // 0 until the lock height is known.
    int nBlockHeight = 0;
    uint256 txHash;
    // Accepted votes in arrival order.
    std::vector<CConsensusVote> vecVotes;
    int nExpiration = 0;
    int nTimeout = 0;

    void AddVote(const CConsensusVote& vote) { vecVotes.push_back(vote); }
    // The votes at the lock's height; -1 while the height is unknown.
    int CountVotes() const;
    // Re-checks the rank and signature of every vote.
    bool SignaturesValid() const;
};

// The lock requests the pool refused, in arrival order, within
// MAX_REJECTED_LOCK_REQUESTS and MAX_REJECTED_LOCK_REQUEST_BYTES.
class CRejectedLockRequests
{
public:
    // Records tx (a recorded txid is left as it is), dropping the oldest
    // requests until it fits; one larger than the whole size bound is not
    // recorded. Returns the txids dropped.
    std::vector<uint256> Add(const CTransaction& tx);
    void erase(const uint256& txid);
    void clear();
    size_t count(const uint256& txid) const { return mapRequests.count(txid); }
    size_t size() const { return mapRequests.size(); }
    bool empty() const { return mapRequests.empty(); }
    // The network size of the recorded requests together.
    size_t Bytes() const { return nBytes; }

private:
    struct Entry {
        CTransaction tx;
        size_t nSize;
        std::list<uint256>::iterator itOrder;
    };
    std::map<uint256, Entry> mapRequests;
    // Oldest first.
    std::list<uint256> listOrder;
    size_t nBytes = 0;
};

// Guards every table below and nCompletedTxLocks; taken after cs_main and
// after the wallet's lock, never held while calling into the pool, the
// wallet, the masternode list or the network.
extern CLockableSection cs_instantx;
// Txid -> lock requests the pool took and those this node originated.
extern std::map<uint256, CTransaction> mapLockRequestsAccepted;
// Lock requests the pool refused; they lock nothing and are never served to
// peers.
extern CRejectedLockRequests mapLockRequestsRejected;
// Vote hash -> votes whose rank and signature passed, and this node's own.
extern std::map<uint256, CConsensusVote> mapLockVotes;
// Txid -> its lock.
extern std::map<uint256, CTransactionLock> mapTransactionLocks;
// Outpoint -> the transaction whose complete lock holds it.
extern std::map<COutPoint, uint256> mapLockedOutpoints;
// Hash of a voter's collateral outpoint -> deadline of the vote spam guard.
extern std::map<uint256, int64_t> mapUnknownTxVoters;
// When each request (by txid) and each vote (by hash) was recorded; they
// expire LOCK_LIFETIME_SECONDS later unless a lock still holds them.
extern std::map<uint256, int64_t> mapLockRequestTimes;
extern std::map<uint256, int64_t> mapLockVoteTimes;
// Raised each time an accepted vote finds a lock of a wallet transaction
// complete; readers watch it for change.
extern int nCompletedTxLocks;

// Empties every table and the counter.
void ClearTransactionLocks();

// Handles "ix" and "txlvote"; leaves every other command, and the stream,
// untouched.
void ProcessMessageVelorTX(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv);
// Whether tx may be locked: outputs, no lock time, value within the spork's
// limit and, when every input is known, the least fee.
bool IsIXTXValid(const CTransaction& tx);
// Creates the lock of tx, or moves an existing one to the new lock height,
// when every input is at least five blocks deep; returns that height, or 0
// without a tip or when an input is too new or unknown.
int64_t CreateNewLock(CTransaction tx);
// Whether the complete lock of another transaction holds an input of tx,
// with that transaction's id in txidLockOut. The caller holds cs_instantx.
bool FindOtherLockOnInputs(const CTransaction& tx, uint256& txidLockOut);
// Whether txid holds a complete instant lock. The caller holds cs_instantx.
bool HasCompleteLock(const uint256& txid);
// Drops expired locks with their requests, votes and outpoints, and every
// other table entry older than the lock lifetime.
void PurgeExpiredTransactionLocks();
// The integer mean of the spam guard's deadlines; the caller holds
// cs_instantx and the table is not empty.
int64_t AverageUnknownVoterDeadline();

// Puts this node's own request for tx into the taken requests, creates its
// lock and sends "ix" to every peer (the wallet and "sendrawtransaction").
void RequestTransactionLock(const CTransaction& tx);

namespace VelorTX {
// This node's vote on a request taken from a peer, when its masternode is
// ranked at the lock height.
void DoConsensusVote(const CTransaction& tx, int64_t nBlockHeight);
// Checks a vote from pfrom (may be null) and adds it to its lock; true when
// it was added.
bool ProcessConsensusVote(CNode* pfrom, const CConsensusVote& vote);
// Whether an input of tx is held by another complete lock; both locks are
// then cut short. The caller holds cs_instantx.
bool CheckForConflictingLocks(const CTransaction& tx);
} // namespace VelorTX

// Whether a lock request (INV_TX_LOCK_REQUEST, taken or refused) or a lock
// vote (INV_TX_LOCK_VOTE) with this hash is known.
bool HaveSeenLockItem(int nInvType, const uint256& hash);
// Appends the network form of a taken request or a known vote to ss; false
// when unknown.
bool WriteSeenLockItem(int nInvType, const uint256& hash, CDataStream& ss);

#endif // KLQ_INSTANTX_H
