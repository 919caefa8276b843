// SHA-256 compression with the x86 SHA extensions: single blocks, and the
// double SHA-256 of one or two 64-byte inputs (two run interleaved, since
// each round instruction waits for the previous one).
// Compiled with -msha -msse4.1; called only when the CPU has them.
#include "crypto/sha256_impl.h"

#include <immintrin.h>

namespace sha256_shani {
namespace {

// Everything on the round path must inline: a call would pass the vectors
// through memory.
#define ALWAYS_INLINE inline __attribute__((always_inline))

using sha256_detail::INIT;
using sha256_detail::K;

// Swaps the bytes of each 32-bit lane (big-endian words to and from bytes).
ALWAYS_INLINE __m128i ByteSwap32(__m128i x)
{
    return _mm_shuffle_epi8(x, _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL));
}

ALWAYS_INLINE __m128i LoadBE(const unsigned char* p)
{
    return ByteSwap32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

ALWAYS_INLINE __m128i LoadK(int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(K + i)); }

// Four rounds with the four schedule-plus-constant words wk.
ALWAYS_INLINE void QuadRound(__m128i& abef, __m128i& cdgh, __m128i wk)
{
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
    abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wk, 0x0e));
}

// The next four schedule words from the previous sixteen (m0 oldest).
ALWAYS_INLINE __m128i NextW(__m128i m0, __m128i m1, __m128i m2, __m128i m3)
{
    return _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(m0, m1), _mm_alignr_epi8(m3, m2, 4)), m3);
}

// State words H0..H7 to and from the ABEF/CDGH register layout of the
// round instruction.
ALWAYS_INLINE void LoadState(const uint32_t* s, __m128i& abef, __m128i& cdgh)
{
    const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4));
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xb1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1b);
    abef = _mm_alignr_epi8(cdab, efgh, 8);
    cdgh = _mm_blend_epi16(efgh, cdab, 0xf0);
}

ALWAYS_INLINE void StoreState(uint32_t* s, __m128i abef, __m128i cdgh)
{
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1b);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xb1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(s), _mm_blend_epi16(feba, dchg, 0xf0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(s + 4), _mm_alignr_epi8(dchg, feba, 8));
}

// Digest bytes (big-endian words H0..H7) from the register layout.
ALWAYS_INLINE void StoreDigest(unsigned char* out, __m128i abef, __m128i cdgh)
{
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1b);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xb1);
    const __m128i dcba = _mm_blend_epi16(feba, dchg, 0xf0);
    const __m128i hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), ByteSwap32(dcba));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), ByteSwap32(hgfe));
}

// The 64 rounds over the sixteen message words m0..m3, expanding the
// schedule as it goes.
ALWAYS_INLINE void Rounds(__m128i& abef, __m128i& cdgh, __m128i m0, __m128i m1, __m128i m2, __m128i m3)
{
    QuadRound(abef, cdgh, _mm_add_epi32(m0, LoadK(0)));
    QuadRound(abef, cdgh, _mm_add_epi32(m1, LoadK(4)));
    QuadRound(abef, cdgh, _mm_add_epi32(m2, LoadK(8)));
    QuadRound(abef, cdgh, _mm_add_epi32(m3, LoadK(12)));
#pragma GCC unroll 3
    for (int i = 16; i < 64; i += 16) {
        m0 = NextW(m0, m1, m2, m3);
        QuadRound(abef, cdgh, _mm_add_epi32(m0, LoadK(i)));
        m1 = NextW(m1, m2, m3, m0);
        QuadRound(abef, cdgh, _mm_add_epi32(m1, LoadK(i + 4)));
        m2 = NextW(m2, m3, m0, m1);
        QuadRound(abef, cdgh, _mm_add_epi32(m2, LoadK(i + 8)));
        m3 = NextW(m3, m0, m1, m2);
        QuadRound(abef, cdgh, _mm_add_epi32(m3, LoadK(i + 12)));
    }
}

