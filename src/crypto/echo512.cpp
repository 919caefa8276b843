// ECHO-512 (1024-bit chaining value, 1024-bit blocks, ten rounds, zero salt)
// with its AES rounds computed through a given set of tables.
#include "crypto/echo512.h"

#include "crypto/block_feed.h"
#include "crypto/common.h"

#include <cstring>

namespace {

// Doubling in GF(2^8) of eight bytes at once.
inline uint64_t Double8(uint64_t x)
{
    return (((x & 0x8080808080808080ULL) >> 7) * 27) ^ ((x & 0x7F7F7F7F7F7F7F7FULL) << 1);
}

// The AES MixColumns matrix applied across the four words in[0..3], byte by
// byte, into out[0..3].
inline void MixColumn(const uint64_t (*in)[2], uint64_t (*out)[2])
{
    for (int h = 0; h < 2; ++h) {
        const uint64_t a = in[0][h], b = in[1][h], c = in[2][h], d = in[3][h];
        const uint64_t ab = a ^ b, bc = b ^ c, cd = c ^ d;
        const uint64_t abx = Double8(ab), bcx = Double8(bc), cdx = Double8(cd);
        out[0][h] = abx ^ b ^ cd;             // 2a + 3b + c + d
        out[1][h] = bcx ^ a ^ cd;             // a + 2b + 3c + d
        out[2][h] = cdx ^ ab ^ d;             // a + b + 2c + 3d
        out[3][h] = abx ^ bcx ^ cdx ^ a ^ bc; // 3a + b + c + 2d
    }
}

// Where BIG.ShiftRows moves word i: row i mod 4 rotates left by its row number.
constexpr int ShiftedPosition(int i)
{
    return (i & 3) + 4 * (((i >> 2) - (i & 3) + 4) & 3);
}

void AddToCounter(uint32_t C[4], uint32_t n)
{
    const uint32_t old = C[0];
    C[0] += n;
    if (C[0] < old && ++C[1] == 0 && ++C[2] == 0) ++C[3];
}

} // namespace

void Echo512Compress(uint64_t V[8][2], const unsigned char* block, const uint32_t C[4], const AesTables& tables)
{
    uint64_t w[16][2], s[16][2];
    std::memcpy(w, V, sizeof(uint64_t) * 16);
    for (int i = 0; i < 8; ++i) {
        w[8 + i][0] = ReadLE64(block + 16 * i);
        w[8 + i][1] = ReadLE64(block + 16 * i + 8);
    }
    uint32_t k0 = C[0], k1 = C[1], k2 = C[2], k3 = C[3];

    for (int round = 0; round < 10; ++round) {
        // BIG.SubWords, each result stored where BIG.ShiftRows puts it.
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) {
            const unsigned char* in = reinterpret_cast<const unsigned char*>(w[i]);
            uint32_t x0, x1, x2, x3;
            AesRoundFromMemory(tables, in, in + 4, in + 8, in + 12, k0, k1, k2, k3, x0, x1, x2, x3);
            AesRoundNoKey(tables, x0, x1, x2, x3);
            uint64_t* out = s[ShiftedPosition(i)];
            out[0] = x0 | (static_cast<uint64_t>(x1) << 32);
            out[1] = x2 | (static_cast<uint64_t>(x3) << 32);
            if (++k0 == 0 && ++k1 == 0 && ++k2 == 0) ++k3;
        }
        // BIG.MixColumns, back into the state.
        for (int c = 0; c < 4; ++c) MixColumn(s + 4 * c, w + 4 * c);
    }

    // BIG.Final.
    for (int i = 0; i < 8; ++i) {
        V[i][0] ^= ReadLE64(block + 16 * i) ^ w[i][0] ^ w[8 + i][0];
        V[i][1] ^= ReadLE64(block + 16 * i + 8) ^ w[i][1] ^ w[8 + i][1];
    }
}

void Echo512Init(Echo512Context* ctx)
{
    for (auto& v : ctx->V) {
        v[0] = 512;
        v[1] = 0;
    }
    std::memset(ctx->C, 0, sizeof(ctx->C));
    ctx->fill = 0;
}

void Echo512UpdateUsing(Echo512Context* ctx, const unsigned char* data, size_t len, const AesTables& tables)
{
    ctx->fill = FeedBlocks<128>(ctx->buffer, ctx->fill, data, len, [ctx, &tables](const unsigned char* block) {
        AddToCounter(ctx->C, 1024);
        Echo512Compress(ctx->V, block, ctx->C, tables);
    });
}

void Echo512CloseUsing(Echo512Context* ctx, unsigned char ub, unsigned n, unsigned char* digest,
                       const AesTables& tables)
{
    unsigned char* buf = ctx->buffer;
    const size_t fill = ctx->fill;
    const uint32_t e = static_cast<uint32_t>(8 * fill + n);
    AddToCounter(ctx->C, e);
    uint32_t total[4];
    std::memcpy(total, ctx->C, sizeof(total));
    // A last block without message bits is compressed with counter 0.
    if (e == 0) std::memset(ctx->C, 0, sizeof(ctx->C));

    const unsigned z = 0x80u >> n;
    buf[fill] = static_cast<unsigned char>((ub & -z) | z);
    std::memset(buf + fill + 1, 0, 127 - fill);
    if (fill >= 110) {
        // No room for the size and length fields: a further block follows.
        Echo512Compress(ctx->V, buf, ctx->C, tables);
        std::memset(ctx->C, 0, sizeof(ctx->C));
        std::memset(buf, 0, 128);
    }
    WriteLE16(buf + 110, 512);
    for (int i = 0; i < 4; ++i) WriteLE32(buf + 112 + 4 * i, total[i]);
    Echo512Compress(ctx->V, buf, ctx->C, tables);

    for (int i = 0; i < 4; ++i) {
        WriteLE64(digest + 16 * i, ctx->V[i][0]);
        WriteLE64(digest + 16 * i + 8, ctx->V[i][1]);
    }
    Echo512Init(ctx);
}

void Echo512Update(Echo512Context* ctx, const unsigned char* data, size_t len)
{
    Echo512UpdateUsing(ctx, data, len, AesRoundTables);
}

void Echo512Close(Echo512Context* ctx, unsigned char* digest)
{
    Echo512CloseUsing(ctx, 0, 0, digest, AesRoundTables);
}

void Echo512CloseExtraBits(Echo512Context* ctx, unsigned char ub, unsigned n, unsigned char* digest)
{
    Echo512CloseUsing(ctx, ub, n, digest, AesRoundTables);
}
