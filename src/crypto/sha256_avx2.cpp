// Double SHA-256 of eight 64-byte inputs at once, one input per 32-bit lane
// of the AVX2 registers. Compiled with -mavx2; called only when the CPU and
// the OS support it.
#include "crypto/sha256_impl.h"

#include <immintrin.h>

namespace sha256_avx2 {
namespace {

// Everything on the round path must inline: a call would pass the vectors
// through memory.
#define ALWAYS_INLINE inline __attribute__((always_inline))

using sha256_detail::INIT;
using sha256_detail::K;

ALWAYS_INLINE __m256i Add(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
ALWAYS_INLINE __m256i Xor(__m256i a, __m256i b) { return _mm256_xor_si256(a, b); }
ALWAYS_INLINE __m256i Broadcast(uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }

template <int n>
ALWAYS_INLINE __m256i RotR(__m256i x)
{
    return _mm256_or_si256(_mm256_srli_epi32(x, n), _mm256_slli_epi32(x, 32 - n));
}

ALWAYS_INLINE __m256i Ch(__m256i x, __m256i y, __m256i z) { return Xor(z, _mm256_and_si256(x, Xor(y, z))); }
ALWAYS_INLINE __m256i Maj(__m256i x, __m256i y, __m256i z)
{
    return _mm256_or_si256(_mm256_and_si256(x, y), _mm256_and_si256(z, _mm256_or_si256(x, y)));
}
ALWAYS_INLINE __m256i Sigma0(__m256i x) { return Xor(Xor(RotR<2>(x), RotR<13>(x)), RotR<22>(x)); }
ALWAYS_INLINE __m256i Sigma1(__m256i x) { return Xor(Xor(RotR<6>(x), RotR<11>(x)), RotR<25>(x)); }
ALWAYS_INLINE __m256i sigma0(__m256i x) { return Xor(Xor(RotR<7>(x), RotR<18>(x)), _mm256_srli_epi32(x, 3)); }
ALWAYS_INLINE __m256i sigma1(__m256i x) { return Xor(Xor(RotR<17>(x), RotR<19>(x)), _mm256_srli_epi32(x, 10)); }

// Swaps the bytes of each 32-bit lane.
ALWAYS_INLINE __m256i ByteSwap32(__m256i x)
{
    const __m256i mask = _mm256_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL, 0x0c0d0e0f08090a0bULL,
                                           0x0405060700010203ULL);
    return _mm256_shuffle_epi8(x, mask);
}

// Rounds i over the state v[0..7] kept in place: the register roles rotate by
// index instead of moving values.
ALWAYS_INLINE void Round(__m256i* v, int i, __m256i wk)
{
    __m256i& a = v[(64 - i) % 8];
    __m256i& b = v[(65 - i) % 8];
    __m256i& c = v[(66 - i) % 8];
    __m256i& d = v[(67 - i) % 8];
    __m256i& e = v[(68 - i) % 8];
    __m256i& f = v[(69 - i) % 8];
    __m256i& g = v[(70 - i) % 8];
    __m256i& h = v[(71 - i) % 8];
    const __m256i t1 = Add(Add(Add(h, Sigma1(e)), Ch(e, f, g)), wk);
    const __m256i t2 = Add(Sigma0(a), Maj(a, b, c));
    d = Add(d, t1);
    h = Add(t1, t2);
}

// 64 rounds over the message words w[0..15], expanded in place, then the
// feed-forward of the state s.
ALWAYS_INLINE void Compress(__m256i* s, __m256i* w)
{
    __m256i v[8];
    for (int j = 0; j < 8; ++j) v[j] = s[j];
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) Round(v, i, Add(w[i], Broadcast(K[i])));
#pragma GCC unroll 48
    for (int i = 16; i < 64; ++i) {
        __m256i& wi = w[i % 16];
        wi = Add(Add(wi, sigma1(w[(i - 2) % 16])), Add(w[(i - 7) % 16], sigma0(w[(i - 15) % 16])));
        Round(v, i, Add(wi, Broadcast(K[i])));
    }
    for (int j = 0; j < 8; ++j) s[j] = Add(s[j], v[j]);
}

// The padding block of a 64-byte message, whose schedule is a constant.
ALWAYS_INLINE void CompressPadding(__m256i* s)
{
    __m256i v[8];
    for (int j = 0; j < 8; ++j) v[j] = s[j];
#pragma GCC unroll 64
    for (int i = 0; i < 64; ++i) Round(v, i, Broadcast(sha256_detail::PAD64_WK.wk[i]));
    for (int j = 0; j < 8; ++j) s[j] = Add(s[j], v[j]);
}

} // namespace

void TransformD64x8(unsigned char* out, const unsigned char* in)
{
    // Word i of every input: one gather with a stride of 64 bytes.
    const __m256i offsets = _mm256_set_epi32(448, 384, 320, 256, 192, 128, 64, 0);
    __m256i w[16];
    for (int i = 0; i < 16; ++i) {
        w[i] = ByteSwap32(_mm256_i32gather_epi32(reinterpret_cast<const int*>(in + 4 * i), offsets, 1));
    }
    __m256i s[8];
    for (int j = 0; j < 8; ++j) s[j] = Broadcast(INIT[j]);
    Compress(s, w);
    CompressPadding(s);

    // Second hash: the digest words, 0x80000000, zeros and the bit length 256.
    for (int j = 0; j < 8; ++j) w[j] = s[j];
    w[8] = Broadcast(0x80000000u);
    for (int j = 9; j < 15; ++j) w[j] = _mm256_setzero_si256();
    w[15] = Broadcast(256);
    for (int j = 0; j < 8; ++j) s[j] = Broadcast(INIT[j]);
    Compress(s, w);

    alignas(32) uint32_t lanes[8][8];
    for (int j = 0; j < 8; ++j) _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[j]), ByteSwap32(s[j]));
    for (int lane = 0; lane < 8; ++lane) {
        for (int j = 0; j < 8; ++j) {
            const uint32_t x = lanes[j][lane];
            __builtin_memcpy(out + 32 * lane + 4 * j, &x, 4);
        }
    }
}

} // namespace sha256_avx2
