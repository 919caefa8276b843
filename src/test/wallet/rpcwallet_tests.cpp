// The wallet commands through the node's command table on a funded chain
// wallet: the shared helpers (account parameter, unlock guard, account
// balance, JSON forms), the receiving and amount commands, the sending and
// signing commands and the output listing, with their error codes.
#include "chain/main.h"
#include "chain/txmempool.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcserver.h"
#include "rpc/rpcutil.h"
#include "script/base58.h"
#include "script/standard.h"
#include "test/util/rpc_call.h"
#include "test/util/script_keys.h"
#include "test/util/wallet_chain_setup.h"
#include "wallet/rpcwallet.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Runs the wallet commands against a chain wallet that starts with four funded coins and a
// topped-up key pool. SetUp registers the commands and then publishes the wallet through both
// pwalletMain and RegisterNodeWallet, since the calls carry no wallet of their own; TearDown
// clears both before the base goes down. Tests call through CallRPC or Str, usually pay an address
// from ForeignAddress, and compare the reply, the error or the entries of mapWallet. State builds
// up inside a test, so later expectations rest on the payments, blocks and locks before them.
class RPCWalletTest : public WalletChainTest
{
protected:
    void SetUp() override
    {
        WalletChainTest::SetUp();
        RegisterWalletRPCCommands(rpcCommandTable);
        vCoins = node.FundCoins(4);
        {
            // The inner scope gives up cs_wallet before the wallet is published.
            LOCK(wallet->cs_wallet);
            ASSERT_TRUE(wallet->TopUpKeyPool(3));
        }
        pwalletMain = wallet.get();
        RegisterNodeWallet(wallet.get());
    }
    void TearDown() override
    {
        // Both handles are cleared while the wallet still exists, so neither dangles during the
        // base teardown.
        RegisterNodeWallet(nullptr);
        pwalletMain = nullptr;
        WalletChainTest::TearDown();
    }

    std::string Str(const std::string& strMethod, const std::string& strParams = "[]")
    {
        // get_str throws when the reply is not a string, so a wrong reply type fails the test here
        // instead of passing on an empty value.
        return CallRPC(strMethod, strParams).get_str();
    }

    // A key-hash address of a key the wallet does not hold.
    static std::string ForeignAddress(int n = 30)
    {
        // Fixed keys make the address the same on each run; another n gives a second payee, as 31
        // does in the sendmany test.
        return CGorvaneAddress(FixedKey(n).GetPubKey().GetID()).ToString();
    }

    // The raw key is needed where an address is not enough: an address holds only the hash of a
    // key, so a multisignature script cannot be built from the address of a foreign key.
    static std::string PubKeyHex(int n)
    {
        const CPubKey pubkey = FixedKey(n).GetPubKey();
        return BytesToHex(pubkey.begin(), pubkey.end());
    }

    // Encrypting leaves the wallet locked, which callers rely on. A failed ASSERT returns only
    // from this helper, and the calling test goes on.
    void Encrypt()
    {
        ASSERT_TRUE(wallet->EncryptWallet(SecureString("passphrase")));
        ASSERT_TRUE(wallet->IsLocked());
    }

    // The outputs the wallet can spend at the start; tests pass them to Pay as inputs.
    std::vector<TestCoin> vCoins;
};

} // namespace

