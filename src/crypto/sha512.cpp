// SHA-512: the compression function, written out round by round, and the
// incremental hasher.
#include "crypto/sha512.h"

#include "crypto/common.h"
#include "crypto/hasher_buffer.h"

#include <cstring>

namespace {

// Hashes a byte stream in 128-byte blocks of big-endian 64-bit words, holding only eight state
// words, one block buffer and a byte count between calls. Write passes input through the shared
// buffering helper, which hands whole blocks to Transform, and Transform folds them into the
// state. Finalize sends the padding and the length field down the same path and then serialises
// the state. That spends the state, so Reset has to run before the object hashes another message.
// INIT is the starting state for both the constructor and Reset.
constexpr uint64_t INIT[8] = {0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL,
                              0xa54ff53a5f1d36f1ULL, 0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL,
                              0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL};

// Bitwise select without a NOT: where a bit of x is 1, z ^ (y ^ z) leaves y, and where it is 0, z
// remains.
inline uint64_t Ch(uint64_t x, uint64_t y, uint64_t z) { return z ^ (x & (y ^ z)); }
// Majority vote per bit: x and y both set decide it alone, otherwise z counts if either of them is
// set. Bits 1, 0, 1 give 0 | (1 & 1) = 1.
inline uint64_t Maj(uint64_t x, uint64_t y, uint64_t z) { return (x & y) | (z & (x | y)); }
// Capital Sigma0 and Sigma1 mix the working variables in Round; lowercase sigma0 and sigma1 below
// expand the message. The names differ only in case, so a slip still compiles and changes the
// digest.
inline uint64_t Sigma0(uint64_t x) { return RotR64(x, 28) ^ RotR64(x, 34) ^ RotR64(x, 39); }
inline uint64_t Sigma1(uint64_t x) { return RotR64(x, 14) ^ RotR64(x, 18) ^ RotR64(x, 41); }
// The last term is a plain shift, not a rotation, so its low bits drop out; the same holds for
// sigma1.
inline uint64_t sigma0(uint64_t x) { return RotR64(x, 1) ^ RotR64(x, 8) ^ (x >> 7); }
inline uint64_t sigma1(uint64_t x) { return RotR64(x, 19) ^ RotR64(x, 61) ^ (x >> 6); }

// One round; k is the round constant plus the schedule word.
inline void Round(uint64_t a, uint64_t b, uint64_t c, uint64_t& d, uint64_t e, uint64_t f, uint64_t g, uint64_t& h,
                  uint64_t k)
{
    // Sums wrap modulo 2^64, as the algorithm requires; unsigned arithmetic guarantees it.
    const uint64_t t1 = h + Sigma1(e) + Ch(e, f, g) + k;
    const uint64_t t2 = Sigma0(a) + Maj(a, b, c);
    // Only d and h are references, because a round produces just two new values. The caller
    // renames the other six by shifting its arguments. h must be overwritten last, since t1 reads
    // its old value.
    d += t1;
    h = t1 + t2;
}

// Runs 80 rounds per block and updates s in place. chunk must hold nBlocks * 128 readable bytes;
// with nBlocks 0 the state is left as it was.
void Transform(uint64_t* s, const unsigned char* chunk, size_t nBlocks)
{
    while (nBlocks--) {
        // The rounds work on copies because the block's incoming state is needed again for the
        // additions at the end.
        uint64_t a = s[0], b = s[1], c = s[2], d = s[3], e = s[4], f = s[5], g = s[6], h = s[7];
        uint64_t w0, w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12, w13, w14, w15;

        // The assignment inside the argument loads a message word, keeps it for the later
        // expansion and adds it to the round constant in one step.
        Round(a, b, c, d, e, f, g, h, 0x428a2f98d728ae22ULL + (w0 = ReadBE64(chunk + 0)));
        // The arguments move one place to the right instead of the values moving between
        // variables. The previous call left the new e in d and the new a in h, so h now stands
        // first and d fifth.
        Round(h, a, b, c, d, e, f, g, 0x7137449123ef65cdULL + (w1 = ReadBE64(chunk + 8)));
        Round(g, h, a, b, c, d, e, f, 0xb5c0fbcfec4d3b2fULL + (w2 = ReadBE64(chunk + 16)));
        Round(f, g, h, a, b, c, d, e, 0xe9b5dba58189dbbcULL + (w3 = ReadBE64(chunk + 24)));
        Round(e, f, g, h, a, b, c, d, 0x3956c25bf348b538ULL + (w4 = ReadBE64(chunk + 32)));
        Round(d, e, f, g, h, a, b, c, 0x59f111f1b605d019ULL + (w5 = ReadBE64(chunk + 40)));
        Round(c, d, e, f, g, h, a, b, 0x923f82a4af194f9bULL + (w6 = ReadBE64(chunk + 48)));
        Round(b, c, d, e, f, g, h, a, 0xab1c5ed5da6d8118ULL + (w7 = ReadBE64(chunk + 56)));
        // After eight rounds the names are back in their first positions, so the argument pattern
        // repeats from here.
        Round(a, b, c, d, e, f, g, h, 0xd807aa98a3030242ULL + (w8 = ReadBE64(chunk + 64)));
        Round(h, a, b, c, d, e, f, g, 0x12835b0145706fbeULL + (w9 = ReadBE64(chunk + 72)));
        Round(g, h, a, b, c, d, e, f, 0x243185be4ee4b28cULL + (w10 = ReadBE64(chunk + 80)));
        Round(f, g, h, a, b, c, d, e, 0x550c7dc3d5ffb4e2ULL + (w11 = ReadBE64(chunk + 88)));
        Round(e, f, g, h, a, b, c, d, 0x72be5d74f27b896fULL + (w12 = ReadBE64(chunk + 96)));
        Round(d, e, f, g, h, a, b, c, 0x80deb1fe3b1696b1ULL + (w13 = ReadBE64(chunk + 104)));
        Round(c, d, e, f, g, h, a, b, 0x9bdc06a725c71235ULL + (w14 = ReadBE64(chunk + 112)));
        Round(b, c, d, e, f, g, h, a, 0xc19bf174cf692694ULL + (w15 = ReadBE64(chunk + 120)));
        // From here the sixteen words act as a ring, each updated in place. w0 still holds word 0
        // and becomes word 16 = sigma1(word 14) + word 9 + sigma0(word 1) + word 0. The order of
        // the lines matters: two lines down, w2 needs the new w0, which is word 16, to form word
        // 18.
        Round(a, b, c, d, e, f, g, h, 0xe49b69c19ef14ad2ULL + (w0 += sigma1(w14) + w9 + sigma0(w1)));
        Round(h, a, b, c, d, e, f, g, 0xefbe4786384f25e3ULL + (w1 += sigma1(w15) + w10 + sigma0(w2)));
        Round(g, h, a, b, c, d, e, f, 0x0fc19dc68b8cd5b5ULL + (w2 += sigma1(w0) + w11 + sigma0(w3)));
        Round(f, g, h, a, b, c, d, e, 0x240ca1cc77ac9c65ULL + (w3 += sigma1(w1) + w12 + sigma0(w4)));
        Round(e, f, g, h, a, b, c, d, 0x2de92c6f592b0275ULL + (w4 += sigma1(w2) + w13 + sigma0(w5)));
        Round(d, e, f, g, h, a, b, c, 0x4a7484aa6ea6e483ULL + (w5 += sigma1(w3) + w14 + sigma0(w6)));
        Round(c, d, e, f, g, h, a, b, 0x5cb0a9dcbd41fbd4ULL + (w6 += sigma1(w4) + w15 + sigma0(w7)));
        Round(b, c, d, e, f, g, h, a, 0x76f988da831153b5ULL + (w7 += sigma1(w5) + w0 + sigma0(w8)));
        Round(a, b, c, d, e, f, g, h, 0x983e5152ee66dfabULL + (w8 += sigma1(w6) + w1 + sigma0(w9)));
        Round(h, a, b, c, d, e, f, g, 0xa831c66d2db43210ULL + (w9 += sigma1(w7) + w2 + sigma0(w10)));
        Round(g, h, a, b, c, d, e, f, 0xb00327c898fb213fULL + (w10 += sigma1(w8) + w3 + sigma0(w11)));
        Round(f, g, h, a, b, c, d, e, 0xbf597fc7beef0ee4ULL + (w11 += sigma1(w9) + w4 + sigma0(w12)));
        Round(e, f, g, h, a, b, c, d, 0xc6e00bf33da88fc2ULL + (w12 += sigma1(w10) + w5 + sigma0(w13)));
        Round(d, e, f, g, h, a, b, c, 0xd5a79147930aa725ULL + (w13 += sigma1(w11) + w6 + sigma0(w14)));
        Round(c, d, e, f, g, h, a, b, 0x06ca6351e003826fULL + (w14 += sigma1(w12) + w7 + sigma0(w15)));
        // sigma0 takes w0 after its update: word 31 needs word 16, not word 0.
        Round(b, c, d, e, f, g, h, a, 0x142929670a0e6e70ULL + (w15 += sigma1(w13) + w8 + sigma0(w0)));
        // Words 32 to 47 use the same sixteen update expressions as the pass before; only the
        // round constants differ.
        Round(a, b, c, d, e, f, g, h, 0x27b70a8546d22ffcULL + (w0 += sigma1(w14) + w9 + sigma0(w1)));
        Round(h, a, b, c, d, e, f, g, 0x2e1b21385c26c926ULL + (w1 += sigma1(w15) + w10 + sigma0(w2)));
        Round(g, h, a, b, c, d, e, f, 0x4d2c6dfc5ac42aedULL + (w2 += sigma1(w0) + w11 + sigma0(w3)));
        Round(f, g, h, a, b, c, d, e, 0x53380d139d95b3dfULL + (w3 += sigma1(w1) + w12 + sigma0(w4)));
        Round(e, f, g, h, a, b, c, d, 0x650a73548baf63deULL + (w4 += sigma1(w2) + w13 + sigma0(w5)));
        Round(d, e, f, g, h, a, b, c, 0x766a0abb3c77b2a8ULL + (w5 += sigma1(w3) + w14 + sigma0(w6)));
        Round(c, d, e, f, g, h, a, b, 0x81c2c92e47edaee6ULL + (w6 += sigma1(w4) + w15 + sigma0(w7)));
        Round(b, c, d, e, f, g, h, a, 0x92722c851482353bULL + (w7 += sigma1(w5) + w0 + sigma0(w8)));
        Round(a, b, c, d, e, f, g, h, 0xa2bfe8a14cf10364ULL + (w8 += sigma1(w6) + w1 + sigma0(w9)));
        Round(h, a, b, c, d, e, f, g, 0xa81a664bbc423001ULL + (w9 += sigma1(w7) + w2 + sigma0(w10)));
        Round(g, h, a, b, c, d, e, f, 0xc24b8b70d0f89791ULL + (w10 += sigma1(w8) + w3 + sigma0(w11)));
        Round(f, g, h, a, b, c, d, e, 0xc76c51a30654be30ULL + (w11 += sigma1(w9) + w4 + sigma0(w12)));
        Round(e, f, g, h, a, b, c, d, 0xd192e819d6ef5218ULL + (w12 += sigma1(w10) + w5 + sigma0(w13)));
        Round(d, e, f, g, h, a, b, c, 0xd69906245565a910ULL + (w13 += sigma1(w11) + w6 + sigma0(w14)));
        Round(c, d, e, f, g, h, a, b, 0xf40e35855771202aULL + (w14 += sigma1(w12) + w7 + sigma0(w15)));
        Round(b, c, d, e, f, g, h, a, 0x106aa07032bbd1b8ULL + (w15 += sigma1(w13) + w8 + sigma0(w0)));
        Round(a, b, c, d, e, f, g, h, 0x19a4c116b8d2d0c8ULL + (w0 += sigma1(w14) + w9 + sigma0(w1)));
        Round(h, a, b, c, d, e, f, g, 0x1e376c085141ab53ULL + (w1 += sigma1(w15) + w10 + sigma0(w2)));
        Round(g, h, a, b, c, d, e, f, 0x2748774cdf8eeb99ULL + (w2 += sigma1(w0) + w11 + sigma0(w3)));
        Round(f, g, h, a, b, c, d, e, 0x34b0bcb5e19b48a8ULL + (w3 += sigma1(w1) + w12 + sigma0(w4)));
        Round(e, f, g, h, a, b, c, d, 0x391c0cb3c5c95a63ULL + (w4 += sigma1(w2) + w13 + sigma0(w5)));
        Round(d, e, f, g, h, a, b, c, 0x4ed8aa4ae3418acbULL + (w5 += sigma1(w3) + w14 + sigma0(w6)));
        Round(c, d, e, f, g, h, a, b, 0x5b9cca4f7763e373ULL + (w6 += sigma1(w4) + w15 + sigma0(w7)));
        Round(b, c, d, e, f, g, h, a, 0x682e6ff3d6b2b8a3ULL + (w7 += sigma1(w5) + w0 + sigma0(w8)));
        Round(a, b, c, d, e, f, g, h, 0x748f82ee5defb2fcULL + (w8 += sigma1(w6) + w1 + sigma0(w9)));
        Round(h, a, b, c, d, e, f, g, 0x78a5636f43172f60ULL + (w9 += sigma1(w7) + w2 + sigma0(w10)));
        Round(g, h, a, b, c, d, e, f, 0x84c87814a1f0ab72ULL + (w10 += sigma1(w8) + w3 + sigma0(w11)));
        Round(f, g, h, a, b, c, d, e, 0x8cc702081a6439ecULL + (w11 += sigma1(w9) + w4 + sigma0(w12)));
        Round(e, f, g, h, a, b, c, d, 0x90befffa23631e28ULL + (w12 += sigma1(w10) + w5 + sigma0(w13)));
        Round(d, e, f, g, h, a, b, c, 0xa4506cebde82bde9ULL + (w13 += sigma1(w11) + w6 + sigma0(w14)));
        Round(c, d, e, f, g, h, a, b, 0xbef9a3f7b2c67915ULL + (w14 += sigma1(w12) + w7 + sigma0(w15)));
        Round(b, c, d, e, f, g, h, a, 0xc67178f2e372532bULL + (w15 += sigma1(w13) + w8 + sigma0(w0)));
        // The last of the four expansion passes, rounds 64 to 79.
        Round(a, b, c, d, e, f, g, h, 0xca273eceea26619cULL + (w0 += sigma1(w14) + w9 + sigma0(w1)));
        Round(h, a, b, c, d, e, f, g, 0xd186b8c721c0c207ULL + (w1 += sigma1(w15) + w10 + sigma0(w2)));
        Round(g, h, a, b, c, d, e, f, 0xeada7dd6cde0eb1eULL + (w2 += sigma1(w0) + w11 + sigma0(w3)));
        Round(f, g, h, a, b, c, d, e, 0xf57d4f7fee6ed178ULL + (w3 += sigma1(w1) + w12 + sigma0(w4)));
        Round(e, f, g, h, a, b, c, d, 0x06f067aa72176fbaULL + (w4 += sigma1(w2) + w13 + sigma0(w5)));
        Round(d, e, f, g, h, a, b, c, 0x0a637dc5a2c898a6ULL + (w5 += sigma1(w3) + w14 + sigma0(w6)));
        Round(c, d, e, f, g, h, a, b, 0x113f9804bef90daeULL + (w6 += sigma1(w4) + w15 + sigma0(w7)));
        Round(b, c, d, e, f, g, h, a, 0x1b710b35131c471bULL + (w7 += sigma1(w5) + w0 + sigma0(w8)));
        Round(a, b, c, d, e, f, g, h, 0x28db77f523047d84ULL + (w8 += sigma1(w6) + w1 + sigma0(w9)));
        Round(h, a, b, c, d, e, f, g, 0x32caab7b40c72493ULL + (w9 += sigma1(w7) + w2 + sigma0(w10)));
        Round(g, h, a, b, c, d, e, f, 0x3c9ebe0a15c9bebcULL + (w10 += sigma1(w8) + w3 + sigma0(w11)));
        Round(f, g, h, a, b, c, d, e, 0x431d67c49c100d4cULL + (w11 += sigma1(w9) + w4 + sigma0(w12)));
        Round(e, f, g, h, a, b, c, d, 0x4cc5d4becb3e42b6ULL + (w12 += sigma1(w10) + w5 + sigma0(w13)));
        Round(d, e, f, g, h, a, b, c, 0x597f299cfc657e2aULL + (w13 += sigma1(w11) + w6 + sigma0(w14)));
        Round(c, d, e, f, g, h, a, b, 0x5fcb6fab3ad6faecULL + (w14 += sigma1(w12) + w7 + sigma0(w15)));
        Round(b, c, d, e, f, g, h, a, 0x6c44198c4a475817ULL + (w15 += sigma1(w13) + w8 + sigma0(w0)));

        // 80 is a multiple of 8, so each letter again matches its own state word. Adding the
        // incoming state makes the result the input of the next block.
        s[0] += a;
        s[1] += b;
        s[2] += c;
        s[3] += d;
        s[4] += e;
        s[5] += f;
        s[6] += g;
        s[7] += h;
        chunk += 128;
    }
}

} // namespace

