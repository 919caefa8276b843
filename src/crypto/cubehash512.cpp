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

// The 32 state words as eight vectors of four (SSE2 registers on x86-64):
// a[k] holds x[4k .. 4k+3], b[k] holds x[16+4k .. 16+4k+3].
typedef uint32_t Word4 __attribute__((vector_size(16)));

struct State {
    Word4 a[4], b[4];
};

inline Word4 Rot(Word4 x, int n) { return (x << n) | (x >> (32 - n)); }

inline State Load(const uint32_t x[32])
{
    State s;
    std::memcpy(s.a, x, sizeof(s.a));
    std::memcpy(s.b, x + 16, sizeof(s.b));
    return s;
}

inline void Store(const State& s, uint32_t x[32])
{
    std::memcpy(x, s.a, sizeof(s.a));
    std::memcpy(x + 16, s.b, sizeof(s.b));
}

// One round. Swapping x[i] with x[i ^ 8] or x[i ^ 4] exchanges whole
// vectors, so it is folded into the indices; swapping x[16+i] with
// x[16+(i ^ 2)] or x[16+(i ^ 1)] reorders the words inside each vector.
inline __attribute__((always_inline)) void Round(State& s)
{
    Word4 r[4];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) s.b[k] += s.a[k];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) r[k] = Rot(s.a[k], 7);
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) s.a[k] = r[k ^ 2] ^ s.b[k];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) s.b[k] = __builtin_shufflevector(s.b[k], s.b[k], 2, 3, 0, 1);
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) s.b[k] += s.a[k];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) r[k] = Rot(s.a[k], 11);
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) s.a[k] = r[k ^ 1] ^ s.b[k];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) s.b[k] = __builtin_shufflevector(s.b[k], s.b[k], 1, 0, 3, 2);
}

inline void SixteenRounds(State& s)
{
    for (int r = 0; r < 16; ++r) Round(s);
}

inline void Absorb(State& s, const unsigned char* block)
{
    Word4 m[2];
    std::memcpy(m, block, sizeof(m)); // little-endian words x0 .. x7
    s.a[0] ^= m[0];
    s.a[1] ^= m[1];
    SixteenRounds(s);
}

} // namespace

void CubeHash512Init(CubeHash512Context* ctx)
{
    std::memcpy(ctx->state, CUBEHASH512_IV, sizeof(ctx->state));
    ctx->fill = 0;
}

void CubeHash512Update(CubeHash512Context* ctx, const unsigned char* data, size_t len)
{
    State s = Load(ctx->state);
    ctx->fill = FeedBlocks<sizeof(ctx->buffer)>(ctx->buffer, ctx->fill, data, len,
                                                [&](const unsigned char* block) { Absorb(s, block); });
    Store(s, ctx->state);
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

    State s = Load(ctx->state);
    Absorb(s, ctx->buffer);
    s.b[3] ^= Word4{0, 0, 0, 1}; // x31 ^= 1
    for (int pass = 0; pass < 10; ++pass) SixteenRounds(s);
    std::memcpy(out, s.a, 64); // x0 .. x15, little-endian

    CubeHash512Init(ctx);
}
