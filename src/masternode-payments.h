// Masternode payments as block checks and block processing use them: the
// payee and block-value rules and the local masternode's vote. No payment
// vote is known and no local masternode runs yet.
#ifndef KLQ_MASTERNODE_PAYMENTS_H
#define KLQ_MASTERNODE_PAYMENTS_H

#include "amount.h"

class CBlock;
struct CMutableTransaction;

// Whether the block pays the expected masternode or, at a superblock, the
// budget; passes while the masternode data is not synchronised.
bool IsBlockPayeeValid(const CBlock& block, int nHeight);

// Whether nMinted may exceed nExpectedValue for this block: superblocks and,
// before synchronisation, the first 100 blocks of each budget cycle may.
// The caller holds cs_main.
bool IsBlockValueValid(const CBlock& block, CAmount nExpectedValue, CAmount nMinted);

class CMasternodePayments
{
public:
    // The payment transaction pays the payee voted for nHeight; true for a
    // height without votes.
    bool IsTransactionValid(int nHeight) const;
    // The local masternode's vote for the payee of nHeight.
    void ProcessBlock(int nHeight);
    // Adds the payment of the masternode due at the height after the tip to
    // a coinbase (proof of work) or coinstake; with no payee known the
    // transaction stays as it is.
    void FillBlockPayee(CMutableTransaction& txNew, CAmount nFees, bool fProofOfStake) const;
};

extern CMasternodePayments masternodePayments;

// Fills the payee of the block after the tip into its coinbase or coinstake:
// the budget's payment at a budget payment block while superblocks are
// enabled, else the masternode's. Nothing without a tip. cs_main held.
void FillBlockPayee(CMutableTransaction& txNew, CAmount nFees, bool fProofOfStake);

#endif // KLQ_MASTERNODE_PAYMENTS_H
