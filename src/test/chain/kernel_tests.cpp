// Stake modifier: selection sections, generation periods, candidate
// selection under both hash rules, failures and the checksum with its
// checkpoint. Stake kernel: the hash layout, the weighted target, the
// modifier lookup and the search over kernel times.
#include "chain/kernel.h"

#include "consensus/chainparams.h"
#include "test/util/chainstate_setup.h"
#include "test/util/fixture_chain.h"
#include "test/util/script_keys.h"
#include "util/hash.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// A hash that depends on n alone.
uint256 TestHash(uint64_t n)
{
    CHashingWriter ss(SERTYPE_HASH, 0);
    ss << n << std::string("stake test");
    return ss.GetHash();
}

class StakeTest : public ChainStateTest
{
protected:
    uint64_t nNextHash = 1;

    // The last stake search is recorded for the process.
    StakeTest() { mapStakeSearchTimes.clear(); }
    ~StakeTest() override
    {
        SetMockedTime(0);
        mapStakeSearchTimes.clear();
    }

    // An entry in mapBlockIndex on top of pprev.
    CBlockIndex* AddEntry(CBlockIndex* pprev, uint32_t nTime, bool fProofOfStake = false, uint256 hash = uint256())
    {
        CBlockIndex* pindex = InsertBlockIndex(!hash ? TestHash(nNextHash++) : hash);
        pindex->pprev = pprev;
        pindex->nHeight = pprev ? pprev->nHeight + 1 : 0;
        pindex->nTime = nTime;
        if (fProofOfStake) pindex->nIndexFlags |= INDEX_FLAG_PROOF_OF_STAKE;
        return pindex;
    }

    // Marks the entry as having generated nModifier.
    static void SetGenerated(CBlockIndex* pindex, uint64_t nModifier)
    {
        pindex->nIndexFlags |= INDEX_FLAG_NEW_MODIFIER;
        pindex->nModifier = nModifier;
    }

    struct Selection {
        int nRound;
        std::string strStop;
        int nHeight;
        unsigned int nBit;
    };

    // The "selected round" lines of the log, in order.
    std::vector<Selection> LoggedSelections() const
    {
        const std::string strLog = dataDir.ReadDebugLog();
        const std::regex re("ComputeNextStakeModifier: selected round (\\d+) stop=(\\S+ \\S+) height=(\\d+) bit=(\\d)");
        std::vector<Selection> v;
        for (std::sregex_iterator it(strLog.begin(), strLog.end(), re), end; it != end; ++it)
            v.push_back({std::stoi((*it)[1]), (*it)[2], std::stoi((*it)[3]),
                         static_cast<unsigned int>(std::stoi((*it)[4]))});
        return v;
    }
};

TEST_F(StakeTest, SelectionSectionsRiseToTheModifierInterval)
{
    const int64_t nFirst[] = {20, 20, 20, 20, 20, 21, 21, 21, 21, 22};
    for (int n = 0; n < 10; n++)
        EXPECT_EQ(GetStakeModifierSelectionIntervalSection(n), nFirst[n]) << n;
    EXPECT_EQ(GetStakeModifierSelectionIntervalSection(60), 54);
    EXPECT_EQ(GetStakeModifierSelectionIntervalSection(63), 60);
    for (int n = 1; n < 64; n++)
        EXPECT_GE(GetStakeModifierSelectionIntervalSection(n), GetStakeModifierSelectionIntervalSection(n - 1));
    EXPECT_EQ(GetStakeModifierSelectionIntervalTotal(), 2087);
    EXPECT_DEATH(GetStakeModifierSelectionIntervalSection(64), "nSection >= 0 && nSection < 64");
}

TEST_F(StakeTest, GenesisAndFirstModifiers)
{
    uint64_t nModifier = 1;
    bool fGenerated = false;
    ASSERT_TRUE(ComputeNextStakeModifier(nullptr, nModifier, fGenerated));
    EXPECT_EQ(nModifier, 0u);
    EXPECT_TRUE(fGenerated);

    CBlockIndex* pgenesis = AddEntry(nullptr, 1000);
    SetGenerated(pgenesis, 0);
    fGenerated = false;
    ASSERT_TRUE(ComputeNextStakeModifier(pgenesis, nModifier, fGenerated));
    EXPECT_EQ(nModifier, FIRST_BLOCK_STAKE_MODIFIER);
    EXPECT_TRUE(fGenerated);
}

