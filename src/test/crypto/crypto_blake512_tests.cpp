// BLAKE-512: known answers, split updates, context reuse, and the final
// padding and counters checked against blocks built by hand.
#include "crypto/blake512.h"
#include "crypto/common.h"
#include "test/util/hash512_kat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The textbook form: the whole message, 0x80, zeros, a 1 bit at the end of
// byte 111 of the last block and the 128-bit length. Each block is compressed
// with the number of message bits up to its end, or 0 if it holds none.
std::string PaddedModel(const std::vector<unsigned char>& msg)
{
    const uint64_t bits = 8 * msg.size();
    std::vector<unsigned char> p(msg);
    p.push_back(0x80);
    while (p.size() % 128 != 112) p.push_back(0);
    p.back() |= 0x01;
    p.resize(p.size() + 16);
    WriteBE64(p.data() + p.size() - 8, bits);

    Blake512Context ctx;
    Blake512Init(&ctx);
    for (size_t off = 0; off < p.size(); off += 128) {
        const uint64_t counter = off < msg.size() ? std::min<uint64_t>(8 * (off + 128), bits) : 0;
        Blake512Compress(ctx.h, ctx.s, counter, 0, p.data() + off);
    }
    unsigned char out[64];
    for (int i = 0; i < 8; ++i) WriteBE64(out + 8 * i, ctx.h[i]);
    return Hash512ToHex(out, 64);
}

} // namespace

TEST(Blake512, KnownAnswersSplitsAndReuse)
{
    CheckHash512Kat<Blake512Context>("blake512", Blake512Init, Blake512Update, Blake512Close);
}

// Every length up to three blocks: one or two final blocks (fill 111 / 112),
// the padding-only block after a full one, and counter 0 on it.
TEST(Blake512, PaddingMatchesTextbookForm)
{
    CheckHash512AgainstModel<Blake512Context>(Blake512Init, Blake512Update, Blake512Close, PaddedModel, 3 * 128 + 1);
}

TEST(Blake512, FullBlockIsCompressedAtOnce)
{
    struct Case {
        size_t len, fill;
        uint64_t t0;
    };
    const Case cases[] = {{0, 0, 0}, {127, 127, 0}, {128, 0, 1024}, {129, 1, 1024}, {256, 0, 2048}};
    const std::vector<unsigned char> msg = Hash512TestMessage(256);
    for (const Case& c : cases) {
        Blake512Context ctx;
        Blake512Init(&ctx);
        Blake512Update(&ctx, msg.data(), c.len);
        EXPECT_EQ(ctx.fill, c.fill) << c.len;
        EXPECT_EQ(ctx.t0, c.t0) << c.len;
        EXPECT_EQ(ctx.t1, 0u) << c.len;
    }
}

// The low counter word wraps into the high word, and Close then builds its
// length field and last-block counter across the wrap.
TEST(Blake512, CounterCarriesIntoHighWord)
{
    const std::vector<unsigned char> msg = Hash512TestMessage(133);
    Blake512Context ctx;
    Blake512Init(&ctx);
    ctx.t0 = 0 - uint64_t{1024};
    ctx.t1 = 0;
    Blake512Update(&ctx, msg.data(), 128);
    EXPECT_EQ(ctx.t0, 0u);
    EXPECT_EQ(ctx.t1, 1u);
    Blake512Update(&ctx, msg.data() + 128, 5);

    uint64_t h[8];
    std::memcpy(h, ctx.h, sizeof(h));
    unsigned char last[128] = {};
    std::memcpy(last, msg.data() + 128, 5);
    last[5] = 0x80;
    last[111] = 0x01;
    WriteBE64(last + 112, 1);
    WriteBE64(last + 120, 40);
    Blake512Compress(h, ctx.s, 40, 1, last);
    unsigned char want[64];
    for (int i = 0; i < 8; ++i) WriteBE64(want + 8 * i, h[i]);

    unsigned char out[64];
    Blake512Close(&ctx, out);
    EXPECT_EQ(Hash512ToHex(out, 64), Hash512ToHex(want, 64));
    EXPECT_EQ(ctx.t0, 0u);
    EXPECT_EQ(ctx.t1, 0u);
}
