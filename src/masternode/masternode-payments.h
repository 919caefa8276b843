// Masternode payments as block checks, block processing and the peer
// messages use them: the payee and block-value rules, the local masternode's
// vote and the vote messages. No payment vote is known and no local
// masternode runs yet; votes from peers are not taken up.
#ifndef KLQ_MASTERNODE_PAYMENTS_H
#define KLQ_MASTERNODE_PAYMENTS_H

#include "consensus/amount.h"

#include <string>

class CBlock;
class CDataStream;
class CNode;
class uint256;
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
    // The protocol floor of masternode entries and peers: the active protocol
    // while updated nodes alone are paid (spork 10009), else 70949. Reads no
    // state and takes no lock.
    int GetMinMasternodeProtocol() const;

    // The payment transaction pays the payee voted for nHeight; true for a
    // height without votes.
    bool IsTransactionValid(int nHeight) const;
    // The local masternode's vote for the payee of nHeight.
    void ProcessBlock(int nHeight);
    // Adds the payment of the masternode due at the height after the tip to
    // a coinbase (proof of work) or coinstake; with no payee known the
    // transaction stays as it is.
    void FillBlockPayee(CMutableTransaction& txNew, CAmount nFees, bool fProofOfStake) const;

    // Handles "mnget" and "mnw"; leaves every other command, and the stream,
    // untouched.
    void ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv);
    // Drops the votes of heights far below the tip; no vote is kept yet.
    void CleanPaymentList();
    // Whether a payment vote (INV_MN_WINNER) with this hash is known.
    bool HaveSeenItem(int nInvType, const uint256& hash) const;
    // Appends the network form of that vote to ss; false when unknown.
    bool WriteSeenItem(int nInvType, const uint256& hash, CDataStream& ss) const;
};

extern CMasternodePayments masternodePayments;

// Fills the payee of the block after the tip into its coinbase or coinstake:
// the budget's payment at a budget payment block while superblocks are
// enabled, else the masternode's. Nothing without a tip. cs_main held.
void FillBlockPayee(CMutableTransaction& txNew, CAmount nFees, bool fProofOfStake);

// The payees voted for a height as text ("address:votes, ..."), the budget's
// at its payment heights; "Unknown" while no vote is known for the height.
std::string GetRequiredPaymentsString(int nBlockHeight);

#endif // KLQ_MASTERNODE_PAYMENTS_H