// The genesis entry as the block index adds it: its entropy bit, a
// generated modifier of 0, no proof hash.
unsigned int GenesisChecksum(CBaseChainParams::Network network)
{
    SelectNetwork(network);
    uint256 hash = Params().HashGenesisBlock();
    CBlockIndex genesis;
    genesis.pBlockHash = &hash;
    genesis.SetStakeEntropyBit(GetStakeEntropyBit(&genesis));
    genesis.nIndexFlags |= INDEX_FLAG_NEW_MODIFIER;
    genesis.nModifier = 0;
    const unsigned int nChecksum = GetStakeModifierChecksum(&genesis);
    SelectNetwork(CBaseChainParams::UNITTEST);
    return nChecksum;
}

TEST_F(StakeTest, GenesisChecksumCheckpoint)
{
    for (const auto network : {CBaseChainParams::MAIN, CBaseChainParams::REGTEST, CBaseChainParams::UNITTEST}) {
        EXPECT_EQ(GenesisChecksum(network), GENESIS_STAKE_MODIFIER_CHECKSUM);
        EXPECT_TRUE(MatchesStakeModifierCheckpoint(0, GenesisChecksum(network)));
    }
    // The test network's genesis hash has the other entropy bit: one table
    // for all networks means its genesis only logs the mismatch.
    EXPECT_FALSE(MatchesStakeModifierCheckpoint(0, GenesisChecksum(CBaseChainParams::TESTNET)));
    EXPECT_FALSE(MatchesStakeModifierCheckpoint(0, GENESIS_STAKE_MODIFIER_CHECKSUM + 1));
    EXPECT_TRUE(MatchesStakeModifierCheckpoint(1, 12345));
    EXPECT_TRUE(MatchesStakeModifierCheckpoint(-1, 12345));
}

TEST_F(StakeTest, ChecksumChainsOntoThePredecessor)
{
    uint256 hash = Params().HashGenesisBlock();
    CBlockIndex genesis;
    genesis.pBlockHash = &hash;
    genesis.nIndexFlags = INDEX_FLAG_NEW_MODIFIER;
    genesis.nModifierChecksum = GetStakeModifierChecksum(&genesis);
    CBlockIndex* p1 = AddEntry(&genesis, 1060);
    SetGenerated(p1, FIRST_BLOCK_STAKE_MODIFIER);
    CBlockIndex* p2 = AddEntry(p1, 1120, true);
    p2->hashProofOfStake = TestHash(99);
    p2->nModifier = FIRST_BLOCK_STAKE_MODIFIER;

    p1->nModifierChecksum = GetStakeModifierChecksum(p1);
    const unsigned int nChecksum2 = GetStakeModifierChecksum(p2);
    p1->nModifier ^= 1;
    const unsigned int nChecksum1Changed = GetStakeModifierChecksum(p1);
    EXPECT_NE(nChecksum1Changed, p1->nModifierChecksum);
    p1->nModifierChecksum = nChecksum1Changed;
    EXPECT_NE(GetStakeModifierChecksum(p2), nChecksum2);

    // Each of the entry's own fields enters too.
    p2->hashProofOfStake = TestHash(98);
    EXPECT_NE(GetStakeModifierChecksum(p2), nChecksum2);

    CBlockIndex orphan;
    orphan.pBlockHash = &p2->hashProofOfStake;
    EXPECT_DEATH(GetStakeModifierChecksum(&orphan), "pindex->pprev \\|\\| pindex->GetBlockHash\\(\\) == Params\\(\\)\\.HashGenesisBlock\\(\\)");
}

