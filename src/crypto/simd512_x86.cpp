// SIMD-512 compression with SSE2 (always present on x86-64) and AVX2
// (chosen at run time). The transform runs in 16-bit lanes: 16 rows of 16
// residues, 16-point transforms down the rows, a 16 x 16 transpose, and
// 16-point transforms down the rows again. The 36 steps run with the
// eight lanes of a row side by side.
#if defined(__x86_64__)

#include "crypto/simd512_impl.h"

#include <immintrin.h>

#include <cstring>
#include <utility>

// Functions compiled for AVX2; only called once the processor is known to have it.
#define KLQ_AVX2 __attribute__((target("avx2")))


namespace simd512 {
namespace {

// Value ranges: the bytes enter as 0..255; each product a*t with a twiddle
// t in -128..128 is taken as hi(a*t) - hi(lo(a*t*257^-1) * 257), exact for
// |a*t| < 257 * 2^15 and in -256..256; sums double per butterfly stage.
// The largest magnitudes reached are 2044 after the first transform
// and 4096 after the second, far inside 16 bits.

// ---------------------------------------------------------------- SSE2

struct Row128 {
    // One transform row is split over two registers; index q picks the half, so lane j sits in v[j
    // / 8] at position j % 8.
    __m128i v[2]; // lanes 0..7 and 8..15
};

// Montgomery-style product in signed 16-bit lanes; tq must be t * 257^-1 modulo 2^16. Since 2^16 =
// 1 modulo 257, dropping the low 16 bits of a suitable multiple leaves a value congruent to a*t.
// For a = 255, t = 2: the product is 510, hi is 0, m is 1022, and 1022 * 257 = 262654 has high
// half 4, so the result is -4, which is 510 modulo 257.
inline __m128i MulMod(__m128i a, __m128i t, __m128i tq)
{
    const __m128i hi = _mm_mulhi_epi16(a, t);
    const __m128i m = _mm_mullo_epi16(a, tq);
    // m * 257 has the same low 16 bits as a*t, so the two high halves can be subtracted with no
    // borrow to account for.
    return _mm_sub_epi16(hi, _mm_mulhi_epi16(m, _mm_set1_epi16(257)));
}

// a*2^e modulo 257, for a twiddle of the 16-point transforms.
template <int E>
inline __m128i MulPow2(__m128i a)
{
    // E runs from 0 to 7 in the stages below, so the factor is at most 128 and fits the twiddle
    // range MulMod relies on. Both constants are fixed per instantiation.
    return MulMod(a, _mm_set1_epi16(1 << E), _mm_set1_epi16(ToInt16((1L << E) * Q_INV)));
}

// One butterfly stage of a 16-point transform over the rows of v. DIT:
// (a, c*t) -> (a + c*t, a - c*t); DIF: (a, c) -> (a + c, (a - c)*t).
// Twiddle 2^(k*8/h); h = half the block size.
template <int H, bool DIT, int K>
inline void Butterfly128(Row128* v, int b)
{
    // The root 2 has order 16 modulo 257, so a block of 2*H rows needs the root 2^(8/H), raised to
    // K. For H = 4 and K = 3 this gives E = 6, a factor of 64.
    constexpr int E = K * (8 / H);
    for (int q = 0; q < 2; ++q) {
        __m128i a = v[b + K].v[q], c = v[b + K + H].v[q];
        if (DIT) {
            // The factor 1 is skipped, and with it the reduction, so the K = 0 rows are the ones
            // that double from stage to stage. From bytes up to 255 they go 510 or 511, 1022, 2044
            // in the first transform.
            if (E != 0) c = MulPow2<E>(c);
            v[b + K].v[q] = _mm_add_epi16(a, c);
            v[b + K + H].v[q] = _mm_sub_epi16(a, c);
        } else {
            v[b + K].v[q] = _mm_add_epi16(a, c);
            // Both outputs need the old a and c, which were copied out of v before the first
            // store. Here the twiddle applies after the subtraction, so the lower output is
            // reduced while the sum is not.
            __m128i d = _mm_sub_epi16(a, c);
            v[b + K + H].v[q] = E != 0 ? MulPow2<E>(d) : d;
        }
    }
}

// Expands to one butterfly per K inside each block of 2*H rows. K has to be a template argument
// because the twiddle exponent is a compile-time constant.
template <int H, bool DIT, int... K>
inline void Stage128(Row128* v, std::integer_sequence<int, K...>)
{
    for (int b = 0; b < 16; b += 2 * H) (Butterfly128<H, DIT, K>(v, b), ...);
}

template <int H, bool DIT>
inline void Stage128(Row128* v)
{
    // Supplies K = 0..H-1, one for each row pair (b + K, b + K + H) of a block.
    Stage128<H, DIT>(v, std::make_integer_sequence<int, H>());
}

// Interleaves 16-bit, then 32-bit, then 64-bit units, so that o[c] ends up holding lane c of r[0]
// to r[7] in order. For o[3]: t0 pairs r[0] with r[1], u1 gathers lanes 2 and 3 of r[0..3], u5
// those of r[4..7], and the high 64-bit halves of u1 and u5 are lane 3 of the eight rows.
inline void Transpose8(__m128i* o, const __m128i* r)
{
    const __m128i t0 = _mm_unpacklo_epi16(r[0], r[1]), t1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i t2 = _mm_unpacklo_epi16(r[2], r[3]), t3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i t4 = _mm_unpacklo_epi16(r[4], r[5]), t5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i t6 = _mm_unpacklo_epi16(r[6], r[7]), t7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i u0 = _mm_unpacklo_epi32(t0, t2), u1 = _mm_unpackhi_epi32(t0, t2);
    const __m128i u2 = _mm_unpacklo_epi32(t1, t3), u3 = _mm_unpackhi_epi32(t1, t3);
    const __m128i u4 = _mm_unpacklo_epi32(t4, t6), u5 = _mm_unpackhi_epi32(t4, t6);
    const __m128i u6 = _mm_unpacklo_epi32(t5, t7), u7 = _mm_unpackhi_epi32(t5, t7);
    o[0] = _mm_unpacklo_epi64(u0, u4);
    o[1] = _mm_unpackhi_epi64(u0, u4);
    o[2] = _mm_unpacklo_epi64(u1, u5);
    o[3] = _mm_unpackhi_epi64(u1, u5);
    o[4] = _mm_unpacklo_epi64(u2, u6);
    o[5] = _mm_unpackhi_epi64(u2, u6);
    o[6] = _mm_unpacklo_epi64(u3, u7);
    o[7] = _mm_unpackhi_epi64(u3, u7);
}

// The exact representative in -128..128 of a value of magnitude below 2^13.
inline __m128i ReduceExact128(__m128i x)
{
    // With 256 = -1 modulo 257, each pass replaces x by its low byte minus the rest. The first
    // pass leaves -31..287 and the second -1..256, so one conditional subtraction of 257 completes
    // the job. For 4096: the first pass gives -16, the second 240 + 1 = 241, and 241 - 257 = -16.
    const __m128i lo = _mm_set1_epi16(255);
    x = _mm_sub_epi16(_mm_and_si128(x, lo), _mm_srai_epi16(x, 8));
    x = _mm_sub_epi16(_mm_and_si128(x, lo), _mm_srai_epi16(x, 8));
    const __m128i over = _mm_cmpgt_epi16(x, _mm_set1_epi16(128));
    return _mm_sub_epi16(x, _mm_and_si128(over, _mm_set1_epi16(257)));
}

// Four-bit reversal, for example 1 (0001) to 8 (1000). It is its own inverse, so the same table
// serves for placing the inputs of the first transform and for locating the outputs of the second.
constexpr int BITREV4[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

// y must be 16-byte aligned because the results are written with aligned stores; block may have
// any alignment. The output has index i1 + 16*i2, the order used by the portable transform and by
// the offset table.
void Transform128(int16_t y[256], const unsigned char* block, bool fFinal)
{
    // Rows j1 = 0..7 hold bytes 16*j1..16*j1+15; rows 8..15 are zero. The
    // first transform is DIT, so it reads row j1 from slot bitrev(j1): the
    // zero rows fall on the odd slots and its first stage only copies.
    Row128 v[16];
    // Interleaving with zero bytes widens each byte to an unsigned 16-bit lane, keeping values
    // above 127 positive.
    const __m128i zero = _mm_setzero_si128();
    for (int m = 0; m < 8; ++m) {
        // The even entries of the table are 0, 4, 2, 6, 1, 5, 3, 7, so the loads stay within the
        // eight 16-byte rows of the block.
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * BITREV4[2 * m]));
        v[2 * m].v[0] = _mm_unpacklo_epi8(bytes, zero);
        v[2 * m].v[1] = _mm_unpackhi_epi8(bytes, zero);
        // This stands for the H = 1 stage: with a zero second input, a + 0 and a - 0 are both a.
        // That is why the stages below start at H = 2.
        v[2 * m + 1] = v[2 * m];
    }
    // The half sizes must grow in this order for DIT. Bit-reversed input gives output in natural
    // order, so row i1 can be matched directly with twiddle row i1 below.
    Stage128<2, true>(v);
    Stage128<4, true>(v);
    Stage128<8, true>(v);

