// SHA-1: the compression function, written out round by round, and the
// incremental hasher.
#include "crypto/sha1.h"

#include "crypto/common.h"
#include "crypto/hasher_buffer.h"

#include <cstring>

namespace {

// Turns a byte stream into a 20-byte SHA-1 digest. Write passes the input through a 64-byte
// buffer, and whole blocks reach Transform, which folds each one into the five state words.
// Finalize feeds the padding and the message length through that same path, then writes the state
// out big-endian. The state is left as it stands after Finalize, so Reset must come before the
// next message. INIT is the starting state that both the constructor and Reset load.
constexpr uint32_t INIT[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};

// Takes the bit of y where x is 1 and the bit of z where x is 0. With x=1100, y=1010, z=0110:
// y^z=1100, masked by x 1100, xor z gives 1010.
inline uint32_t Ch(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
inline uint32_t Parity(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
// A result bit is 1 when at least two of the three input bits are 1; for bits 1, 0, 1 it is 0 | (1
// & 1) = 1.
inline uint32_t Maj(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (z & (x | y)); }

// One round with f = f(b, c, d) and kw the round constant plus the schedule
// word; the roles of the five words rotate from round to round.
inline void Round(uint32_t a, uint32_t& b, uint32_t& e, uint32_t f, uint32_t kw)
{
    // After this sum, modulo 2^32, e holds what the next round calls a. The caller computed f from
    // b before the call, so changing b below cannot affect it.
    e += RotL32(a, 5) + f + kw;
    b = RotL32(b, 30);
}

// Updates s in place from nBlocks consecutive 64-byte blocks, so chunk must have 64 * nBlocks
// readable bytes. With nBlocks 0 the state stays unchanged.
void Transform(uint32_t* s, const unsigned char* chunk, size_t nBlocks)
{
    while (nBlocks--) {
        uint32_t a = s[0], b = s[1], c = s[2], d = s[3], e = s[4];
        // A sliding window of 16 words stands in for the full 80-word schedule: each later word
        // overwrites the one from 16 rounds before, which is no longer needed.
        uint32_t w0, w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12, w13, w14, w15;

        // Rounds 0 to 15 use the message words themselves, read big-endian. The assignment inside
        // the argument keeps the word for the expansion further down.
        Round(a, b, e, Ch(b, c, d), 0x5a827999 + (w0 = ReadBE32(chunk + 0)));
        // The previous round left the new a in e, so e is passed first here and the other names
        // shift along. After five rounds the names are back in their first places.
        Round(e, a, d, Ch(a, b, c), 0x5a827999 + (w1 = ReadBE32(chunk + 4)));
        Round(d, e, c, Ch(e, a, b), 0x5a827999 + (w2 = ReadBE32(chunk + 8)));
        Round(c, d, b, Ch(d, e, a), 0x5a827999 + (w3 = ReadBE32(chunk + 12)));
        Round(b, c, a, Ch(c, d, e), 0x5a827999 + (w4 = ReadBE32(chunk + 16)));
        Round(a, b, e, Ch(b, c, d), 0x5a827999 + (w5 = ReadBE32(chunk + 20)));
        Round(e, a, d, Ch(a, b, c), 0x5a827999 + (w6 = ReadBE32(chunk + 24)));
        Round(d, e, c, Ch(e, a, b), 0x5a827999 + (w7 = ReadBE32(chunk + 28)));
        Round(c, d, b, Ch(d, e, a), 0x5a827999 + (w8 = ReadBE32(chunk + 32)));
        Round(b, c, a, Ch(c, d, e), 0x5a827999 + (w9 = ReadBE32(chunk + 36)));
        Round(a, b, e, Ch(b, c, d), 0x5a827999 + (w10 = ReadBE32(chunk + 40)));
        Round(e, a, d, Ch(a, b, c), 0x5a827999 + (w11 = ReadBE32(chunk + 44)));
        Round(d, e, c, Ch(e, a, b), 0x5a827999 + (w12 = ReadBE32(chunk + 48)));
        Round(c, d, b, Ch(d, e, a), 0x5a827999 + (w13 = ReadBE32(chunk + 52)));
        Round(b, c, a, Ch(c, d, e), 0x5a827999 + (w14 = ReadBE32(chunk + 56)));
        Round(a, b, e, Ch(b, c, d), 0x5a827999 + (w15 = ReadBE32(chunk + 60)));
        // From round 16 on, words come from the window: word 16 is words 13, 8, 2 and 0 xored and
        // rotated left by 1, and it replaces word 0. The right-hand w0 is still the old value.
        Round(e, a, d, Ch(a, b, c), 0x5a827999 + (w0 = RotL32(w13 ^ w8 ^ w2 ^ w0, 1)));
        Round(d, e, c, Ch(e, a, b), 0x5a827999 + (w1 = RotL32(w14 ^ w9 ^ w3 ^ w1, 1)));
        Round(c, d, b, Ch(d, e, a), 0x5a827999 + (w2 = RotL32(w15 ^ w10 ^ w4 ^ w2, 1)));
        Round(b, c, a, Ch(c, d, e), 0x5a827999 + (w3 = RotL32(w0 ^ w11 ^ w5 ^ w3, 1)));
        // Rounds 20 to 39 switch to Parity and the second constant; the schedule recurrence goes
        // on unchanged.
        Round(a, b, e, Parity(b, c, d), 0x6ed9eba1 + (w4 = RotL32(w1 ^ w12 ^ w6 ^ w4, 1)));
        Round(e, a, d, Parity(a, b, c), 0x6ed9eba1 + (w5 = RotL32(w2 ^ w13 ^ w7 ^ w5, 1)));
        Round(d, e, c, Parity(e, a, b), 0x6ed9eba1 + (w6 = RotL32(w3 ^ w14 ^ w8 ^ w6, 1)));
        Round(c, d, b, Parity(d, e, a), 0x6ed9eba1 + (w7 = RotL32(w4 ^ w15 ^ w9 ^ w7, 1)));
        Round(b, c, a, Parity(c, d, e), 0x6ed9eba1 + (w8 = RotL32(w5 ^ w0 ^ w10 ^ w8, 1)));
        Round(a, b, e, Parity(b, c, d), 0x6ed9eba1 + (w9 = RotL32(w6 ^ w1 ^ w11 ^ w9, 1)));
        Round(e, a, d, Parity(a, b, c), 0x6ed9eba1 + (w10 = RotL32(w7 ^ w2 ^ w12 ^ w10, 1)));
        Round(d, e, c, Parity(e, a, b), 0x6ed9eba1 + (w11 = RotL32(w8 ^ w3 ^ w13 ^ w11, 1)));
        Round(c, d, b, Parity(d, e, a), 0x6ed9eba1 + (w12 = RotL32(w9 ^ w4 ^ w14 ^ w12, 1)));
        Round(b, c, a, Parity(c, d, e), 0x6ed9eba1 + (w13 = RotL32(w10 ^ w5 ^ w15 ^ w13, 1)));
        Round(a, b, e, Parity(b, c, d), 0x6ed9eba1 + (w14 = RotL32(w11 ^ w6 ^ w0 ^ w14, 1)));
        Round(e, a, d, Parity(a, b, c), 0x6ed9eba1 + (w15 = RotL32(w12 ^ w7 ^ w1 ^ w15, 1)));
        Round(d, e, c, Parity(e, a, b), 0x6ed9eba1 + (w0 = RotL32(w13 ^ w8 ^ w2 ^ w0, 1)));
        Round(c, d, b, Parity(d, e, a), 0x6ed9eba1 + (w1 = RotL32(w14 ^ w9 ^ w3 ^ w1, 1)));
        Round(b, c, a, Parity(c, d, e), 0x6ed9eba1 + (w2 = RotL32(w15 ^ w10 ^ w4 ^ w2, 1)));
        Round(a, b, e, Parity(b, c, d), 0x6ed9eba1 + (w3 = RotL32(w0 ^ w11 ^ w5 ^ w3, 1)));
        Round(e, a, d, Parity(a, b, c), 0x6ed9eba1 + (w4 = RotL32(w1 ^ w12 ^ w6 ^ w4, 1)));
        Round(d, e, c, Parity(e, a, b), 0x6ed9eba1 + (w5 = RotL32(w2 ^ w13 ^ w7 ^ w5, 1)));
        Round(c, d, b, Parity(d, e, a), 0x6ed9eba1 + (w6 = RotL32(w3 ^ w14 ^ w8 ^ w6, 1)));
        Round(b, c, a, Parity(c, d, e), 0x6ed9eba1 + (w7 = RotL32(w4 ^ w15 ^ w9 ^ w7, 1)));
        // Rounds 40 to 59 use Maj and the third constant.
        Round(a, b, e, Maj(b, c, d), 0x8f1bbcdc + (w8 = RotL32(w5 ^ w0 ^ w10 ^ w8, 1)));
        Round(e, a, d, Maj(a, b, c), 0x8f1bbcdc + (w9 = RotL32(w6 ^ w1 ^ w11 ^ w9, 1)));
        Round(d, e, c, Maj(e, a, b), 0x8f1bbcdc + (w10 = RotL32(w7 ^ w2 ^ w12 ^ w10, 1)));
        Round(c, d, b, Maj(d, e, a), 0x8f1bbcdc + (w11 = RotL32(w8 ^ w3 ^ w13 ^ w11, 1)));
        Round(b, c, a, Maj(c, d, e), 0x8f1bbcdc + (w12 = RotL32(w9 ^ w4 ^ w14 ^ w12, 1)));
        Round(a, b, e, Maj(b, c, d), 0x8f1bbcdc + (w13 = RotL32(w10 ^ w5 ^ w15 ^ w13, 1)));
        Round(e, a, d, Maj(a, b, c), 0x8f1bbcdc + (w14 = RotL32(w11 ^ w6 ^ w0 ^ w14, 1)));
        Round(d, e, c, Maj(e, a, b), 0x8f1bbcdc + (w15 = RotL32(w12 ^ w7 ^ w1 ^ w15, 1)));
        Round(c, d, b, Maj(d, e, a), 0x8f1bbcdc + (w0 = RotL32(w13 ^ w8 ^ w2 ^ w0, 1)));
        Round(b, c, a, Maj(c, d, e), 0x8f1bbcdc + (w1 = RotL32(w14 ^ w9 ^ w3 ^ w1, 1)));
        Round(a, b, e, Maj(b, c, d), 0x8f1bbcdc + (w2 = RotL32(w15 ^ w10 ^ w4 ^ w2, 1)));
        Round(e, a, d, Maj(a, b, c), 0x8f1bbcdc + (w3 = RotL32(w0 ^ w11 ^ w5 ^ w3, 1)));
        Round(d, e, c, Maj(e, a, b), 0x8f1bbcdc + (w4 = RotL32(w1 ^ w12 ^ w6 ^ w4, 1)));
        Round(c, d, b, Maj(d, e, a), 0x8f1bbcdc + (w5 = RotL32(w2 ^ w13 ^ w7 ^ w5, 1)));
        Round(b, c, a, Maj(c, d, e), 0x8f1bbcdc + (w6 = RotL32(w3 ^ w14 ^ w8 ^ w6, 1)));
        Round(a, b, e, Maj(b, c, d), 0x8f1bbcdc + (w7 = RotL32(w4 ^ w15 ^ w9 ^ w7, 1)));
        Round(e, a, d, Maj(a, b, c), 0x8f1bbcdc + (w8 = RotL32(w5 ^ w0 ^ w10 ^ w8, 1)));
        Round(d, e, c, Maj(e, a, b), 0x8f1bbcdc + (w9 = RotL32(w6 ^ w1 ^ w11 ^ w9, 1)));
        Round(c, d, b, Maj(d, e, a), 0x8f1bbcdc + (w10 = RotL32(w7 ^ w2 ^ w12 ^ w10, 1)));
        Round(b, c, a, Maj(c, d, e), 0x8f1bbcdc + (w11 = RotL32(w8 ^ w3 ^ w13 ^ w11, 1)));
        // Rounds 60 to 79 return to Parity, but with the fourth constant.
        Round(a, b, e, Parity(b, c, d), 0xca62c1d6 + (w12 = RotL32(w9 ^ w4 ^ w14 ^ w12, 1)));
        Round(e, a, d, Parity(a, b, c), 0xca62c1d6 + (w13 = RotL32(w10 ^ w5 ^ w15 ^ w13, 1)));
        Round(d, e, c, Parity(e, a, b), 0xca62c1d6 + (w14 = RotL32(w11 ^ w6 ^ w0 ^ w14, 1)));
        Round(c, d, b, Parity(d, e, a), 0xca62c1d6 + (w15 = RotL32(w12 ^ w7 ^ w1 ^ w15, 1)));
        Round(b, c, a, Parity(c, d, e), 0xca62c1d6 + (w0 = RotL32(w13 ^ w8 ^ w2 ^ w0, 1)));
        Round(a, b, e, Parity(b, c, d), 0xca62c1d6 + (w1 = RotL32(w14 ^ w9 ^ w3 ^ w1, 1)));
        Round(e, a, d, Parity(a, b, c), 0xca62c1d6 + (w2 = RotL32(w15 ^ w10 ^ w4 ^ w2, 1)));
        Round(d, e, c, Parity(e, a, b), 0xca62c1d6 + (w3 = RotL32(w0 ^ w11 ^ w5 ^ w3, 1)));
        Round(c, d, b, Parity(d, e, a), 0xca62c1d6 + (w4 = RotL32(w1 ^ w12 ^ w6 ^ w4, 1)));
        Round(b, c, a, Parity(c, d, e), 0xca62c1d6 + (w5 = RotL32(w2 ^ w13 ^ w7 ^ w5, 1)));
        Round(a, b, e, Parity(b, c, d), 0xca62c1d6 + (w6 = RotL32(w3 ^ w14 ^ w8 ^ w6, 1)));
        Round(e, a, d, Parity(a, b, c), 0xca62c1d6 + (w7 = RotL32(w4 ^ w15 ^ w9 ^ w7, 1)));
        Round(d, e, c, Parity(e, a, b), 0xca62c1d6 + (w8 = RotL32(w5 ^ w0 ^ w10 ^ w8, 1)));
        Round(c, d, b, Parity(d, e, a), 0xca62c1d6 + (w9 = RotL32(w6 ^ w1 ^ w11 ^ w9, 1)));
        Round(b, c, a, Parity(c, d, e), 0xca62c1d6 + (w10 = RotL32(w7 ^ w2 ^ w12 ^ w10, 1)));
        Round(a, b, e, Parity(b, c, d), 0xca62c1d6 + (w11 = RotL32(w8 ^ w3 ^ w13 ^ w11, 1)));
        Round(e, a, d, Parity(a, b, c), 0xca62c1d6 + (w12 = RotL32(w9 ^ w4 ^ w14 ^ w12, 1)));
        Round(d, e, c, Parity(e, a, b), 0xca62c1d6 + (w13 = RotL32(w10 ^ w5 ^ w15 ^ w13, 1)));
        Round(c, d, b, Parity(d, e, a), 0xca62c1d6 + (w14 = RotL32(w11 ^ w6 ^ w0 ^ w14, 1)));
        Round(b, c, a, Parity(c, d, e), 0xca62c1d6 + (w15 = RotL32(w12 ^ w7 ^ w1 ^ w15, 1)));

        // 80 rounds are a multiple of five, so a to e line up with s[0] to s[4] again and can be
        // added without reordering.
        s[0] += a;
        s[1] += b;
        s[2] += c;
        s[3] += d;
        s[4] += e;
        chunk += 64;
    }
}

} // namespace

// buf needs no initial value: bytes starts at 0, which marks it as holding no data.
CSha1Hasher::CSha1Hasher() { std::memcpy(s, INIT, sizeof(s)); }

CSha1Hasher& CSha1Hasher::Write(const unsigned char* data, size_t len)
{
    // The buffering helper is given the block size, the buffer and the byte count, and calls back
    // with runs of whole blocks, which go straight into the state.
    hasher_buffer::Write<64>(buf, bytes, data, len,
                             [this](const unsigned char* p, size_t nBlocks) { Transform(s, p, nBlocks); });
    return *this;
}

// Completes the message as SHA-1 requires: padding up to 8 bytes short of a block boundary, then
// the length in bits.
void CSha1Hasher::Finalize(unsigned char hash[OUTPUT_SIZE])
{
    unsigned char sizedesc[8];
    // The length has to be captured before the padding is written, because those Write calls go
    // through the same byte counter. Shifting by 3 turns bytes into bits: 3 bytes give 24.
    WriteBE64(sizedesc, bytes << 3);
    // For a 3-byte message the padding is 53 bytes, reaching 56; a 60-byte message has no room
    // left for the length and needs 60 bytes, reaching 120 in a second block.
    Write(hasher_buffer::PADDING, hasher_buffer::PaddingLength(bytes, 64, 8));
    // These 8 bytes fill the last block exactly, so the final Transform has run before the state
    // is read below.
    Write(sizedesc, 8);
    for (int i = 0; i < 5; ++i) WriteBE32(hash + 4 * i, s[i]);
}

CSha1Hasher& CSha1Hasher::Reset()
{
    // Clearing the count is enough to drop buffered input; the old contents of buf are overwritten
    // as new data arrives.
    bytes = 0;
    std::memcpy(s, INIT, sizeof(s));
    return *this;
}
