// Speed of the budget store with 500 proposals of 100 votes each (from 100
// listed masternodes): GetBudget, and writing and reading "budget.dat"
// (its size as a counter), beside an anchor: serializing the same store
// into memory. Then the network side: announcing the whole store to one
// peer, 10,000 signed "mvote" messages through the handler, and the
// superblock questions over 20 finalized budgets of 100 lines.
#include "bench/bench_datadir.h"
#include "bench/bench_masternodes.h"
#include "chain/main.h"
#include "masternode/masternode-budget.h"
#include "masternode/masternode-sync.h"
#include "net/net.h"
#include "util/utiltime.h"

#include <benchmark/benchmark.h>
#include <boost/filesystem/operations.hpp>

#include <memory>
#include <vector>

namespace {

// Times the budget code on one shared store, built at first use on a test chain under a mocked
// clock and kept for the rest of the process. The benchmarks work on the global budgetManager, so
// what one leaves there the next one sees. Queued items and seen votes are cleared with the timer
// stopped, and the superblock runs remove their finalized budgets at the end. The store's own
// votes are put straight into its maps, while the message run sends signed ones through the
// handler.
const int PROPOSALS = 500;
const int VOTERS = 100;

// Members are built in order and destroyed in reverse, so the chain lives entirely within the
// lifetime of the data directory.
struct CBudgetFixture {
    BenchDataDirectory datadir;
    std::unique_ptr<TestPoolChain> chain;
    std::vector<CTxIn> vVoters;
    int64_t nNow = 0;

