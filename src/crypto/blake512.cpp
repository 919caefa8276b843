// BLAKE-512: block compression with fully unrolled rounds, buffered absorb
// and the final padding, which goes through the same block step.
#include "crypto/blake512.h"

#include "crypto/block_feed.h"
#include "crypto/common.h"

#include <cstring>
#include <utility>

namespace {

// Hashes a message in 128-byte blocks, with the chaining value, bit counter and partial block
// carried in a caller-owned context. Blake512Init must run before the first message;
// Blake512Update then compresses each block as it fills, and Blake512Close pads and writes the
// digest. The padding is fed through Blake512Update too, which advances the counter by a full
// block each time, so Finish first sets the counter back to compensate.
constexpr uint64_t BLAKE512_IV[8] = {
    0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL, 0xa54ff53a5f1d36f1ULL,
    0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL, 0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL,
};

// Leading hexadecimal digits of pi.
constexpr uint64_t BLAKE512_C[16] = {
    0x243f6a8885a308d3ULL, 0x13198a2e03707344ULL, 0xa4093822299f31d0ULL, 0x082efa98ec4e6c89ULL,
    0x452821e638d01377ULL, 0xbe5466cf34e90c6cULL, 0xc0ac29b7c97c50ddULL, 0x3f84d5b5b5470917ULL,
    0x9216d5d98979fb1bULL, 0xd1310ba698dfb5acULL, 0x2ffd72dbd01adfb7ULL, 0xb8e1afed6a267e96ULL,
    0xba7c9045f12c7f99ULL, 0x24a19947b3916cf7ULL, 0x0801f2e2858efc16ULL, 0x636920d871574e69ULL,
};

// Message permutations; round r uses row r mod 10.
constexpr unsigned char BLAKE512_SIGMA[10][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4},
    {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13},
    {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11},
    {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5},
    {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
};

constexpr size_t BLOCK = 128;

// G on words (a, b, c, d) with index i of round r; all indices are constants.
template <int R, int I, int A, int B, int C, int D>
__attribute__((always_inline)) inline void G(uint64_t* v, const uint64_t* m)
{
    // Round 1 with I = 0 gives x = 14 and y = 10: the first half mixes m[14] ^ C[10], the second
    // m[10] ^ C[14].
    constexpr int x = BLAKE512_SIGMA[R % 10][2 * I];
    constexpr int y = BLAKE512_SIGMA[R % 10][2 * I + 1];
    v[A] += v[B] + (m[x] ^ BLAKE512_C[y]);
    v[D] = RotR64(v[D] ^ v[A], 32);
    v[C] += v[D];
    v[B] = RotR64(v[B] ^ v[C], 25);
    v[A] += v[B] + (m[y] ^ BLAKE512_C[x]);
    v[D] = RotR64(v[D] ^ v[A], 16);
    v[C] += v[D];
    v[B] = RotR64(v[B] ^ v[C], 11);
}

template <int R>
__attribute__((always_inline)) inline void Round(uint64_t* v, const uint64_t* m)
{
    // The first four calls work on the columns of the 4x4 state, the last four on its diagonals.
    // Calls within a group share no words, but the diagonals need the finished columns.
    G<R, 0, 0, 4, 8, 12>(v, m);
    G<R, 1, 1, 5, 9, 13>(v, m);
    G<R, 2, 2, 6, 10, 14>(v, m);
    G<R, 3, 3, 7, 11, 15>(v, m);
    G<R, 4, 0, 5, 10, 15>(v, m);
    G<R, 5, 1, 6, 11, 12>(v, m);
    G<R, 6, 2, 7, 8, 13>(v, m);
    G<R, 7, 3, 4, 9, 14>(v, m);
}

template <int... R>
__attribute__((always_inline)) inline void Rounds(uint64_t* v, const uint64_t* m, std::integer_sequence<int, R...>)
{
    (Round<R>(v, m), ...);
}

} // namespace

void Blake512Compress(uint64_t* h, const uint64_t* s, uint64_t t0, uint64_t t1, const unsigned char* block)
{
    uint64_t m[16];
    for (int i = 0; i < 16; ++i) m[i] = ReadBE64(block + 8 * i);
    uint64_t v[16] = {
        h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7],
        s[0] ^ BLAKE512_C[0], s[1] ^ BLAKE512_C[1], s[2] ^ BLAKE512_C[2], s[3] ^ BLAKE512_C[3],
        t0 ^ BLAKE512_C[4], t0 ^ BLAKE512_C[5], t1 ^ BLAKE512_C[6], t1 ^ BLAKE512_C[7],
    };
    Rounds(v, m, std::make_integer_sequence<int, 16>{});
    for (int i = 0; i < 8; ++i) h[i] ^= s[i % 4] ^ v[i] ^ v[i + 8];
}

