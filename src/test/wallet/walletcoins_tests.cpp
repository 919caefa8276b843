// Coin selection over candidate tables (exact coin, small coins adding up,
// lowest larger coin, failure, confirmation rules), the subset search
// against an exhaustive one with a fixed seed, and the listing of a chain
// wallet's outputs: locked, collateral, immature and unconfirmed ones, and
// the collateral search.
#include "chain/main.h"
#include "masternode/signer.h"
#include "script/script.h"
#include "test/util/wallet_chain_setup.h"
#include "util/random.h"
#include "wallet/coincontrol.h"
#include "wallet/wallet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace {

// A hundredth of a coin. The table builds a coin half of this above the target, so that spending
// it alone would leave too little change.
const CAmount MIN_CHANGE = 1000000;

struct CandidateSpec {
    CAmount nValue;
    int nDepth;
    bool fFromMe;
    bool fSpendable;
};

// Wallet transactions of one output each, their debit caches set so that
// "from me" needs no inputs in the wallet.
class CandidateTable
{
public:
    // Each COutput points into deqTx, so the table has to outlive the outputs and any selection
    // made from them.
    std::vector<COutput> Outputs(const std::vector<CandidateSpec>& vSpecs)
    {
        std::vector<COutput> vOutputs;
        for (const CandidateSpec& spec : vSpecs) {
            CMutableTransaction mtx;
            // A different prevout for each candidate: without it, equal values such as the three
            // 4-coin candidates would give identical transactions with one hash.
            mtx.vin.emplace_back(COutPoint(uint256(static_cast<uint64_t>(deqTx.size() + 1)), 0));
            mtx.vout.emplace_back(spec.nValue, CScript() << OP_1);
            deqTx.emplace_back(&wallet, CTransaction(mtx));
            CWalletTx& wtx = deqTx.back();
            // With the caches marked as filled, the debit is read from them and the made-up inputs
            // are not looked up.
            wtx.fDebitCached = wtx.fWatchDebitCached = true;
            // A debit above zero makes the transaction the wallet's own; one unit more than the
            // output keeps it above zero for every value from 0 up.
            wtx.nDebitCached = spec.fFromMe ? spec.nValue + 1 : 0;
            wtx.nWatchDebitCached = 0;
            vOutputs.emplace_back(&wtx, 0, spec.nDepth, spec.fSpendable);
        }
        return vOutputs;
    }

    // Declared before deqTx, so it is destroyed after the transactions that point to it.
    CWallet wallet;

private:
    std::deque<CWalletTx> deqTx; // stable addresses
};

// Sorted so that the comparison with the expected values does not depend on the order of the set.
std::vector<CAmount> ValuesOf(const CoinSet& setCoins)
{
    std::vector<CAmount> v;
    for (const CSelectedCoin& coin : setCoins) v.push_back(coin.first->vout[coin.second].nValue);
    std::sort(v.begin(), v.end());
    return v;
}

struct SelectionCase {
    const char* name;
    std::vector<CandidateSpec> candidates;
    CAmount nTarget;
    int nConfMine, nConfTheirs;
    bool fSuccess;
    std::vector<CAmount> vSelected; // ascending
};

// Ten deep and foreign by default, which meets the highest nConfTheirs in the table, 6; the rows
// about confirmations give their own depth.
CandidateSpec Coins(CAmount n, int nDepth = 10, bool fFromMe = false)
{
    return {n * COIN, nDepth, fFromMe, true};
}

} // namespace

