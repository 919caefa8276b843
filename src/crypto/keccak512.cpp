// Keccak-512: the sponge over Keccak-f[1600] with a 72-byte rate, the state
// kept in complemented-lane form so that chi needs few NOT operations.
#include "crypto/keccak512.h"

#include "crypto/block_feed.h"
#include "crypto/common.h"

#include <cstring>

// clang-format off
const uint64_t KECCAK512_ROUND_CONSTANTS[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808AULL, 0x8000000080008000ULL,
    0x000000000000808BULL, 0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL,
    0x000000000000008AULL, 0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000AULL,
    0x000000008000808BULL, 0x800000000000008BULL, 0x8000000000008089ULL, 0x8000000000008003ULL,
    0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800AULL, 0x800000008000000AULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL,
};
// clang-format on

namespace {

// Bytes absorbed per permutation: 9 of the 25 lanes. The other 16 lanes, 128 bytes, are never
// XORed with input directly. As a compile-time constant it also serves as FeedBlocks' template
// argument and sizes the padding buffer.
const size_t RATE = 72;

// Lanes stored complemented between rounds.
inline void ComplementLanes(uint64_t* a)
{
    // Complementing twice gives the old value back, so the same function enters the stored form in
    // Keccak512Init and leaves it in Keccak512CloseExtraBits. The set of lanes is tied to the chi
    // lines of KECCAK_ROUND, which expect these six inverted on entry and leave the same six
    // inverted in their result; changing either side alone would give wrong hashes.
    a[1] = ~a[1];
    a[2] = ~a[2];
    a[8] = ~a[8];
    a[12] = ~a[12];
    a[17] = ~a[17];
    a[20] = ~a[20];
}

// One round from lanes A0..A24 into E0..E24: theta, rho and pi into the five
// lanes B0..B4 of each output plane, then chi and iota. Theta leaves columns
// 0 and 3 with their complement flipped; each chi line below is the AND/OR
// form that undoes exactly the complements its inputs and output carry.
#define KECCAK_ROUND(A, E, rc)                                                                                         \
    do {                                                                                                               \
        C0 = A##0 ^ A##5 ^ A##10 ^ A##15 ^ A##20;                                                                      \
        C1 = A##1 ^ A##6 ^ A##11 ^ A##16 ^ A##21;                                                                      \
        C2 = A##2 ^ A##7 ^ A##12 ^ A##17 ^ A##22;                                                                      \
        C3 = A##3 ^ A##8 ^ A##13 ^ A##18 ^ A##23;                                                                      \
        C4 = A##4 ^ A##9 ^ A##14 ^ A##19 ^ A##24;                                                                      \
        D0 = C4 ^ RotL64(C1, 1);                                                                                       \
        D1 = C0 ^ RotL64(C2, 1);                                                                                       \
        D2 = C1 ^ RotL64(C3, 1);                                                                                       \
        D3 = C2 ^ RotL64(C4, 1);                                                                                       \
        D4 = C3 ^ RotL64(C0, 1);                                                                                       \
        B0 = A##0 ^ D0;                                                                                                \
        B1 = RotL64(A##6 ^ D1, 44);                                                                                    \
        B2 = RotL64(A##12 ^ D2, 43);                                                                                   \
        B3 = RotL64(A##18 ^ D3, 21);                                                                                   \
        B4 = RotL64(A##24 ^ D4, 14);                                                                                   \
        E##0 = B0 ^ (B1 | B2);                                                                                         \
        E##1 = B1 ^ (~B2 | B3);                                                                                        \
        E##2 = B2 ^ (B3 & B4);                                                                                         \
        E##3 = B3 ^ (B4 | B0);                                                                                         \
        E##4 = B4 ^ (B0 & B1);                                                                                         \
        B0 = RotL64(A##3 ^ D3, 28);                                                                                    \
        B1 = RotL64(A##9 ^ D4, 20);                                                                                    \
        B2 = RotL64(A##10 ^ D0, 3);                                                                                    \
        B3 = RotL64(A##16 ^ D1, 45);                                                                                   \
        B4 = RotL64(A##22 ^ D2, 61);                                                                                   \
        E##5 = B0 ^ (B1 | B2);                                                                                         \
        E##6 = B1 ^ (B2 & B3);                                                                                         \
        E##7 = B2 ^ (B3 | ~B4);                                                                                        \
        E##8 = B3 ^ (B4 | B0);                                                                                         \
        E##9 = B4 ^ (B0 & B1);                                                                                         \
        B0 = RotL64(A##1 ^ D1, 1);                                                                                     \
        B1 = RotL64(A##7 ^ D2, 6);                                                                                     \
        B2 = RotL64(A##13 ^ D3, 25);                                                                                   \
        B3 = RotL64(A##19 ^ D4, 8);                                                                                    \
        B4 = RotL64(A##20 ^ D0, 18);                                                                                   \
        E##10 = B0 ^ (B1 | B2);                                                                                        \
        E##11 = B1 ^ (B2 & B3);                                                                                        \
        E##12 = B2 ^ (~B3 & B4);                                                                                       \
        E##13 = B3 ^ ~(B4 | B0);                                                                                       \
        E##14 = B4 ^ (B0 & B1);                                                                                        \
        B0 = RotL64(A##4 ^ D4, 27);                                                                                    \
        B1 = RotL64(A##5 ^ D0, 36);                                                                                    \
        B2 = RotL64(A##11 ^ D1, 10);                                                                                   \
        B3 = RotL64(A##17 ^ D2, 15);                                                                                   \
        B4 = RotL64(A##23 ^ D3, 56);                                                                                   \
        E##15 = B0 ^ (B1 & B2);                                                                                        \
        E##16 = B1 ^ (B2 | B3);                                                                                        \
        E##17 = B2 ^ (~B3 | B4);                                                                                       \
        E##18 = B3 ^ ~(B4 & B0);                                                                                       \
        E##19 = B4 ^ (B0 | B1);                                                                                        \
        B0 = RotL64(A##2 ^ D2, 62);                                                                                    \
        B1 = RotL64(A##8 ^ D3, 55);                                                                                    \
        B2 = RotL64(A##14 ^ D4, 39);                                                                                   \
        B3 = RotL64(A##15 ^ D0, 41);                                                                                   \
        B4 = RotL64(A##21 ^ D1, 2);                                                                                    \
        E##20 = B0 ^ (~B1 & B2);                                                                                       \
        E##21 = B1 ^ ~(B2 | B3);                                                                                       \
        E##22 = B2 ^ (B3 & B4);                                                                                        \
        E##23 = B3 ^ (B4 | B0);                                                                                        \
        E##24 = B4 ^ (B0 & B1);                                                                                        \
        E##0 ^= rc;                                                                                                    \
    } while (0)

// Declares a local named by pasting the number to the letter a, so i must be a literal and st must
// be in scope. The resulting names a0 to a24 are the ones KECCAK_ROUND forms when it is given the
// prefix a.
#define KECCAK_LOAD(i) uint64_t a##i = st[i]
#define KECCAK_STORE(i) st[i] = a##i

// XORs one 72-byte block into lanes 0 to 8 and applies Keccak-f.
inline void Absorb(uint64_t* st, const unsigned char* p)
{
    // All 25 lanes move into locals, since the round macro addresses lanes by name and not by
    // index.
    KECCAK_LOAD(0);
    KECCAK_LOAD(1);
    KECCAK_LOAD(2);
    KECCAK_LOAD(3);
    KECCAK_LOAD(4);
    KECCAK_LOAD(5);
    KECCAK_LOAD(6);
    KECCAK_LOAD(7);
    KECCAK_LOAD(8);
    KECCAK_LOAD(9);
    KECCAK_LOAD(10);
    KECCAK_LOAD(11);
    KECCAK_LOAD(12);
    KECCAK_LOAD(13);
    KECCAK_LOAD(14);
    KECCAK_LOAD(15);
    KECCAK_LOAD(16);
    KECCAK_LOAD(17);
    KECCAK_LOAD(18);
    KECCAK_LOAD(19);
    KECCAK_LOAD(20);
    KECCAK_LOAD(21);
    KECCAK_LOAD(22);
    KECCAK_LOAD(23);
    KECCAK_LOAD(24);
    // Second set of lanes, left without initial values: the first round writes all 25 before the
    // next one reads them.
    uint64_t e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12;
    uint64_t e13, e14, e15, e16, e17, e18, e19, e20, e21, e22, e23, e24;
    // Scratch values that KECCAK_ROUND uses by these exact names. B0 to B4 are refilled for each
    // output plane, which works because the round reads its lanes only from the input set and
    // never from the one being written.
    uint64_t C0, C1, C2, C3, C4, D0, D1, D2, D3, D4, B0, B1, B2, B3, B4;
    // Nine little-endian words cover the 72 bytes. Lanes 1, 2 and 8 are held inverted, yet the
    // message needs no inversion: ~x ^ m equals ~(x ^ m), so the XOR keeps the stored form intact.
    a0 ^= ReadLE64(p);
    a1 ^= ReadLE64(p + 8);
    a2 ^= ReadLE64(p + 16);
    a3 ^= ReadLE64(p + 24);
    a4 ^= ReadLE64(p + 32);
    a5 ^= ReadLE64(p + 40);
    a6 ^= ReadLE64(p + 48);
    a7 ^= ReadLE64(p + 56);
    a8 ^= ReadLE64(p + 64);
    // Eight rounds per pass, three passes; r + 7 reaches 23, the last constant.
    for (int r = 0; r < 24; r += 8) {
        // Rounds go from a to e and then from e to a, which saves copying lanes between rounds.
        // The number of rounds per pass must stay even so that the result ends in the a lanes,
        // where KECCAK_STORE picks it up. As an example of the inverted form, lane 0 of the result
        // is B0 ^ (B1 | B2) with B0 and B2 inverted: ~b0 ^ (b1 | ~b2) equals b0 ^ (~b1 & b2), the
        // plain chi value.
        KECCAK_ROUND(a, e, KECCAK512_ROUND_CONSTANTS[r]);
        KECCAK_ROUND(e, a, KECCAK512_ROUND_CONSTANTS[r + 1]);
        KECCAK_ROUND(a, e, KECCAK512_ROUND_CONSTANTS[r + 2]);
        KECCAK_ROUND(e, a, KECCAK512_ROUND_CONSTANTS[r + 3]);
        KECCAK_ROUND(a, e, KECCAK512_ROUND_CONSTANTS[r + 4]);
        KECCAK_ROUND(e, a, KECCAK512_ROUND_CONSTANTS[r + 5]);
        KECCAK_ROUND(a, e, KECCAK512_ROUND_CONSTANTS[r + 6]);
        KECCAK_ROUND(e, a, KECCAK512_ROUND_CONSTANTS[r + 7]);
    }
    // The lanes go back still in complemented form, which the next Absorb expects.
    KECCAK_STORE(0);
    KECCAK_STORE(1);
    KECCAK_STORE(2);
    KECCAK_STORE(3);
    KECCAK_STORE(4);
    KECCAK_STORE(5);
    KECCAK_STORE(6);
    KECCAK_STORE(7);
    KECCAK_STORE(8);
    KECCAK_STORE(9);
    KECCAK_STORE(10);
    KECCAK_STORE(11);
    KECCAK_STORE(12);
    KECCAK_STORE(13);
    KECCAK_STORE(14);
    KECCAK_STORE(15);
    KECCAK_STORE(16);
    KECCAK_STORE(17);
    KECCAK_STORE(18);
    KECCAK_STORE(19);
    KECCAK_STORE(20);
    KECCAK_STORE(21);
    KECCAK_STORE(22);
    KECCAK_STORE(23);
    KECCAK_STORE(24);
}

#undef KECCAK_STORE
#undef KECCAK_LOAD
#undef KECCAK_ROUND

} // namespace

// Needed before the first Update, and run again at the end of Keccak512CloseExtraBits so that the
// context can take a new message. The buffered bytes are not cleared, because fill = 0 means none
// of them count.
void Keccak512Init(Keccak512Context* ctx)
{
    std::memset(ctx->a, 0, sizeof(ctx->a));
    // The zero state in stored form has ones in the six complemented lanes, so this has to follow
    // the memset. Without it the rounds would treat those lanes as holding the inverse of zero.
    ComplementLanes(ctx->a);
    ctx->fill = 0;
}

// Buffers input that does not complete a block; otherwise absorbs whole 72-byte blocks and leaves
// the tail in buf. With fill = 70 and len = 80 there are 150 bytes, so two blocks are absorbed and
// fill becomes 6.
void Keccak512Update(Keccak512Context* ctx, const unsigned char* data, size_t len)
{
    size_t fill = ctx->fill;
    // Strict, so that input which exactly fills the block is absorbed now and fill stays at 71 or
    // less. The padding code relies on that, as it needs at least one free byte. With len = 0 this
    // branch is always taken and data is not read.
    if (len < RATE - fill) {
        if (len)
            std::memcpy(ctx->buf + fill, data, len);
        ctx->fill = fill + len;
        return;
    }
    // Blocks are absorbed into a local copy of the state, which goes back to ctx once after the
    // last block.
    uint64_t a[25];
    std::memcpy(a, ctx->a, sizeof(a));
    // Bytes already waiting in buf form the start of the first block; the returned value is how
    // many are waiting afterwards.
    fill = FeedBlocks<RATE>(ctx->buf, fill, data, len, [&](const unsigned char* block) { Absorb(a, block); });
    std::memcpy(ctx->a, a, sizeof(a));
    ctx->fill = fill;
}

// The n extra bits become the low bits of the first padding byte, with the
// padding's 1 bit right above them; the last byte of the block gets 0x80.
void Keccak512CloseExtraBits(Keccak512Context* ctx, unsigned char ub, unsigned n, unsigned char* out)
{
    // The longest padding is one free byte plus a whole further block, 1 + 72 = 73 bytes.
    unsigned char pad[RATE + 1] = {0};
    // 0x100 puts the padding's 1 bit just above ub, and the shift moves the top n bits of ub to
    // the bottom with that bit over them. With n = 3 and ub = 0xA0, 0x1A0 >> 5 is 0x0D: the bits
    // 101 with a 1 above. With n = 0 the result is 0x01 for any ub. Bit 0x80 can be set only when
    // n = 7.
    const unsigned first = ((ub | 0x100u) >> (8 - n)) & 0xFFu;
    pad[0] = static_cast<unsigned char>(first);
    // Number of bytes up to the end of the current block, 1 to 72, as fill is at most 71.
    size_t len = RATE - ctx->fill;
    // Seven extra bits and one free byte: the closing bit needs a further block.
    if (len == 1 && (first & 0x80))
        len += RATE;
    // OR and not assignment, because with one free byte the first and the last padding byte are
    // the same: fill = 71 and n = 0 gives 0x01 | 0x80 = 0x81.
    pad[len - 1] |= 0x80;
    // fill + len is 72 or 144, so this call always absorbs the last block and leaves nothing
    // buffered.
    Keccak512Update(ctx, pad, len);
    uint64_t* a = ctx->a;
    // Turns the state back into true lane values before output. Of the eight lanes written below,
    // only 1 and 2 are stored inverted.
    ComplementLanes(a);
    // The 64 digest bytes fit within the 72-byte rate, so one read of the state is enough and no
    // further permutation follows.
    for (int i = 0; i < 8; ++i)
        WriteLE64(out + 8 * i, a[i]);
    // Must come after the output. The state has just left its stored form, so it could not take
    // more input without this reset.
    Keccak512Init(ctx);
}

// With n = 0 the value of ub has no effect and the padding starts with 0x01.
void Keccak512Close(Keccak512Context* ctx, unsigned char* out)
{
    Keccak512CloseExtraBits(ctx, 0, 0, out);
}
