// Internals of SIMD-512 shared by its portable and vector compression
// functions: the constant tables (all derived at compile time from the
// transform root 41 modulo 257) and the per-path compression entry points.
#ifndef KLQ_CRYPTO_SIMD512_IMPL_H
#define KLQ_CRYPTO_SIMD512_IMPL_H

#include <cstdint>

namespace simd512 {

// Multipliers of the two inner codes.
constexpr int CODE_MUL_NEAR = 185;
constexpr int CODE_MUL_FAR = 233;

// One of the 36 steps: message source (groups 0..31 of the expanded
// message, 32..35 the rows of the state before the compression), rotation
// amounts r and s, lane permutation constant c, and MAJ (else IF).
struct Step {
    int msg, r, s, c;
    bool maj;
};

struct StepTable {
    Step step[36];
};

constexpr StepTable MakeStepTable()
{
    const int pi[4][4] = {{3, 23, 17, 27}, {28, 19, 22, 7}, {29, 9, 15, 5}, {4, 13, 10, 25}};
    const int group[4][8] = {{4, 6, 0, 2, 7, 5, 3, 1},
                             {15, 11, 12, 8, 9, 13, 10, 14},
                             {17, 18, 23, 20, 22, 21, 16, 19},
                             {30, 24, 25, 31, 27, 29, 28, 26}};
    const int perm[7] = {1, 6, 2, 3, 5, 7, 4};
    StepTable t{};
    for (int k = 0; k < 32; ++k) {
        const int rho = k / 8, j = k % 8;
        t.step[k] = Step{group[rho][j], pi[rho][j % 4], pi[rho][(j + 1) % 4], perm[k % 7], j >= 4};
    }
    // Feed-forward: IF steps on the old state rows, rotations continuing
    // the last round's pattern.
    for (int k = 32; k < 36; ++k) {
        const int j = k - 32;
        t.step[k] = Step{32 + j, pi[3][j], pi[3][(j + 1) % 4], perm[k % 7], false};
    }
    return t;
}

inline constexpr StepTable STEPS = MakeStepTable();

// 41^e modulo 257; 41 has order 256.
constexpr int Pow41(int e)
{
    int r = 1, b = 41;
    for (; e > 0; e >>= 1) {
        if (e & 1) r = r * b % 257;
        b = b * b % 257;
    }
    return r;
}

// The representative of a residue in -128..128.
constexpr int Centered(int r) { return r > 128 ? r - 257 : r; }

// An int16 lane value from a value taken modulo 2^16.
constexpr int16_t ToInt16(long v)
{
    const long m = ((v % 65536) + 65536) % 65536;
    return static_cast<int16_t>(m >= 32768 ? m - 65536 : m);
}

// 257^-1 modulo 2^16, for the Montgomery-style product a*t (2^16 = 1 mod 257).
constexpr long Q_INV = 65281;

struct Tables {
    // Offsets added to the transform: X^255 in normal mode, X^255 + X^253 in final mode.
    alignas(32) int16_t offset[2][256];
    // Twiddles w^(i1*j2) of the 16 x 16 split of the transform, and their
    // products with 257^-1 modulo 2^16.
    alignas(32) int16_t twiddle[16][16];
    alignas(32) int16_t twiddleQ[16][16];
};

constexpr Tables MakeTables()
{
    Tables t{};
    for (int i = 0; i < 256; ++i) {
        const int a = Pow41(255 * i % 256), b = Pow41(253 * i % 256);
        t.offset[0][i] = static_cast<int16_t>(Centered(a));
        t.offset[1][i] = static_cast<int16_t>(Centered((a + b) % 257));
    }
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 16; ++j) {
            const int w = Centered(Pow41(i * j));
            t.twiddle[i][j] = static_cast<int16_t>(w);
            t.twiddleQ[i][j] = ToInt16(w * Q_INV);
        }
    }
    return t;
}

inline constexpr Tables TABLES = MakeTables();

// Compresses one 128-byte block into the 32-word state, in normal or final
// mode. Every path gives the same result.
void CompressPortable(uint32_t state[32], const unsigned char* block, bool fFinal);
#if defined(__x86_64__)
void CompressSse2(uint32_t state[32], const unsigned char* block, bool fFinal);
void CompressAvx2(uint32_t state[32], const unsigned char* block, bool fFinal);
// True when the processor and the operating system support AVX2.
bool Avx2Usable();
#endif
// The fastest path this processor supports.
void Compress(uint32_t state[32], const unsigned char* block, bool fFinal);

} // namespace simd512

#endif // KLQ_CRYPTO_SIMD512_IMPL_H
