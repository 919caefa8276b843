// The chain engine end to end on mined regression-test blocks with real
// databases and block files: connecting, reorganising with undo data,
// invalidation and reconsideration, restarts clean and unclean, chain
// verification and re-indexing. The block-index consistency check runs
// after every step.
#include "chain/blockaccept.h"
#include "chain/blockcheck.h"
#include "chain/candidatetips.h"
#include "chain/chainactivation.h"
#include "chain/chainload.h"
#include "chain/chaintip.h"
#include "chain/connectblock.h"
#include "chain/masternodeinterface.h"
#include "chain/txaccept.h"
#include "chain/validation.h"
#include "chain/validationinterface.h"
#include "consensus/checkpoints.h"
#include "script/sign.h"
#include "test/util/chain_setup.h"
#include "util/shutdown.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

// Masternode data as the block value rule reads it: synchronised or not,
// and one height that a budget pays. Synchronised data lets that superblock
// mint any value; otherwise the value is held to the reward, as past the
// first 100 blocks of a budget cycle.
class CBudgetMasternodes : public CMasternodeInterface
{
public:
    bool fSynced = true;
    int nSuperblock = -1;

    CBudgetMasternodes() { RegisterMasternodeInterface(this); }
    ~CBudgetMasternodes() override { RegisterMasternodeInterface(nullptr); }
    bool IsBlockValueValid(const CBlock& block, CAmount nExpectedValue, CAmount nMinted) override
    {
        if (fSynced && BlockValueHeight(block) == nSuperblock) return true;
        return nMinted <= nExpectedValue;
    }
    bool IsSynced() override { return fSynced; }
};

class ChainStateEngineTest : public ::testing::Test
{
protected:
    TestChainNode node;

    void SetUp() override { node.Start(); }

    // The coins database after a full flush: its content hash and best block.
    std::pair<uint256, uint256> CoinsState()
    {
        FlushChainStateNow();
        LOCK(cs_main);
        CCoinsStatistics stats;
        EXPECT_TRUE(node.pcoinsdb->GetStats(stats));
        return std::make_pair(stats.hashSerialized, stats.hashBestBlock);
    }

    bool HaveCoin(const COutPoint& outpoint)
    {
        LOCK(cs_main);
        const CCoins* coins = pcoinsTip->PeekCoins(outpoint.hash);
        return coins != nullptr && coins->IsAvailable(outpoint.n);
    }

    std::vector<TestCoin> FundCoins(int n) { return node.FundCoins(n); }

    // The reject reason of a new block on the tip minting nExtraValue more
    // than the reward; empty when it passes.
    std::string RejectOfOverpaying(CAmount nExtraValue)
    {
        const CBlock block = node.CreateBlock(node.Tip(), {}, 0, nExtraValue);
        LOCK(cs_main);
        CValidationState state;
        TestBlockValidity(state, block, chainActive.Tip(), true, true);
        return state.GetRejectReason();
    }
};

TEST_F(ChainStateEngineTest, ConnectsBlocksAndFindsTheirTransactions)
{
    ASSERT_EQ(node.Height(), 0);
    EXPECT_EQ(node.Tip()->GetBlockHash(), Params().HashGenesisBlock());

    std::vector<TestCoin> vCoins = FundCoins(4);
    const CTransaction txSpend = node.Spend(vCoins[0], 2);
    const CBlock block = node.Extend(1, {txSpend});
    EXPECT_EQ(node.Tip()->GetBlockHash(), block.GetHash());
    EXPECT_EQ(node.Height(), 18);
    EXPECT_FALSE(HaveCoin(vCoins[0].outpoint));
    EXPECT_TRUE(HaveCoin(vCoins[1].outpoint));
    EXPECT_TRUE(HaveCoin(COutPoint(txSpend.GetHash(), 1)));

    const CBlockIndex* pindexTip = node.Tip();
    EXPECT_TRUE(pindexTip->IsValid(BLOCK_VALID_CONNECTED));
    EXPECT_TRUE(pindexTip->nStatus & BLOCK_HAVE_REVDATA);
    EXPECT_EQ(pindexTip->nChainTx, 18u + 1 + 2);

    CTransaction txFound;
    uint256 hashBlock;
    ASSERT_TRUE(GetTransaction(txSpend.GetHash(), txFound, hashBlock, false));
    EXPECT_EQ(txFound.GetHash(), txSpend.GetHash());
    EXPECT_EQ(hashBlock, block.GetHash());
}

TEST_F(ChainStateEngineTest, TransactionLookupInThePoolTheCoinsAndTheIndex)
{
    std::vector<TestCoin> vCoins = FundCoins(3);
    // Connected without the transaction index.
    fTransactionIndex = false;
    const CTransaction txKept = node.Spend(vCoins[0], 2);
    const CTransaction txSpent = node.Spend(vCoins[1]);
    const CBlock block = node.Extend(1, {txKept, txSpent});
    node.Extend(1, {node.Spend(TestChainNode::CoinsOf(txSpent)[0])});
    const CTransaction txPool = node.Spend(vCoins[2]);
    {
        LOCK(cs_main);
        CValidationState state;
        ASSERT_TRUE(AcceptToMemoryPool(mempool, state, txPool, false, nullptr)) << state.GetRejectReason();
    }

    CTransaction txFound;
    uint256 hashBlock;
    EXPECT_FALSE(GetTransaction(txKept.GetHash(), txFound, hashBlock, false)) << "the slow scan was not allowed";
    ASSERT_TRUE(GetTransaction(txKept.GetHash(), txFound, hashBlock, true)) << "found through its coins";
    EXPECT_EQ(txFound.GetHash(), txKept.GetHash());
    EXPECT_EQ(hashBlock, block.GetHash());
    EXPECT_FALSE(GetTransaction(txSpent.GetHash(), txFound, hashBlock, true)) << "no coins of it are left";
    hashBlock = uint256(42);
    ASSERT_TRUE(GetTransaction(txPool.GetHash(), txFound, hashBlock, false));
    EXPECT_EQ(txFound.GetHash(), txPool.GetHash());
    EXPECT_EQ(hashBlock, uint256(42)) << "a pool hit names no block";

    // With the index on, what it lacks is not looked for in the coins.
    fTransactionIndex = true;
    EXPECT_FALSE(GetTransaction(txKept.GetHash(), txFound, hashBlock, true));
    EXPECT_TRUE(GetTransaction(txPool.GetHash(), txFound, hashBlock, false));
}

