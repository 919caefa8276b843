// Stake creation on a chain wallet: which outputs are stake candidates (age,
// depth per kind, the target), the reserve, the kernel's script and the
// split of the stake, the median-time-past refusal, a candidate spent since
// the cache was built, the size limit and the cache's renewal.
#include "chain/blockreward.h"
#include "chain/main.h"
#include "chain/txmempool.h"
#include "consensus/chainparams.h"
#include "script/interpreter.h"
#include "script/script.h"
#include "test/util/script_keys.h"
#include "test/util/wallet_chain_setup.h"
#include "util/util.h"
#include "util/utilmoneystr.h"
#include "util/utiltime.h"
#include "util/version.h"
#include "wallet/wallet.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

const int64_t STAKE_AGE = 3600;

class WalletStakeTest : public WalletChainTest
{
protected:
    void SetUp() override
    {
        WalletChainTest::SetUp();
        nReserveBalanceBefore = nReserveBalance;
        nReserveBalance = 0;
        Extend(16);
    }
    void TearDown() override
    {
        mapOptions.erase("-reservebalance");
        nReserveBalance = nReserveBalanceBefore;
        WalletChainTest::TearDown();
    }

    // Mines n blocks with the clock following the tip, so that the wallet
    // sees its transactions at the time of their blocks.
    void Extend(int n, const std::vector<CTransaction>& vtx = {})
    {
        for (int i = 0; i < n; i++) {
            SetMockedTime(node.Tip()->nTime + TestChainNode::nBlockSpacing);
            node.Extend(1, i == 0 ? vtx : std::vector<CTransaction>());
        }
    }

    // Block 1's coinbase paid into outputs of these values (the rest to the
    // last one), all to the wallet's key, in a new block.
    CTransaction FundValues(const std::vector<CAmount>& vValues, const CScript& scriptLast = CScript())
    {
        const TestCoin coinbase = TestChainNode::CoinsOf(CoinbaseAt(1))[0];
        std::vector<CTxOut> vOut;
        CAmount nRest = coinbase.txout.nValue;
        for (CAmount n : vValues) {
            vOut.emplace_back(n, node.scriptPayee);
            nRest -= n;
        }
        vOut.emplace_back(nRest, scriptLast.empty() ? node.scriptPayee : scriptLast);
        const CTransaction tx = Pay({coinbase}, vOut);
        Extend(1, {tx});
        return tx;
    }

    // Only this output of the wallet stays listed.
    void OnlyCandidate(const COutPoint& outpoint)
    {
        LOCK(wallet->cs_wallet);
        for (const auto& item : wallet->mapWallet)
            for (uint32_t n = 0; n < item.second.vout.size(); n++)
                if (COutPoint(item.first, n) != outpoint) wallet->LockCoin(COutPoint(item.first, n));
    }

    // A target that nearly every kernel of a coin of nValue meets: the
    // weight times the target is just below 2^256.
    static unsigned int EasyBits(CAmount nValue)
    {
        const uint256 target = (~uint256(0)) / uint256(static_cast<uint64_t>(nValue / 100));
        return target.GetCompact();
    }

    // The stake time: the candidates are old enough by a margin.
    void ClockPastTheTip(int64_t nSeconds = STAKE_AGE * 2)
    {
        SetMockedTime(node.Tip()->nTime + nSeconds);
    }

    struct Staked {
        bool fOk;
        CMutableTransaction tx;
        unsigned int nTime = 0;
    };
    Staked Stake(unsigned int nBits)
    {
        Staked s;
        s.fOk = wallet->CreateCoinStake(*wallet, nBits, 0, s.tx, s.nTime);
        return s;
    }

    std::set<COutPoint> Candidates(CAmount nTarget = MAX_MONEY_FOR_TEST) const
    {
        std::set<COutPoint> setCoins;
        EXPECT_TRUE(wallet->CollectStakeCandidates(setCoins, nTarget));
        return setCoins;
    }

