// SHAvite-3-512 (HAIFA mode, 1024-bit blocks, zero salt, complemented counter
// injection) with its AES rounds computed through a given set of tables.
#include "crypto/shavite512.h"

#include "crypto/block_feed.h"
#include "crypto/common.h"

#include <cstring>

// The compression is written as small steps; they must inline so that the
// state and the expanded words stay in registers.
#define SHAVITE_INLINE inline __attribute__((always_inline))

namespace {

constexpr uint32_t IV[16] = {
    0x72fccdd8, 0x79ca4727, 0x128a077b, 0x40d55aec, 0xd1901a06, 0x430ae307, 0xb29f5cd1, 0xdf07fbfc,
    0x8e45d73d, 0x681ab538, 0xbde86578, 0xdd577e47, 0xe275eade, 0x502d9fcd, 0xb9357178, 0x022a4b9a,
};

// dst ^= F(src, k): four keyless AES rounds, each after XORing in four words of k.
SHAVITE_INLINE void Feistel(const AesTables& t, uint32_t* dst, const uint32_t* src, const uint32_t* k)
{
    uint32_t x0 = src[0] ^ k[0], x1 = src[1] ^ k[1], x2 = src[2] ^ k[2], x3 = src[3] ^ k[3];
    AesRoundNoKey(t, x0, x1, x2, x3);
    x0 ^= k[4], x1 ^= k[5], x2 ^= k[6], x3 ^= k[7];
    AesRoundNoKey(t, x0, x1, x2, x3);
    x0 ^= k[8], x1 ^= k[9], x2 ^= k[10], x3 ^= k[11];
    AesRoundNoKey(t, x0, x1, x2, x3);
    x0 ^= k[12], x1 ^= k[13], x2 ^= k[14], x3 ^= k[15];
    AesRoundNoKey(t, x0, x1, x2, x3);
    dst[0] ^= x0, dst[1] ^= x1, dst[2] ^= x2, dst[3] ^= x3;
}

// One state round with the 32 expanded words of round i; the four 128-bit
// state words take turns by i mod 4.
SHAVITE_INLINE void StateRound(const AesTables& t, uint32_t p[4][4], int i, const uint32_t* rk)
{
    switch (i & 3) {
    case 0: Feistel(t, p[0], p[1], rk), Feistel(t, p[2], p[3], rk + 16); break;
    case 1: Feistel(t, p[3], p[0], rk), Feistel(t, p[1], p[2], rk + 16); break;
    case 2: Feistel(t, p[2], p[3], rk), Feistel(t, p[0], p[1], rk + 16); break;
    default: Feistel(t, p[1], p[2], rk), Feistel(t, p[3], p[0], rk + 16); break;
    }
}

// Counter words XORed into four expanded words of one nonlinear round, at
// word offset `at` (a multiple of 4); no injection when at < 0.
struct Injection {
    int at;
    uint32_t c0, c1, c2, c3;
};

// Nonlinear expansion in place: rk holds the previous round's 32 words and
// receives this round's. Words t..t+3 are the keyless AES round of
// (w[t-31], w[t-30], w[t-29], w[t-32]) XOR w[t-4..t-1].
SHAVITE_INLINE void ExpandNonlinear(const AesTables& t, uint32_t rk[32], const Injection& inj)
{
#pragma GCC unroll 8
    for (int j = 0; j < 32; j += 4) {
        const unsigned char* w = reinterpret_cast<const unsigned char*>(rk + j);
        uint32_t x0, x1, x2, x3;
        AesRoundFromMemory(t, w + 4, w + 8, w + 12, w, 0, 0, 0, 0, x0, x1, x2, x3);
        const uint32_t* prev = rk + ((j + 28) & 31);
        rk[j] = x0 ^ prev[0];
        rk[j + 1] = x1 ^ prev[1];
        rk[j + 2] = x2 ^ prev[2];
        rk[j + 3] = x3 ^ prev[3];
        if (j == inj.at) {
            rk[j] ^= inj.c0, rk[j + 1] ^= inj.c1, rk[j + 2] ^= inj.c2, rk[j + 3] ^= inj.c3;
        }
    }
}

// Linear expansion in place: w[t] = w[t-32] XOR w[t-7].
SHAVITE_INLINE void ExpandLinear(uint32_t rk[32])
{
#pragma GCC unroll 32
    for (int j = 0; j < 32; ++j) rk[j] ^= rk[(j + 25) & 31];
}

void BlockStep(Shavite512Context* ctx, const unsigned char* block, const AesTables& tables)
{
    uint32_t* cnt = ctx->cnt;
    if ((cnt[0] += 1024) == 0 && ++cnt[1] == 0 && ++cnt[2] == 0) ++cnt[3];
    Shavite512Compress(ctx->h, block, cnt, tables);
}

// Pads and compresses the last block or blocks; the message ends with the top
// n (0 to 7) bits of ub.
void Finish(Shavite512Context* ctx, unsigned char ub, unsigned n, unsigned char* digest, const AesTables& tables)
{
    unsigned char* buf = ctx->buffer;
    const size_t fill = ctx->fill;
    uint32_t len[4];
    std::memcpy(len, ctx->cnt, sizeof(len));
    len[0] += static_cast<uint32_t>(8 * fill + n);

    const unsigned z = 0x80u >> n;
    buf[fill] = static_cast<unsigned char>((ub & -z) | z);
    uint32_t cnt[4];
    if (fill == 0 && n == 0) {
        // The last block carries no message bits: it is compressed with counter 0.
        std::memset(buf + 1, 0, 109);
        std::memset(cnt, 0, sizeof(cnt));
    } else if (fill < 110) {
        std::memset(buf + fill + 1, 0, 109 - fill);
        std::memcpy(cnt, len, sizeof(cnt));
    } else {
        // No room for the length field: a further block of zeros follows.
        std::memset(buf + fill + 1, 0, 127 - fill);
        Shavite512Compress(ctx->h, buf, len, tables);
        std::memset(buf, 0, 110);
        std::memset(cnt, 0, sizeof(cnt));
    }
    for (int i = 0; i < 4; ++i) WriteLE32(buf + 110 + 4 * i, len[i]);
    WriteLE16(buf + 126, 512);
    Shavite512Compress(ctx->h, buf, cnt, tables);

    for (int i = 0; i < 16; ++i) WriteLE32(digest + 4 * i, ctx->h[i]);
    Shavite512Init(ctx);
}

} // namespace

