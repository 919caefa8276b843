// The wallet's history and account commands on a funded chain wallet: the
// send and receive entries with their categories and marks, the listing
// window, transactions since a block, one transaction in detail, account
// labels and balances, moves stored whole or not at all, and coin locks.
#include "chain/main.h"
#include "consensus/chainparams.h"
#include "consensus/core_io.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcserver.h"
#include "rpc/rpcutil.h"
#include "script/base58.h"
#include "script/standard.h"
#include "test/util/rpc_call.h"
#include "test/util/script_keys.h"
#include "test/util/wallet_chain_setup.h"
#include "wallet/rpchistory.h"
#include "wallet/rpcwallet.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <vector>

namespace {

// In units of 1/COIN, this is the 0.00100000 that the expected entries below show.
const CAmount FEE = 100000;

// Gives each test a chain wallet with four spendable coins, a few pooled keys and one address
// labelled "acct". Tests build transactions from the coins, enter them through the pool, a block
// or the wallet directly, and compare what the commands say about them.
class RPCHistoryTest : public WalletChainTest
{
protected:
    void SetUp() override
    {
        WalletChainTest::SetUp();
        RegisterWalletRPCCommands(rpcCommandTable);
        // Several coins are needed so that one test can make independent payments; spending the
        // same coin twice would make them conflicts.
        vCoins = node.FundCoins(4);
        {
            LOCK(wallet->cs_wallet);
            // The pool is filled so that getnewaddress below and the tests that draw keys find
            // some ready.
            ASSERT_TRUE(wallet->TopUpKeyPool(3));
        }
        // The wallet is attached before the first CallRPC, since getnewaddress already works on
        // it.
        pwalletMain = wallet.get();
        RegisterNodeWallet(wallet.get());
        strLabelled = CallRPC("getnewaddress", "[\"acct\"]").get_str();
        scriptLabelled = ScriptForDestination(CGorvaneAddress(strLabelled).Get());
    }
    void TearDown() override
    {
        // The wallet is detached from the node and the commands before the base class takes it
        // down, so neither keeps a pointer to a destroyed wallet.
        RegisterNodeWallet(nullptr);
        pwalletMain = nullptr;
        WalletChainTest::TearDown();
    }

    static std::string Address(int nKey) { return CGorvaneAddress(FixedKey(nKey).GetPubKey().GetID()).ToString(); }
    static CScript ScriptOf(int nKey) { return PayToKeyHashScript(FixedKey(nKey).GetPubKey()); }

    // Spends coin to 1 coin at the labelled address, 2 coins to a foreign
    // key and the rest (less the fee) to the unlabelled payee key: change.
    CTransaction PayLabelledAndForeign(const TestCoin& coin) const
    {
        // The coin must be worth more than 3 coins plus the fee, or the last output would go
        // negative. What the outputs leave over is exactly FEE.
        return Pay({coin}, {CTxOut(1 * COIN, scriptLabelled), CTxOut(2 * COIN, ScriptOf(30)),
                            CTxOut(coin.txout.nValue - 3 * COIN - FEE, node.scriptPayee)});
    }

    // Calls the entry builder directly, so that the filter and the minimum depth can be chosen
    // freely, which the commands do not offer in this form. The default depth of 0 admits pool
    // transactions; an entry out of the chain needs -1. LOCK2 takes cs_main before cs_wallet.
    UniValue Entries(const uint256& hash, const std::string& strAccount = "*", bool fLong = false,
                     IsMineFilter filter = MINE_SPENDABLE, int nMinDepth = 0)
    {
        UniValue ret(UniValue::VARR);
        LOCK2(cs_main, wallet->cs_wallet);
        AppendWalletTxEntries(Wtx(hash), strAccount, nMinDepth, fLong, ret, filter);
        return ret;
    }

    // The categories of the entries, in order.
    std::string Categories(const UniValue& entries)
    {
        std::string str;
        for (const UniValue& entry : entries.getValues())
            str += (str.empty() ? "" : ",") + find_value(entry, "category").get_str();
        return str;
    }

    // Puts a transaction in the wallet without the pool or a block. Its hashBlock names no block
    // of the chain, so it counts as neither confirmed nor pending. This is how a test gets an
    // orphaned reward or a conflicting spend.
    uint256 AddUnlinked(const CTransaction& tx)
    {
        CWalletTx wtx(wallet.get(), tx);
        wtx.hashBlock = uint256(5);
        wtx.nIndex = 1;
        LOCK(wallet->cs_wallet);
        wallet->AddToWallet(wtx, true);
        return tx.GetHash();
    }

    // Rounds to the nearest unit because the JSON number passes through a double. For 0.29 the
    // product is 28999999.999999996, and a plain cast would give one unit too little.
    static CAmount Amount(const UniValue& value) { return static_cast<CAmount>(llround(value.get_real() * COIN)); }

    std::string PayeeAddress() const
    {
        CTxDestination dest;
        // EXPECT is used because an ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(DestinationFromScript(node.scriptPayee, dest));
        return CGorvaneAddress(dest).ToString();
    }

    // Counts the stored move entries in the wallet file itself, not in memory, so a half-written
    // move would be seen. "*" stands for the entries of every account.
    size_t CountAccountingEntries()
    {
        std::list<CAccountingEntry> entries;
        CWalletDB(strWalletFile).ListAccountCreditDebit("*", entries);
        return entries.size();
    }

    std::vector<TestCoin> vCoins;
    std::string strLabelled;
    CScript scriptLabelled;
};

} // namespace