TEST_F(RPCWalletTest, HelpersAccountGuardAndJSONForms)
{
    // The empty string is a valid name, the default account, whereas "*" is refused because it
    // stands for all accounts.
    EXPECT_EQ(AccountFromJSON(UniValue("")), "");
    EXPECT_EQ(AccountFromJSON(UniValue("tabby")), "tabby");
    EXPECT_RPC_ERROR("getnewaddress", "[\"*\"]", RPCERR_INVALID_ACCOUNT_NAME, "Invalid account name");
    EXPECT_RPC_ERROR("getnewaddress", "[5]", RPCERR_MISC, "JSON value is not a string as expected");

    // Accounting entries alone make the balance of an account without
    // transactions.
    {
        CWalletDB walletdb(wallet->strWalletFileName);
        CAccountingEntry entry;
        entry.strAccount = "moved";
        entry.nAmount = 7 * COIN;
        entry.nTime = 1000;
        entry.strOtherAccount = "other";
        ASSERT_TRUE(walletdb.WriteAccountingEntry(entry));
        LOCK(wallet->cs_wallet);
        // The account "moved" has no transactions, so the whole sum of 7 coins comes from the
        // entry just written.
        EXPECT_EQ(SumAccountBalance(walletdb, "moved", 1, MINE_SPENDABLE), 7 * COIN);

        UniValue all(UniValue::VARR), mine(UniValue::VARR);
        // "*" lists an entry of whatever account. The next call names the other side of the move,
        // which is not the entry's own account, and so adds nothing.
        AccountingEntryToJSON(entry, "*", all);
        AccountingEntryToJSON(entry, "other", mine);
        EXPECT_EQ(all.write(), "[{\"account\":\"moved\",\"category\":\"move\",\"time\":1000,\"amount\":7.00000000,"
                               "\"otheraccount\":\"other\",\"comment\":\"\"}]");
        EXPECT_EQ(mine.size(), 0u);
    }

    // With nothing configured, the block of disabled addresses is left out altogether, while the
    // list of payees stays as an empty object.
    EXPECT_EQ(MultiSendToJSON().write(),
              "[{\"MultiSendStake Activated?\":false,\"MultiSendMasternode Activated?\":false},"
              "\"MultiSend Addresses to Send To:\",{}]");
    wallet->vMultiSendDisabledAddresses = {"a1", "a2"};
    wallet->vMultiSendEntries = {{"b1", 10}, {"b2", 20}};
    // The object repeats the key "Disabled From Sending", which a lookup by key could not tell
    // apart, so the whole text is compared.
    EXPECT_EQ(MultiSendToJSON().write(),
              "[{\"MultiSendStake Activated?\":false,\"MultiSendMasternode Activated?\":false},"
              "{\"Disabled From Sending\":\"a1\",\"Disabled From Sending\":\"a2\"},"
              "\"MultiSend Addresses to Send To:\","
              "{\"Address 0\":\"b1\",\"Percent\":10,\"Address 1\":\"b2\",\"Percent\":20}]");
    EXPECT_EQ(SumMultiSendPercent(), 30u);

    UniValue entry(UniValue::VOBJ);
    // A destination without an address adds no field at all, not an empty one.
    PushAddressField(entry, CNoDestination());
    EXPECT_EQ(entry.size(), 0u);
    PushAddressField(entry, FixedKey(30).GetPubKey().GetID());
    EXPECT_EQ(find_value(entry, "address").get_str(), ForeignAddress());

    EXPECT_EQ(PassphraseHelpText(), "");
    // Only the registered wallet is taken away here, and the help text must cope with having none.
    RegisterNodeWallet(nullptr);
    EXPECT_EQ(PassphraseHelpText(), "") << "without a wallet";
    RegisterNodeWallet(wallet.get());
}