TEST_F(ChainStateEngineTest, RestartFromTheDatabasesAndVerifyAtLevelFour)
{
    std::vector<TestCoin> vCoins = FundCoins(3);
    node.Extend(3, {node.Spend(vCoins[0]), node.Spend(vCoins[1], 3)});
    const uint256 hashTip = node.Tip()->GetBlockHash();
    const int nHeight = node.Height();
    const auto coinsBefore = CoinsState();

    node.Stop(true);
    node.Start();
    EXPECT_EQ(node.Tip()->GetBlockHash(), hashTip);
    EXPECT_EQ(node.Height(), nHeight);
    EXPECT_EQ(CoinsState(), coinsBefore);

    CChainVerifier verifier;
    EXPECT_TRUE(verifier.VerifyDB(node.pcoinsdb, 4, 0));
    // Verification leaves the coins as they were.
    EXPECT_EQ(CoinsState(), coinsBefore);

    // A coin missing from the database is an inconsistency that the
    // disconnect at level 3 finds.
    {
        LOCK(cs_main);
        CCoinsModifier coins = pcoinsTip->ModifyCoins(vCoins[2].outpoint.hash);
        coins->SpendOutputIndex(vCoins[2].outpoint.n);
    }
    FlushChainStateNow();
    EXPECT_FALSE(verifier.VerifyDB(node.pcoinsdb, 3, 0));
    EXPECT_TRUE(node.ReadDebugLog().find("coin database inconsistencies found") != std::string::npos);
}

// A fee no coinbase claims leaves the supply below its cap, and the next
// block's reward is what is missing. The start-up check connects that block
// again with a later tip, at the full supply: the cap is the parent's.
TEST_F(ChainStateEngineTest, StartUpCheckCapsTheRewardAtTheParentsSupply)
{
    CBudgetMasternodes masternodes;
    const TestCoin coin = FundCoins(1)[0];
    const CAmount nFee = 1920;
    CMutableTransaction mtx(node.Spend(coin));
    mtx.vout[0].nValue -= nFee;
    ASSERT_TRUE(SignSignature(node.keystore, coin.txout.scriptPubKey, mtx, 0));
    const CBlock blockBurning = node.Extend(1, {CTransaction(mtx)});
    EXPECT_EQ(blockBurning.vtx[0].vout[0].nValue, 0);
    const CBlock blockClaiming = node.Extend(1);
    EXPECT_EQ(blockClaiming.vtx[0].vout[0].nValue, nFee);

    node.Stop(true);
    node.Start();
    CChainVerifier verifier;
    EXPECT_TRUE(verifier.VerifyDB(node.pcoinsdb, 4, 0));

    // A new block is still capped at the tip's supply, full again.
    EXPECT_EQ(RejectOfOverpaying(1), "bad-cb-amount");
}

// A superblock accepted while the masternode data was synchronised mints more
// than the reward. At start-up the data is not synchronised yet: the check
// connects the block again without refusing the chain, while a new block is
// held to the rule as before.
TEST_F(ChainStateEngineTest, StartUpCheckBeforeSyncKeepsAnAcceptedSuperblock)
{
    CBudgetMasternodes masternodes;
    node.Extend(3);
    masternodes.nSuperblock = node.Height() + 1;
    ASSERT_TRUE(node.Process(node.CreateBlock(node.Tip(), {}, 0, COIN)));
    ASSERT_EQ(node.Height(), masternodes.nSuperblock);
    node.Extend(1);
    EXPECT_EQ(RejectOfOverpaying(COIN), "bad-cb-amount") << "not a superblock";

    node.Stop(true);
    masternodes.fSynced = false;
    node.Start();
    CChainVerifier verifier;
    EXPECT_TRUE(verifier.VerifyDB(node.pcoinsdb, 4, 0));
    EXPECT_NE(node.ReadDebugLog().find("left unchecked until masternode sync"), std::string::npos);
    EXPECT_EQ(RejectOfOverpaying(1), "bad-cb-amount") << "a new block before sync";

    // Synchronised data that knows no such budget decides: the block pays
    // too much.
    masternodes.fSynced = true;
    masternodes.nSuperblock = -1;
    EXPECT_FALSE(verifier.VerifyDB(node.pcoinsdb, 4, 0));
}

// A restarted node's clock may be behind the last blocks it accepted (set
// back, or a test's mock clock that ran ahead): the start-up check finds the
// database sound and says what is wrong, while a new block dated as far
// ahead is still refused.
TEST_F(ChainStateEngineTest, StartUpCheckWithTheClockBehindTheChain)
{
    node.Extend(3);
    node.Stop(true);
    node.Start();
    SetMockedTime(node.Tip()->nTime - MAX_FUTURE_DRIFT_POW - 1);
    CChainVerifier verifier;
    for (const int nLevel : {1, 4})
        EXPECT_TRUE(verifier.VerifyDB(node.pcoinsdb, nLevel, 0)) << "level " << nLevel;
    EXPECT_NE(node.ReadDebugLog().find("the clock is behind the chain"), std::string::npos);

    CValidationState state;
    EXPECT_FALSE(CheckBlock(node.CreateBlock(node.Tip()), state));
    EXPECT_EQ(state.GetRejectReason(), "time-too-new");
    SetMockedTime(0);
}