TEST_F(RPCHistoryTest, SendAndReceiveEntriesSkipChangeAndNegateTheFee)
{
    const CTransaction tx = PayLabelledAndForeign(vCoins[0]);
    ASSERT_TRUE(AcceptToPool(tx));
    // Output 0 pays an address of the wallet's own that has a label, so it appears twice: as a
    // send from the default account and as a receipt of "acct". The send has an empty account even
    // though the address is labelled. Each send carries the fee of the whole transaction, not a
    // share of it.
    const std::string strSendA = "{\"account\":\"\",\"address\":\"" + strLabelled +
                                 "\",\"category\":\"send\",\"amount\":-1.00000000,\"vout\":0,\"fee\":-0.00100000}";
    const std::string strSendF = "{\"account\":\"\",\"address\":\"" + Address(30) +
                                 "\",\"category\":\"send\",\"amount\":-2.00000000,\"vout\":1,\"fee\":-0.00100000}";
    const std::string strReceiveA = "{\"account\":\"acct\",\"address\":\"" + strLabelled +
                                    "\",\"category\":\"receive\",\"amount\":1.00000000,\"vout\":0}";
    // Sends in output order, then receives; the change gives neither.
    EXPECT_EQ(Entries(tx.GetHash()).write(), "[" + strSendA + "," + strSendF + "," + strReceiveA + "]");
    // The account filter splits the list: the sends belong to the empty account and the receipt to
    // "acct".
    EXPECT_EQ(Entries(tx.GetHash(), "").write(), "[" + strSendA + "," + strSendF + "]");
    EXPECT_EQ(Entries(tx.GetHash(), "acct").write(), "[" + strReceiveA + "]");
    EXPECT_EQ(Entries(tx.GetHash(), "other").write(), "[]");

    // The net amount and the fee as the wallet sees them, details, the hex.
    const UniValue detail = CallRPC("gettransaction", "[\"" + tx.GetHash().GetHex() + "\"]");
    // The coin at the labelled address and the change came back to the wallet, so just the 2
    // foreign coins count. The fee is reported beside the amount and not included in it.
    EXPECT_EQ(find_value(detail, "amount").write(), "-2.00000000");
    EXPECT_EQ(find_value(detail, "fee").write(), "-0.00100000");
    EXPECT_EQ(find_value(detail, "confirmations").get_int(), 0);
    EXPECT_EQ(find_value(detail, "details").write(), Entries(tx.GetHash()).write());
    EXPECT_EQ(find_value(detail, "hex").get_str(), EncodeTransactionHex(tx));
    // A transaction in the pool has no block, so the block fields are absent rather than empty.
    EXPECT_TRUE(find_value(detail, "blockhash").isNull());

    EXPECT_RPC_ERROR("gettransaction", "[\"" + uint256(99).GetHex() + "\"]", RPCERR_INVALID_ADDRESS_OR_KEY,
                     "Invalid or non-wallet transaction id");
    // Text that is not a hash gets the same answer as an unknown hash, not a parse error.
    EXPECT_RPC_ERROR("gettransaction", "[\"nonsense\"]", RPCERR_INVALID_ADDRESS_OR_KEY,
                     "Invalid or non-wallet transaction id");
    EXPECT_EQ(RPCUsageOf("gettransaction", "[]"), "gettransaction \"txid\" ( includeWatchonly )");

    // Mined: the block fields follow the confirmations.
    node.Extend(1, {tx});
    const UniValue mined = CallRPC("gettransaction", "[\"" + tx.GetHash().GetHex() + "\"]");
    EXPECT_EQ(find_value(mined, "confirmations").get_int(), 1);
    EXPECT_EQ(find_value(mined, "bcconfirmations").get_int(), 1);
    EXPECT_EQ(find_value(mined, "blockhash").get_str(), node.Tip()->GetBlockHash().GetHex());
    // The coinbase takes position 0 of the block, so the payment is at 1.
    EXPECT_EQ(find_value(mined, "blockindex").get_int(), 1);
    EXPECT_EQ(find_value(mined, "blocktime").get_int64(), static_cast<int64_t>(node.Tip()->nTime));
}

