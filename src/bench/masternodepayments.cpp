// Speed of masternode payments with 5,000 listed entries on a 5,200-block
// chain: 1,000 "mnw" votes (the ten best-ranked voters of 100 heights)
// through the message handler, the payee choice of one height with the last
// 1,000 heights paid, and the payee check and payment filling of one block.
// The anchor is RankOf, which every vote's check runs once.
#include "bench/bench_datadir.h"
#include "bench/bench_masternodes.h"
#include "chain/blockreward.h"
#include "chain/main.h"
#include "consensus/block.h"
#include "masternode/masternode-payments.h"
#include "masternode/masternode-sync.h"
#include "masternode/masternodeman.h"
#include "net/activeprotocol.h"
#include "net/net.h"
#include "script/standard.h"
#include "test/util/pool_setup.h"
#include "test/util/script_keys.h"
#include "util/utiltime.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

const int ENTRIES = 5000;
const int CHAIN_HEIGHT = 5200;
const int VOTED_HEIGHTS = 100;
const int VOTERS = 10;
const int PAID_HEIGHTS = 1000;

struct CPaymentsFixture {
    BenchDataDirectory datadir;
    std::unique_ptr<TestPoolChain> chain;
    std::unique_ptr<CNode> pfrom;
    std::vector<CDataStream> vVotes;
    std::vector<CMasternodeBroadcast> vAdded;

    CPaymentsFixture()
    {
        chain = std::make_unique<TestPoolChain>(CHAIN_HEIGHT);
        masternodeSigner.SetCollateralAddress(Params().MixingPoolDummyAddress());
        const int64_t nNow = chainActive.Tip()->nTime + 60;
        SetMockedTime(nNow);
        masternodeManager.Clear();
        masternodePayments.Clear();
        vAdded = AddBenchMasternodes(*chain, ENTRIES, nNow, 1);
        {
            // Each entry gets a payee of its own and an announcement old
            // enough to be paid, as on a settled network.
            LOCK(masternodeManager.cs);
            unsigned char secret[32] = {0x44};
            for (size_t i = 0; i < masternodeManager.vMasternodeEntries.size(); i++) {
                secret[30] = static_cast<unsigned char>(i >> 8);
                secret[31] = static_cast<unsigned char>(i);
                CKey key;
                key.SetSecret(secret, true);
                CMasternode& mn = masternodeManager.vMasternodeEntries[i];
                mn.pubKeyCollateralAddress = key.GetPubKey();
                mn.sigTime = nNow - 30 * 24 * 3600;
            }
        }
        masternodeManager.Check();
        masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_FINISHED;
        pfrom.reset(new CNode(INVALID_SOCKET_HANDLE, CAddress(CService("10.0.0.7:51478"), NODE_NETWORK), "", true));
        pfrom->nVersion = NODE_PROTOCOL_VERSION;
        MakeVotes();
    }

    // The votes of the ten best-ranked entries for each of the last 100
    // heights, all for the best-ranked entry's payee.
    void MakeVotes()
    {
        const CKey keyMasternode = FixedKey(1, true, 0x32);
        for (int h = CHAIN_HEIGHT - VOTED_HEIGHTS + 1; h <= CHAIN_HEIGHT; h++) {
            CScript payee;
            for (int nRank = 1; nRank <= VOTERS; nRank++) {
                // Single-threaded set-up: the entry stays where it is.
                const CMasternode* pmn = masternodeManager.GetEntryByRank(nRank, h - 100, GetActiveProtocolVersion());
                if (pmn == nullptr) continue;
                if (payee.empty()) payee = ScriptForDestination(pmn->pubKeyCollateralAddress.GetID());
                CMasternodePaymentWinner vote(pmn->vin);
                vote.nHeight = h;
                vote.payee = payee;
                vote.Sign(keyMasternode, keyMasternode.GetPubKey());
                vVotes.emplace_back(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
                vVotes.back() << vote;
            }
        }
    }

    static void ClearVotes()
    {
        masternodePayments.Clear();
        LOCK(cs_mapMasternodePayeeVotes);
        masternodePayments.mapVoterLastHeight.clear();
    }

    // Tallies of 10 votes for a different entry at each of the last 1,000
    // heights and the 8 coming ones.
    static void PayRecentHeights()
    {
        ClearVotes();
        LOCK2(cs_mapMasternodePayeeVotes, cs_mapMasternodeBlocks);
        LOCK(masternodeManager.cs);
        for (int i = 0; i < PAID_HEIGHTS + 8; i++) {
            const int h = CHAIN_HEIGHT - PAID_HEIGHTS + 1 + i;
            const CMasternode& mn = masternodeManager.vMasternodeEntries[i];
            auto it = masternodePayments.mapMasternodeBlocks.emplace(h, CBlockPayeeVotes(h)).first;
            it->second.AddPayee(ScriptForDestination(mn.pubKeyCollateralAddress.GetID()), 10);
        }
    }
};

CPaymentsFixture& Fixture()
{
    static CPaymentsFixture fixture;
    return fixture;
}

void BenchPaymentVoteRankOfAnchor(benchmark::State& state)
{
    CPaymentsFixture& f = Fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            masternodeManager.RankOf(f.vAdded[ENTRIES / 2].vin, CHAIN_HEIGHT - 100, GetActiveProtocolVersion(), true));
}
BENCHMARK(BenchPaymentVoteRankOfAnchor)->Unit(benchmark::kMillisecond);

