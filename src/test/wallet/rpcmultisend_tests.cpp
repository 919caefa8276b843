// The "multisend" command through the dispatcher: its reports, adding with
// the percent rules, deleting (index checked first), the switches, the
// disabled addresses, clearing (switches stored off), and what a reload of
// the file brings back.
#include "rpc/rpcserver.h"
#include "script/base58.h"
#include "test/util/rpc_call.h"
#include "test/util/script_keys.h"
#include "test/util/test_wallet.h"
#include "test/util/wallet_chain_setup.h"
#include "test/util/wallet_rpc_setup.h"
#include "wallet/rpcwallet.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The tests rely on one n giving the same text each time: Address(1) is added once and later
// offered again to trigger the duplicate error.
std::string Address(int n)
{
    return CGorvaneAddress(FixedKey(n).GetPubKey().GetID()).ToString();
}

std::string Params(const std::string& a, const std::string& b = "")
{
    // An empty b drops the second argument altogether, so this helper cannot pass an empty string
    // as one. Params("delete", "0") gives ["delete", "0"]; percents and indexes travel as strings
    // and the command parses them.
    return "[" + Quoted(a) + (b.empty() ? "" : ", " + Quoted(b)) + "]";
}

class RPCMultiSendTest : public WalletChainTest
{
protected:
    void SetUp() override
    {
        WalletChainTest::SetUp();
        // Must follow the base SetUp, because the wallet handed to the commands comes from the
        // base fixture.
        LoadWalletForCommands(wallet.get());
    }
    void TearDown() override
    {
        // Detach the wallet before the base fixture tears down, so the commands do not keep a
        // pointer to it.
        LoadWalletForCommands(nullptr);
        WalletChainTest::TearDown();
    }
    // Reads the wallet file into a second CWallet, so a check on the result sees what was stored
    // and not what the live wallet holds in memory.
    std::unique_ptr<CWallet> Reloaded() const
    {
        auto pwallet = std::make_unique<CWallet>(strWalletFile);
        bool fFirstRun = false;
        // EXPECT, not ASSERT: a fatal gtest assertion returns without a value, which does not
        // compile in a function returning a pointer.
        EXPECT_EQ(pwallet->LoadWallet(fFirstRun), WALLET_LOAD_OK);
        return pwallet;
    }
};

} // namespace

TEST_F(RPCMultiSendTest, AddDeleteAndTheirErrors)
{
    const std::string strEmpty =
        "[{\"MultiSendStake Activated?\":false,\"MultiSendMasternode Activated?\":false},"
        "\"MultiSend Addresses to Send To:\",{}]";
    EXPECT_EQ(CallRPC("multisend", "[\"print\"]").write(), strEmpty);
    const std::string strHelpStart = "multisend <command>";
    // Covers no argument, too many, a command word in the wrong case and an unknown word; each
    // must end in the usage text.
    for (const char* psz : {"[]", "[\"a\", \"b\", \"c\"]", "[\"Print\"]", "[\"nonsense\"]"})
        EXPECT_EQ(RPCUsageOf("multisend", psz), strHelpStart) << psz;

    EXPECT_TRUE(CallRPC("multisend", Params(Address(1), "60")).isArray());
    // A leading plus sign parses, so the list now stands at 60 + 20 = 80 percent.
    EXPECT_TRUE(CallRPC("multisend", Params(Address(2), "+20")).isArray());
    // The cases lean on the two entries above. 21 is the smallest percent that overflows, 80 + 21
    // = 101. Repeating Address(1) with 10 would reach only 90, so the duplicate rule alone rejects
    // it. Valid indexes are 0 and 1, which makes 2 the first one out of range.
    const RPCErrorCase errors[] = {
        {Params("nonsense", "10"), -5, "Invalid KLQ address"},
        {Params(Address(3), "ten"), -1, "bad lexical cast: source type value could not be interpreted as target"},
        {Params(Address(3), "-5"), -8, "Invalid parameter, expected valid percentage"},
        {Params(Address(3), "0"), -8, "Sending 0% of stake is not valid"},
        {Params(Address(3), "-0"), -8, "Sending 0% of stake is not valid"},
        {Params(Address(3), "21"), -8, "Failed to add to MultiSend vector, the sum of your MultiSend is greater than 100%"},
        {Params(Address(1), "10"), -8, "Failed to add to MultiSend vector, cannot use the same address twice"},
        {Params("delete", "x"), -1, "bad lexical cast: source type value could not be interpreted as target"},
        {Params("delete", "2"), -8, "Invalid parameter, no MultiSend entry at that index"},
        {Params("delete", "-1"), -8, "Invalid parameter, no MultiSend entry at that index"},
        {Params("disable", "nonsense"), -5, "address you want to disable is not valid"},
    };
    for (const RPCErrorCase& c : errors) EXPECT_RPC_ERROR("multisend", c.strParams, c.nCode, c.strMessage);
    EXPECT_EQ(wallet->vMultiSendEntries.size(), 2u) << "no failed call changed the list";
    EXPECT_EQ(Reloaded()->vMultiSendEntries.size(), 2u) << "nor the records";

    // Deleting index 0 removes Address(1), and Address(2) moves down from index 1 to 0.
    EXPECT_EQ(CallRPC("multisend", Params("delete", "0")).write(),
              "[{\"MultiSendStake Activated?\":false,\"MultiSendMasternode Activated?\":false},"
              "\"MultiSend Addresses to Send To:\",{\"Address 0\":\"" + Address(2) + "\",\"Percent\":20}]");
    // 20 + 80 is exactly 100, which the limit still allows.
    EXPECT_TRUE(CallRPC("multisend", Params(Address(3), "80")).isArray());
    const auto reloaded = Reloaded();
    EXPECT_EQ(reloaded->vMultiSendEntries,
              (std::vector<std::pair<std::string, int>>{{Address(2), 20}, {Address(3), 80}}));

    // On a locked wallet the address and percent are tested first.
    {
        LOCK(wallet->cs_wallet);
        ASSERT_TRUE(wallet->EncryptWallet(SecureString("pass")));
    }
    EXPECT_RPC_ERROR("multisend", Params("nonsense", "1"), -5, "Invalid KLQ address");
    // The list is already at 100 percent, yet the error is the passphrase one, so the lock is
    // tested before the sum.
    EXPECT_RPC_ERROR("multisend", Params(Address(4), "1"), -13,
                     "Error: Please enter the wallet passphrase with walletpassphrase first.");
}