    // Row i1 times 41^(i1*j2) in lane j2.
    for (int i = 0; i < 16; ++i) {
        for (int q = 0; q < 2; ++q) {
            const __m128i t = _mm_load_si128(reinterpret_cast<const __m128i*>(&TABLES.twiddle[i][8 * q]));
            const __m128i tq = _mm_load_si128(reinterpret_cast<const __m128i*>(&TABLES.twiddleQ[i][8 * q]));
            // Besides applying the twiddle, this brings the lanes from at most 2044 back to
            // -256..256, including row 0, whose factor is 1. The second transform depends on it:
            // four doublings from 256 end at 4096.
            v[i].v[q] = MulMod(v[i].v[q], t, tq);
        }
    }

    // Transpose: row j2, lane i1.
    Row128 t[16];
    // The 16 x 16 transpose is done as four 8 x 8 quadrants, each transposed and moved to the
    // mirrored place. For example, row 9 lane 2 lies in rb = 1, cb = 0 and lands in t[2].v[1]
    // position 1, which is row 2 lane 9.
    for (int rb = 0; rb < 2; ++rb) {
        for (int cb = 0; cb < 2; ++cb) {
            __m128i in[8], out[8];
            for (int r = 0; r < 8; ++r) in[r] = v[8 * rb + r].v[cb];
            Transpose8(out, in);
            for (int r = 0; r < 8; ++r) t[8 * cb + r].v[rb] = out[r];
        }
    }