TEST_F(ChainStateEngineTest, LongerForkTakesOverWithUndoAndReindexAgrees)
{
    std::vector<TestCoin> vCoins = FundCoins(4);
    CBlockIndex* pindexFork = node.Tip();

    // Branch A spends coin 0 and is two blocks long.
    const CTransaction txA = node.Spend(vCoins[0]);
    node.Extend(2, {txA});
    const uint256 hashTipA = node.Tip()->GetBlockHash();
    EXPECT_FALSE(HaveCoin(vCoins[0].outpoint));

    // Branch B spends coin 1 and grows to three blocks from the same fork.
    const CTransaction txB = node.Spend(vCoins[1]);
    CBlock blockB = node.CreateBlock(pindexFork, {txB}, pindexFork->nTime + 7);
    ASSERT_TRUE(node.Process(blockB));
    EXPECT_EQ(node.Tip()->GetBlockHash(), hashTipA);
    for (int i = 0; i < 2; i++) {
        blockB = node.CreateBlock(node.Lookup(blockB.GetHash()), {}, 0);
        ASSERT_TRUE(node.Process(blockB));
    }
    EXPECT_EQ(node.Tip()->GetBlockHash(), blockB.GetHash());
    EXPECT_TRUE(HaveCoin(vCoins[0].outpoint)) << "the undo data brings back what branch A spent";
    EXPECT_FALSE(HaveCoin(COutPoint(txA.GetHash(), 0)));
    EXPECT_FALSE(HaveCoin(vCoins[1].outpoint));
    EXPECT_TRUE(HaveCoin(COutPoint(txB.GetHash(), 0)));
    // What the old branch confirmed and the new one did not waits in the pool.
    EXPECT_TRUE(mempool.HasTx(txA.GetHash()));
    EXPECT_FALSE(mempool.HasTx(txB.GetHash()));

    const auto coinsAfterReorg = CoinsState();
    node.Stop(true);
    node.Reindex();
    EXPECT_EQ(node.Tip()->GetBlockHash(), blockB.GetHash());
    EXPECT_EQ(CoinsState(), coinsAfterReorg);
    CChainVerifier verifier;
    EXPECT_TRUE(verifier.VerifyDB(node.pcoinsdb, 4, 0));
}

TEST_F(ChainStateEngineTest, InvalidateAndReconsider)
{
    node.Extend(10);
    CBlockIndex* pindexTip = node.Tip();
    CBlockIndex* pindexBad = pindexTip->GetAncestorAt(7);
    {
        LOCK(cs_main);
        CValidationState state;
        ASSERT_TRUE(MarkBlockAsInvalid(state, pindexBad));
    }
    CValidationState state;
    ASSERT_TRUE(ActivateBestChain(state));
    EXPECT_EQ(node.Height(), 6);
    EXPECT_TRUE(pindexBad->nStatus & BLOCK_FAILED_SELF);
    EXPECT_TRUE(pindexTip->nStatus & BLOCK_FAILED_ANCESTOR);

    // A child of the invalid block is refused as such.
    CValidationState stateChild;
    EXPECT_FALSE(node.Process(node.CreateBlock(pindexTip), &stateChild));
    EXPECT_EQ(stateChild.GetRejectReason(), "bad-prevblk");

    // The chain grows on the last good block instead.
    ASSERT_TRUE(node.Process(node.CreateBlock(node.Tip(), {}, node.Tip()->nTime + 1)));
    EXPECT_EQ(node.Height(), 7);
    EXPECT_NE(node.Tip(), pindexBad);

    {
        LOCK(cs_main);
        ClearBlockInvalidity(state, pindexBad);
    }
    ASSERT_TRUE(ActivateBestChain(state));
    EXPECT_EQ(node.Tip(), pindexTip);
    EXPECT_TRUE(pindexBad->IsValid(BLOCK_VALID_CONNECTED));

    // The marks survive a restart.
    {
        LOCK(cs_main);
        ASSERT_TRUE(MarkBlockAsInvalid(state, pindexBad));
    }
    ASSERT_TRUE(ActivateBestChain(state));
    const uint256 hashTip = node.Tip()->GetBlockHash();
    const uint256 hashBad = pindexBad->GetBlockHash();
    node.Stop(true);
    node.Start();
    EXPECT_EQ(node.Tip()->GetBlockHash(), hashTip);
    EXPECT_TRUE(node.Lookup(hashBad)->nStatus & BLOCK_FAILED_SELF);
}

// Flips the bits of mask in the stored byte nOffset bytes into the record
// at pos of the "blk" or "rev" files.
void FlipStoredByte(const CBlockFilePos& pos, const char* pszPrefix, long nOffset, int nMask)
{
    FILE* file = fopen(BlockFilePath(pos, pszPrefix).string().c_str(), "r+b");
    if (file == nullptr) throw std::runtime_error("cannot open the file to damage");
    fseek(file, pos.nPos + nOffset, SEEK_SET);
    const int ch = fgetc(file);
    fseek(file, pos.nPos + nOffset, SEEK_SET);
    fputc(ch ^ nMask, file);
    fclose(file);
}

// Flips a byte of the checksum after the undo record of a block that holds
// only its coinbase (the record itself is one byte).
void DamageUndoData(const CBlockIndex* pindex)
{
    FlipStoredByte(GetUndoPos(pindex), "rev", 1, 0x01);
}

// Changes the time in the stored header: the block read back no longer has
// the hash its entry expects, a read failure that stops the node.
void DamageStoredHeader(const CBlockIndex* pindex)
{
    FlipStoredByte(GetBlockPos(pindex), "blk", 68, 0xFF);
}

bool ActiveChainMarked()
{
    LOCK(cs_main);
    for (int nHeight = 0; nHeight <= chainActive.Height(); nHeight++)
        if (chainActive[nHeight]->nStatus & BLOCK_FAILED_MASK) return true;
    return false;
}

bool IsCandidate(const CBlockIndex* pindex)
{
    LOCK(cs_main);
    return setBlockIndexCandidates.count(const_cast<CBlockIndex*>(pindex)) > 0;
}