TEST_F(RPCWalletTest, LockedAndStakingOnlyUnlockRefuseSpendingAndSigning)
{
    // Taken before encryption, so the wallet owns the key in all the states tested below.
    const std::string strMine = Str("getnewaddress");
    Encrypt();
    EXPECT_EQ(PassphraseHelpText(), "\nRequires wallet passphrase to be set with walletpassphrase call.");
    const std::string strUnlock = "Error: Please enter the wallet passphrase with walletpassphrase first.";
    // The row with "not an address" shows that the unlock guard comes before the address is
    // parsed; in the opposite order it would give the "Invalid address" type error.
    const std::vector<std::pair<std::string, std::string>> calls = {
        {"sendtoaddress", "[\"" + ForeignAddress() + "\", 1]"},
        {"sendtoaddressix", "[\"" + ForeignAddress() + "\", 1]"},
        {"sendfrom", "[\"\", \"" + ForeignAddress() + "\", 1]"},
        {"sendmany", "[\"\", {\"" + ForeignAddress() + "\": 1}]"},
        {"signmessage", "[\"" + strMine + "\", \"m\"]"},
        {"signmessage", "[\"not an address\", \"m\"]"},
    };
    // The locked round must come first, because the second round unlocks the wallet and does not
    // lock it again.
    for (const bool fStakingOnly : {false, true}) {
        SCOPED_TRACE(fStakingOnly ? "unlocked for staking only" : "locked");
        // The second argument limits the unlock to staking. The keys are available then, yet
        // spending and signing must still ask for the passphrase.
        if (fStakingOnly) ASSERT_TRUE(wallet->Unlock(SecureString("passphrase"), true));
        for (const auto& call : calls) EXPECT_RPC_ERROR(call.first, call.second, RPCERR_UNLOCK_NEEDED, strUnlock);
    }
    // A full unlock on top of the staking one clears the restriction without locking in between.
    ASSERT_TRUE(wallet->Unlock(SecureString("passphrase"), false));
    EXPECT_FALSE(wallet->fUnlockAnonymizeOnly);
    EXPECT_NO_THROW(RequireUnlockedWallet());
    // A compact signature has 65 bytes, which is 22 groups of three in base64 with padding: 22 * 4
    // = 88 characters.
    EXPECT_EQ(CallRPC("signmessage", "[\"" + strMine + "\", \"m\"]").get_str().size(), 88u);
}

TEST_F(RPCWalletTest, ReceivingAddressesAndAccounts)
{
    const std::string strNew = Str("getnewaddress");
    const std::string strTabby = Str("getnewaddress", "[\"tabby\"]");
    // The account keeps a current address of its own, separate from the one getnewaddress just
    // handed out under the same label.
    const std::string strAccount1 = Str("getaccountaddress", "[\"tabby\"]");
    EXPECT_EQ(Str("getaccountaddress", "[\"tabby\"]"), strAccount1) << "unpaid: the same address";
    EXPECT_NE(strAccount1, strTabby);
    // The argument is accepted and has no effect: the address goes into no account, as the listing
    // of the default account shows.
    const std::string strChange = Str("getrawchangeaddress", "[\"ignored\"]");

    const UniValue byAccount = CallRPC("getaddressesbyaccount", "[\"tabby\"]");
    std::vector<std::string> vAddresses;
    for (size_t i = 0; i < byAccount.size(); i++) vAddresses.push_back(byAccount[i].get_str());
    // The listing promises no order of creation, so both sides are sorted before they are
    // compared.
    std::sort(vAddresses.begin(), vAddresses.end());
    std::vector<std::string> vExpected = {strTabby, strAccount1};
    std::sort(vExpected.begin(), vExpected.end());
    EXPECT_EQ(vAddresses, vExpected);
    EXPECT_EQ(CallRPC("getaddressesbyaccount", "[\"\"]").write(), "[\"" + strNew + "\"]")
        << "the change address belongs to no account";

    // Paying the account's address (unconfirmed) moves the account on.
    const CTransaction tx =
        Pay({vCoins[0]}, {CTxOut(vCoins[0].txout.nValue, ScriptForDestination(CGorvaneAddress(strAccount1).Get()))});
    ASSERT_TRUE(AcceptToPool(tx));
    const std::string strAccount2 = Str("getaccountaddress", "[\"tabby\"]");
    EXPECT_NE(strAccount2, strAccount1);
    // The three are the getnewaddress one, the paid one and its successor.
    EXPECT_EQ(CallRPC("getaddressesbyaccount", "[\"tabby\"]").size(), 3u) << "the old address keeps its label";

    // The key pool of an encrypted, locked wallet runs out.
    mapOptions["-keypool"] = "2";
    Encrypt();
    // mapOptions is global, so the small pool size is removed as soon as encryption has used it,
    // or it would carry over into later tests.
    mapOptions.erase("-keypool");
    // Successful calls use up keys that a locked wallet cannot replace. The limit of 10 ends the
    // loop even if the pool never runs dry, and the checks below then fail.
    for (int i = 0; i < 10 && RPCErrorOf("getrawchangeaddress", "[]").nCode == 0; i++) {
    }
    const std::string strRanOut = "Error: Keypool ran out, please call keypoolrefill first";
    EXPECT_RPC_ERROR("getrawchangeaddress", "[]", RPCERR_KEYPOOL_EMPTY, strRanOut);
    EXPECT_RPC_ERROR("getnewaddress", "[]", RPCERR_KEYPOOL_EMPTY, strRanOut);
    // A fresh account has no current address yet, so it must draw a key too.
    EXPECT_RPC_ERROR("getaccountaddress", "[\"fresh\"]", RPCERR_KEYPOOL_EMPTY, strRanOut);
}