    // DIF over j2: slot u holds output row i2 = bitrev(u).
    Stage128<8, false>(t);
    // For DIF the half sizes shrink from 8 to 1, starting from rows in natural order. No stage can
    // be dropped here, as none of these rows is known to be zero.
    Stage128<4, false>(t);
    Stage128<2, false>(t);
    Stage128<1, false>(t);

    const int16_t* offset = TABLES.offset[fFinal ? 1 : 0];
    for (int u = 0; u < 16; ++u) {
        // Row i2 of the output is found in slot u, so both the offset and the destination are
        // addressed by i2. Using u for either would mix up the frequencies.
        const int i2 = BITREV4[u];
        for (int q = 0; q < 2; ++q) {
            const __m128i off = _mm_load_si128(reinterpret_cast<const __m128i*>(offset + 16 * i2 + 8 * q));
            // The offset adds at most 128 to a magnitude of at most 4096, which stays below the
            // 2^13 bound of ReduceExact128.
            const __m128i r = ReduceExact128(_mm_add_epi16(t[u].v[q], off));
            _mm_store_si128(reinterpret_cast<__m128i*>(y + 16 * i2 + 8 * q), r);
        }
    }
}

// Builds the same 32 message groups as ExpandPortable. In little-endian order 16-bit lane 2k is
// the low half of word k and lane 2k + 1 the high half, so a lane-wise multiply forms both halves
// of a word at once. With residues in -128..128 the largest product is 233 * 128 = 29824, so the
// low 16 bits hold it exactly.
void Expand128(uint32_t w[32][8], const int16_t y[256])
{
    const __m128i near = _mm_set1_epi16(CODE_MUL_NEAR), far = _mm_set1_epi16(CODE_MUL_FAR);
    const __m128i low = _mm_set1_epi32(0xFFFF);
    for (int g = 0; g < 16; ++g) {
        for (int q = 0; q < 2; ++q) {
            const __m128i p = _mm_load_si128(reinterpret_cast<const __m128i*>(y + 16 * g + 8 * q));
            _mm_store_si128(reinterpret_cast<__m128i*>(&w[g][4 * q]), _mm_mullo_epi16(p, near));
        }
    }
    // Each word here joins two residues 128 positions apart, from even positions for groups 16..23
    // and odd ones for 24..31. For g = 1, k = 2, w[17][2] comes from y[20] and y[148], and
    // w[25][2] from y[21] and y[149].
    for (int g = 0; g < 8; ++g) {
        for (int q = 0; q < 2; ++q) {
            const __m128i p = _mm_load_si128(reinterpret_cast<const __m128i*>(y + 16 * g + 8 * q));
            const __m128i r = _mm_load_si128(reinterpret_cast<const __m128i*>(y + 16 * g + 128 + 8 * q));
            const __m128i even = _mm_or_si128(_mm_and_si128(p, low), _mm_slli_epi32(r, 16));
            // The shift moves the odd residue of p into the low half, while andnot keeps the odd
            // residue of r where it already is, in the high half.
            const __m128i odd = _mm_or_si128(_mm_srli_epi32(p, 16), _mm_andnot_si128(low, r));
            _mm_store_si128(reinterpret_cast<__m128i*>(&w[16 + g][4 * q]), _mm_mullo_epi16(even, far));
            _mm_store_si128(reinterpret_cast<__m128i*>(&w[24 + g][4 * q]), _mm_mullo_epi16(odd, far));
        }
    }
}

template <int N>
inline __m128i Rotl128(__m128i x)
{
    // SSE2 has no rotate instruction, so two shifts are combined. The amounts in the step table
    // lie between 3 and 29, so neither shift count reaches 0 or 32.
    return _mm_or_si128(_mm_slli_epi32(x, N), _mm_srli_epi32(x, 32 - N));
}

struct Lanes128 {
    __m128i lo, hi; // lanes 0..3 and 4..7
};

// Lane j of the result is lane j ^ C of x.
template <int C>
inline Lanes128 Permute128(Lanes128 x)
{
    // The XOR is split: the low two bits of C permute lanes inside each half, and bit 2 exchanges
    // the halves.
    constexpr int S = C & 3;
    // Two bits per destination lane name its source lane. For C = 6, S is 2 and IMM is 0x4E; with
    // the halves swapped as well, lane 0 receives lane 6, which is 0 ^ 6.
    constexpr int IMM = (0 ^ S) | ((1 ^ S) << 2) | ((2 ^ S) << 4) | ((3 ^ S) << 6);
    Lanes128 r;
    if (C & 4) {
        r.lo = _mm_shuffle_epi32(x.hi, IMM);
        r.hi = _mm_shuffle_epi32(x.lo, IMM);
    } else {
        r.lo = _mm_shuffle_epi32(x.lo, IMM);
        r.hi = _mm_shuffle_epi32(x.hi, IMM);
    }
    return r;
}

struct State128 {
    Lanes128 a, b, c, d;
};

// MAJ gives the bitwise majority of the three inputs. The other form takes y where x has a 1 bit
// and z where it has a 0 bit, without a branch on data.
template <bool MAJ>
inline __m128i Bool128(__m128i x, __m128i y, __m128i z)
{
    if (MAJ) return _mm_or_si128(_mm_and_si128(x, y), _mm_and_si128(_mm_or_si128(x, y), z));
    return _mm_xor_si128(_mm_and_si128(_mm_xor_si128(y, z), x), z);
}

// One step on the four rows: the new a is (d + m + f) rotated by s, plus the rotated old a with
// its lanes permuted. Additions wrap modulo 2^32. m must point to eight words aligned to 16 bytes.
template <int K>
inline void Step128(State128& s, const uint32_t* m)
{
    constexpr Step st = STEPS.step[K];
    Lanes128 r, t;
    r.lo = Rotl128<st.r>(s.a.lo);
    r.hi = Rotl128<st.r>(s.a.hi);
    const __m128i mlo = _mm_load_si128(reinterpret_cast<const __m128i*>(m));
    const __m128i mhi = _mm_load_si128(reinterpret_cast<const __m128i*>(m + 4));
    // Computed before any row is reassigned, since the sum and the Boolean function need the old
    // a, b, c and d.
    t.lo = _mm_add_epi32(_mm_add_epi32(s.d.lo, mlo), Bool128<st.maj>(s.a.lo, s.b.lo, s.c.lo));
    t.hi = _mm_add_epi32(_mm_add_epi32(s.d.hi, mhi), Bool128<st.maj>(s.a.hi, s.b.hi, s.c.hi));
    const Lanes128 p = Permute128<st.c>(r);
    // The rows shift from the last to the first; assigning c before d would lose the old c. Row b
    // receives the rotated a, not a itself.
    s.d = s.c;
    s.c = s.b;
    s.b = r;
    s.a.lo = _mm_add_epi32(Rotl128<st.s>(t.lo), p.lo);
    s.a.hi = _mm_add_epi32(Rotl128<st.s>(t.hi), p.hi);
}

// The comma fold runs the steps strictly in order, each working on the rows left by the one
// before. Sources 0..31 select a group of w, and 32..35 a row of the state saved before the block:
// step 33 has source 33 and reads old + 8.
template <int... K>
inline void Steps128(State128& s, const uint32_t (*w)[8], const uint32_t* old, std::integer_sequence<int, K...>)
{
    (Step128<K>(s, STEPS.step[K].msg < 32 ? w[STEPS.step[K].msg] : old + 8 * (STEPS.step[K].msg - 32)), ...);
}

// Forms a starting row as state XOR message. Row r covers state words 8r..8r+7 and block bytes
// 32r..32r+31; a plain load matches the portable ReadLE32 because x86 is little-endian. The loads
// are unaligned, as callers promise no alignment.
inline Lanes128 LoadRow128(const uint32_t* state, const unsigned char* block, int row)
{
    Lanes128 x;
    x.lo = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 8 * row)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 32 * row)));
    x.hi = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 8 * row + 4)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 32 * row + 16)));
    return x;
}

