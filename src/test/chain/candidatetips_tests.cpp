// Choosing the best candidate tip, pruning the candidates, and the
// block-index consistency check on small hand-built trees.
#include "chain/candidatetips.h"

#include "chain/chainload.h"
#include "chain/main.h"
#include "consensus/chainparams.h"
#include "consensus/pow.h"
#include "test/util/chainstate_setup.h"

#include <gtest/gtest.h>

namespace {

class CandidateTipsTest : public ChainStateTest
{
protected:
    CandidateTipsTest() { ClearBlockIndex(); }
    ~CandidateTipsTest() override
    {
        ClearBlockIndex();
        fCheckBlockIndex = false;
    }

    // An entry with its data on top of pprev (the genesis entry when null),
    // entered as the block acceptance would leave it.
    CBlockIndex* Add(CBlockIndex* pprev, uint32_t nBits = 0x207fffff, bool fData = true)
    {
        const uint256 hash = pprev ? uint256(++nNextHash) : Params().HashGenesisBlock();
        CBlockIndex* pindex = InsertBlockIndex(hash);
        pindex->pprev = pprev;
        pindex->nHeight = pprev ? pprev->nHeight + 1 : 0;
        pindex->nBits = nBits;
        pindex->BuildSkip();
        pindex->nChainWork = (pprev ? pprev->nChainWork : uint256()) + GetBlockWork(*pindex);
        pindex->RaiseValidity(BLOCK_VALID_LINKED);
        if (fData) {
            pindex->nTx = 1;
            pindex->nStatus |= BLOCK_HAVE_DATA;
            pindex->RaiseValidity(BLOCK_VALID_TRANSACTIONS);
            if (!pprev || pprev->nChainTx) {
                pindex->nChainTx = (pprev ? pprev->nChainTx : 0) + 1;
                pindex->nSequenceId = static_cast<int32_t>(nNextBlockSequenceId++);
                setBlockIndexCandidates.insert(pindex);
            } else {
                mapBlocksUnlinked.insert(std::make_pair(pprev, pindex));
            }
        }
        return pindex;
    }

