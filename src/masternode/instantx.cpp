// The instant-lock tables, the creation of a lock and the lock messages.
#include "masternode/instantx.h"

#include "chain/main.h"
#include "chain/txaccept.h"
#include "util/logging.h"
#include "util/utiltime.h"

CLockableSection cs_instantx;
std::map<COutPoint, uint256> mapLockedOutpoints;
std::map<uint256, CTransactionLock> mapTransactionLocks;
std::map<uint256, CTransaction> mapLockRequestsAccepted;

int CTransactionLock::CountVotes() const
{
    if (nBlockHeight == 0) return -1;
    int nCount = 0;
    for (const CConsensusVote& vote : vecVotes)
        if (vote.nBlockHeight == nBlockHeight) nCount++;
    return nCount;
}

bool HasCompleteLock(const uint256& txid)
{
    // Locks whose votes at their height reach this are complete.
    static const int LOCK_VOTES_COMPLETE = 6;
    const std::map<uint256, CTransactionLock>::const_iterator it = mapTransactionLocks.find(txid);
    return it != mapTransactionLocks.end() && it->second.CountVotes() >= LOCK_VOTES_COMPLETE;
}

int64_t CreateNewLock(CTransaction tx)
{
    const uint256 txid = tx.GetHash();
    LOCK(cs_main);

    // Walked from the last input, so the first input's age is the last read.
    int64_t nAge = 0;
    for (auto it = tx.vin.rbegin(); it != tx.vin.rend(); ++it) {
        nAge = GetInputConfirmationAge(*it);
        if (nAge < 5) {
            LogFormatted("CreateNewLock - Transaction not found / too new: %d / %s\n", nAge, txid.GetHex());
            return 0;
        }
    }
    const int64_t nBlockHeight = chainActive.Height() - nAge + 4;

    LOCK(cs_instantx);
    auto it = mapTransactionLocks.find(txid);
    if (it == mapTransactionLocks.end()) {
        LogFormatted("CreateNewLock - New Transaction Lock %s !\n", txid.GetHex());
        CTransactionLock lock;
        lock.nBlockHeight = static_cast<int>(nBlockHeight);
        lock.txHash = txid;
        lock.nExpiration = static_cast<int>(GetTime() + 60 * 60);
        lock.nTimeout = static_cast<int>(GetTime() + 5 * 60);
        mapTransactionLocks.emplace(txid, lock);
    } else {
        it->second.nBlockHeight = static_cast<int>(nBlockHeight);
        LogForCategory("velortx", "CreateNewLock - Transaction Lock Exists %s !\n", txid.GetHex());
    }
    return nBlockHeight;
}

void ProcessMessageVelorTX(CNode*, const std::string&, CDataStream&) {}

void PurgeExpiredTransactionLocks() {}

bool HaveSeenLockItem(int, const uint256&)
{
    return false;
}

bool WriteSeenLockItem(int, const uint256&, CDataStream&)
{
    return false;
}