TEST(CoinSelectionTest, MinConfTable)
{
    // For 10 coins out of 4, 4, 4 and 11, the best subset gives 12 and overshoots by 2, so the
    // single 11 wins. With 6, 4, 3 and 20 the subset 6 + 4 is exact and wins. A coin of 10.005
    // would leave 0.005 as change, under the hundredth, so 5 + 6 = 11 is taken and leaves 1.
    const std::vector<SelectionCase> cases = {
        {"exact coin alone though smaller ones add up", {Coins(1), Coins(2), Coins(3), Coins(4)}, 3 * COIN, 1, 6,
         true, {3 * COIN}},
        {"3 + 4 for 7; 9 is the lowest larger", {Coins(3), Coins(4), Coins(9)}, 7 * COIN, 1, 6, true,
         {3 * COIN, 4 * COIN}},
        {"only larger coins: the smallest of them", {Coins(30), Coins(10), Coins(20)}, 5 * COIN, 1, 6, true,
         {10 * COIN}},
        {"not enough after two passes", {Coins(1), Coins(2)}, 5 * COIN, 1, 6, false, {}},
        {"lowest larger beats a subset that overshoots it", {Coins(4), Coins(4), Coins(4), Coins(11)}, 10 * COIN, 1,
         6, true, {11 * COIN}},
        {"a subset hitting the target beats the larger coin", {Coins(6), Coins(4), Coins(3), Coins(20)}, 10 * COIN,
         1, 6, true, {4 * COIN, 6 * COIN}},
        {"change of less than a hundredth is avoided",
         {{10 * COIN + MIN_CHANGE / 2, 10, false, true}, Coins(6), Coins(5)},
         10 * COIN,
         1,
         6,
         true,
         {5 * COIN, 6 * COIN}},
        {"a foreign coin needs nConfTheirs", {Coins(5, 3)}, 5 * COIN, 1, 6, false, {}},
        {"the wallet's own coin needs nConfMine", {Coins(5, 3, true)}, 5 * COIN, 1, 6, true, {5 * COIN}},
        {"unconfirmed change only under (0, 1)", {Coins(5, 0, true)}, 5 * COIN, 1, 1, false, {}},
        {"unconfirmed change under (0, 1)", {Coins(5, 0, true)}, 5 * COIN, 0, 1, true, {5 * COIN}},
        {"a coin the wallet cannot sign for is left", {{5 * COIN, 10, false, false}, Coins(7)}, 5 * COIN, 1, 6, true,
         {7 * COIN}},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh wallet and table for each case. setCoins points into it, so it must stay alive
        // until the values have been read.
        CandidateTable table;
        CoinSet setCoins;
        CAmount nValue = -1;
        const bool fSuccess =
            table.wallet.SelectCoinsMinConf(c.nTarget, c.nConfMine, c.nConfTheirs, table.Outputs(c.candidates),
                                            setCoins, nValue);
        ASSERT_EQ(fSuccess, c.fSuccess);
        if (!fSuccess) continue;
        EXPECT_EQ(ValuesOf(setCoins), c.vSelected);
        CAmount nSum = 0;
        for (CAmount n : c.vSelected) nSum += n;
        // The value returned is what was gathered, not the target: 11 coins for a target of 10 in
        // the row where the lowest larger coin wins.
        EXPECT_EQ(nValue, nSum);
    }
}

// The smallest subset sum reaching the target, by trying every subset.
static CAmount ExhaustiveBest(const std::vector<CAmount>& v, CAmount nTarget)
{
    // -1 stands for no subset found yet, and is also the result when even the full sum is below
    // the target.
    CAmount nBest = -1;
    // One bit per element, so v must hold fewer than 32. The longest list here has 9 elements: 512
    // subsets. Mask 0 is the empty sum and cannot reach a target of 1 or more.
    for (uint32_t mask = 0; mask < (1u << v.size()); mask++) {
        CAmount n = 0;
        for (size_t i = 0; i < v.size(); i++)
            if (mask & (1u << i)) n += v[i];
        if (n >= nTarget && (nBest < 0 || n < nBest)) nBest = n;
    }
    return nBest;
}

TEST(CoinSelectionTest, SubsetSearchFindsTheSmallestSumWithAFixedSeed)
{
    // Each list runs from large to small. For 8, 6, 5 and target 10 the answer is 6 + 5 = 11,
    // since 8 + 5 gives 13 and 8 + 6 gives 14; taking the largest first would miss it.
    const std::vector<std::vector<CAmount>> lists = {
        {9, 7, 5, 4, 3, 2}, {13, 11, 8, 8, 6, 5, 3, 1}, {40, 21, 20, 19, 17, 9, 4, 2, 1}, {8, 6, 5}, {5, 5, 5, 5}};
    for (const auto& list : lists) {
        std::vector<std::pair<CAmount, CSelectedCoin>> vValue;
        CAmount nTotal = 0;
        for (size_t i = 0; i < list.size(); i++) {
            vValue.emplace_back(list[i], CSelectedCoin(nullptr, static_cast<unsigned int>(i)));
            nTotal += list[i];
        }
        for (CAmount nTarget = 1; nTarget < nTotal; nTarget += 3) {
            SCOPED_TRACE(testing::Message() << "list of " << list.size() << ", target " << nTarget);
            // The search draws at random and advances both words, so they are reset for each
            // target; a failing target then fails in the same way each time, whatever ran before
            // it.
            uint32_t z = 11, w = 11;
            std::vector<char> vfBest;
            CAmount nBest;
            SearchBestSubsetSeeded(vValue, nTotal, nTarget, vfBest, nBest, z, w);
            EXPECT_EQ(nBest, ExhaustiveBest(list, nTarget));
            CAmount nFlagged = 0;
            for (size_t i = 0; i < list.size(); i++)
                if (vfBest[i]) nFlagged += list[i];
            EXPECT_EQ(nFlagged, nBest);
        }
    }
}