TEST_F(RPCMultiSendTest, SwitchesDisabledAddressesAndClear)
{
    // An empty list and a list with a bad address share one message; only the codes differ, -32600
    // here and -5 below.
    EXPECT_RPC_ERROR("multisend", "[\"enablestake\"]", -32600, "Unable to activate MultiSend, check MultiSend vector");
    {
        LOCK(wallet->cs_wallet);
        wallet->vMultiSendEntries = {{"notanaddress", 10}, {Address(1), 10}};
    }
    EXPECT_RPC_ERROR("multisend", "[\"activatemasternode\"]", -5, "Unable to activate MultiSend, check MultiSend vector");
    wallet->vMultiSendEntries = {{Address(1), 10}};
    // The direct assignment changes memory only. Writing the record too gives the later clear a
    // stored entry to remove.
    ASSERT_TRUE(CWalletDB(strWalletFile).WriteMultiSend(wallet->vMultiSendEntries));
    CallRPC("multisend", "[\"enablestake\"]");
    CallRPC("multisend", "[\"enablemasternode\"]");
    EXPECT_TRUE(wallet->fMultiSendOnStake && wallet->fMultiSendOnMasternodeReward);
    CallRPC("multisend", Params("disable", Address(5)));
    const UniValue report = CallRPC("multisend", Params("disable", Address(5)));
    // Disabling one address twice keeps both entries. The report repeats its key, so it is
    // compared as text, where both show.
    EXPECT_EQ(report[1].write(),
              "{\"Disabled From Sending\":\"" + Address(5) + "\",\"Disabled From Sending\":\"" + Address(5) + "\"}");
    {
        const auto reloaded = Reloaded();
        EXPECT_TRUE(reloaded->fMultiSendOnStake && reloaded->fMultiSendOnMasternodeReward);
        EXPECT_EQ(reloaded->vMultiSendDisabledAddresses.size(), 2u);
    }
    CallRPC("multisend", "[\"enableall\"]");
    EXPECT_TRUE(wallet->vMultiSendDisabledAddresses.empty());
    EXPECT_TRUE(Reloaded()->vMultiSendDisabledAddresses.empty());

    CallRPC("multisend", "[\"deactivate\"]");
    EXPECT_FALSE(wallet->fMultiSendOnStake || wallet->fMultiSendOnMasternodeReward);
    // Switches stake sending on again; otherwise the off state checked after clear could simply
    // come from the deactivate.
    CallRPC("multisend", "[\"activatestake\"]");

    // Clear empties the list and stores the switches off as well.
    EXPECT_EQ(CallRPC("multisend", "[\"clear\"]").write(), "{\"Erased from database\":true,\"Erased from RAM\":true}");
    const auto reloaded = Reloaded();
    EXPECT_TRUE(reloaded->vMultiSendEntries.empty());
    EXPECT_FALSE(reloaded->fMultiSendOnStake) << "a cleared MultiSend stays off after a restart";

    // A wallet without a file: nothing erased from a database.
    CWallet memoryOnly;
    // Commands now act on a wallet built without a file name, so clear can only report the RAM
    // part as done.
    LoadWalletForCommands(&memoryOnly);
    EXPECT_EQ(CallRPC("multisend", "[\"clear\"]").write(), "{\"Erased from database\":false,\"Erased from RAM\":true}");
}