    bool LoggedSinceLast(const std::string& strText)
    {
        const std::string strLog = node.ReadDebugLog();
        const bool fFound = strLog.find(strText, nLogMark) != std::string::npos;
        nLogMark = strLog.size();
        return fFound;
    }

    static constexpr CAmount MAX_MONEY_FOR_TEST = std::numeric_limits<CAmount>::max() / 2;
    CAmount nReserveBalanceBefore = 0;
    size_t nLogMark = 0;
};

} // namespace

TEST_F(WalletStakeTest, CandidatesByAgeDepthAndTarget)
{
    const CTransaction tx = FundValues({5 * COIN, 7 * COIN});
    const COutPoint out5(tx.GetHash(), 0), out7(tx.GetHash(), 1), outRest(tx.GetHash(), 2);
    Extend(8);
    ClockPastTheTip();
    EXPECT_TRUE(Candidates().empty()) << "9 confirmations";
    Extend(1);
    ClockPastTheTip();
    EXPECT_EQ(Candidates(), (std::set<COutPoint>{out5, out7, outRest})) << "10 confirmations";
    EXPECT_EQ(Candidates(12 * COIN), (std::set<COutPoint>{out5, out7}));
    EXPECT_EQ(Candidates(6 * COIN), (std::set<COutPoint>{out5})) << "a smaller later output may still fit";

    // Age: exactly the minimum is a candidate, but makes nothing mintable.
    int64_t nTxTime;
    {
        LOCK(wallet->cs_wallet);
        nTxTime = Wtx(tx.GetHash()).GetEffectiveTime();
    }
    OnlyCandidate(out5);
    SetMockedTime(nTxTime + STAKE_AGE - 1);
    EXPECT_TRUE(Candidates().empty());
    EXPECT_FALSE(wallet->MintableCoins());
    SetMockedTime(nTxTime + STAKE_AGE);
    EXPECT_EQ(Candidates(), (std::set<COutPoint>{out5}));
    EXPECT_FALSE(wallet->MintableCoins());
    SetMockedTime(nTxTime + STAKE_AGE + 1);
    EXPECT_TRUE(wallet->MintableCoins());

    // A coinstake's output is listed, and so a candidate, only once mature:
    // one block deeper than the coinbase maturity.
    const int nMaturity = Params().CoinbaseMaturity();
    ASSERT_GT(nMaturity, 10);
    const CTransaction stake = RewardTx(true, 3 * COIN, node.scriptPayee, 1, out7);
    LinkToBlock(stake, node.Height() - nMaturity + 1);
    const COutPoint outStake(stake.GetHash(), 1);
    {
        LOCK(wallet->cs_wallet);
        wallet->UnlockAllCoins();
    }
    OnlyCandidate(outStake);
    ClockPastTheTip();
    EXPECT_TRUE(Candidates().empty()) << "coinstake at the maturity depth";
    Extend(1);
    ClockPastTheTip();
    {
        LOCK(wallet->cs_wallet);
        wallet->UnlockAllCoins();
    }
    OnlyCandidate(outStake);
    EXPECT_EQ(Candidates(), (std::set<COutPoint>{outStake}));
}

TEST_F(WalletStakeTest, ReserveAtTheBalanceStopsBothAndTheOptionWins)
{
    const CTransaction tx = FundValues({});
    Extend(25);
    ClockPastTheTip();
    const CAmount nBalance = wallet->GetBalance();
    const unsigned int nBits = EasyBits(tx.vout[0].nValue);

    nReserveBalance = nBalance;
    EXPECT_FALSE(wallet->MintableCoins());
    EXPECT_FALSE(Stake(nBits).fOk);
    // The whole coin is the only candidate, so it must fit the stakable part.
    nReserveBalance = 0;
    EXPECT_TRUE(wallet->MintableCoins());
    EXPECT_TRUE(Stake(nBits).fOk);

    // The option replaces a reserve set at run time, at the next attempt.
    mapOptions["-reservebalance"] = FormatAmountText(nBalance);
    EXPECT_FALSE(wallet->MintableCoins());
    EXPECT_EQ(nReserveBalance.load(), nBalance);
    nReserveBalance = 0;
    EXPECT_FALSE(Stake(nBits).fOk);
    EXPECT_EQ(nReserveBalance.load(), nBalance);
    mapOptions["-reservebalance"] = "lots";
    LoggedSinceLast("");
    EXPECT_FALSE(Stake(nBits).fOk);
    EXPECT_TRUE(LoggedSinceLast("ERROR: CreateCoinStake : invalid reserve balance amount\n"));
    EXPECT_FALSE(wallet->MintableCoins());
    EXPECT_TRUE(LoggedSinceLast("ERROR: MintableCoins() : invalid reserve balance amount\n"));
}

