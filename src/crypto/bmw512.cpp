// BMW-512: the compression (f0 sums, two expand1 and fourteen expand2 steps,
// f2 folding) written out in full, buffered absorb, padding and the final
// compression under a constant chaining value.
#include "crypto/bmw512.h"

#include "crypto/block_feed.h"
#include "crypto/common.h"

#include <cstring>

namespace {

constexpr size_t BLOCK = 128;

// Word i holds the bytes 0x80 + 8i .. 0x87 + 8i, the first most significant.
constexpr uint64_t BMW512_IV[16] = {
    0x8081828384858687ULL, 0x88898a8b8c8d8e8fULL, 0x9091929394959697ULL, 0x98999a9b9c9d9e9fULL,
    0xa0a1a2a3a4a5a6a7ULL, 0xa8a9aaabacadaeafULL, 0xb0b1b2b3b4b5b6b7ULL, 0xb8b9babbbcbdbebfULL,
    0xc0c1c2c3c4c5c6c7ULL, 0xc8c9cacbcccdcecfULL, 0xd0d1d2d3d4d5d6d7ULL, 0xd8d9dadbdcdddedfULL,
    0xe0e1e2e3e4e5e6e7ULL, 0xe8e9eaebecedeeefULL, 0xf0f1f2f3f4f5f6f7ULL, 0xf8f9fafbfcfdfeffULL,
};

// Chaining input of the final compression: word i = 0xaaaaaaaaaaaaaaa0 + i.
constexpr uint64_t BMW512_FINAL[16] = {
    0xaaaaaaaaaaaaaaa0ULL, 0xaaaaaaaaaaaaaaa1ULL, 0xaaaaaaaaaaaaaaa2ULL, 0xaaaaaaaaaaaaaaa3ULL,
    0xaaaaaaaaaaaaaaa4ULL, 0xaaaaaaaaaaaaaaa5ULL, 0xaaaaaaaaaaaaaaa6ULL, 0xaaaaaaaaaaaaaaa7ULL,
    0xaaaaaaaaaaaaaaa8ULL, 0xaaaaaaaaaaaaaaa9ULL, 0xaaaaaaaaaaaaaaaaULL, 0xaaaaaaaaaaaaaaabULL,
    0xaaaaaaaaaaaaaaacULL, 0xaaaaaaaaaaaaaaadULL, 0xaaaaaaaaaaaaaaaeULL, 0xaaaaaaaaaaaaaaafULL,
};

inline uint64_t S0(uint64_t x) { return (x >> 1) ^ (x << 3) ^ RotL64(x, 4) ^ RotL64(x, 37); }
inline uint64_t S1(uint64_t x) { return (x >> 1) ^ (x << 2) ^ RotL64(x, 13) ^ RotL64(x, 43); }
inline uint64_t S2(uint64_t x) { return (x >> 2) ^ (x << 1) ^ RotL64(x, 19) ^ RotL64(x, 53); }
inline uint64_t S3(uint64_t x) { return (x >> 2) ^ (x << 2) ^ RotL64(x, 28) ^ RotL64(x, 59); }
inline uint64_t S4(uint64_t x) { return (x >> 1) ^ x; }
inline uint64_t S5(uint64_t x) { return (x >> 2) ^ x; }

// The added element of expansion step J. Each rotation amount is the reduced
// message index plus one; the constant is K_(J+16) = (J+16) * 0x0555555555555555.
template <int J>
__attribute__((always_inline)) inline uint64_t AddElement(const uint64_t* m, const uint64_t* h)
{
    constexpr int a = J, b = (J + 3) % 16, c = (J + 10) % 16;
    constexpr uint64_t k = uint64_t{J + 16} * 0x0555555555555555ULL;
    return (RotL64(m[a], a + 1) + RotL64(m[b], b + 1) - RotL64(m[c], c + 1) + k) ^ h[(J + 7) % 16];
}

template <int J>
__attribute__((always_inline)) inline uint64_t Expand1(const uint64_t* q, const uint64_t* m, const uint64_t* h)
{
    return S1(q[J - 16]) + S2(q[J - 15]) + S3(q[J - 14]) + S0(q[J - 13]) +
           S1(q[J - 12]) + S2(q[J - 11]) + S3(q[J - 10]) + S0(q[J - 9]) +
           S1(q[J - 8]) + S2(q[J - 7]) + S3(q[J - 6]) + S0(q[J - 5]) +
           S1(q[J - 4]) + S2(q[J - 3]) + S3(q[J - 2]) + S0(q[J - 1]) + AddElement<J - 16>(m, h);
}

template <int J>
__attribute__((always_inline)) inline uint64_t Expand2(const uint64_t* q, const uint64_t* m, const uint64_t* h)
{
    return q[J - 16] + RotL64(q[J - 15], 5) + q[J - 14] + RotL64(q[J - 13], 11) +
           q[J - 12] + RotL64(q[J - 11], 27) + q[J - 10] + RotL64(q[J - 9], 32) +
           q[J - 8] + RotL64(q[J - 7], 37) + q[J - 6] + RotL64(q[J - 5], 43) +
           q[J - 4] + RotL64(q[J - 3], 53) + S4(q[J - 2]) + S5(q[J - 1]) + AddElement<J - 16>(m, h);
}

} // namespace