TEST_F(RPCHistoryTest, CategoriesOfRewardsMixingAndWatchOnly)
{
    const CScript scriptWatched = ScriptOf(10);
    {
        LOCK(wallet->cs_wallet);
        // The qualified call goes straight to the key store's own AddWatchOnly and bypasses any
        // override in the wallet.
        wallet->CBasicKeyStore::AddWatchOnly(scriptWatched);
    }
    const int nTip = node.Height();
    // One row is a stored transaction seen through one filter and one minimum depth. The same hash
    // appears twice where the filter or the depth changes the result.
    struct Case {
        uint256 hash;
        IsMineFilter filter;
        std::string strCategories;
        bool fWatchonly;
        int nMinDepth;
    };
    // The rewards differ in their last argument because the wallet keeps transactions by hash: the
    // first three have the same amount and script and would otherwise be one entry. A coinbase at
    // the tip is immature, while one linked at height 1 has enough blocks above it.
    const uint256 hashImmature = LinkToBlock(RewardTx(false, 5 * COIN, node.scriptPayee, 1), nTip);
    const uint256 hashMature = LinkToBlock(RewardTx(false, 5 * COIN, node.scriptPayee, 2), 1);
    const uint256 hashOrphan = AddUnlinked(RewardTx(false, 5 * COIN, node.scriptPayee, 3));
    // This coinstake sits at the same height as the immature coinbase, yet its category is
    // "receive": the immature mark goes to the coinbase.
    const uint256 hashStake = LinkToBlock(RewardTx(true, 7 * COIN, scriptLabelled, 4), nTip);
    const uint256 hashWatched = LinkToBlock(RewardTx(true, 7 * COIN, scriptWatched, 5), nTip);
    const CTransaction txMixed = PayLabelledAndForeign(vCoins[1]);
    const CTransaction txMarkedOther = PayLabelledAndForeign(vCoins[2]);
    ASSERT_TRUE(AcceptToPool(txMixed));
    ASSERT_TRUE(AcceptToPool(txMarkedOther));
    {
        LOCK(wallet->cs_wallet);
        // The mark counts only when the value is exactly "1". With "11" the sends keep their
        // ordinary category, so the value is compared whole and not by its first character.
        wallet->mapWallet[txMixed.GetHash()].mapValue["DS"] = "1";
        wallet->mapWallet[txMarkedOther.GetHash()].mapValue["DS"] = "11";
    }
    const Case cases[] = {
        {hashImmature, MINE_SPENDABLE, "immature", false, 0},
        {hashMature, MINE_SPENDABLE, "generate", false, 0},
        // Out of the chain (depth -1): below the listings' minimum depth.
        {hashOrphan, MINE_SPENDABLE, "", false, 0},
        {hashOrphan, MINE_SPENDABLE, "orphan", false, -1},
        {hashStake, MINE_SPENDABLE, "receive", false, 0},
        {hashWatched, MINE_SPENDABLE, "", false, 0},
        {hashWatched, MINE_ALL, "receive", true, 0},
        {txMixed.GetHash(), MINE_SPENDABLE, "kelvrin,kelvrin,receive", false, 0},
        {txMarkedOther.GetHash(), MINE_SPENDABLE, "send,send,receive", false, 0},
    };
    // An empty category string means that no entry was made at all. The watch-only mark is checked
    // on each entry, and a missing field counts as not true.
    for (const Case& c : cases) {
        const UniValue entries = Entries(c.hash, "*", false, c.filter, c.nMinDepth);
        EXPECT_EQ(Categories(entries), c.strCategories) << c.hash.GetHex();
        for (const UniValue& entry : entries.getValues())
            EXPECT_EQ(find_value(entry, "involvesWatchonly").isTrue(), c.fWatchonly) << c.hash.GetHex();
    }

    // An immature coinbase: no credit yet, the entry shows the full amount;
    // the long form marks rewards as generated.
    const UniValue immature = CallRPC("gettransaction", "[\"" + hashImmature.GetHex() + "\"]");
    EXPECT_EQ(find_value(immature, "amount").write(), "0.00000000");
    // The wallet spent nothing for a reward, so there is no fee field.
    EXPECT_TRUE(find_value(immature, "fee").isNull());
    EXPECT_EQ(find_value(immature, "details")[0].write(),
              "{\"account\":\"\",\"address\":\"" + PayeeAddress() +
                  "\",\"category\":\"immature\",\"amount\":5.00000000,\"vout\":0}");
    // Only the long form is asked here. The coinstake has the generated mark, and an ordinary
    // payment lacks the field altogether.
    EXPECT_TRUE(find_value(Entries(hashStake, "*", true)[0], "generated").isTrue());
    EXPECT_TRUE(find_value(Entries(txMixed.GetHash(), "*", true)[0], "generated").isNull());
    // Watch-only in gettransaction only when asked for.
    EXPECT_EQ(find_value(CallRPC("gettransaction", "[\"" + hashWatched.GetHex() + "\"]"), "details").size(), 0u);
    // The second argument adds watch-only outputs, so the 7 coins that gave no details in the call
    // above now count in the amount.
    EXPECT_EQ(find_value(CallRPC("gettransaction", "[\"" + hashWatched.GetHex() + "\", true]"), "amount").write(),
              "7.00000000");
}

TEST_F(RPCHistoryTest, CommonFieldsEndWithTheValueMapKeepingRepeatedNames)
{
    const CTransaction tx = PayLabelledAndForeign(vCoins[0]);
    ASSERT_TRUE(AcceptToPool(tx));
    {
        LOCK(wallet->cs_wallet);
        CWalletTx& wtx = wallet->mapWallet[tx.GetHash()];
        // Entries of the value map are appended after the wallet's own fields. The second one
        // reuses the name "txid" on purpose, to show that a repeated name is kept and not merged.
        wtx.mapValue["comment"] = "hello";
        wtx.mapValue["txid"] = "not the id";
    }
    const UniValue entry = Entries(tx.GetHash(), "*", true)[0];
    const std::vector<std::string> expected = {"account", "address", "category", "amount", "vout", "fee",
                                               "confirmations", "bcconfirmations", "txid", "walletconflicts",
                                               "time", "timereceived", "comment", "txid"};
    EXPECT_EQ(entry.getKeys(), expected);
    // The two txid fields are read by position, 8 for the wallet's own and 13 for the one from the
    // map, because a lookup by name would return just the first.
    EXPECT_EQ(entry.getValues()[8].get_str(), tx.GetHash().GetHex());
    EXPECT_EQ(entry.getValues()[13].get_str(), "not the id");
    EXPECT_EQ(entry.getValues()[9].write(), "[]");

    // A second spend of the same coin is a conflict of the first.
    const CTransaction txDouble = Pay({vCoins[0]}, {CTxOut(vCoins[0].txout.nValue - FEE, ScriptOf(31))});
    AddUnlinked(txDouble);
    EXPECT_EQ(find_value(Entries(tx.GetHash(), "*", true)[0], "walletconflicts").write(),
              "[\"" + txDouble.GetHash().GetHex() + "\"]");
    // Neither in the chain nor in the pool: the sends stay, no receives.
    EXPECT_EQ(Categories(Entries(txDouble.GetHash())), "send");
}