// Stored data that no longer undoes what its block applied, or a block that
// cannot be read back at all (a fatal error), at the tip or two blocks below
// it: invalidating that block fails with the reason, and the chain is back
// at its tip with the coins as they were, no block of it marked and the
// index consistent; the node mines on it and starts again from its files.
TEST_F(ChainStateEngineTest, BlockThatCannotBeDisconnectedFailsItsInvalidation)
{
    const struct {
        const char* pszWhat;
        void (*pfnDamage)(const CBlockIndex*);
        int nDepth;
        bool fFatal;
    } cases[] = {
        {"block body of the tip", &TestChainNode::DamageStoredBody, 0, false},
        {"undo data of the tip", &DamageUndoData, 0, false},
        {"header of the tip", &DamageStoredHeader, 0, true},
        {"block body below the tip", &TestChainNode::DamageStoredBody, 2, false},
        {"undo data below the tip", &DamageUndoData, 2, false},
        {"header below the tip", &DamageStoredHeader, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        node.Extend(3);
        CBlockIndex* pindexTip = node.Tip();
        CBlockIndex* pindexDamaged = pindexTip->GetAncestorAt(pindexTip->nHeight - c.nDepth);
        const auto coinsBefore = CoinsState();
        c.pfnDamage(pindexDamaged);

        const std::string strReason =
            c.fFatal ? "Failed to read block" : "Failed to disconnect block " + pindexDamaged->GetBlockHash().ToString();
        CValidationState state;
        EXPECT_FALSE(InvalidateBlock(state, pindexDamaged));
        EXPECT_TRUE(state.IsFailed());
        EXPECT_EQ(state.GetRejectReason(), strReason);
        EXPECT_EQ(fShutdownRequested.load(), c.fFatal);
        fShutdownRequested = false;
        EXPECT_EQ(node.Tip(), pindexTip);
        EXPECT_FALSE(ActiveChainMarked());
        EXPECT_TRUE(IsCandidate(pindexTip));
        CheckBlockIndex();
        EXPECT_EQ(CoinsState(), coinsBefore);

        node.Extend(2);
        EXPECT_EQ(node.Tip()->GetAncestorAt(pindexTip->nHeight), pindexTip);
        const uint256 hashTip = node.Tip()->GetBlockHash();
        node.Stop(true);
        std::string strError;
        ASSERT_TRUE(node.Start(strError)) << strError;
        EXPECT_EQ(node.Tip()->GetBlockHash(), hashTip);
    }
}

// A reorganisation onto a fork with more work stops at a block it cannot
// disconnect: the failure is told, the blocks taken off are candidates again
// (but not a block above an invalid one) and the chain returns to them; the
// fork is set aside with a warning, the node extends its own chain, and it
// starts again from its files with the fork stored.
TEST_F(ChainStateEngineTest, ReorganisationCutShortKeepsWhatItTookOff)
{
    node.Extend(4);
    CBlockIndex* pindexTip = node.Tip();
    CBlockIndex* pindexDamaged = pindexTip->GetAncestorAt(pindexTip->nHeight - 2);
    const CBlock blockInvalid = node.CreateBlock(pindexDamaged->pprev, {}, pindexDamaged->nTime + 2);
    ASSERT_TRUE(node.Process(blockInvalid));
    const CBlock blockAboveInvalid = node.CreateBlock(node.Lookup(blockInvalid.GetHash()));
    ASSERT_TRUE(node.Process(blockAboveInvalid));
    CValidationState stateInvalid;
    ASSERT_TRUE(InvalidateBlock(stateInvalid, node.Lookup(blockInvalid.GetHash())));
    TestChainNode::DamageStoredBody(pindexDamaged);

    // Three blocks on the damaged block's parent only equal the chain's work.
    CBlock block = node.CreateBlock(pindexDamaged->pprev, {}, pindexDamaged->nTime + 1);
    const uint256 hashFork = block.GetHash();
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(node.Process(block));
        block = node.CreateBlock(node.Lookup(block.GetHash()));
    }
    ASSERT_EQ(node.Tip(), pindexTip);
    EXPECT_TRUE(GetWarnings("rpc").empty());
    CValidationState state;
    EXPECT_FALSE(node.Process(block, &state));
    EXPECT_TRUE(state.IsFailed());
    EXPECT_EQ(state.GetRejectReason(), "Failed to disconnect block " + pindexDamaged->GetBlockHash().ToString());
    EXPECT_EQ(node.Tip(), pindexTip);
    EXPECT_FALSE(IsCandidate(node.Lookup(block.GetHash())));
    EXPECT_FALSE(IsCandidate(node.Lookup(blockAboveInvalid.GetHash())));
    EXPECT_NE(GetWarnings("rpc").find("cannot be disconnected"), std::string::npos);
    CheckBlockIndex();

    // Blocks on the fork and on the chain: only the chain moves, and the
    // fork, still ahead, is not tried again.
    node.Extend(1);
    for (int i = 0; i < 2; i++) {
        block = node.CreateBlock(node.Lookup(block.GetHash()));
        EXPECT_TRUE(node.Process(block));
    }
    node.Extend(1);
    EXPECT_EQ(node.Tip()->GetAncestorAt(pindexTip->nHeight), pindexTip);
    EXPECT_GT(node.Lookup(block.GetHash())->nChainWork, node.Tip()->nChainWork);
    CheckBlockIndex();

    // The start meets the fork again, sets it aside and stands on the chain.
    const uint256 hashTip = node.Tip()->GetBlockHash();
    node.Stop(true);
    EXPECT_TRUE(GetWarnings("rpc").empty());
    std::string strError;
    ASSERT_TRUE(node.Start(strError)) << strError;
    EXPECT_EQ(node.Tip()->GetBlockHash(), hashTip);
    EXPECT_NE(GetWarnings("rpc").find("cannot be disconnected"), std::string::npos);
    CheckBlockIndex();

    CValidationState stateFork;
    ASSERT_TRUE(InvalidateBlock(stateFork, node.Lookup(hashFork)));
    EXPECT_EQ(node.Tip()->GetBlockHash(), hashTip);
}

