// JH-512: known answers, split updates, context reuse, and the bit-sliced
// round constants, initial state and padding checked against a model that
// runs the round function on 4-bit elements as the algorithm defines it.
#include "crypto/common.h"
#include "crypto/jh512.h"
#include "test/util/hash512_extra_bits.h"
#include "test/util/hash512_kat.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

const uint8_t S0[16] = {9, 0, 4, 11, 13, 12, 3, 15, 1, 10, 2, 6, 7, 5, 8, 14};
const uint8_t S1[16] = {3, 12, 6, 13, 5, 7, 1, 9, 15, 2, 0, 4, 11, 10, 14, 8};

// Multiplication by x in GF(2^4) modulo x^4 + x + 1.
uint8_t Times2(uint8_t a)
{
    return static_cast<uint8_t>(((a << 1) ^ ((a & 8) ? 0x13 : 0)) & 15);
}

// Bit i of a byte string, most significant bit of byte 0 first.
int BitAt(const unsigned char* p, size_t i)
{
    return (p[i / 8] >> (7 - i % 8)) & 1;
}

// Round R_d on 2^d elements: S-boxes chosen by cbits, the linear layer on
// element pairs, then the permutation pi, P' and phi.
void RoundOnElements(std::vector<uint8_t>& q, const unsigned char* cbits)
{
    const size_t n = q.size();
    for (size_t i = 0; i < n; ++i)
        q[i] = (cbits && BitAt(cbits, i)) ? S1[q[i]] : S0[q[i]];
    for (size_t i = 0; i < n / 2; ++i) {
        const uint8_t a = q[2 * i], b = q[2 * i + 1];
        const uint8_t d = Times2(a) ^ b;
        q[2 * i] = Times2(d) ^ a; // 5A + 2B
        q[2 * i + 1] = d;         // 2A + B
    }
    for (size_t i = 0; i < n / 4; ++i)
        std::swap(q[4 * i + 2], q[4 * i + 3]);
    std::vector<uint8_t> t(n);
    for (size_t i = 0; i < n / 2; ++i) {
        t[i] = q[2 * i];
        t[i + n / 2] = q[2 * i + 1];
    }
    for (size_t i = n / 2; i < n; i += 2)
        std::swap(t[i], t[i + 1]);
    q = t;
}

// C0 is the fractional part of sqrt(2); each next constant is R6 with
// all-zero constants on the one before, read as 64 nibbles, high nibble first.
std::vector<std::array<unsigned char, 32>> DeriveRoundConstants()
{
    std::vector<std::array<unsigned char, 32>> c(42);
    const std::vector<unsigned char> c0 =
        Hash512FromHex("6a09e667f3bcc908b2fb1366ea957d3e3adec17512775099da2f590b0667322a");
    std::copy(c0.begin(), c0.end(), c[0].begin());
    for (int r = 1; r < 42; ++r) {
        std::vector<uint8_t> q(64);
        for (int i = 0; i < 32; ++i) {
            q[2 * i] = c[r - 1][i] >> 4;
            q[2 * i + 1] = c[r - 1][i] & 15;
        }
        RoundOnElements(q, nullptr);
        for (int i = 0; i < 32; ++i)
            c[r][i] = static_cast<unsigned char>(q[2 * i] << 4 | q[2 * i + 1]);
    }
    return c;
}

const std::vector<std::array<unsigned char, 32>>& RoundConstants()
{
    static const std::vector<std::array<unsigned char, 32>> c = DeriveRoundConstants();
    return c;
}

// E8 on the 128-byte state: grouping into 256 elements, 42 rounds, degrouping.
void E8OnElements(unsigned char* h)
{
    std::vector<uint8_t> q(256);
    for (size_t i = 0; i < 256; ++i) {
        const uint8_t v = static_cast<uint8_t>(BitAt(h, i) << 3 | BitAt(h, i + 256) << 2 | BitAt(h, i + 512) << 1 |
                                               BitAt(h, i + 768));
        q[i < 128 ? 2 * i : 2 * (i - 128) + 1] = v;
    }
    for (int r = 0; r < 42; ++r)
        RoundOnElements(q, RoundConstants()[r].data());
    std::memset(h, 0, 128);
    for (size_t i = 0; i < 256; ++i) {
        const uint8_t v = q[i < 128 ? 2 * i : 2 * (i - 128) + 1];
        for (int k = 0; k < 4; ++k) {
            const size_t bit = i + 256 * k;
            if ((v >> (3 - k)) & 1)
                h[bit / 8] |= static_cast<unsigned char>(0x80 >> (bit % 8));
        }
    }
}

void F8OnElements(unsigned char* h, const unsigned char* m)
{
    for (int i = 0; i < 64; ++i)
        h[i] ^= m[i];
    E8OnElements(h);
    for (int i = 0; i < 64; ++i)
        h[64 + i] ^= m[i];
}

// H(0): F8 of the state holding 512 in its first two bytes, zero block.
std::array<unsigned char, 128> DeriveInitialState()
{
    std::array<unsigned char, 128> h{};
    h[0] = 0x02;
    const unsigned char zero[64] = {0};
    F8OnElements(h.data(), zero);
    return h;
}