// The same for two independent messages, interleaved quad by quad.
ALWAYS_INLINE void Rounds2(__m128i& abefA, __m128i& cdghA, __m128i a0, __m128i a1, __m128i a2, __m128i a3, __m128i& abefB,
                    __m128i& cdghB, __m128i b0, __m128i b1, __m128i b2, __m128i b3)
{
    __m128i k = LoadK(0);
    QuadRound(abefA, cdghA, _mm_add_epi32(a0, k));
    QuadRound(abefB, cdghB, _mm_add_epi32(b0, k));
    k = LoadK(4);
    QuadRound(abefA, cdghA, _mm_add_epi32(a1, k));
    QuadRound(abefB, cdghB, _mm_add_epi32(b1, k));
    k = LoadK(8);
    QuadRound(abefA, cdghA, _mm_add_epi32(a2, k));
    QuadRound(abefB, cdghB, _mm_add_epi32(b2, k));
    k = LoadK(12);
    QuadRound(abefA, cdghA, _mm_add_epi32(a3, k));
    QuadRound(abefB, cdghB, _mm_add_epi32(b3, k));
#pragma GCC unroll 3
    for (int i = 16; i < 64; i += 16) {
        a0 = NextW(a0, a1, a2, a3);
        b0 = NextW(b0, b1, b2, b3);
        k = LoadK(i);
        QuadRound(abefA, cdghA, _mm_add_epi32(a0, k));
        QuadRound(abefB, cdghB, _mm_add_epi32(b0, k));
        a1 = NextW(a1, a2, a3, a0);
        b1 = NextW(b1, b2, b3, b0);
        k = LoadK(i + 4);
        QuadRound(abefA, cdghA, _mm_add_epi32(a1, k));
        QuadRound(abefB, cdghB, _mm_add_epi32(b1, k));
        a2 = NextW(a2, a3, a0, a1);
        b2 = NextW(b2, b3, b0, b1);
        k = LoadK(i + 8);
        QuadRound(abefA, cdghA, _mm_add_epi32(a2, k));
        QuadRound(abefB, cdghB, _mm_add_epi32(b2, k));
        a3 = NextW(a3, a0, a1, a2);
        b3 = NextW(b3, b0, b1, b2);
        k = LoadK(i + 12);
        QuadRound(abefA, cdghA, _mm_add_epi32(a3, k));
        QuadRound(abefB, cdghB, _mm_add_epi32(b3, k));
    }
}

// The rounds of the padding block of a 64-byte message, whose schedule is a
// constant.
ALWAYS_INLINE void PaddingRounds(__m128i& abef, __m128i& cdgh)
{
#pragma GCC unroll 16
    for (int i = 0; i < 64; i += 4) {
        QuadRound(abef, cdgh, _mm_loadu_si128(reinterpret_cast<const __m128i*>(sha256_detail::PAD64_WK.wk + i)));
    }
}

ALWAYS_INLINE void PaddingRounds2(__m128i& abefA, __m128i& cdghA, __m128i& abefB, __m128i& cdghB)
{
#pragma GCC unroll 16
    for (int i = 0; i < 64; i += 4) {
        const __m128i wk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sha256_detail::PAD64_WK.wk + i));
        QuadRound(abefA, cdghA, wk);
        QuadRound(abefB, cdghB, wk);
    }
}

// Message words of the second hash: the first digest as eight words (the
// state words H0..H7 in order), then 0x80000000, zeros and the bit length 256.
ALWAYS_INLINE void SecondMessage(__m128i abef, __m128i cdgh, __m128i& m0, __m128i& m1, __m128i& m2, __m128i& m3)
{
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1b);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xb1);
    m0 = _mm_blend_epi16(feba, dchg, 0xf0);
    m1 = _mm_alignr_epi8(dchg, feba, 8);
    m2 = _mm_set_epi32(0, 0, 0, static_cast<int>(0x80000000u));
    m3 = _mm_set_epi32(256, 0, 0, 0);
}