inline void StoreRow128(uint32_t* state, int row, Lanes128 x)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 8 * row), x.lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 8 * row + 4), x.hi);
}


// ---------------------------------------------------------------- AVX2
// The same algorithm with a whole transform row (16 residues) or a whole
// step row (8 words) in one register.

KLQ_AVX2 inline __m256i MulMod256(__m256i a, __m256i t, __m256i tq)
{
    // The arithmetic is per 16-bit lane, so the value ranges and the relation between t and tq are
    // those of MulMod.
    const __m256i hi = _mm256_mulhi_epi16(a, t);
    const __m256i m = _mm256_mullo_epi16(a, tq);
    return _mm256_sub_epi16(hi, _mm256_mulhi_epi16(m, _mm256_set1_epi16(257)));
}

template <int E>
KLQ_AVX2 inline __m256i MulPow2_256(__m256i a)
{
    return MulMod256(a, _mm256_set1_epi16(1 << E), _mm256_set1_epi16(ToInt16((1L << E) * Q_INV)));
}

template <int H, bool DIT, int K>
KLQ_AVX2 inline void Butterfly256(__m256i* v, int b)
{
    constexpr int E = K * (8 / H);
    const __m256i a = v[b + K];
    // As a and c are read before either store, the two rows can be updated in place.
    __m256i c = v[b + K + H];
    if (DIT) {
        if (E != 0) c = MulPow2_256<E>(c);
        v[b + K] = _mm256_add_epi16(a, c);
        v[b + K + H] = _mm256_sub_epi16(a, c);
    } else {
        v[b + K] = _mm256_add_epi16(a, c);
        const __m256i d = _mm256_sub_epi16(a, c);
        v[b + K + H] = E != 0 ? MulPow2_256<E>(d) : d;
    }
}

