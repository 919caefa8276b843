// Luffa-512 with w = 5: message injection into five lanes, then five
// 8-step sub-permutations. Lanes 0 to 3 are stepped together, one lane per
// element of a four-word vector, lane 4 on its own beside them.
#include "crypto/luffa512.h"

#include "crypto/block_feed.h"
#include "crypto/common.h"

#include <cstring>

namespace {

constexpr uint32_t LUFFA_IV[5][8] = {
    {0x6d251e69, 0x44b051e0, 0x4eaa6fb4, 0xdbf78465, 0x6e292011, 0x90152df4, 0xee058139, 0xdef610bb},
    {0xc3b44b95, 0xd9d2f256, 0x70eee9a0, 0xde099fa3, 0x5d9b0557, 0x8fc944b3, 0xcf1ccf0e, 0x746cd581},
    {0xf7efc89d, 0x5dba5781, 0x04016ce5, 0xad659c05, 0x0306194f, 0x666d1836, 0x24aa230a, 0x8b264ae7},
    {0x858075d5, 0x36d79cce, 0xe571f7d7, 0x204b1f67, 0x35870c6a, 0x57e9e923, 0x14bcb808, 0x7cde72ce},
    {0x6c68e9be, 0x5ec41e22, 0xc825b7c7, 0xaffb4363, 0xf5df3999, 0x0fc688f1, 0xb07224cc, 0x03e86cea},
};

// Step constants per lane and step: the first word goes into word 0, the
// second into word 4.
constexpr uint32_t LUFFA_C[5][8][2] = {
    {{0x303994a6, 0xe0337818}, {0xc0e65299, 0x441ba90d}, {0x6cc33a12, 0x7f34d442}, {0xdc56983e, 0x9389217f},
     {0x1e00108f, 0xe5a8bce6}, {0x7800423d, 0x5274baf4}, {0x8f5b7882, 0x26889ba7}, {0x96e1db12, 0x9a226e9d}},
    {{0xb6de10ed, 0x01685f3d}, {0x70f47aae, 0x05a17cf4}, {0x0707a3d4, 0xbd09caca}, {0x1c1e8f51, 0xf4272b28},
     {0x707a3d45, 0x144ae5cc}, {0xaeb28562, 0xfaa7ae2b}, {0xbaca1589, 0x2e48f1c1}, {0x40a46f3e, 0xb923c704}},
    {{0xfc20d9d2, 0xe25e72c1}, {0x34552e25, 0xe623bb72}, {0x7ad8818f, 0x5c58a4a4}, {0x8438764a, 0x1e38e2e7},
     {0xbb6de032, 0x78e38b9d}, {0xedb780c8, 0x27586719}, {0xd9847356, 0x36eda57f}, {0xa2c78434, 0x703aace7}},
    {{0xb213afa5, 0xe028c9bf}, {0xc84ebe95, 0x44756f91}, {0x4e608a22, 0x7e8fce32}, {0x56d858fe, 0x956548be},
     {0x343b138f, 0xfe191be2}, {0xd0ec4e3d, 0x3cb226e5}, {0x2ceb4882, 0x5944a28e}, {0xb3ad2208, 0xa1c4c355}},
    {{0xf0d2e9e3, 0x5090d577}, {0xac11d7fa, 0x2d1925ab}, {0x1bcb66f2, 0xb46496ac}, {0x6f2d9bc9, 0xd1925ab0},
     {0x78602649, 0x29131ab6}, {0x8edae952, 0x0fc053c3}, {0x3b6ba548, 0x3f014f0c}, {0xedae9520, 0xfc053c31}},
};

// Four 32-bit words handled element by element (SSE2 registers on x86-64).
typedef uint32_t Word4 __attribute__((vector_size(16)));

// Rotation of each 32-bit word.
inline uint32_t Rot(uint32_t x, int n) { return RotL32(x, n); }
inline Word4 Rot(Word4 x, int n) { return (x << n) | (x >> (32 - n)); }

// The 4-bit S-box applied bitwise; a gives the least significant bit of
// each 4-bit value, d the most significant.
template <typename W>
inline void SubCrumb(W& a, W& b, W& c, W& d)
{
    const W bd = b & d, ad = a & d;
    const W p = (b & c) ^ bd ^ (ad & ~b) ^ (ad & c);
    const W q = (c & (a | b)) ^ (bd & ~a) ^ (c & d);
    const W y0 = ~(a ^ b ^ p);
    const W y1 = (a & ~b) ^ d ^ p;
    const W y2 = ~(b ^ d ^ q);
    const W y3 = y2 ^ c ^ (d & ~a);
    a = y0;
    b = y1;
    c = y2;
    d = y3;
}

template <typename W>
inline void MixWord(W& u, W& v)
{
    v ^= u;
    u = Rot(u, 2) ^ v;
    v = Rot(v, 14) ^ u;
    u = Rot(u, 10) ^ v;
    v = Rot(v, 1);
}

// One step of a sub-permutation on its (tweaked) words x, with the step's
// two constants.
template <typename W>
inline void Step(W x[8], W c0, W c4)
{
    SubCrumb(x[0], x[1], x[2], x[3]);
    SubCrumb(x[5], x[6], x[7], x[4]);
    MixWord(x[0], x[4]);
    MixWord(x[1], x[5]);
    MixWord(x[2], x[6]);
    MixWord(x[3], x[7]);
    x[0] ^= c0;
    x[4] ^= c4;
}

// Step constants in the form the steps use them: lanes 0 to 3 side by side,
// lane 4 alone.
struct StepConstants {
    uint32_t c0[8][4], c4[8][4];
    uint32_t l4c0[8], l4c4[8];
};

constexpr StepConstants MakeStepConstants()
{
    StepConstants p{};
    for (int r = 0; r < 8; ++r) {
        for (int j = 0; j < 4; ++j) {
            p.c0[r][j] = LUFFA_C[j][r][0];
            p.c4[r][j] = LUFFA_C[j][r][1];
        }
        p.l4c0[r] = LUFFA_C[4][r][0];
        p.l4c4[r] = LUFFA_C[4][r][1];
    }
    return p;
}

constexpr StepConstants STEP_CONSTANTS = MakeStepConstants();

inline Word4 Load4(const uint32_t* p)
{
    Word4 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// Multiplication by 2 of a 256-bit lane: words (a0..a7) become
// (a7, a0^a7, a1, a2^a7, a3^a7, a4, a5, a6).
inline void Times2(uint32_t x[8])
{
    const uint32_t t = x[7];
    x[7] = x[6];
    x[6] = x[5];
    x[5] = x[4];
    x[4] = x[3] ^ t;
    x[3] = x[2] ^ t;
    x[2] = x[1];
    x[1] = x[0] ^ t;
    x[0] = t;
}

// y = (x times 2) XOR z, lane by lane.
inline void Times2Xor(uint32_t y[8], const uint32_t x[8], const uint32_t z[8])
{
    uint32_t t[8];
    std::memcpy(t, x, sizeof(t));
    Times2(t);
    for (int k = 0; k < 8; ++k) y[k] = t[k] ^ z[k];
}

// Message injection of block m into the five lanes.
void Inject(uint32_t V[5][8], const uint32_t m[8])
{
    uint32_t t[8], b[8];
    for (int k = 0; k < 8; ++k) t[k] = V[0][k] ^ V[1][k] ^ V[2][k] ^ V[3][k] ^ V[4][k];
    Times2(t);
    for (int j = 0; j < 5; ++j) {
        for (int k = 0; k < 8; ++k) V[j][k] ^= t[k];
    }

    Times2Xor(b, V[0], V[1]);
    Times2Xor(V[1], V[1], V[2]);
    Times2Xor(V[2], V[2], V[3]);
    Times2Xor(V[3], V[3], V[4]);
    Times2Xor(V[4], V[4], V[0]);

    Times2Xor(V[0], b, V[4]);
    Times2Xor(V[4], V[4], V[3]);
    Times2Xor(V[3], V[3], V[2]);
    Times2Xor(V[2], V[2], V[1]);
    Times2Xor(V[1], V[1], b);

    std::memcpy(t, m, sizeof(t));
    for (int j = 0; j < 5; ++j) {
        for (int k = 0; k < 8; ++k) V[j][k] ^= t[k];
        Times2(t);
    }
}

// The five sub-permutations, each on its own lane after the tweak.
void Permute(uint32_t V[5][8])
{
    for (int j = 1; j < 5; ++j) {
        for (int k = 4; k < 8; ++k) V[j][k] = RotL32(V[j][k], j);
    }
    // Word k of lanes 0 to 3 as one vector.
    uint32_t cols[8][4];
    for (int k = 0; k < 8; ++k) {
        for (int j = 0; j < 4; ++j) cols[k][j] = V[j][k];
    }
    Word4 x[8];
    for (int k = 0; k < 8; ++k) x[k] = Load4(cols[k]);
    uint32_t x4[8];
    std::memcpy(x4, V[4], sizeof(x4));
    // Eight steps on the four lanes and on lane 4.
    for (int r = 0; r < 8; ++r) {
        Step(x, Load4(STEP_CONSTANTS.c0[r]), Load4(STEP_CONSTANTS.c4[r]));
        Step(x4, STEP_CONSTANTS.l4c0[r], STEP_CONSTANTS.l4c4[r]);
    }
    std::memcpy(cols, x, sizeof(cols));
    for (int k = 0; k < 8; ++k) {
        for (int j = 0; j < 4; ++j) V[j][k] = cols[k][j];
    }
    std::memcpy(V[4], x4, sizeof(x4));
}

void Round(uint32_t V[5][8], const unsigned char* block)
{
    uint32_t m[8];
    for (int k = 0; k < 8; ++k) m[k] = ReadBE32(block + 4 * k);
    Inject(V, m);
    Permute(V);
}

// Writes the XOR of the five lanes as eight big-endian words.
void OutputHalf(const uint32_t V[5][8], unsigned char* out)
{
    for (int k = 0; k < 8; ++k) WriteBE32(out + 4 * k, V[0][k] ^ V[1][k] ^ V[2][k] ^ V[3][k] ^ V[4][k]);
}

} // namespace

void Luffa512Init(Luffa512Context* ctx)
{
    std::memcpy(ctx->V, LUFFA_IV, sizeof(ctx->V));
    ctx->fill = 0;
}

void Luffa512Update(Luffa512Context* ctx, const unsigned char* data, size_t len)
{
    uint32_t V[5][8];
    std::memcpy(V, ctx->V, sizeof(V));
    ctx->fill = FeedBlocks<sizeof(ctx->buffer)>(ctx->buffer, ctx->fill, data, len,
                                                [&](const unsigned char* block) { Round(V, block); });
    std::memcpy(ctx->V, V, sizeof(V));
}

void Luffa512Close(Luffa512Context* ctx, unsigned char* out)
{
    // Padding: one 1 bit, then zeros to the end of the block; no length.
    ctx->buffer[ctx->fill] = 0x80;
    std::memset(ctx->buffer + ctx->fill + 1, 0, sizeof(ctx->buffer) - ctx->fill - 1);
    Round(ctx->V, ctx->buffer);

    std::memset(ctx->buffer, 0, sizeof(ctx->buffer));
    Round(ctx->V, ctx->buffer);
    OutputHalf(ctx->V, out);
    Round(ctx->V, ctx->buffer);
    OutputHalf(ctx->V, out + 32);

    Luffa512Init(ctx);
}