    uint64_t nNextHash = 100;
};

TEST_F(CandidateTipsTest, EqualWorkGoesToTheEarlierArrivalThenTheLowerAddress)
{
    LOCK(cs_main);
    CBlockIndex* pgenesis = Add(nullptr);
    chainActive.SetTip(pgenesis);
    CBlockIndex* pfirst = Add(pgenesis);
    CBlockIndex* psecond = Add(pgenesis);
    ASSERT_LT(pfirst->nSequenceId, psecond->nSequenceId);
    EXPECT_EQ(FindMostWorkChain(), pfirst);

    // Loaded from disk: equal sequence ids, so the address decides.
    setBlockIndexCandidates.clear();
    pfirst->nSequenceId = psecond->nSequenceId = 0;
    setBlockIndexCandidates.insert(pfirst);
    setBlockIndexCandidates.insert(psecond);
    EXPECT_EQ(FindMostWorkChain(), pfirst < psecond ? pfirst : psecond);
}

TEST_F(CandidateTipsTest, CandidateOverMissingDataIsUnlinkedAndTheNextOneIsChosen)
{
    LOCK(cs_main);
    CBlockIndex* pgenesis = Add(nullptr);
    chainActive.SetTip(pgenesis);
    CBlockIndex* pshort = Add(pgenesis);
    CBlockIndex* pa = Add(pgenesis);
    CBlockIndex* pb = Add(pa);
    CBlockIndex* pc = Add(pb);
    // The middle block's data is lost after its children became candidates.
    pb->nStatus &= ~BLOCK_HAVE_DATA;

    // pa and pshort tie on work; pshort arrived first.
    EXPECT_EQ(FindMostWorkChain(), pshort);
    EXPECT_EQ(setBlockIndexCandidates.count(pa), 1u);
    EXPECT_EQ(setBlockIndexCandidates.count(pc), 0u);
    EXPECT_EQ(setBlockIndexCandidates.count(pb), 0u);
    auto range = mapBlocksUnlinked.equal_range(pb);
    ASSERT_NE(range.first, range.second);
    EXPECT_EQ(range.first->second, pc);
    EXPECT_EQ(pindexMostWorkInvalid, nullptr);
}

TEST_F(CandidateTipsTest, CandidateOverFailedAncestorIsMarkedAndRemembered)
{
    LOCK(cs_main);
    CBlockIndex* pgenesis = Add(nullptr);
    chainActive.SetTip(pgenesis);
    CBlockIndex* pgood = Add(pgenesis);
    CBlockIndex* pa = Add(pgenesis);
    CBlockIndex* pb = Add(pa);
    CBlockIndex* pc = Add(pb);
    pa->nStatus |= BLOCK_FAILED_SELF;

    EXPECT_EQ(FindMostWorkChain(), pgood);
    EXPECT_TRUE(pb->nStatus & BLOCK_FAILED_ANCESTOR);
    EXPECT_TRUE(pc->nStatus & BLOCK_FAILED_ANCESTOR);
    EXPECT_EQ(pindexMostWorkInvalid, pc);
    EXPECT_TRUE(mapBlocksUnlinked.empty());
}

TEST_F(CandidateTipsTest, PruneKeepsTheTipAndWhatRanksAboveIt)
{
    LOCK(cs_main);
    CBlockIndex* pgenesis = Add(nullptr);
    CBlockIndex* pa = Add(pgenesis);
    CBlockIndex* pb = Add(pa);
    CBlockIndex* pfork = Add(pgenesis);
    CBlockIndex* pforkNext = Add(pfork);
    CBlockIndex* pforkTip = Add(pforkNext);
    chainActive.SetTip(pb);
    EXPECT_TRUE(PruneBlockIndexCandidates());
    EXPECT_EQ(setBlockIndexCandidates.count(pgenesis), 0u);
    EXPECT_EQ(setBlockIndexCandidates.count(pa), 0u);
    EXPECT_EQ(setBlockIndexCandidates.count(pfork), 0u);
    // Equal work, but it arrived after the tip.
    EXPECT_EQ(setBlockIndexCandidates.count(pforkNext), 0u);
    EXPECT_EQ(setBlockIndexCandidates.count(pb), 1u);
    EXPECT_EQ(setBlockIndexCandidates.count(pforkTip), 1u);

    // A tip that never was a candidate (its data or an ancestor's is
    // missing) and nothing above it: none is left, and the caller is told.
    CBlockIndex* pheader = Add(pforkTip, 0x207fffff, false);
    chainActive.SetTip(pheader);
    EXPECT_FALSE(PruneBlockIndexCandidates());
}

TEST_F(CandidateTipsTest, ConsistencyCheckPassesOnAConsistentTree)
{
    fCheckBlockIndex = true;
    LOCK(cs_main);
    CBlockIndex* pgenesis = Add(nullptr);
    // Before any chain is active a lone genesis entry passes.
    CheckBlockIndex();
    CBlockIndex* pa = Add(pgenesis);
    CBlockIndex* pb = Add(pa);
    CBlockIndex* pheader = Add(pb, 0x207fffff, false);
    Add(pheader); // data before its parent's: unlinked
    CBlockIndex* pfork = Add(pgenesis);
    pfork->nStatus |= BLOCK_FAILED_SELF;
    setBlockIndexCandidates.erase(pfork);
    chainActive.SetTip(pb);
    PruneBlockIndexCandidates();
    CheckBlockIndex();
}

TEST_F(CandidateTipsTest, ConsistencyCheckIsSilentWhenOff)
{
    LOCK(cs_main);
    CBlockIndex* pgenesis = Add(nullptr);
    chainActive.SetTip(pgenesis);
    setBlockIndexCandidates.clear();
    CheckBlockIndex();
}

using CandidateTipsDeathTest = CandidateTipsTest;

TEST_F(CandidateTipsDeathTest, ConsistencyCheckStopsOnMissingUnlinkedOrCandidate)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fCheckBlockIndex = true;
    LOCK(cs_main);
    CBlockIndex* pgenesis = Add(nullptr);
    CBlockIndex* pa = Add(pgenesis);
    CBlockIndex* pheader = Add(pa, 0x207fffff, false);
    Add(pheader);
    chainActive.SetTip(pa);
    CheckBlockIndex();

    mapBlocksUnlinked.clear();
    EXPECT_DEATH(CheckBlockIndex(), "foundInUnlinked");

    Add(pheader); // restores the unlinked pair of a second child
    mapBlocksUnlinked.clear();
    for (const auto& entry : mapBlockIndex)
        if (entry.second->pprev == pheader) mapBlocksUnlinked.insert(std::make_pair(pheader, entry.second));
    setBlockIndexCandidates.erase(pa);
    EXPECT_DEATH(CheckBlockIndex(), "setBlockIndexCandidates.count\\(pindex\\)");
}

} // namespace
