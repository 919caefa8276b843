// Tests of masternode payments: vote hashes and texts, the payment check of
// a height's tallies, the voted payee, the outputs added to new blocks, the
// block checks, the "mnw" window and path, pruning, the payee choice and
// "mnpayments.dat".
#include "masternode/masternode-payments.h"

#include "chain/blockreward.h"
#include "consensus/block.h"
#include "consensus/sporkvalues.h"
#include "masternode/masternode-budget.h"
#include "masternode/spork.h"
#include "net/netprocessing.h"
#include "net/peersync.h"
#include "script/base58.h"
#include "script/standard.h"
#include "test/util/masternode_setup.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <limits>

namespace {

using Bytes = std::vector<unsigned char>;

CScript PayeeOf(const TestMasternodeKeys& keys)
{
    return ScriptForDestination(keys.pubKeyCollateral.GetID());
}

CScript PayeeOf(const CMasternode& mn)
{
    return ScriptForDestination(mn.pubKeyCollateralAddress.GetID());
}

std::string AddressOf(const CScript& script)
{
    CTxDestination dest;
    DestinationFromScript(script, dest);
    return CGorvaneAddress(dest).ToString();
}

class MasternodePaymentsTest : public MasternodeChainTest
{
protected:
    const TestMasternodeKeys keysA{1}, keysB{2}, keysC{3};

    void SetUp() override
    {
        MasternodeChainTest::SetUp();
        ConnectPeerEventHandlers(GetPeerEventSignals());
        ResetPayments();
    }
    void TearDown() override
    {
        ResetPayments();
        {
            LOCK(cs_sporks);
            mapActiveSporks.clear();
        }
        mapMultiOptions.erase("-debug");
        fDebug = false;
        MasternodeChainTest::TearDown();
        DisconnectPeerEventHandlers(GetPeerEventSignals());
    }
    static void ResetPayments()
    {
        masternodePayments.Clear();
        LOCK(cs_mapMasternodePayeeVotes);
        masternodePayments.mapVoterLastHeight.clear();
        masternodePayments.nLastVotedHeight = 0;
    }
    static int BanScore(const CNode* pnode)
    {
        CPeerSyncStats stats;
        EXPECT_TRUE(GetPeerSyncStats(pnode->id, stats));
        return stats.nBanScore;
    }
    static void ExpectAnnounced(CNode* pnode, const uint256& hash)
    {
        const std::vector<CInv> vInv = TakeInventory(pnode);
        ASSERT_EQ(vInv.size(), 1u);
        EXPECT_EQ(vInv[0].type, INV_MN_WINNER);
        EXPECT_EQ(vInv[0].hash, hash);
    }
    static void SetSpork(int nSporkID, int64_t nValue)
    {
        LOCK(cs_sporks);
        mapActiveSporks[nSporkID].nSporkID = nSporkID;
        mapActiveSporks[nSporkID].nValue = nValue;
    }
    // Runs f on a thread that logs both payment categories.
    template <typename F>
    std::string LoggedBy(F f)
    {
        Mark();
        fDebug = true;
        mapMultiOptions["-debug"] = {"masternode", "mnpayments"};
        std::thread thread(f);
        thread.join();
        return Logged();
    }
    // Extends the active chain to nHeight.
    void ExtendTo(int nHeight)
    {
        while (chainActive.Height() < nHeight) ExtendChain();
        nNow = chainActive.Tip()->nTime + 60;
        SetMockedTime(nNow);
    }
    static void AddTally(int nHeight, const CScript& payee, int nVotes)
    {
        LOCK(cs_mapMasternodeBlocks);
        auto it = masternodePayments.mapMasternodeBlocks.emplace(nHeight, CBlockPayeeVotes(nHeight)).first;
        it->second.AddPayee(payee, nVotes);
    }
    // A listed entry of a new collateral; sigTime moved when nSigTime is set.
    CTxIn AddEntry(const TestMasternodeKeys& keys, int64_t nSigTime = 0)
    {
        const CTxIn vin = AddCollateral(keys, 10);
        CMasternode mn = EntryOf(keys, vin);
        if (nSigTime) mn.sigTime = nSigTime;
        EXPECT_TRUE(masternodeManager.Add(mn));
        return vin;
    }
    static CMutableTransaction Paying(const std::vector<std::pair<CScript, CAmount>>& vOut)
    {
        CMutableTransaction tx;
        for (const auto& out : vOut) tx.vout.emplace_back(out.second, out.first);
        return tx;
    }
    CMasternodePaymentWinner SignedVote(const TestMasternodeKeys& keys, const CTxIn& vin, int nHeight,
                                        const CScript& payee)
    {
        CMasternodePaymentWinner vote(vin);
        vote.nHeight = nHeight;
        vote.payee = payee;
        EXPECT_TRUE(vote.Sign(keys.keyMasternode, keys.pubKeyMasternode));
        return vote;
    }
};

// The masternode reward at the unit-test network's height 600: 0.9 of 1 coin.
const int PAY_HEIGHT = 600;
const CAmount REQUIRED = 90000000;

} // namespace

