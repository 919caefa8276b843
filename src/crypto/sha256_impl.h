// Internal to the SHA-256 code: the constants of FIPS 180-4 and the
// transforms that are compiled with extra instruction sets in their own files.
#ifndef KLQ_CRYPTO_SHA256_IMPL_H
#define KLQ_CRYPTO_SHA256_IMPL_H

#include <cstddef>
#include <cstdint>

namespace sha256_detail {

inline constexpr uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

inline constexpr uint32_t INIT[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// Message schedule of a block, with the round constants already added.
struct ScheduleWK {
    uint32_t wk[64];
};

constexpr uint32_t ConstRotR(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// The schedule of the final block of a message of whole 64-byte blocks:
// 0x80, zeros, and the bit length. It depends on nothing but the length, so
// the double SHA-256 of a 64-byte input never expands it at run time.
constexpr ScheduleWK MakePaddingScheduleWK(uint32_t nBitLength)
{
    uint32_t w[64] = {0x80000000};
    w[15] = nBitLength;
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = ConstRotR(w[i - 15], 7) ^ ConstRotR(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = ConstRotR(w[i - 2], 17) ^ ConstRotR(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    ScheduleWK r{};
    for (int i = 0; i < 64; ++i) r.wk[i] = w[i] + K[i];
    return r;
}

inline constexpr ScheduleWK PAD64_WK = MakePaddingScheduleWK(512);

} // namespace sha256_detail

// Compresses nBlocks consecutive 64-byte blocks into the state s[8].
using Sha256TransformFn = void (*)(uint32_t* s, const unsigned char* chunk, size_t nBlocks);
// Double SHA-256 of k consecutive 64-byte inputs (k fixed per function).
using Sha256D64Fn = void (*)(unsigned char* out, const unsigned char* in);

namespace sha256_shani {
void Transform(uint32_t* s, const unsigned char* chunk, size_t nBlocks);
void TransformD64(unsigned char* out, const unsigned char* in);   // one input
void TransformD64x2(unsigned char* out, const unsigned char* in); // two inputs
} // namespace sha256_shani

namespace sha256_avx2 {
void TransformD64x8(unsigned char* out, const unsigned char* in); // eight inputs
} // namespace sha256_avx2

#endif // KLQ_CRYPTO_SHA256_IMPL_H
