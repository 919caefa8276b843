// Skein-512-512: Threefish-512 block steps chained in UBI mode, with the
// precomputed chaining value of the 512-bit-output configuration.
#include "crypto/skein512.h"

#include "crypto/common.h"

#include <cstring>

namespace {

// Chaining value after the configuration block for a 512-bit output.
// clang-format off
const uint64_t SKEIN512_IV[8] = {
    0x4903ADFF749C51CEULL, 0x0D95DE399746DF03ULL, 0x8FD1934127C79BCEULL, 0x9A255629FF352CB1ULL,
    0x5DB62599DF6CA7B0ULL, 0xEABE394CA9D5C3F4ULL, 0x991112C71A75B523ULL, 0xAE18A40B660FCC33ULL,
};
// clang-format on

const uint64_t KEY_PARITY = 0x1BD11BDAA9FC1A22ULL;
const uint64_t FLAG_FIRST = 1ULL << 62;
const uint64_t FLAG_FINAL = 1ULL << 63;
const uint64_t FLAG_BITPAD = 1ULL << 55;
const uint64_t TYPE_MSG = 48ULL << 56;
const uint64_t TYPE_OUT = 63ULL << 56;

#define SKEIN_MIX(a, b, r)                                                                                             \
    do {                                                                                                               \
        a += b;                                                                                                        \
        b = RotL64(b, r);                                                                                              \
        b ^= a;                                                                                                        \
    } while (0)

// Subkey s: key words (s + i) mod 9, tweak words on 5 and 6, s on 7.
#define SKEIN_INJECT(s)                                                                                                \
    do {                                                                                                               \
        x0 += k[(s) % 9];                                                                                              \
        x1 += k[((s) + 1) % 9];                                                                                        \
        x2 += k[((s) + 2) % 9];                                                                                        \
        x3 += k[((s) + 3) % 9];                                                                                        \
        x4 += k[((s) + 4) % 9];                                                                                        \
        x5 += k[((s) + 5) % 9] + t[(s) % 3];                                                                           \
        x6 += k[((s) + 6) % 9] + t[((s) + 1) % 3];                                                                     \
        x7 += k[((s) + 7) % 9] + (uint64_t)(s);                                                                        \
    } while (0)

// Eight rounds, with the word permutation folded into the choice of pairs
// (it returns to the identity every four rounds), then subkeys s and s + 1
// after rounds 4 and 8.
// clang-format off
#define SKEIN_8ROUNDS(s)                                                                      \
    do {                                                                                      \
        SKEIN_MIX(x0, x1, 46); SKEIN_MIX(x2, x3, 36); SKEIN_MIX(x4, x5, 19); SKEIN_MIX(x6, x7, 37); \
        SKEIN_MIX(x2, x1, 33); SKEIN_MIX(x4, x7, 27); SKEIN_MIX(x6, x5, 14); SKEIN_MIX(x0, x3, 42); \
        SKEIN_MIX(x4, x1, 17); SKEIN_MIX(x6, x3, 49); SKEIN_MIX(x0, x5, 36); SKEIN_MIX(x2, x7, 39); \
        SKEIN_MIX(x6, x1, 44); SKEIN_MIX(x0, x7, 9);  SKEIN_MIX(x2, x5, 54); SKEIN_MIX(x4, x3, 56); \
        SKEIN_INJECT(s);                                                                      \
        SKEIN_MIX(x0, x1, 39); SKEIN_MIX(x2, x3, 30); SKEIN_MIX(x4, x5, 34); SKEIN_MIX(x6, x7, 24); \
        SKEIN_MIX(x2, x1, 13); SKEIN_MIX(x4, x7, 50); SKEIN_MIX(x6, x5, 10); SKEIN_MIX(x0, x3, 17); \
        SKEIN_MIX(x4, x1, 25); SKEIN_MIX(x6, x3, 29); SKEIN_MIX(x0, x5, 39); SKEIN_MIX(x2, x7, 43); \
        SKEIN_MIX(x6, x1, 8);  SKEIN_MIX(x0, x7, 35); SKEIN_MIX(x2, x5, 56); SKEIN_MIX(x4, x3, 22); \
        SKEIN_INJECT((s) + 1);                                                                \
    } while (0)
// clang-format on

// Threefish-512 of the block under key h and tweak (t0, t1), XORed with the
// block into h.
inline void Block(uint64_t* h, const unsigned char* p, uint64_t t0, uint64_t t1)
{
    uint64_t k[9], t[3];
    for (int i = 0; i < 8; ++i)
        k[i] = h[i];
    k[8] = KEY_PARITY ^ k[0] ^ k[1] ^ k[2] ^ k[3] ^ k[4] ^ k[5] ^ k[6] ^ k[7];
    t[0] = t0;
    t[1] = t1;
    t[2] = t0 ^ t1;

    const uint64_t m0 = ReadLE64(p), m1 = ReadLE64(p + 8), m2 = ReadLE64(p + 16), m3 = ReadLE64(p + 24);
    const uint64_t m4 = ReadLE64(p + 32), m5 = ReadLE64(p + 40), m6 = ReadLE64(p + 48), m7 = ReadLE64(p + 56);
    uint64_t x0 = m0, x1 = m1, x2 = m2, x3 = m3, x4 = m4, x5 = m5, x6 = m6, x7 = m7;
    SKEIN_INJECT(0);
    SKEIN_8ROUNDS(1);
    SKEIN_8ROUNDS(3);
    SKEIN_8ROUNDS(5);
    SKEIN_8ROUNDS(7);
    SKEIN_8ROUNDS(9);
    SKEIN_8ROUNDS(11);
    SKEIN_8ROUNDS(13);
    SKEIN_8ROUNDS(15);
    SKEIN_8ROUNDS(17);

    h[0] = x0 ^ m0;
    h[1] = x1 ^ m1;
    h[2] = x2 ^ m2;
    h[3] = x3 ^ m3;
    h[4] = x4 ^ m4;
    h[5] = x5 ^ m5;
    h[6] = x6 ^ m6;
    h[7] = x7 ^ m7;
}

#undef SKEIN_8ROUNDS
#undef SKEIN_INJECT
#undef SKEIN_MIX

// Tweak word T1 of a message block: position bits 64 to 69, type, First.
inline uint64_t MessageTweak1(uint64_t bcount, bool first)
{
    return (bcount >> 58) + TYPE_MSG + (first ? FLAG_FIRST : 0);
}

} // namespace

