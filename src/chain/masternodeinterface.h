// What block checks, pool acceptance, block production, new-block processing
// and the node's commands ask of the masternode layer: the payment and
// block-value rules, instant-lock conflicts and completion, whether the
// masternode data is synchronised, and its turn after each new block.
//
// The base class answers as a node that has learnt no masternode data: not
// synchronised, no budget, no payee, no instant lock. The masternode layer
// derives from it and registers its object at start-up.
#ifndef KLQ_MASTERNODEINTERFACE_H
#define KLQ_MASTERNODEINTERFACE_H

#include "consensus/amount.h"

class CBlock;
class CTransaction;
class uint256;
struct CMutableTransaction;

class CMasternodeInterface
{
public:
    virtual ~CMasternodeInterface() {}

    // Whether nMinted may exceed nExpectedValue for this block. Before
    // synchronisation the first 100 blocks of each budget cycle may, no
    // other block may. cs_main held.
    virtual bool IsBlockValueValid(const CBlock& block, CAmount nExpectedValue, CAmount nMinted);
    // Whether the block pays the expected masternode or, at a superblock,
    // the budget; every block passes before synchronisation.
    virtual bool IsBlockPayeeValid(const CBlock& block, int nHeight);
    // Adds the payment due at the height after the tip to a coinbase (proof
    // of work) or coinstake; with no payee known the transaction stays as it
    // is. cs_main held.
    virtual void FillBlockPayee(CMutableTransaction& txNew, CAmount nFees, bool fProofOfStake);

    // Whether an input of tx is locked to another transaction; that
    // transaction's id in hashLockOut. Takes the instant-lock tables' lock,
    // after cs_main.
    virtual bool FindLockConflict(const CTransaction& tx, uint256& hashLockOut);
    // Whether txid holds a complete instant lock.
    virtual bool HasCompleteLock(const uint256& txid);
    // Issues this node's instant-lock request for tx ("sendrawtransaction"
    // with its instant flag); without the masternode layer nothing happens.
    virtual void RequestInstantLock(const CTransaction& tx);

    // Whether the masternode data is synchronised.
    virtual bool IsSynced();
    // The turn after each new block has been processed (the local vote and
    // the budget maintenance).
    virtual void OnNewBlock();
};

// Blocks per budget cycle: 43200 on the main network, 144 elsewhere.
int GetBudgetCycleLength();
// The height a block takes after its parent: -1 without a tip, 0 (logged)
// when the parent is unknown. cs_main held.
int BlockValueHeight(const CBlock& block);
// The block-value rule before the masternode data is synchronised: the
// first 100 blocks of each budget cycle may mint more than expected.
bool IsBlockValueValidUnsynced(int nHeight, CAmount nExpectedValue, CAmount nMinted);

// The registered object; null restores the base.
void RegisterMasternodeInterface(CMasternodeInterface* pMasternodes);
CMasternodeInterface& MasternodeInterface();

#endif // KLQ_MASTERNODEINTERFACE_H