// Reconsidering a fork with more work needs the damaged block off the chain:
// the reconsideration fails with the reason, the fork is as invalid as it
// was, and the node goes on extending its own chain.
TEST_F(ChainStateEngineTest, FailedReconsiderationKeepsTheForkInvalid)
{
    for (const int nDepth : {0, 2}) {
        SCOPED_TRACE(nDepth);
        node.Extend(4);
        CBlockIndex* pindexTip = node.Tip();
        CBlockIndex* pindexDamaged = pindexTip->GetAncestorAt(pindexTip->nHeight - nDepth);

        // The fork was the chain while the blocks were sound.
        std::vector<CBlockIndex*> vFork;
        CBlockIndex* pindexPrev = pindexDamaged->pprev;
        for (int i = 0; i < nDepth + 2; i++) {
            const CBlock block = node.CreateBlock(pindexPrev, {}, i == 0 ? pindexDamaged->nTime + 1 : 0);
            ASSERT_TRUE(node.Process(block));
            pindexPrev = node.Lookup(block.GetHash());
            vFork.push_back(pindexPrev);
        }
        ASSERT_EQ(node.Tip(), vFork.back());
        CValidationState stateFork;
        ASSERT_TRUE(InvalidateBlock(stateFork, vFork[0]));
        ASSERT_EQ(node.Tip(), pindexTip);
        std::vector<uint32_t> vMarks;
        for (const CBlockIndex* pindex : vFork)
            vMarks.push_back(pindex->nStatus & BLOCK_FAILED_MASK);
        const CBlockIndex* pindexMostWorkInvalidBefore = pindexMostWorkInvalid;

        TestChainNode::DamageStoredBody(pindexDamaged);
        CValidationState state;
        EXPECT_FALSE(ReconsiderBlocks(state, {vFork[0]}));
        EXPECT_EQ(state.GetRejectReason(), "Failed to disconnect block " + pindexDamaged->GetBlockHash().ToString());
        EXPECT_EQ(node.Tip(), pindexTip);
        for (size_t i = 0; i < vFork.size(); i++)
            EXPECT_EQ(vFork[i]->nStatus & BLOCK_FAILED_MASK, vMarks[i]) << i;
        EXPECT_EQ(pindexMostWorkInvalid, pindexMostWorkInvalidBefore);
        CheckBlockIndex();
        EXPECT_EQ(node.Extend(1).hashPrevBlock, pindexTip->GetBlockHash());
    }
}

// A reconsidered branch on the tip that a fatal read error stops part way:
// the blocks connected stay, and a block above them keeps no failed mark
// without a failed block above it.
TEST_F(ChainStateEngineTest, ReconsiderationCutShortByAFatalError)
{
    node.Extend(2);
    CBlockIndex* pindexTip = node.Tip();
    node.Extend(3);
    CBlockIndex* pindexLast = node.Tip();
    CValidationState stateInvalid;
    ASSERT_TRUE(InvalidateBlock(stateInvalid, pindexLast->GetAncestorAt(pindexTip->nHeight + 1)));
    ASSERT_EQ(node.Tip(), pindexTip);
    DamageStoredHeader(pindexLast);

    CValidationState state;
    EXPECT_FALSE(ReconsiderBlocks(state, {pindexLast->GetAncestorAt(pindexTip->nHeight + 1)}));
    EXPECT_EQ(state.GetRejectReason(), "Failed to read block");
    EXPECT_TRUE(fShutdownRequested.load());
    fShutdownRequested = false;
    EXPECT_EQ(node.Tip(), pindexLast->pprev);
    EXPECT_TRUE(pindexLast->IsValid());
    EXPECT_TRUE(IsCandidate(pindexLast));
    CheckBlockIndex();
}

// A block whose parent is invalid but checkpointed (every block is, with
// checkpoints off) makes its branch be reconsidered. When the chain cannot
// move onto that branch, the branch stays invalid and the block is refused
// with the node's own error, not stored; the node goes on with its chain.
TEST_F(ChainStateEngineTest, CheckpointedBranchThatCannotBeReachedStaysInvalid)
{
    node.Extend(3);
    CBlockIndex* pindexTip = node.Tip();
    CBlock blockFork = node.CreateBlock(pindexTip->pprev, {}, pindexTip->nTime + 1);
    ASSERT_TRUE(node.Process(blockFork));
    CBlockIndex* pindexFork = node.Lookup(blockFork.GetHash());
    blockFork = node.CreateBlock(pindexFork);
    ASSERT_TRUE(node.Process(blockFork));
    CValidationState stateFork;
    ASSERT_TRUE(InvalidateBlock(stateFork, pindexFork));
    ASSERT_EQ(node.Tip(), pindexTip);
    TestChainNode::DamageStoredBody(pindexTip);

    fCheckpointsEnabled = false;
    const CBlock blockChild = node.CreateBlock(node.Lookup(blockFork.GetHash()));
    CValidationState state;
    EXPECT_FALSE(node.Process(blockChild, &state));
    fCheckpointsEnabled = true;
    EXPECT_TRUE(state.IsFailed());
    EXPECT_EQ(state.GetRejectReason(), "Failed to disconnect block " + pindexTip->GetBlockHash().ToString());
    EXPECT_EQ(node.Lookup(blockChild.GetHash()), nullptr);
    EXPECT_TRUE(pindexFork->nStatus & BLOCK_FAILED_SELF);
    EXPECT_TRUE(node.Lookup(blockFork.GetHash())->nStatus & BLOCK_FAILED_ANCESTOR);
    EXPECT_EQ(node.Tip(), pindexTip);
    EXPECT_EQ(node.Extend(1).hashPrevBlock, pindexTip->GetBlockHash());
}

