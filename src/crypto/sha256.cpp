// SHA-256: the portable compression function, the incremental hasher, the
// batched double SHA-256 of 64-byte inputs and the run-time transform choice.
#include "crypto/sha256.h"

#include "crypto/common.h"
#include "crypto/hasher_buffer.h"
#include "crypto/sha256_impl.h"

#include <cpuid.h>
#include <cstring>

namespace {

using sha256_detail::INIT;

// Computes SHA-256 for streams and double SHA-256 for batches of 64-byte inputs, through function
// pointers that are chosen to suit the CPU. The hasher sends whole blocks to g_transform, while
// DoubleSha256Batch64 works through the g_d64 pointers from widest to narrowest.
// Sha256SelectImplementation sets these shared pointers without a lock, once during static
// initialisation and again whenever it is called. The portable functions are the starting values
// and the fallback, so g_transform and g_d64_1 are never null, whereas the wider pointers may be
// and are tested before use.
inline uint32_t Ch(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
inline uint32_t Maj(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (z & (x | y)); }
inline uint32_t Sigma0(uint32_t x) { return RotR32(x, 2) ^ RotR32(x, 13) ^ RotR32(x, 22); }
inline uint32_t Sigma1(uint32_t x) { return RotR32(x, 6) ^ RotR32(x, 11) ^ RotR32(x, 25); }
// The lower-case pair expands the message schedule and ends in a plain shift, not a rotation; the
// upper-case pair above works on the state words inside a round.
inline uint32_t sigma0(uint32_t x) { return RotR32(x, 7) ^ RotR32(x, 18) ^ (x >> 3); }
inline uint32_t sigma1(uint32_t x) { return RotR32(x, 17) ^ RotR32(x, 19) ^ (x >> 10); }

// One round; k is the round constant plus the schedule word.
inline void Round(uint32_t a, uint32_t b, uint32_t c, uint32_t& d, uint32_t e, uint32_t f, uint32_t g, uint32_t& h,
                  uint32_t k)
{
    // t1 must be taken before h is overwritten, since it is the only use of the old h.
    const uint32_t t1 = h + Sigma1(e) + Ch(e, f, g) + k;
    const uint32_t t2 = Sigma0(a) + Maj(a, b, c);
    // Only d and h change. They become the next round's e and a once the caller shifts the
    // argument order by one, so no other word has to be moved.
    d += t1;
    h = t1 + t2;
}

// Feed-forward of the working variables into the state.
inline void AddState(uint32_t* s, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f, uint32_t g,
                     uint32_t h)
{
    s[0] += a;
    s[1] += b;
    s[2] += c;
    s[3] += d;
    s[4] += e;
    s[5] += f;
    s[6] += g;
    s[7] += h;
}

// Reads 64 * nBlocks bytes from chunk and updates s in place; zero blocks leave it untouched.
void TransformPortable(uint32_t* s, const unsigned char* chunk, size_t nBlocks)
{
    while (nBlocks--) {
        uint32_t a = s[0], b = s[1], c = s[2], d = s[3], e = s[4], f = s[5], g = s[6], h = s[7];
        // Only the latest 16 schedule words are kept; each expanded word replaces the one 16
        // rounds older.
        uint32_t w0, w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12, w13, w14, w15;

        Round(a, b, c, d, e, f, g, h, 0x428a2f98 + (w0 = ReadBE32(chunk + 0)));
        // The first round left its new a in h, so h leads the argument list now. The order repeats
        // every eight rounds.
        Round(h, a, b, c, d, e, f, g, 0x71374491 + (w1 = ReadBE32(chunk + 4)));
        Round(g, h, a, b, c, d, e, f, 0xb5c0fbcf + (w2 = ReadBE32(chunk + 8)));
        Round(f, g, h, a, b, c, d, e, 0xe9b5dba5 + (w3 = ReadBE32(chunk + 12)));
        Round(e, f, g, h, a, b, c, d, 0x3956c25b + (w4 = ReadBE32(chunk + 16)));
        Round(d, e, f, g, h, a, b, c, 0x59f111f1 + (w5 = ReadBE32(chunk + 20)));
        Round(c, d, e, f, g, h, a, b, 0x923f82a4 + (w6 = ReadBE32(chunk + 24)));
        Round(b, c, d, e, f, g, h, a, 0xab1c5ed5 + (w7 = ReadBE32(chunk + 28)));
        Round(a, b, c, d, e, f, g, h, 0xd807aa98 + (w8 = ReadBE32(chunk + 32)));
        Round(h, a, b, c, d, e, f, g, 0x12835b01 + (w9 = ReadBE32(chunk + 36)));
        Round(g, h, a, b, c, d, e, f, 0x243185be + (w10 = ReadBE32(chunk + 40)));
        Round(f, g, h, a, b, c, d, e, 0x550c7dc3 + (w11 = ReadBE32(chunk + 44)));
        Round(e, f, g, h, a, b, c, d, 0x72be5d74 + (w12 = ReadBE32(chunk + 48)));
        Round(d, e, f, g, h, a, b, c, 0x80deb1fe + (w13 = ReadBE32(chunk + 52)));
        Round(c, d, e, f, g, h, a, b, 0x9bdc06a7 + (w14 = ReadBE32(chunk + 56)));
        Round(b, c, d, e, f, g, h, a, 0xc19bf174 + (w15 = ReadBE32(chunk + 60)));
        // Word 16 is word 0 + sigma1(word 14) + word 9 + sigma0(word 1). Since w0 still holds word
        // 0, += adds the oldest term and stores the result in one step. The updates must run in
        // order, as w2 already needs the new w0.
        Round(a, b, c, d, e, f, g, h, 0xe49b69c1 + (w0 += sigma1(w14) + w9 + sigma0(w1)));
        Round(h, a, b, c, d, e, f, g, 0xefbe4786 + (w1 += sigma1(w15) + w10 + sigma0(w2)));
        Round(g, h, a, b, c, d, e, f, 0x0fc19dc6 + (w2 += sigma1(w0) + w11 + sigma0(w3)));
        Round(f, g, h, a, b, c, d, e, 0x240ca1cc + (w3 += sigma1(w1) + w12 + sigma0(w4)));
        Round(e, f, g, h, a, b, c, d, 0x2de92c6f + (w4 += sigma1(w2) + w13 + sigma0(w5)));
        Round(d, e, f, g, h, a, b, c, 0x4a7484aa + (w5 += sigma1(w3) + w14 + sigma0(w6)));
        Round(c, d, e, f, g, h, a, b, 0x5cb0a9dc + (w6 += sigma1(w4) + w15 + sigma0(w7)));
        Round(b, c, d, e, f, g, h, a, 0x76f988da + (w7 += sigma1(w5) + w0 + sigma0(w8)));
        Round(a, b, c, d, e, f, g, h, 0x983e5152 + (w8 += sigma1(w6) + w1 + sigma0(w9)));
        Round(h, a, b, c, d, e, f, g, 0xa831c66d + (w9 += sigma1(w7) + w2 + sigma0(w10)));
        Round(g, h, a, b, c, d, e, f, 0xb00327c8 + (w10 += sigma1(w8) + w3 + sigma0(w11)));
        Round(f, g, h, a, b, c, d, e, 0xbf597fc7 + (w11 += sigma1(w9) + w4 + sigma0(w12)));
        Round(e, f, g, h, a, b, c, d, 0xc6e00bf3 + (w12 += sigma1(w10) + w5 + sigma0(w13)));
        Round(d, e, f, g, h, a, b, c, 0xd5a79147 + (w13 += sigma1(w11) + w6 + sigma0(w14)));
        Round(c, d, e, f, g, h, a, b, 0x06ca6351 + (w14 += sigma1(w12) + w7 + sigma0(w15)));
        Round(b, c, d, e, f, g, h, a, 0x14292967 + (w15 += sigma1(w13) + w8 + sigma0(w0)));
        Round(a, b, c, d, e, f, g, h, 0x27b70a85 + (w0 += sigma1(w14) + w9 + sigma0(w1)));
        Round(h, a, b, c, d, e, f, g, 0x2e1b2138 + (w1 += sigma1(w15) + w10 + sigma0(w2)));
        Round(g, h, a, b, c, d, e, f, 0x4d2c6dfc + (w2 += sigma1(w0) + w11 + sigma0(w3)));
        Round(f, g, h, a, b, c, d, e, 0x53380d13 + (w3 += sigma1(w1) + w12 + sigma0(w4)));
        Round(e, f, g, h, a, b, c, d, 0x650a7354 + (w4 += sigma1(w2) + w13 + sigma0(w5)));
        Round(d, e, f, g, h, a, b, c, 0x766a0abb + (w5 += sigma1(w3) + w14 + sigma0(w6)));
        Round(c, d, e, f, g, h, a, b, 0x81c2c92e + (w6 += sigma1(w4) + w15 + sigma0(w7)));
        Round(b, c, d, e, f, g, h, a, 0x92722c85 + (w7 += sigma1(w5) + w0 + sigma0(w8)));
        Round(a, b, c, d, e, f, g, h, 0xa2bfe8a1 + (w8 += sigma1(w6) + w1 + sigma0(w9)));
        Round(h, a, b, c, d, e, f, g, 0xa81a664b + (w9 += sigma1(w7) + w2 + sigma0(w10)));
        Round(g, h, a, b, c, d, e, f, 0xc24b8b70 + (w10 += sigma1(w8) + w3 + sigma0(w11)));
        Round(f, g, h, a, b, c, d, e, 0xc76c51a3 + (w11 += sigma1(w9) + w4 + sigma0(w12)));
        Round(e, f, g, h, a, b, c, d, 0xd192e819 + (w12 += sigma1(w10) + w5 + sigma0(w13)));
        Round(d, e, f, g, h, a, b, c, 0xd6990624 + (w13 += sigma1(w11) + w6 + sigma0(w14)));
        Round(c, d, e, f, g, h, a, b, 0xf40e3585 + (w14 += sigma1(w12) + w7 + sigma0(w15)));
        Round(b, c, d, e, f, g, h, a, 0x106aa070 + (w15 += sigma1(w13) + w8 + sigma0(w0)));
        Round(a, b, c, d, e, f, g, h, 0x19a4c116 + (w0 += sigma1(w14) + w9 + sigma0(w1)));
        Round(h, a, b, c, d, e, f, g, 0x1e376c08 + (w1 += sigma1(w15) + w10 + sigma0(w2)));
        Round(g, h, a, b, c, d, e, f, 0x2748774c + (w2 += sigma1(w0) + w11 + sigma0(w3)));
        Round(f, g, h, a, b, c, d, e, 0x34b0bcb5 + (w3 += sigma1(w1) + w12 + sigma0(w4)));
        Round(e, f, g, h, a, b, c, d, 0x391c0cb3 + (w4 += sigma1(w2) + w13 + sigma0(w5)));
        Round(d, e, f, g, h, a, b, c, 0x4ed8aa4a + (w5 += sigma1(w3) + w14 + sigma0(w6)));
        Round(c, d, e, f, g, h, a, b, 0x5b9cca4f + (w6 += sigma1(w4) + w15 + sigma0(w7)));
        Round(b, c, d, e, f, g, h, a, 0x682e6ff3 + (w7 += sigma1(w5) + w0 + sigma0(w8)));
        Round(a, b, c, d, e, f, g, h, 0x748f82ee + (w8 += sigma1(w6) + w1 + sigma0(w9)));
        Round(h, a, b, c, d, e, f, g, 0x78a5636f + (w9 += sigma1(w7) + w2 + sigma0(w10)));
        Round(g, h, a, b, c, d, e, f, 0x84c87814 + (w10 += sigma1(w8) + w3 + sigma0(w11)));
        Round(f, g, h, a, b, c, d, e, 0x8cc70208 + (w11 += sigma1(w9) + w4 + sigma0(w12)));
        Round(e, f, g, h, a, b, c, d, 0x90befffa + (w12 += sigma1(w10) + w5 + sigma0(w13)));
        Round(d, e, f, g, h, a, b, c, 0xa4506ceb + (w13 += sigma1(w11) + w6 + sigma0(w14)));
        Round(c, d, e, f, g, h, a, b, 0xbef9a3f7 + (w14 += sigma1(w12) + w7 + sigma0(w15)));
        Round(b, c, d, e, f, g, h, a, 0xc67178f2 + (w15 += sigma1(w13) + w8 + sigma0(w0)));

        // 64 rounds are a multiple of eight, so each name is back in its own role and matches its
        // state index.
        AddState(s, a, b, c, d, e, f, g, h);
        chunk += 64;
    }
}

// The 64 rounds over a schedule whose words and constants are already summed.
void RoundsWK(uint32_t* s, const uint32_t* wk)
{
    // No message is read here: each wk entry already holds constant plus schedule word, which
    // saves the whole expansion when the block is known beforehand.
    uint32_t a = s[0], b = s[1], c = s[2], d = s[3], e = s[4], f = s[5], g = s[6], h = s[7];
    // Steps of eight bring the names back to their starting roles at the end of each pass, so the
    // same eight calls serve all 64 rounds.
    for (int i = 0; i < 64; i += 8) {
        Round(a, b, c, d, e, f, g, h, wk[i]);
        Round(h, a, b, c, d, e, f, g, wk[i + 1]);
        Round(g, h, a, b, c, d, e, f, wk[i + 2]);
        Round(f, g, h, a, b, c, d, e, wk[i + 3]);
        Round(e, f, g, h, a, b, c, d, wk[i + 4]);
        Round(d, e, f, g, h, a, b, c, wk[i + 5]);
        Round(c, d, e, f, g, h, a, b, wk[i + 6]);
        Round(b, c, d, e, f, g, h, a, wk[i + 7]);
    }
    AddState(s, a, b, c, d, e, f, g, h);
}

// Double SHA-256 of one 64-byte input, 32 bytes out. It takes three compressions: the data block,
// its padding block, and the single block of the second hash. out is written only after in has
// been fully read.
void TransformD64Portable(unsigned char* out, const unsigned char* in)
{
    uint32_t s[8];
    std::memcpy(s, INIT, sizeof(s));
    TransformPortable(s, in, 1);
    // A 64-byte message fills its block, so the padding falls in a second block that is the same
    // for every input; its precomputed schedule is used here.
    RoundsWK(s, sha256_detail::PAD64_WK.wk);

    // Second hash: the 32-byte digest, 0x80, zeros and the bit length 256.
    unsigned char block[64] = {0};
    // The digest goes back to big-endian bytes because TransformPortable reads its block that way.
    for (int i = 0; i < 8; ++i) WriteBE32(block + 4 * i, s[i]);
    block[32] = 0x80;
    // The length field is the last 8 bytes, big-endian: 256 is 0x0100, so byte 62 is 1 and byte 63
    // stays 0.
    block[62] = 0x01;
    // The second hash is independent of the first and must start from the initial state again.
    std::memcpy(s, INIT, sizeof(s));
    TransformPortable(s, block, 1);
    for (int i = 0; i < 8; ++i) WriteBE32(out + 4 * i, s[i]);
}

// The transforms in use. They start as the portable ones (constant
// initialisation, so hashing during static start-up is correct) and are
// replaced by the start-up selection below.
Sha256TransformFn g_transform = TransformPortable;
Sha256D64Fn g_d64_1 = TransformD64Portable;
// Null means that no transform of this width is selected, and DoubleSha256Batch64 then skips that
// step.
Sha256D64Fn g_d64_2 = nullptr;
Sha256D64Fn g_d64_8 = nullptr;

// Both flags start false, so an early return from detection reports no extensions.
struct CpuFeatures {
    bool fShani = false;
    bool fAvx2 = false;
};

CpuFeatures DetectCpuFeatures()
{
    CpuFeatures f;
    unsigned eax, ebx, ecx, edx;
    // Leaf 1 is unavailable when this returns 0; the portable code is then what remains.
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return f;
    const bool fSsse3 = ecx & (1u << 9);
    const bool fSse41 = ecx & (1u << 19);
    const bool fOsxsave = ecx & (1u << 27);
    const bool fAvx = ecx & (1u << 28);
    bool fYmmEnabled = false;
    // xgetbv faults unless the OS has enabled XSAVE, so the OSXSAVE bit has to be checked before
    // the instruction runs.
    if (fOsxsave && fAvx) {
        unsigned lo, hi;
        __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        // Bits 1 and 2 of XCR0 stand for XMM and YMM state, and both are needed: a value of 7
        // passes, while 3 gives 2 and fails.
        fYmmEnabled = (lo & 6) == 6; // the OS saves XMM and YMM state
    }
    // __cpuid_count does not check the leaf number itself, so the highest supported leaf is tested
    // first.
    if (__get_cpuid_max(0, nullptr) < 7) return f;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    // SHA code also depends on SSSE3 and SSE4.1, so the SHA bit alone does not qualify.
    f.fShani = fSsse3 && fSse41 && (ebx & (1u << 29));
    // CPU support for AVX2 is not enough: without the OS saving YMM registers, their contents
    // would be lost on a context switch.
    f.fAvx2 = fYmmEnabled && (ebx & (1u << 5));
    return f;
}

// The comma expression runs the selection for its side effect and yields true. As dynamic
// initialisation it comes after the pointers above have their constant values, so it cannot be
// overwritten by them.
const bool g_selected = (Sha256SelectImplementation(SHA256_FEATURE_ALL), true);

} // namespace

std::string Sha256SelectImplementation(unsigned nAllowed)
{
    const CpuFeatures cpu = DetectCpuFeatures();
    // Everything goes back to portable first, so a narrower nAllowed on a later call leaves no
    // pointer from an earlier choice.
    g_transform = TransformPortable;
    g_d64_1 = TransformD64Portable;
    g_d64_2 = nullptr;
    g_d64_8 = nullptr;
    std::string strName = "portable";
    // The families are exclusive. On a CPU with both, SHA256_FEATURE_ALL picks SHA, and passing
    // only SHA256_FEATURE_AVX2 reaches the branch below.
    if (cpu.fShani && (nAllowed & SHA256_FEATURE_SHANI)) {
        g_transform = sha256_shani::Transform;
        g_d64_1 = sha256_shani::TransformD64;
        g_d64_2 = sha256_shani::TransformD64x2;
        strName = "shani(1way,2way)";
    } else if (cpu.fAvx2 && (nAllowed & SHA256_FEATURE_AVX2)) {
        // Eight lanes pay off only without the SHA extensions, which are faster.
        g_d64_8 = sha256_avx2::TransformD64x8;
        // The name is appended, giving "portable,avx2(8way)", because single blocks and leftover
        // inputs still use the portable code.
        strName += ",avx2(8way)";
    }
    return strName;
}

CSha256Hasher::CSha256Hasher() { std::memcpy(s, INIT, sizeof(s)); }

CSha256Hasher& CSha256Hasher::Write(const unsigned char* data, size_t len)
{
    // g_transform is read at each callback, so a hasher follows the current selection; the state
    // layout in s is common to all transforms.
    hasher_buffer::Write<64>(buf, bytes, data, len,
                             [this](const unsigned char* p, size_t nBlocks) { g_transform(s, p, nBlocks); });
    return *this;
}

void CSha256Hasher::Finalize(unsigned char hash[OUTPUT_SIZE])
{
    unsigned char sizedesc[8];
    // Taken before the padding goes through Write, so that the length covers the message alone.
    WriteBE64(sizedesc, bytes << 3);
    // Padding stops 8 bytes short of a block end, and the length then completes the block. An
    // empty message gets 56 bytes of padding, which makes one full block.
    Write(hasher_buffer::PADDING, hasher_buffer::PaddingLength(bytes, 64, 8));
    Write(sizedesc, 8);
    for (int i = 0; i < 8; ++i) WriteBE32(hash + 4 * i, s[i]);
}

CSha256Hasher& CSha256Hasher::Reset()
{
    // With the count at 0 the bytes left in buf are treated as empty space, so they need no
    // clearing.
    bytes = 0;
    std::memcpy(s, INIT, sizeof(s));
    return *this;
}

void DoubleSha256Batch64(unsigned char* out, const unsigned char* in, size_t nInputs)
{
    // Each step handles 8 inputs: 8 * 64 = 512 bytes read and 8 * 32 = 256 written. With 13
    // inputs, one call here leaves 5 for the loops below.
    if (g_d64_8) {
        for (; nInputs >= 8; nInputs -= 8, out += 256, in += 512) g_d64_8(out, in);
    }
    // With pairs selected, 13 inputs take six calls here and leave one.
    if (g_d64_2) {
        for (; nInputs >= 2; nInputs -= 2, out += 64, in += 128) g_d64_2(out, in);
    }
    // Picks up whatever the wider steps left, or the whole batch when neither is selected; zero
    // inputs write nothing.
    for (; nInputs > 0; --nInputs, out += 32, in += 64) g_d64_1(out, in);
}
