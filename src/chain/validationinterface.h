// The validation event bus: the listener base class and the signals through
// which chain-state code tells the wallet, the ZeroMQ publisher and the
// block-submission catcher about transactions, the best chain, inventory,
// resends, block checks, new chain tips and completed transaction locks.
#ifndef KLQ_VALIDATIONINTERFACE_H
#define KLQ_VALIDATIONINTERFACE_H

#include <boost/signals2/signal.hpp>

class CBlock;
class CBlockIndex;
struct CBlockLocator;
class CTransaction;
class CValidationState;
class uint256;

// A listener overrides the slots it cares about; every default does
// nothing. Listeners are not owned by the bus and are not deleted through
// this base.
class CValidationInterface
{
protected:
    ~CValidationInterface() = default;

public:
    virtual void OnBlockTip(const CBlockIndex* pindexNew) {}
    virtual void OnTransaction(const CTransaction& tx, const CBlock* pblock) {}
    virtual void OnTransactionLock(const CTransaction& tx) {}
    virtual void OnBestChain(const CBlockLocator& locator) {}
    virtual bool OnTransactionUpdated(const uint256& txid) { return false; }
    virtual void OnInventory(const uint256& hash) {}
    virtual void ResendWalletTransactions() {}
    virtual void OnBlockChecked(const CBlock& block, const CValidationState& state) {}
    // Reserved slots without callers.
    virtual void OnReserved8() {}
    virtual void OnReserved9() {}
};

// Each signal keeps its own connection list under its own mutex, so
// listeners may be detached while another thread fires.
struct CValidationSignals {
    boost::signals2::signal<void(const CTransaction&, const CBlock*)> NotifyTransaction;
    boost::signals2::signal<void(const uint256&)> NotifyTransactionUpdated;
    boost::signals2::signal<void(const CBlockLocator&)> NotifyBestChain;
    boost::signals2::signal<void(const uint256&)> NotifyInventory;
    boost::signals2::signal<void()> NotifyResend;
    boost::signals2::signal<void(const CBlock&, const CValidationState&)> NotifyBlockChecked;
    // A new active tip, and an instant-transaction lock that completed.
    boost::signals2::signal<void(const CBlockIndex*)> NotifyBlockTip;
    boost::signals2::signal<void(const CTransaction&)> NotifyTransactionLock;
};

extern CValidationSignals validationSignals;

void AttachValidationListener(CValidationInterface* pListener);
void DetachValidationListener(CValidationInterface* pListener);
void DetachAllValidationListeners();

// Announces a transaction; pblock is null for one that is not (or no
// longer) in a block.
void SyncTransactionToListeners(const CTransaction& tx, const CBlock* pblock);

// Announces the entry that became the active tip; fired after each change of
// the tip, with cs_main held.
void NotifyBlockTipToListeners(const CBlockIndex* pindexNew);

// Announces a transaction whose instant lock has collected its votes; fired
// with cs_main held, like every other announcement, so that listeners (the
// ZeroMQ sockets among them) are never called from two threads at once.
void NotifyTransactionLockToListeners(const CTransaction& tx);

#endif // KLQ_VALIDATIONINTERFACE_H