void Skein512ProcessBlock(uint64_t* h, const unsigned char* block, uint64_t t0, uint64_t t1)
{
    Block(h, block, t0, t1);
}

void Skein512Init(Skein512Context* ctx)
{
    ctx->fill = 0;
    ctx->bcount = 0;
    std::memcpy(ctx->h, SKEIN512_IV, sizeof(ctx->h));
}

void Skein512Update(Skein512Context* ctx, const unsigned char* data, size_t len)
{
    size_t fill = ctx->fill;
    if (len <= 64 - fill) {
        if (len)
            std::memcpy(ctx->buf + fill, data, len);
        ctx->fill = fill + len;
        return;
    }
    // More than fits: every full block followed by more data is processed,
    // the last 1 to 64 bytes stay buffered for Close.
    uint64_t h[8];
    std::memcpy(h, ctx->h, sizeof(h));
    uint64_t bcount = ctx->bcount;
    if (fill) {
        const size_t n = 64 - fill;
        std::memcpy(ctx->buf + fill, data, n);
        data += n;
        len -= n;
        ++bcount;
        Block(h, ctx->buf, bcount << 6, MessageTweak1(bcount, bcount == 1));
    }
    while (len > 64) {
        ++bcount;
        Block(h, data, bcount << 6, MessageTweak1(bcount, bcount == 1));
        data += 64;
        len -= 64;
    }
    std::memcpy(ctx->buf, data, len);
    ctx->fill = len;
    ctx->bcount = bcount;
    std::memcpy(ctx->h, h, sizeof(h));
}

void Skein512CloseExtraBits(Skein512Context* ctx, unsigned char ub, unsigned n, unsigned char* out)
{
    if (n != 0) {
        const unsigned z = 0x80u >> n;
        const unsigned char last = static_cast<unsigned char>((ub & (0u - z)) | z);
        Skein512Update(ctx, &last, 1);
    }
    const size_t fill = ctx->fill;
    std::memset(ctx->buf + fill, 0, 64 - fill);
    const uint64_t bcount = ctx->bcount;
    uint64_t t1 = MessageTweak1(bcount, bcount == 0) | FLAG_FINAL;
    if (n != 0)
        t1 |= FLAG_BITPAD;
    Block(ctx->h, ctx->buf, (bcount << 6) + fill, t1);

    // Output block: the 8-byte counter 0, zero-padded.
    unsigned char counter[64] = {0};
    Block(ctx->h, counter, 8, TYPE_OUT | FLAG_FIRST | FLAG_FINAL);
    for (int i = 0; i < 8; ++i)
        WriteLE64(out + 8 * i, ctx->h[i]);
    Skein512Init(ctx);
}

void Skein512Close(Skein512Context* ctx, unsigned char* out)
{
    Skein512CloseExtraBits(ctx, 0, 0, out);
}
