// Speed of 1,000 "txlvote" votes (100 transactions, each voted on by the ten
// listed masternodes) through the message handler, every lock completing at
// its sixth vote, beside an anchor: the 1,000 signature checks that the votes
// cannot do without. Run alone (--benchmark_filter=LockVote): the fixtures of
// the benchmarks share the chain and the masternode list.
#include "bench/bench_datadir.h"
#include "bench/bench_masternodes.h"
#include "chain/main.h"
#include "masternode/instantx.h"
#include "masternode/masternodeman.h"
#include "masternode/signer.h"
#include "net/net.h"
#include "test/util/pool_setup.h"
#include "test/util/script_keys.h"
#include "util/streams.h"
#include "util/utiltime.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

const int TRANSACTIONS = 100;
const int VOTERS = 10;
const int LOCK_HEIGHT = 33;

struct CLockVoteFixture {
    BenchDataDirectory datadir;
    std::unique_ptr<TestPoolChain> chain;
    CPubKey pubKeyMasternode;
    std::vector<uint256> vTxids;
    std::vector<CConsensusVote> vVotes;
    std::vector<std::vector<unsigned char>> vPayloads;
    CNode* pnode = nullptr;

    CLockVoteFixture()
    {
        chain = std::make_unique<TestPoolChain>(40);
        masternodeSigner.SetCollateralAddress(Params().MixingPoolDummyAddress());
        const int64_t nNow = chainActive.Tip()->nTime + 60;
        SetMockedTime(nNow);
        masternodeManager.Clear();
        const CKey keyMasternode = FixedKey(3, true, 0x32);
        pubKeyMasternode = keyMasternode.GetPubKey();
        const std::vector<CMasternodeBroadcast> vAdded = AddBenchMasternodes(*chain, VOTERS, nNow, 3);
        for (int t = 0; t < TRANSACTIONS; t++) {
            vTxids.push_back(TestPoolChain::Tag(500000 + t));
            for (const CMasternodeBroadcast& mnb : vAdded) {
                CConsensusVote vote;
                vote.vinVoter = mnb.vin;
                vote.txHash = vTxids.back();
                vote.nBlockHeight = LOCK_HEIGHT;
                vote.Sign(keyMasternode, pubKeyMasternode);
                CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
                ss << vote;
                vPayloads.emplace_back(ss.begin(), ss.end());
                vVotes.push_back(vote);
            }
        }
        // One peer takes the relayed votes.
        pnode = new CNode(INVALID_SOCKET_HANDLE, CAddress(CService("10.0.0.7:51478"), NODE_NETWORK), "", true);
        pnode->nVersion = NODE_PROTOCOL_VERSION;
        pnode->AddRef();
        LOCK(cs_vNodes);
        vNodes.push_back(pnode);
    }
};

CLockVoteFixture& Fixture()
{
    static CLockVoteFixture fixture;
    return fixture;
}

// Empty tables with a lock of known height for every transaction, and the
// peer's inventory emptied.
void ResetLocks(const CLockVoteFixture& f)
{
    ClearTransactionLocks();
    {
        LOCK(cs_instantx);
        for (const uint256& txid : f.vTxids) {
            CTransactionLock& lock = mapTransactionLocks[txid];
            lock.txHash = txid;
            lock.nBlockHeight = LOCK_HEIGHT;
            lock.nExpiration = static_cast<int>(GetTime() + LOCK_LIFETIME_SECONDS);
        }
    }
    LOCK(f.pnode->cs_inventory);
    f.pnode->vInventoryToSend.clear();
    f.pnode->setInventoryKnown.clear();
}

void BenchLockVoteSignaturesAnchor(benchmark::State& state)
{
    const CLockVoteFixture& f = Fixture();
    std::string strError;
    for (auto _ : state)
        for (const CConsensusVote& vote : f.vVotes)
            benchmark::DoNotOptimize(
                masternodeSigner.VerifyMessage(f.pubKeyMasternode, vote.vchSig, vote.GetSignedText(), strError));
    state.counters["votes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * f.vVotes.size(), benchmark::Counter::kIsRate);
}
BENCHMARK(BenchLockVoteSignaturesAnchor)->Unit(benchmark::kMillisecond);

void BenchLockVotes(benchmark::State& state)
{
    const CLockVoteFixture& f = Fixture();
    for (auto _ : state) {
        state.PauseTiming();
        ResetLocks(f);
        state.ResumeTiming();
        for (const std::vector<unsigned char>& vch : f.vPayloads) {
            CDataStream ss(vch, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
            ProcessMessageVelorTX(f.pnode, "txlvote", ss);
        }
    }
    LOCK(cs_instantx);
    if (mapLockVotes.size() != f.vVotes.size()) state.SkipWithError("votes were refused");
    state.counters["votes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * f.vVotes.size(), benchmark::Counter::kIsRate);
}
BENCHMARK(BenchLockVotes)->Unit(benchmark::kMillisecond);

} // namespace