void Shavite512Compress(uint32_t h[16], const unsigned char* block, const uint32_t cnt[4], const AesTables& tables)
{
    uint32_t rk[32];
    for (int i = 0; i < 32; ++i) rk[i] = ReadLE32(block + 4 * i);
    uint32_t p[4][4];
    std::memcpy(p, h, sizeof(p));

    const Injection none{-1, 0, 0, 0, 0};
    const Injection inject[3] = {
        {0, cnt[0], cnt[1], cnt[2], ~cnt[3]},
        {4, cnt[3], cnt[2], cnt[1], ~cnt[0]},
        {28, cnt[2], cnt[3], cnt[0], ~cnt[1]},
    };

    StateRound(tables, p, 0, rk);
    // Rounds 1 to 12 as three passes of four rounds: nonlinear, linear,
    // nonlinear, linear expansion; the counter enters in the first round of each.
    for (int pass = 0; pass < 3; ++pass) {
        ExpandNonlinear(tables, rk, inject[pass]);
        StateRound(tables, p, 1, rk);
        ExpandLinear(rk);
        StateRound(tables, p, 2, rk);
        ExpandNonlinear(tables, rk, none);
        StateRound(tables, p, 3, rk);
        ExpandLinear(rk);
        StateRound(tables, p, 0, rk);
    }
    ExpandNonlinear(tables, rk, Injection{24, cnt[1], cnt[0], cnt[3], ~cnt[2]});
    StateRound(tables, p, 1, rk);

    for (int i = 0; i < 4; ++i) {
        h[i] ^= p[2][i];
        h[4 + i] ^= p[3][i];
        h[8 + i] ^= p[0][i];
        h[12 + i] ^= p[1][i];
    }
}

void Shavite512Init(Shavite512Context* ctx)
{
    std::memcpy(ctx->h, IV, sizeof(IV));
    std::memset(ctx->cnt, 0, sizeof(ctx->cnt));
    ctx->fill = 0;
}

void Shavite512UpdateUsing(Shavite512Context* ctx, const unsigned char* data, size_t len, const AesTables& tables)
{
    ctx->fill = FeedBlocks<128>(ctx->buffer, ctx->fill, data, len,
                                [ctx, &tables](const unsigned char* block) { BlockStep(ctx, block, tables); });
}

void Shavite512CloseUsing(Shavite512Context* ctx, unsigned char* digest, const AesTables& tables)
{
    Finish(ctx, 0, 0, digest, tables);
}

void Shavite512Update(Shavite512Context* ctx, const unsigned char* data, size_t len)
{
    Shavite512UpdateUsing(ctx, data, len, AesRoundTables);
}

void Shavite512Close(Shavite512Context* ctx, unsigned char* digest)
{
    Shavite512CloseUsing(ctx, digest, AesRoundTables);
}
