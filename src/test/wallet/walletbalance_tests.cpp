// Tests of the balances (mature and immature rewards, watch-only,
// unconfirmed, instant-locked), the balance of each destination and the
// groups of destinations that share an owner.
#include "wallet/wallet.h"

#include "masternode/instantx.h"
#include "test/util/wallet_chain_setup.h"

#include <gtest/gtest.h>

namespace {

// The first test gives this key to the node's keystore but not to the wallet, so the stranger's
// spends can be signed while the wallet sees the coins as someone else's.
const CKey keyStranger = FixedKey(9);
const CKey keyWatched = FixedKey(10);

// Filled by position, so the expected lists in the test follow this order: spendable, unconfirmed
// and immature, then the same three for watch-only.
struct Balances {
    CAmount nBalance, nUnconfirmed, nImmature, nWatch, nWatchUnconfirmed, nWatchImmature;
};

Balances ReadBalances(const CWallet& wallet)
{
    return {wallet.GetBalance(),      wallet.GetUnconfirmedBalance(),          wallet.GetImmatureBalance(),
            wallet.GetWatchOnlyBalance(), wallet.GetUnconfirmedWatchOnlyBalance(), wallet.GetImmatureWatchOnlyBalance()};
}

// EXPECT rather than ASSERT, so one run reports each balance that differs; pszWhen tells at which
// stage of the test it happened.
void ExpectBalances(const CWallet& wallet, const Balances& expected, const char* pszWhen)
{
    const Balances b = ReadBalances(wallet);
    EXPECT_EQ(b.nBalance, expected.nBalance) << pszWhen;
    EXPECT_EQ(b.nUnconfirmed, expected.nUnconfirmed) << pszWhen;
    EXPECT_EQ(b.nImmature, expected.nImmature) << pszWhen;
    EXPECT_EQ(b.nWatch, expected.nWatch) << pszWhen;
    EXPECT_EQ(b.nWatchUnconfirmed, expected.nWatchUnconfirmed) << pszWhen;
    EXPECT_EQ(b.nWatchImmature, expected.nWatchImmature) << pszWhen;
}

} // namespace

class WalletBalanceTest : public WalletChainTest
{
protected:
    // mapTransactionLocks is global: an entry left here would still be there for a later test.
    void TearDown() override
    {
        LOCK(cs_instantx);
        mapTransactionLocks.clear();
        WalletChainTest::TearDown();
    }
};

TEST_F(WalletBalanceTest, RewardsWatchOnlyUnconfirmedAndLocked)
{
    node.keystore.AddKey(keyStranger);
    const CScript scriptWatched = PayToKeyHashScript(keyWatched.GetPubKey());
    {
        LOCK(wallet->cs_wallet);
        // The qualified name calls the keystore's own method directly, past any override in
        // CWallet.
        wallet->CBasicKeyStore::AddWatchOnly(scriptWatched);
    }
    node.Extend(17);
    const CTransaction coinbase = CoinbaseAt(1);
    // The outputs add up to the input, so there is no fee; Extend puts the transaction straight
    // into a block. Output 0 becomes the stranger's confirmed coin, output 1 returns to the
    // wallet.
    const CTransaction split =
        Pay(TestChainNode::CoinsOf(coinbase), {CTxOut(10 * COIN, PayToKeyHashScript(keyStranger.GetPubKey())),
                                               CTxOut(coinbase.vout[0].nValue - 10 * COIN, node.scriptPayee)});
    node.Extend(1, {split});
    const CAmount nRest = split.vout[1].nValue;
    // Keeps back 100000 units as the fee. No input is the wallet's, so the payment waits in the
    // unconfirmed balance.
    const CTransaction fromStranger =
        Pay({TestChainNode::CoinsOf(split)[0]}, {CTxOut(10 * COIN - 100000, node.scriptPayee)});
    ASSERT_TRUE(AcceptToPool(fromStranger));

    // Rewards of the tip's block (immature) and of block 1 (mature), for the
    // spendable key and for the watched script.
    LinkToBlock(RewardTx(false, 5 * COIN, node.scriptPayee, 1), 18);
    LinkToBlock(RewardTx(true, 7 * COIN, node.scriptPayee, 2), 18);
    // At height 18 block 1 is 18 deep, so these 2 coins are mature at once. Immature are 5 + 7 =
    // 12 spendable coins and 3 + 4 = 7 watched ones.
    LinkToBlock(RewardTx(false, 2 * COIN, scriptWatched, 3), 1);
    LinkToBlock(RewardTx(false, 3 * COIN, scriptWatched, 4), 18);
    LinkToBlock(RewardTx(true, 4 * COIN, scriptWatched, 5), 18);

    // An immature coinstake counts as immature only, like a coinbase.
    ExpectBalances(*wallet, {nRest, 10 * COIN - 100000, 12 * COIN, 2 * COIN, 0, 7 * COIN}, "before the lock");

    {
        LOCK(cs_instantx);
        CTransactionLock& lock = mapTransactionLocks[fromStranger.GetHash()];
        lock.nBlockHeight = 30;
        // Six default votes with nothing but a height set; the balance then takes the payment as
        // locked without a block.
        lock.vecVotes.resize(6);
        for (CConsensusVote& vote : lock.vecVotes) vote.nBlockHeight = 30;
    }
    // The lock was written to the map behind the wallet's back, so cached balances must be dropped
    // before they are read again.
    wallet->MarkDirty();
    ExpectBalances(*wallet, {nRest + 10 * COIN - 100000, 0, 12 * COIN, 2 * COIN, 0, 7 * COIN}, "locked");

    // Fifteen blocks later the tip's rewards are sixteen deep: mature.
    node.Extend(15);
    wallet->MarkDirty();
    // The 12 immature coins join the spendable balance, and 7 join the 2 watched ones to make 9.
    ExpectBalances(*wallet, {nRest + 10 * COIN - 100000 + 12 * COIN, 0, 0, 9 * COIN, 0, 0}, "mature");
}