TEST_F(RPCHistoryTest, ListingWindowNeverReachesPastTheEntries)
{
    // n is the number of entries, nCount and nFrom are the request, and the last two are the
    // expected window. The start is nFrom capped at n, and the length is nCount capped at what is
    // left. For 10 entries, count 3 from 8 gives start 8 and length 2. The INT64_MAX row shows
    // that the two are not simply added, as their sum would overflow.
    struct Case {
        int64_t n, nCount, nFrom, nStart, nLength;
    };
    const Case cases[] = {
        {10, 10, 0, 0, 10},   {10, 0, 0, 0, 0},       {10, 3, 8, 8, 2},
        {10, 3, 10, 10, 0},   {10, 3, 11, 10, 0},     {0, 10, 0, 0, 0},
        {10, INT_MAX, INT_MAX, 10, 0}, {10, INT_MAX, 2, 2, 8}, {10, INT64_MAX, INT64_MAX, 10, 0},
    };
    for (const Case& c : cases) {
        const CListingWindow window = ComputeListingWindow(c.n, c.nCount, c.nFrom);
        EXPECT_EQ(window.nStart, c.nStart) << c.n << " " << c.nCount << " " << c.nFrom;
        EXPECT_EQ(window.nLength, c.nLength) << c.n << " " << c.nCount << " " << c.nFrom;
    }

    // The payment, the move and the second payment are made in this order because the positions
    // checked below rely on it.
    const CTransaction tx = PayLabelledAndForeign(vCoins[0]);
    ASSERT_TRUE(AcceptToPool(tx));
    ASSERT_EQ(CallRPC("move", "[\"\", \"acc\", 0.01, 1, \"note\"]").write(), "true");
    const CTransaction txLater = PayLabelledAndForeign(vCoins[1]);
    ASSERT_TRUE(AcceptToPool(txLater));

    // Oldest first: the older payment, the two moves, the newer payment with
    // its receive entry before its sends, each group by descending output.
    const UniValue listed = CallRPC("listtransactions", "[\"*\", 8]");
    // Eight entries is the sum of three for each payment and two for the move, so older history of
    // the wallet stays out of the list.
    ASSERT_EQ(listed.size(), 8u);
    // getValStr returns the text of numbers and strings alike, which lets fields of different
    // types be joined and compared in one check.
    auto field = [&](size_t i, const char* pszName) { return find_value(listed[i], pszName).getValStr(); };
    EXPECT_EQ(Categories(listed), "receive,send,send,move,move,receive,send,send");
    EXPECT_EQ(field(0, "txid"), tx.GetHash().GetHex());
    // The send for output 1 comes before the one for output 0, hence the text "10".
    EXPECT_EQ(field(1, "vout") + field(2, "vout"), "10");
    // The debit side of the move comes first. Its time is taken from the reply, since the clock
    // decides it.
    EXPECT_EQ(listed[3].write(), "{\"account\":\"\",\"category\":\"move\",\"time\":" + field(3, "time") +
                                     ",\"amount\":-0.01000000,\"otheraccount\":\"acc\",\"comment\":\"note\"}");
    EXPECT_EQ(field(4, "account") + field(4, "amount") + field(4, "otheraccount"), "acc0.01000000");
    EXPECT_EQ(field(5, "txid"), txLater.GetHash().GetHex());
    EXPECT_EQ(field(7, "vout"), "0");

    // The count selects the newest entries, but they are still returned oldest first.
    EXPECT_EQ(CallRPC("listtransactions", "[\"*\", 2]").write(),
              "[" + listed[6].write() + "," + listed[7].write() + "]");
    // Skipping the three newest entries, 5 to 7, and taking two leaves 3 and 4, which is exactly
    // the move.
    EXPECT_EQ(CallRPC("listtransactions", "[\"*\", 2, 3]").write(),
              "[" + listed[3].write() + "," + listed[4].write() + "]");
    EXPECT_EQ(CallRPC("listtransactions", "[\"*\", 0]").write(), "[]");
    EXPECT_EQ(CallRPC("listtransactions", "[\"*\", 10, 100000]").write(), "[]");
    EXPECT_EQ(CallRPC("listtransactions", "[\"*\", 2147483647, 2147483647]").write(), "[]");
    // The account filter leaves just the credit side of the move, and the largest count does no
    // harm.
    EXPECT_EQ(CallRPC("listtransactions", "[\"acc\", 2147483647]").write(), "[" + listed[4].write() + "]");
    EXPECT_EQ(CallRPC("listtransactions", "[\"acct\"]").size(), 2u) << "the two receive entries";
    EXPECT_EQ(CallRPC("listtransactions", "[\"unused\"]").write(), "[]");

    // When both count and from are negative, the count is reported. A string is refused for a
    // number, and a number for the watch-only flag.
    const RPCErrorCase errors[] = {
        {"[\"*\", -1]", RPCERR_INVALID_PARAMETER, "Negative count"},
        {"[\"*\", -1, -1]", RPCERR_INVALID_PARAMETER, "Negative count"},
        {"[\"*\", 1, -1]", RPCERR_INVALID_PARAMETER, "Negative from"},
        {"[\"*\", \"1\"]", RPCERR_MISC, "JSON value is not an integer as expected"},
        {"[\"*\", 1, 0, 1]", RPCERR_MISC, "JSON value is not a boolean as expected"},
    };
    for (const RPCErrorCase& c : errors) EXPECT_RPC_ERROR("listtransactions", c.strParams, c.nCode, c.strMessage);
    EXPECT_EQ(RPCUsageOf("listtransactions", "[\"*\", 1, 0, false, 5]"),
              "listtransactions ( \"account\" count from includeWatchonly)");
}