TEST_F(StakeTest, OneModifierPerSixtySecondPeriod)
{
    // Last generation at 60; a predecessor at 119 is in the same period.
    CBlockIndex* pgenesis = AddEntry(nullptr, 0);
    SetGenerated(pgenesis, 0);
    CBlockIndex* p1 = AddEntry(pgenesis, 60);
    SetGenerated(p1, 777);
    CBlockIndex* p2 = AddEntry(p1, 119);
    uint64_t nModifier = 0;
    bool fGenerated = true;
    ASSERT_TRUE(ComputeNextStakeModifier(p2, nModifier, fGenerated));
    EXPECT_FALSE(fGenerated);
    EXPECT_EQ(nModifier, 777u);

    // Last generation at 119; a predecessor at 120 starts a new period.
    SetGenerated(p2, 778);
    CBlockIndex* p3 = AddEntry(p2, 120);
    ASSERT_TRUE(ComputeNextStakeModifier(p3, nModifier, fGenerated));
    EXPECT_TRUE(fGenerated);
    EXPECT_NE(nModifier, 778u);
    // Four candidates: only the low four bits can be set.
    EXPECT_EQ(nModifier >> 4, 0u);

    // An entry before the last generation's period carries the modifier too.
    CBlockIndex* pEarly = AddEntry(p2, 100);
    ASSERT_TRUE(ComputeNextStakeModifier(pEarly, nModifier, fGenerated));
    EXPECT_FALSE(fGenerated);
    EXPECT_EQ(nModifier, 778u);
}

