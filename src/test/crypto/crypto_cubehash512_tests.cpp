// CubeHash-512: known answers, split updates, context reuse, the initial
// state derived by its set-up rounds, and padding (with and without extra
// bits) checked against a plain implementation of the ten-step round.
#include "crypto/common.h"
#include "crypto/cubehash512.h"
#include "test/util/hash512_kat.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

namespace {

using State = std::array<uint32_t, 32>;

// The round as ten literal steps on x[0..31], swaps included.
void TextbookRound(State& x)
{
    for (int i = 0; i < 16; ++i) x[i + 16] += x[i];
    for (int i = 0; i < 16; ++i) x[i] = RotL32(x[i], 7);
    for (int i = 0; i < 8; ++i) std::swap(x[i], x[i + 8]);
    for (int i = 0; i < 16; ++i) x[i] ^= x[i + 16];
    for (int i = 16; i < 32; ++i) if (!(i & 2)) std::swap(x[i], x[i + 2]);
    for (int i = 0; i < 16; ++i) x[i + 16] += x[i];
    for (int i = 0; i < 16; ++i) x[i] = RotL32(x[i], 11);
    for (int i = 0; i < 16; ++i) if (!(i & 4)) std::swap(x[i], x[i + 4]);
    for (int i = 0; i < 16; ++i) x[i] ^= x[i + 16];
    for (int i = 16; i < 32; ++i) if (!(i & 1)) std::swap(x[i], x[i + 1]);
}

void Rounds(State& x, int n)
{
    for (int r = 0; r < n; ++r) TextbookRound(x);
}

State DerivedInitialState()
{
    State x{};
    x[0] = 64; // output bytes
    x[1] = 32; // block bytes
    x[2] = 16; // rounds per block
    Rounds(x, 160);
    return x;
}

// CubeHash16/32-512 of msg followed by a final pad byte.
std::string TextbookDigest(const std::vector<unsigned char>& msg, unsigned char pad)
{
    std::vector<unsigned char> p(msg);
    p.push_back(pad);
    while (p.size() % 32) p.push_back(0);
    State x = DerivedInitialState();
    for (size_t off = 0; off < p.size(); off += 32) {
        for (int i = 0; i < 8; ++i) x[i] ^= ReadLE32(p.data() + off + 4 * i);
        Rounds(x, 16);
    }
    x[31] ^= 1;
    Rounds(x, 160);
    unsigned char out[64];
    for (int i = 0; i < 16; ++i) WriteLE32(out + 4 * i, x[i]);
    return Hash512ToHex(out, 64);
}

} // namespace

TEST(CubeHash512, KnownAnswersSplitsAndReuse)
{
    CheckHash512Kat<CubeHash512Context>("cubehash512", CubeHash512Init, CubeHash512Update, CubeHash512Close);
}

TEST(CubeHash512, InitialStateIsThatOfTheSetUpRounds)
{
    CubeHash512Context ctx;
    CubeHash512Init(&ctx);
    const State derived = DerivedInitialState();
    for (int i = 0; i < 32; ++i) EXPECT_EQ(ctx.state[i], derived[i]) << "x" << i;
}

// Every length up to three blocks: pad byte at position 31, the pad-only
// block after a full block, a second block.
TEST(CubeHash512, PaddingMatchesTextbookForm)
{
    CheckHash512AgainstModel<CubeHash512Context>(
        CubeHash512Init, CubeHash512Update, CubeHash512Close,
        [](const std::vector<unsigned char>& msg) { return TextbookDigest(msg, 0x80); }, 3 * 32 + 1);
}

// The n extra bits are the top bits of ub, then the 1 bit; with n = 0, ub is ignored.
TEST(CubeHash512, ExtraBitsStandBeforeThePaddingBit)
{
    for (size_t len : {0, 1, 31, 32, 33, 64}) {
        const std::vector<unsigned char> msg = Hash512TestMessage(len);
        for (unsigned n = 0; n < 8; ++n) {
            for (unsigned ub : {0x00u, 0xffu, 0xa5u, 0x5au}) {
                const unsigned keep = 8 - n;
                const unsigned char pad = static_cast<unsigned char>(((ub >> keep) << keep) | (1u << (7 - n)));
                CubeHash512Context ctx;
                CubeHash512Init(&ctx);
                CubeHash512Update(&ctx, msg.data(), msg.size());
                unsigned char out[64];
                CubeHash512CloseExtraBits(&ctx, static_cast<unsigned char>(ub), n, out);
                EXPECT_EQ(Hash512ToHex(out, 64), TextbookDigest(msg, pad)) << "len " << len << " n " << n << " ub " << ub;
            }
        }
    }
}
