// Attaching and detaching validation listeners, and announcing transactions,
// new tips and transaction locks.
#include "chain/validationinterface.h"

#include <boost/bind/bind.hpp>

using namespace boost::placeholders;

// Carries chain events from the code that raises them to the attached listeners through one global
// set of signals. Attaching binds a listener's slots to the eight signals, and detaching finds
// those connections again by equal bindings, so the two lists must stay in step. An announcement
// runs the connected listeners one after another on the calling thread and returns when they are
// done.
CValidationSignals validationSignals;

void AttachValidationListener(CValidationInterface* pListener)
{
    CValidationSignals& s = validationSignals;
    // The binding holds the bare pointer and does not keep the listener alive, so it must be
    // detached before it is destroyed. Attaching the same listener twice delivers each event
    // twice.
    s.NotifyTransaction.connect(boost::bind(&CValidationInterface::OnTransaction, pListener, _1, _2));
    // The signal returns void, so the bool of OnTransactionUpdated is dropped.
    s.NotifyTransactionUpdated.connect(boost::bind(&CValidationInterface::OnTransactionUpdated, pListener, _1));
    s.NotifyBestChain.connect(boost::bind(&CValidationInterface::OnBestChain, pListener, _1));
    s.NotifyInventory.connect(boost::bind(&CValidationInterface::OnInventory, pListener, _1));
    s.NotifyResend.connect(boost::bind(&CValidationInterface::ResendWalletTransactions, pListener));
    s.NotifyBlockChecked.connect(boost::bind(&CValidationInterface::OnBlockChecked, pListener, _1, _2));
    s.NotifyBlockTip.connect(boost::bind(&CValidationInterface::OnBlockTip, pListener, _1));
    s.NotifyTransactionLock.connect(boost::bind(&CValidationInterface::OnTransactionLock, pListener, _1));
}

// A connection is found again by comparing the bound listener and member.
void DetachValidationListener(CValidationInterface* pListener)
{
    CValidationSignals& s = validationSignals;
    // Disconnecting a listener that is not attached does nothing. It does not wait for a call
    // already running on another thread.
    s.NotifyTransactionLock.disconnect(boost::bind(&CValidationInterface::OnTransactionLock, pListener, _1));
    s.NotifyBlockTip.disconnect(boost::bind(&CValidationInterface::OnBlockTip, pListener, _1));
    s.NotifyBlockChecked.disconnect(boost::bind(&CValidationInterface::OnBlockChecked, pListener, _1, _2));
    s.NotifyResend.disconnect(boost::bind(&CValidationInterface::ResendWalletTransactions, pListener));
    s.NotifyInventory.disconnect(boost::bind(&CValidationInterface::OnInventory, pListener, _1));
    s.NotifyBestChain.disconnect(boost::bind(&CValidationInterface::OnBestChain, pListener, _1));
    s.NotifyTransactionUpdated.disconnect(boost::bind(&CValidationInterface::OnTransactionUpdated, pListener, _1));
    s.NotifyTransaction.disconnect(boost::bind(&CValidationInterface::OnTransaction, pListener, _1, _2));
}

void DetachAllValidationListeners()
{
    CValidationSignals& s = validationSignals;
    // Drops every connection, whoever made it, so no listener pointer is needed.
    s.NotifyTransactionLock.disconnect_all_slots();
    s.NotifyBlockTip.disconnect_all_slots();
    s.NotifyBlockChecked.disconnect_all_slots();
    s.NotifyResend.disconnect_all_slots();
    s.NotifyInventory.disconnect_all_slots();
    s.NotifyBestChain.disconnect_all_slots();
    s.NotifyTransactionUpdated.disconnect_all_slots();
    s.NotifyTransaction.disconnect_all_slots();
}

void SyncTransactionToListeners(const CTransaction& tx, const CBlock* pblock)
{
    validationSignals.NotifyTransaction(tx, pblock);
}

void NotifyBlockTipToListeners(const CBlockIndex* pindexNew)
{
    validationSignals.NotifyBlockTip(pindexNew);
}

void NotifyTransactionLockToListeners(const CTransaction& tx)
{
    validationSignals.NotifyTransactionLock(tx);
}