TEST(CoinSelectionTest, SubsetSearchDrawsOneBitPerElementFromTheMultiplyWithCarryWords)
{
    // Powers of two: the first pass of the first round reaches a target equal
    // to what it took, so the search ends after one round of n draws.
    const std::vector<CAmount> list = {128, 64, 32, 16, 8, 4, 2, 1};
    // A copy of the generator's steps, started from the same words as the search below, predicts
    // which elements the first round takes.
    uint32_t zExpected = 11, wExpected = 11;
    CAmount nTaken = 0;
    for (CAmount n : list) {
        // The low 16 bits are multiplied and the high 16 bits added as the carry. From 11, z
        // becomes 36969 * 11 = 406659, which is odd, so 128 is taken. That is 6 * 65536 + 13443,
        // so next comes 36969 * 13443 + 6 = 496974273, odd again: 64 is taken.
        zExpected = 36969 * (zExpected & 0xFFFF) + (zExpected >> 16);
        wExpected = 18000 * (wExpected & 0xFFFF) + (wExpected >> 16);
        if (zExpected & 1) nTaken += n;
    }
    ASSERT_GT(nTaken, 0);
    std::vector<std::pair<CAmount, CSelectedCoin>> vValue;
    for (CAmount n : list) vValue.emplace_back(n, CSelectedCoin(nullptr, 0));
    uint32_t z = 11, w = 11;
    std::vector<char> vfBest;
    CAmount nBest;
    // 255 is the sum of the list. Sums of distinct powers of two are unique, so nBest equal to
    // nTaken means that exactly the predicted elements were taken.
    SearchBestSubsetSeeded(vValue, 255, nTaken, vfBest, nBest, z, w);
    EXPECT_EQ(nBest, nTaken);
    // Equal words mean that the search made just these eight draws; one more or one fewer would
    // leave other values.
    EXPECT_EQ(z, zExpected);
    EXPECT_EQ(w, wExpected);
}

//
// Listing on a chain wallet.
//

class WalletCoinsTest : public WalletChainTest
{
protected:
    void SetUp() override
    {
        WalletChainTest::SetUp();
        vCoins = node.FundCoins(4);
    }

    std::vector<COutput> List(bool fOnlyConfirmed = true, AvailableCoinsType nType = COINS_ANY,
                              const CCoinControl* coinControl = nullptr, bool fUseIX = false) const
    {
        std::vector<COutput> v;
        wallet->ListSpendableOutputs(v, fOnlyConfirmed, coinControl, false, nType, fUseIX);
        return v;
    }

    static std::vector<COutPoint> Outpoints(const std::vector<COutput>& v)
    {
        std::vector<COutPoint> vOut;
        for (const COutput& out : v) vOut.emplace_back(out.pWalletTx->GetHash(), out.nOutputIndex);
        return vOut;
    }

    // A confirmed payment of coin to nCollateral collateral outputs and the
    // rest, all to the wallet's key.
    CTransaction PayCollateral(const TestCoin& coin, int nCollateral)
    {
        // Collateral outputs come first, at 0 to nCollateral - 1, and the rest follows at
        // nCollateral. The coin must be worth more than the collateral it pays for.
        std::vector<CTxOut> vOut(nCollateral, CTxOut(MASTERNODE_COLLATERAL, node.scriptPayee));
        vOut.emplace_back(coin.txout.nValue - nCollateral * MASTERNODE_COLLATERAL, node.scriptPayee);
        const CTransaction tx = Pay({coin}, vOut);
        node.Extend(1, {tx});
        return tx;
    }

