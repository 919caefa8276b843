// The masternode layer's answers to the layers below it: the payment,
// block-value and instant-lock questions of chain state
// (chain/masternodeinterface.h) and the peer messages and inventory items it
// owns (net/messagehandler.h). Start-up registers both objects
// (RegisterMasternodeHooks) before the chain is loaded and peers connect.
#ifndef KLQ_MASTERNODE_HOOKS_H
#define KLQ_MASTERNODE_HOOKS_H

#include "chain/masternodeinterface.h"
#include "net/messagehandler.h"

class CMasternodeChainHooks : public CMasternodeInterface
{
public:
    bool IsBlockValueValid(const CBlock& block, CAmount nExpectedValue, CAmount nMinted) override;
    bool IsBlockPayeeValid(const CBlock& block, int nHeight) override;
    void FillBlockPayee(CMutableTransaction& txNew, CAmount nFees, bool fProofOfStake) override;
    bool FindLockConflict(const CTransaction& tx, uint256& hashLockOut) override;
    bool HasCompleteLock(const uint256& txid) override;
    void RequestInstantLock(const CTransaction& tx) override;
    bool IsSynced() override;
    void OnNewBlock() override;
};

class CMasternodeMessages : public CNetMessageHandler
{
public:
    void ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv) override;
    bool AlreadyHave(const CInv& inv) override;
    bool WriteInventoryItem(const CInv& inv, CDataStream& ss) override;
};

// Registers both objects with the layers below, or takes them back.
void RegisterMasternodeHooks();
void UnregisterMasternodeHooks();

#endif // KLQ_MASTERNODE_HOOKS_H
