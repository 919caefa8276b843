// Makes the staked regression-test chain of the synchronisation benchmark
// in a directory: 200 proof-of-work blocks at the floor difficulty, then
// proof-of-stake blocks assembled by the node's block code with the
// wallet's coinstake, signed with the stake key and connected through
// ProcessNewBlock, all on a mock clock (the stake minter of a running node
// waits seconds per block). Leaves the node's data directory and the dump.
#include "bench/staked_chain.h"
#include "chain/miner.h"
#include "chain/validationinterface.h"
#include "test/util/chain_setup.h"
#include "util/utiltime.h"
#include "wallet/wallet.h"

#include <boost/filesystem/operations.hpp>

#include <cstdio>
#include <exception>

namespace {

// Outputs the first coin is split into; each is staked again once it is an
// hour old, about 30 blocks later.
const int STAKE_COINS = 60;
// Kernels are searched this far ahead of the clock, so a block lands one
// target spacing after the tip when the clock is set back by the drift.
const int64_t STAKE_SPACING = 120;

void MineProofOfWork(TestChainNode& node)
{
    while (node.Height() < Params().LastProofOfWorkHeight()) {
        std::vector<CTransaction> vtx;
        if (node.Height() == 16) {
            CBlock block1;
            if (!ReadBlockFromDisk(block1, node.Tip()->GetAncestorAt(1))) throw std::runtime_error("block 1 unreadable");
            vtx.push_back(node.Spend(TestChainNode::CoinsOf(block1.vtx[0])[0], STAKE_COINS));
        }
        SetMockedTime(node.Tip()->nTime + TestChainNode::nBlockSpacing);
        node.Extend(1, vtx);
    }
}

// One proof-of-stake block on the tip; false when no kernel met the target
// at this clock.
bool Stake(TestChainNode& node, CWallet& wallet, unsigned int& nExtraNonce)
{
    CBlockIndex* pindexPrev = node.Tip();
    std::unique_ptr<CBlockTemplate> ptemplate = CreateNewBlock(node.scriptPayee, &wallet, true);
    if (!ptemplate) return false;
    CBlock& block = ptemplate->block;
    IncrementExtraNonce(&block, pindexPrev, nExtraNonce);
    if (!block.SignWithStakeKey(wallet.KeyStore())) throw std::runtime_error("the stake key cannot sign");
    CValidationState state;
    if (!ProcessNewBlock(state, NO_PEER, &block) || node.Tip()->GetBlockHash() != block.GetHash())
        throw std::runtime_error("a staked block was refused: " + state.GetRejectReason());
    return true;
}

void StakeToHeight(TestChainNode& node, CWallet& wallet, int nHeight)
{
    unsigned int nExtraNonce = 0;
    while (node.Height() < nHeight) {
        int64_t nClock = node.Tip()->nTime + STAKE_SPACING - wallet.nStakeHashDrift;
        int nTries = 0;
        for (SetMockedTime(nClock); !Stake(node, wallet, nExtraNonce); SetMockedTime(nClock += 15))
            if (++nTries == 100) throw std::runtime_error("no kernel found at height " + std::to_string(node.Height()));
    }
}

std::vector<CBlock> ActiveChainBlocks(const TestChainNode& node)
{
    std::vector<CBlock> vBlocks;
    LOCK(cs_main);
    for (int nHeight = 1; nHeight <= node.Height(); nHeight++) {
        vBlocks.emplace_back();
        if (!ReadBlockFromDisk(vBlocks.back(), chainActive[nHeight])) throw std::runtime_error("unreadable block");
    }
    return vBlocks;
}

void MakeStakedChain(const boost::filesystem::path& dir)
{
    boost::filesystem::remove_all(dir);
    boost::filesystem::create_directories(dir);
    TestChainNode node((dir / "node").string());
    node.Start();
    CWallet wallet;
    {
        LOCK(wallet.cs_wallet);
        const CKey key = FixedKey(7);
        wallet.CCryptoKeyStore::AddKeyWithPubKey(key, key.GetPubKey());
    }
    AttachValidationListener(&wallet);
    MineProofOfWork(node);
    StakeToHeight(node, wallet, STAKED_CHAIN_BLOCKS);
    DetachAllValidationListeners();
    WriteStakedChainDump((dir / STAKED_CHAIN_DUMP).string(), ActiveChainBlocks(node));
    node.Stop(true);
    SetMockedTime(0);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    try {
        MakeStakedChain(argv[1]);
    } catch (const std::exception& e) {
        fprintf(stderr, "make_staked_chain: %s\n", e.what());
        return 1;
    }
    return 0;
}
