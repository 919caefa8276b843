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

uint32_t Scaled(uint32_t nBits, uint32_t nMul, uint64_t nDiv) { return uint256(Target(nBits) * nMul / uint256(nDiv)).GetCompact();
}

const uint32_t POW_LIMIT_BITS = 0x207fffff;
const uint32_t STAKE_LIMIT_BITS = uint256(~uint256() >> 24).GetCompact();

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
    TestIndexChain chain(26, 1600000000, 60, 0x1c0ffff0);
    EXPECT_EQ(GetNextTargetBits(chain[0], nullptr), POW_LIMIT_BITS);
    EXPECT_EQ(GetNextTargetBits(chain[23], nullptr), POW_LIMIT_BITS);
    EXPECT_NE(GetNextTargetBits(chain[24], nullptr), POW_LIMIT_BITS);
}

TEST_F(PowTest, ProofOfWorkPhaseAveragesTheLast24Blocks)
{
    // Exactly one spacing apart: 23 intervals over a target of 24.
    const uint32_t nBits = 0x1c0ffff0;
    TestIndexChain even(25, 1600000000, 60, nBits);
    EXPECT_EQ(GetNextTargetBits(even[24], nullptr), Scaled(nBits, 23 * 60, 24 * 60));

    // At height 24 the genesis block is never read: changing it changes nothing.
    TestIndexChain oddGenesis(1, 1, 60, 0x1d00ffff);
    CBlockIndex* p = oddGenesis[0];
    for (int h = 1; h <= 24; h++)
        p = oddGenesis.Append(p, 1600000000 + h * 60, nBits);
    TestIndexChain sameGenesis(1, 1600000000, 60, nBits);
    CBlockIndex* q = sameGenesis[0];
    for (int h = 1; h <= 24; h++)
        q = sameGenesis.Append(q, 1600000000 + h * 60, nBits);
    EXPECT_EQ(GetNextTargetBits(p, nullptr), GetNextTargetBits(q, nullptr));

    // Far too fast and far too slow are clamped to a third and three times.
    TestIndexChain fast(30, 1600000000, 0, nBits);
    EXPECT_EQ(GetNextTargetBits(fast[29], nullptr), Scaled(nBits, 24 * 60 / 3, 24 * 60));
    TestIndexChain slow(30, 1600000000, 100000, nBits);
    EXPECT_EQ(GetNextTargetBits(slow[29], nullptr), Scaled(nBits, 24 * 60 * 3, 24 * 60));

    // The weighted average: (average * count + target) / (count + 1).
    TestIndexChain mixed(30, 1600000000, 60, nBits);
    CBlockIndex* tip = mixed.Append(mixed.Tip(), mixed.Tip()->nTime + 60, 0x1c07fff8);
    uint256 bnAverage;
    uint32_t nCount = 0;
    for (const CBlockIndex* r = tip; nCount < 24; r = r->pprev) {
        nCount++;
        bnAverage = nCount == 1 ? Target(r->nBits) : (bnAverage * nCount + Target(r->nBits)) / uint256(nCount + 1);
    }
    EXPECT_EQ(GetNextTargetBits(tip, nullptr), uint256(bnAverage * (23 * 60) / uint256(24 * 60)).GetCompact());
}

TEST_F(PowTest, ProofOfStakePhaseMovesTowardsSixtySeconds)
{
    const uint32_t nBits = 0x1c0ffff0;
    const struct {
        int64_t nSpacing;
        uint32_t nMul;
    } cases[] = {{60, 2460}, {0, 2340}, {-30, 2342}, {120, 2580}};
    for (const auto& c : cases) {
        TestIndexChain chain(502, 1600000000, 60, nBits);
        CBlockIndex* tip = chain.Append(chain.Tip(), static_cast<uint32_t>(chain.Tip()->nTime + c.nSpacing), nBits);
        EXPECT_EQ(GetNextTargetBits(tip, nullptr), Scaled(nBits, c.nMul, 2460)) << c.nSpacing;
    }
    EXPECT_EQ(Scaled(nBits, 2460, 2460), nBits);

    // Easier than the stake limit: the limit, although proof of work allows more.
    TestIndexChain easy(503, 1600000000, 60, 0x1e0ffff0);
    EXPECT_EQ(GetNextTargetBits(easy.Tip(), nullptr), STAKE_LIMIT_BITS);

    // The last proof-of-work height itself still averages.
    TestIndexChain edge(501, 1600000000, 60, nBits);
    EXPECT_EQ(GetNextTargetBits(edge[500], nullptr), Scaled(nBits, 23 * 60, 24 * 60));
    EXPECT_EQ(GetNextTargetBits(edge.Append(edge.Tip(), edge.Tip()->nTime + 60, nBits), nullptr), nBits);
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