    // Whether the log got the text since the last call.
    bool LoggedSinceLast(const std::string& strText)
    {
        const std::string strLog = node.ReadDebugLog();
        const bool fFound = strLog.find(strText, nLogMark) != std::string::npos;
        // Moves to the end even when nothing was found, so a message counts for one call, and a
        // call with its result ignored serves as a reset.
        nLogMark = strLog.size();
        return fFound;
    }

    std::vector<TestCoin> vCoins;
    size_t nLogMark = 0;
};

TEST_F(WalletCoinsTest, ListingSkipsImmatureLockedAndFiltersCollateral)
{
    // Mature coinbase (block 1) is spent by the funding; later coinbases pay
    // nothing on this network. The four funded outputs are listed in order.
    std::vector<COutput> vAll = List();
    ASSERT_EQ(vAll.size(), 4u);
    for (size_t i = 0; i < vAll.size(); i++) {
        EXPECT_EQ(vAll[i].pWalletTx->GetHash(), vCoins[0].outpoint.hash);
        EXPECT_EQ(vAll[i].nOutputIndex, static_cast<int>(i));
        EXPECT_EQ(vAll[i].nDepth, 1);
        EXPECT_TRUE(vAll[i].fSpendable);
    }

    // Uses up the first funded output and adds three, so six are there to list from here on: two
    // collateral, their change and three funded.
    const CTransaction txCollateral = PayCollateral(vCoins[0], 2);
    // The listings below take cs_main: it ranks before the wallet's lock.
    LOCK2(cs_main, wallet->cs_wallet);
    wallet->LockCoin(COutPoint(txCollateral.GetHash(), 0));
    wallet->LockCoin(vCoins[1].outpoint);

    const std::vector<COutPoint> vListed = Outpoints(List());
    EXPECT_EQ(vListed.size(), 4u) << "2 collateral + change - 1 locked collateral + 3 funded - 1 locked";
    EXPECT_EQ(std::count(vListed.begin(), vListed.end(), vCoins[1].outpoint), 0);
    EXPECT_EQ(std::count(vListed.begin(), vListed.end(), COutPoint(txCollateral.GetHash(), 0)), 0);

    // Collateral only: both 50,000-coin outputs, the locked one included.
    EXPECT_EQ(Outpoints(List(true, COINS_COLLATERAL_ONLY)),
              (std::vector<COutPoint>{COutPoint(txCollateral.GetHash(), 0), COutPoint(txCollateral.GetHash(), 1)}));

    std::vector<COutPoint> vLocked;
    wallet->ListLockedCoins(vLocked);
    EXPECT_EQ(vLocked.size(), 2u);
    wallet->UnlockAllCoins();
    EXPECT_FALSE(wallet->IsLockedCoin(vCoins[1].outpoint.hash, vCoins[1].outpoint.n));
    EXPECT_EQ(List().size(), 6u);

    // A coin control limited to its selection.
    CCoinControl coinControl;
    // By default the selection is a limit and the listing gives this one coin. With
    // fAllowUnselectedInputs set it gives all six again.
    coinControl.setSelectedOutpoints.insert(vCoins[2].outpoint);
    EXPECT_EQ(Outpoints(List(true, COINS_ANY, &coinControl)), std::vector<COutPoint>{vCoins[2].outpoint});
    coinControl.fAllowUnselectedInputs = true;
    EXPECT_EQ(List(true, COINS_ANY, &coinControl).size(), 6u);

    // Instant sends want six confirmations.
    EXPECT_TRUE(List(true, COINS_ANY, nullptr, true).empty());
    node.Extend(4);
    EXPECT_EQ(List(true, COINS_ANY, nullptr, true).size(), 3u) << "the funding is 6 deep, the collateral 5";
    node.Extend(1);
    EXPECT_EQ(List(true, COINS_ANY, nullptr, true).size(), 6u);
}