// The message of 8 * len + n bits (the extra bits from the top of ub), a 1
// bit, 383 + (-bits mod 512) zero bits and the 128-bit big-endian bit count.
std::string ElementModel(const std::vector<unsigned char>& msg, unsigned char ub, unsigned n)
{
    const uint64_t bits = 8 * msg.size() + n;
    const uint64_t total = bits + 1 + 383 + ((512 - bits % 512) % 512) + 128;
    std::vector<unsigned char> m(total / 8, 0);
    std::copy(msg.begin(), msg.end(), m.begin());
    m[msg.size()] = static_cast<unsigned char>(ub & (0xFF00u >> n));
    m[bits / 8] |= static_cast<unsigned char>(0x80 >> (bits % 8));
    WriteBE64(m.data() + m.size() - 8, bits);
    std::array<unsigned char, 128> h = DeriveInitialState();
    for (size_t off = 0; off < m.size(); off += 64)
        F8OnElements(h.data(), m.data() + off);
    return Hash512ToHex(h.data() + 64, 64);
}

std::string PlainModel(const std::vector<unsigned char>& msg)
{
    return ElementModel(msg, 0, 0);
}

} // namespace

TEST(Jh512, KnownAnswersSplitsAndReuse)
{
    CheckHash512Kat<Jh512Context>("jh512", Jh512Init, Jh512Update, Jh512Close);
}

TEST(Jh512, RoundConstantsFollowFromFirst)
{
    const auto& c = RoundConstants();
    EXPECT_EQ(Hash512ToHex(c[1].data(), 32), "bb896bf05955abcd5281828d66e7d99ac4203494f89bf12817deb43288712231");
    EXPECT_EQ(Hash512ToHex(c[41].data(), 32), "73bd6978c59f2b219449b36770fb313fbe2da28f6b04275f071a1b193dde2072");
    // Bit-sliced form: in round r, position p of the even rows belongs to
    // element 2 u^r(p) and of the odd rows to element 2 u^r(p) + 1, with u
    // the rotation right by one of the 7-bit position; position p is bit
    // 7 - p mod 8 of byte p / 8 of a 16-byte row, read as two little-endian words.
    for (int r = 0; r < 42; ++r) {
        uint64_t want[4] = {0, 0, 0, 0};
        for (unsigned p = 0; p < 128; ++p) {
            unsigned e = p;
            for (int k = 0; k < r % 7; ++k)
                e = (e >> 1) | ((e & 1) << 6);
            const unsigned word = p / 64, bit = 8 * ((p % 64) / 8) + 7 - p % 8;
            if (BitAt(c[r].data(), 2 * e))
                want[word] |= 1ULL << bit;
            if (BitAt(c[r].data(), 2 * e + 1))
                want[2 + word] |= 1ULL << bit;
        }
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(JH512_ROUND_CONSTANTS[4 * r + j], want[j]) << "round " << r << " word " << j;
    }
}

TEST(Jh512, InitialStateFollowsFromDigestSize)
{
    const std::array<unsigned char, 128> h0 = DeriveInitialState();
    EXPECT_EQ(Hash512ToHex(h0.data(), 8), "6fd14b963e00aa17");
    Jh512Context ctx;
    Jh512Init(&ctx);
    unsigned char got[128];
    for (int i = 0; i < 16; ++i)
        WriteLE64(got + 8 * i, ctx.h[i]);
    EXPECT_EQ(Hash512ToHex(got, 128), Hash512ToHex(h0.data(), 128));
}

// A block is compressed the moment its 64th byte arrives.
TEST(Jh512, UpdateCompressesFullBlocksAtOnce)
{
    struct Case
    {
        size_t len, fill;
        uint64_t bcount;
    };
    const Case cases[] = {{0, 0, 0}, {63, 63, 0}, {64, 0, 1}, {65, 1, 1}, {128, 0, 2}};
    const std::vector<unsigned char> msg = Hash512TestMessage(128);
    for (const Case& c : cases) {
        Jh512Context ctx;
        Jh512Init(&ctx);
        Jh512Update(&ctx, msg.data(), c.len);
        EXPECT_EQ(ctx.fill, c.fill) << c.len;
        EXPECT_EQ(ctx.bcount, c.bcount) << c.len;
    }
}

// Every length up to two blocks and a bit: one padding block alone at fills
// of 0, two blocks at every other fill (even where the length would fit).
TEST(Jh512, PaddingMatchesElementModel)
{
    CheckHash512AgainstModel<Jh512Context>(Jh512Init, Jh512Update, Jh512Close, PlainModel, 2 * 64 + 1);
}

// Only the top n bits of ub count, the length counts them, and with a fill
// of 0 the padding spans two blocks.
TEST(Jh512, ExtraBits)
{
    CheckHash512ExtraBits<Jh512Context>(Jh512Init, Jh512Update, Jh512CloseExtraBits, ElementModel,
                                        {0, 1, 47, 48, 63, 64, 65});
}
