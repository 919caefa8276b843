// Instant-transaction locks as block checks, pool acceptance and the peer
// messages use them: the outpoints claimed by lock requests and the locks
// with their votes, and the lock a locally originated request creates.
// Requests and votes from peers are not processed yet.
#ifndef KLQ_INSTANTX_H
#define KLQ_INSTANTX_H

#include "consensus/transaction.h"
#include "util/sync.h"
#include "util/uint256.h"

#include <map>
#include <string>
#include <vector>

class CDataStream;
class CNode;

// A masternode's vote to lock a transaction at a block height.
class CConsensusVote
{
public:
    CTxIn vinVoter;
    uint256 txHash;
    int nBlockHeight = 0;
    std::vector<unsigned char> vchSig;
};

// The votes collected for one transaction.
class CTransactionLock
{
public:
    // 0 until the lock height is known.
    int nBlockHeight = 0;
    uint256 txHash;
    std::vector<CConsensusVote> vecVotes;
    int nExpiration = 0;
    int nTimeout = 0;

    // The votes at the lock's height; -1 while the height is unknown.
    int CountVotes() const;
};

// Guards every instant-lock table; taken after cs_main.
extern CLockableSection cs_instantx;
// Outpoint -> the transaction that holds its lock.
extern std::map<COutPoint, uint256> mapLockedOutpoints;
// Txid -> its lock.
extern std::map<uint256, CTransactionLock> mapTransactionLocks;
// Txid -> lock requests taken, among them those this node originates.
extern std::map<uint256, CTransaction> mapLockRequestsAccepted;

// Creates the lock of tx, or moves an existing one to the new lock height,
// when every input is at least five blocks deep; returns that height, or 0
// when an input is too new or unknown. Takes cs_main, the pool's lock and
// cs_instantx in that order.
int64_t CreateNewLock(CTransaction tx);

// Whether txid holds a complete instant lock (more than the needed votes at
// its height). The caller holds cs_instantx.
bool HasCompleteLock(const uint256& txid);

// Drops the locks whose time has run out; nothing while requests and votes
// from peers are not processed.
void PurgeExpiredTransactionLocks();
// Handles "ix" and "txlvote"; leaves every other command, and the stream,
// untouched.
void ProcessMessageVelorTX(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv);
// Whether a lock request (INV_TX_LOCK_REQUEST, taken or refused) or a lock
// vote (INV_TX_LOCK_VOTE) with this hash has been received from peers.
bool HaveSeenLockItem(int nInvType, const uint256& hash);
// Appends the network form of that request or vote to ss; false when unknown.
bool WriteSeenLockItem(int nInvType, const uint256& hash, CDataStream& ss);

#endif // KLQ_INSTANTX_H
