// CubeHash16/32-512. The initial state is the fixed result of the 160
// set-up rounds for h = 512, b = 32, r = 16 and is copied, never computed.
#include "crypto/cubehash512.h"

#include "crypto/block_feed.h"
#include "crypto/common.h"

#include <cstring>

namespace {

constexpr uint32_t CUBEHASH512_IV[32] = {
    0x2aea2a61, 0x50f494d4, 0x2d538b8b, 0x4167d83e, 0x3fee2313, 0xc701cf8c, 0xcc39968e, 0x50ac5695,
    0x4d42c787, 0xa647a8b3, 0x97cf0bef, 0x825b4537, 0xeef864d2, 0xf22090c4, 0xd0e5cd33, 0xa23911ae,
    0xfcd398d9, 0x148fe485, 0x1b017bef, 0xb6444532, 0x6a536159, 0x2ff5781c, 0x91fa7934, 0x0dbadea9,
    0xd65c8a2b, 0xa5a70e75, 0xb1c62456, 0xbc796576, 0x1921c8f7, 0xe7989af1, 0x7795d246, 0xd43e3b44,
};

// One round. The swaps of the round are folded into the indices: word i
// of a swapped half is read from its partner i ^ k. Fully unrolled, the
// indices are constants and the words stay in registers.
inline void Round(uint32_t x[32])
{
    uint32_t lo[16], hi[16];
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) hi[i] = x[i + 16] + x[i];
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) lo[i] = RotL32(x[i], 7);
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) x[i] = lo[i ^ 8] ^ hi[i]; // swap with i+8, then XOR
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) x[i + 16] = hi[i ^ 2] + x[i]; // swap with i+2, then add
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) lo[i] = RotL32(x[i], 11);
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) x[i] = lo[i ^ 4] ^ x[i + 16]; // swap with i+4, then XOR
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) hi[i] = x[i + 16];
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) x[i + 16] = hi[i ^ 1]; // swap with i+1
}

inline void SixteenRounds(uint32_t x[32])
{
#pragma GCC unroll 16
    for (int r = 0; r < 16; ++r) Round(x);
}

inline void Absorb(uint32_t x[32], const unsigned char* block)
{
    for (int i = 0; i < 8; ++i) x[i] ^= ReadLE32(block + 4 * i);
    SixteenRounds(x);
}

} // namespace

void CubeHash512Init(CubeHash512Context* ctx)
{
    std::memcpy(ctx->state, CUBEHASH512_IV, sizeof(ctx->state));
    ctx->fill = 0;
}

void CubeHash512Update(CubeHash512Context* ctx, const unsigned char* data, size_t len)
{
    uint32_t x[32];
    std::memcpy(x, ctx->state, sizeof(x));
    ctx->fill = FeedBlocks<sizeof(ctx->buffer)>(ctx->buffer, ctx->fill, data, len,
                                                [&](const unsigned char* block) { Absorb(x, block); });
    std::memcpy(ctx->state, x, sizeof(x));
}

void CubeHash512Close(CubeHash512Context* ctx, unsigned char* out)
{
    CubeHash512CloseExtraBits(ctx, 0, 0, out);
}

void CubeHash512CloseExtraBits(CubeHash512Context* ctx, unsigned char ub, unsigned n, unsigned char* out)
{
    const unsigned z = 0x80u >> n;
    ctx->buffer[ctx->fill] = static_cast<unsigned char>((ub & (0u - z)) | z);
    std::memset(ctx->buffer + ctx->fill + 1, 0, sizeof(ctx->buffer) - ctx->fill - 1);

    uint32_t x[32];
    std::memcpy(x, ctx->state, sizeof(x));
    Absorb(x, ctx->buffer);
    x[31] ^= 1;
    for (int pass = 0; pass < 10; ++pass) SixteenRounds(x);
    std::memcpy(ctx->state, x, sizeof(x));
    for (int i = 0; i < 16; ++i) WriteLE32(out + 4 * i, x[i]);

    CubeHash512Init(ctx);
}