void Bmw512Compress(const uint64_t* h, const uint64_t* m, uint64_t* hOut)
{
    uint64_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = m[i] ^ h[i];

    // f0: Q_j = s_(j mod 5)(W_j) + H_(j+1).
    uint64_t q[32];
    q[0] = S0(x[5] - x[7] + x[10] + x[13] + x[14]) + h[1];
    q[1] = S1(x[6] - x[8] + x[11] + x[14] - x[15]) + h[2];
    q[2] = S2(x[0] + x[7] + x[9] - x[12] + x[15]) + h[3];
    q[3] = S3(x[0] - x[1] + x[8] - x[10] + x[13]) + h[4];
    q[4] = S4(x[1] + x[2] + x[9] - x[11] - x[14]) + h[5];
    q[5] = S0(x[3] - x[2] + x[10] - x[12] + x[15]) + h[6];
    q[6] = S1(x[4] - x[0] - x[3] - x[11] + x[13]) + h[7];
    q[7] = S2(x[1] - x[4] - x[5] - x[12] - x[14]) + h[8];
    q[8] = S3(x[2] - x[5] - x[6] + x[13] - x[15]) + h[9];
    q[9] = S4(x[0] - x[3] + x[6] - x[7] + x[14]) + h[10];
    q[10] = S0(x[8] - x[1] - x[4] - x[7] + x[15]) + h[11];
    q[11] = S1(x[8] - x[0] - x[2] - x[5] + x[9]) + h[12];
    q[12] = S2(x[1] + x[3] - x[6] - x[9] + x[10]) + h[13];
    q[13] = S3(x[2] + x[4] + x[7] + x[10] + x[11]) + h[14];
    q[14] = S4(x[3] - x[5] + x[8] - x[11] - x[12]) + h[15];
    q[15] = S0(x[12] - x[4] - x[6] - x[9] + x[13]) + h[0];

    // f1: two steps of the first kind, fourteen of the second.
    q[16] = Expand1<16>(q, m, h);
    q[17] = Expand1<17>(q, m, h);
    q[18] = Expand2<18>(q, m, h);
    q[19] = Expand2<19>(q, m, h);
    q[20] = Expand2<20>(q, m, h);
    q[21] = Expand2<21>(q, m, h);
    q[22] = Expand2<22>(q, m, h);
    q[23] = Expand2<23>(q, m, h);
    q[24] = Expand2<24>(q, m, h);
    q[25] = Expand2<25>(q, m, h);
    q[26] = Expand2<26>(q, m, h);
    q[27] = Expand2<27>(q, m, h);
    q[28] = Expand2<28>(q, m, h);
    q[29] = Expand2<29>(q, m, h);
    q[30] = Expand2<30>(q, m, h);
    q[31] = Expand2<31>(q, m, h);

    // f2: fold the expanded words into the new chaining value.
    const uint64_t xl = q[16] ^ q[17] ^ q[18] ^ q[19] ^ q[20] ^ q[21] ^ q[22] ^ q[23];
    const uint64_t xh = xl ^ q[24] ^ q[25] ^ q[26] ^ q[27] ^ q[28] ^ q[29] ^ q[30] ^ q[31];
    hOut[0] = ((xh << 5) ^ (q[16] >> 5) ^ m[0]) + (xl ^ q[24] ^ q[0]);
    hOut[1] = ((xh >> 7) ^ (q[17] << 8) ^ m[1]) + (xl ^ q[25] ^ q[1]);
    hOut[2] = ((xh >> 5) ^ (q[18] << 5) ^ m[2]) + (xl ^ q[26] ^ q[2]);
    hOut[3] = ((xh >> 1) ^ (q[19] << 5) ^ m[3]) + (xl ^ q[27] ^ q[3]);
    hOut[4] = ((xh >> 3) ^ q[20] ^ m[4]) + (xl ^ q[28] ^ q[4]);
    hOut[5] = ((xh << 6) ^ (q[21] >> 6) ^ m[5]) + (xl ^ q[29] ^ q[5]);
    hOut[6] = ((xh >> 4) ^ (q[22] << 6) ^ m[6]) + (xl ^ q[30] ^ q[6]);
    hOut[7] = ((xh >> 11) ^ (q[23] << 2) ^ m[7]) + (xl ^ q[31] ^ q[7]);
    hOut[8] = RotL64(hOut[4], 9) + (xh ^ q[24] ^ m[8]) + ((xl << 8) ^ q[23] ^ q[8]);
    hOut[9] = RotL64(hOut[5], 10) + (xh ^ q[25] ^ m[9]) + ((xl >> 6) ^ q[16] ^ q[9]);
    hOut[10] = RotL64(hOut[6], 11) + (xh ^ q[26] ^ m[10]) + ((xl << 6) ^ q[17] ^ q[10]);
    hOut[11] = RotL64(hOut[7], 12) + (xh ^ q[27] ^ m[11]) + ((xl << 4) ^ q[18] ^ q[11]);
    hOut[12] = RotL64(hOut[0], 13) + (xh ^ q[28] ^ m[12]) + ((xl >> 3) ^ q[19] ^ q[12]);
    hOut[13] = RotL64(hOut[1], 14) + (xh ^ q[29] ^ m[13]) + ((xl >> 4) ^ q[20] ^ q[13]);
    hOut[14] = RotL64(hOut[2], 15) + (xh ^ q[30] ^ m[14]) + ((xl >> 7) ^ q[21] ^ q[14]);
    hOut[15] = RotL64(hOut[3], 16) + (xh ^ q[31] ^ m[15]) + ((xl >> 2) ^ q[22] ^ q[15]);
}