TEST_F(WalletStakeTest, KeyHashKernelPaysTheBareKeyAndBigStakesSplit)
{
    // Only block 1 of this network pays; the reward would join the stake.
    const CAmount nReward = GetBlockReward(node.Height());
    ASSERT_EQ(nReward, 0);
    const CTransaction tx = FundValues({400000000001 - nReward, 400000000002 - nReward, 2000000000001 - nReward});
    Extend(25);
    const CPubKey pubkey = key.GetPubKey();
    const CScript scriptBareKey = CScript() << std::vector<unsigned char>(pubkey.begin(), pubkey.end()) << OP_CHECKSIG;
    struct Case {
        uint32_t n;
        uint64_t nThreshold;
        std::vector<CAmount> vValues; // outputs 1 and 2
    };
    const Case cases[] = {
        {0, 2000, {400000000001}},
        {1, 2000, {200000000000, 200000000002}},
        {2, 2000, {1000000000000, 1000000000001}},
        {0, 0, {200000000000, 200000000001}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        {
            LOCK(wallet->cs_wallet);
            wallet->UnlockAllCoins();
            wallet->nStakeSplitThreshold = c.nThreshold;
            wallet->nStakeCandidatesTime = 0;
        }
        OnlyCandidate(COutPoint(tx.GetHash(), c.n));
        ClockPastTheTip();
        const Staked s = Stake(EasyBits(tx.vout[c.n].nValue));
        ASSERT_TRUE(s.fOk);
        EXPECT_EQ(wallet->nStakeCandidatesTime, 0) << "the next attempt renews the cache";
        EXPECT_GT(static_cast<int64_t>(s.nTime), GetTime());
        EXPECT_LE(static_cast<int64_t>(s.nTime), GetTime() + static_cast<int64_t>(wallet->nStakeHashDrift));
        ASSERT_EQ(s.tx.vin.size(), 1u);
        EXPECT_EQ(s.tx.vin[0].prevout, COutPoint(tx.GetHash(), c.n));
        ASSERT_EQ(s.tx.vout.size(), c.vValues.size() + 1);
        EXPECT_TRUE(s.tx.vout[0].IsEmpty());
        for (size_t i = 0; i < c.vValues.size(); i++) {
            EXPECT_EQ(s.tx.vout[i + 1].nValue, c.vValues[i]);
            EXPECT_EQ(s.tx.vout[i + 1].scriptPubKey, scriptBareKey);
        }
        EXPECT_TRUE(CTransaction(s.tx).IsCoinStake());
        ScriptError serror;
        EXPECT_TRUE(VerifyScript(s.tx.vin[0].scriptSig, tx.vout[c.n].scriptPubKey, SCRIPT_FLAG_P2SH | SCRIPT_FLAG_STRICT_ENCODING,
                                 MutableTransactionSignatureChecker(&s.tx, 0), &serror));
    }
}

TEST_F(WalletStakeTest, MultisigKernelEndsTheAttempt)
{
    const CScript scriptMulti = BuildMultisigScript(1, {key.GetPubKey()});
    const CTransaction tx = FundValues({}, scriptMulti);
    Extend(25);
    OnlyCandidate(COutPoint(tx.GetHash(), 0));
    ClockPastTheTip();
    ASSERT_EQ(Candidates().size(), 1u);
    EXPECT_FALSE(Stake(EasyBits(tx.vout[0].nValue)).fOk);
}

TEST_F(WalletStakeTest, KernelAtOrBeforeTheMedianTimePastIsRefused)
{
    const CTransaction tx = FundValues({});
    Extend(35); // the candidate stays old enough at the median
    const int64_t nMedian = node.Tip()->GetMedianTimePast();
    ClockPastTheTip();
    {
        LOCK2(cs_main, wallet->cs_wallet);
        ASSERT_TRUE(wallet->CollectStakeCandidates(wallet->setStakeCandidates, MAX_MONEY_FOR_TEST));
    }
    // Every time searched (now + 1 to now + drift) is at most the median.
    SetMockedTime(nMedian - wallet->nStakeHashDrift);
    LoggedSinceLast("");
    CMutableTransaction txNew;
    txNew.vout.emplace_back(0, CScript());
    unsigned int nTime = 0;
    EXPECT_FALSE(wallet->CreateCoinStakeFromCandidates(*wallet, EasyBits(tx.vout[0].nValue), txNew, nTime,
                                                       MAX_MONEY_FOR_TEST));
    EXPECT_TRUE(LoggedSinceLast("CreateCoinStake() : kernel found, but it is too far in the past \n"));
    // One second later the latest time searched is past the median.
    SetMockedTime(nMedian - wallet->nStakeHashDrift + 1);
    txNew.vin.clear();
    txNew.vout.assign(1, CTxOut(0, CScript()));
    ASSERT_TRUE(wallet->CreateCoinStakeFromCandidates(*wallet, EasyBits(tx.vout[0].nValue), txNew, nTime,
                                                      MAX_MONEY_FOR_TEST));
    EXPECT_EQ(static_cast<int64_t>(nTime), nMedian + 1);
}

TEST_F(WalletStakeTest, CandidateSpentSinceTheCacheIsNotTheKernel)
{
    const CTransaction tx = FundValues({});
    Extend(25);
    ClockPastTheTip();
    const unsigned int nBits = EasyBits(tx.vout[0].nValue);
    {
        LOCK2(cs_main, wallet->cs_wallet);
        ASSERT_TRUE(wallet->CollectStakeCandidates(wallet->setStakeCandidates, MAX_MONEY_FOR_TEST));
        wallet->nStakeCandidatesTime = GetTime();
    }
    ASSERT_EQ(wallet->setStakeCandidates.size(), 1u);
    const TestCoin coin{COutPoint(tx.GetHash(), 0), tx.vout[0]};
    ASSERT_TRUE(AcceptToPool(Pay({coin}, {CTxOut(coin.txout.nValue, node.scriptPayee)})));
    EXPECT_EQ(wallet->setStakeCandidates.size(), 1u) << "the cache still holds it";
    EXPECT_FALSE(Stake(nBits).fOk);
}

// n bytes of OP_1.
static CScript Filler(size_t n)
{
    CScript script;
    for (size_t i = 0; i < n; i++) script << OP_1;
    return script;
}

TEST_F(WalletStakeTest, CoinstakeSizeLimit)
{
    // One output whose script is sized to make the whole transaction n bytes.
    auto sized = [](size_t nBytes) {
        CMutableTransaction tx;
        tx.vin.emplace_back(COutPoint(uint256(1), 0));
        tx.vout.emplace_back(0, CScript());
        tx.vout.emplace_back(1, Filler(nBytes));
        const size_t nSize = ::GetSerializeSize(tx, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
        tx.vout[1].scriptPubKey = Filler(2 * nBytes - nSize);
        EXPECT_EQ(::GetSerializeSize(tx, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION), nBytes);
        return tx;
    };
    EXPECT_TRUE(IsCoinstakeWithinSizeLimit(sized(149999)));
    EXPECT_FALSE(IsCoinstakeWithinSizeLimit(sized(150000)));
}