template <int H, bool DIT, int... K>
KLQ_AVX2 inline void Stage256(__m256i* v, std::integer_sequence<int, K...>)
{
    for (int b = 0; b < 16; b += 2 * H) (Butterfly256<H, DIT, K>(v, b), ...);
}

template <int H, bool DIT>
KLQ_AVX2 inline void Stage256(__m256i* v)
{
    Stage256<H, DIT>(v, std::make_integer_sequence<int, H>());
}

// Transposes eight rows within each 128-bit half: half q of o[c] holds
// column c of half q of r[0..7].
KLQ_AVX2 inline void Transpose8x2(__m256i* o, const __m256i* r)
{
    // The 256-bit unpack instructions do not cross the middle of the register, so this yields
    // columns 0..7 in the low halves and 8..15 in the high halves. Transform256 has to regroup
    // them.
    const __m256i t0 = _mm256_unpacklo_epi16(r[0], r[1]), t1 = _mm256_unpackhi_epi16(r[0], r[1]);
    const __m256i t2 = _mm256_unpacklo_epi16(r[2], r[3]), t3 = _mm256_unpackhi_epi16(r[2], r[3]);
    const __m256i t4 = _mm256_unpacklo_epi16(r[4], r[5]), t5 = _mm256_unpackhi_epi16(r[4], r[5]);
    const __m256i t6 = _mm256_unpacklo_epi16(r[6], r[7]), t7 = _mm256_unpackhi_epi16(r[6], r[7]);
    const __m256i u0 = _mm256_unpacklo_epi32(t0, t2), u1 = _mm256_unpackhi_epi32(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi32(t1, t3), u3 = _mm256_unpackhi_epi32(t1, t3);
    const __m256i u4 = _mm256_unpacklo_epi32(t4, t6), u5 = _mm256_unpackhi_epi32(t4, t6);
    const __m256i u6 = _mm256_unpacklo_epi32(t5, t7), u7 = _mm256_unpackhi_epi32(t5, t7);
    o[0] = _mm256_unpacklo_epi64(u0, u4);
    o[1] = _mm256_unpackhi_epi64(u0, u4);
    o[2] = _mm256_unpacklo_epi64(u1, u5);
    o[3] = _mm256_unpackhi_epi64(u1, u5);
    o[4] = _mm256_unpacklo_epi64(u2, u6);
    o[5] = _mm256_unpackhi_epi64(u2, u6);
    o[6] = _mm256_unpacklo_epi64(u3, u7);
    o[7] = _mm256_unpackhi_epi64(u3, u7);
}

// Takes magnitudes below 2^13, like ReduceExact128, and returns the same representatives in
// -128..128. The input here is at most 4096 plus an offset of at most 128.
KLQ_AVX2 inline __m256i ReduceExact256(__m256i x)
{
    const __m256i lo = _mm256_set1_epi16(255);
    x = _mm256_sub_epi16(_mm256_and_si256(x, lo), _mm256_srai_epi16(x, 8));
    x = _mm256_sub_epi16(_mm256_and_si256(x, lo), _mm256_srai_epi16(x, 8));
    const __m256i over = _mm256_cmpgt_epi16(x, _mm256_set1_epi16(128));
    return _mm256_sub_epi16(x, _mm256_and_si256(over, _mm256_set1_epi16(257)));
}

// y must be 32-byte aligned for the aligned stores. Steps and results match Transform128, with one
// register per row.
KLQ_AVX2 void Transform256(int16_t y[256], const unsigned char* block, bool fFinal)
{
    __m256i v[16];
    for (int m = 0; m < 8; ++m) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * BITREV4[2 * m]));
        // This conversion zero-extends the 16 bytes in order across the whole register, so lane j2
        // holds byte j2 without a later fix-up.
        v[2 * m] = _mm256_cvtepu8_epi16(bytes);
        v[2 * m + 1] = v[2 * m];
    }
    Stage256<2, true>(v);
    Stage256<4, true>(v);
    Stage256<8, true>(v);

    for (int i = 0; i < 16; ++i) {
        const __m256i t = _mm256_load_si256(reinterpret_cast<const __m256i*>(TABLES.twiddle[i]));
        const __m256i tq = _mm256_load_si256(reinterpret_cast<const __m256i*>(TABLES.twiddleQ[i]));
        // The multiplication also reduces the rows to -256..256, which leaves room for the growth
        // in the four stages after the transpose.
        v[i] = MulMod256(v[i], t, tq);
    }

    // Transpose: each half-row block is transposed in place, then the
    // halves are regrouped so that row j2 holds lanes i1 = 0..15.
    __m256i a[8], b[8], t[16];
    Transpose8x2(a, v);
    Transpose8x2(b, v + 8);
    for (int c = 0; c < 8; ++c) {
        // Selector 0x20 joins the low halves of a[c] and b[c], giving column c of rows 0..15; 0x31
        // joins the high halves, giving column 8 + c. For example, v[9] lane 10 is in the high
        // half of b[2] and becomes t[10] lane 9.
        t[c] = _mm256_permute2x128_si256(a[c], b[c], 0x20);
        t[8 + c] = _mm256_permute2x128_si256(a[c], b[c], 0x31);
    }

    Stage256<8, false>(t);
    Stage256<4, false>(t);
    Stage256<2, false>(t);
    Stage256<1, false>(t);

    const int16_t* offset = TABLES.offset[fFinal ? 1 : 0];
    for (int u = 0; u < 16; ++u) {
        // The DIF stages leave their rows in bit-reversed slots, so the reversed index restores
        // the order that Expand256 reads.
        const int i2 = BITREV4[u];
        const __m256i off = _mm256_load_si256(reinterpret_cast<const __m256i*>(offset + 16 * i2));
        _mm256_store_si256(reinterpret_cast<__m256i*>(y + 16 * i2), ReduceExact256(_mm256_add_epi16(t[u], off)));
    }
}