// The replay of recent blocks never tries the genesis block, and stops at a
// block it cannot disconnect: the blocks it took off stay candidates, and
// activation brings them back.
TEST_F(ChainStateEngineTest, ReplayStopsAtABlockItCannotDisconnect)
{
    node.Extend(2);
    EXPECT_TRUE(DisconnectBlocksAndReprocess(5));
    EXPECT_EQ(node.Height(), 0);
    CValidationState state;
    ASSERT_TRUE(ActivateBestChain(state));
    ASSERT_EQ(node.Height(), 2);

    node.Extend(3);
    CBlockIndex* pindexTip = node.Tip();
    CBlockIndex* pindexDamaged = pindexTip->GetAncestorAt(pindexTip->nHeight - 2);
    DamageUndoData(pindexDamaged);
    EXPECT_FALSE(DisconnectBlocksAndReprocess(4));
    EXPECT_EQ(node.Tip(), pindexDamaged);
    EXPECT_TRUE(IsCandidate(pindexTip->pprev));
    CheckBlockIndex();
    const std::string strLog = node.ReadDebugLog();
    const std::string strTried = "DisconnectTip() : DisconnectBlock " + pindexDamaged->GetBlockHash().ToString();
    const size_t nFirst = strLog.find(strTried);
    EXPECT_NE(nFirst, std::string::npos);
    EXPECT_EQ(strLog.find(strTried, nFirst + 1), std::string::npos) << "one attempt only";
    EXPECT_NE(strLog.find("DisconnectBlocksAndReprocess() : Failed to disconnect block " +
                          pindexDamaged->GetBlockHash().ToString()),
              std::string::npos);
    ASSERT_TRUE(ActivateBestChain(state));
    EXPECT_EQ(node.Tip(), pindexTip);
}

TEST_F(ChainStateEngineTest, TemplateCheckWritesNoIndexRecord)
{
    node.Extend(3);
    const CBlock block = node.CreateBlock(node.Tip());
    {
        LOCK(cs_main);
        CValidationState state;
        ASSERT_TRUE(TestBlockValidity(state, block, chainActive.Tip(), true, true));
        // Twice, as a template poll would.
        ASSERT_TRUE(TestBlockValidity(state, block, chainActive.Tip(), true, true));
        EXPECT_EQ(mapBlockIndex.count(block.GetHash()), 0u);
    }
    node.Stop(true);
    // After a restart the template must not reappear as an entry without
    // data (the consistency check would stop the node on it).
    node.Start();
    EXPECT_EQ(node.Lookup(block.GetHash()), nullptr);
    EXPECT_EQ(node.Height(), 3);
    // The real block connects as usual afterwards.
    EXPECT_TRUE(node.Process(block));
    EXPECT_EQ(node.Tip()->GetBlockHash(), block.GetHash());
}

TEST_F(ChainStateEngineTest, ConnectedBlocksSurviveAVanishedProcess)
{
    // Nothing flushes between the start and the vanishing: what survives is
    // what each connect wrote.
    node.Extend(20);
    const uint256 hashTip = node.Tip()->GetBlockHash();
    node.Stop(false);
    node.Start();
    EXPECT_EQ(node.Height(), 20);
    EXPECT_EQ(node.Tip()->GetBlockHash(), hashTip);

    // Blocks mined after the restart go behind the stored ones, not over
    // them: the block files alone give the same chain.
    node.Extend(3);
    const uint256 hashLater = node.Tip()->GetBlockHash();
    node.Stop(false);
    node.Start();
    EXPECT_EQ(node.Tip()->GetBlockHash(), hashLater);
    node.Stop(true);
    node.Reindex();
    EXPECT_EQ(node.Height(), 23);
    EXPECT_EQ(node.Tip()->GetBlockHash(), hashLater);
}

// Stands for a crash inside a flush: the block index reaches its database,
// the coins do not.
class CoinsWriteRefused : public CCoinsViewBacked
{
public:
    using CCoinsViewBacked::CCoinsViewBacked;
    bool BatchWrite(CCoinsMap& mapCoins, const uint256& hashBlock) override { return false; }
};

TEST_F(ChainStateEngineTest, UncleanShutdownReplaysOnlyThePathToTheBestChain)
{
    std::vector<TestCoin> vCoins = FundCoins(4);
    CBlockIndex* pindexFork = node.Tip();
    const auto coinsAtFork = CoinsState();

    // The main branch spends coin 0; a stored side branch (shorter, so it
    // never leads) spends coin 1. Replaying the side block over the lagging
    // coins too would spend coin 1.
    const CTransaction txMain = node.Spend(vCoins[0]);
    node.Extend(3, {txMain});
    const uint256 hashTip = node.Tip()->GetBlockHash();
    const CTransaction txSide = node.Spend(vCoins[1]);
    const CBlock blockSide = node.CreateBlock(pindexFork, {txSide}, pindexFork->nTime + 3);
    ASSERT_TRUE(node.Process(blockSide));
    ASSERT_EQ(node.Tip()->GetBlockHash(), hashTip);

    CoinsWriteRefused refusing(node.pcoinsdb);
    pcoinsTip->SetBackingView(refusing);
    FlushChainStateNow();
    fShutdownRequested = false;
    node.Stop(false);
    {
        CCoinsViewDB coinsdb(1 << 20);
        EXPECT_EQ(coinsdb.GetBestBlock(), coinsAtFork.second) << "the coins lag behind the index";
    }

    node.Start();
    EXPECT_EQ(node.Tip()->GetBlockHash(), hashTip);
    const std::string strLog = node.ReadDebugLog();
    EXPECT_NE(strLog.find("Last shutdown was prepared: 0"), std::string::npos);
    EXPECT_NE(strLog.find("pcoinstip synced to block height"), std::string::npos);
    EXPECT_FALSE(HaveCoin(vCoins[0].outpoint));
    EXPECT_TRUE(HaveCoin(COutPoint(txMain.GetHash(), 0)));
    EXPECT_TRUE(HaveCoin(vCoins[1].outpoint));
    EXPECT_FALSE(HaveCoin(COutPoint(txSide.GetHash(), 0)));

    // The state equals the one rebuilt from the block files.
    const auto coinsRepaired = CoinsState();
    node.Stop(true);
    node.Reindex();
    EXPECT_EQ(node.Tip()->GetBlockHash(), hashTip);
    EXPECT_EQ(CoinsState(), coinsRepaired);
}

