// Skein-512: known answers, split updates, context reuse, the initial
// chaining value from the configuration block, when Update processes a block,
// and the final block's position and flags against a whole-message model.
#include "crypto/common.h"
#include "crypto/skein512.h"
#include "test/util/hash512_extra_bits.h"
#include "test/util/hash512_kat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

const uint64_t FIRST = 1ULL << 62;
const uint64_t FINAL = 1ULL << 63;
const uint64_t BITPAD = 1ULL << 55;

// Chaining value after UBI of the configuration block (schema "SHA3",
// version 1, 512 output bits, no tree) under an all-zero key.
std::vector<uint64_t> ConfiguredIv()
{
    unsigned char cfg[64] = {0};
    std::memcpy(cfg, "SHA3", 4);
    cfg[4] = 1;              // version 1, little-endian 16 bits
    WriteLE64(cfg + 8, 512); // output length in bits
    std::vector<uint64_t> h(8, 0);
    Skein512ProcessBlock(h.data(), cfg, 32, (4ULL << 56) | FIRST | FINAL);
    return h;
}

// The message cut into 64-byte blocks at once (at least one), each tagged
// with its end position, First on the first, Final (and BitPad) on the last,
// then the output block.
std::string WholeMessageModel(const std::vector<unsigned char>& msg, unsigned char ub, unsigned n)
{
    std::vector<unsigned char> m(msg);
    if (n)
        m.push_back(static_cast<unsigned char>((ub & (0xFF00u >> n)) | (0x80u >> n)));
    const size_t nblocks = m.empty() ? 1 : (m.size() + 63) / 64;
    m.resize(nblocks * 64, 0);
    const size_t total = msg.size() + (n ? 1 : 0);
    std::vector<uint64_t> h = ConfiguredIv();
    for (size_t i = 0; i < nblocks; ++i) {
        const bool last = i + 1 == nblocks;
        uint64_t t1 = 48ULL << 56;
        if (i == 0)
            t1 |= FIRST;
        if (last)
            t1 |= FINAL | (n ? BITPAD : 0);
        Skein512ProcessBlock(h.data(), m.data() + 64 * i, last ? total : 64 * (i + 1), t1);
    }
    const unsigned char zero[64] = {0};
    Skein512ProcessBlock(h.data(), zero, 8, (63ULL << 56) | FIRST | FINAL);
    unsigned char out[64];
    for (int i = 0; i < 8; ++i)
        WriteLE64(out + 8 * i, h[i]);
    return Hash512ToHex(out, 64);
}

std::string PlainModel(const std::vector<unsigned char>& msg)
{
    return WholeMessageModel(msg, 0, 0);
}

} // namespace

TEST(Skein512, KnownAnswersSplitsAndReuse)
{
    CheckHash512Kat<Skein512Context>("skein512", Skein512Init, Skein512Update, Skein512Close);
}

TEST(Skein512, InitialValueFollowsFromConfigurationBlock)
{
    Skein512Context ctx;
    Skein512Init(&ctx);
    const std::vector<uint64_t> iv = ConfiguredIv();
    EXPECT_EQ(iv[0], 0x4903ADFF749C51CEULL);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ctx.h[i], iv[i]) << "word " << i;
}

// A block is processed only once more data follows it, so a full block can
// sit in the buffer; a zero-length Update then changes nothing.
TEST(Skein512, UpdateKeepsTheLastBlockBuffered)
{
    struct Case
    {
        size_t first, second;
        size_t fill;
        uint64_t bcount;
    };
    const Case cases[] = {
        {63, 0, 63, 0},  {64, 0, 64, 0},   {64, 1, 1, 1},  {65, 0, 1, 1},
        {128, 0, 64, 1}, {100, 28, 64, 1}, {129, 0, 1, 2}, {0, 0, 0, 0},
    };
    const std::vector<unsigned char> msg = Hash512TestMessage(200);
    for (const Case& c : cases) {
        Skein512Context ctx, fresh;
        Skein512Init(&ctx);
        Skein512Init(&fresh);
        Skein512Update(&ctx, msg.data(), c.first);
        Skein512Update(&ctx, msg.data() + c.first, c.second);
        EXPECT_EQ(ctx.fill, c.fill) << c.first << "+" << c.second;
        EXPECT_EQ(ctx.bcount, c.bcount) << c.first << "+" << c.second;
        EXPECT_EQ(std::memcmp(ctx.h, fresh.h, sizeof(ctx.h)) == 0, c.bcount == 0) << c.first << "+" << c.second;
    }
}

// Every length up to three blocks: the final block's position and flags at
// each fill from 1 to 64, and the empty message's lone all-zero block.
TEST(Skein512, FinalBlockMatchesWholeMessageModel)
{
    CheckHash512AgainstModel<Skein512Context>(Skein512Init, Skein512Update, Skein512Close, PlainModel, 3 * 64 + 1);
}

// Only the top n bits of ub count; the partial byte is one byte of position
// and the final block carries BitPad.
TEST(Skein512, ExtraBits)
{
    CheckHash512ExtraBits<Skein512Context>(Skein512Init, Skein512Update, Skein512CloseExtraBits, WholeMessageModel,
                                           {0, 1, 63, 64, 65, 127, 128});
}
