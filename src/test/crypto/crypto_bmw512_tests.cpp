// BMW-512: known answers, split updates, context reuse, and the padding and
// final compression checked against the textbook form.
#include "crypto/bmw512.h"
#include "crypto/common.h"
#include "test/util/hash512_kat.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The whole message, 0x80, zeros up to byte 120 of the last block and the
// 64-bit little-endian bit length; then one compression of the result under
// the chaining value whose word i is 0xaaaaaaaaaaaaaaa0 + i. The digest is
// the upper half of that last output.
std::string PaddedModel(const std::vector<unsigned char>& msg)
{
    std::vector<unsigned char> p(msg);
    p.push_back(0x80);
    while (p.size() % 128 != 120) p.push_back(0);
    p.resize(p.size() + 8);
    WriteLE64(p.data() + p.size() - 8, 8 * msg.size());

    Bmw512Context ctx;
    Bmw512Init(&ctx);
    uint64_t h[16], m[16], next[16];
    std::copy(ctx.h, ctx.h + 16, h);
    for (size_t off = 0; off < p.size(); off += 128) {
        for (int i = 0; i < 16; ++i) m[i] = ReadLE64(p.data() + off + 8 * i);
        Bmw512Compress(h, m, next);
        std::copy(next, next + 16, h);
    }
    uint64_t final_cv[16];
    for (int i = 0; i < 16; ++i) final_cv[i] = 0xaaaaaaaaaaaaaaa0ULL + i;
    Bmw512Compress(final_cv, h, next);
    unsigned char out[64];
    for (int i = 0; i < 8; ++i) WriteLE64(out + 8 * i, next[8 + i]);
    return Hash512ToHex(out, 64);
}

} // namespace

// Includes the empty message, whose digest depends on the rotation amounts of
// the added element being the reduced message index plus one.
TEST(Bmw512, KnownAnswersSplitsAndReuse)
{
    CheckHash512Kat<Bmw512Context>("bmw512", Bmw512Init, Bmw512Update, Bmw512Close);
}

// Every length up to three blocks: the 0x80 directly before the length
// (119 bytes), the extra length block from 120 to 127 bytes, and the block of
// padding alone after a full one.
TEST(Bmw512, PaddingMatchesTextbookForm)
{
    CheckHash512AgainstModel<Bmw512Context>(Bmw512Init, Bmw512Update, Bmw512Close, PaddedModel, 3 * 128 + 1);
}

TEST(Bmw512, FullBlockIsCompressedAtOnce)
{
    const std::vector<unsigned char> msg = Hash512TestMessage(256);
    const struct {
        size_t len, fill;
    } cases[] = {{0, 0}, {127, 127}, {128, 0}, {129, 1}, {256, 0}};
    for (const auto& c : cases) {
        Bmw512Context ctx;
        Bmw512Init(&ctx);
        Bmw512Update(&ctx, msg.data(), c.len);
        EXPECT_EQ(ctx.fill, c.fill) << c.len;
        EXPECT_EQ(ctx.bitCount, 8 * c.len) << c.len;
    }
}