TEST_F(ChainStateEngineTest, UncleanShutdownWithUnknownCoinsTipAsksForReindex)
{
    node.Extend(2);
    node.Stop(true);

    // The index loses its records while the coins still name the tip.
    {
        CBlockIndexDB db(1 << 20, false, true);
        db.WriteFlag("shutdown", false);
    }
    std::string strError;
    EXPECT_FALSE(node.Start(strError));
    EXPECT_NE(strError.find("not been closed gracefully"), std::string::npos) << strError;
}

// Damaged indexes of a data directory with block files: one without its
// CURRENT file is refused, never replaced by an empty one; one that lost a
// record on the path to the coins' tip leaves no candidate tip, which the
// load reports as corruption (start-up offers a rebuild) instead of aborting.
TEST_F(ChainStateEngineTest, DamagedIndexIsRefusedWithoutAnAbort)
{
    node.Extend(4);
    const uint256 hashLost = node.Tip()->GetAncestorAt(2)->GetBlockHash();
    const uint256 hashTip = node.Tip()->GetBlockHash();
    node.Stop(true);

    const boost::filesystem::path pathCurrent = GetDataDirectory(true) / "blocks" / "index" / "CURRENT";
    const boost::filesystem::path pathSaved = GetDataDirectory(true) / "CURRENT.saved";
    boost::filesystem::rename(pathCurrent, pathSaved);
    EXPECT_THROW(CBlockIndexDB(1 << 20), leveldb_missing_error);
    EXPECT_FALSE(boost::filesystem::exists(pathCurrent));
    boost::filesystem::rename(pathSaved, pathCurrent);
    node.Start();
    EXPECT_EQ(node.Tip()->GetBlockHash(), hashTip);
    node.Stop(true);

    {
        CBlockIndexDB db(1 << 20);
        ASSERT_TRUE(db.Erase(std::make_pair('b', hashLost), true));
    }
    std::string strError;
    EXPECT_FALSE(node.Start(strError));
    ResetChainEngineGlobals();
    bool fCorrupt = false;
    EXPECT_FALSE(LoadBlockIndex(strError, &fCorrupt));
    EXPECT_TRUE(fCorrupt);
    EXPECT_EQ(node.Tip(), nullptr);
    EXPECT_NE(node.ReadDebugLog().find("LoadBlockIndexDB(): no candidate tip at or above the coins' best block " +
                                       hashTip.ToString() + "\n"),
              std::string::npos);

    // A rebuild from the block files mends it.
    node.Stop(true);
    node.Reindex();
    EXPECT_EQ(node.Tip()->GetBlockHash(), hashTip);
}

