// Luffa-512: known answers, split updates, context reuse, and the padding
// and blank rounds of Close checked against blocks built by hand.
#include "crypto/common.h"
#include "crypto/luffa512.h"
#include "test/util/hash512_kat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

void XorLanes(const Luffa512Context& ctx, unsigned char* out)
{
    for (int k = 0; k < 8; ++k) {
        WriteBE32(out + 4 * k, ctx.V[0][k] ^ ctx.V[1][k] ^ ctx.V[2][k] ^ ctx.V[3][k] ^ ctx.V[4][k]);
    }
}

// The textbook form through Update's rounds only: the message, 0x80 and
// zeros to the block boundary, then two all-zero blocks, each followed by
// reading one half of the digest from the lanes.
std::string PaddedModel(const std::vector<unsigned char>& msg)
{
    std::vector<unsigned char> p(msg);
    p.push_back(0x80);
    while (p.size() % 32) p.push_back(0);
    const unsigned char zero[32] = {};
    Luffa512Context ctx;
    Luffa512Init(&ctx);
    Luffa512Update(&ctx, p.data(), p.size());
    unsigned char out[64];
    Luffa512Update(&ctx, zero, 32);
    XorLanes(ctx, out);
    Luffa512Update(&ctx, zero, 32);
    XorLanes(ctx, out + 32);
    return Hash512ToHex(out, 64);
}

} // namespace

TEST(Luffa512, KnownAnswersSplitsAndReuse)
{
    CheckHash512Kat<Luffa512Context>("luffa512", Luffa512Init, Luffa512Update, Luffa512Close);
}

// Every length up to three blocks: padding byte at the last position (31),
// a padding-only block after a full one (32), a second block (33, 64).
TEST(Luffa512, PaddingAndBlankRoundsMatchHandBuiltBlocks)
{
    CheckHash512AgainstModel<Luffa512Context>(Luffa512Init, Luffa512Update, Luffa512Close, PaddedModel, 3 * 32 + 1);
}

// A block is processed as soon as it is complete; shorter input is only buffered.
TEST(Luffa512, FullBlockIsProcessedAtOnce)
{
    const std::vector<unsigned char> msg = Hash512TestMessage(65);
    Luffa512Context fresh;
    Luffa512Init(&fresh);
    const struct {
        size_t len, fill;
        bool changed;
    } cases[] = {{0, 0, false}, {31, 31, false}, {32, 0, true}, {33, 1, true}, {64, 0, true}, {65, 1, true}};
    for (const auto& c : cases) {
        Luffa512Context ctx;
        Luffa512Init(&ctx);
        Luffa512Update(&ctx, msg.data(), c.len);
        EXPECT_EQ(ctx.fill, c.fill) << c.len;
        EXPECT_EQ(std::memcmp(ctx.V, fresh.V, sizeof(ctx.V)) != 0, c.changed) << c.len;
        EXPECT_EQ(std::memcmp(ctx.buffer, msg.data() + c.len - c.fill, c.fill), 0) << c.len;
    }
}