namespace {

void ReadBlock(uint64_t* m, const unsigned char* block)
{
    for (int i = 0; i < 16; ++i) m[i] = ReadLE64(block + 8 * i);
}

} // namespace

void Bmw512Init(Bmw512Context* ctx)
{
    std::memcpy(ctx->h, BMW512_IV, sizeof(ctx->h));
    ctx->fill = 0;
    ctx->bitCount = 0;
}

void Bmw512Update(Bmw512Context* ctx, const unsigned char* data, size_t len)
{
    ctx->bitCount += static_cast<uint64_t>(len) << 3;
    size_t fill = ctx->fill;
    // Each compression writes into the other of two chaining arrays.
    uint64_t local[16];
    uint64_t* cur = ctx->h;
    uint64_t* next = local;
    fill = FeedBlocks<BLOCK>(ctx->buf, fill, data, len, [&](const unsigned char* block) {
        uint64_t m[16];
        ReadBlock(m, block);
        Bmw512Compress(cur, m, next);
        uint64_t* t = cur;
        cur = next;
        next = t;
    });
    if (cur != ctx->h) std::memcpy(ctx->h, cur, sizeof(ctx->h));
    ctx->fill = fill;
}

namespace {

// Finishes a message that ends with n (0..7) further bits, the top bits of ub.
void Finish(Bmw512Context* ctx, unsigned ub, unsigned n, unsigned char* out)
{
    unsigned char* buf = ctx->buf;
    size_t fill = ctx->fill;
    const unsigned z = 0x80u >> n;
    buf[fill++] = static_cast<unsigned char>((ub & (0u - z)) | z);

    uint64_t m[16], h1[16], h2[16];
    const uint64_t* h = ctx->h;
    if (fill > BLOCK - 8) {
        // No room for the length: it goes into a block of its own.
        std::memset(buf + fill, 0, BLOCK - fill);
        ReadBlock(m, buf);
        Bmw512Compress(h, m, h1);
        h = h1;
        fill = 0;
    }
    std::memset(buf + fill, 0, BLOCK - 8 - fill);
    WriteLE64(buf + BLOCK - 8, ctx->bitCount + n);
    ReadBlock(m, buf);
    Bmw512Compress(h, m, h2);

    // The chaining value becomes the message of a compression under the
    // constant chaining value (as words, its little-endian block form).
    Bmw512Compress(BMW512_FINAL, h2, h1);
    for (int i = 0; i < 8; ++i) WriteLE64(out + 8 * i, h1[8 + i]);
    Bmw512Init(ctx);
}

} // namespace

void Bmw512Close(Bmw512Context* ctx, unsigned char* out)
{
    Finish(ctx, 0, 0, out);
}
