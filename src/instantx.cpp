// The instant-lock tables.
#include "instantx.h"

CLockableSection cs_instantx;
std::map<COutPoint, uint256> mapLockedOutpoints;
std::map<uint256, CTransactionLock> mapTransactionLocks;

int CTransactionLock::CountVotes() const
{
    if (nBlockHeight == 0) return -1;
    int nCount = 0;
    for (const CConsensusVote& vote : vecVotes)
        if (vote.nBlockHeight == nBlockHeight) nCount++;
    return nCount;
}