TEST_F(StakeTest, TenCandidatesGiveTenRoundsEachSelectedOnce)
{
    mapOptions["-printstakemodifier"] = "1";
    CBlockIndex* pgenesis = AddEntry(nullptr, 0);
    SetGenerated(pgenesis, 0);
    CBlockIndex* pindex = pgenesis;
    for (int i = 1; i <= 10; i++) {
        pindex = AddEntry(pindex, 100000 + 30 * i, i % 3 == 0);
        if (i == 1) SetGenerated(pindex, FIRST_BLOCK_STAKE_MODIFIER);
        else pindex->nModifier = FIRST_BLOCK_STAKE_MODIFIER;
    }
    uint64_t nModifier = 0;
    bool fGenerated = false;
    ASSERT_TRUE(ComputeNextStakeModifier(pindex, nModifier, fGenerated));
    ASSERT_TRUE(fGenerated);
    EXPECT_EQ(nModifier >> 10, 0u);

    const int64_t nStart = (100300 / 60) * 60 - 2087;
    const std::vector<Selection> vSelections = LoggedSelections();
    ASSERT_EQ(vSelections.size(), 10u);
    std::set<int> setHeights;
    uint64_t nExpected = 0;
    int64_t nStop = nStart;
    for (int r = 0; r < 10; r++) {
        EXPECT_EQ(vSelections[r].nRound, r);
        nStop += GetStakeModifierSelectionIntervalSection(r);
        EXPECT_EQ(vSelections[r].strStop, FormatDateTime("%Y-%m-%d %H:%M:%S", nStop));
        setHeights.insert(vSelections[r].nHeight);
        const CBlockIndex* pselected = pindex->GetAncestorAt(vSelections[r].nHeight);
        EXPECT_EQ(vSelections[r].nBit, pselected->GetBlockHash().GetLow64() & 1);
        nExpected |= static_cast<uint64_t>(vSelections[r].nBit) << r;
    }
    EXPECT_EQ(setHeights, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(nModifier, nExpected);
    EXPECT_NE(dataDir.ReadDebugLog().find("ComputeNextStakeModifier: selection height [1, 10] map "), std::string::npos);
}

// With the genesis entry among the candidates the old rule hashes 32 zero
// bytes for every proof-of-stake entry: their selection hashes tie, so the
// earliest stays chosen, and each beats the proof-of-work genesis.
TEST_F(StakeTest, OldRuleTiesGoToTheEarliestCandidate)
{
    mapOptions["-printstakemodifier"] = "1";
    const int64_t nPrevTime = 60 * 2000 + 5;
    const uint32_t nStart = 60 * 2000 - 2087;
    CBlockIndex* pgenesis = AddEntry(nullptr, nStart);
    SetGenerated(pgenesis, 0x5555);
    CBlockIndex* pindex = pgenesis;
    for (uint32_t i = 1; i <= 4; i++) {
        pindex = AddEntry(pindex, nStart + i, true);
        pindex->nModifier = 0x5555;
    }
    CBlockIndex* pprev = AddEntry(pindex, nPrevTime, true);

    uint64_t nModifier = 0;
    bool fGenerated = false;
    ASSERT_TRUE(ComputeNextStakeModifier(pprev, nModifier, fGenerated));
    ASSERT_TRUE(fGenerated);

    const std::vector<Selection> vSelections = LoggedSelections();
    ASSERT_EQ(vSelections.size(), 6u);
    const int nOrder[] = {1, 2, 3, 4, 0, 5};
    uint64_t nExpected = 0;
    for (int r = 0; r < 6; r++) {
        EXPECT_EQ(vSelections[r].nHeight, nOrder[r]) << r;
        nExpected |= static_cast<uint64_t>(pprev->GetAncestorAt(nOrder[r])->GetBlockHash().GetLow64() & 1) << r;
    }
    EXPECT_EQ(nModifier, nExpected);

    CHashingWriter ss(SERTYPE_HASH, 0);
    ss << uint256() << uint64_t{0x5555};
    const uint256 hashTie = ss.GetHash() >> 32;
    EXPECT_NE(dataDir.ReadDebugLog().find("SelectBlockFromCandidates: selection hash=" + hashTie.ToString() + "\n"),
              std::string::npos);
    EXPECT_NE(dataDir.ReadDebugLog().find("selection height [0, 5] map WSSSSS\n"), std::string::npos);
}

TEST_F(StakeTest, FailuresKeepWhatWasKnown)
{
    // No generation anywhere down to the genesis entry.
    CBlockIndex* pgenesis = AddEntry(nullptr, 0);
    CBlockIndex* p1 = AddEntry(pgenesis, 600);
    uint64_t nModifier = 9;
    bool fGenerated = true;
    EXPECT_FALSE(ComputeNextStakeModifier(p1, nModifier, fGenerated));
    EXPECT_EQ(nModifier, 0u);
    EXPECT_FALSE(fGenerated);
    EXPECT_TRUE(LogHas("ERROR: GetLastStakeModifier: no generation at genesis block\n"));
    EXPECT_TRUE(LogHas("ERROR: ComputeNextStakeModifier: unable to get last modifier\n"));

    // A candidate that the block index does not hold.
    SetGenerated(pgenesis, 0);
    SetGenerated(p1, 4242);
    uint256 hashLoose = TestHash(1000);
    CBlockIndex loose;
    loose.pBlockHash = &hashLoose;
    loose.pprev = p1;
    loose.nHeight = 2;
    loose.nTime = 1200;
    EXPECT_FALSE(ComputeNextStakeModifier(&loose, nModifier, fGenerated));
    EXPECT_EQ(nModifier, 4242u);
    EXPECT_FALSE(fGenerated);
    EXPECT_TRUE(LogHas("ERROR: SelectBlockFromCandidates: failed to find block index for candidate block " +
                       hashLoose.ToString() + "\n"));
    // Round 0 chose the genesis entry before its walk reached the entry.
    EXPECT_TRUE(LogHas("ERROR: ComputeNextStakeModifier: unable to select block at round 1\n"));
}

//
// Kernel
//

TEST(StakeKernelHash, HashesTheFiftyTwoByteLayout)
{
    const uint256 hashPrevout = TestHash(7);
    std::vector<unsigned char> v;
    auto put = [&v](uint64_t n, int nBytes) {
        for (int i = 0; i < nBytes; i++)
            v.push_back(static_cast<unsigned char>(n >> (8 * i)));
    };
    put(0x0123456789abcdefULL, 8);
    put(1600000000, 4);
    put(3, 4);
    v.insert(v.end(), hashPrevout.begin(), hashPrevout.end());
    put(1600005000, 4);
    ASSERT_EQ(v.size(), 52u);
    EXPECT_EQ(ComputeStakeKernelHash(1600005000, 0x0123456789abcdefULL, 3, hashPrevout, 1600000000), DoubleSha256(v));
}

TEST(StakeKernelHash, TargetScalesWithValueOverHundred)
{
    const uint256 target(1000);
    struct Case {
        uint64_t nHash;
        int64_t nValue;
        bool fPass;
    };
    const Case cases[] = {
        {0, 99, false},    // weight 0: nothing passes
        {999, 100, true},  // weight 1
        {1000, 199, false},
        {1000, 200, true}, // weight 2
        {1999, 200, true},
        {2000, 200, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StakeHashMeetsTarget(uint256(c.nHash), c.nValue, target), c.fPass) << c.nHash << " " << c.nValue;

    // The product wraps modulo 2^256: 2 x 2^255 is 0, 3 x 2^255 is 2^255.
    const uint256 half = uint256(1) << 255;
    EXPECT_FALSE(StakeHashMeetsTarget(uint256(0), 200, half));
    EXPECT_TRUE(StakeHashMeetsTarget(half - 1, 300, half));
    EXPECT_FALSE(StakeHashMeetsTarget(half, 300, half));
}

// blockFrom at height 1; entries after it at +1000 s steps, one of which
// generates a modifier too early and one in time.
class KernelTest : public StakeTest
{
protected:
    static constexpr uint32_t nTimeFrom = 1600000000;
    static constexpr uint64_t nModifierInTime = 0xfeedface12345678ULL;
    CBlock blockFrom;
    CTransaction txPrev;
    COutPoint prevout;
    CBlockIndex* pindexLate = nullptr;

    KernelTest()
    {
        blockFrom.nTime = nTimeFrom;
        blockFrom.nBits = 0x1e0ffff0;
        CBlockIndex* pgenesis = AddEntry(nullptr, nTimeFrom - 100);
        CBlockIndex* pfrom = AddEntry(pgenesis, nTimeFrom, false, blockFrom.GetHash());
        CBlockIndex* p2 = AddEntry(pfrom, nTimeFrom + 1000);
        CBlockIndex* pEarly = AddEntry(p2, nTimeFrom + 2000);
        SetGenerated(pEarly, 0x1111);
        pindexLate = AddEntry(pEarly, nTimeFrom + 3000);
        SetGenerated(pindexLate, nModifierInTime);
        CBlockIndex* ptip = AddEntry(pindexLate, nTimeFrom + 4000);
        ptip->nModifier = nModifierInTime;
        chainActive.SetTip(ptip);

        CMutableTransaction mtx;
        mtx.vin.emplace_back(TestHash(500), 0);
        // Weight 2 under the easiest target 0x207fffff: nearly every kernel
        // passes without the product wrapping.
        mtx.vout.emplace_back(200, CScript() << OP_1);
        mtx.vout.emplace_back(100, CScript() << OP_1);
        txPrev = CTransaction(mtx);
        prevout = COutPoint(txPrev.GetHash(), 0);
    }

    uint256 KernelAt(unsigned int nTime) const
    {
        return ComputeStakeKernelHash(nTime, nModifierInTime, prevout.n, prevout.hash, nTimeFrom);
    }
};

TEST_F(KernelTest, ModifierComesOneSelectionIntervalAfterTheCoin)
{
    uint64_t nModifier = 0;
    int nHeight = 0;
    int64_t nTime = 0;
    ASSERT_TRUE(GetKernelStakeModifier(blockFrom.GetHash(), nModifier, nHeight, nTime));
    EXPECT_EQ(nModifier, nModifierInTime);
    EXPECT_EQ(nHeight, 4);
    EXPECT_EQ(nTime, nTimeFrom + 3000);

    // The chain ends before such a modifier exists.
    chainActive.SetTip(pindexLate->pprev);
    EXPECT_FALSE(GetKernelStakeModifier(blockFrom.GetHash(), nModifier, nHeight, nTime));
    EXPECT_EQ(nModifier, 0u);
    EXPECT_TRUE(LogHas("ERROR: Null pindexNext\n\n"));

    EXPECT_FALSE(GetKernelStakeModifier(TestHash(12345), nModifier, nHeight, nTime));
    EXPECT_TRUE(LogHas("ERROR: GetKernelStakeModifier() : block not indexed\n"));

    unsigned int nTimeTx = nTimeFrom + 5000;
    uint256 hashProof;
    EXPECT_FALSE(CheckStakeKernelHash(0x207fffff, blockFrom, txPrev, prevout, nTimeTx, 10, false, hashProof));
    EXPECT_TRUE(LogHas("CheckStakeKernelHash(): failed to get kernel stake modifier \n"));
    EXPECT_TRUE(mapStakeSearchTimes.empty());
}

TEST_F(KernelTest, CheckModeTestsTheGivenTimeAlone)
{
    mapStakeSearchTimes[3] = 4;
    uint256 hashProof;
    unsigned int nTimeTx = nTimeFrom;
    // The block's own time is allowed.
    EXPECT_TRUE(CheckStakeKernelHash(0x207fffff, blockFrom, txPrev, prevout, nTimeTx, 0, true, hashProof));
    EXPECT_EQ(hashProof, KernelAt(nTimeFrom));
    EXPECT_EQ(nTimeTx, nTimeFrom);
    // The coin of 100 base units has weight 1: the kernel must be below the
    // target itself.
    uint256 bnTarget;
    bnTarget.SetCompact(0x1d00ffff);
    const COutPoint small(txPrev.GetHash(), 1);
    const uint256 hashSmall = ComputeStakeKernelHash(nTimeFrom, nModifierInTime, 1, prevout.hash, nTimeFrom);
    EXPECT_EQ(CheckStakeKernelHash(0x1d00ffff, blockFrom, txPrev, small, nTimeTx, 0, true, hashProof),
              hashSmall < bnTarget);
    EXPECT_EQ(mapStakeSearchTimes, (std::map<unsigned int, unsigned int>{{3, 4}}));

    nTimeTx = nTimeFrom - 1;
    EXPECT_FALSE(CheckStakeKernelHash(0x207fffff, blockFrom, txPrev, prevout, nTimeTx, 0, true, hashProof));
    EXPECT_TRUE(LogHas("ERROR: CheckStakeKernelHash() : nTime violation\n"));

    nTimeTx = nTimeFrom;
    EXPECT_FALSE(CheckStakeKernelHash(0x207fffff, blockFrom, txPrev, COutPoint(prevout.hash, 2), nTimeTx, 0, true,
                                      hashProof));
}

// Times are tried latest first and the search ends at the first pass: find
// a base T whose kernel at T+2 is below that at T+3, and a target between.
TEST_F(KernelTest, SearchTriesLatestFirstAndStopsAtThePass)
{
    SetMockedTime(1700000000);
    mapStakeSearchTimes[3] = 4;
    unsigned int nBase = nTimeFrom + 5000;
    uint256 bnTarget;
    // Weight 1 (100 base units) makes the target the compact one alone.
    CMutableTransaction mtx(txPrev);
    mtx.vout[0].nValue = 100;
    const CTransaction txOne(mtx);
    const COutPoint prevoutOne(txOne.GetHash(), 0);
    auto kernelOne = [&](unsigned int nTime) {
        return ComputeStakeKernelHash(nTime, nModifierInTime, 0, txOne.GetHash(), nTimeFrom);
    };
    for (;; nBase++) {
        bnTarget.SetCompact(kernelOne(nBase + 3).GetCompact());
        if (kernelOne(nBase + 2) < bnTarget && !(kernelOne(nBase + 3) < bnTarget)) break;
    }
    const unsigned int nBits = bnTarget.GetCompact();

    unsigned int nTimeTx = nBase;
    uint256 hashProof;
    ASSERT_TRUE(CheckStakeKernelHash(nBits, blockFrom, txOne, prevoutOne, nTimeTx, 3, false, hashProof));
    EXPECT_EQ(nTimeTx, nBase + 2);
    EXPECT_EQ(hashProof, kernelOne(nBase + 2));
    EXPECT_EQ(mapStakeSearchTimes, (std::map<unsigned int, unsigned int>{{5, 1700000000}}));

    // A span of 1 tries only T+1, never T itself.
    nTimeTx = nBase + 2;
    const bool fPass = CheckStakeKernelHash(nBits, blockFrom, txOne, prevoutOne, nTimeTx, 1, false, hashProof);
    EXPECT_EQ(fPass, kernelOne(nBase + 3) < bnTarget);
    EXPECT_EQ(hashProof, kernelOne(nBase + 3));

    // Nothing passes: the hash of the last time tried is left.
    nTimeTx = nBase;
    EXPECT_FALSE(CheckStakeKernelHash(0x03000001, blockFrom, txOne, prevoutOne, nTimeTx, 3, false, hashProof));
    EXPECT_EQ(nTimeTx, nBase);
    EXPECT_EQ(hashProof, kernelOne(nBase + 1));

    // A span of 0 tries nothing, and still records the search.
    mapStakeSearchTimes.clear();
    SetMockedTime(1700000100);
    EXPECT_FALSE(CheckStakeKernelHash(0x207fffff, blockFrom, txPrev, prevout, nTimeTx, 0, false, hashProof));
    EXPECT_EQ(mapStakeSearchTimes, (std::map<unsigned int, unsigned int>{{5, 1700000100}}));
}

TEST_F(KernelTest, SearchTimesWrapAroundThirtyTwoBits)
{
    unsigned int nTimeTx = 0xFFFFFFFE;
    uint256 hashProof;
    // Every kernel passes the easiest target: the first time tried wins.
    ASSERT_TRUE(CheckStakeKernelHash(0x207fffff, blockFrom, txPrev, prevout, nTimeTx, 3, false, hashProof, true));
    EXPECT_EQ(nTimeTx, 1u);
    EXPECT_EQ(hashProof, KernelAt(1));
    EXPECT_TRUE(LogHas("CheckStakeKernelHash() : using modifier " + std::to_string(nModifierInTime) +
                       " at height=4 timestamp=2020-09-13 13:16:40 for block from height=1 timestamp=2020-09-13 "
                       "12:26:40\n"));
    EXPECT_TRUE(LogHas("CheckStakeKernelHash() : pass protocol=0.3 modifier=" + std::to_string(nModifierInTime) +
                       " nTimeBlockFrom=1600000000 prevoutHash=" + prevout.hash.ToString() +
                       " nTimeTxPrev=1600000000 nPrevout=0 nTimeTx=1 hashProof=" + hashProof.ToString() + "\n"));
}

// A stored chain whose block at height 2 holds the staked coin, paid to a
// key; the block at +3000 s generated the modifier the kernel uses.
class ProofOfStakeTest : public ChainStateTest
{
protected:
    FixtureChain chain{1};
    const CKey key = FixedKey(1);
    static constexpr uint32_t nTimeFrom = 1600000120;
    static constexpr uint64_t nModifier = 0x0badc0ffee0ddf00ULL;
    CTransaction txPrev;
    CBlockIndex* pindexFrom = nullptr;

    ProofOfStakeTest()
    {
        CBlock blockFrom = FixtureChain::MakeBlockOn(chain.vEntries[1], 0, nTimeFrom);
        CMutableTransaction mtx;
        mtx.vin.emplace_back(TestHash(600), 0);
        mtx.vout.emplace_back(200, PayToKeyHashScript(key.GetPubKey()));
        txPrev = CTransaction(mtx);
        blockFrom.vtx.push_back(txPrev);
        blockFrom.hashMerkleRoot = blockFrom.ComputeMerkleTree();
        pindexFrom = FixtureChain::Store(blockFrom, chain.vEntries[1]);
        CBlockIndex* pindex = pindexFrom;
        for (uint32_t i = 1; i <= 4; i++) {
            pindex = FixtureChain::Store(FixtureChain::MakeBlockOn(pindex, 0, nTimeFrom + 1000 * i), pindex);
            pindex->nModifier = nModifier;
            if (i == 3) pindex->nIndexFlags |= INDEX_FLAG_NEW_MODIFIER;
        }
        chainActive.SetTip(pindex);
    }

    // A block at nTime whose coinstake spends output n of txPrev, signed
    // with signer.
    CBlock StakeBlock(uint32_t nTime, uint32_t nBits, const CKey& signer, uint32_t n = 0) const
    {
        CBlock block;
        block.nTime = nTime;
        block.nBits = nBits;
        block.vtx.push_back(MakeCoinbase(nTime));
        CMutableTransaction mtx;
        mtx.vin.emplace_back(txPrev.GetHash(), n);
        mtx.vout.resize(2);
        mtx.vout[0].SetEmpty();
        mtx.vout[1] = CTxOut(300, PayToKeyHashScript(key.GetPubKey()));
        const std::vector<unsigned char> vchSig =
            SignInput(signer, txPrev.vout[0].scriptPubKey, CTransaction(mtx), 0, HASHTYPE_ALL);
        mtx.vin[0].scriptSig = CScript() << vchSig << PubKeyBytes(signer.GetPubKey());
        block.vtx.push_back(CTransaction(mtx));
        return block;
    }
};

TEST_F(ProofOfStakeTest, ChecksSignatureBlockAndKernel)
{
    const uint32_t nTime = nTimeFrom + 5000;
    uint256 hashProof;
    // Weight 2 under the easiest target.
    ASSERT_TRUE(CheckProofOfStake(StakeBlock(nTime, 0x207fffff, key), hashProof));
    EXPECT_EQ(hashProof, ComputeStakeKernelHash(nTime, nModifier, 0, txPrev.GetHash(), nTimeFrom));

    struct Case {
        const char* pszName;
        CBlock block;
        std::string strError;
    };
    CBlock notStake = StakeBlock(nTime, 0x207fffff, key);
    notStake.vtx[1] = MakeSpend(txPrev.GetHash(), 0);
    CBlock unknownPrev = StakeBlock(nTime, 0x207fffff, key);
    {
        CMutableTransaction mtx(unknownPrev.vtx[1]);
        mtx.vin[0].prevout.hash = TestHash(601);
        unknownPrev.vtx[1] = CTransaction(mtx);
    }
    const CBlock wrongKey = StakeBlock(nTime, 0x207fffff, FixedKey(2));
    const CBlock hardTarget = StakeBlock(nTime, 0x03000001, key);
    const Case cases[] = {
        {"not a coinstake", notStake, "CheckProofOfStake() : called on non-coinstake " + notStake.vtx[1].GetHash().ToString()},
        {"unknown kernel transaction", unknownPrev, "CheckProofOfStake() : INFO: read txPrev failed"},
        {"output beyond txPrev", StakeBlock(nTime, 0x207fffff, key, 1), "CheckProofOfStake() : kernel spends output 1"},
        {"wrong signer", wrongKey, "CheckProofOfStake() : VerifySignature failed on coinstake " + wrongKey.vtx[1].GetHash().ToString()},
        {"kernel above target", hardTarget, "CheckProofOfStake() : INFO: check kernel failed on coinstake " + hardTarget.vtx[1].GetHash().ToString()},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(CheckProofOfStake(c.block, hashProof)) << c.pszName;
        EXPECT_TRUE(LogHas("ERROR: " + c.strError)) << c.pszName;
    }
    // The signature is checked before any block is looked up.
    EXPECT_FALSE(LogHas("read block failed"));
    EXPECT_FALSE(LogHas("failed to find block"));

    // The coin's block without its data.
    pindexFrom->nStatus &= ~static_cast<uint32_t>(BLOCK_HAVE_DATA);
    EXPECT_FALSE(CheckProofOfStake(StakeBlock(nTime, 0x207fffff, key), hashProof));
    EXPECT_TRUE(LogHas("ERROR: CheckProofOfStake(): INFO: failed to find block\n"));

    // The coin's block missing from the index, as for a kernel found only in
    // the memory pool.
    const uint256 hashFrom = pindexFrom->GetBlockHash();
    const std::unique_ptr<CBlockIndex> owned(pindexFrom);
    mapBlockIndex.erase(hashFrom);
    EXPECT_FALSE(CheckProofOfStake(StakeBlock(nTime, 0x207fffff, key), hashProof));
    EXPECT_TRUE(LogHas("ERROR: CheckProofOfStake() : read block failed\n"));
}

} // namespace