void Blake512Init(Blake512Context* ctx)
{
    std::memcpy(ctx->h, BLAKE512_IV, sizeof(ctx->h));
    std::memset(ctx->s, 0, sizeof(ctx->s));
    ctx->t0 = 0;
    ctx->t1 = 0;
    ctx->fill = 0;
}

void Blake512Update(Blake512Context* ctx, const unsigned char* data, size_t len)
{
    size_t fill = ctx->fill;
    // An input that exactly fills the buffer does not stop here, so fill stays below 128 on
    // return. Zero length always ends here without touching data.
    if (len < BLOCK - fill) {
        if (len) std::memcpy(ctx->buf + fill, data, len);
        ctx->fill = fill + len;
        return;
    }
    // Works on local copies; the salt is only read, so it is not written back.
    uint64_t h[8], s[4];
    std::memcpy(h, ctx->h, sizeof(h));
    std::memcpy(s, ctx->s, sizeof(s));
    uint64_t t0 = ctx->t0, t1 = ctx->t1;
    fill = FeedBlocks<BLOCK>(ctx->buf, fill, data, len, [&](const unsigned char* block) {
        // The counter includes the block about to be compressed. A sum below 1024 means the low
        // word wrapped, which carries into t1.
        t0 += 1024;
        if (t0 < 1024) ++t1;
        Blake512Compress(h, s, t0, t1, block);
    });
    std::memcpy(ctx->h, h, sizeof(h));
    ctx->t0 = t0;
    ctx->t1 = t1;
    ctx->fill = fill;
}

namespace {

// Finishes a message that ends with n (0..7) further bits, the top bits of ub.
void Finish(Blake512Context* ctx, unsigned ub, unsigned n, unsigned char* out)
{
    const size_t fill = ctx->fill;
    const uint64_t bitLen = 8 * fill + n;
    // Length field, taken before the counter is adjusted: t1, then t0 + bitLen.
    unsigned char len[16];
    WriteBE64(len, ctx->t1);
    // t0 is a multiple of 1024 and bitLen is at most 1023, so this sum cannot carry.
    WriteBE64(len + 8, ctx->t0 + bitLen);

    // Set the counter so that the block step's +1024 leaves the bit count of
    // the message for a block with message bits, and 0 for one without.
    if (fill == 0 && n == 0) {
        // Adding 1024 wraps t0 to 0, and the carry wraps t1 to 0 as well.
        ctx->t0 = 0 - uint64_t{1024};
        ctx->t1 = ~uint64_t{0};
    } else if (ctx->t0 == 0) {
        // With bitLen = 24, the block step wraps t0 to 24 and its carry restores the 1 taken from
        // t1.
        ctx->t0 = 0 - uint64_t{1024} + bitLen;
        ctx->t1 -= 1;
    } else {
        // Here t0 is at least 1024, so no borrow from t1 is needed.
        ctx->t0 -= 1024 - bitLen;
    }

    unsigned char pad[BLOCK];
    const unsigned z = 0x80u >> n;
    // Keeps the top n bits of ub and sets the bit after them: n = 3 gives z = 0x10, n = 0 gives
    // 0x80.
    pad[0] = static_cast<unsigned char>((ub & (0u - z)) | z);
    // 894 is 1024 less the 128-bit length and the two marker bits. At fill = 111 both markers
    // share one byte, pad[0] = 0x81, hence the OR below.
    if (bitLen <= 894) {
        std::memset(pad + 1, 0, 111 - fill);
        pad[111 - fill] |= 0x01;
        std::memcpy(pad + 112 - fill, len, 16);
        Blake512Update(ctx, pad, BLOCK - fill);
    } else {
        std::memset(pad + 1, 0, 127 - fill);
        Blake512Update(ctx, pad, BLOCK - fill);
        // The first padding block emptied the buffer, and this second one holds no message bits,
        // so its counter must come out as 0.
        ctx->t0 = 0 - uint64_t{1024};
        ctx->t1 = ~uint64_t{0};
        std::memset(pad, 0, 111);
        pad[111] = 0x01;
        std::memcpy(pad + 112, len, 16);
        Blake512Update(ctx, pad, BLOCK);
    }
    for (int i = 0; i < 8; ++i) WriteBE64(out + 8 * i, ctx->h[i]);
    Blake512Init(ctx);
}

} // namespace

void Blake512Close(Blake512Context* ctx, unsigned char* out)
{
    Finish(ctx, 0, 0, out);
}