void BenchPaymentVotesFromPeer(benchmark::State& state)
{
    CPaymentsFixture& f = Fixture();
    size_t nStored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CPaymentsFixture::ClearVotes();
        std::vector<CDataStream> vCopies = f.vVotes;
        state.ResumeTiming();
        for (CDataStream& ss : vCopies) masternodePayments.ProcessMessage(f.pfrom.get(), "mnw", ss);
        state.PauseTiming();
        LOCK(cs_mapMasternodePayeeVotes);
        nStored = masternodePayments.mapMasternodePayeeVotes.size();
        state.ResumeTiming();
    }
    if (nStored != f.vVotes.size() || nStored != VOTED_HEIGHTS * VOTERS) state.SkipWithError("votes were refused");
    state.counters["votes_per_s"] =
        benchmark::Counter(static_cast<double>(f.vVotes.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BenchPaymentVotesFromPeer)->Unit(benchmark::kMillisecond);

void BenchSelectNextPayee(benchmark::State& state)
{
    Fixture();
    CPaymentsFixture::PayRecentHeights();
    int nCount = 0;
    const CMasternode* pmn = nullptr;
    for (auto _ : state) {
        LOCK2(cs_main, masternodeManager.cs);
        pmn = masternodeManager.SelectNextPayee(CHAIN_HEIGHT + 1, true, nCount);
    }
    if (pmn == nullptr) state.SkipWithError("no payee chosen");
    state.counters["candidates"] = nCount;
}
BENCHMARK(BenchSelectNextPayee)->Unit(benchmark::kMillisecond);

// A coinstake block at the next height paying its binding payee.
CBlock PayingBlock()
{
    CScript payee;
    masternodePayments.GetVotedPayee(CHAIN_HEIGHT + 1, payee);
    CMutableTransaction coinbase, coinstake;
    coinbase.vout.resize(1);
    coinstake.vin.resize(1);
    coinstake.vout.resize(3);
    coinstake.vout[1].nValue = 100 * COIN;
    coinstake.vout[2] = CTxOut(GetMasternodeReward(CHAIN_HEIGHT + 1, GetBlockReward(CHAIN_HEIGHT + 1)), payee);
    CBlock block;
    block.vtx.emplace_back(coinbase);
    block.vtx.emplace_back(coinstake);
    return block;
}

void BenchIsBlockPayeeValid(benchmark::State& state)
{
    Fixture();
    CPaymentsFixture::PayRecentHeights();
    const CBlock block = PayingBlock();
    bool fValid = false;
    for (auto _ : state) fValid = IsBlockPayeeValid(block, CHAIN_HEIGHT + 1);
    if (!fValid) state.SkipWithError("block refused");
}
BENCHMARK(BenchIsBlockPayeeValid)->Unit(benchmark::kMillisecond);

// Argument 0: the next height has a voted payee; 1: it has none, so the
// best-scoring entry is searched for.
void BenchFillBlockPayee(benchmark::State& state)
{
    Fixture();
    CPaymentsFixture::PayRecentHeights();
    if (state.range(0)) CPaymentsFixture::ClearVotes();
    size_t nOutputs = 0;
    for (auto _ : state) {
        CMutableTransaction coinstake;
        coinstake.vout.resize(2);
        coinstake.vout[1].nValue = 100 * COIN;
        LOCK(cs_main);
        FillBlockPayee(coinstake, 0, true);
        nOutputs = coinstake.vout.size();
    }
    if (nOutputs != 3) state.SkipWithError("no payment filled");
}
BENCHMARK(BenchFillBlockPayee)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
