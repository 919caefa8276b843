// Tests of the difficulty retarget in its three phases, the proof-of-work
// check and block work.
#include "consensus/pow.h"

#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "test/util/index_chain.h"

#include <gtest/gtest.h>

namespace {

uint256 Target(uint32_t nBits)
{
    uint256 t;
    t.SetCompact(nBits);
    return t;
}

// The test chains' target, 0x0ffff0 * 2^200: 0x0ffff0 = 1,048,560 is
// divisible by 24, 3 and 25, so most results below are exact multiples of
// 2^200 and their compact forms can be worked by hand.
const uint32_t BITS = 0x1c0ffff0;
const uint32_t POW_LIMIT_BITS = 0x207fffff;
// (2^256 - 1) >> 24: 2^232 - 1, whose top three bytes are 0x00ffff.
const uint32_t STAKE_LIMIT_BITS = 0x1e00ffff;

class PowTest : public ::testing::Test
{
protected:
    void SetUp() override { SelectNetwork(CBaseChainParams::MAIN); }
};

} // namespace

TEST_F(PowTest, StartUpPhaseRequiresTheLimit)
{
    EXPECT_EQ(Params().ProofOfWorkLimit().GetCompact(), POW_LIMIT_BITS);
    EXPECT_EQ(GetNextTargetBits(nullptr, nullptr), POW_LIMIT_BITS);
    TestIndexChain chain(26, 1600000000, 60, BITS);
    EXPECT_EQ(GetNextTargetBits(chain[0], nullptr), POW_LIMIT_BITS);
    EXPECT_EQ(GetNextTargetBits(chain[23], nullptr), POW_LIMIT_BITS);
    EXPECT_NE(GetNextTargetBits(chain[24], nullptr), POW_LIMIT_BITS);
}

TEST_F(PowTest, ProofOfWorkPhaseAveragesTheLast24Blocks)
{
    // Exactly one spacing apart: 23 intervals over a target of 24 spacings;
    // 1,048,560 * 23 / 24 = 1,004,870 = 0x0f5546.
    TestIndexChain even(25, 1600000000, 60, BITS);
    EXPECT_EQ(GetNextTargetBits(even[24], nullptr), 0x1c0f5546u);

    // At height 24 the genesis block is never read: changing it changes nothing.
    TestIndexChain oddGenesis(1, 1, 60, 0x1d00ffff);
    CBlockIndex* p = oddGenesis[0];
    for (int h = 1; h <= 24; h++)
        p = oddGenesis.Append(p, 1600000000 + h * 60, BITS);
    EXPECT_EQ(GetNextTargetBits(p, nullptr), 0x1c0f5546u);

    // Far too fast and far too slow are clamped to a third and three times
    // the target timespan: 1,048,560 / 3 = 349,520 = 0x055550 and
    // 1,048,560 * 3 = 3,145,680 = 0x2fffd0.
    TestIndexChain fast(30, 1600000000, 0, BITS);
    EXPECT_EQ(GetNextTargetBits(fast[29], nullptr), 0x1c055550u);
    TestIndexChain slow(30, 1600000000, 100000, BITS);
    EXPECT_EQ(GetNextTargetBits(slow[29], nullptr), 0x1c2fffd0u);

    // The weighted average, with a newest block at half the target T: after
    // the first entry T/2, each step (average * count + T) / (count + 1)
    // gives T - T/(count + 1), so T * 24/25 after 24 entries; times 23/24
    // that is T * 23/25, and 1,048,560 * 23 / 25 = 964,675.2 -> 0x0eb843.
    TestIndexChain mixed(30, 1600000000, 60, BITS);
    CBlockIndex* tip = mixed.Append(mixed.Tip(), mixed.Tip()->nTime + 60, 0x1c07fff8);
    EXPECT_EQ(GetNextTargetBits(tip, nullptr), 0x1c0eb843u);
}

TEST_F(PowTest, ProofOfStakePhaseMovesTowardsSixtySeconds)
{
    // target * (2,340 + 2s) / 2,460 with s the tip's spacing (1 when
    // negative): 1,048,560 * 2,340 / 2,460 = 997,410.7 -> 0x0f3822;
    // * 2,342 / 2,460 = 998,263.2 -> 0x0f3b77; * 2,580 / 2,460 =
    // 1,099,709.3 -> 0x10c7bd.
    const struct {
        int64_t nSpacing;
        uint32_t nBitsNext;
    } cases[] = {{60, BITS}, {0, 0x1c0f3822}, {-30, 0x1c0f3b77}, {120, 0x1c10c7bd}};
    for (const auto& c : cases) {
        TestIndexChain chain(502, 1600000000, 60, BITS);
        CBlockIndex* tip = chain.Append(chain.Tip(), static_cast<uint32_t>(chain.Tip()->nTime + c.nSpacing), BITS);
        EXPECT_EQ(GetNextTargetBits(tip, nullptr), c.nBitsNext) << c.nSpacing;
    }

    // Easier than the stake limit: the limit, although proof of work allows more.
    TestIndexChain easy(503, 1600000000, 60, 0x1e0ffff0);
    EXPECT_EQ(GetNextTargetBits(easy.Tip(), nullptr), STAKE_LIMIT_BITS);

    // The last proof-of-work height itself still averages.
    TestIndexChain edge(501, 1600000000, 60, BITS);
    EXPECT_EQ(GetNextTargetBits(edge[500], nullptr), 0x1c0f5546u);
    EXPECT_EQ(GetNextTargetBits(edge.Append(edge.Tip(), edge.Tip()->nTime + 60, BITS), nullptr), BITS);
}

TEST_F(PowTest, CheckProofOfWork)
{
    const uint32_t nBits = 0x1e0ffff0;
    const uint256 target = Target(nBits);
    EXPECT_TRUE(CheckProofOfWork(target, nBits));
    EXPECT_TRUE(CheckProofOfWork(uint256(), nBits));
    EXPECT_FALSE(CheckProofOfWork(target + 1, nBits));
    EXPECT_FALSE(CheckProofOfWork(uint256(), 0));          // zero target
    EXPECT_FALSE(CheckProofOfWork(uint256(), 0x21008000)); // above the limit
    EXPECT_FALSE(CheckProofOfWork(uint256(), 0x1d800001)); // negative
    EXPECT_FALSE(CheckProofOfWork(uint256(), 0xff123456)); // overflow
    EXPECT_TRUE(CheckProofOfWork(uint256(), POW_LIMIT_BITS));

    SelectNetwork(CBaseChainParams::UNITTEST);
    ModifiableParams()->SetSkipProofOfWorkCheck(true);
    EXPECT_TRUE(CheckProofOfWork(~uint256(), 0));
    ModifiableParams()->SetSkipProofOfWorkCheck(false);
    EXPECT_FALSE(CheckProofOfWork(~uint256(), 0));
}

TEST_F(PowTest, BlockWork)
{
    const struct {
        uint32_t nBits;
        uint64_t nWork;
    } cases[] = {{0x207fffff, 2}, {0x1e0ffff0, 1048592}, {0x1d00ffff, 4295032833ULL}, {0, 0}, {0x1d800001, 0},
                 {0xff123456, 0}};
    for (const auto& c : cases) {
        CBlockIndex index;
        index.nBits = c.nBits;
        EXPECT_EQ(GetBlockWork(index), uint256(c.nWork)) << std::hex << c.nBits;
    }
}