TEST_F(WalletBalanceTest, GroupingsAndBalancesByAddress)
{
    // C gets no label below, so the change paid to it can be recognised as change. A, B and D need
    // theirs: unlabelled, they would look like change of the funding and join the payee's group.
    const CKey keyA = FixedKey(21), keyB = FixedKey(22), keyC = FixedKey(23), keyD = FixedKey(24);
    const CScript scriptStranger = PayToKeyHashScript(keyStranger.GetPubKey());
    {
        LOCK(wallet->cs_wallet);
        for (const CKey& k : {keyA, keyB, keyC, keyD}) {
            node.keystore.AddKey(k);
            wallet->CCryptoKeyStore::AddKeyWithPubKey(k, k.GetPubKey());
        }
        // Labelled destinations are not change.
        for (const CKey& k : {keyA, keyB, keyD}) wallet->mapAddressBook[k.GetPubKey().GetID()].name = "in";
    }
    node.Extend(17);
    const CTransaction coinbase = CoinbaseAt(1);
    const CTransaction fund = Pay(TestChainNode::CoinsOf(coinbase),
                                  {CTxOut(10 * COIN, PayToKeyHashScript(keyA.GetPubKey())),
                                   CTxOut(10 * COIN, PayToKeyHashScript(keyB.GetPubKey())),
                                   CTxOut(10 * COIN, PayToKeyHashScript(keyD.GetPubKey())),
                                   CTxOut(coinbase.vout[0].nValue - 30 * COIN, node.scriptPayee)});
    node.Extend(1, {fund});
    const std::vector<TestCoin> vFund = TestChainNode::CoinsOf(fund);
    // A and B spent together, the change to C.
    const CTransaction spendAB =
        Pay({vFund[0], vFund[1]}, {CTxOut(5 * COIN, scriptStranger), CTxOut(15 * COIN, PayToKeyHashScript(keyC.GetPubKey()))});
    node.Extend(1, {spendAB});
    // C spent with D.
    const CTransaction spendCD = Pay({TestChainNode::CoinsOf(spendAB)[1], vFund[2]}, {CTxOut(25 * COIN, scriptStranger)});
    node.Extend(1, {spendCD});

    const CTxDestination a = keyA.GetPubKey().GetID(), b = keyB.GetPubKey().GetID(), c = keyC.GetPubKey().GetID(),
                         d = keyD.GetPubKey().GetID(), payee = key.GetPubKey().GetID();
    LOCK2(cs_main, wallet->cs_wallet);
    // Shared inputs join A with B and C with D, and the change links C to A and B, so the four
    // form one group by way of two transactions.
    const std::set<std::set<CTxDestination>> expected = {{payee}, {a, b, c, d}};
    EXPECT_EQ(wallet->GroupAddressesByOwnership(), expected);

    const std::map<CTxDestination, CAmount> balances = wallet->SumBalancesByAddress();
    // Spent destinations are listed with nothing.
    for (const CTxDestination& dest : {a, b, c, d}) {
        ASSERT_EQ(balances.count(dest), 1u);
        EXPECT_EQ(balances.at(dest), 0);
    }
    EXPECT_EQ(balances.at(payee), coinbase.vout[0].nValue - 30 * COIN);
    EXPECT_EQ(wallet->ListAccountAddresses("in"), (std::set<CTxDestination>{a, b, d}));
    EXPECT_EQ(wallet->CountUnspentOutputsOfValue(coinbase.vout[0].nValue - 30 * COIN), 1);
    // The three 10-coin outputs went to A, B and D and are spent by now.
    EXPECT_EQ(wallet->CountUnspentOutputsOfValue(10 * COIN), 0);
}