// Gives the same words as Expand128. The masks, shifts and multiplies stay inside 32-bit elements,
// so the division of the register into halves does not affect the word order.
KLQ_AVX2 void Expand256(uint32_t w[32][8], const int16_t y[256])
{
    const __m256i near = _mm256_set1_epi16(CODE_MUL_NEAR), far = _mm256_set1_epi16(CODE_MUL_FAR);
    const __m256i low = _mm256_set1_epi32(0xFFFF);
    for (int g = 0; g < 16; ++g) {
        const __m256i p = _mm256_load_si256(reinterpret_cast<const __m256i*>(y + 16 * g));
        _mm256_store_si256(reinterpret_cast<__m256i*>(w[g]), _mm256_mullo_epi16(p, near));
    }
    for (int g = 0; g < 8; ++g) {
        const __m256i p = _mm256_load_si256(reinterpret_cast<const __m256i*>(y + 16 * g));
        const __m256i r = _mm256_load_si256(reinterpret_cast<const __m256i*>(y + 16 * g + 128));
        const __m256i even = _mm256_or_si256(_mm256_and_si256(p, low), _mm256_slli_epi32(r, 16));
        const __m256i odd = _mm256_or_si256(_mm256_srli_epi32(p, 16), _mm256_andnot_si256(low, r));
        _mm256_store_si256(reinterpret_cast<__m256i*>(w[16 + g]), _mm256_mullo_epi16(even, far));
        _mm256_store_si256(reinterpret_cast<__m256i*>(w[24 + g]), _mm256_mullo_epi16(odd, far));
    }
}

