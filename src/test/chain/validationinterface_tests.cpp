// Tests of attaching and detaching validation listeners.
#include "chain/validationinterface.h"

#include "consensus/block.h"
#include "consensus/chain.h"
#include "consensus/transaction.h"
#include "consensus/validationstate.h"
#include "test/util/block_fixtures.h"
#include "util/uint256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RecordingListener : public CValidationInterface
{
public:
    std::vector<std::string> vEvents;
    std::string strName;

    explicit RecordingListener(const std::string& strNameIn) : strName(strNameIn) {}

    bool OnTransactionUpdated(const uint256& txid) override
    {
        vEvents.push_back("updated " + txid.ToString().substr(62));
        return true;
    }
    void OnInventory(const uint256& hash) override { vEvents.push_back("inv " + hash.ToString().substr(62)); }
    void ResendWalletTransactions() override { vEvents.push_back("resend"); }
    void OnTransaction(const CTransaction& tx, const CBlock* pblock) override
    {
        vEvents.push_back(std::string("tx ") + (pblock ? "in block" : "loose"));
        vTxids.push_back(tx.GetHash());
    }
    void OnBestChain(const CBlockLocator& locator) override
    {
        vEvents.push_back("best " + std::to_string(locator.vHashes.size()));
    }
    void OnBlockChecked(const CBlock& block, const CValidationState& state) override
    {
        vEvents.push_back("checked " + state.GetRejectReason());
        vTxids.push_back(block.GetHash());
    }

    void OnBlockTip(const CBlockIndex* pindex) override { vEvents.push_back(pindex ? "tip" : "tip null"); }
    void OnTransactionLock(const CTransaction& tx) override
    {
        vEvents.push_back("lock " + std::to_string(tx.nLockTime));
    }

    std::vector<uint256> vTxids;
};

void FireAll()
{
    validationSignals.NotifyTransactionUpdated(uint256(0x12));
    validationSignals.NotifyInventory(uint256(0x34));
    validationSignals.NotifyResend();
    CBlockIndex index;
    NotifyBlockTipToListeners(&index);
    CMutableTransaction mtx;
    mtx.nLockTime = 7;
    NotifyTransactionLockToListeners(CTransaction(mtx));
}

} // namespace

TEST(ValidationSignalsTest, AttachDetach)
{
    // Nobody listening: firing does nothing.
    FireAll();

    RecordingListener a("a"), b("b");
    AttachValidationListener(&a);
    AttachValidationListener(&b);
    FireAll();
    const std::vector<std::string> vAll{"updated 12", "inv 34", "resend", "tip", "lock 7"};
    EXPECT_EQ(a.vEvents, vAll);
    EXPECT_EQ(b.vEvents, vAll);

    // Detaching one leaves the other connected.
    DetachValidationListener(&a);
    FireAll();
    EXPECT_EQ(a.vEvents.size(), 5u);
    EXPECT_EQ(b.vEvents.size(), 10u);
    // Each of the eight connections of a was found and removed.
    const CValidationSignals& s = validationSignals;
    for (size_t n : {s.NotifyTransaction.num_slots(), s.NotifyTransactionUpdated.num_slots(),
                     s.NotifyBestChain.num_slots(), s.NotifyInventory.num_slots(), s.NotifyResend.num_slots(),
                     s.NotifyBlockChecked.num_slots(), s.NotifyBlockTip.num_slots(),
                     s.NotifyTransactionLock.num_slots()})
        EXPECT_EQ(n, 1u);

    DetachAllValidationListeners();
    FireAll();
    EXPECT_EQ(b.vEvents.size(), 10u);
    EXPECT_EQ(validationSignals.NotifyBlockTip.num_slots(), 0u);
    EXPECT_EQ(validationSignals.NotifyTransactionLock.num_slots(), 0u);
    EXPECT_EQ(validationSignals.NotifyTransaction.num_slots(), 0u);
    EXPECT_EQ(validationSignals.NotifyBlockChecked.num_slots(), 0u);
}

TEST(ValidationSignalsTest, TransactionsBlocksAndLocators)
{
    RecordingListener listener("l");
    AttachValidationListener(&listener);
    const CBlock block = MakeBlock(1);
    SyncTransactionToListeners(block.vtx[1], nullptr);
    SyncTransactionToListeners(block.vtx[0], &block);
    validationSignals.NotifyBestChain(CBlockLocator({uint256(1), uint256(2)}));
    CValidationState state;
    state.Punish(100, false, REJECT_INVALID, "bad-blk");
    validationSignals.NotifyBlockChecked(block, state);
    DetachValidationListener(&listener);
    SyncTransactionToListeners(block.vtx[0], nullptr);

    const std::vector<std::string> vExpected{"tx loose", "tx in block", "best 2", "checked bad-blk"};
    EXPECT_EQ(listener.vEvents, vExpected);
    const std::vector<uint256> vHashes{block.vtx[1].GetHash(), block.vtx[0].GetHash(), block.GetHash()};
    EXPECT_EQ(listener.vTxids, vHashes);
}
