// MurmurHash3_x86_32: published values over every tail length and several
// seeds, including the bloom-filter seed step 0xFBA4C795.
#include "crypto/murmurhash3.h"

#include "test/util/hash512_kat.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(MurmurHash3, PublishedValues)
{
    struct Case {
        uint32_t seed;
        std::string hex;
        uint32_t hash;
    };
    const std::vector<Case> cases = {
        {0x00000000, "", 0x00000000},
        {0xFBA4C795, "", 0x6a396f08},
        {0xffffffff, "", 0x81f16f39},
        {0x00000000, "00", 0x514E28B7},
        {0xFBA4C795, "00", 0xea3f0b17},
        {0x00000000, "ff", 0xfd6cf10d},
        {0x00000000, "0011", 0x16c6b7ab},
        {0x00000000, "001122", 0x8eb51c3d},
        {0x00000000, "00112233", 0xb4471bf8},
        {0x00000000, "0011223344", 0xe2301fa8},
        {0x00000000, "001122334455", 0xfc2e4a15},
        {0x00000000, "00112233445566", 0xb074502c},
        {0x00000000, "0011223344556677", 0x8034d2a0},
        {0x00000000, "001122334455667788", 0xb4698def},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MurmurHash3(c.seed, Hash512FromHex(c.hex)), c.hash) << std::hex << c.seed << " " << c.hex;
    }
}

// The bloom filter's seeds i * 0xFBA4C795 + tweak (wrapping past 2^32 here)
// give a different hash each.
TEST(MurmurHash3, SeedsWrapAndDiffer)
{
    const std::vector<unsigned char> data = Hash512FromHex("0011223344");
    const uint32_t nTweak = 0xfffffff0;
    std::set<uint32_t> seen;
    for (uint32_t i = 0; i < 50; ++i) seen.insert(MurmurHash3(i * 0xFBA4C795u + nTweak, data));
    EXPECT_EQ(seen.size(), 50u);
}

} // namespace
