// Tests of the random functions and the fast generator.
#include "util/random.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

TEST(RandomTest, BytesAndHashes)
{
    std::vector<unsigned char> v1(64, 0), v2(64, 0);
    GetRandBytes(v1.data(), static_cast<int>(v1.size()));
    GetRandBytes(v2.data(), static_cast<int>(v2.size()));
    EXPECT_NE(v1, std::vector<unsigned char>(64, 0));
    EXPECT_NE(v1, v2);
    GetRandBytes(v1.data(), 0);

    uint256 h1 = GetRandomHash(), h2 = GetRandomHash();
    EXPECT_NE(h1, uint256());
    EXPECT_NE(h1, h2);
    AddRandomSeed();
    AddRandomSeedPeriodic();
}

TEST(RandomTest, BelowStaysInRangeAndCoversIt)
{
    EXPECT_EQ(GetRandomBelow(0), 0u);
    EXPECT_EQ(GetRandomIntBelow(0), 0);
    for (int i = 0; i < 100; i++)
        EXPECT_EQ(GetRandomBelow(1), 0u);

    // Small ranges: every value turns up (a miss has odds below 2^-100).
    for (uint64_t nMax : {2, 3, 7}) {
        std::set<uint64_t> setSeen;
        for (int i = 0; i < 1000; i++) {
            uint64_t n = GetRandomBelow(nMax);
            ASSERT_LT(n, nMax);
            setSeen.insert(n);
        }
        EXPECT_EQ(setSeen.size(), nMax);
    }
    // Just above 2^63 about half of all draws are rejected; results stay
    // below the bound, and both halves of the range occur.
    const uint64_t nHalfPlus = (uint64_t{1} << 63) + 1;
    bool fLow = false, fHigh = false;
    for (int i = 0; i < 400; i++) {
        uint64_t n = GetRandomBelow(nHalfPlus);
        ASSERT_LT(n, nHalfPlus);
        (n < (uint64_t{1} << 62) ? fLow : fHigh) = true;
    }
    EXPECT_TRUE(fLow && fHigh);
    for (int i = 0; i < 200; i++) {
        EXPECT_LT(GetRandomBelow(UINT64_MAX), UINT64_MAX);
        int n = GetRandomIntBelow(10);
        EXPECT_GE(n, 0);
        EXPECT_LT(n, 10);
    }
}

TEST(FastRandomTest, DeterministicStart)
{
    SeedFastRandom(true);
    EXPECT_EQ(nFastRandZ.load(), 11u);
    EXPECT_EQ(nFastRandW.load(), 11u);
    EXPECT_EQ(FastRandom(), 91632771u);
    EXPECT_EQ(nFastRandZ.load(), 406659u);
    EXPECT_EQ(nFastRandW.load(), 198000u);
    // Reseeding starts the same sequence again.
    uint32_t nSecond = FastRandom();
    SeedFastRandom(true);
    FastRandom();
    EXPECT_EQ(FastRandom(), nSecond);
}

TEST(FastRandomTest, RandomSeedAvoidsFixedPoints)
{
    for (int i = 0; i < 20; i++) {
        SeedFastRandom(false);
        uint32_t z = nFastRandZ.load(), w = nFastRandW.load();
        EXPECT_NE(z, 0u);
        EXPECT_NE(z, 0x9068FFFFu);
        EXPECT_NE(w, 0u);
        EXPECT_NE(w, 0x464FFFFFu);
    }
    // Those are the fixed points the seeding must avoid.
    nFastRandZ = 0x9068FFFF;
    nFastRandW = 0x464FFFFF;
    FastRandom();
    EXPECT_EQ(nFastRandZ.load(), 0x9068FFFFu);
    EXPECT_EQ(nFastRandW.load(), 0x464FFFFFu);
}

TEST(FastRandomTest, ConcurrentCallersShareOneSequence)
{
    // Every call advances each word by exactly one step, whichever thread
    // makes it: after N calls in total the state is the state after N steps.
    const int nThreads = 4, nPerThread = 200000;
    SeedFastRandom(true);
    std::vector<std::thread> vThreads;
    for (int t = 0; t < nThreads; t++)
        vThreads.emplace_back([] {
            for (int i = 0; i < nPerThread; i++)
                FastRandom();
        });
    for (std::thread& thread : vThreads)
        thread.join();
    uint32_t nZConcurrent = nFastRandZ.load(), nWConcurrent = nFastRandW.load();

    SeedFastRandom(true);
    for (int i = 0; i < nThreads * nPerThread; i++)
        FastRandom();
    EXPECT_EQ(nZConcurrent, nFastRandZ.load());
    EXPECT_EQ(nWConcurrent, nFastRandW.load());
}

TEST(RandomDeathTest, FailingSourceEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    unsigned char buf[1];
    // A negative count makes the generator refuse the request.
    EXPECT_DEATH(GetRandBytes(buf, -1), "GetRandBytes");
}