ALWAYS_INLINE void InitState(__m128i& abef, __m128i& cdgh) { LoadState(INIT, abef, cdgh); }

} // namespace

void Transform(uint32_t* s, const unsigned char* chunk, size_t nBlocks)
{
    __m128i abef, cdgh;
    LoadState(s, abef, cdgh);
    while (nBlocks--) {
        const __m128i abefSave = abef, cdghSave = cdgh;
        Rounds(abef, cdgh, LoadBE(chunk), LoadBE(chunk + 16), LoadBE(chunk + 32), LoadBE(chunk + 48));
        abef = _mm_add_epi32(abef, abefSave);
        cdgh = _mm_add_epi32(cdgh, cdghSave);
        chunk += 64;
    }
    StoreState(s, abef, cdgh);
}

void TransformD64(unsigned char* out, const unsigned char* in)
{
    __m128i abef, cdgh, m0, m1, m2, m3;
    InitState(abef, cdgh);
    const __m128i abef0 = abef, cdgh0 = cdgh;

    // First hash: the input block, then the constant padding block.
    Rounds(abef, cdgh, LoadBE(in), LoadBE(in + 16), LoadBE(in + 32), LoadBE(in + 48));
    abef = _mm_add_epi32(abef, abef0);
    cdgh = _mm_add_epi32(cdgh, cdgh0);
    __m128i abef1 = abef, cdgh1 = cdgh;
    PaddingRounds(abef, cdgh);
    abef = _mm_add_epi32(abef, abef1);
    cdgh = _mm_add_epi32(cdgh, cdgh1);

    // Second hash: one block holding the 32-byte digest.
    SecondMessage(abef, cdgh, m0, m1, m2, m3);
    abef = abef0;
    cdgh = cdgh0;
    Rounds(abef, cdgh, m0, m1, m2, m3);
    StoreDigest(out, _mm_add_epi32(abef, abef0), _mm_add_epi32(cdgh, cdgh0));
}

void TransformD64x2(unsigned char* out, const unsigned char* in)
{
    __m128i abefA, cdghA, abefB, cdghB;
    InitState(abefA, cdghA);
    const __m128i abef0 = abefA, cdgh0 = cdghA;
    abefB = abef0;
    cdghB = cdgh0;

    Rounds2(abefA, cdghA, LoadBE(in), LoadBE(in + 16), LoadBE(in + 32), LoadBE(in + 48), abefB, cdghB,
            LoadBE(in + 64), LoadBE(in + 80), LoadBE(in + 96), LoadBE(in + 112));
    abefA = _mm_add_epi32(abefA, abef0);
    cdghA = _mm_add_epi32(cdghA, cdgh0);
    abefB = _mm_add_epi32(abefB, abef0);
    cdghB = _mm_add_epi32(cdghB, cdgh0);
    const __m128i abefA1 = abefA, cdghA1 = cdghA, abefB1 = abefB, cdghB1 = cdghB;
    PaddingRounds2(abefA, cdghA, abefB, cdghB);
    abefA = _mm_add_epi32(abefA, abefA1);
    cdghA = _mm_add_epi32(cdghA, cdghA1);
    abefB = _mm_add_epi32(abefB, abefB1);
    cdghB = _mm_add_epi32(cdghB, cdghB1);

    __m128i a0, a1, a2, a3, b0, b1, b2, b3;
    SecondMessage(abefA, cdghA, a0, a1, a2, a3);
    SecondMessage(abefB, cdghB, b0, b1, b2, b3);
    abefA = abefB = abef0;
    cdghA = cdghB = cdgh0;
    Rounds2(abefA, cdghA, a0, a1, a2, a3, abefB, cdghB, b0, b1, b2, b3);
    StoreDigest(out, _mm_add_epi32(abefA, abef0), _mm_add_epi32(cdghA, cdgh0));
    StoreDigest(out + 32, _mm_add_epi32(abefB, abef0), _mm_add_epi32(cdghB, cdgh0));
}

} // namespace sha256_shani
