// SHAvite-3-512 with the system's AES tables: known digests, divisions of the
// input and reuse, the padding and counters against blocks built by hand, and
// the effect of the tables.
#include "crypto/common.h"
#include "crypto/shavite512.h"
#include "test/util/aes_rule_tables.h"
#include "test/util/hash512_kat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

std::string DigestUsing(const std::vector<unsigned char>& msg, const AesTables& tables)
{
    Shavite512Context ctx;
    Shavite512Init(&ctx);
    Shavite512UpdateUsing(&ctx, msg.data(), msg.size(), tables);
    unsigned char out[64];
    Shavite512CloseUsing(&ctx, out, tables);
    return Hash512ToHex(out, 64);
}

// The textbook form: the message, 0x80, zeros up to byte 110 of a block, the
// 128-bit bit length and the digest size 512, both little-endian. A block is
// compressed with the message bits up to its end, or 0 if it holds none.
std::string PaddedModel(const std::vector<unsigned char>& msg)
{
    const uint32_t bits = static_cast<uint32_t>(8 * msg.size());
    std::vector<unsigned char> p(msg);
    p.push_back(0x80);
    while (p.size() % 128 != 110) p.push_back(0);
    p.resize(p.size() + 18);
    WriteLE32(p.data() + p.size() - 18, bits);
    WriteLE16(p.data() + p.size() - 2, 512);

    Shavite512Context ctx;
    Shavite512Init(&ctx);
    for (size_t off = 0; off < p.size(); off += 128) {
        const uint32_t cnt[4] = {off < msg.size() ? std::min<uint32_t>(8 * (off + 128), bits) : 0, 0, 0, 0};
        Shavite512Compress(ctx.h, p.data() + off, cnt, AesRoundTables);
    }
    unsigned char out[64];
    for (int i = 0; i < 16; ++i) WriteLE32(out + 4 * i, ctx.h[i]);
    return Hash512ToHex(out, 64);
}

} // namespace

TEST(Shavite512, KnownAnswersSplitsAndReuse)
{
    CheckHash512Kat<Shavite512Context>("shavite512", Shavite512Init, Shavite512Update, Shavite512Close);
}

// Every length up to three blocks: one last block up to fill 109, two from
// 110 to 127, the padding-only block after a full one, and counter 0 on it.
TEST(Shavite512, PaddingMatchesTextbookForm)
{
    CheckHash512AgainstModel<Shavite512Context>(Shavite512Init, Shavite512Update, Shavite512Close, PaddedModel,
                                                3 * 128 + 1);
}

TEST(Shavite512, CounterCarriesAcrossWords)
{
    // cnt0 wraps into cnt1 when a block is counted; the counter injections use
    // all four words, so a wrong carry changes the digest.
    const std::vector<unsigned char> msg = Hash512TestMessage(128);
    Shavite512Context ctx;
    Shavite512Init(&ctx);
    ctx.cnt[0] = 0 - uint32_t{1024};
    uint32_t h[16];
    std::copy(ctx.h, ctx.h + 16, h);
    Shavite512Update(&ctx, msg.data(), msg.size());
    EXPECT_EQ(ctx.cnt[0], 0u);
    EXPECT_EQ(ctx.cnt[1], 1u);
    const uint32_t cnt[4] = {0, 1, 0, 0};
    Shavite512Compress(h, msg.data(), cnt, AesRoundTables);
    EXPECT_TRUE(std::equal(h, h + 16, ctx.h));
}

TEST(Shavite512, TablesDecideTheDigests)
{
    ExpectTablesDecideDigests(DigestUsing, {{}, {'a', 'b', 'c'}}, "a485c1b2578459d1", "c7a6e5ba");
    EXPECT_EQ(DigestUsing({'a', 'b', 'c'}, AesRoundTables), Hash512OneShot<Shavite512Context>(
                                                                 Shavite512Init, Shavite512Update, Shavite512Close,
                                                                 {'a', 'b', 'c'}));
}
