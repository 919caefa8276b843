// RIPEMD-160: the compression function (two parallel lines of 80 steps,
// written out and interleaved) and the incremental hasher.
#include "crypto/ripemd160.h"

#include "crypto/common.h"
#include "crypto/hasher_buffer.h"

#include <cstring>

namespace {

// The same start value as SHA-1.
constexpr uint32_t INIT[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};

// Parity of the three words. It serves the left line in its first 16 steps and the right line in
// its last 16.
inline uint32_t f1(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
// A bitwise choice: where a bit of x is 1 the result takes y, otherwise z.
inline uint32_t f2(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
// Flips the bits of z where x is 1 or y is 0. It is the one function both lines use in the same
// group of steps.
inline uint32_t f3(uint32_t x, uint32_t y, uint32_t z) { return (x | ~y) ^ z; }
// The same choice as f2 with z as the selector: a 1 bit in z takes x, a 0 bit takes y.
inline uint32_t f4(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
// Flips the bits of x where y is 1 or z is 0.
inline uint32_t f5(uint32_t x, uint32_t y, uint32_t z) { return x ^ (y | ~z); }

// One step of either line: f = f(b, c, d), x the message word, k the line's
// constant, r the rotation; the roles of the five words rotate by step.
inline void Round(uint32_t& a, uint32_t& c, uint32_t f, uint32_t x, uint32_t k, uint32_t e, int r)
{
    // The sum wraps modulo 2^32, and e is added after the rotation. For the first left step from
    // INIT with x = 0, a and f are both 0x67452301, the sum 0xce8a4602 rotated by 11 is
    // 0x52301674, and adding e gives 0x1602f864.
    a = RotL32(a + f + x + k, r) + e;
    // f was passed by value, so it was computed from c before this rotation. The steps that follow
    // see the rotated word.
    c = RotL32(c, 10);
}

// Folds nBlocks consecutive 64-byte blocks into the five chaining words s. Each block starts from
// the state the previous one left, so blocks must come in message order, and a count of zero
// leaves s unchanged. chunk must have 64 * nBlocks readable bytes; it needs no particular
// alignment, as the words are read bytewise from offsets.
void Transform(uint32_t* s, const unsigned char* chunk, size_t nBlocks)
{
    while (nBlocks--) {
        // Both lines start from the same chaining value and do not touch each other until the
        // final addition. s itself stays unmodified during the steps because its old words are
        // needed there.
        uint32_t a1 = s[0], b1 = s[1], c1 = s[2], d1 = s[3], e1 = s[4];
        uint32_t a2 = a1, b2 = b1, c2 = c1, d2 = d1, e2 = e1;
        // Loading is little-endian on every host: the bytes 80 00 00 00 give 0x00000080. Each word
        // is used once per line in each group of 16 steps, ten times in all.
        const uint32_t w0 = ReadLE32(chunk + 0);
        const uint32_t w1 = ReadLE32(chunk + 4);
        const uint32_t w2 = ReadLE32(chunk + 8);
        const uint32_t w3 = ReadLE32(chunk + 12);
        const uint32_t w4 = ReadLE32(chunk + 16);
        const uint32_t w5 = ReadLE32(chunk + 20);
        const uint32_t w6 = ReadLE32(chunk + 24);
        const uint32_t w7 = ReadLE32(chunk + 28);
        const uint32_t w8 = ReadLE32(chunk + 32);
        const uint32_t w9 = ReadLE32(chunk + 36);
        const uint32_t w10 = ReadLE32(chunk + 40);
        const uint32_t w11 = ReadLE32(chunk + 44);
        const uint32_t w12 = ReadLE32(chunk + 48);
        const uint32_t w13 = ReadLE32(chunk + 52);
        const uint32_t w14 = ReadLE32(chunk + 56);
        const uint32_t w15 = ReadLE32(chunk + 60);

        // Steps 1 to 16 of both lines, left line (suffix 1) and right line (suffix 2) alternating.
        // Instead of moving five values after each step, the calls shift the names: the word just
        // written as a is passed as b in the next step, so a, b, c, d, e becomes e, a, b, c, d.
        // The left line takes the message words in order and adds no constant.
        Round(a1, c1, f1(b1, c1, d1), w0, 0x00000000, e1, 11);
        // The right line starts at w5 and goes on by 9 modulo 16, giving 5, 14, 7, 0, 9 and so on.
        // It uses the five functions in the reverse order of the left line, so f5 comes first
        // here.
        Round(a2, c2, f5(b2, c2, d2), w5, 0x50a28be6, e2, 8);
        Round(e1, b1, f1(a1, b1, c1), w1, 0x00000000, d1, 14);
        Round(e2, b2, f5(a2, b2, c2), w14, 0x50a28be6, d2, 9);
        Round(d1, a1, f1(e1, a1, b1), w2, 0x00000000, c1, 15);
        Round(d2, a2, f5(e2, a2, b2), w7, 0x50a28be6, c2, 9);
        Round(c1, e1, f1(d1, e1, a1), w3, 0x00000000, b1, 12);
        Round(c2, e2, f5(d2, e2, a2), w0, 0x50a28be6, b2, 11);
        Round(b1, d1, f1(c1, d1, e1), w4, 0x00000000, a1, 5);
        Round(b2, d2, f5(c2, d2, e2), w9, 0x50a28be6, a2, 13);
        Round(a1, c1, f1(b1, c1, d1), w5, 0x00000000, e1, 8);
        Round(a2, c2, f5(b2, c2, d2), w2, 0x50a28be6, e2, 15);
        Round(e1, b1, f1(a1, b1, c1), w6, 0x00000000, d1, 7);
        Round(e2, b2, f5(a2, b2, c2), w11, 0x50a28be6, d2, 15);
        Round(d1, a1, f1(e1, a1, b1), w7, 0x00000000, c1, 9);
        Round(d2, a2, f5(e2, a2, b2), w4, 0x50a28be6, c2, 5);
        Round(c1, e1, f1(d1, e1, a1), w8, 0x00000000, b1, 11);
        Round(c2, e2, f5(d2, e2, a2), w13, 0x50a28be6, b2, 7);
        Round(b1, d1, f1(c1, d1, e1), w9, 0x00000000, a1, 13);
        Round(b2, d2, f5(c2, d2, e2), w6, 0x50a28be6, a2, 7);
        Round(a1, c1, f1(b1, c1, d1), w10, 0x00000000, e1, 14);
        Round(a2, c2, f5(b2, c2, d2), w15, 0x50a28be6, e2, 8);
        Round(e1, b1, f1(a1, b1, c1), w11, 0x00000000, d1, 15);
        Round(e2, b2, f5(a2, b2, c2), w8, 0x50a28be6, d2, 11);
        Round(d1, a1, f1(e1, a1, b1), w12, 0x00000000, c1, 6);
        Round(d2, a2, f5(e2, a2, b2), w1, 0x50a28be6, c2, 14);
        Round(c1, e1, f1(d1, e1, a1), w13, 0x00000000, b1, 7);
        Round(c2, e2, f5(d2, e2, a2), w10, 0x50a28be6, b2, 14);
        Round(b1, d1, f1(c1, d1, e1), w14, 0x00000000, a1, 9);
        Round(b2, d2, f5(c2, d2, e2), w3, 0x50a28be6, a2, 12);
        Round(a1, c1, f1(b1, c1, d1), w15, 0x00000000, e1, 8);
        Round(a2, c2, f5(b2, c2, d2), w12, 0x50a28be6, e2, 6);
        // Steps 17 to 32. Sixteen steps shift the names by one place beyond three full turns, so
        // this group starts with e1 in the role of a. The word order from here on comes from one
        // fixed permutation, 7, 4, 13, 1, 10, 6, 15, 3, 12, 0, 9, 5, 2, 14, 11, 8, applied to the
        // previous group's order. The right line's first word was w5, and entry 5 of the
        // permutation is 6, hence w6.
        Round(e1, b1, f2(a1, b1, c1), w7, 0x5a827999, d1, 7);
        Round(e2, b2, f4(a2, b2, c2), w6, 0x5c4dd124, d2, 9);
        Round(d1, a1, f2(e1, a1, b1), w4, 0x5a827999, c1, 6);
        Round(d2, a2, f4(e2, a2, b2), w11, 0x5c4dd124, c2, 13);
        Round(c1, e1, f2(d1, e1, a1), w13, 0x5a827999, b1, 8);
        Round(c2, e2, f4(d2, e2, a2), w3, 0x5c4dd124, b2, 15);
        Round(b1, d1, f2(c1, d1, e1), w1, 0x5a827999, a1, 13);
        Round(b2, d2, f4(c2, d2, e2), w7, 0x5c4dd124, a2, 7);
        Round(a1, c1, f2(b1, c1, d1), w10, 0x5a827999, e1, 11);
        Round(a2, c2, f4(b2, c2, d2), w0, 0x5c4dd124, e2, 12);
        Round(e1, b1, f2(a1, b1, c1), w6, 0x5a827999, d1, 9);
        Round(e2, b2, f4(a2, b2, c2), w13, 0x5c4dd124, d2, 8);
        Round(d1, a1, f2(e1, a1, b1), w15, 0x5a827999, c1, 7);
        Round(d2, a2, f4(e2, a2, b2), w5, 0x5c4dd124, c2, 9);
        Round(c1, e1, f2(d1, e1, a1), w3, 0x5a827999, b1, 15);
        Round(c2, e2, f4(d2, e2, a2), w10, 0x5c4dd124, b2, 11);
        Round(b1, d1, f2(c1, d1, e1), w12, 0x5a827999, a1, 7);
        Round(b2, d2, f4(c2, d2, e2), w14, 0x5c4dd124, a2, 7);
        Round(a1, c1, f2(b1, c1, d1), w0, 0x5a827999, e1, 12);
        Round(a2, c2, f4(b2, c2, d2), w15, 0x5c4dd124, e2, 7);
        Round(e1, b1, f2(a1, b1, c1), w9, 0x5a827999, d1, 15);
        Round(e2, b2, f4(a2, b2, c2), w8, 0x5c4dd124, d2, 12);
        Round(d1, a1, f2(e1, a1, b1), w5, 0x5a827999, c1, 9);
        Round(d2, a2, f4(e2, a2, b2), w12, 0x5c4dd124, c2, 7);
        Round(c1, e1, f2(d1, e1, a1), w2, 0x5a827999, b1, 11);
        Round(c2, e2, f4(d2, e2, a2), w4, 0x5c4dd124, b2, 6);
        Round(b1, d1, f2(c1, d1, e1), w14, 0x5a827999, a1, 7);
        Round(b2, d2, f4(c2, d2, e2), w9, 0x5c4dd124, a2, 15);
        Round(a1, c1, f2(b1, c1, d1), w11, 0x5a827999, e1, 13);
        Round(a2, c2, f4(b2, c2, d2), w1, 0x5c4dd124, e2, 13);
        Round(e1, b1, f2(a1, b1, c1), w8, 0x5a827999, d1, 12);
        Round(e2, b2, f4(a2, b2, c2), w2, 0x5c4dd124, d2, 11);
        // Steps 33 to 48, starting with d1 and d2 in the role of a. Both lines use f3 here and
        // differ in constant, word order and rotation. The permutation takes the left line's
        // previous first word, 7, to 3.
        Round(d1, a1, f3(e1, a1, b1), w3, 0x6ed9eba1, c1, 11);
        Round(d2, a2, f3(e2, a2, b2), w15, 0x6d703ef3, c2, 9);
        Round(c1, e1, f3(d1, e1, a1), w10, 0x6ed9eba1, b1, 13);
        Round(c2, e2, f3(d2, e2, a2), w5, 0x6d703ef3, b2, 7);
        Round(b1, d1, f3(c1, d1, e1), w14, 0x6ed9eba1, a1, 6);
        Round(b2, d2, f3(c2, d2, e2), w1, 0x6d703ef3, a2, 15);
        Round(a1, c1, f3(b1, c1, d1), w4, 0x6ed9eba1, e1, 7);
        Round(a2, c2, f3(b2, c2, d2), w3, 0x6d703ef3, e2, 11);
        Round(e1, b1, f3(a1, b1, c1), w9, 0x6ed9eba1, d1, 14);
        Round(e2, b2, f3(a2, b2, c2), w7, 0x6d703ef3, d2, 8);
        Round(d1, a1, f3(e1, a1, b1), w15, 0x6ed9eba1, c1, 9);
        Round(d2, a2, f3(e2, a2, b2), w14, 0x6d703ef3, c2, 6);
        Round(c1, e1, f3(d1, e1, a1), w8, 0x6ed9eba1, b1, 13);
        Round(c2, e2, f3(d2, e2, a2), w6, 0x6d703ef3, b2, 6);
        Round(b1, d1, f3(c1, d1, e1), w1, 0x6ed9eba1, a1, 15);
        Round(b2, d2, f3(c2, d2, e2), w9, 0x6d703ef3, a2, 14);
        Round(a1, c1, f3(b1, c1, d1), w2, 0x6ed9eba1, e1, 14);
        Round(a2, c2, f3(b2, c2, d2), w11, 0x6d703ef3, e2, 12);
        Round(e1, b1, f3(a1, b1, c1), w7, 0x6ed9eba1, d1, 8);
        Round(e2, b2, f3(a2, b2, c2), w8, 0x6d703ef3, d2, 13);
        Round(d1, a1, f3(e1, a1, b1), w0, 0x6ed9eba1, c1, 13);
        Round(d2, a2, f3(e2, a2, b2), w12, 0x6d703ef3, c2, 5);
        Round(c1, e1, f3(d1, e1, a1), w6, 0x6ed9eba1, b1, 6);
        Round(c2, e2, f3(d2, e2, a2), w2, 0x6d703ef3, b2, 14);
        Round(b1, d1, f3(c1, d1, e1), w13, 0x6ed9eba1, a1, 5);
        Round(b2, d2, f3(c2, d2, e2), w10, 0x6d703ef3, a2, 13);
        Round(a1, c1, f3(b1, c1, d1), w11, 0x6ed9eba1, e1, 12);
        Round(a2, c2, f3(b2, c2, d2), w0, 0x6d703ef3, e2, 13);
        Round(e1, b1, f3(a1, b1, c1), w5, 0x6ed9eba1, d1, 7);
        Round(e2, b2, f3(a2, b2, c2), w4, 0x6d703ef3, d2, 7);
        Round(d1, a1, f3(e1, a1, b1), w12, 0x6ed9eba1, c1, 5);
        Round(d2, a2, f3(e2, a2, b2), w13, 0x6d703ef3, c2, 5);
        // Steps 49 to 64, starting with c1 and c2. The selector functions have changed sides
        // compared with steps 17 to 32: the left line has f4 and the right line f2.
        Round(c1, e1, f4(d1, e1, a1), w1, 0x8f1bbcdc, b1, 11);
        Round(c2, e2, f2(d2, e2, a2), w8, 0x7a6d76e9, b2, 15);
        Round(b1, d1, f4(c1, d1, e1), w9, 0x8f1bbcdc, a1, 12);
        Round(b2, d2, f2(c2, d2, e2), w6, 0x7a6d76e9, a2, 5);
        Round(a1, c1, f4(b1, c1, d1), w11, 0x8f1bbcdc, e1, 14);
        Round(a2, c2, f2(b2, c2, d2), w4, 0x7a6d76e9, e2, 8);
        Round(e1, b1, f4(a1, b1, c1), w10, 0x8f1bbcdc, d1, 15);
        Round(e2, b2, f2(a2, b2, c2), w1, 0x7a6d76e9, d2, 11);
        Round(d1, a1, f4(e1, a1, b1), w0, 0x8f1bbcdc, c1, 14);
        Round(d2, a2, f2(e2, a2, b2), w3, 0x7a6d76e9, c2, 14);
        Round(c1, e1, f4(d1, e1, a1), w8, 0x8f1bbcdc, b1, 15);
        Round(c2, e2, f2(d2, e2, a2), w11, 0x7a6d76e9, b2, 14);
        Round(b1, d1, f4(c1, d1, e1), w12, 0x8f1bbcdc, a1, 9);
        Round(b2, d2, f2(c2, d2, e2), w15, 0x7a6d76e9, a2, 6);
        Round(a1, c1, f4(b1, c1, d1), w4, 0x8f1bbcdc, e1, 8);
        Round(a2, c2, f2(b2, c2, d2), w0, 0x7a6d76e9, e2, 14);
        Round(e1, b1, f4(a1, b1, c1), w13, 0x8f1bbcdc, d1, 9);
        Round(e2, b2, f2(a2, b2, c2), w5, 0x7a6d76e9, d2, 6);
        Round(d1, a1, f4(e1, a1, b1), w3, 0x8f1bbcdc, c1, 14);
        Round(d2, a2, f2(e2, a2, b2), w12, 0x7a6d76e9, c2, 9);
        Round(c1, e1, f4(d1, e1, a1), w7, 0x8f1bbcdc, b1, 5);
        Round(c2, e2, f2(d2, e2, a2), w2, 0x7a6d76e9, b2, 12);
        Round(b1, d1, f4(c1, d1, e1), w15, 0x8f1bbcdc, a1, 6);
        Round(b2, d2, f2(c2, d2, e2), w13, 0x7a6d76e9, a2, 9);
        Round(a1, c1, f4(b1, c1, d1), w14, 0x8f1bbcdc, e1, 8);
        Round(a2, c2, f2(b2, c2, d2), w9, 0x7a6d76e9, e2, 12);
        Round(e1, b1, f4(a1, b1, c1), w5, 0x8f1bbcdc, d1, 6);
        Round(e2, b2, f2(a2, b2, c2), w7, 0x7a6d76e9, d2, 5);
        Round(d1, a1, f4(e1, a1, b1), w6, 0x8f1bbcdc, c1, 5);
        Round(d2, a2, f2(e2, a2, b2), w10, 0x7a6d76e9, c2, 15);
        Round(c1, e1, f4(d1, e1, a1), w2, 0x8f1bbcdc, b1, 12);
        Round(c2, e2, f2(d2, e2, a2), w14, 0x7a6d76e9, b2, 8);
        // Steps 65 to 80, starting with b1 and b2. The right line now has f1 and a zero constant,
        // as the left line had in its first group. After 80 steps, a multiple of five, every name
        // is back in its original role, which the additions below rely on.
        Round(b1, d1, f5(c1, d1, e1), w4, 0xa953fd4e, a1, 9);
        Round(b2, d2, f1(c2, d2, e2), w12, 0x00000000, a2, 8);
        Round(a1, c1, f5(b1, c1, d1), w0, 0xa953fd4e, e1, 15);
        Round(a2, c2, f1(b2, c2, d2), w15, 0x00000000, e2, 5);
        Round(e1, b1, f5(a1, b1, c1), w5, 0xa953fd4e, d1, 5);
        Round(e2, b2, f1(a2, b2, c2), w10, 0x00000000, d2, 12);
        Round(d1, a1, f5(e1, a1, b1), w9, 0xa953fd4e, c1, 11);
        Round(d2, a2, f1(e2, a2, b2), w4, 0x00000000, c2, 9);
        Round(c1, e1, f5(d1, e1, a1), w7, 0xa953fd4e, b1, 6);
        Round(c2, e2, f1(d2, e2, a2), w1, 0x00000000, b2, 12);
        Round(b1, d1, f5(c1, d1, e1), w12, 0xa953fd4e, a1, 8);
        Round(b2, d2, f1(c2, d2, e2), w5, 0x00000000, a2, 5);
        Round(a1, c1, f5(b1, c1, d1), w2, 0xa953fd4e, e1, 13);
        Round(a2, c2, f1(b2, c2, d2), w8, 0x00000000, e2, 14);
        Round(e1, b1, f5(a1, b1, c1), w10, 0xa953fd4e, d1, 12);
        Round(e2, b2, f1(a2, b2, c2), w7, 0x00000000, d2, 6);
        Round(d1, a1, f5(e1, a1, b1), w14, 0xa953fd4e, c1, 5);
        Round(d2, a2, f1(e2, a2, b2), w6, 0x00000000, c2, 8);
        Round(c1, e1, f5(d1, e1, a1), w1, 0xa953fd4e, b1, 12);
        Round(c2, e2, f1(d2, e2, a2), w2, 0x00000000, b2, 13);
        Round(b1, d1, f5(c1, d1, e1), w3, 0xa953fd4e, a1, 13);
        Round(b2, d2, f1(c2, d2, e2), w13, 0x00000000, a2, 6);
        Round(a1, c1, f5(b1, c1, d1), w8, 0xa953fd4e, e1, 14);
        Round(a2, c2, f1(b2, c2, d2), w14, 0x00000000, e2, 5);
        Round(e1, b1, f5(a1, b1, c1), w11, 0xa953fd4e, d1, 11);
        Round(e2, b2, f1(a2, b2, c2), w0, 0x00000000, d2, 15);
        Round(d1, a1, f5(e1, a1, b1), w6, 0xa953fd4e, c1, 8);
        Round(d2, a2, f1(e2, a2, b2), w3, 0x00000000, c2, 13);
        Round(c1, e1, f5(d1, e1, a1), w15, 0xa953fd4e, b1, 5);
        Round(c2, e2, f1(d2, e2, a2), w9, 0x00000000, b2, 11);
        Round(b1, d1, f5(c1, d1, e1), w13, 0xa953fd4e, a1, 6);
        Round(b2, d2, f1(c2, d2, e2), w11, 0x00000000, a2, 11);

        // The old s[0] is saved because it is overwritten first but needed last, for s[4].
        const uint32_t t = s[0];
        // Each new word adds the next old word, one left-line word and the right-line word one
        // place further on: s[1] with c1 and d2, then s[2] with d1 and e2, wrapping round to t
        // with b1 and c2. The assignments must run in this order, since each reads an old word
        // that the following one replaces.
        s[0] = s[1] + c1 + d2;
        s[1] = s[2] + d1 + e2;
        s[2] = s[3] + e1 + a2;
        s[3] = s[4] + a1 + b2;
        s[4] = t + b1 + c2;
        chunk += 64;
    }
}

} // namespace

// The byte count starts at zero through its member initialiser. buf is left unset, as no byte in
// it counts until Write has stored one.
CRipemd160Hasher::CRipemd160Hasher() { std::memcpy(s, INIT, sizeof(s)); }

// Accepts the message in pieces of any size and returns the hasher so that calls can be chained.
// Finalize also sends its padding and length through here.
CRipemd160Hasher& CRipemd160Hasher::Write(const unsigned char* data, size_t len)
{
    // The buffer helper gathers input into 64-byte blocks and hands runs of complete ones to the
    // callback, which folds them into s. buf and bytes carry the partial block over to the next
    // call.
    hasher_buffer::Write<64>(buf, bytes, data, len,
                             [this](const unsigned char* p, size_t nBlocks) { Transform(s, p, nBlocks); });
    return *this;
}

// Completes the message and writes 20 bytes to hash. The padding changes s, buf and bytes, so
// Reset has to come before another message is written to this object.
void CRipemd160Hasher::Finalize(unsigned char hash[OUTPUT_SIZE])
{
    // Unlike SHA-1, the length field and the digest words are little-endian.
    unsigned char sizedesc[8];
    // The length in bits is captured before any padding is written, because the padding passes
    // through Write and would otherwise be counted. A 3-byte message stores 24, that is 18 00 00
    // 00 00 00 00 00; lengths wrap modulo 2^64 bits.
    WriteLE64(sizedesc, bytes << 3);
    // The padding must leave exactly 8 bytes free in the last block. A 3-byte message needs 53
    // bytes (3 + 53 + 8 = 64), while a 60-byte one needs 60 and runs into a second block.
    Write(hasher_buffer::PADDING, hasher_buffer::PaddingLength(bytes, 64, 8));
    // These 8 bytes fill the last block, which triggers the final Transform. Only then does s hold
    // the digest.
    Write(sizedesc, 8);
    for (int i = 0; i < 5; ++i) WriteLE32(hash + 4 * i, s[i]);
}

CRipemd160Hasher& CRipemd160Hasher::Reset()
{
    // With the count at zero the old content of buf no longer belongs to a message, so it is not
    // cleared and stays in memory until overwritten.
    bytes = 0;
    std::memcpy(s, INIT, sizeof(s));
    return *this;
}