// buf needs no clearing here, and bytes gets its zero from the member initializer.
CSha512Hasher::CSha512Hasher() { std::memcpy(s, INIT, sizeof(s)); }

CSha512Hasher& CSha512Hasher::Write(const unsigned char* data, size_t len)
{
    // The template argument is the block size and must agree with the size of buf and the 128-byte
    // stride in Transform.
    hasher_buffer::Write<128>(buf, bytes, data, len,
                              [this](const unsigned char* p, size_t nBlocks) { Transform(s, p, nBlocks); });
    return *this;
}

// Works through Write, so it alters s, buf and bytes; a second call without Reset would hash the
// padding as well.
void CSha512Hasher::Finalize(unsigned char hash[OUTPUT_SIZE])
{
    // Length field: 16 bytes, the high 8 always zero here.
    unsigned char sizedesc[16] = {0};
    // The bit length is taken before the padding is written, since those Write calls count their
    // bytes too. For a 3-byte message it is 24, stored as 0x18 in the last byte.
    WriteBE64(sizedesc + 8, bytes << 3);
    // The padding has to leave exactly 16 bytes free in a block: 3 message bytes need 109, as 3 +
    // 109 + 16 = 128. With 112 bytes the mandatory first padding byte no longer fits, so 128 are
    // needed and a second block follows.
    Write(hasher_buffer::PADDING, hasher_buffer::PaddingLength(bytes, 128, 16));
    // This completes the final block, so s holds the digest words before the loop reads them.
    Write(sizedesc, 16);
    for (int i = 0; i < 8; ++i) WriteBE64(hash + 8 * i, s[i]);
}

CSha512Hasher& CSha512Hasher::Reset()
{
    // A zero count is enough to abandon buffered input; the old bytes stay in buf until
    // overwritten.
    bytes = 0;
    std::memcpy(s, INIT, sizeof(s));
    return *this;
}
