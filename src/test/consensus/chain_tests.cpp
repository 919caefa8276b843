// Tests of block index entries and indexed chains: skip heights, ancestor
// search, median time past, validity levels, tip changes and locators.
#include "consensus/chain.h"

#include "test/util/block_fixtures.h"
#include "test/util/index_chain.h"
#include "util/streams.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> LocatorHeights(const CIndexedChain& chain, const CBlockLocator& locator)
{
    std::vector<int> heights;
    for (const uint256& hash : locator.vHashes)
        for (int h = 0; h <= chain.Height(); h++)
            if (chain[h]->GetBlockHash() == hash) heights.push_back(h);
    return heights;
}

} // namespace

TEST(ChainTest, SkipHeights)
{
    const std::vector<std::pair<int, int>> cases = {{0, 0},  {1, 0},  {2, 0},  {3, 1},  {4, 0},   {5, 1},  {6, 4},
                                                    {7, 1},  {8, 0},  {12, 8}, {13, 1}, {100, 96}, {101, 65}};
    for (const auto& c : cases)
        EXPECT_EQ(GetSkipHeight(c.first), c.second) << c.first;
    for (int h = 2; h < 5000; h++)
        ASSERT_LT(GetSkipHeight(h), h);
}

TEST(ChainTest, AncestorSearchAgreesWithParentWalk)
{
    TestIndexChain chain(3000);
    for (int h = 2; h < 3000; h++) {
        ASSERT_NE(chain[h]->pskip, nullptr);
        ASSERT_EQ(chain[h]->pskip->nHeight, GetSkipHeight(h));
    }
    CBlockIndex* tip = chain.Tip();
    EXPECT_EQ(tip->GetAncestorAt(tip->nHeight), tip);
    EXPECT_EQ(tip->GetAncestorAt(-1), nullptr);
    EXPECT_EQ(tip->GetAncestorAt(tip->nHeight + 1), nullptr);
    EXPECT_EQ(tip->GetAncestorAt(0), chain[0]);
    for (int from : {1, 2, 17, 1024, 2047, 2999})
        for (int to = 0; to <= from; to += 7)
            ASSERT_EQ(chain[from]->GetAncestorAt(to), chain[to]) << from << " " << to;
    const CBlockIndex* constTip = tip;
    EXPECT_EQ(constTip->GetAncestorAt(1234), chain[1234]);

    const std::string text = chain[5]->ToString();
    EXPECT_EQ(text.substr(0, 15), "CBlockIndex(ppr");
    EXPECT_NE(text.find(", nHeight=5, merkle=" + uint256().ToString() + ", hashBlock=" +
                        chain[5]->GetBlockHash().ToString() + ")"),
              std::string::npos)
        << text;
}

TEST(ChainTest, MedianTimePast)
{
    TestIndexChain chain(1);
    EXPECT_EQ(chain[0]->GetMedianTimePast(), 1600000000);

    TestIndexChain times(0);
    CBlockIndex* p = nullptr;
    for (uint32_t t : {5u, 1u, 4u, 2u, 3u})
        p = times.Append(p, t, 0x1e0ffff0);
    EXPECT_EQ(times[1]->GetMedianTimePast(), 5); // two values: the upper
    EXPECT_EQ(p->GetMedianTimePast(), 3);

    // Only the last eleven count.
    for (uint32_t t = 100; t < 111; t++)
        p = times.Append(p, t, 0x1e0ffff0);
    EXPECT_EQ(p->GetMedianTimePast(), 105);
}

TEST(ChainTest, ValidityLevels)
{
    CBlockIndex index;
    EXPECT_FALSE(index.IsValid(BLOCK_VALID_LINKED));
    index.RaiseValidity(BLOCK_VALID_TRANSACTIONS);
    index.nStatus |= BLOCK_HAVE_DATA;
    EXPECT_TRUE(index.IsValid(BLOCK_VALID_TRANSACTIONS));
    EXPECT_FALSE(index.IsValid(BLOCK_VALID_CONNECTED));
    index.RaiseValidity(BLOCK_VALID_LINKED); // never lowers
    EXPECT_EQ(index.nStatus, BLOCK_VALID_TRANSACTIONS | BLOCK_HAVE_DATA);

    index.nStatus |= BLOCK_FAILED_SELF;
    index.RaiseValidity(BLOCK_VALID_CONNECTED);
    EXPECT_EQ(index.nStatus & BLOCK_VALID_MASK, BLOCK_VALID_TRANSACTIONS);
    for (uint32_t level : {0u, 2u, 3u, 5u})
        EXPECT_FALSE(index.IsValid(level));

    EXPECT_FALSE(index.SetStakeEntropyBit(2));
    EXPECT_EQ(index.nIndexFlags, 0u);
    EXPECT_TRUE(index.SetStakeEntropyBit(1));
    EXPECT_EQ(index.nIndexFlags, INDEX_FLAG_ENTROPY_BIT);
}