TEST_F(WalletCoinsTest, UnconfirmedChangeIsSpentOnlyWhenAllowedAndNeeded)
{
    // Three coins paid back to the wallet in the pool: one unconfirmed coin
    // worth three, beside one confirmed coin.
    CAmount nJoined = 0;
    for (int i = 0; i < 3; i++) nJoined += vCoins[i].txout.nValue;
    const CTransaction tx = Pay({vCoins[0], vCoins[1], vCoins[2]}, {CTxOut(nJoined, node.scriptPayee)});
    ASSERT_TRUE(AcceptToPool(tx));
    ASSERT_EQ(Depth(tx.GetHash()), 0);

    // bSpendZeroConfChange is global, so its value is kept here and put back after the loop.
    const bool fSpendZeroConfChangeBefore = bSpendZeroConfChange;
    LOCK2(cs_main, wallet->cs_wallet);
    for (const bool fAllowed : {false, true}) {
        SCOPED_TRACE(fAllowed);
        bSpendZeroConfChange = fAllowed;
        CoinSet setCoins;
        CAmount nValue = 0;
        // More than the confirmed coin holds: only the unconfirmed one does.
        EXPECT_EQ(wallet->SelectCoins(vCoins[3].txout.nValue + 1, setCoins, nValue), fAllowed);
        if (fAllowed) {
            ASSERT_EQ(setCoins.size(), 1u);
            EXPECT_EQ(setCoins.begin()->first->GetHash(), tx.GetHash());
        }
        // A confirmed coin that covers the target comes first.
        setCoins.clear();
        nValue = 0;
        // The target equals the confirmed coin exactly, so that coin is enough alone and the pool
        // coin stays unused even when it is allowed.
        ASSERT_TRUE(wallet->SelectCoins(vCoins[3].txout.nValue, setCoins, nValue));
        ASSERT_EQ(setCoins.size(), 1u);
        EXPECT_EQ(setCoins.begin()->first->GetHash(), vCoins[3].outpoint.hash);
    }
    bSpendZeroConfChange = fSpendZeroConfChangeBefore;
}

TEST_F(WalletCoinsTest, MasternodeCollateralSearch)
{
    CTxIn txin;
    CPubKey pubkey;
    CKey keyFound;
    // Called for its side effect: the mark moves past everything logged during the setup.
    LoggedSinceLast("");
    EXPECT_FALSE(wallet->GetMasternodeVinAndKeys(txin, pubkey, keyFound));
    EXPECT_TRUE(LoggedSinceLast("CWallet::GetMasternodeVinAndKeys -- Could not locate any valid masternode vin\n"));

    const CTransaction tx = PayCollateral(vCoins[0], 2);
    const std::string strHash = tx.GetHash().GetHex();
    struct Case {
        std::string strHash, strIndex;
        bool fFound;
        uint32_t n;
    };
    // The index goes through stoi, which skips leading blanks and stops at the first character
    // that is no digit: " 1abc" reads as 1. "x1" has no number and 99999999999 does not fit an
    // int, so both throw. 2 parses but is the change output, not collateral, which gives the other
    // log message.
    for (const Case& c : std::vector<Case>{{"", "", true, 0},
                                           {strHash, "1", true, 1},
                                           {strHash, " 1abc", true, 1},
                                           {strHash, "2", false, 0},
                                           {strHash, "x1", false, 0},
                                           {strHash, "99999999999", false, 0}}) {
        SCOPED_TRACE("\"" + c.strIndex + "\"");
        LoggedSinceLast("");
        txin = CTxIn();
        ASSERT_EQ(wallet->GetMasternodeVinAndKeys(txin, pubkey, keyFound, c.strHash, c.strIndex), c.fFound);
        if (c.fFound) {
            EXPECT_EQ(txin.prevout, COutPoint(tx.GetHash(), c.n));
            EXPECT_EQ(txin.nSequence, 0xFFFFFFFFu);
            EXPECT_EQ(pubkey, key.GetPubKey());
            EXPECT_TRUE(keyFound == key);
        } else if (c.strIndex == "2") {
            EXPECT_TRUE(LoggedSinceLast("CWallet::GetMasternodeVinAndKeys -- Could not locate specified masternode vin\n"));
        } else {
            EXPECT_TRUE(LoggedSinceLast("GetMasternodeVinAndKeys: stoi on strOutputIndex\n"));
        }
    }

    // Collateral is present by now and was found above, so the refusal comes from the flag. It is
    // global and is cleared again at once.
    fReindexing = true;
    EXPECT_FALSE(wallet->GetMasternodeVinAndKeys(txin, pubkey, keyFound));
    fReindexing = false;
}
