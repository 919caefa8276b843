// Instant-transaction locks as block checks and pool acceptance read them:
// the outpoints claimed by lock requests and the locks with their votes,
// and the lock a locally originated request creates. Requests and votes
// from peers are not processed yet.
#ifndef KLQ_INSTANTX_H
#define KLQ_INSTANTX_H

#include "sync.h"
#include "transaction.h"
#include "uint256.h"

#include <map>
#include <vector>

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

#endif // KLQ_INSTANTX_H
