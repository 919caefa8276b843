// Creation and commitment of the wallet's payments on a chain wallet: the
// change (none, dust to the fee, a kept key), splitting, the amount checks,
// instant sends, the size limit, where the change goes, and what a commit
// stores, relays or refuses; the budget collateral.
#include "chain/main.h"
#include "chain/txmempool.h"
#include "consensus/chainparams.h"
#include "script/script.h"
#include "test/util/script_keys.h"
#include "test/util/wallet_chain_setup.h"
#include "util/version.h"
#include "wallet/coincontrol.h"
#include "wallet/wallet.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

namespace {

// Passed as nFeePay it fixes the fee, so a test can compute the change to the unit.
const CAmount FEE = 10000000; // a requested fee above what any of these needs

// A reserve key that tells whether it holds a pool key.
class ProbeReserveKey : public CReserveKey
{
public:
    using CReserveKey::CReserveKey;
    bool Holds() const { return nIndex != -1; }
};

class WalletCreateTest : public WalletChainTest
{
protected:
    void SetUp() override
    {
        WalletChainTest::SetUp();
        vCoins = node.FundCoins(4);
        LOCK(wallet->cs_wallet);
        // Change goes to a key reserved from the pool, so keys must be there before the first
        // payment.
        ASSERT_TRUE(wallet->TopUpKeyPool(5));
    }

    struct Created {
        bool fOk;
        CWalletTx wtx;
        CAmount nFee = -1;
        std::string strReason;
        bool fKeyHeld = false; // the reserve key still held a pool key afterwards
    };

    Created Create(const std::vector<std::pair<CScript, CAmount>>& vecSend, const CCoinControl* coinControl = nullptr,
                   bool fUseIX = false, CAmount nFeePay = 0)
    {
        Created c;
        ProbeReserveKey reservekey(wallet.get());
        c.fOk = wallet->CreateTransaction(vecSend, c.wtx, reservekey, c.nFee, c.strReason, coinControl, COINS_ANY,
                                          fUseIX, nFeePay);
        // Read here because reservekey ends with this function; a later commit of the transaction
        // therefore needs a reserve key of its own.
        c.fKeyHeld = reservekey.Holds();
        return c;
    }

    // fAllowUnselectedInputs keeps its default, so the coin named here is the sole input, however
    // much the wallet holds.
    CCoinControl Only(const TestCoin& coin) const
    {
        CCoinControl coinControl;
        coinControl.setSelectedOutpoints.insert(coin.outpoint);
        return coinControl;
    }

    static unsigned int Size(const CTransaction& tx)
    {
        return static_cast<unsigned int>(::GetSerializeSize(tx, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION));
    }

    std::vector<TestCoin> vCoins;
    // The wallet is not given this key, so payments to it can be told from change, which goes to a
    // key of the wallet.
    const CScript scriptOther = PayToKeyHashScript(FixedKey(21).GetPubKey());
};

} // namespace

