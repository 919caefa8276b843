// Groestl-512: known answers, split updates, context reuse, the lookup
// tables derived from the AES S-box, and padding (with and without extra
// bits) checked against a byte-matrix implementation of the permutations.
#include "crypto/common.h"
#include "crypto/groestl512.h"
#include "test/util/hash512_kat.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

uint8_t GfMul(uint8_t a, uint8_t b)
{
    uint8_t r = 0;
    for (; b; b >>= 1) {
        if (b & 1) r ^= a;
        a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1b : 0));
    }
    return r;
}

// The AES S-box from its definition: inverse in GF(2^8), then the affine map.
std::array<uint8_t, 256> DeriveSbox()
{
    std::array<uint8_t, 256> s{};
    for (int x = 0; x < 256; ++x) {
        uint8_t inv = 0;
        for (int y = 1; y < 256 && x; ++y) {
            if (GfMul(static_cast<uint8_t>(x), static_cast<uint8_t>(y)) == 1) inv = static_cast<uint8_t>(y);
        }
        auto rot = [](uint8_t b, int k) { return static_cast<uint8_t>((b << k) | (b >> (8 - k))); };
        s[x] = static_cast<uint8_t>(inv ^ rot(inv, 1) ^ rot(inv, 2) ^ rot(inv, 3) ^ rot(inv, 4) ^ 0x63);
    }
    return s;
}

const std::array<uint8_t, 256>& Sbox()
{
    static const std::array<uint8_t, 256> s = DeriveSbox();
    return s;
}

constexpr uint8_t MIX[8] = {2, 2, 3, 4, 5, 3, 5, 7}; // first row of the circulant matrix

// One permutation on the 8 x 16 byte matrix, byte 8c + i being row i of column c.
void PermuteBytes(uint8_t* st, bool isQ)
{
    static const int shiftP[8] = {0, 1, 2, 3, 4, 5, 6, 11};
    static const int shiftQ[8] = {1, 3, 5, 11, 0, 2, 4, 6};
    const int* shift = isQ ? shiftQ : shiftP;
    for (int r = 0; r < 14; ++r) {
        for (int c = 0; c < 16; ++c) {
            if (isQ) {
                for (int i = 0; i < 8; ++i) st[8 * c + i] ^= 0xff;
                st[8 * c + 7] ^= static_cast<uint8_t>(16 * c ^ r);
            } else {
                st[8 * c] ^= static_cast<uint8_t>(16 * c ^ r);
            }
        }
        uint8_t shifted[128];
        for (int c = 0; c < 16; ++c)
            for (int i = 0; i < 8; ++i) shifted[8 * c + i] = Sbox()[st[8 * ((c + shift[i]) % 16) + i]];
        for (int c = 0; c < 16; ++c) {
            for (int i = 0; i < 8; ++i) {
                uint8_t v = 0;
                for (int j = 0; j < 8; ++j) v ^= GfMul(MIX[(j - i + 8) % 8], shifted[8 * c + j]);
                st[8 * c + i] = v;
            }
        }
    }
}

// The whole message with its n extra bits (the top bits of ub), a 1 bit,
// zeros up to byte 120 of the last block and the big-endian block count;
// h = P(h ^ m) ^ Q(m) ^ h per block; the digest is the last half of P(h) ^ h.
std::string ByteMatrixModel(const std::vector<unsigned char>& msg, unsigned ub, unsigned n)
{
    std::vector<unsigned char> p(msg);
    p.push_back(static_cast<unsigned char>(((ub >> (8 - n)) << (8 - n)) | (0x80u >> n)));
    while (p.size() % 128 != 120) p.push_back(0);
    p.resize(p.size() + 8);
    WriteBE64(p.data() + p.size() - 8, p.size() / 128);

    uint8_t h[128] = {};
    h[126] = 0x02;
    for (size_t off = 0; off < p.size(); off += 128) {
        uint8_t g[128], m[128];
        for (int i = 0; i < 128; ++i) {
            m[i] = p[off + i];
            g[i] = h[i] ^ m[i];
        }
        PermuteBytes(g, false);
        PermuteBytes(m, true);
        for (int i = 0; i < 128; ++i) h[i] ^= g[i] ^ m[i];
    }
    uint8_t x[128];
    std::copy(h, h + 128, x);
    PermuteBytes(x, false);
    for (int i = 0; i < 128; ++i) x[i] ^= h[i];
    return Hash512ToHex(x + 64, 64);
}

std::string PlainModel(const std::vector<unsigned char>& msg) { return ByteMatrixModel(msg, 0, 0); }

} // namespace

TEST(Groestl512, KnownAnswersSplitsAndReuse)
{
    CheckHash512Kat<Groestl512Context>("groestl512", Groestl512Init, Groestl512Update, Groestl512Close);
}

TEST(Groestl512, TablesFollowFromSbox)
{
    ASSERT_EQ(Sbox()[0], 0x63);
    ASSERT_EQ(Sbox()[0x53], 0xed);
    EXPECT_EQ(GROESTL512_TABLES.t[0][0], 0xC6A597F4A5F432C6ULL);
    for (int k = 0; k < 8; ++k) {
        for (int x = 0; x < 256; ++x) {
            // Row i of the image of S(x) in row k is MIX[(k - i) mod 8] * S(x).
            uint64_t want = 0;
            for (int i = 0; i < 8; ++i) want |= uint64_t{GfMul(MIX[(k - i + 8) % 8], Sbox()[x])} << (8 * i);
            ASSERT_EQ(GROESTL512_TABLES.t[k][x], want) << "table " << k << " entry " << x;
        }
    }
}

// Every length up to two blocks and a bit: one final block up to a fill of
// 119, two from 120 to 127, and a padding block alone after a full one.
TEST(Groestl512, PaddingMatchesByteMatrixForm)
{
    CheckHash512AgainstModel<Groestl512Context>(Groestl512Init, Groestl512Update, Groestl512Close, PlainModel,
                                                2 * 128 + 1);
}

// Only the top n bits of ub count; the two-block threshold stays at fill 120.
TEST(Groestl512, ExtraBits)
{
    const size_t lengths[] = {0, 1, 64, 119, 120, 127, 128};
    for (size_t len : lengths) {
        const std::vector<unsigned char> msg = Hash512TestMessage(len, 3);
        for (unsigned n = 0; n <= 7; ++n) {
            Groestl512Context ctx;
            Groestl512Init(&ctx);
            if (len) Groestl512Update(&ctx, msg.data(), len);
            unsigned char out[64];
            Groestl512CloseExtraBits(&ctx, 0xb5, n, out);
            EXPECT_EQ(Hash512ToHex(out, 64), ByteMatrixModel(msg, 0xb5, n)) << "length " << len << " n " << n;
        }
    }
}

TEST(Groestl512, CloseLeavesFreshContext)
{
    const std::vector<unsigned char> msg = Hash512TestMessage(200);
    Groestl512Context fresh, used;
    Groestl512Init(&fresh);
    Groestl512Init(&used);
    Groestl512Update(&used, msg.data(), msg.size());
    EXPECT_EQ(used.count, 1u);
    EXPECT_EQ(used.fill, 72u);
    unsigned char out[64];
    Groestl512Close(&used, out);
    EXPECT_EQ(std::memcmp(&used.buf, &fresh.buf, sizeof(fresh.buf)), 0);
    EXPECT_EQ(std::memcmp(used.h, fresh.h, sizeof(fresh.h)), 0);
    EXPECT_EQ(used.fill, 0u);
    EXPECT_EQ(used.count, 0u);
}