TEST_F(ChainStateEngineTest, ReindexHoldsOutOfOrderBlocksUntilTheirParent)
{
    node.Extend(4);
    std::vector<CBlock> vBlocks;
    for (int h = 0; h <= 4; h++) {
        CBlock block;
        ASSERT_TRUE(ReadBlockFromDisk(block, node.Tip()->GetAncestorAt(h)));
        vBlocks.push_back(block);
    }
    const uint256 hashTip = node.Tip()->GetBlockHash();
    node.Stop(true);

    // A block file with garbage around the records and blocks 3 and 4
    // before their parents.
    const boost::filesystem::path path = BlockFilePath(CBlockFilePos(0, 0), "blk");
    {
        std::ofstream file(path.string(), std::ios::binary | std::ios::trunc);
        CDataStream ss(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
        ss << RawBytes("garbage", 7);
        for (int h : {0, 4, 3, 1, 2}) {
            ss << RawBytes(Params().MessageStart(), 4)
               << static_cast<unsigned int>(vBlocks[h].GetSerializeSize(SERTYPE_DISK, CLIENT_VERSION_NUMBER))
               << vBlocks[h] << RawBytes("\x00\xff", 2);
        }
        file.write(ss.data(), ss.size());
    }
    boost::filesystem::remove(BlockFilePath(CBlockFilePos(0, 0), "rev"));
    node.Reindex();
    EXPECT_EQ(node.Tip()->GetBlockHash(), hashTip);
    const std::string strLog = node.ReadDebugLog();
    EXPECT_NE(strLog.find("Processing out of order child"), std::string::npos);
    FlushChainStateNow();
    CChainVerifier verifier;
    EXPECT_TRUE(verifier.VerifyDB(node.pcoinsdb, 4, 0));
}

TEST_F(ChainStateEngineTest, TipChangesWakeWaitersAndReachListeners)
{
    node.Extend(2);
    std::vector<const CBlockIndex*> vTips;
    boost::signals2::scoped_connection connection =
        validationSignals.NotifyBlockTip.connect([&vTips](const CBlockIndex* pindex) { vTips.push_back(pindex); });

    // A waiter as the block-template long poll has one: it holds the mutex
    // until it waits, so the tip cannot change before it listens.
    std::mutex csReady;
    bool fReady = false;
    std::cv_status status = std::cv_status::timeout;
    std::thread waiter([&]() {
        std::unique_lock<std::mutex> lock(csTipChanged);
        {
            std::lock_guard<std::mutex> lockReady(csReady);
            fReady = true;
        }
        status = cvTipChanged.wait_for(lock, std::chrono::seconds(30));
    });
    while (true) {
        std::lock_guard<std::mutex> lockReady(csReady);
        if (fReady) break;
    }
    { std::lock_guard<std::mutex> lock(csTipChanged); } // the waiter is waiting now
    node.Extend(1);
    waiter.join();
    EXPECT_EQ(status, std::cv_status::no_timeout) << "a new tip wakes the waiter";

    node.Extend(1);
    ASSERT_EQ(vTips.size(), 2u);
    EXPECT_EQ(vTips[0]->nHeight, 3);
    EXPECT_EQ(vTips[1], node.Tip());

    // Moving the tip back is announced too.
    CBlockIndex* pindexOld = node.Tip();
    {
        LOCK(cs_main);
        CValidationState state;
        ASSERT_TRUE(MarkBlockAsInvalid(state, pindexOld));
    }
    ASSERT_EQ(vTips.size(), 3u);
    EXPECT_EQ(vTips[2], pindexOld->pprev);
}

TEST_F(ChainStateEngineTest, FlushRulesByMode)
{
    int nAnnounced = 0;
    boost::signals2::scoped_connection connection =
        validationSignals.NotifyBestChain.connect([&nAnnounced](const CBlockLocator&) { nAnnounced++; });
    node.Extend(3);
    FlushChainStateNow();
    const int nAfterFlush = nAnnounced;

    LOCK(cs_main);
    {
        CCoinsModifier coins = pcoinsTip->ModifyCoins(uint256(12345));
        coins->vout.emplace_back(1, CScript() << OP_1);
    }
    const unsigned int nEntries = pcoinsTip->CountCachedEntries();
    const unsigned int nLimitBefore = nCoinCacheEntries;
    CValidationState state;
    nCoinCacheEntries = nEntries;
    ASSERT_TRUE(FlushChainState(state, FLUSH_IF_NEEDED));
    EXPECT_EQ(pcoinsTip->CountCachedEntries(), nEntries) << "at the limit nothing is written";
    nCoinCacheEntries = nEntries - 1;
    ASSERT_TRUE(FlushChainState(state, FLUSH_IF_NEEDED));
    EXPECT_EQ(pcoinsTip->CountCachedEntries(), 0u);
    EXPECT_EQ(nAnnounced, nAfterFlush) << "FLUSH_IF_NEEDED announces nothing";
    EXPECT_TRUE(node.pcoinsdb->HasCoins(uint256(12345)));
    nCoinCacheEntries = nLimitBefore;

    // An hour after the last full write the periodic mode writes again.
    const int64_t nLastWrite = GetLastChainStateWriteTime();
    ASSERT_TRUE(FlushChainState(state, FLUSH_PERIODIC));
    EXPECT_EQ(GetLastChainStateWriteTime(), nLastWrite);
    ASSERT_TRUE(FlushChainState(state, FLUSH_ALWAYS));
    EXPECT_EQ(nAnnounced, nAfterFlush + 1);
}

} // namespace

namespace {

class ChainWarningTest : public ChainStateEngineTest
{
protected:
    ~ChainWarningTest() override { SetMockedTime(0); }

    // A fork from the block at nForkHeight of n blocks whose first block
    // spends a coin that does not exist, stored without being connected.
    CBlockIndex* StoreInvalidFork(int nForkHeight, int n, uint32_t nSpacing)
    {
        LOCK(cs_main);
        CBlockIndex* pindexPrev = chainActive[nForkHeight];
        TestCoin missing{COutPoint(uint256(99), 0), CTxOut(COIN, node.scriptPayee)};
        for (int i = 0; i < n; i++) {
            CBlock block = node.CreateBlock(pindexPrev, i == 0 ? std::vector<CTransaction>{node.Spend(missing)}
                                                              : std::vector<CTransaction>(),
                                            pindexPrev->nTime + nSpacing);
            CValidationState state;
            EXPECT_TRUE(AcceptBlock(block, state, &pindexPrev, nullptr, false)) << state.GetRejectReason();
        }
        return pindexPrev;
    }
};

TEST_F(ChainWarningTest, LongInvalidChainWarnsOnlyBeyondSixBlocksOfWork)
{
    node.Extend(4);
    EXPECT_TRUE(IsInitialSync()) << "blocks of 2018 are old";
    // A recent tip ends the initial sync for good.
    SetMockedTime(node.Tip()->nTime + 60);
    EXPECT_FALSE(IsInitialSync());
    SetMockedTime(node.Tip()->nTime + 100000);
    EXPECT_FALSE(IsInitialSync());
    SetMockedTime(node.Tip()->nTime + 60);

    // Forking after block 1: 10 blocks end at height 11, six blocks of work
    // above the tip once it is at height 5.
    CBlockIndex* pindexForkTip = StoreInvalidFork(1, 10, 61);
    CValidationState state;
    ASSERT_TRUE(ActivateBestChain(state));
    EXPECT_EQ(node.Height(), 4);
    EXPECT_TRUE(pindexForkTip->nStatus & BLOCK_FAILED_ANCESTOR);
    node.Extend(1, {});
    ASSERT_TRUE(ActivateBestChain(state));
    EXPECT_EQ(node.Height(), 5);
    EXPECT_FALSE(fLongerInvalidChainWarning);
    EXPECT_EQ(GetWarnings("statusbar"), "");

    // Another invalid fork, of 11 blocks: seven blocks of work above the tip.
    CBlockIndex* pindexLonger = StoreInvalidFork(1, 11, 62);
    ASSERT_TRUE(ActivateBestChain(state));
    {
        LOCK(cs_main);
        EXPECT_EQ(pindexMostWorkInvalid, pindexLonger);
        CheckForkWarningConditions();
    }
    EXPECT_TRUE(fLongerInvalidChainWarning);
    const std::string strWarning = GetWarnings("rpc");
    EXPECT_NE(strWarning.find("We do not appear to fully agree with our peers"), std::string::npos) << strWarning;
    EXPECT_EQ(GetWarnings("statusbar"), strWarning);
}

} // namespace