template <int N>
KLQ_AVX2 inline __m256i Rotl256(__m256i x)
{
    return _mm256_or_si256(_mm256_slli_epi32(x, N), _mm256_srli_epi32(x, 32 - N));
}

template <int C>
KLQ_AVX2 inline __m256i Permute256(__m256i x)
{
    constexpr int S = C & 3;
    constexpr int IMM = (0 ^ S) | ((1 ^ S) << 2) | ((2 ^ S) << 4) | ((3 ^ S) << 6);
    if (C & 4) x = _mm256_permute4x64_epi64(x, 0x4E); // swap the 128-bit halves
    // The shuffle acts within each 128-bit half, so it can apply only the low two bits of C; the
    // swap above handles bit 2. When S is 0, as for C = 4, the shuffle would change nothing and is
    // left out.
    return S ? _mm256_shuffle_epi32(x, IMM) : x;
}

template <bool MAJ>
KLQ_AVX2 inline __m256i Bool256(__m256i x, __m256i y, __m256i z)
{
    if (MAJ) return _mm256_or_si256(_mm256_and_si256(x, y), _mm256_and_si256(_mm256_or_si256(x, y), z));
    return _mm256_xor_si256(_mm256_and_si256(_mm256_xor_si256(y, z), x), z);
}

struct State256 {
    __m256i a, b, c, d;
};

