// SIMD-512: known answers, split updates, context reuse, the initial value
// as a compression of its own, agreement of the portable and vector
// compression paths, and the last block and length block built by hand.
#include "crypto/common.h"
#include "crypto/simd512.h"
#include "crypto/simd512_impl.h"
#include "test/util/hash512_kat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using CompressFn = void (*)(uint32_t*, const unsigned char*, bool);

struct Path {
    const char* name;
    CompressFn fn;
};

// Every compression path this processor can run.
std::vector<Path> Paths()
{
    std::vector<Path> paths{{"portable", simd512::CompressPortable}};
#if defined(__x86_64__)
    paths.push_back({"sse2", simd512::CompressSse2});
    if (simd512::Avx2Usable()) paths.push_back({"avx2", simd512::CompressAvx2});
#endif
    return paths;
}

// From state: if partial, compresses the fill + 1 bytes of tail (the last
// message bytes, then the byte holding any extra bits) zero-filled to a
// block; then the length block for `bits`. Returns the digest.
std::string Finish(const uint32_t* state, const unsigned char* tail, size_t fill, bool partial, uint64_t bits)
{
    uint32_t st[32];
    std::memcpy(st, state, sizeof(st));
    unsigned char block[128] = {};
    if (partial) {
        std::memcpy(block, tail, fill + 1);
        simd512::Compress(st, block, false);
    }
    unsigned char len[128] = {};
    for (int i = 0; i < 8; ++i) len[i] = static_cast<unsigned char>(bits >> (8 * i));
    simd512::Compress(st, len, true);
    unsigned char out[64];
    for (int i = 0; i < 16; ++i) WriteLE32(out + 4 * i, st[i]);
    return Hash512ToHex(out, 64);
}

// The textbook form: the full blocks through Update, the rest zero-filled,
// then the length block with the message length in bits.
std::string PaddedModel(const std::vector<unsigned char>& msg)
{
    const size_t full = msg.size() / 128 * 128, fill = msg.size() - full;
    Simd512Context ctx;
    Simd512Init(&ctx);
    Simd512Update(&ctx, msg.data(), full);
    std::vector<unsigned char> tail(msg.begin() + full, msg.end());
    tail.push_back(0);
    return Finish(ctx.state, tail.data(), fill, fill > 0, 8 * msg.size());
}

} // namespace

TEST(Simd512, KnownAnswersSplitsAndReuse)
{
    CheckHash512Kat<Simd512Context>("simd512", Simd512Init, Simd512Update, Simd512Close);
}

// The initial value is the compression of "SIMD-512 v1.1" from a zero state.
TEST(Simd512, InitialValueIsCompressionOfItsName)
{
    Simd512Context ctx;
    Simd512Init(&ctx);
    unsigned char block[128] = {};
    std::memcpy(block, "SIMD-512 v1.1", 13);
    for (const Path& p : Paths()) {
        uint32_t st[32] = {};
        p.fn(st, block, false);
        EXPECT_EQ(std::memcmp(st, ctx.state, sizeof(st)), 0) << p.name;
    }
}

// All paths give the same state in both modes, for random blocks and for
// blocks that push the transform's values to their extremes.
TEST(Simd512, CompressionPathsAgree)
{
    std::mt19937 rng(20240501);
    std::vector<std::vector<unsigned char>> blocks;
    for (int fill : {0x00, 0xff, 0x80, 0x01, 0x7f}) blocks.emplace_back(128, static_cast<unsigned char>(fill));
    for (int pattern = 0; pattern < 4; ++pattern) {
        std::vector<unsigned char> b(128);
        for (int i = 0; i < 128; ++i) b[i] = ((i >> pattern) & 1) ? 0xff : 0x00;
        blocks.push_back(b);
    }
    for (int n = 0; n < 200; ++n) {
        std::vector<unsigned char> b(128);
        for (auto& c : b) c = static_cast<unsigned char>(rng());
        blocks.push_back(b);
    }
    const std::vector<Path> paths = Paths();
    for (size_t n = 0; n < blocks.size(); ++n) {
        uint32_t start[32];
        for (auto& w : start) w = n % 3 == 0 ? 0 : static_cast<uint32_t>(rng());
        for (bool fFinal : {false, true}) {
            uint32_t expect[32];
            std::memcpy(expect, start, sizeof(expect));
            paths[0].fn(expect, blocks[n].data(), fFinal);
            for (size_t p = 1; p < paths.size(); ++p) {
                uint32_t st[32];
                std::memcpy(st, start, sizeof(st));
                paths[p].fn(st, blocks[n].data(), fFinal);
                ASSERT_EQ(std::memcmp(st, expect, sizeof(st)), 0) << paths[p].name << " block " << n << " final " << fFinal;
            }
        }
    }
}