    CBudgetFixture()
    {
        // The next superblock is 576, beyond the last proof-of-work height.
        chain = std::make_unique<TestPoolChain>(450);
        masternodeSigner.SetCollateralAddress(Params().MixingPoolDummyAddress());
        nNow = chainActive.Tip()->nTime + 60;
        SetMockedTime(nNow);
        const CScript script = PayToKeyHashScript(FixedKey(9).GetPubKey());
        for (const CMasternodeBroadcast& mnb : AddBenchMasternodes(*chain, VOTERS, nNow, 2))
            vVoters.push_back(mnb.vin);
        budgetManager.Clear();
        LOCK(budgetManager.cs);
        for (int p = 0; p < PROPOSALS; p++) {
            CBudgetProposal proposal("proposal-" + std::to_string(p), "https://example.org/p", 576, 1000, script,
                                     (10 + p) * COIN, uint256(p + 1));
            proposal.nTime = nNow - 1000;
            for (int v = 0; v < VOTERS; v++) {
                // About a third of the votes are No, shifted by p: proposal 0 gets 34 No and 66
                // Yes, proposal 1 gets 33 and 67.
                CBudgetVote vote(vVoters[v], proposal.GetHash(), (v + p) % 3 == 0 ? VOTE_NO : VOTE_YES);
                // Filler with the 65 bytes of a compact signature gives the vote a realistic size
                // without the cost of signing.
                vote.vchSignature.assign(65, 0x1f);
                // Keyed by the hash of the voter's outpoint, so a masternode holds one vote per
                // proposal.
                proposal.mapVoterVotes[vote.vin.prevout.GetHash()] = vote;
            }
            budgetManager.mapProposals[proposal.GetHash()] = proposal;
            budgetManager.mapSeenProposals[proposal.GetHash()] = CBudgetProposalBroadcast(proposal);
        }
    }
};

// The static is built by whichever benchmark calls first, so each calls this before its timed loop
// to keep the set-up out of the result.
CBudgetFixture& Fixture()
{
    static CBudgetFixture fixture;
    return fixture;
}

void BenchBudgetStoreSerializeAnchor(benchmark::State& state)
{
    Fixture();
    for (auto _ : state) {
        // The cache file's own serialization type and version, so that the time compares with the
        // file benchmarks below.
        CDataStream ss(CACHE_FILE_SER_TYPE, CACHE_FILE_SER_VERSION);
        ss << budgetManager;
        benchmark::DoNotOptimize(ss.size());
    }
}
BENCHMARK(BenchBudgetStoreSerializeAnchor)->Unit(benchmark::kMillisecond);

void BenchGetBudget(benchmark::State& state)
{
    Fixture();
    size_t nFunded = 0;
    for (auto _ : state) {
        LOCK2(cs_main, budgetManager.cs);
        nFunded = budgetManager.GetBudget().size();
    }
    state.counters["funded"] = static_cast<double>(nFunded);
}
BENCHMARK(BenchGetBudget)->Unit(benchmark::kMillisecond);

void BenchBudgetCacheWrite(benchmark::State& state)
{
    Fixture();
    // Made after Fixture(), when the data directory is already the benchmark's own.
    CBudgetCacheFile file;
    for (auto _ : state)
        if (!file.Write(budgetManager)) state.SkipWithError("write failed");
    state.counters["file_bytes"] = static_cast<double>(boost::filesystem::file_size(file.pathCacheFile));
}
BENCHMARK(BenchBudgetCacheWrite)->Unit(benchmark::kMillisecond);

void BenchBudgetCacheRead(benchmark::State& state)
{
    Fixture();
    CBudgetCacheFile file;
    file.Write(budgetManager);
    for (auto _ : state) {
        // A new manager per round keeps entries of one read out of the next.
        CBudgetManager manager;
        if (file.Read(manager, true) != ReadOk) state.SkipWithError("read failed");
    }
}
BENCHMARK(BenchBudgetCacheRead)->Unit(benchmark::kMillisecond);

// A peer without a socket: what is queued for it is dropped per round.
std::unique_ptr<CNode> BenchPeer()
{
    auto pnode = std::make_unique<CNode>(INVALID_SOCKET_HANDLE, CAddress(CService("10.0.0.1:51478"), NODE_NETWORK),
                                         "", true);
    // Set by hand, since no version handshake takes place.
    pnode->nVersion = NODE_PROTOCOL_VERSION;
    return pnode;
}

void DropQueued(CNode& node)
{
    {
        LOCK(node.cs_inventory);
        node.vInventoryToSend.clear();
        // The known set is emptied too, so that the next round starts from the same peer state as
        // the first.
        node.setInventoryKnown.clear();
    }
    LOCK(node.cs_vSend);
    node.vSendMsg.clear();
    node.nSendSize = 0;
}

// Every proposal and vote announced to one peer: 50,500 items a round.
void BenchBudgetSync(benchmark::State& state)
{
    Fixture();
    const std::unique_ptr<CNode> pnode = BenchPeer();
    size_t nItems = 0;
    for (auto _ : state) {
        budgetManager.Sync(pnode.get(), uint256(), false);
        state.PauseTiming();
        {
            LOCK(pnode->cs_inventory);
            nItems += pnode->vInventoryToSend.size();
        }
        DropQueued(*pnode);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(nItems));
}
BENCHMARK(BenchBudgetSync)->Unit(benchmark::kMillisecond);

// 10,000 votes of the 100 masternodes on 100 proposals, each checked and
// applied as it arrives from a peer; the seen map is emptied per round.
void BenchBudgetVoteMessages(benchmark::State& state)
{
    CBudgetFixture& fixture = Fixture();
    // The same arguments as in AddBenchMasternodes with chKeys 2, so this is the masternode key
    // the listed entries were announced with.
    const CKey keyMasternode = FixedKey(2, true, 0x32);
    std::vector<uint256> vProposals;
    {
        LOCK(budgetManager.cs);
        for (const auto& entry : budgetManager.mapProposals) {
            if (vProposals.size() == 100) break;
            vProposals.push_back(entry.first);
        }
    }
    std::vector<std::vector<unsigned char>> vPayloads;
    for (const uint256& hashProposal : vProposals) {
        for (const CTxIn& vin : fixture.vVoters) {
            CBudgetVote vote(vin, hashProposal, VOTE_YES);
            vote.nTime = fixture.nNow + 3600;
            // Signing is done here, once per vote, so the timed loop holds decoding and handling
            // only.
            vote.Sign(keyMasternode, keyMasternode.GetPubKey());
            CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
            ss << vote;
            vPayloads.emplace_back(ss.begin(), ss.end());
        }
    }
    const std::unique_ptr<CNode> pnode = BenchPeer();
    if (!masternodeSync.IsBlockchainSynced()) state.SkipWithError("chain not synchronised");
    for (auto _ : state) {
        for (const std::vector<unsigned char>& vPayload : vPayloads) {
            // A stream per message, since reading uses it up.
            CDataStream ss(vPayload, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
            budgetManager.ProcessMessage(pnode.get(), "mvote", ss);
        }
        state.PauseTiming();
        {
            LOCK(budgetManager.cs);
            budgetManager.mapSeenProposalVotes.clear();
        }
        DropQueued(*pnode);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * vPayloads.size()));
}
BENCHMARK(BenchBudgetVoteMessages)->Unit(benchmark::kMillisecond);

// 20 finalized budgets of 100 lines from the next superblock, with 10 to
// 29 votes; the questions asked of every block of the superblocks.
struct CSuperblockFixture {
    std::vector<uint256> vHashes;
    CScript payee = PayToKeyHashScript(FixedKey(8).GetPubKey());

