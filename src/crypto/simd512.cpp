// SIMD-512: buffering, the final length block, the portable compression
// function, and the choice of the fastest compression path.
#include "crypto/simd512.h"

#include "crypto/block_feed.h"
#include "crypto/common.h"
#include "crypto/simd512_impl.h"

#include <cstring>
#include <utility>

namespace simd512 {
namespace {

// The initial value: the normal-mode compression, from an all-zero state,
// of the block holding "SIMD-512 v1.1" and zero bytes.
constexpr uint32_t SIMD512_IV[32] = {
    0x0ba16b95, 0x72f999ad, 0x9fecc2ae, 0xba3264fc, 0x5e894929, 0x8e9f30e5, 0x2f1daa37, 0xf0f2c558,
    0xac506643, 0xa90635a5, 0xe25b878b, 0xaab7878f, 0x88817f7a, 0x0a02892b, 0x559a7550, 0x598f657e,
    0x7eef60a1, 0x6b70e3e8, 0x9c1714d1, 0xb958e2a8, 0xab02675e, 0xed1c014f, 0xcd8d65bb, 0xfdb7a257,
    0x09254899, 0xd699c7bc, 0x9019b6dc, 0x2b9022e4, 0x8fa14956, 0x21bf9bd3, 0xb94d0943, 0x6ffddc22,
};

// Partial reduction modulo 257 (256 = -1): the result is congruent and far smaller.
inline int32_t Reduce(int32_t x) { return (x & 255) - (x >> 8); }

// The exact representative in -128..128.
inline int32_t ReduceExact(int32_t x)
{
    int32_t r = x % 257;
    if (r < 0) r += 257;
    return r > 128 ? r - 257 : r;
}

// 16-point transform with root 2 (= 41^16): v[i] becomes the sum of
// v[j] * 2^(i*j), partially reduced. Radix-2 decimation in frequency,
// then the bit-reversed output put back in order.
void Transform16(int32_t v[16])
{
    for (int h = 8; h >= 1; h >>= 1) {
        const int step = 8 / h;
        for (int b = 0; b < 16; b += 2 * h) {
            for (int k = 0; k < h; ++k) {
                const int32_t a = v[b + k], c = v[b + k + h];
                v[b + k] = a + c;
                v[b + k + h] = Reduce((a - c) * (int32_t{1} << (k * step)));
            }
        }
    }
    static constexpr int BITREV[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    int32_t t[16];
    for (int i = 0; i < 16; ++i) t[BITREV[i]] = v[i];
    std::memcpy(v, t, sizeof(t));
}

// The 256-point transform of the block (byte j the coefficient of X^j)
// plus the mode's offset, as the 16 x 16 split: index j = 16*j1 + j2,
// output i = i1 + 16*i2; 16-point transforms over j1, the twiddles
// 41^(i1*j2), then 16-point transforms over j2.
void TransformPortable(int16_t y[256], const unsigned char* block, bool fFinal)
{
    int32_t z[16][16];
    int32_t v[16];
    for (int j2 = 0; j2 < 16; ++j2) {
        for (int j1 = 0; j1 < 16; ++j1) v[j1] = j1 < 8 ? block[16 * j1 + j2] : 0;
        Transform16(v);
        for (int i1 = 0; i1 < 16; ++i1) z[i1][j2] = Reduce(v[i1] * TABLES.twiddle[i1][j2]);
    }
    const int16_t* offset = TABLES.offset[fFinal ? 1 : 0];
    for (int i1 = 0; i1 < 16; ++i1) {
        std::memcpy(v, z[i1], sizeof(v));
        Transform16(v);
        for (int i2 = 0; i2 < 16; ++i2) {
            const int i = i1 + 16 * i2;
            y[i] = static_cast<int16_t>(ReduceExact(v[i2] + offset[i]));
        }
    }
}

// The two inner codes: 32 groups of eight words, each word two 16-bit
// products (low half from l, high half from h).
inline uint32_t CodeWord(int l, int h, int m)
{
    return uint32_t{static_cast<uint16_t>(l * m)} | (uint32_t{static_cast<uint16_t>(h * m)} << 16);
}

void ExpandPortable(uint32_t w[32][8], const int16_t y[256])
{
    for (int g = 0; g < 16; ++g) {
        for (int k = 0; k < 8; ++k) w[g][k] = CodeWord(y[16 * g + 2 * k], y[16 * g + 2 * k + 1], CODE_MUL_NEAR);
    }
    for (int g = 0; g < 8; ++g) {
        for (int k = 0; k < 8; ++k) {
            w[16 + g][k] = CodeWord(y[16 * g + 2 * k], y[16 * g + 2 * k + 128], CODE_MUL_FAR);
            w[24 + g][k] = CodeWord(y[16 * g + 2 * k + 1], y[16 * g + 2 * k + 129], CODE_MUL_FAR);
        }
    }
}

inline uint32_t If(uint32_t x, uint32_t y, uint32_t z) { return ((y ^ z) & x) ^ z; }
inline uint32_t Maj(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | ((x | y) & z); }

// One step on the eight lanes of rows a, b, c, d with message words m.
template <int K>
inline void StepPortable(uint32_t a[8], uint32_t b[8], uint32_t c[8], uint32_t d[8], const uint32_t m[8])
{
    constexpr Step st = STEPS.step[K];
    uint32_t r[8], na[8];
    for (int j = 0; j < 8; ++j) r[j] = RotL32(a[j], st.r);
    for (int j = 0; j < 8; ++j) {
        const uint32_t f = st.maj ? Maj(a[j], b[j], c[j]) : If(a[j], b[j], c[j]);
        na[j] = d[j] + m[j] + f;
    }
    for (int j = 0; j < 8; ++j) {
        d[j] = c[j];
        c[j] = b[j];
        b[j] = r[j];
        a[j] = RotL32(na[j], st.s) + r[j ^ st.c];
    }
}

template <int... K>
inline void StepsPortable(uint32_t x[32], const uint32_t w[32][8], const uint32_t old[32],
                          std::integer_sequence<int, K...>)
{
    (StepPortable<K>(x, x + 8, x + 16, x + 24, STEPS.step[K].msg < 32 ? w[STEPS.step[K].msg] : old + 8 * (STEPS.step[K].msg - 32)), ...);
}

} // namespace

void CompressPortable(uint32_t state[32], const unsigned char* block, bool fFinal)
{
    int16_t y[256];
    uint32_t w[32][8];
    TransformPortable(y, block, fFinal);
    ExpandPortable(w, y);
    uint32_t old[32], x[32];
    std::memcpy(old, state, sizeof(old));
    for (int i = 0; i < 32; ++i) x[i] = state[i] ^ ReadLE32(block + 4 * i);
    StepsPortable(x, w, old, std::make_integer_sequence<int, 36>());
    std::memcpy(state, x, sizeof(x));
}

void Compress(uint32_t state[32], const unsigned char* block, bool fFinal)
{
#if defined(__x86_64__)
    if (Avx2Usable()) {
        CompressAvx2(state, block, fFinal);
    } else {
        CompressSse2(state, block, fFinal);
    }
#else
    CompressPortable(state, block, fFinal);
#endif
}

} // namespace simd512

void Simd512Init(Simd512Context* ctx)
{
    std::memcpy(ctx->state, simd512::SIMD512_IV, sizeof(ctx->state));
    ctx->fill = 0;
    ctx->countLow = 0;
    ctx->countHigh = 0;
}

void Simd512Update(Simd512Context* ctx, const unsigned char* data, size_t len)
{
    ctx->fill = FeedBlocks<sizeof(ctx->buffer)>(ctx->buffer, ctx->fill, data, len, [&](const unsigned char* block) {
        simd512::Compress(ctx->state, block, false);
        if (++ctx->countLow == 0) ++ctx->countHigh;
    });
}

void Simd512Close(Simd512Context* ctx, unsigned char* out)
{
    Simd512CloseExtraBits(ctx, 0, 0, out);
}

void Simd512CloseExtraBits(Simd512Context* ctx, unsigned char ub, unsigned n, unsigned char* out)
{
    // The last partial block is filled with zero bytes only, no padding bit:
    // the length block tells such messages apart.
    if (ctx->fill > 0 || n > 0) {
        std::memset(ctx->buffer + ctx->fill, 0, sizeof(ctx->buffer) - ctx->fill);
        ctx->buffer[ctx->fill] = static_cast<unsigned char>(ub & (0xFFu << (8 - n)));
        simd512::Compress(ctx->state, ctx->buffer, false);
    }
    const uint64_t blocks = (uint64_t{ctx->countHigh} << 32) | ctx->countLow;
    const uint64_t bits = 1024 * blocks + 8 * uint64_t{ctx->fill} + n;
    std::memset(ctx->buffer, 0, sizeof(ctx->buffer));
    WriteLE64(ctx->buffer, bits);
    simd512::Compress(ctx->state, ctx->buffer, true);
    for (int i = 0; i < 16; ++i) WriteLE32(out + 4 * i, ctx->state[i]);
    Simd512Init(ctx);
}