TEST(ChainTest, EntryFromBlock)
{
    const CBlock pow = MakeBlock(1);
    const CBlockIndex fromPow(pow);
    EXPECT_TRUE(fromPow.IsProofOfWork());
    EXPECT_EQ(fromPow.prevoutStaked.n, 0xffffffffu);
    EXPECT_TRUE(fromPow.prevoutStaked.IsNull());
    EXPECT_EQ(fromPow.nStakedTime, 0u);
    EXPECT_EQ(fromPow.hashMerkleRoot, pow.hashMerkleRoot);
    EXPECT_EQ(fromPow.nBits, pow.nBits);

    CBlock pos = MakeBlock(0);
    pos.vtx.push_back(MakeCoinstake(uint256(99), 3, CScript() << OP_1));
    const CBlockIndex fromPos(pos);
    EXPECT_TRUE(fromPos.IsProofOfStake());
    EXPECT_EQ(fromPos.prevoutStaked, COutPoint(uint256(99), 3));
    EXPECT_EQ(fromPos.nStakedTime, pos.nTime);
}

TEST(ChainTest, SetTipAndNavigation)
{
    TestIndexChain tree(30);
    CIndexedChain chain;
    EXPECT_EQ(chain.Tip(), nullptr);
    EXPECT_EQ(chain.Genesis(), nullptr);
    EXPECT_EQ(chain.Height(), -1);
    EXPECT_TRUE(chain.MakeLocator().vHashes.empty());

    chain.SetTip(tree[20]);
    EXPECT_EQ(chain.Height(), 20);
    EXPECT_EQ(chain.Genesis(), tree[0]);
    EXPECT_EQ(chain[21], nullptr);
    EXPECT_EQ(chain[-1], nullptr);
    EXPECT_EQ(chain.Next(tree[5]), tree[6]);
    EXPECT_EQ(chain.Next(tree[20]), nullptr);
    EXPECT_FALSE(chain.Contains(tree[25]));
    EXPECT_EQ(chain.Next(tree[25]), nullptr);

    // A branch off height 10, longer than the chain.
    CBlockIndex* p = tree[10];
    std::vector<CBlockIndex*> branch;
    for (int i = 0; i < 15; i++)
        branch.push_back(p = tree.Append(p, 1700000000 + i, 0x1e0ffff0));
    EXPECT_EQ(chain.FindForkPoint(branch.back()), tree[10]);
    EXPECT_EQ(chain.FindForkPoint(tree[15]), tree[15]);

    chain.SetTip(branch.back());
    EXPECT_EQ(chain.Height(), 25);
    for (int h = 0; h <= 10; h++)
        EXPECT_EQ(chain[h], tree[h]);
    for (int h = 11; h <= 25; h++)
        EXPECT_EQ(chain[h], branch[h - 11]);
    EXPECT_EQ(chain.FindForkPoint(tree[20]), tree[10]);

    // Back to a shorter entry of the old branch: slots above it are cut.
    chain.SetTip(tree[12]);
    EXPECT_EQ(chain.Height(), 12);
    EXPECT_EQ(chain[11], tree[11]);

    chain.SetTip(nullptr);
    EXPECT_EQ(chain.Height(), -1);
}

TEST(ChainTest, Locators)
{
    TestIndexChain tree(101);
    CIndexedChain chain;
    chain.SetTip(tree[100]);

    EXPECT_EQ(LocatorHeights(chain, chain.MakeLocator(tree[0])), std::vector<int>({0}));
    EXPECT_EQ(LocatorHeights(chain, chain.MakeLocator(tree[11])),
              std::vector<int>({11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(LocatorHeights(chain, chain.MakeLocator(tree[20])),
              std::vector<int>({20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 7, 3, 0}));
    EXPECT_EQ(LocatorHeights(chain, chain.MakeLocator()),
              std::vector<int>({100, 99, 98, 97, 96, 95, 94, 93, 92, 91, 90, 89, 87, 83, 75, 59, 27, 0}));

    // From an entry off the chain the locator walks that entry's own ancestry.
    CBlockIndex* p = tree[50];
    for (int i = 0; i < 5; i++)
        p = tree.Append(p, 1700000000 + i, 0x1e0ffff0);
    const CBlockLocator locator = chain.MakeLocator(p);
    ASSERT_EQ(locator.vHashes.size(), 17u);
    EXPECT_EQ(locator.vHashes[0], p->GetBlockHash());
    EXPECT_EQ(locator.vHashes[5], tree[50]->GetBlockHash());
    EXPECT_EQ(locator.vHashes.back(), tree[0]->GetBlockHash());

    // Wire form: version, then the hashes; hash streams leave the version out.
    CDataStream ss(SERTYPE_NETWORK, 70950);
    ss << locator;
    EXPECT_EQ(ss.size(), 4u + 1u + 32u * 17u);
    CBlockLocator read;
    ss >> read;
    EXPECT_EQ(read.vHashes, locator.vHashes);
    EXPECT_EQ(GetSerializeSize(locator, SERTYPE_HASH, 70950), 1u + 32u * 17u);
}