    CSuperblockFixture()
    {
        // Has to come first: building the fixture clears budgetManager, which would drop budgets
        // added before it.
        Fixture();
        LOCK(budgetManager.cs);
        for (int b = 0; b < 20; b++) {
            std::vector<CBudgetPayoutLine> vLines;
            // 1000 * b + i + 1 is unique to each line: budget 0 ends at 100 and budget 1 starts at
            // 1001.
            for (int i = 0; i < 100; i++)
                vLines.emplace_back(uint256(1000 * b + i + 1), payee, (b + 1) * COIN);
            CFinalizedBudget budget(CFinalizedBudgetBroadcast("main", 576, vLines, uint256(b + 1)));
            // Budget 0 has the fewest votes, 10, and pays 1 coin a line; budget 19 has the most,
            // 29, and pays 20.
            for (int v = 0; v < 10 + b; v++) {
                const CFinalizedBudgetVote vote(CTxIn(COutPoint(uint256(v + 1), 0)), budget.GetHash());
                budget.mapVoterVotes[vote.vin.prevout.GetHash()] = vote;
            }
            vHashes.push_back(budget.GetHash());
            budgetManager.mapFinalizedBudgets[vHashes.back()] = budget;
        }
    }
    ~CSuperblockFixture()
    {
        // Removes just the budgets added here, so that later benchmarks do not meet them in the
        // shared store.
        LOCK(budgetManager.cs);
        for (const uint256& hash : vHashes)
            budgetManager.mapFinalizedBudgets.erase(hash);
    }
};

void BenchIsBudgetPaymentBlock(benchmark::State& state)
{
    const CSuperblockFixture superblocks;
    int nHeight = 576;
    for (auto _ : state) {
        benchmark::DoNotOptimize(budgetManager.IsBudgetPaymentBlock(nHeight));
        // Runs through the 100 heights 576 to 675 and starts over.
        nHeight = nHeight == 675 ? 576 : nHeight + 1;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BenchIsBudgetPaymentBlock)->Unit(benchmark::kMillisecond);

// The coinstake pays a line of the budget with the fewest votes, out of
// reach of the best: every budget within reach is tried and refuses it.
void BenchBudgetIsTransactionValid(benchmark::State& state)
{
    const CSuperblockFixture superblocks;
    std::vector<CTransaction> vTransactions;
    for (int i = 0; i < 100; i++) {
        CMutableTransaction mtx;
        // The empty first output gives the coinstake layout; the one coin in the second is what
        // budget 0 pays per line.
        mtx.vout.emplace_back(0, CScript());
        mtx.vout.emplace_back(COIN, superblocks.payee);
        vTransactions.emplace_back(mtx);
    }
    size_t nAccepted = 0;
    int i = 0;
    for (auto _ : state) {
        // Transaction i is checked at height 576 + i, so the rounds move over 100 heights.
        nAccepted += budgetManager.IsTransactionValid(vTransactions[i], 576 + i);
        i = (i + 1) % 100;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["accepted"] = static_cast<double>(nAccepted);
}
BENCHMARK(BenchBudgetIsTransactionValid)->Unit(benchmark::kMillisecond);

} // namespace
