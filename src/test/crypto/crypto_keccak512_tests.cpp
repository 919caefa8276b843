// Keccak-512: known answers, split updates, context reuse, the round
// constants from their LFSR, and padding checked against a plain model of
// the sponge (no complemented lanes, the steps written as loops).
#include "crypto/common.h"
#include "crypto/keccak512.h"
#include "test/util/hash512_extra_bits.h"
#include "test/util/hash512_kat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// rc(t): the output of the LFSR x^8 + x^6 + x^5 + x^4 + 1 after t steps;
// round i sets bit 2^j - 1 to rc(j + 7i).
std::vector<uint64_t> DeriveRoundConstants()
{
    std::vector<uint64_t> rc(24, 0);
    unsigned state = 1;
    for (int i = 0; i < 24; ++i) {
        for (int j = 0; j < 7; ++j) {
            if (state & 1)
                rc[i] |= 1ULL << ((1 << j) - 1);
            state = (state << 1) ^ ((state & 0x80) ? 0x171 : 0);
        }
    }
    return rc;
}

void PlainPermutation(uint64_t* a)
{
    static const int rho[25] = {0,  1,  62, 28, 27, 36, 44, 6,  55, 20, 3,  10, 43,
                                25, 39, 41, 45, 15, 21, 8,  18, 2,  61, 56, 14};
    const std::vector<uint64_t> rc = DeriveRoundConstants();
    for (int round = 0; round < 24; ++round) {
        uint64_t c[5], b[25];
        for (int x = 0; x < 5; ++x)
            c[x] = a[x] ^ a[x + 5] ^ a[x + 10] ^ a[x + 15] ^ a[x + 20];
        for (int x = 0; x < 5; ++x) {
            const uint64_t d = c[(x + 4) % 5] ^ RotL64(c[(x + 1) % 5], 1);
            for (int y = 0; y < 5; ++y)
                a[x + 5 * y] ^= d;
        }
        for (int x = 0; x < 5; ++x)
            for (int y = 0; y < 5; ++y)
                b[y + 5 * ((2 * x + 3 * y) % 5)] = RotL64(a[x + 5 * y], rho[x + 5 * y]);
        for (int x = 0; x < 5; ++x)
            for (int y = 0; y < 5; ++y)
                a[x + 5 * y] = b[x + 5 * y] ^ (~b[(x + 1) % 5 + 5 * y] & b[(x + 2) % 5 + 5 * y]);
        a[0] ^= rc[round];
    }
}

// pad10*1 in the sponge's bit order (least significant bit of a byte
// first) after 8 * len + n message bits, the n extra ones being the top bits
// of ub: a 1 bit right after the message, a 1 bit at the last bit of a block,
// zeros between; a block is absorbed as nine little-endian lanes.
std::string BitModel(const std::vector<unsigned char>& msg, unsigned char ub, unsigned n)
{
    const size_t rate = 72;
    const size_t bits = 8 * msg.size() + n;
    std::vector<unsigned char> m(msg);
    m.resize((bits + 2 + 8 * rate - 1) / (8 * rate) * rate, 0);
    if (n)
        m[msg.size()] = static_cast<unsigned char>(ub >> (8 - n));
    m[bits / 8] |= static_cast<unsigned char>(1u << (bits % 8));
    m.back() |= 0x80;
    uint64_t a[25] = {0};
    for (size_t off = 0; off < m.size(); off += rate) {
        for (int i = 0; i < 9; ++i)
            a[i] ^= ReadLE64(m.data() + off + 8 * i);
        PlainPermutation(a);
    }
    unsigned char out[64];
    for (int i = 0; i < 8; ++i)
        WriteLE64(out + 8 * i, a[i]);
    return Hash512ToHex(out, 64);
}

std::string PlainModel(const std::vector<unsigned char>& msg)
{
    return BitModel(msg, 0, 0);
}

} // namespace

TEST(Keccak512, KnownAnswersSplitsAndReuse)
{
    CheckHash512Kat<Keccak512Context>("keccak512", Keccak512Init, Keccak512Update, Keccak512Close);
}

TEST(Keccak512, RoundConstantsFollowFromLfsr)
{
    const std::vector<uint64_t> rc = DeriveRoundConstants();
    EXPECT_EQ(rc[23], 0x8000000080008008ULL);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(KECCAK512_ROUND_CONSTANTS[i], rc[i]) << "round " << i;
}

// The all-zero state is held with lanes 1, 2, 8, 12, 17 and 20 complemented.
TEST(Keccak512, InitStoresComplementedLanes)
{
    Keccak512Context ctx;
    std::memset(&ctx, 0x3C, sizeof(ctx));
    Keccak512Init(&ctx);
    EXPECT_EQ(ctx.fill, 0u);
    for (int i = 0; i < 25; ++i) {
        const bool complemented = i == 1 || i == 2 || i == 8 || i == 12 || i == 17 || i == 20;
        EXPECT_EQ(ctx.a[i], complemented ? ~0ULL : 0ULL) << "lane " << i;
    }
}

// A full buffer is absorbed at once, even with nothing after it.
TEST(Keccak512, UpdateAbsorbsFullBlocksAtOnce)
{
    struct Case
    {
        size_t len, fill;
    };
    const Case cases[] = {{0, 0}, {64, 64}, {71, 71}, {72, 0}, {73, 1}, {144, 0}};
    const std::vector<unsigned char> msg = Hash512TestMessage(144);
    Keccak512Context fresh;
    Keccak512Init(&fresh);
    for (const Case& c : cases) {
        Keccak512Context ctx;
        Keccak512Init(&ctx);
        Keccak512Update(&ctx, msg.data(), c.len);
        EXPECT_EQ(ctx.fill, c.fill) << c.len;
        EXPECT_EQ(std::memcmp(ctx.a, fresh.a, sizeof(ctx.a)) == 0, c.len < 72) << c.len;
    }
}

// Every length up to two blocks and a bit: 0x01 ... 0x80 at fills up to 70,
// the lone 0x81 at 71, and a padding block alone after a full one.
TEST(Keccak512, PaddingMatchesPlainSponge)
{
    CheckHash512AgainstModel<Keccak512Context>(Keccak512Init, Keccak512Update, Keccak512Close, PlainModel, 2 * 72 + 1);
}

// Only the top n bits of ub count; with seven of them and one free byte the
// closing 0x80 moves into a further block.
TEST(Keccak512, ExtraBits)
{
    CheckHash512ExtraBits<Keccak512Context>(Keccak512Init, Keccak512Update, Keccak512CloseExtraBits, BitModel,
                                            {0, 1, 70, 71, 72, 143});
}