TEST_F(WalletCreateTest, ChangeIsNoneDustToTheFeeOrAnOutputToAReservedKey)
{
    const CAmount nCoin = vCoins[0].txout.nValue;
    const CCoinControl coinControl = Only(vCoins[0]);
    struct Case {
        const char* name;
        CAmount nPay;
        size_t nOutputs;
        CAmount nFee;
        bool fKeyHeld;
    };
    // One coin goes in, so each row balances by hand. Paying nCoin - FEE leaves nothing over.
    // Paying 100 units less leaves too little for an output, and the fee grows to FEE + 100.
    // Paying 1 coin leaves nCoin - COIN - FEE as change.
    const Case cases[] = {
        {"exact amount: no change, key released", nCoin - FEE, 1, FEE, false},
        {"100 units of change are dust: fee", nCoin - FEE - 100, 1, FEE + 100, false},
        {"change to a reserved key", COIN, 2, FEE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Created r = Create({{scriptOther, c.nPay}}, &coinControl, false, FEE);
        ASSERT_TRUE(r.fOk) << r.strReason;
        EXPECT_EQ(r.wtx.vout.size(), c.nOutputs);
        EXPECT_EQ(r.nFee, c.nFee);
        EXPECT_EQ(r.fKeyHeld, c.fKeyHeld);
        CAmount nOut = 0;
        for (const CTxOut& txout : r.wtx.vout) {
            nOut += txout.nValue;
            if (txout.scriptPubKey != scriptOther) EXPECT_EQ(IsMine(*wallet, txout.scriptPubKey), MINE_SPENDABLE);
        }
        // Nothing may vanish: what is not paid out must appear in the reported fee, the dropped
        // dust included.
        EXPECT_EQ(nOut + r.nFee, nCoin);
        ASSERT_EQ(r.wtx.vin.size(), 1u);
        EXPECT_EQ(r.wtx.vin[0].prevout, vCoins[0].outpoint);
        EXPECT_EQ(r.wtx.vin[0].nSequence, 0xFFFFFFFFu);
        EXPECT_TRUE(r.wtx.fFromMe);
        EXPECT_TRUE(r.wtx.fTimeReceivedIsTxTime);
    }
}

TEST_F(WalletCreateTest, WithoutARequestedFeeTheFeeMeetsThePolicy)
{
    const Created r = Create({{scriptOther, COIN}, {node.scriptPayee, 2 * COIN}});
    ASSERT_TRUE(r.fOk) << r.strReason;
    const unsigned int nBytes = Size(r.wtx);
    // Measured on the signed transaction: a fee worked out from a shorter draft could fall short
    // here.
    EXPECT_GE(r.nFee, ComputeMinimumFee(nBytes, nTxConfirmTarget, mempool));
    EXPECT_GE(r.nFee, minRelayFeeRate.FeeForSize(nBytes));
    EXPECT_GT(r.nFee, 0);
    // Every input is signed for its coin.
    CValidationState state;
    LOCK(cs_main);
    EXPECT_TRUE(AcceptToMemoryPool(mempool, state, r.wtx, false, nullptr)) << state.GetRejectReason();
}

TEST_F(WalletCreateTest, SplitPaysEachRecipientInEqualPartsWithTheRemainderLast)
{
    // A count below 1 counts as 1: the recipient is always paid in full,
    // never through the fee.
    const std::vector<std::pair<int, std::vector<CAmount>>> vCases = {
        {3, {3, 3, 4}}, {1, {10}}, {0, {10}}, {-2, {10}}, {INT_MIN, {10}}};
    for (const auto& c : vCases) {
        SCOPED_TRACE(c.first);
        CCoinControl coinControl;
        coinControl.fSplitBlock = true;
        coinControl.nSplitBlock = c.first;
        const Created r = Create({{scriptOther, 10}}, &coinControl);
        ASSERT_TRUE(r.fOk) << r.strReason;
        std::vector<CAmount> vPaid;
        for (const CTxOut& txout : r.wtx.vout)
            if (txout.scriptPubKey == scriptOther) vPaid.push_back(txout.nValue);
        EXPECT_EQ(vPaid, c.second);
    }

    // Without splitting, a coin control refuses a dust payment.
    CCoinControl noSplit;
    // The same 10 units went through above with fSplitBlock set, so the refusal depends on that
    // setting of the coin control.
    const Created dust = Create({{scriptOther, 10}}, &noSplit);
    EXPECT_FALSE(dust.fOk);
    EXPECT_EQ(dust.strReason, "Transaction amount too small");
}

TEST_F(WalletCreateTest, AmountChecks)
{
    const std::string strPositive = "Transaction amounts must be positive";
    struct Case {
        const char* name;
        std::vector<std::pair<CScript, CAmount>> vecSend;
        bool fOk;
        std::string strReason;
    };
    // Each amount is checked, not just the sum: 5 - 3 = 2 is positive and still refused. A total
    // beyond the money range ends as insufficient funds. The row with 0 passes because no coin
    // control is given; with one that does not split, even 10 units are refused.
    const Case cases[] = {
        {"5 and -3 coins", {{scriptOther, 5 * COIN}, {scriptOther, -3 * COIN}}, false, strPositive},
        {"no recipient", {}, false, strPositive},
        {"an amount of 0 passes the check", {{scriptOther, 0}}, true, ""},
        {"more than the money range", {{scriptOther, Params().MaxMoneyOut()}, {scriptOther, Params().MaxMoneyOut()}}, false,
         "Insufficient funds."},
        {"more than the wallet holds", {{scriptOther, 4 * vCoins[0].txout.nValue}}, false, "Insufficient funds."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Created r = Create(c.vecSend);
        EXPECT_EQ(r.fOk, c.fOk);
        EXPECT_EQ(r.strReason, c.strReason);
    }
}

TEST_F(WalletCreateTest, InstantSendWantsSixConfirmationsAndTheFeeFloor)
{
    // The funded coins are 1 block deep here. Four blocks make 5, still refused, and the fifth
    // makes 6.
    Created r = Create({{scriptOther, COIN}}, nullptr, true);
    EXPECT_FALSE(r.fOk);
    EXPECT_EQ(r.strReason, "Insufficient funds. VelorTX requires inputs with at least 6 confirmations, you might need "
                           "to wait a few minutes and try again.");
    node.Extend(4);
    EXPECT_FALSE(Create({{scriptOther, COIN}}, nullptr, true).fOk) << "5 confirmations";
    node.Extend(1);
    r = Create({{scriptOther, COIN}}, nullptr, true);
    ASSERT_TRUE(r.fOk) << r.strReason;
    // The floor is 0.01 coin. Asking for 5 units below gives the same fee as asking for none.
    EXPECT_GE(r.nFee, 1000000);
    EXPECT_EQ(Create({{scriptOther, COIN}}, nullptr, true, 5).nFee, r.nFee) << "a smaller fee is raised";
}

TEST_F(WalletCreateTest, TransactionsOfTheSizeLimitAreRefused)
{
    // A payment carrying a script of n bytes; the sizes around the limit
    // step by one byte (a signature may be a byte shorter or longer).
    auto create = [&](size_t nScript) {
        // Every size tried is above 65535, so the length prefixes keep their width and one more
        // script byte makes the transaction one byte longer.
        const CScript script = CScript() << OP_RETURN << std::vector<unsigned char>(nScript, 0x5a);
        return Create({{script, COIN}}, nullptr);
    };
    const Created rFar = create(120000);
    EXPECT_FALSE(rFar.fOk);
    EXPECT_EQ(rFar.strReason, "Transaction too large");

    const Created rNear = create(99000);
    ASSERT_TRUE(rNear.fOk) << rNear.strReason;
    // Adds the bytes still missing to 100000. If 99000 script bytes gave a transaction of 99300,
    // nBase would be 99700.
    const size_t nBase = 99000 + (100000 - Size(rNear.wtx));
    unsigned int nLargestAccepted = 0;
    int nRefused = 0;
    for (size_t n = nBase - 6; n <= nBase + 6; n++) {
        const Created r = create(n);
        if (r.fOk) {
            nLargestAccepted = std::max(nLargestAccepted, Size(r.wtx));
        } else {
            EXPECT_EQ(r.strReason, "Transaction too large");
            nRefused++;
        }
    }
    // The limit itself is refused, so 99999 is the largest size that may pass; reaching at least
    // 99995 shows that no lower limit is at work.
    EXPECT_LT(nLargestAccepted, 100000u);
    EXPECT_GE(nLargestAccepted, 99995u);
    EXPECT_GT(nRefused, 0);
}

TEST_F(WalletCreateTest, ChangeTakesEveryPositionIncludingTheLast)
{
    std::set<size_t> setPositions;
    // The position is drawn at random, so the test repeats until it has seen all three. If they
    // are equally likely, 40 tries miss one about three times in ten million.
    for (int i = 0; i < 40 && setPositions.size() < 3; i++) {
        const Created r = Create({{scriptOther, COIN}, {scriptOther, 2 * COIN}});
        ASSERT_TRUE(r.fOk) << r.strReason;
        ASSERT_EQ(r.wtx.vout.size(), 3u);
        for (size_t n = 0; n < r.wtx.vout.size(); n++)
            if (r.wtx.vout[n].scriptPubKey != scriptOther) setPositions.insert(n);
    }
    EXPECT_EQ(setPositions, (std::set<size_t>{0, 1, 2}));
}

TEST_F(WalletCreateTest, CommitStoresSpendsRelaysAndKeepsTheChangeKey)
{
    CWalletTx wtx;
    CPubKey changeKey;
    {
        // The inner scope ends reservekey before the next key is drawn, so a key that the commit
        // failed to keep would be back in the pool and show up as nextKey.
        CReserveKey reservekey(wallet.get());
        CAmount nFee;
        std::string strReason;
        ASSERT_TRUE(wallet->CreateTransaction(scriptOther, COIN, wtx, reservekey, nFee, strReason));
        // Asks for the key that the creation already reserved, before the commit takes it out of
        // the pool for good.
        ASSERT_TRUE(reservekey.GetReservedKey(changeKey));
        ASSERT_TRUE(wallet->CommitTransaction(wtx, reservekey));
    }
    // A released key would come back first (lowest index).
    CReserveKey next(wallet.get());
    CPubKey nextKey;
    ASSERT_TRUE(next.GetReservedKey(nextKey));
    EXPECT_NE(nextKey, changeKey) << "the change key stays out of the pool";
    {
        LOCK2(cs_main, wallet->cs_wallet);
        EXPECT_TRUE(mempool.HasTx(wtx.GetHash()));
        ASSERT_EQ(wallet->mapWallet.count(wtx.GetHash()), 1u);
        EXPECT_EQ(wallet->mapRequestCounts.count(wtx.GetHash()), 1u);
        for (const CTxIn& txin : wtx.vin) EXPECT_TRUE(wallet->IsSpent(txin.prevout.hash, txin.prevout.n));
    }
    // A second wallet on the same file finds it stored.
    std::unique_ptr<CWallet> reread = NewWallet();
    bool fFirstRun;
    // Reads the file anew, so the transaction is found only if the commit wrote it there.
    ASSERT_EQ(reread->LoadWallet(fFirstRun), WALLET_LOAD_OK);
    EXPECT_EQ(reread->mapWallet.count(wtx.GetHash()), 1u);
}

TEST_F(WalletCreateTest, CommitRefusedByThePoolKeepsTheTransactionInTheWallet)
{
    // Two creations that spend the same coin: the second commit conflicts.
    const CCoinControl coinControl = Only(vCoins[0]);
    // Both are created before either is committed; creation does not mark the coin as spent, so
    // the second can pick it again.
    Created first = Create({{scriptOther, COIN}}, &coinControl, false, FEE);
    Created second = Create({{scriptOther, 2 * COIN}}, &coinControl, false, FEE);
    ASSERT_TRUE(first.fOk && second.fOk);
    CReserveKey key1(wallet.get()), key2(wallet.get());
    ASSERT_TRUE(wallet->CommitTransaction(first.wtx, key1));
    // False tells that the pool refused the transaction, not that nothing was kept: the wallet has
    // it afterwards.
    EXPECT_FALSE(wallet->CommitTransaction(second.wtx, key2));
    LOCK2(cs_main, wallet->cs_wallet);
    EXPECT_FALSE(mempool.HasTx(second.wtx.GetHash()));
    EXPECT_EQ(wallet->mapWallet.count(second.wtx.GetHash()), 1u);
}

TEST_F(WalletCreateTest, CommitThatCannotStoreTheRecordRelaysNothing)
{
    Created r = Create({{scriptOther, COIN}});
    ASSERT_TRUE(r.fOk) << r.strReason;
    // A handle on no file: every write fails.
    const std::string strFile = wallet->strWalletFileName;
    wallet->strWalletFileName.clear();
    CReserveKey reservekey(wallet.get());
    EXPECT_FALSE(wallet->CommitTransaction(r.wtx, reservekey));
    // Put back before the checks, so that the wallet has its file again for whatever follows.
    wallet->strWalletFileName = strFile;
    LOCK2(cs_main, wallet->cs_wallet);
    EXPECT_FALSE(mempool.HasTx(r.wtx.GetHash()));
    EXPECT_EQ(wallet->mapWallet.count(r.wtx.GetHash()), 0u);
    // A failed store must leave no trace: no pool entry, no wallet entry, and inputs still free
    // for another payment.
    for (const CTxIn& txin : r.wtx.vin) EXPECT_FALSE(wallet->IsSpent(txin.prevout.hash, txin.prevout.n));
}

TEST_F(WalletCreateTest, BudgetCollateralBurnsFiftyCoinsWithTheHash)
{
    const uint256 hash = uint256(std::string("0102030405060708091011121314151617181920212223242526272829303132"));
    CTransaction tx;
    ASSERT_TRUE(wallet->GetBudgetSystemCollateralTX(tx, hash, false));
    const CScript scriptBurn = CScript() << OP_RETURN << std::vector<unsigned char>(hash.begin(), hash.end());
    int nBurns = 0;
    // Change and other outputs are passed over. nBurns must end at 1, so a missing burn and a
    // second one both fail.
    for (const CTxOut& txout : tx.vout)
        if (txout.scriptPubKey == scriptBurn) {
            EXPECT_EQ(txout.nValue, 50 * COIN);
            nBurns++;
        }
    EXPECT_EQ(nBurns, 1);
}