TEST_F(MasternodePaymentsTest, VoteHashAndSignedText)
{
    const CTxIn vin(COutPoint(TestPoolChain::Tag(5), 3));
    CMasternodePaymentWinner a(vin), b(vin);
    a.nHeight = b.nHeight = 77;
    a.payee = b.payee = PayeeOf(keysA);
    b.vchSig = {1, 2, 3};
    b.vinVoter.scriptSig = CScript() << OP_1;
    b.vinVoter.nSequence = 5;
    EXPECT_EQ(a.GetHash(), b.GetHash());
    for (auto change : {+[](CMasternodePaymentWinner& v) { v.nHeight++; },
                        +[](CMasternodePaymentWinner& v) { v.payee = CScript() << OP_2; },
                        +[](CMasternodePaymentWinner& v) { v.vinVoter.prevout.n++; }}) {
        CMasternodePaymentWinner c = a;
        change(c);
        EXPECT_NE(c.GetHash(), a.GetHash());
    }
    // Over payee (compact size and bytes), height and outpoint.
    CHashingWriter ss(SERTYPE_HASH, NODE_PROTOCOL_VERSION);
    ss << a.payee << a.nHeight << a.vinVoter.prevout;
    EXPECT_EQ(a.GetHash(), ss.GetHash());

    CMasternodePaymentWinner empty(vin);
    EXPECT_EQ(empty.GetSignedText(), vin.prevout.ToCompactString() + "0");
    a.nHeight = -4;
    EXPECT_EQ(a.GetSignedText(), vin.prevout.ToCompactString() + "-4" + a.payee.ToString());

    // Wire form: the input, the height, the payee and the signature.
    b.nHeight = 0x01020304;
    CDataStream ssWire(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    ssWire << b;
    CDataStream ssExpected(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    ssExpected << b.vinVoter << int32_t(0x01020304) << b.payee << b.vchSig;
    EXPECT_EQ(std::string(ssWire.begin(), ssWire.end()), std::string(ssExpected.begin(), ssExpected.end()));
}

TEST_F(MasternodePaymentsTest, PaymentCheckOfTallies)
{
    const CScript A = PayeeOf(keysA), B = PayeeOf(keysB), C = PayeeOf(keysC);
    struct Case {
        const char* name;
        std::vector<std::pair<CScript, int>> tallies;
        std::vector<std::pair<CScript, CAmount>> outputs;
        bool fValid;
    } cases[] = {
        {"best with 5 votes, pays nobody", {{A, 5}, {B, 2}}, {{C, REQUIRED}}, true},
        {"A 7, B 6, pays B", {{A, 7}, {B, 6}}, {{C, 1}, {B, REQUIRED}}, true},
        {"A 7, B 6, pays A more", {{A, 7}, {B, 6}}, {{A, REQUIRED + 1}}, true},
        {"A 7, B 6, pays neither", {{A, 7}, {B, 6}}, {{C, REQUIRED}}, false},
        {"binding payee one unit short", {{A, 6}}, {{A, REQUIRED - 1}}, false},
        {"only the 5-vote payee paid", {{A, 6}, {B, 5}}, {{B, REQUIRED}}, false},
        {"short and full outputs to A", {{A, 6}}, {{A, 1}, {A, REQUIRED}}, true},
    };
    for (const Case& c : cases) {
        CBlockPayeeVotes list(PAY_HEIGHT);
        for (const auto& t : c.tallies) list.AddPayee(t.first, t.second);
        EXPECT_EQ(list.IsTransactionValid(CTransaction(Paying(c.outputs))), c.fValid) << c.name;
    }

    // The log names the binding payees in list order, and the short payment.
    CBlockPayeeVotes list(PAY_HEIGHT);
    list.AddPayee(A, 7);
    list.AddPayee(B, 6);
    list.AddPayee(C, 1);
    const std::string strLog = LoggedBy([&] { list.IsTransactionValid(CTransaction(Paying({{C, 5}}))); });
    EXPECT_NE(strLog.find("Missing required payment of 0.90 to " + AddressOf(A) + "," + AddressOf(B) + "\n"),
              std::string::npos)
        << strLog;
    EXPECT_NE(strLog.find("Masternode payment is out of drift range. Paid=0.00000005 Min=0.90"), std::string::npos)
        << strLog;

    // A height without a list passes and is "Unknown".
    EXPECT_TRUE(masternodePayments.IsTransactionValid(CTransaction(Paying({})), PAY_HEIGHT));
    EXPECT_EQ(masternodePayments.GetRequiredPaymentsString(PAY_HEIGHT), "Unknown");
    AddTally(PAY_HEIGHT, A, 7);
    EXPECT_FALSE(masternodePayments.IsTransactionValid(CTransaction(Paying({})), PAY_HEIGHT));
}

TEST_F(MasternodePaymentsTest, VotedPayeeAndTexts)
{
    const CScript A = PayeeOf(keysA), B = PayeeOf(keysB);
    CScript payee;
    EXPECT_FALSE(masternodePayments.GetVotedPayee(50, payee));
    AddTally(50, A, 3);
    AddTally(50, B, 3);
    ASSERT_TRUE(masternodePayments.GetVotedPayee(50, payee));
    EXPECT_EQ(payee, A);
    AddTally(50, B, 1);
    ASSERT_TRUE(masternodePayments.GetVotedPayee(50, payee));
    EXPECT_EQ(payee, B);

    AddTally(51, A, 7);
    AddTally(51, B, 2);
    EXPECT_EQ(masternodePayments.GetRequiredPaymentsString(51), AddressOf(A) + ":7, " + AddressOf(B) + ":2");
    EXPECT_EQ(GetRequiredPaymentsString(51), AddressOf(A) + ":7, " + AddressOf(B) + ":2");
    EXPECT_EQ(masternodePayments.ToString(), "Votes: 0, Blocks: 2");

    // Same voter, same height: only the last height is remembered.
    const COutPoint out(TestPoolChain::Tag(9), 1);
    EXPECT_TRUE(masternodePayments.TryRecordVote(out, 10));
    EXPECT_FALSE(masternodePayments.TryRecordVote(out, 10));
    EXPECT_TRUE(masternodePayments.TryRecordVote(out, 11));
    EXPECT_TRUE(masternodePayments.TryRecordVote(out, 10));
    // The key is hash + index: another outpoint with the same sum collides.
    const COutPoint outSum(uint256(TestPoolChain::Tag(9) + uint256(1)), 0);
    EXPECT_FALSE(masternodePayments.TryRecordVote(outSum, 10));
}

TEST_F(MasternodePaymentsTest, FilledPaymentLayouts)
{
    ExtendTo(PAY_HEIGHT - 1);
    const CScript A = PayeeOf(keysA), mine = CScript() << OP_1;
    const CAmount blockValue = GetBlockReward(PAY_HEIGHT - 1);

    // No vote and no masternode: nothing is added.
    CMutableTransaction txNone = Paying({{mine, blockValue}});
    FillBlockPayee(txNone, 0, false);
    EXPECT_EQ(txNone.vout.size(), 1u);

    AddTally(PAY_HEIGHT, A, 1);
    for (size_t nOutputs : {1u, 3u}) {
        CMutableTransaction tx = Paying({{mine, blockValue}});
        tx.vout.resize(nOutputs);
        FillBlockPayee(tx, 0, false);
        ASSERT_EQ(tx.vout.size(), 2u) << nOutputs;
        EXPECT_EQ(tx.vout[0].scriptPubKey, mine);
        EXPECT_EQ(tx.vout[0].nValue, blockValue - REQUIRED);
        EXPECT_EQ(tx.vout[1].scriptPubKey, A);
        EXPECT_EQ(tx.vout[1].nValue, REQUIRED);
    }

    CMutableTransaction stake = Paying({{CScript(), 0}, {mine, 10 * COIN}, {mine, 20 * COIN}});
    FillBlockPayee(stake, 0, true);
    ASSERT_EQ(stake.vout.size(), 4u);
    EXPECT_EQ(stake.vout[1].nValue, 10 * COIN);
    EXPECT_EQ(stake.vout[2].nValue, 20 * COIN - REQUIRED);
    EXPECT_EQ(stake.vout[3].scriptPubKey, A);
    EXPECT_EQ(stake.vout[3].nValue, REQUIRED);

    // Without a vote the top-scoring listed entry is paid.
    masternodePayments.Clear();
    AddEntry(keysB);
    CMutableTransaction txTop = Paying({{mine, blockValue}});
    FillBlockPayee(txTop, 0, false);
    ASSERT_EQ(txTop.vout.size(), 2u);
    EXPECT_EQ(txTop.vout[1].scriptPubKey, PayeeOf(keysB));
}

// The node's own block at the last proof-of-work height pays the share its
// payee check asks of that height (the tip's height below it has none).
TEST_F(MasternodePaymentsTest, OwnBlockAtTheLastProofOfWorkHeightPaysTheShare)
{
    const int nLastWork = Params().LastProofOfWorkHeight();
    ExtendTo(nLastWork - 1);
    const CScript A = PayeeOf(keysA), mine = CScript() << OP_1;
    AddTally(nLastWork, A, 6);
    const CAmount nShare = GetMasternodeReward(nLastWork, GetBlockReward(nLastWork));
    ASSERT_GT(nShare, 0);

    const CAmount blockValue = GetBlockReward(nLastWork - 1);
    CMutableTransaction txCoinbase = Paying({{mine, blockValue}});
    FillBlockPayee(txCoinbase, 0, false);
    ASSERT_EQ(txCoinbase.vout.size(), 2u);
    EXPECT_EQ(txCoinbase.vout[1].scriptPubKey, A);
    EXPECT_EQ(txCoinbase.vout[1].nValue, nShare);
    EXPECT_EQ(txCoinbase.vout[0].nValue, blockValue - nShare);

    // Enforced, peers take the block.
    masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_FINISHED;
    SetSpork(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT, 0);
    CBlock block;
    block.hashPrevBlock = chainActive.Tip()->GetBlockHash();
    block.vtx.push_back(CTransaction(txCoinbase));
    EXPECT_TRUE(IsBlockPayeeValid(block, nLastWork));
}

TEST_F(MasternodePaymentsTest, BlockPayeeAndValueChecks)
{
    ExtendTo(PAY_HEIGHT - 1);
    const CScript A = PayeeOf(keysA), other = CScript() << OP_1;
    AddTally(PAY_HEIGHT, A, 6);
    CBlock block;
    block.hashPrevBlock = chainActive.Tip()->GetBlockHash();
    block.vtx.push_back(CTransaction(Paying({{other, 1}})));

    // Not synchronised: every block passes.
    EXPECT_TRUE(IsBlockPayeeValid(block, PAY_HEIGHT));
    masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_FINISHED;
    // Past proof of work a block without its coinstake fails.
    EXPECT_FALSE(IsBlockPayeeValid(block, PAY_HEIGHT));
    block.vtx.push_back(CTransaction(Paying({{CScript(), 0}, {other, REQUIRED}})));
    // Missing the binding payee: accepted while enforcement is off.
    EXPECT_TRUE(IsBlockPayeeValid(block, PAY_HEIGHT));
    SetSpork(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT, 0);
    EXPECT_FALSE(IsBlockPayeeValid(block, PAY_HEIGHT));
    block.vtx[1] = CTransaction(Paying({{CScript(), 0}, {A, REQUIRED}}));
    EXPECT_TRUE(IsBlockPayeeValid(block, PAY_HEIGHT));
    // Below the last proof-of-work height the coinbase is checked (the
    // reward there is 0, but the output must be there).
    AddTally(400, A, 6);
    EXPECT_FALSE(IsBlockPayeeValid(block, 400));
    CBlock blockWork;
    blockWork.vtx.push_back(CTransaction(Paying({{other, 1}, {A, 0}})));
    EXPECT_TRUE(IsBlockPayeeValid(blockWork, 400));
    EXPECT_FALSE(IsBlockPayeeValid(CBlock(), 400));
    LOCK(cs_main);

    // Block value: synchronised, minted at most expected.
    EXPECT_TRUE(IsBlockValueValid(block, 100, 100));
    EXPECT_FALSE(IsBlockValueValid(block, 100, 101));
    // Before synchronisation the first 100 blocks of each cycle may mint more.
    masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_INITIAL;
    const int nCycle = GetBudgetCycleLength();
    const int nBase = (PAY_HEIGHT / nCycle + 1) * nCycle;
    struct {
        int nRemainder;
        bool fMoreAllowed;
    } rows[] = {{0, true}, {50, true}, {99, true}, {100, false}, {nCycle - 1, false}};
    for (const auto& row : rows) {
        ExtendTo(nBase + row.nRemainder - 1);
        block.hashPrevBlock = chainActive.Tip()->GetBlockHash();
        EXPECT_EQ(IsBlockValueValid(block, 100, 101), row.fMoreAllowed) << row.nRemainder;
        EXPECT_TRUE(IsBlockValueValid(block, 100, 100));
    }
}

TEST_F(MasternodePaymentsTest, VoteWindowWithOneHundredActive)
{
    for (int i = 0; i < 100; i++) {
        const TestMasternodeKeys keys(static_cast<unsigned char>(10 + i));
        AddEntry(keys);
    }
    ASSERT_EQ(masternodeManager.CountActive(), 100);
    const int h = chainActive.Height();
    CNode* pfrom = AddRelayPeer();
    const CTxIn vinStranger(COutPoint(TestPoolChain::Tag(77), 9));
    struct {
        int nHeight;
        bool fInWindow;
    } rows[] = {{h - 125, true}, {h + 20, true}, {h - 126, false}, {h + 21, false}};
    for (const auto& row : rows) {
        CMasternodePaymentWinner vote(vinStranger);
        vote.nHeight = row.nHeight;
        CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
        ss << vote;
        const std::string strLog = LoggedBy([&] { masternodePayments.ProcessMessage(pfrom, "mnw", ss); });
        EXPECT_EQ(strLog.find("winner out of range") == std::string::npos, row.fInWindow) << row.nHeight;
        // Votes in the window reach the voter check, which does not know it.
        EXPECT_EQ(strLog.find("Unknown Masternode") != std::string::npos, row.fInWindow) << row.nHeight;
    }
}

TEST_F(MasternodePaymentsTest, VotesFromPeers)
{
    const CTxIn vinA = AddEntry(keysA);
    AddEntry(keysB);
    masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_FINISHED;
    CNode* pfrom = AddRelayPeer();
    CNode* pother = AddRelayPeer("10.0.0.8:51478");
    const int nHeight = chainActive.Height() + 5;
    const CMasternodePaymentWinner genuine = SignedVote(keysA, vinA, nHeight, PayeeOf(keysC));

    // A forged signature costs 20 once synchronised and records nothing.
    CMasternodePaymentWinner forged = genuine;
    forged.vchSig = SignedVote(keysB, vinA, nHeight, PayeeOf(keysC)).vchSig;
    CDataStream ssForged(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    ssForged << forged;
    masternodePayments.ProcessMessage(pfrom, "mnw", ssForged);
    EXPECT_EQ(BanScore(pfrom), 20);
    EXPECT_FALSE(masternodePayments.HaveSeenItem(INV_MN_WINNER, genuine.GetHash()));

    // The genuine vote is then taken, tallied and relayed.
    TakeInventory(pother);
    CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    ss << genuine;
    masternodePayments.ProcessMessage(pfrom, "mnw", ss);
    EXPECT_TRUE(masternodePayments.HaveSeenItem(INV_MN_WINNER, genuine.GetHash()));
    EXPECT_EQ(masternodePayments.GetRequiredPaymentsString(nHeight), AddressOf(PayeeOf(keysC)) + ":1");
    ExpectAnnounced(pother, genuine.GetHash());
    CDataStream ssServed(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    ASSERT_TRUE(masternodePayments.WriteSeenItem(INV_MN_WINNER, genuine.GetHash(), ssServed));
    EXPECT_EQ(Bytes(ssServed.begin(), ssServed.end()), Payload(genuine));

    // A second signed vote of the voter for the height is dropped; the same
    // vote again changes no tally.
    CDataStream ssSecond(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    ssSecond << SignedVote(keysA, vinA, nHeight, PayeeOf(keysB));
    masternodePayments.ProcessMessage(pfrom, "mnw", ssSecond);
    EXPECT_FALSE(masternodePayments.AddWinningMasternode(genuine));
    EXPECT_EQ(masternodePayments.GetRequiredPaymentsString(nHeight), AddressOf(PayeeOf(keysC)) + ":1");
    EXPECT_EQ(BanScore(pfrom), 20);

    // "mnget": the votes of the window; negative and huge counts are harmless.
    CDataStream ssGet(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    ssGet << int32_t(0);
    masternodePayments.ProcessMessage(pother, "mnget", ssGet);
    ExpectAnnounced(pother, genuine.GetHash());
    for (int32_t nCount : {int32_t(-2147483647 - 1), int32_t(2147483647)}) {
        CDataStream ssAgain(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
        ssAgain << nCount;
        masternodePayments.ProcessMessage(pother, "mnget", ssAgain);
    }
    // Off the main network a peer may ask again.
    EXPECT_EQ(BanScore(pother), 0);
}

TEST_F(MasternodePaymentsTest, PruningLimits)
{
    const int h = chainActive.Height();
    struct {
        int nEntries;
        int nLimit;
    } rows[] = {{100, 1000}, {2000, 2500}};
    for (const auto& row : rows) {
        masternodeManager.Clear();
        ResetPayments();
        for (int i = masternodeManager.size(); i < row.nEntries; i++) {
            CMasternode mn;
            mn.vin = CTxIn(COutPoint(TestPoolChain::Tag(100000 + i), 0));
            mn.nLastChecked = GetTime();
            ASSERT_TRUE(masternodeManager.Add(mn));
        }
        // The lowest height (a damaged file) is old, not a wrapped difference.
        for (int nHeight : {h - row.nLimit, h - row.nLimit - 1, std::numeric_limits<int>::min()}) {
            CMasternodePaymentWinner vote(CTxIn(COutPoint(TestPoolChain::Tag(3), 0)));
            vote.nHeight = nHeight;
            LOCK2(cs_mapMasternodePayeeVotes, cs_mapMasternodeBlocks);
            masternodePayments.mapMasternodePayeeVotes[vote.GetHash()] = vote;
            masternodePayments.mapMasternodeBlocks[nHeight] = CBlockPayeeVotes(nHeight);
        }
        masternodePayments.CleanPaymentList();
        LOCK2(cs_mapMasternodePayeeVotes, cs_mapMasternodeBlocks);
        ASSERT_EQ(masternodePayments.mapMasternodePayeeVotes.size(), 1u) << row.nEntries;
        EXPECT_EQ(masternodePayments.mapMasternodePayeeVotes.begin()->second.nHeight, h - row.nLimit);
        EXPECT_EQ(masternodePayments.mapMasternodeBlocks.count(h - row.nLimit - 1), 0u);
        EXPECT_EQ(masternodePayments.mapMasternodeBlocks.count(std::numeric_limits<int>::min()), 0u);
    }
}

TEST_F(MasternodePaymentsTest, PayeeChoice)
{
    int nCount = -1;
    EXPECT_EQ(masternodeManager.SelectNextPayee(chainActive.Height(), true, nCount), nullptr);
    EXPECT_EQ(nCount, 0);

    // Three never paid: the largest compact payment hash waits longest.
    const CTxIn vinA = AddEntry(keysA), vinB = AddEntry(keysB), vinC = AddEntry(keysC);
    std::vector<std::pair<uint32_t, COutPoint>> vByHash;
    {
        LOCK(masternodeManager.cs);
        for (const CTxIn& vin : {vinA, vinB, vinC}) {
            const CMasternode* pmn = masternodeManager.Find(vin);
            EXPECT_EQ(pmn->GetLastPaid(), 0);
            EXPECT_EQ(pmn->SecondsSincePayment(), 2592000 + int64_t(pmn->PaymentHashCompact()));
            vByHash.emplace_back(pmn->PaymentHashCompact(), vin.prevout);
        }
    }
    std::sort(vByHash.rbegin(), vByHash.rend());
    const int h = chainActive.Height() + 1;
    CMasternode* pmn = masternodeManager.SelectNextPayee(h, true, nCount);
    ASSERT_NE(pmn, nullptr);
    EXPECT_EQ(pmn->vin.prevout, vByHash[0].second);
    EXPECT_EQ(nCount, 3);

    // The longest waiting, scheduled for a coming block, is passed over; a
    // payee list with two votes counts as its payment, one vote does not.
    const auto ScriptOf = [&](const COutPoint& out) {
        LOCK(masternodeManager.cs);
        return ScriptForDestination(masternodeManager.Find(CTxIn(out))->pubKeyCollateralAddress.GetID());
    };
    AddTally(chainActive.Height() + 3, ScriptOf(vByHash[0].second), 1);
    AddTally(chainActive.Height() - 1, ScriptOf(vByHash[1].second), 1);
    pmn = masternodeManager.SelectNextPayee(h, true, nCount);
    ASSERT_NE(pmn, nullptr);
    EXPECT_EQ(pmn->vin.prevout, vByHash[1].second);
    EXPECT_EQ(nCount, 2);
    AddTally(chainActive.Height() - 1, ScriptOf(vByHash[1].second), 1);
    {
        LOCK(masternodeManager.cs);
        const int64_t nPaid = masternodeManager.Find(CTxIn(vByHash[1].second))->GetLastPaid();
        EXPECT_GE(nPaid, chainActive[chainActive.Height() - 1]->nTime);
        EXPECT_LT(nPaid, chainActive[chainActive.Height() - 1]->nTime + 150);
    }
    pmn = masternodeManager.SelectNextPayee(h, true, nCount);
    ASSERT_NE(pmn, nullptr);
    EXPECT_EQ(pmn->vin.prevout, vByHash[2].second);

    // Fewer than a third pass the announcement-age filter: chosen without it.
    masternodeManager.Clear();
    masternodePayments.Clear();
    for (int i = 0; i < 6; i++) AddEntry(TestMasternodeKeys(static_cast<unsigned char>(20 + i)), nNow);
    EXPECT_NE(masternodeManager.SelectNextPayee(h, true, nCount), nullptr);
    EXPECT_EQ(nCount, 6);
}

TEST_F(MasternodePaymentsTest, FirstTenthByScore)
{
    std::vector<CTxIn> vVin;
    for (int i = 0; i < 20; i++) vVin.push_back(AddEntry(TestMasternodeKeys(static_cast<unsigned char>(40 + i))));
    const int h = chainActive.Height() + 1;
    // Of the two longest waiting (a tenth of 20), the better score for h - 100.
    std::vector<std::pair<int64_t, CTxIn>> vWait;
    {
        LOCK(masternodeManager.cs);
        for (const CTxIn& vin : vVin) vWait.emplace_back(masternodeManager.Find(vin)->SecondsSincePayment(), vin);
    }
    std::sort(vWait.rbegin(), vWait.rend(), [](const auto& a, const auto& b) { return a.first < b.first; });
    uint256 hash;
    ASSERT_TRUE(GetBlockHash(hash, h - 100));
    const bool fFirst = MasternodeScore(hash, vWait[0].second.prevout) > MasternodeScore(hash, vWait[1].second.prevout);
    int nCount = 0;
    CMasternode* pmn = masternodeManager.SelectNextPayee(h, true, nCount);
    ASSERT_NE(pmn, nullptr);
    EXPECT_EQ(pmn->vin.prevout, vWait[fFirst ? 0 : 1].second.prevout);
}

// Forty entries of eight kinds; the choice follows the steps, worked out here
// from what each entry was given: the coming blocks' payees passed over
// (but for the height chosen), payments of two votes within 1.25 x 40 = 50
// blocks of the tip (the newest counting), recent announcements filtered,
// then the best score for h - 100 among the four longest waiting.
TEST_F(MasternodePaymentsTest, PayeeChoiceOfFortyEntriesFollowsTheSteps)
{
    ExtendTo(150);
    const int T = chainActive.Height();
    struct Entry {
        CTxIn vin;
        CScript payee;
        int nPaidHeight; // 0: never paid, as far as the choice can see
        int nScheduledHeight;
        bool fRecent;
    };
    std::vector<Entry> vEntries;
    int nNextScheduled = T;
    for (int i = 0; i < 40; i++) {
        const TestMasternodeKeys keys(static_cast<unsigned char>(60 + i));
        Entry e{CTxIn(), PayeeOf(keys), 0, 0, false};
        switch (i % 8) {
        case 1: e.nPaidHeight = T - i; AddTally(T - i, e.payee, 2); break;          // paid
        case 2: AddTally(T - i, e.payee, 1); break;                                  // one vote: not paid
        case 3: e.nScheduledHeight = nNextScheduled; AddTally(nNextScheduled, e.payee, 1);
                nNextScheduled += 2; break;                                          // due at T, T+2, ...
        case 4: AddTally(T - 50 - i, e.payee, 3); break;                             // beyond the depth
        case 5: e.fRecent = true; break;                                             // just announced
        case 6: AddTally(T - 30 - i / 8, e.payee, 2);
                e.nPaidHeight = T - 5 - i / 8; AddTally(e.nPaidHeight, e.payee, 2); break; // newest counts
        case 7: if (i == 7) { e.nPaidHeight = T - 49; AddTally(T - 49, e.payee, 2); } // deepest seen
                else AddTally(T - 50, e.payee, 2);                                   // one too deep
                break;
        }
        e.vin = AddEntry(keys, e.fRecent ? nNow : nNow - 100000);
        vEntries.push_back(e);
    }
    ASSERT_EQ(nNextScheduled, T + 10);

    for (const bool fFilter : {true, false}) {
        for (const int h : {T + 1, T + 2, T + 4}) {
            SCOPED_TRACE(testing::Message() << "filter " << fFilter << " height T+" << h - T);
            uint256 hashScore;
            ASSERT_TRUE(GetBlockHash(hashScore, h - 100));
            std::vector<std::pair<int64_t, const Entry*>> vWait;
            for (const Entry& e : vEntries) {
                if (e.nScheduledHeight && e.nScheduledHeight != h) continue;
                if (fFilter && e.fRecent) continue;
                LOCK(masternodeManager.cs);
                const CMasternode* pmn = masternodeManager.Find(e.vin);
                const int64_t nLastPaid =
                    e.nPaidHeight ? chainActive[e.nPaidHeight]->nTime + pmn->PaymentHashCompact() % 150 : 0;
                const int64_t nSince = nNow - nLastPaid;
                vWait.emplace_back(nSince < 2592000 ? nSince : 2592000 + pmn->PaymentHashCompact(), &e);
            }
            std::sort(vWait.begin(), vWait.end(), [](const auto& a, const auto& b) {
                if (a.first != b.first) return a.first > b.first;
                return a.second->vin.prevout < b.second->vin.prevout;
            });
            const Entry* pExpected = nullptr;
            uint256 nBest;
            for (size_t i = 0; i < 4; i++) {
                const uint256 nScore = MasternodeScore(hashScore, vWait[i].second->vin.prevout);
                if (nScore > nBest) {
                    nBest = nScore;
                    pExpected = vWait[i].second;
                }
            }
            ASSERT_NE(pExpected, nullptr);

            int nCount = 0;
            LOCK2(cs_main, masternodeManager.cs);
            const CMasternode* pmn = masternodeManager.SelectNextPayee(h, fFilter, nCount);
            ASSERT_NE(pmn, nullptr);
            EXPECT_EQ(pmn->vin.prevout, pExpected->vin.prevout);
            EXPECT_EQ(nCount, static_cast<int>(vWait.size()));
            for (const Entry& e : vEntries) {
                const CMasternode* pEntry = masternodeManager.Find(e.vin);
                EXPECT_EQ(masternodePayments.IsScheduled(*pEntry, h), e.nScheduledHeight && e.nScheduledHeight != h);
            }
        }
    }
}

// Runs f on a new thread while another holds cs_main, long enough for an f
// that does not wait for the chain to end before it is released.
template <typename F>
auto WhileMainIsBusy(F f)
{
    std::future<decltype(f())> result;
    {
        OtherThreadHoldsMain busy;
        result = std::async(std::launch::async, f);
        result.wait_for(std::chrono::milliseconds(300));
    }
    return result.get();
}

// The local vote and the payee choice read the coming payees, the recent
// payments and the collateral ages from the chain: a chain busy on another
// thread must give the vote and the choice of a free one.
TEST_F(MasternodePaymentsTest, BusyChainLeavesTheVoteAsAFreeChainGivesIt)
{
    ExtendTo(150);
    const int T = chainActive.Height();
    const int h = T + 10;
    std::vector<std::pair<uint32_t, CScript>> vByHash;
    CTxIn vinLocal;
    for (unsigned char n = 80; n < 85; n++) {
        const TestMasternodeKeys keys(n);
        const CTxIn vin = AddEntry(keys, nNow - 100000);
        if (vinLocal.prevout.IsNull()) {
            vinLocal = vin;
            activeMasternode.SetMasternodeKeyText(CGorvaneSecret(keys.keyMasternode).ToString());
        }
        LOCK(masternodeManager.cs);
        vByHash.emplace_back(masternodeManager.Find(vin)->PaymentHashCompact(), PayeeOf(keys));
    }
    std::sort(vByHash.rbegin(), vByHash.rend());
    fRunMasternode = true;
    {
        LOCK(activeMasternode.cs);
        activeMasternode.vin = vinLocal;
    }
    // The longest waiting is due in a coming block, the next was paid.
    const auto Prepare = [&] {
        ResetPayments();
        AddTally(T + 3, vByHash[0].second, 1);
        AddTally(T - 1, vByHash[1].second, 2);
    };
    struct Outcome {
        bool fVoted = false;
        std::set<uint256> setVotes;
        CScript payee;
        CScript choice;
        int nCount = -1;
    };
    const auto Vote = [&] {
        Outcome out;
        out.fVoted = masternodePayments.ProcessBlock(h);
        LOCK(cs_mapMasternodePayeeVotes);
        for (const auto& entry : masternodePayments.mapMasternodePayeeVotes) out.setVotes.insert(entry.first);
        masternodePayments.GetVotedPayee(h, out.payee);
        return out;
    };
    const auto Choose = [&] {
        Outcome out;
        const CMasternode* pmn = masternodeManager.SelectNextPayee(h, true, out.nCount);
        if (pmn) out.choice = PayeeOf(*pmn);
        return out;
    };

    Prepare();
    const Outcome free = Vote();
    ASSERT_TRUE(free.fVoted);
    EXPECT_EQ(free.setVotes.size(), 1u);
    EXPECT_EQ(free.payee, vByHash[2].second);
    Prepare();
    const Outcome busy = WhileMainIsBusy(Vote);
    EXPECT_EQ(busy.fVoted, free.fVoted);
    EXPECT_EQ(busy.setVotes, free.setVotes);
    EXPECT_EQ(busy.payee, free.payee);

    Prepare();
    const Outcome freeChoice = Choose();
    EXPECT_EQ(freeChoice.choice, vByHash[2].second);
    EXPECT_EQ(freeChoice.nCount, 4);
    const Outcome busyChoice = WhileMainIsBusy(Choose);
    EXPECT_EQ(busyChoice.choice, freeChoice.choice);
    EXPECT_EQ(busyChoice.nCount, freeChoice.nCount);
    activeMasternode.SetMasternodeKeyText("");
}

// The local vote's height is recorded under the lock it is read with, before
// the vote is relayed: another thread voting meanwhile sees it and casts no
// second vote for the height.
TEST_F(MasternodePaymentsTest, LocalVoteHeightIsRecordedBeforeTheRelay)
{
    ExtendTo(150);
    const int h = chainActive.Height() + 10;
    const TestMasternodeKeys keys(80);
    const CTxIn vinLocal = AddEntry(keys, nNow - 100000);
    activeMasternode.SetMasternodeKeyText(CGorvaneSecret(keys.keyMasternode).ToString());
    {
        LOCK(activeMasternode.cs);
        activeMasternode.vin = vinLocal;
    }
    fRunMasternode = true;
    CNode* pnodePeer = AddRelayPeer();

    // The relay waits while another thread holds the peer's inventory.
    std::promise<void> held, release;
    std::thread holder([&] {
        LOCK(pnodePeer->cs_inventory);
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    auto voting = std::async(std::launch::async, [h] { return masternodePayments.ProcessBlock(h); });
    const auto VoteStored = [] {
        LOCK(cs_mapMasternodePayeeVotes);
        return !masternodePayments.mapMasternodePayeeVotes.empty();
    };
    while (!VoteStored()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Past the store, the relay has not run: the height is recorded already.
    EXPECT_EQ(voting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    {
        LOCK(cs_main);
        EXPECT_EQ(masternodePayments.nLastVotedHeight, h);
    }
    EXPECT_FALSE(masternodePayments.ProcessBlock(h));
    release.set_value();
    holder.join();
    EXPECT_TRUE(voting.get());
    {
        LOCK(cs_mapMasternodePayeeVotes);
        EXPECT_EQ(masternodePayments.mapMasternodePayeeVotes.size(), 1u);
    }
    activeMasternode.SetMasternodeKeyText("");
}

TEST_F(MasternodePaymentsTest, PaymentCacheFile)
{
    const boost::filesystem::path path = CPaymentVoteCacheFile().pathCacheFile;
    const CTxIn vinA = AddEntry(keysA);
    const CMasternodePaymentWinner vote = SignedVote(keysA, vinA, chainActive.Height() + 2, PayeeOf(keysB));
    ASSERT_TRUE(masternodePayments.AddWinningMasternode(vote));
    AddTally(chainActive.Height() + 3, PayeeOf(keysC), 4);

    CPaymentVoteCacheFile file;
    ASSERT_TRUE(file.Write(masternodePayments));
    CMasternodePayments loaded;
    EXPECT_EQ(file.Read(loaded), ReadOk);
    {
        LOCK2(cs_mapMasternodePayeeVotes, cs_mapMasternodeBlocks);
        ASSERT_EQ(loaded.mapMasternodePayeeVotes.size(), 1u);
        EXPECT_EQ(Payload(loaded.mapMasternodePayeeVotes.begin()->second), Payload(vote));
        EXPECT_EQ(loaded.mapMasternodeBlocks.size(), 2u);
    }
    EXPECT_EQ(loaded.GetRequiredPaymentsString(chainActive.Height() + 3), AddressOf(PayeeOf(keysC)) + ":4");

    std::ifstream in(path.string(), std::ios::binary);
    Bytes vchGood((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const auto WriteBytes = [&](const Bytes& vch) {
        std::ofstream out(path.string(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(vch.data()), vch.size());
    };
    const auto Frame = [&](const std::string& strMagic, const Bytes& vchPayload) {
        CDataStream ss(CACHE_FILE_SER_TYPE, CACHE_FILE_SER_VERSION);
        ss << strMagic;
        ss.write(reinterpret_cast<const char*>(Params().MessageStart()), 4);
        ss.write(reinterpret_cast<const char*>(vchPayload.data()), vchPayload.size());
        ss << DoubleSha256(ss.begin(), ss.end());
        return Bytes(ss.begin(), ss.end());
    };

    // Another magic text: refused, the store kept, the file not rewritten.
    const Bytes vchOtherMagic = Frame("MasternodeCache", Bytes{0});
    WriteBytes(vchOtherMagic);
    EXPECT_EQ(file.Read(loaded), ReadBadMagicText);
    EXPECT_EQ(loaded.ToString(), "Votes: 1, Blocks: 2");
    SavePaymentVoteCache();
    std::ifstream in2(path.string(), std::ios::binary);
    EXPECT_EQ(Bytes((std::istreambuf_iterator<char>(in2)), std::istreambuf_iterator<char>()), vchOtherMagic);

    // A damaged checksum is reported and kept too.
    Bytes vchDamaged = vchGood;
    vchDamaged.back() ^= 1;
    WriteBytes(vchDamaged);
    EXPECT_EQ(file.Read(loaded), ReadChecksumMismatch);

    // A payload that does not decode empties the store and is rewritten.
    WriteBytes(Frame("MasternodePayments", Bytes{5, 1}));
    EXPECT_EQ(file.Read(loaded), ReadBadPayload);
    EXPECT_EQ(loaded.ToString(), "Votes: 0, Blocks: 0");
    SavePaymentVoteCache();
    EXPECT_EQ(file.Read(loaded), ReadOk);
    EXPECT_EQ(loaded.ToString(), "Votes: 1, Blocks: 2");

    boost::filesystem::remove(path);
    EXPECT_EQ(file.Read(loaded), ReadFileMissing);
    EXPECT_EQ(CMasternodePayments().ToString(), "Votes: 0, Blocks: 0");

    // A missing file: start-up and shutdown each say so in their own words.
    Mark();
    EXPECT_EQ(ReadPaymentVoteCache(), ReadFileMissing);
    const std::string strStartUp = Logged();
    EXPECT_NE(strStartUp.find("Missing masternode payment cache - mnpayments.dat, will try to recreate\n"),
              std::string::npos);
    EXPECT_EQ(strStartUp.find("Missing budgets file"), std::string::npos);
    EXPECT_NE(LoggedBy([] { SavePaymentVoteCache(); }).find("Missing budgets file - mnpayments.dat, will try to "
                                                             "recreate\n"),
              std::string::npos);
}
