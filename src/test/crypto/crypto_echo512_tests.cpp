// ECHO-512 with the system's AES tables: known digests, divisions of the input
// and reuse, the padding and counters against blocks built by hand, the
// finishing step with extra bits, and the effect of the tables.
#include "crypto/common.h"
#include "crypto/echo512.h"
#include "test/util/aes_rule_tables.h"
#include "test/util/hash512_kat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

std::string DigestUsing(const std::vector<unsigned char>& msg, const AesTables& tables)
{
    Echo512Context ctx;
    Echo512Init(&ctx);
    Echo512UpdateUsing(&ctx, msg.data(), msg.size(), tables);
    unsigned char out[64];
    Echo512CloseUsing(&ctx, 0, 0, out, tables);
    return Hash512ToHex(out, 64);
}

std::string Digest(Echo512Context* ctx)
{
    unsigned char out[64];
    for (int i = 0; i < 4; ++i) {
        WriteLE64(out + 16 * i, ctx->V[i][0]);
        WriteLE64(out + 16 * i + 8, ctx->V[i][1]);
    }
    return Hash512ToHex(out, 64);
}

// The textbook form for a message of whole bytes plus n bits (the top n bits
// of the byte at the end of msg when n > 0): the message, the padding bit,
// zeros up to byte 110 of a block, the digest size 512 and the 128-bit bit
// length, both little-endian. A block is compressed with the message bits up
// to its end, or 0 if it holds none.
std::string PaddedModelBits(const std::vector<unsigned char>& msg, unsigned n)
{
    const size_t whole = n ? msg.size() - 1 : msg.size();
    const uint32_t bits = static_cast<uint32_t>(8 * whole + n);
    std::vector<unsigned char> p(msg.begin(), msg.begin() + whole);
    const unsigned char top = n ? static_cast<unsigned char>(msg.back() & (0xff00 >> n)) : 0;
    p.push_back(static_cast<unsigned char>(top | (0x80 >> n)));
    while (p.size() % 128 != 110) p.push_back(0);
    p.resize(p.size() + 18);
    WriteLE16(p.data() + p.size() - 18, 512);
    WriteLE32(p.data() + p.size() - 16, bits);

    Echo512Context ctx;
    Echo512Init(&ctx);
    for (size_t off = 0; off < p.size(); off += 128) {
        const bool has_bits = 8 * off < bits;
        const uint32_t cnt[4] = {has_bits ? std::min<uint32_t>(8 * (off + 128), bits) : 0, 0, 0, 0};
        Echo512Compress(ctx.V, p.data() + off, cnt, AesRoundTables);
    }
    return Digest(&ctx);
}

std::string PaddedModel(const std::vector<unsigned char>& msg) { return PaddedModelBits(msg, 0); }

} // namespace

TEST(Echo512, KnownAnswersSplitsAndReuse)
{
    CheckHash512Kat<Echo512Context>("echo512", Echo512Init, Echo512Update, Echo512Close);
}

// Every length up to three blocks: one last block up to fill 109, two from
// 110 to 127, the padding-only block after a full one, and counter 0 on it.
TEST(Echo512, PaddingMatchesTextbookForm)
{
    CheckHash512AgainstModel<Echo512Context>(Echo512Init, Echo512Update, Echo512Close, PaddedModel, 3 * 128 + 1);
}

TEST(Echo512, CloseWithExtraBits)
{
    // The padding bit follows the n message bits; a block holding only those
    // bits still carries message bits (counter n, not 0).
    struct Case {
        size_t whole; // bytes before the partial byte
        unsigned n;
    };
    const Case cases[] = {{0, 1}, {0, 7}, {3, 3}, {109, 7}, {110, 2}, {127, 5}, {128, 1}, {64, 0}};
    for (const Case& c : cases) {
        std::vector<unsigned char> msg = Hash512TestMessage(c.whole + 1, 7);
        Echo512Context ctx;
        Echo512Init(&ctx);
        Echo512Update(&ctx, msg.data(), c.whole);
        unsigned char out[64];
        Echo512CloseExtraBits(&ctx, msg.back(), c.n, out);
        if (c.n == 0) msg.pop_back();
        EXPECT_EQ(Hash512ToHex(out, 64), PaddedModelBits(msg, c.n)) << c.whole << " bytes " << c.n << " bits";
        EXPECT_EQ(ctx.fill, 0u);
    }
}

TEST(Echo512, CounterCarriesAcrossWords)
{
    // C0 wraps into C1 when a block is counted.
    const std::vector<unsigned char> msg = Hash512TestMessage(128);
    Echo512Context ctx, want;
    Echo512Init(&ctx);
    ctx.C[0] = 0 - uint32_t{1024};
    std::memcpy(&want, &ctx, sizeof(ctx));
    Echo512Update(&ctx, msg.data(), msg.size());
    EXPECT_EQ(ctx.C[0], 0u);
    EXPECT_EQ(ctx.C[1], 1u);
    const uint32_t cnt[4] = {0, 1, 0, 0};
    Echo512Compress(want.V, msg.data(), cnt, AesRoundTables);
    EXPECT_EQ(Digest(&ctx), Digest(&want));
}

TEST(Echo512, TablesDecideTheDigests)
{
    ExpectTablesDecideDigests(DigestUsing, {{}, {'a', 'b', 'c'}, std::vector<unsigned char>(64, 0)},
                              "158f58cc79d300a9", "a0ef234e");
    EXPECT_EQ(DigestUsing({'a', 'b', 'c'}, AesRoundTables),
              Hash512OneShot<Echo512Context>(Echo512Init, Echo512Update, Echo512Close, {'a', 'b', 'c'}));
}
