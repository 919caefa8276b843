// A small chain stored in the block files of a test data directory: the
// active chain of a few proof-of-work blocks, one block on a side branch,
// their index entries in mapBlockIndex and the transaction index in an
// in-memory block-index database. For tests of the code that reads the chain
// the way the node does (JSON, REST, ZeroMQ).
#ifndef KLQ_TEST_UTIL_FIXTURE_CHAIN_H
#define KLQ_TEST_UTIL_FIXTURE_CHAIN_H

#include "chain/blockfiles.h"
#include "chain/main.h"
#include "chain/txdb.h"
#include "consensus/chainparams.h"
#include "consensus/pow.h"
#include "consensus/validationstate.h"
#include "test/util/block_fixtures.h"
#include "test/util/chainstate_setup.h"
#include "util/clientversion.h"
#include "util/serialize.h"

#include <memory>
#include <utility>
#include <vector>

class FixtureChain
{
public:
    std::vector<CBlock> vBlocks;        // the active chain, by height
    std::vector<CBlockIndex*> vEntries; // their index entries
    CBlock blockSide;                   // on top of height 1, not active
    CBlockIndex* pindexSide = nullptr;

    // nHeight + 1 blocks on the active chain; block h holds a coinbase and h
    // spends. Needs a data directory on the unit-test network.
    explicit FixtureChain(int nHeight)
    {
        ModifiableParams()->SetSkipProofOfWorkCheck(true);
        pBlockIndexDB = new CBlockIndexDB(1 << 20, true);
        CBlockIndex* pprev = nullptr;
        for (int h = 0; h <= nHeight; h++) {
            vBlocks.push_back(MakeBlockOn(pprev, h, 1600000000 + 60 * h));
            pprev = Store(vBlocks.back(), pprev);
            vEntries.push_back(pprev);
        }
        chainActive.SetTip(pprev);
        blockSide = MakeBlockOn(vEntries[1], 1, 1600000000 + 7777);
        pindexSide = Store(blockSide, vEntries[1]);
    }

    ~FixtureChain()
    {
        delete pBlockIndexDB;
        pBlockIndexDB = nullptr;
        ResetChainStateGlobals();
        ModifiableParams()->SetSkipProofOfWorkCheck(false);
    }

    FixtureChain(const FixtureChain&) = delete;
    FixtureChain& operator=(const FixtureChain&) = delete;

    // A block on pprev with a coinbase and nSpends spends of it.
    static CBlock MakeBlockOn(const CBlockIndex* pprev, int nSpends, uint32_t nTime)
    {
        CBlock block = MakeBlock(nSpends, nTime);
        if (pprev) block.hashPrevBlock = pprev->GetBlockHash();
        block.nNonce = nTime;
        return block;
    }

    // Writes the block, links its entry and records its transactions in the
    // transaction index.
    static CBlockIndex* Store(const CBlock& block, CBlockIndex* pprev)
    {
        CValidationState state;
        CBlockFilePos pos;
        const unsigned int nSize = block.GetSerializeSize(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
        EXPECT_TRUE(FindBlockPos(state, pos, nSize + 8, pprev ? pprev->nHeight + 1 : 0, block.nTime));
        EXPECT_TRUE(WriteBlockToDisk(block, pos));
        FlushBlockFile();

        CBlockIndex* pindex = InsertBlockIndex(block.GetHash());
        const uint256* pHash = pindex->pBlockHash;
        *pindex = CBlockIndex(block);
        pindex->pBlockHash = pHash;
        pindex->pprev = pprev;
        pindex->nHeight = pprev ? pprev->nHeight + 1 : 0;
        pindex->nFile = pos.nFile;
        pindex->nBlockPos = pos.nPos;
        pindex->nTx = static_cast<uint32_t>(block.vtx.size());
        pindex->nStatus = BLOCK_VALID_TRANSACTIONS | BLOCK_HAVE_DATA;
        pindex->BuildSkip();
        pindex->nChainWork = (pprev ? pprev->nChainWork : uint256()) + GetBlockWork(*pindex);

        // Offsets count from the end of the 80-byte header.
        std::vector<std::pair<uint256, CTxFilePos>> vPos;
        unsigned int nOffset = GetSizeOfCompactSize(block.vtx.size());
        for (const CTransaction& tx : block.vtx) {
            vPos.emplace_back(tx.GetHash(), CTxFilePos(pos, nOffset));
            nOffset += static_cast<unsigned int>(tx.GetSerializeSize(SERTYPE_DISK, CLIENT_VERSION_NUMBER));
        }
        EXPECT_TRUE(pBlockIndexDB->WriteTxIndex(vPos));
        return pindex;
    }
};

// A data directory on the unit-test network holding a FixtureChain.
class FixtureChainTest : public ChainStateTest
{
protected:
    std::unique_ptr<FixtureChain> chain;

    void SetUp() override { chain = std::make_unique<FixtureChain>(3); }
    void TearDown() override { chain.reset(); }
};

#endif // KLQ_TEST_UTIL_FIXTURE_CHAIN_H