TEST_F(RPCWalletTest, ReceivedAmountsAndBalances)
{
    const std::string strA = Str("getnewaddress", "[\"acct\"]");
    const CScript scriptA = ScriptForDestination(CGorvaneAddress(strA).Get());
    // Two outputs to A in one transaction, in the pool.
    const CAmount nHalf = vCoins[0].txout.nValue / 2;
    // Both outputs pay the same script, so amounts must add up per address while ids are still
    // listed per output.
    const CTransaction tx = Pay({vCoins[0]}, {CTxOut(nHalf, scriptA), CTxOut(nHalf, scriptA)});
    ASSERT_TRUE(AcceptToPool(tx));

    // The default depth is 1, so the payment in the pool counts for nothing; with 0 in the next
    // call both halves count.
    EXPECT_EQ(CallRPC("getreceivedbyaddress", "[\"" + strA + "\"]").write(), "0.00000000");
    EXPECT_EQ(CallRPC("getreceivedbyaddress", "[\"" + strA + "\", 0]").getValStr(),
              AmountToJSON(2 * nHalf).getValStr());
    EXPECT_EQ(CallRPC("getreceivedbyaddress", "[\"" + ForeignAddress() + "\", \"x\"]").write(), "0")
        << "a foreign address: the plain 0, minconf unread";
    EXPECT_RPC_ERROR("getreceivedbyaddress", "[\"nope\"]", RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid KLQ address");

    const UniValue listed = CallRPC("listreceivedbyaddress", "[0]");
    // Two outputs to one address make one row.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(find_value(listed[0], "address").get_str(), strA);
    EXPECT_EQ(find_value(listed[0], "account").get_str(), "acct");
    EXPECT_EQ(find_value(listed[0], "confirmations").get_int(), 0);
    EXPECT_EQ(find_value(listed[0], "txids").size(), 2u) << "one id per output";
    EXPECT_EQ(CallRPC("listreceivedbyaddress", "[1]").size(), 0u);
    // The second argument also lists addresses without a payment deep enough, with zero amounts
    // and no ids.
    const UniValue withEmpty = CallRPC("listreceivedbyaddress", "[1, true]");
    ASSERT_EQ(withEmpty.size(), 1u);
    EXPECT_EQ(withEmpty[0].write(), "{\"address\":\"" + strA + "\",\"account\":\"acct\",\"amount\":0.00000000,"
                                     "\"confirmations\":0,\"bcconfirmations\":0,\"txids\":[]}");
    EXPECT_EQ(CallRPC("listreceivedbyaccount", "[0]").write(),
              "[{\"account\":\"acct\",\"amount\":" + AmountToJSON(2 * nHalf).write() +
                  ",\"confirmations\":0,\"bcconfirmations\":0}]");
    EXPECT_RPC_ERROR("listreceivedbyaddress", "[1, 5]", RPCERR_MISC, "JSON value is not a boolean as expected");

    node.Extend(1, {tx});
    // The wallet paid itself without a fee, so its total is still that of the four coins.
    const CAmount nWallet = 4 * vCoins[0].txout.nValue;
    EXPECT_EQ(CallRPC("getbalance").getValStr(), AmountToJSON(nWallet).getValStr());
    EXPECT_EQ(CallRPC("getbalance", "[\"*\"]").getValStr(), AmountToJSON(nWallet).getValStr());
    EXPECT_EQ(CallRPC("getbalance", "[\"acct\"]").getValStr(), AmountToJSON(2 * nHalf).getValStr());
    // The block just added gives the payment one confirmation, one short of the two asked for.
    EXPECT_EQ(CallRPC("getbalance", "[\"acct\", 2]").getValStr(), "0.00000000");
    EXPECT_RPC_ERROR("getbalance", "[\"acct\", \"1\"]", RPCERR_MISC, "JSON value is not an integer as expected");
}

TEST_F(RPCWalletTest, SendCommandErrors)
{
    const std::string strTo = ForeignAddress();
    // The wallet keeps 10 coins of the supply, in a fresh coin.
    std::vector<CTxOut> vOut = {CTxOut(10 * COIN, node.scriptPayee)};
    for (const TestCoin& coin : vCoins) vOut.emplace_back(coin.txout.nValue, PayToKeyHashScript(FixedKey(30).GetPubKey()));
    // The 10 coins of the first output are taken from the last foreign one, so inputs and outputs
    // balance.
    vOut.back().nValue -= 10 * COIN;
    node.Extend(1, {Pay(vCoins, vOut)});
    // Recorded after the setup payment, so the final count sees only what the failing commands
    // might add.
    std::set<uint256> setBefore;
    {
        LOCK(wallet->cs_wallet);
        for (const auto& item : wallet->mapWallet) setBefore.insert(item.first);
    }
    // One coin more than the wallet holds, so the send fails whatever the fee.
    const std::string strAll = "11";
    // Some rows fail for less obvious reasons. The sendtoaddressix amount is covered, but the only
    // coin has one confirmation instead of six. A null minconf is a type error in sendfrom, not an
    // omitted argument. The account "empty" has no balance although the wallet does. An empty
    // sendmany object is refused because its total is not positive. For signmessage, a malformed
    // address is a type error, while a valid one without its key is a wallet error.
    const std::vector<std::pair<std::string, RPCErrorCase>> cases = {
        {"sendtoaddress", {"[\"" + strTo + "\", 0]", RPCERR_TYPE, "Invalid amount"}},
        {"sendtoaddress", {"[\"" + strTo + "\", -1]", RPCERR_TYPE, "Invalid amount"}},
        {"sendtoaddress", {"[\"bad\", 1]", RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid KLQ address"}},
        {"sendtoaddress", {"[\"" + strTo + "\", 1, 5]", RPCERR_MISC, "JSON value is not a string as expected"}},
        {"sendtoaddress", {"[\"" + strTo + "\", " + strAll + "]", RPCERR_INSUFFICIENT_FUNDS, "Insufficient funds"}},
        {"sendtoaddressix",
         {"[\"" + strTo + "\", 1]", RPCERR_WALLET,
          "Insufficient funds. VelorTX requires inputs with at least 6 confirmations, you might need to wait a few "
          "minutes and try again."}},
        {"sendfrom", {"[\"*\", \"" + strTo + "\", 1]", RPCERR_INVALID_ACCOUNT_NAME, "Invalid account name"}},
        {"sendfrom", {"[\"\", \"" + strTo + "\", 1, null]", RPCERR_MISC, "JSON value is not an integer as expected"}},
        {"sendfrom", {"[\"empty\", \"" + strTo + "\", 1]", RPCERR_INSUFFICIENT_FUNDS, "Account has insufficient funds"}},
        {"sendmany",
         {"[\"\", {\"" + strTo + "\": 1, \"" + strTo + "\": 2}]", RPCERR_INVALID_PARAMETER,
          "Invalid parameter, duplicated address: " + strTo}},
        {"sendmany",
         {"[\"\", {\"" + strTo + "\": 1, \"bad\": 2}]", RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid KLQ address: bad"}},
        {"sendmany", {"[\"\", {}]", RPCERR_INSUFFICIENT_FUNDS, "Transaction amounts must be positive"}},
        {"sendmany", {"[\"\", {\"" + strTo + "\": 0}]", RPCERR_TYPE, "Invalid amount"}},
        {"sendmany", {"[\"empty\", {\"" + strTo + "\": 1}]", RPCERR_INSUFFICIENT_FUNDS, "Account has insufficient funds"}},
        {"signmessage", {"[\"bad\", \"m\"]", RPCERR_TYPE, "Invalid address"}},
        {"signmessage", {"[\"" + strTo + "\", \"m\"]", RPCERR_WALLET, "Private key not available"}},
        {"addmultisigaddress", {"[1, [], \"*\"]", RPCERR_INVALID_ACCOUNT_NAME, "Invalid account name"}},
        {"listunspent", {"[1, 2, [\"" + strTo + "\", \"" + strTo + "\"]]", RPCERR_INVALID_PARAMETER,
                         "Invalid parameter, duplicated address: " + strTo}},
        {"listunspent", {"[1, 2, [\"bad\"]]", RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid KLQ address: bad"}},
        {"listunspent", {"[\"1\"]", RPCERR_TYPE, "Expected type number, got string"}},
    };
    for (const auto& c : cases) EXPECT_RPC_ERROR(c.first, c.second.strParams, c.second.nCode, c.second.strMessage);

    // A script address parses correctly but names a script instead of a key, so it gets a message
    // of its own.
    const CScript scriptRedeem = BuildMultisigScript(1, {FixedKey(40).GetPubKey()});
    const std::string strScriptAddress = CGorvaneAddress(CScriptID(scriptRedeem)).ToString();
    EXPECT_RPC_ERROR("signmessage", "[\"" + strScriptAddress + "\", \"m\"]", RPCERR_TYPE,
                     "Address does not refer to key");
    // Too few arguments here and too many in the next call both give the usage line.
    EXPECT_EQ(RPCUsageOf("sendtoaddress", "[1]"), "sendtoaddress \"KLQaddress\" amount ( \"comment\" \"comment-to\" )");
    EXPECT_EQ(RPCUsageOf("signmessage", "[1, 2, 3]"), "signmessage \"KLQaddress\" \"message\"");

    // None of these made a transaction.
    LOCK(wallet->cs_wallet);
    EXPECT_EQ(wallet->mapWallet.size(), setBefore.size());
}

TEST_F(RPCWalletTest, SendsStoreCommentsAndAccountsAndSpendOnce)
{
    const std::string strTo = ForeignAddress();
    const uint256 txid1(Str("sendtoaddress", "[\"" + strTo + "\", 1.5, \"for\", \"whom\"]"));
    // An empty comment and a null one are both accepted, and neither is stored.
    const uint256 txid2(Str("sendtoaddress", "[\"" + strTo + "\", 1, \"\", null]"));
    const uint256 txid3(Str("sendmany", "[\"\", {\"" + strTo + "\": 1, \"" + ForeignAddress(31) + "\": 2}, 1, \"c\"]"));
    const uint256 txid4(Str("sendfrom", "[\"\", \"" + strTo + "\", 0.25]"));
    // Taken after the sends, with cs_main ahead of cs_wallet; the references into mapWallet below
    // are read under the lock.
    LOCK2(cs_main, wallet->cs_wallet);
    for (const uint256& txid : {txid1, txid2, txid3, txid4}) {
        EXPECT_TRUE(mempool.HasTx(txid));
        // This must come before the lookups below: operator[] on a missing id would insert an
        // empty transaction instead of failing.
        ASSERT_EQ(wallet->mapWallet.count(txid), 1u);
    }
    const CWalletTx& wtx1 = wallet->mapWallet[txid1];
    EXPECT_EQ(wtx1.mapValue.at("comment"), "for");
    EXPECT_EQ(wtx1.mapValue.at("to"), "whom");
    EXPECT_EQ(wallet->mapWallet[txid2].mapValue.count("comment"), 0u);
    EXPECT_EQ(wallet->mapWallet[txid2].mapValue.count("to"), 0u);
    EXPECT_EQ(wallet->mapWallet[txid3].mapValue.at("comment"), "c");
    EXPECT_EQ(wallet->mapWallet[txid3].vout.size(), 3u) << "two payees and the change";
    EXPECT_EQ(wallet->mapWallet[txid4].strFromAccount, "");

    // The payments spend different coins.
    std::set<COutPoint> setSpent;
    // insert reports false for an output already in the set, so two payments that share an input
    // are caught.
    for (const uint256& txid : {txid1, txid2, txid3, txid4})
        for (const CTxIn& txin : wallet->mapWallet[txid].vin) EXPECT_TRUE(setSpent.insert(txin.prevout).second);
}

TEST_F(RPCWalletTest, MultisigAddressAndSignedMessage)
{
    const std::string strMine = Str("getnewaddress");
    const std::string strAddr =
        Str("addmultisigaddress", "[1, [\"" + strMine + "\", \"" + PubKeyHex(30) + "\"], \"shared\"]");
    const CGorvaneAddress address(strAddr);
    CScriptID scriptID;
    // std::get throws on a different alternative, so the type is asserted first.
    ASSERT_TRUE(std::holds_alternative<CScriptID>(address.Get()));
    scriptID = std::get<CScriptID>(address.Get());
    {
        LOCK(wallet->cs_wallet);
        // The redeem script must be in the wallet, because the address holds only its hash.
        EXPECT_TRUE(wallet->HasScript(scriptID));
        EXPECT_EQ(wallet->mapAddressBook[scriptID].name, "shared");
        EXPECT_EQ(wallet->mapAddressBook[scriptID].purpose, "send");
    }
    const std::string strTwo = Str("addmultisigaddress", "[1, [\"" + PubKeyHex(32) + "\"]]");
    LOCK(wallet->cs_wallet);
    // The account was left out, so the entry has the empty label.
    EXPECT_EQ(wallet->mapAddressBook[std::get<CScriptID>(CGorvaneAddress(strTwo).Get())].name, "");

    // An empty message must sign and verify like any other.
    for (const std::string& strMessage : {std::string(""), std::string("a message")}) {
        const std::string strSig = Str("signmessage", "[\"" + strMine + "\", \"" + strMessage + "\"]");
        EXPECT_EQ(strSig.size(), 88u);
        EXPECT_TRUE(CallRPC("verifymessage", "[\"" + strMine + "\", \"" + strSig + "\", \"" + strMessage + "\"]")
                        .get_bool());
        // A signature over a different message gives false, not an error.
        EXPECT_FALSE(CallRPC("verifymessage", "[\"" + strMine + "\", \"" + strSig + "\", \"other\"]").get_bool());
    }
}

TEST_F(RPCWalletTest, ListUnspentFiltersByDepthAndAddress)
{
    const std::string strA = Str("getnewaddress", "[\"acct\"]");
    const CTransaction tx =
        Pay({vCoins[0]}, {CTxOut(vCoins[0].txout.nValue, ScriptForDestination(CGorvaneAddress(strA).Get()))});
    ASSERT_TRUE(AcceptToPool(tx));

    // The default depth of 1 leaves out the new payment, and its input is spent: 4 - 1 = 3. With
    // depth 0 the payment's output makes it 4 again.
    EXPECT_EQ(CallRPC("listunspent").size(), 3u);
    EXPECT_EQ(CallRPC("listunspent", "[0]").size(), 4u);
    // A minimum above the maximum matches nothing and is no error.
    EXPECT_EQ(CallRPC("listunspent", "[10, 5]").size(), 0u);
    // An empty address list means no filter, not an empty result.
    EXPECT_EQ(CallRPC("listunspent", "[0, 9999999, []]").size(), 4u);
    const UniValue onlyA = CallRPC("listunspent", "[0, 9999999, [\"" + strA + "\"]]");
    ASSERT_EQ(onlyA.size(), 1u);
    EXPECT_EQ(onlyA[0].write(), "{\"txid\":\"" + tx.GetHash().GetHex() + "\",\"vout\":0,\"address\":\"" + strA +
                                    "\",\"account\":\"acct\",\"scriptPubKey\":\"" +
                                    BytesToHex(tx.vout[0].scriptPubKey.begin(), tx.vout[0].scriptPubKey.end()) +
                                    "\",\"amount\":" + AmountToJSON(tx.vout[0].nValue).write() +
                                    ",\"confirmations\":0,\"spendable\":true}");
    {
        LOCK(wallet->cs_wallet);
        // vCoins[1] is still unspent, so the lock alone takes the default listing from 3 to 2.
        wallet->LockCoin(vCoins[1].outpoint);
    }
    EXPECT_EQ(CallRPC("listunspent").size(), 2u) << "a locked output is not listed";
}