// The same step as Step128 with a full row per register. The aligned load requires m to be 32-byte
// aligned, which holds for each group of w and each row of old because both are 32 bytes long in
// aligned arrays.
template <int K>
KLQ_AVX2 inline void Step256(State256& s, const uint32_t* m)
{
    constexpr Step st = STEPS.step[K];
    const __m256i r = Rotl256<st.r>(s.a);
    const __m256i w = _mm256_load_si256(reinterpret_cast<const __m256i*>(m));
    // Needs the four old rows, so it comes before the reassignments below.
    const __m256i t = _mm256_add_epi32(_mm256_add_epi32(s.d, w), Bool256<st.maj>(s.a, s.b, s.c));
    s.d = s.c;
    s.c = s.b;
    s.b = r;
    s.a = _mm256_add_epi32(Rotl256<st.s>(t), Permute256<st.c>(r));
}

// The steps run from left to right, and the message pointer is chosen as in Steps128.
template <int... K>
KLQ_AVX2 inline void Steps256(State256& s, const uint32_t (*w)[8], const uint32_t* old, std::integer_sequence<int, K...>)
{
    (Step256<K>(s, STEPS.step[K].msg < 32 ? w[STEPS.step[K].msg] : old + 8 * (STEPS.step[K].msg - 32)), ...);
}

KLQ_AVX2 inline __m256i LoadRow256(const uint32_t* state, const unsigned char* block, int row)
{
    return _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(state + 8 * row)),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32 * row)));
}

} // namespace

// Expands the block into w, mixes it into the state, then runs the 36 steps in registers. state is
// read in full before the first StoreRow128 writes to it, and needs no particular alignment.
void CompressSse2(uint32_t state[32], const unsigned char* block, bool fFinal)
{
    // The three work arrays are aligned because the transform, the expansion and the steps use
    // aligned loads and stores on them.
    alignas(32) int16_t y[256];
    alignas(32) uint32_t w[32][8];
    alignas(32) uint32_t old[32];
    Transform128(y, block, fFinal);
    Expand128(w, y);
    // The last four steps take their message words from the state as it was before this block. The
    // copy also gives them the alignment that state itself may lack.
    std::memcpy(old, state, sizeof(old));
    State128 s{LoadRow128(state, block, 0), LoadRow128(state, block, 1), LoadRow128(state, block, 2),
               LoadRow128(state, block, 3)};
    Steps128(s, w, old, std::make_integer_sequence<int, 36>());
    StoreRow128(state, 0, s.a);
    StoreRow128(state, 1, s.b);
    StoreRow128(state, 2, s.c);
    StoreRow128(state, 3, s.d);
}

bool Avx2Usable()
{
    // Fills in the processor data that the next call reads; doing it here keeps the test usable
    // even while static objects are still being constructed.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// Call this only after Avx2Usable has returned true: on a processor without AVX2 its instructions
// fault. The result equals that of CompressSse2 for the same input.
KLQ_AVX2 void CompressAvx2(uint32_t state[32], const unsigned char* block, bool fFinal)
{
    alignas(32) int16_t y[256];
    alignas(32) uint32_t w[32][8];
    alignas(32) uint32_t old[32];
    Transform256(y, block, fFinal);
    Expand256(w, y);
    std::memcpy(old, state, sizeof(old));
    State256 s{LoadRow256(state, block, 0), LoadRow256(state, block, 1), LoadRow256(state, block, 2),
               LoadRow256(state, block, 3)};
    Steps256(s, w, old, std::make_integer_sequence<int, 36>());
    // Unaligned stores, since state belongs to the caller and is only known to be an array of
    // 32-bit words. Each row takes eight of them.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(state), s.a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(state + 8), s.b);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(state + 16), s.c);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(state + 24), s.d);
}

} // namespace simd512

#endif // __x86_64__
