// klq-chainstate-crash: the child program of the crash-safety test. It
// prepares a set of regression-test blocks (with spends and a fork that
// overtakes) and prints the chain state they lead to; connects such a set in
// a data directory, where it may be killed at any moment; recovers a data
// directory by start-up, then imports a file of blocks (the node's own block
// files, which may hold blocks its index lost) and prints the chain state;
// or re-indexes a data directory's block files and prints the chain state.
// Every printed state has passed chain verification at level 4.
//
//   klq-chainstate-crash prepare <datadir> <blockset>
//   klq-chainstate-crash connect <datadir> <blockset>
//   klq-chainstate-crash recover <datadir> [<blocks to import>]
//   klq-chainstate-crash reindex <datadir>
#include "test/util/chain_setup.h"
#include "util/clientversion.h"
#include "util/streams.h"

#include <cstdio>
#include <iostream>

namespace {

void WriteBlockSet(const std::string& strPath, const std::vector<CBlock>& vBlocks)
{
    CAutoFile file(fopen(strPath.c_str(), "wb"), SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    file << vBlocks;
}

std::vector<CBlock> ReadBlockSet(const std::string& strPath)
{
    CAutoFile file(fopen(strPath.c_str(), "rb"), SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    std::vector<CBlock> vBlocks;
    file >> vBlocks;
    return vBlocks;
}

// 16 blocks to mature the first coinbase, its split into 40 coins, then
// blocks that spend and re-split them; near the end a branch from three
// blocks back overtakes with other spends.
std::vector<CBlock> PrepareBlocks(TestChainNode& node)
{
    std::vector<CBlock> vBlocks;
    for (int i = 0; i < 16; i++) {
        vBlocks.push_back(node.Extend(1));
    }
    const CTransaction txFund = node.Spend(TestChainNode::CoinsOf(vBlocks[0].vtx[0])[0], 40);
    vBlocks.push_back(node.Extend(1, {txFund}));
    std::vector<TestCoin> vCoins = TestChainNode::CoinsOf(txFund);
    // Kept for the fork, which must not spend what the blocks it replaces made.
    const TestCoin coinReserve = vCoins.back();
    vCoins.pop_back();

    std::vector<CTransaction> vtxPending;
    for (int nBlock = 0; nBlock < 20; nBlock++) {
        std::vector<CTransaction> vtx;
        for (int i = 0; i < 4 && !vCoins.empty(); i++) {
            const CTransaction tx = node.Spend(vCoins.front(), 2);
            vCoins.erase(vCoins.begin());
            for (const TestCoin& coin : TestChainNode::CoinsOf(tx))
                vCoins.push_back(coin);
            vtx.push_back(tx);
        }
        vBlocks.push_back(node.Extend(1, vtx));
    }

    // The overtaking branch: four blocks from the tip's grandparent.
    CBlockIndex* pindexFork = node.Tip()->pprev->pprev;
    CBlock block = node.CreateBlock(pindexFork, {node.Spend(coinReserve, 3)}, pindexFork->nTime + 5);
    for (int i = 0; i < 4; i++) {
        if (!node.Process(block)) throw std::runtime_error("fork block refused");
        vBlocks.push_back(block);
        block = node.CreateBlock(node.Lookup(block.GetHash()));
    }
    return vBlocks;
}

void PrintState(TestChainNode& node)
{
    FlushChainStateNow();
    CChainVerifier verifier;
    if (!verifier.VerifyDB(node.pcoinsdb, 4, 0)) throw std::runtime_error("chain verification failed");
    LOCK(cs_main);
    CCoinsStatistics stats;
    if (!node.pcoinsdb->GetStats(stats)) throw std::runtime_error("coins statistics failed");
    std::cout << "tip=" << chainActive.Tip()->GetBlockHash().ToString() << " height=" << chainActive.Height()
              << " coins=" << stats.hashSerialized.ToString() << " best=" << stats.hashBestBlock.ToString()
              << std::endl;
}

int Run(const std::string& strMode, const std::string& strDataDir, const std::string& strArg)
{
    TestChainNode node(strDataDir);
    if (strMode == "prepare") {
        node.Start();
        WriteBlockSet(strArg, PrepareBlocks(node));
        PrintState(node);
        node.Stop(true);
        return 0;
    }
    if (strMode == "connect") {
        // Frequent flushes put kills between every kind of write.
        nCoinCacheEntries = 20;
        node.Start();
        for (const CBlock& block : ReadBlockSet(strArg))
            node.Process(block);
        node.Stop(true);
        return 0;
    }
    if (strMode == "recover") {
        node.Start();
        // The start-up result itself must be consistent.
        FlushChainStateNow();
        CChainVerifier verifier;
        if (!verifier.VerifyDB(node.pcoinsdb, 4, 0)) throw std::runtime_error("recovered chain fails verification");
        if (!strArg.empty()) {
            FILE* file = fopen(strArg.c_str(), "rb");
            if (file == nullptr) throw std::runtime_error("cannot open " + strArg);
            LoadExternalBlockFile(file);
        }
        PrintState(node);
        node.Stop(true);
        return 0;
    }
    if (strMode == "reindex") {
        node.Reindex();
        PrintState(node);
        node.Stop(true);
        return 0;
    }
    std::cerr << "unknown mode " << strMode << std::endl;
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::cerr << "usage: klq-chainstate-crash prepare|connect|recover|reindex <datadir> [<file>]" << std::endl;
        return 2;
    }
    try {
        return Run(argv[1], argv[2], argc > 3 ? argv[3] : "");
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << std::endl;
        return 1;
    }
}