TEST_F(RPCHistoryTest, SinceBlockListsLaterTransactionsAndNamesTheResumeBlock)
{
    const CTransaction tx = PayLabelledAndForeign(vCoins[0]);
    node.Extend(1, {tx});
    const CTransaction txPool = PayLabelledAndForeign(vCoins[1]);
    ASSERT_TRUE(AcceptToPool(txPool));
    const int nTip = node.Height();
    // Reads the active chain under cs_main, as the height lookup needs it.
    auto hashAt = [&](int nHeight) {
        LOCK(cs_main);
        return chainActive[nHeight]->GetBlockHash().GetHex();
    };
    // Gathers the ids in a set, because one transaction gives several entries while the checks
    // count transactions.
    auto txids = [&](const std::string& strParams) {
        std::set<std::string> ids;
        const UniValue result = CallRPC("listsinceblock", strParams);
        for (const UniValue& entry : find_value(result, "transactions").getValues())
            ids.insert(find_value(entry, "txid").get_str());
        return ids;
    };
    const std::set<std::string> setPoolOnly = {txPool.GetHash().GetHex()};
    // With the tip as the starting block nothing confirmed is later, so just the pool transaction
    // is left.
    EXPECT_EQ(txids("[\"" + hashAt(nTip) + "\"]"), setPoolOnly);
    // One block back: also the payment and the coinbase of the tip block.
    const std::set<std::string> setSince = txids("[\"" + hashAt(nTip - 1) + "\"]");
    EXPECT_EQ(setSince.size(), 3u);
    EXPECT_EQ(setSince.count(tx.GetHash().GetHex()), 1u);
    EXPECT_EQ(setSince.count(txPool.GetHash().GetHex()), 1u);
    // A hash that names no block is treated as if no block were given, and lists everything.
    EXPECT_EQ(txids("[]").size(), txids("[\"" + uint256(3).GetHex() + "\"]").size()) << "unknown block: all";
    EXPECT_GT(txids("[]").size(), 2u);

    struct Case {
        std::string strTarget;
        std::string strLastBlock;
    };
    // A target of N names the block at height nTip + 1 - N. At height 5, target 1 gives block 5,
    // target 2 block 4 and target 6 the block at height 0. From target 7 on there is no such
    // block, and the reply is the zero hash.
    const Case cases[] = {
        {"1", hashAt(nTip)},
        {"2", hashAt(nTip - 1)},
        {std::to_string(nTip + 1), hashAt(0)},
        {std::to_string(nTip + 2), uint256().GetHex()},
        {"2147483647", uint256().GetHex()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find_value(CallRPC("listsinceblock", "[\"\", " + c.strTarget + "]"), "lastblock").get_str(),
                  c.strLastBlock)
            << c.strTarget;
    // The smallest valid target is 1; zero and negative values are refused.
    EXPECT_RPC_ERROR("listsinceblock", "[\"\", 0]", RPCERR_INVALID_PARAMETER, "Invalid parameter");
    EXPECT_RPC_ERROR("listsinceblock", "[\"\", -5]", RPCERR_INVALID_PARAMETER, "Invalid parameter");
}

TEST_F(RPCHistoryTest, AccountLabelsAndWhatTheyReceived)
{
    // A move of the current receiving address gives its account a new one.
    const std::string strCurrent = CallRPC("getaccountaddress", "[\"a1\"]").get_str();
    EXPECT_EQ(CallRPC("getaccount", "[\"" + strCurrent + "\"]").get_str(), "a1");
    EXPECT_TRUE(CallRPC("setaccount", "[\"" + strCurrent + "\", \"b1\"]").isNull());
    EXPECT_EQ(CallRPC("getaccount", "[\"" + strCurrent + "\"]").get_str(), "b1");
    // The address was given away to "b1", so "a1" must not hand it out again as its current one.
    EXPECT_NE(CallRPC("getaccountaddress", "[\"a1\"]").get_str(), strCurrent);
    {
        LOCK(wallet->cs_wallet);
        // Relabelling keeps the address marked as a receiving one.
        EXPECT_EQ(wallet->mapAddressBook[CGorvaneAddress(strCurrent).Get()].purpose, "receive");
    }
    // Without a second argument the label becomes empty.
    CallRPC("setaccount", "[\"" + strCurrent + "\"]");
    EXPECT_EQ(CallRPC("getaccount", "[\"" + strCurrent + "\"]").get_str(), "");
    EXPECT_EQ(CallRPC("getaccount", "[\"" + Address(30) + "\"]").get_str(), "") << "not in the address book";

    // The last row uses a well-formed address whose key the wallet lacks, so it gets the ownership
    // error and not the one for an invalid address.
    const RPCErrorCase errors[] = {
        {"[\"nope\", \"x\"]", RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid KLQ address"},
        {"[\"" + strCurrent + "\", \"*\"]", RPCERR_INVALID_ACCOUNT_NAME, "Invalid account name"},
        {"[\"" + Address(30) + "\", \"x\"]", RPCERR_MISC, "setaccount can only be used with own address"},
    };
    for (const RPCErrorCase& c : errors) EXPECT_RPC_ERROR("setaccount", c.strParams, c.nCode, c.strMessage);
    EXPECT_RPC_ERROR("getaccount", "[\"nope\"]", RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid KLQ address");

    // Received by "acct": a payment and a coinstake count, a coinbase does not.
    const CTransaction tx = PayLabelledAndForeign(vCoins[0]);
    ASSERT_TRUE(AcceptToPool(tx));
    LinkToBlock(RewardTx(false, 5 * COIN, scriptLabelled, 1), 1);
    LinkToBlock(RewardTx(true, 7 * COIN, scriptLabelled, 2), 2);
    // The default of one confirmation leaves out the payment of 1 coin, which is still in the
    // pool, and just the coinstake's 7 remain. With minconf 0 the sum is 8. The coinbase of 5 is
    // in neither. The numbers are written without the eight decimals that other commands print.
    EXPECT_EQ(CallRPC("getreceivedbyaccount", "[\"acct\"]").write(), "7");
    EXPECT_EQ(CallRPC("getreceivedbyaccount", "[\"acct\", 0]").write(), "8");
    EXPECT_EQ(CallRPC("getreceivedbyaccount", "[\"\", 0]").write(), "0") << "the change is unlabelled";
    EXPECT_RPC_ERROR("getreceivedbyaccount", "[\"*\"]", RPCERR_INVALID_ACCOUNT_NAME, "Invalid account name");
    EXPECT_RPC_ERROR("getreceivedbyaccount", "[\"acct\", \"1\"]", RPCERR_MISC,
                     "JSON value is not an integer as expected");
}

TEST_F(RPCHistoryTest, AccountBalancesWithMinconfWatchOnlyAndMoves)
{
    const CScript scriptWatched = ScriptOf(10);
    // The same key as the watched script, as a destination, so that it can carry the label "w".
    const CTxDestination destWatched = FixedKey(10).GetPubKey().GetID();
    {
        LOCK(wallet->cs_wallet);
        wallet->CBasicKeyStore::AddWatchOnly(scriptWatched);
        wallet->SetAddressBook(destWatched, "w", "receive");
    }
    auto balances = [&](const std::string& strParams) { return CallRPC("listaccounts", strParams); };
    const UniValue before = balances("[0]");
    // The default account's balance comes from the funding coins, so it is kept as a starting
    // point and the later check looks at the difference.
    const CAmount nDefaultBefore = Amount(find_value(before, ""));
    EXPECT_EQ(find_value(before, "acct").write(), "0.00000000") << "labelled, nothing received yet";
    EXPECT_TRUE(find_value(before, "w").isNull()) << "watch-only, not asked for";

    // 1 coin goes to the labelled address, 3 to the watched one, and the rest less the fee returns
    // as unlabelled change.
    const CTransaction tx = Pay({vCoins[0]}, {CTxOut(1 * COIN, scriptLabelled), CTxOut(3 * COIN, scriptWatched),
                                              CTxOut(vCoins[0].txout.nValue - 4 * COIN - FEE, node.scriptPayee)});
    ASSERT_TRUE(AcceptToPool(tx));
    // The default account paid what left the wallet's keys and the fee; a
    // receipt counts only at minconf.
    EXPECT_EQ(Amount(find_value(balances("[0]"), "")), nDefaultBefore - 4 * COIN - FEE);
    EXPECT_EQ(find_value(balances("[0]"), "acct").write(), "1.00000000");
    // At one confirmation the pool payment is not yet a receipt, but the labelled account is still
    // listed, with zero.
    EXPECT_EQ(find_value(balances("[1]"), "acct").write(), "0.00000000");
    EXPECT_EQ(find_value(balances("[0, true]"), "w").write(), "3.00000000");

    ASSERT_EQ(CallRPC("move", "[\"acct\", \"moved\", 1.5]").write(), "true");
    // A move from an account to itself writes a debit and a credit that cancel, so "moved" still
    // shows 1.5 below.
    ASSERT_EQ(CallRPC("move", "[\"moved\", \"moved\", 1]").write(), "true");
    EXPECT_EQ(find_value(balances("[0]"), "acct").write(), "-0.50000000") << "a move may go below zero";
    EXPECT_EQ(find_value(balances("[0]"), "moved").write(), "1.50000000");
    // Leaving out minconf may change the amounts but not the set of accounts listed.
    EXPECT_EQ(balances("[]").getKeys().size(), balances("[0]").getKeys().size());
    EXPECT_RPC_ERROR("listaccounts", "[\"1\"]", RPCERR_MISC, "JSON value is not an integer as expected");
}

TEST_F(RPCHistoryTest, MoveIsStoredWholeOrNotAtAll)
{
    ASSERT_EQ(CallRPC("move", "[\"\", \"acc\", 0.01]").write(), "true");
    std::list<CAccountingEntry> entries;
    // The entries are read back from the wallet file, so the checks see what was really stored.
    CWalletDB(strWalletFile).ListAccountCreditDebit("*", entries);
    ASSERT_EQ(entries.size(), 2u);
    // The two entries are told apart by their account, not by their place in the list: the debit
    // belongs to the empty source account.
    const CAccountingEntry& debit = entries.front().strAccount.empty() ? entries.front() : entries.back();
    const CAccountingEntry& credit = entries.front().strAccount.empty() ? entries.back() : entries.front();
    // 0.01 coin is COIN / 100, with opposite signs on the two sides, so a move changes no total.
    EXPECT_EQ(debit.nAmount, -COIN / 100);
    EXPECT_EQ(credit.nAmount, COIN / 100);
    EXPECT_EQ(debit.strOtherAccount, "acc");
    EXPECT_EQ(credit.strOtherAccount, "");
    // Consecutive order positions keep the debit directly before the credit in the listings.
    EXPECT_EQ(credit.nOrderPos, debit.nOrderPos + 1);
    EXPECT_EQ(credit.nTime, debit.nTime);

    // The credit entry, naming a source account too long to be stored, is
    // refused after the debit entry was written: neither stays.
    const std::string strLong(MAX_ACCOUNTING_STRING + 1, 'x');
    EXPECT_RPC_ERROR("move", "[\"" + strLong + "\", \"acc\", 1]", RPCERR_DATABASE, "database error");
    EXPECT_EQ(CountAccountingEntries(), 2u);
    // Here the comment is the string that is too long. It gets the same database error, and again
    // no entry is added.
    EXPECT_RPC_ERROR("move", "[\"acc\", \"\", 1, 1, \"" + strLong + "\"]", RPCERR_DATABASE, "database error");
    EXPECT_EQ(CountAccountingEntries(), 2u);

    // 21000001 is out of the range for amounts. minconf must still be a number although it is not
    // used otherwise, and the comment must be a string.
    const RPCErrorCase errors[] = {
        {"[\"*\", \"acc\", 1]", RPCERR_INVALID_ACCOUNT_NAME, "Invalid account name"},
        {"[\"\", \"*\", 1]", RPCERR_INVALID_ACCOUNT_NAME, "Invalid account name"},
        {"[\"\", \"acc\", 0]", RPCERR_TYPE, "Invalid amount"},
        {"[\"\", \"acc\", -1]", RPCERR_TYPE, "Invalid amount"},
        {"[\"\", \"acc\", 21000001]", RPCERR_TYPE, "Invalid amount"},
        {"[\"\", \"acc\", 1, \"6\"]", RPCERR_MISC, "JSON value is not an integer as expected"},
        {"[\"\", \"acc\", 1, 6, 7]", RPCERR_MISC, "JSON value is not a string as expected"},
    };
    for (const RPCErrorCase& c : errors) EXPECT_RPC_ERROR("move", c.strParams, c.nCode, c.strMessage);
    // None of the refused calls left an entry, so there are still the two from the first move.
    EXPECT_EQ(CountAccountingEntries(), 2u);
    EXPECT_EQ(CallRPC("move", "[\"\", \"acc\", 1, -3]").write(), "true") << "minconf has no effect";
    EXPECT_EQ(RPCUsageOf("move", "[\"\", \"acc\"]"), "move \"fromaccount\" \"toaccount\" amount ( minconf \"comment\" )");
}

TEST_F(RPCHistoryTest, LockUnspentParametersAndLocks)
{
    const std::string strTxid = vCoins[0].outpoint.hash.GetHex();
    const std::string strOutput = "{\"txid\":\"" + strTxid + "\",\"vout\":" + std::to_string(vCoins[0].outpoint.n) + "}";
    EXPECT_EQ(CallRPC("lockunspent", "[false, [" + strOutput + "]]").write(), "true");
    // Returns a copy of the set taken under the lock, so the checks can read it after the lock is
    // released.
    auto locked = [&]() {
        LOCK(wallet->cs_wallet);
        return wallet->setLockedOutpoints;
    };
    EXPECT_EQ(locked().count(vCoins[0].outpoint), 1u);
    // With false and no outputs nothing changes, whereas true without outputs clears every lock,
    // as the later call shows.
    EXPECT_EQ(CallRPC("lockunspent", "[false]").write(), "true");
    EXPECT_EQ(locked().size(), 1u) << "lock without outputs changes nothing";
    // This txid has 62 digits instead of 64. It is accepted and read as if zeros stood in front,
    // so the expected hash has "00" before the same digits.
    const std::string strForeign = "{\"txid\":\"" + std::string(62, 'a') + "\",\"vout\":3}";
    CallRPC("lockunspent", "[false, [" + strForeign + "]]");
    EXPECT_EQ(locked().count(COutPoint(uint256("00" + std::string(62, 'a')), 3)), 1u);
    CallRPC("lockunspent", "[true, [" + strOutput + "]]");
    // The remaining lock is the foreign one: unlocking removes just the outputs named.
    EXPECT_EQ(locked().size(), 1u);
    CallRPC("lockunspent", "[true]");
    EXPECT_TRUE(locked().empty());

    const std::string strHex64 = std::string(64, 'b');
    // The whole txid must be hexadecimal: 63 valid digits followed by an x are refused. The type
    // of the first argument, of the list and of each element is checked as well, and a negative
    // vout has its own message.
    const RPCErrorCase errors[] = {
        {"[\"false\"]", RPCERR_TYPE, "Expected type bool, got string"},
        {"[false, {}]", RPCERR_TYPE, "Expected type array, got object"},
        {"[false, [1]]", RPCERR_INVALID_PARAMETER, "Invalid parameter, expected object"},
        {"[false, [{\"txid\":\"abc\",\"vout\":0}]]", RPCERR_INVALID_PARAMETER, "Invalid parameter, expected hex txid"},
        {"[false, [{\"txid\":\"" + std::string(63, 'b') + "x\",\"vout\":0}]]", RPCERR_INVALID_PARAMETER,
         "Invalid parameter, expected hex txid"},
        {"[false, [{\"txid\":\"" + strHex64 + "\",\"vout\":-1}]]", RPCERR_INVALID_PARAMETER,
         "Invalid parameter, vout must be positive"},
        {"[false, [{\"txid\":\"" + strHex64 + "\",\"vout\":\"1\"}]]", RPCERR_TYPE,
         "Expected type number for vout, got string"},
        {"[false, [{\"vout\":1}]]", RPCERR_TYPE, "Missing txid"},
    };
    for (const RPCErrorCase& c : errors) EXPECT_RPC_ERROR("lockunspent", c.strParams, c.nCode, c.strMessage);
    EXPECT_EQ(RPCUsageOf("lockunspent", "[]"), "lockunspent unlock [{\"txid\":\"txid\",\"vout\":n},...]");
    // Elements before a failing one keep their change.
    EXPECT_RPC_ERROR("lockunspent", "[false, [" + strOutput + ", 1]]", RPCERR_INVALID_PARAMETER,
                     "Invalid parameter, expected object");
    // All locks were cleared above, so this one can only come from the call that failed: the
    // elements are applied one after another and not rolled back.
    EXPECT_EQ(locked().count(vCoins[0].outpoint), 1u);
}

TEST_F(RPCHistoryTest, AddressGroupingsJoinInputsWithChange)
{
    // Two coins of the payee address spent in one payment with change to
    // another own key without a label.
    CPubKey pubkeyChange;
    {
        LOCK(wallet->cs_wallet);
        // The key is taken from the pool directly and not through getnewaddress, so it gets no
        // address-book entry and its output counts as change.
        ASSERT_TRUE(wallet->TakeKeyFromPool(pubkeyChange));
    }
    const CScript scriptChange = ScriptForDestination(pubkeyChange.GetID());
    // Both inputs belong to the payee address. The payment leaves the wallet with 1 coin, and the
    // second output returns the rest to the new key, which ties the two addresses into one group.
    const CTransaction tx = Pay({vCoins[0], vCoins[1]}, {CTxOut(1 * COIN, ScriptOf(30)),
                                                         CTxOut(vCoins[0].txout.nValue + vCoins[1].txout.nValue -
                                                                    1 * COIN - FEE,
                                                                scriptChange)});
    node.Extend(1, {tx});
    const UniValue groups = CallRPC("listaddressgroupings");
    const std::string strPayee = PayeeAddress();
    const std::string strChange = CGorvaneAddress(pubkeyChange.GetID()).ToString();
    bool fFound = false;
    for (const UniValue& group : groups.getValues()) {
        // Each entry is an array of address, amount and, where there is one, the label. The
        // addresses are gathered first because the group must be found by its payee address before
        // its other members can be checked.
        std::set<std::string> addresses;
        for (const UniValue& entry : group.getValues()) addresses.insert(entry[0].get_str());
        if (!addresses.count(strPayee)) continue;
        fFound = true;
        EXPECT_EQ(addresses.count(strChange), 1u);
        for (const UniValue& entry : group.getValues())
            if (entry[0].get_str() == strChange) {
                EXPECT_EQ(entry.size(), 2u) << "no label without an address-book entry";
                // The change address has received nothing but this output, so its balance is the
                // amount of output 1.
                EXPECT_EQ(entry[1].write(), AmountToJSON(tx.vout[1].nValue).write());
            }
    }
    // The checks above sit inside a loop and a condition; without this flag they would pass
    // unnoticed if no group held the payee address.
    EXPECT_TRUE(fFound);
    // The labelled address stands alone with its label.
    LinkToBlock(RewardTx(true, 7 * COIN, scriptLabelled, 9), 2);
    bool fLabelled = false;
    const UniValue groupsLater = CallRPC("listaddressgroupings");
    for (const UniValue& group : groupsLater.getValues())
        if (group.size() == 1 && group[0][0].get_str() == strLabelled) {
            fLabelled = true;
            EXPECT_EQ(group[0].write(), "[\"" + strLabelled + "\",7.00000000,\"acct\"]");
        }
    EXPECT_TRUE(fLabelled);
}

TEST_F(RPCHistoryTest, SumsBeyondTheMoneyRangeAreErrors)
{
    // A stored reward whose two outputs are each in range but not together.
    CMutableTransaction mtx;
    // The new input has a null previous output, which makes this transaction a coinbase.
    mtx.vin.resize(1);
    mtx.vin[0].scriptSig = CScript() << 42 << OP_0;
    // Half the maximum plus one unit is a valid amount by itself. Two of them exceed the maximum
    // by one or two units, depending on rounding, so a check of single outputs passes and the
    // check of the sum fails.
    const CAmount nHalf = Params().MaxMoneyOut() / 2 + 1;
    mtx.vout.emplace_back(nHalf, scriptLabelled);
    mtx.vout.emplace_back(nHalf, scriptLabelled);
    const uint256 hash = LinkToBlock(CTransaction(mtx), 1);

    const std::string strOutputs = "CTransaction::GetValueOut() : value out of range : above the money supply";
    // Linked as loaded (no order position): the oldest item, reached by a long listing.
    EXPECT_RPC_ERROR("listtransactions", "[\"*\", 1000]", RPCERR_MISC, strOutputs);
    EXPECT_RPC_ERROR("listsinceblock", "[]", RPCERR_MISC, strOutputs);
    EXPECT_RPC_ERROR("gettransaction", "[\"" + hash.GetHex() + "\"]", RPCERR_MISC, strOutputs);
    EXPECT_RPC_ERROR("listaccounts", "[]", RPCERR_MISC, strOutputs);
    // Coinbases are not counted there: a payment of the same kind is.
    mtx.vin[0] = CTxIn(COutPoint(uint256(88), 0));
    LinkToBlock(CTransaction(mtx), 1);
    // This command adds the outputs up itself and reports the overflow under its own name, unlike
    // the four above, which share the message of GetValueOut.
    EXPECT_RPC_ERROR("getreceivedbyaccount", "[\"acct\"]", RPCERR_MISC, "getreceivedbyaccount() : value out of range");
}