// Every length up to two blocks and a byte: 127 and 129 bytes get a
// zero-filled last block, 128 and 256 only the length block.
TEST(Simd512, LastBlockAndLengthBlockMatchTextbookForm)
{
    CheckHash512AgainstModel<Simd512Context>(Simd512Init, Simd512Update, Simd512Close, PaddedModel, 2 * 128 + 1);
}

TEST(Simd512, FullBlockIsCompressedAtOnce)
{
    const std::vector<unsigned char> msg = Hash512TestMessage(257);
    const struct {
        size_t len, fill;
        uint32_t blocks;
    } cases[] = {{0, 0, 0}, {127, 127, 0}, {128, 0, 1}, {129, 1, 1}, {256, 0, 2}, {257, 1, 2}};
    for (const auto& c : cases) {
        Simd512Context ctx;
        Simd512Init(&ctx);
        Simd512Update(&ctx, msg.data(), c.len);
        EXPECT_EQ(ctx.fill, c.fill) << c.len;
        EXPECT_EQ(ctx.countLow, c.blocks) << c.len;
        EXPECT_EQ(ctx.countHigh, 0u) << c.len;
    }
}

// The block count carries into its high word, and the length block holds
// the whole 64-bit bit length.
TEST(Simd512, BlockCountCarriesIntoLengthBlock)
{
    const std::vector<unsigned char> msg = Hash512TestMessage(129);
    const struct {
        uint32_t low, high;
        uint64_t bits;
    } cases[] = {
        {4095, 0, (uint64_t{4096} << 10) + 8},    // 2^22 + 8 bits
        {0xffffffff, 0, (uint64_t{1} << 42) + 8}, // the low word wraps
    };
    for (size_t n = 0; n < 2; ++n) {
        const auto& c = cases[n];
        SCOPED_TRACE(n);
        Simd512Context ctx;
        Simd512Init(&ctx);
        ctx.countLow = c.low;
        ctx.countHigh = c.high;
        Simd512Update(&ctx, msg.data(), msg.size());
        EXPECT_EQ(ctx.countLow, c.low + 1);
        EXPECT_EQ(ctx.countHigh, c.high + (c.low == 0xffffffff ? 1u : 0u));
        std::vector<unsigned char> tail{msg.back(), 0};
        const std::string expect = Finish(ctx.state, tail.data(), 1, true, c.bits);
        unsigned char out[64];
        Simd512Close(&ctx, out);
        EXPECT_EQ(Hash512ToHex(out, 64), expect);
    }
}

// The n extra bits are the top bits of ub, followed by zeros, and count in
// the length; with n > 0 a last block is compressed even after a full block.
TEST(Simd512, ExtraBitsAreTopBitsOfTheLastByte)
{
    for (size_t len : {0, 3, 127, 128}) {
        const std::vector<unsigned char> msg = Hash512TestMessage(len);
        for (unsigned n = 0; n < 8; ++n) {
            const unsigned ub = 0xa7;
            const unsigned keep = 8 - n;
            Simd512Context ctx;
            Simd512Init(&ctx);
            Simd512Update(&ctx, msg.data(), len);
            const size_t full = len / 128 * 128, fill = len - full;
            std::vector<unsigned char> tail(msg.begin() + full, msg.end());
            tail.push_back(static_cast<unsigned char>(n ? (ub >> keep) << keep : 0));
            const std::string expect = Finish(ctx.state, tail.data(), fill, fill > 0 || n > 0, 8 * len + n);
            unsigned char out[64];
            Simd512CloseExtraBits(&ctx, static_cast<unsigned char>(ub), n, out);
            EXPECT_EQ(Hash512ToHex(out, 64), expect) << "len " << len << " n " << n;
        }
    }
}
